# The audit events recorded for a row, oldest first.
text 7 0 Reference    Event             User     Program    Date     Time
array audit_reference 8 0 12 -S12 13
array name_or_event 8 13 17 -S17 13
array audit_user 8 31 8 -S8 13
array audit_program 8 40 10 -S10 13
array audit_date 8 51 8 -S8 13
array audit_time 8 60 8 -S8 13
array end_of_file 8 69 11 -S11 13

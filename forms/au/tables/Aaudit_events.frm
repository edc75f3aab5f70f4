# The audit events recorded for a row, oldest first.
text 11 0 Reference    Event             User     Program    Date     Time
array audit_reference 12 0 12 -S12 9
array name_or_event 12 13 17 -S17 9
array audit_user 12 31 8 -S8 9
array audit_program 12 40 10 -S10 9
array audit_date 12 51 8 -S8 9
array audit_time 12 60 8 -S8 9
array end_of_file 12 69 11 -S11 9

# The audit events recorded for a row: how each was saved.
text 7 0 Reference    Event             E K S F M C O N Batch
array audit_reference 8 0 12 -S12 13
array name_or_event 8 13 17 -S17 13
array audit_event 8 31 1 -S1 13
array audit_key_table 8 33 1 -S1 13
array audit_saved 8 35 1 -S1 13
array saved_few_char 8 37 1 -S1 13
array saved_many_char 8 39 1 -S1 13
array saved_common 8 41 1 -S1 13
array saved_other 8 43 1 -S1 13
array maybe_notes 8 45 1 -S1 13
array super_audit_ref 8 47 12 -S12 13
array end_of_file 8 60 11 -S11 13

# The audit events recorded for a row: how each was saved.
text 11 0 Reference    Event             E K S F M C O N Batch
array audit_reference 12 0 12 -S12 9
array name_or_event 12 13 17 -S17 9
array audit_event 12 31 1 -S1 9
array audit_key_table 12 33 1 -S1 9
array audit_saved 12 35 1 -S1 9
array saved_few_char 12 37 1 -S1 9
array saved_many_char 12 39 1 -S1 9
array saved_common 12 41 1 -S1 9
array saved_other 12 43 1 -S1 9
array maybe_notes 12 45 1 -S1 9
array super_audit_ref 12 47 12 -S12 9
array end_of_file 12 60 11 -S11 9

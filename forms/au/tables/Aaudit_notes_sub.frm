# At the start of a batch: does each row of it get notes of its own?
field notes_super_desc 1 2 76 -S76
label 3 2 notes_table_:
field table_name 3 20 20 -S20
label 4 2 notes_reference_:
field super_audit_ref 4 20 12 -S12
field audit_event 4 34 1 -S1
label 6 2 notes_each_row_:
field sub_audit_notes 6 40 1 Y1
field options 8 2 76 -S76
key 1
key 9

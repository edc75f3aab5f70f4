# Notes on an audited change: what happened to which row, then the narrative
# code and two lines of text the operator gives.
field notes_event_desc 1 2 76 -S76
field notes_super_desc 2 2 76 -S76
label 4 2 notes_table_:
field table_name 4 20 20 -S20
label 5 2 notes_reference_:
field audit_reference 5 20 12 -S12
field audit_event 5 34 1 -S1
label 6 2 notes_key_:
field key_values 6 20 58 -S58
field notes_for 8 2 76 -S76
field column_value 9 4 74 -S74
field prev_column_value 10 4 74 -S74
label 12 2 notes_type_:
field notes_type 12 20 3 -S3
field notes_type_desc 12 25 50 -S50
label 13 2 notes_code_:
field notes_code 13 20 10 U10
field notes_code_desc 13 32 46 -S46
label 15 2 notes_text_:
field notes_text1 15 20 60 S60
field notes_text2 16 20 60 S60
field options 18 2 76 -S76
key 1
key 2
key 9

# The notes given with an audit event and with one of its columns.
text 6 4 Notes on the event
field notes_type 7 4 3 -S3
field notes_type_desc 7 8 40 -S40
field notes_code_: 8 4 12 -S12
field notes_code 8 17 10 -S10
field notes_code_desc 8 28 40 -S40
field notes_text1 9 4 60 -S60
field notes_text2 10 4 60 -S60
field notes_column_name_: 12 4 12 -S12
field notes_column_name 12 17 20 -S20
field col_notes_type 13 4 3 -S3
field col_notes_type_desc 13 8 40 -S40
field col_notes_code_: 14 4 12 -S12
field col_notes_code 14 17 10 -S10
field col_notes_code_desc 14 28 40 -S40
field col_notes_text1 15 4 60 -S60
field col_notes_text2 16 4 60 -S60
key 9

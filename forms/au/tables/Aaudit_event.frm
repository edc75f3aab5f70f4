# One audit event: the row it concerns, who made it, how it was saved.
field table_name 1 2 20 -S20
field table_description 1 24 54 -S54
array key_column_name 2 2 14 -S14 8
field key_column_value1 2 17 22 -S22
field key_column_value2 3 17 22 -S22
field key_column_value3 4 17 22 -S22
field key_column_value4 5 17 22 -S22
field key_column_value5 6 17 22 -S22
field key_column_value6 7 17 22 -S22
field key_column_value7 8 17 22 -S22
field key_column_value8 9 17 22 -S22
text 2 41 Reference
field audit_reference 2 51 12 -S12
field audit_event 2 64 1 -S1
field name_or_event 2 66 13 -S13
text 3 41 User
field audit_user 3 51 8 -S8
field audit_program 3 60 19 -S19
text 4 41 Date
field audit_date 4 51 8 -S8
field audit_time 4 60 8 -S8
text 5 41 Saved
field audit_key_table 5 51 1 -S1
field audit_saved 5 53 1 -S1
field saved_few_char 5 55 1 -S1
field saved_many_char 5 57 1 -S1
field saved_common 5 59 1 -S1
field saved_other 5 61 1 -S1
field maybe_notes 5 63 1 -S1
field super_audit_ref_: 6 41 9 -S9
field super_audit_ref 6 51 12 -S12
text 7 41 Option
field option_name 7 51 20 -S20
field option_description 8 51 28 -S28
field event_name 9 41 10 -S10
field event_name_desc 9 52 27 -S27
field notes_type 10 2 3 -S3
field notes_type_desc 10 6 20 -S20
field notes_code_: 10 27 10 -S10
field notes_code 10 38 10 -S10
field notes_text1 10 49 30 -S30

# The reason of an audited change of an order header ("op", "audit_reason").
# text <row> <col> <text> | field <name> <row> <col> <width> <picture> [caption]
text 3 20 Reason for the change
text 4 20 =====================
text 6 5 Table
field table_name 6 20 20 -S20
text 7 5 Key
field table_key 7 20 22 -S22
text 8 5 Event
field event 8 20 1 -S1
text 9 5 Column
field column_name 9 20 20 -S20
field old_value_: 11 5 12 -S12
field old_value_char 11 20 40 -S40
field old_value_date 11 20 8 -S8
field old_value_dbl 11 20 24 -S24
field old_value_int 11 20 12 -S12
text 12 5 New value
field new_value_char 12 20 40 -S40
field new_value_date 12 20 8 -S8
field new_value_dbl 12 20 24 -S24
field new_value_int 12 20 12 -S12
text 14 5 Reason
field reason 14 20 10 S10
field reason_description 14 32 40 -S40
text 16 5 Notes
field notes1 16 20 60 S60
field notes2 17 20 60 S60
text 20 5 F2 Look up the reason   F9 Accept

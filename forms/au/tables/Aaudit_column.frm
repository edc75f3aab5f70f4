# One column of a row in full.
field column_name 8 4 20 -S20
field column_value 9 4 72 -S72
field prev_column_value_: 10 4 20 -S20
field prev_column_value 11 4 72 -S72
key 9

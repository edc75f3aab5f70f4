# The head of a row's enquiry: the table and the row's primary key.
field table_name 1 2 20 -S20
field table_description 1 24 54 -S54
field comment 2 2 76 -S76
array key_column_name 3 2 20 -S20 8
field key_column_value1 3 24 54 -S54
field key_column_value2 4 24 54 -S54
field key_column_value3 5 24 54 -S54
field key_column_value4 6 24 54 -S54
field key_column_value5 7 24 54 -S54
field key_column_value6 8 24 54 -S54
field key_column_value7 9 24 54 -S54
field key_column_value8 10 24 54 -S54

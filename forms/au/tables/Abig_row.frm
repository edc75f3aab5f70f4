# A row's columns and their values, a page at a time.
text 7 2 Column               Value
array column_name 8 2 20 -S20 13
array column_value 8 23 44 -S44 13
array end_of_file 8 68 11 -S11 13

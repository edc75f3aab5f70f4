# A row's columns and their values, a page at a time.
text 11 2 Column               Value
array column_name 12 2 20 -S20 9
array column_value 12 23 44 -S44 9
array end_of_file 12 68 11 -S11 9

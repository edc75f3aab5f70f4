# The joins from a row: the key of the related rows each one reaches.
text 1 2 Rows linked to
field table_name 1 18 20 -S20
text 3 1 Join or table      Key
array join_or_table 4 1 18 -S18 16
array key 4 20 48 -S48 16
array end_of_file 4 69 11 -S11 16

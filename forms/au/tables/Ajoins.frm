# The joins from a row to rows of other tables, and its linked enquiries.
text 1 2 Rows linked to
field table_name 1 18 20 -S20
text 3 1 Join or table      Join               Table              First col.
array join_or_table 4 1 18 -S18 16
array join_name 4 20 18 -S18 16
array related_table 4 39 18 -S18 16
array first_column 4 58 10 -S10 16
array end_of_file 4 69 11 -S11 16

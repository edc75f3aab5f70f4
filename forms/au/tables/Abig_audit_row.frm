# The values saved with an event: each column, and before a change.
text 7 1 Column           Value                  Before                 *
array column_name 8 1 16 -S16 13
array column_value 8 18 22 -S22 13
array prev_column_value 8 41 22 -S22 13
array value_changed 8 64 1 -S1 13
array end_of_file 8 66 11 -S11 13

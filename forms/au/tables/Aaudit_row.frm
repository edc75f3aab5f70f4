# The values saved with an event: each column, and before a change.
text 11 1 Column           Value                  Before                 *
array column_name 12 1 16 -S16 9
array column_value 12 18 22 -S22 9
array prev_column_value 12 41 22 -S22 9
array value_changed 12 64 1 -S1 9
array end_of_file 12 66 11 -S11 9

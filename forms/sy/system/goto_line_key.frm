# Go to a line by its key: shows the current key, takes a new one.
label 1 2 goto_line_key_title
label 3 2 current_line_key
field output_line_key 3 24 5 -S5
label 4 2 new_line_key
field input_line_key 4 24 5 S5

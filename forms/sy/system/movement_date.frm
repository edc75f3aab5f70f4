# The movement date of a despatch, asked for until F9.
field move_date_prompt 2 2 24 -S24
field move_date 2 28 8 D8
key 9

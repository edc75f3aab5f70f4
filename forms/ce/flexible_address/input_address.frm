# A flexible address entered by its country's layout: a prompt and a line
# for each line the country uses.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
label 1 30 input_title
text 2 2 Address code
field address_code 2 16 10 S10
text 2 30 Country
field country_code 2 38 10 -S10
field country_description 2 50 30 -S30
array prompt 4 2 20 -S20 12
array address_line 4 24 50 S50 12
key 1
key 2
key 3
key 8
key 9

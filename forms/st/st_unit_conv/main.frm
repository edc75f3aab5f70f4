# Entry of a missing unit conversion ("st", "st_unit_conv").
# text <row> <col> <text> | field <name> <row> <col> <width> <picture> [caption]
text 2 20 Unit Conversion
text 3 20 ===============
text 5 4 From unit
field from_unit 5 24 6 -S6
text 6 4 To unit
field to_unit 6 24 6 -S6
field prod_msg 7 4 10 -S10
field prod_code 7 24 22 -S22
text 9 4 Factor
field conv_factor 9 24 20 N20.
text 10 4 Method (M, D, R)
field conv_method 10 24 1 S1
text 11 4 From-unit minimum
field from_to_to_break 11 24 20 N20.
text 12 4 To-unit minimum
field to_to_from_break 12 24 20 N20.
text 13 4 Store (Y/N)
field write_to_file 13 24 1 U1

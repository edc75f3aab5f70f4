# The breaks of the discount the price calculation applied to the order line,
# the applicable one between pointers. Highlighted twins lie under their plain
# fields; pointers are drawn over their plain twins.
rows 12 23
text 12 2 Discount:
field disc_type_mess 12 12 40 -S40
text 12 54 Unit:
field disc_unit 12 60 6 -S6
field break_mess 13 23 12 -S12
field perc_mess 13 37 10 -S10
array qty_pointer 14 2 1 -S1 9
array qty_pointer2 14 48 1 -S1 9
array hi_qty_pointer 14 2 1 -S1 9
array hi_qty_pointer2 14 48 1 -S1 9
array hi_message 14 4 18 -S18 9
array qty_break_hi 14 23 12 -S12 9
array discount_hi 14 37 10 -S10 9
array message 14 4 18 -S18 9
array qty_break 14 23 12 -S12 9
array discount 14 37 10 -S10 9

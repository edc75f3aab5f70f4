# Batch details and inspection of a receipt ("st", "lifo_fifo").
text 1 25 Batch Details
text 2 25 =============
text 3 4 Warehouse
field warehouse 3 24 2 -S2
text 4 4 Product
field product 4 24 20 -S20
text 5 4 Batch
field batch_number 5 24 10 -S10
field serial_prompt 6 4 18 -S18
field serial_number 6 24 20 -S20
text 7 4 Lot number
field lot_number 7 24 10 S10
text 8 4 Bin
field bin 8 24 10 S10
field bin_text 8 36 20 -S20
text 9 4 Expires
field expires 9 24 8 D8
text 10 4 Sell by
field sell_by 10 24 8 D8
text 11 4 Best before
field best_before 11 24 8 D8
field status_code_prompt 12 4 18 -S18
field status_code 12 24 10 S10
field held_stock_prompt 13 4 18 -S18
field held_stock 13 24 1 Y1
field held_rsn_prompt 14 4 18 -S18
field held_rsn_code 14 24 10 S10
text 15 4 Passed (y/n)
field passed 15 24 1 S1
text 16 4 Inspector
field inspector 16 24 4 S4
text 17 4 Inspection date
field date 17 24 8 D8
text 18 4 Certificate
field certificate 18 24 20 S20
text 19 4 Sample plan
field sample_plan 19 24 10 -S10
field sample_percent 19 36 6 -S6
field sample_quantity 19 44 20 -S20

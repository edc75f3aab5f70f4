# The allocations or despatches of one order line: batches, lots, bins and dates.
field head1 1 2 10 -S10
text 1 14 Order
field order_number 1 20 10 -S10
text 1 32 Line
field line_number 1 37 4 -S4
field h_warehouse 2 2 2 -S2
field h_product 2 6 20 -S20
field h_unit_code 2 28 10 -S10
field pallet_msg 2 60 10 -S10
text 4 1 Ln
text 4 6 Wh
text 4 9 Product
text 4 30 Quantity
text 4 45 Batch
text 4 56 Lot
text 4 67 Bin
array lno 5 1 4 -S4 10
array warehouse 5 6 2 -S2 10
array product 5 9 20 -S20 10
array allocated 5 30 14 -S14 10
array batch 5 45 10 -S10 10
array lot 5 56 10 -S10 10
array bin 5 67 10 -S10 10
array expiry_date 5 78 9 -S9 10
array date_received 5 88 9 -S9 10
array pallet_number 5 98 20 -S20 10

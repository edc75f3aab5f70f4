# The choice of layers to issue ("st", "lifo_fifo"): one row a layer, the
# quantity to take entered on each. The layer's serial number, inspector,
# inspection date, source, conformity and pallet lie right of an 80-column
# screen and show on a wider one.
text 1 2 Choose Batches to Issue
field page_count 1 60 18 -S18
text 2 2 Warehouse
field warehouse 2 12 2 -S2
text 2 16 Product
field product 2 24 20 -S20
field description 2 46 30 -S30
field long_description 3 46 32 -S32
text 5 1 Batch
text 5 12 Bin
text 5 23 Lot
text 5 34 Expiry
text 5 43 I
text 5 45 Quantity
text 5 60 Cost
text 5 71 Status
array batch 6 1 10 -S10 10
array bin 6 12 10 -S10 10
array lotno 6 23 10 -S10 10
array expiry_date 6 34 8 -S8 10
array inspected 6 43 1 -S1 10
array quantity 6 45 14 N14.4 10
array cost 6 60 10 -S10 10
array status 6 71 8 -S8 10
array serial_number 6 82 20 -S20 10
array inspector 6 103 4 -S4 10
array inspection_date 6 108 8 -S8 10
array source 6 117 10 -S10 10
array conformity 6 128 20 -S20 10
array pallet_number 6 149 20 -S20 10
text 17 30 Total
field total_quantity 17 45 14 -S14
field total_value 17 60 14 -S14

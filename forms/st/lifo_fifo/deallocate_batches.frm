# The allocation rows of an order line to give back ("st", "lifo_fifo"):
# the quantity to release from each chosen row is entered.
text 1 2 Give Back Allocated Batches
field page_count 1 60 18 -S18
text 2 2 Warehouse
field warehouse 2 12 2 -S2
text 2 16 Product
field product 2 24 20 -S20
field description 2 46 30 -S30
field long_description 3 46 32 -S32
field order_type 3 2 12 -S12
field order_number 3 16 10 -S10
field order_line 3 28 4 -S4
text 4 2 Required
field required_quantity 4 12 14 -S14

text 5 1 Batch
text 5 12 Bin
text 5 23 Lot
text 5 34 Expiry
text 5 43 I
text 5 45 Quantity
text 5 60 Cost
array batch 6 1 10 -S10 10
array bin 6 12 10 -S10 10
array lotno 6 23 10 -S10 10
array expiry_date 6 34 8 -S8 10
array inspected 6 43 1 -S1 10
array quantity 6 45 14 N14.4 10
array cost 6 60 10 -S10 10
array allocation 6 71 15 -S15 10
text 17 30 Total
field total_quantity 17 45 14 -S14
field total_value 17 60 14 -S14

# The serial numbers of a receipt ("st", "lifo_fifo"): one a line, paged,
# with the reason a number cannot be received beside it.
text 1 2 Serial Numbers
field page_count 1 60 18 -S18
text 2 2 Warehouse
field warehouse 2 12 2 -S2
text 2 16 Product
field product 2 24 20 -S20
text 3 2 Quantity
field quantity 3 12 10 -S10
field sort_p 3 30 24 -S24
field sort 3 56 1 S1
array serial_number 5 2 20 S20 15
array error 5 30 20 -S20 15

# The lot of a receipt ("st", "st_lot_detail").
text 3 20 Choose Lot
text 4 20 ==========
text 6 4 Warehouse
field warehouse 6 24 2 -S2
text 7 4 Product
field product 7 24 20 -S20
text 9 4 Lot number
field lot_number 9 24 10 S10

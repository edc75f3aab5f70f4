# One pallet of a receipt, new or amended ("st", "st_pallets").
text 3 20 Pallet Quantity
text 4 20 ===============
text 6 4 Lot number
field lot_number 6 24 10 -S10
text 7 4 Warehouse
field warehouse 7 24 2 -S2
text 8 4 Product
field product 8 24 20 -S20
text 9 4 To receive
field to_receive 9 24 20 -S20
field unit 9 46 10 -S10
text 10 4 On pallets
field received 10 24 20 -S20
text 12 4 Pallet number
field pallet_number 12 24 20 S20
text 13 4 Quantity
field quantity 13 24 20 N20

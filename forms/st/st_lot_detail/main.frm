# Lot maintenance ("st", "st_lot_detail"): fields by the columns' names.
text 2 25 Lots
text 3 25 ====
text 5 4 Warehouse
field warehouse 5 24 2 S2
text 6 4 Product
field product 6 24 20 S20
text 7 4 Lot number
field lot_number 7 24 10 S10
text 9 4 Product group
field product_group 9 24 10 -S10
field product_group_desc 9 36 20 -S20
text 10 4 Entered at
field in_time 10 24 8 -S8
text 11 4 Description
field description 11 24 30 S30
text 12 4 Supplier
field supplier 12 24 8 S8
text 13 4 Expiry date
field expiry_date 13 24 8 D8
text 14 4 Notes
field notes 14 24 24 S24

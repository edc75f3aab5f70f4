# The number of pallets a receipt is spread over ("st", "st_pallets").
text 3 20 Number of Pallets
text 4 20 =================
text 6 4 Warehouse
field warehouse 6 24 2 -S2
text 7 4 Product
field product 7 24 20 -S20
text 8 4 Quantity
field quantity 8 24 20 -S20
field unit 8 46 10 -S10
text 10 4 Number of pallets
field number 10 24 20 N20

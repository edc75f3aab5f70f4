# The route alternatives screen ("wr", "route_alternatives").
text 2 22 Route Alternatives
text 3 22 ==================
text 5 4 Finished item
field finished_wh 5 24 2 -S2
field finished_product 5 28 20 -S20
text 6 4 Superseded by
field super_variant 6 24 2 -S2
field super_name 6 28 20 -S20
field master_assem_p 8 4 40 -S40
text 9 4 Warehouse
field master_warehouse 9 24 2 U2
text 10 4 Product
field master_product 10 24 20 U20
text 12 4 Alternative name
field alt_name 12 24 20 U20
text 13 4 Variant
field alt_variant 13 24 2 U2

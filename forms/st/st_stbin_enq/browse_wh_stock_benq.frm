# An item's stock by bin ("st", "st_stbin_enq").
text 2 2 Warehouse
field warehouse 2 14 2 -S2
text 2 20 Product
field product 2 30 20 -S20
field stdesc 3 30 30 -S30
text 5 2 Bin        Description          Zone   Prio         Free     Physical
array key 6 2 10 -S10 14
array desc 6 13 20 -S20 14
array zone 6 34 6 -S6 14
array priority 6 41 4 -S4 14
array qty 6 46 12 -S12 14
array physical 6 59 12 -S12 14

# The bins of an item to take a movement's quantity from ("st", "lifo_fifo").
text 2 2 Warehouse
field warehouse 2 14 2 -S2
text 2 20 Product
field product 2 30 20 -S20
field stdesc 3 30 30 -S30
text 4 2 Required
field required 4 14 10 -S10
text 4 28 Selected
field selqty 4 38 10 -S10
text 4 52 Still open
field diff 4 64 10 -S10
text 6 2 Bin        Description          Zone   Prio         Free     Selected
array key 7 2 10 -S10 12
array desc 7 13 20 -S20 12
array zone 7 34 6 -S6 12
array priority 7 41 4 -S4 12
array qty 7 46 12 -S12 12
array selected 7 59 12 -S12 12
key 1 f1_done
key 4 f4_finish
key 5 f5_abandon
key 8 f8_give_back
key 9 f9_take

# Cash-book posting: a batch of items posted together, or each item alone.
text 2 2 Year
field year 2 24 2 -S2
text 3 2 Period
field period 3 24 2 -S2
text 4 2 Transaction date
field tran_date 4 24 8 -S8
text 6 2 Batch or item posting (B/I)
field batch_or_item 6 32 1 U1
init batch_or_item B
key 9

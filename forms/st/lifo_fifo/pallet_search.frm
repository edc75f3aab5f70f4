# The lot and pallet a layer browse looks for ("st", "lifo_fifo").
rows 9 14
text 9 20 Search by Lot and Pallet
text 11 20 Lot
field lot_number 11 36 10 S10
text 12 20 Pallet
field pallet_number 12 36 20 S20

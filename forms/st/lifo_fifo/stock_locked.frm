# The stock lock left by a failed stock check ("st", "lifo_fifo").
# text <row> <col> <text> | field <name> <row> <col> <width> <picture> [caption]
text 3 20 Stock Locked
text 4 20 ============
text 7 10 A stock check found stock and its layers out of balance and
text 8 10 locked stock movements. Locked on:
field date 8 45 31 -S31
text 11 10 Ask the stock controller before going on.

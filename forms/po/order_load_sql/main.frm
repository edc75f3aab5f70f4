# Start screen of the purchase-order load.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 3 20 Purchase Order Load
text 4 20 ===================
text 7 10 Orders waiting in the load tables ordfeedh.m and ordfeedd.m
text 8 10 are created as purchase orders, and a run report is printed.
text 11 10 The job keeps polling for new orders until system key
text 12 10 POGENORDER is set to NO, STOP or TERMINATE.
text 15 10 Press F9 to start the load, or F1 to leave.

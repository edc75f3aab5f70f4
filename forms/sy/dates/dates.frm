# Moving a ledger to new dates: the current period and its dates, the new
# period, year and effective date.
text 2 2 Current period
field oldper 2 24 2 -S2
field oldyr 2 28 2 -S2
text 3 2 Period runs from
field per_start 3 24 8 -S8
field per_end 3 36 8 -S8
text 5 2 Change the dates (Y/N)
field change 5 30 1 Y1
text 6 2 New period
field period 6 30 2 S2
text 7 2 New year
field year 7 30 2 S2
text 8 2 Effective date
field newdate 8 30 8 D8
key 1
key 9

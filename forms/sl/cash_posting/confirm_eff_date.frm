# Cash-book batch posting of a receipts batch with several effective dates:
# the date of the batch's one cash-book line, its period and year.
text 2 2 Effective date of the batch line
field eff_date 2 36 8 D8
text 3 2 Period
field period 3 36 2 -S2
text 4 2 Year
field year 4 36 4 -S4
field keys 6 2 60 -S60
key 8
key 9

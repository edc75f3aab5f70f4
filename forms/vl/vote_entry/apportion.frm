# The manual apportionment of a payment over an invoice's votes: one row of
# the split a line, its amount entered within the row's maximum.
text 1 2 Manual apportionment
text 2 2 Account
field code 2 10 10 -S10
text 2 24 Invoice
field invoice 2 32 10 -S10
text 4 2 Vote
text 4 19 Nominal
text 4 36 Original
text 4 49 Maximum
text 4 62 Amount
text 4 77 M
array vote_account 5 2 16 -S16 10
array nom_account 5 19 16 -S16 10
array original 5 36 12 -S12 10
array maximum 5 49 12 -S12 10
array line_amount 5 62 14 N14.2 10
array vat_indicator 5 77 1 -S1 10
text 17 2 Total
field user_total 17 10 14 -S14
text 17 30 Control total
field control_total 17 45 14 -S14

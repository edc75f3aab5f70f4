# Sales-ledger cash and refund batch posting: what the run is doing, then its totals.
text 2 2 Sales-ledger cash and refund batch posting
field message 4 2 60 -S60
field nlfile_msg 5 2 60 -S60
field slper_nlper_diff 6 2 60 -S60
field cbfile_msg 7 2 60 -S60
field slper_cbper_diff 8 2 60 -S60
text 10 2 Transactions
field no_of_records 10 30 10 -S10
text 11 2 Total cash
field total_cash 11 20 20 -S20
text 12 2 Total discount
field total_disc 12 20 20 -S20
text 13 2 Total posted
field total_posted 13 20 20 -S20
text 14 2 Errors
field no_of_errors 14 30 10 -S10
text 16 2 Print remittances (Y/N)
field printrem 16 30 1 Y1
key 1
key 9

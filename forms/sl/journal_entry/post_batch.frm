# Sales-ledger journal batch posting: what the run is doing, then its totals.
text 2 2 Sales-ledger journal batch posting
field message 4 2 60 -S60
field nlfile_msg 5 2 60 -S60
field slper_nlper_diff 6 2 60 -S60
text 8 2 Journals
field no_of_items 8 30 10 -S10
text 9 2 Total amount
field total_amount 9 20 20 -S20
text 10 2 Errors
field no_of_errors 10 30 10 -S10
key 1
key 9

# Sales invoice batch posting: what the run is doing, then its totals.
text 2 2 Sales invoice batch posting
field message 4 2 60 -S60
text 6 2 Invoices posted
field no_of_records 6 30 10 -S10
text 7 2 Net amount
field total_inv_amount 7 20 20 -S20
text 8 2 VAT
field total_vat 8 20 20 -S20
text 9 2 Total amount
field total_amount 9 20 20 -S20
text 10 2 Withholding tax
field total_tax 10 20 20 -S20
text 11 2 Nominal lines
field nl_dist_lines 11 30 10 -S10
text 12 2 Errors
field no_of_errors 12 30 10 -S10
text 13 2 Accounts missing
field accounts_missing 13 30 10 -S10
key 1
key 9

# One prepayment or reversal row of a ledger item: the item, the invoice it
# was matched with, its VAT code and accounts, and its VAT, net and gross
# amounts in base and transaction currency.
field prepay_msg 2 2 30 -S30
text 3 2 Account
field account 3 22 8 -S8
text 4 2 Item
field item 4 22 10 -S10
field matching_msg 4 34 15 -S15
field matching 4 50 10 -S10
text 6 2 VAT code
field vat_code 6 22 3 -S3
field vat_description 6 27 31 -S31
text 7 2 Rate
field percent 7 22 12 -S12
text 8 2 Currency
field currency 8 22 3 -S3
text 10 2 Prepayment control
field prepayment_control 10 22 16 -S16
text 11 2 VAT payable
field vat_payable 11 22 16 -S16
text 12 2 Prepayment account
field prepayment_account 12 22 16 -S16
text 14 22 Base currency
text 14 44 Transaction currency
text 15 2 VAT
field vat_amt_base 15 22 20 -S20
field vat_amt_trans 15 44 20 -S20
text 16 2 Net (prepayment)
field prepay_amt_base 16 22 20 -S20
field prepay_amt_trans 16 44 20 -S20
text 17 2 Gross (control)
field control_amt_base 17 22 20 -S20
field control_amt_trans 17 44 20 -S20

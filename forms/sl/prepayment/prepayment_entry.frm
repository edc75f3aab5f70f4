# The prepayment of a cash line: its VAT code, the accounts the code gives
# and the VAT, net and gross amounts in base and transaction currency.
text 2 2 Prepayment
text 4 2 VAT code
field vat_code 4 22 3 S3
field vat_description 4 27 31 -S31
text 5 2 Rate
field percent 5 22 12 -S12
text 6 2 Currency
field currency 6 22 3 -S3
text 8 2 Prepayment control
field prepayment_control 8 22 16 -S16
text 9 2 VAT payable
field vat_payable 9 22 16 -S16
text 10 2 Prepayment account
field prepayment_account 10 22 16 -S16
text 12 22 Base currency
text 12 44 Transaction currency
text 13 2 VAT
field vat_amt_base 13 22 20 -S20
field vat_amt_trans 13 44 20 -S20
text 14 2 Net (prepayment)
field prepay_amt_base 14 22 20 -S20
field prepay_amt_trans 14 44 20 -S20
text 15 2 Gross (control)
field control_amt_base 15 22 20 -S20
field control_amt_trans 15 44 20 -S20

# What one nominal code of a split line posts: goods, VAT, and the
# non-recoverable VAT's debit and credit.
rows 1 21
text 1 22 Postings of the nominal code
text 3 2 Goods
field goods_account 3 26 16 -S16
field goods_acc_value 3 44 20 -S20
text 4 2 VAT
field vat_account 4 26 16 -S16
field vat_acc_value 4 44 20 -S20
text 5 2 Non-recoverable debit
field debit_account 5 26 16 -S16
field debit_acc_value 5 44 20 -S20
text 6 2 Non-recoverable credit
field credit_account 6 26 16 -S16
field credit_acc_value 6 44 20 -S20

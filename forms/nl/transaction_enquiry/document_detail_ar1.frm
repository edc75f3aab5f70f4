# Page 1 of the sales item behind a ledger document: the item and its amounts.
text 1 25 Sales Item of a Document
text 2 2 Customer
field customer 2 14 8 -S8
text 2 24 Item
field item 2 30 10 -S10
text 2 42 Document
field document_number 2 52 15 -S15
text 3 2 Company
field source_company 3 14 8 -S8
text 3 24 Reference
field reference 3 35 11 -S11
text 4 2 Date
field date 4 14 8 -S8
text 4 24 Due
field due_date 4 30 8 -S8
text 4 42 Type
field type 4 48 3 -S3
text 5 2 Currency
field currency_code 5 14 3 -S3
text 5 24 Trans curr
field trn_currency 5 36 3 -S3
text 7 14 Full
text 7 40 Open
text 8 2 Local
field full_local 8 14 20 -S20
field open_local 8 40 20 -S20
text 9 2 Account
field full_account 9 14 20 -S20
field open_account 9 40 20 -S20
text 10 2 Transaction
field full_trn 10 14 20 -S20
field open_trn 10 40 20 -S20
text 11 2 VAT local
field vat_local 11 14 20 -S20
text 12 2 Discounts
array discount_account 13 2 20 -S20 4
array discount_date 13 24 8 -S8 4
array discount_trn 13 34 20 -S20 4
text 17 2 Charges
field charges_local 17 14 20 -S20
field charges_account 17 36 20 -S20
field charges_trn 17 58 20 -S20
text 19 2 Control
field control 19 14 10 -S10

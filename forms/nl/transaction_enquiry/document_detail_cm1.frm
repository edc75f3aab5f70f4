# The second page of a cash-book document: the bank, the accounts and, for a
# statement, its balances; for a transfer, the receiving bank.
text 1 25 Cash-book Document
text 2 2 Bank account
field bank_account 2 16 16 -S16
field bank_name 2 34 40 -S40
text 3 2 Bank currency
field bank_currency 3 16 3 -S3
text 4 2 Type
field transaction_type 4 16 3 -S3
text 4 22 Code
field transaction_code 4 28 30 -S30
text 5 2 Account
field source_account 5 16 20 -S20
text 6 2 Item
field source_item 6 16 20 -S20
text 7 2 Batch
field source_batch 7 16 20 -S20
text 8 2 Second item
field source_item2 8 16 20 -S20
text 9 2 Account name
field account_name 9 16 40 -S40
text 10 2 Account
field account 10 16 40 -S40
text 11 2 Item date
field item_date 11 16 8 -S8
text 11 34 Effective
field effective_date 11 46 8 -S8
text 12 2 Debit (base)
field total_db_base 12 16 20 -S20
text 12 40 Credit
field total_cr_base 12 48 20 -S20
text 13 2 Debit (curr)
field total_db_trn 13 16 20 -S20
text 13 40 Credit
field total_cr_trn 13 48 20 -S20
text 15 2 Page
field page_number 15 16 20 -S20
text 16 2 Opening
field opening_balance 16 16 20 -S20
text 16 40 Closing
field closing_balance 16 48 20 -S20
text 17 2 To bank
field to_bank_account 17 16 16 -S16
field to_bank_name 17 34 40 -S40
text 18 2 To currency
field to_bank_currency 18 16 3 -S3

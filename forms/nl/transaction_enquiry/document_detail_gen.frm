# One ledger document: its header, where it came from and its totals.
text 1 27 Ledger Document
text 2 2 Document
field document_number 2 16 15 -S15
text 2 34 Company
field source_company 2 44 8 -S8
text 3 2 Source ledger
field source_ledger 3 16 20 -S20
field source_ledger_desc 3 38 30 -S30
text 4 2 Actual ledger
field actual_ledger 4 16 20 -S20
field actual_ledger_desc 4 38 30 -S30
text 5 2 Type
field transaction_type 5 16 3 -S3
text 5 22 Code
field transaction_code 5 28 30 -S30
text 6 2 Account
field source_account 6 16 20 -S20
text 7 2 Item
field source_item 7 16 20 -S20
text 8 2 Batch
field source_batch 8 16 20 -S20
text 9 2 Second item
field source_item2 9 16 20 -S20
text 10 2 Effective date
field effective_date 10 16 8 -S8
text 10 34 VAT register
field vat_register 10 48 3 -S3
text 12 2 Debit (base)
field total_db_base 12 16 20 -S20
text 12 40 Credit
field total_cr_base 12 48 20 -S20
text 13 2 Debit (curr)
field total_db_trn 13 16 20 -S20
text 13 40 Credit
field total_cr_trn 13 48 20 -S20
text 14 2 Currency
field trn_currency 14 16 3 -S3
text 15 2 Item status
field item_status 15 16 60 -S60
text 17 2 Created by
field creator 17 16 8 -S8
text 17 34 on
field create_date 17 38 8 -S8

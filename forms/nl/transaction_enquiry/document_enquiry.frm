# The transactions of one ledger document under its header, a page at a time.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 1 27 Document Enquiry
text 2 2 Document
field h_document_number 2 11 15 -S15
text 2 28 Company
field h_source_company 2 36 8 -S8
text 2 46 Account
field h_source_account 2 54 20 -S20
text 3 2 Ledger
field h_source_ledger 3 11 3 -S3
field h_source_ledg_sdesc 3 15 20 -S20
text 3 37 Code
field h_transaction_code 3 42 3 -S3
text 3 46 Item
field h_source_item1 3 54 20 -S20
text 4 2 Debits
field h_total_db 4 11 20 -S20
text 4 33 Credits
field h_total_cr 4 41 20 -S20
field currency 4 63 12 -S12
text 5 2 Items
field nitems 5 11 6 -S6
text 5 38 Page
field page 5 43 5 -S5
text 5 49 of
field total_pages 5 52 5 -S5
text 5 60 Group
field group 5 66 10 -S10
text 6 0 Posting code     Description          Or Reference  Debit          Credit         Line P Yr
array posting_code 7 0 16 -S16 10
array posting_code_desc 7 17 20 -S20 10
array origin 7 38 2 -S2 10
array transaction 7 41 10 -S10 10
array debit 7 52 14 -S14 10
array credit 7 67 14 -S14 10
array document_suffix 7 82 4 -S4 10
array tran_period 7 87 1 -S1 10
array tran_year 7 89 2 -S2 10

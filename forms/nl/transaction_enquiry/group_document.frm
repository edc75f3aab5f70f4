# The transactions of one group or reference with the ledger document each
# line belongs to, a page at a time.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 1 22 Transaction Enquiry - Documents
text 3 2 Group
field group 3 9 10 -S10
text 3 22 Items
field nitems 3 29 6 -S6
text 3 38 Page
field page 3 43 5 -S5
text 3 49 of
field total_pages 3 52 5 -S5
field currency 3 60 12 -S12
text 6 0 Posting code     Reference  Debit          Company  Document        Line Led Ledger          Typ P
array posting_code 7 0 16 -S16 10
array transaction 7 17 10 -S10 10
array debit 7 28 14 -S14 10
array source_company 7 43 8 -S8 10
array document_number 7 52 15 -S15 10
array document_suffix 7 68 4 -S4 10
array source_ledger 7 73 3 -S3 10
array source_ledger_sdesc 7 77 15 -S15 10
array transaction_type 7 93 3 -S3 10
array posting_type 7 97 1 -S1 10

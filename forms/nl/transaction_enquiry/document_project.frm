# The transactions of one ledger document with the project each line was
# posted to, a page at a time.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 1 22 Document Enquiry - Projects
text 3 2 Document
field h_document_number 3 11 15 -S15
text 3 28 Items
field nitems 3 35 6 -S6
text 3 43 Page
field page 3 48 5 -S5
text 3 54 of
field total_pages 3 57 5 -S5
field currency 3 64 12 -S12
text 6 0 Posting code     Reference  Debit          Credit         Project              Expense code         S
array posting_code 7 0 16 -S16 10
array transaction 7 17 10 -S10 10
array debit 7 28 14 -S14 10
array credit 7 43 14 -S14 10
array project 7 58 20 -S20 10
array expense_code 7 79 20 -S20 10
array pr_trans_status 7 100 1 -S1 10

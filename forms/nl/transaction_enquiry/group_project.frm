# The transactions of one group or reference with the project each line was
# posted to, a page at a time.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 1 22 Transaction Enquiry - Projects
text 3 2 Group
field group 3 9 10 -S10
text 3 22 Items
field nitems 3 29 6 -S6
text 3 38 Page
field page 3 43 5 -S5
text 3 49 of
field total_pages 3 52 5 -S5
field currency 3 60 12 -S12
text 6 0 Posting code     Reference  Debit          Credit         Project              Expense code         S
array posting_code 7 0 16 -S16 12
array transaction 7 17 10 -S10 12
array debit 7 28 14 -S14 12
array credit 7 43 14 -S14 12
array project 7 58 20 -S20 12
array expense_code 7 79 20 -S20 12
array pr_trans_status 7 100 1 -S1 12

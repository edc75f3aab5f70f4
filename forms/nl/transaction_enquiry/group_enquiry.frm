# The transactions of one group or reference, a page at a time.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 1 25 Transaction Enquiry
text 3 2 Group
field group 3 9 10 -S10
text 3 22 Items
field nitems 3 29 6 -S6
text 3 38 Page
field page 3 43 5 -S5
text 3 49 of
field total_pages 3 52 5 -S5
field currency 3 60 12 -S12
text 4 2 User
field username 4 9 10 -S10
text 4 38 Date
field system_date 4 43 8 -S8
text 6 0 Posting code     Description          Or Reference  Debit          Credit        P Yr
array posting_code 7 0 16 -S16 10
array posting_code_desc 7 17 20 -S20 10
array origin 7 38 2 -S2 10
array transaction 7 41 10 -S10 10
array debit 7 52 14 -S14 10
array credit 7 67 14 -S14 10
array tran_period 7 82 1 -S1 10
array tran_year 7 84 2 -S2 10

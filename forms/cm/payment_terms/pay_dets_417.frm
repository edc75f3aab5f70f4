# The payment terms of a document with payment details: five terms a page.
text 2 2 Payment terms
text 4 2 No.
text 4 7 Mth
text 4 11 Day
text 4 15 Days
text 4 21 Apport.%
text 4 31 Amount
text 4 53 B
text 4 56 Type
text 4 62 St
array term_no 5 2 3 -S3 5
array month 5 7 2 N2 5
array day 5 11 2 N2 5
array terms 5 15 3 N3 5
array apport 5 21 9 N6.2 5
array amount 5 31 20 N20.2 5
array balance_ind 5 53 1 S1 5
array payment_type 5 56 4 S4 5
array status_ind 5 62 1 S1 5
# -- the payment details screen: the document's details below its terms.
text 12 2 Category
field method 12 16 4 S4
field categ_desc 12 22 20 -S20
text 13 2 Class
field class 13 16 8 S8
text 14 2 Sales type
field sales_type 14 16 2 S2
text 15 2 Description
field description 15 16 20 S20

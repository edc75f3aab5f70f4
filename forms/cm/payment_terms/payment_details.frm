# The payment terms of a document without payment details: ten terms a page.
text 2 2 Payment terms
text 4 2 No.
text 4 7 Days
text 4 13 Apportionment %
array term_no 5 2 3 -S3 10
array terms 5 7 3 N3 10
array apport 5 13 20 N20.2 10

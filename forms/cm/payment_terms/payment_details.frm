# The payment terms of a document without payment details: ten terms a page.
text 2 2 Payment terms
text 4 2 No.
text 4 7 Days
text 4 13 Apportionment %
array term_no 5 2 3 -S3 10
array terms 5 7 3 N3 10
array apport 5 13 20 N20.2 10
# -- the payment details screen: the document's details below its terms.
text 16 2 Method
field method 16 16 2 S2
text 17 2 Class
field class 17 16 8 S8
text 18 2 Sales type
field sales_type 18 16 2 S2
text 19 2 Description
field description 19 16 20 S20
field charge_field 20 2 12 -S12
field charge 20 16 1 S1

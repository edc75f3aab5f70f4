# The nominal codes of one purchase document line, split over several codes.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 1 28 Nominal Analysis
text 2 2 Product
field product 2 13 20 -S20
text 2 40 Category
field nlcat 2 50 3 -S3
text 3 2 Line value
field line_value 3 13 20 -S20
text 3 40 Split
field calc_type 3 50 12 -S12
field icms_msg 4 2 30 -S30
field icms_amount 4 40 20 -S20
text 6 2 Nominal code
text 6 36 Value
field job_code_title 6 44 10 -S10
field exp_code_title 6 56 10 -S10
text 6 68 VAT
array accounts 7 2 16 S16 8
array values 7 20 20 N20.2 8
array job_code 7 44 10 S10 8
array exp_code 7 56 10 S10 8
array vat_code 7 68 3 S3 8
array vat_inc 7 73 1 S1 8

# The nominal codes of one purchase document line under project costing:
# each share with its project and expense/revenue code.
text 1 28 Nominal Analysis
text 2 1 Product
field product 2 12 20 -S20
text 2 40 Category
field nlcat 2 50 3 -S3
text 3 1 Line value
field line_value 3 12 20 -S20
text 3 40 Split
field calc_type 3 50 12 -S12
field icms_msg 4 1 30 -S30
field icms_amount 4 40 20 -S20
text 6 1 Nominal code     Value          Project              Exp/rev code        VAT
array accounts 7 1 16 S16 8
array values 7 18 14 N14.2 8
array pa_proj_code 7 33 20 S20 8
array pa_exprev_code 7 54 20 S20 8
array vat_code 7 75 3 S3 8
array vat_inc 7 79 1 S1 8

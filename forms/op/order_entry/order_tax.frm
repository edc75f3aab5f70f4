# The sales-tax fields of an order header on a tax basis.
text 1 2 Sales tax of the order
field tax_type_prompt 2 2 20 -S20
field tax_type 2 24 10 S10
field sale_type_prompt 3 2 20 -S20
field sale_type 3 24 1 S1
field tax_reg_prompt 4 2 20 -S20
field tax_registration 4 24 16 S16

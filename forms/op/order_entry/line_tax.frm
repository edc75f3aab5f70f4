# The sales tax of an order line on its tax basis.
text 1 2 Sales tax of the line
text 2 2 Tax-inclusive
field vatind 2 20 1 -S1
text 3 2 Tax
field vat 3 20 20 -S20
text 4 2 Gross value
field gross 4 20 20 -S20
text 5 2 Rate
field vatpc 5 20 20 -S20
text 6 2 Second tax
field svat 6 20 20 -S20
text 7 2 Second rate
field svatpc 7 20 20 -S20
text 8 2 Taxable value
field taxable 8 20 20 -S20

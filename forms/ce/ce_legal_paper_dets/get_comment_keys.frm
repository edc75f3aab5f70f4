# The tax comments printed on a document, with their objects and tax types.
text 3 25 Tax comments of the document
text 5 2 IPI comment
field ipi_tax_comment 5 20 6 S6
text 5 40 ICMS comment
field icms_tax_comment 5 58 6 S6
text 7 2 IPI object
field ipi_object 7 20 20 S20
text 7 40 ICMS object
field icms_object 7 58 20 S20
text 9 2 IPI tax type
field ipi_tax_type 9 20 20 S20
text 9 40 ICMS tax type
field icms_tax_type 9 58 20 S20
key 1
key 2
key 4
key 9

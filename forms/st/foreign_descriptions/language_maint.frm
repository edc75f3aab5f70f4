# A stock item's descriptions by language ("st", "foreign_descriptions"):
# the language chosen, then its short and long descriptions.
text 1 2 Descriptions by Language
text 3 2 Warehouse
field warehouse 3 14 2 -S2
text 3 20 Product
field product 3 30 20 -S20
text 5 2 Language
field language 5 14 10 S10
field description 5 30 40 -S40
text 7 2 Short
field short_desc 7 14 20 S20
text 8 2 Long
field long_desc 8 14 40 S40

# A customer's four price lists, each with its discount category.
rows 8 14
text 8 2 Price lists and discount categories
text 10 4 1
text 11 4 2
text 12 4 3
text 13 4 4
text 9 8 List
text 9 16 Category
field price_list_1 10 8 3 S3
field price_list_2 11 8 3 S3
field price_list_3 12 8 3 S3
field price_list_4 13 8 3 S3
field discount_cat_1 10 16 4 S4
field discount_cat_2 11 16 4 S4
field discount_cat_3 12 16 4 S4
field discount_cat_4 13 16 4 S4

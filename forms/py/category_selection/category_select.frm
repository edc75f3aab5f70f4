# The payroll categories, a page of ten, and the one chosen.
text  3 10 Categories
array categories 4 10 21 -S21 10
field category 16 10 21 -S21
key 9
key 6
key 1

# The simple template form of the purchase-invoice interface: the nominal
# category and two memo lines of a template.
text  2 2 Asset template
field tempno 4 20 8 -S8 template
field status 4 40 10 -S10
field nlcat 6 20 4 S4 class
array memo 8 20 39 S39 2
text  8 2 Memo
key 1
key 2
key 9

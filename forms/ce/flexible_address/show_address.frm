# The printed lines of an address.
text 1 30 Address as printed
array address_line 3 5 70 -S70 12
key 1

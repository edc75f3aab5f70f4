# A delivery address of the owner, by its general address code.
text 10 10 Address code
field address_code 10 25 30 S30
key 1
key 2
key 9

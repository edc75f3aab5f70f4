# The authoriser of a journal held for authorisation.
field authoriser_txt 2 2 16 -S16
field authoriser 2 20 8 S8
key 1
key 2
key 9

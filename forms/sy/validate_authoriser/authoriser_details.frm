# The authoriser of a purchase invoice and the date it was sent to them.
text 2 2 Authoriser
field auth_code 2 20 10 S10
field auth_name 2 32 20 -S20
text 3 2 Date sent
field date_sent 3 20 8 D8
key 1
key 2
key 9

# A region of a country, added or renamed.
text 10 10 Region
field region 10 20 30 S30
key 1
key 9

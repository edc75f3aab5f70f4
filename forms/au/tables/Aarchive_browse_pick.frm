# The order to browse archives in.
text 6 10 Browse archives by
array order 8 10 20 -S20 4
key 1
key 9

# The ship tail of a despatched order: the packages and ship weight the
# header holds, and the defaults worked out from the order's lines, which
# the user confirms or corrects.
field ret_total_pack_msg 2 2 26 -S26
field total_packages 2 30 20 -N20.0
field def_total_pack_msg 3 2 26 -S26
field def_total_packages 3 30 20 N20.0
field ret_ship_weight_msg 5 2 26 -S26
field ship_weight 5 30 20 -N20.5
field def_ship_weight_msg 6 2 26 -S26
field def_ship_weight 6 30 20 N20.5
key 1
key 9

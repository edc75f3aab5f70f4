# Counters of the running purchase-order load; they replace the start text.
rows 2 20
text 3 20 Purchase Order Load - in progress
text 5 12 Orders created
field num_orders 5 40 8 -N8
text 6 12 Lines created
field num_lines 6 40 8 -N8
text 7 12 Errors
field num_errors 7 40 8 -N8

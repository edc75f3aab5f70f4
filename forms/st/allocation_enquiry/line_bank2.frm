# The second bank of an order line's allocations or despatches: units, certificates and costs.
field head2 1 2 10 -S10
text 1 14 Order
field order_number 1 20 10 -S10
text 1 32 Line
field line_number 1 37 4 -S4
text 4 1 Ln
text 4 6 Wh
text 4 9 Product
text 4 30 Quantity
text 4 45 Unit
text 4 52 Certificate
text 4 74 Cost
array lno 5 1 4 -S4 10
array warehouse 5 6 2 -S2 10
array product 5 9 20 -S20 10
array allocated 5 30 14 -S14 10
array unit_code 5 45 6 -S6 10
array c_o_c 5 52 21 -S21 10
array unit_cost 5 74 14 -S14 10
array pallet_number 5 89 20 -S20 10

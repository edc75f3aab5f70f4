# Actual landed costs of a receipt ("st", "landed_costs").
# text <row> <col> <text> | field <name> <row> <col> <width> <picture> [caption]
text 3 25 Actual Landed Costs
text 4 25 ===================
text 7 10 Cost element 1
field act_cost_1 7 30 20 S20
text 8 10 Cost element 2
field act_cost_2 8 30 20 S20
text 9 10 Cost element 3
field act_cost_3 9 30 20 S20
text 10 10 Cost element 4
field act_cost_4 10 30 20 S20
field fkeys 20 2 76 -S76

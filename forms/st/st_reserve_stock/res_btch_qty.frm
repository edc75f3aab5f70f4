# A project's reservation of one stock batch ("st", "st_reserve_stock"): the
# new total, and the take from other projects' reservations.
text 1 2 Reserve a Stock Batch for a Project
text 2 2 Item
field stock_code 2 12 22 S22
field stk_desc 2 36 30 -S30
text 3 2 Project
field this_project 3 12 20 S20
field this_prj_desc 3 36 40 -S40
text 4 2 Batch
field batch_code 4 12 10 -S10
field batch_num 4 24 22 S22
text 6 2 Reserved
field num_units 6 14 12 -S12
text 6 30 Free
field free_units 6 38 12 -S12
text 6 52 Others
field res_units 6 60 12 -S12
field stk_units 6 74 6 -S6
text 8 2 New total
field new_res_qty 8 14 12 N10.
field units 8 28 6 S6
text 10 2 Extra
field extra 10 14 12 -S12
field free_title 11 2 10 -S10
field res_from_free 11 14 12 N10.
array project_code 12 2 20 -S20 10
array p_res 12 24 12 -S12 10
array steal 12 38 12 N10. 10

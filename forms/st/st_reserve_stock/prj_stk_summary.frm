# An item's layers with one project's reservation on each ("st", "st_reserve_stock").
text 1 2 Project Reservations by Batch
text 2 2 Item
field stock_code 2 12 22 -S22
text 2 36 Project
field project_code 2 44 20 -S20
field disp_mode 3 2 20 -S20
text 3 24 Required
field tot_p_req 3 34 10 -S10
text 3 46 Reserved
field tot_p_res 3 56 10 -S10
text 3 68 Free
field tot_free 3 74 10 -S10
text 5 2 Batch
text 5 14 Project
text 5 26 Others
text 5 38 Free
text 5 50 Changed
array batch_num 6 2 10 S10 10
array p_res 6 14 10 -S10 10
array o_res 6 26 10 -S10 10
array free 6 38 10 -S10 10
array last_modified 6 50 20 -S20 10

# The items a project holds reserved ("st", "st_reserve_stock").
text 1 2 Project Reservations
text 2 2 Project
field project_code 2 12 20 -S20
field prj_desc 2 34 40 -S40
text 4 2 Item
text 4 26 Description
text 4 48 Free
text 4 60 Project
text 4 72 Others
array stock_code 5 2 22 S22 10
array stk_desc 5 26 20 -S20 10
array free 5 48 10 -S10 10
array p_res 5 60 10 -S10 10
array o_res 5 72 10 -S10 10

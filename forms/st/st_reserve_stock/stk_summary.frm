# The projects that hold an item reserved ("st", "st_reserve_stock").
text 1 2 Item Reservations
text 2 2 Item
field stock_code 2 12 22 -S22
field stk_desc 2 36 30 -S30
text 3 2 Free
field free 3 12 10 -S10
text 3 26 Allocated
field alloc_sales 3 36 10 -S10
text 5 2 Project
text 5 24 Description
text 5 66 Reserved
array project_code 6 2 20 S20 10
array prj_desc 6 24 40 -S40 10
array p_res 6 66 10 -S10 10

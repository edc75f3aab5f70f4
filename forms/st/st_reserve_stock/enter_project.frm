# The project whose reservations are to be seen ("st", "st_reserve_stock").
text 1 2 Project
field project_code 1 12 20 S20

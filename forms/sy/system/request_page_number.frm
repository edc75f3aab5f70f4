# Asks for a page number.
field page 2 2 20 -S20
field page_num 2 24 5 N5

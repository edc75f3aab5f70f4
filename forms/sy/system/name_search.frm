# The name search of the customer and supplier windows.
rows 8 11
label 9 2 name_search_title
field search_string 10 16 20 S20 search_string

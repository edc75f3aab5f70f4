# The extended customer search: the text, then the key of the search.
label 1 2 extmn_title
field search_string 2 16 32 S32 search_string
array menu_option 4 4 30 -S30 12

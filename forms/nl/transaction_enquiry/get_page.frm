# The page to go to.
text 20 2 Go to page
field page 20 14 5 N5

# The allowed values of a parameter, a page at a time.
text 4 30 Allowed values
array valid 6 30 20 -S20 10

# The free text of a nominal transaction line or a journal.
text 1 25 Transaction Text
array text 4 2 60 S60 5

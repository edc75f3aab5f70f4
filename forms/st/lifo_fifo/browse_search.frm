# The code a layer browse looks for ("st", "lifo_fifo"): a batch or a serial
# number, the prompt saying which.
rows 9 13
text 9 20 Search
field prompt 11 20 24 -S24
field code 11 45 20 S20

# A range of serial numbers generated into the entry list ("st", "lifo_fifo").
text 3 20 Serial Number Range
text 4 20 ===================
text 6 4 Letter marker
field alpha 6 24 1 -S1
text 7 4 Digit marker
field numeric 7 24 1 -S1
text 8 4 Picture
field serial_format 8 24 20 S20
text 9 4 First number
array serial_number 9 24 20 S20 2
text 10 4 Last number
text 11 4 Quantity
field quantity 11 24 3 N3

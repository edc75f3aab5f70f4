# The hold reason of a purchase invoice.
text 3 2 Invoice hold
text 5 2 Reason code
field reason_code 5 20 10 U10
field reason_desc 5 32 40 -S40
text 6 2 Date
field date 6 20 8 S8
text 7 2 Time
field time 7 20 8 S8
text 8 2 Hold (H/P/B)
field hold 8 20 1 S1
text 10 2 Comments
array comment 10 20 30 S30 5
key 1
key 2
key 5
key 9

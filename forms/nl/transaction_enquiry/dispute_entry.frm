# The dispute of a nominal transaction line.
text 1 25 Transaction Dispute
text 3 2 Reason
field reason_code 3 10 2 U2
field reason_desc 3 14 30 -S30
text 4 2 Date
field date 4 10 8 S8
text 5 2 Time
field time 5 10 8 S8
text 7 2 Comments
array comment 8 2 30 S30 5

# The six lines of the depreciation run's progress; F1 or F9 goes on.
field progress_msg1 6 10 60 -S60
field progress_msg2 7 10 60 -S60
field progress_msg3 8 10 60 -S60
field progress_msg4 9 10 60 -S60
field progress_msg5 10 10 60 -S60
field progress_msg6 11 10 60 -S60
key 1
key 9

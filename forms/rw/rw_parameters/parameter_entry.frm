# The standard parameter entry form of a report: one row per parameter.
text 2 20 Report Parameters
text 3 20 =================
field report_no 5 14 8 -S8
field batch_no 5 40 8 -S8
array prompt 7 4 20 -S20 16
array value 7 26 50 S80 16

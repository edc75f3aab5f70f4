# The standard parameter entry form of a report: one row per parameter.
text 2 20 Report Parameters
text 3 20 =================
array prompt 7 4 20 -S20 16
array value 7 26 50 S80 16

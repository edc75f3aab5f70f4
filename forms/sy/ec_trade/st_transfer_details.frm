# EC fields of the ten lines of a stock transfer.
text 1 20 EC trade statistics of the transfer lines
text 3 2 Line
text 3 8 Ind
text 3 14 Terms
text 3 22 Nature
text 3 30 Mode
array line_no 4 2 2 -S2 10
array stats_ind 4 8 1 S1 10
array delivery_terms 4 14 3 S3 10
array notc 4 22 2 S2 10
array mode_of_transport 4 30 1 S1 10
key 1
key 2
key 9

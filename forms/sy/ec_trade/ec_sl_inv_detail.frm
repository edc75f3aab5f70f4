# EC fields of the lines of a sales invoice.
text 1 20 EC trade statistics of the invoice lines
text 3 2 Ind
text 3 8 Proc
array EC_stat_ind 4 2 1 S1 10
array EC_process_ind 4 8 1 U1 10
key 1
key 8
key 9

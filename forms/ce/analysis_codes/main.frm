# The three analysis codes of a document's ten lines.
label 1 2 analysis_title
label 3 2 line_caption
label 3 8 analysis1_caption
label 3 20 analysis2_caption
label 3 32 analysis3_caption
array line 4 2 4 -S4 10
array analysis1 4 8 10 U10 10
array analysis2 4 20 10 U10 10
array analysis3 4 32 10 U10 10
key 1 f1_leave
key 2 f2_browse
key 9 f9_accept

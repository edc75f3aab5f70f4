# The reversal menu of a posted journal.
label 4 10 reverse_title
field option 6 10 32 S32
key 1 f1_leave
key 9 f9_select

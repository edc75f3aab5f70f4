# The journal a reversal made.
label 4 10 reversed_title
field new_journal 6 30 10 -S10 new_journal_caption
field old_journal 7 30 10 -S10 old_journal_caption
key 1 f1_continue
key 9 f9_continue

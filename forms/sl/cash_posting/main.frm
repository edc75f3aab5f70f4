# The first cheque number of a refund batch paid by cheque.
text 2 2 First cheque number
field cheqno 2 30 10 S10
key 1
key 9

# The first cheque number of a refund batch paid by cheque, where customers
# keep their own currencies and the bank its own.
text 2 2 First cheque number
text 3 2 (amounts in the bank's currency)
field cheqno 2 30 10 S10
key 1
key 9

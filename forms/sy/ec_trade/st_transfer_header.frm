# EC fields of a stock transfer.
text 2 20 EC trade statistics of the transfer
text 4 2 Delivery terms
field delivery_terms 4 30 3 S3
text 5 2 Nature of transaction
field notc 5 30 2 S2
text 6 2 Mode of transport
field mode_of_transport 6 30 1 S1
key 1
key 2
key 9

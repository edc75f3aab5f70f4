# EC fields of a customer or a supplier.
text 2 20 EC trade statistics
field registration_msg 4 2 26 -S26
field EC_vatreg_state 4 30 3 S3
field EC_vatreg 5 30 30 S30
field state_msg 7 2 26 -S26
field EC_state 7 30 3 S3
text 8 2 Delivery terms
field EC_deliv_terms 8 30 3 S3
text 9 2 Nature of transaction
field EC_nat_of_tranac 9 30 2 S2
text 10 2 Mode of transport
field EC_mode_of_transp 10 30 1 S1
key 1
key 2
key 5
key 9

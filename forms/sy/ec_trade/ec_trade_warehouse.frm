# EC states of a warehouse.
text 2 20 EC trade statistics of the warehouse
text 4 2 Despatch/arrival state
field EC_our_ssd_state 4 30 3 S3
text 5 2 VAT state
field EC_our_vat_state 5 30 3 S3
key 1
key 2
key 9

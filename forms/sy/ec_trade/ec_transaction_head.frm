# EC fields of a sales order, sales invoice or purchase document header.
text 2 20 EC trade statistics of the document
text 4 2 Our VAT state
field EC_our_vat_state 4 30 3 S3
text 5 2 Our VAT registration number
field EC_vat_regno 5 30 30 -S30
text 7 2 Client's VAT state
field EC_client_vat_state 7 30 3 S3
text 8 2 Client's VAT number
field EC_client_regno 8 30 30 S30
field client_ssd_msg 9 2 26 -S26
field EC_client_ssd_state 9 30 3 S3
key 1
key 2
key 9

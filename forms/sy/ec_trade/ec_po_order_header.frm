# EC fields of a purchase-order header: our EC state and our VAT number there.
text 3 20 EC trade statistics of the order
text 4 20 =================================
field EC_our_state 7 30 3 S3 ec_our_state
field EC_vat_regno 9 30 30 -S30 ec_vat_regno
key 1
key 2
key 9

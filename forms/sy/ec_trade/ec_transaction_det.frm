# EC fields of a sales-order or purchase-invoice line.
text 1 20 EC trade statistics of the line
text 2 2 Statistic indicator
field EC_stat_ind 2 30 1 S1
field EC_vat_code_msg 3 2 26 -S26
field EC_vat_code 3 30 3 S3
field client_ssd_msg 4 2 26 -S26
field EC_client_ssd_state 4 30 3 S3
field EC_process_ind_msg 5 2 26 -S26
field EC_process_ind 5 30 1 U1
field our_ssd_state_msg 6 2 26 -S26
field EC_our_ssd_state 6 30 3 S3
text 7 2 Commodity code
field commodity_code 7 30 12 S12
text 8 2 Net weight (kg)
field weight 8 30 13 N13.3
text 9 2 Supplementary units
field supplementary_units 9 30 13 N13.2
text 10 2 Delivery terms
field EC_delivery_terms 10 30 3 S3
text 11 2 Nature of transaction
field EC_nat_of_tranac 11 30 2 S2
text 12 2 Mode of transport
field EC_mode_of_transp 12 30 1 S1
text 13 2 Country of origin
field country_of_origin 13 30 3 S3
field EC_process_val_msg 14 2 26 -S26
field EC_process_value 14 30 20 N20.2
text 15 2 Goods for processing
field goods_for_proc_wh 15 30 2 S2
field goods_for_proc_item 15 34 20 S20
init EC_stat_ind Y
key 1
key 2
key 3
key 4
key 8
key 9

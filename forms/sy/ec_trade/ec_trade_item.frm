# EC fields of a stock item or a service.
text 2 20 EC trade statistics of the item
text 4 2 Statistic indicator
field EC_statistic_ind 4 30 1 S1
field process_ind_msg 5 2 26 -S26
field EC_process_ind 5 30 1 U1
text 6 2 Commodity code
field EC_commodity 6 30 12 S12
text 7 2 Net weight (kg)
field EC_weight 7 30 13 N13.3
text 8 2 Supplementary units
field EC_sup_unit_scalor 8 30 13 N13.2
text 9 2 Country of origin
field EC_country_origin 9 30 3 S3
field our_ssd_state_msg 10 2 26 -S26
field EC_our_ssd_state 10 30 3 S3
key 1
key 2
key 9

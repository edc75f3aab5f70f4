# The EC data of the goods for processing, offered for the line.
field heading 1 2 60 -S60
text 3 2 Item
field item 3 30 22 -S22
text 4 2 Our despatch/arrival state
field our_ssd_state 4 30 3 -S3
text 5 2 Net weight (kg)
field weight 5 30 13 -S13
text 6 2 Supplementary units
field supplementary_units 6 30 13 -S13
text 7 2 Commodity code
field commodity_code 7 30 12 -S12
text 8 2 Country of origin
field country_of_origin 8 30 3 -S3
key 1
key 9

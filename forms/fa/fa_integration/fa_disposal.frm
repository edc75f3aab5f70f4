# The disposal of an existing asset by a template.
text  1 2 Asset disposal
field fa_tempno 1 20 8 -S8 template
field status 1 32 10 -S10
field template_approved 1 58 20 -S20
field key 3 20 10 S10
field add_on 3 32 4 N4
field description 4 20 20 -S20
field depn_code 5 20 3 -S3
field life 5 30 10 -S10
field capital_value 6 20 20 -S20
field period_depn 7 20 20 -S20
field year_depn 8 20 20 -S20
field cum_depn 9 20 20 -S20
field wdv_adjust_cum 10 20 20 -S20
field wdv_adjust_year 11 20 20 -S20
field depdisp 12 20 10 -S10
field profit_loss 12 40 10 -S10
field disposal_date 13 20 8 S8
field proceeds 14 20 20 N20.2
array memo 15 20 38 S38 5
field message 22 2 60 -S60
field fkeys 21 2 76 -S76

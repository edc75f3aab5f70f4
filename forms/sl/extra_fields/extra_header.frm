# The extra fields of an invoice.
text 2 2 Payment reference
field payment_reference 2 24 30 S30
text 3 2 Invoice received
field invoice_rec_date 3 24 8 D
field desc_prompt_1 5 2 16 -S16
field extra_desc01 5 19 30 S30
field anal_prompt_1 5 51 12 -S12
field extra_anal01 5 64 10 S10
field desc_prompt_2 6 2 16 -S16
field extra_desc02 6 19 30 S30
field anal_prompt_2 6 51 12 -S12
field extra_anal02 6 64 10 S10
field desc_prompt_3 7 2 16 -S16
field extra_desc03 7 19 30 S30
field anal_prompt_3 7 51 12 -S12
field extra_anal03 7 64 10 S10
field desc_prompt_4 8 2 16 -S16
field extra_desc04 8 19 30 S30
field anal_prompt_4 8 51 12 -S12
field extra_anal04 8 64 10 S10
field desc_prompt_5 9 2 16 -S16
field extra_desc05 9 19 30 S30
field anal_prompt_5 9 51 12 -S12
field extra_anal05 9 64 10 S10
field flag_prompt_1 10 2 10 -S10
field extra_flag01 10 13 1 S1
field num_prompt_1 10 16 10 -S10
field extra_num01 10 27 20 N20.2
field date_prompt_1 10 49 10 -S10
field extra_date01 10 60 8 D
field flag_prompt_2 11 2 10 -S10
field extra_flag02 11 13 1 S1
field num_prompt_2 11 16 10 -S10
field extra_num02 11 27 20 N20.2
field date_prompt_2 11 49 10 -S10
field extra_date02 11 60 8 D
field flag_prompt_3 12 2 10 -S10
field extra_flag03 12 13 1 S1
field num_prompt_3 12 16 10 -S10
field extra_num03 12 27 20 N20.2
field date_prompt_3 12 49 10 -S10
field extra_date03 12 60 8 D
field flag_prompt_4 13 2 10 -S10
field extra_flag04 13 13 1 S1
field num_prompt_4 13 16 10 -S10
field extra_num04 13 27 20 N20.2
field date_prompt_4 13 49 10 -S10
field extra_date04 13 60 8 D
field flag_prompt_5 14 2 10 -S10
field extra_flag05 14 13 1 S1
field num_prompt_5 14 16 10 -S10
field extra_num05 14 27 20 N20.2
field date_prompt_5 14 49 10 -S10
field extra_date05 14 60 8 D
key 1
key 9

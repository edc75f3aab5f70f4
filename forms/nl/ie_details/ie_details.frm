# The inter-company details of a journal: its route to another company.
text 1 2 Inter-company details
text 3 2 Status
field ie_status 3 24 30 -S30
text 4 2 Transaction short name
field short_name 4 24 3 U3
text 5 2 Target company
field orig_target_co 5 24 3 U3
text 6 2 Source company
field orig_source_co 6 24 3 U3
text 7 2 Clearing company
field iec_co 7 24 3 U3
text 8 2 Mapping company
field mapping_co 8 24 3 -S3
text 9 2 Account type
field account_type 9 24 3 -S3
text 10 2 Clearing short name
field iec_short_name 10 24 3 -S3
text 11 2 Period map
field period_map 11 24 2 -S2
text 12 2 Account map
field account_map 12 24 4 -S4
text 13 2 Source journal
field source_journal 13 24 10 -S10
text 14 2 Original journal
field original_journal 14 24 10 -S10
text 15 2 Transaction numbers
field orig_trans_seqno 15 24 10 -S10
field to_trans_seqno 15 35 10 -S10
field from_trans_seqno 15 46 10 -S10
text 16 2 Source periods
field src_create_per 16 24 2 -S2
field src_post_per 16 27 2 -S2
field target_tsn_msg 4 40 22 -S22
field colon 4 62 1 -S1
field target_tsn 4 64 3 U3
field expense_map_msg 12 40 22 -S22
field expense_map 12 64 4 -S4
field phantom_ind_msg 5 40 22 -S22
field phantom_ind 5 64 1 Y1
field phantom_co_msg 6 40 22 -S22
field phantom_co 6 64 3 U3
key 1
key 2
key 8
key 9

# The nominal transactions a project transaction came from, a page at a time.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 1 22 Project Transaction History
text 2 2 Project
field project 2 12 20 -S20
field project_desc 2 33 40 -S40
text 3 2 Expense
field expense_code 3 12 20 -S20
field expense_code_desc 3 33 40 -S40
text 4 2 Group
field expense_group 4 12 10 -S10
field expense_group_desc 4 33 40 -S40
text 5 2 Currency
field base_currency 5 12 3 -S3
text 5 17 Analysis
field analysis_code1 5 26 10 -S10
field analysis_code2 5 37 10 -S10
field analysis_code3 5 48 10 -S10
text 6 2 Resource
field resource_type 6 12 10 -S10
field resource_unit 6 23 10 -S10
field resource_no_units 6 34 14 -S14
field resource_rate 6 49 16 -S16
text 7 2 Page
field page_number 7 8 5 -S5
text 7 14 of
field total_pages 7 17 5 -S5
text 9 0 Per  Date     Reference  Posting code     Amount          Status     Description          Sr Document        Sfx
array period_year 10 0 4 -S4 10
array trans_date 10 5 8 -S8 10
array trans_reference 10 14 10 -S10 10
array posting_code 10 25 16 -S16 10
array trans_amount 10 42 15 -S15 10
array project_status 10 58 10 -S10 10
array trans_description 10 69 20 -S20 10
array trans_source 10 90 2 -S2 10
array document_number 10 93 15 -S15 10
array document_suffix 10 109 4 -S4 10
array posting_code_desc 10 114 30 -S30 10

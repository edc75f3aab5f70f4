# Page 2 of the sales item behind a ledger document: its bank, its codes and its customer.
text 1 25 Sales Item, page 2
text 2 2 Bank code
field bank_code 2 16 2 -S2
text 2 22 Account
field bank_account 2 31 16 -S16
text 2 50 Currency
field bank_currency 2 60 3 -S3
text 3 2 Bank amount
field bank_amount 3 16 20 -S20
text 3 40 VAT register
field vat_register 3 54 3 -S3
text 4 2 Analysis
array analysis 4 16 10 -S10 3
text 4 30 User
field user_name 4 40 10 -S10
field user_date 5 40 8 -S8
field user_time 6 40 8 -S8
text 7 2 Trans date
field transaction_date 7 16 8 -S8
text 7 30 COP status
field cop_status 7 42 4 -S4
text 8 2 Account type
field account_type 8 16 3 -S3
text 8 30 Group
field transaction_group 8 42 10 -S10
text 9 2 Short name
field short_name 9 16 3 -S3
text 9 30 Pay method
field payment_method 9 42 4 -S4
text 10 2 Effective
field eff_date 10 16 8 -S8
text 10 30 Period
field period 10 42 2 -S2
text 10 48 Year
field year 10 54 2 -S2
text 11 2 Open
field open 11 16 1 -S1
text 11 30 Status
field item_status 11 42 1 -S1
text 12 2 Direct debit
field direct_debit 12 16 1 -S1
text 12 30 Order ref
field order_reference 12 42 20 -S20
text 13 2 Name
field name 13 16 32 -S32
array line 14 16 40 -S40 4
text 18 2 Postcode
field postcode 18 16 12 -S12
text 18 30 Town
field town_city 18 36 30 -S30
text 19 2 County
field county 19 16 20 -S20
text 19 38 Region
field state_region 19 46 20 -S20
text 20 2 Country
field iso_country_code 20 16 2 -S2
field country 20 20 30 -S30

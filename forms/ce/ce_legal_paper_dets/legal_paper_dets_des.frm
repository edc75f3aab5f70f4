# Fiscal data of the despatch note: the operation, transport, charges and weights of the
# statutory document, its second document in the second mode.
text 1 25 Fiscal data of the despatch note
text 3 2 Transit code
field transit_code 3 20 1 S1
text 3 24 Use code
field use_code 3 34 2 S2
field nature_of_op 3 38 40 -S40
text 4 2 Document type
field doc_type 4 20 10 S10
text 4 32 Layout
field doc_layout 4 40 10 S10
text 4 52 Surcharge
field surcharge 4 63 1 N1
text 5 2 Freight company
field freight_comp 5 20 8 S8
field freight_comp_name 5 30 30 -S30
field freight_comp_state 5 62 2 -S2
text 6 2 Mode of transport
field mode_of_tran 6 20 20 S20
text 6 42 Vehicle
field licence 6 51 10 S10
text 6 63 State
field vehicle_state 6 70 2 S2
text 7 2 Shipped at
field hour_of_ship 7 20 2 N2
text 7 22 :
field min_of_ship 7 23 2 N2
text 8 2 Comments
field comments 8 20 30 S30
text 9 2 Label
field label_name 9 20 20 S20
field label_no 9 42 10 S10
field third_party_msg 10 2 17 -S17
field third_party 10 20 8 S8
field del_state_msg 10 30 38 -S38
field del_state2 10 70 2 S2
field comment1_msg 11 2 17 -S17
field comment1 11 20 6 S6
field comment2_msg 11 30 17 -S17
field comment2 11 48 6 S6
text 13 2 Substitution value
field icms_sub_val 13 20 20 N20.2
text 13 42 base
field icms_sub_base 13 48 20 N20.2
text 14 2 Freight
field freight_val 14 20 20 N20.2
text 14 42 Insurance
field insurance_val 14 52 20 N20.2
text 15 2 Other expenses
field other_expenses 15 20 20 N20.2
text 15 42 Gross wt
field gross_wt 15 52 20 N20.6
text 16 42 Net wt
field nett_wt 16 52 20 -S20
text 18 2 ICMS tax
field icms_tax_tot 18 20 20 -S20
text 18 42 ICMS disc
field icms_disc_tot 18 52 20 -S20
text 19 2 ICMS base
field icms_base_val 19 20 20 -S20
text 19 42 IPI tax
field ipi_tax_tot 19 52 20 -S20
init use_code 01
init doc_layout STANDARD
init surcharge 1
key 1
key 2
key 4
key 7
key 9

# Invoice lines matched to one purchase order, a page at a time.
# text <row> <col> <text> | label <row> <col> <message id>
# field|array <name> <row> <col> <width> <picture> [rows] [caption message id]
text 1 25 Purchase Order Invoices
field prompt 3 2 20 -S20
field order_number 3 23 10 -S10
text 3 40 Last goods received
field last_gr_date 3 60 8 -S8
text 4 60 Page
field page_no 4 65 2 -S2
text 4 68 of
field page_of 4 71 2 -S2
text 6 0 Line Supplier Invoice    Product              Quantity   Unit   Value
array line_no 7 0 4 -S4 5
array supplier 7 5 8 -S8 5
array invoice_no 7 14 10 -S10 5
array product 7 25 20 -S20 5
array qty_invoiced 7 46 10 -S10 5
array unit 7 57 6 -S6 5
array line_value 7 64 14 -S14 5
text 13 5 Description           Our reference        Date     S Next id
array description 14 5 21 -S21 5
array our_ref 14 27 20 -S20 5
array invoice_date 14 48 8 -S8 5
array status 14 57 1 -S1 5
array next_id 14 59 10 -S10 5
text 20 2 Total invoiced
field total_fvalue 20 20 20 -S20
text 21 2 In base currency
field total_value 21 20 20 -S20

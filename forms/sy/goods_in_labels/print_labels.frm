# The number of box labels of a receipt ("sy", "goods_in_labels").
text 3 20 Goods In Labels
text 4 20 ===============
text 6 4 Product
field product 6 24 20 -S20
text 8 4 Number of labels
field number_of_labels 8 24 3 N3

# Batch enquiry: the batch type to enquire on, one of five.
text 2 2 Batch type
array type 4 4 23 -S23 5
key 1
key 9
key 10

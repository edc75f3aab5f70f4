# The non-recoverable VAT of each nominal code of a split line.
rows 1 21
text 1 20 Non-recoverable VAT by nominal code
text 3 2 Non-recoverable VAT
array nonrecvat 4 2 20 N20.2 8

# The page's lines with their journal descriptions and dates.
text 1 25 Transaction Enquiry - descriptions
text 6 0 Posting code     Description          Journal date Posted
array posting_code 7 0 16 -S16 10
array journal_desc 7 17 20 -S20 10
array journal_date 7 38 8 -S8 10
array post_date 7 51 8 -S8 10

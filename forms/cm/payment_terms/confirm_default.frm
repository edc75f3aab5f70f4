# The question before the customer's payment details are taken while the
# customer has no payment method of its own.
text 10 10 The customer has no payment method.
text 11 10 Take its payment details all the same?
key 9
key 1

# Login of a nominal-ledger user.
text 2 2 Nominal ledger login
text 4 2 User
field user_id 4 20 8 S8
key 1
key 2
key 9

# More functions of the purchase ledger.
field fkey_text 3 2 60 -S60
array menu_option 5 4 20 S20 1
key 1
key 9

# Whether the hard copy of a tax exemption or registration is at hand.
text 10 20 Is the hard copy of the exemption at hand (Y/N)?
field hard_copy 10 70 1 S1
key 1
key 9

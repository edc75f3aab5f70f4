# Search of a table browse: the key to go to.
label 10 10 search_key_:
field search_key 10 25 50 S50
key 1
key 9

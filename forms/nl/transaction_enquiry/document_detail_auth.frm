# The second page of a journal document: who made, changed, authorised and
# posted it, and when.
text 1 24 Journal Document Authorisation
text 3 2 Created by
field creator 3 18 8 -S8
field creator_name 3 28 30 -S30
field create_date 3 60 8 -S8
text 4 2 Authoriser
field authoriser 4 18 8 -S8
field authoriser_name 4 28 30 -S30
text 5 2 Modified by
field modified 5 18 8 -S8
field modified_name 5 28 30 -S30
field modify_date 5 60 8 -S8
text 6 2 Authorised by
field authorised_by 6 18 8 -S8
field authorised_name 6 28 30 -S30
field auth_date 6 60 8 -S8
text 7 2 Posted by
field poster 7 18 8 -S8
field poster_name 7 28 30 -S30
field post_date 7 60 8 -S8

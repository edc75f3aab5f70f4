# The second page of an asset template: analysis codes and memo lines.
text  1 2 Asset template
field tempno 1 20 8 -S8 template
field status 1 32 10 -S10
field template_approved 1 58 20 -S20
field key 3 20 14 -S14
field add_on 3 36 4 -S4
array anal_title 5 2 13 -S13 9
array anal 5 20 10 S10 9
array memo 5 34 38 S38 5
field message 22 2 60 -S60
field fkeys 21 2 76 -S76

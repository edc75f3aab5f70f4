# The main page of an asset template.
text  2 2 Asset template
field tempno 2 20 8 -S8 template
field status 2 40 10 -S10
field addon_stat 2 60 10 -S10
field key 4 20 10 S10
field add_on 4 32 4 N4
field description 5 20 20 S20
field alpha 6 20 8 S8
field tdat 7 20 8 D
field tper 8 20 5 S5
field code 9 20 3 S3
field life 9 30 40 -S40
field nlcat 10 20 4 S4
field nldesc 10 30 20 -S20
field cap 11 20 20 N20.2
field rval 12 20 20 N20.2
field insure 13 20 20 N20.2
field nlpost_yes_no 14 20 1 Y1
field template_approved 15 20 20 -S20
field fkeys 20 2 70 -S70
init nlpost_yes_no Y

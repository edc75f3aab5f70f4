# The main page of an asset template: asset, texts, categories, values, period.
text  1 2 Asset template
field tempno 1 20 8 -S8 template
field status 1 32 10 -S10
field addon_stat 1 45 10 -S10
field template_approved 1 58 20 -S20
text  3 2 Asset
field key 3 20 10 S10
field add_on 3 32 4 N4
field description 4 20 20 S20
field alpha 5 20 8 S8
field tdat 6 20 8 D
field tper 6 40 5 S5
field code 7 20 3 S3
field life 7 26 50 -S50
field nlcat 8 20 4 S4
field nldesc 8 26 20 -S20
field cap 9 20 20 N20.2
field rval 10 20 20 N20.2
field insure 11 20 20 N20.2
field nlpost_yes_no 12 20 1 Y1
array anal_title 13 2 13 -S13 9
array anal 13 20 10 S10 9
array memo 13 34 38 S38 5
field message 22 2 60 -S60
field fkeys 21 2 76 -S76
init nlpost_yes_no Y

# The authoriser and the project defaults of a journal's lines.
field authoriser_txt 2 2 20 -S20
field authoriser 2 24 8 S8
field project_txt 4 2 20 -S20
field def_project 4 24 20 S20
field def_project_desc 4 46 30 -S30
field expense_txt 5 2 20 -S20
field def_expense 5 24 20 S20
field def_expense_desc 5 46 30 -S30
field post_code_txt 6 2 20 -S20
field def_post_code 6 24 16 S16
field def_post_code_desc 6 46 30 -S30
field target_txt 7 2 20 -S20
field def_target_project 7 24 20 S20
field def_target_desc 7 46 30 -S30
key 1
key 2
key 8
key 9

# Where a table's archive goes: the archive set and the location.
text 2 2 Archive of
field main_table 2 20 20 -S20
text 4 2 Latest archive
field archive_set 4 20 3 -S3
field archive_number 4 25 6 -S6
field archive_path 4 33 30 -S30
text 7 2 Archive set
field archive_set_enter 7 20 3 S3
text 8 2 Location
field archive_path_enter 8 20 30 S30
key 1
key 2
key 9

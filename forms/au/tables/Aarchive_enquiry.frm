# One archive: what was archived when and where, and where it is now.
text 1 2 Archive
field archive_set 1 20 3 -S3
field set_instance 1 25 6 -S6
field archive_number 1 33 6 -S6
text 2 2 Table
field table_name 2 20 20 -S20
field table_description 2 42 36 -S36
text 3 2 Date and time
field archive_date 3 20 8 -S8
field archive_time 3 30 8 -S8
text 4 2 Audit reference
field audit_reference 4 20 12 -S12
text 5 2 Archive file
field archive_file 5 20 8 -S8
text 6 2 Recorded at
field archive_path 6 20 30 -S30
text 7 2 By
field archive_user 7 20 8 -S8
text 8 2 Completed
field completed 8 20 1 -S1
text 9 2 Rows written
field rows_written 9 20 10 -S10
text 10 2 Rows missed
field rows_missed 10 20 10 -S10
text 12 2 Location now
field archive_path_now 12 20 30 S30
key 1
key 9
key 10

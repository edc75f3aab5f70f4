# Bin maintenance ("st", "st_bin_maintenance").
text 2 25 Bin Maintenance
text 3 25 ===============
text 5 4 Bin number
field bin_number 5 24 10 S10
text 6 4 Status
field status 6 24 9 -S9
text 8 4 Description
field description 8 24 20 S20
text 9 4 Alpha code
field alpha_code 9 24 10 S10
text 10 4 Volume
field volume 10 24 20 N12.3
text 11 4 Volume unit
field volume_unit 11 24 4 S4
text 12 4 Priority
field priority 12 24 4 S4
text 13 4 Analysis A
field analysis_a 13 24 10 S10
text 14 4 Analysis B
field analysis_b 14 24 10 S10
text 15 4 Analysis C
field analysis_c 15 24 10 S10
text 16 4 Zone
field zone 16 24 6 S6
text 17 4 Interface bin (Y/N)
field oup_interface 17 24 1 U1

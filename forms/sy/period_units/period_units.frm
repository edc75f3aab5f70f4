# Choice of a period unit.
label 1 2 period_unit_title
field unit 1 20 20 S20

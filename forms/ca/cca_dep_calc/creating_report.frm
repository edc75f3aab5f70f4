# Shown while the depreciation report is written.
text  10 10 Creating report
field message 12 10 60 -S60

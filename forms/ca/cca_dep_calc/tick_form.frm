# What the depreciation calculation is doing.
field tick_msg 10 10 60 -S60
field mess 12 10 60 -S60

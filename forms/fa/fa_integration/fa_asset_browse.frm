# How to look an asset up: by model and serial, asset, system or contract number.
text  4 10 Find the asset by
array option 6 10 30 -S30 4
key 9

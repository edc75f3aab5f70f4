# The employee search over an employee browse: the code to go to.
field prompt 10 10 40 -S40
field employee_code 12 25 10 S10
key 1
key 9

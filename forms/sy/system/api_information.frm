# A long text shown in ten lines of 80 characters.
label 1 2 api_information_title
array api_string 3 0 80 -S80 10

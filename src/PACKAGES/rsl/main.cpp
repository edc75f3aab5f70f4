// Program entry of rsl, the report-language interpreter.
#include "rslrun.h"

int main(int argc, char **argv) { return rsl_main(argc, argv); }

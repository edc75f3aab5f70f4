// A key-part extractor asked about a table it does not know, at a real
// terminal: the report pops up and waits for a key; the answers are written to
// the file named by the first argument.
#include <cstdio>
#include <string>

#include "cwin.h"
#include "gentables.h"

int main(int argc, char **argv)
{
    const char *key = "CONTRACT-000042GROUP-0007CHARGE-001";
    blkscn();
    const std::string unknown = ExtractCharge(key, 105);
    const std::string known = ExtractCharge(key, 110);
    scr_end();
    if (argc > 1) {
        if (FILE *f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "charge [%s] [%s]\n", unknown.c_str(), known.c_str());
            std::fclose(f);
        }
    }
    return 0;
}

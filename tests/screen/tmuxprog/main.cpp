// A small screen program for the terminal test: the order-load start form
// with its legend; F9 shows a pop-up, F1 ends. The keys seen are written to
// the file named by the first argument when the program ends.
#include <cstdio>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "korel.h"

int main(int argc, char **argv)
{
    setapp("po", "order_load_sql", 10);
    blkscn();
    if (openform("main") != NOERROR) {
        std::fprintf(stderr, "form main not found\n");
        return 2;
    }
    header("Z9/1.2", "TEST COMPANY", "", "");
    fkeys("F1 Exit  F9 Start", "");
    allowkey(1, 9, 0);
    std::string seen;
    for (;;) {
        WRecordSourceLocation("GETKEY", "tmuxprog", __LINE__);
        int key = getkey(1);
        seen += "F" + std::to_string(key) + " ";
        if (key == 1) break;
        popup("Started");
        scrflush(1);
    }
    scr_end();
    if (argc > 1) {
        if (FILE *f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "keys: %s\n", seen.c_str());
            std::fclose(f);
        }
    }
    return 0;
}

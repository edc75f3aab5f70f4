// The question of batch or item posting at a real terminal. The answer is
// written to the file named by the first argument.
#include <cstdio>

#include "cwin.h"
#include "general.h"
#include "korel.h"

int main(int argc, char **argv)
{
    setapp("sl", "cb_posting_method", 10);
    blkscn();
    const int answer = CbPostingMethodScreen("05/03/17", "03", "17");
    scr_end();
    if (argc > 1)
        if (FILE *f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "method %d\n", answer);
            std::fclose(f);
        }
    return 0;
}

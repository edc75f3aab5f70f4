// Program entry of ordfeed.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("ordfeed 40 (build 14055, 14/05/01)\n");
            return 0;
        }
    }
    std::fprintf(stderr, "ordfeed: not ready yet\n");
    return 2;
}

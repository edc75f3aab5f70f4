// ordfeed-company: set up a company directory for the runtime.
//   ordfeed-company create <master dir> <company dir> [--seed <file>]...
//   ordfeed-company seed <company dir> <seed file>...
#include "ddict.h"

#include <cstdio>
#include <cstring>

namespace {

int usage()
{
    fprintf(stderr,
            "usage: ordfeed-company create <master dir> <company dir> [--seed <file>]...\n"
            "       ordfeed-company seed <company dir> <seed file>...\n");
    return 2;
}

int seed(const char *company, const char *file)
{
    char err[512] = {};
    int rows = 0;
    if (dd_seed_company(company, file, &rows, err, sizeof err) != 0) {
        fprintf(stderr, "ordfeed-company: %s\n", err);
        return 1;
    }
    printf("%s: %d rows loaded\n", file, rows);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) return usage();
    if (strcmp(argv[1], "create") == 0) {
        if (argc < 4) return usage();
        char err[512] = {};
        if (dd_create_company(argv[2], argv[3], err, sizeof err) != 0) {
            fprintf(stderr, "ordfeed-company: %s\n", err);
            return 1;
        }
        printf("company %s ready\n", argv[3]);
        for (int i = 4; i < argc; ++i) {
            if (strcmp(argv[i], "--seed") != 0 || i + 1 >= argc) return usage();
            if (int rc = seed(argv[3], argv[++i])) return rc;
        }
        return 0;
    }
    if (strcmp(argv[1], "seed") == 0) {
        if (argc < 4) return usage();
        for (int i = 3; i < argc; ++i)
            if (int rc = seed(argv[2], argv[i])) return rc;
        return 0;
    }
    return usage();
}

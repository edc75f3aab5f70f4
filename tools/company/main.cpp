// ordfeed-company: set up a company directory for the runtime.
//   ordfeed-company create <master dir> <company dir> [--seed <file>]...
//   ordfeed-company seed <company dir> <seed file>...
#include "ddict.h"
#include "korel.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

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

std::string resolved(const std::string &dir, const std::filesystem::path &base)
{
    std::error_code ec;
    std::filesystem::path p(dir);
    return std::filesystem::weakly_canonical(p.is_absolute() ? p : base / p, ec).string();
}

// The program looks for the master's tables in the company's master data path;
// a company set up with its master elsewhere would not find them.
bool master_is_the_programs(const char *master, const char *company)
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    const std::string company_dir = resolved(company, here);
    const std::string expected = resolved(rt_master_path_of(company_dir.c_str()), company_dir);
    if (resolved(master, here) == expected) return true;
    fprintf(stderr,
            "ordfeed-company: %s: not the master data path of %s, which is %s (ORDFEED_MASTER, else the "
            "company directory's parent)\n",
            master, company, expected.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) return usage();
    if (strcmp(argv[1], "create") == 0) {
        if (argc < 4) return usage();
        if (!master_is_the_programs(argv[2], argv[3])) return 1;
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

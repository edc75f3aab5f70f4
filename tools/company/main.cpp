// ordfeed-company: set up a company directory for the runtime.
//   ordfeed-company create [--backend sqlite|postgresql --dsn DSN [--schema S] [--master-schema S]]
//                          <master dir> <company dir> [--seed <file>]...
//   ordfeed-company seed <company dir> <seed file>...
#include "dbihdr.h"
#include "ddict.h"
#include "korel.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage(FILE *out = stderr, int status = 2)
{
    fprintf(out,
            "usage: ordfeed-company create [--backend sqlite|postgresql --dsn DSN [--schema NAME]\n"
            "                              [--master-schema NAME]] <master dir> <company dir> [--seed <file>]...\n"
            "       ordfeed-company seed <company dir> <seed file>...\n"
            "The master dir must be the company's master data path: $ORDFEED_MASTER, else the\n"
            "company directory's parent. A new company's POGENORDER is TERMINATE.\n");
    return status;
}

// A bad command line: the mistake named, and where the usage is.
int refuse(const std::string &mistake)
{
    fprintf(stderr, "ordfeed-company: %s\nordfeed-company: see ordfeed-company --help for the usage\n",
            mistake.c_str());
    // Status 2 marks a bad command line; work that was understood but failed ends with 1.
    return 2;
}

// A relative seed file not found here is looked for in the installation, as
// the demo company's seed ("demo/company.seed") is shipped there.
std::string seed_path(const char *file)
{
    std::error_code ec;
    // A file found from the current directory wins over an installed one of the same name.
    if (file[0] == '/' || std::filesystem::exists(file, ec)) return file;
    const char *home = rt_home();
    const std::string installed = std::string(home ? home : "") + "/" + file;
    // With no home set, "demo/x.seed" would have become "/demo/x.seed" at the root, so home is
    // tested before the file. When nothing matches, the name goes back as given and the failure is
    // left to whoever reads the file.
    return home && *home && std::filesystem::exists(installed, ec) ? installed : file;
}

int seed(const char *company, const char *given)
{
    char err[512] = {};
    int rows = 0;
    // Keeps the text alive that file points into until the last message is printed.
    const std::string path = seed_path(given);
    const char *file = path.c_str();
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
    // The weak form accepts a path whose last parts do not exist yet, as a company still to be
    // made. Resolving links and ".." lets two spellings of one directory compare equal.
    return std::filesystem::weakly_canonical(p.is_absolute() ? p : base / p, ec).string();
}

// The program looks for the master's tables in the company's master data path;
// a company set up with its master elsewhere would not find them.
bool master_is_the_programs(const char *master, const char *company)
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    const std::string company_dir = resolved(company, here);
    // A relative master path counts from the company directory, while the two arguments count from
    // the current one. In /work, company "data/acme" becomes /work/data/acme; if its master path
    // is the parent, /work/data is expected and the argument "data" matches.
    const std::string expected = resolved(rt_master_path_of(company_dir.c_str()), company_dir);
    if (resolved(master, here) == expected) return true;
    fprintf(stderr,
            "ordfeed-company: %s: not the master data path of %s, which is %s (ORDFEED_MASTER, else the "
            "company directory's parent)\n",
            master, company, expected.c_str());
    return false;
}

// The pointers are argv's own strings, which last as long as main. Once parse_create returns "",
// dirs holds exactly the master at 0 and the company at 1.
struct CreateArgs {
    std::string backend = "sqlite", dsn, schema, master_schema;
    std::vector<const char *> dirs, seeds;
};

// The mistake of a create command line, or "" when it is sound.
std::string parse_create(int argc, char **argv, CreateArgs &a)
{
    // Starts after the program name and "create". Options and directories may be mixed; only the
    // order of the two directories matters.
    for (int i = 2; i < argc; ++i) {
        std::string opt = argv[i];
        bool takes_value = opt == "--backend" || opt == "--dsn" || opt == "--schema" ||
                           opt == "--master-schema" || opt == "--seed";
        if (!takes_value) {
            if (opt.compare(0, 1, "-") == 0) return "create: unknown option " + opt;
            a.dirs.push_back(argv[i]);
            continue;
        }
        if (i + 1 >= argc) return "create: " + opt + " needs a value";
        // Steps over the value, so the next round does not take it for a directory.
        const char *v = argv[++i];
        // A repeated option keeps its last value, but each --seed adds a file, loaded later in the
        // order given.
        if (opt == "--backend") a.backend = v;
        else if (opt == "--dsn") a.dsn = v;
        else if (opt == "--schema") a.schema = v;
        else if (opt == "--master-schema") a.master_schema = v;
        else a.seeds.push_back(v);
    }
    if (a.dirs.size() < 2) return "create: needs <master dir> and <company dir>";
    if (a.dirs.size() > 2) return std::string("create: one company at a time: ") + a.dirs[2] + " is one argument too many";
    if (a.backend != "sqlite" && a.backend != "postgresql")
        return "create: --backend " + a.backend + ": sqlite or postgresql";
    if (a.backend == "postgresql" && a.dsn.empty()) return "create: --backend postgresql needs --dsn";
    return "";
}

// Seeds that would fail are found before anything is made.
bool seeds_sound(const std::vector<const char *> &seeds)
{
    for (const char *given : seeds) {
        char err[512] = {};
        // Goes through seed_path as seed() does, so the check and the load settle on the same
        // file.
        if (dd_check_seed(seed_path(given).c_str(), err, sizeof err) != 0) {
            fprintf(stderr, "ordfeed-company: %s: nothing created\n", err);
            return false;
        }
    }
    return true;
}

// The directories a failed create made go again; ones that were there stay.
struct MadeDirs {
    std::vector<std::filesystem::path> made;
    // Must be built before anything creates the directories: what is missing at this moment is
    // what undo() may delete.
    explicit MadeDirs(const std::vector<const char *> &dirs)
    {
        std::error_code ec;
        for (const char *d : dirs)
            if (!std::filesystem::exists(d, ec)) made.emplace_back(d);
    }
    int undo()
    {
        std::error_code ec;
        // Backwards, so a company inside its master goes first: from m and m/c, m/c is removed and
        // then m.
        for (auto it = made.rbegin(); it != made.rend(); ++it) std::filesystem::remove_all(*it, ec);
        // The failure status, so that a caller can clean up and return in one statement.
        return 1;
    }
};

// Everything that can be refused without touching the disk comes first: the command line, the
// master path, the seeds. From the MadeDirs on, each failure has to leave through undo().
int create(int argc, char **argv)
{
    CreateArgs a;
    const std::string mistake = parse_create(argc, argv, a);
    if (!mistake.empty()) return refuse(mistake);
    if (!master_is_the_programs(a.dirs[0], a.dirs[1])) return 1;
    if (!seeds_sound(a.seeds)) return 1;
    MadeDirs made(a.dirs);
    char err[512] = {};
    if (a.backend == "postgresql") {
        // Both directories are set to the server before dd_create_company makes their tables. The
        // || stops at the first failure, so err still holds that one's message.
        if (dbi_use_server(a.dirs[0], a.dsn.c_str(), a.master_schema.c_str(), err, sizeof err) != 0 ||
            dbi_use_server(a.dirs[1], a.dsn.c_str(), a.schema.c_str(), err, sizeof err) != 0) {
            fprintf(stderr, "ordfeed-company: %s\n", err);
            return made.undo();
        }
    }
    if (dd_create_company(a.dirs[0], a.dirs[1], err, sizeof err) != 0) {
        fprintf(stderr, "ordfeed-company: %s\n", err);
        return made.undo();
    }
    // seed() has already printed its error; one bad file gives up the whole new company.
    for (const char *file : a.seeds)
        if (seed(a.dirs[1], file) != 0) return made.undo();
    printf("company %s ready\n", a.dirs[1]);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Help is recognized only as the sole argument; "create --help" reaches parse_create and is
    // refused as an unknown option.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) return usage(stdout, 0);
    if (argc < 2) return refuse("no command: create or seed");
    if (strcmp(argv[1], "create") == 0) return create(argc, argv);
    if (strcmp(argv[1], "seed") == 0) {
        // Four arguments are the program, "seed", the company and one file.
        if (argc < 4) return refuse("seed: needs <company dir> and at least one <seed file>");
        // Stops at the first file that fails; the files before it are already loaded and are not
        // taken back here.
        for (int i = 3; i < argc; ++i)
            if (int rc = seed(argv[2], argv[i])) return rc;
        return 0;
    }
    return refuse(std::string("unknown command ") + argv[1] + ": create or seed");
}

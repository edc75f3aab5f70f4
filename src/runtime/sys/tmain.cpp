// Start of the run: the program descriptor, the command line, the company and
// the entry the command line names. It sits above every layer of the
// runtime, since what it checks before the run spans them all.
#include "cwin.h"
#include "dbihdr.h"
#include "korel.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

RtRunOptions &g_options = *rt_run_options();

constexpr const char *kDefaultEntry = "po:pogenord1";
constexpr int kExitUsage = 2;
#ifdef ORDFEED_COMMIT
constexpr const char *kCommit = ORDFEED_COMMIT;
#else
constexpr const char *kCommit = "unknown";
#endif
#ifdef ORDFEED_BUILD_DATE
constexpr const char *kBuildDate = ORDFEED_BUILD_DATE;
#else
constexpr const char *kBuildDate = "unknown";
#endif

void print_usage(FILE *out, const char *program)
{
    std::fprintf(out,
        "usage: %s [options] [company] [entry]\n"
        "  company             data directory of the company, or its name\n"
        "                      (looked up under $ORDFEED_DATA, else <home>/data)\n"
        "  entry               entry to run (default %s)\n"
        "  --company DIR       the company, as the first argument\n"
        "  --entry NAME        the entry, as the second argument\n"
        "  --keys LIST         keys for an unattended run, e.g. F9 or F9,F1\n"
        "  --keys-file FILE    keys and field values for an unattended run\n"
        "  --auto              automatic mode: no operator questions (also ORDFEED_AUTO=1)\n"
        "  --headless          no terminal: scripted input, recorded screens (also ORDFEED_HEADLESS=1)\n"
        "  --session-log FILE  where the headless session log goes\n"
        "  --verbose           an unattended run that polls says on stderr at each pass that it is alive\n"
        "  -h, --help          this text\n"
        "  --version           banner, build number and the commit built from\n"
        "environment:\n"
        "  ORDFEED_HOME        installation with messages/ and forms/ (default: found\n"
        "                      above the program, or in <prefix>/share/ordfeed)\n"
        "  ORDFEED_COMPANY     the company when none is given\n"
        "  ORDFEED_DATA        where company names are looked up\n"
        "  ORDFEED_MASTER      master data path (default the company's parent)\n"
        "  ORDFEED_PROJECTS    installed customisation projects (default <home>/projects.conf)\n"
        "  ORDFEED_USER        user name, where the company's ENVUSER key is YES (default the login name)\n"
        "  ORDFEED_DATE, ORDFEED_TIME  fixed system date and time\n"
        "  ORDFEED_NUMFMT      decimal point, then thousands separator (e.g. \",.\")\n"
        "  ORDFEED_DB_BUSY_MS  wait for the database write lock in ms (default 5000)\n"
        "  ORDFEED_SECRET_KEY_FILE  file of 64 hex digits, no rights for others: the key sealing stored passwords\n"
        "  SLEEP               set: lock retries do not wait (polls still do)\n"
        "exit status:\n"
        "  0    normal end (also F1 on the start form)\n"
        "  2    bad command line (unknown option or key, unreadable keys file) or unknown entry\n"
        "  3    run aborted (reason on stderr and in the run log)\n"
        "  4    cannot start: installation, forms or messages, company, database or its server, or start key\n"
        "       (path and cause on stderr)\n"
        "  5    storage failed: a write or sync refused (disk full, I/O error); the order in hand\n"
        "       rolled back and left waiting, the cause on stderr and in the run log\n"
        "  6    the run ended but its report could not be written whole (the orders are loaded)\n"
        "  128+N  stopped by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP), the run closed as an abort\n",
        program, kDefaultEntry);
}

// The mistake and where the options are, not the whole help: the error
// would scroll away above it.
[[noreturn]] void refuse_command_line(const char *error)
{
    std::fprintf(stderr, "%s: %s\n%s: see %s --help for the options\n", getprog(), error, getprog(), getprog());
    std::exit(kExitUsage);
}

const ProgramEntry *find_entry(const ProgramEntry *entries, const char *name)
{
    for (const ProgramEntry *e = entries; e && e->name; e++)
        if (std::strcmp(e->name, name) == 0) return e;
    return nullptr;
}

const char *default_entry_name(const ProgramEntry *entries)
{
    if (find_entry(entries, kDefaultEntry)) return kDefaultEntry;
    return entries && entries->name ? entries->name : kDefaultEntry;
}

// Refuses a descriptor whose runtime layers are older than it was built for.
void check_descriptor(const ProgramDescriptor *d)
{
    if (!d || !d->code) {
        std::fprintf(stderr, "%s: program descriptor missing\n", getprog());
        std::exit(RT_ABORT_STATUS);
    }
    for (const RuntimeVersionEntry *v = d->versions; v && v->query; v++) {
        int have = v->query();
        if (have < v->level) {
            std::fprintf(stderr, "%s: runtime interface level %d, program needs %d\n",
                         getprog(), have, v->level);
            std::exit(RT_ABORT_STATUS);
        }
    }
}

void set_company(const char *company)
{
    const char *dir = rt_resolve_company(company);
    std::snprintf(Get_wdname(), 512, "%s", dir);
    g_options.company = *Get_wdname() ? Get_wdname() : nullptr;
    const char *master = rt_master_path_of(dir);
    if (*master) std::snprintf(Get_mdpath(), 512, "%s", master);
}

std::string errno_text(int error) { return std::strerror(error); }

// An existing path the run must be able to write (and enter, for a
// directory); a missing one is made later inside a writable parent.
void require_writable(const fs::path &path, bool directory)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    if (access(path.c_str(), directory ? W_OK | X_OK : R_OK | W_OK) != 0)
        rt_setup_error(path.c_str(), ("not writable: " + errno_text(errno)).c_str());
}

// The installation's messages and forms: without them every screen, report
// and log line would come out empty.
void check_installation()
{
    std::string home = rt_home();
    std::error_code ec;
    if (home.empty())
        rt_setup_error(fs::read_symlink("/proc/self/exe", ec).c_str(),
                       "no installation (messages/ and forms/) found above the program; set ORDFEED_HOME");
    for (const char *part : {"messages", "forms"}) {
        fs::path dir = fs::path(home) / part;
        if (!fs::is_directory(dir, ec))
            rt_setup_error(dir.c_str(), "missing: not an installation (ORDFEED_HOME or the program's place)");
    }
}

// The company's data directory with its database, both writable. Nothing
// is written anywhere before this holds.
void check_company()
{
    const char *company = g_options.company;
    if (!company || !*company)
        rt_setup_error(nullptr, "no company given: use --company DIR or set ORDFEED_COMPANY");
    std::error_code ec;
    fs::path dir(company);
    if (!fs::exists(dir, ec)) rt_setup_error(company, "no such company directory");
    if (!fs::is_directory(dir, ec)) rt_setup_error(company, "not a directory");
    // Every company has a database of its own, embedded or the settings of
    // its server schema; the master's, above it, would make any directory
    // under the master look like a company.
    const bool embedded = fs::is_regular_file(dir / DBI_DATABASE_FILE, ec);
    if (!embedded && !fs::is_regular_file(dir / DBI_SETTINGS_FILE, ec))
        rt_setup_error(company, "not a company: no " DBI_DATABASE_FILE " or " DBI_SETTINGS_FILE
                                " in it (ordfeed-company create makes one)");
    if (embedded)
        for (const char *file : {DBI_DATABASE_FILE, DBI_DATABASE_FILE "-wal", DBI_DATABASE_FILE "-shm", DBI_LOCK_FILE})
            require_writable(dir / file, false);
    if (embedded && fs::is_directory(dir / DBI_ROW_LOCK_DIR, ec)) {
        require_writable(dir / DBI_ROW_LOCK_DIR, true);
        for (const auto &lock : fs::directory_iterator(dir / DBI_ROW_LOCK_DIR, ec)) require_writable(lock.path(), false);
    }
    for (const fs::path &d : {dir, dir / "log", dir / "spool"}) require_writable(d, true);
    // A server that cannot be reached now is a company that cannot start,
    // not a run that aborted.
    char why[512];
    if (!embedded && !dbi_reachable(company, why, sizeof why)) rt_setup_error(nullptr, why);
}

}  // namespace

extern "C" {

void tmain(int argc, char **argv, const char *banner, void *callbacks, void *entries)
{
    rt_set_program_name(argc > 0 ? argv[0] : "ordfeed");
    auto *block = static_cast<ProgramCallbacksBlock *>(callbacks);
    auto *table = static_cast<const ProgramEntry *>(entries);
    ProgramDescriptor *descriptor = block && block->get_descriptor ? block->get_descriptor() : nullptr;
    check_descriptor(descriptor);

    char error[256] = "";
    switch (rt_parse_command_line(argc, argv, &g_options, error, sizeof error)) {
    case RT_CMD_HELP:
        std::printf("%s\n", banner ? banner : getprog());
        print_usage(stdout, getprog());
        std::fflush(stdout);
        std::exit(0);
    case RT_CMD_VERSION:
        std::printf("%s (%s release %d of %s, build %d, built %s, commit %s)\n", banner ? banner : getprog(),
                    descriptor->code, descriptor->release, descriptor->build_date, descriptor->build,
                    kBuildDate, kCommit);
        std::fflush(stdout);
        std::exit(0);
    case RT_CMD_ERROR:
        refuse_command_line(error);
    default:
        break;
    }
    // A key script that cannot be played is a wrong command line, found
    // before anything is opened.
    if (!scr_check_script(g_options.keys, g_options.keys_file, error, sizeof error)) refuse_command_line(error);

    if (!g_options.entry) g_options.entry = default_entry_name(table);
    const ProgramEntry *entry = find_entry(table, g_options.entry);
    if (!entry || !entry->fn) {
        std::snprintf(error, sizeof error, "unknown entry '%s'", g_options.entry);
        refuse_command_line(error);
    }
    set_company(g_options.company);
    const char *auto_env = std::getenv("ORDFEED_AUTO");
    if (auto_env && *auto_env && std::strcmp(auto_env, "0") != 0) g_options.automatic = 1;
    const char *headless_env = std::getenv("ORDFEED_HEADLESS");
    if (headless_env && *headless_env && std::strcmp(headless_env, "0") != 0) g_options.headless = 1;

    check_installation();
    check_company();
    rt_catch_stop_signals();
    gettime();
    entry->fn();
    finish(0);
}

}  // extern "C"

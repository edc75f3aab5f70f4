// Who and what is running: unique and sequence numbers, user, program, device,
// the installed customisation projects and whether the company is the master
// database.
#include "korel.h"
#include "rtfiles.h"
#include "rtuser.h"
#include "dbihdr.h"
#include "defs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

char g_program[64] = "ordfeed";
bool g_program_set = false;

std::string base_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The next number of a counter file, under an exclusive lock so that processes
// sharing the directory never hand out the same number. -1 on failure.
long long next_from_counter(const std::string &path)
{
    int fd = rt_open_file(path.c_str(), O_RDWR | O_NOFOLLOW);
    if (fd < 0) return -1;
    long long next = -1;
    if (flock(fd, LOCK_EX) == 0) {
        char buf[32] = {};
        ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
        long long last = n > 0 ? std::atoll(buf) : 0;
        if (last < 0) last = 0;
        next = last + 1;
        int len = std::snprintf(buf, sizeof buf, "%lld\n", next);
        if (pwrite(fd, buf, size_t(len), 0) != len || ftruncate(fd, len) != 0) next = -1;
        else fsync(fd);
        flock(fd, LOCK_UN);
    }
    close(fd);
    return next;
}

// The environment summed up by where its entries lie: setenv, unsetenv and
// putenv each put a new entry in place or move the others, so what was
// worked out from the environment stands while the mark does. A small part
// of one lookup's cost.
uint64_t environment_mark()
{
    uint64_t mark = reinterpret_cast<uintptr_t>(environ);
    for (char **entry = environ; entry && *entry; ++entry)
        mark = (mark ^ reinterpret_cast<uintptr_t>(*entry)) * 1099511628211ULL;
    return mark;
}

std::string projects_file()
{
    if (const char *env = std::getenv("ORDFEED_PROJECTS"); env && *env) return env;
    return rt_home_file("projects.conf");
}

// Lines "DAnnnn" (or just the number); '#' starts a comment.
std::set<int> read_projects(const std::string &path)
{
    std::set<int> installed;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos) continue;
        if (line.size() >= i + 2 && std::toupper((unsigned char)line[i]) == 'D' &&
            std::toupper((unsigned char)line[i + 1]) == 'A')
            i += 2;
        if (i < line.size() && std::isdigit((unsigned char)line[i]))
            installed.insert(std::atoi(line.c_str() + i));
    }
    return installed;
}

// A directory text made absolute against base, with its links and dots
// resolved; empty for a blank or unusable text.
std::filesystem::path resolved_dir(const char *dir, const std::filesystem::path &base)
{
    std::string trimmed = dir ? dir : "";
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    if (trimmed.empty()) return {};
    std::filesystem::path p(trimmed);
    std::error_code ec;
    p = std::filesystem::weakly_canonical(p.is_absolute() ? p : base / p, ec);
    if (ec) return {};
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();   // "dir/" is dir
    return p;
}

// The database the tables of dir live in, as storage finds it: the nearest
// directory from dir upward that holds one, else dir itself (the first table
// made there creates it).
std::filesystem::path database_of(const std::filesystem::path &dir)
{
    std::error_code ec;
    for (std::filesystem::path d = dir;; d = d.parent_path()) {
        for (const char *name : {DBI_DATABASE_FILE, DBI_SETTINGS_FILE})
            if (std::filesystem::exists(d / name, ec)) return d / name;
        if (d == d.parent_path()) break;
    }
    return dir / DBI_DATABASE_FILE;
}

RtUserRule g_override_rule = nullptr;

// Whether the company lets ORDFEED_USER name the user. Asked again on every
// call (the answer is the company's, which may change); an ask made while
// one is under way (opening the settings may name the user) is refused.
bool override_allowed()
{
    static bool asking = false;
    if (!g_override_rule || asking) return false;
    asking = true;
    const bool allowed = g_override_rule() != 0;
    asking = false;
    return allowed;
}

// The run log says once per company and name who acts for whom, or that the
// name asked for was not taken.
void note_override(const char *asked, const char *login, bool allowed)
{
    static std::string noted;
    const char *company = Get_wdname();
    std::string now = std::string(company ? company : "") + '\n' + asked + (allowed ? "+" : "-");
    if (now == noted) return;
    noted = now;
    if (allowed) printlog("user", asked, "named by ORDFEED_USER for login", login);
    else printlog("ORDFEED_USER", asked, "ignored: the company does not allow it; user", login);
}

}  // namespace

extern "C" {

// The process id: stable for the run and unique among the processes running
// on the host at the same time, which is what work-table names need.
int uniqueno(void) { return int(getpid()); }

int seqno(char *buffer, int flag)
{
    (void)flag;
    const char *company = Get_wdname();
    // Without a company the counter is the user's own, never a name in the
    // shared temporary directory that another user could have planted.
    const char *own = company && *company ? company : rt_private_dir();
    long long next = own ? next_from_counter(std::string(own) + "/seqno.ctr") : -1;
    if (next < 0 || next > 999999999999LL) {
        Seterrcode(ERROR);
        if (buffer) buffer[0] = '\0';
        return -1;
    }
    if (buffer) std::snprintf(buffer, 13, "%012llu", (unsigned long long)next % 1000000000000ULL);
    Seterrcode(NOERROR);
    return 0;
}

RtUserRule rt_set_user_override_rule(RtUserRule allowed)
{
    RtUserRule before = g_override_rule;
    g_override_rule = allowed;
    return before;
}

const char *rt_login_name(void)
{
    // The account's name cannot change during a run: looked up once.
    static const std::string account = [] {
        struct passwd *pw = getpwuid(getuid());
        const char *name = pw ? pw->pw_name : nullptr;
        return std::string(name && *name ? name : "unknown");
    }();
    return account.c_str();
}

const char *ch_getuser(void)
{
    static char user[33];
    const char *login = rt_login_name();
    const char *asked = std::getenv("ORDFEED_USER");
    const char *name = login;
    if (asked && *asked && std::strcmp(asked, login) != 0) {
        const bool allowed = override_allowed();
        if (allowed) name = asked;
        note_override(asked, login, allowed);
    }
    std::snprintf(user, sizeof user, "%s", name);
    return user;
}

void rt_set_program_name(const char *name)
{
    if (!name || !*name) return;
    std::snprintf(g_program, sizeof g_program, "%s", base_name(name).c_str());
    g_program_set = true;
}

const char *getprog(void) { return g_program; }
const char *getprogname(void) { return g_program_set ? g_program : ""; }

const char *getdev(int flag)
{
    (void)flag;
    static char device[33];
    const char *tty = isatty(0) ? ttyname(0) : nullptr;
    if (tty && std::strncmp(tty, "/dev/", 5) == 0) tty += 5;
    std::snprintf(device, sizeof device, "%s", tty && *tty ? tty : "batch");
    return device;
}

int IsProjectInstalled(int project)
{
    // Asked on hot paths: the file is read again only when what names it
    // (ORDFEED_PROJECTS, else the installation's home) changes, and that is
    // looked up again only when the environment has changed.
    static std::string named_by, home_seen;
    static std::set<int> installed;
    static bool loaded = false;
    static uint64_t environment_seen = 0;
    const uint64_t environment = environment_mark();
    if (loaded && environment == environment_seen) return installed.count(project) ? 1 : 0;
    environment_seen = environment;
    const char *env = std::getenv("ORDFEED_PROJECTS");
    if (!env) env = "";
    const char *home = *env ? "" : rt_home();
    if (!loaded || named_by != env || home_seen != home) {
        installed = read_projects(projects_file());
        named_by = env;
        home_seen = home;
        loaded = true;
    }
    return installed.count(project) ? 1 : 0;
}

int ismasterdb(void)
{
    std::error_code ec;
    const std::filesystem::path company = resolved_dir(Get_wdname(), std::filesystem::current_path(ec));
    if (company.empty()) return 0;
    // A relative master path lies under the company, as every relative path
    // storage is given.
    const std::filesystem::path master = resolved_dir(Get_mdpath(), company);
    if (master.empty()) return 0;
    return database_of(master) == database_of(company) ? 1 : 0;
}

int SecAccessCode(int table, int mode)
{
    (void)table;
    (void)mode;
    return 1;
}

}  // extern "C"

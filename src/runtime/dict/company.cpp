// Company set-up: the directories and tables of a new company from the
// compiled dictionary, and rows loaded from a plain-text seed file.
#include "ddict.h"
#include "dbihdr.h"
#include "defs.h"
#include "korel.h"
#include "rtfiles.h"
#include "sysrecs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every module directory key of the catalogue; each module gets its own
// subdirectory of the company, named after the key.
const char *const kModuleKeys[] = {
    "ABFILESDD", "AMFILESDD", "AQFILESDD", "ATFILESDD", "AUFILESDD", "AWFILESDD", "BAFILESDD",
    "BCFILESDD", "BFFILESDD", "BMFILESDD", "BUFILESDD", "CBFILESDD", "CEFILESDD", "CKFILESDD",
    "CMFILESDD", "DRFILESDD", "ECFILESDD", "EEFILESDD", "EIFILESDD", "EOFILESDD", "FAFILESDD",
    "GCFILESDD", "IEFILESDD", "ISFILESDD", "JCFILESDD", "MAFILESDD", "MGFILESDD", "MRFILESDD",
    "NFFILESDD", "NLFILESDD", "OPFILESDD", "OUFILESDD", "PBFILESDD", "PDFILESDD", "PGFILESDD",
    "PLFILESDD", "POFILESDD", "PRFILESDD", "PYFILESDD", "RBFILESDD", "RCFILESDD", "REFILESDD",
    "RLFILESDD", "RWFILESDD", "SBFILESDD", "SCFILESDD", "SEFILESDD", "SIFILESDD", "SLFILESDD",
    "SOFILESDD", "STFILESDD", "TCFILESDD", "TEFILESDD", "TLFILESDD", "VLFILESDD", "WPFILESDD",
    "WSFILESDD", "BSSNCHKDD", "CECONVDIR", "CEGDSELDD", "GLOBALDD", "WPCONTRLDD", "WSCPDD", "RWDICTDD",
    "WORKDD",
};

std::vector<std::string> g_dir_values;
std::vector<DdDirKey> g_dir_keys;

// "POFILESDD" -> "po/", "RWDICTDD" -> "rwdict/", "WORKDD" -> "work/".
std::string dir_value(const std::string &key)
{
    std::string base = key;
    for (const char *suffix : {"FILESDD", "DD"}) {
        size_t n = strlen(suffix);
        if (base.size() > n && base.compare(base.size() - n, n, suffix) == 0) {
            base.resize(base.size() - n);
            break;
        }
    }
    for (char &c : base) c = char(tolower(static_cast<unsigned char>(c)));
    return base + "/";
}

void fail(char *err, int errsize, const char *fmt, ...)
{
    if (!err || errsize <= 0) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err, errsize, fmt, ap);
    va_end(ap);
}

// Makes a directory the working company for the life of the object.
class CompanyScope {
public:
    explicit CompanyScope(const std::string &dir) : saved_(Get_wdname())
    {
        snprintf(Get_wdname(), 512, "%s", dir.c_str());
    }
    ~CompanyScope() { snprintf(Get_wdname(), 512, "%s", saved_.c_str()); }
    CompanyScope(const CompanyScope &) = delete;
    CompanyScope &operator=(const CompanyScope &) = delete;

private:
    std::string saved_;
};

std::string table_path(const std::string &company, const char *dirkey, const char *descriptor)
{
    std::string dir = company + "/";
    if (dirkey && *dirkey) dir += dir_value(dirkey);
    return dir + descriptor;
}

// Where the set-up keeps a table of the dictionary: the master data path for
// the tables the program looks for there, else the company.
struct Places {
    std::string company, master;
    std::string of(int layout) const
    {
        const RtTableLayout *t = db_layout_at(layout);
        if (db_layout_in_master(layout)) return master + "/" + t->descriptor;
        return table_path(company, db_layout_dirkey(layout), t->descriptor);
    }
};

std::string without_trailing_slash(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool table_exists(const std::string &path)
{
    char db[1024], table[128];
    return dbi_physical_name(path.c_str(), db, sizeof db, table, sizeof table) == 0;
}

// The key text of a row on a key: each part at its width, blank-padded.
std::string key_text(const RtTableLayout *t, const RtKeyLayout &k, const char *rec)
{
    std::string key;
    for (int p = 0; p < k.nparts; ++p) {
        const RtColumnLayout &c = t->cols[k.part[p]];
        std::string part(rec + c.offset, strnlen(rec + c.offset, c.width));
        part.resize(c.width, ' ');
        key += part;
    }
    return key;
}

const RtKeyLayout *unique_primary(const RtTableLayout *t)
{
    for (int k = 0; k < t->nkeys; ++k)
        if (!t->keys[k].dups) return &t->keys[k];
    return nullptr;
}

// Write a row; when its unique key exists already, replace that row.
int put_row(int handle, const RtTableLayout *t, const char *rec, bool replace)
{
    int status = dbi_write(handle, rec, t->reclen, 0);
    if (status != DUPLICATE) return status;
    const RtKeyLayout *k = unique_primary(t);
    if (!replace || !k) return status;
    char key[DBI_KEY_SIZE] = {};
    snprintf(key, sizeof key, "%s", key_text(t, *k, rec).c_str());
    std::vector<char> old(t->reclen);
    status = dbi_read(handle, DBI_READ_D, key, k->number, 1, old.data(), t->reclen);
    if (status < 0) return status;
    return dbi_rewrt(handle, rec, t->reclen, 0);
}

void put_text(char *rec, const RtColumnLayout &c, const std::string &value)
{
    memset(rec + c.offset, c.terminated ? 0 : ' ', c.width + (c.terminated ? 1 : 0));
    memcpy(rec + c.offset, value.data(), value.size());
}

bool is_double(int type) { return type == 5 || type == 6 || type == 12 || type == 60; }
bool is_int32(int type)
{
    return type == 3 || type == 7 || type == 9 || type == 11 || type == 52 || type == 58 || type == 59;
}

bool is_binary(int type) { return is_double(type) || is_int32(type) || type == 51; }

// Store one seed value by the column's type; false with a reason on error.
bool store_value(char *rec, const RtColumnLayout &c, const std::string &value, std::string &why)
{
    if (is_binary(c.type)) {
        const char *text = value.c_str();
        char *end = nullptr;
        errno = 0;
        double d = value.empty() ? 0.0 : strtod(text, &end);
        if (!value.empty() && (errno || *end)) {
            why = "not a number: \"" + value + "\"";
            return false;
        }
        if (is_double(c.type)) {
            memcpy(rec + c.offset, &d, sizeof d);
        } else if (c.type == 51) {
            int16_t v = int16_t(d);
            memcpy(rec + c.offset, &v, sizeof v);
        } else {
            int32_t v = int32_t(d);
            memcpy(rec + c.offset, &v, sizeof v);
        }
        return true;
    }
    if (value.size() > size_t(c.width)) {
        why = "\"" + value + "\" is longer than " + std::to_string(c.width) + " characters";
        return false;
    }
    put_text(rec, c, value);
    return true;
}

// Split a comma-separated line; "..." quotes a value and "" is a quote in it.
bool split_csv(const std::string &line, std::vector<std::string> &out)
{
    out.clear();
    std::string cur;
    bool quoted = false, was_quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char ch = line[i];
        if (quoted) {
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') { cur += '"'; ++i; }
            else if (ch == '"') quoted = false;
            else cur += ch;
        } else if (ch == '"' && cur.empty() && !was_quoted) {
            quoted = was_quoted = true;
        } else if (ch == ',') {
            out.push_back(cur);
            cur.clear();
            was_quoted = false;
        } else {
            cur += ch;
        }
    }
    out.push_back(cur);
    return !quoted;
}

int layout_index_of(const RtTableLayout *t)
{
    for (int i = 0; i < db_layout_count(); ++i)
        if (db_layout_at(i) == t) return i;
    return -1;
}

// Storage puts a new table in the nearest database above it: a company made
// inside the master data directory gets its own database first, so that its
// tables never join the master's.
bool own_database(const std::string &company, char *err, int errsize)
{
    const std::string file = company + "/" DBI_DATABASE_FILE;
    std::error_code ec;
    // A company on a server has its database in the schema its settings name.
    if (fs::exists(file, ec) || fs::exists(company + "/" DBI_SETTINGS_FILE, ec)) return true;
    // SQLite takes an empty file as an empty database.
    const int made = rt_open_file(file.c_str(), O_WRONLY);
    if (made >= 0) {
        close(made);
        return true;
    }
    fail(err, errsize, "cannot create %s: %s", file.c_str(), strerror(errno));
    return false;
}

// ---- tables whose columns the dictionary has moved ----

const RtColumnLayout *column_named(const RtTableLayout *t, const char *name)
{
    for (int c = 0; c < t->ncols; ++c)
        if (strcmp(t->cols[c].name, name) == 0) return &t->cols[c];
    return nullptr;
}

int column_span(const RtColumnLayout &c) { return c.width + (c.terminated ? 1 : 0); }

bool same_column(const RtColumnLayout &a, const RtColumnLayout &b)
{
    return a.type == b.type && a.width == b.width && a.offset == b.offset && a.terminated == b.terminated;
}

bool same_keys(const RtTableLayout *a, const RtTableLayout *b)
{
    if (a->nkeys != b->nkeys) return false;
    for (int k = 0; k < a->nkeys; ++k) {
        const RtKeyLayout &x = a->keys[k], &y = b->keys[k];
        if (x.number != y.number || x.primary != y.primary || x.dups != y.dups || x.nparts != y.nparts) return false;
        for (int p = 0; p < x.nparts; ++p)
            if (strcmp(a->cols[x.part[p]].name, b->cols[y.part[p]].name) != 0) return false;
    }
    return true;
}

bool same_layout(const RtTableLayout *stored, const RtTableLayout *wanted)
{
    if (stored->reclen != wanted->reclen || stored->ncols != wanted->ncols || !same_keys(stored, wanted))
        return false;
    for (int c = 0; c < wanted->ncols; ++c) {
        const RtColumnLayout *old = column_named(stored, wanted->cols[c].name);
        if (!old || !same_column(*old, wanted->cols[c])) return false;
    }
    return true;
}

// A stored record in the dictionary's layout: each column from where the
// stored layout kept it; a column no longer there cleared; bytes no column
// claims (and a new column lying on them) carried through unchanged.
std::vector<char> relaid(const RtTableLayout *stored, const RtTableLayout *wanted, const std::vector<char> &old)
{
    std::vector<char> rec(old);
    rec.resize(size_t(wanted->reclen), 0);
    auto clear = [&](const RtColumnLayout &c) {
        const int from = std::min(c.offset, wanted->reclen), to = std::min(c.offset + column_span(c), wanted->reclen);
        if (to > from) memset(rec.data() + from, 0, size_t(to - from));
    };
    for (int c = 0; c < stored->ncols; ++c) {
        const RtColumnLayout *now = column_named(wanted, stored->cols[c].name);
        if (!now || !same_column(*now, stored->cols[c])) clear(stored->cols[c]);
    }
    for (int c = 0; c < wanted->ncols; ++c) {
        const RtColumnLayout &now = wanted->cols[c];
        const RtColumnLayout *was = column_named(stored, now.name);
        if (!was || same_column(*was, now)) continue;
        clear(now);
        const bool fits = was->type == now.type && was->offset + column_span(*was) <= stored->reclen;
        if (fits) memcpy(rec.data() + now.offset, old.data() + was->offset, size_t(std::min(column_span(*was), column_span(now))));
    }
    return rec;
}

// Reads every row of the table under its stored layout; false when a read
// fails for another reason than the end of the table.
bool read_all(int handle, const RtTableLayout *stored, std::vector<std::vector<char>> &rows)
{
    char key[DBI_KEY_SIZE] = {};
    int index = stored->nkeys > 0 ? stored->keys[0].number : 0;
    for (int mode = DBI_READ_F;; mode = DBI_READ_N) {
        std::vector<char> rec(size_t(stored->reclen));
        int status = dbi_read(handle, mode, key, index, 0, rec.data(), stored->reclen);
        if (status == ENDFILE || status == MISSING) return true;
        if (status < 0) return false;
        rows.push_back(std::move(rec));
    }
}

// A table made before the dictionary moved, added or dropped its columns is
// rebuilt in the dictionary's layout in one transaction: every row moved
// column by column, or nothing when anything fails.
bool convert_table(const std::string &path, const RtTableLayout *wanted, char *err, int errsize)
{
    int handle = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    const RtTableLayout *view = nullptr;
    if (handle < 0 || dbi_layout_of(handle, &view) < 0 || !view) {
        if (handle >= 0) dbi_close(handle, 0);
        fail(err, errsize, "cannot open %s to check its columns (status %d)", path.c_str(), handle);
        return false;
    }
    if (same_layout(view, wanted)) {
        dbi_close(handle, 0);
        return true;
    }
    // The stored layout is valid while the table is open: keep what the
    // conversion needs before the table is replaced.
    std::vector<std::string> names(size_t(view->ncols));
    std::vector<RtColumnLayout> cols(view->cols, view->cols + view->ncols);
    for (int c = 0; c < view->ncols; ++c) {
        names[size_t(c)] = view->cols[c].name;
        cols[size_t(c)].name = names[size_t(c)].c_str();
    }
    RtTableLayout stored = *view;
    stored.cols = cols.data();
    stored.nkeys = 0;
    stored.keys = nullptr;
    std::vector<std::vector<char>> rows;
    const bool read = read_all(handle, view, rows);
    dbi_close(handle, 0);
    if (!read) {
        fail(err, errsize, "cannot read %s to convert it (status %d)", path.c_str(), *Geterrcode());
        return false;
    }
    int status = dbi_beginx();
    if (status >= 0) status = dbi_create_layout(path.c_str(), wanted);
    handle = status >= 0 ? dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1) : -1;
    if (handle < 0 && status >= 0) status = handle;
    for (size_t r = 0; r < rows.size() && status >= 0; ++r)
        status = dbi_write(handle, relaid(&stored, wanted, rows[r]).data(), wanted->reclen, 0);
    if (handle >= 0) dbi_close(handle, 0);
    if (status >= 0) status = dbi_commitx();
    else dbi_abortx();
    if (status < 0) {
        fail(err, errsize, "cannot convert %s to its new columns (status %d); it is left as it was", path.c_str(),
             status);
        return false;
    }
    return true;
}

// The tables of one side: the company's (master false) or the master's; a
// table there already is converted to the dictionary's columns; only the
// tables mine takes.
bool create_tables(const Places &at, bool master, char *err, int errsize,
                   const std::function<bool(int)> &mine = [](int) { return true; })
{
    for (int i = 0; i < db_layout_count(); ++i) {
        if (db_layout_in_master(i) != master || !mine(i)) continue;
        std::string path = at.of(i);
        if (table_exists(path)) {
            if (!convert_table(path, db_layout_at(i), err, errsize)) return false;
            continue;
        }
        if (dbi_create_layout(path.c_str(), db_layout_at(i)) < 0) {
            fail(err, errsize, "cannot create %s (status %d)", path.c_str(), *Geterrcode());
            return false;
        }
    }
    return true;
}

bool write_dir_keys(const std::string &company, char *err, int errsize)
{
    const RtTableLayout *sys = db_layout_for("sysdir.m");
    int h = dbi_open(table_path(company, "", "sysdir.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    if (h < 0) {
        fail(err, errsize, "cannot open sysdir.m of %s (status %d)", company.c_str(), h);
        return false;
    }
    bool ok = true;
    auto put_key = [&](const char *name, const char *value, const std::string &description) {
        SysdirRec rec = {};
        snprintf(rec.key_name, sizeof rec.key_name, "%s", name);
        snprintf(rec.key_value, sizeof rec.key_value, "%s", value);
        snprintf(rec.description, sizeof rec.description, "%s", description.c_str());
        // A key set by hand (another directory, another run switch) stays as it is.
        int status = put_row(h, sys, reinterpret_cast<char *>(&rec), false);
        if (status < 0 && status != DUPLICATE) {
            fail(err, errsize, "cannot write system key %s (status %d)", name, status);
            ok = false;
        }
    };
    for (const DdDirKey *k = dd_dir_keys(); k->name && ok; ++k)
        put_key(k->name, k->value, std::string("Directory of ") + k->name);
    // A new company's order-load run ends at the end of its load table; an
    // office that wants it to poll on sets POGENORDER to anything else.
    if (ok) put_key("POGENORDER", "TERMINATE", "Order load: stop at the end of the load table");
    dbi_close(h, 0);
    return ok;
}

bool write_dictionary(const std::string &company, char *err, int errsize)
{
    const char *files[3] = {dbtablename, dbcolumnname, dbkeyname};
    const char *names[3] = {"rw_tables", "rw_columns", "rw_keys"};
    int h[3] = {-1, -1, -1};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        h[i] = dbi_open(table_path(company, "RWDICTDD", files[i]).c_str(), DBI_MODE_UPDATE, 0, 1);
        if (h[i] < 0) {
            fail(err, errsize, "cannot open dictionary table %s (status %d)", files[i], h[i]);
            ok = false;
        }
    }
    const RtTableLayout *dd[3] = {db_layout(names[0]), db_layout(names[1]), db_layout(names[2])};
    for (int i = 0; i < db_layout_count() && ok; ++i) {
        const RtTableLayout *t = db_layout_at(i);
        char row[DD_KEY_ROW];
        dd_table_row(t, db_layout_dirkey(i), row);
        int status = put_row(h[0], dd[0], row, true);
        for (int c = 0; c < t->ncols && status >= 0; ++c) {
            dd_column_row(t, c, row);
            status = put_row(h[1], dd[1], row, true);
        }
        for (int k = 0; k < t->nkeys && status >= 0; ++k) {
            dd_key_row(t, k, row);
            status = put_row(h[2], dd[2], row, true);
        }
        if (status < 0) {
            fail(err, errsize, "cannot write the dictionary rows of %s (status %d)", t->name, status);
            ok = false;
        }
    }
    for (int handle : h)
        if (handle >= 0) dbi_close(handle, 0);
    return ok;
}

// One commit for a whole side of a company: on a server that syncs its log,
// a commit a row made creating a company take minutes. The company's
// database and the master's are committed apart, so no server needs
// prepared transactions for it; a failure leaves that side as it was.
template <class Work>
bool in_one_transaction(char *err, int errsize, Work work)
{
    dbi_beginx();
    if (!work()) {
        dbi_abortx();
        return false;
    }
    if (dbi_commitx() == NOERROR) return true;
    fail(err, errsize, "cannot commit the new company's tables (status %d)", *Geterrcode());
    return false;
}

// On a server each new index is synced to its disk as it is made, which is
// most of a company's making: the company's tables are made by several
// processes at once, each committing its share in one transaction, while
// this one makes the system keys' and the dictionary's tables and writes
// their rows. It commits after all have committed: the keys and the
// dictionary mark the company made. A run killed before then leaves tables
// that a rerun checks and keeps, and the rest it makes.
constexpr int kTableMakers = 6;

bool on_server(const std::string &company)
{
    std::error_code ec;
    return fs::exists(company + "/" DBI_SETTINGS_FILE, ec);
}

// The tables the last transaction makes and writes.
bool written_last(int layout)
{
    const char *dirkey = db_layout_dirkey(layout);
    return strcmp(db_layout_at(layout)->descriptor, "sysdir.m") == 0 || (dirkey && strcmp(dirkey, "RWDICTDD") == 0);
}

// In a child: its share made and committed; the reason of a failure written
// to out. Dies with its parent, so that a killed run leaves no maker behind.
[[noreturn]] void make_share(const Places &at, int share, int out, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    char err[512] = {};
    const bool ok = in_one_transaction(err, sizeof err, [&] {
        return create_tables(at, false, err, sizeof err,
                             [share](int i) { return !written_last(i) && i % kTableMakers == share; });
    });
    dbi_disconnect();
    if (!ok && write(out, err, strnlen(err, sizeof err)) < 0) _exit(2);
    _exit(ok ? 0 : 1);
}

// The processes making the company's tables. Each opens connections of its
// own (the runtime forgets the parent's in a child).
class TableMakers {
public:
    bool start(const Places &at, char *err, int errsize)
    {
        if (pipe(pipe_fds_) != 0) {
            fail(err, errsize, "cannot make a pipe: %s", strerror(errno));
            return false;
        }
        const pid_t parent = getpid();
        for (int share = 0; share < kTableMakers; ++share) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipe_fds_[0]);
                make_share(at, share, pipe_fds_[1], parent);
            }
            if (pid < 0) {
                fail(err, errsize, "cannot start a process to make tables: %s", strerror(errno));
                return false;
            }
            makers_.push_back(pid);
        }
        return true;
    }
    // Waits for every maker; false with the first reason given when one failed.
    bool finish(char *err, int errsize)
    {
        if (pipe_fds_[1] >= 0) close(pipe_fds_[1]);
        pipe_fds_[1] = -1;
        bool ok = true;
        for (pid_t pid : makers_) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
        }
        makers_.clear();
        char why[512] = {};
        const ssize_t got = pipe_fds_[0] >= 0 ? read(pipe_fds_[0], why, sizeof why - 1) : 0;
        if (!ok && got > 0) fail(err, errsize, "%s", why);
        else if (!ok) fail(err, errsize, "a process making the company's tables failed");
        return ok;
    }
    ~TableMakers()
    {
        for (pid_t pid : makers_) kill(pid, SIGKILL);
        char err[8];
        finish(err, sizeof err);
        if (pipe_fds_[0] >= 0) close(pipe_fds_[0]);
    }

private:
    int pipe_fds_[2] = {-1, -1};
    std::vector<pid_t> makers_;
};

// The company's tables, its system keys and its dictionary.
bool create_company_side(const Places &at, const std::string &company, char *err, int errsize)
{
    const bool at_once = on_server(company);
    TableMakers makers;
    if (at_once && !makers.start(at, err, errsize)) return false;
    auto mine = [at_once](int i) { return !at_once || written_last(i); };
    return in_one_transaction(err, errsize, [&] {
        return create_tables(at, false, err, errsize, mine) && write_dir_keys(company, err, errsize) &&
               write_dictionary(company, err, errsize) && (!at_once || makers.finish(err, errsize));
    });
}

// Where a seed's rows go: a table opened as its "[descriptor]" line is
// read, then each row as a record; false with the reason in why.
struct SeedSink {
    std::function<bool(const RtTableLayout *, std::string &why)> open;
    std::function<bool(const RtTableLayout *, char *rec, std::string &why)> put;
};

// Reads a seed file into the sink: the rows read, or -1 with the reason in
// err. Every line is checked as it is read, so a sink that keeps nothing
// checks the whole file.
int read_seed(std::istream &in, const char *seed_file, SeedSink &sink, char *err, int errsize)
{
    const RtTableLayout *table = nullptr;
    std::vector<int> columns;  // seed field -> column index
    bool want_header = false;
    std::string line, why;
    std::vector<std::string> fields;
    int lineno = 0, count = 0;
    while (std::getline(in, line)) {
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        if (line[first] == '[') {
            size_t close = line.find(']', first);
            std::string descriptor = line.substr(first + 1, close == std::string::npos ? 0 : close - first - 1);
            table = db_layout_for(descriptor.c_str());
            if (!table) {
                fail(err, errsize, "%s:%d: unknown table \"%s\"", seed_file, lineno, descriptor.c_str());
                return -1;
            }
            if (!sink.open(table, why)) {
                fail(err, errsize, "%s:%d: %s", seed_file, lineno, why.c_str());
                return -1;
            }
            want_header = true;
            continue;
        }
        if (!table) {
            fail(err, errsize, "%s:%d: a row before any [table] line", seed_file, lineno);
            return -1;
        }
        if (!split_csv(line, fields)) {
            fail(err, errsize, "%s:%d: unbalanced quote", seed_file, lineno);
            return -1;
        }
        if (want_header) {
            columns.clear();
            for (auto &name : fields) {
                int found = -1;
                for (int c = 0; c < table->ncols; ++c)
                    if (name == table->cols[c].name) found = c;
                if (found < 0) {
                    fail(err, errsize, "%s:%d: %s has no column \"%s\"", seed_file, lineno, table->descriptor,
                         name.c_str());
                    return -1;
                }
                columns.push_back(found);
            }
            want_header = false;
            continue;
        }
        if (fields.size() != columns.size()) {
            fail(err, errsize, "%s:%d: %zu values for %zu columns", seed_file, lineno, fields.size(),
                 columns.size());
            return -1;
        }
        std::vector<char> rec(table->reclen, 0);
        for (int c = 0; c < table->ncols; ++c)
            if (!table->cols[c].terminated && !is_binary(table->cols[c].type))
                put_text(rec.data(), table->cols[c], "");
        for (size_t f = 0; f < fields.size(); ++f) {
            if (!store_value(rec.data(), table->cols[columns[f]], fields[f], why)) {
                fail(err, errsize, "%s:%d: column %s: %s", seed_file, lineno, table->cols[columns[f]].name,
                     why.c_str());
                return -1;
            }
        }
        if (!sink.put(table, rec.data(), why)) {
            fail(err, errsize, "%s:%d: %s", seed_file, lineno, why.c_str());
            return -1;
        }
        ++count;
    }
    return count;
}

} // namespace

extern "C" {

const DdDirKey *dd_dir_keys(void)
{
    if (g_dir_keys.empty()) {
        g_dir_values.reserve(std::size(kModuleKeys));
        for (const char *k : kModuleKeys) g_dir_values.push_back(dir_value(k));
        for (size_t i = 0; i < std::size(kModuleKeys); ++i)
            g_dir_keys.push_back({kModuleKeys[i], g_dir_values[i].c_str()});
        g_dir_keys.push_back({nullptr, nullptr});
    }
    return g_dir_keys.data();
}

namespace {

// create_directories with the program's modes (rt_make_dir), not the umask's.
void make_dirs(const fs::path &dir, std::error_code &ec)
{
    fs::path made;
    for (const fs::path &part : dir) {
        made /= part;
        if (rt_make_dir(made.c_str()) != 0) {
            ec.assign(errno, std::generic_category());
            return;
        }
    }
}

}  // namespace

int dd_create_company(const char *master_dir, const char *company_dir, char *err, int errsize)
{
    std::error_code ec;
    if (master_dir && *master_dir) make_dirs(master_dir, ec);
    if (ec) {
        fail(err, errsize, "cannot create %s: %s", master_dir, ec.message().c_str());
        return -1;
    }
    make_dirs(company_dir, ec);
    std::string company = ec ? std::string() : fs::absolute(company_dir, ec).lexically_normal().string();
    if (ec || company.empty()) {
        fail(err, errsize, "cannot create %s: %s", company_dir, ec.message().c_str());
        return -1;
    }
    if (company.size() > 1 && company.back() == '/') company.pop_back();
    for (const DdDirKey *k = dd_dir_keys(); k->name; ++k) {
        make_dirs(company + "/" + k->value, ec);
        if (ec) {
            fail(err, errsize, "cannot create %s/%s: %s", company.c_str(), k->value, ec.message().c_str());
            return -1;
        }
    }
    // A master directory given here is taken from the current directory; one
    // from the environment as the program takes it.
    std::string master = master_dir && *master_dir ? fs::absolute(master_dir, ec).lexically_normal().string()
                                                   : rt_master_path_of(company.c_str());
    Places at{company, without_trailing_slash(master)};
    CompanyScope scope(company);
    int saved = *Geterrcode();
    bool ok = own_database(company, err, errsize) &&
              create_company_side(at, company, err, errsize) &&
              in_one_transaction(err, errsize, [&] { return create_tables(at, true, err, errsize); });
    Seterrcode(saved);
    return ok ? 0 : -1;
}

int dd_seed_company(const char *company_dir, const char *seed_file, int *rows, char *err, int errsize)
{
    if (rows) *rows = 0;
    std::ifstream in(seed_file);
    if (!in) {
        fail(err, errsize, "cannot read %s", seed_file);
        return -1;
    }
    std::error_code ec;
    std::string company = fs::absolute(company_dir, ec).lexically_normal().string();
    if (company.size() > 1 && company.back() == '/') company.pop_back();
    const Places at{company, without_trailing_slash(rt_master_path_of(company.c_str()))};
    CompanyScope scope(company);
    int saved = *Geterrcode();
    int handle = -1;
    SeedSink sink;
    sink.open = [&](const RtTableLayout *table, std::string &why) {
        if (handle >= 0) dbi_close(handle, 0);
        std::string path = at.of(layout_index_of(table));
        handle = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        if (handle >= 0) return true;
        why = "cannot open " + path + " (status " + std::to_string(handle) + ")";
        return false;
    };
    sink.put = [&](const RtTableLayout *table, char *rec, std::string &why) {
        const int status = put_row(handle, table, rec, true);
        if (status >= 0) return true;
        why = "cannot write the row (status " + std::to_string(status) + ")";
        return false;
    };
    dbi_beginx();
    const int count = read_seed(in, seed_file, sink, err, errsize);
    if (handle >= 0) dbi_close(handle, 0);
    if (count >= 0) dbi_commitx();
    else dbi_abortx();
    Seterrcode(saved);
    if (rows) *rows = count >= 0 ? count : 0;
    return count >= 0 ? 0 : -1;
}

int dd_check_seed(const char *seed_file, char *err, int errsize)
{
    std::ifstream in(seed_file);
    if (!in) {
        fail(err, errsize, "cannot read %s", seed_file);
        return -1;
    }
    SeedSink sink;
    sink.open = [](const RtTableLayout *, std::string &) { return true; };
    sink.put = [](const RtTableLayout *, char *, std::string &) { return true; };
    return read_seed(in, seed_file, sink, err, errsize) >= 0 ? 0 : -1;
}

} // extern "C"

// The company's spool directory: one text file per spooled report and an
// index of them, shared by every program of the company. Changes to the
// index are made under an exclusive lock and written through a temporary
// file, so readers never see half an index.
#include "print_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "defs.h"
#include "korel.h"
#include "rtfiles.h"

namespace prt {

namespace {

const char *const kIndexName = "spool.idx";
const char *const kIndexHeader = "# id\tclass\tpages\tstate\tuser\tdate\ttime\tprogram\ttitle\tdescription\treport";

std::string index_path() { return spool_dir() + "/" + kIndexName; }

std::string errno_text() { return std::strerror(errno); }

// Texts go into one tab-separated line: no tabs or line ends inside.
std::string clean(const std::string &text)
{
    std::string out = text;
    blank_controls(out);
    return out;
}

// Holds an exclusive flock for as long as the object lives. The lock sits on a file of its own
// because write_index replaces spool.idx by rename: a lock on the index itself would stay with the
// replaced file, and a program opening the new one would not be held up.
class IndexLock {
public:
    explicit IndexLock(std::string &error)
    {
        std::string path = spool_dir() + "/.lock";
        fd_ = rt_open_file(path.c_str(), O_RDWR);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            error = "cannot lock " + path + ": " + errno_text();
    }
    ~IndexLock()
    {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    bool held() const { return fd_ >= 0; }
    IndexLock(const IndexLock &) = delete;
    IndexLock &operator=(const IndexLock &) = delete;

private:
    int fd_ = -1;
};

bool parse_row(const std::string &line, SpoolRow &row)
{
    std::vector<std::string> f;
    std::stringstream in(line);
    // getline yields no part after a final tab, so a row whose report column is empty gives 10
    // parts, not 11. Ten are therefore enough, and the resize below supplies the last one as an
    // empty text.
    for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
    if (f.size() < 10) return false;
    f.resize(11);
    row.id = std::atoi(f[0].c_str());
    row.spool_class = std::atoi(f[1].c_str());
    row.pages = std::atoi(f[2].c_str());
    // "incomplete" sets both flags, so code that asks for closed alone still counts such a report
    // as ended. A word other than these two reads as open.
    row.incomplete = f[3] == "incomplete";
    row.closed = f[3] == "closed" || row.incomplete;
    row.user = f[4];
    row.date = f[5];
    row.time = f[6];
    row.program = f[7];
    row.title = f[8];
    row.description = f[9];
    row.report_def = f[10];
    return row.id > 0;
}

// Must keep the column order that parse_row reads back. Incomplete is tested before closed because
// a report that ended badly carries both flags.
std::string format_row(const SpoolRow &r)
{
    std::ostringstream out;
    out << r.id << '\t' << r.spool_class << '\t' << r.pages << '\t' << (r.incomplete ? "incomplete" : r.closed ? "closed" : "open")
        << '\t' << clean(r.user) << '\t' << r.date << '\t' << r.time << '\t' << clean(r.program)
        << '\t' << clean(r.title) << '\t' << clean(r.description) << '\t' << clean(r.report_def);
    return out.str();
}

// The caller must have held the IndexLock since before it read rows. Otherwise two programs could
// start from the same old rows, and the later rename would drop the change of the earlier one. The
// fixed name of the temporary file relies on the lock too.
bool write_index(const std::vector<SpoolRow> &rows, std::string &error)
{
    std::string path = index_path();
    std::string temp = path + ".new";
    const int fd = rt_open_file(temp.c_str(), O_WRONLY | O_TRUNC);
    FILE *f = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (!f) {
        if (fd >= 0) ::close(fd);
        error = "cannot write " + temp + ": " + errno_text();
        return false;
    }
    std::fprintf(f, "%s\n", kIndexHeader);
    for (const SpoolRow &r : rows) std::fprintf(f, "%s\n", format_row(r).c_str());
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    // fclose stands first in the condition so that it runs even when the flush failed. Its result
    // counts as well: the new index may take the place of the old one only once it is known to be
    // written.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + errno_text();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

void stamp_now(SpoolRow &row)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    std::strftime(time, sizeof time, "%H:%M:%S", &tm);
    row.date = date;
    row.time = time;
}

} // namespace

std::string company_dir()
{
    const char *wd = Get_wdname();
    return wd ? wd : "";
}

bool ensure_dir(const std::string &path, std::string &error)
{
    // Creates first and asks afterwards, so a directory that another program made in the meantime
    // counts as success. On EEXIST, stat tells a directory from a plain file of that name.
    if (rt_make_dir(path.c_str()) == 0) return true;
    struct stat st;
    if (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    error = "cannot create directory " + path + ": " +
            (errno == EEXIST ? std::string("a file is in the way") : errno_text());
    return false;
}

std::string spool_dir() { return company_dir() + "/spool"; }

std::string spool_file(int id)
{
    char name[32];
    // Id 42 gives "/00000042.txt".
    std::snprintf(name, sizeof name, "/%08d.txt", id);
    return spool_dir() + name;
}

// Takes no lock itself: for plain reading the rename is enough, but a caller that will write the
// rows back must hold the IndexLock. A missing index is an empty spool, not an error. A line that
// does not parse is left out of rows, and so out of the index at the next write.
bool spool_read_index(std::vector<SpoolRow> &rows, std::string &error)
{
    rows.clear();
    std::ifstream in(index_path());
    if (!in) {
        struct stat st;
        if (::stat(index_path().c_str(), &st) != 0 && errno == ENOENT) return true; // none yet
        error = "cannot read " + index_path() + ": " + errno_text();
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        SpoolRow row;
        if (line.empty() || line[0] == '#' || !parse_row(line, row)) continue;
        rows.push_back(std::move(row));
    }
    return true;
}

FILE *spool_create(SpoolRow &row, std::string &path, std::string &error)
{
    if (company_dir().empty()) {
        error = "no company directory for the spool";
        return nullptr;
    }
    if (!ensure_dir(spool_dir(), error)) return nullptr;
    IndexLock lock(error);
    if (!lock.held()) return nullptr;
    std::vector<SpoolRow> rows;
    if (!spool_read_index(rows, error)) return nullptr;
    int id = 1;
    // One above the highest id in use, so gaps are not filled: rows 3, 7 and 5 give 8, an empty
    // index gives 1.
    for (const SpoolRow &r : rows) id = std::max(id, r.id + 1);
    // A file left without an index row (a crash between the two) is skipped.
    int fd = -1;
    for (int tries = 0; tries < 1000; ++tries, ++id) {
        path = spool_file(id);
        // O_EXCL makes the creation itself the test for a free name. EEXIST moves on to the next
        // id; another error ends the search at once.
        fd = rt_open_file(path.c_str(), O_WRONLY | O_CREAT | O_EXCL);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create " + path + ": " + errno_text();
        return nullptr;
    }
    row.id = id;
    stamp_now(row);
    rows.push_back(row);
    FILE *file = ::fdopen(fd, "w");
    // The row goes in as "open" while the report is still empty, under the same lock that covered
    // the choice of the id.
    if (!file || !write_index(rows, error)) {
        // Once fdopen succeeds the stream owns the descriptor, so just one of the two is closed.
        if (file) std::fclose(file); else ::close(fd);
        if (error.empty()) error = "cannot open " + path + ": " + errno_text();
        std::remove(path.c_str());
        return nullptr;
    }
    return file;
}

bool spool_finish(int id, int pages, const std::string &description, bool incomplete, std::string &error)
{
    IndexLock lock(error);
    if (!lock.held()) return false;
    std::vector<SpoolRow> rows;
    if (!spool_read_index(rows, error)) return false;
    for (SpoolRow &r : rows) {
        if (r.id != id) continue;
        r.pages = pages;
        r.closed = true;
        r.incomplete = incomplete;
        // An empty description keeps the one stored by spool_create.
        if (!description.empty()) r.description = description;
        return write_index(rows, error);
    }
    error = "spool " + std::to_string(id) + " is not in " + index_path();
    return false;
}

} // namespace prt

// Inter-company transfer files and the error report: file names checked and
// listed inside the inter-company input directory only, the report program
// started with an argument vector (no shell sees the values), and the period
// window of a journal bound for another company.
#include "iefiles.h"

#include <fnmatch.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "syskeys.h"
#include "transini.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using fieldtext::trimmed;

constexpr int kWindowLimit = 25;
constexpr int kTranMax = 10;

// Blanks go from the middle as well as the ends. IeInputDirPath runs this before its checks, so ".
// ." is tested as "..".
std::string without_blanks(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// A relative path of plain names: nothing that climbs out or starts afresh.
bool stays_inside(const std::string &path)
{
    if (!path.empty() && path[0] == '/') return false;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        // Whole components are compared, so "a/../b" is refused while "a..b" passes. An empty path
        // has one empty component and is accepted.
        if (path.compare(at, end - at, "..") == 0) return false;
        at = end + 1;
    }
    return true;
}

void refuse_name(const char *id, const char *name, int show)
{
    if (!show) return;
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("ie", "ie_exp_val_ascii", 0);
    fpopmsg(id, name);
    restapp(saved);
}

// Empty text passes, so a blank transaction number is accepted. The characters are read as
// unsigned char because isdigit and isalnum are undefined for most negative values.
bool all_of(const std::string &text, int (*test)(int))
{
    for (unsigned char c : text)
        if (!test(c)) return false;
    return true;
}

bool transaction_number(const std::string &text)
{
    return text.size() <= (size_t)kTranMax && all_of(text, isdigit);
}

// A blank date takes its default; any other must be a date.
bool report_date(const char *text, const char *blank_default, std::string *out)
{
    std::string date = trimmed(text ? text : "");
    if (date.empty()) {
        *out = blank_default;
        return true;
    }
    *out = date;
    return datchk(date.c_str()) > 0;
}

// Looks args[0] up on PATH and returns 1 for success, 0 for failure. Without wait, success means
// that the program was started; with wait, it must also exit normally with status 0.
int run_program(std::vector<std::string> &args, bool wait)
{
    std::vector<char *> argv;
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn
    // call returns.
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
    if (!wait) return 1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
}

// Sets ok when the text is a number with nothing but blanks after it: "7 " gives 7, "7x" clears
// ok. A number beyond the limit is still ok and is clamped, so "40" gives 25 and "-40" gives -25.
int parse_days(const std::string &text, bool *ok)
{
    char *end = nullptr;
    long days = std::strtol(text.c_str(), &end, 10);
    *ok = end != text.c_str() && trimmed(end).empty();
    if (days > kWindowLimit) return kWindowLimit;
    if (days < -kWindowLimit) return -kWindowLimit;
    return (int)days;
}

int today()
{
    gettime();
    return datchk(Getsysdate());
}

}  // namespace

extern "C" {

int IsYesNo(const char *text)
{
    int c = std::toupper((unsigned char)(text ? text[0] : 0));
    return c == 'Y' || c == 'N' ? 1 : 0;
}

// The cut to length comes before trailing blanks are dropped, so "ABCD" with length 3 passes and
// "AB " does not. A negative length means no cut.
int IsThreeCharCode(const char *text, int length)
{
    std::string code(text ? text : "");
    if (length >= 0 && code.size() > (size_t)length) code.resize((size_t)length);
    while (!code.empty() && code.back() == ' ') code.pop_back();
    return code.size() == 3 && code.find(' ') == std::string::npos ? 1 : 0;
}

// An accepted name returns -1, not 1, so callers must test for nonzero.
int IeCheckAsciiFileName(const char *name, int show)
{
    std::string text(name ? name : "");
    // The first dot splits the name: "A.B.IUF" has the suffix "B.IUF" and is refused, as is ".IUF"
    // with nothing before its dot.
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0) {
        refuse_name("ie_ascii_format_err", text.c_str(), show);
        return 0;
    }
    std::string suffix = text.substr(dot + 1);
    if (suffix == "IUF" || suffix == "iuf") return -1;
    refuse_name("ie_ascii_suffix_err", text.c_str(), show);
    return 0;
}

// The result points into a static string that the next call changes, so copy it if it must last.
// An empty string means the directory or name was refused.
const char *IeInputDirPath(const char *directory, const char *name)
{
    static std::string path;
    std::string dir = without_blanks(directory ? directory : "");
    std::string file = without_blanks(name ? name : "");
    // The name must be a single component. "." is accepted, which is how IeListAsciiFiles asks for
    // the directory itself.
    if (!stays_inside(dir) || file.find('/') != std::string::npos || file == "..") {
        path.clear();
        return path.c_str();
    }
    path = without_blanks(trimmed(GetSysKeyText("IEINDD"))) + dir + "/" + file;
    return path.c_str();
}

int IeListAsciiFiles(LinkedList *list, const char *directory)
{
    std::memset(list, 0, sizeof *list);
    // The list is created before the directory is checked, so a refused directory still leaves the
    // caller a created list.
    ListCreateUnique(list, IE_FILE_NAME_MAX + 1, IE_FILE_NAME_MAX);
    std::string dir = IeInputDirPath(directory, ".");
    if (dir.empty()) return 0;
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("ie", "ascii_file_browse", 0);
    popup("run_in_progress");
    int count = 0;
    std::error_code ec;
    // Through the error code, a directory that cannot be opened gives an end iterator instead of
    // an exception, and the count stays 0.
    for (const fs::directory_entry &entry : fs::directory_iterator(dir, ec)) {
        std::string base = entry.path().filename().string();
        if (base.size() > IE_FILE_NAME_MAX || fnmatch("*.IUF", base.c_str(), 0) != 0) continue;
        char row[IE_FILE_NAME_MAX + 1] = {};
        std::snprintf(row, sizeof row, "%-17.17s", base.c_str());
        if (ListTryWrite(list, row) != 0) ++count;
    }
    popdown();
    restapp(saved);
    return count;
}

// Background "Y" returns once the report has started, "N" waits for its exit status. Blank dates
// and transaction numbers are accepted, a blank type or background is not.
int IeErrorReport(const char *report_type, const char *first_tran, const char *last_tran,
                  const char *first_date, const char *last_date, const char *background)
{
    std::string type = trimmed(report_type ? report_type : "");
    std::string from = trimmed(first_tran ? first_tran : ""), to = trimmed(last_tran ? last_tran : "");
    std::string bg = trimmed(background ? background : "");
    std::string start, end;
    bool valid = !type.empty() && type.size() <= 8 && all_of(type, isalnum) && transaction_number(from) &&
                 transaction_number(to) && report_date(first_date, "31/12/1899", &start) &&
                 report_date(last_date, "31/12/2199", &end) && (bg == "Y" || bg == "N");
    if (!valid) {
        printlog("ie_error_report: refused: a value is not of its kind");
        return 0;
    }
    bool wait = bg == "N";
    // Nobody may wait on another program while this run holds the write lock.
    if (wait && dbi_holds_write_lock()) return 0;
    std::string source = std::string(Get_mdpath()) + "/rw/rwieencm";
    std::vector<std::string> args = {"rsl", "-n", "-x", "-i", source, "-m", "ie", "-a", "ie_error_report",
                                     "ie_error_report", "report_type=" + type, "start_tran_range=" + from,
                                     "end_tran_range=" + to, "start_date_range=" + start,
                                     "end_date_range=" + end, "background=" + bg};
    return run_program(args, wait);
}

const char *IeStatusText(char status)
{
    static char text[31];
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("ie", "system", 0);
    char id[16];
    // A zero status becomes a blank, since a zero character would end the id early.
    std::snprintf(id, sizeof id, "ie_status_%c", status ? status : ' ');
    fieldtext::copy(text, fmsg(id, 0));
    restapp(saved);
    return text;
}

// The flag tells a window of "0" days from blank or unreadable text, which also returns 0 but
// clears has_window. Any status other than 'T' reads the source side.
int IeWindowDays(const char *short_name, char status, int *has_window)
{
    IeTransSettings settings;
    IeReadTransIni(&settings, short_name ? short_name : "");
    std::string text = trimmed(status == 'T' ? settings.target_window : settings.source_window);
    if (text.empty()) text = trimmed(GetSysKeyText(status == 'T' ? "NLTWINDOW" : "NLSWINDOW"));
    bool ok = false;
    int days = text.empty() ? 0 : parse_days(text, &ok);
    *has_window = ok ? 1 : 0;
    return ok ? days : 0;
}

// With period_end 100 and a window of 5 days, last is 105: on day 104 the journal passes, on day
// 106 it does not, and on day 105 the cut-off time decides. period_end must be on the same day
// scale as datchk.
int IePeriodInWindow(const char *source_company, const char *target_company, const char *short_name,
                     char status, int period_end)
{
    int has_window = 0;
    int days = IeWindowDays(short_name, status, &has_window);
    if (!has_window) return 1;
    int last = period_end + days, now = today();
    if (last > now) return 1;
    if (last < now) return 0;
    IeTransSettings settings;
    IeReadTransIni(&settings, short_name ? short_name : "");
    std::string cutoff = trimmed(status == 'T' ? settings.target_cutoff : settings.source_cutoff);
    if (cutoff.empty()) return 1;
    long limit = systimn(cutoff.c_str());
    // A cut-off that cannot be read cannot let the last day through.
    return limit >= 0 && systimn(Getsystime()) <= limit ? 1 : 0;
}

}  // extern "C"

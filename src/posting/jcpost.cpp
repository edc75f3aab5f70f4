// The job-costing posting of a transfer file. The whole file is one
// transaction: every transaction row and summary total of its lines and a
// marker row telling a rerun after a crash between the commit and the
// file's removal that the file is already posted. A killed run leaves
// nothing posted and the file in place; its rerun posts each line once.
// Lines that cannot be posted are not lost with the file: they go to a
// reject file in the transfer file's own format. A summary row another
// process holds is waited for outside the transaction, never inside it.
#include "jcpost.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cbpost.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "jcpostrecs.h"
#include "jcrecs.h"
#include "korel.h"
#include "korprint.h"
#include "postchecks.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "transfermarks.h"
#include "typedrow.h"

namespace {

const char kForm[] = "syslog_form";
const char kMarkerPrefix[] = "JCP";
const char kMarkerText[] = "Job-cost transfer file posted";
constexpr int kBusyAttempts = 5;
constexpr size_t kQuantityWidth = 20;

// A column of a line, 1-based as the file's layout counts, short lines
// reading as blanks.
std::string column(const std::string &line, size_t first, size_t width)
{
    if (line.size() < first) return std::string(width, ' ');
    std::string s = line.substr(first - 1, width);
    return s + std::string(width - s.size(), ' ');
}

std::string without_blanks(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string upper(std::string text)
{
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A decimal text of the file: blank is 0; anything but a plain number is not.
bool number_of(const std::string &text, double &value)
{
    const std::string s = fieldtext::stripped(text.c_str());
    value = 0;
    if (s.empty()) return true;
    char *end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && s.find_first_of("xXpPeEiInN") == std::string::npos;
}

struct Line {
    std::string job, code, date, narrative, employee;
    char type = ' ';
    double quantity = 0, amount = 0;
};

// Why a line cannot be read ("" when it can): the field that is no number.
std::string parse(const std::string &raw, Line &l)
{
    l.job = fieldtext::trimmed(column(raw, 1, 10).c_str());
    l.code = without_blanks(column(raw, 11, 10));
    l.date = column(raw, 21, 8);
    l.narrative = column(raw, 29, 20);
    l.type = column(raw, 49, 1)[0];
    l.employee = column(raw, 100, 10);
    if (!number_of(column(raw, 50, 20), l.quantity)) return "quantity";
    if (!number_of(column(raw, 70, 20), l.amount)) return "amount";
    return "";
}

struct Tables {
    int job = -1, code = -1, summary = -1, period = -1, year = -1;
};

struct Run {
    std::string file_name, path, marker;
    bool vote = false, purchases = false, debug = false;
    int vote_sysdir = -1;
    std::string jc_dir, work_dir, default_job, default_code;
    bool units = false, category_of_code = false;
    std::vector<std::string> lines;
    Tables t;
    // Of one attempt: a failed attempt leaves nothing, so they start again.
    std::vector<std::string> rejected, errors;
    bool type_known = false, quantities = false;
    std::string type_code, type_category;
    int written = 0;
    std::string held_key;   // a summary row another process held
    std::string failure;    // why a run posts nothing
    int busy_attempts = 0;
};

// A setting: the vote ledger's own system directory when the file is the
// vote ledger's, else the company's. "" when missing.
std::string setting(const Run &run, const char *name)
{
    KeepStatus keep;
    if (run.vote_sysdir >= 0) {
        const char *value = SysdirRowValue(run.vote_sysdir, name);
        return value ? fieldtext::trimmed(value) : "";
    }
    return fieldtext::trimmed(GetSysKeyText(name));
}

void error_line(Run &run, const std::string &text) { run.errors.push_back(text); }

std::string joined(const char *a, const std::string &b, const std::string &c = "")
{
    std::string out = std::string(fmsg(a, 0)) + " " + b;
    if (!c.empty()) out += " " + c;
    return out;
}

// A test's crash (test-only, ORDFEED_TEST_KILL_JC_AFTER_LINE): the process
// ends without a word once that many lines are written, or with "commit"
// right after the commit, before the file is removed.
void test_kill_point(const std::string &point)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_JC_AFTER_LINE");
    if (at && point == at) raise(SIGKILL);
}

// ---- the tables ----

bool open_table(const Run &run, int file, int mode, int &handle)
{
    KeepStatus keep;
    const std::string path = evalpath(run.jc_dir.c_str(), FileName(file));
    AOpen(path.c_str(), nullptr, mode, 0, &handle, 1, 0);
    return handle >= 0;
}

bool open_tables(Run &run)
{
    const struct {
        int file, mode;
        int *handle;
    } tables[] = {{TABLE_JCMAST, DBI_MODE_ENQUIRY, &run.t.job},
                  {TABLE_JCEXPS, DBI_MODE_ENQUIRY, &run.t.code},
                  {TABLE_JCSUMM, DBI_MODE_UPDATE, &run.t.summary},
                  {TABLE_JCPERT, DBI_MODE_UPDATE, &run.t.period},
                  {TABLE_JCYERT, DBI_MODE_UPDATE, &run.t.year}};
    for (const auto &t : tables) {
        if (!open_table(run, t.file, t.mode, *t.handle)) {
            run.failure = fmsg("jc_table_not_opened", FileName(t.file), run.jc_dir.c_str(), 0);
            return false;
        }
    }
    return true;
}

// Only the handles this posting opened: a caller's tables stay open.
void close_tables(Run &run)
{
    KeepStatus keep;
    for (int *h : {&run.t.job, &run.t.code, &run.t.summary, &run.t.period, &run.t.year}) {
        if (*h >= 0) dbi_close(*h, 0);
        *h = -1;
    }
    if (run.vote_sysdir >= 0) dbi_close(run.vote_sysdir, 0);
    run.vote_sysdir = -1;
}

// 1 read, 0 missing, -1 not readable (the status word tells).
template <class Rec>
int read_row(int handle, const char *key_text, Rec &row, int lock)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, key_text);
    if (AReadRow(handle, DBI_READ_D, key, 1, lock, row) >= 0) return 1;
    return *Geterrcode() == MISSING ? 0 : -1;
}

int read_job(const Run &run, const std::string &code, JcmastRec &row)
{
    char key[FILE_KEY_LEN + 1];
    return read_row(run.t.job, JcmastRecKey1(key, code.c_str()), row, 0);
}

int read_code(const Run &run, const std::string &code, JcexpsRec &row)
{
    char key[FILE_KEY_LEN + 1];
    return read_row(run.t.code, JcexpsRecKey1(key, code.c_str()), row, 0);
}

// ---- one line ----

void refuse(Run &run, const std::string &raw) { run.rejected.push_back(raw); }

// The type setting "JC" + the letter of the first line posted holds for the
// whole file.
void read_type_setting(Run &run, char letter)
{
    const std::string name = std::string("JC") + letter;
    const std::string value = setting(run, name.c_str());
    const std::string padded = value + std::string(8, ' ');
    run.type_code = padded.substr(0, 3);
    run.quantities = run.units && std::toupper(static_cast<unsigned char>(padded[4])) == 'Y';
    run.type_category = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(padded[6]))));
    run.type_known = true;
}

JcTransactionRec transaction_row(const Run &run, const Line &l, const std::string &job, const std::string &code,
                                 const JcexpsRec &code_row)
{
    JcTransactionRec t;
    std::memset(&t, 0, sizeof t);
    fieldtext::pad(t.job_code, job.c_str(), sizeof t.job_code);
    fieldtext::pad(t.exp_code, code.c_str(), sizeof t.exp_code - 1);
    fieldtext::copy(t.employee, l.employee.c_str());
    fieldtext::copy(t.narrative, l.narrative.c_str());
    fieldtext::copy(t.trans_type, run.type_code.c_str());
    fieldtext::copy(t.trans_date, l.date.c_str());
    if (run.quantities) std::snprintf(t.quantity, sizeof t.quantity, "%20.5f", l.quantity);
    else fieldtext::copy(t.quantity, std::string(kQuantityWidth, ' ').c_str());
    fieldtext::copy(t.spare, " ");
    t.amount = l.amount;
    t.uplift = voskround(l.amount * code_row.uplift / 100.0, 2);
    return t;
}

// The line's amount (and quantity) added to the summary of its job and code:
// false when the run must end (a row held elsewhere: held_key names it).
bool add_to_summary(Run &run, const Line &l, const std::string &job, const std::string &code,
                    const JcexpsRec &code_row)
{
    char key[FILE_KEY_LEN + 1];
    JcSummaryRecKey1(key, job.c_str(), code.c_str());
    JcSummaryRec s;
    const int read = read_row(run.t.summary, key, s, 1);
    if (read < 0) {
        if (*Geterrcode() == LOCKED) run.held_key = key;
        else run.failure = fmsg("jc_summary_not_written", key, 0);
        return false;
    }
    if (read == 0) {
        std::memset(&s, 0, sizeof s);
        fieldtext::pad(s.job_code, job.c_str(), sizeof s.job_code);
        fieldtext::pad(s.exp_code, code.c_str(), sizeof s.exp_code - 1);
        const std::string category =
            run.category_of_code ? std::string(code_row.category, sizeof code_row.category) : run.type_category;
        fieldtext::pad(s.category, category.c_str(), sizeof s.category);
    }
    s.total_1 += l.amount;
    s.total_2 += l.amount;
    s.total_3 += l.amount;
    if (run.quantities) s.quantity += l.quantity;
    const int status = read == 1 ? ARewriteRow(run.t.summary, s, 0) : AWriteRow(run.t.summary, s, 1);
    if (status >= 0) return true;
    // A row another process made meanwhile is theirs until they commit.
    if (*Geterrcode() == LOCKED || *Geterrcode() == DUPLICATE) {
        run.held_key = key;
        Seterrcode(LOCKED);
    } else {
        run.failure = fmsg("jc_summary_not_written", key, 0);
    }
    return false;
}

// Posts one line: false when the run must end with nothing posted
// (run.failure says why, or run.held_key names the row to wait for).
bool post_line(Run &run, const std::string &raw)
{
    if (raw.size() > JC_LINE_LIMIT) {
        error_line(run, fmsg("jc_line_too_long", std::to_string(JC_LINE_LIMIT).c_str(), raw.substr(0, 20).c_str(), 0));
        refuse(run, raw);
        return true;
    }
    Line l;
    const std::string refused = parse(raw, l);
    if (!refused.empty()) {
        error_line(run, fmsg("jc_line_refused", refused.c_str(), raw.substr(0, 20).c_str(), 0));
        refuse(run, raw);
        return true;
    }
    JcmastRec job_row;
    std::string job = l.job;
    int found = read_job(run, job, job_row);
    if (found == 0 && run.vote) {
        job = run.default_job;
        found = read_job(run, job, job_row);
    }
    if (found < 0) {
        run.failure = fmsg("jc_table_not_read", FileName(TABLE_JCMAST), 0);
        return false;
    }
    if (found == 0) {
        error_line(run, joined("not_found", fmsg("job_code", 0), l.job));
        refuse(run, raw);
        return true;
    }
    JcexpsRec code_row;
    std::string code = l.code;
    found = read_code(run, code, code_row);
    if (found == 0 && run.vote) {
        code = run.default_code;
        found = read_code(run, code, code_row);
    }
    if (found < 0) {
        run.failure = fmsg("jc_table_not_read", FileName(TABLE_JCEXPS), 0);
        return false;
    }
    if (found == 0) {
        error_line(run, joined("not_found", fmsg("ex_code", 0), l.code));
        refuse(run, raw);
        return true;
    }
    if (!fieldtext::blank(job_row.completed)) {
        error_line(run, joined("marked_completed", fmsg("job_code", 0), job));
        error_line(run, joined("ex_code", code));
        error_line(run, joined("emp_code", fieldtext::trimmed(l.employee.c_str())));
        refuse(run, raw);
        return true;
    }
    if (!run.type_known) read_type_setting(run, l.type);
    const JcTransactionRec t = transaction_row(run, l, job, code, code_row);
    if (AWriteRow(run.t.period, t, 0) < 0) {
        if (*Geterrcode() != LOCKED) run.failure = fmsg("jc_transaction_not_written", FileName(TABLE_JCPERT), 0);
        return false;
    }
    const char keeps_year = job_row.year_trans[0];
    if ((keeps_year == 'y' || keeps_year == 'Y') &&
        AWriteRow(run.t.year, typedrow::record_of<JcYearTransactionRec>(&t), 0) < 0) {
        if (*Geterrcode() != LOCKED) run.failure = fmsg("jc_transaction_not_written", FileName(TABLE_JCYERT), 0);
        return false;
    }
    if (!add_to_summary(run, l, job, code, code_row)) return false;
    test_kill_point(std::to_string(++run.written));
    return true;
}

bool post_all(Run &run)
{
    run.rejected.clear();
    run.errors.clear();
    run.type_known = false;
    run.written = 0;
    run.held_key.clear();
    // Our own transaction: the database's write lock first, so a busy
    // database is found before anything is written.
    if (dbi_in_transaction() == 1 && dbi_write_lock(run.t.period) != NOERROR) {
        if (*Geterrcode() != LOCKED) run.failure = fmsg("jc_transaction_not_written", FileName(TABLE_JCPERT), 0);
        return false;
    }
    for (const std::string &raw : run.lines)
        if (!post_line(run, raw)) return false;
    if (!run.marker.empty() && !transfermarks::WriteMarker(run.marker, run.file_name, kMarkerText)) {
        if (*Geterrcode() != LOCKED) run.failure = fmsg("jc_marker_not_written", run.file_name.c_str(), 0);
        return false;
    }
    char reject[1024];
    JcRejectFileName(run.file_name.c_str(), reject, sizeof reject);
    if (!transfermarks::WriteRejectPart(transfermarks::RejectPartName(reject), run.rejected)) {
        run.failure = fmsg("jc_reject_not_written", reject, 0);
        return false;
    }
    return true;
}

// Waits, outside the run's transaction, for the summary row another process
// held (or a busy database): true to run the file again. An operator is
// asked (F9 tries again, F1 gives up); unattended the wait is logged and
// bounded.
bool wait_for_held(Run &run)
{
    if (!run.failure.empty() || *Geterrcode() != LOCKED) return false;
    if (run.held_key.empty()) {
        if (++run.busy_attempts > kBusyAttempts) return false;
        FileLockPause(1);
        return true;
    }
    const std::string key = run.held_key;
    const LockWait wait = {TABLE_JCSUMM, key.c_str(), FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED,
                           "summary_record", key.c_str(), nullptr};
    JcSummaryRec s;
    const int status = FileWaitForRow(wait, [&] {
        const int read = read_row(run.t.summary, key.c_str(), s, 1);
        const int st = *Geterrcode();
        if (read > 0) dbi_unlock(run.t.summary, 0);
        return read >= 0 ? NOERROR : st;
    });
    return status >= 0;
}

// ---- the file ----

bool read_file(const std::string &path, std::vector<std::string> &lines)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return !in.bad();
}

// A copy of the posted file kept for diagnosis under the first free name
// "jcNNNNN.db" of the WORKDD directory; never over an earlier copy.
bool keep_copy(const Run &run)
{
    std::ifstream in(run.path, std::ios::binary);
    if (!in) return false;
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 0; i < 100000; ++i) {
        const int n = (uniqueno() + i) % 100000;
        const std::string name = fieldtext::printed("jc%05d.db", n);
        const std::string target = rmc(evalpath(run.work_dir.c_str(), name.c_str()));
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            printlog(fmsg("jc_copy_not_kept", target.c_str(), std::strerror(errno), 0));
            return false;
        }
        const bool written = write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
        const int cause = errno;
        const bool closed = close(fd) == 0;
        if (written && closed) return true;
        std::remove(target.c_str());
        printlog(fmsg("jc_copy_not_kept", target.c_str(), std::strerror(written ? errno : cause), 0));
        return false;
    }
    return false;
}

// The end of a posted file: its rejects settled, the file removed (or its
// copy kept first under DEBUG), the marker dropped. Whatever cannot be
// settled keeps the file with its marker, so that a rerun finishes it
// without posting it again.
bool finish_file(const Run &run)
{
    char reject[1024];
    JcRejectFileName(run.file_name.c_str(), reject, sizeof reject);
    if (!transfermarks::SettleRejects(reject, nullptr, "jc_rejects_kept")) return false;
    if (run.debug && !keep_copy(run)) return false;
    std::remove(run.path.c_str());
    if (!run.marker.empty()) transfermarks::EraseMarker(run.marker);
    return true;
}

void print_errors(const std::vector<std::string> &errors)
{
    KeepStatus keep;
    for (const std::string &e : errors) {
        useprint(kForm, 0);
        printfld("error", "type", fmsg("post_err", e.c_str(), 0));
        printlog(fmsg("post_err", e.c_str(), 0));
    }
}

// A message the operator sees once the posting's transaction is over; inside
// a caller's transaction (which may hold the database's write lock) and in
// unattended runs it goes to the run log.
void notice(const char *id, const std::string &argument)
{
    KeepStatus keep;
    if (dbi_in_transaction() == 0 && FileLockCanAsk()) fpopmsg(id, argument.c_str());
    else printlog(fmsg(id, argument.c_str(), 0));
}

void print_head(const Run &run)
{
    KeepStatus keep;
    gettime();
    sysopen();
    useprint(kForm, 0);
    printfld("head_sys", "date", Getsyspdate(), "time", Getsystime());
    printfld("detail", "file", run.file_name.c_str());
}

// The end entries of the system log; true when an error line was printed.
bool print_end(const std::vector<std::string> &errors, const std::string &failure)
{
    KeepStatus keep;
    std::vector<std::string> all = errors;
    if (!failure.empty()) all.push_back(failure);
    print_errors(all);
    gettime();
    useprint(kForm, 0);
    printfld("end_sys", "date1", Getsyspdate(), "time1", Getsystime());
    endprint(kForm);
    sysclose();
    return !all.empty();
}

bool read_settings(Run &run)
{
    if (run.vote) {
        run.default_job = fieldtext::trimmed(GetSysKeyText("JCVDEFJOB")).substr(0, 10);
        run.default_code = without_blanks(GetSysKeyText(run.purchases ? "JCVDEFEXP" : "JCVDEFREV")).substr(0, 10);
        char company[16] = "";
        KeepStatus keep;
        run.vote_sysdir = NlVoteLedgerSysDir(DBI_MODE_ENQUIRY, company);
        if (run.vote_sysdir < 0) {
            run.failure = fmsg("jc_vote_sysdir", 0);
            return false;
        }
    }
    run.jc_dir = setting(run, "JCFILESDD");
    run.work_dir = setting(run, "WORKDD");
    run.units = upper(setting(run, "JCUNIT")) == "YES";
    run.category_of_code = setting(run, "SLJCEXP") == "YES";
    if (run.jc_dir.empty()) {
        run.failure = fmsg("jc_no_directory", 0);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

void JcRejectFileName(const char *file_name, char *out, size_t size) { CbRejectFileName(file_name, out, size); }

int JcPostSalesTransfer(const char *file_name) { return JcPostTransferFile(file_name, ""); }

int JcPostTransferFile(const char *file_name, const char *source)
{
    AppContextScope app("jc", "post");
    Run run;
    const std::string src = source ? source : "";
    run.vote = !src.empty() && src[0] == 'V';
    run.purchases = src.size() > 1 && src[1] == 'P';
    const char *debug = std::getenv("DEBUG");
    run.debug = debug && debug[0] == 'Y';
    run.file_name = file_name ? file_name : "";
    run.path = run.file_name.empty() ? "" : rmc(run.file_name.c_str());
    if (run.file_name.empty() || !read_file(run.path, run.lines)) {
        // Nothing to post and nothing removed.
        print_head(run);
        const std::string text = fieldtext::printed("%s %s %s", fmsg("not_found", 0), fmsg("jc_file", 0),
                                                    run.file_name.c_str());
        print_end({text}, "");
        notice("job_costing_err", run.file_name);
        return -1;
    }
    print_head(run);
    char reject[1024];
    JcRejectFileName(run.file_name.c_str(), reject, sizeof reject);
    run.marker = transfermarks::MarkerKey(run.path, kMarkerPrefix);
    bool posted = false;
    if (!read_settings(run)) {
        // The failure says which setting.
    } else if (!run.marker.empty() && transfermarks::MarkerExists(run.marker)) {
        // Committed by a run that ended before it could remove the file.
        printlog(fmsg("jc_already_posted", run.file_name.c_str(), 0));
        posted = true;
    } else if (!transfermarks::SettleRejects(reject, nullptr, "jc_rejects_kept")) {
        // Rejects an earlier run committed but could not store come first:
        // this run's own would otherwise take their place.
        run.failure = fmsg("jc_reject_not_written", reject, 0);
    } else if (open_tables(run)) {
        posted = RunWholeOrWait([&] { return post_all(run); }, [&] { return wait_for_held(run); });
        if (!posted && run.failure.empty())
            run.failure = run.held_key.empty() ? fmsg("jc_database_busy", 0)
                                               : fmsg("jc_summary_in_use", run.held_key.c_str(), 0);
        if (posted) test_kill_point("commit");
    }
    close_tables(run);
    if (posted && !finish_file(run)) {
        run.errors.push_back(fmsg("jc_file_not_finished", run.file_name.c_str(), 0));
    }
    if (!posted) {
        std::remove(transfermarks::RejectPartName(reject).c_str());
        run.errors.clear();
        run.failure = fmsg("jc_posting_kept", run.file_name.c_str(), run.failure.c_str(), 0);
    }
    const bool errors = print_end(run.errors, run.failure);
    if (errors) notice("job_costing_err", run.file_name);
    return posted ? 0 : -1;
}

}  // extern "C"

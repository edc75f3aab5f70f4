// The payroll change log "pylog.m": entries numbered within their day, each
// of one or more rows of text, and the line builders that describe a change.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "payroll.h"
#include "pywait.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Writes rows of text about payroll changes to a log table whose handle and current key live in
// the shared work area. The order is open, start, write, close: opening settles the form of the
// dates, starting picks a new entry's key under a lock and writes its first row, and later rows
// reuse that key until the next start. The change builders turn captions and old and new values
// into message text and pass it to the same row writer. While the log is closed that writer stores
// nothing and answers 0.
constexpr int kUpdate = 2;
constexpr size_t kLineChars = 106;
constexpr size_t kCaptionChars = 81;
constexpr double kTiny = 1e-8;
const char *const kEnd = nullptr;

PayrollLog &state() { return PyWorkArea()->log; }

// At most max bytes of text, never ending inside a UTF-8 character.
std::string cut(const std::string &text, size_t max)
{
    return text.substr(0, fieldtext::fitting_bytes(text.c_str(), max));
}

std::string msg(const char *id, const std::string &a = "", const std::string &b = "", const std::string &c = "")
{
    return fmsg(id, a.c_str(), b.c_str(), c.c_str(), kEnd);
}

std::string caption_of(const char *id) { return fmsg(id, kEnd); }

bool blank(const char *text, size_t width)
{
    for (size_t i = 0; i < width && text[i]; ++i)
        if (text[i] != ' ') return false;
    return true;
}

std::string entry(const char *entries, int i, int width)
{
    // Entries stand width + 1 bytes apart, the extra byte being for the terminator: with width 10,
    // entry 2 begins at byte 22. The bounded length also copes with an entry filled to its full
    // width.
    const char *e = entries + static_cast<size_t>(i) * (width + 1);
    return std::string(e, strnlen(e, width));
}

std::string amount_text(double value, int decimals)
{
    char out[64];
    // Right-aligned in twelve places, so amounts of successive rows line up: 1234.5 with 2
    // decimals gives five blanks and 1234.50.
    std::snprintf(out, sizeof out, "%12.*f", decimals < 0 ? 0 : (decimals > 9 ? 9 : decimals), value);
    return out;
}

std::string pad_of(const std::string &caption) { return std::string(std::min(caption.size(), kCaptionChars), ' '); }

std::string date_text()
{
    char out[16];
    const char *today = Getsysdate();   // "dd/mm/yy"
    // The date is part of the key, so it must take the form this log already uses. Filling with
    // zeros to six digits keeps text order equal to day order, which next_sequence relies on.
    if (state().day_numbers) {
        state().day = datchk(today);
        std::snprintf(out, sizeof out, "%06d", state().day);
    } else {
        // Year first, so that the texts sort by date: 05/01/96 becomes 960105.
        std::snprintf(out, sizeof out, "%.2s%.2s%.2s", today + 6, today + 3, today);
    }
    return out;
}

int write_row(const std::string &text)
{
    PayrollLog &log = state();
    if (log.handle < 0) return 0;
    PylogRec row;
    std::memset(&row, 0, sizeof row);
    // The key built by PyLogStart forms the front of the record, so the rows of one entry share
    // codes, date and sequence.
    std::memcpy(&row, log.key, PYLOG_M_KEY1_LEN);
    fieldtext::copy(row.log_time, log.time);
    fieldtext::copy(row.log_user, ch_getuser());
    fieldtext::copy(row.log_text, text.c_str(), kLineChars);
    const int status = AWriteRow(log.handle, row, 1);
    dbi_unlock(log.handle, 0);
    return status >= 0 ? -1 : 0;
}

// The sequence number the day's next entry takes: one past the last row of
// the day, 0 for the first.
int next_sequence(const std::string &date)
{
    char key[FILE_KEY_LEN + 1];
    PylogRecKey2(key, date.c_str(), "999999");
    PylogRec last;
    dbi_scroll(state().handle, 1);
    // This read has no buffer and just sets the position at the day's highest key; the step back
    // then finds the last row. A last sequence of 000041 gives 42.
    ARead(state().handle, DBI_READ_D, key, 2, 0, nullptr, 0);
    const int found = AReadRow(state().handle, DBI_READ_P, key, 2, 0, last);
    dbi_scroll(state().handle, 0);
    // The step back can land on an earlier day or on nothing; either way the day has no entry yet.
    if (found < 0 || std::strncmp(last.log_date, date.c_str(), sizeof last.log_date) != 0) return 0;
    return std::atoi(std::string(last.log_sequence, strnlen(last.log_sequence, 6)).c_str()) + 1;
}

// Entries are numbered under the row lock of the payroll global record, so
// that two programs starting an entry at once never take one number twice.
int lock_numbering()
{
    char key[FILE_KEY_LEN + 1];
    PyglobalRecKey1(key, "PAYROLL");
    PyglobalRec global;
    return PyWaitForRow(TABLE_PYGLOBAL, "PAYROLL", "log_locked", [&] {
        char k[FILE_KEY_LEN + 1];
        std::memcpy(k, key, sizeof k);
        FileReadRow(TABLE_PYGLOBAL, kUpdate, 'D', 1, k, 1, global);
        return *Geterrcode();
    });
}

// The result is dropped: the builders below return nothing, so a row that could not be stored goes
// unreported by them.
void line(const std::string &text) { PyLogWrite(text.c_str()); }

}  // namespace

int PyLogOpen(void)
{
    PayrollLog &log = state();
    if (log.handle >= 0) return -1;
    const int status = PyWaitForRow(TABLE_PYLOG, FileName(TABLE_PYLOG), "log_locked", [&] {
        const int h = FileHandle(TABLE_PYLOG, kUpdate);
        if (h >= 0) log.handle = h;
        // A table another program holds whole is waited for as a row would be.
        return h >= 0 ? NOERROR : (*Geterrcode() == FLOCKED ? LOCKED : *Geterrcode());
    });
    if (status < 0) {
        log.handle = -1;
        return 0;
    }
    char key[FILE_KEY_LEN + 1] = "";
    PylogRec first;
    const int found = AReadRow(log.handle, DBI_READ_F, key, 1, 0, first);
    // The first row tells how this log writes its dates: a leading 9, as in 960105, means year,
    // month and day. Any other start, or an empty log, means day numbers.
    log.day_numbers = !(found >= 0 && first.log_date[0] == '9');
    return -1;
}

int PyLogStart(const char *code1, const char *code2, const char *subject, const char *text)
{
    PayrollLog &log = state();
    if (log.handle < 0) return 0;
    gettime();
    const std::string date = date_text();
    std::snprintf(log.time, sizeof log.time, "%.8s", Getsystime());
    // Noted before tx.begin, after which the test would see this method's own transaction. It also
    // decides whether the numbering lock can go at once.
    const bool own = dbi_in_transaction() == 0;
    // The lock is taken before the last number is read and given up after the transaction has
    // ended. Released sooner, it would let another program read the log before this row shows and
    // take the same number.
    const int numbering = lock_numbering();
    if (numbering == MISSING) fpopmsg("global_not_found", kEnd);
    if (numbering < 0) return 0;
    int ok;
    {
        TransactionScope tx;
        if (own) tx.begin();
        char codes[29], sequence[16];
        std::snprintf(codes, sizeof codes, "%-2.2s%-2.2s%-24.24s", code1 ? code1 : "", code2 ? code2 : "",
                      subject ? subject : "");
        // The remainder keeps the number within six digits: 1000000 starts again at 000000.
        std::snprintf(sequence, sizeof sequence, "%06d", next_sequence(date) % 1000000);
        PylogRecKey1(log.key, codes, date.c_str(), sequence);
        ok = write_row(text ? text : "");
        if (!tx.end(ok != 0)) ok = 0;
    }
    // Inside a caller's transaction the row shows only at its commit: the
    // numbering lock then stays until the log's table is closed.
    if (own) FileUnlock(TABLE_PYGLOBAL, kUpdate);
    return ok;
}

// Adds a row to the entry last started, so PyLogStart must have set the key before.
int PyLogWrite(const char *text) { return write_row(text ? text : ""); }

void PyLogClose(void)
{
    PayrollLog &log = state();
    if (log.handle >= 0) FileClose(TABLE_PYLOG, kUpdate);
    FileClose(TABLE_PYGLOBAL, kUpdate);
    log.handle = -1;
}

void PyLogText(const char *caption_id, const char *old_text, const char *new_text, int is_new, int big)
{
    const std::string caption = caption_of(caption_id);
    const std::string o = old_text ? old_text : "", n = new_text ? new_text : "";
    if (is_new) {
        line(msg("log_new", caption, n));
        return;
    }
    // Compared after trimming, so a value that differs just in its blank filling writes no line.
    if (fieldtext::trimmed(o.c_str()) == fieldtext::trimmed(n.c_str())) return;
    // A big text gets a row for each side, because one row holds 106 bytes and the rest is cut
    // off.
    if (big) {
        line(msg("log_change_from", caption, o));
        line(msg("log_change_to_big", caption, n));
    } else {
        line(msg("log_change_from", caption, o) + msg("log_change_to", "", n));
    }
}

void PyLogDate(const char *caption_id, int old_day, int new_day, int is_new)
{
    char o[16] = "", n[16] = "";
    // Day 0 stands for no date and becomes an empty text, so a change from 0 to 0 writes nothing.
    if (!is_new && old_day != 0) datconv(o, old_day);
    if (new_day != 0) datconv(n, new_day);
    PyLogText(caption_id, o, n, is_new, 0);
}

void PyLogAmount(const char *caption_id, double old_value, double new_value, int is_new)
{
    const std::string caption = caption_of(caption_id);
    const int decimals = std::atoi(PyWorkArea()->global.amount_decimals);
    if (is_new) PyLogAmountNew(caption.c_str(), new_value, decimals);
    else PyLogAmountChange(caption.c_str(), old_value, new_value, decimals);
}

void PyLogAmountNew(const char *caption, double amount, int decimals)
{
    line(msg("log_new", caption ? caption : "", amount_text(amount, decimals)));
}

void PyLogAmountChange(const char *caption, double old_value, double new_value, int decimals)
{
    if (std::fabs(new_value - old_value) <= kTiny) return;
    line(msg("log_change", caption ? caption : "", amount_text(old_value, decimals),
             amount_text(new_value, decimals)));
}

void PyLogTextArrayNew(const char *caption, const char *entries, int count, int width)
{
    if (count <= 0) return;
    const std::string c = caption ? caption : "";
    line(msg("log_new", c, entry(entries, 0, width)));
    for (int i = 1; i < count; ++i) {
        const std::string e = entry(entries, i, width);
        // A blank entry is skipped and the loop goes on, since a later one may be filled.
        if (!blank(e.c_str(), e.size())) line(pad_of(c) + msg("log_new", "", e));
    }
}

void PyLogAmountArrayNew(const char *caption, const double *amounts, int decimals, int count)
{
    if (count <= 0) return;
    const std::string c = caption ? caption : "";
    line(msg("log_new", c, amount_text(amounts[0], decimals)));
    // Ends at the first zero amount, unlike the text list: 10, 0, 5 logs just the 10.
    for (int i = 1; i < count && std::fabs(amounts[i]) > kTiny; ++i)
        line(pad_of(c) + msg("log_new", "", amount_text(amounts[i], decimals)));
}

namespace {

struct Columns {
    std::string from, to;
};

Columns columns_of(const char *caption)
{
    return {cut(msg("log_change_from", caption ? caption : "", ""), kCaptionChars),
            cut(msg("log_change_to", "", ""), kCaptionChars)};
}

}  // namespace

void PyLogTextArrayChange(const char *caption, const char *old_entries, const char *new_entries, int count,
                          int width)
{
    // One changed entry is enough to write the list, including entries that stayed the same.
    if (count <= 0 || std::memcmp(old_entries, new_entries, static_cast<size_t>(count) * (width + 1)) == 0) return;
    const Columns c = columns_of(caption);
    char out[512];
    for (int i = 0; i < count; ++i) {
        const std::string o = entry(old_entries, i, width), n = entry(new_entries, i, width);
        if (i > 0 && blank(o.c_str(), o.size()) && blank(n.c_str(), n.size())) continue;
        const bool first = i == 0;
        // From the second row on, a single blank printed to the caption's width replaces the
        // caption, so the values stay under those of the first row.
        std::snprintf(out, sizeof out, "%*s%-*s%*s%-*s", static_cast<int>(c.from.size()), first ? c.from.c_str() : " ",
                      width, o.c_str(), static_cast<int>(c.to.size()), first ? c.to.c_str() : " ", width, n.c_str());
        line(out);
    }
}

void PyLogAmountArrayChange(const char *caption, const double *old_amounts, const double *new_amounts,
                            int decimals, int count)
{
    if (count <= 0 || std::memcmp(old_amounts, new_amounts, static_cast<size_t>(count) * sizeof(double)) == 0) return;
    const Columns c = columns_of(caption);
    const int d = decimals < 0 ? 0 : (decimals > 9 ? 9 : decimals);
    char out[512];
    for (int i = 0; i < count; ++i) {
        // A pair of zeros ends the list: old 10, 20, 0 and new 10, 0, 0 write two rows. The first
        // pair is written even if both are zero.
        if (i > 0 && std::fabs(old_amounts[i]) <= kTiny && std::fabs(new_amounts[i]) <= kTiny) break;
        const bool first = i == 0;
        std::snprintf(out, sizeof out, "%*s%12.*f%*s%12.*f", static_cast<int>(c.from.size()),
                      first ? c.from.c_str() : " ", d, old_amounts[i], static_cast<int>(c.to.size()),
                      first ? c.to.c_str() : " ", d, new_amounts[i]);
        line(out);
    }
}

void PyLogRange(const char *caption_id, const char *from, const char *to)
{
    const std::string f = from ? from : "", t = to ? to : "";
    // Cut to the length of the upper bound, so a six-byte bound is compared with the first six
    // high characters.
    const std::string high = std::string(HighChar(20)).substr(0, t.size());
    const bool all = blank(f.c_str(), f.size()) && (blank(t.c_str(), t.size()) || t == high);
    const std::string caption = caption_of(caption_id);
    line(all ? msg("log_range_all", caption) : msg("log_range", caption, f, t));
}

void PyLogGroup(const char *caption_id, const char *group)
{
    const std::string g = group ? group : "";
    const std::string caption = caption_of(caption_id);
    line(blank(g.c_str(), g.size()) ? msg("log_group_all", caption) : msg("log_group", caption, g));
}

// The payroll work area of a run, the global settings and the use counting by
// which payroll programs share a payroll or take it alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "payroll.h"
#include "pywait.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Keeps one static work area for the run, with the global settings, the current payroll and the
// log state, and records in each payroll's row how many programs use it. Taking a payroll opens
// the global record, then raises the row's count or sets the exclusive mark; releasing it lowers
// the count or clears the mark. Between the two calls that count, not a row lock, stands for the
// use. The methods for several payrolls gather the codes first and then change the rows one after
// another inside one transaction. The remaining methods answer questions about employees, their
// status and the year end.
constexpr int kEnquiry = 1;
constexpr int kUpdate = 2;
const char *const kNone = nullptr;

PayrollWorkArea &area()
{
    static PayrollWorkArea a = [] {
        PayrollWorkArea w;
        std::memset(&w, 0, sizeof w);
        // Zero would pass for an open handle, as PyLogOpen takes 0 and above to be open, so closed
        // handles start at -1.
        w.employee_handle = -1;
        w.log.handle = -1;
        return w;
    }();
    return a;
}

template <size_t N>
void set_text(char (&field)[N], const char *text)
{
    const size_t n = text ? strnlen(text, N - 1) : 0;
    if (n) std::memcpy(field, text, n);
    field[n] = '\0';
}

int decimals_of(const char *field)
{
    const int d = std::atoi(field);
    // Held to 0 to 9 so that a format has one digit of precision: 2 gives %.2f, and a blank field
    // counts as 0.
    return d < 0 ? 0 : (d > 9 ? 9 : d);
}

void build_formats(PayrollWorkArea &w)
{
    // The position in this list is the format number: PyCalcDescription asks for 3 and gets the
    // decimals of decimals_4.
    const char *fields[5] = {w.global.amount_decimals, w.global.decimals_2, w.global.decimals_3,
                             w.global.decimals_4, w.global_x.factor_dec_place};
    for (int i = 0; i < 5; ++i) std::snprintf(w.format[i], PY_FORMAT_SIZE, "%%.%df", decimals_of(fields[i]));
}

std::string code_of(const char *payroll)
{
    // Two bytes at most, trimmed, so that a code from a blank-filled field equals the same code
    // from a short string. Null gives an empty code.
    return fieldtext::trimmed(std::string(payroll ? payroll : "").substr(0, 2).c_str());
}

void set_count(PypayrolRec &p, int count)
{
    const int kept = count < 0 ? 0 : (count > PY_USE_EXCLUSIVE ? PY_USE_EXCLUSIVE : count);
    char text[16];
    std::snprintf(text, sizeof text, "%d", kept);
    set_text(p.use_count, text);
}

// The payroll read by key with its extension into rec, locked when lock is 1;
// the status word's answer.
int read_payroll(int slot, const char *code, int lock, PypayrolRec &rec, PypayrolX &x)
{
    char key[FILE_KEY_LEN + 1];
    PypayrolRecKey1(key, code);
    SelectExtensions(TABLE_PYPAYROL, -1);
    FileReadX(TABLE_PYPAYROL, slot, -1, 'D', 1, key, lock, &rec, &x, 1, sizeof rec, sizeof x);
    return *Geterrcode();
}

int rewrite_payroll(const PypayrolRec &rec, const PypayrolX &x)
{
    char key[FILE_KEY_LEN + 1];
    PypayrolRecKey1(key, rec.payroll_code);
    SelectExtensions(TABLE_PYPAYROL, -1);
    return FileRewriteX(TABLE_PYPAYROL, kUpdate, -1, &rec, &x, key, sizeof rec, sizeof x) ? NOERROR
                                                                                          : *Geterrcode();
}

void release(int slot)
{
    FileUnlock(TABLE_PYPAYROL, slot);
}

// The current payroll read with its lock, waited for while another program
// holds it ("update_locked"); then changed by change and rewritten.
template <typename Change>
int update_current(const char *missing_id, Change change)
{
    PayrollWorkArea &w = area();
    const std::string code = code_of(w.payroll.payroll_code);
    PypayrolRec rec;
    PypayrolX x;
    // The row is read afresh under its lock, so a count another program has written meanwhile is
    // kept. Rewriting the work area's copy instead would undo it.
    const int status = PyWaitForRow(TABLE_PYPAYROL, code.c_str(), "update_locked",
                                    [&] { return read_payroll(kUpdate, code.c_str(), 1, rec, x); });
    int ok = 0;
    if (status == MISSING) {
        fpopmsg(missing_id, code.c_str(), kNone);
    } else if (status >= 0) {
        change(rec);
        ok = rewrite_payroll(rec, x) >= 0 ? -1 : 0;
        // The work area takes over the row once it is stored; after a failure it keeps what it
        // had.
        if (ok) w.payroll = rec;
    }
    release(kUpdate);
    FileClose(TABLE_PYPAYROL, kUpdate);
    return ok;
}

// Payrolls in key order from the start: each one read, without a lock.
template <typename Each>
void each_payroll(Each each)
{
    char key[FILE_KEY_LEN + 1] = "";
    PypayrolRec rec;
    // F reads the first row and N the following ones. The table stays open at the end, so callers
    // close the enquiry slot themselves.
    for (char mode = 'F';; mode = 'N') {
        if (!FileReadRow(TABLE_PYPAYROL, kEnquiry, mode, 1, key, 0, rec)) break;
        if (!each(rec)) break;
    }
}

// The codes of a caller's list: up to the first blank or the tenth.
std::vector<std::string> listed(const char *list)
{
    std::vector<std::string> codes;
    for (int i = 0; list && i < PY_LIST_SLOTS; ++i) {
        // Codes stand four bytes apart: the third begins at byte 8.
        const std::string code = code_of(list + 4 * i);
        if (code.empty()) break;
        codes.push_back(code);
    }
    return codes;
}

// Work that writes several payrolls, kept or dropped whole: a transaction of
// its own unless the caller's is open, whose end is then the caller's.
template <typename Work>
int whole(Work work)
{
    TransactionScope tx;
    if (dbi_in_transaction() == 0) tx.begin();
    const int ok = work();
    return tx.end(ok != 0) ? ok : 0;
}

}  // namespace

PayrollWorkArea *PyWorkArea(void) { return &area(); }

void PyResetWorkArea(void)
{
    // Must come before the clearing, which would wipe the handle that tells PyLogClose to close
    // the table.
    PyLogClose();
    std::memset(&area(), 0, sizeof area());
    area().employee_handle = -1;
    area().log.handle = -1;
}

int PyUseCount(const PypayrolRec *payroll) { return std::atoi(payroll->use_count); }

int PyOpenGlobal(void)
{
    PayrollWorkArea &w = area();
    set_text(w.directory, GetSysKey("PYFILESDD", "00"));
    char key[FILE_KEY_LEN + 1];
    PyglobalRecKey1(key, "PAYROLL");
    SelectExtensions(TABLE_PYGLOBAL, -1);
    const int found = FileReadX(TABLE_PYGLOBAL, kEnquiry, -1, 'D', 1, key, 0, &w.global, &w.global_x, 1,
                                sizeof w.global, sizeof w.global_x);
    FileClose(TABLE_PYGLOBAL, kEnquiry);
    if (!found) {
        fpopmsg("global_not_found", kNone);
        return 0;
    }
    build_formats(w);
    // Opening the global settings also empties the current payroll, so a caller that needs one
    // must read or take it afterwards.
    std::memset(&w.payroll, 0, sizeof w.payroll);
    std::memset(&w.payroll_x, 0, sizeof w.payroll_x);
    return -1;
}

// Mode -1 asks for exclusive use, any other mode for shared use. The argument must not point into
// the work area's own payroll, which PyOpenGlobal clears before the code is taken from it.
int PyUsePayroll(const char *payroll, int mode)
{
    if (!PyOpenGlobal()) return 0;
    PayrollWorkArea &w = area();
    const std::string code = code_of(payroll);
    const int status = read_payroll(kUpdate, code.c_str(), 1, w.payroll, w.payroll_x);
    const int count = PyUseCount(&w.payroll);
    const char *refusal = nullptr;
    // A locked row is refused at once, not waited for as in update_current. With a count of 1,
    // exclusive use is refused while shared use can raise it to 2; a count at the exclusive mark
    // refuses both.
    if (status == MISSING || (status < 0 && status != LOCKED)) refusal = "payroll_not_found";
    else if (mode == -1 && (status == LOCKED || count > 0)) refusal = "no_exclusive_access";
    else if (mode != -1 && (status == LOCKED || count >= PY_USE_EXCLUSIVE)) refusal = "no_access";
    int ok = 0;
    if (!refusal) {
        set_count(w.payroll, mode == -1 ? PY_USE_EXCLUSIVE : count + 1);
        ok = rewrite_payroll(w.payroll, w.payroll_x) >= 0 ? -1 : 0;
    }
    release(kUpdate);
    FileClose(TABLE_PYPAYROL, kUpdate);
    // Shown after the release, so this program no longer holds the row while the message stands.
    if (refusal) fpopmsg(refusal, code.c_str(), kNone);
    return ok;
}

// Takes neither lock nor count, so no release is due: PyReleasePayroll after it would take away
// another program's use.
int PyReadPayroll(const char *payroll)
{
    if (!PyOpenGlobal()) return 0;
    PayrollWorkArea &w = area();
    const std::string code = code_of(payroll);
    const int status = read_payroll(kEnquiry, code.c_str(), 0, w.payroll, w.payroll_x);
    FileClose(TABLE_PYPAYROL, kEnquiry);
    if (status >= 0) return -1;
    fpopmsg("payroll_not_found", code.c_str(), kNone);
    return 0;
}

int PyReleasePayroll(void)
{
    return update_current("unable_to_end", [](PypayrolRec &rec) {
        const int count = PyUseCount(&rec);
        // A shared count of 3 becomes 2; the exclusive mark goes straight to 0, as does a count
        // below 1.
        set_count(rec, count > PY_USE_EXCLUSIVE - 1 || count < 1 ? 0 : count - 1);
    });
}

int PySetPayrollField(char *field, int size, const char *text)
{
    PayrollWorkArea &w = area();
    const char *base = reinterpret_cast<const char *>(&w.payroll);
    // The field must lie inside the work area's current payroll, for its offset picks the same
    // bytes in the freshly read row. Other changes made to the work area's copy are lost on
    // success, because the stored row replaces it.
    const long at = field - base;
    if (at < 0 || size <= 0 || at + size > static_cast<long>(sizeof w.payroll)) return 0;
    return update_current("payroll_not_found", [&](PypayrolRec &rec) {
        std::snprintf(reinterpret_cast<char *>(&rec) + at, size, "%s", text ? text : "");
    });
}

int PyPayrollHasEmployees(const char *payroll)
{
    const std::string code = code_of(payroll);
    char key[FILE_KEY_LEN + 1];
    PypersonRecKey1(key, code.c_str(), "");
    PypersonRec rec;
    // The key names no employee, so the direct read may miss and the next row is taken. That row
    // can belong to a later payroll, hence the comparison of codes.
    const int found = FileReadRow(TABLE_PYPERSON, kEnquiry, 'D', 1, key, 0, rec) ||
                      (*Geterrcode() == MISSING && FileReadRow(TABLE_PYPERSON, kEnquiry, 'N', 1, key, 0, rec));
    return found && code_of(rec.payroll_code) == code;
}

int PyCumulExists(const char *key)
{
    const std::string employee = fieldtext::printed("%-12.12s", key ? key : "");
    char k[FILE_KEY_LEN + 1];
    PycumulRecKey1(k, employee.c_str(), "");
    PycumulRec rec;
    KeepStatus keep;
    const int found = FileReadRow(TABLE_PYCUMUL, kEnquiry, 'D', 1, k, 0, rec) ||
                      (*Geterrcode() == MISSING && FileReadRow(TABLE_PYCUMUL, kEnquiry, 'N', 1, k, 0, rec));
    // The employee was padded to 12 places, so a short key cannot match a longer one that merely
    // begins alike.
    return found && std::strncmp(rec.employee_key, employee.c_str(), 12) == 0 ? -1 : 0;
}

int PyPayrollAtYearEnd(const PypayrolRec *payroll)
{
    return payroll->year_end[0] == 'Y' && std::strncmp(payroll->current_period, "01", 2) == 0;
}

int PyEmployeesAllInStatus(const char *payroll, const char *letters)
{
    const std::string code = code_of(payroll);
    char key[FILE_KEY_LEN + 1];
    PypersonRecKey1(key, code.c_str(), "");
    PypersonRec rec;
    for (char mode = 'D';; mode = 'N') {
        if (!FileReadRow(TABLE_PYPERSON, kEnquiry, mode, 1, key, 0, rec)) {
            // A miss on the starting key is normal: the loop goes on with N to the first row
            // behind it.
            if (mode == 'D' && *Geterrcode() == MISSING) continue;
            return -1;
        }
        if (code_of(rec.payroll_code) != code) return -1;
        const char s = rec.pay_status[0];
        // These three statuses pass whatever the letters say. With letters CF, an employee in
        // status P gives 0; a payroll without employees gives -1.
        if (s == 'S' || s == 'N' || s == 'L') continue;
        if (!s || !letters || !std::memchr(letters, s, strnlen(letters, 4))) return 0;
    }
}

int PyInCurrentPayroll(const char *employee_row)
{
    const PypayrolRec &p = area().payroll;
    return std::strncmp(employee_row, p.payroll_code, 2) == 0;
}

int PySharedUse(const PypayrolRec *payroll) { return PyUsePayroll(payroll->payroll_code, 0) ? 1 : 0; }

int PySharedUseAlt(const PypayrolRec *payroll) { return PySharedUse(payroll); }

int PyYearEndUse(const PypayrolRec *payroll)
{
    if (!PyPayrollAtYearEnd(payroll)) {
        fpopmsg("payroll_not_year_end", code_of(payroll->payroll_code).c_str(), kNone);
        return 0;
    }
    return PyUsePayroll(payroll->payroll_code, -1) ? 1 : 0;
}

int PyReleasePayrolls(const char *list, int all)
{
    return whole([&] {
        std::vector<std::string> codes;
        if (all == -1) {
            each_payroll([&](const PypayrolRec &p) {
                if (PyPayrollHasEmployees(p.payroll_code)) codes.push_back(code_of(p.payroll_code));
                return true;
            });
            FileClose(TABLE_PYPAYROL, kEnquiry);
        } else {
            codes = listed(list);
        }
        int ok = -1;
        for (const std::string &c : codes) {
            // The code is all update_current needs to find its row. A failed release does not stop
            // the others but makes the whole answer 0.
            set_text(area().payroll.payroll_code, c.c_str());
            if (!PyReleasePayroll()) ok = 0;
        }
        return ok;
    });
}

int PyUsePayrolls(const char *list, int all, PyPayrollCheck check)
{
    if (!check) check = PySharedUse;
    std::vector<PypayrolRec> payrolls;
    if (all == -1) {
        each_payroll([&](const PypayrolRec &p) {
            if (PyPayrollHasEmployees(p.payroll_code)) payrolls.push_back(p);
            return true;
        });
    } else {
        for (const std::string &c : listed(list)) {
            PypayrolRec p;
            PypayrolX x;
            if (read_payroll(kEnquiry, c.c_str(), 0, p, x) < 0) {
                // A row that cannot be read still goes into the list by its code, so the check
                // meets it: PySharedUse then refuses the payroll instead of it being passed over.
                std::memset(&p, 0, sizeof p);
                set_text(p.payroll_code, c.c_str());
            }
            payrolls.push_back(p);
        }
    }
    FileClose(TABLE_PYPAYROL, kEnquiry);
    return whole([&] {
        size_t taken = 0;
        // The check gets a copy outside the work area, because PyUsePayroll clears and refills the
        // area's own payroll.
        for (; taken < payrolls.size(); ++taken)
            if (!check(&payrolls[taken])) break;
        if (taken < payrolls.size()) {
            // Those taken are given back, last first.
            while (taken-- > 0) {
                // When the third check fails, taken is 2 and entries 1 and 0 are released. Inside
                // a caller's transaction this is what gives them back, since whole leaves that
                // transaction open.
                set_text(area().payroll.payroll_code, payrolls[taken].payroll_code);
                PyReleasePayroll();
            }
            return 0;
        }
        if (payrolls.empty()) {
            fpopmsg("at_least_one_payroll", kNone);
            return 0;
        }
        return -1;
    });
}

int PyLockAllPayrolls(int mode)
{
    if (!PyOpenGlobal()) return 0;
    std::vector<std::string> codes;
    each_payroll([&](const PypayrolRec &p) {
        codes.push_back(code_of(p.payroll_code));
        return true;
    });
    FileClose(TABLE_PYPAYROL, kEnquiry);
    // Every payroll is set, or none: a refusal part way puts back those set.
    std::vector<std::pair<std::string, int>> done;
    const int ok = whole([&] {
        for (const std::string &c : codes) {
            PypayrolRec rec;
            PypayrolX x;
            const int status = read_payroll(kUpdate, c.c_str(), 1, rec, x);
            const int count = PyUseCount(&rec);
            if (status < 0 && status != MISSING) {
                if (mode == -1 || status == LOCKED) {
                    fpopmsg("cant_lock_payroll", c.c_str(), kNone);
                    return 0;
                }
            }
            if (status < 0) continue;
            if (mode == -1 && count > 0) {
                release(kUpdate);
                fpopmsg("cant_lock_payroll", c.c_str(), kNone);
                return 0;
            }
            // Any mode but -1 frees the payroll whatever its count was, without asking who still
            // uses it.
            set_count(rec, mode == -1 ? PY_USE_EXCLUSIVE : 0);
            if (rewrite_payroll(rec, x) < 0) {
                release(kUpdate);
                fpopmsg("cant_lock_payroll", c.c_str(), kNone);
                return 0;
            }
            release(kUpdate);
            // The old count is kept for the undoing below: a 2 that was set to 0 goes back to 2.
            done.emplace_back(c, count);
        }
        return -1;
    });
    // A transaction begun by whole has ended by now, so one still open belongs to the caller.
    if (!ok && dbi_in_transaction() > 0) {
        // Inside a caller's transaction nothing was rolled back: undone here.
        for (auto &[c, count] : done) {
            PypayrolRec rec;
            PypayrolX x;
            if (read_payroll(kUpdate, c.c_str(), 1, rec, x) >= 0) {
                set_count(rec, count);
                rewrite_payroll(rec, x);
            }
            release(kUpdate);
        }
    }
    FileClose(TABLE_PYPAYROL, kUpdate);
    return ok;
}

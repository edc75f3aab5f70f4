// An employee's period and standard records held for update, the employee's
// lock renewed with the transaction, and the standard-element look-up.
#include <cstdio>
#include <cstring>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "payroll.h"
#include "tables.h"
#include "typedrow.h"

namespace {

const char *const kNone = nullptr;

int read_period(int handle, const char *employee_key, const char *code, PyperiodRec &rec)
{
    char key[FILE_KEY_LEN + 1];
    PyperiodRecKey1(key, employee_key, code);
    return AReadRow(handle, DBI_READ_D, key, 1, 1, rec);
}

int refuse_locked(const char *kind)
{
    if (kind && (kind[0] == 'F' || kind[0] == 'P')) fpopmsg("no_access_period", kNone);
    else if (kind && kind[0] == 'S') fpopmsg("no_access_standard", kNone);
    return 0;
}

}  // namespace

int PyLockPeriodRecord(int handle, const char *employee_key, const char *code, const char *kind, int create,
                       int employee_handle)
{
    PyperiodRec rec;
    const int status = read_period(handle, employee_key, code, rec);
    if (status == LOCKED) return refuse_locked(kind);
    if (status >= 0 || (status == MISSING && create != -1)) return -1;
    if (status != MISSING) return 0;   // not read: nothing is held
    std::memset(&rec, ' ', sizeof rec);
    fieldtext::fill(rec.employee_key, employee_key);
    fieldtext::pad(rec.period_code, code);
    // Another program may have made it meanwhile: then it is read like one found.
    if (AWriteRow(handle, rec, 1) < 0 && *Geterrcode() != DUPLICATE) return 0;
    if (employee_handle != -1) {
        dbi_unlock(handle, 0);
        if (!PyRelockEmployee(employee_handle, employee_key, 0)) return 0;
    }
    const int again = read_period(handle, employee_key, code, rec);
    if (again == LOCKED) return refuse_locked(kind);
    return again >= 0 ? -1 : 0;
}

int PyRelockEmployee(int employee_handle, const char *employee_key, int skip)
{
    if (skip) return -1;
    if (employee_handle != -1) dbi_unlock(employee_handle, 0);
    // The caller's transaction is renewed only where it is the outermost: a
    // transaction around the caller's stays whole, and without one none is
    // begun that nobody would end.
    if (dbi_in_transaction() == 1) {
        const int committed = dbi_commitx();
        dbi_beginx();
        if (committed < 0) {
            fpopmsg("payroll_not_kept", kNone);
            return 0;
        }
    }
    if (employee_handle == -1) return -1;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.12s", employee_key ? employee_key : "");
    PypersonRec rec;
    const int status = AReadRow(employee_handle, DBI_READ_D, key, 1, 1, rec);
    if (status >= 0) return -1;
    fpopmsg(status == LOCKED ? "employee_locked" : "employee_not_on_file", key, kNone);
    return 0;
}

int PyStandardExists(const char *element, const char *payroll, const char *employee)
{
    if (!element || !element[0] || std::strspn(element, " ") == std::strlen(element)) return 0;
    char key[FILE_KEY_LEN + 1];
    PystandRecKey1(key, payroll, employee, "", element);
    PystandRec rec;
    const int found = FileReadRow(TABLE_PYSTAND, 1, 'D', 1, key, 0, rec);
    FileClose(TABLE_PYSTAND, 1);
    return found ? 1 : 0;
}

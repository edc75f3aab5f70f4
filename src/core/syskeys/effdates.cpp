// The financial calendar: each period is a row with its start date; a period
// runs to the day before the next row of the same calendar starts.
#include "calendar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendarrecs.h"
#include "sysrecs.h"
#include "cbbrowse.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "tables.h"
#include "syskeys.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

// Functions that take an output buffer for a system value without a size, such as ReadCalendarKeys
// and ledger_year, write up to this many bytes, so callers must supply that much room.
constexpr int kValueSize = 64;

// Directory and default calendar as read for one opening function.
struct CalendarKeys {
    // Set once both values have been read. After a failure it stays false, so the next call tries
    // again.
    bool read = false;
    char directory[kValueSize] = "";
    char calendar[kValueSize] = "";
};

// Each group of calendar functions keeps its own copy of the keys, read on first need. kOwners is
// the number of groups and sizes the array, so it must stay last.
enum KeysOwner { kLastOwner, kDateOwner, kStartOwner, kNextOwner, kOwners };
CalendarKeys g_keys[kOwners];

// The last date placed in a period, by its index 2 key.
struct DateCache {
    // An empty key means that nothing is cached. Only one date is held, and a new one replaces it.
    char key[32] = "";
    char period[3] = "";
    char year[3] = "";
} g_date_cache;

// Reads the row of a system key into the system record (Getsyrec, which
// callers read after) and gives its value without trailing blanks.
bool read_system_value(int handle, const char *name, char *value, int size)
{
    SysdirRec &rec = *reinterpret_cast<SysdirRec *>(Getsyrec());
    // The system record is shared, so it is cleared first to keep fields of the previously read
    // key from passing for this one. When the read fails, value is left as the caller had it.
    std::memset(&rec, 0, sizeof rec);
    char key[FILE_KEY_LEN + 1];
    if (AReadRow(handle, 1, SysdirRecKey1(key, name), 1, 0, rec) < 0) return false;
    fieldtext::copy(value, size, fieldtext::trimmed(rec.key_value, sizeof rec.key_value).c_str());
    return true;
}

// Index 1 of the calendar: the year is a number right-justified in its part.
char *period_key(char *key, const char *calendar, int year4, const char *period)
{
    char year[8];
    std::snprintf(year, sizeof year, "%4d", year4);
    return CalendarPeriodRecKey1(key, calendar, year, period);
}

// Takes the first two characters only: "07" gives 7, null or blank text gives 0, and "2024" gives
// 20, so years must be passed in their two-digit form.
int two_digits(const char *text)
{
    char part[3] = {};
    std::snprintf(part, sizeof part, "%.2s", text ? text : "");
    return std::atoi(part);
}

bool ensure_keys(KeysOwner owner)
{
    CalendarKeys &k = g_keys[owner];
    // ReadCalendarKeys may fill one value and still fail. The contents of k count only when read
    // is true.
    if (!k.read && ReadCalendarKeys(k.directory, k.calendar)) k.read = true;
    return k.read;
}

// The calendar asked for, or the default one when blank; false when the
// default is wanted and cannot be read.
bool resolve_calendar(KeysOwner owner, const char *calendar, char *out)
{
    if (!blank(calendar)) {
        fieldtext::copy(out, kValueSize, calendar);
        return true;
    }
    if (!ensure_keys(owner)) return false;
    std::snprintf(out, kValueSize, "%s", g_keys[owner].calendar);
    return true;
}

// Reading on or back along an index can cross into the rows of another calendar, so the callers
// that step through rows use this check to notice the edge.
bool same_calendar(const CalendarPeriodRec &row, const char *calendar)
{
    return fieldtext::same_padded(row.calendar_code, calendar, sizeof row.calendar_code);
}

int four_digit_year(const char *year)
{
    return FourDigitYear(two_digits(year));
}

// Opens the calendar table of the owner's directory; -1 when it cannot.
int open_calendar(KeysOwner owner)
{
    if (!ensure_keys(owner)) return -1;
    char file[16];
    DottedFileName(file, "cecaldrm");
    // Stays -1 if AOpen sets no handle, which is what callers test for. A handle returned from
    // here belongs to the caller, who closes it with dbi_close.
    int handle = -1;
    AOpen(evalpath(g_keys[owner].directory, file), nullptr, 0, 0, &handle, 0, 0);
    return handle;
}

void year_text(const CalendarPeriodRec &row, char *year)
{
    // Skips the century, so "2024" gives "24". The output needs three bytes, as does that of
    // period_text.
    std::snprintf(year, 3, "%.2s", row.cal_year + 2);
}

void period_text(const CalendarPeriodRec &row, char *period)
{
    std::snprintf(period, 3, "%-2.2s", row.cal_period);
}

// Positions on index 1 at calendar/year/period and reads the row after it.
bool read_row_after(int handle, const char *calendar, int year4, const char *period, CalendarPeriodRec &row)
{
    char key[DBI_KEY_SIZE + 1] = {};
    period_key(key, calendar, year4, period);
    // This read only sets the position, so its result is ignored: the period need not be on file.
    // The next read, with 2, fetches the row that follows, and a row of another calendar counts as
    // none.
    ARead(handle, 1, key, 1, 0, nullptr, 0);
    std::memset(&row, 0, sizeof row);
    return ARead(handle, 2, key, 1, 0, &row, sizeof row) >= 0 && same_calendar(row, calendar);
}

// A row of the browse's work file (not a table of the dictionary).
struct BrowseRow {
    // Both fields are character arrays with room for a terminator, and rows are written and
    // browsed as raw bytes. Changing the layout affects CalendarDateField and the sizes given to
    // dbi_create and browse.
    char year_period[7];   // yyyypp
    char start_date[15];   // yyyymmdd
};
constexpr int kBrowseRowSize = sizeof(BrowseRow);

// One work row a period of the calendar: "yyyypp" and the start date.
void fill_browse_rows(int work, const char *calendar)
{
    char file[16], code[kValueSize];
    DottedFileName(file, "cecaldrm");
    // The keys are needed even when a calendar is named, because the directory of the table comes
    // from them.
    if (!ensure_keys(kLastOwner) || !resolve_calendar(kLastOwner, calendar, code)) return;
    int handle = -1;
    AOpen(evalpath(g_keys[kLastOwner].directory, file), nullptr, 0, 0, &handle, 1, 0);
    if (handle < 0 || work < 0) return;
    char key[DBI_KEY_SIZE + 1] = {};
    // Blank year and period place the position ahead of the calendar's first period, so the loop
    // below starts with that one and ends at the first row of another calendar.
    CalendarPeriodRecKey1(key, code, "", "");
    ARead(handle, 1, key, 1, 0, nullptr, 0);
    CalendarPeriodRec period;
    while (AReadRow(handle, 2, key, 1, 0, period) >= 0 && same_calendar(period, code)) {
        BrowseRow row = {};
        std::snprintf(row.year_period, sizeof row.year_period, "%-4.4s%-2.2s", period.cal_year, period.cal_period);
        // The copy is limited to the smaller of the two fields. The rest of the row was zeroed
        // above.
        std::memcpy(row.start_date, period.start_date, std::min(sizeof period.start_date, sizeof row.start_date));
        AWriteRow(work, row, 0);
    }
    dbi_close(handle, 0);
}

}  // namespace

extern "C" {

void DateToYmd(const char *date, char *ymd)
{
    // Null is treated as an empty date. A year part of at most two characters goes through
    // FourDigitYear, and a longer one is kept, so "05/03/2024" gives "20240305". The output needs
    // nine bytes.
    const char *d = date ? date : "";
    const char *year_part = std::strlen(d) > 6 ? d + 6 : "";
    int year = std::atoi(year_part);
    if (std::strlen(year_part) <= 2) year = FourDigitYear(year);
    char day[3] = {}, month[3] = {};
    std::snprintf(day, sizeof day, "%.2s", d);
    std::snprintf(month, sizeof month, "%.2s", std::strlen(d) > 3 ? d + 3 : "");
    std::snprintf(ymd, 9, "%4d%-2.2s%-2.2s", year, month, day);
}

void YmdToDate(const char *ymd, char *date)
{
    const char *y = ymd ? ymd : "";
    // Anything shorter than a full yyyymmdd gives an empty date. Otherwise the century is dropped:
    // "20240305" becomes "05/03/24", which takes nine bytes with its terminator.
    if (std::strlen(y) < 8) {
        date[0] = '\0';
        return;
    }
    std::snprintf(date, 9, "%-2.2s/%-2.2s/%-2.2s", y + 6, y + 4, y + 2);
}

// Nothing else in these functions drops the cached values. After a change to the system keys or to
// calendar rows, the old directory, default calendar or placed date would still be used until this
// is called.
void CalendarClearCaches(void)
{
    for (CalendarKeys &k : g_keys) k = CalendarKeys();
    g_date_cache = DateCache();
}

int ReadCalendarKeys(char *directory, char *calendar)
{
    char file[16];
    DottedFileName(file, "sysdirm");
    int handle = -1;
    AOpen(file, nullptr, 0, 0, &handle, 0, 0);
    if (handle < 0) return 0;
    const char *names[] = {"CEFILESDD", "FINPERCAL"};
    char *outs[] = {directory, calendar};
    // Both keys are tried even if the first is missing, so one output may be filled although the
    // result is 0. Success is -1 here, as in the Calendar lookups below.
    bool both = true;
    for (int i = 0; i < 2; ++i)
        if (!read_system_value(handle, names[i], outs[i], kValueSize)) both = false;
    dbi_close(handle, 0);
    return both ? -1 : 0;
}

// ---- last period of a year ----

int CalendarLastPeriodIn(const char *year, char *period, const char *calendar, int handle)
{
    char cal[kValueSize];
    if (!resolve_calendar(kLastOwner, calendar, cal)) return 0;
    const int year4 = four_digit_year(year);
    char key[DBI_KEY_SIZE + 1] = {};
    // HighChar(0) in the period part is meant to sort after the year's real periods, so the read
    // with 3 steps back onto the last one. With periods 01 to 12 on file for 2024, that is the row
    // of 2024/12.
    period_key(key, cal, year4, HighChar(0));
    ARead(handle, 1, key, 1, 0, nullptr, 0);
    CalendarPeriodRec row;
    std::memset(&row, 0, sizeof row);
    if (ARead(handle, 3, key, 1, 0, &row, sizeof row) < 0 || !same_calendar(row, cal)) return 0;
    // The row before may close an earlier year: the year asked is not on file.
    char wanted[5];
    std::snprintf(wanted, sizeof wanted, "%4d", year4);
    if (std::memcmp(row.cal_year, wanted, 4) != 0) return 0;
    period_text(row, period);
    return -1;
}

int CalendarLastPeriodOf(const char *year, char *period, const char *calendar)
{
    // The table is opened and closed for this one call. Code with several lookups to make can hold
    // a handle and use CalendarLastPeriodIn instead.
    const int handle = open_calendar(kLastOwner);
    if (handle < 0) return 0;
    const int found = CalendarLastPeriodIn(year, period, calendar, handle);
    dbi_close(handle, 0);
    return found;
}

int CalendarLastPeriod(const char *year, char *period)
{
    // An empty calendar name selects the default calendar from the system keys.
    return CalendarLastPeriodOf(year, period, "");
}

// ---- period of a date ----

int CalendarPeriodOfDateIn(const char *date, char *period, char *year, const char *calendar, int handle)
{
    // A date the runtime does not accept would build a key between real dates.
    if (blank(date) || datchk(date) <= 0) return 0;
    char cal[kValueSize];
    if (!resolve_calendar(kDateOwner, calendar, cal)) return 0;
    char ymd[9];
    DateToYmd(date, ymd);
    char asked[CECALDR_M_KEY2_LEN + 1];
    CalendarPeriodRecKey2(asked, cal, ymd);
    // The key holds both calendar and date, so equal dates of different calendars are not mixed
    // up. A hit returns without using the handle.
    if (g_date_cache.key[0] && std::strcmp(asked, g_date_cache.key) == 0) {
        std::memcpy(period, g_date_cache.period, 3);
        std::memcpy(year, g_date_cache.year, 3);
        return -1;
    }

    // Switched on for the search and off again before the result is tested, so that both the found
    // and the not-found return leave the handle reset.
    dbi_scroll(handle, 1);
    CalendarPeriodRec row;
    std::memset(&row, 0, sizeof row);
    char key[DBI_KEY_SIZE + 1] = {};
    std::snprintf(key, sizeof key, "%s", asked);
    // An exact match means that the date is itself the first day of a period.
    bool found = ARead(handle, 1, key, 2, 0, &row, sizeof row) >= 0;
    if (!found) {
        // Between two start dates: the period is the one that started last.
        const bool later_exists = ARead(handle, 2, key, 2, 0, &row, sizeof row) >= 0 && same_calendar(row, cal);
        std::memset(&row, 0, sizeof row);
        // With starts 20240101 and 20240201, 20240115 finds February's row as the next and then
        // steps back to January's. A date after the last start fails, because without a later row
        // the end of that period is unknown. A date before the first start has no earlier row in
        // this calendar and fails too.
        found = later_exists && ARead(handle, 3, key, 2, 0, &row, sizeof row) >= 0 && same_calendar(row, cal);
    }
    dbi_scroll(handle, 0);
    if (!found) return 0;

    period_text(row, period);
    year_text(row, year);
    // Only a date that was placed is remembered. A failed search is repeated on the next call.
    std::snprintf(g_date_cache.key, sizeof g_date_cache.key, "%s", asked);
    std::memcpy(g_date_cache.period, period, 3);
    std::memcpy(g_date_cache.year, year, 3);
    return -1;
}

int CalendarPeriodOfDateOf(const char *date, char *period, char *year, const char *calendar)
{
    if (!ensure_keys(kDateOwner)) return 0;
    // This handle comes from FileHandle and is not closed here, unlike those from open_calendar.
    const int handle = FileHandle(TABLE_CECALDR, 1);
    if (handle < 0) return 0;
    return CalendarPeriodOfDateIn(date, period, year, calendar, handle);
}

int CalendarPeriodOfDate(const char *date, char *period, char *year)
{
    return CalendarPeriodOfDateOf(date, period, year, "");
}

// ---- start and end of a period ----

int CalendarPeriodStartDateIn(const char *period, const char *year, char *date, const char *calendar,
                              int handle)
{
    char cal[kValueSize];
    // The resolved name is handed to CalendarLastPeriodIn below, which looks up the default itself
    // only if that name is blank.
    if (!resolve_calendar(kStartOwner, calendar, cal)) return 0;
    int p = two_digits(period);
    int y = two_digits(year);
    // Periods past a year's end run on into the following years; a hundred
    // steps cover every two-digit year.
    for (int steps = 0;; ++steps) {
        char y_text[3], last[3] = "";
        std::snprintf(y_text, sizeof y_text, "%02d", y);
        if (steps >= 100 || !CalendarLastPeriodIn(y_text, last, cal, handle)) return 0;
        const int last_period = std::atoi(last);
        // A last period of zero would never reduce p, so the search stops here.
        if (last_period <= 0) return 0;
        if (p <= last_period) break;
        // With twelve periods a year, period 14 of year 24 becomes period 2 of year 25. WrapAdd100
        // takes year 99 on to 00.
        p -= last_period;
        y = WrapAdd100(y, 1);
    }
    char key[DBI_KEY_SIZE + 1] = {}, two[4];
    // The key needs the period as two digits, since p is now a plain number: 2 must become "02" to
    // match the row. Period 0 passes the loop unchanged and is found only if a row "00" exists.
    std::snprintf(two, sizeof two, "%02d", p);
    period_key(key, cal, FourDigitYear(y), two);
    CalendarPeriodRec row;
    std::memset(&row, 0, sizeof row);
    if (ARead(handle, 1, key, 1, 0, &row, sizeof row) < 0) return 0;
    YmdToDate(row.start_date, date);
    return -1;
}

int CalendarPeriodStartDateOf(const char *period, const char *year, char *date, const char *calendar)
{
    const int handle = open_calendar(kStartOwner);
    if (handle < 0) return 0;
    const int found = CalendarPeriodStartDateIn(period, year, date, calendar, handle);
    dbi_close(handle, 0);
    return found;
}

int CalendarPeriodStartDate(const char *period, const char *year, char *date)
{
    return CalendarPeriodStartDateOf(period, year, date, "");
}

int CalendarPeriodEndDate(const char *period, const char *year, char *date, const char *calendar, int handle)
{
    char cal[kValueSize];
    if (!resolve_calendar(kStartOwner, calendar, cal)) return 0;
    CalendarPeriodRec row;
    // The end is worked out from the following row alone, so the last period on file has no end
    // date and gives 0.
    if (!read_row_after(handle, cal, four_digit_year(year), period, row)) return 0;
    char next_start[9];
    YmdToDate(row.start_date, next_start);
    // Day numbers make the step across months simple: a next start of 01/02/24 gives 31/01/24. If
    // no positive day remains, date is emptied but the result is still -1.
    const int end_day = datchk(next_start) - 1;
    if (end_day <= 0) date[0] = '\0';
    else datconv(date, end_day);
    return -1;
}

// ---- the period after ----

int CalendarNextPeriodIn(const char *period, const char *year, char *year_out, char *period_out,
                         const char *calendar, int handle)
{
    char cal[kValueSize];
    if (!resolve_calendar(kNextOwner, calendar, cal)) return 0;
    CalendarPeriodRec row;
    // The following row may belong to the next year: after period 12 of year 24 comes 01 of year
    // 25 when those rows are on file. Outputs are three bytes each, with the year before the
    // period, the reverse of the inputs.
    if (!read_row_after(handle, cal, four_digit_year(year), period, row)) return 0;
    year_text(row, year_out);
    period_text(row, period_out);
    return -1;
}

int CalendarNextPeriodOf(const char *period, const char *year, char *year_out, char *period_out,
                         const char *calendar)
{
    const int handle = open_calendar(kNextOwner);
    if (handle < 0) return 0;
    const int found = CalendarNextPeriodIn(period, year, year_out, period_out, calendar, handle);
    dbi_close(handle, 0);
    return found;
}

int CalendarNextPeriod(const char *period, const char *year, char *year_out, char *period_out)
{
    return CalendarNextPeriodOf(period, year, year_out, period_out, "");
}

// ---- periods of a ledger ----

namespace {
bool ledger_year(const char *ledger, char *year)
{
    char file[16];
    DottedFileName(file, "sysdirm");
    int handle = -1;
    AOpen(file, nullptr, 0, 0, &handle, 0, 0);
    if (handle < 0) return false;
    char name[SYSDIR_M_KEY1_LEN + 1];
    // The ledger code is cut or padded to two characters, so "NL" reads the key "NLYEAR".
    std::snprintf(name, sizeof name, "%-2.2sYEAR", ledger ? ledger : "");
    const bool found = read_system_value(handle, name, year, kValueSize);
    dbi_close(handle, 0);
    return found;
}

// Callers carry on without a return or else after this call, so it must not come back.
[[noreturn]] void end_run(const char *id)
{
    aborterr(fmsg(id, 0));
    std::abort();   // aborterr does not come back; this keeps the compiler sure of it
}

void period_dates(int sys_handle, const char *period, const char *year, char *start_date, char *end_date,
                  int *start_day, int *end_day)
{
    char calendar[kValueSize] = "", value[kValueSize] = "", directory[kValueSize] = "";
    // Calendar and directory are read through the caller's handle, not from the cached keys. The
    // directory is trimmed because a file name is joined to it.
    t_rdsys(sys_handle, "FINPERCAL", calendar, 0, 1);
    t_rdsys(sys_handle, "CEFILESDD", value, 0, 1);
    fieldtext::copy(directory, sizeof directory, fieldtext::trimmed(value).c_str());
    char file[16];
    DottedFileName(file, "cecaldrm");
    int handle = -1;
    AOpen(evalpath(directory, file), nullptr, 0, 0, &handle, 0, 0);
    if (handle < 0) end_run("calendar_file_error");
    char next_year[3] = "", next_period[3] = "", next_start[12] = "";
    if (!CalendarPeriodStartDateIn(period, year, start_date, calendar, handle)) end_run("per_start_error");
    // The end day comes from the start of the following period, so that period must be on file as
    // well. Starts of 01/03/24 and 01/04/24 give an end of 31/03/24. Any failed lookup ends the
    // run and does not return a code.
    if (!CalendarNextPeriodIn(period, year, next_year, next_period, calendar, handle))
        end_run("next_per_year_error");
    if (!CalendarPeriodStartDateIn(next_period, next_year, next_start, calendar, handle))
        end_run("next_per_start_error");
    *start_day = datchk(start_date);
    if (*start_day < 0) end_run("per_start_invalid");
    const int next_day = datchk(next_start);
    if (next_day < 0) end_run("per_end_invalid");
    *end_day = next_day - 1;
    if (*end_day <= 0) end_date[0] = '\0';
    else datconv(end_date, *end_day);
    dbi_close(handle, 0);
}
}  // namespace

int LedgerPeriodStartDate(const char *period, char *date, const char *ledger)
{
    char year[kValueSize];
    // The year is read from the ledger's own key on every call, so a change of year takes effect
    // at once.
    if (!ledger_year(ledger, year)) return 0;
    return CalendarPeriodStartDate(period, year, date);
}

int LedgerPeriodStartDateOf(const char *period, char *date, const char *calendar, const char *ledger)
{
    char year[kValueSize];
    if (!ledger_year(ledger, year)) return 0;
    return CalendarPeriodStartDateOf(period, year, date, calendar);
}

int LedgerCurrentPeriodDates(int sys_handle, const char *ledger, char *period, char *start_date,
                             char *end_date, int *start_day, int *end_day)
{
    char name[16];
    // The name is padded to ten characters: "NL" gives "NLPERIOD" and two spaces.
    std::snprintf(name, sizeof name, "%-2s%-8s", ledger ? ledger : "", "PERIOD");
    t_rdsys(sys_handle, name, period, 0, 1);
    char year[kValueSize] = "";
    std::snprintf(name, sizeof name, "%-2s%-8s", ledger ? ledger : "", "YEAR");
    if (!read_system_value(sys_handle, name, year, sizeof year)) {
        // Used only when the ledger has no YEAR key of its own: "PO" takes PLYEAR, "OP" takes
        // SLYEAR and the others NLYEAR. If that is missing too, the run ends.
        const char *fallback = std::strcmp(ledger ? ledger : "", "PO") == 0   ? "PLYEAR"
                               : std::strcmp(ledger ? ledger : "", "OP") == 0 ? "SLYEAR"
                                                                              : "NLYEAR";
        if (!read_system_value(sys_handle, fallback, year, sizeof year)) end_run("no_year");
    }
    period_dates(sys_handle, period, year, start_date, end_date, start_day, end_day);
    // Zero means success here, whereas the Calendar functions return 0 for failure. Errors end the
    // run before this point.
    return 0;
}

// The second argument is ignored; the period and year given decide the dates.
int PeriodDates(int sys_handle, const char *, const char *period, const char *year, char *start_date, char *end_date,
                int *start_day, int *end_day)
{
    period_dates(sys_handle, period, year, start_date, end_date, start_day, end_day);
    return 0;
}

// The browse shows the start date as dd/mm/yyyy from the work row's yyyymmdd.
void CalendarDateField(char *target, const char *row)
{
    const char *ymd = reinterpret_cast<const BrowseRow *>(row)->start_date;
    // "20240305" is shown as "05/03/2024", so target needs eleven bytes.
    std::snprintf(target, 11, "%.2s/%.2s/%.4s", ymd + 6, ymd + 4, ymd);
}

int CalendarBrowse(const char *calendar, char *year_period)
{
    char app[APPCTX_SIZE];
    // setapp changes the current application context, so it is saved here and restored by restapp
    // before returning.
    saveapp(app);
    setapp("ce", "calendar", 1);

    char work_dir[kValueSize], path[2 * kValueSize];
    fieldtext::copy(work_dir, sizeof work_dir, fieldtext::trimmed(GetSysKey("WORKDD", "01")).c_str());
    std::snprintf(path, sizeof path, "%sce%06d.t", work_dir, uniqueno());
    dbi_create(path, 0, kBrowseRowSize, -1, 0, 0, 6, 0, 0);
    int work = -1;
    AOpen(path, nullptr, 1, 0, &work, 1, 0);
    fill_browse_rows(work, calendar);

    BrowseRow row = {};
    // A given "yypp" is widened to the work row's form, such as "2403" to "202403" when the year
    // is 2024, and the browse starts there. A blank one leaves the start empty.
    if (!blank(year_period))
        std::snprintf(row.year_period, sizeof row.year_period, "%-d%-2.2s", four_digit_year(year_period), year_period + 2);
    BrFormat(1, fmsg("calendar_period", (const char *)nullptr), 'S', 6, 0, row.year_period, 0);
    BrFormat(2, fmsg("calendar_date", (const char *)nullptr), 'S', 10, 0, row.start_date, 0);
    // The work row stores the date as eight characters, so this column needs the callback to fill
    // its width of ten.
    brfmtfld(2, CalendarDateField);
    brmsg(1, fmsg("f1_f2", (const char *)nullptr));
    brmsg(2, fmsg("f3_f6_f7", (const char *)nullptr));
    brmsg(3, fmsg("f9_f10", (const char *)nullptr));
    BrTitle(fmsg("calendar_browse", "", (const char *)nullptr));
    char start[kBrowseRowSize + 1];
    std::snprintf(start, sizeof start, "%s", row.year_period);
    browse(2, work, start, 7, 1, reinterpret_cast<char *>(&row), kBrowseRowSize);
    // Only key code 9 counts as a choice. Otherwise the caller's year_period is left alone and the
    // result is 0.
    const bool picked = *Getgotkey() == 9;
    // Drops the century again, "202403" to "2403", so the caller's buffer needs five bytes.
    if (picked) std::snprintf(year_period, 5, "%-4.4s", row.year_period + 2);

    // The work file is closed before it is dropped; it serves this one browse only.
    if (work >= 0) dbi_close(work, 0);
    dbi_drop(path, 0, 1);
    restapp(app);
    return picked ? 1 : 0;
}

}  // extern "C"

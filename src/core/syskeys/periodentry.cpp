// Moving a ledger to a new period and date, and the checks of a period range
// an enquiry or report is asked for.
#include "periods.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calendar.h"
#include "cwin.h"
#include "fieldtext.h"
#include "ddict.h"
#include "defs.h"
#include "general.h"
#include "korel.h"
#include "syskeys.h"

namespace {

constexpr int kValueSize = 96;

enum DatesItem { kChangeItem = 1, kPeriodItem, kYearItem, kNewDateItem };

// Only an upper or lower case Y counts as wanting the change; any other non-blank answer lets the
// entry through without one.
bool wants_change(const PeriodDatesRec &r) { return r.change[0] == 'Y' || r.change[0] == 'y'; }

// The item to go back to, 0 when the entry may be accepted.
int refused_item(PeriodDatesRec &r, const char *ledger, const char *old_year, const char *old_period)
{
    // The numbers are stored in the record before any check, since ApplyNewPeriod later compares
    // period_number and full_year with the ledger's own.
    r.period_number = std::atoi(r.period);
    r.year_number = std::atoi(r.year);
    r.full_year = FourDigitYear(r.year_number);
    const bool change = wants_change(r);
    if (fieldtext::blank(r.change)) {
        fpopmsg("invalid_yesno");
        return kChangeItem;
    }
    // The upper limit of 18 holds whatever the answer, the lower one only for a change: period 0
    // passes with N and is refused with Y.
    if (r.period_number > 18 || (change && r.period_number < 1)) {
        fpopmsg("invalid_period");
        return kPeriodItem;
    }
    if (!change) return 0;
    // std::atoi gives 0 for text that is no number as well as for "00", so the text itself is
    // compared to let the real year 00 through.
    if (r.year_number == 0 && std::strcmp(r.year, "00") != 0) {
        fpopmsg("invalid_year");
        return kYearItem;
    }
    // The order matters: the calendar is asked only about a date that is filled in and that datchk
    // did not refuse. It supplies new_period and new_year, which the next check, the confirmation
    // and ApplyNewPeriod all read.
    if (fieldtext::blank(r.new_date) || datchk(r.new_date) < 0 ||
        !CalendarPeriodOfDate(r.new_date, r.new_period, r.new_year)) {
        fpopmsg("invalid_eff_date");
        return kNewDateItem;
    }
    // This runs last because it needs new_period and new_year. A refusal goes back to the date, as
    // both were derived from it.
    if (!CheckNextPeriodAllowed(&r, ledger, old_year, old_period)) return kNewDateItem;
    return 0;
}

// F9 confirms the change; F1 goes back to the form (no key).
int confirmed_key(const PeriodDatesRec &r)
{
    epoplist(fmsg("continue_abort", (const char *)nullptr),
             fmsg("change_dates", r.new_period, r.new_year, (const char *)nullptr));
    const int key = *Getgotkey();
    // F1 becomes 0 because the loop in PeriodDatesScreen would take key 1 as leaving the screen.
    return key == 1 ? 0 : key;
}

// A key that cannot be read gives an empty text, so callers need no status and std::atoi turns it
// into 0.
void read_key(int handle, const char *name, char *value)
{
    value[0] = '\0';
    if (t_rdsys(handle, name, value, 0, 1) != 0) value[0] = '\0';
}

// Rewrites a period or year as two digits and answers its number.
int two_digit(char *text)
{
    const int n = std::atoi(text);
    // The buffer needs three bytes. A one-digit number gets a leading zero, so "5" becomes "05".
    std::snprintf(text, 3, n < 10 ? "0%d" : "%d", n);
    return n;
}

// 0, or the field to correct: period_field or year_field.
int check_range_side(char *period, char *year, char *key, int year_field, int period_field)
{
    const int p = two_digit(period);
    const int y = two_digit(year);
    // The year stands before the period so that a plain text comparison puts keys in time order:
    // year 2024 and period 3 give "202403". The key needs seven bytes.
    std::snprintf(key, 7, "%4d%-2.2s", FourDigitYear(y), period);
    char last[3] = "";
    // The highest period comes from the calendar of the year in question, so a year the calendar
    // cannot answer for is refused here as a wrong period.
    if (!CalendarLastPeriod(year, last) || p < 1 || p > std::atoi(last)) {
        fpopmsg("invalid_per");
        return period_field;
    }
    if (y < 0) {
        fpopmsg("invalid_year");
        return year_field;
    }
    return 0;
}

} // namespace

extern "C" {

// Runs the form until F1 leaves it or F9 is accepted, with the entries written straight into the
// record. It answers -1 for an accepted entry even when no change was asked for, so the caller
// still has to look at the record's change field.
int PeriodDatesScreen(PeriodDatesRec *record, const char *old_period, const char *old_year,
                      const char *period_start, const char *period_end, const char *ledger)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("sy", "dates", 0);
    openform("dates");
    putfield("dates", "oldper", old_period);
    putfield("dates", "oldyr", old_year);
    putfield("dates", "per_start", period_start);
    putfield("dates", "per_end", period_end);
    AccessScreen(kChangeItem, "change", 0, record->change, "Y1");
    AccessScreen(kPeriodItem, "period", 0, record->period, "S2");
    AccessScreen(kYearItem, "year", 0, record->year, "S2");
    AccessScreen(kNewDateItem, "newdate", 0, record->new_date, "D8");
    allowkey(1, 9, 0);

    int key = 0, item = kChangeItem;
    *Getgotkey() = 0;
    // Any key but F1 and F9 simply asks for the current item again.
    while (key != 1 && key != 9) {
        WRecordSourceLocation("GETFIELD", "periodentry", __LINE__);
        key = get(item);
        if (key != 9) continue;
        // The key is reset along with the item, otherwise the 9 just pressed would end the loop
        // with a refused entry.
        if (int back = refused_item(*record, ledger, old_year, old_period)) {
            item = back;
            key = 0;
            continue;
        }
        // The confirmation is asked only for a change. Its answer replaces the key, so F1 there
        // gives 0 and the form goes on.
        if (wants_change(*record)) key = confirmed_key(*record);
        allowkey(1, 9, 0);
        item = *Getfieldnum();
    }
    allowkey(0);
    closform("dates");
    restapp(app);
    return key == 9 ? -1 : 0;
}

// Works out the period that follows the ledger's old one, then lets CheckPostingPeriod decide
// whether the period of the new date lies in the user group's range counted from there.
int CheckNextPeriodAllowed(const PeriodDatesRec *record, const char *ledger, const char *old_year,
                           const char *old_period)
{
    const int handle = SysDirTable(1, 0);
    char last_period[kValueSize], nl_install[kValueSize];
    read_key(handle, "LASTPERIOD", last_period);
    read_key(handle, "NL_INSTAL", nl_install);
    const bool nl_installed = std::strncmp(nl_install, "YES", 3) == 0;

    char group[kValueSize] = "", name[32];
    UserGroup(group);
    const bool purchase_orders = std::strcmp(ledger, "PO") == 0;
    // Purchase orders share the purchase ledger's key. For group "ACCT", ledger "SL" reads
    // "SLPERSACCT" and ledger "PO" reads "PLPERSACCT"; a shorter group is padded to four
    // characters.
    if (purchase_orders) std::snprintf(name, sizeof name, "PLPERS%-4.4s", group);
    else std::snprintf(name, sizeof name, "%-2.2sPERS%-4.4s", ledger, group);
    char allowed[kValueSize];
    read_key(handle, name, allowed);

    char period[kValueSize], year[kValueSize];
    // Unless POPLPER says yes, purchase orders are measured from the stored PLYEAR and PLPERIOD as
    // they stand, without a step to the next period.
    if (purchase_orders && !IsSysKeyYes("POPLPER", "00")) {
        read_key(handle, "PLYEAR", year);
        read_key(handle, "PLPERIOD", period);
    } else if (std::atoi(old_period) == std::atoi(last_period)) {
        // After the year's last period comes period 01 of the next year, and the remainder keeps
        // the year at two digits: period 12 of year 99 with LASTPERIOD 12 gives 01 of 00.
        std::snprintf(year, sizeof year, "%02d", (std::atoi(old_year) + 1) % 100);
        std::strcpy(period, "01");
    } else {
        std::snprintf(year, sizeof year, "%.2s", old_year);
        std::snprintf(period, sizeof period, "%02d", std::atoi(old_period) + 1);
    }
    SysDirTable(2, 0);
    // Mode -1 is not 0, so a refusal is explained in a pop-up and a period before the nominal
    // ledger's is put to the user as a question.
    return CheckPostingPeriod(nl_installed, allowed, period, year, record->new_period, record->new_year, -1) ? -1
                                                                                                             : 0;
}

int ApplyNewPeriod(char *date, char *period, char *year, const PeriodDatesRec *record)
{
    const int p = std::atoi(period), y = std::atoi(year);
    // An entered period before the ledger's current one leaves all three texts untouched. The year
    // passed in must have four digits, as it is compared with full_year.
    if (record->full_year < y || (record->full_year == y && record->period_number < p)) return 0;
    // What is stored is the period and year the calendar gave for the new date. The buffers need
    // 3, 5 and 9 bytes.
    std::snprintf(period, 3, "%.2s", record->new_period);
    std::snprintf(year, 5, "%4d", FourDigitYear(std::atoi(record->new_year)));
    std::snprintf(date, 9, "%.8s", record->new_date);
    return -1;
}

// Answers 0 for a good range, else the field to correct: 1 and 2 are the year and period it starts
// with, 3 and 4 those it ends with. A side left wholly blank is open, while half a side is
// refused. Periods and years that are given are rewritten as two digits.
int CheckPeriodRange(char *from_period, char *from_year, char *from_key, char *to_period, char *to_year,
                     char *to_key)
{
    if (fieldtext::blank(from_period) != fieldtext::blank(from_year)) {
        fpopmsg("err_from_year_per");
        return 1;
    }
    if (fieldtext::blank(to_period) != fieldtext::blank(to_year)) {
        fpopmsg("err_to_year_per");
        return 3;
    }
    // Both keys start empty, so an open side hands back an empty key.
    from_key[0] = to_key[0] = '\0';
    if (!fieldtext::blank(from_period))
        if (int field = check_range_side(from_period, from_year, from_key, 1, 2)) return field;
    if (!fieldtext::blank(to_period))
        if (int field = check_range_side(to_period, to_year, to_key, 3, 4)) return field;
    // Only two given sides can be out of order, and equal keys pass as a range of one period.
    if (!fieldtext::blank(from_period) && !fieldtext::blank(to_period) && _scomp(from_key, to_key) > 0) {
        fpopmsg("invalid_per_range");
        return 1;
    }
    return 0;
}

int IsRangeInOrder(const char *from, const char *to)
{
    // A blank bound is open and therefore in order with anything.
    if (fieldtext::blank(from) || fieldtext::blank(to)) return -1;
    return _scomp(from, to) <= 0 ? -1 : 0;
}

}  // extern "C"

// Posting periods: the range of periods a user group may post to, counted
// from the ledger's current period, and the warning for a period before the
// nominal ledger's.
#include "periods.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "calendar.h"
#include "cwin.h"
#include "dbihdr.h"
#include "enqrecs.h"
#include "filea.h"
#include "fieldtext.h"
#include "defs.h"
#include "general.h"
#include "korel.h"
#include "syskeys.h"

namespace {

// Room for a two-digit year followed by a two-digit period, such as "2403", the form in which all
// bounds here are compared.
constexpr int kYearPeriodSize = 16;

int number(const char *text) { return text ? std::atoi(text) : 0; }

// F1 on the question refuses the period; without a question in mode 0 too.
bool accepts_period_before_ledger(int mode, const char *arg1, const char *arg2, const char *arg3)
{
    if (mode == 0) return false;
    allowkey(1, 9, 0);
    // Mode 90 names the caller's three texts in the question, last one first; the other modes ask
    // a general question and ignore them.
    if (mode == 90)
        epoplist(fmsg("f1_f9_period", (const char *)nullptr),
                 fmsg("check_prev_nl_per_sl", arg3, arg2, arg1, (const char *)nullptr));
    else
        epoplist(fmsg("f1_reenter_f9_nxtyr", (const char *)nullptr),
                 fmsg("prev_nl_period", (const char *)nullptr));
    // Only keys 1 and 9 are allowed above, so anything but F1 is the F9 that accepts.
    return *Getgotkey() != 1;
}

bool before_nominal_ledger(const char *posting_period, const char *posting_year)
{
    return FourDigitYear(number(posting_year)) <= FourDigitYear(number(NlYear())) &&
           number(posting_period) < number(NlPeriod());
}

// Counting forward stops at the year's last period once the year after the
// current one (or after the nominal ledger's year) is reached.
void upper_bound(char *out, int steps, int current_period, int current_year, int last_period, bool nl_check)
{
    // With 12 periods, three steps from period 11 of year 24 pass 2412 and 2501 and give "2502".
    // Twenty steps would run past the end of year 25, so the bound stays at "2512".
    int period = current_period, year = current_year;
    const int year_after = WrapAdd100(current_year, 1);
    const int nl_year_after = WrapAdd100(number(NlYear()) % 100, 1);
    for (int step = 0; step < steps; ++step) {
        if (++period <= last_period) continue;
        // With the nominal ledger check, a ledger still in year 23 makes 24 the last year allowed,
        // so counting from year 24 stops at "2412".
        if (year == year_after || (nl_check && year == nl_year_after)) {
            std::snprintf(out, kYearPeriodSize, "%02d%02d", year, last_period);
            return;
        }
        period = 1;
        year = WrapAdd100(year, 1);
    }
    std::snprintf(out, kYearPeriodSize, "%02d%02d", year, period);
}

// Counting back never leaves the current year.
void lower_bound(char *out, int steps, int current_period, const char *current_year)
{
    int period = current_period;
    for (int step = 0; step < steps; ++step)
        if (--period < 1) {
            // Running below period 1 settles on the first period of the year: from 02 of year 24,
            // three steps give "2401". From 05 the same three steps end normally at "2402".
            std::snprintf(out, kYearPeriodSize, "%-2.2s01", current_year);
            return;
        }
    std::snprintf(out, kYearPeriodSize, "%02d%02d", number(current_year), period);
}

// The document types live in the directory of CEFILESDD.
std::string doctype_path()
{
    char file[16];
    DottedFileName(file, "cedoctypem");
    return evalpath(fieldtext::trimmed(GetSysKey("CEFILESDD", "01")).c_str(), file);
}

// The type's row, cleared when the type is not on file.
CedoctypeRec read_doctype(const char *type)
{
    CedoctypeRec row;
    std::memset(&row, 0, sizeof row);
    // The handle shows whether the open worked: it starts at -1 and a negative value afterwards
    // means the cleared row is answered.
    int handle = -1;
    AOpen(doctype_path().c_str(), nullptr, 0, 0, &handle, 1, 0);
    if (handle < 0) return row;
    char key[CEDOCTYPE_M_KEY1_LEN + 1];
    CedoctypeRecKey1(key, type);
    // A failed read clears the row again, so callers find a blank rule and a blank date instead of
    // whatever the read left behind.
    if (ARead(handle, 1, key, 1, 0, &row, sizeof row) < 0) std::memset(&row, 0, sizeof row);
    dbi_close(handle, 0);
    return row;
}

} // namespace

extern "C" {

void UserGroup(char *buffer)
{
    // The buffer must have room for the whole group name, as no length is passed.
    std::strcpy(buffer, Get_ugroup());
}

int CheckPostingPeriod(int nl_check, const char *range, const char *current_period, const char *current_year,
                       const char *posting_period, const char *posting_year, int mode)
{
    // The three texts matter only to the question of mode 90, so empty ones do here.
    return CheckPostingPeriodEx(nl_check, range, current_period, current_year, posting_period, posting_year,
                                mode, "", "", "");
}

// Answers -1 when the posting period may be used and 0 when not. Mode 0 refuses without pop-ups;
// in the other modes the reason is shown.
int CheckPostingPeriodEx(int nl_check, const char *range, const char *current_period, const char *current_year,
                         const char *posting_period, const char *posting_year, int mode, const char *arg1,
                         const char *arg2, const char *arg3)
{
    // The question stands last in the condition, so it is put only when the check is wanted,
    // NLPERWARN is on, the period lies before the nominal ledger's and korel_clauto_enabled
    // answers no.
    if (nl_check && IsSysKeyYes("NLPERWARN", "00") && before_nominal_ledger(posting_period, posting_year) &&
        !korel_clauto_enabled() && !accepts_period_before_ledger(mode, arg1, arg2, arg3))
        return 0;

    char current[kYearPeriodSize], lower[kYearPeriodSize], upper[kYearPeriodSize];
    std::snprintf(current, sizeof current, "%-2.2s%-2.2s", current_year, current_period);
    // Both bounds start at the current period, so a blank range allows that period alone.
    std::snprintf(lower, sizeof lower, "%s", current);
    std::snprintf(upper, sizeof upper, "%s", current);
    if (!fieldtext::blank(range)) {
        // The first word is the lower bound and the third the upper one; the word between is
        // skipped. From period 05 of year 24, "-1 TO 2" allows 2404 up to 2407.
        std::vector<std::string> words;
        std::istringstream in(range);
        for (std::string word; in >> word && words.size() < 3;) words.push_back(word);
        char last[3] = "";
        if (!CalendarLastPeriod(current_year, last)) {
            if (mode != 0) fpopmsg("no_lastperiod");
            return 0;
        }
        // A missing word counts as no steps, which leaves that bound at the current period just as
        // CURRENT does.
        const std::string low_word = words.empty() ? "" : words[0];
        const std::string high_word = words.size() < 3 ? "" : words[2];
        if (high_word != "CURRENT")
            upper_bound(upper, std::atoi(high_word.c_str()), number(current_period), number(current_year),
                        number(last), nl_check != 0);
        // The sign is dropped, so "-2" and "2" both count two periods back.
        if (low_word != "CURRENT")
            lower_bound(lower, std::abs(std::atoi(low_word.c_str())), number(current_period), current_year);
    }

    if (CompareYearPeriods(lower, upper) > 0) {
        if (mode != 0) fpopmsg("invalid_xxPOSTyy");
        return 0;
    }
    char posting[kYearPeriodSize];
    std::snprintf(posting, sizeof posting, "%-2.2s%-2.2s", posting_year, posting_period);
    // Both bounds belong to the range.
    if (CompareYearPeriods(posting, upper) > 0 || CompareYearPeriods(posting, lower) < 0) {
        if (mode != 0) fpopmsg("allowed_range", lower, upper);
        return 0;
    }
    return -1;
}

int CheckEffectiveDate(const char *effective_date, const char *document_date, const char *document_type, int popup)
{
    const CedoctypeRec row = read_doctype(document_type);
    // An effective date on or after the document date is accepted whatever the type's rule says.
    if (CompareDates(effective_date, document_date) >= 0) return -1;
    const char rule = row.eff_date_rule[0];
    if (rule != '3' && popup) fpopmsg("eff_lt_doc");
    // For an earlier date, rule 3 accepts silently and rule 2 accepts with the message. Any other
    // rule refuses, and so does a type that is not on file, whose rule is blank. The popup
    // argument changes only the message, not the answer.
    return rule == '3' || rule == '2' ? -1 : 0;
}

int CheckEffectiveDateOrder(const char *effective_date, const char *document_type)
{
    const CedoctypeRec row = read_doctype(document_type);
    // A type without a stored date accepts any date, and the same date again is still in order.
    if (!fieldtext::blank(row.last_eff_date) && CompareDates(effective_date, row.last_eff_date) < 0) {
        fpopmsg("eff_out_of_order");
        return 0;
    }
    return -1;
}

void StoreLastEffectiveDate(const char *effective_date, const char *document_type)
{
    // A blank date must not wipe out the one stored, which CheckEffectiveDateOrder compares
    // against.
    if (fieldtext::blank(effective_date)) return;
    int handle = -1;
    // Opened with mode 1 here, unlike the mode 0 in read_doctype, because the row is written back.
    AOpen(doctype_path().c_str(), nullptr, 1, 0, &handle, 1, 0);
    if (handle < 0) return;
    CedoctypeRec row;
    std::memset(&row, 0, sizeof row);
    char key[CEDOCTYPE_M_KEY1_LEN + 1];
    CedoctypeRecKey1(key, document_type);
    const int found = ARead(handle, 1, key, 1, 0, &row, sizeof row);
    if (found < 0) std::memset(&row, 0, sizeof row);
    // Type and date are set after the read, so they go into a row found on file as well as into a
    // new one.
    std::snprintf(row.document_type, sizeof row.document_type, "%.3s", document_type);
    std::snprintf(row.last_eff_date, sizeof row.last_eff_date, "%.9s", effective_date);
    // Only a row known to be missing is added: any other failed read still
    // rewrites, so a row that exists is never written twice.
    if (found == MISSING) AWrite(handle, &row, sizeof row, 1);
    else ARewrite(handle, &row, sizeof row, 1);
    dbi_close(handle, 0);
}

}  // extern "C"

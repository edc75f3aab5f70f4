// The dates of letters: the month-and-day step, forbidden dates of the bank
// calendars, due dates of terms, the enquiry date and a letter currency's rate.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "letterdates.h"
#include "letterio.h"
#include "lettertables.h"
#include "paycats.h"
#include "predicates.h"
#include "scopes.h"
#include "slsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "calendar.h"
#include "currency_services.h"

namespace {

constexpr int kCustomerSlot = 3;   // a read slot of its own

// Shared by open_forbidden and close_forbidden, which must be paired; its path is what the
// missing-file message shows.
LetterTable g_forbidden{"CMFILESDD", "cmforbid.m", 0};

bool cm_variant() { return IsDa0417Installed() != 0; }

// A forbidden move can only go forwards, so the repeated skips end; the
// bound keeps a damaged calendar (a range ending before it starts is never
// met, but one reaching past day numbers is) from holding a run.
constexpr int kMaxSkips = 400;

int last_day_of_month(int day)
{
    int d, m, y;
    rt_day_to_dmy(day, &d, &m, &y);
    // The month's length depends on the year, so 10/02/24 gives 29/02/24 and 10/02/23 gives
    // 28/02/23.
    return rt_dmy_to_day(rt_days_in_month(m, y), m, y);
}

// The day with its day of the month set to dom, cut to the month's length:
// the 31st of February is its last day, never a day of March.
int set_day_of_month(int day, int dom)
{
    int d, m, y;
    rt_day_to_dmy(day, &d, &m, &y);
    // A payment-day slot that is not a number reaches here as 0 through atoi and counts as the
    // 1st.
    if (dom < 1) dom = 1;
    if (dom > rt_days_in_month(m, y)) dom = rt_days_in_month(m, y);
    return rt_dmy_to_day(dom, m, y);
}

// Goes to the 1st and not to the same day one month on, since 31/01 has no counterpart in
// February. apply_payment_days then sets the wanted day, cut to the new month's length.
int first_of_next_month(int day)
{
    int d, m, y;
    rt_day_to_dmy(day, &d, &m, &y);
    if (++m > 12) {
        m = 1;
        ++y;
    }
    return rt_dmy_to_day(1, m, y);
}

bool has_payment_days(const LetterPaymentDays *days)
{
    if (!days) return false;
    for (int i = 0; i < 3; ++i)
        if (!fieldtext::blank((*days)[i])) return true;
    return false;
}

// The payment days: the end of the month for "F", else the first day of the
// month not before the date, else the first day in the following month.
int apply_payment_days(int day, const LetterPaymentDays *days)
{
    if (!has_payment_days(days)) return day;
    int d, m, y;
    rt_day_to_dmy(day, &d, &m, &y);
    int first = 0;
    // The slots are tried in stored order, not sorted. With 10 and 20, the 15th moves to the 20th
    // of the same month; the 25th passes both and falls to the 10th of the next.
    for (int i = 0; i < 3; ++i) {
        const std::string slot = fieldtext::stripped((*days)[i]);
        if (slot.empty()) continue;
        // An F takes effect when it is reached: with slots 10 and F, the 5th still goes to the
        // 10th, while the 15th goes to the month end.
        if (slot[0] == 'F') return last_day_of_month(day);
        const int n = std::atoi(slot.c_str());
        if (!first) first = n;
        // The cut to the month's length cannot move the date backwards, because d itself lies
        // within the month: slot 31 on 10/02/23 gives 28/02/23.
        if (n >= d) return set_day_of_month(day, n);
    }
    return set_day_of_month(first_of_next_month(day), first);
}

// The text lies in one static buffer that the next call overwrites, and the due-date functions
// below return that same pointer, so a caller must copy a result before asking for another.
const char *format_day(int day, int compact)
{
    static char out[16];
    char text[12] = "";
    // No valid day gives empty text, which is how those functions report a base date they cannot
    // read.
    if (day < 1) {
        out[0] = '\0';
        return out;
    }
    datconv(text, day);
    // The pieces sit at offsets 0, 3 and 6 of the dd/mm/yy text: 05/03/24 becomes 240305 in
    // compact form.
    if (compact)
        std::snprintf(out, sizeof out, "%.2s%.2s%.2s", text + 6, text + 3, text);
    else
        std::snprintf(out, sizeof out, "%.2s/%.2s/%.2s", text, text + 3, text + 6);
    return out;
}

bool has_calendar(const char *c1, const char *c2) { return !fieldtext::blank(c1) || !fieldtext::blank(c2); }

// Works through the text form because CmSkipForbiddenDates moves a date in place, then turns the
// result back into a day number.
int skip_forbidden(int day, const char *c1, const char *c2, bool repeat)
{
    if (!has_calendar(c1, c2) || day < 1) return day;
    char date[12];
    datconv(date, day);
    // The call stands before repeat in the condition, so one pass is made even without repeat.
    // Further passes catch a date pushed into a range listed earlier, or over the year end, where
    // the next pass reads the new year's row.
    for (int i = 0; i < kMaxSkips && CmSkipForbiddenDates(date, c1, c2) && repeat; ++i) {
    }
    return datchk(date);
}

// Type D is absent because both callers give it the month-and-day step instead.
bool end_of_month_type(char type) { return type == 'E' || type == 'A' || type == 'B' || type == 'C'; }

// The terms type of a category under DA0417 (blank when it is missing).
char category_type(const char *category, CmPayCategoryRec *row)
{
    *row = CmPayCategoryRec{};
    // The row was blanked above because CmCategoryTermDueDate goes on to use its day count and
    // letter indicator without learning whether the category was found.
    const LetterHandleOpen open(PayCategoryHandle, DBI_MODE_ENQUIRY);
    if (!ReadPayCategory(category, 0, row)) return ' ';
    return row->terms_type[0] ? row->terms_type[0] : ' ';
}

// The rule of a category: its terms type and day count, "%-1.1s%-3.3d".
bool category_rule(const char *category, char *rule)
{
    CmPayCategoryRec row{};
    const LetterHandleOpen open(PayCategoryHandle, DBI_MODE_ENQUIRY);
    if (!ReadPayCategory(category, 0, &row)) return false;
    // The remainder keeps the count to three digits: type E with 30 gives E030, and with 1045 it
    // gives E045. A category that is not found leaves rule as the caller set it, and
    // CmCustomerDueDate relies on that for its default.
    std::snprintf(rule, 8, "%c%03d", row.terms_type[0] ? row.terms_type[0] : ' ', (int)row.day_count % 1000);
    return true;
}

// Splits a rule such as E030 into the letter E and the count 30. An empty rule becomes a blank
// letter with 0 days, and the empty calendar codes mean that forbidden dates are not skipped on
// this path.
const char *by_rule_text(const char *rule, const LetterPaymentDays *days, const char *base_date)
{
    const char letter = rule && rule[0] ? rule[0] : ' ';
    const int count = rule && rule[0] ? std::atoi(rule + 1) : 0;
    return CmDueDateByRule(letter, days, base_date, count, 0, "", "");
}

// The SLCREDCAT rule of the customer's credit reference into value (40
// bytes): false when the customer or the key is missing.
bool credit_category_rule(const char *account, char *value)
{
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, account ? account : "");
    SlcustRec customer{};
    KeepStatus keep;
    if (!FileReadRow(TABLE_SLCUST, kCustomerSlot, 'D', 1, key, 0, customer)) return false;
    const std::string name = std::string("SLCREDCAT") + SlCreditReference(-1, &customer);
    return ReadSysKey(name.c_str(), value) != 0;
}

const char *category_or_default(const char *category, const char *fallback)
{
    return fieldtext::blank(category) ? (fallback ? fallback : "") : category;
}

std::string calendar_key(const char *code, const char *year)
{
    char key[CMFORBID_M_KEY1_LEN + 1];
    return CmForbidRecKey1(key, code ? code : "", year ? year : "");
}

// Handed to brfmtfld as the display routine of the browse in CmChooseForbidCalendar. The precision
// of 4 bounds what is read from the raw row.
void show_forbid_key(char *target, const char *row)
{
    std::snprintf(target, CMFORBID_M_KEY1_LEN + 1, "%.4s", row);
}

// The ranges of a calendar year, start and end of each.
const char *range_start(const CmForbidRec &r, int i)
{
    // The record has a separate field for each range, so this table lets a loop index them. i must
    // be 0 to 9, and range_end keeps the same order so that one index names one pair.
    const char *const starts[] = {r.range_start_01, r.range_start_02, r.range_start_03, r.range_start_04,
                                  r.range_start_05, r.range_start_06, r.range_start_07, r.range_start_08,
                                  r.range_start_09, r.range_start_10};
    return starts[i];
}

const char *range_end(const CmForbidRec &r, int i)
{
    const char *const ends[] = {r.range_end_01, r.range_end_02, r.range_end_03, r.range_end_04, r.range_end_05,
                                r.range_end_06, r.range_end_07, r.range_end_08, r.range_end_09, r.range_end_10};
    return ends[i];
}

int open_forbidden(const char *missing_message)
{
    const int handle = LetterTableHandle(g_forbidden, LETTER_HANDLE_OPEN, 0);
    // A negative handle tells the caller to leave without calling close_forbidden.
    if (handle < 0) fpopmsg(missing_message, g_forbidden.path.c_str());
    return handle;
}

void close_forbidden() { LetterTableHandle(g_forbidden, LETTER_HANDLE_CLOSE, 0); }

int read_calendar(int handle, const std::string &key, CmForbidRec *row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    AReadRow(handle, DBI_READ_D, k, 1, 0, *row);
    return *Geterrcode() >= 0 ? 1 : 0;
}

} // namespace

extern "C" {

// n packs two values: n / 32 whole months and n % 32 the wanted day, with 0 keeping the present
// day. From 20/03/24, 79 (2 and 15) gives 15/05/24 and 64 gives 20/05/24. The result sits in a
// static buffer that the next call overwrites.
const char *CmMonthDayStep(const char *date, int n)
{
    static char out[16];
    fieldtext::copy(out, date ? date : "", 9);
    if (datchk(out) < 1) return out;
    int d = std::atoi(out), m = std::atoi(out + 3), y = std::atoi(out + 6) % 100;
    int months = n / 32;
    const int day = n % 32;
    if (day != 0) {
        // With no whole months asked for, a day already past means next month's: from 20/03/24, 10
        // gives 10/04/24 and 25 gives 25/03/24. An equal day stays where it is.
        if (months == 0 && day < d) months = 1;
        d = day;
    }
    for (; months > 0; --months)
        if (++m > 12) {
            m = 1;
            y = WrapAdd100(y, 1);
        }
    d %= 100;
    // Two digits each, whatever the compiler supposes of their signs.
    auto put = [&] {
        std::snprintf(out, sizeof out, "%02u/%02u/%02u", static_cast<unsigned>(d) % 100u,
                      static_cast<unsigned>(m) % 100u, static_cast<unsigned>(y) % 100u);
    };
    put();
    // Steps back from a day the month lacks: 31/02/23 fails the check until it has become
    // 28/02/23.
    while (datchk(out) < 1 && d > 1) {
        --d;
        put();
    }
    return out;
}

// Makes one pass over both calendars. Returns -1 when the date moved and 0 when it did not, which
// also covers a calendar file that cannot be opened.
int CmSkipForbiddenDates(char *date, const char *calendar1, const char *calendar2)
{
    // A blank or invalid date has no day to move; it is left as it is.
    if (!date || !has_calendar(calendar1, calendar2) || datchk(date) < 1) return 0;
    const int handle = open_forbidden("forbid_file_missing");
    if (handle < 0) return 0;
    int day = datchk(date);
    int moved = 0;
    // The row is chosen by the two-digit year at offset 6. A shorter text yields an empty year
    // instead of a read past its end.
    const std::string year(date + (std::strlen(date) >= 8 ? 6 : std::strlen(date)), 0, 2);
    for (const char *code : {calendar1, calendar2}) {
        if (fieldtext::blank(code)) continue;
        CmForbidRec row{};
        // A calendar without a row for this year ends the loop, so nothing after it is consulted;
        // a move already made by calendar1 still stands.
        if (!read_calendar(handle, calendar_key(code, year.c_str()), &row)) break;
        for (int i = 0; i < 10; ++i) {
            if (fieldtext::blank(range_start(row, i)) || fieldtext::blank(range_end(row, i))) continue;
            const int from = datchk(range_start(row, i)), to = datchk(range_end(row, i));
            if (from < 1 || to < 1) continue;
            // Both ends are forbidden days: with a range from 24/12 to 26/12, 25/12 becomes 27/12.
            // Later ranges test the moved day, but earlier ones do not see it again in this pass.
            if (from <= day && day <= to) {
                day = to + 1;
                moved = -1;
            }
        }
    }
    datconv(date, day);
    close_forbidden();
    // Clears the status a missing calendar row may have left, since that is no error to the
    // caller.
    Seterrcode(NOERROR);
    return moved;
}

int CmChooseForbidCalendar(char *code)
{
    const int handle = open_forbidden("forbid_file_missing");
    if (handle < 0) return 0;
    CmForbidRec row{};
    char start[FILE_KEY_LEN + 1];
    fieldtext::copy(start, code ? code : "");
    BrTitle(fmsg("choose_forbiddate", 0));
    BrFormat(1, fmsg("forbid_date", 0), 'S', CMFORBID_M_KEY1_LEN, 0, row.calendar_code, 0);
    brfmtfld(1, show_forbid_key);
    // browse answers 9 for a picked row, which row then holds; any other answer leaves code
    // untouched.
    const int chosen = browse(1, handle, start, CMFORBID_M_KEY1_LEN + 1, 1, reinterpret_cast<char *>(&row),
                              sizeof row) == 9;
    // Two characters are cut out so that the copy does not depend on a terminator in the field.
    // The year of the picked row is not handed back, and code needs room for the field and its
    // terminator.
    if (chosen && code) fieldtext::copy(code, sizeof row.calendar_code + 1, std::string(row.calendar_code, 2).c_str());
    close_forbidden();
    return chosen ? 1 : 0;
}

// Given both a ledger and a year flag, the calendar must have a row for that ledger's year;
// otherwise a row of any year is enough. A failure is shown to the user before 0 is returned.
int CmCheckForbidCalendar(const char *code, const char *ledger, const char *year_flag)
{
    const int handle = open_forbidden("forbid_missing");
    if (handle < 0) return 0;
    int ok = 1;
    CmForbidRec row{};
    if (!fieldtext::blank(ledger) && !fieldtext::blank(year_flag)) {
        const bool sales = fieldtext::trimmed(ledger) == "SL";
        const std::string year = fieldtext::stripped(GetSysKeyText(sales ? "SLYEAR" : "PLYEAR"));
        const std::string key = calendar_key(code, year.c_str());
        if (!read_calendar(handle, key, &row)) {
            fpopmsg("forbid_code_missing", key.c_str());
            ok = 0;
        }
    } else {
        // Positioned before the calendar's first year.
        char key[FILE_KEY_LEN + 1];
        CmForbidRecKey1(key, code ? code : "", "");
        HandleFileFindKey(TABLE_CMFORBID, handle, 'D', 1, key);
        CmForbidRecKey1(key, code ? code : "", "");
        AReadRow(handle, DBI_READ_N, key, 1, 0, row);
        // When this code has no rows, the next row belongs to another calendar, so the code is
        // compared as well.
        if (*Geterrcode() < 0 || !fieldtext::same_padded(row.calendar_code, code ? code : "", 2)) {
            fpopmsg("forbid_code_missing", fieldtext::trimmed(code ? code : "").c_str());
            ok = 0;
        }
    }
    close_forbidden();
    return ok;
}

// The order of steps decides the date. Under DA0417, types E, A and B add the days and then go to
// the month end, C goes to the month end first, D steps by month and day, and others just add the
// days. From 10/01/24 with 30 days, E gives 29/02/24 and C gives 01/03/24.
const char *CmTermDueDate(const LetterPaymentDays *days, const char *base_date, int day_count,
                          const char *category, int compact, const char *calendar1, const char *calendar2)
{
    const bool cm = cm_variant();
    char type = ' ';
    bool end_of_month = false;
    if (cm) {
        CmPayCategoryRec cat{};
        type = category_type(category, &cat);
        end_of_month = end_of_month_type(type);
    } else {
        char value[40] = "";
        const std::string name = "SLCREDCAT" + fieldtext::trimmed(category ? category : "");
        // Without DA0417 an E means the month end first and then the days, the reverse of type E
        // under DA0417.
        end_of_month = ReadSysKey(name.c_str(), value) && value[0] == 'E';
    }
    int day = base_date ? datchk(base_date) : 0;
    if (day < 1) return format_day(0, compact);
    if (cm ? (type != 'C' && type != 'D') : !end_of_month) day += day_count;
    if (end_of_month) {
        day = last_day_of_month(day);
        if (!cm) day += day_count;
    }
    if (cm && type == 'C') day += day_count;
    if (cm && type == 'D') {
        char text[12];
        datconv(text, day);
        day = datchk(CmMonthDayStep(text, day_count));
    }
    // Payment days come before the forbidden dates, so the calendars have the last word: a payment
    // day that is skipped is not moved on to the next payment day.
    day = apply_payment_days(day, days);
    if (cm) day = skip_forbidden(day, calendar1, calendar2, true);
    return format_day(day, compact);
}

// Here E counts from the month end: 10/01/24 with 30 days is 31/01/24 plus 30, so 01/03/24.
// Forbidden dates get a single pass, where CmTermDueDate repeats it.
const char *CmDueDateByRule(char rule_letter, const LetterPaymentDays *days, const char *base_date, int day_count,
                            int compact, const char *calendar1, const char *calendar2)
{
    int day = base_date ? datchk(base_date) : 0;
    if (day < 1) return format_day(0, compact);
    if (rule_letter == 'E') day = last_day_of_month(day);
    day += day_count;
    if (cm_variant() || IsSysKeyYes("CM_INSTAL", "00")) day = apply_payment_days(day, days);
    day = skip_forbidden(day, calendar1, calendar2, false);
    return format_day(day, compact);
}

const char *CmCustomerDueDate(const LetterPaymentDays *days, const char *account, const char *category,
                              const char *default_rule, char *rule_out, const char *base_date)
{
    char rule[8] = "";
    fieldtext::copy(rule, default_rule ? default_rule : "", 4);
    if (cm_variant()) {
        // default_rule serves twice: as the category code to look up when category is blank, and
        // as the rule itself when no category row is found.
        category_rule(category_or_default(category, default_rule), rule);
    } else {
        // rule_out is written only on this side: emptied first, then filled when the customer's
        // credit reference has a rule.
        if (rule_out) rule_out[0] = '\0';
        char value[40] = "";
        if (credit_category_rule(account, value)) {
            fieldtext::copy(rule, 5, value);
            if (rule_out) fieldtext::copy(rule_out, 5, value);
        }
    }
    return by_rule_text(rule, days, base_date);
}

const char *CmCategoryDueDate(const LetterPaymentDays *days, const char *category, const char *default_category,
                              const char *base_date)
{
    char rule[8] = "";
    const char *code = category_or_default(category, default_category);
    // Under DA0417 the code is looked up, and an unknown one leaves an empty rule, so no days are
    // added. Otherwise the code is the rule text itself.
    if (cm_variant())
        category_rule(code, rule);
    else
        fieldtext::copy(rule, code, 4);
    return by_rule_text(rule, days, base_date);
}

// Returns the due day as a day number. It is 0 without DA0417, with date_out untouched, and 0 for
// an unreadable base date, with date_out emptied.
int CmCategoryTermDueDate(const char *base_date, char *date_out, const char *category,
                          const char *default_category)
{
    if (!cm_variant()) return 0;
    CmPayCategoryRec cat{};
    const char type = category_type(category_or_default(category, default_category), &cat);
    int count = (int)cat.day_count;
    if (cat.letter_indicator[0] == 'Y') {
        // The category's letters take the days of its first term.
        CmPayTermsRec term{};
        const LetterHandleOpen open(PayTermsTableHandle, DBI_MODE_ENQUIRY);
        char key[FILE_KEY_LEN + 1];
        CmPayTermsRecKey1(key, cat.category_code, "", "", "");
        // A category flagged Y whose term is missing counts 0 days, not the category's own count.
        count = PayTermsFind(key, 0, &term) ? std::atoi(term.terms) : 0;
    }
    int day = base_date ? datchk(base_date) : 0;
    if (day < 1) {
        if (date_out) date_out[0] = '\0';
        return 0;
    }
    const int base = day;
    // Type E counts after the month end here, as C does: 10/01/24 with 30 days gives 01/03/24,
    // while A and B give 29/02/24. Payment days and forbidden dates play no part.
    if (type != 'C' && type != 'E' && type != 'D') day += count;
    if (end_of_month_type(type)) day = last_day_of_month(day);
    if (type == 'D') {
        char text[12];
        datconv(text, base);
        day = datchk(CmMonthDayStep(text, count));
    }
    if (type == 'C' || type == 'E') day += count;
    if (date_out) datconv(date_out, day);
    return day;
}

int SlEnquiryDate(char *date_out)
{
    gettime();
    const int today = datchk(Getsysdate());
    // Today is written first, so date_out holds a date even when the key is missing or its value
    // is unknown and 0 is returned.
    datconv(date_out, today);
    char value[40] = "";
    if (!ReadSysKey("SLENQDATE", value)) return 0;
    const std::string choice = fieldtext::trimmed(value);
    int d, m, y;
    rt_day_to_dmy(today, &d, &m, &y);
    if (choice == "TODAY") return -1;
    if (choice == "BEGINCAL") {
        datconv(date_out, rt_dmy_to_day(1, m, y));
        return -1;
    }
    if (choice == "ENDCAL") {
        datconv(date_out, last_day_of_month(today));
        return -1;
    }
    if (choice == "BEGINFIN" || choice == "ENDFIN") {
        const std::string period = fieldtext::stripped(SlPeriod()), year = fieldtext::stripped(SlYear());
        char start[12] = "";
        if (choice == "BEGINFIN") {
            // When the period's start cannot be found, today stays in date_out and -1 is still
            // returned.
            if (CalendarPeriodStartDate(period.c_str(), year.c_str(), start) && datchk(start) > 0)
                datconv(date_out, datchk(start));
            return -1;
        }
        // The period's last day is the day before the next period starts: period 12 of year 24
        // looks up period 01 of year 25 and steps back one day.
        int p = std::atoi(period.c_str()) + 1, yy = std::atoi(year.c_str());
        if (p > 12) {
            p = 1;
            yy = WrapAdd100(yy, 1);
        }
        char next_period[12], next_year[12];
        std::snprintf(next_period, sizeof next_period, "%02d", p);
        std::snprintf(next_year, sizeof next_year, "%02d", yy);
        if (CalendarPeriodStartDate(next_period, next_year, start) && datchk(start) > 1)
            datconv(date_out, datchk(start) - 1);
        return -1;
    }
    return 0;
}

int LetterCurrencyRate(const char *currency)
{
    gettime();
    if (fieldtext::blank(currency)) {
        // A blank currency stands for the base currency: the period rate becomes 1 with the
        // operator *, so a conversion leaves the amount unchanged.
        PeriodRateRec *rate = CurrPeriodRate();
        *rate = PeriodRateRec{};
        rate->rate = 1.0;
        fieldtext::copy(rate->oper, "*");
        rate->decimals = CurrDecimals(BaseCurrency());
        return -1;
    }
    const std::string year = fieldtext::stripped(SlYear()), type = fieldtext::stripped(GetSysKeyText("SLCURRTYPE")),
                      base = fieldtext::stripped(BaseCurrency());
    const int found = CeRateForPeriod(base.c_str(), year.c_str(), fieldtext::trimmed(currency).c_str(), type.c_str(),
                                      fieldtext::stripped(SlPeriod()).c_str(), Getsysdate(), "");
    // Both 0 and -2 from the lookup count as success; the function answers -1 for yes and 0 for
    // no.
    return found == 0 || found == -2 ? -1 : 0;
}

} // extern "C"

// Durations as a quantity of a period unit: the unit codes and their texts,
// the entry checks of a quantity and unit, date arithmetic by units, and
// times of day as seconds.
#include "periodunits.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "fieldtext.h"
#include "defs.h"
#include "general.h"
#include "korel.h"

namespace {

// The unit number is both the index into the text tables and the last digit of the code. Unit 0 is
// unlimited; AddPeriodUnits takes 1 as days, 2 as weeks, 3 as months and 4 as years.
constexpr int kUnitCount = 5;
constexpr int kUnitTextSize = 79;

bool is_unit_code(const char *code)
{
    // The length is tested first because the loop starts at the fourth character. Blanks after the
    // code are accepted, so "003  " is a unit code and "0031" is not.
    if (!code || std::strlen(code) < 3) return false;
    for (const char *p = code + 3; *p; ++p)
        if (*p != ' ') return false;
    return code[0] == '0' && code[1] == '0' && code[2] >= '0' && code[2] <= '4';
}

// Compares three characters only, so a code padded with blanks still matches; a null code matches
// nothing.
bool has_code(const char *code, const char *wanted) { return code && std::strncmp(code, wanted, 3) == 0; }

void load_unit_texts(char (*texts)[kUnitTextSize])
{
    for (int unit = 0; unit < kUnitCount; ++unit) {
        char id[32];
        // The number is padded to three digits, so unit 2 asks for "period_unit_002", the same
        // message PeriodUnitText builds from code "002".
        std::snprintf(id, sizeof id, "period_unit_%0*d", 3, unit);
        std::snprintf(texts[unit], kUnitTextSize, "%s", fmsg(id, (const char *)nullptr));
    }
}

void set_code(char *code_out, int unit)
{
    // The remainder keeps the text at three digits, which with its terminator fills the four bytes
    // a code buffer must have.
    if (code_out) std::snprintf(code_out, 4, "%03u", static_cast<unsigned>(unit) % 1000);
}

// A form field the current form does not have counts as field 1.
int field_number(const char *field)
{
    int number = field ? getfieldno(field, 0) : 0;
    // The answer is at least 1, which lets callers use 0 for "nothing to correct".
    return number > 0 ? number : 1;
}

// The message naming a field in the pop-ups.
const char *field_text(const char *field) { return fmsg(field ? field : "", (const char *)nullptr); }

int quantity_refused(const char *message, const char *quantity_field, int flags)
{
    // The flag silences only the message; the field to go back to is answered either way.
    if (!(flags & PU_NO_POPUPS)) fpopmsg(message, field_text(quantity_field));
    return field_number(quantity_field);
}

void two_chars(char *out, const char *text)
{
    std::snprintf(out, 3, "%.2s", text);
}

int two_digit_number(const char *text, int at)
{
    char part[3] = {};
    // Text that ends before the position counts as 0 and is not read past its end: "1430" gives 30
    // at position 2 and 0 at position 4.
    if (std::strlen(text) > static_cast<size_t>(at)) std::snprintf(part, sizeof part, "%.2s", text + at);
    return std::atoi(part);
}

} // namespace

extern "C" {

char *PeriodUnitText(const char *code)
{
    // The answer points to one static buffer, so it holds only until the next call, and callers
    // must copy a text they want to keep. An invalid code gives an empty text.
    static char text[PERIOD_UNIT_TEXT_SIZE];
    text[0] = '\0';
    if (!is_unit_code(code)) return text;
    char id[32];
    std::snprintf(id, sizeof id, "period_unit_%.3s", code);
    std::snprintf(text, sizeof text, "%s", fmsg(id, (const char *)nullptr));
    return text;
}

// Turns a unit's text back into its code by exact comparison with the message texts. It answers -1
// for a match and 0 for a refusal, the reverse of CheckPeriodAndUnit, where 0 means accepted.
int MatchPeriodUnitText(const char *field, const char *text, char *code_out, int flags)
{
    static char units[kUnitCount][kUnitTextSize];
    // The texts are fetched once per process, so message texts that change later are not seen
    // here.
    static bool loaded = false;
    if (!loaded) {
        load_unit_texts(units);
        loaded = true;
    }
    const bool popups = !(flags & PU_NO_POPUPS);
    if (fieldtext::blank(text)) {
        if (flags & PU_BLANK_ALLOWED) {
            // Three blanks stand for no unit at all, which is kept apart from code 000 for
            // unlimited.
            if (code_out) std::strcpy(code_out, "   ");
            return -1;
        }
        if (popups) fpopmsg("blank_unit", field_text(field));
        return 0;
    }
    // The unlimited text is tested on its own because it needs a flag, and without that flag it
    // gets its own message rather than the general one.
    if (std::strcmp(text, units[0]) == 0) {
        if (flags & PU_UNLIMITED_ALLOWED) {
            set_code(code_out, 0);
            return -1;
        }
        if (popups) fpopmsg("unlim_unit", field_text(field));
        return 0;
    }
    for (int unit = 1; unit < kUnitCount; ++unit)
        if (std::strcmp(text, units[unit]) == 0) {
            set_code(code_out, unit);
            return -1;
        }
    if (popups) {
        // The pop-up lists the texts that would be accepted, so unlimited appears only where the
        // flag allows it.
        if (flags & PU_UNLIMITED_ALLOWED)
            fpopmsg("invalid_unit", field_text(field), units[0], units[1], units[2], units[3], units[4]);
        else
            fpopmsg("invalid_unit", field_text(field), units[1], units[2], units[3], units[4]);
    }
    return 0;
}

// Answers 0 when quantity and unit fit together, else the number of the field to go back to.
// quantity_out is written only when the entry is accepted.
int CheckPeriodAndUnit(const char *quantity_field, const char *unit_field, const char *quantity_text,
                       double *quantity_out, const char *unit_text, char *code_out, int flags)
{
    if (!(flags & PU_BLANK_ALLOWED) && fieldtext::blank(quantity_text) && fieldtext::blank(unit_text)) {
        fpopmsg("period+unit_blank", field_text(quantity_field));
        return field_number(quantity_field);
    }
    char code[4] = "   ";
    if (!MatchPeriodUnitText(quantity_field, unit_text, code, flags)) return field_number(unit_field);
    // The code is handed out before the quantity is checked, so it may be set although the call
    // ends in a refusal.
    if (code_out) std::snprintf(code_out, 4, "%s", code);

    // Neither unlimited nor a blank unit can carry a quantity: one that is filled in is refused,
    // and a blank one is passed on as 0.
    if (has_code(code, "000") || fieldtext::blank(code)) {
        if (!fieldtext::blank(quantity_text)) return quantity_refused("unit_qty_not_blank", quantity_field, flags);
        if (quantity_out) *quantity_out = 0;
        return 0;
    }
    if (fieldtext::blank(quantity_text)) return quantity_refused("unit_qty_blank", quantity_field, flags);
    double value = 0;
    if (numchk(quantity_text, &value, 0) != 0)
        return quantity_refused("unit_qty_not_an_int", quantity_field, flags);
    // Zero and negative quantities each need their own flag; by default only a quantity above zero
    // passes.
    if (value == 0 && !(flags & PU_ZERO_ALLOWED)) return quantity_refused("unit_qty_zero", quantity_field, flags);
    if (value < 0 && !(flags & PU_NEGATIVE_ALLOWED))
        return quantity_refused("unit_qty_negative", quantity_field, flags);
    if (quantity_out) *quantity_out = value;
    return 0;
}

int ChoosePeriodUnit(char *code, int unlimited)
{
    static char units[kUnitCount][kUnitTextSize];
    static bool loaded = false;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("sy", "period_units", 0);
    if (!loaded) {
        load_unit_texts(units);
        loaded = true;
    }
    openform("period_units");
    allowkey(1, 9, 0);
    const char *entries[kUnitCount];
    for (int unit = 0; unit < kUnitCount; ++unit) entries[unit] = units[unit];
    // Without unlimited the list starts at entry 1, so the index chosen still equals the unit
    // number.
    const int first = unlimited ? 0 : 1;
    // The cursor starts on the unit already held, code "003" on entry 3, and on the first entry
    // when the code is not valid.
    const int start = is_unit_code(code) ? code[2] - '0' : first;
    const int chosen = choose("unit", entries, first, kUnitCount - 1, start);
    closform("period_units");
    restapp(app);
    // Only F9 on an offered entry changes the code. Otherwise 0 is answered and the old code
    // stays.
    if (*Getgotkey() != 9 || chosen < first) return 0;
    set_code(code, chosen);
    return -1;
}

// Cuts by position, with day, month and year at 0, 3 and 6, whatever the separators: "05/03/24"
// gives "05", "03" and "24". A short or null date gives empty parts, and each output needs three
// bytes.
void SplitDate(const char *date, char *day, char *month, char *year)
{
    const char *text = date ? date : "";
    const size_t length = std::strlen(text);
    two_chars(day, text);
    two_chars(month, length > 3 ? text + 3 : "");
    two_chars(year, length > 6 ? text + 6 : "");
}

int DayFromDmy(int day, int month, int year)
{
    auto day_of = [&](int d) {
        char text[40];
        std::snprintf(text, sizeof text, "%02d/%02d/%02d", d, month, year);
        return datchk(text);
    };
    int result = day_of(day);
    // The 31st of a shorter month falls back to its last day.
    for (int shorter = day - 1; result <= 0 && day >= 29 && day <= 31 && shorter >= 28; --shorter)
        result = day_of(shorter);
    return result < 0 ? 0 : result;
}

// Answers the day reached from a day number, or 0 for an unknown unit. A zero quantity returns the
// day unchanged before the code is even looked at.
int AddPeriodUnits(int day, double quantity, const char *code)
{
    if (quantity == 0) return day;
    // Days and weeks drop a fraction, while months and years below round it up: 2.5 days add 2,
    // 2.5 weeks add 14 days, and 2.5 months take 3 steps.
    if (has_code(code, "001")) return day + static_cast<int>(quantity);
    if (has_code(code, "002")) return day + 7 * static_cast<int>(quantity);
    if (!has_code(code, "003") && !has_code(code, "004")) return 0;

    char date[12] = "";
    if (day != 0) datconv(date, day);
    char dd[3], mm[3], yy[3];
    SplitDate(date, dd, mm, yy);
    int month = std::atoi(mm), year = std::atoi(yy);
    const int steps = static_cast<int>(std::ceil(std::fabs(quantity)));
    const int direction = quantity > 0 ? 1 : -1;
    const bool months = has_code(code, "003");
    for (int step = 0; step < steps; ++step) {
        if (months) {
            // The month wraps one step at a time and takes the year with it: three months on from
            // 11/24 pass 12/24 and 01/25 and end at 02/25.
            month += direction;
            if (month > 12) {
                month = 1;
                year = (year + 1) % 100;
            } else if (month < 1) {
                month = 12;
                // Adding 99 is one year back within two digits without going negative, so year 00
                // becomes 99.
                year = (year + 99) % 100;
            }
        } else {
            year = (year + 100 + direction) % 100;
        }
    }
    // The starting day is applied only to the final month. From 31 January one month leads to the
    // last day of February, but two months lead to 31 March.
    return DayFromDmy(std::atoi(dd), month, year);
}

// Compares the end date with the one that start, quantity and unit give, and fills it in when it
// is empty. On a mismatch the user chooses which side gives way. The answer is 0 to go on, else
// the field to enter again.
int CheckEndDate(const char *start_field, const char *end_field, int start_day, int *end_day,
                 double *quantity, char *code)
{
    // The field to go back to is the start field if the form has it, else the end field, else
    // field 1.
    int back_to = start_field ? getfieldno(start_field, 0) : 0;
    if (back_to <= 0) back_to = end_field ? getfieldno(end_field, 0) : 0;
    if (back_to <= 0) back_to = 1;
    if (start_day == 0 || fieldtext::blank(code)) return 0;

    int expected = 0;
    if (!has_code(code, "000")) {
        // The end day belongs to the period, hence the minus one: start day 100 and two weeks give
        // 100 + 14 - 1 = 113.
        expected = AddPeriodUnits(start_day, *quantity, code) - 1;
        if (*end_day == 0) *end_day = expected;
    } else if (*end_day == 0) {
        return 0;
    }
    // An end date that was just filled in equals the expected one and leaves here without a
    // question.
    if (*end_day == expected) return 0;

    SetAllowedKeys(3, 5, 7, 0);
    ApplyAllowedKeys();
    const char *legend = FnKeyLegend("f3_reenter", "f5_blank_period", "f7_overwrite_end", (const char *)nullptr);
    // For an unlimited unit expected is still 0, so there is no date to propose and the message
    // says that none is required.
    if (expected <= 0) {
        epoplist(legend, fmsg("end_date_not_reqd", field_text(end_field), (const char *)nullptr));
    } else {
        char expected_text[12];
        datconv(expected_text, expected);
        epoplist(legend, fmsg("wrong_end_date", field_text(end_field), expected_text, (const char *)nullptr));
    }
    // F5 keeps the end date and blanks quantity and unit. F7 keeps those and overwrites the end
    // date, with 0 for an unlimited unit. F3 changes nothing.
    const int key = *Getgotkey();
    if (key == 5) {
        *quantity = 0;
        std::strcpy(code, "   ");
    } else if (key == 7) {
        *end_day = expected;
    }
    *Getgotkey() = 9;
    // The local copy of the key is tested because the shared one has just been set to 9.
    return key == 3 ? back_to : 0;
}

long TimeTextToSeconds(const char *text)
{
    const char *t = text ? text : "";
    const long hours = two_digit_number(t, 0);
    long minutes = 0, seconds = 0;
    // A digit in third place means there are no separators. "143005" and "14:30:05" both give 14 *
    // 3600 + 30 * 60 + 5 = 52205.
    if (std::strlen(t) > 2 && std::isdigit(static_cast<unsigned char>(t[2]))) {
        minutes = two_digit_number(t, 2);
        seconds = two_digit_number(t, 4);
    } else {
        minutes = two_digit_number(t, 3);
        const size_t length = std::strlen(t);
        // Seconds are read only after a second separator, so "14:30" counts as 14:30:00.
        if (length > 5 && !std::isdigit(static_cast<unsigned char>(t[5]))) seconds = two_digit_number(t, 6);
    }
    return hours * 3600 + minutes * 60 + seconds;
}

}  // extern "C"

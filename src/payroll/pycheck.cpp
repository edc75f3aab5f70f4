// Tax years, dates of two-digit years and the checks of typed answers.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "payroll.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Checks typed payroll answers and gives two-digit years their century. The signs of success
// differ: PyValidateTaxYear returns -1 for a good year, PyCheckRange and PyCheckYesNo return 0 for
// a good answer, and PyDateInTaxYear returns 1 for a date inside the year. The first three show a
// message when they refuse; the last stays silent. The functions that return text each use a
// static buffer of their own, which their next call overwrites.
const char *const kNone = nullptr;

// The terminator isn't a digit, so a short text fails there, but from must not lie beyond it.
bool digits(const char *text, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

int two_digits(const char *text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

// The end of the text counts as blank.
bool blank_from(const char *text, int from, int count)
{
    for (int i = from; i < from + count && text[i]; ++i)
        if (text[i] != ' ') return false;
    return true;
}

// Returns 0 so that a caller can show the message and refuse in one statement.
int refuse_year()
{
    fpopmsg("invalid_year", kNone);
    return 0;
}

// The date with the century put in front of its two-digit year; a date
// without one is given back as it is.
const char *with_century(char *out, size_t size, const char *date, int century)
{
    // "05/04/24" with century 20 becomes "05/04/2024".
    std::snprintf(out, size, "%.6s%2d%.2s", date, century, date + 6);
    return out;
}

bool dated(const char *reference, const char *date)
{
    return reference && date && std::strlen(reference) >= 4 && digits(reference, 0, 4) &&
           std::strlen(date) >= 8 && digits(date, 6, 2);
}

}  // namespace

// "2024" gives "2024/25" and "1999" gives "1999/00".
const char *PyTaxYearText(const char *text)
{
    static char out[8];
    // Unsigned, so that the year after fits its two places in every build.
    const unsigned next = text && std::strlen(text) >= 4 && digits(text, 2, 2) ? unsigned(two_digits(text + 2) + 1) % 100u : 0u;
    std::snprintf(out, sizeof out, "%-4.4s/%02u", text ? text : "", next);
    return out;
}

// A year alone is completed in place, which writes 8 bytes, so text needs that much room. A full
// answer must name two years in a row.
int PyValidateTaxYear(char *text)
{
    if (!text || std::strlen(text) < 4 || !digits(text, 0, 4)) return refuse_year();
    if (blank_from(text, 4, 3)) {
        std::memcpy(text, PyTaxYearText(text), 8);
        return -1;
    }
    if (std::strlen(text) < 7 || text[4] != '/' || !digits(text, 5, 2)) return refuse_year();
    const int second = two_digits(text + 5);
    // The year before 00 is 99, so "1999/00" passes.
    const int first = second == 0 ? 99 : second - 1;
    return first == two_digits(text + 2) ? -1 : refuse_year();
}

// With reference year 2024, a date in 24 is of 2024 and one in 85 is of 1985. A reference in the
// 1900s keeps 19 even for a later year, so 99 against 1998 is 1999.
const char *PyCenturyDate(const char *reference_year, const char *date)
{
    static char out[16];
    if (!dated(reference_year, date)) return std::snprintf(out, sizeof out, "%s", date ? date : ""), out;
    const int c = two_digits(reference_year), r = two_digits(reference_year + 2), y = two_digits(date + 6);
    // A date of the reference year itself is of its century too.
    return with_century(out, sizeof out, date, y <= r || c == 19 ? c : c - 1);
}

// Takes the century that brings the date near the reference. Against 1998, year 05 is 93 behind,
// more than 20, and becomes 2005; against 2010, year 99 is 89 ahead, more than 80, and becomes
// 1999.
const char *PyCenturyDateWindow(const char *reference_year, const char *date)
{
    static char out[16];
    if (!dated(reference_year, date)) return std::snprintf(out, sizeof out, "%s", date ? date : ""), out;
    const int c = two_digits(reference_year), r = two_digits(reference_year + 2), y = two_digits(date + 6);
    int century;
    if (y > r) century = y - r > 80 ? c - 1 : c;
    else century = r - y > 20 ? c + 1 : c;
    return with_century(out, sizeof out, date, century);
}

// A leading S is split off as the marker, so "SAB" gives "AB" and "S". Otherwise the marker is a
// blank. marker may be null, or else needs 2 bytes.
void PySplitMarkedCode(const char *code, PystandRec *record, char *marker)
{
    const bool marked = code && code[0] == 'S';
    std::snprintf(record->element_code, sizeof record->element_code, marked ? "%.9s" : "%.10s",
                  code ? code + (marked ? 1 : 0) : "");
    if (marker) std::snprintf(marker, 2, "%s", marked ? "S" : " ");
}

// An empty start passes with any end, but a filled start with an empty end is refused. The
// comparison is by characters, so "10" comes before "9".
int PyCheckRange(const char *from, const char *to)
{
    const std::string f = fieldtext::trimmed(from ? from : ""), t = fieldtext::trimmed(to ? to : "");
    if (f.empty() || f <= t) return 0;
    fpopmsg("invalid_range", kNone);
    return 1;
}

// The answer is put in capitals in place, even when it is then refused.
int PyCheckYesNo(char *answer)
{
    if (answer && answer[0]) answer[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(answer[0])));
    if (answer && (answer[0] == 'Y' || answer[0] == 'N')) return 0;
    fpopmsg("invalid_yes_no", kNone);
    return 1;
}

int PyDateInTaxYear(const char *tax_year, const char *date)
{
    if (!date || fieldtext::trimmed(date).empty()) return 0;
    if (!tax_year || std::strlen(tax_year) < 4 || !digits(tax_year, 0, 4)) return 0;
    const int year = std::atoi(std::string(tax_year, 4).c_str());
    // The tax year runs from 6 April to 5 April: for 2024, from 6/4/2024 to 5/4/2025.
    int start = rt_dmy_to_day(6, 4, year), end = rt_dmy_to_day(5, 4, year + 1);
    const PypayrolRec &p = PyWorkArea()->payroll;
    const std::string code = fieldtext::trimmed(p.payroll_code, 2);
    const std::string year_text(tax_year, 4);
    char key[FILE_KEY_LEN + 1];
    PycaldrRec row;
    PycaldrRecKey1(key, code.c_str(), year_text.c_str(), "01");
    // The payroll's own calendar can only widen the range: an earlier start in period 01 or a
    // later end in the last period is taken, and a missing row leaves the date as it was.
    if (FileReadRow(TABLE_PYCALDR, 1, 'D', 1, key, 0, row) && row.start_day < start) start = row.start_day;
    char last[3];
    std::snprintf(last, sizeof last, "%02d", std::atoi(p.periods_in_year));
    PycaldrRecKey1(key, code.c_str(), year_text.c_str(), last);
    if (FileReadRow(TABLE_PYCALDR, 1, 'D', 1, key, 0, row) && row.end_day > end) end = row.end_day;
    FileClose(TABLE_PYCALDR, 1);
    const int day = datchk(date);
    // Both end days count as inside; a day of 0 or less is never in the year.
    return day > 0 && start <= day && day <= end ? 1 : 0;
}

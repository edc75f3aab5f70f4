// Years, periods and dates of the ledgers: four-digit years, the order of
// year-periods and dates, the day of the week, dates spelt out.
#include "general.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "defs.h"
#include "fieldtext.h"
#include "korel.h"

namespace {

using fieldtext::blank;

// "YYPP" -> "YYYYPP" for ordering.
void widen_year_period(char *out, int size, const char *yypp)
{
    char year[3];
    std::snprintf(year, sizeof year, "%.2s", yypp);
    // A value with no period part gets two spaces there, which sort before any digit. If
    // FourDigitYear turns 24 into 2024, "2403" becomes "202403".
    std::snprintf(out, size, "%4.4d%2s", FourDigitYear(std::atoi(year)), std::strlen(yypp) > 2 ? yypp + 2 : "");
}

} // namespace

extern "C" {

int FourDigitYear(int year)
{
    fixyear(&year);
    return year;
}

int CompareYearPeriods(const char *a, const char *b)
{
    // The two sides are not interchangeable: a blank a stays the empty string, while a blank b is
    // replaced by HighChar(6).
    char wa[16] = "", wb[16];
    if (!blank(a)) widen_year_period(wa, sizeof wa, a);
    if (blank(b)) std::snprintf(wb, sizeof wb, "%s", HighChar(6));
    else widen_year_period(wb, sizeof wb, b);
    return _scomp(wa, wb);
}

int CompareDates(const char *a, const char *b)
{
    const int da = datchk(a), db = datchk(b);
    return da < db ? -1 : da > db ? 1 : 0;
}

// Keeps two-digit years within 0 to 99 both ways: 99 and 1 give 0, while 0 and -1 are first raised
// by 100 and give 99. Without the loop, % would keep the minus sign.
int WrapAdd100(int a, int b)
{
    while (a + b < 0) a += 100;
    return (a + b) % 100;
}

int DayOfWeek(const char *date) { return (datchk(date) + getdyoffset() + 2) % 7; }

const char *YearPeriodKey(const char *yypp)
{
    // The result lives in this one static buffer, so the next call overwrites it.
    static char key[16];
    char year[3];
    std::snprintf(year, sizeof year, "%.2s", yypp);
    std::snprintf(key, sizeof key, "%.4d%-2.2s", FourDigitYear(std::atoi(year)),
                  std::strlen(yypp) > 2 ? yypp + 2 : "");
    return key;
}

void DateWithMonthName(char *out, const char *date)
{
    // The month is read at offset 3, so date needs at least three characters. Month 3 looks up
    // "mon_03", month 11 "mon_11".
    const int month = std::atoi(date + 3);
    char id[16];
    std::snprintf(id, sizeof id, month < 10 ? "mon_0%d" : "mon_%d", month);
    std::sprintf(out, "%-2.2s %s %2.2s", date, fmsg(id, 0), std::strlen(date) > 6 ? date + 6 : "");
}

void DateToYearFirst(char *out, const char *date)
{
    char month[3], day[3];
    std::snprintf(day, sizeof day, "%.2s", date);
    std::snprintf(month, sizeof month, "%.2s", std::strlen(date) > 3 ? date + 3 : "");
    const int year = FourDigitYear(std::strlen(date) > 6 ? std::atoi(date + 6) : 0);
    std::sprintf(out, "%4d%s%s", year, month, day);
}

} // extern "C"

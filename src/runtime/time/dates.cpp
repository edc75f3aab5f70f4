// Dates of the runtime as day numbers: day 1 is 01/01/1900 (RT_DAY_EPOCH_YEAR),
// 0 is a blank date and -1 an invalid one. Two-digit years are widened by a
// fixed window: 00-49 -> 2000-2049, 50-99 -> 1950-1999.
#include "korel.h"
#include "dblayout.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

// Text becomes a day number through rt_dmy_to_day, which holds the one test of day, month and
// year, and is written back from that number. datchk and valdat cut the text into its three parts
// and widen a short year before that test. days_from_civil and rt_day_to_dmy are inverses tied
// together by kEpoch, so a change to one needs the matching change in the other. The writers give
// an empty text for a day below 1, so only the number tells a blank date from an invalid one.
constexpr int kMaxYear = 9999;

// Days from 0001-03-01 style civil algorithm (proleptic Gregorian).
long days_from_civil(int y, int m, int d)
{
    // Years are counted from March, which puts the leap day last and frees the month offsets from
    // a leap test: January 1900 is month 10 of year 1899.
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    // (153 * n + 2) / 5 is the number of days before month n counted from March: 155 / 5 = 31 for
    // April, 308 / 5 = 61 for May.
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

// 1 January 1900 counts as 693901, so the offset is 693900 and that date becomes day 1.
const long kEpoch = days_from_civil(RT_DAY_EPOCH_YEAR, 1, 1) - 1;

std::string_view trimmed(const char *text)
{
    std::string_view s = text ? std::string_view(text) : std::string_view();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool all_digits(std::string_view s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit((unsigned char)c)) return false;
    return true;
}

// The copy supplies the terminator atoi needs, since a view into a longer text has none at its
// end.
int to_int(std::string_view s) { return std::atoi(std::string(s).c_str()); }

// Four digits are taken as written: 24 becomes 2024, but 0024 stays 24 and rt_dmy_to_day refuses
// it.
int widen_year(std::string_view digits)
{
    int y = to_int(digits);
    if (digits.size() <= 2) fixyear(&y);
    return y;
}

// "dd<sep>mm<sep>yy[yy]" with the given separators; day and month of one or
// two digits when lenient, exactly two otherwise.
int parse_separated(std::string_view s, const char *separators, bool lenient)
{
    size_t p1 = s.find_first_of(separators);
    if (p1 == std::string_view::npos) return -1;
    size_t p2 = s.find_first_of(separators, p1 + 1);
    // Both separators must be the same character, so 1/2.24 fails; a third separator lands in the
    // year and fails the digit test.
    if (p2 == std::string_view::npos || s[p2] != s[p1]) return -1;
    std::string_view d = s.substr(0, p1), m = s.substr(p1 + 1, p2 - p1 - 1), y = s.substr(p2 + 1);
    if (!all_digits(d) || !all_digits(m) || !all_digits(y)) return -1;
    size_t min_dm = lenient ? 1 : 2;
    if (d.size() < min_dm || d.size() > 2 || m.size() < min_dm || m.size() > 2) return -1;
    if (y.size() != 2 && y.size() != 4) return -1;
    return rt_dmy_to_day(to_int(d), to_int(m), widen_year(y));
}

void fixed_clock(std::tm &now)
{
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
}

}  // namespace

extern "C" {

int rt_dmy_to_day(int d, int m, int y)
{
    if (y < RT_DAY_EPOCH_YEAR || y > kMaxYear || m < 1 || m > 12) return -1;
    // The month is already known to be 1 to 12 when its length is asked for.
    if (d < 1 || d > rt_days_in_month(m, y)) return -1;
    return int(days_from_civil(y, m, d) - kEpoch);
}

void rt_day_to_dmy(int day, int *d, int *m, int *y)
{
    // Inverse of days_from_civil, which counts from 0000-03-01.
    long z = long(day) + kEpoch;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    // The quotients take out the leap days before the division by 365. Day 1 has doe 109513:
    // (109513 - 75 + 2 - 0) / 365 = 299, which with era 4 is 1899, and January adds the last year.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    int dd = int(doy - (153 * mp + 2) / 5 + 1);
    int mm = int(mp < 10 ? mp + 3 : mp - 9);
    int yy = int(yoe + era * 400) + (mm <= 2);
    if (d) *d = dd;
    if (m) *m = mm;
    if (y) *y = yy;
}

// Changes the year in place and returns it; a year outside 0-99 is left alone, so a second call
// changes nothing.
int fixyear(int *year)
{
    if (!year) return 0;
    if (*year >= 0 && *year < 50) *year += 2000;
    else if (*year >= 50 && *year < 100) *year += 1900;
    return *year;
}

int datchk(const char *text)
{
    std::string_view s = trimmed(text);
    if (s.empty()) return 0;
    return parse_separated(s, "/", false);
}

int valdat(const char *text)
{
    std::string_view s = trimmed(text);
    if (s.empty()) return 0;
    if (all_digits(s)) {
        if (s.size() != 6 && s.size() != 8) return -1;
        return rt_dmy_to_day(to_int(s.substr(0, 2)), to_int(s.substr(2, 2)), widen_year(s.substr(4)));
    }
    return parse_separated(s, "/.-", true);
}

// Needs 9 bytes at out. The century is dropped, so a date of 1949 read back by valdat becomes
// 2049.
char *datconv(char *out, int day)
{
    if (!out) return out;
    if (day < 1) {
        out[0] = '\0';
        return out;
    }
    int d, m, y;
    rt_day_to_dmy(day, &d, &m, &y);
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", d, m, y % 100);
    std::memcpy(out, text, 9);
    out[8] = '\0';
    return out;
}

char *datform(char *out, int day) { return datconv(out, day); }

char *numdat(char *out, int day, const char *picture)
{
    if (!out) return out;
    out[0] = '\0';
    if (day < 1) return out;
    const char *pic = picture && *picture ? picture : "/222E";
    char sep = pic[0];
    int width[3] = {2, 2, 2};
    // Stops at the first character that is no digit, the terminator included, so a short picture
    // keeps width 2 for the rest.
    for (int i = 0; i < 3; i++)
        if (std::isdigit((unsigned char)pic[1 + i])) width[i] = pic[1 + i] - '0';
        else break;
    char order = char(std::toupper((unsigned char)(std::strlen(pic) > 4 ? pic[4] : 'E')));
    int d, m, y;
    rt_day_to_dmy(day, &d, &m, &y);
    int fields[3];
    if (order == 'A') { fields[0] = m; fields[1] = d; fields[2] = y; }
    else if (order == 'J') { fields[0] = y; fields[1] = m; fields[2] = d; }
    else { fields[0] = d; fields[1] = m; fields[2] = y; }
    char part[3][8];
    for (int i = 0; i < 3; i++) {
        // Widths belong to output positions, not to day, month or year: "-422J" writes day 1 as
        // 1900-01-01. Only width 2 cuts the year; the others are minimum widths.
        int w = width[i] < 1 ? 2 : width[i] > 4 ? 4 : width[i];
        int v = fields[i];
        if (w == 2 && v >= 100) v %= 100;
        std::snprintf(part[i], sizeof part[i], "%0*d", w, v);
    }
    std::sprintf(out, "%s%c%s%c%s", part[0], sep, part[1], sep, part[2]);
    return out;
}

int fmtdat(char *out, const char *text)
{
    int day = valdat(text);
    if (out) {
        if (day > 0) datconv(out, day);
        else out[0] = '\0';
    }
    return day;
}

int rt_today(void)
{
    // A value that valdat finds blank or invalid falls through to the local clock.
    if (const char *fixed = std::getenv("ORDFEED_DATE"); fixed && *fixed) {
        int day = valdat(fixed);
        if (day > 0) return day;
    }
    std::tm now{};
    fixed_clock(now);
    return rt_dmy_to_day(now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
}

// Day 1 (01/01/1900) was a Monday: (1 + 5 + 2) % 7 == 1.
int getdyoffset(void) { return 5; }

}  // extern "C"

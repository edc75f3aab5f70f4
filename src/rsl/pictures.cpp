// The picture formatters of `using': numbers, dates, times and durations.
// Each writes a text no longer than its picture into the caller's buffer
// (picture length plus one bytes). Number pictures are written with the
// national decimal and thousands characters of the runtime's number format,
// or, with the format override on (system key RWOVERRIDE "YES"), with "."
// and "," whatever the format; the result shows the national characters.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "korel.h"
#include "rsleval.h"

namespace {

// Read by number_marks alone, per thread: it changes how a picture is read, while the characters
// shown stay those of the number format.
thread_local bool t_override = false;

// The decimal and thousands characters: as the picture writes them, and as
// the result shows them.
struct NumberMarks {
    char decimal, thousands;       // in the picture
    char show_decimal, show_thousands;
};

NumberMarks number_marks()
{
    char decimal = '.', thousands = 0;
    rt_number_format(&decimal, &thousands);
    // The thousands character must differ from the decimal one, so a decimal "," gives "." and
    // anything else gives ",".
    if (!thousands) thousands = decimal == ',' ? '.' : ',';
    // With "," as the format's decimal and "." as its thousands character, 1234.5 in the picture
    // "#,###.##" comes out as "1.234,50".
    if (t_override) return NumberMarks{'.', ',', decimal, thousands};
    return NumberMarks{decimal, thousands, decimal, thousands};
}

void stars(char *out, const char *picture)
{
    const size_t n = std::strlen(picture);
    std::memset(out, '*', n);
    out[n] = '\0';
}

// c is tested first because strchr also finds a string's terminating zero. A ")" is left out,
// since fmt_numeric gives it a branch of its own.
bool is_digit_position(char c) { return c && std::strchr("*&#<$-+(", c); }

// The digits of |value| x 10^decimals, rounded, at least decimals long.
std::string fmt_digits(double value, int decimals)
{
    char text[400];
    // The sign is dropped here and left to fmt_numeric. 12.346 with 2 decimals is scaled to 1234.6
    // and gives "1235".
    std::snprintf(text, sizeof text, "%.0f", std::fabs(value) * std::pow(10.0, decimals));
    std::string d = text;
    // 0.05 with 2 decimals prints as "5" and is padded to "05", so fmt_numeric can cut off the
    // fraction without running past the front.
    if ((int)d.size() < decimals) d.insert(0, (size_t)decimals - d.size(), '0');
    return d;
}

// Runs of one letter, at most `longest' long.
size_t run_of(const char *p, char letter, size_t longest)
{
    size_t n = 0;
    while (p[n] == letter && n < longest) n++;
    return n;
}

} // namespace

void fmt_set_override(int on) { t_override = on != 0; }

// Returns 1 also when the result is stars. The picture is walked from the right, so digits are
// placed from the last one on and the text grows backwards until the final loop turns it round.
// With negative decimals the picture's own fraction sets the rounding.
int fmt_numeric(char *out, const char *picture, double value, int decimals)
{
    const NumberMarks marks_of = number_marks();
    const char kDecimal = marks_of.decimal, kThousands = marks_of.thousands;
    const size_t plen = std::strlen(picture);
    int marks = 0, fraction = 0;
    for (size_t i = 0; i < plen; i++) {
        if (picture[i] == kDecimal) marks++;
        else if (marks == 1 && std::strchr("*&#<$-+", picture[i])) fraction++;
    }
    if (marks > 1) {
        stars(out, picture);
        return 1;
    }
    const bool negative = value < 0;
    if (decimals < 0) decimals = fraction;
    std::string digits;
    if (decimals >= fraction) {
        digits = fmt_digits(value, fraction);
    } else {
        // Fewer decimals than the picture has places leave blanks at the end: 1.5 with 1 decimal
        // and two places becomes "15 ", split into "1" and "5 ".
        digits = fmt_digits(value, decimals);
        digits.append((size_t)(fraction - decimals), ' ');
    }
    std::string integer = digits.substr(0, digits.size() - (size_t)fraction);
    const std::string fraction_digits = digits.substr(digits.size() - (size_t)fraction);
    size_t lead = 0;
    while (lead < integer.size() && integer[lead] == '0') lead++;
    integer.erase(0, lead);   // a zero value has no integer digits

    std::string written;   // backwards
    std::string queue;     // floating symbols in the order met, not yet placed
    std::string joined;    // every symbol that has joined: each joins once
    char fill = ' ';
    bool no_fill = false;
    bool in_fraction = marks == 1;
    long next_int = (long)integer.size() - 1, next_frac = (long)fraction_digits.size() - 1;
    // Fills a position that has no digit left. The oldest waiting symbol goes first, which puts it
    // right beside the digits: -5 in "---&" gives "  -5". A "-" or "(" of a value that is not
    // negative takes the fill instead, and a "<" leaves the fill out, so the text can be shorter
    // than the picture.
    auto empty_position = [&]() {
        if (!queue.empty()) {
            const char s = queue[0];
            queue.erase(0, 1);
            switch (s) {
            case '$': written += '$'; break;
            case '-': if (negative) written += '-'; else if (!no_fill) written += fill; break;
            case '+': written += negative ? '-' : '+'; break;
            case '(': if (negative) written += '('; else if (!no_fill) written += fill; break;
            default: break;
            }
            return;
        }
        if (!no_fill) written += fill;
    };
    for (long i = (long)plen - 1; i >= 0; i--) {
        const char c = picture[i];
        if (c == kDecimal) {
            written += decimals == 0 ? ' ' : marks_of.show_decimal;
            in_fraction = false;
        } else if (c == kThousands) {
            // A separator with no digit to its left counts as an empty position: 12 in "#,###"
            // shows blanks and no stray comma.
            if (in_fraction || next_int >= 0) written += marks_of.show_thousands;
            else empty_position();
        } else if (c == ')') {
            if (negative) written += ')';
            else empty_position();
        } else if (is_digit_position(c)) {
            no_fill = c == '<';
            fill = c == '&' ? '0' : c == '*' ? '*' : ' ';
            // A symbol waits in the queue while digits remain, so its positions can hold digits
            // too: 123 in "$$$&" gives "$123".
            if ((c == '$' || c == '-' || c == '+' || c == '(') && joined.find(c) == std::string::npos) {
                queue += c;
                joined += c;
            }
            if (in_fraction) {
                written += next_frac >= 0 ? fraction_digits[(size_t)next_frac--] : ' ';
            } else if (next_int >= 0) {
                written += integer[(size_t)next_int--];
            } else {
                empty_position();
            }
        } else {
            written += c;
        }
    }
    // Something left over means that the value does not fit. A waiting "-" counts even for a
    // positive value, so "---&" holds at most three digits.
    if (next_int >= 0 || !queue.empty()) {
        stars(out, picture);
        return 1;
    }
    for (size_t i = 0; i < written.size(); i++) out[i] = written[written.size() - 1 - i];
    out[written.size()] = '\0';
    return 1;
}

int fmt_date(char *out, const char *picture, int32_t day)
{
    static const char kDays[] = "SunMonTueWedThuFriSatSun";
    static const char kMonths[] = "???JanFebMarAprMayJunJulAugSepOctNovDec";
    // A refused day returns 0 and leaves the buffer as it was, with no stars.
    if (day < 1) return 0;
    int d = 0, m = 0, y = 0;
    rt_day_to_dmy(day, &d, &m, &y);
    if (m < 1 || m > 12) return 0;
    const int dow = day % 7;   // day 1, 01/01/1900, was a Monday
    std::string text;
    char part[16];
    for (const char *p = picture; *p;) {
        size_t n = 0;
        if (*p == 'd') {
            // A run is cut at the longest form and the rest starts anew: "dddd" gives the weekday
            // name and a plain "d". A single letter stands for itself.
            n = run_of(p, 'd', 3);
            if (n == 1) text += 'd';
            else if (n == 2) { std::snprintf(part, sizeof part, "%02d", d); text += part; }
            else text.append(kDays + 3 * dow, 3);
        } else if (*p == 'm') {
            n = run_of(p, 'm', 3);
            if (n == 1) text += 'm';
            else if (n == 2) { std::snprintf(part, sizeof part, "%02d", m); text += part; }
            else text.append(kMonths + 3 * m, 3);
        } else if (*p == 'y') {
            n = run_of(p, 'y', 4);
            std::snprintf(part, sizeof part, "%02d", y % 100);
            if (n == 1) text += 'y';
            else if (n == 2) text += part;
            else if (n == 3) { text += part; text += 'y'; }
            else { std::snprintf(part, sizeof part, "%.4d", y); text += part; }
        } else {
            n = 1;
            text += *p;
        }
        p += n;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

int fmt_time(char *out, const char *picture, int32_t seconds)
{
    // 86399 is 23:59:59; a value outside one day returns 0 with the buffer untouched.
    if (seconds < 0 || seconds > 86399) return 0;
    const int part[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    std::string text;
    char two[8];
    for (const char *p = picture; *p;) {
        const char *at = std::strchr("HMS", *p);
        if (*p && at && p[1] == *p) {
            std::snprintf(two, sizeof two, "%02d", part[at - "HMS"]);
            text += two;
            p += 2;
        } else {
            text += *p++;
        }
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

int fmt_duration(char *out, const char *picture, int32_t seconds)
{
    static const char kLetters[] = "DHMS";
    static const size_t kLongest[] = {5, 7, 8, 10};
    const bool negative = seconds < 0;
    // Widened before the sign is turned, because the smallest int32_t has no positive counterpart
    // in 32 bits.
    const long long total = negative ? -(long long)seconds : seconds;
    long long amount[4] = {total / 86400, total / 3600 % 24, total / 60 % 60, total % 60};
    bool has[4] = {};
    for (const char *p = picture; *p; p++)
        if (const char *at = std::strchr(kLetters, *p)) has[at - kLetters] = true;
    // A unit the picture lacks is carried into the next smaller one, largest first so that it can
    // pass on further: 90061 seconds show 25 in "HHH" and 1501 in "MMMM". What lies below the
    // smallest unit shown is dropped.
    if (!has[0]) { amount[1] += amount[0] * 24; amount[0] = 0; }
    if (!has[1]) { amount[2] += amount[1] * 60; amount[1] = 0; }
    if (!has[2]) { amount[3] += amount[2] * 60; amount[2] = 0; }

    std::string text;
    bool sign_shown = !negative;
    for (const char *p = picture; *p;) {
        const char *at = *p ? std::strchr(kLetters, *p) : nullptr;
        if (!at) {
            text += *p++;
            continue;
        }
        const int which = (int)(at - kLetters);
        const size_t n = run_of(p, *p, kLongest[which]);
        const long long number = amount[which];
        long long limit = 1;
        for (size_t i = 0; i < n; i++) limit *= 10;
        if (number >= limit) {
            stars(out, picture);
            return 1;
        }
        std::string field = std::to_string(number);
        const size_t blanks = n - field.size();
        field.insert(0, blanks, ' ');
        // The sign takes the last blank before the first number that is not zero and has one to
        // spare: -90 in "MM:SS" gives "-1:30".
        if (!sign_shown && blanks > 0 && number != 0) {
            field[blanks - 1] = '-';
            sign_shown = true;
        }
        text += field;
        p += n;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

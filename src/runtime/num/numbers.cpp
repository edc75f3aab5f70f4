// Numbers: the one rounding rule of the system, number texts and their checks.
//
// Rounding works on the decimal value of the double taken to 15 significant
// digits, so binary noise (1.005 held as 1.00499999...) never decides a half.
#include "korel.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSignificant = 15;

char g_decimal = 0;   // 0: not yet read from the environment
char g_thousands = 0;

void load_number_format()
{
    if (g_decimal) return;
    g_decimal = '.';
    g_thousands = 0;
    if (const char *f = std::getenv("ORDFEED_NUMFMT"); f && *f) {
        g_decimal = f[0];
        g_thousands = f[1] && f[1] != g_decimal ? f[1] : 0;
    }
}

// Decimal rounding of the 15-digit form of value at 10^-decimals.
double round_decimal_by_text(double value, int decimals)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.*e", kSignificant - 1, std::fabs(value));
    // text: d.dddddddddddddde[+-]xx
    char digits[kSignificant + 2];
    int nd = 0;
    for (const char *p = text; *p && *p != 'e'; p++)
        if (std::isdigit((unsigned char)*p)) digits[nd++] = *p;
    int exponent = std::atoi(std::strchr(text, 'e') + 1);
    int keep = exponent + decimals + 1;   // digits at weight >= 10^-decimals
    if (keep < 0) return 0.0;
    if (keep < nd) {
        bool up = digits[keep] >= '5';
        nd = keep;
        for (int i = nd - 1; up && i >= 0; i--) {
            if (digits[i] == '9') digits[i] = '0';
            else { digits[i]++; up = false; }
        }
        if (up) {  // 9.99 -> 10.0: one more leading digit
            std::memmove(digits + 1, digits, size_t(nd));
            digits[0] = '1';
            nd++;
            exponent++;
        }
        if (nd == 0) return 0.0;
    }
    digits[nd] = '\0';
    char rebuilt[64];
    std::snprintf(rebuilt, sizeof rebuilt, "%s0.%se%d", value < 0 ? "-" : "", digits, exponent + 1);
    double r = std::strtod(rebuilt, nullptr);
    return r == 0.0 ? 0.0 : r;  // no negative zero
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The same rounding without texts, for the usual case: a value of at most
// 15 digits at the weights kept, whose fraction there is clearly on one side
// of a half. The 15-digit form differs from the value by at most 5e-15 of
// it, so only a fraction that close to a half needs the digits themselves.
// The rounded integer and the power of ten are exact doubles, so their
// quotient is the double nearest the decimal result, as strtod gives it.
double round_decimal(double value, int decimals)
{
    if (decimals < 0) return round_decimal_by_text(value, decimals);
    const double scaled = std::fabs(value) * kPowersOfTen[decimals];
    if (!(scaled < 1e15)) return round_decimal_by_text(value, decimals);
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) <= scaled * 1e-14 + 1e-300) return round_decimal_by_text(value, decimals);
    const double rounded = fraction > 0.5 ? whole + 1 : whole;
    if (rounded == 0.0) return 0.0;  // no negative zero
    const double r = rounded / kPowersOfTen[decimals];
    return value < 0 ? -r : r;
}

bool is_blank(const char *text)
{
    for (const char *p = text; p && *p; p++)
        if (*p != ' ' && *p != '\t') return false;
    return true;
}

// Parses [blanks][sign]digits[.digits][blanks]; counts the decimals that are
// not trailing zeros. false when it is not a number.
bool parse_number(const char *text, double *value, int *decimals_used)
{
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    const char *start = p;
    if (*p == '+' || *p == '-') p++;
    int int_digits = 0, frac_digits = 0, significant_frac = 0;
    while (std::isdigit((unsigned char)*p)) { p++; int_digits++; }
    if (*p == '.') {
        p++;
        while (std::isdigit((unsigned char)*p)) {
            frac_digits++;
            if (*p != '0') significant_frac = frac_digits;
            p++;
        }
    }
    const char *end = p;
    while (*p == ' ' || *p == '\t') p++;
    if (*p || int_digits + frac_digits == 0) return false;
    *value = std::strtod(std::string(start, size_t(end - start)).c_str(), nullptr);
    *decimals_used = significant_frac;
    return true;
}

}  // namespace

extern "C" {

double voskround(double value, int decimals)
{
    if (!std::isfinite(value) || value == 0.0) return value == 0.0 ? 0.0 : value;
    if (decimals > 15) decimals = 15;
    if (decimals < -15) decimals = -15;
    return round_decimal(value, decimals);
}

int numchk(const char *text, double *value, int decimals)
{
    double v = 0.0;
    int used = 0;
    int status = NOERROR;
    if (!is_blank(text)) {
        if (!parse_number(text, &v, &used) || (decimals >= 0 && used > decimals)) {
            v = 0.0;
            status = ERROR;
        }
    }
    if (value) *value = v;
    Seterrcode(status);
    return status;
}

const char *numval(const char *text, double *value)
{
    double v = 0.0;
    int used = 0;
    if (!is_blank(text) && !parse_number(text, &v, &used)) {
        if (value) *value = 0.0;
        return fmsg("not_a_number", text ? text : "", 0);
    }
    if (value) *value = v;
    return nullptr;
}

char *encnum(char *out, double value)
{
    if (!out) return out;
    std::snprintf(out, 32, "%.9f", voskround(value, 9));
    if (char *point = std::strchr(out, '.')) {
        char *last = out + std::strlen(out) - 1;
        while (last > point && *last == '0') *last-- = '\0';
        if (last == point) *last = '\0';
    }
    if (std::strcmp(out, "-0") == 0) std::strcpy(out, "0");
    return out;
}

void rt_set_number_format(char decimal, char thousands)
{
    g_decimal = decimal ? decimal : '.';
    g_thousands = thousands != g_decimal ? thousands : 0;
}

void rt_number_format(char *decimal, char *thousands)
{
    load_number_format();
    *decimal = g_decimal;
    *thousands = g_thousands;
}

char *locnfmt(char *text)
{
    if (!text) return text;
    load_number_format();
    size_t len = std::strlen(text);
    size_t lead = 0;
    while (lead < len && text[lead] == ' ') lead++;
    size_t end = len;
    while (end > lead && text[end - 1] == ' ') end--;
    std::string body(text + lead, end - lead);

    size_t digits_from = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
    size_t point = body.find('.');
    size_t int_end = point == std::string::npos ? body.size() : point;
    for (size_t i = digits_from; i < int_end; i++)
        if (!std::isdigit((unsigned char)body[i])) return text;  // not a plain number text

    std::string formatted = body.substr(0, digits_from);
    size_t int_len = int_end - digits_from;
    size_t separators = g_thousands && int_len > 3 ? (int_len - 1) / 3 : 0;
    if (separators > lead) separators = 0;  // no room: leave the digits ungrouped
    for (size_t i = 0; i < int_len; i++) {
        if (separators && i > 0 && (int_len - i) % 3 == 0) formatted += g_thousands;
        formatted += body[digits_from + i];
    }
    if (point != std::string::npos) {
        formatted += g_decimal;
        formatted += body.substr(point + 1);
    }
    // Right-justified in the room the leading blanks and the old text took.
    size_t width = end;
    std::string result(width - formatted.size(), ' ');
    result += formatted;
    std::memcpy(text, result.data(), result.size());
    return text;
}

int d_compare(double a, double b, int decimals)
{
    double x = voskround(a, decimals), y = voskround(b, decimals);
    return x < y ? -1 : x > y ? 1 : 0;
}

}  // extern "C"

// Rounding, division and signed display of payroll amounts. Every result goes
// through its decimal text, so that it is exactly the value the text shows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "payroll.h"

namespace {

constexpr double kTiny = 1e-8;
// More places than a double holds say nothing; fewer than none mean none.
constexpr int kMaxDecimals = 15;

int places(int decimals) { return decimals < 0 ? 0 : (decimals > kMaxDecimals ? kMaxDecimals : decimals); }

double through_text(double value, int decimals)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", places(decimals), value);
    double read = std::atof(text);
    // A minus zero is shown and kept as a plain zero.
    if (read == 0.0) read = 0.0;
    return read;
}

}  // namespace

double PyRoundHalf(int flag, double value, int decimals)
{
    const bool up = (flag == 0 && value >= 0) || (flag == 1 && value < 0);
    return through_text(up ? value + kTiny : value - kTiny, decimals);
}

double PyRoundDirected(int flag, double value, int decimals)
{
    double half = 5;
    for (int i = 0; i <= places(decimals); ++i) half *= 0.1;
    const bool down = (value >= 0 && flag != 0) || (value < 0 && flag == 0);
    return through_text(down ? value - half + kTiny : value + half - kTiny, decimals);
}

double PyDivide(double a, double b)
{
    if (b > -kTiny && b <= kTiny) {
        fpopmsg("division_by_0");
        return 0;
    }
    return a / b;
}

void PyFormatSigned(const char *type, char *text, int size, double value, const char *format)
{
    if (!text || size <= 0) return;
    if (!type || std::strcmp(type, "D") != 0) {
        std::snprintf(text, size, format, value);
        return;
    }
    if (value > kTiny) {
        char shown[400];
        std::snprintf(shown, sizeof shown, format, value);
        const char *digits = shown + std::strspn(shown, " ");
        std::snprintf(text, size, "+%s", digits);
    } else if (value >= -kTiny) {
        std::snprintf(text, size, format, 0.0);
    } else {
        std::snprintf(text, size, format, -value);
    }
}

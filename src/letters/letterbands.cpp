// The amount bands of the letter runs, read from their system keys.
#include <cmath>
#include <cstring>
#include <string>

#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "letterbands.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"

namespace {

// The end of a message's or a log line's text arguments.
constexpr const char *kEnd = nullptr;

// One number of a range: its digits without the thousands' full stops; false
// when a full stop is not followed by exactly three digits.
bool number_text(const std::string &part, std::string &out)
{
    out.clear();
    const std::string t = fieldtext::trimmed(part.c_str());
    if (t.empty()) return false;
    int after_stop = -1;  // digits since the last full stop, -1 before the first
    for (char ch : t) {
        if (ch == '.') {
            if (after_stop >= 0 && after_stop != 3) return false;
            after_stop = 0;
            continue;
        }
        if (after_stop >= 0) ++after_stop;
        out += ch;
    }
    return after_stop < 0 || after_stop == 3;
}

double g_bands[LETTER_BANDS + 1];

void forget_bands() { std::memset(g_bands, 0, sizeof g_bands); }
const int registered = RegisterRunState(forget_bands);

} // namespace

extern "C" {

int ParseAmountRange(const char *text, double *from, double *to)
{
    const std::string t = text ? text : "";
    const size_t at = t.find(" to ");
    if (at == std::string::npos) return -1;
    std::string a, b;
    if (!number_text(t.substr(0, at), a) || !number_text(t.substr(at + 4), b)) return -1;
    double low = 0, high = 0;
    int status = numchk(a.c_str(), &low, -1);
    if (status != NOERROR) return status;
    status = numchk(b.c_str(), &high, -1);
    if (status != NOERROR) return status;
    low = std::round(low);
    high = std::round(high);
    if (low > high || low < 0 || high < 0) return -1;
    if (from) *from = low;
    if (to) *to = high;
    return 0;
}

const double *CmBreakTable(void)
{
    (void)registered;
    if (g_bands[0] != 0) return g_bands;
    const AppContextScope context("cm", "letter_bands");
    double previous_to = 0;
    for (int band = 1; band <= LETTER_BANDS; ++band) {
        const std::string key = fieldtext::printed("CMBREAK%02d", band);
        char value[32] = "";
        if (!ReadSysKey(key.c_str(), value)) {
            aborterr(fmsg("syskey_not_found", key.c_str(), kEnd));
            return g_bands;
        }
        double from = 0, to = 0;
        // Band 2 may overlap band 1; from the third on a band starts at or
        // after the end of the one before.
        if (ParseAmountRange(fieldtext::trimmed(value).c_str(), &from, &to) != 0 ||
            (band >= 3 && from < previous_to)) {
            aborterr(fmsg("invalid_syskey", key.c_str(), kEnd));
            return g_bands;
        }
        g_bands[band - 1] = to;
        previous_to = to;
    }
    g_bands[LETTER_BANDS] = 0;
    return g_bands;
}

} // extern "C"

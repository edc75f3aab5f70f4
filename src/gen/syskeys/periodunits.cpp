// Texts of the period-unit codes.
#include "periodunits.h"

#include <cstdio>
#include <cstring>

#include "korel.h"

namespace {

// "002" passes, also with trailing blanks; "005", "0021", null and shorter texts do not.
bool is_unit_code(const char *code)
{
    if (!code || std::strlen(code) < 3) return false;
    for (const char *p = code + 3; *p; ++p)
        if (*p != ' ') return false;
    return code[0] == '0' && code[1] == '0' && code[2] >= '0' && code[2] <= '4';
}

} // namespace

extern "C" char *PeriodUnitText(const char *code)
{
    // The static buffer is overwritten by the next call; an invalid code returns it empty.
    static char text[PERIOD_UNIT_TEXT_SIZE];
    text[0] = '\0';
    if (!is_unit_code(code)) return text;
    char id[32];
    std::snprintf(id, sizeof id, "period_unit_%.3s", code);
    std::snprintf(text, sizeof text, "%s", fmsg(id, 0));
    return text;
}

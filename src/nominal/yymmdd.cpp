// Dates between the files' "yymmdd" and the screens' "dd/mm/yy".
#include "nlutils.h"

#include <cstdio>
#include <string>

namespace {

char date_from[9], date_to[7];

// The text padded with blanks to at least width characters.
std::string printed_field(const char *text, size_t width)
{
    std::string t = text ? text : "";
    if (t.size() < width) t.append(width - t.size(), ' ');
    return t;
}

}  // namespace

extern "C" {

const char *DateFromYymmdd(const char *text)
{
    const std::string t = printed_field(text, 6);
    std::snprintf(date_from, sizeof date_from, "%2.2s/%2.2s/%2.2s", t.c_str() + 4, t.c_str() + 2, t.c_str());
    return date_from;
}

const char *DateToYymmdd(const char *text)
{
    const std::string t = printed_field(text, 8);
    std::snprintf(date_to, sizeof date_to, "%2.2s%2.2s%2.2s", t.c_str() + 6, t.c_str() + 3, t.c_str());
    return date_to;
}

}  // extern "C"

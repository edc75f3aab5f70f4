// Fixed-width text fields: blank-padded and not always terminated.
#ifndef GEN_FIELDTEXT_H
#define GEN_FIELDTEXT_H

#include <cstring>
#include <string>

namespace fieldtext {

// The field without its trailing blanks, read to at most width bytes; NULL is "".
inline std::string trimmed(const char *text, size_t width = std::string::npos)
{
    std::string s(text ? text : "", text ? strnlen(text, width) : 0);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Nothing but blanks; NULL counts as blank.
inline bool blank(const char *text)
{
    for (; text && *text; ++text)
        if (*text != ' ') return false;
    return true;
}

} // namespace fieldtext

#endif

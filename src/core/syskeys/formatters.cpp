// Small formatters of numbers, characters and codes. Results live in rings of
// 20 static buffers so one message or print line can take many of them.
#include "general.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "textring.h"

namespace {

TextRing<21> fixed_texts;
TextRing<21> int_texts;
TextRing<2> char_texts;

// text without the character drop, as much as fits out (size N).
template <std::size_t N>
char *without(const char *text, char drop, char (&out)[N])
{
    std::size_t n = 0;
    for (const char *c = text ? text : ""; *c && n + 1 < N; ++c)
        if (*c != drop) out[n++] = *c;
    out[n] = '\0';
    return out;
}

} // namespace

extern "C" {

char *FormatFixed(double value, int width, int decimals)
{
    char *out = fixed_texts.next();
    char format[32];
    std::snprintf(format, sizeof format, "%%%d.%df", width, decimals);
    std::snprintf(out, sizeof fixed_texts.buffers[0], format, value);
    return out;
}

char *FormatInt(int value, int width)
{
    char *out = int_texts.next();
    char format[32];
    std::snprintf(format, sizeof format, "%%%dd", width);
    std::snprintf(out, sizeof int_texts.buffers[0], format, value);
    return out;
}

char *CharToString(char c)
{
    char *out = char_texts.next();
    out[0] = c;
    out[1] = '\0';
    return out;
}

char *StripHyphens(const char *text)
{
    static char out[100];
    return without(text, '-', out);
}

char *RemoveSpaces(const char *text)
{
    static char out[32];
    return without(text, ' ', out);
}

int SplitAtChar(const char *text, char *first, char *second, char separator)
{
    first[0] = second[0] = '\0';
    const char *sep = std::strchr(text, separator);
    if (!sep || separator == '\0') {
        std::strcpy(first, text);
        return 0;
    }
    std::memcpy(first, text, std::size_t(sep - text));
    first[sep - text] = '\0';
    std::strcpy(second, std::strrchr(text, separator) + 1);
    return -1;
}

const char *SavedCode(const char *code, int mode)
{
    static char pending[4];
    static char current[4];
    if (mode == 0) std::snprintf(pending, sizeof pending, "%.3s", code ? code : "");
    else if (mode == 1) std::memcpy(current, pending, sizeof current);
    return current;
}

} // extern "C"

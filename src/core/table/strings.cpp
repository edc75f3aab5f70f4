// Allocation that ends the run when memory runs out, trimmed copies and
// fixed-width parts of keys.
#include "generic.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "textring.h"

namespace {

using fieldtext::blank;

} // namespace

extern "C" {

// ---- memory and strings ----

void *SafeAlloc(int count, int size, const char *tag)
{
    // A count below 1 gives size bytes that are not cleared, while a count of 1 or more gives
    // zeroed memory. A size of 0 becomes 1, since an allocation of nothing may return null and
    // would pass for lack of memory. A negative size ends the run.
    void *block = nullptr;
    if (size >= 0) {
        block = count < 1 ? std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1)
                          : std::calloc(static_cast<std::size_t>(count), static_cast<std::size_t>(size > 0 ? size : 1));
    }
    if (block == nullptr) aborterr(fmsg("out_of_memory", tag ? tag : ""));
    return block;
}

char *StrCopyTrim(char *dest, const char *src)
{
    std::size_t n = std::strlen(src);
    while (n > 0 && src[n - 1] == ' ') n--;
    // The regions may overlap, so a text can be trimmed in place.
    std::memmove(dest, src, n);
    dest[n] = '\0';
    return dest;
}

char *StrCopyLeftTrim(char *dest, const char *src)
{
    while (*src == ' ') src++;
    std::memmove(dest, src, std::strlen(src) + 1);
    return dest;
}

// Blanks in the source are dropped before grouping, so "12 345678 9" becomes "1234 5678 9". The
// result can be longer than the source, and dest must have room for the added blanks.
char *GroupByFour(char *dest, const char *src)
{
    std::string out;
    int taken = 0;
    for (; *src; src++) {
        if (*src == ' ') continue;
        if (taken > 0 && taken % 4 == 0) out += ' ';
        out += *src;
        taken++;
    }
    std::memcpy(dest, out.c_str(), out.size() + 1);
    return dest;
}

int NotHelpMarker(const char *text) { return std::strncmp(text ? text : "", "%%", 2) != 0 ? 1 : 0; }

// With append set "orders" gives "ordersa", otherwise the last character is replaced and gives
// "ordera". The result is at most 18 characters and lasts until the next call, which reuses the
// buffer.
char *AuditTableName(const char *name, int append)
{
    constexpr std::size_t kMax = 18;
    static char buffer[kMax + 1];
    std::size_t n = strnlen(name, 512);
    while (n > 0 && name[n - 1] == ' ') n--;
    if (append) {
        if (n > kMax - 1) n = kMax - 1;
        std::memcpy(buffer, name, n);
        buffer[n++] = 'a';
    } else {
        if (n > kMax) n = kMax;
        if (n == 0) n = 1;  // an empty name gives just the mark
        std::memcpy(buffer, name, n - 1);
        buffer[n - 1] = 'a';
    }
    buffer[n] = '\0';
    return buffer;
}

// ---- key parts ----

void SplitKeyPart(char *dest, const char *key, int *position, int width)
{
    _cpsubstr(dest, key, *position + 1, width);
    *position += width;
}

void JoinKeyPart(char *key, const char *text, int *position, int width)
{
    // Pads or cuts to exactly width: at 5, "ab" becomes "ab   " and "abcdefg" becomes "abcde". The
    // terminator lands right behind the part, so parts are written from left to right.
    std::sprintf(key + *position, "%-*.*s", width, width, text ? text : "");
    *position += width;
}

} // extern "C"

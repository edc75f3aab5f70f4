// Fixed-width text fields: blank-padded and not always terminated.
#ifndef GEN_FIELDTEXT_H
#define GEN_FIELDTEXT_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "korel.h"

namespace fieldtext {

// The field without its trailing blanks, read to at most width bytes; NULL is "".
inline std::string trimmed(const char *text, size_t width = std::string::npos)
{
    std::string s(text ? text : "", text ? strnlen(text, width) : 0);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The field without its leading and trailing blanks, read to at most width bytes.
inline std::string stripped(const char *text, size_t width = std::string::npos)
{
    std::string s = trimmed(text, width);
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// Nothing but blanks; NULL counts as blank.
inline bool blank(const char *text)
{
    for (; text && *text; ++text)
        if (*text != ' ') return false;
    return true;
}

// Nothing but blanks in the first width bytes (or up to the terminator).
inline bool blank(const char *text, size_t width)
{
    for (size_t i = 0; text && i < width && text[i]; ++i)
        if (text[i] != ' ') return false;
    return true;
}

// How many of the first max bytes of text can be kept without splitting a
// UTF-8 character, by the runtime's one rule (utf8_fit): text that ends
// within max is kept whole; at the cut only a character the cut would split
// goes, never a byte that starts no character. Only to tell those apart, when
// a character crosses max, it reads the bytes past max that character would
// take, never past the text's terminator; a field
// whose last character ends within max is read no further.
inline size_t fitting_bytes(const char *text, size_t max)
{
    const size_t within = strnlen(text, max);
    if (within < max) return within;
    // Here the text has max bytes at least, which GCC cannot see for a short literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    const size_t past = strnlen(text + max, utf8_bytes_past_cut(text, max));
#pragma GCC diagnostic pop
    return utf8_fit(text, max + past, max);
}

// At most max bytes of text (NULL is "") into dest of size bytes, terminated;
// a cut falls on a character boundary.
inline void copy(char *dest, size_t size, const char *text, size_t max = std::string::npos)
{
    if (size == 0) return;
    const size_t room = max < size - 1 ? max : size - 1;
    const size_t n = text ? fitting_bytes(text, room) : 0;
    // n never passes the text's terminator, which GCC cannot see through
    // the cut's scan when the text is a short literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    std::memmove(dest, text ? text : "", n);
#pragma GCC diagnostic pop
    dest[n] = '\0';
}

template <size_t N>
inline void copy(char (&dest)[N], const char *text, size_t max = N - 1)
{
    copy(dest, N, text, max);
}

// text left-justified and blank-padded to exactly width bytes, then the
// terminator (the field holds width + 1 bytes); a cut falls on a character boundary.
inline void pad(char *field, const char *text, size_t width)
{
    copy(field, width + 1, text);
    const size_t n = std::strlen(field);
    std::memset(field + n, ' ', width - n);
    field[width] = '\0';
}

// Two codes alike once each is blank-padded to width (read to its terminator
// or width bytes; NULL is "").
inline bool same_padded(const char *a, const char *b, size_t width)
{
    const size_t la = a ? strnlen(a, width) : 0, lb = b ? strnlen(b, width) : 0;
    for (size_t i = 0; i < width; ++i)
        if ((i < la ? a[i] : ' ') != (i < lb ? b[i] : ' ')) return false;
    return true;
}

// The text printf makes of the arguments, whatever its length.
inline std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
inline std::string printed(const char *format, ...)
{
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// A whole terminated field of a record: text blank-padded to its width (the
// array less its terminator), then the terminator.
template <size_t N>
inline void pad(char (&field)[N], const char *text)
{
    pad(field, text, N - 1);
}

// An unterminated field (the next column follows at once): text blank-padded
// to all N bytes, no terminator; a cut falls on a character boundary.
template <size_t N>
inline void fill(char (&field)[N], const char *text)
{
    const size_t n = text ? fitting_bytes(text, N) : 0;
    if (n) std::memmove(field, text, n);
    std::memset(field + n, ' ', N - n);
}

} // namespace fieldtext

#endif

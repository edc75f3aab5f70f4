// String calls of the runtime. Every copy is bounded by the destination size
// the caller gives, so a long source is cut rather than overrunning a field;
// a cut never splits a UTF-8 character.
#include "korel.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

std::string_view view(const char *s) { return s ? std::string_view(s) : std::string_view(); }

std::string_view without_trailing_blanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Bytes of a UTF-8 character led by byte c; 1 for a byte that leads none.
size_t utf8_sequence_length(unsigned char c)
{
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    return 1;
}

bool utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Copies at most size - 1 bytes and terminates; size < 1 writes nothing.
char *bounded_copy(char *dest, std::string_view src, int size)
{
    if (!dest || size < 1) return dest;
    size_t n = utf8_fit(src.data(), src.size(), size_t(size - 1));
    if (n > 0) std::memmove(dest, src.data(), n);   // an empty view may have no data at all
    dest[n] = '\0';
    return dest;
}

std::string_view substring(const char *src, int start, int length)
{
    std::string_view s = view(src);
    if (start < 1) start = 1;
    if (length < 1 || size_t(start - 1) >= s.size()) return {};
    return s.substr(size_t(start - 1), size_t(length));
}

}  // namespace

extern "C" {

// The one rule of every cut: the last character before the cut is kept
// when it ends there; one the cut would split goes whole (a lead byte
// 0xC2-0xF4 with its continuation bytes, the rest following in the text);
// a byte that starts no character is kept: a stray continuation byte, 0xC0,
// 0xC1, 0xF5-0xFF, and a lead byte whose continuation bytes are not there.
// The lead byte of the last character that starts before max (max when a
// run of more than three continuation bytes ends there, or none starts).
static size_t lead_before_cut(const unsigned char *t, size_t max)
{
    size_t lead = max;
    while (lead > 0 && max - lead < 3 && utf8_continuation(t[lead - 1])) lead--;
    return lead == 0 ? max : lead - 1;
}

size_t utf8_bytes_past_cut(const char *text, size_t max)
{
    const unsigned char *t = (const unsigned char *)text;
    const size_t lead = lead_before_cut(t, max);
    if (lead == max) return 0;
    const size_t end = lead + utf8_sequence_length(t[lead]);
    return end > max ? end - max : 0;
}

size_t utf8_fit(const char *text, size_t len, size_t max)
{
    if (len <= max) return len;
    const unsigned char *t = (const unsigned char *)text;
    const size_t lead = lead_before_cut(t, max);
    if (lead == max) return max;
    const size_t n = utf8_sequence_length(t[lead]);
    if (lead + n <= max) return max;
    for (size_t k = max; k < lead + n; k++)
        if (k >= len || !utf8_continuation(t[k])) return max;
    return lead;
}

// Columns a character takes on a screen or a printed line: none for a
// combining mark or a zero-width one, two for the wide East Asian ranges.
static int code_point_columns(unsigned long cp)
{
    if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) || cp == 0xFEFF) return 0;
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
        (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
        (cp >= 0x20000 && cp <= 0x3FFFD))
        return 2;
    return 1;
}

// The character at text[i] (len bytes in all): its bytes and columns. A byte
// that leads no whole character counts as one column of its own.
static size_t next_character(const unsigned char *t, size_t len, size_t i, int *columns)
{
    size_t n = utf8_sequence_length(t[i]);
    if (n == 1 || i + n > len) {
        *columns = 1;
        return 1;
    }
    unsigned long cp = t[i] & (0x7F >> n);
    for (size_t k = 1; k < n; k++) {
        if (!utf8_continuation(t[i + k])) {
            *columns = 1;
            return 1;
        }
        cp = (cp << 6) | (t[i + k] & 0x3F);
    }
    *columns = code_point_columns(cp);
    return n;
}

size_t utf8_columns(const char *text, size_t len)
{
    const unsigned char *t = (const unsigned char *)text;
    size_t columns = 0;
    for (size_t i = 0; i < len;) {
        int c = 0;
        i += next_character(t, len, i, &c);
        columns += size_t(c);
    }
    return columns;
}

size_t utf8_fit_columns(const char *text, size_t len, size_t max_columns)
{
    const unsigned char *t = (const unsigned char *)text;
    size_t columns = 0, i = 0;
    while (i < len) {
        int c = 0;
        size_t n = next_character(t, len, i, &c);
        if (columns + size_t(c) > max_columns) break;
        columns += size_t(c);
        i += n;
    }
    return i;
}

int _scomp(const char *a, const char *b)
{
    std::string_view x = without_trailing_blanks(view(a));
    std::string_view y = without_trailing_blanks(view(b));
    size_t n = x.size() > y.size() ? x.size() : y.size();
    for (size_t i = 0; i < n; i++) {
        // The shorter text compares as if padded with blanks: a total order on
        // texts that differ only in trailing blanks.
        unsigned char cx = i < x.size() ? (unsigned char)x[i] : ' ';
        unsigned char cy = i < y.size() ? (unsigned char)y[i] : ' ';
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return 0;
}

char *s_cpsubstr(char *dest, const char *src, int start, int length, int size)
{
    return bounded_copy(dest, substring(src, start, length), size);
}

char *_cpsubstr(char *dest, const char *src, int start, int length)
{
    return bounded_copy(dest, substring(src, start, length), length < 0 ? 1 : length + 1);
}

char *s_joinstr_texts(char *dest, int size, const char *const *texts)
{
    if (!dest || size < 1) return dest;
    // Parts may overlap dest (dest passed as the first part), so build aside.
    char joined[4096];
    int used = 0;
    for (; texts && *texts; ++texts) {
        const char *part = *texts;
        size_t len = std::strlen(part);
        size_t room = sizeof joined - 1 - size_t(used);
        if (len > room) len = room;
        std::memcpy(joined + used, part, len);
        used += int(len);
    }
    return bounded_copy(dest, std::string_view(joined, size_t(used)), size);
}

char *s_rspace(char *dest, const char *src, int size)
{
    return bounded_copy(dest, without_trailing_blanks(view(src)), size);
}

char *s_repeat(char *dest, const char *text, int times, int size)
{
    if (!dest || size < 1) return dest;
    std::string_view t = view(text);
    size_t used = 0, limit = size_t(size - 1);
    for (int i = 0; i < times && !t.empty() && used < limit; i++) {
        size_t n = t.size() < limit - used ? t.size() : limit - used;
        std::memcpy(dest + used, t.data(), n);
        used += n;
    }
    dest[used] = '\0';
    return dest;
}

char *s_upcase(char *text)
{
    for (char *p = text; p && *p; p++) *p = char(std::toupper((unsigned char)*p));
    return text;
}

char *s_lowcase(char *text)
{
    for (char *p = text; p && *p; p++) *p = char(std::tolower((unsigned char)*p));
    return text;
}

char *s_stradd(char *dest, const char *text, int size)
{
    if (!dest || size < 1) return dest;
    size_t have = strnlen(dest, size_t(size - 1));
    bounded_copy(dest + have, view(text), size - int(have));
    return dest;
}

char *strpad(char *dest, const char *src, int width)
{
    if (!dest) return dest;
    if (width < 0) width = 0;
    std::string_view s = view(src);
    size_t n = utf8_fit(s.data(), s.size(), size_t(width));
    std::memmove(dest, s.data(), n);
    std::memset(dest + n, ' ', size_t(width) - n);
    dest[width] = '\0';
    return dest;
}

const char *HighChar(int n)
{
    static char high[257];
    if (n < 1) n = 1;
    if (n > 256) n = 256;
    std::memset(high, RT_HIGH_CHAR, size_t(n));
    high[n] = '\0';
    return high;
}

int GetHighCharVal(void) { return RT_HIGH_CHAR; }

char *caseconv(char *text, int mode)
{
    switch (std::toupper(mode)) {
    case 'U': return s_upcase(text);
    case 'L': return s_lowcase(text);
    case 'C': {
        bool word_start = true;
        for (char *p = text; p && *p; p++) {
            unsigned char c = (unsigned char)*p;
            *p = char(word_start ? std::toupper(c) : std::tolower(c));
            word_start = !std::isalnum(c);
        }
        return text;
    }
    default: return text;
    }
}

}  // extern "C"

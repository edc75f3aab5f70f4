// Function-key legends, the allowed-key table and small formatters. Formatter
// results live in rings of 20 static buffers so one message or print line can
// take many of them at once.
#include "fieldtext.h"
#include "textring.h"
#include "general.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "korel.h"

namespace {



// Each ring has buffers sized for its own texts, terminator included: a legend can take 199
// characters, a number 20.
TextRing<200> legends;
TextRing<21> fixed_texts;
TextRing<21> int_texts;
TextRing<2> char_texts;

// Written by mark_keys and through the pointer from AllowedKeyTable, read by ApplyAllowedKeys;
// slot 45 stands for key 128.
int allowed[ALLOWED_KEY_ENTRIES];

using fieldtext::blank;

void append(char *dest, const char *text, std::size_t size)
{
    std::size_t used = std::strlen(dest);
    if (used + 1 < size) std::snprintf(dest + used, size - used, "%s", text);
}

void mark_keys(int key, va_list ap)
{
    for (; key != 0; key = va_arg(ap, int)) {
        if (key > 0 && key <= 44) allowed[key] = -1;
        else if (key == 128) allowed[45] = -1;
    }
}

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

// Blank items and items whose message is blank are skipped before the separator is added, so they
// leave no doubled or leading separator. The test of the buffer's first character relies on the
// ring handing it out empty.
char *FnKeyLegend(const char *item, ...)
{
    char *out = legends.next();
    va_list ap;
    va_start(ap, item);
    for (; item != nullptr; item = va_arg(ap, const char *)) {
        if (blank(item)) continue;
        char id[40];
        int n = std::atoi(item);
        std::snprintf(id, sizeof id, n >= 1 && n <= 10 ? "f%s" : "%s", item);
        const char *text = fmsg(id, 0);
        if (blank(text)) continue;
        if (*out) {
            append(out, fmsg("separator", 0), sizeof legends.buffers[0]);
            append(out, " ", sizeof legends.buffers[0]);
        }
        append(out, text, sizeof legends.buffers[0]);
    }
    va_end(ap);
    return out;
}

char *FormatFixed(double value, int width, int decimals)
{
    char *out = fixed_texts.next();
    char format[32];
    // Builds the format first: width 8 and decimals 2 give "%8.2f", and a negative width of -8
    // gives "%-8.2f", which aligns left.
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

// Replaces the whole set, where AddAllowedKeys extends it; a first key of 0 leaves it empty.
// Neither calls allowkey, so ApplyAllowedKeys must follow for the screen to see the change.
void SetAllowedKeys(int key, ...)
{
    std::memset(allowed, 0, sizeof allowed);
    va_list ap;
    va_start(ap, key);
    mark_keys(key, ap);
    va_end(ap);
}

void AddAllowedKeys(int key, ...)
{
    va_list ap;
    va_start(ap, key);
    mark_keys(key, ap);
    va_end(ap);
}

void ApplyAllowedKeys(void)
{
    constexpr int kMaxKeys = 31;
    int keys[kMaxKeys + 1] = {};
    int n = 0;
    // Slot 45 is turned back into key 128 here, the reverse of mark_keys.
    for (int e = 0; e < ALLOWED_KEY_ENTRIES && n < kMaxKeys; e++)
        if (allowed[e]) keys[n++] = e == 45 ? 128 : e;
    allowkey(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6], keys[7], keys[8],
             keys[9], keys[10], keys[11], keys[12], keys[13], keys[14], keys[15], keys[16],
             keys[17], keys[18], keys[19], keys[20], keys[21], keys[22], keys[23], keys[24],
             keys[25], keys[26], keys[27], keys[28], keys[29], keys[30], 0);
}

// Hands out the live table, not a copy: writes through the pointer change what ApplyAllowedKeys
// passes on.
int *AllowedKeyTable(void) { return allowed; }

// Null gives an empty text. The one static buffer is overwritten by the next call, so two results
// cannot be used together.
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

// The first part ends at the first separator and the second starts after the last one: "a-b-c"
// split at '-' gives "a" and "c". Returns -1 on a split, 0 when the whole text went to first. Both
// buffers must be large enough for their parts, as no size is checked.
int SplitAtChar(const char *text, char *first, char *second, char separator)
{
    first[0] = second[0] = '\0';
    const char *sep = std::strchr(text, separator);
    // strchr finds the terminator when asked for '\0', so that separator is ruled out here;
    // otherwise the second copy would start beyond the end of the text.
    if (!sep || separator == '\0') {
        std::strcpy(first, text);
        return 0;
    }
    std::memcpy(first, text, std::size_t(sep - text));
    first[sep - text] = '\0';
    std::strcpy(second, std::strrchr(text, separator) + 1);
    return -1;
}

// Works in two steps: mode 0 stores up to three characters as pending but still returns the old
// current code, and mode 1 makes the pending one current. Any other mode just reads the current
// code.
const char *SavedCode(const char *code, int mode)
{
    static char pending[4];
    static char current[4];
    if (mode == 0) std::snprintf(pending, sizeof pending, "%.3s", code ? code : "");
    else if (mode == 1) std::memcpy(current, pending, sizeof current);
    return current;
}

// Expects day, month and year at offsets 0, 3 and 6: "25/03/24" looks up "mon_03" and puts its
// text between "25" and "24". The date must have at least three characters, since the month is
// read without a length check.
void DateWithMonthName(char *out, const char *date)
{
    const int month = std::atoi(date + 3);
    char id[16];
    std::snprintf(id, sizeof id, month < 10 ? "mon_0%d" : "mon_%d", month);
    std::sprintf(out, "%-2.2s %s %2.2s", date, fmsg(id, 0), std::strlen(date) > 6 ? date + 6 : "");
}

// Turns "25/12/24" into the year FourDigitYear gives for 24, followed by "1225". The length checks
// keep reads inside a short date, whose month is then left empty and whose year is taken from 0.
void DateToYearFirst(char *out, const char *date)
{
    char month[3], day[3];
    std::snprintf(day, sizeof day, "%.2s", date);
    std::snprintf(month, sizeof month, "%.2s", std::strlen(date) > 3 ? date + 3 : "");
    const int year = FourDigitYear(std::strlen(date) > 6 ? std::atoi(date + 6) : 0);
    std::sprintf(out, "%4d%s%s", year, month, day);
}

} // extern "C"

// Function-key legends and the table of keys a screen allows. Legends live in
// a ring of 20 static buffers so one message line can take many of them.
#include "general.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "fieldtext.h"
#include "korel.h"
#include "textring.h"

namespace {

// The pointer FnKeyLegend returns stays good only until the ring comes round to its buffer again,
// so a legend needed longer must be copied.
TextRing<200> legends;

// Keys 1 to 44 use the slot of their own number and key 128 uses slot 45; nonzero means allowed.
int allowed[ALLOWED_KEY_ENTRIES];

using fieldtext::blank;

// The size is that of the whole buffer, not the room left; text that does not fit is cut and the
// result stays terminated.
void append(char *dest, const char *text, std::size_t size)
{
    std::size_t used = std::strlen(dest);
    if (used + 1 < size) std::snprintf(dest + used, size - used, "%s", text);
}

// Only adds marks and never clears any. The list must end with 0, and key numbers without a slot
// are passed over.
void mark_keys(int key, va_list ap)
{
    for (; key != 0; key = va_arg(ap, int)) {
        if (key > 0 && key <= 44) allowed[key] = -1;
        else if (key == 128) allowed[45] = -1;
    }
}

} // namespace

extern "C" {

// The list must end with a null const char pointer, as that alone stops the loop.
char *FnKeyLegend(const char *item, ...)
{
    char *out = legends.next();
    va_list ap;
    va_start(ap, item);
    for (; item != nullptr; item = va_arg(ap, const char *)) {
        if (blank(item)) continue;
        char id[40];
        int n = std::atoi(item);
        // Items starting with a number from 1 to 10 get an "f" prefix, so "9" looks up "f9";
        // others are message ids as they stand.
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

// Passes the marked keys on in slot order, at most 31 of them; the zeros left in the array end a
// shorter list.
void ApplyAllowedKeys(void)
{
    constexpr int kMaxKeys = 31;
    int keys[kMaxKeys + 1] = {};
    int n = 0;
    for (int e = 0; e < ALLOWED_KEY_ENTRIES && n < kMaxKeys; e++)
        if (allowed[e]) keys[n++] = e == 45 ? 128 : e;
    allowkey(keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6], keys[7], keys[8],
             keys[9], keys[10], keys[11], keys[12], keys[13], keys[14], keys[15], keys[16],
             keys[17], keys[18], keys[19], keys[20], keys[21], keys[22], keys[23], keys[24],
             keys[25], keys[26], keys[27], keys[28], keys[29], keys[30], 0);
}

int *AllowedKeyTable(void) { return allowed; }

} // extern "C"

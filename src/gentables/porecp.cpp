// Purchase receipts in the wide table or the older one, always held wide.
#include "porecp.h"

#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "tables.h"

namespace {

// The two key fields in each layout; the rest of the receipt lies after
// them, alike in both.
struct KeyField {
    const char *name;
    int wide_at, wide_width, old_at, old_width;
};
constexpr KeyField kKeyFields[] = {
    {"porecp.m first_key", 0, 12, 0, 6},
    {"porecp.m second_key", 13, 14, 8, 10},
};
constexpr int kWideRest = 28, kOldRest = 20, kRestSize = 388;

bool wide_table() { return IsDa0262Or0526Or0615() != 0; }
int receipt_table() { return wide_table() ? TABLE_PORECP2 : TABLE_PORECP; }

int answer() { return *Geterrcode() >= 0 ? 1 : 0; }

struct OpenHandle {
    int handle = -1, mode = -1;
};
OpenHandle run_handle;

void forget_handle()
{
    if (run_handle.handle >= 0) dbi_close(run_handle.handle, 0);
    run_handle = OpenHandle{};
}
const int handle_registered = RegisterRunState(forget_handle);

// A key of the wide table as the older table's key: its first field cut to
// the older width when only blanks are dropped; false when it cannot be on
// file there.
bool old_key(const char *key, char (&out)[kKeyFields[0].old_width + 1])
{
    const size_t width = (size_t)kKeyFields[0].old_width;
    if (!fieldtext::blank(key + strnlen(key, width))) return false;
    fieldtext::copy(out, key, width);
    return true;
}

int read_old(int handle, int mode, char *key, int lock, void *record)
{
    char old[PORECP_OLD_SIZE] = {};
    char k[kKeyFields[0].old_width + 1];
    if (mode == 1 && !old_key(key, k)) {
        Seterrcode(MISSING);
        return 0;
    }
    ARead(handle, mode, mode == 1 ? k : key, 1, lock, old, PORECP_OLD_SIZE);
    if (*Geterrcode() < 0) return 0;
    const int status = *Geterrcode();
    PorecpToPorecp2(record, old);
    Seterrcode(status);
    return 1;
}

// The older record of a wide one, or false (status ERROR, the field named)
// when a key field does not fit.
bool to_old(const void *record, char (&old)[PORECP_OLD_SIZE])
{
    if (Porecp2ToPorecp(old, record)) return true;
    Seterrcode(ERROR);
    return false;
}

double sum_column(int column_at, const char *group, const char *excluded, int decimals)
{
    constexpr int kGroupWidth = 22, kRowSize = 73, kKeyWidth = 48;
    char row[kRowSize] = {};
    char key[kKeyWidth + 1];
    fieldtext::copy(key, group, kGroupWidth);
    double sum = 0;
    // The row the key finds itself belongs to the group as much as those after it.
    bool found = FileRead(TABLE_POINVDCR, 3, 'D', 1, key, 0, row, 0) != 0;
    if (!found) found = FileRead(TABLE_POINVDCR, 3, 'N', 1, key, 0, row, 0) != 0;
    while (found && fieldtext::same_padded(row, group, kGroupWidth)) {
        if (!fieldtext::same_padded(row, excluded, kKeyWidth)) {
            double v;
            std::memcpy(&v, row + column_at, sizeof v);
            sum += v;
        }
        found = FileRead(TABLE_POINVDCR, 3, 'N', 1, key, 0, row, 0) != 0;
    }
    return voskround(sum, decimals);
}

} // namespace

extern "C" {

int PorecpOpen(int mode)
{
    const bool wide = wide_table();
    const std::string path = std::string(FilePrefix(receipt_table())) + (wide ? "porecp2.m" : "porecp.m");
    int handle = -1;
    AOpen(path.c_str(), nullptr, mode, wide ? 0 : 1, &handle, mode != 2 ? 1 : 0, 0);
    return handle >= 0 ? handle : -1;
}

int PorecpHandle(int mode)
{
    // An enquiry handle cannot write: a caller who will opens it again.
    const bool reopen = run_handle.handle >= 0 && mode != 0 && run_handle.mode == 0;
    if (run_handle.handle >= 0 && !reopen) return run_handle.handle;
    if (reopen) dbi_close(run_handle.handle, 0);
    run_handle.handle = PorecpOpen(mode);
    run_handle.mode = run_handle.handle >= 0 ? mode : -1;
    // Whoever closes the handle (all tables closed, a disconnect) makes the
    // next call open it again.
    if (run_handle.handle >= 0) SetOnCloseReset(&run_handle.handle, "PorecpHandle");
    return run_handle.handle;
}

int Porecp2ReadEqual(int handle, char *key, int lock, void *record, void *ext)
{
    if (!wide_table()) return read_old(handle, 1, key, lock, record);
    SelectExtensions(TABLE_PORECP2, -1);
    FileReadX(TABLE_PORECP2, 0, handle, 'D', 1, key, lock, record, ext, 1, PORECP_WIDE_SIZE, PORECP_EXT_SIZE);
    return answer();
}

int Porecp2ReadNext(int handle, char *key, int lock, void *record, void *ext, int sequential)
{
    if (!wide_table()) {
        if (!sequential || !FileExtensionsDefined(TABLE_PORECP)) return read_old(handle, 2, key, lock, record);
        char old[PORECP_OLD_SIZE] = {};
        if (!FileRead(TABLE_PORECP, 0, 'N', 1, key, lock, old, 0)) return 0;
        const int status = *Geterrcode();
        PorecpToPorecp2(record, old);
        Seterrcode(status);
        return 1;
    }
    SelectExtensions(TABLE_PORECP2, -1);
    if (sequential && FileExtensionsDefined(TABLE_PORECP2))
        FileReadX(TABLE_PORECP2, 0, -1, 'N', 1, key, lock, record, ext, 1, 0, 0);
    else FileReadX(TABLE_PORECP2, 0, handle, 'N', 1, key, lock, record, ext, 1, PORECP_WIDE_SIZE, PORECP_EXT_SIZE);
    return answer();
}

int Porecp2Write(int handle, const void *record, const void *ext, int base_only)
{
    if (!wide_table()) {
        char old[PORECP_OLD_SIZE];
        if (!to_old(record, old)) return ERROR;
        return AWrite(handle, old, PORECP_OLD_SIZE, 1);
    }
    char defaults[PORECP_EXT_SIZE];
    if (!ext) {
        Porecp2ExtDefaults(defaults);
        ext = defaults;
    }
    if (base_only) return AWrite(handle, record, PORECP_WIDE_SIZE, 1);
    SelectExtensions(TABLE_PORECP2, -1);
    FileWriteX(TABLE_PORECP2, 0, handle, record, ext, 1, PORECP_WIDE_SIZE, PORECP_EXT_SIZE);
    return *Geterrcode();
}

int Porecp2Rewrite(int handle, const void *record, const void *ext)
{
    if (!wide_table()) {
        char old[PORECP_OLD_SIZE];
        if (!to_old(record, old)) return ERROR;
        return ARewrite(handle, old, PORECP_OLD_SIZE, 1);
    }
    SelectExtensions(TABLE_PORECP2, -1);
    FileRewriteX(TABLE_PORECP2, 0, handle, record, ext, nullptr, PORECP_WIDE_SIZE, PORECP_EXT_SIZE);
    return *Geterrcode();
}

void PorecpToPorecp2(void *wide, const void *old)
{
    char *w = static_cast<char *>(wide);
    const char *o = static_cast<const char *>(old);
    std::memset(w, 0, PORECP_WIDE_SIZE);
    for (const KeyField &f : kKeyFields) fieldtext::copy(w + f.wide_at, (size_t)f.wide_width + 1, o + f.old_at, (size_t)f.old_width);
    std::memcpy(w + kWideRest, o + kOldRest, kRestSize);
}

int Porecp2ToPorecp(void *old, const void *wide)
{
    const char *w = static_cast<const char *>(wide);
    for (const KeyField &f : kKeyFields) {
        const size_t n = strnlen(w + f.wide_at, (size_t)f.wide_width);
        if (n > (size_t)f.old_width && !fieldtext::blank(w + f.wide_at + f.old_width, n - f.old_width)) {
            const std::string value(w + f.wide_at, n);
            fpopmsg("column_value_too_long", f.name, value.c_str(), std::to_string(f.old_width).c_str(),
                    static_cast<const char *>(nullptr));
            return 0;
        }
    }
    char *o = static_cast<char *>(old);
    std::memset(o, 0, PORECP_OLD_SIZE);
    for (const KeyField &f : kKeyFields) fieldtext::copy(o + f.old_at, (size_t)f.old_width + 1, w + f.wide_at, (size_t)f.old_width);
    std::memcpy(o + kOldRest, w + kWideRest, kRestSize);
    return 1;
}

void Porecp2ExtDefaults(void *ext)
{
    char *x = static_cast<char *>(ext);
    std::memset(x, 0, PORECP_EXT_SIZE);
    gettime();
    fieldtext::copy(x + 8, 11, Getsystime(), 10);
    fieldtext::copy(x + 19, 10, Getsysdate(), 9);
}

const char *PorecpStatusText(const void *record)
{
    static char text[2];
    const char *r = static_cast<const char *>(record);
    const std::string status = fieldtext::trimmed(r + 164, PORECP_WIDE_SIZE - 164);
    const char *letter = status == "99" ? "P" : status == "55" ? "D" : fieldtext::blank(r + 346, PORECP_WIDE_SIZE - 346) ? "U" : "S";
    fieldtext::copy(text, letter);
    return text;
}

double PoinvdcrSumColumn1(const char *group, const char *excluded, int decimals)
{
    return sum_column(49, group, excluded, decimals);
}

double PoinvdcrSumColumn2(const char *group, const char *excluded, int decimals)
{
    return sum_column(57, group, excluded, decimals);
}

} // extern "C"

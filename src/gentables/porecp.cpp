// Purchase receipts in the wide table or the older one, always held wide.
#include "porecp.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "porecs.h"
#include "predicates.h"
#include "runstate.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

static_assert(sizeof(Porecp2Rec) == PORECP_WIDE_SIZE && sizeof(PorecpRec) == PORECP_OLD_SIZE &&
                  sizeof(Porecp2X) == PORECP_EXT_SIZE, "receipt layouts");

// The two key fields are shorter in the older layout; the rest of the
// receipt lies after them, alike in both: in the older layout from one byte
// past the second key's terminator.
constexpr size_t kOldRest = offsetof(PorecpRec, filler_2) + 1, kWideRest = offsetof(Porecp2Rec, filler_1);
constexpr size_t kRestSize = sizeof(Porecp2Rec) - kWideRest;
static_assert(kOldRest + kRestSize == PORECP_OLD_SIZE, "older receipt layout");

char *wide_rest(Porecp2Rec &w) { return reinterpret_cast<char *>(&w) + kWideRest; }
const char *wide_rest(const Porecp2Rec &w) { return reinterpret_cast<const char *>(&w) + kWideRest; }

template <size_t N>
constexpr size_t width(const char (&)[N])
{
    return N - 1;
}

// A wide key field the older layout can hold: nothing but blanks past its
// width; else the operator is told and false.
template <size_t N>
bool fits_older(const char *name, const char (&wide)[N], size_t old_width)
{
    const size_t n = strnlen(wide, N - 1);
    if (n <= old_width || fieldtext::blank(wide + old_width, n - old_width)) return true;
    const std::string value(wide, n);
    fpopmsg("column_value_too_long", name, value.c_str(), std::to_string(old_width).c_str());
    return false;
}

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
bool old_key(const char *key, char (&out)[PORECP_M_KEY1_LEN + 1])
{
    if (!fieldtext::blank(key + strnlen(key, PORECP_M_KEY1_LEN))) return false;
    PorecpRecKey1(out, std::string(key, strnlen(key, PORECP_M_KEY1_LEN)).c_str());
    return true;
}

int read_old(int handle, int mode, char *key, int lock, void *record)
{
    PorecpRec old = {};
    char k[PORECP_M_KEY1_LEN + 1];
    if (mode == 1 && !old_key(key, k)) {
        Seterrcode(MISSING);
        return 0;
    }
    AReadRow(handle, mode, mode == 1 ? k : key, 1, lock, old);
    if (*Geterrcode() < 0) return 0;
    const int status = *Geterrcode();
    PorecpToPorecp2(record, &old);
    Seterrcode(status);
    return 1;
}

// The older record of a wide one, or false (status ERROR, the field named)
// when a key field does not fit.
bool to_old(const void *record, PorecpRec &old)
{
    if (Porecp2ToPorecp(&old, record)) return true;
    Seterrcode(ERROR);
    return false;
}

// The group is the first 22 characters of a cross-reference's key; `column`
// is the offset of the amount summed.
double sum_column(size_t column, const char *group, const char *excluded, int decimals)
{
    constexpr size_t kGroupWidth = 22;
    PoinvdcrRec row = {};
    char key[POINVDCR_M_KEY1_LEN + 1];
    PoinvdcrRecKey1(key, fieldtext::trimmed(group, kGroupWidth).c_str());
    double sum = 0;
    // The row the key finds itself belongs to the group as much as those after it.
    bool found = FileReadRow(TABLE_POINVDCR, 3, 'D', 1, key, 0, row) != 0;
    if (!found) found = FileReadRow(TABLE_POINVDCR, 3, 'N', 1, key, 0, row) != 0;
    while (found && fieldtext::same_padded(row.xref_key, group, kGroupWidth)) {
        if (!fieldtext::same_padded(row.xref_key, excluded, POINVDCR_M_KEY1_LEN)) sum += typedrow::amount_at(row, column);
        found = FileReadRow(TABLE_POINVDCR, 3, 'N', 1, key, 0, row) != 0;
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
        PorecpRec old = {};
        if (!FileReadRow(TABLE_PORECP, 0, 'N', 1, key, lock, old)) return 0;
        const int status = *Geterrcode();
        PorecpToPorecp2(record, &old);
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
        PorecpRec old;
        if (!to_old(record, old)) return ERROR;
        return AWriteRow(handle, old, 1);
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
        PorecpRec old;
        if (!to_old(record, old)) return ERROR;
        return ARewriteRow(handle, old, 1);
    }
    SelectExtensions(TABLE_PORECP2, -1);
    FileRewriteX(TABLE_PORECP2, 0, handle, record, ext, nullptr, PORECP_WIDE_SIZE, PORECP_EXT_SIZE);
    return *Geterrcode();
}

void PorecpToPorecp2(void *wide, const void *old)
{
    auto &w = *static_cast<Porecp2Rec *>(wide);
    const auto &o = *static_cast<const PorecpRec *>(old);
    std::memset(&w, 0, sizeof w);
    fieldtext::copy(w.first_key, o.first_key, width(o.first_key));
    fieldtext::copy(w.second_key, o.second_key, width(o.second_key));
    std::memcpy(wide_rest(w), reinterpret_cast<const char *>(&o) + kOldRest, kRestSize);
}

int Porecp2ToPorecp(void *old, const void *wide)
{
    const auto &w = *static_cast<const Porecp2Rec *>(wide);
    auto &o = *static_cast<PorecpRec *>(old);
    if (!fits_older("porecp.m first_key", w.first_key, width(o.first_key)) ||
        !fits_older("porecp.m second_key", w.second_key, width(o.second_key)))
        return 0;
    std::memset(&o, 0, sizeof o);
    fieldtext::copy(o.first_key, w.first_key, width(o.first_key));
    fieldtext::copy(o.second_key, w.second_key, width(o.second_key));
    std::memcpy(reinterpret_cast<char *>(&o) + kOldRest, wide_rest(w), kRestSize);
    return 1;
}

void Porecp2ExtDefaults(void *ext)
{
    auto &x = *static_cast<Porecp2X *>(ext);
    std::memset(&x, 0, sizeof x);
    gettime();
    fieldtext::copy(x.rctime, Getsystime());
    fieldtext::copy(x.deb_due_date, Getsysdate());
}

const char *PorecpStatusText(const void *record)
{
    static char text[2];
    const auto &r = *static_cast<const Porecp2Rec *>(record);
    // The status is read as the text there, up to its NUL, as it always was.
    const std::string status = fieldtext::trimmed(r.status, sizeof r - offsetof(Porecp2Rec, status));
    const char *letter = status == "99"                                     ? "P"
                         : status == "55"                                   ? "D"
                         : fieldtext::blank(r.match_ref, sizeof r.match_ref) ? "U"
                                                                            : "S";
    fieldtext::copy(text, letter);
    return text;
}

double PoinvdcrSumColumn1(const char *group, const char *excluded, int decimals)
{
    return sum_column(offsetof(PoinvdcrRec, amount_1), group, excluded, decimals);
}

double PoinvdcrSumColumn2(const char *group, const char *excluded, int decimals)
{
    return sum_column(offsetof(PoinvdcrRec, amount_2), group, excluded, decimals);
}

} // extern "C"

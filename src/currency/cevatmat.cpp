// VAT code of a transaction line from the partner's and the product's VAT
// classes: the most specific matrix entry first, then the company default.
#include <cstdio>
#include <cstring>

#include "dbikept.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "prices.h"
#include "runstate.h"
#include "tables.h"

namespace {

// Every line looks up the matrix up to three times, and it seldom changes.
struct KeptEntry {
    int status;
    char vat_code[4];
};
DbiKept<KeptEntry> g_kept;

// The first width bytes of text, blank-padded to width ("%-W.Ws").
char *put_class(char *out, const char *text, size_t width)
{
    const size_t n = strnlen(text, width);
    std::memcpy(out, text, n);
    std::memset(out + n, ' ', width - n);
    return out + width;
}

void ForgetVatMatrix() { g_kept.forget(); }
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ForgetVatMatrix);

} // namespace

int VatMatrixTry(char *vat_code, const char *first_class, const char *second_class,
                 const char *default_code, int attempt)
{
    const char *first = first_class ? first_class : "";
    const char *second = second_class ? second_class : "";
    char key[FILE_KEY_LEN + 1];
    switch (attempt) {
    case 1: *put_class(put_class(key, second, 10), first, 10) = '\0'; break;
    case 2: *put_class(put_class(key, "", 10), first, 10) = '\0'; break;
    case 3: *put_class(put_class(key, second, 10), "", 10) = '\0'; break;
    case 4:
        std::snprintf(vat_code, 4, "%s", default_code ? default_code : "");
        return -1;
    default: return 0;
    }
    const int handle = FileHandle(TABLE_CEVATMAT, 1);
    if (const KeptEntry *kept = g_kept.find(handle, key)) {
        Seterrcode(kept->status);
        if (kept->status == MISSING) return 0;
        std::memcpy(vat_code, kept->vat_code, sizeof kept->vat_code);
        return -1;
    }
    VatMatrixRec rec;
    std::memset(&rec, 0, sizeof rec);
    const int status = ARead(handle, 1, key, 1, 0, &rec, sizeof rec);
    if (status >= 0) {
        KeptEntry entry{NOERROR, {}};
        std::snprintf(entry.vat_code, sizeof entry.vat_code, "%.3s", rec.vat_code);
        g_kept.keep(key, entry);
        std::snprintf(vat_code, 4, "%s", entry.vat_code);
        return -1;
    }
    if (status == MISSING) g_kept.keep(key, KeptEntry{MISSING, {}});
    if (status == MISSING) return 0;
    // A matrix that cannot be read must not quietly hand out the default code.
    printlog(fmsg("price_read_failed", FileName(TABLE_CEVATMAT), key, ErrcodeName(status), 0));
    Seterrcode(status);
    return 1;
}

int VatMatrixLookup(char *vat_code, const char *first_class, const char *second_class,
                    const char *default_code)
{
    for (int attempt = 1; attempt <= 4; ++attempt) {
        const int outcome = VatMatrixTry(vat_code, first_class, second_class, default_code, attempt);
        if (outcome == -1) return attempt + 1;
        if (outcome == 1) return -1;
    }
    return -1;
}

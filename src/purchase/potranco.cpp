// Price rows of unpriced purchase-order lines and the transaction (analysis)
// codes of purchase-order headers and lines.
#include <cstdio>
#include <cstring>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "plrecs.h"
#include "porecs.h"
#include "posettings.h"
#include "syskeys.h"

namespace {

// Only the first letter of the setting counts. A missing key or a letter outside the six accepted
// ones is treated as 'S'.
char code_mode(const char *key)
{
    const char *v = GetSysKey(key, "00");
    char c = v ? v[0] : '\0';
    return c == 'S' || c == 'H' || c == 'D' || c == 'N' || c == 'I' || c == 'B' ? c : 'S';
}

}  // namespace

extern "C" {

// A second price for the same order line replaces the first: when the write reports DUPLICATE, the
// existing row is read by its key and rewritten. The result is the error code of the last file
// call made.
int PoWriteLinePriceRow(int handle, const PodetRec *l)
{
    PodetcRec row;
    std::memset(&row, 0, sizeof row);
    PodetRecKey1(row.line_key, l->order_no, l->line_no);
    row.unit_price = l->order_price_ou;
    dbi_write(handle, &row, sizeof row, 0);
    if (*Geterrcode() == DUPLICATE) {
        char key[DBI_KEY_SIZE + 1];
        std::snprintf(key, sizeof key, "%s", row.line_key);
        if (dbi_read(handle, DBI_READ_D, key, 1, 0, nullptr, 0) >= 0)
            dbi_rewrt(handle, &row, sizeof row, 0);
    }
    return *Geterrcode();
}

// Writes a row only for a line whose two quantities and amount all round to zero. With two
// quantity decimals, 0.004 passes as zero while 0.006 becomes 0.01 and ends the call. A file that
// cannot be opened is passed over without a message.
void PoRecordLinePrice(const char *directory, const PodetRec *l, int value_decimals)
{
    int qty_decimals = l->unit_qty_decimals[0] >= '0' && l->unit_qty_decimals[0] <= '9'
                           ? l->unit_qty_decimals[0] - '0' : 0;
    if (voskround(l->qty_3, qty_decimals) != 0 || voskround(l->qty_4, qty_decimals) != 0 ||
        voskround(l->amount_9, value_decimals) != 0)
        return;
    char path[402];
    s_joinstr(path, sizeof path, directory, "podetc.m");
    int h = -1;
    AOpen(path, nullptr, DBI_MODE_UPDATE, 0, &h, 0, 0);
    if (h < 0) return;
    PoWriteLinePriceRow(h, l);
    dbi_close(h, 0);
}

// Called without a line it fills the header from the supplier; called with one it changes only the
// line. Under 'S' and 'I' the line copies the header, so the header's codes must be in place
// first. With 'B' both header and line take the supplier's code, with 'H' only the header, with
// 'D' only the line, and 'N' leaves both alone. Each of the three codes follows its own setting.
void PoApplyTransactionCodes(PoheadRec *h, PodetRec *l, const PlsuppRec *s)
{
    const char *names[3] = {"POTRANCOA", "POTRANCOB", "POTRANCOC"};
    constexpr size_t kTransCodeSize = sizeof h->trans_code_1;   // alike in the header, the line and the supplier
    char *head_codes[3] = {h->trans_code_1, h->trans_code_2, h->trans_code_3};
    const char *supp_codes[3] = {s->trans_code_1, s->trans_code_2, s->trans_code_3};
    for (int i = 0; i < 3; ++i) {
        char mode = code_mode(names[i]);
        if (!l) {
            if (mode == 'S' || mode == 'H' || mode == 'B') fieldtext::copy(head_codes[i], kTransCodeSize, supp_codes[i]);
            continue;
        }
        char *line_codes[3] = {l->trans_code_1, l->trans_code_2, l->trans_code_3};
        if (mode == 'D' || mode == 'B') fieldtext::copy(line_codes[i], kTransCodeSize, supp_codes[i]);
        else if (mode == 'S' || mode == 'I') fieldtext::copy(line_codes[i], kTransCodeSize, head_codes[i]);
    }
}

}  // extern "C"

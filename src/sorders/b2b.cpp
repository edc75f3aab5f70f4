// Back-to-back types of sales orders: which letters are back to back and
// partial, and a change of an order's type carried into its lines in one
// transaction, so no order is left with some lines of the old type.
#include "b2b.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "predicates.h"
#include "purchase.h"
#include "scopes.h"
#include "strecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// A change of order type is checked first and written to the lines last, so a refusal leaves the
// lines untouched. OpCheckB2bTypeChange tests the new letter, looks for stock lines where a
// partial type is involved, and then lets OpSetLinesB2bType rewrite them. Both walks over the
// lines go through each_line, whose callback decides when to stop. The database handle is the
// caller's and stays open.
const char *const kNone = nullptr;

char first_lower(const char *type)
{
    return type ? static_cast<char>(std::tolower(static_cast<unsigned char>(type[0]))) : 0;
}

bool stock_or_bundle(const OpdetRec &line)
{
    const char kind = line.line_kind[0];
    return kind == 'P' || kind == 'B' || kind == 'b';
}

// The order's lines in key order, each handed to each (false stops). False
// when a read failed on the way (a line held by another process, say).
template <class Each>
bool each_line(const OpheadRec &header, int handle, int lock, Each each)
{
    char key[FILE_KEY_LEN + 1];
    // Padded or cut to exactly ten characters, so the prefix test below cannot take the lines of
    // an order whose number merely begins the same way.
    const std::string order = fieldtext::printed("%-10.10s", header.order_no);
    OpdetRecKey1(key, order.c_str(), "");
    OpdetRec line;
    int status = AReadRow(handle, DBI_READ_D, key, 1, lock, line);
    // The key carries no line part, so when the direct read finds nothing the next read steps on
    // to the order's first line.
    if (status == MISSING) status = AReadRow(handle, DBI_READ_N, key, 1, lock, line);
    for (; status >= 0 && std::strncmp(key, order.c_str(), order.size()) == 0;
         status = AReadRow(handle, DBI_READ_N, key, 1, lock, line))
        if (!each(line)) return true;
    return status >= 0 || status == ENDFILE || status == MISSING;
}

}  // namespace

extern "C" {

// Answers -1 for yes where OpIsPartialB2bType answers 1, so test for nonzero. Either case of the
// letter counts, and a null type is no.
int OpIsB2bType(const char *type)
{
    const char c = first_lower(type);
    return c == 'c' || c == 'w' || c == 'p' || c == 'l' ? -1 : 0;
}

int OpIsPartialB2bType(const char *type)
{
    const char c = first_lower(type);
    return c == 'w' || c == 'p' || c == 'l' ? 1 : 0;
}

int OpOrderHasStockLines(const OpheadRec *header, int opdet_handle)
{
    KeepStatus keep;
    bool found = false;
    each_line(*header, opdet_handle, 0, [&](const OpdetRec &line) {
        const char kind = line.line_kind[0];
        found = kind == 'P' || kind == 'B' || kind == 'b';
        return !found;
    });
    return found ? -1 : 0;
}

int OpSetLinesB2bType(const OpheadRec *header, const char *type, int opdet_handle)
{
    const char letter = type ? type[0] : ' ';
    bool ok = true;
    TransactionScope tx;
    tx.begin();
    const bool read_all = each_line(*header, opdet_handle, 1, [&](OpdetRec &line) {
        if (!stock_or_bundle(line)) {
            // Lines were read with a lock; one that is not rewritten has to give it up here.
            dbi_unlock(opdet_handle, 0);
            return true;
        }
        line.route_code[0] = letter ? letter : ' ';
        line.route_code[1] = 0;
        // Eight blanks clear the old supplier; only a capital C looks one up, and a stock row that
        // is not found leaves the blanks.
        std::string supplier(8, ' ');
        if (letter == 'C') {
            char key[FILE_KEY_LEN + 1];
            StockRecKey1(key, std::string(line.warehouse, 2).c_str(),
                         fieldtext::trimmed(line.product, sizeof line.product).c_str());
            StockRec stock;
            KeepStatus keep;
            if (FileReadRow(TABLE_STOCK, 3, 'D', 1, key, 0, stock))
                supplier = fieldtext::printed("%-8.8s", PoSupplierFromStock(&stock));
        }
        fieldtext::copy(line.supplier, supplier.c_str());
        ok = ARewriteRow(opdet_handle, line, 0) >= 0;
        return ok;
    });
    // Either a failed rewrite (ok) or a failed read (read_all) makes the transaction end as
    // unsuccessful.
    return tx.end(ok && read_all) ? 0 : -1;
}

// Returns -1 when the type is accepted and 0 when it is refused or the lines could not be changed.
int OpCheckB2bTypeChange(OpheadRec *header, int flag_a, int flag_b, int amend, int opdet_handle,
                         const char *previous)
{
    const char entered[2] = {header->route_code[0], 0};
    if (OpIsPartialB2bType(entered) && (flag_a || IsDa1282Installed() || flag_b)) {
        fpopmsg("disallow_partial_b2b", kNone);
        *Getgotkey() = *Getfnkey() = 0;
        return 0;
    }
    const char before = previous && previous[0] ? previous[0] : ' ';
    // An empty and a blank type count as the same, but case matters: 'w' to 'W' is a change.
    const bool changed = (entered[0] ? entered[0] : ' ') != before;
    // With a stock or bundle line, 'C' to 'W' is refused and the old letter put back, while 'C' to
    // blank goes on to the rewrite. The lines are read last, only once the cheaper tests hold.
    if (amend && changed && (OpIsPartialB2bType(entered) || OpIsPartialB2bType(previous)) &&
        OpOrderHasStockLines(header, opdet_handle)) {
        header->route_code[0] = before;
        fpopmsg("cant_change_partial", kNone);
        *Getgotkey() = *Getfnkey() = 0;
        return 0;
    }
    if (amend && changed && OpSetLinesB2bType(header, entered, opdet_handle) != 0) return 0;
    return -1;
}

}

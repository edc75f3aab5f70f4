// Sales-order lines as the purchase routes read them; see opsalesline.h.
#include "opsalesline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "filelock.h"
#include "korel.h"
#include "narrative.h"
#include "pcpocreate.h"
#include "predicates.h"
#include "pogenord1.h"
#include "purchase.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace salesline {

std::string key_of(const OpdetRec &line)
{
    char key[OPDET_M_KEY1_LEN + 1];
    return OpdetRecKey1(key, line.order_no, line.line_no);
}

std::string stock_key_of(const OpdetRec &line)
{
    char key[STOCK_M_KEY1_LEN + 1];
    return StockRecKey1(key, line.warehouse, line.product);
}

// The field may fill both bytes without a terminator, so its length is bounded before conversion.
// "2" gives 2; an empty or blank field gives 0.
int decimals_of(const char (&text)[2]) { return std::atoi(std::string(text, strnlen(text, 2)).c_str()); }

// Rounded to the line's own decimals so that binary remainders do not reach the files: 10.5 less
// 4.2 becomes 6.3 at one decimal. The result is not held at zero: a qty_2 above quantity gives a
// negative figure.
double outstanding(const OpdetRec &line)
{
    return voskround(line.quantity - line.qty_2, decimals_of(line.qty_decimals));
}

double outstanding_ou(const OpdetRec &line)
{
    return voskround(line.qty_ou - line.qty_ou_2, decimals_of(line.qty_ou_decimals));
}

// Compares in both directions with a tolerance of about 1e-8, since quantities come from
// floating-point sums. 2.5 and 2.500000001 count as equal, 2.5 and 2.51 do not.
bool differs(double a, double b) { return a + 5e-11 - b > 1e-8 || b + 5e-11 - a > 1e-8; }

std::string path_in(const char *dir_key, const char *descriptor)
{
    return evalpath(GetSysKey(dir_key, "00"), descriptor);
}

// Calls visit for each line of the order in key order, on a handle opened just for this walk. If
// the file does not open, nothing is visited and the caller is not told. The record passed is
// overwritten by the next read, so a visitor must copy what it wants to keep.
void for_each_line(const char *order_number, const std::function<void(const OpdetRec &)> &visit)
{
    int handle = -1;
    const std::string path = path_in("OPFILESDD", "opdet.m");
    if (AOpen(path.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 1, 0) < 0 || handle < 0) return;
    char order[11];
    // Padded to ten characters because the loop compares ten bytes of the row: "SO123" has to
    // match with its five trailing blanks.
    std::snprintf(order, sizeof order, "%-10.10s", order_number);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order);
    OpdetRec line;
    // Only sets the position: the key holds the order number without a line number, so the result
    // is not tested. The loop then reads on until a read fails or the order number changes.
    AReadRow(handle, DBI_READ_D, key, 1, 0, line);
    while (AReadRow(handle, DBI_READ_N, key, 1, 0, line) >= 0 &&
           std::memcmp(line.order_no, order, 10) == 0)
        visit(line);
    dbi_close(handle, 0);
}

// Both records are cleared first, so a failed read leaves zeros and no remains of an earlier row.
// The status goes back unchanged, and callers must check it for LOCKED.
int read_stock_locked(const std::string &key, StockRec &stock, StockX &stock_x)
{
    std::memset(&stock, 0, sizeof stock);
    std::memset(&stock_x, 0, sizeof stock_x);
    return PoReadStockRow(key.c_str(), &stock, &stock_x);
}

void wait_for_stock(const std::string &key)
{
    const LockWait wait = {TABLE_STOCK, key.c_str(), LOCK_RETRY_ON_KEY, "stock_locked", key.c_str(), nullptr};
    StockRec stock;
    StockX stock_x;
    FileWaitForRow(wait, [&] { return read_stock_locked(key, stock, stock_x); });
    // The lock won by waiting is given up at once. The caller starts a new transaction and reads
    // the row again, and may find it held once more, hence the loops in the callers.
    dbi_unlock(FileHandle(TABLE_STOCK, 2), 0);
}

bool add_on_order(StockRec &stock, const OpdetRec &line, double change, const char *program)
{
    // Recorded before the addition, so the log shows the old quantity beside the change.
    if (IsOnoDiagOn()) {
        const std::string key = key_of(line);
        OnoDiagWrite(stock_key_of(line).c_str(), key.c_str(), program, Getc_appid(), 1, 0, stock.on_order_qty,
                     change);
    }
    // change may be negative. stock has to be the row just read under lock, because the whole
    // record is rewritten; after a failed rewrite the copy in memory is already changed and the
    // caller must roll back.
    stock.on_order_qty += change;
    return ARewriteRow(FileHandle(TABLE_STOCK, 2), stock, 0) >= 0;
}

void fill_order_type(PoheadX &x, const char *number)
{
    char type[11];
    std::snprintf(type, sizeof type, "%.10s", GetSysKey("SOPOTYPE", "01"));
    // Two fields of ten characters each, 20 in all: the type padded with blanks, then the order
    // number. With a blank type the description is left as it was.
    std::snprintf(x.typenum, sizeof x.typenum, "%-10.10s%-10.10s", type, number);
    if (!fieldtext::blank(type))
        std::snprintf(x.type_description, sizeof x.type_description, "%.41s", NarrativeCodeDescription("061", type));
}

// The project code lies in an extension of the sales-order header, not in the record passed in, so
// the header is read again with that extension selected. again_x is zeroed beforehand because the
// read's result is not tested: a failure gives an empty code.
void fill_project(PoheadX &x, const OpheadRec &ophead)
{
    OpheadRec again;
    OpheadX again_x;
    std::memset(&again_x, 0, sizeof again_x);
    char key[FILE_KEY_LEN + 1];
    OpheadRecKey1(key, ophead.order_no);
    SelectExtensions(TABLE_OPHEAD, TABLE_OPHDPJ);
    FileReadX(TABLE_OPHEAD, 1, -1, 'D', 1, key, 0, &again, &again_x, 0, sizeof again, sizeof again_x);
    fieldtext::copy(x.proj_code, again_x.project_code, sizeof x.proj_code - 1);
}

// Passes the line's outstanding quantity in both of its units, each with its own decimals. Null
// comes back when the line was not written.
const PodetRec *write_or_amend(const PoSettings &s, const char *number_or_line_key, const char *date,
                               StockRec &stock, const OpdetRec &line, const PlsuppRec &supplier,
                               PoheadRec &header, const StockX &stock_x, const char *ref_code,
                               const char *source_key, int *group_flag)
{
    // Raised from no schedule: no source conversion, discount or texts.
    CurrConversion conversion{};
    PoschedX area{};
    PoscheddRec discount{};
    PoscheddX extra{};
    // The callee takes a string, so the first character of the kind gets a terminator of its own.
    const char kind[2] = {line.line_kind[0], '\0'};
    return PoWriteOrAmendLine('S', number_or_line_key, date, &stock, &supplier, &header, line.unit,
                              outstanding(line), line.qty_decimals, outstanding_ou(line), line.qty_ou_decimals,
                              line.unit_factor, line.unit_operator, s.po_dir, s.pricing, s.value_decimals,
                              s.purchase_unit_mode, s.sales_unit_mode, 0, s.nl_category, s.po_cost_type,
                              s.st_cost_type, 0.0, 0.0, -1, "", 0, 0, ref_code, kind, source_key, &stock_x,
                              &conversion, &area, &discount, &extra, group_flag);
}

// The block counts only while its feature is installed; without it, a supplier marked 'Y' or 'Z'
// can still be ordered from.
bool supplier_blocked(const PlsuppRec &supplier)
{
    return IsDa0383Installed() && (supplier.po_block[0] == 'Y' || supplier.po_block[0] == 'Z');
}

// The supplier's values go in first, and the dates and the flag are then set over them; the other
// order would let the supplier fill replace them. A null header_flag, or one not starting with
// 'Y', gives "N".
void start_header(PoheadRec &h, PoheadX &x, const PlsuppRec &supplier, const char *number,
                  const char *required_date, const char *header_flag)
{
    PoFillHeaderFromSupplier(&h, &x, &supplier, number);
    gettime();
    fieldtext::copy(h.order_date, Getsysdate(), 8);
    fieldtext::copy(h.reqd_date, required_date, 8);
    std::snprintf(h.yn_flag_1, sizeof h.yn_flag_1, "%s", header_flag && header_flag[0] == 'Y' ? "Y" : "N");
}

// Both the installed feature and the PR_INSTAL setting are needed; the setting alone has no
// effect.
bool projects_in_use() { return IsDa1197Installed() && IsSysKeyYes("PR_INSTAL", "00"); }

}  // namespace salesline

// Stock history: one row for every quantity into or out of a layer,
// numbered within its item and day. Numbers are taken without a lock; a
// writer that loses the race to another takes the next one.
#include "sthist.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "oprecs.h"
#include "predicates.h"
#include "scopes.h"
#include "stengine.h"
#include "stmemo.h"
#include "stqueue.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Turns a stock movement entry into a history row with its extension values and writes them.
// StHistoryWrite opens the table, fills the row, extension and costs, then loops: number_row
// proposes a sequence, the write tries it, and a duplicate sends it round again. fill_base has to
// run before fill_costs, which reads the value type it sets, and before number_row, which takes
// the day from the transaction date. The caller's context decides which extension groups are
// filled and whether trouble is reported as a goods-in code or as a message.
constexpr int kWriteTakes = 100;

// Set through StOrderLineKey mode 2 and kept until the next such call; sales_return_values reads
// it back.
char g_order_line[15];
// Stays true once set, so the message and the onfinish registration in report_failure happen once
// per run, while the printed error is repeated for each failure.
bool g_failure_shown = false;

bool is_context(const char *context, const char *name) { return std::strcmp(context, name) == 0; }

const char *text_or_empty(const char *text) { return text ? text : ""; }

std::string stock_key_of(const char *text)
{
    // strnlen stops at the field length, so a key that fills the field needs no terminator. A
    // shorter key is padded with spaces and a null one becomes all spaces.
    std::string key(text_or_empty(text), text ? strnlen(text, STQ_STOCK_KEY_LEN) : 0);
    key.resize(STQ_STOCK_KEY_LEN, ' ');
    return key;
}

struct Groups {
    bool sales;   // sales-return values and project
    bool time;    // time and pallet
};

Groups groups_of(const char *context)
{
    // "ai" and "ei" lose only the sales group, "aq" loses both groups, and any other context, an
    // empty one included, gets both.
    const bool unattended = is_context(context, "ai") || is_context(context, "aq") || is_context(context, "ei");
    return {!unattended, !is_context(context, "aq")};
}

// The sales-order line whose return this is: its amounts per unit.
void sales_return_values(const StHistoryEntry &e, StkhstX &ext)
{
    char line_key[15];
    // The entry's reference names the order line under STBATCHRET or for a zero or negative
    // quantity; otherwise the key last stored through StOrderLineKey is used.
    if (SysKeyIs("STBATCHRET", "00", "YES") || e.quantity <= 0) fieldtext::copy(line_key, text_or_empty(e.reference));
    else StOrderLineKey(1, line_key);
    char key[FILE_KEY_LEN + 1], order[11], line_no[5];
    OpdetRecSplitKey1(line_key, order, line_no);
    OpdetRecKey1(key, order, line_no);
    OpdetRec line;
    std::memset(&line, 0, sizeof line);
    KeepStatus keep;
    // If the order line can't be read, the extension keeps the zeros it was given in
    // StHistoryWrite.
    if (!FileReadRow(TABLE_OPDET, 3, 'D', 1, key, 0, line)) return;
    const double total = line.quantity, q = e.quantity;
    // These start as the amounts of the whole line. For movement 'V' with 10 on the line, 20 of
    // VAT and 4 returned, vat becomes 20 / 10 * 6 = 12, and the gross price below adds 12 / 6 = 2
    // to the net price.
    double vat = line.vat_amount, second = line.second_tax_amount;
    ext.nett_price = line.net_price;
    if (e.movement == 'V') {
        // What is left on the line carries its share of the VAT.
        vat = total != 0 ? vat / total * (total - q) : 0;
        second = total != 0 ? second / total * (total - q) : 0;
    } else {
        ext.nvat_rate = line.vat_rate;
        ext.svat_rate = line.second_tax_rate;
    }
    ext.nvat_amount = vat;
    ext.svat_amount = second;
    // The whole line returned has no quantity left to spread the VAT over:
    // its own units carry it.
    if (q != 0 && q != total) ext.gross_price = vat / (total - q) + line.net_price;
    else if (q != 0) ext.gross_price = line.net_price + vat / total;
    ext.tot_vat = vat + second;
}

void fill_base(const StHistoryEntry &e, StkhstRec &row)
{
    const StqueRec &layer = *e.layer;
    fieldtext::copy(row.reference, fieldtext::printed("%-10.10s", text_or_empty(e.reference)).c_str());
    fieldtext::pad(row.spare_ref, "");
    // A null or invalid date falls back to today, so number_row has a usable date to build the
    // key's day from.
    if (e.date && datchk(e.date) >= 1) {
        fieldtext::copy(row.transaction_date, e.date);
    } else {
        gettime();
        fieldtext::copy(row.transaction_date, Getsysdate());
    }
    fieldtext::copy(row.transaction_type, fieldtext::printed("%-4.4s", text_or_empty(e.type)).c_str());
    fieldtext::pad(row.description, text_or_empty(e.description));
    // The sign of the quantity chooses the bin field; a zero quantity leaves both blank.
    fieldtext::pad(row.bin_issued, e.quantity < 0 ? layer.bin : "");
    fieldtext::pad(row.bin_received, e.quantity > 0 ? layer.bin : "");
    fieldtext::copy(row.batch, layer.batch);
    fieldtext::copy(row.lotno, layer.lotno);
    fieldtext::copy(row.expiry_date, layer.expiry_date);
    fieldtext::pad(row.spare_code, "");
    fieldtext::copy(row.serial_number, layer.serial_number);
    fieldtext::copy(row.user_name, fieldtext::blank(text_or_empty(e.user)) ? ch_getuser() : e.user);
    row.quantity = e.quantity;
    fieldtext::pad(row.spare_text, "");
    // A value entry keeps its type letter; its transaction type is the
    // value transactions' own.
    fieldtext::copy(row.value_type, " ");
    // Both types are padded or cut to four characters before they are compared, so a type of "AB"
    // matches "AB" followed by two spaces.
    const std::string value_type = std::string(fmsg("value_type", 0)).substr(0, 4);
    if (fieldtext::printed("%-4.4s", text_or_empty(e.type)) == fieldtext::printed("%-4.4s", value_type.c_str())) {
        fieldtext::copy(row.value_type, "V");
        fieldtext::copy(row.transaction_type, std::string(fmsg("transact_type", 0)).substr(0, 4).c_str());
    }
}

void fill_costs(const StHistoryEntry &e, StkhstRec &row)
{
    const StqueRec &layer = *e.layer;
    // An entry that moves nothing keeps zero costs, unless fill_base marked it as a value entry.
    if (e.quantity == 0 && row.value_type[0] != 'V') return;
    row.unit_labour = layer.unit_labour;
    row.unit_overhead = layer.unit_overhead;
    row.unit_subcontract = layer.unit_subcontract;
    row.unit_cost = layer.unit_cost;
    const bool legal = SysKeyIs("LEGALPAPER", "00", "INVOICE") || SysKeyIs("LEGALPAPER", "00", "COMMERCIAL");
    if (!legal || voskround(layer.unit_cost, 6) == 0) return;
    // A part of a unit has no whole units to share the adjustment: it takes
    // it all.
    double divisor = std::trunc(e.quantity);
    // With a unit cost of 5 and an adjustment of 3, a quantity of 3.5 divides by 3 and gives 4,
    // while 0.5 truncates to 0, divides by 1 and gives 2. A value entry of zero quantity also
    // divides by 1.
    if (voskround(e.quantity, 6) == 0 || divisor == 0) divisor = 1;
    row.unit_cost = layer.unit_cost - StockSettingsBlock()->movement.cost_adjustment / divisor;
}

void fill_extension(const StHistoryEntry &e, const Groups &groups, StkhstX &ext)
{
    if (groups.time && IsDa0526Installed()) fieldtext::copy(ext.txntime, text_or_empty(e.time));
    if (groups.time && IsDa0405Installed() && e.stock && e.stock->batch_control[0] != 'N')
        fieldtext::copy(ext.pallet_number, text_or_empty(e.pallet));
    if (groups.sales && IsPrDa0558InUse()) fieldtext::copy(ext.project_code, text_or_empty(e.project));
}

bool currency_values_wanted(const StHistoryEntry &e)
{
    // Asked twice for each entry, once to fill the values and once to select their table, so both
    // must get the same answer.
    return IsDa0398Installed() && (e.movement == 'R' || e.movement == 'S' || e.movement == 'V') &&
           StockSettingsBlock()->movement.currency_values;
}

void select_groups(const StHistoryEntry &e, const Groups &groups)
{
    // Selections are kept per table outside this function, so those of an earlier entry are
    // cleared before this entry's groups are added.
    ResetSelections(TABLE_STKHST);
    if (currency_values_wanted(e)) SelectExtensions(TABLE_STKHST, TABLE_STKHSTC);
    if (groups.time) SelectExtensions(TABLE_STKHST, TABLE_STKHSTT);
    if (groups.sales) {
        SelectExtensions(TABLE_STKHST, TABLE_STHSTS);
        SelectExtensions(TABLE_STKHST, TABLE_STKHSTSR);
    }
}

// Taken means only that a number was put in the row; it is not reserved, and the write can still
// find it used.
enum class Number { Taken, Full, Failed };

// The next number of the item's day into the row's key.
Number number_row(int handle, const std::string &stock_key, StkhstRec &row)
{
    const std::string day = fieldtext::printed("%06d", datchk(row.transaction_date));
    char wh[3], product[21], key[FILE_KEY_LEN + 1];
    StockRecSplitKey1(stock_key.c_str(), wh, product);
    StkhstRecKey1(key, wh, product, day.c_str(), "999999");
    StkhstRec found;
    // 999999 is the last number that fits the six digits, so a row already there means the day can
    // take no more.
    if (AReadRow(handle, DBI_READ_D, key, 1, 0, found) >= 0) return Number::Full;
    // Steps back from 999999 to the nearest lower key, which is the day's latest row if the day
    // has one. MISSING or ENDFILE just means there is no earlier row.
    const int status = AReadRow(handle, DBI_READ_P, key, 1, 0, found);
    if (status < 0 && status != MISSING && status != ENDFILE) return Number::Failed;
    long next = 0;
    if (status >= 0) {
        char day_found[7], wh_found[3], product_found[21], sequence[7];
        StkhstRecSplitKey1(key, wh_found, product_found, day_found, sequence);
        // The row found may belong to another day or item, and then numbering starts at 000000. If
        // it is this day's 000041, the new row gets 000042.
        if (day == day_found && std::strcmp(wh, wh_found) == 0 && std::strcmp(product, product_found) == 0)
            next = std::atol(sequence) + 1;
    }
    fieldtext::fill(row.warehouse, wh);
    fieldtext::fill(row.product, product);
    fieldtext::fill(row.txn_day, day.c_str());
    fieldtext::copy(row.sequence, fieldtext::printed("%06ld", next).c_str());
    return Number::Taken;
}

bool report_full(const StHistoryEntry &e, const char *context, const std::string &stock_key)
{
    if (is_context(context, "ai")) StGoodsInError(context, STQ_NO_MORE_HISTORY, e.stock, "");
    else fpopmsg("no_more_history", fieldtext::trimmed(stock_key.c_str()).c_str());
    return false;
}

bool report_failure(const StHistoryEntry &e, const char *context, const std::string &stock_key,
                    bool open_failed = false)
{
    KeepStatus keep;
    if (is_context(context, "ai")) {
        StGoodsInError(context, STQ_HISTORY_WRITE, e.stock, "");
        return false;
    }
    const std::string shown = fieldtext::trimmed(stock_key.c_str());
    if (!g_failure_shown) {
        fpopmsg("hist_write_error", shown.c_str());
        onfinish(1, PcFinishNotice);
        g_failure_shown = true;
    }
    PcPrintHistoryError(shown.c_str(), open_failed);
    return false;
}

}  // namespace

extern "C" {

// Returns 1 once the row is written and 0 after reporting a failure. The layer must be set, as it
// is read without a test, while null texts are taken as empty.
int StHistoryWrite(const StHistoryEntry *entry)
{
    const StHistoryEntry &e = *entry;
    const char *context = text_or_empty(e.context);
    const Groups groups = groups_of(context);
    const std::string stock_key = stock_key_of(e.stock_key);
    StkhstRec row;
    StkhstX ext;
    std::memset(&row, 0, sizeof row);
    std::memset(&ext, 0, sizeof ext);
    const bool second_set = StockSettingsBlock()->second_stock_set != 0;
    const int handle = StStockSetTable(TABLE_STKHST, TABLE_SCHST, 2);
    if (handle < 0) return report_failure(e, context, stock_key, true);
    if (groups.sales && IsDa0702Installed()) sales_return_values(e, ext);
    fill_base(e, row);
    fill_extension(e, groups, ext);
    fill_costs(e, row);
    // Needs the final unit cost, so it has to follow fill_costs.
    if (currency_values_wanted(e)) PcHistoryCurrencyValues(row.quantity, row.unit_cost, e.stock, &ext);
    for (int take = 0; take < kWriteTakes; ++take) {
        const Number number = number_row(handle, stock_key, row);
        if (number == Number::Full) return report_full(e, context, stock_key);
        if (number == Number::Failed) break;
        select_groups(e, groups);
        // The second set's history keeps the row alone: its extension
        // groups are the first set's tables.
        if (second_set ? AWriteRow(handle, row, 0) >= 0
                       : FileWriteX(TABLE_STKHST, -1, handle, &row, &ext, 0, sizeof row, sizeof ext) != 0)
            return 1;
        // Only a duplicate key is worth another number; any other error ends the loop. The code
        // has to be read straight after the write, before another file call can replace it.
        if (*Geterrcode() != DUPLICATE) break;
    }
    return report_failure(e, context, stock_key);
}

void StOrderLineKey(int mode, char *key)
{
    // Mode 1 copies out the whole buffer, so the caller's key needs room for 15 characters. Other
    // modes do nothing.
    if (mode == 2) fieldtext::copy(g_order_line, key);
    else if (mode == 1) std::memcpy(key, g_order_line, sizeof g_order_line);
}

}  // extern "C"

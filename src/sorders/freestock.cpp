// Free stock of a product, as order entry shows and checks it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "freestock.h"
#include "korel.h"
#include "pcunits.h"
#include "predicates.h"
#include "scopes.h"
#include "sordersupcalls.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kNotFetched = -1;

// Answers fetched once a run, shared by the free-stock texts and the deduction.
int g_da0481 = kNotFetched;
int g_pr0558 = kNotFetched;
int g_product_mode = kNotFetched;
double g_last_batch_qty = 0;

// The answer is kept as 0 or 1, so IsDa0481Installed runs on the first call and a change later in
// the run goes unseen.
bool da0481()
{
    if (g_da0481 == kNotFetched) g_da0481 = IsDa0481Installed() ? 1 : 0;
    return g_da0481 == 1;
}

bool pr0558()
{
    if (g_pr0558 == kNotFetched) g_pr0558 = IsPrDa0558InUse() ? 1 : 0;
    return g_pr0558 == 1;
}

std::string key_text(const char *name)
{
    return fieldtext::stripped(GetSysKeyText(name));
}

// OPMULTUNIT through "sysdir.m" opened for the look-up: -1 SELL, 1 MULTIPLE
// or YES, else 0; 0 too without the stock module.
int multi_unit_mode()
{
    if (key_text("ST_INSTAL") != "YES") return 0;
    KeepStatus keep;
    int handle = -1;
    AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &handle, 0, 0);
    // A failed open gives 0, the same as a mode that is switched off, so callers cannot tell the
    // two apart.
    if (handle < 0) return 0;
    char value[40] = "";
    const int found = t_rdsys(handle, "OPMULTUNIT", value, 0, 1);
    dbi_close(handle, 0);
    if (found < 0) return 0;
    const std::string mode = fieldtext::stripped(value);
    if (mode == "SELL") return -1;
    return mode == "MULTIPLE" || mode == "YES" ? 1 : 0;
}

int quantity_decimals(int mode, const StockRec *stock)
{
    char decimals[2] = "";
    char unit[sizeof stock->stock_unit];
    fieldtext::copy(unit, stock->stock_unit);
    return UnitDecimalPlaces(mode >= 1, unit, decimals, stock->qty_decimals, GetSysKeyInt("STQTYDEC", "10"));
}

void print_quantity(char *text, double quantity, int decimals)
{
    char format[16];
    // The format is built first: 2 decimals give "%-20.2f", so 12.5 comes out as 12.50 followed by
    // 15 blanks. The caller's buffer must hold OP_QTY_TEXT bytes.
    std::snprintf(format, sizeof format, "%%-20.%df", decimals);
    std::snprintf(text, OP_QTY_TEXT, format, quantity);
}

std::string stock_key_of(const StockRec *stock)
{
    char key[STOCK_M_KEY1_LEN + 1];
    return StockRecKey1(key, fieldtext::trimmed(stock->warehouse, sizeof stock->warehouse).c_str(),
                        fieldtext::trimmed(stock->product, sizeof stock->product).c_str());
}

// The stock record again with the reserved quantities of its extension.
void read_reserved(OpStockContext *context)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, context->stock_key);
    StockRec row;
    KeepStatus keep;
    SelectExtensions(TABLE_STOCK, TABLE_STOCKRS);
    SelectExtensions(TABLE_STOCK, TABLE_STOCKRV);
    // Number 5 differs from the 4 used by the walk in OpProductFreeStockText, which reaches this
    // read between its steps; keep them apart. The row itself is dropped. A failed read leaves
    // zeros, so nothing is deducted as reserved.
    if (!FileReadX(TABLE_STOCK, 5, -1, 'D', 1, key, 0, &row, &context->ext, 0, sizeof row, sizeof context->ext))
        std::memset(&context->ext, 0, sizeof context->ext);
}

// The quantities order entry works with, from the given record.
void start_context(OpStockContext *context, const StockRec *stock)
{
    // Clearing comes first, so whatever is not copied below, such as back_order_qty and the whole
    // of ext, is zero rather than undefined.
    std::memset(context, 0, sizeof *context);
    context->stock.qty_in_stock = stock->qty_in_stock;
    context->stock.allocated_qty = stock->allocated_qty;
    context->stock.inspect_qty = stock->inspect_qty;
    std::memcpy(context->stock.stock_unit, stock->stock_unit, sizeof stock->stock_unit);
    std::memcpy(context->stock.warehouse, stock->warehouse, sizeof stock->warehouse);
    std::memcpy(context->stock.product, stock->product, sizeof stock->product);
    fieldtext::copy(context->stock_key, stock_key_of(stock).c_str());
}

double free_of(const StockRec *stock, int decimals)
{
    OpStockContext context;
    start_context(&context, stock);
    const std::string inspection = key_text("STINSPECT");
    // The extra read is made only where StReservedQtyToDeduct can return one of the extension's
    // quantities; otherwise the zeros from start_context serve.
    if (da0481() || pr0558()) read_reserved(&context);
    if (IsSysKeyYes("STFREEBAT", "10")) return StFreeBatchQty(stock, &context.ext, inspection.c_str());
    OpFreeStockCompute(&context, inspection.c_str(), decimals);
    return context.free_qty;
}

// Column conditions of one stock item; values only through the escaping.
std::string stock_condition(const StockRec *stock)
{
    const std::string warehouse = fieldtext::trimmed(stock->warehouse, sizeof stock->warehouse);
    const std::string product = fieldtext::trimmed(stock->product, sizeof stock->product);
    // Both sides are compared without trailing blanks, so padded columns match the trimmed values.
    // This text has no leading "and", unlike the other clauses, and so has to open the condition.
    return std::string("rtrim(warehouse) = '") + DBStringToSQL(warehouse.c_str(), 0) + "' and rtrim(product) = '" +
           DBStringToSQL(product.c_str(), 0) + "'";
}

// Held layers are those whose attribute row (keyed by the layer key: the
// stock key, then the sequence) carries the held flag.
std::string held_clause(const StockRec *stock)
{
    if (!IsDa0545Installed()) return "";
    const std::string key = stock_key_of(stock);
    return std::string("and rtrim(sequence_number) not in (select rtrim(substr(key_text, 23, 6)) from x_stquea"
                       " where substr(key_text, 1, 22) = '") +
           DBStringToSQL(key.c_str(), 0) + "' and stock_held_flag = 'y')";
}

// The layer's expiry text ("dd/mm/yy") as an SQL date text, years below 50
// in this century as the runtime reads them; a layer without one does not
// expire.
std::string expiry_clause(const StockRec *stock)
{
    const std::string warn = key_text("STEXPWARN");
    // An empty clause lets layers of any expiry date count: for a product with no shelf life, with
    // STEXPIRY off or with STEXPWARN blank.
    if (stock->shelf_life == 0 || !IsSysKeyYes("STEXPIRY", "10") || warn.empty()) return "";
    gettime();
    long day = datchk(Getsysdate());
    // YES moves the limit ahead by STWARNDAYS. From day 100 with 5 warning days the limit is 105,
    // and as the test is strictly greater, a layer expiring on day 105 is left out and one on 106
    // counts.
    if (warn == "YES") day += GetSysKeyInt("STWARNDAYS", "10");
    DBDate date;
    if (DBDateFromLong(day, &date) != 0) return "";
    // The parts are turned round to year, month, day so that comparing text also compares dates;
    // year 26 becomes 2026 and 50 becomes 1950.
    return std::string("and (rtrim(coalesce(expiry_date, '')) = '' or (case when substr(expiry_date, 7, 2) < '50'"
                       " then '20' else '19' end || substr(expiry_date, 7, 2) || '-' || substr(expiry_date, 4, 2)"
                       " || '-' || substr(expiry_date, 1, 2)) > ") +
           DBDateToSQL(&date) + ")";
}

// A missing handle or a failed sum gives 0, which looks the same as no matching rows.
double sum_of(int file, const char *column, const std::string &condition, int decimals)
{
    KeepStatus keep;
    const int handle = FileHandle(file, 1);
    double sum = 0;
    if (handle < 0 || DBSumCol(handle, column, condition.c_str(), decimals, &sum) < 0) return 0;
    return sum;
}

}  // namespace

extern "C" {

// The two reservations are alternatives and are never added: with 3 and 5 passed in, pr0558 gives
// 3, da0481 alone gives 5, and neither gives 0.
double StReservedQtyToDeduct(double project_reserved, double da0481_reserved)
{
    if (pr0558()) return project_reserved;
    return da0481() ? da0481_reserved : 0.0;
}

// Uses the quantities already in the context, so ext must have been read or zeroed beforehand.
// With 100 in stock, 30 allocated, an inspect_qty of 10, an inspection text starting with F, 5
// reserved and no Da0545, free_qty becomes 55.
void OpFreeStockCompute(OpStockContext *context, const char *inspection, int decimals)
{
    double free = context->stock.qty_in_stock - context->stock.allocated_qty;
    if (IsDa0545Installed()) free -= sorders_up::StStatusCodeQty(&context->stock);
    if (inspection && inspection[0] == 'F') free -= context->stock.inspect_qty;
    free -= StReservedQtyToDeduct(context->ext.proj_res_qty, context->ext.reserved_qty);
    context->free_qty = voskround(free, decimals);
}

// Free stock as seen from one order line: the deductions come off first, then the line's own
// quantity is given back if it is for this same item. The context must hold stock, ext and
// stock_key on entry.
void OpFreeStockForLine(const char *inspection, int deduct_committed, int decimals, int add_back, char line_type,
                        const char *line_stock_key, double line_qty, double second_line_qty, const char *line_unit,
                        OpStockContext *context)
{
    const StockRec *stock = &context->stock;
    const bool batches = IsSysKeyYes("STFREEBAT", "10") != 0;
    double free;
    if (batches) {
        free = StFreeBatchQty(stock, &context->ext, inspection) -
               StReservedQtyToDeduct(context->ext.proj_res_qty, context->ext.reserved_qty);
    } else {
        free = stock->qty_in_stock - stock->allocated_qty - (da0481() ? context->ext.reserved_qty : 0.0);
    }
    if (deduct_committed) free -= stock->back_order_qty;
    // StFreeBatchQty has already left held and uninspected layers out through its filter, so
    // taking these quantities off again would count them twice.
    if (!batches) {
        if (IsDa0545Installed()) free -= sorders_up::StStatusCodeQty(stock);
        if (inspection && inspection[0] == 'F') free -= stock->inspect_qty;
    }
    if (add_back && line_type == 'P' && fieldtext::same_padded(line_stock_key, context->stock_key, STOCK_M_KEY1_LEN) &&
        fieldtext::stripped(line_unit) != "*value") {
        free += line_qty;
        if (deduct_committed) {
            free += second_line_qty;
            // The line's present quantity becomes the least that is shown. With -8 left, a line of
            // 5 and a second quantity of 2, free reaches -1 and is raised to 5.
            if (line_qty > free && line_qty > 0) free = line_qty;
        }
    }
    context->free_qty = voskround(free, decimals);
}

// Works from database sums instead of the stock record's quantities, of which only allocated_qty
// is used. The result is not rounded here and can fall below zero.
double StFreeBatchQty(const StockRec *stock, const StockX *ext, const char *inspection)
{
    (void)ext;
    int decimals = GetSysKeyInt("STQTYDEC", "10");
    if (!fieldtext::blank(stock->qty_decimals, sizeof stock->qty_decimals)) decimals = std::atoi(stock->qty_decimals);
    const std::string condition = stock_condition(stock);
    const std::string inspected = inspection && inspection[0] == 'F' ? "and passed_inspection = 'Y'" : "";
    const std::string filter =
        condition + " " + inspected + " " + expiry_clause(stock) + " " + held_clause(stock);
    const double layers = sum_of(TABLE_STQUE, "quantity_free", filter, decimals);
    // Tied allocations are summed over the whole item, without the layer filter. With 40 free in
    // layers, allocated_qty 15 and 9 tied, 6 are still loose and the result is 34.
    const double tied = sum_of(TABLE_STALLOC, "qty_allocated", condition, decimals);
    // Allocations not yet tied to a layer come off the free layers too.
    g_last_batch_qty = layers - (stock->allocated_qty - tied);
    return g_last_batch_qty;
}

void OpFreeStockText(char *text, const StockRec *stock)
{
    const int decimals = quantity_decimals(multi_unit_mode(), stock);
    print_quantity(text, free_of(stock, decimals), decimals);
}

void OpQtyText(char *text, const StockRec *stock, double quantity)
{
    print_quantity(text, quantity, quantity_decimals(multi_unit_mode(), stock));
}

// Adds up the product's free stock over its warehouses by walking key 2 from an empty warehouse.
// The total is in the unit of the first row found, printed with the decimals of the record passed
// in.
void OpProductFreeStockText(char *text, const StockRec *stock)
{
    if (g_product_mode == kNotFetched) g_product_mode = multi_unit_mode();
    const int decimals = quantity_decimals(g_product_mode, stock);
    const std::string product = fieldtext::trimmed(stock->product, sizeof stock->product);
    char key[FILE_KEY_LEN + 1];
    StockRecKey2(key, product.c_str(), "");
    StockRec row;
    double total = 0;
    std::string reference;
    bool first = true;
    KeepStatus keep;
    // There need not be a row with an empty warehouse, so MISSING moves on to the next key;
    // another error leaves the total at 0.
    bool found = FileReadRow(TABLE_STOCK, 4, 'D', 2, key, 0, row) ||
                 (*Geterrcode() == MISSING && FileReadRow(TABLE_STOCK, 4, 'N', 2, key, 0, row));
    for (; found && fieldtext::trimmed(row.product, sizeof row.product) == product;
         found = FileReadRow(TABLE_STOCK, 4, 'N', 2, key, 0, row)) {
        const std::string unit = fieldtext::stripped(row.stock_unit, sizeof row.stock_unit);
        if (first) reference = unit;   // the first warehouse's unit is the one added up in
        first = false;
        char own[OP_QTY_TEXT];
        OpFreeStockText(own, &row);
        // The figure is read back from the row's own text, so the total adds the rounded amounts
        // that would be shown for each warehouse.
        double quantity = std::atof(own);
        if (unit != reference) {
            char line_unit[8], decimals_text[2], oper[2] = "*";
            fieldtext::copy(line_unit, reference.c_str());
            double factor = 1, from_to = 0, to_from = 0;
            ConvertUnitQtyChecked(product.c_str(), &row, line_unit, decimals_text, 0, oper, &factor,
                                  g_product_mode >= 1, GetSysKeyInt("STQTYDEC", "10"), 1, &from_to, &to_from, 0, 0);
            quantity = DivideByUnitFactor(quantity, decimals, factor, oper);
        }
        total += quantity;
    }
    print_quantity(text, total, decimals);
}

// Adds up what is no longer free in the layers of one stock item: a layer of 50 with 20 free adds
// 30. A null key is taken as blanks.
double StQueueUsedQty(const char *stock_key)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, stock_key ? stock_key : "", STOCK_M_KEY1_LEN);
    const std::string wanted(key, STOCK_M_KEY1_LEN);
    StqueRec layer;
    double used = 0;
    KeepStatus keep;
    bool found = FileReadRow(TABLE_STQUE, 1, 'D', 1, key, 0, layer) ||
                 (*Geterrcode() == MISSING && FileReadRow(TABLE_STQUE, 1, 'N', 1, key, 0, layer));
    for (; found; found = FileReadRow(TABLE_STQUE, 1, 'N', 1, key, 0, layer)) {
        // Warehouse is the first 2 characters of the key and product the next 20; a layer that
        // differs in either ends the walk.
        if (!fieldtext::same_padded(layer.warehouse, wanted.c_str(), 2) ||
            !fieldtext::same_padded(layer.product, wanted.substr(2).c_str(), 20))
            break;
        used += layer.total_quantity - layer.quantity_free;
    }
    return used;
}

}

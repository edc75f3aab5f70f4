// The stock, warehouse and product windows: a stock row by warehouse and
// product or by alpha, a warehouse, a product once whatever its warehouses.
// Each hides what the stock filters hide and shows the branch of the
// warehouse in branch mode; a user without a permitted branch gets none.
#include <cstdio>
#include <cstring>
#include <string>

#include "branches.h"
#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "freestock.h"
#include "gbrowse.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "sorders_services.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"

namespace {

// The branch where-clause is set on the handle of this slot and browse then reads through the same
// handle, so both must use one slot number.
constexpr int kStockSlot = 1;

// Without the installed option no user is refused here. The windows ask this before they touch a
// column, a filter or the current branch, and return 0 at once, the same value as a window left
// without a choice.
bool refused_user() { return IsDa0744Installed() && !StUserHasBranches(); }

// The purchasing-group switch of the caller while its window runs.
struct GroupsScope {
    // The destructor sets the switch to 0 and not to its former value, so these scopes must not be
    // nested: the end of an inner one would switch the groups off for the outer one too.
    explicit GroupsScope(int value) { StockPurchasingGroups(value); }
    ~GroupsScope() { StockPurchasingGroups(0); }
};

// Returns the number of the last column in use, so the caller goes on with ++col in either mode.
// After column 1 it gives 2 in branch mode and 1 otherwise. The column is bound to the warehouse
// code, and the formatter turns that into the branch.
int branch_column(int col, StockRec &r, bool warehouse_row, char *field)
{
    if (!StockBranchMode()) return col;
    BrFormat(++col, "branch_mc", 'S', 2, 0, field ? field : r.warehouse, 0);
    brfmtfld(col, warehouse_row ? StBranchOfKeyB : StBranchOfKey);
    return col;
}

// The record serves as start key and as row buffer at once. That works for index 1 because a stock
// row opens with its key, warehouse and product. Another index would need a start text of its own,
// as alpha_window builds.
int run_stock(StockRec &r, int columns, int index)
{
    return browse(columns, FileHandle(TABLE_STOCK, kStockSlot), reinterpret_cast<char *>(&r), 24, index,
                  reinterpret_cast<char *>(&r), sizeof r);
}

char g_free_text[32];

// The row arrives as plain bytes, so it is copied into a real record before its fields are used.
void free_stock_text(char *target, const char *row)
{
    StockRec r;
    std::memcpy(&r, row, sizeof r);
    OpFreeStockText(target, &r);
}

// The caller's buffer gives the start position and receives the row, so it must hold a whole
// StockRec. Exit key 9 returns -1, and other exits return 0.
int stock_window(char *row, int groups, bool free_columns)
{
    if (refused_user()) return 0;
    AppContextScope context("st", "stock_browse");
    StockRec &r = *reinterpret_cast<StockRec *>(row);
    int col = 0;
    BrFormat(++col, "wh_product", 'S', 23, 0, r.warehouse, 0);
    col = branch_column(col, r, false, nullptr);
    if (free_columns) {
        BrFormat(++col, "alpha", 'S', 11, 0, r.alpha, 0);
        BrFormat(++col, "description", 'S', 21, 0, r.description, 0);
        BrFormat(++col, "free_stock_br", 'N', 8, GetSysKeyInt("STQTYDEC", "00"), g_free_text, 0);
        brfmtfld(col, free_stock_text);
    } else {
        BrFormat(++col, "long_description", 'S', 41, 0, r.long_desc, 0);
    }
    BrTitle("product_browse");
    BrSelrec(StockBranchFilter, nullptr);
    const int handle = FileHandle(TABLE_STOCK, kStockSlot);
    ApplyBranchWarehouseFilter(handle, "");
    // ApplyBranchWarehouseFilter sets the current branch just when it builds a where-clause. This
    // call blanks it in the remaining cases, so a branch from an earlier window does not linger.
    StockSetCurrentBranch("");
    int key;
    {
        GroupsScope scope(groups);
        key = run_stock(r, col, 1);
    }
    // The handle outlives the window. A where-clause left on it would also restrict later reads of
    // the stock table through this slot.
    ClearBranchWarehouseFilter(handle);
    return key == 9 ? -1 : 0;
}

// A null branch and an empty one differ here. Null keeps the current branch and shows the long
// description without a branch column, while an empty text clears the current branch and uses the
// layout with the branch column.
int alpha_window(char *row, int groups, const char *branch, BrFilterFn filter)
{
    if (refused_user()) return 0;
    if (branch) StockSetCurrentBranch(branch);
    AppContextScope context("st", "stock_browse");
    StockRec &r = *reinterpret_cast<StockRec *>(row);
    int col = 0;
    BrFormat(++col, "alpha", 'S', 11, 0, r.alpha, 0);
    BrFormat(++col, "wh_product", 'S', 23, 0, r.warehouse, 0);
    if (branch) {
        col = branch_column(col, r, false, nullptr);
        BrFormat(++col, "description", 'S', 21, 0, r.description, 0);
    } else {
        BrFormat(++col, "long_description", 'S', 41, 0, r.long_desc, 0);
    }
    BrTitle("alpha_browse");
    BrSelrec(filter, nullptr);
    GroupsScope scope(groups);
    char start[FILE_KEY_LEN + 1];
    // Index 3 starts from the alpha, which does not open the row, so the start text is a trimmed
    // copy and not the row itself.
    std::snprintf(start, sizeof start, "%s", fieldtext::trimmed(r.alpha, sizeof r.alpha).c_str());
    const int key = browse(col, FileHandle(TABLE_STOCK, kStockSlot), start, 24, 3, row, sizeof r);
    return key == 9 ? -1 : 0;
}

}  // namespace

extern "C" {

int StockBrowse(char *row, int groups) { return stock_window(row, groups, false); }

int StockFreeBrowse(int, char *row, int groups) { return stock_window(row, groups, true); }

int StockAlphaBrowse(char *row, int groups) { return alpha_window(row, groups, nullptr, StockBranchFilter); }

int StockAlphaBranchBrowse(int, char *row, int groups, const char *branch)
{
    // Null becomes an empty text, because alpha_window would take null as the request for the
    // layout without branches.
    return alpha_window(row, groups, branch ? branch : "", StockAlphaBranchFilter);
}

int StockAlphaAllBranchesBrowse(int unused, char *row, int groups)
{
    return StockAlphaBranchBrowse(unused, row, groups, "");
}

// Reads through the caller's handle and leaves it open. The row buffer must hold a whole StkwhRec,
// and its warehouse code sets the starting point.
int WarehouseBrowse(int handle, char *row, const char *branch)
{
    if (refused_user()) return 0;
    StockSetCurrentBranch(branch);
    AppContextScope context("st", "stock_browse");
    StkwhRec &r = *reinterpret_cast<StkwhRec *>(row);
    int col = 0;
    BrFormat(++col, "warehouse", 'S', 3, 0, r.warehouse, 0);
    if (StockBranchMode()) {
        BrFormat(++col, "branch_mc", 'S', 2, 0, r.warehouse, 0);
        brfmtfld(col, StBranchOfKeyB);
        BrSelrec(WarehouseBranchFilter, nullptr);
    }
    BrFormat(++col, "description", 'S', 21, 0, r.description, 0);
    char start[FILE_KEY_LEN + 1];
    // The code fills its two characters and need not end in a zero byte, so its length is bounded
    // before it is used as text.
    std::snprintf(start, sizeof start, "%s", std::string(r.warehouse, strnlen(r.warehouse, 2)).c_str());
    const int key = browse(col, handle, start, 4, 1, row, sizeof r);
    return key == 9 ? -1 : 0;
}

int WarehouseAllBranchesBrowse(int handle, char *row) { return WarehouseBrowse(handle, row, ""); }

// With a maximum of 0 the chosen product is written back to the caller's field. With another value
// the limit goes to BrSelect and the field stays as it was.
int ProductsOnlyBrowse(char *product, int maximum, const char *branch)
{
    if (refused_user()) return 0;
    StockSetCurrentBranch(branch);
    AppContextScope context("st", "stock_browse");
    StockRec r;
    std::memset(&r, 0, sizeof r);
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, "", product);
    // The key is a blank warehouse of 2 characters and a product of 20, together the first 22
    // bytes of the row. Copying them over the front puts the product into r.product in its stored
    // form.
    std::memcpy(&r, key, 22);
    int col = 0;
    BrFormat(++col, "product", 'S', 20, 0, r.product, 0);
    BrFormat(++col, "alpha", 'S', 11, 0, r.alpha, 0);
    BrFormat(++col, "description", 'S', 21, 0, r.description, 0);
    BrFormat(++col, "units", 'S', 11, 0, r.stock_unit, 0);
    BrTitle("products_only_browse");
    if (maximum) BrSelect(0, maximum, 0, 0);
    // ProductsBranchFilter makes the held and obsolete test itself, so one filter is enough in
    // either mode.
    BrSelrec(StockBranchMode() ? ProductsBranchFilter : StockShownFilter, nullptr);
    // Index 2 brings the rows of one product together, and comparing 20 characters compares the
    // whole product. A product held in three warehouses thus takes one line.
    BrNodupl(20);
    char start[FILE_KEY_LEN + 1];
    std::snprintf(start, sizeof start, "%s", fieldtext::trimmed(r.product, sizeof r.product).c_str());
    const int exit_key = browse(col, FileHandle(TABLE_STOCK, kStockSlot), start, 26, 2,
                                reinterpret_cast<char *>(&r), sizeof r);
    // The product goes back left-justified, as the stock key holds it: a
    // right-justified one would never be found again by the caller's read.
    if (exit_key == 9 && !maximum) fieldtext::pad(product, fieldtext::trimmed(r.product, 20).c_str(), 20);
    return exit_key == 9 ? -1 : 0;
}

int ProductsOnlyAllBranchesBrowse(char *product, int maximum) { return ProductsOnlyBrowse(product, maximum, ""); }

}  // extern "C"

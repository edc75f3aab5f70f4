// What the stock, warehouse and product windows hide: held and obsolete
// items by STREPHELD and STREPOBS, warehouses of other branches or that the
// user may not use, products outside the purchasing user's groups. On a
// database table the warehouse restriction also goes down as a where-clause
// built from the warehouse table, each code quoted through DBStringToSQL.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "branches.h"
#include "ccbrowse.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "freestock.h"
#include "gbrowse.h"
#include "korel.h"
#include "opgen.h"
#include "predicates.h"
#include "sorders_services.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// While all three are 0, StockHeldObsoleteCheck answers 0 for any row and hides nothing.
int g_held_check = 0, g_obsolete_refuse = 0, g_obsolete_allow = 0;

// The filters are called with nothing but a row, so the branch, the groups switch and the last
// warehouse answer reach them through this state.
struct BranchFilterState {
    char branch[3] = "";
    int purchasing_groups = 0;
    char cached_warehouse[3] = "";
    int cached_answer = 0;
    std::string where;
} g_branch;

// Stock rows and warehouse rows both open with the two-character warehouse code, so one function
// serves both kinds.
std::string warehouse_of(const char *row) { return std::string(row, strnlen(row, 2)); }

bool forbids(const char *key) { return fieldtext::stripped(GetSysKey(key, "00")) == "FORBID"; }

// Negative results hide a row. The positive ones, 1 for obsolete and 2 for held, mark it but leave
// it visible.
bool hidden_by_state(const StockRec &r)
{
    const int check = StockHeldObsoleteCheck(reinterpret_cast<const char *>(&r));
    return check == -2 || check == -1;
}

}  // namespace

extern "C" {

void StockHeldCheckOn(int value) { g_held_check = value; }
void StockObsoleteRefuseOn(int value) { g_obsolete_refuse = value; }
void StockObsoleteAllowOn(int value) { g_obsolete_allow = value; }

int StockBranchMode(void) { return IsDa0744Installed() && BranchColumnMode(2) == 1; }

void StockSetCurrentBranch(const char *branch) { fieldtext::copy(g_branch.branch, branch ? branch : "", 2); }

// Hands back the former value, so a caller can restore it.
int StockPurchasingGroups(int value)
{
    const int before = g_branch.purchasing_groups;
    g_branch.purchasing_groups = value;
    return before;
}

// Gives -2 for a held item that is forbidden and -1 for an obsolete one that is refused, otherwise
// 2 for held, 1 for obsolete and 0 for neither. Held is tested first, so a row with both flags
// gives -2 when both keys forbid.
int StockHeldObsoleteCheck(const char *row)
{
    if (!g_held_check && !g_obsolete_refuse && !g_obsolete_allow) return 0;
    const StockRec r = typedrow::record_of<StockRec>(row);
    const bool held = r.held[0] == 'Y', obsolete = r.obsolete[0] == 'Y';
    if (held && forbids("STREPHELD")) return -2;
    if (obsolete && forbids("STREPOBS")) {
        int result;
        // Allowing wins over refusing when both switches are on.
        if (g_obsolete_allow) result = 1;
        else if (g_obsolete_refuse) result = -1;
        else {
            char text[64];
            OpFreeStockText(text, &r);
            // With neither obsolete switch on, the free stock decides. A text of 0.00 gives -1,
            // while 12.00 gives 0 and falls through to the last line, which answers 1, or 2 if the
            // item is also held.
            result = std::atof(text) <= 0 ? -1 : 0;
        }
        if (result) return result;
    }
    return held ? 2 : obsolete ? 1 : 0;
}

// Looks at the system key and the flag alone, whatever the three switches say.
int StockNotHeld(const char *row)
{
    const StockRec r = typedrow::record_of<StockRec>(row);
    return !forbids("STREPHELD") || r.held[0] != 'Y';
}

int StockCodeValid(const char *key)
{
    char k[FILE_KEY_LEN + 1];
    // The key is padded or cut to exactly 22 characters, the width of warehouse and product. Null
    // becomes a blank key.
    std::snprintf(k, sizeof k, "%s", fieldtext::printed("%-22.22s", key ? key : "").c_str());
    StockRec r;
    std::memset(&r, 0, sizeof r);
    if (!FileReadRow(TABLE_STOCK, 1, 'D', 1, k, 0, r)) return 0;
    return forbids("STREPHELD") && r.held[0] == 'Y' ? 0 : 1;
}

// Answers 1 to show the row and 0 to hide it. The tests run from warehouse to groups to state, and
// the later ones are skipped once a row is hidden.
int StockBranchFilter(const char *row)
{
    if (!StockBranchMode()) return 1;
    const std::string warehouse = warehouse_of(row);
    // Neighbouring rows often share a warehouse, so the last answer is kept and StWarehouseFilter
    // is asked again when the code changes. A blank cached code counts as nothing cached.
    if (fieldtext::blank(g_branch.cached_warehouse) || warehouse != g_branch.cached_warehouse) {
        fieldtext::copy(g_branch.cached_warehouse, warehouse.c_str());
        g_branch.cached_answer = StWarehouseFilter(warehouse.c_str()) ? 1 : 0;
    }
    int answer = g_branch.cached_answer;
    const StockRec r = typedrow::record_of<StockRec>(row);
    if (answer == 1 && IsDa0432Installed() && g_branch.purchasing_groups &&
        !PoUserGroupsAllow(r.anal_a, r.anal_b, r.anal_c))
        answer = 0;
    if (answer == 1 && hidden_by_state(r)) answer = 0;
    return answer;
}

int StockAlphaBranchFilter(const char *row)
{
    const int answer = StockBranchFilter(row);
    // A blank current branch means all branches, so the row keeps the answer it already has.
    if (answer == 1 && StockBranchMode() && !fieldtext::blank(g_branch.branch) &&
        !fieldtext::same_padded(StWarehouseBranch(warehouse_of(row).c_str()), g_branch.branch, 2))
        return 0;
    return answer;
}

// Does not ask for branch mode itself. WarehouseBrowse, ProductsOnlyBrowse and
// ApplyBranchWarehouseFilter test the mode before they bring it into use.
int WarehouseBranchFilter(const char *row)
{
    const std::string warehouse = warehouse_of(row);
    const int answer = StUserMayUseWarehouse(warehouse.c_str());
    if (answer == 1 && !fieldtext::blank(g_branch.branch) &&
        !fieldtext::same_padded(StWarehouseBranch(warehouse.c_str()), g_branch.branch, 2))
        return 0;
    return answer;
}

int ProductsBranchFilter(const char *row)
{
    const int answer = WarehouseBranchFilter(row);
    if (answer == 1 && hidden_by_state(typedrow::record_of<StockRec>(row))) return 0;
    return answer;
}

int StockShownFilter(const char *row) { return hidden_by_state(typedrow::record_of<StockRec>(row)) ? 0 : 1; }

// The text belongs to g_branch and holds until the next call or ClearBranchWarehouseFilter. If
// warehouses 01 and 03 pass, it reads (warehouse = '01' OR warehouse = '03'). The current branch
// stays set afterwards, since WarehouseBranchFilter reads it from there.
const char *BranchWarehouseSql(const char *branch)
{
    StockSetCurrentBranch(branch);
    g_branch.where.clear();
    int handle = -1;
    AOpen(evalpath(GetSysKey("STFILESDD", "00"), "stkwh.m"), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 0, 0);
    if (handle >= 0) {
        StkwhRec row;
        std::memset(&row, 0, sizeof row);
        char key[FILE_KEY_LEN + 1] = "";
        for (int st = ARead(handle, 4, key, 1, 0, &row, sizeof row); st >= 0;
             st = ARead(handle, 2, key, 1, 0, &row, sizeof row)) {
            if (WarehouseBranchFilter(row.warehouse) != 1) continue;
            const std::string code = std::string(row.warehouse, strnlen(row.warehouse, 2));
            // An apostrophe inside a code would otherwise end the quoted value early and break the
            // clause.
            const std::string safe = DBStringToSQL(code.c_str(), (int)code.size());
            g_branch.where += fieldtext::printed(g_branch.where.empty() ? "(warehouse = '%s'" : " OR warehouse = '%s'",
                                                 safe.c_str());
        }
        dbi_close(handle, 0);
    }
    if (!g_branch.where.empty()) g_branch.where += ")";
    return g_branch.where.c_str();
}

// Returns -1 when a clause was set and 0 when there was nothing to do, outside branch mode or on a
// handle that is no database table. A clause that DBFilter rejects goes to aborterr.
int ApplyBranchWarehouseFilter(int handle, const char *branch)
{
    if (!StockBranchMode() || !DBIsTablefd(handle)) return 0;
    if (DBFilter(handle, BranchWarehouseSql(branch)) != 0) aborterr(fmsg("syntax_error", (const char *)nullptr));
    return -1;
}

void ClearBranchWarehouseFilter(int handle)
{
    // The same conditions as when the filter was set, so the two calls can be paired without
    // looking at the result of the first.
    if (!StockBranchMode() || !DBIsTablefd(handle)) return;
    g_branch.where.clear();
    DBFilter(handle, "");
}

}  // extern "C"

// Branch restrictions. Nothing is cached: a user's branches may change while
// a screen is open, and every answer reads the rows again.
#include "branches.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "oprecs.h"
#include "porecs.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// A warehouse is open to a user when its branch is among the user's branches, or when the user
// holds the all-branches row. Warehouse checks look up the branch in TABLE_STKWBR and then the
// user's row in TABLE_STKUBR, and the item, order and browse checks all come down to
// StUserMayUseWarehouse. Return values differ: the StUserMay calls and the filters give 1 for
// allowed, while StReplacementBranchCheck and OrderLinesBranchCheck give 0 for restricted and -1
// otherwise. StWarehouseBranch shares one static buffer among its callers.
constexpr int kSlot = 1;

// Stops at two bytes, so it can take a fixed-width field without a terminator or the front of a
// longer key; null gives an empty text.
std::string first_two(const char *text) { return std::string(text ? text : "", strnlen(text ? text : "", 2)); }

bool user_has_branch(const char *user, const char *branch)
{
    char key[FILE_KEY_LEN + 1];
    StkubrRecKey1(key, user, branch);
    StkubrRec row;
    return FileReadRow(TABLE_STKUBR, kSlot, 'D', 1, key, 0, row) != 0;
}

// The right to all branches is an ordinary row whose branch is two high characters.
bool user_has_all_branches(const char *user) { return user_has_branch(user, HighChar(2)); }

// The branch of a warehouse into out (3 bytes); false when it has none.
bool warehouse_branch(const char *warehouse, char *out)
{
    // Sets two blanks and the terminator first, so out is a proper text even when no row is found;
    // the later copy replaces only the two letters.
    std::memcpy(out, "  ", 3);
    char key[FILE_KEY_LEN + 1];
    StkwbrRecKey2(key, first_two(warehouse).c_str());
    StkwbrRec row;
    if (!FileReadRow(TABLE_STKWBR, kSlot, 'D', 2, key, 0, row)) return false;
    std::memcpy(out, row.branch, 2);
    return true;
}

// Copies the terminator too, so target needs 3 bytes.
void branch_into(char *target, const char *warehouse) { std::memcpy(target, StWarehouseBranch(warehouse), 3); }

bool blank_key(const char *key, size_t width) { return fieldtext::blank(key, width); }

// The first restricted warehouse among the item's replacement (first) and
// alternatives; which of them it was in replacement.
bool restricted_substitute(const StockRec &stock, std::string &warehouse, bool &replacement)
{
    // A stock key starts with its warehouse, so its first two characters are enough for the check.
    // The replacement is tried before the alternatives and decides which message is shown when
    // both are restricted.
    if (!blank_key(stock.replaced_by, 22) && !StUserMayUseWarehouse(first_two(stock.replaced_by).c_str())) {
        warehouse = first_two(stock.replaced_by);
        replacement = true;
        return true;
    }
    const char *alternatives[] = {stock.alt_key_1, stock.alt_key_2, stock.alt_key_3,
                                  stock.alt_key_4, stock.alt_key_5, stock.alt_key_6,
                                  stock.alt_key_7, stock.alt_key_8, stock.alt_key_9};
    for (const char *alt : alternatives) {
        // Unused alternatives are blank and must be skipped, or a blank warehouse would be checked
        // as if it were real.
        if (blank_key(alt, 22) || StUserMayUseWarehouse(first_two(alt).c_str())) continue;
        warehouse = first_two(alt);
        replacement = false;
        return true;
    }
    return false;
}

struct LineSource {
    const char *dir_key;
    const char *descriptor;
};

// Knows only OP and PO; a null or other module gives false and leaves source as it was.
bool line_source(const char *module, LineSource &source)
{
    if (module && std::strcmp(module, "OP") == 0) source = {"OPFILESDD", "opdet.m"};
    else if (module && std::strcmp(module, "PO") == 0) source = {"POFILESDD", "podet.m"};
    else return false;
    return true;
}

// The overloads let one template read the type from either row, whose fields have different names.
char line_type_of(const OpdetRec &line) { return line.line_kind[0]; }
char line_type_of(const PodetRec &line) { return line.line_type[0]; }

// Line type and warehouse sit at the same places in both line rows.
template <class Line>
bool first_restricted_line(int handle, const std::string &order)
{
    // "SO123" becomes "SO123" and five blanks, so the ten-character comparison below does not run
    // on into SO1234.
    const std::string padded = fieldtext::printed("%-10.10s", order.c_str());
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", padded.c_str());
    Line line;
    // The key holds only the order number; if no row matches it directly, the next read finds the
    // first row after it, which may belong to another order.
    bool found = AReadRow(handle, DBI_READ_D, key, 1, 0, line) >= 0 ||
                 AReadRow(handle, DBI_READ_N, key, 1, 0, line) >= 0;
    for (; found && std::strncmp(line.order_no, padded.c_str(), 10) == 0;
         found = AReadRow(handle, DBI_READ_N, key, 1, 0, line) >= 0) {
        const char type = line_type_of(line);
        // Lines of type C and S are passed over whatever their warehouse.
        if (type == 'C' || type == 'S') continue;
        if (!StUserMayUseWarehouse(first_two(line.warehouse).c_str())) return true;
    }
    return false;
}


// The browses these callbacks serve show rows of several tables that keep
// their warehouses at the same places; only those places are known here.
struct TwoWarehouseRow {
    char lead[68];
    char first[4];
    char second[2];
};
struct RowWarehouseRow {
    char lead[138];
    char warehouse[2];
};
// Callers hand in raw row bytes, so these offsets are the whole contract; a change to the padding
// stops the build here. The structs hold only char arrays and so fit at any address.
static_assert(offsetof(TwoWarehouseRow, first) == 68 && offsetof(TwoWarehouseRow, second) == 72,
              "the warehouses of a two-warehouse browse row");
static_assert(offsetof(RowWarehouseRow, warehouse) == 138, "the warehouse of a browse row");

const TwoWarehouseRow *two_warehouses(const char *row) { return reinterpret_cast<const TwoWarehouseRow *>(row); }
const RowWarehouseRow *row_warehouse(const char *row) { return reinterpret_cast<const RowWarehouseRow *>(row); }

}  // namespace

extern "C" {

int StUserMayUseBranch(const char *branch)
{
    const char *user = ch_getuser();
    return user_has_branch(user, first_two(branch).c_str()) || user_has_all_branches(user) ? 1 : 0;
}

int StUserMayUseWarehouse(const char *warehouse)
{
    // Has to come before the branch lookup: a user with all branches may use a warehouse that has
    // no branch, which anyone else is refused.
    if (user_has_all_branches(ch_getuser())) return 1;
    char branch[3];
    if (!warehouse_branch(warehouse, branch)) return 0;
    return user_has_branch(ch_getuser(), branch) ? 1 : 0;
}

// The result is overwritten by the next call, so copy it to keep it, as branch_into does.
const char *StWarehouseBranch(const char *warehouse)
{
    static char branch[3];
    warehouse_branch(warehouse, branch);
    return branch;
}

int StReplacementBranchCheck(const char *stock_key, int show)
{
    const std::string item = stock_key ? stock_key : "";
    char key[FILE_KEY_LEN + 1];
    // The key splits into a two-character warehouse and the product after it; a key of two
    // characters or fewer gives an empty product.
    StockRecKey1(key, first_two(item.c_str()).c_str(), item.size() > 2 ? item.c_str() + 2 : "");
    StockRec stock;
    if (!FileReadRow(TABLE_STOCK, kSlot, 'D', 1, key, 0, stock)) return -1;
    std::string warehouse;
    bool replacement = false;
    // An item that is not found and one without a restricted substitute both give -1; show only
    // decides whether the message appears.
    if (!restricted_substitute(stock, warehouse, replacement)) return -1;
    if (show) fpopmsg(replacement ? "restricted_sup" : "restricted_alt", StWarehouseBranch(warehouse.c_str()));
    return 0;
}

int OrderLinesBranchCheck(const char *order_no, const char *module)
{
    // Opening and reading the lines may change the error code, so the caller's value is kept and
    // put back at the end.
    const int kept = *Geterrcode();
    LineSource source{};
    if (!line_source(module, source)) return -1;
    int handle = -1;
    AOpen(evalpath(GetSysKey(source.dir_key, "00"), source.descriptor), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 1, 0);
    bool restricted = false;
    if (handle >= 0) {
        const std::string order = order_no ? order_no : "";
        // line_source has already turned away a null module, so the comparison is sound.
        restricted = std::strcmp(module, "OP") == 0 ? first_restricted_line<OpdetRec>(handle, order)
                                                    : first_restricted_line<PodetRec>(handle, order);
        dbi_close(handle, 0);
    }
    Seterrcode(kept);
    return restricted ? 0 : -1;
}

// Gives 0 for no branches, 2 when the first row found is the all-branches row, and 1 for any other
// branch. Only one row is read.
int UserBranchKind(const char *user)
{
    char key[FILE_KEY_LEN + 1];
    StkubrRecKey1(key, fieldtext::printed("%-8.8s", user ? user : "").c_str(), "");
    // Cuts the key to the eight-character user, so the reads start at that user's first row.
    key[8] = '\0';
    StkubrRec row;
    if (!FileReadRow(TABLE_STKUBR, kSlot, 'D', 1, key, 0, row) &&
        !FileReadRow(TABLE_STKUBR, kSlot, 'N', 1, key, 0, row))
        return 0;
    // The next read may have landed on another user's row.
    if (std::memcmp(row.user_id, fieldtext::printed("%-8.8s", user ? user : "").c_str(), 8) != 0) return 0;
    return std::memcmp(row.branch, HighChar(2), 2) == 0 ? 2 : 1;
}

int StUserHasBranches(void)
{
    const char *user = ch_getuser();
    // A user without branches gets the message and both key values set to 1 before 0 is returned.
    if (UserBranchKind(user) != 0) return 1;
    fpopmsg("no_branches", fieldtext::trimmed(user).c_str());
    *Getfnkey() = 1;
    *Getgotkey() = 1;
    return 0;
}

void StBranchOfKey(char *target, const char *key) { branch_into(target, key); }
void StBranchOfKeyB(char *target, const char *key) { branch_into(target, key); }
void StBranchOfKeyC(char *target, const char *key) { branch_into(target, key); }
// Passes a field with no terminator of its own; this works because warehouse_branch takes no more
// than two characters.
void StBranchOfFirstWarehouse(char *target, const char *row) { branch_into(target, two_warehouses(row)->first); }
void StBranchOfSecondWarehouse(char *target, const char *row) { branch_into(target, two_warehouses(row)->second); }
void StBranchOfRowWarehouse(char *target, const char *row) { branch_into(target, row_warehouse(row)->warehouse); }

int StWarehouseFilter(const char *warehouse) { return StUserMayUseWarehouse(warehouse); }
int StWarehouseFilterB(const char *warehouse) { return StUserMayUseWarehouse(warehouse); }
int StWarehouseFilterC(const char *warehouse) { return StUserMayUseWarehouse(warehouse); }

int StTwoWarehouseFilter(const char *row)
{
    const TwoWarehouseRow *r = two_warehouses(row);
    if (!StUserMayUseWarehouse(first_two(r->first).c_str())) return 0;
    // A blank second warehouse leaves the decision to the first; otherwise both must be allowed.
    return blank_key(r->second, 2) || StUserMayUseWarehouse(first_two(r->second).c_str()) ? 1 : 0;
}

int StRowWarehouseFilter(const char *row) { return StUserMayUseWarehouse(first_two(row_warehouse(row)->warehouse).c_str()); }

}  // extern "C"

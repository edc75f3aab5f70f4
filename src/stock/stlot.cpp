// Lots of stock items. The clean-up that keeps only the lots some layer uses
// replaces the lot table in one transaction: a failure or a kill on the way
// leaves every lot as it was, never an emptied table.
#include "stlot.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clrdwn.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "fxrecs.h"
#include "genmaint.h"
#include "genmnt.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

int g_work = -1;

void forget() { g_work = -1; }

[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

std::string lot_key(const std::string &warehouse, const std::string &product, const char *lot)
{
    char key[STLOT_M_KEY1_LEN + 1];
    return StlotRecKey1(key, warehouse.c_str(), product.c_str(), lot ? lot : "");
}

bool read_lot(int handle, const std::string &key, StlotRec &row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    return AReadRow(handle, DBI_READ_D, k, 1, 0, row) >= 0;
}

// Test hook (tests only, stlot.h callers never set it): a non-empty
// ORDFEED_TEST_KILL_IN_LOTS kills the process once the lots are replaced and
// before the replacement is kept.
void kill_point()
{
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_LOTS"); at && *at) raise(SIGKILL);
}

// Lot maintenance: the item in hand, kept for the maintenance's callbacks.
struct LotRun {
    // False means no single item: keep_lot then lets every row through, and check_lot_key looks
    // the item up from the key in the record.
    bool has_stock = false;
    StockRec stock{};
    char group[ST_LOT_GROUP_LEN + 1] = "";
};
LotRun g_run;

// 1 keeps the row. A blank group or warehouse in the row fits any item, but the product must
// match. For an item in warehouse 01 with group RED, a row of 01 with its product and no group
// stays, one with group BLUE goes.
int keep_lot(const char *record, int)
{
    if (!g_run.has_stock) return 1;
    StlotRec row;
    std::memcpy(&row, record, sizeof row);
    const std::string group = trimmed(row.product_group);
    const std::string warehouse = trimmed(row.warehouse, 2);
    return (group.empty() || group == trimmed(g_run.group)) &&
           (warehouse.empty() || warehouse == trimmed(g_run.stock.warehouse, 2)) &&
           trimmed(row.product, 20) == trimmed(g_run.stock.product);
}

// A new lot takes the item's group and the time it was entered.
int check_lot_key(char *record, void *)
{
    // Works on a copy of the record. 0 refuses the key and leaves the caller's record as it was;
    // -1 accepts it, with the changes copied back at the end.
    StlotRec row;
    std::memcpy(&row, record, sizeof row);
    // With an item in hand, its warehouse and product replace whatever the record held, and its
    // group was worked out beforehand, so no stock read is needed.
    if (g_run.has_stock) {
        fieldtext::fill(row.warehouse, std::string(g_run.stock.warehouse, 2).c_str());
        fieldtext::fill(row.product, trimmed(g_run.stock.product).c_str());
        fieldtext::copy(row.product_group, g_run.group);
    } else {
        KeepStatus keep;
        char key[FILE_KEY_LEN + 1];
        StockRecKey1(key, trimmed(row.warehouse, 2).c_str(), trimmed(row.product, 20).c_str());
        StockRec stock;
        const int h = FileHandle(TABLE_STOCK, 3);
        if (h < 0 || AReadRow(h, DBI_READ_D, key, 1, 0, stock) < 0) {
            fpopmsg("stock_not_found", key);
            return 0;
        }
        if (fieldtext::blank(row.lot_number)) {
            fpopmsg("lot_number_invalid");
            return 0;
        }
        char group[ST_LOT_GROUP_LEN + 1] = "";
        StLotGroup(&stock, group);
        fieldtext::copy(row.product_group, group);
    }
    // Only a blank time is filled, so a lot that has one keeps it.
    if (fieldtext::blank(row.in_time)) {
        gettime();
        fieldtext::copy(row.in_time, Getsystime());
    }
    std::memcpy(record, &row, sizeof row);
    return -1;
}

// The lot browse: the row under the cursor, and the item whose lots it shows.
StlotRec g_browse_row;

int keep_browsed_lot(const char *row) { return keep_lot(row, 0); }

// F2 on the maintenance's key: the lot chosen by lot number fills the key
// and the group of the row. 9 chosen, 1 not.
int browse_lot_key(int, char *record, void *)
{
    char key[STLOT_M_KEY1_LEN + 1] = "";
    // StLotBrowse must be given this copy: it clears g_run before it copies the item passed to it,
    // so a pointer into g_run would lead it to a blank item.
    const LotRun run = g_run;
    const int chosen = StLotBrowse(run.has_stock ? &run.stock : nullptr, 2, key);
    g_run = run;
    if (!chosen) return 1;
    StlotRec row;
    std::memcpy(&row, record, sizeof row);
    // The fields come from g_browse_row, which StLotBrowse leaves holding the chosen lot; the key
    // it returned is not needed here.
    std::memcpy(row.warehouse, g_browse_row.warehouse, sizeof row.warehouse);
    std::memcpy(row.product, g_browse_row.product, sizeof row.product);
    fieldtext::copy(row.product_group, g_browse_row.product_group);
    fieldtext::copy(row.lot_number, g_browse_row.lot_number);
    std::memcpy(record, &row, sizeof row);
    return 9;
}

}  // namespace

extern "C" {

// Order 0 asks the user, 1 goes by item, other values by lot number. Returns 1 with the chosen
// lot's full key in lot_key_io, or 0 with lot_key_io untouched. With a stock item, only the rows
// keep_lot accepts for it are shown.
int StLotBrowse(const StockRec *stock, int order, char *lot_key_io)
{
    const char *none = nullptr;
    AppContextScope context("st", "st_lot_detail");
    if (order == 0) {
        const std::string by_item = fmsg("browse_lots_by_prod", none), by_lot = fmsg("browse_lots_by_lot", none);
        order = pcselbrw(by_item.c_str(), by_lot.c_str(), none) == 2 ? 1 : 2;
    }
    const int h = FileHandle(TABLE_STLOT, 3);
    if (h < 0) return 0;
    // The browse can run inside StLotMaintain, whose callbacks still need their item, so g_run is
    // put back before the result is looked at.
    const LotRun saved = g_run;
    g_run = LotRun{};
    g_run.has_stock = stock != nullptr;
    if (stock) {
        g_run.stock = *stock;
        StLotGroup(stock, g_run.group);
    }
    // The columns below point into this row and browse gets it as its record buffer. Clearing it
    // makes sure no lot from an earlier browse is left in it.
    std::memset(&g_browse_row, 0, sizeof g_browse_row);
    struct Column {
        const char *caption;
        int width;
        void *field;
    };
    const Column columns[6] = {{"lot_warehouse", 2, g_browse_row.warehouse},
                               {"lot_product", 20, g_browse_row.product},
                               {"lot_lot_number", 10, g_browse_row.lot_number},
                               {"lot_product_group", 10, g_browse_row.product_group},
                               {"lot_in_time", 8, g_browse_row.in_time},
                               {"lot_description", 30, g_browse_row.description}};
    // By lot number the lot comes first, the others in their order.
    const int by_lot = order != 1;
    const int sequence[6] = {by_lot ? 2 : 0, by_lot ? 0 : 1, by_lot ? 1 : 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) {
        const Column &c = columns[sequence[i]];
        const std::string caption = fmsg(c.caption, none);
        BrFormat(i + 1, caption.c_str(), 'S', c.width, 0, c.field, none);
    }
    BrSelrec(keep_browsed_lot, none);
    char start[FILE_KEY_LEN + 1];
    const std::string given(lot_key_io ? lot_key_io : "", lot_key_io ? strnlen(lot_key_io, STLOT_M_KEY1_LEN) : 0);
    if (by_lot) {
        char lot[ST_LOT_LEN + 1] = "";
        // The lot follows two characters of warehouse and twenty of product, hence offset 22. A
        // key no longer than that leaves the lot blank, and the browse starts from blanks.
        if (given.size() > 22) fieldtext::copy(lot, trimmed(given.c_str() + 22).c_str());
        fieldtext::pad(start, lot, ST_LOT_LEN);
    } else {
        fieldtext::copy(start, given.c_str());
    }
    const int key = browse(6, h, start, by_lot ? ST_LOT_LEN : STLOT_M_KEY1_LEN, by_lot ? 2 : 1,
                           reinterpret_cast<char *>(&g_browse_row), sizeof g_browse_row);
    g_run = saved;
    if (key != 9 || fieldtext::blank(g_browse_row.lot_number)) return 0;
    const std::string chosen = lot_key(std::string(g_browse_row.warehouse, 2), trimmed(g_browse_row.product, 20),
                                       trimmed(g_browse_row.lot_number).c_str());
    std::memcpy(lot_key_io, chosen.c_str(), chosen.size() + 1);
    return 1;
}

// Rounds up in the printed digits. The value is printed with one place more than wanted; if that
// place is not 0 it is dropped and the digit before it goes up by one. 1.234 to 2 places gives
// 1.24, while 1.2301 prints as 1.230 and stays 1.23. The value must not be negative, as the 0 put
// in front would come before the sign.
double StRoundUp(double value, int decimals)
{
    std::string text = fieldtext::printed("0%.*f", decimals + 1, value);
    if (text.back() == '0') return std::atof(text.c_str());
    text.pop_back();
    int at = static_cast<int>(text.size()) - 1;
    // Carries leftwards past nines and the point: 9.991 to 2 places is 09.991, then 09.99, then
    // 10.00. The leading 0 gives the carry a digit to end on.
    for (;; --at) {
        if (text[static_cast<size_t>(at)] == '.') continue;
        char &c = text[static_cast<size_t>(at)];
        if (c == '9') {
            c = '0';
            continue;
        }
        ++c;
        break;
    }
    return std::atof(text.c_str());
}

// 0 means STLOTGROUP selects no group field, and group is untouched; -1 means it does. A null
// stock only tests the setting and leaves group as it was, so callers pass a buffer already
// emptied.
int StLotGroup(const StockRec *stock, char *group)
{
    const char letter = GetSysKey("STLOTGROUP", "00")[0];
    if (letter < 'A' || letter > 'F') return 0;
    if (!stock) return -1;
    std::string text;
    if (letter <= 'C') {
        const char *fields[3] = {stock->anal_a, stock->anal_b, stock->anal_c};
        text = trimmed(fields[letter - 'A'], 10);
    } else {
        KeepStatus keep;
        const int h = FileHandle(TABLE_STOCKXPG, 3);
        char key[FILE_KEY_LEN + 1];
        StockRecKey1(key, std::string(stock->warehouse, 2).c_str(), trimmed(stock->product).c_str());
        StockxpgRec row;
        // Without this record text stays empty, so group comes back blank and the result is still
        // -1.
        if (h >= 0 && AReadRow(h, DBI_READ_D, key, 1, 0, row) >= 0) {
            const char *fields[3] = {row.stanald, row.stanale, row.stanalf};
            text = trimmed(fields[letter - 'D'], 10);
        }
    }
    fieldtext::copy(group, ST_LOT_GROUP_LEN + 1, text.c_str());
    return -1;
}

void StLotGroupDescription(const char *group, char *description)
{
    fieldtext::copy(description, 21, "");
    if (fieldtext::blank(group)) return;
    KeepStatus keep;
    const int h = FileHandle(TABLE_STKPG, 3);
    if (h < 0) return;
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, trimmed(group).c_str(), 10);
    StkpgRec row;
    if (AReadRow(h, DBI_READ_D, key, 1, 0, row) < 0) return;
    fieldtext::copy(description, 21, trimmed(row.description).c_str());
}

// Returns -1 with the lot padded to its full length, or 0 when abandoned, with lot untouched.
int StChooseLot(const char *stock_key, const char *default_lot, char *lot)
{
    const char *none = nullptr;
    AppContextScope context("st", "st_lot_detail");
    if (openform("choose_lot") != NOERROR) return 0;
    char warehouse[3], product[21];
    StockRecSplitKey1(stock_key, warehouse, product);
    putfield("choose_lot", "warehouse", trimmed(warehouse).c_str(), none);
    putfield("choose_lot", "product", trimmed(product).c_str(), none);
    char text[ST_LOT_LEN + 1];
    fieldtext::copy(text, default_lot ? default_lot : "");
    int result = 0;
    for (;;) {
        useform("choose_lot");
        allowkey(1, 6, 9, 0);
        const std::string legend = fmsg("choose_lot_keys", none);
        fkeys(legend.c_str(), "");
        WRecordSourceLocation("NEWGET", "stlot", __LINE__);
        int key_pressed = getfield("lot_number", "S10", text);
        if (key_pressed == 6) {
            char next[31] = "";
            if (!NextSequenceNumber("STLASTLOT", "STFORMLOT", "STCHARLOT", next, -1)) continue;
            fieldtext::copy(text, trimmed(next, ST_LOT_LEN).c_str());
            putfield("choose_lot", "lot_number", text, none);
            // A generated number goes on as if typed and accepted, through the same blank check.
            key_pressed = 9;
        }
        if (key_pressed == 1) break;
        if (key_pressed != 9) {
            bell();
            continue;
        }
        if (fieldtext::blank(text)) {
            fpopmsg("lot_number_invalid", none);
            continue;
        }
        fieldtext::pad(lot, text, ST_LOT_LEN);
        result = -1;
        break;
    }
    allowkey(0);
    fkeys("", "");
    closform("choose_lot");
    return result;
}

int StLotMaintain(const StockRec *stock, const char *mode, const char *lot)
{
    AppContextScope context("st", "st_lot_detail");
    char group[ST_LOT_GROUP_LEN + 1] = "";
    if (!StLotGroup(stock, group)) {
        fpopmsg("bad_STLOTGROUP");
        return 0;
    }
    if (!stock && !fieldtext::blank(lot)) aborterr(fmsg("bad_stlot_parameters", static_cast<const char *>(nullptr)));
    g_run = LotRun{};
    g_run.has_stock = stock != nullptr;
    if (stock) g_run.stock = *stock;
    fieldtext::copy(g_run.group, group);
    GenMntContext ctx;
    GenMntInit(&ctx, "st", "st_lot_detail", "1.6", mode ? mode : "");
    ctx.record_filter = keep_lot;
    ctx.key_check = check_lot_key;
    if (stock) ctx.key_browse = browse_lot_key;
    ctx.numbering = 1;
    // The same three keys as in StChooseLot, so both draw their numbers from one sequence.
    fieldtext::copy(ctx.counter_key, "STLASTLOT");
    fieldtext::copy(ctx.mask_key, "STFORMLOT");
    fieldtext::copy(ctx.class_key, "STCHARLOT");
    ctx.numbering_column = 3;
    ctx.key_columns = 3;
    GenMaintain(&ctx, nullptr);
    g_run = LotRun{};
    return -1;
}

// Writes a copy of the lot under the receiving item and does not erase the lot of the giving one.
// Returns -1 when written, otherwise 0.
int StLotTransfer(const char *stock_key_from, const StockRec *stock_to, const char *lot)
{
    char warehouse[3], product[21];
    StockRecSplitKey1(stock_key_from, warehouse, product);
    const int h = FileHandle(TABLE_STLOT, 2);
    if (h < 0 || strnlen(stock_key_from, 2) < 2) return 0;
    StlotRec row;
    if (!read_lot(h, lot_key(warehouse, product, lot), row)) return 0;
    char group[ST_LOT_GROUP_LEN + 1] = "";
    StLotGroup(stock_to, group);
    // The groups have to agree: a RED lot is refused for a BLUE item. When STLOTGROUP selects no
    // group the item's is blank, so only a lot without a group passes.
    if (trimmed(group) != trimmed(row.product_group)) {
        fpopmsg("lot_transfer_warning");
        return 0;
    }
    fieldtext::fill(row.warehouse, std::string(stock_to->warehouse, 2).c_str());
    fieldtext::fill(row.product, trimmed(stock_to->product).c_str());
    return AWriteRow(h, row, 0) >= 0 ? -1 : 0;
}

// A nonzero create returns the one work table, making it on first use; 0 removes it. A failed
// creation leaves a negative handle, so the next call tries again.
int StLotWorkTable(int create)
{
    if (!create) {
        if (g_work >= 0) wk_remove(g_work);
        g_work = -1;
        return -1;
    }
    if (g_work < 0) g_work = wk_create(sizeof(StlotRec), 0, STLOT_M_KEY1_LEN);
    return g_work;
}

// Copies the lot row of each layer that has a lot number into the work table, which is kept
// between calls, so several layer tables can be collected in turn. After a 0 the copy may be
// incomplete and StLotReloadUsed must not follow, or it would erase lots still in use.
int StLotCollectUsed(int layer_handle)
{
    const int work = StLotWorkTable(1);
    const int lots = FileHandle(TABLE_STLOT, 3);
    if (work < 0 || lots < 0 || layer_handle < 0) return 0;
    char key[FILE_KEY_LEN + 1] = "";
    StqueRec layer;
    for (int mode = DBI_READ_F; AReadRow(layer_handle, mode, key, 1, 0, layer) >= 0; mode = DBI_READ_N) {
        if (fieldtext::blank(layer.lotno)) continue;
        StlotRec row;
        const std::string warehouse(layer.warehouse, sizeof layer.warehouse);
        const std::string product = trimmed(layer.product, sizeof layer.product);
        if (!read_lot(lots, lot_key(warehouse, product, trimmed(layer.lotno).c_str()), row)) continue;
        // Many layers share a lot: the copy is already there.
        if (AWrite(work, &row, sizeof row, 0) < 0 && *Geterrcode() != DUPLICATE) return 0;
    }
    return -1;
}

// Needs a successful StLotCollectUsed before it: the lot table ends up with just the work table's
// rows, so an empty work table empties it. The work table is removed whatever the result, so
// another try has to collect again.
int StLotReloadUsed(void)
{
    const int work = StLotWorkTable(1);
    const int lots = FileHandle(TABLE_STLOT, 2);
    if (work < 0 || lots < 0) {
        StLotWorkTable(0);
        return 0;
    }
    bool kept;
    {
        // No return may come between here and ResumeAudit, or auditing would stay suspended.
        SuspendAudit();
        TransactionScope tx;
        tx.begin();
        bool ok = true;
        // The old lots go inside the transaction, with the new ones written:
        // both are kept, or neither.
        char key[FILE_KEY_LEN + 1] = "";
        // The loop below reads the first row each time, since erasing it makes the next one first.
        // A failed erase ends it through ok, and the copying is then skipped too.
        StlotRec row;
        while (ok && AReadRow(lots, DBI_READ_F, key, 1, 1, row) >= 0) ok = AErase(lots) >= 0;
        key[0] = '\0';
        for (int mode = DBI_READ_F; ok && ARead(work, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N)
            ok = AWriteRow(lots, row, 1) >= 0;
        if (ok) kill_point();
        // Passing ok on means that one failed erase or write gives up the whole replacement; the
        // result decides what the caller is told.
        kept = tx.end(ok);
        ResumeAudit();
    }
    {
        KeepStatus keep;
        dbi_unlock(lots, 0);
    }
    StLotWorkTable(0);
    return kept ? -1 : 0;
}

}  // extern "C"

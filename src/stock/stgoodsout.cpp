// Goods out of stock: checks the movement, chooses how the layers are
// picked (automatically, or by the operator on "batch_select"), and posts
// the movement in the issue's own transaction, so an issue is never kept
// without its postings nor its postings without the issue.
#include "stgoodsout.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "fxrecs.h"
#include "korel.h"
#include "orgunit.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stkcheck.h"
#include "stkopts.h"
#include "stmove.h"
#include "stpost.h"
#include "stselect.h"
#include "stsettings.h"
#include "ststatus.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using namespace stengine;

// Typed as a const char pointer because it ends the variable argument lists of fmsg, poplist,
// BrFormat and the like; a plain 0 could be passed there as an int of another width.
constexpr const char *kNone = nullptr;

// bin_lot_on is true exactly when bin or lot holds text, which StBinLotFilter keeps so.
// project_bin is set on its own and does not depend on the switch.
struct Filters {
    bool bin_lot_on = false;
    std::string bin, lot;
    std::string project_bin;
};
Filters g;

// Puts the filters back to their defaults. It is handed to RegisterRunState during static
// initialisation, so g has to be defined above it in this file.
void forget() { g = Filters{}; }
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

// Returns the shared block itself, not a copy: what StGoodsOut sets in it, such as
// second_stock_set, is seen by the functions it calls and has to be put back.
StockSettings &settings() { return *StockSettingsBlock(); }

// A null text matches nothing, so a request without a context can be tested directly; name must
// not be null.
bool is(const char *text, const char *name) { return text && std::strcmp(text, name) == 0; }

// The layers of the stock set the movement issues from.
int queue_of_set() { return StStockSetTable(TABLE_STQUE, TABLE_SCQUE, 3); }

// With any other queue method StGoodsOut takes PcIssueWithoutLayers, and neither the batch
// question nor the layer browse comes up.
bool layers_costed() { return settings().queue_method == 'L' || settings().queue_method == 'F'; }

// Anything but 'N' counts as traced, a blank flag included.
bool batch_traced(const StockRec &stock) { return stock.batch_control[0] != 'N'; }

// The where-clause of the bin-and-lot filter over two column names; the
// typed texts are escaped, never pasted.
std::string bin_lot_where(const char *bin_column, const char *lot_column, bool trim)
{
    // Empty text means no filter, so a caller that appends this to another condition must test it
    // before adding " and ".
    if (!g.bin_lot_on) return "";
    // Appended: GCC 12 at -O3 misreads a literal joined with + as overlapping.
    auto column = [&](const char *name) {
        // With bin "A1", lot "7" and trim set, the columns bin and lotno give: rtrim(bin) = 'A1'
        // and rtrim(lotno) = '7'. A part left empty adds no condition.
        std::string text = trim ? "rtrim(" : "";
        text += name;
        if (trim) text += ')';
        return text;
    };
    auto quoted = [](const std::string &v) {
        std::string text = "'";
        text += DBStringToSQL(v.c_str(), 0);
        text += '\'';
        return text;
    };
    std::string where;
    if (!g.bin.empty()) where = column(bin_column) + " = " + quoted(g.bin);
    if (!g.lot.empty()) where += (where.empty() ? "" : " and ") + column(lot_column) + " = " + quoted(g.lot);
    return where;
}

// What the movement posts, handed to the issue to post in its transaction.
struct PostArgs {
    // The texts are copies, while module and stock point into the caller's request, so the request
    // must outlive the registration of the callback.
    char letter;
    const char *module;
    StockRec *stock;
    std::string reference, description, date, text_reference;
};

// Called through PcSetAfterIssue with the PostArgs of StGoodsOut as data. The number passed is
// ignored, as the values come from the issue state; the result of the posting goes back to the
// issue.
int post_after_issue(double, void *data)
{
    PostArgs &a = *static_cast<PostArgs *>(data);
    // The issue's values are the movement's values.
    const StIssueState &state = *PcIssueState();
    StMovementArea &area = settings().movement;
    // The four values have to be in the movement area before StPostMovementRows runs, since it is
    // given the settings block that holds them.
    area.value = state.last_value[0];
    area.value_labour = state.last_value[1];
    area.value_overhead = state.last_value[2];
    area.value_subcontract = state.last_value[3];
    const int ok = StPostMovementRows(a.letter, a.module, a.stock, a.reference.c_str(), a.description.c_str(),
                                      a.date.c_str(), 1, &settings(), a.text_reference.c_str(), 0);
    // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_GOODS_OUT kills
    // the process with the issue and its postings written and not yet kept.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_GOODS_OUT"); at && *at && ok) raise(SIGKILL);
    return ok;
}

// Registers the callback for one block. The destructor takes it off on every way out, because data
// points to a local of StGoodsOut that is gone afterwards. A null fn registers no posting.
struct AfterIssueScope {
    AfterIssueScope(StAfterIssueFn fn, void *data) { PcSetAfterIssue(fn, data); }
    ~AfterIssueScope() { PcSetAfterIssue(nullptr, nullptr); }
};

// A purchase or works movement in a warehouse kept in another currency than
// the base one is refused (its values would be read in the wrong currency).
bool other_currency_warehouse(const StockRec &stock, const char *module)
{
    if (!IsDa0398Installed() || !(is(module, "po") || is(module, "bm"))) return false;
    char key[FILE_KEY_LEN + 1];
    char code[3];
    // The two-character warehouse code is all that is needed, so no buffer is given for the
    // product.
    StockRecSplitKey1(StockKey(stock).c_str(), code, nullptr);
    StkwhRecKey1(key, code);
    StkwhRec warehouse;
    StkwhX ext;
    std::memset(&warehouse, 0, sizeof warehouse);
    std::memset(&ext, 0, sizeof ext);
    SelectExtensions(TABLE_STKWH, TABLE_STKWHMT);
    // A warehouse whose record cannot be read is let through, as is one with a blank currency
    // below: a movement is refused only on a currency that is filled in and differs from BASECURR.
    if (!FileReadX(TABLE_STKWH, 3, -1, 'D', 1, key, 0, &warehouse, &ext, 0, sizeof warehouse, sizeof ext)) return false;
    const std::string currency = trimmed(ext.currency, sizeof ext.currency);
    return !currency.empty() && currency != trimmed(GetSysKeyText("BASECURR"));
}

// Decides whether StGoodsOut registers the posting at all; with a blank STNLMOVTYP the issue goes
// through without postings from here.
bool posts_movements() { return IsNlInstalled() && !trimmed(GetSysKeyText("STNLMOVTYP")).empty(); }

// A question of a pop-up list (its text filled with arg when given): the
// key pressed among those allowed.
int ask(const char *message, const char *legend, std::initializer_list<int> keys, const char *arg = kNone)
{
    // Unused places stay 0, so {1, 9} becomes allowkey(1, 9, 0, 0, 0). Four keys at most are
    // passed on; a fifth in the list would be ignored.
    int allowed[8] = {0};
    int n = 0;
    for (int k : keys) allowed[n++] = k;
    allowkey(allowed[0], allowed[1], allowed[2], allowed[3], 0);
    // When arg is null it ends fmsg's argument list itself, so the same call serves messages with
    // and without a text to fill in.
    const int key = poplist(fmsg(message, arg, kNone), fmsg(legend, kNone), kNone);
    allowkey(0);
    return key;
}

// The browse order of a selection (STBATMAN's first letter).
char selection_order(const StIssueRequest &r)
{
    // An untraced return without POBATCHSEL gets its layers in reverse of the order read.
    // StGoodsOut forces the selection under the same condition.
    if (r.movement == 'R' && !IsSysKeyYes("POBATCHSEL", "00") && !batch_traced(*r.stock)) return 'R';
    const std::string key = trimmed(GetSysKeyText("STBATMAN"));
    const char first = key.empty() ? 'L' : key[0];
    // Upper and lower case differ here: 'L' keeps the order read, 'l' sorts by lot number. An
    // unknown letter is reported and replaced by 'L'.
    if (std::strchr("LESBl", first)) return first;
    fpopmsg("invalid_bat_key", key.c_str(), kNone);
    return 'L';
}

// The item's layers a selection offers, in the order asked.
std::vector<StqueRec> offered_layers(const StIssueRequest &r, char order)
{
    std::vector<StqueRec> layers;
    // No table for the stock set gives an empty list, which the browse then shows as having no
    // rows.
    const int h = queue_of_set();
    if (h < 0) return layers;
    const std::string stock_key = StockKey(*r.stock);
    char warehouse[3], product[21];
    StockRecSplitKey1(stock_key.c_str(), warehouse, product);
    // The filter stays on the table while the loop reads it, and has to be taken off afterwards so
    // that later reads are not limited to this item.
    std::string where = "warehouse = '" + std::string(DBStringToSQL(warehouse, 0)) + "' and rtrim(product) = '" +
                        std::string(DBStringToSQL(trimmed(product).c_str(), 0)) + "'";
    const std::string filter = bin_lot_where("bin", "lotno", true);
    if (!filter.empty()) where += " and " + filter;
    if (DBFilter(h, where.c_str()) < 0) return layers;
    char key[FILE_KEY_LEN + 1] = "";
    StqueRec layer;
    for (int mode = DBI_READ_F; AReadRow(h, mode, key, 1, 0, layer) >= 0; mode = DBI_READ_N) {
        // The where-clause compares trimmed products, so the full key is compared again to keep
        // just the rows of this very item.
        if (LayerStockKey(LayerKey(layer)) != stock_key) continue;
        // The tests get a copy because they may change the quantities in it; the layer kept in the
        // list is the one read.
        StqueRec shown = layer;
        const char m = r.movement;
        // Which test applies depends on the movement: 'B' has its own, X, T, N and K share one,
        // and the rest must pass IsLayerIssuable. browse_layers makes the same choice and has to
        // stay in step.
        const int offered = m == 'B' ? IsBatchLayerSelectable(&shown)
                            : std::strchr("XTNK", m) ? IsLayerSelectable(&shown)
                                                     : IsLayerIssuable(&shown);
        if (offered) layers.push_back(layer);
    }
    DBFilter(h, "");
    // The sort is stable, so layers with the same date or lot stay in the order in which they were
    // read.
    auto by = [&](auto field) {
        std::stable_sort(layers.begin(), layers.end(),
                         [&](const StqueRec &a, const StqueRec &b) { return std::strcmp(a.*field, b.*field) < 0; });
    };
    // 'L' falls to the default and leaves the order read as it is.
    switch (order) {
    case 'E': by(&StqueRec::expiry_index); break;
    case 'S': by(&StqueRec::sell_by_index); break;
    case 'B': by(&StqueRec::best_before_index); break;
    case 'l': by(&StqueRec::lotno); break;
    case 'R': std::reverse(layers.begin(), layers.end()); break;
    default: break;
    }
    return layers;
}


// The browse orders of a selection, in the order F4 steps through them.
char next_order(char order)
{
    // The steps run L, E, S, B, l and then L again: from 'B' the next letter is 'l', and after 'l'
    // the end of the text leads back to the first.
    static const char orders[] = "LESBl";
    const char *at = std::strchr(orders, order);
    // 'R' is not among the steps, so a reversed selection keeps its order whatever is pressed.
    if (!at || order == 'R') return order;
    return at[1] ? at[1] : orders[0];
}

// The row of the layer browse: the layer as the filters show it, what is
// allocated to the order line, and its place among the layers offered.
struct OfferedRow {
    // read_offered copies rows as raw bytes, so the members must stay plain data. With layer
    // first, the address of a row is also the address of its StqueRec, and column functions
    // receive just that address.
    StqueRec layer;
    double allocated;
    char pallet[21];
    char time[11];
    char status[11];
    char held[2];
    // Six digits and the closing zero, the same form as the browse key.
    char number[7];
    char shown[32];   // what a formatted column shows
};
struct OfferedRows {
    std::vector<OfferedRow> rows;
};
// Refilled by each browse_layers call and reached by read_offered through ctx while the browse
// runs.
OfferedRows g_offered;

// The browse reads the offered layers in the order offered, keyed by their
// number: 1 first at or after the key, 2 next, 3 previous, 4 first, 5 last.
int read_offered(void *ctx, int, int mode, char *key, int, char *row, int rowlen)
{
    const std::vector<OfferedRow> &rows = static_cast<OfferedRows *>(ctx)->rows;
    const int count = static_cast<int>(rows.size());
    // The key is the row's place as digits: after "000004" a next reads row 5 and a previous row
    // 3.
    const int given = std::atoi(key);
    int at = -1;
    // With no rows each mode ends at -1, the last one too, since count - 1 is then -1.
    if (mode == 4) at = count > 0 ? 0 : -1;
    else if (mode == 5) at = count - 1;
    else if (mode == 1) at = given < count ? std::max(given, 0) : -1;
    else if (mode == 2) at = given + 1 < count ? given + 1 : -1;
    else if (mode == 3) at = given - 1 >= 0 && given - 1 < count ? given - 1 : -1;
    if (*key == '\0' && mode == 1) at = count > 0 ? 0 : -1;
    // At the end of the rows both key and row are left untouched.
    if (at < 0) return ENDFILE;
    // Copies no more than the caller's row can hold, nor more than one OfferedRow.
    std::memcpy(row, &rows[static_cast<size_t>(at)], std::min<size_t>(static_cast<size_t>(rowlen), sizeof(OfferedRow)));
    // Writes the new place back for the next step; key must have room for seven bytes.
    std::snprintf(key, 7, "%06d", at % 1000000);
    return 0;
}

// A column function of the browse: row must be an OfferedRow, and out needs room for 21 bytes. The
// decimals come from the selection state, which StSelectBatches fills beforehand.
void allocated_column(char *out, const char *row)
{
    std::snprintf(out, 21, "%s", fieldtext::printed("%.*f", StSelectStateGet()->decimals,
                                                    reinterpret_cast<const OfferedRow *>(row)->allocated).c_str());
}

// Browses the offered layers; the chosen ones (their places in offered) in
// chosen. The key the browse ended with.
int browse_layers(const StIssueRequest &r, char order, const std::vector<StqueRec> &offered, int most,
                  std::vector<int> &chosen)
{
    const StockRec &stock = *r.stock;
    const StSelectState &state = *StSelectStateGet();
    g_offered.rows.clear();
    for (size_t i = 0; i < offered.size(); ++i) {
        OfferedRow o{};
        o.layer = offered[i];
        // What the filters show: the line's allocation, the project's reservation.
        const char m = r.movement;
        // Called for what they write into the copy; the results are not needed, since
        // offered_layers has already dropped the layers that fail.
        if (m == 'B') IsBatchLayerSelectable(&o.layer);
        else if (std::strchr("XTNK", m)) IsLayerSelectable(&o.layer);
        else IsLayerIssuable(&o.layer);
        // The total is put back to the value read, whatever the test made of it in the copy.
        o.layer.total_quantity = offered[i].total_quantity;
        const std::string key = LayerKey(offered[i]);
        o.allocated = PcLayerAllocatedToLine(key.c_str());
        PcLayerPalletStatus(o.pallet, key.c_str());
        PcLayerTime(o.time, key.c_str());
        StLayerStatusCodeText(o.status, reinterpret_cast<const char *>(&o.layer));
        StLayerHeldFlagText(o.held, reinterpret_cast<const char *>(&o.layer));
        // The number is the layer's index in offered. It comes back from the browse as the key of
        // a chosen row, so both lists must keep the same order.
        std::snprintf(o.number, sizeof o.number, "%06d", static_cast<int>(i % 1000000));
        g_offered.rows.push_back(o);
    }
    // The columns are bound to addresses inside this one row, and browse reads each line into it,
    // so the same object has to serve both and live until browse returns.
    OfferedRow row{};
    const bool pallets = IsDa0405Installed() && layers_costed() && IsSysKeyYes("STPALINFO", "00") &&
                         batch_traced(stock);
    const bool project = IsPrDa0558InUse() && !fieldtext::blank(r.project);
    const bool held = IsDa0545Installed() && layers_costed() && batch_traced(stock);
    int column = 0;
    auto text = [&](const char *caption, int width, void *field) {
        // At most 19 columns are shown and further ones are dropped silently, so the order of the
        // calls below is also their priority.
        if (column >= 19) return;
        const std::string heading = fmsg(caption, kNone);
        BrFormat(++column, heading.c_str(), 'S', width, 0, field, kNone);
    };
    auto formatted = [&](const char *caption, int width, BrFieldFn fill) {
        if (column >= 19) return;
        const std::string heading = fmsg(caption, kNone);
        // The formatted columns share row.shown, so each one's text has to come from its own fill
        // function; brfmtfld uses the column number that BrFormat has just taken.
        BrFormat(++column, heading.c_str(), 'S', width, 0, row.shown, kNone);
        brfmtfld(column, fill);
    };
    auto number = [&](const char *caption, int decimals, double *field) {
        if (column >= 19) return;
        const std::string heading = fmsg(caption, kNone);
        BrFormat(++column, heading.c_str(), 'N', 12, decimals, field, kNone);
    };
    // The order's own column leads.
    if (order == 'E') formatted("br_expiry", 8, PcBrowseExpiryColumn);
    if (order == 'S') formatted("br_sell_by", 8, PcBrowseSellByColumn);
    if (order == 'B') formatted("br_best_before", 8, PcBrowseBestBeforeColumn);
    if (order == 'l') text("br_lot", 10, row.layer.lotno);
    if (stock.stock_flag[0] == 'S') formatted("br_serial", 31, PcBrowseSerialColumn);
    else formatted("br_batch", 10, PcBrowseBatchColumn);
    // Lot and the dates are left out at their usual place when they already lead as the order's
    // own column.
    if (order != 'l') text("br_lot", 10, row.layer.lotno);
    if (pallets) text("br_pallet", 20, row.pallet);
    text("br_bin", 10, row.layer.bin);
    text("br_received", 8, row.layer.date_received);
    if (IsDa0526Installed()) text("br_time", 10, row.time);
    if (order != 'E') text("br_expiry", 8, row.layer.expiry_date);
    if (order != 'S') text("br_sell_by", 8, row.layer.sell_by);
    if (order != 'B') text("br_best_before", 8, row.layer.best_before);
    text("br_source", 10, row.layer.source);
    text("br_conformity", 20, row.layer.conformity);
    number("br_free", state.decimals, &row.layer.quantity_free);
    // The allocation reference is filled for movements 'S' and 'W' alone, so others do not get
    // this column.
    if (!fieldtext::blank(state.allocation_ref)) {
        if (column < 19) {
            const std::string heading = fmsg("br_allocated", kNone);
            BrFormat(++column, heading.c_str(), 'S', 12, 0, row.shown, kNone);
            brfmtfld(column, allocated_column);
        }
    }
    if (project) number("br_res_qty", state.decimals, &row.layer.extra_amount_2);
    number("br_cost", settings().value_decimals, &row.layer.unit_cost);
    text("br_inspected", 1, row.layer.passed_inspection);
    text("br_inspector", 4, row.layer.inspector);
    text("br_inspection_date", 8, row.layer.inspection_date);
    if (held) {
        if (std::strchr("TNX", r.movement)) text("br_held", 1, row.held);
        text("br_status", 10, row.status);
    }
    const std::string title = fmsg("batch_browse_title", trimmed(stock.warehouse, sizeof stock.warehouse).c_str(),
                                   trimmed(stock.product, sizeof stock.product).c_str(), kNone);
    BrTitle(title.c_str());
    BrSelect(1, most, 0, 0);
    brfunc(4, PcBrowseNextOrder);
    // The source is a local, so it has to be withdrawn right after the browse, before this
    // function returns.
    ScrRowSource source{&g_offered, read_offered};
    scr_browse_source(&source);
    char start[8] = "";
    const int key = browse(column, -1, start, 6, 1, reinterpret_cast<char *>(&row), sizeof row);
    scr_browse_source(nullptr);
    chosen.clear();
    // Just key 9 hands over a choice; with any other key chosen stays empty. The selected keys
    // count from 1 and end with an empty one.
    if (key == 9)
        for (int n = 1; *brselkey(n); ++n) chosen.push_back(std::atoi(brselkey(n)));
    return key;
}

// The quantity the chosen layer gives: what is allocated to the order line,
// else what is free; a project's reservation on it is taken instead, asked
// first when the layer has free stock too. reserved: the part reserved.
double chosen_quantity(const StIssueRequest &r, const StqueRec &layer, double &reserved)
{
    reserved = 0;
    const std::string key = LayerKey(layer);
    const double allocated = PcLayerAllocatedToLine(key.c_str());
    // What is allocated to the line comes before free stock: with 5 allocated and 20 free, the
    // layer gives 5.
    double quantity = allocated > 0 ? allocated : layer.quantity_free;
    if (IsPrDa0558InUse() && !fieldtext::blank(r.project)) {
        const double on_reserve = PcProjectReservedQty(&layer, r.project);
        // With nothing free there is nothing to decide, so the reservation is taken without
        // asking. With 4 reserved and 0 free, both quantity and reserved become 4. An answer other
        // than 9 keeps the quantity found above.
        if (on_reserve > 0 && (layer.quantity_free <= 0 || ask("ask_free_res", "list_19", {1, 9}, trimmed(key.c_str()).c_str()) == 9)) {
            quantity = on_reserve;
            reserved = on_reserve;
        }
    }
    return quantity;
}

// The chosen quantities against the need: the lists of the choice, and the
// page screen to amend them. true issues the list, false browses again.
bool confirm_choice(const char *form, LinkedList *list, double total, double value, double need, int qd,
                    bool single_page, const StockRec &stock, int pages, int rows, const StIssueRequest &r,
                    const std::string &cost_format)
{
    const std::string selected =
        fmsg("total_selected", fieldtext::printed("%.*f", qd, total).c_str(), fieldtext::printed("%.*f", qd, need).c_str(),
             kNone);
    // On a single page the line with selected and needed quantities is left out of the question.
    auto list_of = [&](const char *message, const char *legend, std::initializer_list<int> keys) {
        int allowed[4] = {0, 0, 0, 0};
        int n = 0;
        for (int k : keys) allowed[n++] = k;
        allowkey(allowed[0], allowed[1], allowed[2], 0);
        const std::string line = fmsg(message, kNone), keys_line = fmsg(legend, kNone);
        const int key = single_page ? poplist(line.c_str(), keys_line.c_str(), kNone)
                                    : poplist(line.c_str(), selected.c_str(), keys_line.c_str(), kNone);
        allowkey(0);
        return key;
    };
    bool amend = false;
    // Compared at the item's decimals, so rounding noise does not count as too much or too little.
    const int over = d_compare(total, need, qd);
    if (over > 0) {
        // More than the need must be reduced on the page screen; declining goes back to the
        // browse.
        if (list_of("reduce_qtys", "list_19", {1, 9}) != 9) return false;
        amend = true;
    } else if (stock.stock_flag[0] == 'S' && single_page) {
        // Serial items on a single page, exact or short, are just confirmed and do not reach the
        // amending screen.
        return list_of("ser_confirm", "list_19", {1, 9}) == 9;
    } else if (over < 0) {
        // Too little: 1 browses again, 8 amends, 9 issues what was chosen, after which the loop in
        // StSelectBatches asks for the rest.
        const int key = list_of("amend_qtys", "amend_qtys_keys", {1, 8, 9});
        if (key == 1) return false;
        amend = key == 8;
    } else {
        // An exact choice: a key other than 9 opens the page screen and does not go back to the
        // browse.
        amend = list_of("confirm", "list_19", {1, 9}) != 9;
    }
    if (!amend) return true;
    // The amended totals are not passed back; the caller issues from the list, which therefore has
    // to carry the amended quantities.
    double amended = total, amended_value = value;
    PcSelectByPages(queue_of_set(), &amended, &amended_value, need, qd, r.project, list, pages, rows - 1,
                    0, form, r.transaction_date, cost_format.c_str(), &stock);
    return *Getfnkey() == 9;
}

// Issues the listed layers with a quantity above zero, in list order.
double issue_listed(StIssueRequest &r, LinkedList &list)
{
    std::vector<StChosenLayer> chosen;
    SelectListEntry e;
    for (int mode = 'F'; ListRead(&list, mode, 0, nullptr, &e); mode = 'N') {
        // Layers amended down to zero stay in the list but are not issued.
        if (e.selected <= 0) continue;
        StChosenLayer c{};
        fieldtext::copy(c.layer_key, e.layer_key);
        c.quantity = e.selected;
        // The reserved part cannot exceed what is issued: 5 reserved on a quantity amended to 3
        // gives 3. The unary plus makes plain copies, as std::min takes references and a packed
        // field cannot be bound to one.
        c.reserved = std::min(+e.reserved, +e.selected);   // a packed row's values
        chosen.push_back(c);
    }
    // The layers are issued on a copy of the request, so whatever the call changes there does not
    // reach r.
    StIssueRequest part = r;
    return PcIssueChosenLayers(&part, chosen.data(), static_cast<int>(chosen.size()));
}

}  // namespace

extern "C" {

// One entry for the bin and lot filter: mode 1 sets it, 2 clears it, 3 tells whether it is on, 4
// writes its clause. Null texts count as empty, and setting both empty turns the filter off.
int StBinLotFilter(int mode, const char *bin, const char *lot, char *buffer)
{
    switch (mode) {
    case 1:
        g.bin = trimmed(bin ? bin : "", 10);
        g.lot = trimmed(lot ? lot : "", 10);
        g.bin_lot_on = !g.bin.empty() || !g.lot.empty();
        if (!g.bin_lot_on) g.bin.clear(), g.lot.clear();
        return g.bin_lot_on;
    case 2:
        g.bin_lot_on = false;
        g.bin.clear();
        g.lot.clear();
        return 0;
    case 3: return g.bin_lot_on ? 1 : 0;
    case 4:
        // Uses the column names bin_number and lot_number untrimmed, where StBinLotLayerClause
        // names the layer table's columns and trims them. With the filter off the buffer receives
        // empty text.
        if (buffer) fieldtext::copy(buffer, ST_BIN_LOT_CLAUSE_SIZE, bin_lot_where("bin_number", "lot_number", false).c_str());
        return g.bin_lot_on ? 1 : 0;
    default: return 1;
    }
}

int StBinLotFilterSet(const char *bin, const char *lot) { return StBinLotFilter(1, bin, lot, nullptr); }
int StBinLotFilterReset(void) { return StBinLotFilter(2, nullptr, nullptr, nullptr); }
int StBinLotFilterIsSet(void) { return StBinLotFilter(3, nullptr, nullptr, nullptr); }
int StBinLotFilterClause(char *buffer) { return StBinLotFilter(4, nullptr, nullptr, buffer); }

// The buffer is written without a null test, unlike mode 4 above, and must hold
// ST_BIN_LOT_CLAUSE_SIZE bytes.
int StBinLotLayerClause(char *buffer)
{
    fieldtext::copy(buffer, ST_BIN_LOT_CLAUSE_SIZE, bin_lot_where("bin", "lotno", true).c_str());
    return g.bin_lot_on ? 1 : 0;
}

// Stays in force until it is set again or forget runs; StSelectBatches copies it into the
// selection state.
void StSetProjectIssueBin(const char *bin) { g.project_bin = trimmed(bin ? bin : "", 10); }

// The pointer is into the stored text and holds good until the bin is next changed.
const char *StProjectIssueBin(void) { return g.project_bin.c_str(); }

// Joins the item's works fields at fixed positions: 2, 2, 10 and 10 characters, 24 with the
// closing zero making 25. Rule "A", no control and bin "B1" give "A   B1". The text is empty when
// either record is missing, and the next call overwrites it.
const char *StItemWorksText(const char *stock_key)
{
    static char text[25];
    text[0] = '\0';
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, fieldtext::printed("%-22.22s", stock_key ? stock_key : "").c_str());
    StockRec stock;
    if (!FileReadRow(TABLE_STOCK, 3, 'D', 1, key, 0, stock)) return text;
    // The key is built afresh, so the second read does not depend on what the first left in the
    // buffer.
    fieldtext::copy(key, fieldtext::printed("%-22.22s", stock_key).c_str());
    StockwoRec works;
    if (!FileReadRow(TABLE_STOCKWO, 3, 'D', 1, key, 0, works)) return text;
    const std::string joined =
        fieldtext::printed("%-2.2s%-2.2s%-10.10s%-10.10s", trimmed(works.bflush_rule).c_str(),
                           trimmed(works.pick_control).c_str(), trimmed(works.bflush_bin).c_str(),
                           trimmed(works.receipt_bin).c_str());
    fieldtext::copy(text, trimmed(joined.c_str()).c_str());
    return text;
}

// Repeats browse, confirm and issue until the wanted quantity is reached or the operator stops,
// then issues the rest automatically if asked to. Returns what was issued, which can be less than
// wanted. The state filled first is what the layer tests and columns work from.
double StSelectBatches(StIssueRequest *request)
{
    StIssueRequest &r = *request;
    StockRec &stock = *r.stock;
    const int qd = QtyDecimals(stock);
    const double wanted = voskround(r.quantity, qd);
    StSelectState &state = *StSelectStateGet();
    state.decimals = qd;
    state.movement = r.movement == 's' ? 'S' : r.movement;
    fieldtext::copy(state.project, r.project);
    fieldtext::copy(state.chosen_batch, r.movement == 'B' && r.required_batch ? r.required_batch : "");
    fieldtext::copy(state.project_bin, g.project_bin.c_str());
    // For 'S' and 'W' the reference is the movement letter and the order reference, cut to 15
    // characters: 'S' with "123456" gives "S123456". The temporary string lives until the copy is
    // done.
    fieldtext::copy(state.allocation_ref,
                    r.movement == 'S' || r.movement == 'W'
                        ? (std::string(1, r.movement) + (r.reference ? r.reference : "")).substr(0, 15).c_str()
                        : "");
    const char *form = "batch_select";
    if (openform(form) != NOERROR) {
        fpopmsg("no_select_form", form, kNone);
        return 0;
    }
    int lower = 1, upper = 1;
    arraylim(form, "batch", &lower, &upper);
    // Kept between 1 and ST_SELECT_MAX_ROWS, whatever array size the form reports.
    const int rows = std::min(std::max(upper, 1), ST_SELECT_MAX_ROWS);
    putfield(form, "warehouse", std::string(stock.warehouse, sizeof stock.warehouse).c_str(), kNone);
    putfield(form, "product", trimmed(stock.product, sizeof stock.product).c_str(), kNone);
    putfield(form, "description", trimmed(stock.description, sizeof stock.description).c_str(), kNone);
    putfield(form, "long_description", trimmed(stock.long_desc, sizeof stock.long_desc).c_str(), kNone);
    PcShowPageCount(form, 1, 1);
    // Builds a format from the decimals: with 2 the text is %-12.2f.
    const std::string cost_format = fieldtext::printed("%%-12.%df", settings().value_decimals);
    const std::string qty_format = fieldtext::printed("%%-20.%df", qd);
    // STMAXBATCH layers a choice at most; none: one page and a row more, on
    // a single page.
    const int max_setting = GetSysKeyInt("STMAXBATCH", "00");
    const bool single_page = max_setting <= 0;
    const int most = single_page ? rows + 1 : max_setting;
    char order = selection_order(r);
    LinkedList list;
    // From here on the loop is left by break, not by return, so that the form is closed and the
    // list deleted below.
    PcCreateSelectList(&list);
    double issued = 0;
    bool automatic_rest = false;
    while (d_compare(issued, wanted, qd) < 0) {
        // Nobody to choose (unattended, or no scripted key left): nothing more
        // is issued, and a return counts as abandoned, rather than ask again.
        if (!FileLockCanAsk()) {
            printlog("goods out:", fmsg("nobody_to_choose", trimmed(StockKey(stock).c_str()).c_str(), kNone), kNone);
            if (r.movement == 'R' && issued <= 0) r.abandoned = 1;
            break;
        }
        // Each pass starts anew, because the last one may have issued from these layers, and the
        // indexes in chosen refer to this pass's offered.
        PcClearList(&list);
        std::vector<StqueRec> offered = offered_layers(r, order);
        std::vector<int> chosen;
        const int key = browse_layers(r, order, offered, most, chosen);
        // Key 4 counts as a change of order only when PcBrowseOrderNext confirms it; otherwise it
        // goes on to the automatic issue below.
        if (key == 4 && PcBrowseOrderNext()) {
            order = next_order(order);
            continue;
        }
        if (key == 1) {
            const int answer = ask("select_batches", "select_batches_keys", {1, 4, 8});
            if (answer == 8) continue;
            if (answer == 4) {
                automatic_rest = true;
                break;
            }
            // A return of which nothing is issued yet can be left only by confirming that it is
            // abandoned. Once part is issued, the same answer simply stops.
            if (answer == 1 && r.movement == 'R' && issued <= 0) {
                if (ask("abandon_reverse", "list_19", {1, 9}) == 9) {
                    r.abandoned = 1;
                    break;
                }
                continue;
            }
            if (answer == 1) break;
            continue;
        }
        // Any other key leaves the browse and has the remaining quantity picked automatically.
        if (key != 9) {
            automatic_rest = true;
            break;
        }
        // The need shrinks with each pass: 10 wanted and 4 issued leave 6.
        const double need = voskround(wanted - issued, qd);
        double total = 0, value = 0;
        for (int i : chosen) {
            const StqueRec &layer = offered[static_cast<size_t>(i)];
            double reserved = 0;
            const double quantity = chosen_quantity(r, layer, reserved);
            if (quantity <= 0) continue;
            PcAddSelectEntry(&list, LayerKey(layer).c_str(), quantity, layer.unit_cost, reserved);
            total = voskround(total + quantity, qd);
            value += quantity * layer.unit_cost;
        }
        // Covers both an empty choice and one whose layers all gave zero.
        if (list.count == 0) {
            PcShowSelectionTotals(form, 0, 0, qty_format.c_str(), cost_format.c_str());
            fpopmsg("nothing_selected", kNone);
            continue;
        }
        // One layer holding more than is still needed gives only the need.
        if (list.count == 1 && d_compare(total, need, qd) > 0) {
            // With a need of 6 and a single layer giving 20, the entry becomes 6 and the totals
            // are summed again from the list. With several layers it is not clear which to cut, so
            // confirm_choice has the operator do it.
            SelectListEntry e;
            ListReadRec(&list, 'F', &e);
            e.selected = e.proposed = need;
            e.reserved = std::min(+e.reserved, need);   // the packed row's value
            ListRewrite(&list, &e);
            PcSumSelectList(&total, &value, &list);
        }
        PcShowSelectionTotals(form, total, value, qty_format.c_str(), cost_format.c_str());
        PcShowSelectPage(&list, rows - 1, form, r.transaction_date, queue_of_set(), qty_format.c_str(),
                         cost_format.c_str(), 1, &stock);
        // Rounds up at rows - 1 layers a page: with 13 rows, 12 layers give 23 / 12 = 1 page and
        // 13 give 24 / 12 = 2. The inner max keeps the divisor above zero on a form of one row.
        const int pages = std::max(1, (list.count + rows - 2) / std::max(1, rows - 1));
        if (!confirm_choice(form, &list, total, value, need, qd, single_page, stock, pages, rows, r, cost_format))
            continue;
        // A pass may issue less than needed; the loop then browses again for the difference.
        issued = voskround(issued + issue_listed(r, list), qd);
    }
    closform(form);
    PcDeleteList(&list);
    if (automatic_rest && !r.abandoned && d_compare(issued, wanted, qd) < 0) {
        // The rest goes out on a copy, so r keeps its full quantity; only the abandoned mark is
        // taken back.
        StIssueRequest rest = r;
        rest.quantity = voskround(wanted - issued, qd);
        issued = voskround(issued + PcIssueFromLayers(&rest), qd);
        r.abandoned = rest.abandoned;
    }
    return issued;
}

// Returns the quantity issued, 0 when refused or abandoned. The refusals come before the request's
// texts are swapped, so they need no undoing. The caller gets its reference and batch pointers
// back, but quantity, project and module keep what is set here.
double StGoodsOut(StIssueRequest *request)
{
    StIssueRequest &r = *request;
    AppContextScope scope("st", "lifo_fifo");
    const char *context = r.context ? r.context : r.module;
    char movement = r.movement;
    r.abandoned = 0;
    // letter is what the postings carry, movement is what steers the issue. An "aw" movement
    // configured as TRANSFER posts as 'T' but is picked under its own letter.
    char letter = movement;
    if (is(context, "aw")) {
        std::string kind = trimmed(GetSysKeyText("AWMOVTYPOU"));
        std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::toupper(c); });
        if (kind == "TRANSFER") letter = 'T';
    }
    const bool ei_batch = is(context, "ei") && movement == 'B';
    // With a blank project the later steps skip the reservations, as they test for it.
    if (ei_batch || !IsPrDa0558InUse()) r.project[0] = '\0';
    // 'x' is an 'X' on the second stock set: its layers, allocations and
    // history, for this movement only.
    StockSettings &stock_settings = settings();
    const int set_kept = stock_settings.second_stock_set;
    stock_settings.second_stock_set = 0;
    // Without that option 'x' stays as it is and is refused below, not being among the known
    // letters.
    if (movement == 'x' && IsDa0553Installed()) {
        movement = letter = 'X';
        stock_settings.second_stock_set = 1;
    }
    // Puts the stock set back on every return, the refusals included.
    struct RestoreSet {
        StockSettings &s;
        int kept;
        ~RestoreSet() { s.second_stock_set = kept; }
    } restore_set{stock_settings, set_kept};
    bool ou_mode = false;
    if (OuInstalled() && is(r.module, "ou")) {
        // From here the module reads "st", and ou_mode alone remembers the difference: it keeps
        // the reference whole and skips the batch question. Without a context of its own, context
        // points at this same text and changes with it.
        std::snprintf(r.module, sizeof r.module, "st");
        ou_mode = true;
    }
    StMovementArea &area = settings().movement;
    // Cleared so that a movement that issues nothing does not leave the values of an earlier one.
    area.value = area.value_labour = area.value_overhead = area.value_subcontract = 0;
    for (double &v : PcIssueState()->last_value) v = 0;
    // The reference: a 6-character reference and the whole text as the
    // second for these movements.
    const std::string whole_reference = r.reference ? r.reference : "";
    std::string reference = whole_reference, second = r.second_reference ? r.second_reference : "";
    if (!ou_mode && (std::strchr("IDXNT", movement) || (movement == 'J' && !IsDa0930Installed()))) {
        // "AB12345678" gives the reference "AB1234" and the second reference "AB12345678", which
        // replaces any second reference given.
        reference = whole_reference.substr(0, std::min<size_t>(6, whole_reference.size()));
        second = whole_reference;
    }
    StockRec &stock = *r.stock;
    if (other_currency_warehouse(stock, r.module)) {
        fpopmsg("curr_differs", std::string(stock.warehouse, sizeof stock.warehouse).c_str(), kNone);
        return 0;
    }
    // The zero character is tested first, because strchr would find it as the end of the list and
    // accept it.
    if (movement == '\0' || !std::strchr("BDIJKNRSTVWXs", movement)) {
        fpopmsg("bad_movement", std::string(1, movement ? movement : ' ').c_str(), kNone);
        return 0;
    }
    const int qd = QtyDecimals(stock);
    // Rounded before the test, so 0.004 at two decimals is refused as nothing.
    if (voskround(r.quantity, qd) <= 0) {
        fpopmsg("bad_issue_qty", trimmed(StockKey(stock).c_str()).c_str(), kNone);
        return 0;
    }
    StIssueState &state = *PcIssueState();
    std::string narrative_kept = state.transfer_narrative;
    const char *batch_given = r.required_batch;
    // These movements carry their narrative in required_batch. It is moved to the state and the
    // field emptied, so that it is not taken for a batch number.
    if (movement == 'N' || movement == 'T') {
        fieldtext::copy(state.transfer_narrative, r.required_batch ? r.required_batch : "");
        r.required_batch = "";
    }
    state.bin_issue = 0;
    const bool pb_lists = IsDa0552Installed() && (is(r.module, "bm") || (is(r.module, "st") && movement == 'J')) &&
                          !is(context, "ai");
    // No return may come between this and StMovePostListsFree below.
    if (pb_lists) StMovePostListsCreate();
    // Caps to what the item holds.
    double quantity = voskround(r.quantity, qd);
    // With 10 in stock, 4 allocated and 8 asked, 6 remain. The floor of 0 keeps an over-allocated
    // item from giving a negative quantity. The lower-case 's' is not exempt here.
    if (!std::strchr("RSVWN", movement) && IsSpecialAllocInUse() && !IsBackOrderingOff())
        quantity = std::min(quantity, std::max(0.0, voskround(stock.qty_in_stock - stock.allocated_qty, qd)));
    // 'T' is also held to what is in stock, allocated or not, unless all three conditions that
    // permit going below it are met.
    if (movement == 'T' &&
        !(settings().queue_method == '\0' && !IsSysKeyYes("OPBACKORD", "00") && IsWoNegativeStockAllowed()))
        quantity = std::min(quantity, std::max(0.0, voskround(stock.qty_in_stock, qd)));
    r.quantity = quantity;

    const char *caller_reference = r.reference, *caller_second = r.second_reference,
               *caller_batch = r.required_batch;
    // During the issue the request points to local strings, so the caller's pointers must be back
    // before this function returns.
    r.reference = reference.c_str();
    r.second_reference = second.c_str();
    PostArgs post{letter, r.module, &stock, reference, r.description ? r.description : "",
                  r.transaction_date ? r.transaction_date : "", PcMovementTextReference(letter, r.account_ref)};
    if (movement == 'N' || movement == 'T') post.description = trimmed(state.transfer_narrative);
    // A purchase return takes back the variances of the receipts its batch
    // names (none without a batch).
    StPostingContext &posting = *StPostingContextGet();
    const char *batch_kept = posting.required_batch;
    if (movement == 'B') posting.required_batch = batch_given;
    struct RestoreBatch {
        StPostingContext &c;
        const char *batch;
        ~RestoreBatch() { c.required_batch = batch; }
    } restore_batch{posting, batch_kept};
    double issued = 0;
    {
        // The posting is registered for this block only and is off again before the integrity
        // check.
        AfterIssueScope after(posts_movements() ? post_after_issue : nullptr, &post);
        // The caps may have brought the quantity down to zero; that is no error, and nothing is
        // issued.
        if (quantity <= 0) {
            issued = 0;
        } else if (!layers_costed()) {
            issued = PcIssueWithoutLayers(&r);
        } else {
            const bool auto_mode = korel_clauto_enabled() && !ei_batch;
            const bool pobatchsel = IsSysKeyYes("POBATCHSEL", "00") != 0;
            const bool traced = batch_traced(stock);
            const bool blank_batch = !r.required_batch || fieldtext::blank(r.required_batch);
            // Cases that go straight to the selection, without the question and even in automatic
            // mode: 'B' without a batch, unless POBATCHSEL is on for an untraced item; 'K' with
            // both settings on; and an untraced 'R' without POBATCHSEL.
            const bool forced = (movement == 'B' && blank_batch && !(pobatchsel && !traced)) ||
                                (movement == 'K' && IsSysKeyYes("STBATINFO", "00") && IsSysKeyYes("BMWIPRET", "00")) ||
                                (movement == 'R' && !pobatchsel && !traced);
            if (forced) {
                issued = StSelectBatches(&r);
            } else if (IsSysKeyYes("STBATINFO", "00") && traced && !auto_mode && !ou_mode) {
                for (;;) {
                    // Nobody to answer: as F1, and a return is abandoned.
                    if (!FileLockCanAsk()) {
                        if (movement == 'R') r.abandoned = 1;
                        break;
                    }
                    const int key = ask("select_batches", "select_batches_keys", {1, 4, 8});
                    if (key == 8) {
                        issued = StSelectBatches(&r);
                        break;
                    }
                    if (key == 4) {
                        issued = PcIssueFromLayers(&r);
                        break;
                    }
                    if (key == 1) {
                        // For a return, key 1 needs a confirmation and otherwise asks again; for
                        // other movements it leaves with nothing issued.
                        if (movement == 'R') {
                            if (ask("abandon_reverse", "list_19", {1, 9}) == 9) {
                                r.abandoned = 1;
                                break;
                            }
                            continue;
                        }
                        break;
                    }
                }
            } else {
                issued = PcIssueFromLayers(&r);
            }
        }
    }
    if (pb_lists) StMovePostListsFree();
    // The narrative was saved as a copy of the text, since the field itself was overwritten.
    fieldtext::copy(state.transfer_narrative, narrative_kept.c_str());
    r.reference = caller_reference;
    r.second_reference = caller_second;
    // batch_given is the pointer from before the narrative was moved out; caller_batch was taken
    // later and is empty for 'N' and 'T'.
    r.required_batch = batch_given;
    (void)caller_batch;
    // Tested after everything is restored, so an abandoned movement leaves the shared state as it
    // was found.
    if (r.abandoned != 0) return 0;
    if (!is(context, "ai")) StIntegrityCheck(StockKey(stock).c_str(), movement == 's' ? 'S' : movement);
    return issued;
}

// Clears the context, so StGoodsOut goes by the module, and drops any issue_batch left in the
// request.
double StIssueStock(StIssueRequest *request)
{
    request->context = nullptr;
    request->issue_batch = "";
    return StGoodsOut(request);
}

// A null context here works the same as StIssueStock.
double StIssueStockCtx(StIssueRequest *request, const char *context)
{
    request->context = context;
    request->issue_batch = "";
    return StGoodsOut(request);
}

}  // extern "C"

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
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using namespace stengine;

constexpr const char *kNone = nullptr;

struct Filters {
    bool bin_lot_on = false;
    std::string bin, lot;
    std::string project_bin;
};
Filters g;

void forget() { g = Filters{}; }
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

StockSettings &settings() { return *StockSettingsBlock(); }

bool is(const char *text, const char *name) { return text && std::strcmp(text, name) == 0; }

bool layers_costed() { return settings().queue_method == 'L' || settings().queue_method == 'F'; }

bool batch_traced(const StockRec &stock) { return stock.batch_control[0] != 'N'; }

// The where-clause of the bin-and-lot filter over two column names; the
// typed texts are escaped, never pasted.
std::string bin_lot_where(const char *bin_column, const char *lot_column, bool trim)
{
    if (!g.bin_lot_on) return "";
    auto column = [&](const char *name) { return trim ? "rtrim(" + std::string(name) + ")" : std::string(name); };
    auto quoted = [](const std::string &v) { return "'" + std::string(DBStringToSQL(v.c_str(), 0)) + "'"; };
    std::string where;
    if (!g.bin.empty()) where = column(bin_column) + " = " + quoted(g.bin);
    if (!g.lot.empty()) where += (where.empty() ? "" : " and ") + column(lot_column) + " = " + quoted(g.lot);
    return where;
}

// What the movement posts, handed to the issue to post in its transaction.
struct PostArgs {
    char letter;
    const char *module;
    StockRec *stock;
    std::string reference, description, date, text_reference;
};

int post_after_issue(double, void *data)
{
    PostArgs &a = *static_cast<PostArgs *>(data);
    // The issue's values are the movement's values.
    const StIssueState &state = *PcIssueState();
    StMovementArea &area = settings().movement;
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
    StockRecSplitKey1(StockKey(stock).c_str(), code, nullptr);
    StkwhRecKey1(key, code);
    StkwhRec warehouse;
    StkwhX ext;
    std::memset(&warehouse, 0, sizeof warehouse);
    std::memset(&ext, 0, sizeof ext);
    SelectExtensions(TABLE_STKWH, TABLE_STKWHMT);
    if (!FileReadX(TABLE_STKWH, 3, -1, 'D', 1, key, 0, &warehouse, &ext, 0, sizeof warehouse, sizeof ext)) return false;
    const std::string currency = trimmed(ext.currency, sizeof ext.currency);
    return !currency.empty() && currency != trimmed(GetSysKeyText("BASECURR"));
}

bool posts_movements() { return IsNlInstalled() && !trimmed(GetSysKeyText("STNLMOVTYP")).empty(); }

// A question of a pop-up list: the key pressed among those allowed.
int ask(const char *message, const char *legend, std::initializer_list<int> keys)
{
    int allowed[8] = {0};
    int n = 0;
    for (int k : keys) allowed[n++] = k;
    allowkey(allowed[0], allowed[1], allowed[2], allowed[3], 0);
    const int key = poplist(fmsg(message, kNone), fmsg(legend, kNone), kNone);
    allowkey(0);
    return key;
}

// The browse order of a selection (STBATMAN's first letter).
char selection_order(const StIssueRequest &r)
{
    if (r.movement == 'R' && !IsSysKeyYes("POBATCHSEL", "00") && !batch_traced(*r.stock)) return 'R';
    const std::string key = trimmed(GetSysKeyText("STBATMAN"));
    const char first = key.empty() ? 'L' : key[0];
    if (std::strchr("LESBl", first)) return first;
    fpopmsg("invalid_bat_key", key.c_str(), kNone);
    return 'L';
}

// The item's layers a selection offers, in the order asked.
std::vector<StqueRec> offered_layers(const StIssueRequest &r, char order)
{
    std::vector<StqueRec> layers;
    const int h = FileHandle(TABLE_STQUE, 3);
    if (h < 0) return layers;
    const std::string stock_key = StockKey(*r.stock);
    char warehouse[3], product[21];
    StockRecSplitKey1(stock_key.c_str(), warehouse, product);
    std::string where = "warehouse = '" + std::string(DBStringToSQL(warehouse, 0)) + "' and rtrim(product) = '" +
                        std::string(DBStringToSQL(trimmed(product).c_str(), 0)) + "'";
    const std::string filter = bin_lot_where("bin", "lotno", true);
    if (!filter.empty()) where += " and " + filter;
    if (DBFilter(h, where.c_str()) < 0) return layers;
    char key[FILE_KEY_LEN + 1] = "";
    StqueRec layer;
    for (int mode = DBI_READ_F; AReadRow(h, mode, key, 1, 0, layer) >= 0; mode = DBI_READ_N) {
        if (LayerStockKey(LayerKey(layer)) != stock_key) continue;
        StqueRec shown = layer;
        const char m = r.movement;
        const int offered = m == 'B' ? IsBatchLayerSelectable(&shown)
                            : std::strchr("XTNK", m) ? IsLayerSelectable(&shown)
                                                     : IsLayerIssuable(&shown);
        if (offered) layers.push_back(layer);
    }
    DBFilter(h, "");
    auto by = [&](auto field) {
        std::stable_sort(layers.begin(), layers.end(),
                         [&](const StqueRec &a, const StqueRec &b) { return std::strcmp(a.*field, b.*field) < 0; });
    };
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

}  // namespace

extern "C" {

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
        if (buffer) fieldtext::copy(buffer, ST_BIN_LOT_CLAUSE_SIZE, bin_lot_where("bin_number", "lot_number", false).c_str());
        return g.bin_lot_on ? 1 : 0;
    default: return 1;
    }
}

int StBinLotFilterSet(const char *bin, const char *lot) { return StBinLotFilter(1, bin, lot, nullptr); }
int StBinLotFilterReset(void) { return StBinLotFilter(2, nullptr, nullptr, nullptr); }
int StBinLotFilterIsSet(void) { return StBinLotFilter(3, nullptr, nullptr, nullptr); }
int StBinLotFilterClause(char *buffer) { return StBinLotFilter(4, nullptr, nullptr, buffer); }

int StBinLotLayerClause(char *buffer)
{
    fieldtext::copy(buffer, ST_BIN_LOT_CLAUSE_SIZE, bin_lot_where("bin", "lotno", true).c_str());
    return g.bin_lot_on ? 1 : 0;
}

void StSetProjectIssueBin(const char *bin) { g.project_bin = trimmed(bin ? bin : "", 10); }

const char *StProjectIssueBin(void) { return g.project_bin.c_str(); }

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
    const int rows = std::min(std::max(upper, 1), ST_SELECT_MAX_ROWS);
    putfield(form, "warehouse", std::string(stock.warehouse, sizeof stock.warehouse).c_str(), kNone);
    putfield(form, "product", trimmed(stock.product, sizeof stock.product).c_str(), kNone);
    putfield(form, "description", trimmed(stock.description, sizeof stock.description).c_str(), kNone);
    putfield(form, "long_description", trimmed(stock.long_desc, sizeof stock.long_desc).c_str(), kNone);
    const std::string cost_format = fieldtext::printed("%%-12.%df", settings().value_decimals);
    const char order = selection_order(r);
    LinkedList list;
    PcCreateSelectList(&list);
    double issued = 0;
    for (;;) {
        // Nobody to choose (unattended, or no scripted key left): nothing is
        // issued, and a return counts as abandoned, rather than ask again.
        if (!FileLockCanAsk()) {
            printlog("goods out:", fmsg("nobody_to_choose", trimmed(StockKey(stock).c_str()).c_str(), kNone), kNone);
            if (r.movement == 'R') r.abandoned = 1;
            break;
        }
        PcClearList(&list);
        for (const StqueRec &layer : offered_layers(r, order))
            PcAddSelectEntry(&list, LayerKey(layer).c_str(), 0, layer.unit_cost, 0);
        const int pages = std::max(1, (list.count + rows - 1) / rows);
        double total = 0, value = 0;
        PcShowSelectionTotals(form, 0, 0, fieldtext::printed("%%-20.%df", qd).c_str(), cost_format.c_str());
        PcSelectByPages(FileHandle(TABLE_STQUE, 3), &total, &value, wanted, qd, r.project, &list, pages, rows - 1, 0,
                        form, r.transaction_date, cost_format.c_str(), &stock);
        if (*Getfnkey() == 1) {
            if (r.movement == 'R') {
                const int key = ask("abandon_reverse", "list_19", {1, 9});
                if (key == 9) {
                    r.abandoned = 1;
                    break;
                }
                continue;
            }
            break;
        }
        if (voskround(total, qd) <= 0) {
            fpopmsg("nothing_selected", kNone);
            continue;
        }
        std::vector<StChosenLayer> chosen;
        SelectListEntry e;
        for (int mode = 'F'; ListRead(&list, mode, 0, nullptr, &e); mode = 'N') {
            if (e.selected <= 0) continue;
            StChosenLayer c{};
            fieldtext::copy(c.layer_key, e.layer_key);
            c.quantity = e.selected;
            chosen.push_back(c);
        }
        issued = PcIssueChosenLayers(&r, chosen.data(), static_cast<int>(chosen.size()));
        break;
    }
    closform(form);
    PcDeleteList(&list);
    return issued;
}

double StGoodsOut(StIssueRequest *request)
{
    StIssueRequest &r = *request;
    AppContextScope scope("st", "lifo_fifo");
    const char *context = r.context ? r.context : r.module;
    char movement = r.movement;
    r.abandoned = 0;
    char letter = movement;
    if (is(context, "aw")) {
        std::string kind = trimmed(GetSysKeyText("AWMOVTYPOU"));
        std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::toupper(c); });
        if (kind == "TRANSFER") letter = 'T';
    }
    const bool ei_batch = is(context, "ei") && movement == 'B';
    if (ei_batch || !IsPrDa0558InUse()) r.project[0] = '\0';
    if (movement == 'x' && IsDa0553Installed()) movement = letter = 'X';
    bool ou_mode = false;
    if (OuInstalled() && is(r.module, "ou")) {
        std::snprintf(r.module, sizeof r.module, "st");
        ou_mode = true;
    }
    StMovementArea &area = settings().movement;
    area.value = area.value_labour = area.value_overhead = area.value_subcontract = 0;
    for (double &v : PcIssueState()->last_value) v = 0;
    // The reference: a 6-character reference and the whole text as the
    // second for these movements.
    const std::string whole_reference = r.reference ? r.reference : "";
    std::string reference = whole_reference, second = r.second_reference ? r.second_reference : "";
    if (!ou_mode && (std::strchr("IDXNT", movement) || (movement == 'J' && !IsDa0930Installed()))) {
        reference = whole_reference.substr(0, std::min<size_t>(6, whole_reference.size()));
        second = whole_reference;
    }
    StockRec &stock = *r.stock;
    if (other_currency_warehouse(stock, r.module)) {
        fpopmsg("curr_differs", std::string(stock.warehouse, sizeof stock.warehouse).c_str(), kNone);
        return 0;
    }
    if (movement == '\0' || !std::strchr("BDIJKNRSTVWXs", movement)) {
        fpopmsg("bad_movement", std::string(1, movement ? movement : ' ').c_str(), kNone);
        return 0;
    }
    const int qd = QtyDecimals(stock);
    if (voskround(r.quantity, qd) <= 0) {
        fpopmsg("bad_issue_qty", trimmed(StockKey(stock).c_str()).c_str(), kNone);
        return 0;
    }
    StIssueState &state = *PcIssueState();
    std::string narrative_kept = state.transfer_narrative;
    const char *batch_given = r.required_batch;
    if (movement == 'N' || movement == 'T') {
        fieldtext::copy(state.transfer_narrative, r.required_batch ? r.required_batch : "");
        r.required_batch = "";
    }
    state.bin_issue = 0;
    const bool pb_lists = IsDa0552Installed() && (is(r.module, "bm") || (is(r.module, "st") && movement == 'J')) &&
                          !is(context, "ai");
    if (pb_lists) StMovePostListsCreate();
    // Caps to what the item holds.
    double quantity = voskround(r.quantity, qd);
    if (!std::strchr("RSVWN", movement) && IsSpecialAllocInUse() && !IsBackOrderingOff())
        quantity = std::min(quantity, std::max(0.0, voskround(stock.qty_in_stock - stock.allocated_qty, qd)));
    if (movement == 'T' &&
        !(settings().queue_method == '\0' && !IsSysKeyYes("OPBACKORD", "00") && IsWoNegativeStockAllowed()))
        quantity = std::min(quantity, std::max(0.0, voskround(stock.qty_in_stock, qd)));
    r.quantity = quantity;

    const char *caller_reference = r.reference, *caller_second = r.second_reference,
               *caller_batch = r.required_batch;
    r.reference = reference.c_str();
    r.second_reference = second.c_str();
    PostArgs post{letter, r.module, &stock, reference, r.description ? r.description : "",
                  r.transaction_date ? r.transaction_date : "", r.account_ref ? r.account_ref : ""};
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
        AfterIssueScope after(posts_movements() ? post_after_issue : nullptr, &post);
        if (quantity <= 0) {
            issued = 0;
        } else if (!layers_costed()) {
            issued = PcIssueWithoutLayers(&r);
        } else {
            const bool auto_mode = korel_clauto_enabled() && !ei_batch;
            const bool pobatchsel = IsSysKeyYes("POBATCHSEL", "00") != 0;
            const bool traced = batch_traced(stock);
            const bool blank_batch = !r.required_batch || fieldtext::blank(r.required_batch);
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
    fieldtext::copy(state.transfer_narrative, narrative_kept.c_str());
    r.reference = caller_reference;
    r.second_reference = caller_second;
    r.required_batch = batch_given;
    (void)caller_batch;
    if (r.abandoned != 0) return 0;
    if (!is(context, "ai")) StIntegrityCheck(StockKey(stock).c_str(), movement == 's' ? 'S' : movement);
    return issued;
}

double StIssueStock(StIssueRequest *request)
{
    request->context = nullptr;
    request->issue_batch = "";
    return StGoodsOut(request);
}

double StIssueStockCtx(StIssueRequest *request, const char *context)
{
    request->context = context;
    request->issue_batch = "";
    return StGoodsOut(request);
}

}  // extern "C"

// The quantity form of a project's reservation and its take dialogue. The
// increase the dialogue splits between free stock and other projects'
// reservations is made in one transaction: the takes and this project's
// new reservation are kept together or not at all, so a final reservation
// that fails gives the other projects back what was taken.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "convunit.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "pcunits.h"
#include "prrecs.h"
#include "scopes.h"
#include "stkeys.h"
#include "stkresrv.h"
#include "strsform.h"
#include "strsitem.h"
#include "tables.h"
#include "typedrow.h"
#include "unitrecs.h"

namespace {

using fieldtext::trimmed;
using stkeys::padded;

// Both keys are fixed width: 22 characters of warehouse and product for the item, and six more of
// sequence number, 28 in all, for a layer. Offsets and substr calls below rely on keys being
// blank-padded to these lengths.
constexpr int kStockKey = STOCK_M_KEY1_LEN;
constexpr int kLayerKey = STQUE_M_KEY1_LEN;
constexpr int kProject = 20;
constexpr int kPage = 10;
constexpr int kSlot = 3;
const char *const kNone = nullptr;
const char *const kSource = "pc/stkresrv";

// Quantities are compared only after this rounding to six places. Without it 0.1 + 0.2 would
// differ from 0.3, and a correct split could be refused or an unchanged total taken for a change.
double rounded(double value) { return voskround(value, 6); }

bool read_stock(const std::string &key, StockRec &stock) { return StrsReadStock(key.c_str(), &stock) != 0; }

bool read_project(const std::string &code, std::string *description)
{
    // StrsReadProject writes up to 41 bytes, terminator included, so this buffer must not be made
    // smaller.
    char text[41] = "";
    if (!StrsReadProject(code.c_str(), text)) return false;
    if (description) *description = text;
    return true;
}

// Each reservation row of the item (or layer) from key.
template <class Each>
void each_reservation(const std::string &key, Each each)
{
    stkeys::each_row_from<StresrvRec>(FileHandle(TABLE_STRESRV, kSlot), 1, key, each);
}

std::string number_text(const std::string &format, double value)
{
    return trimmed(fieldtext::printed(format.c_str(), value).c_str());
}

// A number typed in a text field: false when it is not one.
bool number_of(const char *text, double &value)
{
    // A blank text counts as zero and succeeds, which suits a take left empty. A caller that must
    // tell blank from a typed 0 has to test the text itself, as StrsEnterQuantity does.
    if (fieldtext::blank(text)) {
        value = 0;
        return true;
    }
    KeepStatus keep;
    return numchk(trimmed(text).c_str(), &value, -1) == 0;
}

// ---- the take dialogue ----

struct Take {
    // What one run of the dialogue needs. The change is the positive increase asked for, current
    // is what this project already holds, and free is the stock nobody has reserved. The rule to
    // be met is free part + takes = change, all in the item's own unit.
    const char *form = "";
    bool layer_mode = false;
    std::string project, key;   // this project; the layer key or stock key
    double change = 0, current = 0, free = 0;
    std::string format;
    int table = -1;             // the work rows, one per other project
    int rows = 0;
    int first = 1;              // the page's first row
    char from_free[16] = "";
};

// The page on show: its projects and the take texts the operator edits.
struct TakePage {
    // StrsFillTakePage sets the prefix from the first work row, and StrsSaveTakePage joins it to a
    // project code to find the row again. An empty project marks an unused line. The texts are the
    // buffers the screen fields edit, so they must outlive each newget.
    std::string prefix;         // the common 28 characters of the work keys
    std::string projects[kPage];
    char texts[kPage][16];
} g_page;

static_assert(sizeof(StrsTakeRow) == 80, "take row");

// Each work row in key order (project order); each answers false to stop.
template <class Each>
void each_take_row(int table, Each each)
{
    char key[DBI_KEY_SIZE + 1] = "";
    StrsTakeRow row;
    // The first read asks for the first row and the later ones for the next, until a read answers
    // below zero. The callback sees a const copy, so a change to the table needs its own
    // dbi_rewrt.
    for (int mode = DBI_READ_F; dbi_read(table, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N)
        if (!each(row)) break;
}

std::string take_key(const Take &t, const std::string &project)
{
    // In item mode six dashes stand where the sequence number would be, so the project starts at
    // offset 28 in both modes and all layers of one project fall on the same work row.
    return t.layer_mode ? t.key.substr(0, kLayerKey) + project : t.key.substr(0, kStockKey) + "------" + project;
}

// The takes and this project's new total in one transaction: the result of
// the last operation (STRS_OK when all were made).
int take_once(const Take &t, double from_free, double taken)
{
    // Every reservation call below runs inside this transaction. The outcome is settled once, at
    // tx.end, which is told to keep the work only if each step gave STRS_OK.
    TransactionScope tx;
    tx.begin();
    int result = STRS_OK;
    double reserved = 0;
    const std::string stock = t.key.substr(0, kStockKey);
    each_take_row(t.table, [&](const StrsTakeRow &r) {
        if (!(rounded(r.take) > 0)) return true;
        const std::string project = std::string(r.key).substr(kLayerKey, kProject);
        // The reserve calls are given a new total, not a reduction: a project that holds 12 and
        // gives up 5 is reserved again at 7.
        const double left = r.holds - r.take;
        // A project with one layer is reduced on exactly that layer, by the sequence kept in its
        // work row. With several layers only the project's total for the item is known here, so
        // StrsReserveItem is given the total to work with.
        if (t.layer_mode) result = StrsReserveStock(-1, t.key.c_str(), project.c_str(), left);
        else if (r.layers == 1)
            result = StrsReserveStock(-1, (stock + padded(r.sequence, 6)).c_str(), project.c_str(), left);
        else
            result = StrsReserveItem(project.c_str(), stock.c_str(), left, &reserved, 1);
        // The first failure ends the walk, and its code is what the operator is shown.
        return result == STRS_OK;
    });
    if (result == STRS_OK) {
        // This project comes last, after the others have been reduced. With 10 held, 3 from free
        // stock and 5 taken, its new total is 18.
        const double total = t.current + from_free + taken;
        if (t.layer_mode) result = StrsReserveStock(-1, t.key.c_str(), t.project.c_str(), total);
        else result = StrsReserveItem(t.project.c_str(), stock.c_str(), total, &reserved, 1);
    }
    // When every step succeeded but the transaction still could not be ended, the result must not
    // stay STRS_OK, or the caller would report a change that was not kept. An earlier failure
    // keeps its own code.
    if (!tx.end(result == STRS_OK) && result == STRS_OK) result = STRS_RESERVATION_FILE_BUSY;
    return result;
}

// The takes made; when an automatic reservation among them would have
// needed uninspected stock, the operator is asked with nothing open and
// the whole is made again with the answer.
int make_takes(const Take &t, double from_free, double taken)
{
    // The answer is state held outside this function, so it is cleared before the first attempt
    // and again at the end. Otherwise one operator's choice would carry over into a later
    // reservation.
    StrsUninspectedAnswer(0);
    int result = take_once(t, from_free, taken);
    if (result != STRS_OK && StrsUninspectedNeeded()) {
        allowkey(1, 9, 0);
        const int key = poplist(fmsg("use_uninspected", kNone), fmsg("list_19", kNone), kNone);
        allowkey(0);
        // A refusal is also an answer: the takes are tried again with -1 and the result of that
        // second attempt is returned. Only key 9 gives consent.
        StrsUninspectedAnswer(key == 9 ? 1 : -1);
        result = take_once(t, from_free, taken);
    }
    StrsUninspectedAnswer(0);
    return result;
}

// The work rows of the other projects the user may take from: the total
// they hold.
double build_take_rows(Take &t)
{
    double stealable = 0;
    // A layer's rows match on all 28 characters, an item's on the first 22, so that item mode
    // gathers every layer. The walk starts at the key and stops at the first row with another
    // prefix.
    const size_t width = t.layer_mode ? kLayerKey : kStockKey;
    each_reservation(t.key, [&](const StresrvRec &row) {
        char k[STRESRV_M_KEY1_LEN + 1];
        const std::string key = StresrvRecKey1(k, row.warehouse, row.product, row.sequence_number, row.project_code);
        if (key.compare(0, width, t.key.substr(0, width)) != 0) return false;
        const std::string project = padded(row.project_code, kProject);
        if (trimmed(project.c_str()) == trimmed(t.project.c_str())) return true;
        // Only an answer of -1 lets a project be offered. Others are left out of the total as
        // well, so the check in run_take counts only stock the user could really take.
        if (StrsProjectAuthorised(project.c_str()) != -1) return true;
        stealable += row.reserved_qty;
        char wk[DBI_KEY_SIZE + 1];
        fieldtext::copy(wk, take_key(t, project).c_str());
        StrsTakeRow r;
        std::memset(&r, 0, sizeof r);
        if (dbi_read(t.table, DBI_READ_D, wk, 1, 0, &r, sizeof r) >= 0) {
            // The sequence number comes before the project in the reservation key, so a project
            // can turn up once per layer. Holding 4 in one layer and 6 in another gives one work
            // row with holds 10 and layers 2.
            r.holds += row.reserved_qty;
            ++r.layers;
            dbi_rewrt(t.table, &r, sizeof r, 0);
        } else {
            fieldtext::copy(r.key, wk);
            r.holds = row.reserved_qty;
            // This is the sequence of the first layer met. take_once uses it only while layers is
            // 1, when it names the project's sole layer.
            fieldtext::copy(r.sequence, padded(row.sequence_number, 6).c_str());
            r.layers = 1;
            dbi_write(t.table, &r, sizeof r, 0);
            ++t.rows;
        }
        return true;
    });
    return stealable;
}

// The dialogue over its work table: true when the reservation was changed.
bool run_take(Take &t)
{
    const double stealable = build_take_rows(t);
    // An increase that no split could meet is refused before anything is shown. With 3 free and 5
    // held by projects open to the user, a change of 10 is over the 8 there are.
    if (rounded(t.change) > rounded(t.free + stealable)) {
        fpopmsg("qty_exceeds_avail", kNone);
        return false;
    }
    if (t.rows == 0) return false;
    putfield(t.form, "extra", number_text(t.format, t.change).c_str(), kNone);
    putfield(t.form, "free_title", fmsg("free_stock", kNone), kNone);
    // Free stock is proposed first, up to the whole increase: with 3 free and a change of 10 the
    // field starts at 3, leaving 7 to be taken from projects.
    fieldtext::copy(t.from_free, number_text(t.format, std::min(t.free, t.change)).c_str());
    t.first = 1;
    StrsFillTakePage(t.form, t.table, t.first, t.format.c_str());
    for (;;) {
        AccessClear();
        int item = 0;
        // The fields are registered anew each round because their number varies. Without free
        // stock the first steal line becomes item 1, and a last page that starts at row 11 of 14
        // gets only four lines.
        if (t.free > 0) AccessScreen(++item, "res_from_free", 0, t.from_free, "N10.");
        for (int i = 0; i < kPage && t.first - 1 + i < t.rows; ++i)
            AccessScreen(++item, fieldtext::printed("steal[%d]", i + 1).c_str(), 0, g_page.texts[i], "N10.");
        newput();
        allowkey(1, 3, 6, 7, 9, 0);
        *Getfieldnum() = 1;
        WRecordSourceLocation("GET", kSource, 1);
        const int key = newget();
        allowkey(0);
        // Leaving here reserves nothing, since the takes typed so far exist only in the page and
        // the work table.
        if (key == 1) return false;
        if (key == 3 || key == 6 || key == 7) {
            int next = t.first;
            if (key == 3) next = 1;
            // The last row on show is first + 9, so the page moves on only when another row
            // follows: from row 1 with 10 rows it stays, with 11 it goes to row 11.
            if (key == 6 && t.first + 9 < t.rows) next = t.first + kPage;
            if (key == 7 && t.first > kPage) next = t.first - kPage;
            // The page must be stored before it is refilled, as StrsFillTakePage clears the texts.
            // If one of them is not a number, the operator stays on the same page.
            if (!StrsSaveTakePage(t.table)) continue;
            t.first = next;
            StrsFillTakePage(t.form, t.table, t.first, t.format.c_str());
            continue;
        }
        if (key != 9) continue;
        double from_free = 0;
        if (!number_of(t.from_free, from_free) || rounded(from_free) > rounded(t.free)) {
            fpopmsg("strs_insuff_free", kNone);
            continue;
        }
        // The visible page is stored before the totals are made, because they are read from the
        // work table. Pages left earlier were stored when they were left.
        if (!StrsSaveTakePage(t.table)) continue;
        double taken = 0;
        bool too_much = false;
        // This covers the rows of all pages, not just the one on show. The walk goes on after an
        // excess, so each project asked for more than it holds gets its own message.
        each_take_row(t.table, [&](const StrsTakeRow &r) {
            if (rounded(r.take) > rounded(r.holds)) {
                fpopmsg("qty_exceeds_proj", trimmed(std::string(r.key).substr(kLayerKey).c_str()).c_str(), kNone);
                too_much = true;
            }
            taken += r.take;
            return true;
        });
        if (too_much) continue;
        // The split must match the increase exactly, neither short nor over: for a change of 10, 3
        // from free stock needs takes of 7.
        if (rounded(taken + from_free) != rounded(t.change)) {
            fpopmsg("bad_total", number_text(t.format, taken).c_str(), number_text(t.format, t.change).c_str(), kNone);
            continue;
        }
        const int result = make_takes(t, from_free, taken);
        StrsShowMessage(result);
        // After a failure the loop goes round again with the texts still in place, so the operator
        // can alter the split or leave.
        if (result == STRS_OK) return true;
    }
}

// The dialogue with its work table, removed however it ends.
bool take_dialogue(Take &t)
{
    t.table = wk_create(sizeof(StrsTakeRow), 50, 0);
    if (t.table < 0) {
        fpopmsg("bad_work_file", kNone);
        return false;
    }
    // The page is shared by the whole file, so lines of an earlier dialogue are cleared before
    // this one starts.
    g_page = TakePage{};
    const bool changed = run_take(t);
    wk_remove(t.table);
    t.table = -1;
    return changed;
}

// ---- the browses ----

StockRec g_stock;
StqueRec g_layer;
PrpjRec g_project;

// The browse hands its filter a raw row. The cast holds because this filter is set only by the
// browse over the stock table.
int item_selectable(const char *row) { return StrsItemSelectable(reinterpret_cast<const StockRec *>(row)); }

}  // namespace

extern "C" {

int StrsFillTakePage(const char *form, int table, int first, const char *qty_format)
{
    // All lines are cleared first, so that a short last page does not keep projects from the page
    // before it.
    clearsub(form, "project_code");
    clearsub(form, "p_res");
    clearsub(form, "steal");
    g_page = TakePage{};
    int n = 0;
    each_take_row(table, [&](const StrsTakeRow &r) {
        const std::string key = r.key;
        if (g_page.prefix.empty()) g_page.prefix = key.substr(0, kLayerKey);
        ++n;
        const int at = n - first;
        if (at >= 0 && at < kPage) {
            const std::string project = key.substr(kLayerKey);
            // The code is kept at its full padded width, as it forms the end of the work key when
            // the page is saved. Only the copy on screen is trimmed.
            g_page.projects[at] = padded(project.c_str(), kProject);
            putarray(form, "project_code", at + 1, trimmed(project.c_str()).c_str(), kNone);
            putarray(form, "p_res", at + 1, number_text(qty_format, r.holds).c_str(), kNone);
            fieldtext::copy(g_page.texts[at], number_text(qty_format, r.take).c_str());
            putarray(form, "steal", at + 1, g_page.texts[at], kNone);
        }
        return true;
    });
    return n;
}

// Returns 0 at the first text that is not a number. Lines above it have been stored by then and
// are simply stored again at the next save.
int StrsSaveTakePage(int table)
{
    for (int i = 0; i < kPage; ++i) {
        if (g_page.projects[i].empty()) continue;
        double take = 0;
        if (!number_of(g_page.texts[i], take)) return 0;
        char key[DBI_KEY_SIZE + 1];
        fieldtext::copy(key, (g_page.prefix + g_page.projects[i]).c_str());
        StrsTakeRow row;
        // The whole row is read before it is rewritten, so that holds, layers and sequence keep
        // their values and only the take changes.
        if (dbi_read(table, DBI_READ_D, key, 1, 0, &row, sizeof row) < 0) continue;
        row.take = take;
        dbi_rewrt(table, &row, sizeof row, 0);
    }
    return 1;
}

int StrsReadStock(const char *stock_key, StockRec *stock)
{
    std::memset(stock, 0, sizeof *stock);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, padded(stock_key, kStockKey).c_str());
    KeepStatus keep;
    return FileReadRow(TABLE_STOCK, kSlot, 'D', 1, k, 0, *stock) ? 1 : 0;
}

// The description may be null when only the existence of the project matters. Otherwise it must
// have room for 41 bytes.
int StrsReadProject(const char *project, char *description)
{
    // A project row may come with the extension columns selected for it,
    // beyond its base row.
    std::vector<char> buffer(2048, '\0');
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, padded(project, kProject).c_str());
    KeepStatus keep;
    if (!FileRead(TABLE_PRPJ_339, kSlot, 'D', 1, k, 0, buffer.data(), 0)) return 0;
    PrpjRec row;
    std::memcpy(&row, buffer.data(), sizeof row);
    if (description) fieldtext::copy(description, 41, trimmed(row.description).c_str());
    return 1;
}

// Free stock is what is in stock less the allocations and less the reservations of all projects:
// 100 in stock, 30 allocated and 25 reserved leave 45. The result is not held at zero, so 10, 8
// and 5 give -3.
double StrsItemFree(const StockRec *stock)
{
    const std::string key = stkeys::stock_key(*stock);
    int status = 0;
    return stock->qty_in_stock - StrsAllocatedOnItem(key.c_str(), &status) - StrsSumReservedOnItem(key.c_str(), &status);
}

void StrsStockBrowse(StockRec *stock)
{
    // The browse columns point into g_stock and browse is given the same record as its row buffer,
    // so both must be this one object. The caller's record is changed only if key 9 picks a row.
    g_stock = *stock;
    const std::string h1 = fmsg("br_stock_code", kNone), h2 = fmsg("br_stock_desc", kNone),
                      h3 = fmsg("br_stock_alpha", kNone), h4 = fmsg("br_stock_unit", kNone);
    static char code[kStockKey + 2];
    BrFormat(1, h1.c_str(), 'S', 23, 0, g_stock.warehouse, kNone);
    BrFormat(2, h2.c_str(), 'S', 21, 0, g_stock.description, kNone);
    BrFormat(3, h3.c_str(), 'S', 11, 0, g_stock.alpha, kNone);
    BrFormat(4, h4.c_str(), 'S', 11, 0, g_stock.stock_unit, kNone);
    BrTitle(fmsg("br_stock_title", kNone));
    BrSelrec(item_selectable, kNone);
    fieldtext::copy(code, stkeys::stock_key(*stock).c_str());
    const int key = browse(4, FileHandle(TABLE_STOCK, kSlot), code, kStockKey, 1, reinterpret_cast<char *>(&g_stock),
                           sizeof g_stock);
    if (key == 9) *stock = g_stock;
}

void StrsLayerBrowse(StqueRec *layer, int decimals)
{
    g_layer = *layer;
    const std::string item = stkeys::layer_key(*layer).substr(0, kStockKey);
    const std::string h1 = fmsg("br_batch_key", kNone), h2 = fmsg("br_batch", kNone), h3 = fmsg("br_free", kNone);
    BrFormat(1, h1.c_str(), 'S', 29, 0, g_layer.warehouse, kNone);
    BrFormat(2, h2.c_str(), 'S', 11, 0, g_layer.batch, kNone);
    BrFormat(3, h3.c_str(), 'N', 8, decimals, &g_layer.quantity_free, kNone);
    BrTitle(fmsg("br_stock_title", kNone));
    // The range runs from the bare item to the item with six high characters in place of the
    // sequence number, which keeps the browse to the layers of this item.
    const std::string high = item + HighChar(6);
    brrange(item.c_str(), high.c_str());
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item.c_str());
    const int pressed = browse(3, FileHandle(TABLE_STQUE, kSlot), key, kStockKey, 1,
                               reinterpret_cast<char *>(&g_layer), sizeof g_layer);
    if (pressed == 9) *layer = g_layer;
}

// On entry the project text is where the browse starts. It needs room for 21 bytes and the
// description, if not null, for 41. Any key but 9 leaves both as they were.
void StrsProjectBrowse(char *project, char *description)
{
    std::memset(&g_project, 0, sizeof g_project);
    const std::string h1 = fmsg("br_proj_code", kNone), h2 = fmsg("br_proj_desc", kNone);
    BrFormat(1, h1.c_str(), 'S', 20, 0, g_project.prpjkey_string, kNone);
    BrFormat(2, h2.c_str(), 'S', 40, 0, g_project.description, kNone);
    BrTitle(fmsg("br_proj_title", kNone));
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, trimmed(project).c_str());
    const int pressed = browse(2, FileHandle(TABLE_PRPJ_339, kSlot), key, 0, 1, reinterpret_cast<char *>(&g_project),
                               sizeof g_project);
    if (pressed != 9) return;
    fieldtext::copy(project, kProject + 1, trimmed(g_project.prpjkey_string).c_str());
    if (description) fieldtext::copy(description, 41, trimmed(g_project.description).c_str());
}

// Returns the signed change made to the reservation, or 0 if nothing was changed or the form did
// not open. Item, project and layer are asked for only when passed blank, and the answers are
// written to the caller's buffers even if the quantity is then abandoned. These need 23 bytes for
// the stock key, 21 for the project, 7 for the sequence and 11 for the batch.
double StrsEnterQuantity(const char *form, char *project, char *stock_key, char *sequence, char *batch,
                         const char *qty_format)
{
    AppContextScope context("st", "st_reserve_stock");
    const bool layer_mode = trimmed(form) == "res_btch_qty";
    if (openform(form) < 0) return 0;
    // The destructor closes the form and resets the allowed keys on each of the many returns
    // below. It is set up after openform has succeeded, so a form that did not open is not closed.
    struct Close {
        const char *form;
        ~Close()
        {
            allowkey(0);
            closform(form);
        }
    } close{form};
    usekey(1, nullptr);
    usekey(2, nullptr);
    usekey(9, nullptr);
    const std::string format = qty_format ? qty_format : "%-10.2f";

    // The item.
    while (fieldtext::blank(stock_key)) {
        putfield(form, "this_project", trimmed(project).c_str(), kNone);
        putfield(form, "this_prj_desc", "", kNone);
        putfield(form, "batch_code", trimmed(batch).c_str(), kNone);
        char typed[kStockKey + 1] = "";
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("GETFIELD", kSource, 2);
        const int key = getfield("stock_code", "S22", typed);
        if (key == 1) return 0;
        if (key == 2) {
            StockRec row;
            std::memset(&row, 0, sizeof row);
            // The typed code is split by position: the first two characters are the warehouse and
            // the rest the product. With two or fewer typed the product stays empty.
            fieldtext::pad(row.warehouse, typed, 2);
            fieldtext::copy(row.product, std::string(typed).size() > 2 ? typed + 2 : "");
            StrsStockBrowse(&row);
            // The browse returns nothing, so the last key pressed tells whether a row was picked.
            // On any other key the prompt is simply shown again.
            if (*Getgotkey() == 9) fieldtext::copy(stock_key, kStockKey + 1, stkeys::stock_key(row).c_str());
            continue;
        }
        if (key != 9) continue;
        StockRec row;
        if (fieldtext::blank(typed)) fpopmsg("no_stockcode", kNone);
        else if (trimmed(typed).size() > kStockKey || !read_stock(typed, row)) fpopmsg("bad_stockcode", kNone);
        else fieldtext::copy(stock_key, kStockKey + 1, stkeys::stock_key(row).c_str());
    }
    StockRec stock;
    read_stock(stock_key, stock);
    const std::string item = stkeys::stock_key(stock);

    // The project.
    while (fieldtext::blank(project)) {
        putfield(form, "stock_code", trimmed(item.c_str()).c_str(), kNone);
        putfield(form, "stk_desc", trimmed(stock.description, sizeof stock.description).c_str(), kNone);
        putfield(form, "batch_code", trimmed(batch).c_str(), kNone);
        char typed[kProject + 1] = "";
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("GETFIELD", kSource, 4);
        const int key = getfield("this_project", "S20", typed);
        if (key == 1) return 0;
        if (key == 2) {
            StrsProjectBrowse(typed, nullptr);
            if (*Getgotkey() == 9) fieldtext::copy(project, kProject + 1, typed);
            continue;
        }
        if (key != 9) continue;
        if (fieldtext::blank(typed)) fpopmsg("no_projcode", kNone);
        else if (trimmed(typed).size() > kProject || !read_project(typed, nullptr)) fpopmsg("bad_projcode", kNone);
        else if (StrsProjectAuthorised(typed) == 0) fpopmsg("proj_not_auth", trimmed(typed).c_str(), kNone);
        else fieldtext::copy(project, kProject + 1, trimmed(typed).c_str());
    }
    std::string description;
    read_project(trimmed(project), &description);
    const int own_decimals = std::atoi(trimmed(stock.qty_decimals, sizeof stock.qty_decimals).c_str());

    // The layer.
    while (layer_mode && fieldtext::blank(sequence)) {
        putfield(form, "stock_code", trimmed(item.c_str()).c_str(), kNone);
        putfield(form, "stk_desc", trimmed(stock.description, sizeof stock.description).c_str(), kNone);
        putfield(form, "this_project", trimmed(project).c_str(), kNone);
        putfield(form, "this_prj_desc", description.c_str(), kNone);
        char typed[kStockKey + 1] = "";
        fieldtext::copy(typed, trimmed(batch).c_str());
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("GETFIELD", kSource, 6);
        const int key = getfield("batch_num", "S22", typed);
        if (key == 1) return 0;
        if (key == 2) {
            StqueRec layer;
            std::memset(&layer, 0, sizeof layer);
            fieldtext::fill(layer.warehouse, item.substr(0, 2).c_str());
            fieldtext::fill(layer.product, item.substr(2).c_str());
            StrsLayerBrowse(&layer, own_decimals);
            if (*Getgotkey() == 9) {
                fieldtext::copy(batch, 11, trimmed(layer.batch, sizeof layer.batch).c_str());
                fieldtext::copy(sequence, 7, padded(layer.sequence_number, 6).c_str());
            }
            continue;
        }
        if (key != 9) continue;
        const std::string wanted = trimmed(typed);
        std::string found;
        stkeys::each_row_from<StqueRec>(FileHandle(TABLE_STQUE, kSlot), 1, item, [&](const StqueRec &layer) {
            if (trimmed(layer.batch, sizeof layer.batch) != wanted) return true;
            found = padded(layer.sequence_number, 6);
            return false;
        });
        if (found.empty()) {
            fpopmsg("bad_batch", kNone);
            continue;
        }
        fieldtext::copy(batch, 11, wanted.c_str());
        fieldtext::copy(sequence, 7, found.c_str());
    }

    // The figures.
    const std::string res_key = layer_mode ? item + padded(sequence, 6) : item;
    int status = 0;
    double current = 0, all = 0, free = 0;
    int held_layers = 0;
    std::string held_sequence;
    if (layer_mode) {
        current = StrsReservedForProject(padded(project, kProject).c_str(), res_key.c_str(), &status);
        all = StrsSumReservedOnLayer(res_key.c_str(), &status);
        StqueRec layer;
        char k[FILE_KEY_LEN + 1];
        fieldtext::copy(k, res_key.c_str());
        KeepStatus keep;
        // If the layer cannot be read, free stays 0 and no increase can be drawn from free stock.
        if (FileReadRow(TABLE_STQUE, kSlot, 'D', 1, k, 0, layer)) free = layer.quantity_free;
    } else {
        // The project's holding is summed over all layers of the item. The number of layers and
        // the first sequence are kept as well, since a reduction later goes straight to the layer
        // when there is just one.
        each_reservation(item, [&](const StresrvRec &row) {
            if (padded(row.warehouse, 2) + padded(row.product, 20) != item) return false;
            if (trimmed(row.project_code) != trimmed(project)) return true;
            current += row.reserved_qty;
            if (++held_layers == 1) held_sequence = padded(row.sequence_number, 6);
            return true;
        });
        all = StrsSumReservedOnItem(item.c_str(), &status);
        free = StrsItemFree(&stock);
    }
    // With 20 reserved in all and 5 of them here, the others hold 15. Whether this is above zero
    // decides if an increase goes through the take dialogue.
    const double others = all - current;
    const std::string item_unit = trimmed(stock.stock_unit, sizeof stock.stock_unit);
    putfield(form, "stock_code", trimmed(item.c_str()).c_str(), kNone);
    putfield(form, "stk_desc", trimmed(stock.description, sizeof stock.description).c_str(), kNone);
    putfield(form, "this_project", trimmed(project).c_str(), kNone);
    putfield(form, "this_prj_desc", description.c_str(), kNone);
    putfield(form, "num_units", number_text(format, current).c_str(), kNone);
    putfield(form, "free_units", number_text(format, free).c_str(), kNone);
    putfield(form, "res_units", number_text(format, others).c_str(), kNone);
    putfield(form, "batch_num", trimmed(batch).c_str(), kNone);
    putfield(form, "stk_units", item_unit.c_str(), kNone);

    // The new total.
    char quantity[16] = "";
    char unit[8];
    fieldtext::copy(unit, item_unit.c_str());
    int start = 1;
    for (;;) {
        AccessClear();
        AccessScreen(1, "new_res_qty", 0, quantity, "N10.");
        AccessScreen(2, "units", 0, unit, "S6");
        newput();
        allowkey(1, 2, 9, 0);
        *Getfieldnum() = start;
        // The cursor goes to the quantity each round, except after a bad unit, which sets start to
        // 2 for one round so that the unit can be corrected.
        start = 1;
        WRecordSourceLocation("GET", kSource, 9);
        const int key = newget();
        allowkey(0);
        if (key == 1) return 0;
        if (key == 2) {
            UnitBrowse(unit, nullptr);
            continue;
        }
        if (key != 9) continue;
        double total = 0;
        if (!number_of(quantity, total)) continue;
        // The unit: the item's own as it is; another converted into it.
        if (trimmed(unit) != item_unit) {
            // Conversion comes before any comparison because current, free and others are all in
            // the item's unit. If a unit is unknown or cannot be converted, nothing is reserved
            // and the entry is asked for again.
            StunitdRec from, to;
            std::memset(&from, 0, sizeof from);
            std::memset(&to, 0, sizeof to);
            fieldtext::copy(from.unit_code, trimmed(unit).c_str(), 6);
            fieldtext::copy(to.unit_code, item_unit.c_str(), 6);
            StunitcRow conversion;
            double converted = 0;
            KeepStatus keep;
            if (StGetUnitDesc(trimmed(unit).c_str(), &from, "", nullptr, nullptr, nullptr) < 0 ||
                !StConvertUnitQty(&from, &to, "", std::to_string(own_decimals).c_str(), " ", total, &conversion,
                                  item.c_str(), 'c', &converted, 1)) {
                fpopmsg("bad_units", kNone);
                start = 2;
                continue;
            }
            total = converted;
        }
        // number_of turned a blank into 0, which would give up the whole reservation, so a blank
        // is refused here. A typed 0 passes and does release it.
        if (fieldtext::blank(quantity)) {
            fpopmsg("strs_invalidqty", kNone);
            continue;
        }
        if (rounded(total) == rounded(current)) {
            fpopmsg("res_unchanged", kNone);
            continue;
        }
        // The entry is the new total, not the increase: with 5 held, typing 8 gives a change of 3
        // and typing 2 gives -3.
        const double change = total - current;
        int result = STRS_OK;
        double reserved = 0;
        // Free stock is one of the sources inside the dialogue, so the plain check against free
        // further down applies only when no other project holds a reservation.
        if (change > 0 && rounded(others) > 0) {
            Take t;
            t.form = form;
            t.layer_mode = layer_mode;
            t.project = padded(project, kProject);
            t.key = res_key;
            t.change = change;
            t.current = current;
            t.free = free;
            t.format = format;
            if (take_dialogue(t)) return change;
            continue;
        }
        // A reduction needs no free stock and skips this check.
        if (change > 0 && rounded(change) > rounded(free)) {
            fpopmsg("strs_insuff_free", kNone);
            continue;
        }
        // A reduction held in a single layer is made on that very layer, by its kept sequence. An
        // increase, or a reduction spread over several layers, is left to StrsReserveItem with the
        // new total for the item.
        if (layer_mode) result = StrsReserveStock(-1, res_key.c_str(), trimmed(project).c_str(), total);
        else if (change < 0 && held_layers == 1)
            result = StrsReserveStock(-1, (item + held_sequence).c_str(), trimmed(project).c_str(), total);
        else
            result = StrsReserveItem(trimmed(project).c_str(), item.c_str(), total, &reserved, 2);
        if (result == STRS_OK) return change;
        StrsShowMessage(result);
    }
}

}

// The four list screens of project stock reservations (a project's items,
// an item's projects, an item's layers for one project, a layer's
// projects) and the project prompt before them. Each shows ten lines a
// page, opens the quantity form to add or change and releases through the
// reservation operations, and can open the others for the line under the
// cursor; the list is read again after every change.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "predicates.h"
#include "prrecs.h"
#include "scopes.h"
#include "stkeys.h"
#include "stkresrv.h"
#include "strsform.h"
#include "strsenq.h"
#include "strsitem.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using stkeys::padded;

constexpr int kStockKey = STOCK_M_KEY1_LEN;
constexpr int kLayerKey = STQUE_M_KEY1_LEN;
constexpr int kProject = 20;
// The forms number their lines from 1 to this count. run() also pages by it, so it has to match
// the number of lines on the forms.
constexpr int kPage = 10;
constexpr int kSlot = 3;
// Ends the variable lists of field and message texts. It is a typed pointer because a bare 0 in
// such a list would be passed as an int.
const char *const kNone = nullptr;

// One line of a list: what identifies it to the key handler, and the texts for its fields. The
// field names are kept as pointers and are string literals throughout.
struct Row {
    std::string key;    // stock key, project code or layer sequence
    std::string key2;   // the layer's batch
    std::vector<std::pair<const char *, std::string>> columns;
};

// The line keys of the page the last filler put on its form.
std::vector<Row> g_page;

// What a key handler asks of run(): kStay fills the same page again, kRefill loads the list anew
// and goes to the first page, kLeave closes the screen and opens the one set in next.
enum Act { kStay, kRefill, kLeave };

// Describes a screen to run(), which owns the loop and the keys. The callbacks capture local
// variables of the function that builds the screen, so a Screen must not outlive that function.
struct Screen {
    const char *form;
    const char *key_field;
    const char *picture;
    const char *empty_msg;
    const char *no_selection;
    bool changes = false;                // F4, F5 and F9 offered
    // The function keys that lead to other screens, with their captions. run() also uses this list
    // to tell which keys normally need a line under the cursor.
    std::vector<std::pair<int, const char *>> navigation;
    bool display_modes = false;          // F2 on the layer screen
    std::function<void()> show_header;
    std::function<void()> load;             // the list loader, before the first page and after a change
    std::function<int(int first)> fill;     // the page filler: the lines of the whole list
    // A negative key asks whether that key can do without a line: kLeave means yes, and anything
    // else makes run() show the no_selection message.
    std::function<Act(int key, const Row *row)> act;
    // Set by act just before it returns kLeave. Left empty, the screen simply closes with 0.
    std::function<int()> next;           // the screen to open after this one closes

    Screen(const char *f, const char *k, const char *p, const char *empty, const char *none)
        : form(f), key_field(k), picture(p), empty_msg(empty), no_selection(none)
    {
    }
};

// Builds the format for the amounts: 2 decimals give "%-10.2f". The doubled percent sign survives
// the first formatting and becomes the one used later.
std::string quantity_format(int decimals) { return fieldtext::printed("%%-10.%df", decimals); }

// A key that is blank or does not start with a number gives 0 decimals, as atoi() does.
int company_decimals() { return std::atoi(trimmed(GetSysKey("STQTYDEC", "01")).c_str()); }

// The item's own decimals when it has them, else the company's.
std::string item_format(const StockRec &stock)
{
    const std::string own = trimmed(stock.qty_decimals, sizeof stock.qty_decimals);
    // "0" counts as a setting of its own; only a blank field falls back on the company's decimals.
    return quantity_format(own.empty() ? company_decimals() : std::atoi(own.c_str()));
}

std::string text(const std::string &format, double value)
{
    // The format pads to ten characters, and the padding is trimmed off again here.
    return trimmed(fieldtext::printed(format.c_str(), value).c_str());
}

bool read_stock(const std::string &key, StockRec &stock) { return StrsReadStock(key.c_str(), &stock) != 0; }

std::string project_description(const std::string &code)
{
    // Starts empty, so that a read which fills in nothing yields an empty description.
    char text[41] = "";
    StrsReadProject(code.c_str(), text);
    return text;
}

// Project reservations in use, else said.
bool in_use()
{
    if (IsPrDa0558InUse()) return true;
    fpopmsg("proj_not_installed", kNone);
    return false;
}

// The screens a navigation key opens once the current one has closed.
std::function<int()> open_project(const std::string &project, char mode)
{
    // The texts are captured by value. The caller passes the key of a row that lives only for one
    // round of the loop in run(), and this function is called after that loop has ended.
    return [project, mode] { return StrsProjectSummary(project.c_str(), mode); };
}

std::function<int()> open_item(const std::string &item, char mode)
{
    return [item, mode] { return StrsItemSummary(item.c_str(), mode); };
}

std::function<int()> open_project_item(const std::string &item, const std::string &project, char mode)
{
    return [item, project, mode] {
        double reserved = 0;
        // A required quantity of 0 switches off the comparison at the end of that screen, and the
        // total it reports is dropped.
        return StrsProjectItemSummaryQty(item.c_str(), project.c_str(), 0, &reserved, mode);
    };
}

// The reservation rows of index from key while their key begins with it.
template <class Each>
void reservations(int index, const std::string &key, Each each)
{
    stkeys::each_row_from<StresrvRec>(FileHandle(TABLE_STRESRV, kSlot), index, key, [&](const StresrvRec &row) {
        // The walk is told to go on after each row, so the callback cannot stop it early; callers
        // filter inside the callback instead.
        each(row);
        return true;
    });
}

// Both parts are padded to full width, so keys built here compare equal to the padded item keys of
// the screens. Warehouse "1" and product "X" give "1 X" followed by 19 blanks.
std::string item_of(const StresrvRec &row) { return padded(row.warehouse, 2) + padded(row.product, 20); }

// Whether the user may change the project's reservations: said when not.
bool may_change(char mode, const std::string &project)
{
    // Mode 'E' rules out changes without a message. Otherwise -1 from the authorisation check is
    // the only answer that allows them.
    if (mode == 'E') return false;
    if (StrsProjectAuthorised(padded(project.c_str(), kProject).c_str()) == -1) return true;
    fpopmsg("proj_not_auth", trimmed(project.c_str()).c_str(), kNone);
    return false;
}

// The same check for a single line, used where the list shows several projects and the right to
// change cannot be settled when the screen opens. The mode is not looked at, because without
// changes the keys that lead here are not offered.
bool allowed_project(const std::string &project)
{
    if (StrsProjectAuthorised(padded(project.c_str(), kProject).c_str()) == -1) return true;
    fpopmsg("proj_not_auth", trimmed(project.c_str()).c_str(), kNone);
    return false;
}

// The quantity form for what is known: the change made.
double quantity_form(const char *form, const std::string &project, const std::string &item,
                     const std::string &sequence, const std::string &batch, const std::string &format)
{
    char p[kProject + 1], s[kStockKey + 1], q[7], b[11];
    fieldtext::copy(p, trimmed(project.c_str()).c_str());
    // An item of blanks only is passed as an empty string; any other item keeps its full width, in
    // contrast to the project, sequence and batch.
    fieldtext::copy(s, trimmed(item.c_str()).empty() ? "" : item.c_str());
    fieldtext::copy(q, trimmed(sequence.c_str()).c_str());
    fieldtext::copy(b, trimmed(batch.c_str()).c_str());
    return StrsEnterQuantity(form, p, s, q, b, format.c_str());
}

// The ten rows of the form cleared, then the lines from first on put in them
// and their keys kept: the number of lines of the whole list.
int put_page(const char *form, const std::vector<Row> &rows, int first)
{
    clearsub(form, nullptr);
    g_page.clear();
    for (int i = 0; i < kPage && first - 1 + i < static_cast<int>(rows.size()); ++i) {
        const Row &r = rows[first - 1 + i];
        for (const auto &c : r.columns) putarray(form, c.first, i + 1, c.second.c_str(), kNone);
        // Keeps g_page in step with the form, so that line n on the screen is g_page[n - 1]; run()
        // relies on this to find the row under the cursor.
        g_page.push_back(r);
    }
    return static_cast<int>(rows.size());
}

// The copies of reservation rows in the order of their work keys.
void add_work_row(StrsWorkRows &work, const std::string &key, const StresrvRec &row)
{
    work.emplace(key, row);
}

// The loop shared by the four screens. Each round fills the page, shows the header, waits for a
// key, and then either pages or hands the key to the screen's act().
int run(Screen &s)
{
    openform(s.form);
    header("", "", "", "");
    clearkeys();
    usekey(1, "f1_exit");
    // Paging keys: 3 goes to the first page, 6 forward and 7 back. They are handled here and do
    // not reach act().
    for (int k : {3, 6, 7}) usekey(k, nullptr);
    for (const auto &n : s.navigation) usekey(n.first, n.second);
    // Without the right to change, keys 4, 5 and 9 are not switched on, and that is what keeps a
    // display-only screen from changing anything.
    if (s.changes) {
        usekey(4, "f4_add");
        usekey(5, nullptr);
        usekey(9, "f9_modify");
    }
    if (s.display_modes) usekey(2, "f2_dispmode");
    s.load();
    int first = 1;
    // Holds the key texts that AccessScreen() is given, from there until AccessClear() after the
    // menu.
    char keys[kPage][kLayerKey + 1];
    for (;;) {
        const int lines = s.fill(first);
        // The header is shown after every fill, so its figures follow a change made in the round
        // before.
        s.show_header();
        // A copy, because g_page is shared by all the screens and can be filled anew while act()
        // is running; row points into this copy and has to stay valid.
        const std::vector<Row> page = g_page;
        int key = 0;
        const Row *row = nullptr;
        const int on_page = static_cast<int>(page.size());
        // With nothing to point at, the message stays up until a key is pressed. row remains null,
        // so adding is still possible, but not what needs a line.
        if (on_page <= 0) {
            popup(s.empty_msg, kNone);
            WRecordSourceLocation("GETKEY", "pc/stkresrv", 1);
            key = getkey(0);
            popdown();
        } else {
            AccessClear();
            for (int i = 0; i < on_page; ++i) {
                fieldtext::copy(keys[i], trimmed(page[i].key.c_str()).c_str());
                AccessScreen(i + 1, fieldtext::printed("%s[%d]", s.key_field, i + 1).c_str(), 0, keys[i], s.picture);
            }
            WRecordSourceLocation("MENU", "pc/stkresrv", 1);
            menu(on_page, 1, 0);
            key = *Getgotkey();
            const int at = *Getfieldnum();
            // A cursor position outside the filled lines leaves row null, which is treated as no
            // selection.
            if (at >= 1 && at <= on_page) row = &page[at - 1];
            AccessClear();
        }
        if (key == 1) break;
        if (key == 3) first = 1;
        else if (key == 6) {
            // Goes on only if lines remain beyond this page. With 25 lines first runs 1, 11, 21
            // and stops there; with 20 lines it stops at 11, since 11 + 9 is not below 20.
            if (first + 9 < lines) first += kPage;
        } else if (key == 7) {
            // first is always 1 plus a multiple of the page size, so this cannot go below 1.
            if (first > kPage) first -= kPage;
        } else {
            const bool navigation =
                std::any_of(s.navigation.begin(), s.navigation.end(), [&](const auto &n) { return n.first == key; });
            // Keys 5, 9 and the navigation keys need a line. For a navigation key without one,
            // act() is first asked with the negative key; if it agrees, the normal call below
            // follows with a null row, so that handler must not touch row.
            if ((key == 5 || key == 9 || navigation) && !row && !(navigation && s.act(-key, nullptr) == kLeave)) {
                fpopmsg(s.no_selection, kNone);
                // Goes back to filling the same page, without loading the list again.
                continue;
            }
            const Act a = s.act(key, row);
            if (a == kLeave) break;
            if (a == kRefill) {
                s.load();
                // The list may have become shorter after the change, so the old page might no
                // longer exist.
                first = 1;
            }
        }
    }
    clearkeys();
    closform(s.form);
    // The next screen opens only after this form is closed, and its result becomes the result of
    // this one. The call is nested, so the screen that led here is still waiting underneath.
    return s.next ? s.next() : 0;
}

}  // namespace

// The reservation row's own key: item, layer and project.
std::string reservation_key(const StresrvRec &row)
{
    // StresrvRecKey1() builds the key in this buffer, and the string returned is a copy of it.
    char key[STRESRV_M_KEY1_LEN + 1];
    return StresrvRecKey1(key, row.warehouse, row.product, row.sequence_number, row.project_code);
}

// Copies the project's reservations into work, so that paging need not read the table again.
// Returns the number of reservations, which can exceed the number of lines shown, as one item may
// be reserved on several layers.
int StrsLoadProjectRows(const char *project_code, StrsWorkRows &work)
{
    const std::string project = padded(project_code, kProject);
    popup("reading_data", kNone);
    work.clear();
    // Index 2 is walked by project here; the loaders by item and by layer use index 1.
    reservations(2, project, [&](const StresrvRec &row) {
        if (padded(row.project_code, kProject) == project) add_work_row(work, reservation_key(row), row);
    });
    popdown();
    return static_cast<int>(work.size());
}

int StrsFillProjectPage(const StrsWorkRows &work, int first, const char *qty_format)
{
    const std::string format = qty_format;
    if (FileHandle(TABLE_STOCK, kSlot) < 0) fpopmsg("OPENERR", "stock.m", kNone);
    popup("sorting_data", kNone);
    std::map<std::string, double> held;
    // Adds up the layers of each item: 3 on one layer and 4 on another give one line of 7. The map
    // also puts the lines in item order.
    for (const auto &w : work) held[item_of(w.second)] += w.second.reserved_qty;
    std::vector<Row> rows;
    for (const auto &h : held) {
        StockRec stock;
        // Cleared first, so that an item without a stock row shows an empty description instead of
        // leftover bytes.
        std::memset(&stock, 0, sizeof stock);
        read_stock(h.first, stock);
        int status = 0;
        // The reservations of all projects on the item. The project's own share is subtracted for
        // the column of the others: 10 in all with 7 of its own shows 3.
        const double all = StrsSumReservedOnItem(h.first.c_str(), &status);
        rows.push_back({h.first, "", {{"stock_code", trimmed(h.first.c_str())},
                                      {"stk_desc", trimmed(stock.description, sizeof stock.description)},
                                      {"free", text(format, StrsItemFree(&stock))},
                                      {"p_res", text(format, h.second)},
                                      {"o_res", text(format, all - h.second)}}});
    }
    popdown();
    return put_page("prj_summary", rows, first);
}

int StrsLoadItemRows(const char *stock_key, StrsWorkRows &work)
{
    const std::string item = padded(stock_key, kStockKey);
    popup("reading_data", kNone);
    work.clear();
    reservations(1, item, [&](const StresrvRec &row) {
        if (item_of(row) == item)
            add_work_row(work, item + padded(row.project_code, kProject) + padded(row.sequence_number, 6), row);
    });
    popdown();
    return static_cast<int>(work.size());
}

// Adds up each project's reservations over the item's layers. The grouping key is the padded
// project code, which is also the key the line hands to act().
int StrsFillItemPage(const StrsWorkRows &work, int first, const char *qty_format)
{
    const std::string format = qty_format;
    popup("sorting_data", kNone);
    std::map<std::string, double> held;
    for (const auto &w : work) held[padded(w.second.project_code, kProject)] += w.second.reserved_qty;
    std::vector<Row> rows;
    for (const auto &h : held)
        rows.push_back({h.first, "", {{"project_code", trimmed(h.first.c_str())},
                                      {"prj_desc", project_description(h.first)},
                                      {"p_res", text(format, h.second)}}});
    popdown();
    return put_page("stk_summary", rows, first);
}

// Lists the item's layers from the layer table instead of from the reservations, so layers the
// project has nothing on appear too. It reads the table at each call, which is why its screen
// needs no loader.
int StrsFillProjectItemPage(int display, const char *stock_key, const char *project_code, int first, double *total_out,
                            const char *qty_format)
{
    static const char *const kModes[] = {"all_batch", "res_batch", "free_batch"};
    const char *const form = "prj_stk_summary";
    const std::string item = padded(stock_key, kStockKey);
    const std::string project = padded(project_code, kProject);
    const std::string format = qty_format;
    // An unknown mode shows all layers, and it also keeps the index into kModes within its three
    // entries.
    if (display < 1 || display > 3) display = 1;
    popup("reading_data", kNone);
    std::vector<Row> rows;
    double total = 0, total_free = 0;
    stkeys::each_row_from<StqueRec>(FileHandle(TABLE_STQUE, kSlot), 1, item, [&](const StqueRec &layer) {
        const std::string key = stkeys::layer_key(layer);
        int status = 0;
        const double mine = StrsReservedForProject(project.c_str(), key.c_str(), &status);
        const double all = StrsSumReservedOnLayer(key.c_str(), &status);
        // Both totals are added up before the filter, so they cover all the item's layers and are
        // the same in each display mode.
        total += mine;
        total_free += layer.quantity_free;
        // Mode 1 shows layers that hold any quantity, mode 2 those this project has reserved from,
        // and mode 3 those with something free.
        const bool shown = display == 1   ? layer.total_quantity > 0
                           : display == 2 ? mine > 0
                                          : layer.quantity_free > 0;
        if (!shown) return true;
        std::string modified;
        char rk[STRESRV_M_KEY1_LEN + 1];
        StresrvRecKey1(rk, layer.warehouse, layer.product, layer.sequence_number, project.c_str());
        StresrvRec row;
        KeepStatus keep;
        // The column stays empty when the project has no reservation on this layer or the
        // reservation carries no change date.
        if (FileReadRow(TABLE_STRESRV, kSlot, 'D', 1, rk, 0, row) && row.change_date != 0) {
            char date[16] = "";
            numdat(date, row.change_date, "/222E");
            modified = fieldtext::printed("%s %s", date, trimmed(row.change_time).c_str());
        }
        // The sequence is padded to six characters so that item plus key gives the full layer key,
        // which the handlers use to release a reservation or open the layer.
        rows.push_back({padded(layer.sequence_number, 6), trimmed(layer.batch, sizeof layer.batch),
                        {{"batch_num", trimmed(layer.batch, sizeof layer.batch)},
                         {"p_res", text(format, mine)},
                         {"o_res", text(format, all - mine)},
                         {"free", text(format, layer.quantity_free)},
                         {"last_modified", modified}}});
        return true;
    });
    const int lines = put_page(form, rows, first);
    putfield(form, "stock_code", trimmed(item.c_str()).c_str(), kNone);
    putfield(form, "project_code", trimmed(project.c_str()).c_str(), kNone);
    putfield(form, "disp_mode", fmsg(kModes[display - 1], kNone), kNone);
    putfield(form, "tot_p_res", text(format, total).c_str(), kNone);
    putfield(form, "tot_free", text(format, total_free).c_str(), kNone);
    popdown();
    // The total over all layers, not just those on the page. A caller that does not need it may
    // pass a null pointer.
    if (total_out) *total_out = total;
    return lines;
}

int StrsFillLayerPage(const char *form, const char *layer_key, int first, const char *qty_format)
{
    const std::string layer = padded(layer_key, kLayerKey);
    const std::string format = qty_format;
    popup("reading_data", kNone);
    std::vector<Row> rows;
    // The layer key is the front part of the reservation's key 1, so this walk finds one
    // reservation for each project, and nothing has to be added up.
    reservations(1, layer, [&](const StresrvRec &r) {
        const std::string project = padded(r.project_code, kProject);
        rows.push_back({project, "", {{"project_code", trimmed(project.c_str())},
                                      {"prj_desc", project_description(project)},
                                      {"p_res", text(format, r.reserved_qty)}}});
    });
    popdown();
    return put_page(form, rows, first);
}

extern "C" {

int StrsProjectSummary(const char *project_code, char mode)
{
    AppContextScope context("st", "st_reserve_stock");
    if (!in_use()) return STRS_PROJECT_NOT_INSTALLED;
    const std::string project = padded(project_code, kProject);
    // The list mixes items, so its amounts use the company's decimals; only the quantity form for
    // a line uses the item's own.
    const std::string format = quantity_format(company_decimals());
    Screen s("prj_summary", "stock_code", "S22", "no_proj_res", "no_stock_sel");
    // Settled once, before the form opens: the whole screen belongs to one project. Without
    // authorisation the user gets a message and can still look.
    s.changes = may_change(mode, project);
    s.navigation = {{11, "f11_stock"}, {12, "f12_projstock"}};
    s.show_header = [&] {
        putfield(s.form, "project_code", trimmed(project.c_str()).c_str(), kNone);
        putfield(s.form, "prj_desc", project_description(project).c_str(), kNone);
    };
    // Shared by load and fill through references; it lives until run() has returned.
    StrsWorkRows work;
    s.load = [&] { StrsLoadProjectRows(project.c_str(), work); };
    s.fill = [&](int first) { return StrsFillProjectPage(work, first, format.c_str()); };
    s.act = [&](int key, const Row *row) -> Act {
        // Both navigation keys need an item, so none works without a line.
        if (key < 0) return kStay;
        StockRec stock;
        double reserved = 0;
        switch (key) {
        // The item is left blank for the user to choose. The form returns the change made, and 0
        // means the list is still right as it is.
        case 4: return quantity_form("res_quantity", project, "", "", "", format) != 0 ? kRefill : kStay;
        case 5: {
            // Releases the item for this project by asking for a quantity of 0, instead of going
            // layer by layer as the layer screens do.
            const int result = StrsReserveItem(project.c_str(), row->key.c_str(), 0, &reserved, 1);
            if (result != STRS_OK) StrsShowMessage(result);
            // The list is read again even after an error message; the two screens that release a
            // single layer stay on their page in that case.
            return kRefill;
        }
        case 9:
            // The line's stock row is read for its decimals, as each line can be a different item.
            read_stock(row->key, stock);
            return quantity_form("res_quantity", project, row->key, "", "", item_format(stock)) != 0 ? kRefill : kStay;
        case 11: s.next = open_item(row->key, mode); return kLeave;
        case 12: s.next = open_project_item(row->key, project, mode); return kLeave;
        default: return kStay;
        }
    };
    return run(s);
}

int StrsItemSummary(const char *stock_key, char mode)
{
    AppContextScope context("st", "st_reserve_stock");
    if (!in_use()) return STRS_PROJECT_NOT_INSTALLED;
    const std::string item = padded(stock_key, kStockKey);
    StockRec stock;
    read_stock(item, stock);
    const std::string format = item_format(stock);
    Screen s("stk_summary", "project_code", "S20", "no_stock_res", "no_proj_sel");
    // No project is checked at this point, because the list shows many; keys 5 and 9 check the
    // project of their line instead.
    s.changes = mode != 'E';
    s.navigation = {{10, "f10_proj"}, {12, "f12_projstock"}};
    s.show_header = [&] {
        int status = 0;
        // The stock row is read again for every header, so that the free quantity follows
        // reservations just made.
        read_stock(item, stock);
        putfield(s.form, "stock_code", trimmed(item.c_str()).c_str(), kNone);
        putfield(s.form, "stk_desc", trimmed(stock.description, sizeof stock.description).c_str(), kNone);
        putfield(s.form, "free", text(format, StrsItemFree(&stock)).c_str(), kNone);
        putfield(s.form, "alloc_sales", text(format, StrsAllocatedOnItem(item.c_str(), &status)).c_str(), kNone);
    };
    StrsWorkRows work;
    s.load = [&] { StrsLoadItemRows(item.c_str(), work); };
    s.fill = [&](int first) { return StrsFillItemPage(work, first, format.c_str()); };
    s.act = [&](int key, const Row *row) -> Act {
        if (key < 0) return kStay;
        double reserved = 0;
        switch (key) {
        // The project is not known yet, so the check of allowed_project() cannot be made here as
        // it is for a line.
        case 4: return quantity_form("res_quantity", "", item, "", "", format) != 0 ? kRefill : kStay;
        case 5: {
            if (!allowed_project(row->key)) return kStay;
            const int result = StrsReserveItem(row->key.c_str(), item.c_str(), 0, &reserved, 1);
            if (result != STRS_OK) StrsShowMessage(result);
            return kRefill;
        }
        case 9:
            if (!allowed_project(row->key)) return kStay;
            return quantity_form("res_quantity", row->key, item, "", "", format) != 0 ? kRefill : kStay;
        case 10: s.next = open_project(row->key, mode); return kLeave;
        case 12: s.next = open_project_item(item, row->key, mode); return kLeave;
        default: return kStay;
        }
    };
    return run(s);
}

// The layers of one item for one project. When it returns because reservations are not in use,
// *reserved is left as it was, so the caller should set it beforehand.
int StrsProjectItemSummaryQty(const char *stock_key, const char *project_code, double required, double *reserved,
                              char mode)
{
    AppContextScope context("st", "st_reserve_stock");
    if (!in_use()) return STRS_PROJECT_NOT_INSTALLED;
    const std::string item = padded(stock_key, kStockKey);
    const std::string project = padded(project_code, kProject);
    StockRec stock;
    read_stock(item, stock);
    const std::string format = item_format(stock);
    int display = 1;
    double total = 0;
    Screen s("prj_stk_summary", "batch_num", "S10", "no_projstk_res", "no_stock_sel");
    s.changes = may_change(mode, project);
    s.display_modes = true;
    s.navigation = {{10, "f10_proj"}, {11, "f11_stock"}, {12, "f12_batch"}};
    s.show_header = [&] {
        if (required > 0) putfield(s.form, "tot_p_req", text(format, required).c_str(), kNone);
    };
    // Nothing to load: the filler reads the layers itself in every round.
    s.load = [] {};
    s.fill = [&](int first) {
        // display and total are shared with the handlers: key 2 changes the mode for the next
        // fill, and each fill sets the total anew, so after run() it holds the last state shown.
        return StrsFillProjectItemPage(display, item.c_str(), project.c_str(), first, &total, format.c_str());
    };
    s.act = [&](int key, const Row *row) -> Act {
        if (key < 0) return kStay;
        switch (key) {
        case 2:
            // Steps through the modes 1, 2, 3 and back to 1. The refill also returns to the first
            // page, since another mode can have fewer lines.
            display = display % 3 + 1;
            return kRefill;
        case 4: return quantity_form("res_btch_qty", project, item, "", "", format) != 0 ? kRefill : kStay;
        case 5: {
            // The item and the six-character sequence from the line make up the layer key.
            const int result = StrsReleaseReservation(-1, (item + row->key).c_str(), project.c_str());
            if (result != STRS_OK) {
                StrsShowMessage(result);
                return kStay;
            }
            return kRefill;
        }
        case 9:
            // key2 carries the batch, so the form can be filled in without another read of the
            // layer.
            return quantity_form("res_btch_qty", project, item, row->key, row->key2, format) != 0 ? kRefill : kStay;
        case 10: s.next = open_project(project, mode); return kLeave;
        case 11: s.next = open_item(item, mode); return kLeave;
        case 12: {
            const std::string layer = item + row->key;
            s.next = [layer, mode] { return StrsLayerSummary(layer.c_str(), mode); };
            return kLeave;
        }
        default: return kStay;
        }
    };
    // Keys 10 and 11 need no line.
    const auto act = s.act;
    // The wrapper holds a copy of the earlier handler. Calling s.act from inside would call the
    // wrapper itself without end. The negative forms of 10 and 11 are passed on as the plain keys,
    // because project and item are known without a line.
    s.act = [act](int key, const Row *row) -> Act {
        if (key == -10 || key == -11) return act(-key, row);
        return act(key, row);
    };
    const int result = run(s);
    // Reached after any screen opened from here has closed as well, but the total is from the last
    // page this screen filled.
    if (reserved) *reserved = total;
    // Both sides are rounded to 6 decimals, so that a sum such as 0.1 + 0.2 matches 0.3. A
    // difference only brings up a message; the result and the reservations stay as they are.
    if (required != 0 && voskround(total, 6) != voskround(required, 6))
        fpopmsg("incorrect_qty", text(format, total).c_str(), text(format, required).c_str(), kNone);
    return result;
}

// For callers that do not want the reserved total; the comparison with the required quantity is
// still made.
int StrsProjectItemSummary(const char *stock_key, const char *project, double required, char mode)
{
    double reserved = 0;
    return StrsProjectItemSummaryQty(stock_key, project, required, &reserved, mode);
}

int StrsLayerSummary(const char *layer_key, char mode)
{
    AppContextScope context("st", "st_reserve_stock");
    if (!in_use()) return STRS_PROJECT_NOT_INSTALLED;
    const std::string layer = padded(layer_key, kLayerKey);
    // The layer key begins with the item key, and what follows is the sequence number; the
    // handlers split it the same way.
    const std::string item = layer.substr(0, kStockKey);
    StockRec stock;
    read_stock(item, stock);
    const std::string format = item_format(stock);
    StqueRec row;
    // Cleared first, so that a layer that cannot be read shows no batch and nothing free.
    std::memset(&row, 0, sizeof row);
    {
        char k[FILE_KEY_LEN + 1];
        fieldtext::copy(k, layer.c_str());
        KeepStatus keep;
        FileReadRow(TABLE_STQUE, kSlot, 'D', 1, k, 0, row);
    }
    // The layer is read only once. From here on the handlers keep this figure up to date
    // themselves, so a new handler that changes a reservation has to adjust it as well.
    double free = row.quantity_free;
    const std::string batch = trimmed(row.batch, sizeof row.batch);
    Screen s("batch_summary", "project_code", "S20", "no_batch_res", "no_proj_sel");
    s.changes = mode != 'E';
    s.navigation = {{10, "f10_proj"}, {11, "f11_stock"}, {12, "f12_projstock"}};
    s.show_header = [&] {
        int status = 0;
        putfield(s.form, "stock_code", trimmed(item.c_str()).c_str(), kNone);
        putfield(s.form, "stk_desc", trimmed(stock.description, sizeof stock.description).c_str(), kNone);
        putfield(s.form, "batch_num", batch.c_str(), kNone);
        putfield(s.form, "free", text(format, free).c_str(), kNone);
        putfield(s.form, "alloc_sales", text(format, StrsAllocatedOnLayer(layer.c_str(), &status)).c_str(), kNone);
    };
    s.load = [] {};
    s.fill = [&](int first) { return StrsFillLayerPage(s.form, layer.c_str(), first, format.c_str()); };
    s.act = [&](int key, const Row *row) -> Act {
        // The item is known from the layer, so key 11 works on an empty list too. The project keys
        // 10 and 12 need a line.
        if (key == -11) key = 11;
        if (key < 0) return kStay;
        switch (key) {
        case 4: {
            const double change = quantity_form("res_btch_qty", "", item, layer.substr(kStockKey), batch, format);
            // A positive change reserves more and leaves less free: with 50 free, reserving 8
            // shows 42, and a change of -8 brings back 50.
            free -= change;
            return change != 0 ? kRefill : kStay;
        }
        case 5: {
            if (!allowed_project(row->key)) return kStay;
            int status = 0;
            // Has to be read before the release, because afterwards the quantity to give back to
            // free is no longer there.
            const double held = StrsReservedForProject(row->key.c_str(), layer.c_str(), &status);
            const int result = StrsReleaseReservation(-1, layer.c_str(), row->key.c_str());
            if (result != STRS_OK) {
                StrsShowMessage(result);
                return kStay;
            }
            // Only after a successful release; the failure above returns with the free quantity
            // unchanged.
            free += held;
            return kRefill;
        }
        case 9: {
            if (!allowed_project(row->key)) return kStay;
            const double change = quantity_form("res_btch_qty", row->key, item, layer.substr(kStockKey), batch, format);
            free -= change;
            return change != 0 ? kRefill : kStay;
        }
        case 10: s.next = open_project(row->key, mode); return kLeave;
        case 11: s.next = open_item(item, mode); return kLeave;
        case 12: s.next = open_project_item(item, row->key, mode); return kLeave;
        default: return kStay;
        }
    };
    return run(s);
}

void StrsEnterProject(char *project, const char *form)
{
    if (IsDa0555Installed() && !fieldtext::blank(project) && StrsProjectAuthorised(project) != -1) return;
    AppContextScope context("st", "st_reserve_stock");
    // If the form cannot be opened, project stays as it was given.
    if (openform(form) < 0) return;
    usekey(1, nullptr);
    usekey(2, nullptr);
    usekey(9, nullptr);
    for (;;) {
        char typed[kProject + 1];
        // Each round starts from project, so on the first one the code passed in is offered for
        // editing.
        fieldtext::copy(typed, trimmed(project).c_str());
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("GETFIELD", "pc/stkresrv", 10);
        int key = getfield("project_code", "S20", typed);
        allowkey(0);
        // Leaves without taking over what was typed in this round.
        if (key == 1) break;
        if (key == 2) {
            StrsProjectBrowse(typed, nullptr);
            // Key 9 in the browse list counts as confirming the choice, which then passes the same
            // checks as a typed code. Any other key returns to the prompt.
            if (*Getgotkey() != 9) continue;
            key = 9;
        }
        if (key != 9) continue;
        // Taken over before the checks, so a refused code is offered again for correction in the
        // next round. The caller's buffer must hold 21 bytes.
        fieldtext::copy(project, kProject + 1, trimmed(typed).c_str());
        // A blank code is accepted as "no project" and skips both checks.
        if (fieldtext::blank(typed)) break;
        if (!StrsReadProject(typed, nullptr)) {
            fpopmsg("bad_projcode", kNone);
            continue;
        }
        if (StrsProjectAuthorised(typed) == -1) break;
        fpopmsg("proj_not_auth", trimmed(typed).c_str(), kNone);
    }
    *Getgotkey() = 1;
    closform(form);
}

}

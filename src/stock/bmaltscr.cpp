// The alternatives screens (BOM and route), the choice of the route a works
// order uses, and the browses behind their F2. What the operator types is
// only ever a key handed to the table layer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "bmalts.h"
#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "itemkey.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Typed null that ends the variable argument lists of fmsg, putfield and fpopmsg. A bare 0 there
// would be passed as an int, not as a pointer.
const char *const kNone = nullptr;
constexpr const char *kMain = "main";

using bmkeys::part;

// Builds a 22-character key with the narrow part first. Callers therefore pass warehouse then
// product, or variant then name, although the screen asks for the name before the variant.
std::string key22(const char *two, const char *twenty) { return part(two, 2) + part(twenty, 20); }

// The start date doubles as a type mark: a row holding the marker is a plain alternative, and any
// other value is treated as a supersession.
bool is_plain(const char *start_date) { return trimmed(start_date) == BM_ALT_PLAIN; }
// Just N or n in the first character switches an alternative off; a blank flag counts as active.
bool inactive(const char *flag) { return flag[0] == 'N' || flag[0] == 'n'; }

// ---- browses ----

// A date of a cross-reference row as shown: the plain marker and a blank
// date as fixed texts, a day number in the runtime's date form.
void date_text(char *target, const char *day_text)
{
    const std::string t = trimmed(day_text);
    // Tested before atoi, so a zero or empty day is shown as the "no date" text and does not reach
    // datform as day 0.
    if (t.empty() || t == "0" || t == "000000") {
        fieldtext::copy(target, 16, fmsg("no_date", kNone));
        return;
    }
    if (t == BM_ALT_PLAIN) {
        fieldtext::copy(target, 16, fmsg("open_date", kNone));
        return;
    }
    char shown[16] = "";
    datform(shown, std::atoi(t.c_str()));
    fieldtext::copy(target, 16, shown);
}

// What the browse needs while it runs. The callbacks are plain function pointers with no argument
// for context, so the filter flags and the row buffer are static. There is one set for each Xref
// type: a second browse of the same type would overwrite the first one's flags and row.
template <class Xref>
struct XrefView {
    static Xref row;
    static bool plain_only, super_only;
    // Row filter for BrSelrec: non-zero keeps the row. It judges the bytes it is handed, not the
    // shared row. If both flags are set, plain_only wins.
    static int keep(const char *bytes)
    {
        const Xref r = typedrow::record_of<Xref>(bytes);
        if (plain_only) return is_plain(r.start_date);
        if (super_only) return !is_plain(r.start_date);
        return 1;
    }
    static void start(char *target, const char *bytes) { date_text(target, typedrow::record_of<Xref>(bytes).start_date); }
    static void end(char *target, const char *bytes) { date_text(target, typedrow::record_of<Xref>(bytes).end_date); }
};
template <class Xref> Xref XrefView<Xref>::row;
template <class Xref> bool XrefView<Xref>::plain_only;
template <class Xref> bool XrefView<Xref>::super_only;

template <class Xref>
char *item_of(Xref &row)
{
    // The branch not taken is discarded at compile time, which is needed because each row type has
    // just one of the two fields.
    if constexpr (std::is_same_v<Xref, BmaltxRec>) return row.assembly;
    else return row.route_item;
}

// Shared body of both cross-reference browses. Returns 1 with the row copied to out when F9 takes
// a row, and 0 when the browse ends with another key or no table handle is to be had. Supersession
// mode is a view and can return nothing but 0.
template <class Xref>
int xref_browse(int table, const char *module, const char *context, int handle, Xref *out, const char *item,
                int item_only, int supersession_mode, int plain_only)
{
    AppContextScope scope(module, context);
    using View = XrefView<Xref>;
    // A handle of zero or more is used as given; a negative one asks the table layer for its own.
    const int h = handle >= 0 ? handle : FileHandle(table, 3);
    if (h < 0) return 0;
    // The flags must be set before browse runs, since View::keep reads them for each row it is
    // offered.
    View::plain_only = plain_only != 0;
    View::super_only = supersession_mode != 0;
    std::memset(&View::row, 0, sizeof View::row);
    Xref &r = View::row;
    constexpr bool bom = std::is_same_v<Xref, BmaltxRec>;
    // Counts the columns as they are added. The final value is what browse is told, so a column
    // that is left out needs no other change.
    int c = 0;
    auto heading = [](const char *id) { return std::string(fmsg(id, kNone)); };
    // Left out for supersessions, where the list is opened at one item.
    if (!supersession_mode) BrFormat(++c, heading(bom ? "assembly" : "route").c_str(), 'S', 22, 0, item_of(r), kNone);
    BrFormat(++c, heading("alternative").c_str(), 'S', 20, 0, r.alt_name, kNone);
    BrFormat(++c, heading("variant").c_str(), 'S', 2, 0, r.variant, kNone);
    BrFormat(++c, heading("active_alt").c_str(), 'S', 1, 0, r.active, kNone);
    BrFormat(++c, heading("description").c_str(), 'S', bom ? 41 : 31, 0, r.description, kNone);
    if (!plain_only) {
        // The date columns have no field of their own. The formatter is attached to column c, so
        // brfmtfld has to follow its BrFormat before c moves on.
        BrFormat(++c, heading("start_date").c_str(), 'S', 10, 0, nullptr, kNone);
        brfmtfld(c, View::start);
        BrFormat(++c, heading("end_date").c_str(), 'S', 10, 0, nullptr, kNone);
        brfmtfld(c, View::end);
    }
    if constexpr (bom) BrFormat(++c, heading("default_route").c_str(), 'S', 22, 0, r.default_route, kNone);
    char *texts[] = {r.user_text_1, r.user_text_2, r.user_text_3, r.user_text_4};
    for (char *t : texts) BrFormat(++c, heading("user_text").c_str(), 'S', 41, 0, t, kNone);
    const std::string wanted = part(item, 22);
    // Supersessions in start-date order (the second key, the item first);
    // otherwise in alternative order under the item.
    const int index = supersession_mode ? 2 : 1;
    // The start is the item when the list concerns one item; otherwise it is empty, so the list
    // opens at the beginning of the table.
    std::string start = item_only || supersession_mode ? wanted : "";
    for (;;) {
        // Filter and range are set inside the loop so that a browse reopened after F9 gets them
        // again.
        if (plain_only || supersession_mode) BrSelrec(View::keep, kNone);
        // The upper bound is the item followed by high characters, so keys that begin with the
        // item fall inside whatever comes after it. Without item_only no range is set, and a
        // supersession list merely starts at the item.
        if (item_only) brrange(wanted.c_str(), (wanted + HighChar(22)).c_str());
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, start.c_str());
        const int got = browse(c, h, key, 0, index, reinterpret_cast<char *>(&r), sizeof r);
        if (got == 9 && supersession_mode) {
            // A view only: F9 takes nothing.
            bell();
            // Reopens at the row F9 was pressed on: 22 bytes of item and then the start date, the
            // order of the second key.
            start = std::string(item_of(r), 22) + trimmed(r.start_date);
            continue;
        }
        if (got != 9) return 0;
        if (out) *out = r;
        return 1;
    }
}

// Headers: the alternative ones (variant and name) or the masters (the item).
template <class Header>
struct HeaderView {
    static Header row;
};
template <class Header> Header HeaderView<Header>::row;

// Browse over one of four header tables; the Header type decides the columns. out is untyped and
// receives sizeof(Header) bytes, so the caller's buffer must be of the type that belongs to the
// table.
template <class Header>
int header_browse(int table, const char *module, const char *context, int handle, void *out, const char *start_key,
                  int description_width)
{
    AppContextScope scope(module, context);
    const int h = handle >= 0 ? handle : FileHandle(table, 3);
    if (h < 0) return 0;
    Header &r = HeaderView<Header>::row;
    std::memset(&r, 0, sizeof r);
    auto heading = [](const char *id) { return std::string(fmsg(id, kNone)); };
    int c = 0;
    char *first = reinterpret_cast<char *>(&r);
    if constexpr (std::is_same_v<Header, BmalthRec> || std::is_same_v<Header, WsaltrhRec>) {
        BrFormat(++c, heading("alternative").c_str(), 'S', 20, 0, r.alt_name, kNone);
        BrFormat(++c, heading("variant").c_str(), 'S', 2, 0, r.variant, kNone);
    } else {
        // The warehouse and the product side by side make the item's code.
        BrFormat(++c, heading(table == TABLE_BMASSH ? "assembly_code" : "route").c_str(), 'S', 22, 0, r.warehouse,
                 kNone);
    }
    BrFormat(++c, heading("alpha_code").c_str(), 'S', 11, 0, r.alpha_code, kNone);
    BrFormat(++c, heading("description").c_str(), 'S', description_width, 0, r.description, kNone);
    char key[FILE_KEY_LEN + 1];
    // A null or blank start key becomes an empty one, so the list opens at its beginning instead
    // of searching for 22 blanks.
    fieldtext::copy(key, trimmed(start_key ? start_key : "").empty() ? "" : part(start_key, 22).c_str());
    if (browse(c, h, key, 0, 1, first, sizeof r) != 9) return 0;
    if (out) std::memcpy(out, &r, sizeof r);
    return 1;
}

// Row buffer of BmStockBrowse. The columns point into it, and it keeps the last row until the next
// call clears it.
StockRec g_stock;

// ---- the screens ----

struct Kind {
    // Chooses the behaviour that the table numbers and message names below cannot express, such as
    // what an empty screen means.
    bool bom;
    const char *module, *context, *master_prompt, *no_master, *no_alt;
    int master_table, alt_table, xref_table;
};
const Kind kBom{true, "bm", "bom_alternatives", "master_assem_p", "no_master_assembly", "no_alternative",
                TABLE_BMASSH, TABLE_BMALTH, TABLE_BMALTX};
const Kind kRoute{false, "wr", "route_alternatives", "master_route_p", "no_master_route", "no_alt_route",
                  TABLE_WSROUTH, TABLE_WSALTRH, TABLE_WSALTRX};

// Exact read by the first key. A missing row and a failed read both give false, so callers report
// the two with the same message.
template <class Header>
bool read_header(int table, const std::string &key, Header &header)
{
    // The table layer takes a writable key buffer, so the string is copied first.
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    return FileReadRow(table, 3, 'D', 1, k, 0, header) != 0;
}

// The screen of either kind. Xref is the kind's cross-reference row,
// Master and Alt its header types.
template <class Xref, class Master, class Alt>
char alt_screen(const Kind &t, const char *item, char *alt_key, int *master, void *header, Xref *xref,
                const char *supersession_key, const char *given_key, int same_item_check, int master_allowed)
{
    AppContextScope scope(t.module, t.context);
    int master_flag = 0;
    // Cleared before the form is opened, so a caller gets an empty row even when openform fails.
    if (xref) std::memset(xref, 0, sizeof *xref);
    if (openform(kMain) != NOERROR) return 0;
    const std::string the_item = part(item, 22);
    putfield(kMain, "finished_wh", SplitItemKey(the_item.c_str()).warehouse, kNone);
    putfield(kMain, "finished_product", trimmed(the_item.c_str() + 2).c_str(), kNone);
    // A null and a blank supersession key mean the same: no supersession is in force.
    const bool super = supersession_key && !fieldtext::blank(supersession_key);
    if (super) {
        const std::string s = part(supersession_key, 22);
        putfield(kMain, "super_variant", SplitItemKey(s.c_str()).warehouse, kNone);
        putfield(kMain, "super_name", trimmed(s.c_str() + 2).c_str(), kNone);
    }
    if (master_allowed) putfield(kMain, "master_assem_p", fmsg(t.master_prompt, kNone), kNone);
    // Declared outside the loop so that what was typed is still on the screen after a refusal.
    // Each has one byte more than its field for the NUL.
    char warehouse[3] = "", product[21] = "", name[21] = "", variant[3] = "";
    std::string chosen;
    // Stays 0 until a choice is made; leaving with key 1 returns that 0.
    char answer = 0;
    const std::string legend = fmsg("list_129", kNone);
    *Getfieldnum() = 1;
    // Each pass sets the fields up afresh. A continue asks again, with the field number set by the
    // refusal where it sets one; a break goes to the common clean-up below.
    for (;;) {
        if (!t.bom) master_flag = 0;
        AccessClear();
        int n = 0;
        // Field numbers follow what is shown: with masters allowed they are 1 to 4, so the name is
        // 3 and the variant 4. Without them the name is 1 and the variant 2, and -1 matches no
        // field.
        const int i_warehouse = master_allowed ? ++n : -1;
        const int i_product = master_allowed ? ++n : -1;
        if (master_allowed) {
            AccessScreen(i_warehouse, "master_warehouse", 0, warehouse, "U2");
            AccessScreen(i_product, "master_product", 0, product, "U20");
        }
        const int i_name = ++n;
        AccessScreen(i_name, "alt_name", 0, name, "U20");
        const int i_variant = ++n;
        AccessScreen(i_variant, "alt_variant", 0, variant, "U2");
        newput();
        fkeys(legend.c_str(), "");
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("NEWGET", "bmaltscr", __LINE__);
        int key = newget();
        if (key == 1) break;
        if (key == 2) {
            // The list offered by F2 depends on the field the cursor is in: alternatives for name
            // or variant, masters for the other two.
            const int at = *Getfieldnum();
            if (at == i_name || at == i_variant) {
                if (xref) {
                    Xref row;
                    int got = 0;
                    // Asks for this item's plain alternatives alone, because a row with a dated
                    // start would be refused further down.
                    if constexpr (std::is_same_v<Xref, BmaltxRec>) got = BmAltXrefBrowse(-1, &row, item, 1, 0, 1);
                    else got = WrAltXrefBrowse(-1, &row, item, 1, 0, 1);
                    // The typed text is dropped even when nothing is chosen, so leaving the list
                    // empties both fields.
                    name[0] = variant[0] = '\0';
                    if (!got) continue;
                    fieldtext::copy(name, trimmed(row.alt_name).c_str());
                    fieldtext::copy(variant, trimmed(row.variant, 2).c_str());
                    key = 9;   // a choice from the item's own list is taken at once
                } else {
                    Alt row;
                    // What has been typed so far is where the list opens, variant first as in the
                    // key.
                    const std::string from = key22(variant, name);
                    const int got = t.bom ? BmAltHeaderBrowse(-1, &row, from.c_str(), 1)
                                          : WrAltHeaderBrowse(-1, &row, from.c_str(), 1);
                    name[0] = variant[0] = '\0';
                    if (!got) continue;
                    fieldtext::copy(name, trimmed(row.alt_name).c_str());
                    fieldtext::copy(variant, trimmed(row.variant, 2).c_str());
                    // Unlike a choice from the item's own list, this one just fills the fields;
                    // the operator still has to confirm with F9.
                    continue;
                }
            } else {
                Master row;
                const std::string from = key22(warehouse, product);
                const int got = t.bom ? BmAltHeaderBrowse(-1, &row, from.c_str(), 0)
                                      : WrAltHeaderBrowse(-1, &row, from.c_str(), 0);
                warehouse[0] = product[0] = '\0';
                if (!got) continue;
                fieldtext::copy(warehouse, trimmed(row.warehouse, 2).c_str());
                fieldtext::copy(product, trimmed(row.product).c_str());
                continue;
            }
        }
        if (key != 9) {
            bell();
            continue;
        }
        // Half a key counts as given: a product without a warehouse is looked up and refused as
        // unknown, not taken as an empty screen.
        const bool master_given = master_allowed && !(fieldtext::blank(warehouse) && fieldtext::blank(product));
        const bool alt_given = !(fieldtext::blank(name) && fieldtext::blank(variant));
        if (!master_given && !alt_given) {
            if (t.bom) {
                // An empty BOM screen means the default: the supersession when there is one ('S',
                // not a master), otherwise the item's own BOM ('N', a master).
                answer = super ? 'S' : 'N';
                chosen = super ? part(supersession_key, 22) : the_item;
                master_flag = super ? 0 : 1;
            } else {
                char out[23] = "";
                // For a route the default is worked out by WrDecideRoute from the supersession,
                // the given key and the item. If it answers 0, the key it wrote is not passed on.
                answer = WrDecideRoute(out, supersession_key, given_key, item);
                chosen = part(out, 22);
                master_flag = answer == 'M' || answer == 'N';
            }
            break;
        }
        if (master_given && alt_given) {
            fpopmsg("not_both", kNone);
            if (!t.bom) *Getfieldnum() = i_warehouse;
            continue;
        }
        if (master_given) {
            const std::string key_text = key22(warehouse, product);
            // Both sides are 22-character keys, so the comparison covers warehouse and product
            // together.
            if (t.bom && same_item_check && key_text == the_item) {
                fpopmsg("same_alt_assembly", kNone);
                *Getfieldnum() = i_warehouse;
                continue;
            }
            Master row;
            if (!read_header(t.master_table, key_text, row)) {
                fpopmsg(t.no_master, kNone);
                *Getfieldnum() = i_warehouse;
                continue;
            }
            answer = 'M';
            master_flag = 1;
            chosen = key_text;
            // The same buffer takes a Master row here and an Alt row below, so it must hold the
            // larger; the answer 'M' or 'A' tells the caller which it got.
            if (header) std::memcpy(header, &row, sizeof row);
            // An earlier pass may have stored a cross-reference and then failed on the
            // alternative's header; a master must not be returned with that row.
            if (xref) std::memset(xref, 0, sizeof *xref);
            break;
        }
        const std::string key_text = key22(variant, name);
        // A caller that passes xref restricts the choice to alternatives linked to this item.
        // Without it, any alternative that has a header is accepted.
        if (xref) {
            char k[FILE_KEY_LEN + 1];
            // The first key of the cross-reference is item then alternative, 22 + 22 = 44
            // characters.
            fieldtext::copy(k, (the_item + key_text).c_str());
            Xref row;
            // The tests run in this order because the later two look at the row the first one
            // read. The row is local, so a refused one does not reach the caller.
            const char *refusal = nullptr;
            if (!FileReadRow(t.xref_table, 3, 'D', 1, k, 0, row)) refusal = "no_cross_ref";
            else if (!is_plain(row.start_date)) refusal = "super_not_allowed";
            else if (inactive(row.active)) refusal = "alt_not_active";
            if (refusal) {
                fpopmsg(refusal, kNone);
                *Getfieldnum() = i_name;
                continue;
            }
            *xref = row;
        }
        Alt row;
        if (!read_header(t.alt_table, key_text, row)) {
            fpopmsg(t.no_alt, kNone);
            *Getfieldnum() = i_name;
            continue;
        }
        answer = 'A';
        chosen = key_text;
        if (header) std::memcpy(header, &row, sizeof row);
        break;
    }
    // Every way out of the loop is a break, so the key settings and the form are released here for
    // all of them.
    allowkey(0);
    fkeys("", "");
    closform(kMain);
    // Without an answer, alt_key and master are left as the caller had them. alt_key needs 23
    // bytes: the 22-character key and its NUL.
    if (answer) {
        if (alt_key) fieldtext::copy(alt_key, 23, chosen.c_str());
        if (master) *master = master_flag;
    }
    return answer;
}

}  // namespace

extern "C" {

int BmAltXrefBrowse(int handle, BmaltxRec *row, const char *item, int item_only, int supersession_mode, int plain_only)
{
    return xref_browse(TABLE_BMALTX, "bm", "bom_alt_xref_br", handle, row, item, item_only, supersession_mode,
                       plain_only);
}

int WrAltXrefBrowse(int handle, WsaltrxRec *row, const char *item, int item_only, int supersession_mode,
                    int plain_only)
{
    return xref_browse(TABLE_WSALTRX, "wr", "route_alt_xref_br", handle, row, item, item_only, supersession_mode,
                       plain_only);
}

// The type behind row follows the last argument: BmalthRec when alternatives is non-zero,
// BmasshRec when it is zero. The compiler cannot check this.
int BmAltHeaderBrowse(int handle, void *row, const char *start_key, int alternatives)
{
    if (alternatives)
        return header_browse<BmalthRec>(TABLE_BMALTH, "bm", "bom_alternatives", handle, row, start_key, 41);
    return header_browse<BmasshRec>(TABLE_BMASSH, "bm", "bom_alternatives", handle, row, start_key, 41);
}

// As for BOMs, alternatives picks the type row must point to: WsaltrhRec or WsrouthRec.
int WrAltHeaderBrowse(int handle, void *row, const char *start_key, int alternatives)
{
    if (alternatives)
        return header_browse<WsaltrhRec>(TABLE_WSALTRH, "wr", "route_alternatives", handle, row, start_key, 31);
    return header_browse<WsrouthRec>(TABLE_WSROUTH, "wr", "route_alternatives", handle, row, start_key, 31);
}

// Returns 1 and copies the row when F9 takes one, otherwise 0 with row untouched.
int BmStockBrowse(int handle, StockRec *row, const char *start_key)
{
    AppContextScope scope("bm", "bom_alternatives");
    const int h = handle >= 0 ? handle : FileHandle(TABLE_STOCK, 3);
    if (h < 0) return 0;
    std::memset(&g_stock, 0, sizeof g_stock);
    const std::string code = fmsg("stock_code", kNone), alpha = fmsg("alpha_code", kNone),
                      description = fmsg("description", kNone);
    // The stock code is the warehouse and the product side by side.
    BrFormat(1, code.c_str(), 'S', 22, 0, g_stock.warehouse, kNone);
    BrFormat(2, alpha.c_str(), 'S', 10, 0, g_stock.alpha, kNone);
    BrFormat(3, description.c_str(), 'S', 21, 0, g_stock.description, kNone);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, trimmed(start_key ? start_key : "").empty() ? "" : part(start_key, 22).c_str());
    if (browse(3, h, key, 0, 1, reinterpret_cast<char *>(&g_stock), sizeof g_stock) != 9) return 0;
    if (row) *row = g_stock;
    return 1;
}

// Runs the shared screen without a given key, which just the route kind uses.
char BmAltScreen(const char *item, char *alt_key, int *master, void *header, BmaltxRec *xref,
                 const char *supersession_key, int same_item_check, int master_allowed)
{
    return alt_screen<BmaltxRec, BmasshRec, BmalthRec>(kBom, item, alt_key, master, header, xref, supersession_key,
                                                       nullptr, same_item_check, master_allowed);
}

// No header is handed back for routes, and the item's own master route may be chosen, since the
// same-item check is off.
char WrAltScreen(const char *item, char *alt_key, int *master, WsaltrxRec *xref, const char *supersession_key,
                 const char *given_key, int master_allowed)
{
    return alt_screen<WsaltrxRec, WsrouthRec, WsaltrhRec>(kRoute, item, alt_key, master, nullptr, xref,
                                                          supersession_key, given_key, 0, master_allowed);
}

// Decides a works order's route in two stages: first a supersession in force on the day, then the
// screen or WrDecideRoute. With mode 0 no supersession is looked for, with mode 1 the operator is
// asked about it, and with any other mode it goes on to the second stage unasked. A given key that
// is not blank skips the lookup.
char WrChooseRoute(const char *item, char *route_key, int way, int day, int mode, char *supersession_key,
                   const char *given_key)
{
    AppContextScope scope("wr", "route_alternatives");
    std::string super, set_aside;
    if ((!given_key || fieldtext::blank(given_key)) && mode != 0) {
        WsaltrhRec header;
        WsaltrxRec row;
        if (WrAltForDate(item, &header, &row, day)) {
            // Variant before name, the same 22-character layout that key22 builds.
            super = part(row.variant, 2) + part(row.alt_name, 20);
            if (mode == 1) {
                allowkey(1, 9, 0);
                const std::string legend = fmsg("list_19", kNone);
                const std::string asked = fmsg("route_superseded", trimmed(part(item, 22).c_str()).c_str(),
                                               trimmed(row.alt_name).c_str(), trimmed(row.variant, 2).c_str(), kNone);
                const int key = poplist(asked.c_str(), legend.c_str(), kNone);
                allowkey(0);
                // Accepting ends the choice here: the supersession is both the route and the
                // supersession key, and the second stage is not reached.
                if (key == 9) {
                    if (route_key) fieldtext::copy(route_key, 23, super.c_str());
                    if (supersession_key) fieldtext::copy(supersession_key, 23, super.c_str());
                    return 'S';
                }
                // A refused supersession must not influence the second stage, so super is emptied.
                // During a standard cost update its key is kept aside and still reported to the
                // caller.
                if (IsStandardCostUpdate()) set_aside = super;
                super.clear();
            }
        }
    }
    char answer = 0;
    char out[23] = "";
    if (way == WR_CHOOSE_BY_SCREEN) {
        int master = 0;
        // With no xref passed, the screen accepts any alternative route that has a header, not
        // just those linked to the item.
        answer = WrAltScreen(item, out, &master, nullptr, super.c_str(), given_key, 1);
    } else {
        answer = WrDecideRoute(out, super.c_str(), given_key, item);
    }
    // route_key is written just when there is an answer, so a cancelled screen leaves the caller's
    // route alone.
    if (answer && route_key) fieldtext::copy(route_key, 23, out);
    // Written whatever the answer: the supersession after 'S', otherwise the one set aside, which
    // is empty unless it was refused during a standard cost update. A caller's old value therefore
    // does not survive the call.
    if (supersession_key) fieldtext::copy(supersession_key, 23, (answer == 'S' ? super : set_aside).c_str());
    return answer;
}

}  // extern "C"

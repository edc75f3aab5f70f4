// The customer and supplier windows: the order from a system key or a
// choice list, the "a/" and "c/" prefixes, F8 between code and alpha
// order, F11 narrowing the list by a name pattern on the database, and the
// address column. Both windows share the name-search state.
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "company.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "ecscreens.h"
#include "fieldtext.h"
#include "filea.h"
#include "gbrowse.h"
#include "hiergen.h"
#include "korel.h"
#include "plrecs.h"
#include "predicates.h"
#include "prpost.h"
#include "scopes.h"
#include "slrecs.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// These numbers are also the key numbers given to ARead and browse(). The supplier window has
// further orders, up to 7.
constexpr int kCodeOrder = 1;
constexpr int kAlphaOrder = 2;
// Counted without the terminator, so a buffer for the address column needs 65 bytes.
constexpr size_t kAddressWidth = 64;

// The order each window showed last. Every pass of a window stores its order here, and other code
// can ask for it through the functions below.
int g_customer_order = kAlphaOrder;
int g_supplier_order = kAlphaOrder;

// Carries a request out of a running window. The search form and the empty-result function fill it
// while browse() is active, and apply_pending_filter acts on it after browse() has returned.
struct NameSearchState {
    char text[21] = "";
    // Set when the filter has to be applied again, also with a blank text, which removes it.
    bool pending = false;
    // Becomes -1 when nothing was found although no pattern was in force, which tells an empty
    // table from a pattern without matches.
    int table_empty = 0;
} g_search;

// The field number and application context of the caller, back on leaving.
struct CallerScope {
    // Members are initialised in the order they are declared, so the field number is saved before
    // the context changes. On leaving, the destructor body restores it before the context member
    // is destroyed.
    int field = *Getfieldnum();
    AppContextScope context{"sy", "system"};
    ~CallerScope() { *Getfieldnum() = field; }
};

// Joins the lines with ";" and passes over blank ones after the first: "1 High St", "" and "Leeds"
// give "1 High St;Leeds".
std::string joined_address(std::initializer_list<const char *> lines)
{
    std::string text;
    bool first = true;
    for (const char *line : lines) {
        const std::string l = fieldtext::trimmed(line, kAddressWidth + 1);
        if (first) {
            text = l;
            first = false;
            continue;
        }
        if (text.size() >= kAddressWidth) break;
        if (l.empty() || fieldtext::blank(l.c_str())) continue;
        // The first line is taken even when it is blank, so this test prevents a leading ";".
        text = text.empty() ? l : text + ";" + l;
    }
    // The last line added may run past the width: 60 bytes, a ";" and 10 more make 71. The text is
    // cut back here.
    if (text.size() > kAddressWidth) text.resize(fieldtext::fitting_bytes(text.c_str(), kAddressWidth));
    return text;
}

}  // namespace

// The F11 function of both windows. It has no use for the row, as the pattern applies to the whole
// list and is left in g_search.
int NameSearchKey(char *)
{
    NameSearchForm();
    return 0;
}

// The F5 function of the customer window. The second argument is 0 for a customer, where
// SupplierEcKey passes 1.
int CustomerEcKey(char *row)
{
    const SlcustRec r = typedrow::record_of<SlcustRec>(row);
    EcTradeCustSuppScreen(fieldtext::trimmed(r.account, sizeof r.account).c_str(), 0, 2, "");
    return 0;
}

int SupplierEcKey(char *row)
{
    const PlsuppRec r = typedrow::record_of<PlsuppRec>(row);
    EcTradeCustSuppScreen(fieldtext::trimmed(r.supplier, sizeof r.supplier).c_str(), 1, 2, "");
    return 1;
}

namespace {

// Removing a filter that the database refuses ends the run, as a filter
// left on the caller's handle would show it a part of its table unnoticed.
void remove_filter(int handle)
{
    // Only a handle that belongs to a database table is asked to drop its filter.
    if (!DBIsTablefd(handle)) return;
    const int status = DBFilter(handle, "");
    if (status != 0) aborterr(fmsg(status == -2 ? "sql_syntax_error" : "sql_unknown", (const char *)nullptr));
}

// The pending name filter applied after the window ended; true when the
// window should open again.
bool apply_pending_filter(int handle, int *key)
{
    if (!g_search.pending) return false;
    // After an empty result the text has already been cleared, so this call takes the filter off
    // and brings the full list back.
    ApplyNameFilter(handle);
    g_search.pending = false;
    if (g_search.table_empty == 0) {
        *key = 0;
        // The window loops end on key 1 or 9, so the 0 stored in the key makes them go round
        // again. They rely on the key and ignore the returned value.
        return true;
    }
    // An empty table without a filter: the window is not shown again.
    *key = 1;
    return false;
}

// Reset on each pass, so that an empty result from an earlier pass cannot end this one.
void empty_result_setup()
{
    BrEmpres(BrowseNothingFound);
    g_search.table_empty = 0;
}

// The keys, help lines, empty-result function, title and selection of one
// pass of either window.
void window_keys(BrRowFn ec_key, int mode, const char *title, const char *default_title, int multi_select)
{
    // F5 is offered only when the caller passed a function for it, while F11 is there on each
    // pass.
    if (ec_key) {
        brmsg(1, "f5_ec");
        brfunc(5, ec_key);
    }
    if (IsDa0389Installed() || mode == -1) {
        brmsg(2, "f8_change_seq");
        brfunc(8, brhold);
    }
    brmsg(3, "f11_search_acc_name");
    brfunc(11, NameSearchKey);
    empty_result_setup();
    // A title from the caller comes before the default, and a blank one counts as not given.
    if (title && !fieldtext::blank(title)) BrTitle(title);
    else if (IsDa0389Installed()) BrTitle(default_title);
    if (multi_select > 0) BrSelect(0, multi_select, 0, 0);
}

// Accepts the letter in either case. The length is tested first, so a one-character code is never
// read past its end.
bool prefix(const std::string &start, char letter)
{
    return start.size() >= 2 && (start[0] == letter || start[0] == letter - 'a' + 'A') && start[1] == '/';
}

}  // namespace

extern "C" {

// Zero only asks for the order, and any other value replaces it without a range check.
int CustomerBrowseOrder(int n)
{
    if (n) g_customer_order = n;
    return g_customer_order;
}

int SupplierBrowseOrder(int n)
{
    if (n) g_supplier_order = n;
    return g_supplier_order;
}

// Points at the live buffer, so the text changes with the next search or empty result.
const char *NameSearchText(void) { return g_search.text; }

// Fills the address column from the raw row while the window is drawn. The target must hold 65
// bytes.
void CustomerAddressText(char *target, const char *row)
{
    const SlcustRec r = typedrow::record_of<SlcustRec>(row);
    fieldtext::copy(target, kAddressWidth + 1,
                    joined_address({r.address_1, r.address_2, r.address_3, r.address_4}).c_str());
}

void SupplierAddressText(char *target, const char *row)
{
    const PlsuppRec r = typedrow::record_of<PlsuppRec>(row);
    fieldtext::copy(target, kAddressWidth + 1,
                    joined_address({r.address_1, r.address_2, r.address_3, r.address_4, r.address_5}).c_str());
}

// Only takes the pattern. The filter is not set here because the form runs inside browse(), so key
// 9 marks it as pending and the window loop applies it later. Another key changes no filter. An
// accepted blank text shows the whole list again.
int NameSearchForm(void)
{
    std::memset(g_search.text, 0, sizeof g_search.text);
    openform("name_search");
    allowkey(1, 9, 0);
    WRecordSourceLocation("GETFIELD", "gen/genbrowse", 3574);
    const int key = getfield("search_string", "S20", g_search.text);
    if (key == 9) {
        g_search.pending = true;
        fieldtext::copy(g_search.text, fieldtext::trimmed(g_search.text).c_str());
        closform("name_search");
        BrEnsue(1);
    } else {
        closform("name_search");
    }
    return 0;
}

int ApplyNameFilter(int handle)
{
    std::string where;
    // A blank pattern leaves the condition empty, and that removes the filter.
    if (!fieldtext::blank(g_search.text)) {
        const std::string like = fieldtext::stripped(WildcardToSqlLike(g_search.text));
        // The pattern is made fit for an SQL literal before it is put between quotes. It is then
        // lowered, as the name is in the condition, so case makes no difference: "SMITH" becomes
        // lower(name) like 'smith'.
        std::string safe = DBStringToSQL(like.c_str(), (int)like.size());
        for (char &c : safe) c = (char)std::tolower((unsigned char)c);
        where = "lower(name) like '" + safe + "'";
    }
    if (DBFilter(handle, where.c_str()) != 0) aborterr(fmsg("syntax_error", (const char *)nullptr));
    return 0;
}

// Runs when a window has no rows to show. After a pattern without matches it asks for the full
// list, and on an empty table it makes the window end.
int BrowseNothingFound(void)
{
    fpopmsg("no_records");
    // This must come before the text is cleared, as the text is the only sign that a pattern was
    // in force.
    if (fieldtext::blank(g_search.text)) g_search.table_empty = -1;
    g_search.pending = true;
    std::memset(g_search.text, 0, sizeof g_search.text);
    *Getfnkey() = 0;
    *Getgotkey() = 0;
    return 0;
}

// Returns 1 when a customer was chosen, with the record in row, and 0 when the user left or the
// window could not open. The code buffer must hold 12 bytes and row a whole SlcustRec.
int SlCustomerBrowse(int handle, char *code, const char *title, int order, int mode, const char *company,
                     int other_company, int ec, int multi_select, char *row)
{
    CallerScope caller;
    // The address search, where installed, may take the place of this window. Its answer counts
    // only if the last key was 9, and the chosen account is then read into row.
    if (IsDa0954Installed() && SlAddressBrowse(code)) {
        if (*Getfnkey() != 9) return 0;
        char key[FILE_KEY_LEN + 1];
        SlcustRecKey1(key, code);
        std::memset(row, 0, sizeof(SlcustRec));
        FileRead(TABLE_SLCUST, 3, 'D', 1, key, 0, row, 0);
        return 1;
    }
    if (other_company) {
        handle = OpenCompanyTable(company, "slcust.m", -1);
        if (handle < 0) return 0;
    }
    char title_copy[79] = "";
    // The extended search gets the order and the mode by address and can change both. The title is
    // copied first because it needs a writable one.
    if (IsDa1308Installed() && order > 2) {
        fieldtext::copy(title_copy, title ? title : "");
        if (CustomerExtendedSearch(handle, code, title_copy, &order, &mode) == 0) return 0;
        title = title_copy;
    }
    // Mode 99 passes over the system key, so the caller's order counts even where that key is in
    // use.
    const bool keyed_order = IsDa0389Installed() && mode != 99;
    const std::string setting = keyed_order ? fieldtext::stripped(GetSysKey("SLCUSTBROW", "00")) : "";
    int shown;
    if (keyed_order) {
        // SELECT begins as code order only to pass this test. The choice list below replaces it.
        if (setting == "SELECT" || setting == "CODE") shown = kCodeOrder;
        else if (setting == "ALPHA") shown = kAlphaOrder;
        else {
            fpopmsg("invalid_browse_key", "SLCUSTBROW");
            return 0;
        }
    } else {
        // The caller's numbering differs from the constants: 1 asks for alpha order here, although
        // kCodeOrder is 1.
        shown = order == 1 ? kAlphaOrder : kCodeOrder;
    }
    if ((!IsDa0389Installed() && order == 0) || (keyed_order && setting == "SELECT")) {
        const int choice = pcselbrw(fmsg("customer_code", (const char *)nullptr), fmsg("alpha", (const char *)nullptr));
        // The first text of the list answers 2 and the second 3, and a lower number means the user
        // left without choosing.
        if (choice < 2) return 0;
        shown = choice == 2 ? kCodeOrder : kAlphaOrder;
    }
    // At most 11 bytes are read, so the code needs no terminator within them.
    const std::string start = std::string(code, strnlen(code, 11));
    SlcustRec &r = *reinterpret_cast<SlcustRec *>(row);
    std::memset(row, 0, sizeof r);
    // The same text starts both fields, so the window has a position in either order before a row
    // has been read.
    fieldtext::copy(r.account, start.c_str(), 8);
    fieldtext::copy(r.alpha, start.c_str(), 8);
    if (!IsDa0389Installed() && order != 0) {
        // "a/smithson" starts alpha order at "smith", as five characters are kept there. "c/"
        // starts code order and keeps eight.
        if (prefix(start, 'a')) {
            fieldtext::copy(r.alpha, start.substr(2).c_str(), 5);
            shown = kAlphaOrder;
        } else if (prefix(start, 'c')) {
            fieldtext::copy(r.account, start.substr(2).c_str(), 8);
            shown = kCodeOrder;
        }
    }
    char address[kAddressWidth + 1] = "";
    int key = 0;
    // Each pass builds the window anew, because F8 changes the order of the columns and F11
    // changes the rows.
    do {
        CustomerBrowseOrder(shown == kCodeOrder ? kCodeOrder : kAlphaOrder);
        int col = 0;
        if (shown == kCodeOrder) {
            BrFormat(++col, "code", 'S', 9, 0, r.account, 0);
            BrFormat(++col, "alpha", 'S', 9, 0, r.alpha, 0);
        } else {
            BrFormat(++col, "alpha", 'S', 9, 0, r.alpha, 0);
            BrFormat(++col, "code", 'S', 9, 0, r.account, 0);
        }
        BrFormat(++col, "name", 'S', 33, 0, r.name, 0);
        if (other_company) BrFormat(++col, "currency", 'S', 3, 0, r.currency, 0);
        if (IsDa0388Installed() || IsDa0389Installed()) {
            BrFormat(++col, "post_code", 'S', 64, 0, r.postcode, 0);
            BrFormat(++col, "address", 'S', 64, 0, address, 0);
            // The column is worked out from each row by this function, so the address buffer only
            // gives it a place.
            brfmtfld(col, CustomerAddressText);
        }
        char position[FILE_KEY_LEN + 1];
        std::snprintf(position, sizeof position, "%s", shown == kCodeOrder ? r.account : r.alpha);
        ARead(handle, 1, position, shown, 0, nullptr, 0);
        // Several rows can be selected only in code order.
        window_keys(ec ? CustomerEcKey : nullptr, mode, title, "customers",
                    shown == kCodeOrder ? multi_select : 0);
        char start_key[FILE_KEY_LEN + 1];
        // Taken from the record last shown, so after F8 the list opens near the same customer in
        // the other order.
        std::snprintf(start_key, sizeof start_key, "%s",
                      fieldtext::trimmed(shown == kCodeOrder ? r.account : r.alpha).c_str());
        key = browse(col, handle, start_key, 10, shown, row, sizeof r);
        if (key == 8) shown = shown == kCodeOrder ? kAlphaOrder : kCodeOrder;
        apply_pending_filter(handle, &key);
    } while (key != 1 && key != 9);
    if (key == 9) {
        // With multiple selection in code order no single account is handed back and the code is
        // emptied. The caller has to be ready for that.
        if (multi_select == 0 || shown == kAlphaOrder) std::snprintf(code, 12, "%s", fieldtext::trimmed(r.account).c_str());
        else code[0] = '\0';
    }
    remove_filter(handle);
    return key == 9 ? 1 : 0;
}

// Returns 0 only when the user left the choice list. The order itself is passed on through
// SupplierBrowseOrder, and -1 covers success as well as an invalid key.
int PlSupplierBrowseOrder(int no_menu)
{
    if (!IsDa0389Installed()) return -1;
    const std::string setting = fieldtext::stripped(GetSysKey("PLSUPPBROW", "00"));
    const bool wide = IsDa1000Installed();
    int order = 0, result = -1;
    static const char *const kSettings[] = {"CODE", "ALPHA", "BANKACCT", "ADDRESS4", "TELEPHONE", "POSTCODE", "NAME"};
    // The place in the table plus one is the order, so ADDRESS4 gives 4. Without the wide set only
    // CODE and ALPHA are valid.
    for (int n = 0; n < (wide ? 7 : 2); ++n)
        if (setting == kSettings[n]) order = n + 1;
    if (setting == "SELECT") {
        order = 1;
        // Without the menu, SELECT stays at code order.
        if (!no_menu) {
            const int choice = SupplierOrderChoice(wide);
            if (choice < 1) result = 0;
            else order = choice;
        }
    }
    if (order == 0) {
        fpopmsg("invalid_browse_key", "PLSUPPBROW");
        return -1;
    }
    // Leaving the list keeps the order stored before.
    if (result != 0) SupplierBrowseOrder(order);
    return result;
}

int SupplierOrderChoice(int wide)
{
    auto m = [](const char *id) { return fmsg(id, (const char *)nullptr); };
    int choice;
    if (wide) {
        // fmsg answers from a ring of buffers: each text copied before the next.
        const std::string a = m("supplier_code"), b = m("alpha"), c = m("bank_account"), d = m("supplier_addr4"),
                          e = m("supplier_telephone"), f = m("post_code"), g = m("name");
        choice = pcselbrw(a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str(), f.c_str(), g.c_str());
    } else {
        const std::string a = m("supplier_code"), b = m("alpha");
        choice = pcselbrw(a.c_str(), b.c_str());
    }
    // The list answers 2 for its first text, so one is taken off: 2 becomes order 1 and 8 becomes
    // order 7. Leaving it gives 0.
    return choice < 2 ? 0 : choice - 1;
}

int PlSupplierBrowse(int handle, char *code, const char *title, int order, int mode, const char *company,
                     int other_company, int ec, char *row)
{
    return PlSupplierBrowseMulti(handle, code, title, order, mode, company, other_company, ec, row, 0);
}

// Works like the customer window, with up to seven orders when the wide set is installed. Returns
// 1 with the supplier in code and row, or 0. The code buffer must hold 12 bytes and row a whole
// PlsuppRec.
int PlSupplierBrowseMulti(int handle, char *code, const char *title, int order, int mode, const char *company,
                          int other_company, int ec, char *row, int multi_select)
{
    CallerScope caller;
    // The table this window opened for another company is closed when it
    // ends: a handle left open would stay with the run on every call.
    int opened = -1;
    // Holds a reference, so it sees a handle opened later and closes it on each way out. A
    // negative number means there is nothing to close.
    struct Closer {
        int &h;
        ~Closer()
        {
            if (h >= 0) dbi_close(h, 0);
        }
    } closer{opened};
    if (other_company) {
        // With POPLMULTI the table is opened for the named company. Otherwise it comes from the
        // path in PLFILESDD, and the company name is not used.
        if (IsSysKeyYes("POPLMULTI", "00")) {
            AOpenCompany(company, nullptr, "plsupp.m", DBI_MODE_ENQUIRY, &opened, 0, 0);
            if (opened < 0 || *Geterrcode() < 0) {
                // Closed and set back to -1 here, so the closer does not close it a second time.
                if (opened >= 0) dbi_close(opened, 0);
                opened = -1;
                fpopmsg("file_missing_from_co", company, "plsupp.m");
                return 0;
            }
        } else {
            AOpen(evalpath(GetSysKey("PLFILESDD", "00"), "plsupp.m"), nullptr, DBI_MODE_ENQUIRY, 0, &opened, 0, 0);
            if (opened < 0) return 0;
        }
        handle = opened;
    }
    const bool keyed_order = IsDa0389Installed() && mode != 99;
    const bool wide = IsDa1000Installed();
    const std::string setting = keyed_order ? fieldtext::stripped(GetSysKey("PLSUPPBROW", "00")) : "";
    int shown = 0;
    if (keyed_order) {
        static const char *const kSettings[] = {"CODE", "ALPHA", "BANKACCT", "ADDRESS4", "TELEPHONE", "POSTCODE",
                                                "NAME"};
        if (setting == "SELECT") shown = 1;
        for (int n = 0; n < (wide ? 7 : 2); ++n)
            if (setting == kSettings[n]) shown = n + 1;
        if (!shown) {
            fpopmsg("invalid_browse_key", "PLSUPPBROW");
            return 0;
        }
    } else {
        shown = order == 1 ? kAlphaOrder : kCodeOrder;
    }
    // SELECT was given order 1 above so that it passes as valid. The user's choice replaces it
    // here, from seven orders or from two.
    if (wide && keyed_order && setting == "SELECT") {
        shown = SupplierOrderChoice(1);
        if (!shown) return 0;
    } else if ((!IsDa0389Installed() && order == 0) || (keyed_order && setting == "SELECT")) {
        shown = SupplierOrderChoice(0);
        if (!shown) return 0;
    }
    const std::string start = std::string(code, strnlen(code, 11));
    PlsuppRec &r = *reinterpret_cast<PlsuppRec *>(row);
    std::memset(row, 0, sizeof r);
    fieldtext::copy(r.supplier, start.c_str(), 8);
    fieldtext::copy(r.supp_code2, start.c_str(), 8);
    if (!IsDa0389Installed() && order != 0) {
        // After "a/" both fields take the same five characters, so "a/smithson" leaves "smith" in
        // each.
        if (prefix(start, 'a')) {
            fieldtext::copy(r.supplier, start.substr(2).c_str(), 5);
            fieldtext::copy(r.supp_code2, r.supplier);
            shown = kAlphaOrder;
        } else if (prefix(start, 'c')) {
            fieldtext::copy(r.supplier, start.substr(2).c_str(), 8);
            shown = kCodeOrder;
        }
    }
    char address[kAddressWidth + 1] = "";
    int key = 0;
    bool first = true;
    do {
        SupplierBrowseOrder(shown);
        int col = 0;
        // Follows the field the list is sorted by. The orders from 3 up set it inside the BrFormat
        // call, which also makes that field the first column.
        char *start_field = r.supplier;
        switch (shown) {
        case 3: BrFormat(++col, "bank_account", 'S', 21, 0, start_field = r.bank_account, 0); break;
        case 4: BrFormat(++col, "supplier_addr4", 'S', 64, 0, start_field = r.address_4, 0); break;
        case 5: BrFormat(++col, "supplier_telephone", 'S', 64, 0, start_field = r.address_5, 0); break;
        case 6: BrFormat(++col, "post_code", 'S', 64, 0, start_field = r.postcode, 0); break;
        case 7: BrFormat(++col, "name", 'S', 33, 0, start_field = r.name, 0); break;
        default: break;
        }
        // Done on the first pass only. Later passes keep the value of the record last shown, so a
        // new filter does not throw the user back to the typed text.
        if (first && shown > kAlphaOrder) fieldtext::copy(start_field, 65, start.c_str());
        if (shown == kAlphaOrder) {
            BrFormat(++col, "alpha", 'S', 9, 0, r.supp_code2, 0);
            BrFormat(++col, "code", 'S', 9, 0, r.supplier, 0);
            start_field = r.supp_code2;
        } else {
            BrFormat(++col, "code", 'S', 9, 0, r.supplier, 0);
            BrFormat(++col, "alpha", 'S', 9, 0, r.supp_code2, 0);
        }
        // A field that already leads the row as the sort column is not shown twice, here and in
        // the tests below.
        if (shown != 7) BrFormat(++col, "name", 'S', 33, 0, r.name, 0);
        if (wide) {
            if (shown != 3) BrFormat(++col, "bank_account", 'S', 21, 0, r.bank_account, 0);
            BrFormat(++col, "c_currency_code", 'S', 3, 0, r.currency, 0);
            BrFormat(++col, "pay_type", 'S', 1, 0, r.pay_type, 0);
        }
        if (IsDa0388Installed() || IsDa0389Installed()) {
            if (shown != 6) BrFormat(++col, "post_code", 'S', 64, 0, r.postcode, 0);
            BrFormat(++col, "address", 'S', 64, 0, address, 0);
            brfmtfld(col, SupplierAddressText);
        }
        char position[FILE_KEY_LEN + 1];
        std::snprintf(position, sizeof position, "%s", start_field);
        // Orders above 2 skip this read and are positioned by the start key alone.
        if (shown <= kAlphaOrder) ARead(handle, 1, position, shown, 0, nullptr, 0);
        window_keys(ec ? SupplierEcKey : nullptr, mode, title, "suppliers", multi_select);
        char start_key[FILE_KEY_LEN + 1];
        std::snprintf(start_key, sizeof start_key, "%s", fieldtext::trimmed(start_field).c_str());
        key = browse(col, handle, start_key, 10, shown, row, sizeof r);
        first = false;
        // From an order above 2, F8 goes to code order, and from then on it switches between code
        // and alpha only.
        if (key == 8) shown = shown == kCodeOrder ? kAlphaOrder : kCodeOrder;
        apply_pending_filter(handle, &key);
    } while (key != 1 && key != 9);
    // This has to happen while the table is still open, as the closer runs only when the function
    // returns.
    remove_filter(handle);
    if (key == 9) std::snprintf(code, 12, "%s", fieldtext::trimmed(r.supplier).c_str());
    return key == 9 ? 1 : 0;
}

}  // extern "C"

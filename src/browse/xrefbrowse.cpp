// Customers found through their address cross-references: the window over
// "ceadxref.m" in one of six orders, put in front of the customer window
// when SLADBROWSE asks for it and a program armed it, with up to three
// filters on the owning customer's account flags.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "addresses.h"
#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "gbrowse.h"
#include "korel.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

constexpr int kXrefSlot = 3;

// Holds for one call of SlAddressBrowse, which clears it at its end. A filter value of 0 is an
// unused place.
struct Armed {
    int browse_switch = 0;
    int filter[3] = {0, 0, 0};
} g_armed;

// XrefBrowse sets this before the window opens, because XrefRowFilter receives nothing but the
// row.
char g_owner_type[5] = "";
// Set to 1 by XrefBrowse and to 0 by XrefNothingFound. It is how the empty window is reported back
// to the loop.
int g_rows_found = 1;

// A blank flag is not a no, so customers without a value pass the tests built on this.
bool is_no(const char *flag) { return flag[0] == 'n'; }

// The customer that owns the row, with its extension columns; false when it
// cannot be read (the row is then hidden).
bool read_owner(const CeadxrefRec &row, SlcustRec *customer, SlcustX *x)
{
    char key[FILE_KEY_LEN + 1];
    // The first eight characters of the owner key are the customer code.
    SlcustRecKey1(key, fieldtext::printed("%-8.8s", row.owner_key).c_str());
    std::memset(customer, 0, sizeof *customer);
    std::memset(x, 0, sizeof *x);
    SelectExtensions(TABLE_SLCUST, -1);
    return FileReadX(TABLE_SLCUST, 3, -1, 'D', 1, key, 0, customer, x, 1, sizeof *customer, sizeof *x) != 0;
}

// Answers 1 to keep the row. An owner that cannot be read gives 0, and a number outside 1 to 6
// tests nothing and keeps the row.
int account_test(int number, const CeadxrefRec &row)
{
    SlcustRec customer;
    SlcustX x;
    if (!read_owner(row, &customer, &x)) return 0;
    switch (number) {
    case 1: return !is_no(x.statement_cust);
    case 2: return !is_no(x.invoice_cust);
    case 3: return !is_no(x.group_cust);
    case 4: return !is_no(x.order_cust);
    // Refuses a customer when both flags say no. With n for orders and a blank for invoices the
    // row stays.
    case 5: return !(is_no(x.order_cust) && is_no(x.invoice_cust));
    // A blank or unset status counts as active.
    case 6: return x.status[0] == 'A' || x.status[0] == ' ' || x.status[0] == '\0';
    default: return 1;
    }
}

// Returns a pointer into the row, so writing through it changes the row. An order outside 2 to 6
// gives the address code.
char *order_field(CeadxrefRec &r, int order)
{
    switch (order) {
    case 2: return r.owner_key;
    case 3: return r.search_key_1;
    case 4: return r.search_key_2;
    case 5: return r.search_key_3;
    case 6: return r.search_key_4;
    default: return r.address_code;
    }
}

size_t order_width(int order) { return order == 1 ? 10 : order == 2 ? 20 : CE_SEARCH_WIDTH; }

}  // namespace

extern "C" {

// Action 1 stores the switch and the three filters, and all zeros disarm. Action 0 reads the
// switch back, and other actions do nothing and return 0.
int AccountFilterSelect(int action, int browse_switch, int filter1, int filter2, int filter3)
{
    if (action == 1) {
        g_armed.browse_switch = browse_switch;
        g_armed.filter[0] = filter1;
        g_armed.filter[1] = filter2;
        g_armed.filter[2] = filter3;
        return 0;
    }
    return action == 0 ? g_armed.browse_switch : 0;
}

// A result of 0 means that no cross-reference order came into play, because the setting or the
// switch left the window out, nothing was found, or the user picked the standard window.
int SlAddressBrowse(char *code)
{
    const std::string setting = fieldtext::stripped(GetSysKey("SLADBROWSE", "00"));
    int result = 0;
    if (setting != "STANDARD" && !setting.empty() && g_armed.browse_switch != 0) {
        int order;
        if (setting == "SELECT") order = 0;
        else if (setting == "ADDRESS") order = 1;
        else if (setting == "CODE") order = 2;
        else order = std::atoi(setting.c_str()) + 2;
        if (order < 0 || order > 6) order = 1;
        result = XrefBrowse(code, "SLMA", order);
    }
    // Disarms even when the window was skipped, so the filters of one program cannot reach the
    // next call.
    AccountFilterSelect(1, 0, 0, 0, 0);
    return result;
}

void XrefOwnerKeyText(char *target, const char *row)
{
    const CeadxrefRec r = typedrow::record_of<CeadxrefRec>(row);
    fieldtext::copy(target, 21, fieldtext::printed("%-20.20s", r.owner_key).c_str());
}

void XrefCompanyText(char *target, const char *row)
{
    const CeadxrefRec r = typedrow::record_of<CeadxrefRec>(row);
    // The field can be full to its last character with no zero byte, so the text is built from its
    // size.
    fieldtext::copy(target, 9, std::string(r.company, sizeof r.company).c_str());
}

void XrefTypeText(char *target, const char *row)
{
    const CeadxrefRec r = typedrow::record_of<CeadxrefRec>(row);
    fieldtext::copy(target, 5, std::string(r.owner_type, sizeof r.owner_type).c_str());
}

// With an owner type set, the row must match both the type and the current company. Without one,
// rows of all companies pass except those of type CEGA. The armed account filters then have to
// agree one after another.
int XrefRowFilter(const char *row)
{
    const CeadxrefRec r = typedrow::record_of<CeadxrefRec>(row);
    if (!fieldtext::blank(g_owner_type)) {
        if (!fieldtext::same_padded(r.owner_type, g_owner_type, 4) ||
            !fieldtext::same_padded(r.company, CeCurrentCompany(), 8))
            return 0;
    } else if (fieldtext::same_padded(r.owner_type, "CEGA", 4)) {
        return 0;
    }
    int answer = 1;
    for (int f : g_armed.filter) {
        // Each account test reads the customer again, so the first refusal ends the loop.
        if (answer != 1) break;
        if (f) answer = account_test(f, r);
    }
    return answer;
}

int XrefNothingFound(void)
{
    fpopmsg("no_xrefs");
    g_rows_found = 0;
    return 0;
}

// Changes the order when a line is picked and leaves it alone when the choice is 1 or less. Order
// 0 stands for the standard window, which is offered for type SLMA alone.
void XrefOrderMenu(int *order, const char *owner_type)
{
    AppContextScope context("ce", "address");
    const std::string type = fieldtext::trimmed(owner_type ? owner_type : "", 4);
    const std::string owner_heading = type.empty() ? std::string(fmsg("key", (const char *)nullptr))
                                                   : fmsg(("key_" + type).c_str(), (const char *)nullptr);
    std::string texts[7];
    const char *ids[7] = {"standard_browse", "ad_key", nullptr, "ad_key1", "ad_key2", "ad_key3", "ad_key4"};
    // The empty place in the list is the owner key, whose heading depends on the owner type.
    for (int n = 0; n < 7; ++n) texts[n] = ids[n] ? fmsg(ids[n], (const char *)nullptr) : owner_heading;
    for (std::string &t : texts)
        if (t.size() > 80) t.resize(fieldtext::fitting_bytes(t.c_str(), 80));
    int choice;
    if (type == "SLMA") {
        choice = pcselbrw(texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                          texts[5].c_str(), texts[6].c_str());
        // Picks count from 2. With the standard window in front, 2 gives order 0 and 8 gives order
        // 6. In the shorter menu below, 2 gives order 1 and 7 gives order 6.
        if (choice > 1) *order = choice - 2;
    } else {
        choice = pcselbrw(texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(), texts[5].c_str(),
                          texts[6].c_str());
        if (choice > 1) *order = choice - 1;
    }
}

// On exit key 9 the code receives the ten-character address code when no owner type was given,
// otherwise the eight-character owner key, so it needs room for 11 or 9 bytes. The exit key also
// goes out through Getfnkey, since with an owner type the order is returned on other exits too.
int XrefBrowse(char *code, const char *owner_type, int order)
{
    CeadxrefRec row;
    std::memset(&row, 0, sizeof row);
    const std::string start = code ? std::string(code, strnlen(code, 42)) : "";
    char key[43];
    fieldtext::copy(key, start.c_str());
    // The start text goes into the field of the chosen order as well as into the key, so the row
    // agrees with the position.
    if (order >= 1 && order <= 6) fieldtext::copy(order_field(row, order), order_width(order) + 1, start.c_str());
    fieldtext::copy(g_owner_type, owner_type ? owner_type : "", 4);
    const bool typed = !fieldtext::blank(g_owner_type);
    const std::string heading = typed ? fieldtext::printed("key_%-4.4s", g_owner_type) : "key";
    g_rows_found = 1;
    int exit_key = 0;
    bool first = true;
    // Each round shows the window in one order. Key 8 opens the menu, and a new order sets the
    // exit key to 0 for another round. Keys 1 and 9 end the loop.
    do {
        if (order != 0) {
            BrTitle("xref_browse");
            struct Col {
                int order;
                const char *heading;
                int width;
                char *field;
            } cols[] = {{1, "ad_key", 10, row.address_code},   {2, heading.c_str(), 20, row.owner_key},
                        {3, "ad_key1", 15, row.search_key_1}, {4, "ad_key2", 15, row.search_key_2},
                        {5, "ad_key3", 15, row.search_key_3}, {6, "ad_key4", 15, row.search_key_4}};
            int n = 0;
            auto put = [&](const Col &c) {
                BrFormat(++n, c.heading, 'S', c.width, 0, c.field, 0);
                if (c.order == 2) brfmtfld(n, XrefOwnerKeyText);
            };
            // The current order comes first and the others follow in their fixed sequence: order 3
            // shows 3, 1, 2, 4, 5, 6. The list must stay sorted by order, because order - 1 is
            // used as its index.
            put(cols[order - 1]);
            for (const Col &c : cols)
                if (c.order != order) put(c);
            // Without an owner type the rows of several companies and types are mixed, so two more
            // columns tell them apart.
            if (!typed) {
                BrFormat(++n, "company", 'S', 8, 0, row.company, 0);
                brfmtfld(n, XrefCompanyText);
                BrFormat(++n, "type", 'S', 4, 0, row.owner_type, 0);
                brfmtfld(n, XrefTypeText);
            }
            BrSelrec(XrefRowFilter, nullptr);
            BrEmpres(XrefNothingFound);
            brmsg(2, "f8_toggle");
            brfunc(8, brhold);
            exit_key = browse(n, FileHandle(TABLE_CEADXREF, kXrefSlot), key, 43, order,
                              reinterpret_cast<char *>(&row), sizeof row);
            // Leaves before the menu can open, and the function then returns 0 without touching
            // the code.
            if (g_rows_found == 0) break;
        }
        if (exit_key == 8 || order == 0) {
            const bool first_pass = first && order == 0;
            XrefOrderMenu(&order, g_owner_type);
            if (order == 0) {
                // Leaving the first menu without a pick also leaves order 0. Setting 1 here makes
                // a typed call return 1, which keeps it apart from the 0 of a picked standard
                // window.
                if (first_pass && *Getgotkey() <= 1) order = 1;
                exit_key = 1;
            } else {
                exit_key = 0;
                // In the first round the caller's text is carried over to the new order. In later
                // rounds the start comes from the current row's field for that order, so the
                // window reopens near the same entry.
                if (first) {
                    fieldtext::copy(order_field(row, order), order_width(order) + 1, start.c_str());
                    fieldtext::copy(key, start.c_str());
                } else {
                    fieldtext::copy(key, fieldtext::trimmed(order_field(row, order)).c_str());
                }
            }
        }
        first = false;
    } while (exit_key != 1 && exit_key != 9);
    *Getfnkey() = exit_key;
    if (g_rows_found == 0) return 0;
    if (exit_key == 9) {
        if (!typed) {
            std::snprintf(code, 11, "%s", fieldtext::printed("%-10.10s", row.address_code).c_str());
            return 1;
        }
        std::snprintf(code, 9, "%s", fieldtext::printed("%-8.8s", row.owner_key).c_str());
        return order;
    }
    return typed ? order : 0;
}

}  // extern "C"

// Picking a ship-to or shipper address instead of typing it: from the
// suppliers, the customers or the general addresses (only the ledgers that
// are installed are offered), copied into a ship-to address.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "addresses.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "gbrowse.h"
#include "korel.h"
#include "plrecs.h"
#include "scopes.h"
#include "ship.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr const char *kNone = nullptr;
constexpr int kCodeWidth = 10;
// The customer and supplier windows' orders as their callers name them.
constexpr int kByAlpha = 1;
constexpr int kByCode = 2;

enum class List { None, CustomersByCode, CustomersByAlpha, SuppliersByCode, SuppliersByAlpha, General };

const char *list_message(List list)
{
    switch (list) {
    case List::CustomersByCode: return "customers_by_code";
    case List::CustomersByAlpha: return "customers_by_alpha";
    case List::SuppliersByCode: return "suppliers_by_code";
    case List::SuppliersByAlpha: return "suppliers_by_alpha";
    default: return "general_addresses";
    }
}

// The menu of the lists offered: the one chosen, None when it was left.
List choose(const std::vector<List> &lists)
{
    std::string texts[5];
    for (size_t i = 0; i < lists.size() && i < 5; ++i) texts[i] = fmsg(list_message(lists[i]), kNone);
    const char *t[6] = {kNone, kNone, kNone, kNone, kNone, kNone};
    for (size_t i = 0; i < lists.size() && i < 5; ++i) t[i] = texts[i].c_str();
    const int choice = pcselbrw(t[0], t[1], t[2], t[3], t[4], t[5]);
    if (choice < 2 || choice - 2 >= static_cast<int>(lists.size())) return List::None;
    return lists[static_cast<size_t>(choice - 2)];
}

bool installed(const char *key) { return IsSysKeyYes(key, "00") != 0; }

// The window of the suppliers in its order; reread: the supplier as stored
// now rather than as the window's row had it.
int pick_supplier(char *code, ShipToAddress *address, List list, bool reread)
{
    PlsuppRec row;
    std::memset(&row, 0, sizeof row);
    char chosen[12];
    fieldtext::copy(chosen, code ? code : "", kCodeWidth);
    const int order = list == List::SuppliersByCode ? kByCode : kByAlpha;
    const std::string title = fmsg(list_message(list), kNone);
    if (!PlSupplierBrowse(FileHandle(TABLE_PLSUPP, 1), chosen, title.c_str(), order, 99, "", 0, 0,
                          reinterpret_cast<char *>(&row)))
        return 0;
    if (reread) {
        char key[FILE_KEY_LEN + 1];
        PlsuppRecKey1(key, chosen);
        PlsuppRec stored;
        std::memset(&stored, 0, sizeof stored);
        const int handle = FileHandle(TABLE_PLSUPP, 1);
        if (handle < 0 || AReadRow(handle, DBI_READ_D, key, 1, 0, stored) < 0) return 0;
        row = stored;
    }
    ShipAddressFromSupplier(address, &row);
    fieldtext::copy(code, kCodeWidth + 1, fieldtext::trimmed(chosen).c_str());
    return -1;
}

int pick_customer(char *code, ShipToAddress *address, List list)
{
    SlcustRec row;
    std::memset(&row, 0, sizeof row);
    char chosen[12];
    fieldtext::copy(chosen, code ? code : "", kCodeWidth);
    const int order = list == List::CustomersByCode ? kByCode : kByAlpha;
    const std::string title = fmsg(list_message(list), kNone);
    if (!SlCustomerBrowse(FileHandle(TABLE_SLCUST, 1), chosen, title.c_str(), order, 99, "", 0, 0, 0,
                          reinterpret_cast<char *>(&row)))
        return 0;
    ShipAddressFromCustomer(address, &row);
    fieldtext::copy(code, kCodeWidth + 1, fieldtext::trimmed(chosen).c_str());
    return -1;
}

int pick_general(char *code, ShipToAddress *address, const char *title)
{
    CeaddrRec row;
    std::memset(&row, 0, sizeof row);
    char chosen[12];
    fieldtext::copy(chosen, code ? code : "", kCodeWidth);
    if (!CePickGeneralAddress(chosen, &row, title)) return 0;
    ShipAddressFromGeneral(address, &row);
    fieldtext::copy(code, kCodeWidth + 1, fieldtext::trimmed(chosen).c_str());
    return -1;
}

// A supplier and a customer keep their addresses in columns of the same
// names: the ship-to address takes them alike.
template <typename Party>
void address_from_party(ShipToAddress *a, const Party *p)
{
    std::memset(a, 0, sizeof *a);
    fieldtext::copy(a->address_line_1, p->name);
    fieldtext::copy(a->address_line_2, p->address_1);
    fieldtext::copy(a->address_line_3, p->address_2);
    fieldtext::copy(a->address_line_4, p->address_3);
    fieldtext::copy(a->address_line_5, p->address_4);
    fieldtext::copy(a->address_line_6, p->postcode);
    fieldtext::copy(a->town_city, p->town_city);
    fieldtext::copy(a->county, p->county);
    fieldtext::copy(a->state_region, p->state_region);
    fieldtext::copy(a->iso_country_code, p->iso_country);
    fieldtext::copy(a->country_name, p->country);
}

}  // namespace

extern "C" {

void ShipAddressFromSupplier(ShipToAddress *a, const PlsuppRec *s) { address_from_party(a, s); }

void ShipAddressFromCustomer(ShipToAddress *a, const SlcustRec *c) { address_from_party(a, c); }

// A general address has no town, county, state or country columns of its
// own: those stay blank.
void ShipAddressFromGeneral(ShipToAddress *a, const CeaddrRec *g)
{
    std::memset(a, 0, sizeof *a);
    fieldtext::copy(a->address_line_1, g->name);
    fieldtext::copy(a->address_line_2, g->address_1);
    fieldtext::copy(a->address_line_3, g->address_2);
    fieldtext::copy(a->address_line_4, g->address_3);
    fieldtext::copy(a->address_line_5, g->address_4);
    fieldtext::copy(a->address_line_6, g->address_5);
}

int ShipPickAddress(char *code, void *out)
{
    ShipToAddress own;
    ShipToAddress *address = out ? static_cast<ShipToAddress *>(out) : &own;
    ShipToAddress picked;
    std::memset(&picked, 0, sizeof picked);
    List list = List::General;
    if (LegalPaperMode() != 0) {
        // A fiscal document's freight company is a supplier: no leaving
        // the menu without one of the two lists while someone can answer it.
        do list = choose({List::SuppliersByCode, List::SuppliersByAlpha});
        while (list == List::None && FileLockCanAsk());
    } else if (installed("PL_INSTAL")) {
        list = choose({List::SuppliersByCode, List::SuppliersByAlpha, List::General});
    }
    int result = 0;
    if (list == List::SuppliersByCode || list == List::SuppliersByAlpha)
        result = pick_supplier(code, &picked, list, true);
    else if (list == List::General)
        result = pick_general(code, &picked, "shippers");
    if (result) *address = picked;
    return result;
}

int ShipPickClientAddress(char *code, ShipToAddress *address)
{
    const bool sl = installed("SL_INSTAL"), pl = installed("PL_INSTAL");
    std::vector<List> lists;
    if (sl) lists.insert(lists.end(), {List::CustomersByCode, List::CustomersByAlpha});
    if (pl) lists.insert(lists.end(), {List::SuppliersByCode, List::SuppliersByAlpha});
    List list = List::General;
    if (!lists.empty()) {
        lists.push_back(List::General);
        list = choose(lists);
    }
    ShipToAddress picked;
    std::memset(&picked, 0, sizeof picked);
    int result = 0;
    switch (list) {
    case List::CustomersByCode:
    case List::CustomersByAlpha: result = pick_customer(code, &picked, list); break;
    case List::SuppliersByCode:
    case List::SuppliersByAlpha: result = pick_supplier(code, &picked, list, false); break;
    case List::General: result = pick_general(code, &picked, "clients"); break;
    default: break;
    }
    if (result) *address = picked;
    return result;
}

int ShipPickClientCode(char *code)
{
    ShipToAddress address;
    std::memset(&address, 0, sizeof address);
    return ShipPickClientAddress(code, &address);
}

}  // extern "C"

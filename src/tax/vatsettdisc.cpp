// VAT on settlement discount: per paid document and VAT code, the net and
// VAT a discount carries and the account its VAT goes to, gathered while a
// payment is apportioned and read back document by document by the cash
// posting.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "linkedlist.h"
#include "runstate.h"
#include "tables.h"
#include "vatrecs.h"
#include "vat.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

constexpr int kKeyLen = 24;
constexpr int kPrefixLen = 21;   // currency, account and document: one document

LinkedList g_list;
char g_prefix[kPrefixLen + 1] = "";

bool list_open() { return g_list.created == LIST_CREATED; }

void reset_run()
{
    if (list_open()) ListDestroy(&g_list);
}
const int registered = RegisterRunState(reset_run);

void create_list()
{
    if (list_open()) ListDestroy(&g_list);
    VatSettDiscListInit(&g_list);
}

// Inserts the entry, or adds its amounts to the entry of the same key.
void accumulate(const VatSettDiscEntry &entry)
{
    if (!list_open()) create_list();
    VatSettDiscAccumulate(&g_list, &entry);
}

int seek(VatSettDiscEntry *entry)
{
    std::snprintf(g_prefix, sizeof g_prefix, "%-21.21s", entry ? entry->key : "");
    char key[kKeyLen + 1];
    std::snprintf(key, sizeof key, "%s", entry ? entry->key : "");
    VatSettDiscEntry found;
    if (list_open() && ListRead(&g_list, 'D', 0, key, &found) && entry) *entry = found;
    return 1;
}

int next(VatSettDiscEntry *entry)
{
    if (!list_open()) return 0;
    VatSettDiscEntry found;
    char key[kKeyLen + 1] = "";
    if (!ListRead(&g_list, 'N', 0, key, &found)) return 0;
    if (std::strncmp(found.key, g_prefix, kPrefixLen) != 0) return 0;
    if (entry) *entry = found;
    return 1;
}

// The code's settlement-discount account; false when it has none.
bool discount_account(const char *vatcode, char *account, size_t size)
{
    CevatRec vat{};
    CevatX x{};
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, vatcode);
    SelectExtensions(TABLE_CEVAT, -1);
    if (!FileReadX(TABLE_CEVAT, CEVAT_SLOT, -1, 'D', 1, key, 0, &vat, &x, 0, sizeof vat, sizeof x)) return false;
    if (blank(x.sett_disc_account)) return false;
    fieldtext::copy(account, size, x.sett_disc_account);
    return true;
}

} // namespace

extern "C" {

void VatSettDiscListInit(LinkedList *list)
{
    *list = LinkedList{};
    list->datasize = sizeof(VatSettDiscEntry);
    list->kind = 'U';
    list->keycount = 1;
    list->keylength[0] = kKeyLen;   // one key: the entry's first field
    ListCreate(list);
}

void VatSettDiscAccumulate(LinkedList *list, const VatSettDiscEntry *entry)
{
    VatSettDiscEntry held;
    char key[kKeyLen + 1];
    std::snprintf(key, sizeof key, "%s", entry->key);
    if (!ListRead(list, 'D', 0, key, &held)) {
        ListWrite(list, entry);
        return;
    }
    held.netbase += entry->netbase;
    held.net += entry->net;
    held.paybase += entry->paybase;
    held.pay += entry->pay;
    ListRewrite(list, &held);
}

int VatSettDiscList(int operation, VatSettDiscEntry *entry)
{
    switch (operation) {
    case VSD_CREATE: create_list(); return 1;
    case VSD_ADD:
        if (entry) accumulate(*entry);
        return 1;
    case VSD_SEEK: return seek(entry);
    case VSD_NEXT: return next(entry);
    case VSD_DESTROY:
        if (list_open()) ListDestroy(&g_list);
        return 1;
    default: return 1;
    }
}

int VatSettDiscListOpen(void) { return list_open() ? 1 : 0; }

int VatSettDiscAdd(const char *account, const char *reference, const char *currency, const char *vatcode,
                   double net_base, double net, double pay_base, double pay)
{
    VatSettDiscEntry entry;
    std::memset(&entry, 0, sizeof entry);
    const char *currency_part = blank(currency) || IsBaseCurrency(currency) ? "" : currency;
    std::snprintf(entry.key, sizeof entry.key, "%-3.3s%-8.8s%-10.10s%-3.3s", currency_part, account ? account : "",
                  reference ? reference : "", vatcode ? vatcode : "");
    if (!discount_account(vatcode, entry.account, sizeof entry.account)) {
        // A posting to a message text instead of an account would be
        // stored as it stands: the discount's VAT is refused instead.
        fpopmsg("no_vat_sett_disc", vatcode ? vatcode : "");
        return 0;
    }
    if (voskround(net_base, 9) == 0.0) return 1;
    entry.netbase = net_base;
    entry.net = net;
    entry.paybase = pay_base;
    entry.pay = pay;
    return VatSettDiscList(VSD_ADD, &entry);
}

}

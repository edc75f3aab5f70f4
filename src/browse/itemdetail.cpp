// The sales or purchase item behind a ledger document, on two pages: read
// in the document's company with its document extension (completed from
// the item when it was never filled) and its customer or supplier.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "cmrecs.h"
#include "currency_services.h"
#include "defs.h"
#include "docenquiry.h"
#include "docpage.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;
using docpage::put;
using docpage::put_row;
using docpage::amount;

// The item tables and the account tables are both opened in this slot, each closed again under its
// own table number.
constexpr int kItemSlot = 3;

// Looks at no more than 3 characters of the field, with blanks trimmed off before the lookup.
int decimals_of(const char *currency) { return CurrDecimals(trimmed(currency, 3).c_str()); }

// A day number kept as text, shown as a date; blank for day 0.
std::string day_text(const char *day)
{
    // Text that is not a number reads as 0, so it comes out blank as well, and so does a negative
    // day.
    const int n = std::atoi(trimmed(day).c_str());
    char out[16] = "";
    if (n > 0) datconv(out, n);
    return out;
}

// An empty flag becomes a space, so the result is one printable position and not a string holding
// a zero byte.
std::string letter(const char *flag) { return fieldtext::printed("%c", flag[0] ? flag[0] : ' '); }

// The customer or supplier the pages last read, kept across documents:
// held by company and code, as two companies may use one code for two
// different accounts.
template <class Account>
struct HeldAccount {
    // Tells an account that was looked up from a fresh holder. Without it, a blank company and
    // code would match the empty strings here and pass for a read that never took place.
    bool held = false;
    std::string company, code;
    Account row{};
};

// One holder for the whole program, made on first use. Callers get a reference, so what account_of
// stores in it is still there for the next document.
HeldAccount<SlcustRec> &held_customer()
{
    static HeldAccount<SlcustRec> held;
    return held;
}

// The supplier's counterpart, separate from the customer's, so that going from a sales document to
// a purchase one does not drop the customer held.
HeldAccount<PlsuppRec> &held_supplier()
{
    static HeldAccount<PlsuppRec> held;
    return held;
}

// The account of the document's company: read again only when it is not
// the one held; a missing one is held blank.
template <class Account>
const Account &account_of(HeldAccount<Account> &held, int table, const char *company, const std::string &code)
{
    // Only the comparison uses the stripped name; the file is opened with the company as the
    // caller gave it.
    const std::string in_company = fieldtext::stripped(company);
    if (held.held && held.code == code && held.company == in_company) return held.row;
    // The row is blanked and the new company and code are recorded before the file is touched. If
    // the open or the read then fails, the blank row counts as held, and the same account is not
    // tried again until another one replaces it or DocItemForget is called.
    std::memset(&held.row, 0, sizeof held.row);
    held.held = true;
    held.code = code;
    held.company = in_company;
    if (FileOpenCompany(company, table, kItemSlot, 0) < 0) return held.row;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, code.c_str());
    // Read into a row of its own and copied over only on success, so a failed read cannot leave
    // part of a record in the held row. The reference returned points at that held row, and
    // changes with the next account of the same ledger.
    Account row;
    if (FileReadRow(table, kItemSlot, 'D', 1, key, 0, row)) held.row = row;
    FileCloseSlot(table, kItemSlot);
    return held.row;
}

// The name and address lines of a customer or supplier.
template <class Account>
void put_address(const char *form, const Account &a, const char *postcode)
{
    // The postcode comes in as its own argument; the rest is taken from members that customer and
    // supplier records name alike.
    put(form, "name", trimmed(a.name));
    const char *lines[] = {a.address_1, a.address_2, a.address_3, a.address_4};
    // Form rows count from 1, the array from 0.
    for (int i = 0; i < 4; ++i) put_row(form, "line", i + 1, trimmed(lines[i]));
    put(form, "postcode", trimmed(postcode));
    put(form, "town_city", trimmed(a.town_city));
    put(form, "county", trimmed(a.county));
    put(form, "state_region", trimmed(a.state_region));
    put(form, "iso_country_code", trimmed(a.iso_country));
    put(form, "country", trimmed(a.country));
}

// The fields both ledgers' items share; Item is a sales or purchase item.
template <class Item, class X>
void put_common(const char *form, const Item &item, const X &x, const char *company, const char *number)
{
    // Three precisions are in play: the base currency's, the account currency's and the
    // transaction currency's. Each amount below must be printed with the one it is held in, or it
    // shows too many or too few decimals.
    const int local = LocalDecimals(), account = decimals_of(item.currency), trn = decimals_of(x.trn_currency);
    put(form, "item", trimmed(item.item_ref, sizeof item.item_ref));
    put(form, "reference", trimmed(item.reference));
    put(form, "date", trimmed(item.item_date));
    put(form, "due_date", trimmed(item.due_date));
    put(form, "type", trimmed(item.doc_type));
    put(form, "full_local", amount(item.base_value, local));
    put(form, "full_account", amount(item.doc_value, account));
    put(form, "open_account", amount(item.outstanding, account));
    put(form, "full_trn", amount(x.trn_amount, trn));
    put(form, "open_trn", amount(x.trn_uamount, trn));
    put(form, "vat_local", amount(item.vat_base, local));
    put(form, "currency_code", trimmed(item.currency));
    put(form, "trn_currency", trimmed(x.trn_currency));
    const double discounts[] = {item.discount_1, item.discount_2, item.discount_3, item.discount_4};
    const char *dates[] = {item.discount_date_1, item.discount_date_2, item.discount_date_3, item.discount_date_4};
    // The first transaction discount has a field of its own and the other three sit in an array.
    // Lined up here, entry i belongs to the same discount as entry i of the two lists above, which
    // is the pairing complete_defaults fills in.
    const double trn_discounts[] = {x.trn_discount, x.trn_discval[0], x.trn_discval[1], x.trn_discval[2]};
    for (int i = 0; i < 4; ++i) {
        put_row(form, "discount_account", i + 1, amount(discounts[i], account));
        put_row(form, "discount_date", i + 1, trimmed(dates[i]));
        put_row(form, "discount_trn", i + 1, amount(trn_discounts[i], trn));
    }
    const char *analysis[] = {item.analysis_1, item.analysis_2, item.analysis_3};
    for (int i = 0; i < 3; ++i) put_row(form, "analysis", i + 1, trimmed(analysis[i]));
    put(form, "user_name", trimmed(item.user_name));
    put(form, "user_date", trimmed(item.user_date));
    put(form, "user_time", trimmed(item.user_time));
    put(form, "transaction_date", day_text(item.transaction_day));
    put(form, "transaction_group", trimmed(item.transaction_group));
    put(form, "short_name", trimmed(item.short_name));
    put(form, "payment_method", trimmed(x.payment_category));
    put(form, "eff_date", trimmed(item.effective_date));
    put(form, "period", trimmed(item.origin_period));
    // Printed to exactly four characters so that taking the text from position 2 cannot fail:
    // "2024" gives "24", and an empty year gives blanks that trim to nothing. On a string shorter
    // than two characters substr would throw.
    const std::string year = fieldtext::printed("%-4.4s", item.origin_year);
    put(form, "year", trimmed(year.substr(2).c_str()));
    put(form, "control", trimmed(item.control));
    put(form, "source_company", trimmed(company));
    put(form, "document_number", trimmed(number));
    put(form, "bank_code", trimmed(x.bank_code));
    put(form, "bank_account", trimmed(x.bank_account));
    put(form, "bank_currency", trimmed(x.bank_currency));
    // With no bank code there is no bank currency to take decimals from, so the amount is left
    // empty and does not show as zero.
    put(form, "bank_amount", fieldtext::blank(x.bank_code) ? "" : amount(x.bank_amount, decimals_of(x.bank_currency)));
    put(form, "vat_register", trimmed(x.vat_register));
}

// The page's legend and keys, then one key; the form is the caller's.
void wait_on_page(int page)
{
    // The legend names the page that is not on show, so it depends on the page number passed in.
    fkeys(FnKeyLegend("1", page == 1 ? "page2" : "page1", "9", (const char *)nullptr), "");
    allowkey(1, 6, 9, 0);
    WRecordSourceLocation("GETKEY", "gen/docenq", __LINE__);
    // The key is not returned: page_loop asks Getgotkey for it after the page has closed its form.
    getkey(0);
}

// The bank of a cash item taken from the header when the item names none.
template <class Item, class X>
void bank_from_header(const NldochRec &h, const Item &item, X &x)
{
    // Both header fields are cut to a fixed width and filled out with blanks: 16 characters for
    // the account, 2 for the code.
    fieldtext::copy(x.bank_account, fieldtext::printed("%-16.16s", h.text_1).c_str());
    fieldtext::copy(x.bank_code, fieldtext::printed("%-2.2s", h.reference_1).c_str());
    // Must follow the copy of the bank account, which is what the currency is looked up by.
    fieldtext::copy(x.bank_currency, CbBankCurrency(x.bank_account));
    // A bank in the base currency takes the item's base value; with another currency it takes the
    // document value.
    x.bank_amount = IsBaseCurrency(x.bank_currency) ? item.base_value : item.doc_value;
}

// Shows the pages of an item until a key other than F6.
template <class Show>
void page_loop(const char *pattern, Show show)
{
    int page = 1;
    for (;;) {
        // The page number goes into the form's name, so "document_detail_ar%d" becomes
        // "document_detail_ar1" for the first page.
        const std::string form = fieldtext::printed(pattern, page);
        show(form.c_str(), page);
        if (*Getgotkey() != 6) return;
        // Swaps the two pages: 3 - 1 is 2 and 3 - 2 is 1.
        page = 3 - page;
    }
}

// What item_enquiry needs to know about the sales side, chosen at compile time. PurchaseLedger
// offers the same names, so a member added to one and used by item_enquiry has to be added to the
// other too.
struct SalesLedger {
    using Item = SlitemRec;
    using X = SlitemX;
    using Account = SlcustRec;
    static constexpr int kItemTable = TABLE_SLITEM, kAccountTable = TABLE_SLCUST;
    static constexpr const char *kForm = "document_detail_ar%d";
    static constexpr auto item_key = SlitemRecKey1;
    // Documents of these types may take their bank from the header; on the purchase side the one
    // such type is "PMT".
    static bool cash_type(const std::string &t) { return t == "CSH" || t == "REF"; }
    static HeldAccount<Account> &held() { return held_customer(); }
    static void defaults(const Item *i, X *x) { SlItemDocDefaults(i, x); }
    static void show(const Item *i, const X *x, const Account *a, const char *f, const char *c, const char *n,
                     const NldochRec *h, int p)
    {
        SlItemDetailScreen(i, x, a, f, c, n, h, p);
    }
};

// The purchase side of the same set of names: supplier records, purchase items and the "ap" forms,
// with the calls passed on to the Pl functions below.
struct PurchaseLedger {
    using Item = PlitemRec;
    using X = PlitemX;
    using Account = PlsuppRec;
    static constexpr int kItemTable = TABLE_PLITEM, kAccountTable = TABLE_PLSUPP;
    static constexpr const char *kForm = "document_detail_ap%d";
    static constexpr auto item_key = PlitemRecKey1;
    static bool cash_type(const std::string &t) { return t == "PMT"; }
    static HeldAccount<Account> &held() { return held_supplier(); }
    static void defaults(const Item *i, X *x) { PlItemDocDefaults(i, x); }
    static void show(const Item *i, const X *x, const Account *a, const char *f, const char *c, const char *n,
                     const NldochRec *h, int p)
    {
        PlItemDetailScreen(i, x, a, f, c, n, h, p);
    }
};

// One enquiry for both ledgers. A merged, deleted or archived document is answered from its header
// status before a file is opened. Otherwise the item is read and completed, its account fetched,
// and the pages shown until the user leaves. The item's slot stays open while the pages are up,
// and is closed on each way out after a successful open.
template <class Ledger>
int item_enquiry(const NldochRec *h, const char *company, const char *number)
{
    switch (h->status[0]) {
    case 'M': return DOC_ITEM_MERGED;
    case 'D': return DOC_ITEM_DELETED;
    case 'A': return DOC_ITEM_ARCHIVED;
    default: break;
    }
    char key[FILE_KEY_LEN + 1];
    // The item is found by the account and item number that the ledger document's header carries.
    Ledger::item_key(key, fieldtext::trimmed(h->source_account).c_str(), fieldtext::trimmed(h->source_item).c_str());
    if (FileOpenCompany(company, Ledger::kItemTable, kItemSlot, 0) < 0) return DOC_ITEM_NOT_READ;
    typename Ledger::Item item;
    typename Ledger::X x;
    // Item and extension start at zero, so a field that the read does not fill holds no stray
    // bytes.
    std::memset(&item, 0, sizeof item);
    std::memset(&x, 0, sizeof x);
    SelectExtensions(Ledger::kItemTable, -1);
    if (!FileReadX(Ledger::kItemTable, kItemSlot, -1, 'D', 1, key, 0, &item, &x, 1, sizeof item, sizeof x)) {
        FileCloseSlot(Ledger::kItemTable, kItemSlot);
        return DOC_ITEM_NOT_READ;
    }
    // Has to run before the pages are shown, as they print the transaction currency and amounts
    // that it completes.
    Ledger::defaults(&item, &x);
    // The header's bank is used only if the extension names no account and the header's own type
    // is a cash type. A bank already on the item is not replaced.
    if (fieldtext::blank(x.bank_account) && Ledger::cash_type(trimmed(h->transaction_type, 3)))
        bank_from_header(*h, item, x);
    // The account code is printed to exactly 8 characters, so the same account gives the same text
    // each time and can match the one held.
    const typename Ledger::Account &account =
        account_of(Ledger::held(), Ledger::kAccountTable, company, fieldtext::printed("%-8.8s", item.account));
    page_loop(Ledger::kForm, [&](const char *form, int page) {
        Ledger::show(&item, &x, &account, form, company, number, h, page);
    });
    FileCloseSlot(Ledger::kItemTable, kItemSlot);
    return DOC_ITEM_SHOWN;
}

// Extension values of their own only when marked filled.
template <class Item, class X>
bool complete_defaults(const Item *item, X *x)
{
    // A record marked "Y" keeps its own values. The false return tells the caller to leave its
    // ledger's extra field alone too.
    if (x->mc_extension[0] == 'Y') return false;
    // The transaction currency is set from the item's own currency, or the base when
    // CurrencyOrBase falls back to it. That is why the amounts below are copied over without any
    // conversion.
    fieldtext::copy(x->trn_currency, CurrencyOrBase(trimmed(item->currency, 3).c_str()));
    x->trn_amount = item->doc_value;
    x->trn_uamount = item->outstanding;
    x->trn_discount = item->discount_1;
    // The array starts at the second discount, so each index is two below the number in the item's
    // field name.
    x->trn_discval[0] = item->discount_2;
    x->trn_discval[1] = item->discount_3;
    x->trn_discval[2] = item->discount_4;
    fieldtext::copy(x->trn_acc_fixedrate, "F");
    fieldtext::copy(x->trn_base_fixedrate, fieldtext::printed("%-1.1s", item->origin_letter).c_str());
    return true;
}

}  // namespace

extern "C" {

// The charge exists on sales items only, so it is completed here and not in the shared part, and
// only if the shared part did its work.
void SlItemDocDefaults(const SlitemRec *item, SlitemX *x)
{
    if (complete_defaults(item, x)) x->trn_charge = item->charges_account;
}

// Retention is the purchase side's extra field, set under the same condition as the sales charge.
void PlItemDocDefaults(const PlitemRec *item, PlitemX *x)
{
    if (complete_defaults(item, x)) x->trn_retention = item->retention;
}

// Returns text held in a static string, good until the next call. It is empty for a type other
// than "COP" and also when no letter is found.
const char *PlLetterCopStatus(const PlitemRec *item)
{
    static std::string status;
    status.clear();
    if (trimmed(item->doc_type, 3) != "COP") return status.c_str();
    // The letter's number follows "CP" in the item number.
    const std::string item_number = fieldtext::printed("%-10.10s", item->item_ref);
    char key[FILE_KEY_LEN + 1];
    // The ten-character print guarantees that there is something to cut: "CP00001234" leaves
    // "00001234" as the key.
    PlLetterRecKey1(key, item_number.substr(2).c_str());
    PlLetterRec letter;
    if (FileReadRow(TABLE_CMPLLET, 1, 'D', 1, key, 0, letter)) status = trimmed(letter.state);
    return status.c_str();
}

// Empties both holders, so the next enquiry reads its account from file. A held row is not
// refreshed in any other way, so a change to a customer or supplier does not show on these pages
// while that account is held. References handed out by account_of see the blank row from then on.
void DocItemForget(void)
{
    held_customer() = HeldAccount<SlcustRec>();
    held_supplier() = HeldAccount<PlsuppRec>();
}

// Shows one page from start to finish: opens the form, fills it, waits for a key and closes it.
// The same values are put for either page; the form name, which the caller has already made up for
// the page, decides the layout.
void SlItemDetailScreen(const SlitemRec *item, const SlitemX *x, const SlcustRec *customer, const char *form,
                        const char *company, const char *number, const NldochRec *h, int page)
{
    (void)h;
    const int local = LocalDecimals(), account = decimals_of(item->currency), trn = decimals_of(x->trn_currency);
    openform(form);
    useform(form);
    put(form, "customer", trimmed(item->account, sizeof item->account));
    put_common(form, *item, *x, company, number);
    // The open amount in base currency is in value on a sales item, but in base_outstanding on a
    // purchase item, so it cannot move into put_common.
    put(form, "open_local", amount(item->value, local));
    put(form, "direct_debit", letter(item->direct_debit));
    put(form, "cop_status", trimmed(item->cop_status));
    put(form, "account_type", trimmed(customer->account_type));
    put(form, "order_reference", trimmed(item->order_reference));
    put(form, "open", trimmed(item->status));
    put(form, "item_status", trimmed(item->item_status));
    put(form, "charges_local", amount(item->charges_base, local));
    put(form, "charges_account", amount(item->charges_account, account));
    put(form, "charges_trn", amount(x->trn_charge, trn));
    // If the customer was not found the row is all zeros, and the address lines come out empty.
    put_address(form, *customer, customer->postcode);
    wait_on_page(page);
    closform(form);
}

// Follows the same steps as the sales page, with the supplier's fields, retention and
// authorisation in place of charges and direct debit.
void PlItemDetailScreen(const PlitemRec *item, const PlitemX *x, const PlsuppRec *supplier, const char *form,
                        const char *company, const char *number, const NldochRec *h, int page)
{
    (void)h;
    const int local = LocalDecimals(), account = decimals_of(item->currency), trn = decimals_of(x->trn_currency);
    openform(form);
    useform(form);
    put(form, "supplier", trimmed(item->account, sizeof item->account));
    put(form, "our_ref", trimmed(item->our_reference));
    put_common(form, *item, *x, company, number);
    put(form, "open_local", amount(item->base_outstanding, local));
    // The status is read from the letter itself, where a sales item carries its own.
    put(form, "cop_status", PlLetterCopStatus(item));
    put(form, "account_type", trimmed(supplier->account_type));
    put(form, "open", trimmed(item->open_flag));
    put(form, "item_status", trimmed(item->status));
    put(form, "retn_account", amount(item->retention, account));
    put(form, "retn_trn", amount(x->trn_retention, trn));
    put_address(form, *supplier, supplier->postcode);
    put(form, "authoriser", trimmed(item->authoriser));
    put(form, "auth_date", trimmed(item->auth_date));
    const std::string type = trimmed(item->doc_type, 3);
    // The registered flag is shown for these three types; for another type the field is put empty,
    // whatever the item holds.
    const bool registers = type == "INV" || type == "CRN" || type == "REG";
    put(form, "registered", registers ? letter(item->registered) : "");
    wait_on_page(page);
    closform(form);
}

// A template cannot have C linkage, so this plain function picks the ledger for it. The return is
// one of the DOC_ITEM codes.
int SlItemDocEnquiry(const NldochRec *h, const char *company, const char *number)
{
    return item_enquiry<SalesLedger>(h, company, number);
}

// The same entry for purchase documents, with the same return codes.
int PlItemDocEnquiry(const NldochRec *h, const char *company, const char *number)
{
    return item_enquiry<PurchaseLedger>(h, company, number);
}

}  // extern "C"

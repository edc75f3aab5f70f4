// Hierarchy pricing: a customer's four (price list, discount category) pairs,
// taken over from its parent accounts where blank, searched in turn for a
// current special price or a discount.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "prices.h"
#include "pricelists.h"
#include "pricesrecs.h"
#include "slrecs.h"
#include "xstructs.h"
#include "cwin.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::blank;

// Reports a read failure; true when the row was found.
bool found_row(int file, const char *key, int status)
{
    if (status >= 0) return true;
    // A missing row or the end of the file is a normal outcome of the searches here and stays
    // silent; other negative statuses are logged and noted, yet the caller still sees just "not
    // found".
    if (status != MISSING && status != ENDFILE) {
        printlog(fmsg("price_read_failed", FileName(file), key, ErrcodeName(status), 0));
        Seterrcode(status);
        NotePriceReadFailure(status);
    }
    return false;
}

// The customer with its price-list extension (and its location where
// location customers are in use) from the sales ledger.
int sales_ledger_customer(const char *customer, CustomerPricing *out)
{
    SlcustRec base;
    SlcustX x;
    std::memset(&base, 0, sizeof base);
    std::memset(&x, 0, sizeof x);
    // The extensions have to be selected before the read that fills x. Without the location
    // extension x.location keeps its zeros and is copied out as an empty text.
    SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTPL);
    if (IsDa0432Installed()) SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTLOC);
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, customer);
    const int read = FileReadX(TABLE_SLCUST, 1, -1, 'D', 1, key, 0, &base, &x, 0, sizeof base, sizeof x);
    if (!read) {
        // Called for its logging alone; the result is 0 whether the customer is missing or the
        // read failed.
        found_row(TABLE_SLCUST, key, *Geterrcode());
        return 0;
    }
    // The four pairs are spread over two records: the base row holds both first lists and the
    // first category, the extension holds the rest.
    const char *lists[4] = {base.price_list_1, base.price_list_2, x.price_list_3, x.price_list_4};
    const char *cats[4] = {base.discount_cat_1, x.discount_cat_2, x.discount_cat_3, x.discount_cat_4};
    for (int i = 0; i < 4; ++i) {
        fieldtext::copy(out->price_list[i], lists[i], 3);
        fieldtext::copy(out->discount_cat[i], cats[i], 4);
    }
    fieldtext::copy(out->parent[0], base.parent_account_1, 8);
    fieldtext::copy(out->parent[1], base.parent_account_2, 8);
    fieldtext::copy(out->default_discount, x.default_discount, 8);
    fieldtext::copy(out->location, x.location, 11);
    return -1;
}

// Customer reads in this file go through this pointer by way of ReadCustomerPricing, so replacing
// it redirects the whole hierarchy search.
CustomerPricingReaderFn g_customer_reader = sales_ledger_customer;

// Mode 1 reads the row of the given key and mode 2 steps on from it. The result is a status,
// negative on failure. ext is written in the legal paper branch alone, so callers must set it
// beforehand.
int read_special(int mode, char *key, SpecialPriceRec *rec, char *ext)
{
    const int handle = FileHandle(TABLE_OPLIST, 1);
    if (IsLegalPaperIndia()) {
        char legal[3] = "";
        SelectExtensions(TABLE_OPLIST, -1);
        FileReadX(TABLE_OPLIST, 1, handle, ModeLetter(mode), 1, key, 0, rec, legal, 0,
                  sizeof *rec, 2);
        if (*Geterrcode() >= 0 && ext) std::memcpy(ext, legal, 2);
        return *Geterrcode();
    }
    return ARead(handle, mode, key, 1, 0, rec, sizeof *rec);
}

// Guards against a discount keyed to a list that does not carry the product. The check applies
// when OPCHECKPRC is set, and a discount without a list passes at once.
bool discount_accepted(const char *list, const char *product)
{
    return blank(list) || !IsSysKeyYes("OPCHECKPRC", "00") || IsProductOnSalesList(list, product);
}

}  // namespace

// A null reader brings back the sales ledger; the previous reader is returned so the caller can
// reinstall it.
CustomerPricingReaderFn SetCustomerPricingReader(CustomerPricingReaderFn reader)
{
    CustomerPricingReaderFn previous = g_customer_reader;
    g_customer_reader = reader ? reader : sales_ledger_customer;
    return previous;
}

int ReadCustomerPricing(const char *customer, CustomerPricing *out)
{
    // Cleared first, so a reader that fails without writing leaves empty fields, not those of the
    // account read before.
    std::memset(out, 0, sizeof *out);
    return g_customer_reader(customer, out);
}

void HierarchyDiscountKey(char *key, const char *category, const char *product,
                          const char *price_list)
{
    // Each part right-justified in its width, as the rows were always keyed.
    char cat[5], prod[21], list[4];
    // Category "AB" becomes "  AB"; a null part becomes all blanks and an overlong one is cut. A
    // key padded on the right instead would miss the rows.
    std::snprintf(cat, sizeof cat, "%4.4s", category ? category : "");
    std::snprintf(prod, sizeof prod, "%20.20s", product ? product : "");
    std::snprintf(list, sizeof list, "%3.3s", price_list ? price_list : "");
    OpprddscRowKey1(key, cat, prod, list);
}

// The reverse of HierarchyDiscountKey, with the same padding kept. The buffers need 5, 21 and 4
// bytes, and a null pointer skips its part.
void SplitHierarchyDiscountKey(const char *key, char *category, char *product, char *price_list)
{
    char cat[5], prod[21], list[4];
    OpprddscRowSplitKey1(key, cat, prod, list);
    if (category) std::sprintf(category, "%4.4s", cat);
    if (product) std::sprintf(product, "%20.20s", prod);
    if (price_list) std::sprintf(price_list, "%3.3s", list);
}

// Fills the blanks field by field from the customer, then its first parent, then its second, so a
// list and its category may come from different accounts. Null pointers are skipped; list buffers
// need 4 bytes and category buffers 5.
void CustomerHierarchyLists(const char *customer, char *list1, char *list2, char *list3,
                            char *list4, char *cat1, char *cat2, char *cat3, char *cat4)
{
    char *lists[4] = {list1, list2, list3, list4};
    char *cats[4] = {cat1, cat2, cat3, cat4};
    for (char *l : lists)
        if (l) std::snprintf(l, 4, "%-3.3s", "");
    for (char *c : cats)
        if (c) std::snprintf(c, 5, "%-4.4s", "");
    // Ends the search as soon as no requested field is blank, which saves reading the parent
    // accounts.
    auto all_filled = [&] {
        for (char *l : lists)
            if (l && blank(l)) return false;
        for (char *c : cats)
            if (c && blank(c)) return false;
        return true;
    };
    char accounts[3][9] = {"", "", ""};
    std::snprintf(accounts[0], sizeof accounts[0], "%.8s", customer ? customer : "");
    for (int i = 0; i < 3 && !all_filled(); ++i) {
        if (blank(accounts[i])) continue;
        CustomerPricing account;
        if (!ReadCustomerPricing(accounts[i], &account)) continue;
        // The parents are taken from the customer alone, so the search goes one level up and no
        // further. If the customer cannot be read, no parent is known and the fields stay blank.
        if (i == 0) {
            std::memcpy(accounts[1], account.parent[0], sizeof accounts[1]);
            std::memcpy(accounts[2], account.parent[1], sizeof accounts[2]);
        }
        // A filled field is left alone, so the nearer account wins: if the customer has list "A"
        // and a blank category, the parent supplies the category but not the list.
        for (int k = 0; k < 4; ++k) {
            if (lists[k] && blank(lists[k])) std::snprintf(lists[k], 4, "%-3.3s", account.price_list[k]);
            if (cats[k] && blank(cats[k])) std::snprintf(cats[k], 5, "%-4.4s", account.discount_cat[k]);
        }
    }
}

double CustomerDefaultDiscount(const char *customer)
{
    CustomerPricing account;
    if (!ReadCustomerPricing(customer, &account)) return 0.0;
    char percent[9];
    std::snprintf(percent, sizeof percent, "%s", account.default_discount);
    // The loop reads parents into account, which would overwrite the second parent's number before
    // it is used; hence the copy.
    const CustomerPricing first = account;
    for (int p = 0; p < 2 && blank(percent); ++p) {
        if (blank(first.parent[p])) continue;
        if (ReadCustomerPricing(first.parent[p], &account))
            std::snprintf(percent, sizeof percent, "%s", account.default_discount);
        else
            percent[0] = '\0';
    }
    return blank(percent) ? 0.0 : std::atof(percent);
}

// An undated row with exactly this key must exist: without it the answer is 0 even if dated rows
// are on file, and rec is left untouched. The key must come with a blank sequence, because the
// scan compares against it.
int ReadCurrentSpecialPrice(const char *key, SpecialPriceRec *rec, char *ext)
{
    char given[OPLIST_M_KEY1_LEN + 1];
    fieldtext::pad(given, key, OPLIST_M_KEY1_LEN);
    char read_key[FILE_KEY_LEN + 1];
    std::snprintf(read_key, sizeof read_key, "%s", given);
    SpecialPriceRec work;
    char work_ext[3] = "";
    if (!found_row(TABLE_OPLIST, given, read_special(1, read_key, &work, work_ext))) return 0;
    *rec = work;
    if (ext) std::memcpy(ext, work_ext, 2);

    // The dated rows follow the undated rows of every customer of the list and
    // product, so the scan runs over the whole list and product and takes only
    // the rows of the given customer.
    const int today = datchk(Getsysdate());
    for (;;) {
        // Each step continues from read_key, the key buffer of the read before, so it must stay
        // separate from given, which the comparisons need unchanged.
        if (!found_row(TABLE_OPLIST, read_key, read_special(2, read_key, &work, work_ext))) break;
        // The same list and product; then, dated or not, the same customer.
        const size_t sequence_at = offsetof(OplistRow, sequence);
        if (std::memcmp(work.key, given, sequence_at) != 0) break;
        // Blanking the sequence lets a dated row match the undated key. A dated row that is taken
        // is therefore handed back with a blank sequence in its key.
        std::memset(work.key + sequence_at, ' ', sizeof(OplistRow::sequence));
        if (std::memcmp(work.key, given, OPLIST_M_KEY1_LEN) != 0) continue;
        // Both end dates count as valid. The scan goes on after a hit, so of several rows in force
        // today the last one read wins over the earlier ones and over the undated row.
        if (datchk(work.valid_from) - today <= 0 && datchk(work.valid_to) - today >= 0) {
            *rec = work;
            if (ext) std::memcpy(ext, work_ext, 2);
        }
    }
    return -1;
}

// The customer's own price on the list goes before the list's general price, which is keyed with a
// blank customer. message, when given, receives the text naming the source and must have room for
// it.
int FindHierarchySpecialPrice(const char *price_list, const char *customer, const char *product,
                              int service, SpecialPriceRec *rec, char *ext, char *message)
{
    if (blank(price_list)) return 0;
    char key[FILE_KEY_LEN + 1];
    OplistRowKey1(key, price_list, product, "", customer);
    if (ReadCurrentSpecialPrice(key, rec, ext)) {
        if (message) std::strcpy(message, fmsg(service ? "serv_and_cust" : "stock_and_cust", price_list, 0));
        return -1;
    }
    OplistRowKey1(key, price_list, product, "", "");
    if (ReadCurrentSpecialPrice(key, rec, ext)) {
        if (message) std::strcpy(message, fmsg(service ? "service_code_p" : "stock_code_p", price_list, 0));
        return -1;
    }
    return 0;
}

int FindHierarchyDiscount(const char *price_list, const char *category, const char *product,
                          const char *product_cat, HierDiscountRec *hier, DiscountRec *disc)
{
    std::memset(hier, 0, sizeof *hier);
    std::memset(disc, 0, sizeof *disc);
    // From the most to the least specific, with a category match ranking above a list match:
    // category and list, category alone, list alone, then the product alone.
    const char *pairs[4][2] = {{category, price_list}, {category, ""}, {"", price_list}, {"", ""}};
    const int hier_handle = FileHandle(TABLE_OPPRDDSC, 1);
    for (auto &p : pairs) {
        char key[FILE_KEY_LEN + 1];
        HierarchyDiscountKey(key, p[0], product, p[1]);
        // A row that is found but refused by discount_accepted does not end the search; the next,
        // more general pair is tried.
        if (found_row(TABLE_OPPRDDSC, key, ARead(hier_handle, 1, key, 1, 0, hier, sizeof *hier)) &&
            discount_accepted(p[1], product))
            return -1;
    }
    // A refused row may still lie in hier. It is cleared so that on success just one of hier and
    // disc holds a discount.
    std::memset(hier, 0, sizeof *hier);
    // These rows are keyed by product category instead of product. The key with all three parts
    // blank is not tried.
    const char *triples[7][3] = {{category, product_cat, price_list}, {category, product_cat, ""},
                                 {category, "", price_list},          {category, "", ""},
                                 {"", product_cat, price_list},       {"", product_cat, ""},
                                 {"", "", price_list}};
    const int disc_handle = FileHandle(TABLE_OPDSCNT, 1);
    for (auto &t : triples)
        if (ReadDiscountRecord(t[0], t[1], t[2], disc_handle, disc) && discount_accepted(t[2], product))
            return -1;
    std::memset(disc, 0, sizeof *disc);
    return 0;
}

void FindHierarchyPriceAndDiscount(const char *customer, const char *product, int service,
                                   const char *product_cat, const char *const lists[4],
                                   const char *const cats[4], HierDiscountRec *hier,
                                   DiscountRec *disc, double *price, double *percentage,
                                   double default_price, SpecialPriceRec *special,
                                   char *special_ext, char *message)
{
    SpecialPriceRec found_price;
    char found_ext[3] = "";
    bool price_found = false, discount_found = false;
    // Price and discount are searched together for one pair, and the first pair that yields either
    // ends the loop. A price on list 1 thus rules out a discount that exists just for list 2. A
    // blank list gives no price but still has its discount search, under a blank list key.
    for (int i = 0; i < 4 && !price_found && !discount_found; ++i) {
        std::memset(&found_price, 0, sizeof found_price);
        price_found = FindHierarchySpecialPrice(lists[i], customer, product, service, &found_price,
                                                found_ext, message) != 0;
        discount_found = FindHierarchyDiscount(lists[i], cats[i], product, product_cat, hier, disc) != 0;
    }
    // The customer's default discount steps in whenever no discount record was found, even beside
    // a special price. With a record found the percentage is 0 and the caller works from hier or
    // disc.
    if (price_found) {
        *price = found_price.price;
        if (special) *special = found_price;
        if (special_ext) std::memcpy(special_ext, found_ext, 2);
    } else {
        *price = default_price;
        if (special) std::memset(special, 0, sizeof *special);
        if (special_ext) std::memset(special_ext, 0, 2);
        if (message) std::strcpy(message, fmsg(service ? "service_file" : "stock_file", 0));
    }
    *percentage = discount_found ? 0.0 : CustomerDefaultDiscount(customer);
}

// ---- the customer's price lists at order entry ----

namespace {

constexpr const char *kListFields[4] = {"price_list_1", "price_list_2", "price_list_3", "price_list_4"};
constexpr const char *kCategoryFields[4] = {"discount_cat_1", "discount_cat_2", "discount_cat_3",
                                            "discount_cat_4"};

std::string currency_or_base(const char *currency)
{
    // A blank currency stands for the base currency, so a blank one and the base code spelled out
    // compare as equal.
    return blank(currency) ? fieldtext::trimmed(GetSysKey("BASECURR", "00"))
                           : fieldtext::trimmed(currency);
}

// The list under the cursor chosen from the sales price lists.
void browse_list_field(char *list)
{
    char row[PRICE_ROW_SIZE];
    std::memset(row, 0, sizeof row);
    std::snprintf(row, sizeof row, "%-3.3s%30s", list, "");
    if (BrowsePriceLists(FileHandle(TABLE_OPLIST, 1), row, 0)) std::snprintf(list, 4, "%.3s", row);
}

}  // namespace

// Returns -1 when all filled lists pass, or 0 at the first refusal, with field then set to the
// form field of that list so the cursor can go there.
int CheckCustomerPriceLists(char *const lists[4], const char *order_currency, int *field)
{
    int result = -1;
    for (int i = 0; i < 4 && result == -1; ++i) {
        if (blank(lists[i])) continue;
        char key[FILE_KEY_LEN + 1];
        // The row with blank product, sequence and customer stands for the list itself and carries
        // its currency.
        OplistRowKey1(key, lists[i], "", "", "");
        OplistRow header;
        std::memset(&header, 0, sizeof header);
        const char number[2] = {static_cast<char>('1' + i), '\0'};
        const char *refusal = nullptr;
        if (FileRead(TABLE_OPLIST, 1, 'D', 1, key, 0, &header, 0) != 1)
            refusal = "listx_not_on_file";
        else if (currency_or_base(order_currency) != currency_or_base(header.currency))
            refusal = "currency_list_x";
        if (!refusal) continue;
        fpopmsg(refusal, number);
        result = 0;
        if (field) *field = getfieldno(kListFields[i], 0);
    }
    return result;
}

// Works directly on the caller's buffers. Key 1 leaves without a check, key 2 browses for a list,
// and key 9 leaves once CheckCustomerPriceLists accepts the lists.
void EditCustomerPriceLists(char *const lists[4], char *const categories[4], const char *order_currency)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("op", "order_entry", 0);
    openform("price_lists");
    AccessClear();
    // The item numbers matter below: 1 to 4 are the lists and 5 to 8 the categories, and the
    // browse key uses them to index lists.
    for (int i = 0; i < 4; ++i) AccessScreen(i + 1, kListFields[i], SA_NORMAL, lists[i], "S3");
    for (int i = 0; i < 4; ++i) AccessScreen(i + 5, kCategoryFields[i], SA_NORMAL, categories[i], "S4");
    *Getfieldnum() = 1;
    for (;;) {
        fkeys(FnKeyLegend("1", "2", "9", static_cast<const char *>(nullptr)), "");
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("NEWGET", "gen/hiergen", 252);
        const int key = newget();
        if (key == 1) break;
        if (key == 2) {
            // Remembered so that the cursor returns to the same field after the browse or the
            // message.
            const int item = *Getfieldnum();
            if (item >= 1 && item <= 4) {
                browse_list_field(lists[item - 1]);
                newput();
            } else {
                fpopmsg("no_browse");
            }
            *Getfieldnum() = item;
            continue;
        }
        if (key != 9) continue;
        int field = 0;
        // After a refusal the loop goes on with the cursor on the refused list.
        if (CheckCustomerPriceLists(lists, order_currency, &field) == -1) break;
        *Getfieldnum() = field;
    }
    allowkey(0);
    closform("price_lists");
    restapp(app);
}

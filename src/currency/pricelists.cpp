// Browse windows over the price-list tables, and a price net of VAT. The
// sales and purchase price tables share every position after the key; the
// key's parts lie where the table's layout puts them, in the list windows and
// in the special-price window alike.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "pricelists.h"
#include "pricesrecs.h"
#include "tables.h"

namespace {

using fieldtext::blank;

// Where the parts of a price table's key lie.
struct KeyLayout {
    // Byte offsets from the start of a row. The partner is the customer in a sales row and the
    // supplier in a purchase row.
    int list, product, sequence, partner;
};
constexpr KeyLayout kSalesKey{offsetof(OplistRow, price_list), offsetof(OplistRow, product),
                              offsetof(OplistRow, sequence), offsetof(OplistRow, customer)};
constexpr KeyLayout kPurchaseKey{offsetof(PolistRow, price_list), offsetof(PolistRow, product),
                                 offsetof(PolistRow, sequence), offsetof(PolistRow, supplier)};
constexpr int kKeyLength = OPLIST_M_KEY1_LEN;
static_assert(OPLIST_M_KEY1_LEN == POLIST_M_KEY1_LEN, "keys of one length");
// Widths are taken from the sales row and used for both layouts.
constexpr int kListWidth = sizeof(OplistRow::price_list), kProductWidth = sizeof(OplistRow::product),
              kSequenceWidth = sizeof(OplistRow::sequence), kPartnerWidth = sizeof(OplistRow::customer);
// The windows read purchase rows through OplistRow offsets as well. If one of these fields moves
// in only one table, the build stops here instead of a window showing the wrong bytes.
static_assert(offsetof(OplistRow, currency) == offsetof(PolistRow, currency), "shared positions");
static_assert(offsetof(OplistRow, description) == offsetof(PolistRow, description), "shared positions");
static_assert(offsetof(OplistRow, price) == offsetof(PolistRow, price), "shared positions");
static_assert(offsetof(OplistRow, new_price) == offsetof(PolistRow, new_price), "shared positions");
static_assert(offsetof(OplistRow, valid_to) == offsetof(PolistRow, valid_to), "shared positions");

// The row filters receive nothing but the row, so the layout and the wanted values reach them
// through these globals. The two filter pointers borrow the caller's text, which must stay valid
// while the window is open.
int g_purchase_layout = 0;
const char *g_partner_filter = nullptr;
const char *g_list_filter = nullptr;
int g_window_purchase = 0;   // layout of the special-price window under way

// Filters of the special-price window, kept from one window to the next.
char g_filter_list[4] = "", g_filter_customer[9] = "", g_filter_date_check[2] = "", g_filter_date[10] = "";

// Kept for CustomerProductColumn, which opens its own table in the directory of the window under
// way.
std::string g_window_dir;
// Negative means not open. The first sales row that needs the table opens it, and the end of the
// window closes it.
int g_custin_handle = -1;
double g_last_exclusive_price = 0.0;

const KeyLayout &layout_of(int purchase) { return purchase ? kPurchaseKey : kSalesKey; }

// The part is cut out by its width, because the row is not read as terminated text.
bool part_equals(const char *row, int at, int width, const char *text)
{
    return fieldtext::same_padded(std::string(row + at, width).c_str(), text, width);
}

std::string part(const char *row, int at, int width) { return std::string(row + at, static_cast<size_t>(width)); }

// The size counts the terminator: 4 for a list and 9 for a partner. A null target is skipped.
void put_part(char *out, size_t size, const char *row, int at, int width)
{
    if (out) fieldtext::copy(out, size, part(row, at, width).c_str());
}

// A key with every part blank but those given, in the layout's order.
void start_key(char *row, int purchase, const char *partner, const char *list)
{
    std::memset(row, 0, PRICE_ROW_SIZE);
    // Only the key is blanked; the rest of the row stays zero.
    std::memset(row, ' ', kKeyLength);
    const KeyLayout &k = layout_of(purchase);
    // The format pads or cuts to exactly eight characters, so "AB" becomes "AB" and six blanks.
    // Its width must cover kPartnerWidth, or the copy would read past the text; the same holds for
    // the list and its three characters.
    if (partner) std::memcpy(row + k.partner, fieldtext::printed("%-8.8s", partner).c_str(), kPartnerWidth);
    if (list) std::memcpy(row + k.list, fieldtext::printed("%-3.3s", list).c_str(), kListWidth);
}

// A row without a product is the header of a price list; rows with one hold prices.
// SpecialPriceRowFilter makes the opposite choice.
int header_row(const char *row)
{
    return blank(part(row, layout_of(g_purchase_layout).product, kProductWidth).c_str());
}
int list_matches(const char *row)
{
    return part_equals(row, layout_of(g_purchase_layout).list, kListWidth, g_list_filter);
}
int partner_matches(const char *row)
{
    return part_equals(row, layout_of(g_purchase_layout).partner, kPartnerWidth, g_partner_filter);
}

// Stores a filter text: blank keeps it, the high character empties it.
const char *keep_filter(char *stored, size_t size, const char *text)
{
    // With "A1" stored, a null or blank text leaves "A1" in force, so such a call just reads the
    // filter. The high character is looked for in the first position only.
    if (text && !blank(text)) {
        if (static_cast<unsigned char>(text[0]) == static_cast<unsigned char>(HighChar(1)[0]))
            stored[0] = '\0';
        else
            fieldtext::copy(stored, size, fieldtext::trimmed(text).c_str());
    }
    return stored;
}

// The list and the account of the row chosen with F9: 1, or 0 when the
// window was left otherwise (neither changes).
int take_chosen(const char *row, int layout, char *price_list, char *partner)
{
    // The function key is that of the window just closed, so this has to run straight after the
    // browse.
    if (*Getfnkey() != 9) return 0;
    const KeyLayout &k = layout_of(layout);
    put_part(price_list, 4, row, k.list, kListWidth);
    put_part(partner, 9, row, k.partner, kPartnerWidth);
    return 1;
}

// Drops the returned pointer, so that the column function can be handed to brfmtfld.
void fill_customer_product(char *target, const char *row) { CustomerProductColumn(target, row); }

void close_customer_products()
{
    // Resetting the handle makes the next window open the table again, in its own directory.
    if (g_custin_handle >= 0) dbi_close(g_custin_handle, 0);
    g_custin_handle = -1;
}

}  // namespace

extern "C" {

// Mode 0 shows the headers, mode 1 works with the list filter and mode 2 with the partner filter.
// The layout and the filter for the mode must be set before the call. The row comes in holding the
// start key and receives the row browsed.
void BrowsePriceListHeaders(int handle, char *row, int mode)
{
    const char *title = fmsg("price_browse", 0);
    BrSelrec(header_row, nullptr);
    BrFormat(1, fmsg("code", 0), 'S', kKeyLength, 0, row, 0);
    BrFormat(2, fmsg("description", 0), 'S', 21, 0, row + offsetof(OplistRow, description), 0);
    BrFormat(3, fmsg("currency", 0), 'S', 5, 0, row + offsetof(OplistRow, currency), 0);
    if (mode == 1) {
        // A blank filter adds no selection, and the title still takes an empty text in place of a
        // null one.
        if (!blank(g_list_filter)) BrSelrec(list_matches, nullptr);
        title = fmsg("plist_browse_2", g_list_filter ? g_list_filter : "", 0);
    } else if (mode == 2) {
        if (!blank(g_partner_filter)) BrSelrec(partner_matches, nullptr);
        title = fmsg("plist_browse_1", g_partner_filter ? g_partner_filter : "", 0);
    }
    BrTitle(title);
    char start[kKeyLength + 2];
    // The start key is copied out first, because the browse fills the same row that supplied it.
    std::snprintf(start, sizeof start, "%.*s", kKeyLength, row);
    browse(3, handle, start, kKeyLength + 1, 1, row, PRICE_ROW_SIZE);
}

// The caller prepares the key in row. Returns 1 when the window was left with F9.
int BrowsePriceLists(int handle, char *row, int layout)
{
    g_purchase_layout = layout;
    BrowsePriceListHeaders(handle, row, 0);
    return *Getfnkey() == 9;
}

int PriceListBrowse(int handle, char *row, int layout) { return BrowsePriceLists(handle, row, layout); }

int SelectSalesPriceList(char *price_list)
{
    char row[PRICE_ROW_SIZE];
    g_purchase_layout = 0;
    // A key of blanks starts the window without a particular list. price_list is written only on
    // F9 and needs 4 characters.
    start_key(row, 0, nullptr, nullptr);
    BrowsePriceListHeaders(FileHandle(TABLE_OPLIST, 1), row, 0);
    if (*Getfnkey() != 9) return 0;
    put_part(price_list, 4, row, kSalesKey.list, kListWidth);
    return 1;
}

// partner is both the filter and the result. The filter points at the caller's buffer, which
// take_chosen overwrites only after the window has closed, so it holds steady while rows are being
// selected.
int BrowsePartnerPriceLists(char *partner, char *price_list, int handle, char *row, int layout)
{
    g_purchase_layout = layout;
    g_partner_filter = partner;
    // Sales keys begin with the list: the partner cannot start the window.
    start_key(row, layout, layout ? partner : nullptr, nullptr);
    BrowsePriceListHeaders(handle, row, 2);
    return take_chosen(row, layout, price_list, partner);
}

int BrowseSupplierPriceLists(char *supplier, char *price_list)
{
    static char row[PRICE_ROW_SIZE];
    return BrowsePartnerPriceLists(supplier, price_list, FileHandle(TABLE_POLIST, 1), row, 1);
}

// The counterpart of BrowsePartnerPriceLists: the list is given and the partner is chosen. The
// start key carries the list in either layout.
int BrowsePriceListPartners(char *partner, char *price_list, int handle, char *row, int layout)
{
    g_purchase_layout = layout;
    g_list_filter = price_list;
    start_key(row, layout, nullptr, price_list);
    BrowsePriceListHeaders(handle, row, 1);
    return take_chosen(row, layout, price_list, partner);
}

// This and the three functions after it set a filter and return the one in force. The result
// points at the stored text, so a later call can change it.
const char *PriceBrowseList(const char *text)
{
    return keep_filter(g_filter_list, sizeof g_filter_list, text);
}
const char *PriceBrowseCustomer(const char *text)
{
    return keep_filter(g_filter_customer, sizeof g_filter_customer, text);
}
const char *PriceBrowseDateCheck(const char *text)
{
    return keep_filter(g_filter_date_check, sizeof g_filter_date_check, text);
}
const char *PriceBrowseDate(const char *text)
{
    return keep_filter(g_filter_date, sizeof g_filter_date, text);
}

int SpecialPriceRowFilter(const char *row)
{
    const KeyLayout &k = layout_of(g_window_purchase);
    // Header rows have no product and are left out.
    if (row[k.product] == ' ' || row[k.product] == '\0') return 0;
    // A blank filter lets rows through whatever they hold.
    if (!blank(g_filter_list) && !part_equals(row, k.list, kListWidth, g_filter_list)) return 0;
    if (!blank(g_filter_customer) && !part_equals(row, k.partner, kPartnerWidth, g_filter_customer)) return 0;
    // Validity counts only when the date check is 'Y' and the row has a sequence; a row with a
    // blank one passes whatever its dates.
    if (g_filter_date_check[0] != 'Y' || row[k.sequence] == ' ' || row[k.sequence] == '\0') return 1;
    gettime();
    const int date = datchk(g_filter_date);
    const int from = datchk(row + offsetof(OplistRow, valid_from));
    const int to = datchk(row + offsetof(OplistRow, valid_to));
    // Both ends are included: a price valid until 31 March is still listed for 31 March.
    return from <= date && date <= to;
}

const char *CustomerProductColumn(char *text, const char *row)
{
    // Emptied first, so that the early returns and a failed search leave a blank column. The
    // caller's text needs 21 characters.
    text[0] = '\0';
    // A purchase row names a supplier: it has no customer's own code.
    if (g_window_purchase) return text;
    // One handle serves the rows of a window, which saves opening the table for each of them.
    if (g_custin_handle < 0)
        AOpen(evalpath(g_window_dir.c_str(), FileName(TABLE_OPCUSTIN)), nullptr, 0, 0, &g_custin_handle, 0, 0);
    if (g_custin_handle < 0) return text;
    char key[FILE_KEY_LEN + 1];
    // The parts right-justified in their widths, as the rows were always keyed.
    OpcustinRowKey1(key, fieldtext::printed("%20.20s", part(row, kSalesKey.product, kProductWidth).c_str()).c_str(),
                    fieldtext::printed("%8.8s", part(row, kSalesKey.partner, kPartnerWidth).c_str()).c_str());
    // Kept aside because the reads are given the key buffer itself.
    const std::string wanted = key;
    OpcustinRow found;
    std::memset(&found, 0, sizeof found);
    int status = ARead(g_custin_handle, 1, key, 1, 0, &found, sizeof found);
    if (status < 0) status = ARead(g_custin_handle, 2, key, 1, 0, &found, sizeof found);
    // A successful read is not enough, as the row found may belong to another key. The 28
    // characters are the 20 of the product and the 8 of the customer, compared in one go, so the
    // two fields must stay adjacent in the row.
    if (status >= 0 && std::memcmp(found.product, wanted.data(), 28) == 0)
        fieldtext::copy(text, 21, found.cust_product, 20);
    return text;
}

int BrowseSpecialPrices(const char *directory, char *row, const char *price_list, int value_decs,
                        const char *customer, const char *date_check, const char *date,
                        const char *title, int purchase)
{
    const int file = purchase ? TABLE_POLIST : TABLE_OPLIST;
    g_window_dir = directory ? directory : "";
    // Set before the browse, because the row filter and the ninth column both depend on it.
    g_window_purchase = purchase;
    int handle = -1;
    AOpen(evalpath(g_window_dir.c_str(), FileName(file)), nullptr, 0, 0, &handle, 0, 0);
    // A blank argument leaves the filter of the previous window in force; the high character is
    // needed to clear it.
    PriceBrowseList(price_list);
    PriceBrowseCustomer(customer);
    PriceBrowseDateCheck(date_check);
    PriceBrowseDate(date);

    const KeyLayout &k = layout_of(purchase);
    BrFormat(1, fmsg("product", 0), 'S', kProductWidth, 0, row + k.product, 0);
    BrFormat(2, fmsg("customer", 0), 'S', kPartnerWidth, 0, row + k.partner, 0);
    BrFormat(3, fmsg("price", 0), 'N', 12, value_decs, row + offsetof(OplistRow, price), 0);
    BrFormat(4, fmsg("new_price", 0), 'N', 12, value_decs, row + offsetof(OplistRow, new_price), 0);
    BrFormat(5, fmsg("vat_incl", 0), 'S', 1, 0, row + offsetof(OplistRow, vat_inclusive), 0);
    BrFormat(6, fmsg("unit", 0), 'S', 7, 0, row + offsetof(OplistRow, price_unit), 0);
    BrFormat(7, fmsg("start_date", 0), 'S', 9, 0, row + offsetof(OplistRow, valid_from), 0);
    BrFormat(8, fmsg("end_date", 0), 'S', 9, 0, row + offsetof(OplistRow, valid_to), 0);
    // The row address is only a placeholder: the function set on the next line supplies the text
    // of this column.
    BrFormat(9, fmsg("cu_product", 0), 'S', 20, 0, row, 0);
    brfmtfld(9, fill_customer_product);
    BrSelrec(SpecialPriceRowFilter, nullptr);
    BrTitle(title ? title : "");
    char start[kKeyLength + 2];
    std::snprintf(start, sizeof start, "%.*s", kKeyLength, row);
    // A table that did not open shows an empty window.
    browse(9, handle, start, kKeyLength + 1, 1, row, PRICE_ROW_SIZE);
    if (handle >= 0) dbi_close(handle, 0);
    close_customer_products();
    // F9 gives -1 here, where the list windows give 1. A table that did not open gives 0 whatever
    // key was pressed.
    return handle >= 0 && *Getfnkey() == 9 ? -1 : 0;
}

double VatExclusivePrice(double price, const char *vat_inclusive, double rate, int decimals)
{
    // A null flag counts as a price without VAT.
    const bool inclusive = vat_inclusive && vat_inclusive[0] == 'Y' && rate != 0.0;
    // A price of 121.00 including 21% gives 121 * 100 / 121 = 100.00. A price that is already
    // exclusive is still rounded to the decimals asked for.
    g_last_exclusive_price = voskround(inclusive ? price * 100.0 / (100.0 + rate) : price, decimals);
    return g_last_exclusive_price;
}

}  // extern "C"

// Price calculation of one order line: special prices, discount tables and
// their breaks, restating prices between the price, line and stock units, and
// the fillers that describe a purchase-order line to the calculation.
#include "prices.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "pcunits.h"
#include "predicates.h"
#include "pricesrecs.h"
#include "syskeys.h"
#include "tables.h"

// Rows are read straight into these structs with sizeof as the length. Padding or a resized member
// would shift the fields behind it, and these checks stop the build instead.
static_assert(sizeof(SpecialPriceRec) == 120, "special-price row is 120 bytes");
static_assert(sizeof(DiscountRec) == 165, "discount row is 165 bytes");
static_assert(sizeof(HierDiscountRec) == 170, "hierarchy discount row is 170 bytes");
static_assert(sizeof(VatMatrixRec) == 56, "VAT matrix row is 56 bytes");

namespace {

using fieldtext::blank;
using fieldtext::pad;

bool same(const char *a, const char *b) { return _scomp(a, b) == 0; }

// Writes two bytes, so the field needs room for a character and its terminator. A zero character
// becomes a space, which keeps empty flags equal to blank ones.
void put_char(char *field, char c)
{
    field[0] = c ? c : ' ';
    field[1] = '\0';
}

// Zero bytes and spaces both count as empty, because a record may be cleared with memset or hold
// blank text. A double of 0.0 is all zero bytes and so does not make a record count as filled.
bool record_blank(const void *record, size_t length)
{
    const unsigned char *p = static_cast<const unsigned char *>(record);
    for (size_t i = 0; i < length; ++i)
        if (p[i] != 0 && p[i] != ' ') return false;
    return true;
}

// ---- read outcomes: a missing row is normal, anything else is reported ----

bool g_read_failed = false;
int g_read_status = NOERROR;   // the first failure of the calculation under way

enum ReadOutcome { READ_FOUND, READ_MISSING, READ_FAILED };

// The finders return 0 both for a missing row and for a failed read. The difference survives only
// in g_read_failed, which is set here through NotePriceReadFailure and which the calculation tests
// after its lookups.
ReadOutcome classify_read(int file, const char *key, int status)
{
    if (status >= 0) return READ_FOUND;
    if (status == MISSING || status == ENDFILE) return READ_MISSING;
    NotePriceReadFailure(status);
    printlog(fmsg("price_read_failed", FileName(file), key ? key : "", ErrcodeName(status), 0));
    Seterrcode(status);
    return READ_FAILED;
}

DiscountDisplayState g_display;

}  // namespace

// The second order unit serves as the price unit, with unit_operator_2 and unit_factor_3 as its
// conversion. The line factor is passed by value and the price factor by pointer.
PriceLineUnits PoLineUnits(PodetRec *line, char *stock_unit)
{
    return {stock_unit,           line->order_unit,    line->order_unit_2,
            line->unit_operator,  line->unit_factor,   line->unit_operator_2,
            &line->unit_factor_3};
}

// Within each group the order is list, net, discount. The field names do not show it: in the price
// unit the list price is price_ou_copy_3 and the net price is price_ou_copy_2. PoLinePriceValues
// and PoLineStorePrices must use the same mapping.
PriceLinePriceSet PoLinePrices(PodetRec *line)
{
    return {{&line->price_ou_copy_3, &line->price_ou_copy_2, &line->disc_pct_copy_2},
            {&line->price_ou_copy_1, &line->order_price_ou, &line->disc_pct_copy},
            {&line->price_su_copy, &line->order_price, &line->discount_pct}};
}

DiscountDisplayState *GetDiscountDisplayState(void) { return &g_display; }

// Keeps the first status only. The flag is cleared when a calculation starts, and the status needs
// no reset because the next first failure overwrites it.
void NotePriceReadFailure(int status)
{
    if (!g_read_failed) g_read_status = status;
    g_read_failed = true;
}

// ---- break rows ----

double BreakFigure(const double *figures, int i)
{
    // Copied by bytes because the figures may sit unaligned in a packed record. The index is not
    // checked and must stay below PR_BREAKS.
    double figure;
    std::memcpy(&figure, reinterpret_cast<const char *>(figures) + sizeof figure * i, sizeof figure);
    return figure;
}

// The first row with both threshold and value 0 ends the table. A row with threshold 0 and a value
// still counts, which is how a discount from the first piece is held. Thresholds 0, 10, 50, 0 with
// values 5, 7, 9, 0 give 3 rows.
int BreakRowsInUse(const double *threshold, const double *value)
{
    int rows = 0;
    while (rows < PR_BREAKS && !(BreakFigure(threshold, rows) == 0.0 && BreakFigure(value, rows) == 0.0)) ++rows;
    return rows;
}

// Returns the last row whose threshold is reached, or -1 when none is. With thresholds 0, 10 and
// 50, a quantity of 10 gives row 1 and 49 still gives row 1. If the first threshold is 10, a
// quantity of 5 gives -1. Rows are expected in rising order, since a later match replaces an
// earlier one.
int ApplicableBreakRow(const double *threshold, const double *value, double compare)
{
    const int rows = BreakRowsInUse(threshold, value);
    int applies = -1;
    for (int i = 0; i < rows; ++i)
        if (BreakFigure(threshold, i) <= compare) applies = i;
    return applies;
}

// ---- special prices ----

namespace {

bool india() { return IsLegalPaperIndia() != 0; }

// One row read through the special-price definition, with the legal-paper
// extension only when that is in use.
int read_special_row(int handle, int mode, char *key, SpecialPriceRec *rec, char *legal)
{
    // The extended read returns its status through Geterrcode rather than as a result, hence the
    // two ways of returning it.
    if (india()) {
        char ext[3] = "";
        SelectExtensions(TABLE_OPLIST, TABLE_OPLISTT);
        FileReadX(TABLE_OPLIST, 1, handle, ModeLetter(mode), 1, key, 0, rec, ext, 0,
                  sizeof *rec, 2);
        // Only two characters are copied and no terminator, so the caller's buffer must already
        // end in a zero at index 2.
        if (*Geterrcode() >= 0 && legal) std::memcpy(legal, ext, 2);
        return *Geterrcode();
    }
    return ARead(handle, mode, key, 1, 0, rec, sizeof *rec);
}

// The two files order their keys differently: purchase keys begin with the supplier, while sales
// keys take the customer last.
void special_key(char *key, int purchase, const char *list, const char *product,
                 const char *partner)
{
    if (purchase) PolistRowKey1(key, partner, list, product, "");
    else OplistRowKey1(key, list, product, "", partner);
}

}  // namespace

// Reads the undated row, whose sequence part is blank. Returns -1 when found and 0 otherwise, a
// failed read included.
int FindSpecialPrice(int purchase, const char *price_list, const char *product,
                     const char *partner, SpecialPriceRec *rec, int handle, char *legal)
{
    char key[FILE_KEY_LEN + 1];
    special_key(key, purchase, price_list, product, partner);
    std::memcpy(rec->key, key, sizeof rec->key);
    int status = read_special_row(handle, 1, key, rec, legal);
    return classify_read(purchase ? TABLE_POLIST : TABLE_OPLIST, key, status) == READ_FOUND
               ? -1
               : 0;
}

// Walks the rows of one list and product in key order and takes the first whose period holds the
// date. rec is written only on a hit, so a caller that has already found an undated price keeps it
// when no dated one applies.
int FindDatedSpecialPrice(int purchase, const char *price_list, const char *product,
                          const char *partner, SpecialPriceRec *rec, int handle, int date,
                          char *legal)
{
    const int file = purchase ? TABLE_POLIST : TABLE_OPLIST;
    char list[sizeof(OplistRow::price_list) + 1], prod[sizeof(OplistRow::product) + 1],
        part[sizeof(OplistRow::customer) + 1];
    // The comparisons below run over the full field width, so short codes must first be padded
    // with spaces.
    fieldtext::pad(list, price_list, sizeof list - 1);
    fieldtext::pad(prod, product, sizeof prod - 1);
    fieldtext::pad(part, partner, sizeof part - 1);

    char key[FILE_KEY_LEN + 1];
    // A sales search starts at the blank customer and tests the customer row by row. A purchase
    // search can start at the supplier itself.
    special_key(key, purchase, list, prod, purchase ? part : "");
    // This read only sets the position for the loop. A missing row is fine, and only a real
    // failure ends the search.
    if (classify_read(file, key, ARead(handle, 1, key, 1, 0, nullptr, 0)) == READ_FAILED) return 0;

    // The key begins the row: its pieces lie where the list's own row has them.
    static_assert(offsetof(SpecialPriceRec, key) == 0, "the key begins the row");
    const size_t list_at = purchase ? offsetof(PolistRow, price_list) : offsetof(OplistRow, price_list);
    const size_t product_at = purchase ? offsetof(PolistRow, product) : offsetof(OplistRow, product);
    const size_t sequence_at = purchase ? offsetof(PolistRow, sequence) : offsetof(OplistRow, sequence);
    SpecialPriceRec work;
    char legal_work[3] = "";
    for (;;) {
        std::memset(&work, 0, sizeof work);
        // End of file and a failed read both stop the loop; the failure has been noted by then.
        if (classify_read(file, key, read_special_row(handle, 2, key, &work, legal_work)) != READ_FOUND)
            return 0;
        // Rows come in key order, so a different list or product means that there are no further
        // candidates.
        if (std::memcmp(work.key + list_at, list, sizeof list - 1) != 0) return 0;
        if (std::memcmp(work.key + product_at, prod, sizeof prod - 1) != 0) return 0;
        if (purchase && std::memcmp(work.key + offsetof(PolistRow, supplier), part, sizeof part - 1) != 0) return 0;
        const char *sequence = work.key + sequence_at;
        // A blank sequence marks the undated row, which FindSpecialPrice handles.
        if (sequence[0] == '\0' || (sequence[0] == ' ' && sequence[1] == ' ')) continue;
        // Another customer's row is passed over rather than ending the loop, because rows for the
        // wanted customer may still follow under the same product. For purchases the supplier
        // leads the key, so there a mismatch does end it.
        if (!purchase && std::memcmp(work.key + offsetof(OplistRow, customer), part, sizeof part - 1) != 0) continue;
        const int from = datchk(work.valid_from), to = datchk(work.valid_to);
        // Both ends belong to the period: with day numbers 100 to 130, day 130 matches and 131
        // does not.
        if (from <= date && date <= to) {
            *rec = work;
            if (legal && india()) std::memcpy(legal, legal_work, 2);
            return -1;
        }
    }
}

// Looks for exactly one combination of the three codes. The fallback to less specific keys is done
// by search_discount_tables.
int ReadDiscountRecord(const char *partner_cat, const char *product_cat, const char *price_list,
                       int handle, DiscountRec *rec)
{
    char key[FILE_KEY_LEN + 1];
    // Each part has a fixed width, and a null part becomes spaces. "AB", "" and "P1" give "AB  ",
    // eight spaces and "P1 " joined by slashes.
    std::snprintf(key, sizeof key, "%-4.4s/%-8.8s/%-3.3s", partner_cat ? partner_cat : "",
                  product_cat ? product_cat : "", price_list ? price_list : "");
    int status = ARead(handle, 1, key, 1, 0, rec, sizeof *rec);
    // The file number serves only the failure message, and TABLE_PODSCNT stands in when the handle
    // cannot be matched to a file.
    const int file = HandleFile(handle) >= 0 ? HandleFile(handle) : TABLE_PODSCNT;
    return classify_read(file, key, status) == READ_FOUND ? -1 : 0;
}

// Tests for the undated row without a customer. It reads on handle 3, apart from the handle 1 that
// PriceRequestCommon puts into a request.
int IsProductOnSalesList(const char *price_list, const char *product)
{
    char key[FILE_KEY_LEN + 1];
    OplistRowKey1(key, price_list, product, "", "");
    SpecialPriceRec rec;
    int status = ARead(FileHandle(TABLE_OPLIST, 3), 1, key, 1, 0, &rec, sizeof rec);
    return classify_read(TABLE_OPLIST, key, status) == READ_FOUND ? -1 : 0;
}

int CheckPriceList(int handle, int purchase, const char *price_list, const char *partner,
                   int mandatory, int messages)
{
    static SpecialPriceRec header;
    // A blank list is acceptable unless one is mandatory. The messages argument controls only the
    // popup and leaves the result as it is.
    if (blank(price_list)) {
        if (!mandatory) return -1;
        if (messages) fpopmsg("mandatory_list");
        return 0;
    }
    char key[FILE_KEY_LEN + 1];
    // A list counts as existing when it has a row with a blank product, so the key carries no
    // product. For purchases that row is looked up under the supplier.
    if (purchase) PolistRowKey1(key, partner, price_list, "", "");
    else OplistRowKey1(key, price_list, "", "", "");
    int status = ARead(handle, 1, key, 1, 0, &header, sizeof header);
    if (classify_read(purchase ? TABLE_POLIST : TABLE_OPLIST, key, status) == READ_FOUND)
        return -1;
    if (messages) fpopmsg("list_not_on_file");
    return 0;
}

int CheckProductOnList(int purchase, const char *price_list, const char *product,
                       const char *partner, int handle, const char *date)
{
    SpecialPriceRec rec;
    char legal[3] = "";
    const int day = datchk(date);
    // Either kind of price is enough, and the record read is discarded. The message appears
    // whenever neither is found, so this is for interactive use.
    if (FindDatedSpecialPrice(purchase, price_list, product, partner, &rec, handle, day, legal) ||
        FindSpecialPrice(purchase, price_list, product, partner, &rec, handle, legal))
        return -1;
    fpopmsg("not_on_list");
    return 0;
}

int SpecialPriceExists(int purchase, const char *price_list, const char *alt_list,
                       const char *product, const char *partner, int handle, int date,
                       int partner_only)
{
    // Sales lines under DA1456 are priced through the customer hierarchy instead, so this check
    // reports nothing for them.
    if (IsDa1456Installed() && !purchase) return 0;
    SpecialPriceRec rec;
    char legal[3] = "";
    auto found = [&](const char *list, const char *who) {
        return FindSpecialPrice(purchase, list, product, who, &rec, handle, legal) ||
               FindDatedSpecialPrice(purchase, list, product, who, &rec, handle, date, legal);
    };
    // With partner_only the main list is skipped but the alternative list is still searched, first
    // without a partner and then with one. The result 4 is the same code that the calculation
    // returns for a late special price.
    if (!partner_only && found(price_list, partner)) return 4;
    if (!blank(alt_list) && (found(alt_list, "") || found(alt_list, partner))) return 4;
    return 0;
}

// ---- applying a discount ----

double ChooseBreakQuantity(PriceRequest *req, double *stock_qty, int *flags)
{
    // Returns the quantity to compare with the breaks, in the line unit, and puts the matching
    // stock quantity in stock_qty. A question arises only when a positive earlier quantity differs
    // from the current one. DISC_PREVIOUS_QTY tells the callers to keep the discount the line came
    // with instead of reading one from the table.
    const bool da0194 = IsDaSwitchOn("DA0194", 0) != 0;
    if (req->orig_qty > 0 && req->orig_qty != req->qty) {
        // The user is asked only when no key was preset and DA0194 is on. Otherwise the preset key
        // is stored as if it had been pressed, so the code below needs just one test.
        if (req->qty_key == 0 && da0194) {
            char text[32];
            openform("select_quantity");
            std::snprintf(text, sizeof text, "%-20.*f", req->qty_decs, req->qty);
            putfield("select_quantity", "current", text);
            std::snprintf(text, sizeof text, "%-20.*f", req->qty_decs, req->orig_qty);
            putfield("select_quantity", "original", text);
            allowkey(7, 9, 0);
            fkeys(FnKeyLegend("f7_original", "f9_current", nullptr), "");
            WRecordSourceLocation("GETKEY", "gen/prices", 902);
            getkey(1);
        } else {
            *Getgotkey() = req->qty_key;
        }
        double qty;
        if (*Getgotkey() == 7) {
            qty = req->orig_qty;
            *stock_qty = req->orig_qty_stock;
            // A preset key 7 with DA0194 on takes the earlier quantity but adds no flag, so the
            // discount is then read from the table for that quantity. In the other cases the old
            // discount is kept and orig_chosen stops the calculation from replacing the line's net
            // price.
            if (req->qty_key == 0 || !da0194) {
                *flags += DISC_PREVIOUS_QTY;
                req->orig_chosen = 1;
            }
        } else {
            qty = req->qty;
            *stock_qty = req->qty_stock;
        }
        allowkey(0);
        closform("select_quantity");
        return qty;
    }
    // A negative earlier quantity selects that quantity without asking: -5 is compared as 5, and
    // the line keeps its discount.
    if (req->orig_qty < 0) {
        *stock_qty = req->orig_qty_stock;
        *flags += DISC_PREVIOUS_QTY;
        return -req->orig_qty;
    }
    *stock_qty = req->qty_stock;
    // This point is reached with a positive orig_qty only when it equals qty. Repricing an
    // unchanged quantity therefore keeps the existing discount.
    if (req->orig_qty > 0 && req->reprice) *flags += DISC_PREVIOUS_QTY;
    return req->qty;
}

namespace {

int unit_use(const PriceRequest *req) { return req->purchase ? 2 : 1; }
bool service_line(const PriceRequest *req) { return req->line_type && req->line_type[0] == 'S'; }

// Service lines and lines without a stock record use two spaces and the product code. Other lines
// use the leading text of the stock record, up to stock_chars characters. The longest result is 31
// characters, which fits the 40-byte buffers of the callers.
void product_key(const PriceRequest *req, char *key, int stock_chars)
{
    if (service_line(req) || !req->stock_rec)
        std::snprintf(key, 40, "  %.20s", req->product ? req->product : "");
    else
        std::snprintf(key, 40, "%.*s", stock_chars, reinterpret_cast<const char *>(req->stock_rec));
}

// The breaks are compared with a quantity in the discount unit: the stock
// quantity, the break quantity, or the break quantity converted from the line
// unit. 0 when no conversion exists.
int comparison_quantity(PriceRequest *req, const char *disc_unit, bool unit_in_play,
                        const char *key, int conv_use, int conv_flags, double break_qty,
                        double stock_qty, double *factor, char *oper, int *flags,
                        double *compare)
{
    // Exactly one DISC_BY flag is added on each successful path. Adding works as setting a bit
    // because flags starts at 0 and a calculation evaluates at most one discount record.
    if (!unit_in_play) {
        *compare = stock_qty;
        *flags += DISC_BY_STOCK_QTY;
        return 1;
    }
    if (same(disc_unit, req->line_unit)) {
        *compare = break_qty;
        *flags += DISC_BY_UNIT_QTY;
        return 1;
    }
    // The discount unit comes from a const record, so the conversion gets a padded copy.
    char from[8];
    pad(from, disc_unit, 6);
    if (!ConvertUnitQty(key, from, req->line_unit, req->line_unit, factor, oper,
                        *req->price_unit_factor, req->price_unit_op, req->stock_rec, conv_use,
                        conv_flags))
        return 0;
    char places_text[2];
    const int places = UnitDecimalPlaces(req->multi_units, disc_unit, places_text, "", req->qty_decs);
    *compare = ConvertUnitDivide(break_qty, places, *factor, oper);
    *flags += DISC_BY_UNIT_QTY;
    return 1;
}

double percent_net(double list, double percent, int decimals)
{
    // The percentage is added, so a reduction is a negative figure: 200.00 with -10 gives 180.00.
    // The change is rounded, not the sum.
    return list + voskround(list * percent / 100.0, decimals);
}

}  // namespace

// Turns a table row into a net price per price unit. The list prices in the price and line units
// must already be set. Returns 0 only when the discount unit cannot be converted, and the
// calculation then fails. If no break is reached, the net price equals the list price, unless a
// type '1' line keeps its earlier percentage.
int ApplyDiscountRecord(PriceRequest *req, const DiscountRec *rec, double *discount, double *net,
                        double *factor, char *oper, int *flags, double entry_discount)
{
    double stock_qty = 0;
    const double break_qty = ChooseBreakQuantity(req, &stock_qty, flags);
    *factor = 1.0;
    std::strcpy(oper, "*");
    const char type = rec->disc_type[0];
    double compare = 0;
    if (type == '5') {
        // Type '5' breaks are reached by order value: 8 pieces at a line-unit list price of 12.50
        // compare as 100, so a threshold of 100 applies.
        compare = *req->list_lu * break_qty;
        *flags += DISC_BY_VALUE;
    } else {
        // The discount unit matters only when units may differ and it is not the stock unit. In
        // the other cases the stock quantity is compared directly.
        const bool in_play = req->multi_units && !blank(rec->disc_unit) &&
                             !same(rec->disc_unit, req->stock_unit);
        char key[40];
        product_key(req, key, 31);
        if (!comparison_quantity(req, rec->disc_unit, in_play, key, unit_use(req),
                                 service_line(req) ? 1 : 2, break_qty, stock_qty, factor, oper,
                                 flags, &compare))
            return 0;
    }
    const PriceBreaks breaks = DiscountBreaks(rec);
    const int row = ApplicableBreakRow(breaks.threshold, breaks.value, compare);
    const double list = *req->list_pu;
    // Amounts and special prices are per discount unit; rebase them into the
    // price unit through the line unit.
    double pair_factor = *factor;
    char pair_op[2] = {oper[0], '\0'};
    // When the stock quantity was compared, no conversion to a discount unit was worked out. The
    // amounts are then per stock unit, and the line's own factor with its operator inverted leads
    // to the line unit.
    if (*flags & DISC_BY_STOCK_QTY) {
        pair_factor = req->line_unit_factor;
        put_char(pair_op, req->line_unit_op ? req->line_unit_op[0] : '*');
        InvertUnitOperator(pair_op);
    }
    switch (type) {
    case '1': {
        // An earlier quantity keeps the percentage that the line had on entry, whatever row the
        // table would give.
        const double d = (*flags & DISC_PREVIOUS_QTY) ? entry_discount : row >= 0 ? breaks.value[row] : 0.0;
        *discount = d;
        *net = percent_net(list, d, req->value_decs);
        break;
    }
    case '2': {
        // The amount is added to the list price, so a reduction is stored as a negative figure. A
        // list price of 50.00 and a rebased amount of -3.00 give 47.00.
        const double amount = row < 0 ? 0.0
                                      : RebaseByUnitFactors(breaks.value[row], req->value_decs, pair_factor,
                                                            pair_op, *req->price_unit_factor,
                                                            req->price_unit_op);
        *net = list + amount;
        put_char(req->disc_kind, 'Y');
        break;
    }
    case '3':
        // Type '3' replaces the price altogether. The VAT flag is taken from the discount row only
        // when its price is used, since it describes that price.
        if (row < 0) {
            *net = list;
        } else {
            *net = RebaseByUnitFactors(breaks.value[row], req->value_decs, pair_factor, pair_op,
                                       *req->price_unit_factor, req->price_unit_op);
            put_char(req->vat_inclusive, rec->vat_inclusive[0]);
        }
        break;
    case '5': {
        // With a quantity of 0 the net price stays at the list price even if a row applies.
        const double d = row >= 0 ? breaks.value[row] : 0.0;
        *discount = d;
        *net = list + (break_qty == 0 ? 0.0 : voskround(list * d / 100.0, req->value_decs));
        put_char(req->disc_kind, ' ');
        break;
    }
    default:
        break;
    }
    return 1;
}

int ApplyHierarchyDiscount(PriceRequest *req, const HierDiscountRec *rec, double *discount,
                           double *net, double *factor, char *oper, int *flags,
                           double entry_discount)
{
    double stock_qty = 0;
    const double break_qty = ChooseBreakQuantity(req, &stock_qty, flags);
    *factor = 1.0;
    std::strcpy(oper, "*");
    // Here only type 'P' counts as a product line, whereas ApplyDiscountRecord singles out 'S'.
    // Any other type uses the plain product key and the conversion flag for non-stock lines.
    const bool product_line = req->line_type && req->line_type[0] == 'P';
    const bool in_play = req->multi_units && !blank(rec->disc_unit) &&
                         !same(rec->disc_unit, req->stock_unit);
    char key[40];
    if (product_line && req->stock_rec)
        std::snprintf(key, sizeof key, "%.31s", reinterpret_cast<const char *>(req->stock_rec));
    else
        std::snprintf(key, sizeof key, "  %.20s", req->product ? req->product : "");
    double compare = 0;
    // The conversion use is fixed at 1, the sales value of unit_use, because hierarchy discounts
    // are searched for sales lines only.
    if (!comparison_quantity(req, rec->disc_unit, in_play, key, 1, product_line ? 2 : 1, break_qty,
                             stock_qty, factor, oper, flags, &compare))
        return 0;
    const PriceBreaks breaks = HierDiscountBreaks(rec);
    const int row = ApplicableBreakRow(breaks.threshold, breaks.value, compare);
    // Hierarchy rows hold percentages only, so the result needs no rebasing between units.
    const double d = (*flags & DISC_PREVIOUS_QTY) ? entry_discount : row >= 0 ? breaks.value[row] : 0.0;
    *discount = d;
    *net = percent_net(*req->list_pu, d, req->value_decs);
    return 1;
}

void RecordDiscountDisplay(const DiscountRec *rec, int flags, double factor, const char *oper,
                           int qty_decs, int value_decs)
{
    DiscountDisplayState &s = g_display;
    const char type = rec->disc_type[0];
    // These types have no breaks to show. The early return leaves the other display fields from an
    // earlier line in place, so rows_in_use must be checked before they are read.
    if (type == '4' || type == '6' || type == '7') {
        s.disc_type = ' ';
        s.rows_in_use = 0;
        return;
    }
    s.disc_type = type;
    s.flags = flags;
    s.qty_decs = qty_decs;
    s.disc_factor = factor;
    put_char(s.disc_op, oper ? oper[0] : '*');
    const char *heading = type == '2' ? "disc_value" : type == '3' ? "disc_sp_price" : "disc_percentage";
    const PriceBreaks breaks = DiscountBreaks(rec);
    FillDiscountDisplayRows(&s, type, breaks.threshold, breaks.value, type == '3', value_decs, rec->disc_unit, heading,
                            type == '5' ? "disc_value_brk" : "disc_quantity_brk");
}

// ---- restating prices between the three bases ----

void RestatePriceBases(const char *price_unit, const char *stock_unit, double *list_su,
                       double *net_su, double *disc_su, double list_pu, double net_pu,
                       double disc_pu, double *list_lu, double *net_lu, double *disc_lu,
                       int decimals, double line_factor, const char *line_op,
                       double price_factor, const char *price_op, const char *disc_kind)
{
    // A percentage is the same in every unit: 10% per box is 10% per piece. A discount amount,
    // marked by 'Y', has to be converted like a price.
    const bool amount = disc_kind && disc_kind[0] == 'Y';
    // A factor of 0 means that no conversion is set and is treated as 1, so the figures are copied
    // and nothing is divided by 0.
    if (price_factor == 0.0 || price_factor == 1.0) {
        *list_lu = list_pu;
        *net_lu = net_pu;
        *disc_lu = disc_pu;
    } else {
        *list_lu = ConvertUnitDivide(list_pu, decimals, price_factor, price_op);
        *net_lu = ConvertUnitDivide(net_pu, decimals, price_factor, price_op);
        *disc_lu = (*net_lu != 0.0 && *list_lu != *net_lu && amount)
                       ? ConvertUnitDivide(disc_pu, decimals, price_factor, price_op)
                       : disc_pu;
    }
    // If the price is already per stock unit, its figures are copied instead of passing through
    // the line unit, where rounding could change them. Otherwise the stock figures are derived
    // from the line-unit ones, which must therefore be worked out first.
    if (blank(price_unit) || blank(stock_unit) || same(price_unit, stock_unit)) {
        *list_su = list_pu;
        *net_su = net_pu;
        *disc_su = disc_pu;
    } else {
        *list_su = FromStockUnit(*list_lu, decimals, line_factor, line_op);
        *net_su = FromStockUnit(*net_lu, decimals, line_factor, line_op);
        *disc_su = (*net_su != 0.0 && *list_su != *net_su && amount)
                       ? FromStockUnit(*disc_lu, decimals, line_factor, line_op)
                       : *disc_lu;
    }
}

// Copies the breaks out of the packed row, so that callers can index them as ordinary arrays.
PriceBreaks DiscountBreaks(const DiscountRec *rec)
{
    PriceBreaks b;
    std::memcpy(b.threshold, rec->threshold, sizeof b.threshold);
    std::memcpy(b.value, rec->value, sizeof b.value);
    return b;
}

PriceBreaks HierDiscountBreaks(const HierDiscountRec *rec)
{
    PriceBreaks b;
    std::memcpy(b.threshold, rec->threshold, sizeof b.threshold);
    std::memcpy(b.value, rec->percent, sizeof b.value);
    return b;
}

// Gives a values struct the pointer form that RestateLinePrices copies through. The pointers are
// good only while v exists.
PriceLinePriceSet PriceLinePointAt(PriceLineValues *v)
{
    return {{&v->price_unit.list, &v->price_unit.net, &v->price_unit.disc},
            {&v->line_unit.list, &v->line_unit.net, &v->line_unit.disc},
            {&v->stock_unit.list, &v->stock_unit.net, &v->stock_unit.disc}};
}

void RestateLineValues(const char *stock_unit, const char *price_unit, PriceLineValues *prices,
                       double line_factor, const char *line_op, double price_factor,
                       const char *price_op, const char *disc_kind, int decimals)
{
    // The price-unit figures are the source and stay as they are. Only the line-unit and
    // stock-unit groups are written, through the references below.
    const PriceLineAmounts pu = prices->price_unit;
    PriceLineAmounts &lu = prices->line_unit, &su = prices->stock_unit;
    RestatePriceBases(price_unit, stock_unit, &su.list, &su.net, &su.disc, pu.list, pu.net, pu.disc,
                      &lu.list, &lu.net, &lu.disc, decimals, line_factor, line_op, price_factor, price_op,
                      disc_kind);
}

// The caller's pointers may lie in packed records: read and written by copy.
void RestateLinePrices(const char *stock_unit, PriceLineUnits units, PriceLinePriceSet prices,
                       const char *disc_kind, int decimals)
{
    // Works on a local, aligned copy. The two pointer tables must list the nine fields in the same
    // order, as figure i is copied in by index and later copied back by the same index.
    PriceLineValues v;
    PriceLinePriceSet aligned = PriceLinePointAt(&v);
    double *const from[] = {prices.price_unit.list, prices.price_unit.net, prices.price_unit.disc,
                            prices.line_unit.list,  prices.line_unit.net,  prices.line_unit.disc,
                            prices.stock_unit.list, prices.stock_unit.net, prices.stock_unit.disc};
    double *const to[] = {aligned.price_unit.list, aligned.price_unit.net, aligned.price_unit.disc,
                          aligned.line_unit.list,  aligned.line_unit.net,  aligned.line_unit.disc,
                          aligned.stock_unit.list, aligned.stock_unit.net, aligned.stock_unit.disc};
    for (size_t i = 0; i < sizeof from / sizeof from[0]; ++i) std::memcpy(to[i], from[i], sizeof(double));
    double price_factor;
    std::memcpy(&price_factor, units.price_unit_factor, sizeof price_factor);
    RestateLineValues(stock_unit, units.price_unit, &v, units.line_unit_factor, units.line_unit_op, price_factor,
                      units.price_unit_op, disc_kind, decimals);
    // All nine figures go back, including the unchanged price-unit ones. None of the nine pointers
    // may be null.
    for (size_t i = 0; i < sizeof from / sizeof from[0]; ++i) std::memcpy(from[i], to[i], sizeof(double));
}

PriceLineValues PoLinePriceValues(const PodetRec *line)
{
    return {{line->price_ou_copy_3, line->price_ou_copy_2, line->disc_pct_copy_2},
            {line->price_ou_copy_1, line->order_price_ou, line->disc_pct_copy},
            {line->price_su_copy, line->order_price, line->discount_pct}};
}

void PoLineStorePrices(PodetRec *line, const PriceLineValues *v)
{
    line->price_ou_copy_3 = v->price_unit.list;
    line->price_ou_copy_2 = v->price_unit.net;
    line->disc_pct_copy_2 = v->price_unit.disc;
    line->price_ou_copy_1 = v->line_unit.list;
    line->order_price_ou = v->line_unit.net;
    line->disc_pct_copy = v->line_unit.disc;
    line->price_su_copy = v->stock_unit.list;
    line->order_price = v->stock_unit.net;
    line->discount_pct = v->stock_unit.disc;
}

// Purchase counterpart of RestateSalesLinePrices: the figures are copied out, recalculated from
// the price unit and stored again. flag_1 acts as the discount kind and decides whether the
// discount is converted as an amount.
void RestatePoLinePrices(PodetRec *line, const char *stock_unit, int decimals)
{
    PriceLineValues v = PoLinePriceValues(line);
    RestateLineValues(stock_unit, line->order_unit_2, &v, line->unit_factor, line->unit_operator,
                      line->unit_factor_3, line->unit_operator_2, line->flag_1, decimals);
    PoLineStorePrices(line, &v);
}

void StockCostByType(const char *cost_type, const char *fallback_type, double *cost,
                     const StockRec *stock)
{
    auto by_letter = [stock](char letter) {
        if (letter == 'S') return stock->standard_cost;
        if (letter == 'C' || letter == 'L') return stock->current_cost;
        return stock->average_cost;
    };
    const char first = cost_type ? cost_type[0] : '\0';
    // The fallback is tried only when the first letter is not S, C or L and the average cost is 0.
    // A standard or current cost of 0 is returned as it stands. With first letter 'A', an average
    // of 0 and fallback 'S', the standard cost is given.
    double value = by_letter(first);
    if (first != 'S' && first != 'C' && first != 'L' && value == 0.0)
        value = by_letter(fallback_type ? fallback_type[0] : '\0');
    *cost = value;
}

// ---- the calculation ----

namespace {

// Everything of the caller's line that the calculation may write, so that a
// failed calculation leaves the line as it came.
struct LineSnapshot {
    // Net, list, discount for the price, line and stock units in turn. take_snapshot and
    // restore_snapshot both rely on this order.
    double prices[9];
    char price_unit[7];
    char price_op[2];
    double price_factor;
    char line_op[2];
    double line_factor;
    char disc_kind[2];
    char vat_inclusive[2];
    char legal[3];
};

// Copies the full width with the terminator, so each non-null text in a request must have at least
// that much room. A null text is skipped on saving and again on restoring.
void copy_if(char *to, const char *from, size_t n)
{
    if (to && from) std::memcpy(to, from, n);
}

// The request's amounts are mostly fields of packed records, at any alignment.
double amount_at(const double *field)
{
    double v = 0.0;
    if (field) std::memcpy(&v, field, sizeof v);
    return v;
}

void set_amount(double *field, double v)
{
    if (field) std::memcpy(field, &v, sizeof v);
}

void take_snapshot(const PriceRequest *req, LineSnapshot *s)
{
    double *const fields[9] = {req->net_pu, req->list_pu, req->disc_pu, req->net_lu, req->list_lu,
                               req->disc_lu, req->net_su, req->list_su, req->disc_su};
    for (int i = 0; i < 9; ++i) s->prices[i] = amount_at(fields[i]);
    copy_if(s->price_unit, req->price_unit, sizeof s->price_unit);
    copy_if(s->price_op, req->price_unit_op, sizeof s->price_op);
    s->price_factor = amount_at(req->price_unit_factor);
    copy_if(s->line_op, req->line_unit_op, sizeof s->line_op);
    // The line factor is held in the request itself, not behind a pointer, so it is saved and
    // restored directly.
    s->line_factor = req->line_unit_factor;
    copy_if(s->disc_kind, req->disc_kind, sizeof s->disc_kind);
    copy_if(s->vat_inclusive, req->vat_inclusive, sizeof s->vat_inclusive);
    copy_if(s->legal, req->legal_ext, sizeof s->legal);
}

void restore_snapshot(PriceRequest *req, const LineSnapshot *s)
{
    double *const fields[9] = {req->net_pu, req->list_pu, req->disc_pu, req->net_lu, req->list_lu,
                               req->disc_lu, req->net_su, req->list_su, req->disc_su};
    for (int i = 0; i < 9; ++i) set_amount(fields[i], s->prices[i]);
    copy_if(req->price_unit, s->price_unit, sizeof s->price_unit);
    copy_if(req->price_unit_op, s->price_op, sizeof s->price_op);
    set_amount(req->price_unit_factor, s->price_factor);
    copy_if(req->line_unit_op, s->line_op, sizeof s->line_op);
    req->line_unit_factor = s->line_factor;
    copy_if(req->disc_kind, s->disc_kind, sizeof s->disc_kind);
    copy_if(req->vat_inclusive, s->vat_inclusive, sizeof s->vat_inclusive);
    copy_if(req->legal_ext, s->legal, sizeof s->legal);
}

// Working state of one calculation, passed from step to step. It starts zeroed, and blank records
// are how later steps recognise that a lookup found nothing. Prices are collected in net and
// discount and reach the line only after the lookups have succeeded.
struct Calc {
    PriceRequest *req;
    bool hierarchy;
    bool service;
    char key[40];            // product key of the unit conversions
    double net;              // working net price
    double entry_net;
    // The discount per stock unit as the line came in, used again when an earlier quantity keeps
    // its terms.
    double entry_discount;
    double discount;
    double factor;
    char oper[2];
    double customer_pct;
    // 0 when no special price was found, 2 for one that discounts may still change, and 4 for one
    // that replaces any discount. A failure is returned as -1 without being stored here.
    int result;
    int flags;
    // True when a discount row was taken or a customer percentage other than 0 was used. A late
    // special price clears it again.
    bool applied;
    char saved_kind;
    char saved_vat;
    // The unit in which the list price is expressed when restate begins.
    char previous_unit[8];
    // The list of the latest special price found, for the trace.
    char list_used[4];
    SpecialPriceRec special;
    DiscountRec disc;
    HierDiscountRec hier;
    char legal[3];
};

// Undated then dated; each find replaces the record, so a dated price wins.
bool lookup_special(Calc &c, const char *list, const char *partner)
{
    // Both searches always run. The dated one leaves the record alone if it finds nothing, so an
    // undated price stays in place.
    PriceRequest *r = c.req;
    bool found = false;
    if (FindSpecialPrice(r->purchase, list, r->product, partner, &c.special, r->list_handle, c.legal))
        found = true;
    if (FindDatedSpecialPrice(r->purchase, list, r->product, partner, &c.special, r->list_handle,
                              r->price_date, c.legal))
        found = true;
    if (found) std::snprintf(c.list_used, sizeof c.list_used, "%.3s", list ? list : "");
    return found;
}

void take_special(Calc &c, bool unit_defaults_to_stock)
{
    PriceRequest *r = c.req;
    put_char(r->vat_inclusive, c.special.vat_inclusive[0]);
    // An early price without a unit is taken as per stock unit at once. For a late one the unit is
    // left blank, and restate fills in the stock unit.
    if (!blank(c.special.price_unit) || !unit_defaults_to_stock)
        pad(r->price_unit, c.special.price_unit, 6);
    else
        pad(r->price_unit, r->stock_unit, 6);
    if (r->legal_ext && IsLegalPaperIndia() && !blank(c.legal))
        std::snprintf(r->legal_ext, 3, "%.2s", c.legal);
}

// Looks up the factor and operator for the price unit and stores them in the request. Any step
// that changes the price unit has to call this before prices are converted.
bool convert_price_pair(Calc &c)
{
    PriceRequest *r = c.req;
    return ConvertUnitQty(c.key, r->price_unit, r->stock_unit, r->line_unit, r->price_unit_factor,
                          r->price_unit_op, r->line_unit_factor, r->line_unit_op, r->stock_rec,
                          unit_use(r), c.service ? 1 : 2) != 0;
}

void early_special_price(Calc &c)
{
    PriceRequest *r = c.req;
    // The hierarchy search finds price, discount rows and customer percentage in one call. The
    // discounts step therefore reads no table for such lines.
    if (c.hierarchy) {
        double price = 0;
        const char *const lists[4] = {r->price_list, r->alt_list, r->list3, r->list4};
        const char *const categories[4] = {r->partner_cat, r->cat2, r->cat3, r->cat4};
        FindHierarchyPriceAndDiscount(r->partner, r->product, c.service, r->product_cat, lists,
                                      categories, &c.hier, &c.disc, &price, &c.customer_pct,
                                      c.entry_net, &c.special, c.legal, nullptr);
        *r->list_pu = price;
        // A zero price can be genuine, so the record itself shows whether a special price was
        // found.
        if (!record_blank(&c.special, sizeof c.special)) c.result = 2;
    } else {
        // For an ordinary sales line only the price without a customer is taken here. The
        // customer's own price waits for late_special_price, because it must override discounts
        // instead of being a base for them.
        if (!r->partner_only && lookup_special(c, r->price_list, "")) c.result = 2;
        // Purchases and partner-only requests look for the partner's row now. It comes second, so
        // it replaces a general price found just before.
        if ((r->partner_only || r->purchase) && lookup_special(c, r->price_list, r->partner))
            c.result = 2;
    }
    if (c.result == 2) {
        *r->list_pu = c.special.price;
        c.net = c.special.price;
        take_special(c, true);
    }
}

bool list_prices_in_all_bases(Calc &c)
{
    PriceRequest *r = c.req;
    // The line-unit list price must be ready before the discounts, since value breaks multiply it
    // by the quantity.
    if (r->multi_units) {
        if (!convert_price_pair(c)) return false;
        *r->list_lu = ConvertUnitDivide(*r->list_pu, r->value_decs, *r->price_unit_factor,
                                        r->price_unit_op);
        *r->list_su = FromStockUnit(*r->list_lu, r->value_decs, r->line_unit_factor, r->line_unit_op);
    } else {
        // Without multiple units all three bases are the same, so the units are aligned and the
        // factors set to 1.
        pad(r->price_unit, r->stock_unit, 6);
        *r->price_unit_factor = 1.0;
        put_char(r->price_unit_op, '*');
        r->line_unit_factor = 1.0;
        if (r->line_unit_op) put_char(r->line_unit_op, '*');
        *r->list_lu = *r->list_pu;
        *r->list_su = *r->list_pu;
    }
    return true;
}

bool apply_discount(Calc &c)
{
    PriceRequest *r = c.req;
    const char type = c.disc.disc_type[0];
    // A repriced type '4' line keeps the stock-unit discount and net price it came with. Neither
    // has been overwritten yet, because restate runs later.
    if (type == '4' && r->reprice == 1 && r->orig_qty > 0) {
        c.discount = *r->disc_su;
        c.net = *r->net_su;
        put_char(r->disc_kind, c.saved_kind);
    }
    // These types have no breaks to evaluate. The row still ends the search and counts as applied,
    // and c.net stays as set so far.
    if (type == '4' || type == '6' || type == '7') return true;
    return ApplyDiscountRecord(r, &c.disc, &c.discount, &c.net, &c.factor, c.oper, &c.flags,
                               c.entry_discount) != 0;
}

bool discount_applies(Calc &c, const char *list_part)
{
    PriceRequest *r = c.req;
    // A row that names no price list always applies. One that does can be subject to a check that
    // the product really is on that list.
    if (blank(list_part)) return true;
    // For purchases an early special price, result 2, is the proof that the product is on the
    // list. Sales lines need a separate read instead.
    if (r->purchase) return !IsSysKeyYes("POCHECKPRC", "00") || c.result == 2;
    return !IsSysKeyYes("OPCHECKPRC", "00") || IsProductOnSalesList(list_part, r->check_product);
}

bool search_discount_tables(Calc &c)
{
    PriceRequest *r = c.req;
    const char *cat = r->partner_cat, *pcat = r->product_cat, *list = r->price_list;
    // From the most specific combination to the least, with the partner category ranking above the
    // product category. The first row that applies ends the search and rows are never combined.
    // There is no key with all three parts blank.
    const char *keys[7][3] = {{cat, pcat, list}, {cat, pcat, ""}, {cat, "", list}, {cat, "", ""},
                              {"", pcat, list},  {"", pcat, ""},  {"", "", list}};
    for (auto &k : keys) {
        if (!ReadDiscountRecord(k[0], k[1], k[2], r->disc_handle, &c.disc)) {
            // Not found and failed look alike in the return value, so the flag decides between
            // trying the next key and giving up.
            if (g_read_failed) return false;
            continue;
        }
        if (!discount_applies(c, k[2])) {
            if (g_read_failed) return false;
            continue;
        }
        c.applied = true;
        return apply_discount(c);
    }
    // A row that was read but rejected would otherwise stay in c.disc and reach the trace.
    std::memset(&c.disc, 0, sizeof c.disc);
    return true;
}

bool discounts(Calc &c)
{
    PriceRequest *r = c.req;
    if (!c.hierarchy) {
        // Without a positive quantity there is nothing to compare with the breaks. Sales lines
        // also skip the tables when DA0514 is installed.
        if (r->qty > 0 && (r->purchase || !IsDa0514Installed())) return search_discount_tables(c);
        return true;
    }
    // A hierarchy row takes precedence over an ordinary discount row, and the customer's
    // percentage is used only if both are missing.
    const bool hier_blank = record_blank(&c.hier, sizeof c.hier);
    if (!hier_blank || !record_blank(&c.disc, sizeof c.disc)) {
        c.applied = true;
        if (hier_blank) return apply_discount(c);
        return ApplyHierarchyDiscount(r, &c.hier, &c.discount, &c.net, &c.factor, c.oper, &c.flags,
                                      c.entry_discount) != 0;
    }
    c.factor = 1.0;
    std::strcpy(c.oper, "*");
    c.flags += DISC_BY_STOCK_QTY;
    c.discount = c.customer_pct;
    c.applied = c.customer_pct != 0.0;
    // A list price of 50.00 with a percentage of -4 gives 48.00. With 0 the net price equals the
    // list price and applied stays false.
    c.net = voskround(*r->list_pu + *r->list_pu * c.customer_pct / 100.0, r->value_decs);
    return true;
}

void late_special_price(Calc &c)
{
    PriceRequest *r = c.req;
    bool found = false;
    // Only sales lines come here for the customer's price on the main list; purchases have had
    // theirs in early_special_price.
    if (!r->partner_only && !r->purchase && lookup_special(c, r->price_list, r->partner)) found = true;
    // Each hit replaces the one before, so the partner's price on the alternative list wins over
    // everything found earlier.
    if (!blank(r->alt_list)) {
        if (lookup_special(c, r->alt_list, "")) found = true;
        if (lookup_special(c, r->alt_list, r->partner)) found = true;
    }
    if (!found) return;
    c.result = 4;
    // If the user chose to keep the earlier quantity's terms, the line keeps its net price as
    // well, although the result still reports 4.
    if (r->orig_chosen && r->reprice && (c.flags == 0 || (c.flags & DISC_PREVIOUS_QTY))) {
        c.net = c.entry_net;
    } else {
        c.net = c.special.price;
        put_char(r->disc_kind, ' ');
        take_special(c, false);
    }
    // A late special price is final. A general price of 100 with -10% gives 90 and result 2. If
    // the customer also has a row at 80, the line gets 80, no discount and result 4.
    c.discount = 0;
    c.applied = false;
}

bool restate(Calc &c)
{
    PriceRequest *r = c.req;
    // With a single unit the price, line and stock figures are the same, so they are copied and no
    // conversion is looked up.
    if (!r->multi_units) {
        pad(r->price_unit, r->line_unit, 6);
        *r->price_unit_factor = 1.0;
        put_char(r->price_unit_op, '*');
        *r->list_lu = *r->list_su = *r->list_pu;
        *r->net_lu = *r->net_su = *r->net_pu;
        *r->disc_lu = *r->disc_su = *r->disc_pu;
        return true;
    }
    if (blank(r->price_unit)) pad(r->price_unit, r->stock_unit, 6);
    if (!convert_price_pair(c)) return false;
    // A late special price can bring a new price unit. The net price is already in that unit while
    // the list price is still per previous_unit, so the list price alone is converted. Which
    // conversion is needed depends on whether the old unit was the stock unit, the line unit or a
    // third one.
    if (!same(r->price_unit, c.previous_unit)) {
        if (same(c.previous_unit, r->stock_unit)) {
            *r->list_pu = MultiplyByUnitFactors(*r->list_pu, r->value_decs, r->line_unit_factor,
                                                r->line_unit_op, *r->price_unit_factor,
                                                r->price_unit_op);
        } else if (same(c.previous_unit, r->line_unit)) {
            *r->list_pu = ConvertUnitMultiply(*r->list_pu, r->value_decs, *r->price_unit_factor,
                                              r->price_unit_op);
        } else {
            // The factor for the third unit goes into locals, because the request's price factor
            // was only just looked up and is still needed below.
            double f = 1.0;
            char o[2] = "*";
            char from[8];
            pad(from, r->price_unit, 6);
            if (!ConvertUnitQty(c.key, from, r->stock_unit, c.previous_unit, &f, o,
                                r->line_unit_factor, r->line_unit_op, r->stock_rec, unit_use(r),
                                c.service ? 1 : 2))
                return false;
            *r->list_pu = ConvertUnitMultiply(*r->list_pu, r->value_decs, f, o);
        }
    }
    RestatePriceBases(r->price_unit, r->stock_unit, r->list_su, r->net_su, r->disc_su, *r->list_pu,
                      *r->net_pu, *r->disc_pu, r->list_lu, r->net_lu, r->disc_lu, r->value_decs,
                      r->line_unit_factor, r->line_unit_op, *r->price_unit_factor, r->price_unit_op,
                      r->disc_kind);
    // Moves the price to the line unit unless the caller wants its own price unit kept. It has to
    // follow RestatePriceBases, which needs the old factor and supplies the line-unit figures
    // copied here.
    if (!r->keep_price_unit) {
        pad(r->price_unit, r->line_unit, 6);
        *r->price_unit_factor = 1.0;
        put_char(r->price_unit_op, '*');
        *r->disc_pu = *r->disc_lu;
        *r->net_pu = *r->net_lu;
        *r->list_pu = *r->list_lu;
    }
    return true;
}

// A partner whose customer record is held at a location is not charged:
// every price of the line comes back 0, on purchase lines as on sales lines.
void location_customer_rule(Calc &c)
{
    PriceRequest *r = c.req;
    if (!IsDa0432Installed()) return;
    CustomerPricing customer;
    if (ReadCustomerPricing(r->partner, &customer) && !blank(customer.location)) {
        double *const fields[9] = {r->net_pu, r->list_pu, r->disc_pu, r->net_lu, r->list_lu,
                                   r->disc_lu, r->net_su, r->list_su, r->disc_su};
        for (double *f : fields) *f = 0.0;
    }
}

// The common way out for a failed calculation: the line gets back its saved values and the caller
// gets -1. No special price result is negative, so the two cannot be confused.
int failed(PriceRequest *req, const LineSnapshot &snapshot)
{
    restore_snapshot(req, &snapshot);
    // Later reads may have overwritten the status word; the caller sees why.
    if (g_read_failed) Seterrcode(g_read_status);
    return -1;
}

int calculate(int trace, const char *order_ref, int line_no, double free_qty, PriceRequest *req,
              const char *trace_tag)
{
    LineSnapshot snapshot;
    // Taken before anything is changed, since the steps below write into the request as they go.
    take_snapshot(req, &snapshot);
    g_read_failed = false;

    Calc c{};
    c.req = req;
    c.hierarchy = IsDa1456Installed() && !req->purchase;
    c.service = service_line(req);
    c.net = c.entry_net = *req->net_pu;
    c.entry_discount = *req->disc_su;
    std::strcpy(c.oper, " ");
    c.saved_kind = req->disc_kind[0];
    // Cleared so that an old 'Y' does not mark a new percentage as an amount. The saved kind is
    // put back below when no new discount is stored.
    put_char(req->disc_kind, ' ');
    c.saved_vat = req->vat_inclusive[0];
    product_key(req, c.key, 22);
    if (blank(req->price_unit)) pad(req->price_unit, req->stock_unit, 6);
    pad(c.previous_unit, req->price_unit, 6);

    // Skipped when the caller switched the lookup off, or when a repriced line keeps its earlier
    // terms. The list price on the line is then used as it stands.
    if (!(req->lookup == 0 || (req->reprice && req->orig_chosen))) {
        early_special_price(c);
        if (g_read_failed) return failed(req, snapshot);
        if (blank(req->price_unit)) pad(req->price_unit, req->stock_unit, 6);
        // Recorded again because a special price may have brought its own unit.
        pad(c.previous_unit, req->price_unit, 6);
        if (!list_prices_in_all_bases(c)) return failed(req, snapshot);
    }

    if (!discounts(c) || g_read_failed) return failed(req, snapshot);

    // Runs after the discounts so that it can override them. Hierarchy lines have had their whole
    // search already.
    if (!c.hierarchy && (req->lookup || req->reprice)) {
        late_special_price(c);
        if (g_read_failed) return failed(req, snapshot);
    }

    // orig_chosen is tested only now because ChooseBreakQuantity may have set it during the
    // discount step. In that case the line keeps its own net price, discount and discount kind.
    if ((c.applied || c.result == 4) && !req->orig_chosen)
        *req->disc_pu = c.discount;
    else
        put_char(req->disc_kind, c.saved_kind);
    if ((c.applied || c.result == 2 || c.result == 4) && !req->orig_chosen) *req->net_pu = c.net;

    // Warns only if the line had a flag before and it has changed. Any warn_vat other than 0 asks
    // for the warning, so the -1 given by some fillers counts as yes.
    if (c.saved_vat != ' ' && c.saved_vat != '\0' && c.saved_vat != req->vat_inclusive[0] &&
        IsDaSwitchOn("DA0194", 0) && req->warn_vat) {
        const char old_flag[2] = {c.saved_vat, '\0'};
        const char new_flag[2] = {req->vat_inclusive[0], '\0'};
        fpopmsg("vat_code_change", old_flag, new_flag);
    }

    if (!restate(c)) return failed(req, snapshot);

    PriceTraceRec trace_rec{};
    if (c.applied) {
        if (c.hierarchy && !record_blank(&c.hier, sizeof c.hier))
            RecordHierarchyDiscountDisplay(&c.hier, c.flags, c.factor, c.oper, req->qty_decs);
        else
            RecordDiscountDisplay(&c.disc, c.flags, c.factor, c.oper, req->qty_decs, req->value_decs);
        put_char(trace_rec.disc_type, c.disc.disc_type[0]);
    } else {
        // The display state is shared between calculations, so it must be cleared or it would show
        // the breaks of an earlier line.
        ClearDiscountDisplay();
        put_char(trace_rec.disc_type, ' ');
    }

    location_customer_rule(c);

    if (trace) {
        std::snprintf(trace_rec.list_used, sizeof trace_rec.list_used, "%s", c.list_used);
        trace_rec.free_qty = free_qty;
        std::snprintf(trace_rec.tag, sizeof trace_rec.tag, "%.5s", trace_tag ? trace_tag : "");
        trace_rec.disc_factor = c.factor;
        put_char(trace_rec.disc_op, c.oper[0]);
        trace_rec.value_decs = req->value_decs;
        WriteLineTracePage(req, &trace_rec, &c.special, &c.disc, order_ref, line_no);
    }
    return c.result;
}

// The request's amounts, which the calculation reads and writes many times over.
constexpr int kAmounts = 10;
// One table of member pointers drives both copying in and copying back, so an amount listed here
// is handled in both directions.
double *PriceRequest::*const kAmountFields[kAmounts] = {
    &PriceRequest::net_pu, &PriceRequest::list_pu, &PriceRequest::disc_pu,
    &PriceRequest::net_lu, &PriceRequest::list_lu, &PriceRequest::disc_lu,
    &PriceRequest::net_su, &PriceRequest::list_su, &PriceRequest::disc_su,
    &PriceRequest::price_unit_factor};

// Points the working request at aligned copies of the caller's amounts; two
// fields naming one amount share one copy, as they shared the amount.
void point_at_copies(PriceRequest *work, double *copies)
{
    // Keeps the original pointers for comparison, since those in work are redirected during the
    // loop.
    const PriceRequest caller = *work;
    for (int i = 0; i < kAmounts; ++i) {
        double *from = caller.*kAmountFields[i];
        if (!from) continue;
        copies[i] = amount_at(from);
        work->*kAmountFields[i] = &copies[i];
        // If the stock and line price were one field and had separate copies, a write to one would
        // be lost when the other was copied back.
        for (int j = 0; j < i; ++j)
            if (caller.*kAmountFields[j] == from) work->*kAmountFields[i] = work->*kAmountFields[j];
    }
}

// Hands the working request back: the amounts into the caller's fields, the
// rest as the calculation left it.
void hand_back(PriceRequest *req, PriceRequest work)
{
    for (int i = 0; i < kAmounts; ++i) {
        if (!(req->*kAmountFields[i])) continue;
        set_amount(req->*kAmountFields[i], *(work.*kAmountFields[i]));
        // The working pointers lead into an array local to CalculatePrice. They must be turned
        // back to the caller's fields before the request is copied, or the caller would be left
        // with dangling pointers.
        work.*kAmountFields[i] = req->*kAmountFields[i];
    }
    *req = work;
}

}  // namespace

// The caller's amounts are mostly fields of packed records, at any alignment:
// the calculation works on aligned copies of them.
int CalculatePrice(int trace, const char *order_ref, int line_no, double free_qty,
                   PriceRequest *req, const char *trace_tag)
{
    // Runs on a copy of the request. Changes to plain members such as orig_chosen and
    // line_unit_factor return with hand_back, also after a failure.
    PriceRequest work = *req;
    double copies[kAmounts] = {};
    point_at_copies(&work, copies);
    const int result = calculate(trace, order_ref, line_no, free_qty, &work, trace_tag);
    hand_back(req, work);
    return result;
}

// The plain form without a trace page. It returns 0, 2 or 4 as the calculation does, or -1 on
// failure.
int PriceFromRequest(PriceRequest *req) { return CalculatePrice(0, "", 0, 0.0, req, ""); }

// ---- fillers (the shared part is PriceRequestCommon) ----

void PriceRequestFromLineB(PodetRec *line, PoheadRec *head, PriceRequest *req, int value_decs,
                           int qty_decs, int partner_only, int multi_units, int keep_price_unit,
                           const char *stock_unit, const char *price_list, StockRec *stock,
                           int warn_vat)
{
    // The request points at these, so it is valid until the next call of this filler.
    static char s_price_list[4], s_stock_unit[7], s_blank_list[4], s_blank_cat[5];
    static char s_vat[2];
    static PriceRequestBlanks s_blanks;
    pad(s_price_list, price_list, 3);
    // stock may be null only if a nonblank stock_unit is passed.
    pad(s_stock_unit, stock_unit && !blank(stock_unit) ? stock_unit : stock->stock_unit, 6);
    pad(s_blank_list, "", 3);
    pad(s_blank_cat, "", 4);
    put_char(s_vat, ' ');

    PriceRequestCommon(req, 1, 0, warn_vat);
    req->qty_stock = line->qty_ordered;
    req->qty = line->qty_ordered_ou;
    req->orig_qty = req->orig_qty_stock = 0.0;
    // Prices are looked up for the date in the order header, not for one on the line.
    PriceRequestSettings(req, datchk(head->reqd_date), value_decs, qty_decs, partner_only, multi_units,
                         keep_price_unit);
    // The blank alternative list makes the calculation skip that search, and the blank category
    // finds only discount rows without a partner category. Results are written directly into the
    // purchase line.
    PriceRequestPointAtLine(req, {s_price_list, s_blank_list, s_blank_cat, head->supplier},
                            {line->product, line->flag_1, s_vat, line->text_1, line->line_type},
                            PoLineUnits(line, s_stock_unit), PoLinePrices(line), stock, &s_blanks);
}

void PriceRequestFromLineC(PriceRequest *req, const char *product, const char *supplier,
                           double *price, const char *price_date, const char *price_list,
                           const char *unit, int value_decs, int qty_decs, int keep_price_unit,
                           StockRec *stock)
{
    // Everything but the amount behind price is copied here, so the other arguments need not
    // outlive the call. The next call overwrites the copies.
    static char s_product[21], s_supplier[9], s_unit[7], s_price_unit[7], s_list[4];
    static char s_blank_list[4], s_blank_cat[5], s_blank_pcat[9], s_line_op[2], s_price_op[2];
    static char s_type[2], s_kind[2], s_vat[2];
    static double s_price_factor, s_prices[8];
    static PriceRequestBlanks s_blanks;
    std::snprintf(s_product, sizeof s_product, "%-20.20s", product ? product : "");
    std::snprintf(s_supplier, sizeof s_supplier, "%-8.8s", supplier ? supplier : "");
    pad(s_unit, unit, 6);
    pad(s_price_unit, "", 6);
    pad(s_list, price_list, 3);
    pad(s_blank_list, "", 3);
    pad(s_blank_cat, "", 4);
    pad(s_blank_pcat, "", 8);
    put_char(s_line_op, '*');
    put_char(s_price_op, '*');
    put_char(s_type, 'P');
    put_char(s_kind, ' ');
    put_char(s_vat, ' ');
    s_price_factor = 1.0;
    // Net and list prices start at the record's price; discounts at none.
    for (int i = 0; i < 8; ++i) s_prices[i] = (i == 2 || i == 5 || i == 7) ? 0.0 : *price;

    PriceRequestCommon(req, 1, 0, -1);
    // With a quantity of 0 the discount tables are not searched, so such a request finds special
    // prices only.
    req->qty_stock = req->qty = req->orig_qty = req->orig_qty_stock = 0.0;
    PriceRequestSettings(req, datchk(price_date), value_decs, qty_decs, 0, 0, keep_price_unit);
    // Slots 0 to 2 hold net, list and discount per price unit, 3 to 5 the same per line unit, and
    // 6 and 7 net and discount per stock unit. The stock-unit list price is the caller's own price
    // field, so that is where the caller sees the price found. One buffer serves as both line and
    // stock unit, as there is only one unit here.
    PriceRequestPointAtLine(req, {s_list, s_blank_list, s_blank_cat, s_supplier},
                            {s_product, s_kind, s_vat, s_blank_pcat, s_type},
                            {s_unit, s_unit, s_price_unit, s_line_op, 1.0, s_price_op, &s_price_factor},
                            {{&s_prices[1], &s_prices[0], &s_prices[2]},
                             {&s_prices[4], &s_prices[3], &s_prices[5]},
                             {price, &s_prices[6], &s_prices[7]}},
                            stock, &s_blanks);
}

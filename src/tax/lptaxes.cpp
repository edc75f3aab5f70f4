// Taxes of statutory fiscal documents: tax situations, order totals, charge
// codes and the second document of an order.
#include "lptaxes.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "legalpap.h"
#include "oprecs.h"
#include "rowscan.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "vat.h"
#include "vatrecs.h"

namespace {

// Marks a flag with no valid meaning. It lies above the real priorities, 1 to 8, so it also serves
// as the starting value when the lowest is searched for.
constexpr int kInvalid = 99;

// Priority of a source's flag: the lowest among the three sources wins.
int icms_priority(int source, char flag)
{
    // The numbering packs two things into one value: '2' gives 1 to 3 and '3' gives 4 to 6, each
    // by source, so any '2' beats any '3' and, within the same flag, the earlier source wins. Flag
    // '1' ranks last and wins only when all three sources carry it.
    if (flag == '1') return 8;
    if (flag == '2') return 1 + source;
    if (flag == '3') return 4 + source;
    // Flag '4' is accepted from the first source alone; from the other two it makes the whole set
    // invalid.
    if (flag == '4' && source == 0) return 7;
    return kInvalid;
}

// Same ranking as for ICMS, except that '4' is refused from the first source too, so priority 7
// cannot arise here.
int ipi_priority(int source, char flag) { return flag == '4' ? kInvalid : icms_priority(source, flag); }

// Object and tax type of a winning priority, and the slot whose exemption
// text goes with it (-1: blank).
struct Outcome {
    char object, type;
    int source;
};

// Undoes the numbering of icms_priority, so the two must change together. Expects 1 to 8, never
// kInvalid.
Outcome outcome_of(int priority)
{
    if (priority == 8) return {'1', '1', -1};
    if (priority == 7) return {'1', '4', 0};
    // Priority 5 gives (5 - 1) % 3 = 1, so object '2' and, being above 3, type '3'. Priority 3
    // gives source 2, object '3' and type '2'.
    const int source = (priority - 1) % 3;
    return {static_cast<char>('1' + source), priority <= 3 ? '2' : '3', source};
}

// Reads three consecutive slots starting at the given one, so the block's layout must keep a tax's
// three sources together. On failure none of the outputs is touched.
bool resolve_one(const LpTaxSlot *slots, bool icms, char *object, char *type, char *exemption)
{
    int best = kInvalid;
    for (int source = 0; source < 3; ++source) {
        const char flag = slots[source].flag[0];
        const int p = icms ? icms_priority(source, flag) : ipi_priority(source, flag);
        // One invalid flag fails the whole set, even when another source has already given a
        // usable priority.
        if (p == kInvalid) return false;
        if (p < best) best = p;
    }
    // With flags '1', '3', '2' the priorities are 8, 5 and 3; 3 wins, giving object '3', type '2'
    // and the exemption of the third slot.
    const Outcome o = outcome_of(best);
    object[0] = o.object;
    object[1] = '\0';
    type[0] = o.type;
    type[1] = '\0';
    fieldtext::copy(exemption, 7, o.source < 0 ? "" : slots[o.source].exemption, 6);
    return true;
}

bool read_tax_op(const char *code, CetaxopRec *row)
{
    char key[FILE_KEY_LEN + 1];
    CetaxopRecKey1(key, code);
    std::memset(row, 0, sizeof *row);
    return FileRead(TABLE_CETAXOP, 2, 'D', 1, key, 0, row, 0) != 0;
}

// A slot from a tax-operation code: its flag for the tax and its exemption.
bool fill_slot(LpTaxSlot *slot, const char *code, int tax)
{
    // This call checks the code and reports an unknown one to the user. It hands back only the
    // flag, so the row is read again below for the exemption text.
    if (!LpTaxOpFlag(code, slot->flag, tax)) return false;
    CetaxopRec row;
    read_tax_op(code, &row);
    fieldtext::copy(slot->exemption, row.exemption);
    return true;
}

bool untaxed_situation(const char *situation)
{
    // Looks for the digits at any position, so "020" is untaxed and "010" is taxed. The text has
    // to be null-terminated.
    return std::strchr(situation, '2') != nullptr || std::strchr(situation, '3') != nullptr;
}

// What the totals take of an order line, whichever table holds it.
struct FiscalLine {
    char warehouse[3];
    char product[21];
    double net, tax, state_tax, second;
    // Borrowed, not copied: it points into the fiscal record, which must stay alive until the line
    // has been added.
    const char *situation;
};

// state_rate: the base is the line's value at the state's rate (a sales
// order whose fiscal header asks for it), else negative.
void add_line(double totals[LP_TOT_COUNT], const int selector[LP_SEL_COUNT], const FiscalLine &line,
              double state_rate, const char *freight_code, const char *insurance_code, int d)
{
    // Each amount is rounded before it is summed, so the totals equal the sum of the rounded line
    // amounts rather than a rounding of the exact sum.
    const double net = voskround(line.net, d);
    const double tax = voskround(line.tax, d);
    const double second = voskround(line.second, d);
    if (selector[LP_SEL_CHARGES])
        LpAddChargeLine(line.warehouse, line.product, net, tax, &totals[LP_TOT_FREIGHT], &totals[LP_TOT_INSURANCE],
                        &totals[LP_TOT_OTHER], freight_code, insurance_code, d);
    if (selector[LP_SEL_STATE_TAX]) totals[LP_TOT_STATE_TAX] += voskround(line.state_tax, d);
    if (selector[LP_SEL_SECOND]) totals[LP_TOT_SECOND] += second;
    if (selector[LP_SEL_BASE] && !untaxed_situation(line.situation)) {
        // With net 100, second amount 10 and rate 70 the base grows by 77; with a negative rate it
        // grows by the full 110. A rate of 0 still counts as a rate and adds nothing.
        if (state_rate >= 0)
            totals[LP_TOT_BASE] += voskround((net + second) * state_rate / 100, d);
        else
            totals[LP_TOT_BASE] += net + second;
    }
    if (selector[LP_SEL_LINE_TAX]) totals[LP_TOT_LINE_TAX] += tax;
}

// Takes the fields as array references so that their widths come from the record type; the order
// and sales-order records can then share this code although their layouts are separate types.
template <size_t W, size_t P>
FiscalLine fiscal_line(const char (&warehouse)[W], const char (&product)[P], double net, double tax,
                       double state_tax, double second, const char *situation)
{
    FiscalLine f{};
    // Takes at most two characters, which leaves room for the terminator in the three-byte buffer.
    fieldtext::copy(f.warehouse, sizeof f.warehouse, warehouse, W < 3 ? W : 2);
    fieldtext::copy(f.product, sizeof f.product, product, P - 1);
    f.net = net;
    f.tax = tax;
    f.state_tax = state_tax;
    f.second = second;
    f.situation = situation;
    return f;
}

// What the walk over an order's lines needs of a line: its order number,
// the key of its fiscal record and its type.
struct LineParts {
    std::string order, key;
    char type;
};

// Adds each line of the order (comment lines left out) with its fiscal
// record of the kind; a line without one ends the walk. state_rate as
// add_line takes it.
template <typename Line, typename Fiscal, typename Parts>
void add_order_lines(double totals[LP_TOT_COUNT], const int selector[LP_SEL_COUNT], int handle,
                     const std::string &wanted, int kind, Parts parts, double state_rate, const char *freight_code,
                     const char *insurance_code, int d)
{
    // The scan starts at the order's key and the callback returns false to stop it, so the lines
    // of one order must be adjacent in index 1.
    rowscan::from<Line>(handle, 1, wanted.c_str(), [&](const Line &line) {
        const LineParts p = parts(line);
        // Compares whole strings, length included, so the wanted key must be padded to the same
        // fixed width that the parts function cuts from the line.
        if (p.order != wanted) return false;
        // Tested before the fiscal record is read: a comment line lacking such a record would
        // otherwise end the walk and drop the lines after it.
        if (p.type == 'C' || p.type == 'c') return true;
        Fiscal fiscal{};
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", p.key.c_str());
        // Amounts of the lines already visited stay in the totals.
        if (!LpReadRec(1, 0, key, 0, &fiscal, kind)) return false;
        add_line(totals, selector,
                 fiscal_line(line.warehouse, line.product, line.net_value, line.vat_amount, fiscal.state_tax_amount,
                             fiscal.second_tax_amount, fiscal.tax_situation),
                 state_rate, freight_code, insurance_code, d);
        return true;
    });
}

// The fields of the first document that the second one stands in for.
void move_document(OpheadlRec *to, const OpheadlRec *from, bool second_to_first)
{
    if (second_to_first) {
        std::memcpy(to->transit_code, from->doc2_transit_code, sizeof to->transit_code);
        std::memcpy(to->use_code, from->doc2_use_code, sizeof to->use_code);
        std::memcpy(to->doc_type, from->doc2_type, sizeof to->doc_type);
        std::memcpy(to->doc_layout, from->doc2_layout, sizeof to->doc_layout);
        std::memcpy(to->surcharge, from->doc2_surcharge, sizeof to->surcharge);
        std::memcpy(to->transport_mode, from->doc2_transport_mode, sizeof to->transport_mode);
        std::memcpy(to->ship_hour, from->doc2_ship_hour, sizeof to->ship_hour);
        std::memcpy(to->ship_minute, from->doc2_ship_minute, sizeof to->ship_minute);
        std::memcpy(to->vehicle_state, from->doc2_vehicle_state, sizeof to->vehicle_state);
        std::memcpy(to->comments, from->doc2_comments, sizeof to->comments);
        std::memcpy(to->label_name, from->doc2_label_name, sizeof to->label_name);
        std::memcpy(to->label_number, from->doc2_label_number, sizeof to->label_number);
        return;
    }
    std::memcpy(to->transit_code, from->transit_code, sizeof to->transit_code);
    std::memcpy(to->use_code, from->use_code, sizeof to->use_code);
    std::memcpy(to->doc_type, from->doc_type, sizeof to->doc_type);
    std::memcpy(to->doc_layout, from->doc_layout, sizeof to->doc_layout);
    std::memcpy(to->surcharge, from->surcharge, sizeof to->surcharge);
    std::memcpy(to->transport_mode, from->transport_mode, sizeof to->transport_mode);
    std::memcpy(to->ship_hour, from->ship_hour, sizeof to->ship_hour);
    std::memcpy(to->ship_minute, from->ship_minute, sizeof to->ship_minute);
    std::memcpy(to->vehicle_state, from->vehicle_state, sizeof to->vehicle_state);
    std::memcpy(to->comments, from->comments, sizeof to->comments);
    std::memcpy(to->label_name, from->label_name, sizeof to->label_name);
    std::memcpy(to->label_number, from->label_number, sizeof to->label_number);
}

// The amounts that belong to the document in front. They are cleared when the second document
// takes over and put back from the saved record afterwards.
void set_taxes(OpheadlRec *to, double ipi, double state_rate, double subst_rate, double icms, double icms_disc)
{
    to->ipi_total = ipi;
    to->state_tax_rate = state_rate;
    to->subst_tax_rate = subst_rate;
    to->icms_total = icms;
    to->icms_disc_total = icms_disc;
}

bool read_fiscal_header(const char *order, OpheadlRec *record)
{
    char key[FILE_KEY_LEN + 1];
    OpheadlRecKey1(key, order);
    std::memset(record, 0, sizeof *record);
    return LpReadRec(1, 1, key, 0, record, LP_OP_HEADER) != 0;
}

} // namespace

extern "C" {

// Returns -1 when the code exists and 0 otherwise. The flag buffer needs two characters. Any tax
// other than LP_TAX_IPI is read as ICMS.
int LpTaxOpFlag(const char *code, char *flag, int tax)
{
    CetaxopRec row;
    if (!read_tax_op(code, &row)) {
        fpopmsg("invalid_tax_op", fieldtext::trimmed(code, 3).c_str());
        // A blank is not among the flags the priority functions accept, so a caller that carries
        // on regardless gets an invalid situation.
        flag[0] = ' ';
        flag[1] = '\0';
        return 0;
    }
    flag[0] = (tax == LP_TAX_IPI ? row.ipi_situation : row.icms_situation)[0];
    flag[1] = '\0';
    return -1;
}

// ICMS is resolved first, so when only IPI fails the ICMS fields of the result have already been
// written; use the result only when -1 is returned.
int LpResolveTaxSituation(const LpTaxBlock *block, LpTaxSituation *result)
{
    if (!resolve_one(&block->slot[LP_ICMS_STATE], true, result->icms_object, result->icms_type,
                     result->icms_exemption))
        return 0;
    return resolve_one(&block->slot[LP_IPI_STATE], false, result->ipi_object, result->ipi_type,
                       result->ipi_exemption)
               ? -1
               : 0;
}

int LpTaxDetailsFromCodes(const char codes[6][4], LpTaxSituation *result)
{
    LpTaxBlock block;
    std::memset(&block, 0, sizeof block);
    // The position in the array is the slot number: the first three codes are looked up for IPI
    // and the last three for ICMS, so the slot constants must keep that order.
    for (int i = 0; i < 6; ++i)
        if (!fill_slot(&block.slot[i], codes[i], i < 3 ? LP_TAX_IPI : LP_TAX_ICMS)) return 0;
    return LpResolveTaxSituation(&block, result);
}

// Fills the block from three places, the operation, the state and the item or service, and then
// resolves it. The first failure stops the work and returns 0, leaving the block partly filled and
// the result not yet resolved.
int LpDetermineTaxDetails(const char *op_icms_code, const char *op_ipi_code, LpTaxBlock *block,
                          LpTaxSituation *result, const char *state, char line_type, const char *warehouse,
                          const char *item)
{
    std::memset(block, 0, sizeof *block);
    if (!fill_slot(&block->slot[LP_ICMS_OPERATION], op_icms_code, LP_TAX_ICMS) ||
        !fill_slot(&block->slot[LP_IPI_OPERATION], op_ipi_code, LP_TAX_IPI))
        return 0;
    CestateRec st;
    char key[FILE_KEY_LEN + 1];
    CestateRecKey1(key, state);
    std::memset(&st, 0, sizeof st);
    if (!FileRead(TABLE_CESTATE, 2, 'D', 1, key, 0, &st, 0)) {
        fpopmsg("missing_state", fieldtext::trimmed(key).c_str());
        return 0;
    }
    if (!fill_slot(&block->slot[LP_ICMS_STATE], st.icms_taxop, LP_TAX_ICMS) ||
        !fill_slot(&block->slot[LP_IPI_STATE], st.ipi_taxop, LP_TAX_IPI))
        return 0;
    char icms[4] = "", ipi[4] = "";
    if (line_type == 'S') {
        PoservlRec service;
        // Service lines are looked up by item code alone, without a warehouse; a null item becomes
        // an empty key.
        std::snprintf(key, sizeof key, "%s", item ? item : "");
        std::memset(&service, 0, sizeof service);
        // A missing service record raises no message here. Both codes stay empty and the
        // tax-operation lookup further down decides the outcome.
        if (FileRead(TABLE_POSERVL, 1, 'D', 1, key, 0, &service, 0)) {
            fieldtext::copy(icms, service.icms_taxop);
            fieldtext::copy(ipi, service.ipi_taxop);
        }
    } else {
        StocklRec stock;
        char stock_key[STOCK_M_KEY1_LEN + 1];
        // The key is built in two stages: warehouse and item form the stock key, which in turn
        // forms the key of the fiscal stock record.
        StocklRecKey1(key, StockRecKey1(stock_key, warehouse, item));
        std::memset(&stock, 0, sizeof stock);
        if (!FileRead(TABLE_STOCKL, 1, 'D', 1, key, 0, &stock, 0)) {
            fpopmsg("no_stock_lp", fieldtext::trimmed(key).c_str());
            return 0;
        }
        fieldtext::copy(icms, stock.icms_taxop);
        fieldtext::copy(ipi, stock.ipi_taxop);
    }
    if (!fill_slot(&block->slot[LP_ICMS_ITEM], icms, LP_TAX_ICMS) ||
        !fill_slot(&block->slot[LP_IPI_ITEM], ipi, LP_TAX_IPI))
        return 0;
    if (LpResolveTaxSituation(block, result)) return -1;
    fpopmsg("invalid_tax_det");
    return 0;
}

double LpVatOnValue(int decimals, double value, const char *vat_code, double *rate, const char *flag)
{
    static double vat;
    vat = 0;
    if (flag && flag[0] == '1' && CeVatCodeRate(vat_code, rate, VAT_SILENT))
        vat = voskround(value * *rate / 100, decimals);
    return vat;
}

// Tells a caller whether the inputs differ from the previous ones and remembers the new ones if
// so. Keys are compared by first character only, so "A1" and "A2" count as equal, and a null key
// counts as an empty one.
int LpTaxKeyChanged(const char *k1, const char *k2, const char *k3, const char *k4, const char *extra,
                    double amount_1, double amount_2, LpTaxKeys *last)
{
    const char *keys[4] = {k1, k2, k3, k4};
    // Rounding to six decimals keeps floating-point noise from counting as a change: 1.0000001
    // equals 1.
    bool changed = voskround(amount_1, 6) != voskround(last->amount_1, 6) ||
                   voskround(amount_2, 6) != voskround(last->amount_2, 6) ||
                   (extra ? extra[0] : '\0') != last->extra[0];
    for (int i = 0; i < 4; ++i) changed = changed || (keys[i] ? keys[i][0] : '\0') != last->key[i][0];
    // The stored values are left alone here, so several tiny steps are measured against the last
    // reported amount and show up once they add up.
    if (!changed) return 0;
    for (int i = 0; i < 4; ++i) {
        last->key[i][0] = keys[i] ? keys[i][0] : '\0';
        last->key[i][1] = '\0';
    }
    last->extra[0] = extra ? extra[0] : '\0';
    last->extra[1] = '\0';
    last->amount_1 = amount_1;
    last->amount_2 = amount_2;
    return -1;
}

// These three keep bits 3 to 5 and replace the low three bits by a single choice; higher bits are
// dropped. From 0x2A they give 0x29, 0x2A and 0x2C.
int LpGrossFlagsChoose1(int flags) { return (flags & 0x38) | 1; }
int LpGrossFlagsChoose2(int flags) { return (flags & 0x38) | 2; }
int LpGrossFlagsChoose4(int flags) { return (flags & 0x38) | 4; }

// Fills only blank codes, so a code given by the caller wins. The defaults are written into the
// caller's buffers, which need nine characters each.
void LpDefaultFreightCodes(char *freight_code, char *insurance_code)
{
    // Read through the system-key reader: the system table has one
    // descriptor, which a made-up name would fail to open.
    if (fieldtext::blank(freight_code)) fieldtext::copy(freight_code, 9, GetSysKeyText("LPFREIGHT"), 8);
    if (fieldtext::blank(insurance_code)) fieldtext::copy(insurance_code, 9, GetSysKeyText("LPINSURE"), 8);
}

void LpAddChargeLine(const char *warehouse, const char *product, double value, double tax, double *freight,
                     double *insurance, double *other, const char *freight_code, const char *insurance_code,
                     int decimals)
{
    // A charge is recognised by its blank warehouse; lines with a warehouse leave all three sums
    // unchanged.
    if (!fieldtext::blank(warehouse)) return;
    const double charge = voskround(value, decimals) + voskround(tax, decimals);
    const std::string p = fieldtext::trimmed(product);
    // An empty product is kept from matching an empty charge code and goes to the other charges.
    // Freight is tested first, so it takes the line if both codes are the same.
    if (!p.empty() && p == fieldtext::trimmed(freight_code))
        *freight += charge;
    else if (!p.empty() && p == fieldtext::trimmed(insurance_code))
        *insurance += charge;
    else
        *other += charge;
    *freight = voskround(*freight, decimals);
    *insurance = voskround(*insurance, decimals);
    *other = voskround(*other, decimals);
}

// Adds to the totals without clearing them, so the caller sets them to zero first, or passes them
// on to sum several orders.
void LpOrderTaxTotals(double totals[LP_TOT_COUNT], const int selector[LP_SEL_COUNT], const char *order, int handle,
                      char *freight_code, char *insurance_code, int decimals)
{
    if (selector[LP_SEL_CHARGES]) LpDefaultFreightCodes(freight_code, insurance_code);
    char wanted[OPHEAD_M_KEY1_LEN + 1];
    OpheadRecKey1(wanted, order);
    OpheadRec header{};
    OpheadlRec fiscal_header{};
    CestateRec state{};
    char key[FILE_KEY_LEN + 1];
    // A separate copy is used for reading because this buffer is later reused for the state's key,
    // while the wanted order number is still needed for the walk.
    std::snprintf(key, sizeof key, "%s", wanted);
    if (FileRead(TABLE_OPHEAD, 1, 'D', 1, key, 0, &header, 0) && read_fiscal_header(wanted, &fiscal_header)) {
        CestateRecKey1(key, fiscal_header.del_state);
        LpReadRec(1, 0, key, 0, &state, LP_STATE);
    }
    // If either header was not found, the zeroed record leaves this false and the base is the
    // plain line value.
    const bool by_state_rate = std::toupper((unsigned char)fiscal_header.state_rate_flag[0]) == 'Y';
    add_order_lines<OpdetRec, OpdetlRec>(
        totals, selector, handle, wanted, LP_OP_LINE,
        [](const OpdetRec &l) {
            return LineParts{std::string(l.order_no, 10), fieldtext::printed("%.10s%.4s", l.order_no, l.line_no),
                             l.line_kind[0]};
        },
        by_state_rate ? state.state_rate : -1, freight_code, insurance_code, decimals);
}

void LpSoOrderTaxTotals(double totals[LP_TOT_COUNT], const int selector[LP_SEL_COUNT], const char *order, int handle,
                        char *freight_code, char *insurance_code, int decimals)
{
    if (selector[LP_SEL_CHARGES]) LpDefaultFreightCodes(freight_code, insurance_code);
    char wanted[16];
    // Pads or cuts to exactly 15 characters to match the order part taken from each line; a null
    // order becomes 15 blanks.
    std::snprintf(wanted, sizeof wanted, "%-15.15s", order ? order : "");
    // No header is read: the base is the lines' value and second amount.
    add_order_lines<SodetRec, SodetlRec>(
        totals, selector, handle, wanted, LP_SO_LINE,
        [](const SodetRec &l) {
            return LineParts{std::string(l.order_key, 15), fieldtext::printed("%.15s%.5s", l.order_key, l.line_no),
                             l.line_type[0]};
        },
        -1, freight_code, insurance_code, decimals);
}

void LpSecondDocumentFields(OpheadlRec *to, const OpheadlRec *from, int second_to_first)
{
    move_document(to, from, second_to_first != 0);
}

// Puts the second document's fields in the place of the first in the stored header and hands back
// the untouched header in saved. Follow it with LpRestoreFirstDocument before calling it again for
// the order: a repeated call would save the already moved fields as the first document. When the
// header is not found, saved is not written.
int LpSecondDocumentToFront(const char *order, OpheadlRec *saved)
{
    OpheadlRec record;
    if (!read_fiscal_header(order, &record)) return 0;
    *saved = record;
    // The copy made just before is the source, so it keeps the first document's fields while the
    // record's own are overwritten.
    move_document(&record, saved, true);
    set_taxes(&record, 0, 0, 0, 0, 0);
    record.doc2_in_front = 1;
    LpWriteRec(LP_REPLACE, 1, &record, LP_OP_HEADER);
    return -1;
}

// Reads the header afresh instead of writing the saved one back, so changes made meanwhile to
// other fields survive. Only the moved fields, the five tax values and the marker are reset; taxes
// stored for the second document are replaced.
void LpRestoreFirstDocument(const char *order, const OpheadlRec *saved)
{
    OpheadlRec record;
    if (!read_fiscal_header(order, &record)) return;
    move_document(&record, saved, false);
    set_taxes(&record, saved->ipi_total, saved->state_tax_rate, saved->subst_tax_rate, saved->icms_total,
              saved->icms_disc_total);
    record.doc2_in_front = 0;
    LpWriteRec(LP_REPLACE, 1, &record, LP_OP_HEADER);
}

} // extern "C"

// The value of a sales-order line and the hand-over of its tax to the one
// calculation the company uses; the order-tax calculation itself.
#include "linetax.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "excise.h"
#include "fieldtext.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "oprecs.h"
#include "ordertax.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "taxbasis.h"
#include "vat.h"

namespace {

bool is_yes(const char *flag) { return flag && (flag[0] == 'Y' || flag[0] == 'y'); }

void read_header(const OpdetRec *line, OpheadRec *header, OpheadX *header_x)
{
    char key[FILE_KEY_LEN + 1];
    OpheadRecKey1(key, line->order_no);
    FileReadX(TABLE_OPHEAD, 3, -1, 'D', 1, key, 0, header, header_x, 0, sizeof *header, sizeof *header_x);
}

// The gross value the VAT and state-tax calculation starts from: under the
// "INDIA" rules the excise of the line is worked out first and added unless
// the value already includes it.
double gross_after_excise(double net, OpdetX *item, int decimals)
{
    // Outside those rules, or without an item record to hold the excise, the net value passes
    // through unchanged.
    if (!IsLegalPaperIndia() || !item) return net;
    // The rate must be stored before CeExciseLineAmount runs, because that function copies it from
    // the item. With net 200 and an excise of 20, the result is 220, or 200 when the excise is
    // already included.
    item->excise_rate = CeExciseCodeRate(item->excise_code);
    CeExciseLineAmount(item, net, decimals);
    return is_yes(item->excise_included) ? net : net + item->excise_amount;
}

// The work text carries the number of decimals on entry; a null or blank one means 2.
int work_decimals(const char *work)
{
    return work && !fieldtext::blank(work, 3) ? std::atoi(work) : 2;
}

} // namespace

extern "C" {

// Works on a temporary LineExcise filled from the item's flags and rate, and writes only the
// amount back. The item must already hold its rate.
void CeExciseLineAmount(OpdetX *item, double value, int decimals)
{
    LineExcise excise;
    std::memset(&excise, 0, sizeof excise);
    fieldtext::copy(excise.included, item->excise_included);
    fieldtext::copy(excise.exempt, item->excise_exempt);
    excise.rate = item->excise_rate;
    ExciseOnValue(&excise, value, decimals);
    item->excise_amount = excise.amount;
}

// Status types other than '7' and '8' are standard. Within those two, an order number starting
// with "CN" selects the credit mode.
int OrderTaxMode(const OpheadRec *header)
{
    const char type = header->status[0];
    if (type != '7' && type != '8') return ORDER_TAX_STANDARD;
    return std::strncmp(header->order_no, "CN", 2) == 0 ? ORDER_TAX_CREDIT : ORDER_TAX_TYPE_7_8;
}

// Both rates are looked up before the line is changed, so an unknown code returns 0 with the line
// untouched. A blank second code is no error and counts as rate 0.
int CalculateOrderTax(const OpheadRec *, const OpheadX *, OpdetRec *line, OpdetX *, char *work, int mode,
                      const char *)
{
    const int d = work_decimals(work);
    double rate = 0, second_rate = 0;
    if (!CeVatCodeRate(line->vat_code, &rate, VAT_SILENT)) return 0;
    const bool second = !fieldtext::blank(line->second_tax_code, 3);
    if (second && !CeVatCodeRate(line->second_tax_code, &second_rate, VAT_SILENT)) return 0;
    // Credit mode turns the sign of the two tax amounts only; the base and the net value keep
    // theirs.
    const double sign = mode == ORDER_TAX_CREDIT ? -1 : 1;
    const double value = line->net_value;
    const bool inclusive = line->vat_inclusive[0] == 'Y';
    // Both taxes are taken out of an inclusive value together. With rates 20 and 5 and a value of
    // 125, the tax share is 25 / 125 * 125 = 25, the base 100 and the amounts 20 and 5. Each
    // amount is rounded separately, so their sum can differ slightly from the share removed.
    const double base = inclusive ? value - voskround((rate + second_rate) / (100 + rate + second_rate) * value, d)
                                  : value;
    line->vat_rate = rate;
    line->vat_amount = sign * voskround(rate / 100 * base, d);
    line->second_tax_rate = second_rate;
    line->second_tax_amount = sign * voskround(second_rate / 100 * base, d);
    // The inclusive flag stays set although the tax is now out, so another calculation must start
    // from a freshly set net value or the tax would be removed twice.
    if (inclusive) line->net_value = base;
    // The summary replaces the decimals passed in, so work must hold 260 bytes and be filled again
    // before another call.
    if (work)
        std::snprintf(work, 260, "mode %d vat %.*f at %.3f second %.*f at %.3f", mode, d, line->vat_amount, rate, d,
                      line->second_tax_amount, second_rate);
    return 1;
}

void OpCalcLineValueAndTax(double *net_value, double quantity, double price, OpdetRec *line, int decimals,
                           OpdetlRec *fiscal_line, OpheadlRec *fiscal_header, OpdetX *item)
{
    OpheadRec header;
    OpheadX header_x;
    std::memset(&header, 0, sizeof header);
    std::memset(&header_x, 0, sizeof header_x);
    // Only the order-tax calculation uses the header, so the read is skipped when it is not
    // installed and the zeroed records are passed on.
    if (IsDa0263Installed()) read_header(line, &header, &header_x);
    OpCalcLineValueAndTaxWith(net_value, quantity, price, line, decimals, fiscal_line, fiscal_header, item, &header,
                              &header_x);
}

void OpCalcLineValueAndTaxWith(double *net_value, double quantity, double price, OpdetRec *line, int decimals,
                               OpdetlRec *fiscal_line, OpheadlRec *fiscal_header, OpdetX *item,
                               const OpheadRec *header, const OpheadX *header_x)
{
    char order[11];
    fieldtext::copy(order, sizeof order, line->order_no, 10);
    // Rounding the price first changes the value: 100 pieces at 0.333 with two decimals give 33.00
    // this way and 33.30 otherwise.
    if (IsSysKeyYes("OPCURECDEC", "00")) price = voskround(price, decimals);
    // The value may be a field of a packed line: stored byte-wise.
    const double net = RoundToMinimumUnit(voskround(quantity * price, decimals), TABLE_OPHEAD, order);
    std::memcpy(net_value, &net, sizeof net);
    const double gross = gross_after_excise(net, item, decimals);
    // Exactly one calculation runs, and this one takes precedence when both features are
    // installed. It reads the line's own net_value rather than the local net, so that field must
    // be up to date by now.
    if (IsDa0263Installed()) {
        char work[260];
        std::memset(work, 0, sizeof work);
        std::snprintf(work, sizeof work, "%d", decimals);
        OpheadX x = *header_x;
        OpdetX line_x;
        // Stands in for a missing item, so the calculation is never handed a null one.
        std::memset(&line_x, 0, sizeof line_x);
        if (!CalculateOrderTax(header, &x, line, item ? item : &line_x, work, OrderTaxMode(header),
                               header->price_list))
            fpopmsg("vst_bad_calctax");
    } else if (IsDa0418Installed()) {
        AusLineTax(net, line, decimals, AusCachedOrderHeader(nullptr), quantity);
    } else {
        // Only this branch starts from the gross value with excise added; the branch above passes
        // the plain net value.
        LegalPaperLineTaxes(gross, line, decimals, fiscal_line, fiscal_header, item);
    }
}

} // extern "C"

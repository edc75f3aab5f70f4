// Prepayment and reversal rows printed on a posting report, with the six
// running totals of the run in base currency and their totals block.
#include <cstdlib>
#include <cstring>
#include <string>

#include "currency.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "prepayentry.h"
#include "scopes.h"
#include "slcashrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vlrecs.h"

namespace {

constexpr const char *kRowForm = "prepayment";
constexpr const char *kTotalsForm = "pp_totals";
// Reads only: clear of the slots the postings write through.
constexpr int kReadSlot = 3;
// These widths cut a cash line's key into batch, account and reference, so the reference starts at
// byte 14 (6 + 8) and runs to the end of the key.
constexpr size_t kBatchWidth = 6, kAccountWidth = 8;

// Shared by the whole run: slots 1 to 3 hold gross, vatable and VAT of prepayments, slots 4 to 6
// the same for reversals. They keep their sums until PrepaymentTotal is called with index 0, so a
// new run has to start with that call.
double g_totals[PREPAY_TOTALS] = {};

// Message names in the same order as g_totals; a change of order in one must be made in the other.
const char *const kTotalTexts[PREPAY_TOTALS] = {"pp_pgtot_text", "pp_pntot_text", "pp_pvtot_text",
                                                "pp_rgtot_text", "pp_rntot_text", "pp_rvtot_text"};

// A setting with no leading digits counts as 0 decimals, since atoi gives 0 for it.
int base_decimals() { return std::atoi(fieldtext::trimmed(GetSysKey("LOCALDEC", "00")).c_str()); }

std::string amount_text(double value, int decimals) { return fieldtext::printed("%20.*f", decimals, value + 0.0); }

// The print of one block of a form taken onto the current channel for it:
// false when the report refused it.
template <class... Fields>
bool print_block(const char *form, Fields... fields)
{
    // A refused form was never taken, so this path leaves without endprint.
    if (useprint(form, 0) < 0) return false;
    const int printed = printfld(form, fields...);
    const bool ok = printed >= 0 && *Geterrcode() >= 0;
    // The status is kept across endprint and put back, so the caller finds the error code of the
    // printing and not that of the closing.
    const int status = *Geterrcode();
    endprint(form);
    Seterrcode(status);
    return ok;
}

// Serves both ledgers, whose rows share their field names. A kind starting with R prints a
// reversal; anything else, null included, prints a prepayment. Gives 1 when printed and added to
// the totals, -1 when the report refused the line.
template <class Row>
int print_row(const Row &row, const char *vat_register, const char *kind, bool sales)
{
    AppContextScope context(sales ? "sl" : "pl", "prepayment");
    const char *none = nullptr;
    const int base = base_decimals();
    std::string currency = fieldtext::trimmed(row.currency, sizeof row.currency);
    // A row without a currency is in base currency, which then also decides the decimals of the
    // transaction amounts.
    if (currency.empty()) currency = fieldtext::trimmed(GetSysKey("BASECURR", "00"));
    const int tran = CurrDecimals(currency.c_str());
    // Vatable is gross less VAT, rounded after the subtraction. The three amounts are rounded
    // separately: with 2 decimals, gross 10.004 and VAT 1.668 print as 8.34, 1.67 and 10.00.
    const double vatable_base = voskround(row.gross_base - row.vat_base, base);
    const double vat_base = voskround(row.vat_base, base);
    const double gross_base = voskround(row.gross_base, base);
    const double vatable_tran = voskround(row.gross_tran - row.vat_tran, tran);
    const double vat_tran = voskround(row.vat_tran, tran);
    const double gross_tran = voskround(row.gross_tran, tran);
    const bool reversal = kind && kind[0] == 'R';
    const std::string desc = fmsg(reversal ? "reversal" : "prepayment", none);
    // The temporary strings behind these c_str() pointers live until the whole call ends. Moving
    // the pointers into variables ahead of the call would leave them dangling.
    const bool printed = print_block(
        kRowForm, "prepay_desc", desc.c_str(), "vat_code", fieldtext::trimmed(row.vat_code, sizeof row.vat_code).c_str(),
        "currency", currency.c_str(), "vat_register", fieldtext::trimmed(vat_register ? vat_register : "").c_str(),
        "protocol_no", fieldtext::trimmed(row.vat_protocol, sizeof row.vat_protocol).c_str(), "prepayment_control",
        fieldtext::trimmed(row.prepayment_control, sizeof row.prepayment_control).c_str(), "vat_payable",
        fieldtext::trimmed(row.vat_payable, sizeof row.vat_payable).c_str(), "prepayment_acc",
        fieldtext::trimmed(row.prepayment_account, sizeof row.prepayment_account).c_str(), "vatable_amount_base",
        amount_text(vatable_base, base).c_str(), "vat_amount_base", amount_text(vat_base, base).c_str(),
        "gross_amount_base", amount_text(gross_base, base).c_str(), "vatable_amount_trans",
        amount_text(vatable_tran, tran).c_str(), "vat_amount_trans", amount_text(vat_tran, tran).c_str(),
        "gross_amount_trans", amount_text(gross_tran, tran).c_str());
    // A line the report did not take is in no total: the totals block adds
    // up what the report shows.
    if (!printed) return -1;
    // The first total of the group: a prepayment adds to 1, 2 and 3, a reversal to 4, 5 and 6, in
    // the order gross, vatable, VAT. The rounded base amounts are added, so the totals agree with
    // the printed lines.
    const int first = reversal ? 4 : 1;
    PrepaymentTotal(first, gross_base);
    PrepaymentTotal(first + 1, vatable_base);
    PrepaymentTotal(first + 2, vat_base);
    return 1;
}

// Reads one row by its full key through the reading slot. False means no row was delivered, which
// the callers treat as nothing to print.
template <class Row>
bool read_row(int table, const std::string &row_key, Row &row)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, row_key.c_str());
    return FileReadRow(table, kReadSlot, 'D', 1, key, 0, row) != 0;
}

// The account and reference of a cash line (its key is its batch, then the
// item's account and reference) and the item its slot matched.
struct ReversedItem {
    std::string account, reference, matched;
};

// Builds the string from an explicit width, so the key needs no terminator. The width must be at
// least 14, or substr throws. A key of "B00001", "CUST01  " and "INV77     " gives account CUST01
// and reference INV77.
ReversedItem reversed_item(const char *batch_key, size_t width, const SlCashSlot &allocation)
{
    const std::string line_key(batch_key, width);
    return {fieldtext::trimmed(line_key.substr(kBatchWidth, kAccountWidth).c_str()),
            fieldtext::trimmed(line_key.substr(kBatchWidth + kAccountWidth).c_str()),
            fieldtext::trimmed(allocation.item_ref, sizeof allocation.item_ref)};
}

} // namespace

extern "C" {

// Index 0 clears all totals; a valid index adds the value and gives the new sum, so adding 0 just
// reads it. An index out of range changes nothing and gives 0.
double PrepaymentTotal(int index, double value)
{
    if (index == 0) {
        for (double &t : g_totals) t = 0;
        return 0;
    }
    if (index < 1 || index > PREPAY_TOTALS) return 0;
    g_totals[index - 1] += value;
    return g_totals[index - 1];
}

const char *PrepaymentTotalText(int index)
{
    if (index < 1 || index > PREPAY_TOTALS) return "";
    return fmsg(kTotalTexts[index - 1], (const char *)nullptr);
}

int SlPrepaymentPrintRow(const SlitempreRec *row, const char *vat_register, const char *kind)
{
    return print_row(*row, vat_register, kind, true);
}

int PlPrepaymentPrintRow(const PlitempreRec *row, const char *vat_register, const char *kind)
{
    return print_row(*row, vat_register, kind, false);
}

// Gives 0 when the cash line's extension has no VAT code or the prepayment row is not found,
// otherwise the result of the row print: 1 or -1.
int SlPrepaymentPrint(const SlcashX *ext, const char *row_key, const char *vat_register)
{
    if (fieldtext::blank(ext->vat_code, sizeof ext->vat_code)) return 0;
    SlitempreRec row{};
    if (!read_row(TABLE_SLITEMPRE, row_key ? row_key : "", row)) return 0;
    return SlPrepaymentPrintRow(&row, vat_register, "P");
}

int PlPrepaymentPrint(const PlcashX *ext, const char *row_key, const char *vat_register)
{
    if (fieldtext::blank(ext->vat_code, sizeof ext->vat_code)) return 0;
    PlitempreRec row{};
    if (!read_row(TABLE_PLITEMPRE, row_key ? row_key : "", row)) return 0;
    return PlPrepaymentPrintRow(&row, vat_register, "P");
}

// Slots count from 1. The chosen slot leads to the prepayment row, and the matched item's
// extension supplies the VAT register. Gives 0 if a step finds nothing, otherwise the result of
// the row print.
int SlReversalPrint(const SlcashRec *line, int slot)
{
    if (slot < 1 || slot > SLCASH_SLOTS) return 0;
    const SlCashLine view = typedrow::record_of<SlCashLine>(line);
    const SlCashSlot allocation = SlCashLineSlot(&view, slot);
    const ReversedItem reversed = reversed_item(view.batch_key, sizeof view.batch_key, allocation);
    // A slot that matched no item reverses nothing.
    if (reversed.matched.empty()) return 0;
    const std::string &account = reversed.account, &reference = reversed.reference, &matched = reversed.matched;
    char key[FILE_KEY_LEN + 1];
    // The prepayment row is keyed by account, the cash line's own reference and the matched item,
    // while the item read further down is keyed by account and matched item alone.
    SlitempreRecKey1(key, account.c_str(), reference.c_str(), matched.c_str());
    SlitempreRec row{};
    if (!read_row(TABLE_SLITEMPRE, key, row) || fieldtext::blank(row.vat_code, sizeof row.vat_code)) return 0;
    SlitemRec item{};
    SlitemX item_ext{};
    char item_key[FILE_KEY_LEN + 1];
    SlitemRecKey1(item_key, account.c_str(), matched.c_str());
    SelectExtensions(TABLE_SLITEM, -1);
    if (!FileReadX(TABLE_SLITEM, kReadSlot, -1, 'D', 1, item_key, 0, &item, &item_ext, 1, sizeof item,
                   sizeof item_ext))
        return 0;
    return SlPrepaymentPrintRow(&row, item_ext.vat_register, "R");
}

int PlReversalPrint(const PlcashRec *line, int slot)
{
    if (slot < 1 || slot > SLCASH_SLOTS) return 0;
    // The purchase cash line keeps its slots where the sales one does.
    const VlCashView view = typedrow::record_of<VlCashView>(line);
    // Slots lie one after another, so slot 3 starts two slot sizes into the area. The range check
    // above keeps the offset inside it.
    const SlCashSlot allocation =
        typedrow::record_of<SlCashSlot>(view.alloc_slots + (slot - 1) * sizeof(SlCashSlot));
    const ReversedItem reversed = reversed_item(view.batch_key, sizeof view.batch_key, allocation);
    if (reversed.matched.empty()) return 0;
    const std::string &account = reversed.account, &reference = reversed.reference, &matched = reversed.matched;
    char key[FILE_KEY_LEN + 1];
    PlitempreRecKey1(key, account.c_str(), reference.c_str(), matched.c_str());
    PlitempreRec row{};
    if (!read_row(TABLE_PLITEMPRE, key, row) || fieldtext::blank(row.vat_code, sizeof row.vat_code)) return 0;
    PlitemRec item{};
    PlitemX item_ext{};
    char item_key[FILE_KEY_LEN + 1];
    PlitemRecKey1(item_key, account.c_str(), matched.c_str());
    SelectExtensions(TABLE_PLITEM, -1);
    if (!FileReadX(TABLE_PLITEM, kReadSlot, -1, 'D', 1, item_key, 0, &item, &item_ext, 1, sizeof item,
                   sizeof item_ext))
        return 0;
    return PlPrepaymentPrintRow(&row, item_ext.vat_register, "R");
}

// P prints totals 1 to 3, R prints 4 to 6, and another kind or null prints all six. The first
// refused block ends the print with -1, leaving the blocks before it printed. The totals are not
// cleared here.
int PrepaymentPrintTotals(const char *kind)
{
    const char k = kind ? kind[0] : '\0';
    const int first = k == 'R' ? 4 : 1;
    const int last = k == 'P' ? 3 : PREPAY_TOTALS;
    const int base = base_decimals();
    for (int i = first; i <= last; ++i) {
        const std::string text = PrepaymentTotalText(i);
        // Sums of rounded amounts can still carry binary residue, so the total is rounded again
        // before it is printed.
        if (!print_block(kTotalsForm, "pp_tot_text", text.c_str(), "pp_tot_val",
                         amount_text(voskround(g_totals[i - 1], base), base).c_str()))
            return -1;
    }
    return 1;
}

} // extern "C"

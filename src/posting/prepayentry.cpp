// The prepayment window of a cash line and the enquiry of an item's
// prepayment and reversal rows, for the sales and purchase ledgers.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "currency.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "prepayentry.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatbrowse.h"

namespace {

using prepay::get;

constexpr const char *kEntryForm = "prepayment_entry";
constexpr const char *kEnquiryForm = "prepayment_enquiry";
constexpr int kVatSlot = 3;
// The values are the numbers allowkey takes and getkey and newget return.
constexpr int kF1 = 1, kF2 = 2, kF8 = 8, kF9 = 9;

// The two ledgers' rows share one layout (checked in prepay.cpp); the
// enquiry works on the sales type for both.
static_assert(sizeof(SlitempreRec) == sizeof(PlitempreRec), "one prepayment row");

// A null or empty ledger, or any letter but P, counts as sales.
bool purchase(const char *ledger) { return ledger && ledger[0] == 'P'; }
const char *context_of(const char *ledger) { return purchase(ledger) ? "pl" : "sl"; }

// An empty LOCALDEC gives 0 decimals, as atoi finds no number in it.
int base_decimals() { return std::atoi(fieldtext::trimmed(GetSysKey("LOCALDEC", "00")).c_str()); }

// A row's currency, the company's when the row names none.
std::string currency_of(const char *currency, size_t width)
{
    const std::string code = fieldtext::trimmed(currency, width);
    return code.empty() ? fieldtext::trimmed(GetSysKey("BASECURR", "00")) : code;
}

std::string amount_text(double value, int decimals)
{
    // Adding 0.0 turns a negative zero into a plain one, so an amount negated from 0 shows as 0.00
    // and not -0.00.
    return fieldtext::printed("%20.*f", decimals, voskround(value, decimals) + 0.0);
}

// %g drops trailing zeros: 21.0 shows as 21% and 17.5 as 17.5%.
std::string percent_text(double rate) { return fieldtext::printed("%-g%%", rate); }

void put(const char *form, const char *field, const std::string &text)
{
    putfield(form, field, text.c_str());
}

// The legend of the window's wait; F2 only while the code may be entered.
void entry_legend(bool view_only)
{
    // A typed null pointer that ends fmsg's variable argument list.
    const char *none = nullptr;
    std::string legend = fmsg("f1", none);
    if (!view_only) legend.append("  ").append(fmsg("f2", none));
    legend.append("  ").append(fmsg("f8_refresh", none)).append("  ").append(fmsg("f9", none));
    fkeys(legend.c_str(), "");
}

// ---- enquiry ----

// The item whose rows the enquiry's browse shows: a typed jump text is a
// matching reference within it.
std::string g_enquiry_item;

void enquiry_jump(char *text)
{
    // The item is a full 18 characters, so the typed text lands exactly where the matching
    // reference starts in the key. The joined string is built first because text is both input and
    // output, and it must have room for DBI_KEY_SIZE + 1 bytes.
    const std::string joined = g_enquiry_item + text;
    fieldtext::copy(text, DBI_KEY_SIZE + 1, joined.c_str());
}

// The gross amount in the row's own currency, at that currency's decimals.
void gross_tran_cell(char *target, const char *row)
{
    const auto r = typedrow::record_of<SlitempreRec>(row);
    // Decimals are looked up for each row, since the rows of one item need not share a currency.
    const std::string text = amount_text(r.gross_tran, CurrDecimals(currency_of(r.currency, 3).c_str()));
    std::strcpy(target, text.c_str());
}

// Shows one stored row and waits for a key. The amounts come from the row itself; nothing is
// recalculated.
void show_row(const SlitempreRec &row, const char *ledger)
{
    AppContextScope context(context_of(ledger), "prepayment");
    const char *none = nullptr;
    const int base = base_decimals();
    const std::string currency = currency_of(row.currency, sizeof row.currency);
    const int tran = CurrDecimals(currency.c_str());
    CevatRec vat{};
    CevatX x{};
    // A code that no longer passes the check (its pop-up names why) still
    // lets the row be seen.
    PrepaymentCheckVatCode(row.vat_code, purchase(ledger) ? " P" : "R", &vat, &x);
    openform(kEnquiryForm);
    useform(kEnquiryForm);
    // Texts are cut to their fields' widths by the form, on whole characters.
    put(kEnquiryForm, "account", fieldtext::trimmed(row.account, sizeof row.account));
    put(kEnquiryForm, "item", fieldtext::trimmed(row.item_ref, sizeof row.item_ref));
    put(kEnquiryForm, "matching", fieldtext::trimmed(row.matching_ref, sizeof row.matching_ref));
    // A blank matching reference belongs to the prepayment row itself; reversal rows carry the
    // reference of the item they were matched with.
    const bool matched = !fieldtext::blank(row.matching_ref, sizeof row.matching_ref);
    put(kEnquiryForm, "matching_msg", matched ? fieldtext::trimmed(fmsg("pre_matching", "", none)) : "");
    put(kEnquiryForm, "prepay_msg", fmsg(row.kind[0] == 'P' ? "prepayment" : "reversal", none));
    put(kEnquiryForm, "vat_code", fieldtext::trimmed(row.vat_code, sizeof row.vat_code));
    put(kEnquiryForm, "currency", currency);
    put(kEnquiryForm, "vat_description", fieldtext::trimmed(vat.description, sizeof vat.description));
    // Description and percentage are those of the VAT code as it stands now, because the row keeps
    // only the code. They need not agree with the stored amounts if the code was changed since.
    put(kEnquiryForm, "percent", percent_text(vat.rate));
    // The accounts the row was posted to, whatever the code says today.
    put(kEnquiryForm, "prepayment_control", fieldtext::trimmed(row.prepayment_control, sizeof row.prepayment_control));
    put(kEnquiryForm, "vat_payable", fieldtext::trimmed(row.vat_payable, sizeof row.vat_payable));
    put(kEnquiryForm, "prepayment_account", fieldtext::trimmed(row.prepayment_account, sizeof row.prepayment_account));
    // Stored VAT and gross share a sign, so VAT and net are negated to balance the control amount.
    // Gross -121 with VAT -21 shows as VAT 21, prepayment 100 and control -121.
    put(kEnquiryForm, "vat_amt_base", amount_text(-row.vat_base, base));
    put(kEnquiryForm, "vat_amt_trans", amount_text(-row.vat_tran, tran));
    put(kEnquiryForm, "prepay_amt_base", amount_text(-(row.gross_base - row.vat_base), base));
    put(kEnquiryForm, "prepay_amt_trans", amount_text(-(row.gross_tran - row.vat_tran), tran));
    put(kEnquiryForm, "control_amt_base", amount_text(row.gross_base, base));
    put(kEnquiryForm, "control_amt_trans", amount_text(row.gross_tran, tran));
    fkeys(fmsg("pre_any_key", none), "");
    allowkey(0);
    WRecordSourceLocation("GETKEY", __FILE__, __LINE__);
    // The key's value is ignored; the wait only keeps the form on the screen.
    getkey(0);
    closform(kEnquiryForm);
}

// Reads the rows of the item through the handle: how many (0, 1 or 2:
// more are not counted) and the first.
int count_rows(int handle, const std::string &item, SlitempreRec &first)
{
    char key[FILE_KEY_LEN + 1];
    // A blank matching reference makes the lowest key of the item, so reading on from here meets
    // all its rows.
    SlitempreRecKey1(key, item.substr(0, 8).c_str(), item.substr(8, 10).c_str(), "");
    int found = 0;
    SlitempreRec row{};
    // Both the returned value and the status word must be free of errors for the row to count.
    bool got = AReadRow(handle, ModeNumber('D'), key, 1, 0, row) >= 0 && *Geterrcode() >= 0;
    if (!got) got = AReadRow(handle, ModeNumber('N'), key, 1, 0, row) >= 0 && *Geterrcode() >= 0;
    // Stops at two, because the caller only has to tell none, one and several apart. Reaching a
    // row of another item ends the count as well.
    while (got && found < 2 && std::string(row.account, sizeof row.account + sizeof row.item_ref) == item) {
        if (found++ == 0) first = row;
        got = AReadRow(handle, ModeNumber('N'), key, 1, 0, row) >= 0 && *Geterrcode() >= 0;
    }
    return found;
}

// Chooses by the number of rows: a message for none, the form at once for one, a browse for more.
void enquiry(const char *item_key, int handle, const char *ledger)
{
    AppContextScope context(context_of(ledger), "prepayment");
    const char *none = nullptr;
    if (purchase(ledger)) {
        allowkey(0);
        fkeys("", "");
    }
    // Without an open table there is nothing to read, and the enquiry ends without a message.
    if (handle == -1) return;
    // Padded to 18 characters so that the fixed splits below, 8 for the account and 10 for the
    // reference, are valid for a short or null key too.
    const std::string item = fieldtext::printed("%-18.18s", item_key ? item_key : "");
    SlitempreRec row{};
    const int rows = count_rows(handle, item, row);
    if (rows == 0) {
        fpopmsg("no_prepayments", fieldtext::trimmed(item.c_str(), 8).c_str(),
                fieldtext::trimmed(item.c_str() + 8).c_str(), none);
        return;
    }
    if (rows == 1) {
        show_row(row, ledger);
        return;
    }
    const int base = base_decimals();
    char start[FILE_KEY_LEN + 1];
    SlitempreRecKey1(start, item.substr(0, 8).c_str(), item.substr(8, 10).c_str(), "");
    const std::string low = item;
    // The range runs from the bare item to the item followed by a high character, which takes in
    // its matching references but keeps the neighbouring items out.
    const std::string high = item + HighChar(1);
    for (;;) {
        const std::string title = fmsg("prepayment_browse", item.c_str(), none);
        BrTitle(title.c_str());
        // The columns point into row, which browse also receives as its record buffer. The same
        // object must therefore serve both, and after F9 it holds the chosen row for show_row.
        BrFormat(1, "pre_matching_item", 'S', 10, 0, row.matching_ref, 0);
        BrFormat(2, "prepay_ind", 'S', 1, 0, row.kind, 0);
        BrFormat(3, "pre_vat_code", 'S', 3, 0, row.vat_code, 0);
        BrFormat(4, "pre_orig_base", 'N', 20, base, &row.gross_base, 0);
        // A text column filled by gross_tran_cell, since a numeric column has one number of
        // decimals for the whole browse and this amount follows each row's currency.
        BrFormat(5, "pre_orig_trans", 'S', 20, 0, nullptr, 0);
        brfmtfld(5, gross_tran_cell);
        BrFormat(6, "pre_currency", 'S', 3, 0, row.currency, 0);
        brrange(low.c_str(), high.c_str());
        // Must be set before the browse runs, as enquiry_jump gets only the typed text and takes
        // the item from here.
        g_enquiry_item = item;
        WBrRepos(BrHbrowse(0), enquiry_jump);
        const int key = browse(6, handle, start, SLITEMPRE_M_KEY1_LEN, 1, reinterpret_cast<char *>(&row), sizeof row);
        // Only F9 opens a row; whatever other key ends the browse ends the enquiry.
        if (key != kF9) break;
        show_row(row, ledger);
        // Back in the browse on the row just shown.
        SlitempreRecKey1(start, item.substr(0, 8).c_str(), item.substr(8, 10).c_str(),
                         fieldtext::trimmed(row.matching_ref, sizeof row.matching_ref).c_str());
    }
}

// The window over a ledger's cash line; the caller's records come back as
// they were when it is abandoned.
template <class Line, class Ext>
int entry(Line *line, Ext *ext, int view_only, const char *ledger, void (*link_of)(PrepaymentLink *, Line *, Ext *))
{
    AppContextScope context(context_of(ledger), "prepayment");
    // The copies are needed because link points into line and ext: typing a code or refreshing the
    // window already changes the caller's records.
    const Line kept_line = *line;
    const Ext kept_ext = *ext;
    PrepaymentLink link;
    link_of(&link, line, ext);
    const int accepted = PrepaymentEntryScreen(&link, view_only, ledger);
    // A window that only shows the line leaves it as it was, even after F9.
    if (!accepted || view_only) {
        *line = kept_line;
        *ext = kept_ext;
    }
    *Getgotkey() = 0;
    *Getfnkey() = 0;
    // In view-only mode this can be 1 although the records were restored, so it tells which key
    // closed the window and not that something changed.
    return accepted;
}

} // namespace

extern "C" {

// Recalculates as well as shows: PrepaymentCalculate stores accounts and VAT through link, so the
// caller's records follow the code on display. The form must already be open.
void PrepaymentShow(PrepaymentLink *link, const char *ledger)
{
    const char *led = purchase(ledger) ? "P" : "R";
    const int base = base_decimals();
    const int tran = CurrDecimals(link->currency);
    // The window shows amounts the way the ledger posts them; a purchase
    // payment is turned round once more.
    double sign = PrepaymentSign(led);
    // With default settings a sales line of 121 at 21% shows VAT 21, prepayment 100, control -121;
    // the same purchase line shows -21, -100 and 121.
    if (purchase(led)) sign = -sign;
    PrepaymentCalc calc{};
    // When the code is refused the fields keep what they showed before.
    if (!PrepaymentCalculate(&calc, link, led)) return;
    put(kEntryForm, "currency", link->currency);
    put(kEntryForm, "vat_description", fieldtext::trimmed(calc.description, sizeof calc.description));
    put(kEntryForm, "prepayment_control", fieldtext::trimmed(link->control_account));
    put(kEntryForm, "vat_payable", fieldtext::trimmed(link->vat_account));
    put(kEntryForm, "prepayment_account", fieldtext::trimmed(link->prepayment_account));
    // A blank code shows no percentage at all, which sets it apart from a code with a rate of 0%.
    put(kEntryForm, "percent", fieldtext::blank(link->vat_code, 3) ? "" : percent_text(calc.rate));
    put(kEntryForm, "vat_amt_base", amount_text(sign * calc.vat_base, base));
    put(kEntryForm, "vat_amt_trans", amount_text(sign * calc.vat_tran, tran));
    put(kEntryForm, "prepay_amt_base", amount_text(sign * calc.prepayment_base, base));
    put(kEntryForm, "prepay_amt_trans", amount_text(sign * calc.prepayment_tran, tran));
    put(kEntryForm, "control_amt_base", amount_text(sign * calc.control_base, base));
    put(kEntryForm, "control_amt_trans", amount_text(sign * calc.control_tran, tran));
}

void PrepaymentVatCodeBrowse(PrepaymentLink *link)
{
    // The flag is set to 1 for the length of the browse and to 2 after it. No early return may
    // come between, or it would stay at 1.
    PrepaymentBrowseFlag(1);
    CevatRec row{};
    fieldtext::copy(row.code, fieldtext::trimmed(link->vat_code, 3).c_str());
    // The link's code is replaced only when the browse answers 1; otherwise the one already
    // entered stays.
    if (BrowseVatCode(FileHandle(TABLE_CEVAT, kVatSlot), &row, "", "", "") == 1)
        fieldtext::copy(link->vat_code, 4, row.code);
    PrepaymentBrowseFlag(2);
}

// Runs the window until F1 or F9 and answers 1 only for F9. It does not undo changes on F1; entry
// restores the records.
int PrepaymentEntryScreen(PrepaymentLink *link, int view_only, const char *ledger)
{
    openform(kEntryForm);
    useform(kEntryForm);
    PrepaymentShow(link, ledger);
    AccessClear();
    if (view_only) {
        put(kEntryForm, "vat_code", fieldtext::trimmed(link->vat_code, 3));
    } else {
        // The field is tied to link->vat_code itself, so a typed code is in the caller's extension
        // at once, before any check.
        AccessScreen(1, "vat_code", 0, link->vat_code, "S3");
        newput();
        *Getfieldnum() = 1;
    }
    int key = 0;
    while (key != kF1 && key != kF9) {
        entry_legend(view_only != 0);
        if (view_only) {
            allowkey(kF1, kF8, kF9, 0);
            WRecordSourceLocation("GETKEY", __FILE__, __LINE__);
            key = getkey(0);
        } else {
            allowkey(kF1, kF2, kF8, kF9, 0);
            WRecordSourceLocation("GET", __FILE__, __LINE__);
            key = newget();
        }
        allowkey(0);
        if (key == kF2 && !view_only) {
            // A picked code changes only the code field here; accounts and amounts follow at the
            // next F8 or F9.
            PrepaymentVatCodeBrowse(link);
            newput();
            key = 0;
        } else if (key == kF8 || key == kF9) {
            // A blank code is accepted and means no prepayment VAT. A refused one resets key, so
            // even F9 keeps the window open until the code is corrected or F1 is pressed.
            if (!fieldtext::blank(link->vat_code, 3) &&
                !PrepaymentCheckVatCode(link->vat_code, link->ledgers, nullptr, nullptr)) {
                key = 0;
                continue;
            }
            // Done for F9 too: the code may have been changed since the last refresh, and the
            // accounts and VAT stored through link must belong to the code that is accepted.
            PrepaymentShow(link, ledger);
        }
    }
    AccessClear();
    closform(kEntryForm);
    return key == kF9 ? 1 : 0;
}

int SlPrepaymentEntry(SlcashRec *line, SlcashX *ext, int view_only)
{
    return entry(line, ext, view_only, "R", SlPrepaymentLink);
}

int PlPrepaymentEntry(PlcashRec *line, PlcashX *ext, int view_only)
{
    return entry(line, ext, view_only, "P", PlPrepaymentLink);
}

void SlPrepaymentEnquiry(const char *item_key, int handle) { enquiry(item_key, handle, "R"); }

void PlPrepaymentEnquiry(const char *item_key, int handle) { enquiry(item_key, handle, "P"); }

void SlPrepaymentEnquiryForm(const SlitempreRec *row) { show_row(*row, "R"); }

void PlPrepaymentEnquiryForm(const PlitempreRec *row)
{
    // The purchase row is read as a sales row, which holds only while the two layouts are the
    // same.
    show_row(typedrow::record_of<SlitempreRec>(row), "P");
}

} // extern "C"

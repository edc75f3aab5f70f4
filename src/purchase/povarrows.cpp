// Receipt and invoice rows of a purchase-order line's variance history: each
// starts as a copy of the line's order row and is appended to the line's
// chain; their upkeep and removal, and the rate a receipt recorded.
#include "keyformats.h"
#include "ponlvar.h"
#include "xstructs.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "calendar.h"
#include "cbbrowse.h"
#include "company.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "porecs.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

// The walk, the locks and the rewrites share this slot and therefore its position in the file,
// which is why walk_line has to find its place again after each visit.
constexpr int kSlot = 2;
constexpr int kLineKeyLen = 14;   // order and line

// The receipt records the stock module passes, as far as they are read here:
// their layouts are the stock module's, not tables of this library.
#pragma pack(push, 1)
struct ReceiptLine {
    char number[5];
    char order_no[10];
    char line_no[4];
    char gap_19[3];
    // Starts at byte 22 (5 + 10 + 4 + 3), off any eight-byte boundary, so the packing is essential
    // and the record is taken through record_of instead of a cast pointer.
    double quantity;
    char gap_30[24];
    double price;
};
struct ReceiptHeader {
    char gap_0[36];
    char date[8];
};
struct ReceiptControl {
    char gap_0[53];
    char period_rate;   // '1': the rate of the receipt date's period
};
#pragma pack(pop)
static_assert(offsetof(ReceiptLine, order_no) == 5 && offsetof(ReceiptLine, line_no) == 15 &&
                  offsetof(ReceiptLine, quantity) == 22 && offsetof(ReceiptLine, price) == 54,
              "the receipt line as the stock module lays it out");
static_assert(offsetof(ReceiptHeader, date) == 36, "the receipt header's date");
static_assert(offsetof(ReceiptControl, period_rate) == 53, "the receipt control's rate choice");

using typedrow::record_of;

// The fields may fill their whole width without a closing zero, so the length is bounded by the
// array size.
template <size_t N>
std::string text_of(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Differences beyond the ninth decimal do not count as a change: 1.25 and 1.2500000001 are the
// same here.
bool same9(double a, double b) { return voskround(a, 9) == voskround(b, 9); }

// The order row of a line (sequence 1) with its extension; false when the
// line has none.
bool read_order_row(const std::string &order, const std::string &line, PovhstRec *row, PovhstExt *ext)
{
    std::memset(row, 0, sizeof *row);
    std::memset(ext, 0, sizeof *ext);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", PoVarianceKey(order.c_str(), line.c_str(), 1));
    SelectExtensions(TABLE_POVHST, -1);
    if (FileReadX(TABLE_POVHST, kSlot, -1, 'D', 1, key, 0, row, ext, 0, sizeof *row, sizeof *ext)) return true;
    // Cleared a second time so that a failed read leaves the caller zeros and not remnants of the
    // attempt.
    std::memset(row, 0, sizeof *row);
    std::memset(ext, 0, sizeof *ext);
    return false;
}

std::string line_number_of(const PodetRec *line) { return std::string(line->line_no, strnlen(line->line_no, 4)); }

// The number is 'Q' and five characters padded with blanks: "123" becomes "Q123" and two blanks.
// The writing, updating and deleting of receipt lines all build it here, so a change of form would
// cut them off from rows already stored.
std::string receipt_line_number(const ReceiptLine &receipt_line)
{
    char number[8];
    std::snprintf(number, sizeof number, "Q%-5.5s", text_of(receipt_line.number).c_str());
    return number;
}

// Both sides are trimmed, so it does not matter whether the stored number kept its padding.
bool same_receipt(const PovhstRec &row, const std::string &number)
{
    return std::strcmp(row.row_type, "REC") == 0 && fieldtext::trimmed(row.receipt_no, 6) == fieldtext::trimmed(number.c_str());
}

// The row type is deliberately left to the caller: PoDeleteInvoiceHistory also wants rows of other
// types that carry the invoice, while PoUpdateInvoiceHistory accepts only INV rows.
bool carries_invoice(const PovhstRec &row, const PoinvdRec *invoice_line)
{
    return std::strncmp(row.invoice_no, invoice_line->invoice_no, 10) == 0 &&
           std::strncmp(row.invoice_line, invoice_line->invoice_line, 4) == 0;
}

// The row under key for a change, with its extension when ext is given.
bool read_row_for_update(const char *key, PovhstRec *row, PovhstExt *ext)
{
    // Without ext only the main row is read. Such a row must go back through FileRewriteRow, since
    // rewrite_row would also write an extension that was never read.
    SelectExtensions(TABLE_POVHST, ext ? -1 : 0);
    return FileReadForUpdate(TABLE_POVHST, kSlot, key, row, ext, LOCK_RETRY_ON_KEY, 0) != 0;
}

bool rewrite_row(const PovhstRec &row, const PovhstExt &ext)
{
    SelectExtensions(TABLE_POVHST, -1);
    return FileRewriteX(TABLE_POVHST, kSlot, -1, &row, &ext, nullptr, sizeof row, sizeof ext) != 0;
}

bool erase_row(const char *key)
{
    SelectExtensions(TABLE_POVHST, -1);
    return FileEraseX(TABLE_POVHST, kSlot, -1, key, 1) != 0;
}

void unlock_rows()
{
    KeepStatus keep;
    FileUnlock(TABLE_POVHST, kSlot);
}

// The history row another process held when work gave up.
std::string g_held_row;

// Rows of a line changed together (RunWholeOrWait): a row held elsewhere
// rolls the change back, is waited for, and the change runs again.
template <typename Work>
bool with_rows_free(Work &&work)
{
    return RunWholeOrWait([&] {
        // Cleared before each attempt, so that a key noted by an earlier attempt is not mistaken
        // for the cause of this one's failure.
        g_held_row.clear();
        return work();
    }, [] {
        // No key noted means that the failure was not a lock, and waiting would not help.
        if (g_held_row.empty()) return false;
        PovhstRec row;
        // The lock is taken only to wait for the other holder and is released at once; the
        // repeated change reads and locks the row for itself.
        if (read_row_for_update(g_held_row.c_str(), &row, nullptr)) unlock_rows();
        return true;
    });
}

// A row of the chain read for a change inside with_rows_free.
bool hold_row(const char *key, PovhstRec *row, PovhstExt *ext)
{
    // The error code has to be looked at right after the failed read, before the caller's
    // unlock_rows makes another file call. Failures other than LOCKED leave g_held_row empty,
    // which ends the retrying.
    if (read_row_for_update(key, row, ext)) return true;
    if (*Geterrcode() == LOCKED) g_held_row = key;
    return false;
}

// Deliberately reads on past order_no: order (10), line (4) and sequence (4) lie side by side and
// together form the 18-character key.
std::string key_of(const PovhstRec &row) { return std::string(row.order_no, 18); }

// Walks the chain of a line from its start; visit answers false to stop.
// The walk goes on after the key the visit leaves (a removed row's too).
template <typename Visit>
void walk_line(const std::string &order, const std::string &line, Visit &&visit)
{
    // Tells PoVarNextOfLine to begin at the start of the chain; it is passed by address and set
    // only here.
    int restart = 1;
    PovhstRec row;
    while (PoVarNextOfLine(kSlot, order.c_str(), line.c_str(), &row, &restart)) {
        // Taken before the visit, because the visit may erase the row or move the slot.
        const std::string key = key_of(row);
        if (!visit(row)) return;
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        // A visit may have locked, rewritten or erased through the same slot; without this the
        // next step would start from wherever that left the position.
        FileFindKey(TABLE_POVHST, kSlot, 'D', 1, k);
    }
}

// Year, currency type, base currency and period of the ledger of the
// header's company.
struct LedgerPeriod {
    char year[32] = "", type[32] = "", base[32] = "", period[32] = "";
};

LedgerPeriod company_ledger_period(const PoheadRec *header)
{
    LedgerPeriod p;
    char company[16];
    std::snprintf(company, sizeof company, "%.8s", header->company);
    int handle = -1;
    // Opens the settings of the header's company, which need not be the one the program is working
    // in.
    AOpenCompany(fieldtext::trimmed(company).c_str(), nullptr, "sysdir.m", DBI_MODE_ENQUIRY, &handle, 1, 0);
    PlYearCurrencyPeriod(handle, p.year, p.type, p.base, p.period);
    dbi_close(handle, 0);
    return p;
}

// The company as the rate look-ups take it: blank for the working one.
std::string rate_company(const PoheadRec *header)
{
    // With a working directory of "/data/c01/", the closing slash is dropped and the name is
    // "c01"; a header company of "c01" or "/data/c01" then gives the blank answer, and any other
    // is returned as it stands. A directory without a slash is used whole, because rfind's "not
    // found" plus one is zero.
    const std::string company = fieldtext::stripped(header->company, sizeof header->company);
    std::string working = Get_wdname();
    while (working.size() > 1 && working.back() == '/') working.pop_back();
    const std::string name = working.substr(working.rfind('/') + 1);
    return company == name || company == working ? "" : company;
}

// The rate of the receipt date's ledger period, where the receipt control
// asks for it; a missing rate leaves the order row's.
void set_period_rate(PovhstRec *row, PovhstExt *ext, const PoheadRec *header, const char *receipt_date)
{
    // The company's current ledger period is the starting point. With PORATEREC on, the calendar's
    // period and year for the receipt date replace it, but only if the calendar knows the date.
    LedgerPeriod p = company_ledger_period(header);
    if (IsSysKeyYes("PORATEREC", "00")) {
        char period[8] = "", year[8] = "";
        if (CalendarPeriodOfDate(receipt_date, period, year)) {
            std::snprintf(p.period, sizeof p.period, "%s", period);
            std::snprintf(p.year, sizeof p.year, "%s", year);
        }
    }
    char currency[4];
    std::snprintf(currency, sizeof currency, "%.3s", header->currency);
    const std::string company = rate_company(header);
    if (IsDa0659Installed()) {
        // Has to come first: it prepares the shared conversion from which PoVarSetReceiptRate then
        // sets the row and its extension.
        CurrPrepare(p.base, currency, p.type, p.year, p.period, receipt_date, company.c_str(), 0, 0);
        PoVarSetReceiptRate(row, ext);
        return;
    }
    // Anything but zero means no rate was found. The user is told, and the row keeps the rate it
    // was copied with.
    if (CeRateForPeriod(p.base, p.year, currency, p.type, p.period, receipt_date, company.c_str()) != 0) {
        fpopmsg("rate_missing", p.year, currency, p.type);
        return;
    }
    const PeriodRateRec *found = CurrPeriodRate();
    // A rate of zero is taken as 1, which also keeps the divisions below from dividing by zero.
    const double rate = found->rate == 0 ? 1.0 : found->rate;
    // The row holds the rate as a divisor. One marked '/' is stored as it is; any other is
    // inverted, so 1.25 becomes 0.8. A rate of 3 becomes 0.333333, or the unrounded third when
    // EXCHROUND is NO.
    if (found->oper[0] == '/') row->receipt_rate = rate;
    else if (fieldtext::trimmed(GetSysKey("EXCHROUND", "00")) == "NO") row->receipt_rate = 1.0 / rate;
    else row->receipt_rate = voskround(1.0 / rate, 6);
}

// The receipt's pricing where the company records it.
void set_receipt_pricing(PovhstRec *row, const char *pricing_text, const PoheadRec *header, const void *control,
                         const PodetRec *line, const CurrConversion *conversion)
{
    // Without DA1326 the pricing fields stay as the order row had them.
    if (!IsDa1326Installed()) return;
    std::snprintf(row->receipt_text, sizeof row->receipt_text, "%.20s", pricing_text ? pricing_text : "");
    PoSetReceiptPricing(row, header, control, line, conversion);
}

// The history row is packed: its numbers are reached byte-wise, never
// through an aligned pointer or reference.
template <class T>
bool change_field(void *field, T value, bool (*same)(T, T))
{
    // The field is written only when same finds a difference, so a value that is equal after
    // rounding keeps its stored digits. T fixes how many bytes are read and written and must match
    // the field's size.
    T current;
    std::memcpy(&current, field, sizeof current);
    if (same(current, value)) return false;
    std::memcpy(field, &value, sizeof value);
    return true;
}

bool same_float(double a, double b) { return same9(a, b); }
bool same_day(int32_t a, int32_t b) { return a == b; }

// A stage's rate brought to the document's (under dual currency its rate set
// to the shared conversion's legs); true when it changed.
bool stage_rate_changed(PovhstRec *row, PovhstExt *ext, void *rate, const PovhstRateSet &set,
                        double document_rate, void (*set_from_shared)(PovhstRec *, PovhstExt *))
{
    // The two ways use different arguments. Single currency compares rate with document_rate; dual
    // currency ignores both and compares set with the shared conversion, which must therefore
    // already be the document's. A caller has to pass the rate, set and setter of one and the same
    // stage.
    if (!IsDa0659Installed()) return change_field(rate, document_rate, same_float);
    if (!PoVarRatesDiffer(&set, CurrSharedConversion())) return false;
    set_from_shared(row, ext);
    return true;
}

// A float field brought to a value; true when it changed.
bool change_float(void *field, double value) { return change_field(field, value, same_float); }

// The type is named so that exactly four bytes of the packed row are compared and replaced.
bool change_date(void *field, int day) { return change_field<int32_t>(field, day, same_day); }

// The day number of a date text of eight characters.
int day_of(const char *date) { return datchk(std::string(date, strnlen(date, 8)).c_str()); }

std::string invoice_order(const PoinvdRec *invoice_line)
{
    return std::string(invoice_line->order_no, strnlen(invoice_line->order_no, 10));
}

std::string invoice_order_line(const PoinvdRec *invoice_line)
{
    return std::string(invoice_line->order_line, strnlen(invoice_line->order_line, 4));
}

}  // namespace

extern "C" {

// Gives the row its own key before writing it. A row copied from the order row still carries
// sequence 1, so the next free sequence of its line is asked for and the whole key replaced. The
// caller's row is changed too. If no sequence can be had, nothing is written and the result is 0.
int PoAppendHistory(PovhstRec *row, PovhstExt *ext)
{
    char line_key[kLineKeyLen + 1];
    // Fourteen characters run from order_no on into line_no, which gives the line's key without
    // the sequence.
    std::snprintf(line_key, sizeof line_key, "%.14s", row->order_no);
    const int sequence = PoVarNextSequence(line_key);
    if (sequence < 1) return 0;
    char order[11], line[5];
    std::snprintf(order, sizeof order, "%.10s", row->order_no);
    std::snprintf(line, sizeof line, "%.4s", row->line_no);
    const char *key = PoVarianceKey(order, line, sequence);
    std::memcpy(row->order_no, key, std::strlen(key) + 1);
    SelectExtensions(TABLE_POVHST, -1);
    return FileWriteX(TABLE_POVHST, kSlot, -1, row, ext, 0, sizeof *row, sizeof *ext);
}

// Starts from the line's order row, so supplier, product and the other fields not set below are
// the order's. A line without an order row gets no receipt row, and the result is 0.
int PoWriteReceiptHistory(const PoheadRec *header, const PodetRec *line, const char *receipt_text,
                          const char *receipt_date, const double *quantity, const void *control,
                          const double *value, const double *rate, const CurrConversion *conversion,
                          const char *pricing_text)
{
    PovhstRec row;
    PovhstExt ext;
    const std::string order(line->order_no, strnlen(line->order_no, 10));
    if (!read_order_row(order, line_number_of(line), &row, &ext)) return 0;
    std::strcpy(row.row_type, "REC");
    row.row_date = datchk(receipt_date);
    std::snprintf(row.receipt_no, sizeof row.receipt_no, "%.6s", receipt_text ? receipt_text : "");
    const size_t given = receipt_text ? std::strlen(receipt_text) : 0;
    // The text holds the number in its first six characters and the reference in the next six:
    // "000123000004" gives "000123" and "000004". The length test keeps a shorter text from being
    // read past its end.
    std::snprintf(row.receipt_ref, sizeof row.receipt_ref, "%.6s", given > 6 ? receipt_text + 6 : "");
    row.received_qty = quantity ? *quantity : 0;
    row.receipt_value = value ? *value : 0;
    const bool dual = IsDa0659Installed() != 0;
    // The first source that applies wins: a rate from the caller, then the period's rate if both
    // POCURRRAT and the receipt control ask for it, then the header's. A negative rate means none
    // was given, so -1 falls through to the next choice. Under dual currency the caller's plain
    // rate is ignored; the conversion passed in, or failing that the shared one, takes its place.
    if (!dual && rate && *rate >= 0) row.receipt_rate = *rate;
    else if (dual && conversion && conversion->exchange_rate1 >= 0) PoVarSetReceiptRateFrom(&row, &ext, conversion);
    else if (IsSysKeyYes("POCURRRAT", "00") && record_of<ReceiptControl>(control).period_rate == '1')
        set_period_rate(&row, &ext, header, receipt_date);
    else if (!dual) row.receipt_rate = header->exch_rate;
    else PoVarSetReceiptRate(&row, &ext);
    set_receipt_pricing(&row, pricing_text, header, control, line, conversion);
    return PoAppendHistory(&row, &ext);
}

// The counterpart for a single receipt line, stored under the 'Q' number by which
// PoUpdateReceiptLineHistory and PoDeleteReceiptLineHistory find it again. Here there is no choice
// of rate: it is the header's, or the shared conversion under dual currency.
int PoWriteReceiptLineHistory(const void *, const void *receipt_line, const PoheadRec *header,
                              const PodetRec *line, const char *receipt_date, const char *pricing_text,
                              const void *control, const CurrConversion *conversion)
{
    PovhstRec row;
    PovhstExt ext;
    const ReceiptLine receipt = record_of<ReceiptLine>(receipt_line);
    if (!read_order_row(text_of(receipt.order_no), line_number_of(line), &row, &ext)) return 0;
    std::strcpy(row.row_type, "REC");
    row.row_date = datchk(receipt_date);
    std::snprintf(row.receipt_no, sizeof row.receipt_no, "%s", receipt_line_number(receipt).c_str());
    // Gives "000000", as these receipts have no reference of their own.
    std::snprintf(row.receipt_ref, sizeof row.receipt_ref, "%6.6d", 0);
    row.received_qty = receipt.quantity;
    if (!IsDa0659Installed()) row.receipt_rate = header->exch_rate;
    else PoVarSetReceiptRate(&row, &ext);
    set_receipt_pricing(&row, pricing_text, header, control, line, conversion);
    return PoAppendHistory(&row, &ext);
}

// Changes the row and extension in memory only; the caller must rewrite them. The result is 0 for
// no difference, 1 for a change and -1 where DA1326 pricing was set again, so callers should test
// for non-zero.
int PoReceiptLineChanged(PovhstRec *row, PovhstExt *ext, const void *receipt_header, const void *receipt_line,
                         const PoheadRec *header, const void *control, const PodetRec *line,
                         const char *pricing_text)
{
    const ReceiptLine receipt = record_of<ReceiptLine>(receipt_line);
    bool changed = change_float(&row->received_qty, receipt.quantity);
    // The comparing call stands to the left of ||, here and in the lines below. The other way
    // round, an earlier change would skip the call and leave this field at its old value.
    changed = stage_rate_changed(row, ext, &row->receipt_rate, ext->receipt, header->exch_rate, PoVarSetReceiptRate) ||
              changed;
    changed = change_date(&row->row_date, day_of(record_of<ReceiptHeader>(receipt_header).date)) || changed;
    changed = change_float(&row->order_price, receipt.price) || changed;
    if (IsDa1326Installed()) {
        char text[sizeof row->receipt_text];
        std::snprintf(text, sizeof text, "%.20s", pricing_text ? pricing_text : "");
        if (std::strcmp(text, row->receipt_text) != 0) std::memcpy(row->receipt_text, text, sizeof text);
        PoSetReceiptPricing(row, header, control, line, CurrSharedConversion());
        // The pricing is set again without comparing it to what was there, so the row is always
        // reported as one to be rewritten.
        return -1;
    }
    return changed ? 1 : 0;
}

// Works in two steps: the chain is walked without locks to find the key, then that row is read
// again under a lock, so the comparison is made with its current contents. A row that cannot be
// read for update is left as it is.
void PoUpdateReceiptLineHistory(const void *receipt_header, const void *receipt_line, const PoheadRec *header,
                                const void *control, const PodetRec *line, const char *pricing_text)
{
    const ReceiptLine receipt = record_of<ReceiptLine>(receipt_line);
    const std::string order = text_of(receipt.order_no);
    const std::string line_no = text_of(receipt.line_no);
    const std::string number = receipt_line_number(receipt);
    std::string key;
    walk_line(order, line_no, [&](const PovhstRec &row) {
        if (!same_receipt(row, number)) return true;
        key = key_of(row);
        // Stops at the first row of the receipt; only that one is updated.
        return false;
    });
    if (key.empty()) return;
    PovhstRec row;
    PovhstExt ext;
    std::memset(&ext, 0, sizeof ext);
    // Both 1 and -1 from PoReceiptLineChanged lead to a rewrite.
    if (read_row_for_update(key.c_str(), &row, &ext) &&
        PoReceiptLineChanged(&row, &ext, receipt_header, receipt_line, header, control, line, pricing_text))
        rewrite_row(row, ext);
    // Reached on every path after the locking read, so the lock also goes when nothing was
    // rewritten.
    unlock_rows();
}

int PoDeleteReceiptLineHistory(const void *receipt_line)
{
    const ReceiptLine receipt = record_of<ReceiptLine>(receipt_line);
    const std::string order = text_of(receipt.order_no);
    const std::string line_no = text_of(receipt.line_no);
    const std::string number = receipt_line_number(receipt);
    // The receipt's rows go together or not at all.
    with_rows_free([&] {
        // Stays true when the line has no row of this receipt, so having nothing to delete counts
        // as success.
        bool ok = true;
        walk_line(order, line_no, [&](const PovhstRec &found) {
            if (!same_receipt(found, number)) return true;
            const std::string key = key_of(found);
            PovhstRec row;
            // A row that is held or cannot be erased turns ok false. That stops the walk and makes
            // the whole attempt fail, so rows erased earlier in it are rolled back.
            ok = hold_row(key.c_str(), &row, nullptr) && erase_row(key.c_str());
            unlock_rows();
            return ok;
        });
        return ok;
    });
    return 0;
}

// Like the receipt rows, an invoice row begins as a copy of the order row; without one, nothing is
// written.
void PoWriteInvoiceHistory(const PoinvdRec *invoice_line, const PoinvhRec *invoice_header)
{
    PovhstRec row;
    PovhstExt ext;
    if (!read_order_row(invoice_order(invoice_line), invoice_order_line(invoice_line), &row, &ext)) return;
    std::strcpy(row.row_type, "INV");
    row.row_date = day_of(invoice_header->doc_date);
    std::snprintf(row.invoice_no, sizeof row.invoice_no, "%.10s", invoice_line->invoice_no);
    std::snprintf(row.invoice_line, sizeof row.invoice_line, "%.4s", invoice_line->invoice_line);
    row.invoiced_qty = invoice_line->quantity;
    row.invoice_price = invoice_line->price;
    if (!IsDa0659Installed()) row.invoice_rate = invoice_header->exch_rate;
    else PoVarSetInvoiceRate(&row, &ext);
    if (IsDa1326Installed()) {
        const char flag = invoice_line->value_flag[0];
        // With flag 'Y' the line's value is not recorded and the field keeps what the order row
        // held. With 'V' the value is recorded but the quantity is set to zero. An unset flag is
        // stored as a blank.
        if (flag != 'Y') row.receipt_value_3 = invoice_line->value;
        std::snprintf(row.receipt_flag_2, sizeof row.receipt_flag_2, "%c", flag ? flag : ' ');
        if (flag == 'V') row.invoiced_qty = 0;
    }
    PoAppendHistory(&row, &ext);
}

// Changes the row and extension in memory, leaving the rewrite to the caller, and answers 1 if
// anything differed, otherwise 0. Each comparison stands before || so that it runs even after an
// earlier change.
int PoInvoiceHistoryChanged(PovhstRec *row, PovhstExt *ext, const PoinvdRec *invoice_line,
                            const PoinvhRec *invoice_header)
{
    bool changed = change_float(&row->invoiced_qty, invoice_line->quantity);
    changed = change_float(&row->invoice_price, invoice_line->price) || changed;
    changed = stage_rate_changed(row, ext, &row->invoice_rate, ext->invoice, invoice_header->exch_rate,
                                 PoVarSetInvoiceRate) ||
              changed;
    // Lines flagged 'Y' are left out, just as PoWriteInvoiceHistory does not record their value.
    if (IsDa1326Installed() && invoice_line->value_flag[0] != 'Y')
        changed = change_float(&row->receipt_value_3, invoice_line->value) || changed;
    changed = change_date(&row->row_date, day_of(invoice_header->doc_date)) || changed;
    return changed ? 1 : 0;
}

void PoUpdateInvoiceHistory(const PoinvdRec *invoice_line, const PoinvhRec *invoice_header)
{
    std::string key;
    walk_line(invoice_order(invoice_line), invoice_order_line(invoice_line), [&](const PovhstRec &row) {
        // The type is tested as well, because a row of another type can carry the same invoice
        // number and line.
        if (std::strcmp(row.row_type, "INV") != 0 || !carries_invoice(row, invoice_line)) return true;
        key = key_of(row);
        return false;
    });
    if (key.empty()) return;
    PovhstRec row;
    PovhstExt ext;
    std::memset(&ext, 0, sizeof ext);
    if (read_row_for_update(key.c_str(), &row, &ext) &&
        PoInvoiceHistoryChanged(&row, &ext, invoice_line, invoice_header) == 1)
        rewrite_row(row, ext);
    unlock_rows();
}

// Treats the rows that carry the invoice in two ways: INV rows are erased, while a row of another
// type stays and only loses its invoice number, invoice line and invoiced quantity. The walk goes
// on after a match, so every such row of the line is dealt with.
int PoDeleteInvoiceHistory(const PoinvdRec *invoice_line)
{
    // The invoice leaves the line's history whole or not at all.
    with_rows_free([&] {
        bool ok = true;
        walk_line(invoice_order(invoice_line), invoice_order_line(invoice_line), [&](const PovhstRec &found) {
            if (!carries_invoice(found, invoice_line)) return true;
            const std::string key = key_of(found);
            PovhstRec row;
            if (!hold_row(key.c_str(), &row, nullptr)) {
                ok = false;
            } else if (std::strcmp(row.row_type, "INV") == 0) {
                ok = erase_row(key.c_str());
            } else {
                std::memset(row.invoice_no, 0, sizeof row.invoice_no);
                std::memset(row.invoice_line, 0, sizeof row.invoice_line);
                row.invoiced_qty = 0;
                // The row was read without its extension, so only the row itself is written back.
                ok = FileRewriteRow(TABLE_POVHST, kSlot, row) != 0;
            }
            unlock_rows();
            // A failure ends the walk here, and the rows already changed are rolled back with it.
            return ok;
        });
        return ok;
    });
    return 0;
}

// Changes the last row of the line's chain, scaling its received quantity by new over old, or
// erasing it when the new quantity is zero at the row's decimals.
void PoAdjustReceiptHistory(const char *order, const char *line, double new_quantity, double old_quantity)
{
    char want_order[11], want_line[5];
    // Padded to full width, because the comparison below goes byte by byte over all ten and four
    // characters.
    std::snprintf(want_order, sizeof want_order, "%-10.10s", order ? order : "");
    std::snprintf(want_line, sizeof want_line, "%-4.4s", line ? line : "");
    char key[FILE_KEY_LEN + 1];
    // Sequence 9999 lies at the end of what the line can hold, so reading backwards from there
    // gives its last row: with sequences 1 to 3 stored, the row found is 3.
    std::snprintf(key, sizeof key, "%s", PoVarianceKey(want_order, want_line, 9999));
    FileFindKey(TABLE_POVHST, kSlot, 'D', 1, key);
    PovhstRec row;
    std::memset(&row, 0, sizeof row);
    key[0] = '\0';
    if (!FileReadRow(TABLE_POVHST, kSlot, 'P', 1, key, 0, row)) return;
    // If the line has no rows, the backward read lands on a neighbouring line; that row is
    // reported and left untouched.
    if (std::memcmp(row.order_no, want_order, 10) != 0 || std::memcmp(row.line_no, want_line, 4) != 0) {
        fpopmsg("receipt_error", key_of(row).c_str());
        return;
    }
    const std::string row_key = key_of(row);
    // Read again under a lock, so the scaling starts from the current quantity.
    if (!read_row_for_update(row_key.c_str(), &row, nullptr)) return;
    const int decimals = row.qty_decimals[0] >= '0' && row.qty_decimals[0] <= '9' ? row.qty_decimals[0] - '0' : 0;
    if (d_compare(new_quantity, 0.0, decimals) == 0) {
        erase_row(row_key.c_str());
    } else {
        // A receipt of nothing before cannot be scaled: it takes the new quantity.
        row.received_qty = old_quantity == 0 ? voskround(new_quantity, decimals)
                                             : voskround(new_quantity / old_quantity * row.received_qty, decimals);
        FileRewriteRow(TABLE_POVHST, kSlot, row);
    }
    unlock_rows();
}

// Walks the line's chain to the receipt and answers -1 if it is there, otherwise 0. A
// single-currency run fills only rate_out and a dual-currency run only conversion_out, and either
// pointer may be null. has_order turns -1 if an ORD row is met before the walk stops.
int PoFindReceiptRate(const char *receipt_number, const char *line_key, const void *, const void *,
                      double *rate_out, int *has_order, CurrConversion *conversion_out)
{
    if (has_order) *has_order = 0;
    OrderLineKeyParts parts{};
    OrderLineKeySplit(line_key, &parts);
    const char *order = parts.part1, *line = parts.part2;
    const std::string number = fieldtext::trimmed(receipt_number ? receipt_number : "");
    int found = 0;
    walk_line(order, line, [&](const PovhstRec &row) {
        if (std::strcmp(row.row_type, "ORD") == 0 && has_order) *has_order = -1;
        if (std::strcmp(row.row_type, "REC") != 0 || fieldtext::trimmed(row.receipt_no, 6) != number) return true;
        found = -1;
        if (!IsDa0659Installed()) {
            if (rate_out) *rate_out = row.receipt_rate;
            return false;
        }
        // The walk delivers the row without its extension, where the dual rates are, so it is read
        // once more. Slot 3 is used so that the walk's own slot stays where it is.
        PovhstRec again;
        PovhstExt ext;
        std::memset(&ext, 0, sizeof ext);
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", key_of(row).c_str());
        SelectExtensions(TABLE_POVHST, -1);
        if (!FileReadX(TABLE_POVHST, 3, -1, 'D', 1, key, 0, &again, &ext, 0, sizeof again, sizeof ext))
            std::memset(&ext, 0, sizeof ext);
        if (conversion_out) {
            conversion_out->exchange_rate1 = ext.receipt.rate1;
            conversion_out->exchange_rate2 = ext.receipt.rate2;
            std::snprintf(conversion_out->operator1, sizeof conversion_out->operator1, "%.1s", ext.receipt.op1);
            std::snprintf(conversion_out->operator2, sizeof conversion_out->operator2, "%.1s", ext.receipt.op2);
        }
        return false;
    });
    return found;
}

char *FillMaskPositions(char *mask, const char *text)
{
    if (!mask || !text) return mask;
    for (size_t i = 0; mask[i] && mask[i] != '-' && text[i]; ++i)
        if (mask[i] == '?' && text[i] != ' ') mask[i] = text[i];
    return mask;
}

}  // extern "C"

// ---- the receipt-history browse ----

namespace {

// The window's warehouse and product filter, kept while it is open.
std::string g_filter_warehouse, g_filter_product;

// Anything but a digit in the field counts as no decimals.
int quantity_decimals(const PovhstRec *row)
{
    const char digit = row->qty_decimals[0];
    return digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

}  // namespace

extern "C" {

// The browse passes only the row, so the wanted warehouse and product come from the two file-wide
// strings. An empty one lets every value through; rows of a type other than REC never pass.
int PoReceiptHistoryFilter(const char *row)
{
    const PovhstRec *r = reinterpret_cast<const PovhstRec *>(row);
    if (std::strcmp(r->row_type, "REC") != 0) return 0;
    if (!g_filter_warehouse.empty() && fieldtext::trimmed(r->warehouse, 2) != g_filter_warehouse) return 0;
    if (!g_filter_product.empty() && fieldtext::trimmed(r->product, 20) != g_filter_product) return 0;
    return 1;
}

// text_out must have room for 32 characters. The number is right-aligned in 15 with the row's own
// decimals, so 12.5 with two decimals shows as 12.50 after ten blanks.
void PoReceiptQtyFormat(char *text_out, const char *row)
{
    const PovhstRec *r = reinterpret_cast<const PovhstRec *>(row);
    std::snprintf(text_out, 32, "%15.*f", quantity_decimals(r), r->received_qty);
}

// The filters must be set before the columns are laid out, because a warehouse or product that is
// already fixed gets no column of its own. The columns are bound to fields of the caller's row,
// which must therefore stay in place until the browse returns.
void PoReceiptHistoryBrowse(const char *order, const char *line, const char *warehouse, const char *product,
                            PovhstRec *row)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "po_variance_history", 0);
    g_filter_warehouse = fieldtext::trimmed(warehouse ? warehouse : "", 2);
    g_filter_product = fieldtext::trimmed(product ? product : "", 20);
    const bool by_order = !blank(order ? order : "");
    int column = 1;
    BrFormat(column++, fmsg("order_number", 0), 'S', 10, 0, row->order_no, 0);
    BrFormat(column++, fmsg("line_number", 0), 'S', 4, 0, row->line_no, 0);
    if (by_order) BrFormat(column++, fmsg("supplier_code", 0), 'S', 8, 0, row->supplier, 0);
    if (g_filter_warehouse.empty()) BrFormat(column++, fmsg("warehouse", 0), 'S', 2, 0, row->warehouse, 0);
    if (g_filter_product.empty()) BrFormat(column++, fmsg("product", 0), 'S', 20, 0, row->product, 0);
    BrFormat(column++, fmsg("receipt", 0), 'S', 6, 0, row->receipt_no, 0);
    // As wide as the quantity's text, so that no digit is cut off.
    BrFormat(column, fmsg("quantity", 0), 'S', 15, 0, nullptr, 0);
    // This column has no field behind it; its text comes from PoReceiptQtyFormat. The number moves
    // on only here, so that both calls speak of the same column.
    brfmtfld(column++, PoReceiptQtyFormat);
    BrFormat(column++, fmsg("unit", 0), 'S', 10, 0, row->unit, 0);
    // column is not moved on after the last one, so it is also the number of columns passed to
    // browse: nine with an order and no filters, six with both filters and no order.
    BrFmtJdate(column, fmsg("date", 0), &row->row_date);
    char low[FILE_KEY_LEN + 1] = "";
    if (by_order) {
        const char *line_no = line ? line : "";
        // The range runs from sequence 0 to 9999 of the line, or over all lines up to "9999" when
        // no line is given. Without an order no range is set, and the filter alone narrows the
        // rows.
        std::snprintf(low, sizeof low, "%s", PoVarianceKey(order, line_no, 0));
        char high[FILE_KEY_LEN + 1];
        std::snprintf(high, sizeof high, "%s", PoVarianceKey(order, blank(line_no) ? "9999" : line_no, 9999));
        brrange(low, high);
    }
    BrSelrec(PoReceiptHistoryFilter, 0);
    BrTitle(fmsg("receipt_history", order ? order : "", warehouse ? warehouse : "", product ? product : "", 0));
    std::memset(row, 0, sizeof *row);
    browse(column, FileHandle(TABLE_POVHST, 1), low, 18, 1, reinterpret_cast<char *>(row), sizeof *row);
    // Emptied so that a filter from this window cannot narrow a later use of
    // PoReceiptHistoryFilter.
    g_filter_warehouse.clear();
    g_filter_product.clear();
    restapp(app);
}

}  // extern "C"

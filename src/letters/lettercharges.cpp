// The charges of payment letters gathered per payment type in a run's work
// table, and the charge invoice that bills them: its number and its pages,
// written whole or not at all.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "cbbrowse.h"
#include "oprecs.h"
#include "vat.h"
#include "letterprint.h"
#include "slpost.h"
#include "lettercharges.h"
#include "numbered.h"
#include "lettertables.h"
#include "paycats.h"
#include "calendar.h"
#include "nlrecs.h"
#include "predicates.h"
#include "ranges.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

// The end of a message's or a log line's text arguments.
constexpr const char *kEnd = nullptr;

constexpr int kSlot = 2;  // the update slot of the tables written here

// A null pointer gives an empty string, so optional texts such as a currency can be passed without
// a test first; building a std::string straight from null would be undefined.
std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

// Callers turn the base currency into an empty string before asking, so an invoice in base
// currency answers false here and its amounts stay unconverted. All three features must be
// installed as well.
bool euro_conditions(const std::string &currency)
{
    return IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed() && !currency.empty();
}

bool read_vat(const char *code, CevatRec &row)
{
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, code);
    return FileReadRow(TABLE_CEVAT, 1, 'D', 1, key, 0, row) != 0;
}

// Gives an empty string when the table is not open or the account is not found, so a missing
// nominal account costs a charge line its description and nothing more. The handle is tested
// first, which keeps the read from running on a closed table.
std::string nominal_description(const char *account)
{
    NlmastRec row{};
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, account);
    KeepStatus keep;
    if (FileHandle(TABLE_NLMAST, 1) < 0 || !FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, row)) return "";
    return text(row.description);
}

// The work row of key: read with lock, made (key only) when missing.
bool work_row_locked(int handle, const std::string &key_text, LetterChargeWorkRec &row)
{
    char key[FILE_KEY_LEN + 1];
    LetterChargeWorkRecKey1(key, key_text.c_str());
    if (AReadRow(handle, DBI_READ_D, key, 1, 1, row) >= 0) return true;
    // A lock held elsewhere ends the attempt. Any other failed read is taken as a missing row, and
    // a fresh one is written with its key set and every amount at zero.
    if (*Geterrcode() == LOCKED) return false;
    row = LetterChargeWorkRec{};
    fieldtext::copy(row.payment_type, key_text.c_str());
    if (AWriteRow(handle, row, 0) < 0) return false;
    LetterChargeWorkRecKey1(key, key_text.c_str());
    // Read again under lock after the write, so that the caller's rewrite has this row as the one
    // read last.
    return AReadRow(handle, DBI_READ_D, key, 1, 1, row) >= 0;
}

// Adds the charges of amount under the charge code to the work row of key.
int add_charges(double amount, int decimals, const std::string &charge_code, const std::string &row_key,
                int work_handle, double *charge_out, const char *currency)
{
    // A payment type without a charge code adds nothing and shows no message. The failures below
    // answer 0 too, so 1 alone tells the caller that the work row was changed.
    if (charge_code.empty()) return 0;
    if (FileHandle(TABLE_CMCHARGE, 1) < 0) {
        KeepStatus keep;
        fpopmsg("charge_file_not_open", FileName(TABLE_CMCHARGE), kEnd);
        return 0;
    }
    if (FileHandle(TABLE_CEVAT, 1) < 0) {
        KeepStatus keep;
        fpopmsg("vat_file_not_open", FileName(TABLE_CEVAT), kEnd);
        return 0;
    }
    CmChargeRec charge{};
    if (!ReadCharge(charge_code.c_str(), 0, &charge)) {
        KeepStatus keep;
        fpopmsg("charge_not_found", charge_code.c_str(), kEnd);
        return 0;
    }
    LetterChargeWorkRec work{};
    // The row is locked before the charges are computed, because ComputeChargeLines adds to the
    // amounts already in its slots. With an unlocked read, two runs could start from the same
    // amounts and one addition would be lost.
    if (!work_row_locked(work_handle, row_key, work)) return 0;
    const double charges = ComputeChargeLines(amount, decimals, &charge, &work, nullptr, currency);
    const bool written = ARewriteRow(work_handle, work, 0) >= 0;
    {
        // The unlock comes before the result of the rewrite is looked at, so a failed rewrite does
        // not leave the row locked.
        KeepStatus keep;
        dbi_unlock(work_handle, 0);
    }
    if (!written) return 0;
    // Added to, not set: the caller must start the total at zero and can then gather several
    // letters' charges in it. It is left as it was when the row could not be written.
    if (charge_out) *charge_out += charges;
    return 1;
}

// One line of a charge invoice: a slot of a work row.
struct InvoiceLine {
    std::string account, description, kind, vat;
    // In the currency of the invoice; the base value is worked out only when the line is put on a
    // page.
    double amount = 0;
};

// The rows of the work table the invoice takes: the filter's row, or all.
std::vector<LetterChargeWorkRec> work_rows(int handle, const std::string &filter)
{
    std::vector<LetterChargeWorkRec> rows;
    LetterChargeWorkRec row{};
    char key[FILE_KEY_LEN + 1];
    if (!filter.empty()) {
        // Work rows are keyed by a code of two characters, so a longer filter is cut to two. A
        // filter without a row gives an empty list, not an error.
        LetterChargeWorkRecKey1(key, filter.substr(0, std::min<size_t>(2, filter.size())).c_str());
        if (AReadRow(handle, DBI_READ_D, key, 1, 0, row) >= 0) rows.push_back(row);
        return rows;
    }
    LetterChargeWorkRecKey1(key, "");
    AReadRow(handle, DBI_READ_D, key, 1, 0, row);
    LetterChargeWorkRecKey1(key, "");
    while (AReadRow(handle, DBI_READ_N, key, 1, 0, row) >= 0) rows.push_back(row);
    // The loop above ends on a failed read. Its status is cleared here so that a caller who looks
    // at the error code does not take the end of the table for a failure.
    Seterrcode(NOERROR);
    return rows;
}

// The slots a reader takes of a work row, as invoice lines.
void add_lines(const LetterChargeWorkRec &row, std::vector<InvoiceLine> &lines)
{
    using Work = LetterChargeWorkRec;
    // Numbered fields are reached through the member of slot 0 and an index. Only the unbroken run
    // of used slots is taken, so a filled slot behind an empty one yields no line.
    const int used = ChargeSlotsInUse(&row);
    for (int s = 0; s < used; ++s)
        lines.push_back({text(numbered::text(row, &Work::slot_account_00, s)),
                         text(numbered::text(row, &Work::slot_desc_00, s)),
                         text(numbered::text(row, &Work::slot_kind_00, s)),
                         text(numbered::text(row, &Work::slot_vat_00, s)),
                         numbered::number(row, &Work::slot_amount_00, s)});
}

// Line k of an invoice page: the slot's texts, its amount in the invoice's
// currency and value in base.
void put_line(SlinvRec &p, int k, const InvoiceLine &l, double value)
{
    // k must lie below CHARGE_INVOICE_LINES. The size of field 0 stands for that of each numbered
    // field, so the fields of one group must all have the same width.
    fieldtext::copy(numbered::text(p, &SlinvRec::nl_code_0, k), sizeof p.nl_code_0, l.account.c_str());
    fieldtext::copy(numbered::text(p, &SlinvRec::nl_desc_0, k), sizeof p.nl_desc_0, l.description.c_str());
    fieldtext::copy(numbered::text(p, &SlinvRec::goods_vat_0, k), sizeof p.goods_vat_0, l.kind.c_str());
    fieldtext::copy(numbered::text(p, &SlinvRec::vat_code_0, k), sizeof p.vat_code_0, l.vat.c_str());
    numbered::set_number(p, &SlinvRec::foreign_value_0, k, l.amount);
    numbered::set_number(p, &SlinvRec::value_0, k, value);
}

// A test's crash (test-only, ORDFEED_TEST_KILL_CHARGE_INVOICE_AFTER): the
// process ends without a word once that many pages are written in the open
// transaction.
void test_kill_point(size_t written)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_CHARGE_INVOICE_AFTER");
    // The count is compared as text: "2" ends the process after the second page, "02" matches
    // nothing, and an unset or empty variable does nothing. SIGKILL cannot be caught, so no
    // clean-up code of this process gets to run.
    if (at && *at && std::to_string(written) == at) raise(SIGKILL);
}

LetterTable g_charges{"CMFILESDD", "cmcharge.m", 0};

// The order lines of a letter run's charges: a service line per charge slot,
// each VAT slot merged into the charge line before it.
struct OrderLines {
    // Two things must happen in order: count must be brought up to the lines the order already has
    // before add_charge numbers a new one, and add_charge must have succeeded before merge_vat can
    // find its line through last.
    std::string order;
    int handle;
    int decimals;
    int count = 0;              // the lines the order has
    OpdetRec last{};            // the charge line written last

    bool line_exists(int number)
    {
        char key[FILE_KEY_LEN + 1];
        OpdetRecKey1(key, order.c_str(), fieldtext::printed("%4d", number).c_str());
        OpdetRec row{};
        KeepStatus keep;
        return AReadRow(handle, DBI_READ_D, key, 1, 0, row) >= 0;
    }

    bool add_charge(const std::string &account, const std::string &description, const std::string &vat_code,
                    double amount)
    {
        OpdetRec l{};
        fieldtext::fill(l.order_no, order.c_str());
        fieldtext::copy(l.line_no, fieldtext::printed("%4d", ++count).c_str());
        fieldtext::copy(l.line_kind, "S");
        fieldtext::copy(l.product, description.c_str());
        fieldtext::copy(l.description, description.c_str());
        fieldtext::copy(l.comment_text, description.c_str());
        fieldtext::copy(l.nominal_code, account.c_str());
        fieldtext::copy(l.flag_b, "D");
        fieldtext::copy(l.text_282, "N");
        fieldtext::copy(l.text_730, "L");
        fieldtext::copy(l.vat_inclusive, "N");
        // With every quantity and factor below at 1, the unit price, the list price and the line's
        // value are the same figure, so the charge goes into all of them.
        l.net_price = l.list_price = l.net_value = l.price_multiplier = l.list_price_lu = l.conv_amount_d =
            l.list_price_pu = l.net_price_pu = amount;
        l.quantity = l.qty_3 = l.unit_factor = l.factor_475 = l.qty_ou = l.qty_ou_3 = l.price_factor = 1.0;
        fieldtext::copy(l.vat_code, vat_code.c_str());
        double rate = 0;
        {
            KeepStatus keep;
            CeVatCodeRate(vat_code.c_str(), &rate, VAT_SILENT);
        }
        l.vat_rate = rate;
        // A first figure from the code's own rate: 20 percent on 12.50 gives 2.50. When a VAT slot
        // follows the charge, merge_vat replaces it with the amount the slot carries. A code for
        // which no rate is set leaves both rate and VAT at 0.
        l.vat_amount = voskround(rate / 100.0 * amount, decimals);
        if (AWriteRow(handle, l, 0) < 0) return false;
        // Remembered only after a successful write, since merge_vat finds the stored line again by
        // this line number.
        last = l;
        return true;
    }

    // The VAT slot after a charge goes into the charge's line.
    bool merge_vat(const std::string &vat_code, double vat)
    {
        char key[FILE_KEY_LEN + 1];
        OpdetRecKey1(key, order.c_str(), text(last.line_no).c_str());
        OpdetRec l{};
        if (AReadRow(handle, DBI_READ_D, key, 1, 1, l) < 0) return false;
        const double charge = l.net_price;
        l.vat_amount = vat;
        // The rate is worked back from the two amounts, and a zero charge gets rate 0 instead of a
        // division by zero. A charge of 50.00 with VAT of 10.00 gives 20 percent, and the price
        // becomes 60.00, marked as including VAT.
        l.vat_rate = charge != 0 ? vat * 100.0 / charge : 0;
        fieldtext::copy(l.vat_inclusive, "Y");
        l.net_price = charge + vat;
        l.list_price = l.price_multiplier = l.list_price_lu = l.conv_amount_d = l.list_price_pu = l.net_price_pu =
            l.net_price;
        fieldtext::copy(l.unit_operator, "*");
        fieldtext::copy(l.price_unit_op, "*");
        fieldtext::copy(l.vat_code, vat_code.c_str());
        // The result is held until the line is unlocked, so the lock is released whether or not
        // the rewrite worked.
        const bool ok = ARewriteRow(handle, l, 1) >= 0;
        KeepStatus keep;
        dbi_unlock(handle, 0);
        return ok;
    }
};

// The range and kind the last ChargeInvoiceRangeCheck found.
struct ChargeRange {
    std::string code, kind;
};
// Shared between the check and the write: ChargeInvoiceRangeCheck fills it and
// range_invoice_number reads it later, inside the transaction. The check must therefore run first;
// until it finds a range, both texts are empty.
ChargeRange g_charge_range;

// The invoice number from the range the check found: its reference,
// "%-10.10s". Quiet: the check has run and no operator is asked inside the
// invoice's transaction; the range's own message goes to the run log.
bool range_invoice_number(const ChargeInvoiceCall &c, char *number)
{
    char range_code[32] = "", reference[32] = "", message[256] = "";
    const std::string batch = text(GetSysKeyText("OPIBATCH")).substr(0, 11);
    const std::string date = text(c.base_date).substr(0, 9);
    if (!NextReferenceNumberEx(g_charge_range.code.c_str(), g_charge_range.kind.c_str(), range_code, "cm", reference,
                               date.c_str(), text(c.customer->account).c_str(), batch.c_str(), 1, message)) {
        KeepStatus keep;
        if (message[0]) printlog(message, kEnd);
        return false;
    }
    // Ten characters and the terminator, so number needs room for 11 bytes. A short reference is
    // filled up with blanks, a longer one is cut. On failure number is left untouched.
    std::snprintf(number, 11, "%-10.10s", reference);
    return true;
}

// The VAT and the charge of one VAT code added into its entry of the
// charge VAT list (keyed ten blanks and the code), made when missing.
void keep_charge_vat(LinkedList &list, const char *vat_code, double tax, double charge, int decimals)
{
    ChargeVatEntry entry{};
    // A code "S1" gives ten blanks and "S1 ", 13 characters in all. The copy below takes
    // CHARGE_VAT_KEY bytes from this text, so the constant must not grow beyond what is printed
    // here.
    const std::string key = fieldtext::printed("%10s%-3.3s", "", text(vat_code).c_str());
    std::memcpy(entry.key, key.data(), CHARGE_VAT_KEY);
    ChargeVatEntry stored{};
    if (ListRead(&list, 'D', 0, entry.key, &stored)) {
        // Rounded after each addition, so that binary remainders do not build up over the many
        // letters of a run.
        stored.vat = voskround(stored.vat + tax, decimals);
        stored.charge = voskround(stored.charge + charge, decimals);
        ListRewrite(&list, &stored);
        return;
    }
    entry.vat = voskround(tax, decimals);
    entry.charge = voskround(charge, decimals);
    ListWrite(&list, &entry);
}

} // namespace

extern "C" {

int ChargeHandle(int operation, int value) { return LetterTableHandle(g_charges, operation, value); }

// Starts the list at code, or at its beginning when code is null. 1 means that a charge was
// chosen; its code is copied back only when the caller gave a place for it. Any other end of the
// browse answers 0 and leaves code alone.
int ChargeBrowse(int handle, char *code)
{
    CmChargeRec row{};
    char start[FILE_KEY_LEN + 1];
    CmChargeRecKey1(start, code ? code : "");
    BrTitle(fmsg("choose_charge", 0));
    BrFormat(1, fmsg("charge_code", 0), 'S', 2, 0, row.charge_code, 0);
    BrFormat(2, fmsg("description", 0), 'S', 20, 0, row.description, 0);
    if (browse(2, handle, start, CMCHARGE_M_KEY1_LEN + 1, 1, reinterpret_cast<char *>(&row), sizeof row) != 9)
        return 0;
    if (code) fieldtext::pad(code, row.charge_code, 2);
    return 1;
}

// Turns the slots of every work row into order lines. It relies on the slot order
// ComputeChargeLines keeps, where a VAT slot directly follows its charge. A negative line_handle
// selects the order line table opened here. The first failed line ends the work with 0; no
// transaction is opened here, so keeping the lines together is up to the caller.
int ChargesToOrderLines(int work_handle, const char *order_no, int line_handle, int decimals)
{
    OrderLines o{text(order_no, 10), line_handle >= 0 ? line_handle : FileHandle(TABLE_OPDET, kSlot), decimals};
    if (o.handle < 0) return 0;
    while (o.line_exists(o.count + 1)) ++o.count;
    // An order without a line takes no charge lines.
    if (o.count == 0) return 1;
    using Work = LetterChargeWorkRec;
    for (const Work &row : work_rows(work_handle, "")) {
        const int used = ChargeSlotsInUse(&row);
        for (int s = 0; s < used; ++s) {
            const std::string kind = text(numbered::text(row, &Work::slot_kind_00, s));
            const std::string vat = text(numbered::text(row, &Work::slot_vat_00, s));
            const double amount = numbered::number(row, &Work::slot_amount_00, s);
            // The VAT slot makes no line of its own: a charge slot and its VAT slot end as one
            // order line. Another order of slots would put the VAT on the wrong line.
            const bool ok = kind == "V" ? o.merge_vat(vat, amount)
                                        : o.add_charge(text(numbered::text(row, &Work::slot_account_00, s)),
                                                       text(numbered::text(row, &Work::slot_desc_00, s)), vat, amount);
            if (!ok) return 0;
        }
    }
    Seterrcode(NOERROR);
    return 1;
}

// Finds the number range for charge invoices and keeps it for range_invoice_number. Here OPLASTINV
// holds the code of a range, while NextChargeInvoiceNumber reads a last number from the same key.
// Non-zero means that a range was found and its check passed.
int ChargeInvoiceRangeCheck(void)
{
    g_charge_range = ChargeRange{};
    char value[32] = "";
    ReadSysKey("OPLASTINV", value);
    std::string code = value;
    // For a value of blanks only, find_first_not_of gives npos and the erase empties the whole
    // string.
    code.erase(0, code.find_first_not_of(' '));
    // Filled up to ten characters because the loop below compares ten: without the blanks, the
    // terminator of a short code would be compared with the row's padding.
    code = fieldtext::printed("%-10.10s", code.c_str());
    Seterrcode(NOERROR);
    char key[FILE_KEY_LEN + 1];
    CestypeRecKey1(key, code.c_str(), "");
    CestypeRec row{};
    KeepStatus keep;
    // The code's rows follow its bare key, each kind in turn.
    while (FileReadRow(TABLE_CESTYPE, 1, 'N', 1, key, 0, row) && *Geterrcode() >= 0 &&
           std::strncmp(row.range_code, code.c_str(), 10) == 0) {
        // Rows of other kinds under the same code are passed over; the first SOP row decides, and
        // no later one is tried when its check fails.
        if (text(row.range_kind, 3) != "SOP") continue;
        g_charge_range = {text(code.c_str()), "SOP"};
        gettime();
        return CheckReferenceNumbers(g_charge_range.code.c_str(), "SOP", Getsysdate(), 1) ? -1 : 0;
    }
    // No SOP row under the code. The stored range stays empty, as it was reset on entry, so
    // nothing of an earlier check is left over.
    return 0;
}

// Counts the leading slots that have both an account and an amount above zero, and stops at the
// first that lacks either: with slots 0, 1 and 3 filled the answer is 2. Code that fills slots
// must therefore leave no gap.
int ChargeSlotsInUse(const LetterChargeWorkRec *row)
{
    int n = 0;
    while (n < CHARGE_SLOTS && !fieldtext::blank(numbered::text(*row, &LetterChargeWorkRec::slot_account_00, n)) &&
           numbered::number(*row, &LetterChargeWorkRec::slot_amount_00, n) > 0)
        ++n;
    return n;
}

// Opens the work table for update and creates it when it cannot be opened. The result is a handle,
// or a negative status from the create or the second open, so callers test for below zero.
int LetterChargeWorkOpen(const char *path)
{
    int handle = dbi_genopen(path, "letter_charge_work", DBI_MODE_UPDATE, 0, 1);
    if (handle >= 0) return handle;
    const int status = dbi_gencreate(path, "letter_charge_work", 0, sizeof(LetterChargeWorkRec), 0, 0, 0,
                                     LCHGWK_KEY1_LEN, 0, 0);
    if (status < 0) return status;
    return dbi_genopen(path, "letter_charge_work", DBI_MODE_UPDATE, 0, 1);
}

// Answers 1 only when the row was found and the error code is not negative. A null code is looked
// up as an empty one. With lock set, releasing the row is left to the caller.
int ReadCharge(const char *code, int lock, CmChargeRec *row)
{
    char key[FILE_KEY_LEN + 1];
    CmChargeRecKey1(key, code ? code : "");
    return FileReadRow(TABLE_CMCHARGE, 1, 'D', 1, key, lock, *row) && *Geterrcode() >= 0 ? 1 : 0;
}

// What list held before is overwritten and not released here, so pass one without entries. Keys
// are unique, which suits keep_charge_vat: it looks for a code's entry first and adds to it.
void CreateChargeVatList(LinkedList *list)
{
    *list = LinkedList{};
    ListCreateUnique(list, sizeof(ChargeVatEntry), CHARGE_VAT_KEY);
}

// Applies the charge's lines in turn to amount and adds the results to the work row in memory; the
// caller writes the row. The return covers this call alone, charges and VAT. For 100.00, a first
// line of 2 percent with 20 percent VAT gives 2.00 and 0.40. A second line of 10 percent is then
// taken on 102.40 and gives 10.24, or on 100.00 alone when its base is "n", giving 10.00.
double ComputeChargeLines(double amount, int decimals, const CmChargeRec *charge, LetterChargeWorkRec *work,
                          LinkedList *vat_list, const char *currency)
{
    // The slots start again at 0 on every call, so that every amount charged
    // with the same payment type adds into the same slots.
    int s = 0;
    double running = 0;
    CurrConversion *conv = CurrSharedConversion();
    const std::string cur = IsBaseCurrency(text(currency).c_str()) ? "" : text(currency);
    using Work = LetterChargeWorkRec;
    const CmChargeRec &c = *charge;
    // One slot: its account, description, kind and VAT code, its amount
    // increased by value.
    auto put_slot = [&](int slot, const char *account, const char *description, const char *kind, const char *vat,
                        double value) {
        // The texts are set anew on each call while the amount grows, so a slot keeps its meaning
        // only as long as the same charge is applied to the same row.
        fieldtext::copy(numbered::text(*work, &Work::slot_account_00, slot), sizeof work->slot_account_00, account);
        fieldtext::copy(numbered::text(*work, &Work::slot_desc_00, slot), sizeof work->slot_desc_00, description);
        fieldtext::copy(numbered::text(*work, &Work::slot_kind_00, slot), sizeof work->slot_kind_00, kind);
        fieldtext::copy(numbered::text(*work, &Work::slot_vat_00, slot), sizeof work->slot_vat_00, vat);
        numbered::set_number(*work, &Work::slot_amount_00, slot,
                             numbered::number(*work, &Work::slot_amount_00, slot) + value);
    };
    for (int i = 0; i < CHARGE_LINES && s < CHARGE_SLOTS; ++i) {
        const char *kind = numbered::text(c, &CmChargeRec::line_kind_0, i);
        const char *vat_code = numbered::text(c, &CmChargeRec::line_vat_0, i);
        const double line_value = numbered::number(c, &CmChargeRec::line_value_0, i);
        // An empty line uses no slot, so the slots of the lines around it stay next to each other,
        // as ChargeSlotsInUse needs.
        if (fieldtext::blank(kind) || line_value <= 0) continue;
        double value;
        // A "V" on a charge line marks a fixed value, taken as it stands; any other kind is a
        // percentage. This is not the "V" of a work slot, which marks VAT.
        if (std::toupper(static_cast<unsigned char>(kind[0])) == 'V') {
            value = line_value;
            // The fixed value is kept in base currency and is brought into the letter's currency
            // here. The rates come from the shared conversion, which the caller must have
            // prepared.
            if (euro_conditions(cur)) value = CurrConvertBack(value, conv, -1);
        } else {
            const char base = numbered::text(c, &CmChargeRec::line_base_0, i)[0];
            const bool alone = std::tolower(static_cast<unsigned char>(base)) == 'n';
            value = line_value / 100.0 * (alone ? amount : amount + running);
        }
        // Rounded before it is stored and added to running, so the total returned equals the sum
        // of what went into the slots.
        value = voskround(value, decimals);
        put_slot(s++, numbered::text(c, &CmChargeRec::line_account_0, i),
                 numbered::text(c, &CmChargeRec::line_desc_0, i), "G", vat_code, value);
        running += value;

        CevatRec vat{};
        if (!read_vat(vat_code, vat)) {
            // No VAT slot: an empty one would end every reader's walk there
            // and drop the lines after it.
            printlog(fmsg("charge_vat_missing", text(c.charge_code).c_str(), text(vat_code).c_str(), kEnd), kEnd);
            continue;
        }
        // The charge took the last slot. Its VAT is then neither stored nor added to running,
        // which keeps the return equal to the slots.
        if (vat.rate > 0 && s >= CHARGE_SLOTS) continue;
        const double tax = vat.rate > 0 ? voskround(vat.rate / 100.0 * value, decimals) : 0;
        // Done before the test for a zero rate, so the list also shows charges under codes without
        // tax, with VAT of 0.
        if (IsDa0370Installed() && vat_list) keep_charge_vat(*vat_list, vat_code, tax, value, decimals);
        // A slot with amount 0 would count as unused and hide the lines after it, so a zero rate
        // gets none.
        if (vat.rate <= 0) continue;
        put_slot(s++, vat.vat_account, nominal_description(vat.vat_account).c_str(), "V", vat_code, tax);
        // Tax counts towards the base of the next percentage line, unless that line is charged on
        // the amount alone.
        running += tax;
    }
    return running;
}

// The charge code comes from the payment type and the work row is keyed by the type's own code, so
// letters of different types stay apart even when they share a charge.
int AddLetterCharges(double amount, const CmPayTypeRec *pay_type, int work_handle, int decimals, double *charge_out,
                     const char *currency)
{
    return add_charges(amount, decimals, text(pay_type->charge_code), text(pay_type->pay_type_code), work_handle,
                       charge_out, currency);
}

// Without a payment type, the first two characters of the charge code serve as the row key. A
// payment type with that same code would share the row.
int AddChargeByCode(double amount, int decimals, const char *charge_code, int work_handle, double *charge_out,
                    const char *currency)
{
    const std::string code = text(charge_code);
    return add_charges(amount, decimals, code, code.substr(0, std::min<size_t>(2, code.size())), work_handle,
                       charge_out, currency);
}

// Adds the gathered charges to an invoice that already exists: the totals of all its pages grow,
// and the new lines follow its last used line, on further pages where needed. Customer, batch and
// number are taken from invoice; the pages themselves are read afresh. A lock held elsewhere is
// waited for within a limit.
int ChargesToSlInvoice(int work_handle, double charge_total, const SlinvRec *invoice)
{
    if (FileHandle(TABLE_SLINV, kSlot) < 0) {
        KeepStatus keep;
        fpopmsg("couldnt_open_slinv", kEnd);
        return 0;
    }
    // The key fields are taken at their full width, as they need not end in a terminator and their
    // blanks belong to the key.
    const std::string batch(invoice->batch_no, sizeof invoice->batch_no),
        customer(invoice->customer, sizeof invoice->customer), number(invoice->invoice_no, sizeof invoice->invoice_no);
    auto page_key = [&](char *key, int page) {
        SlinvRecKey1(key, batch.c_str(), customer.c_str(), number.c_str(), fieldtext::printed("/%03d", page).c_str());
    };
    // The slots to add, in work-row order.
    std::vector<InvoiceLine> lines;
    // Gathered once, outside the transaction: a repeated attempt uses the same lines and does not
    // read the work table again.
    for (const LetterChargeWorkRec &row : work_rows(work_handle, "")) add_lines(row, lines);
    Seterrcode(NOERROR);
    bool busy = false;
    // Each attempt starts from the stored pages and from empty lists, so charge_total is not added
    // twice when a lock forces another try.
    auto append = [&]() -> bool {
        busy = false;
        // Every page's totals; the conversion of the euro case, once.
        std::vector<SlinvRec> pages;
        std::vector<SlinvX> exts;
        double converted = charge_total;
        bool euro = false;
        for (int page = 1;; ++page) {
            SlinvRec p{};
            SlinvX x{};
            char key[FILE_KEY_LEN + 1];
            page_key(key, page);
            SelectExtensions(TABLE_SLINV, -1);
            // Pages are read under lock from /001 upwards until one is missing. A locked page has
            // to be told apart from a missing one, or the invoice would be taken as ending there
            // and its later pages would keep their old totals.
            if (!FileReadX(TABLE_SLINV, kSlot, -1, 'D', 1, key, 1, &p, &x, 0, sizeof p, sizeof x)) {
                if (*Geterrcode() == LOCKED) {
                    busy = true;
                    return false;
                }
                break;
            }
            if (page == 1) {
                const std::string currency = IsBaseCurrency(text(p.currency).c_str()) ? "" : text(p.currency);
                euro = euro_conditions(currency);
                if (euro) {
                    // The rates stored with the invoice are used, so the added lines are converted
                    // like those already on it. This changes the shared conversion, which the line
                    // loop below relies on.
                    CurrPrepareWithRates(BaseCurrency(), currency.c_str(), x.exrate1, x.exop1, x.exrate2, x.exop2,
                                         text(p.invoice_date).c_str(), "", 0, 0);
                    converted = voskround(CurrConvert(charge_total, CurrSharedConversion(), -1),
                                          CurrDecimals(BaseCurrency()));
                }
            }
            // Each page repeats the totals of the whole invoice, so each one grows by the full
            // charge and not by a share of it.
            p.foreign_amount += charge_total;
            p.amount += converted;
            pages.push_back(p);
            exts.push_back(x);
        }
        if (pages.empty()) {
            Seterrcode(MISSING);
            return false;
        }
        const size_t existing = pages.size();
        // The first free line of the last page: after its last used slot.
        int free_at = CHARGE_INVOICE_LINES;
        while (free_at > 0 && fieldtext::blank(numbered::text(pages.back(), &SlinvRec::nl_code_0, free_at - 1)))
            --free_at;
        for (const InvoiceLine &l : lines) {
            if (free_at == CHARGE_INVOICE_LINES) {
                // The new page is a copy of the last one, which gives it the key fields, dates and
                // the totals already raised. Its lines must be cleared, or the copied ones would
                // be billed a second time.
                SlinvRec next = pages.back();
                for (int k = 0; k < CHARGE_INVOICE_LINES; ++k) {
                    numbered::text(next, &SlinvRec::nl_code_0, k)[0] = '\0';
                    numbered::text(next, &SlinvRec::nl_desc_0, k)[0] = '\0';
                    numbered::text(next, &SlinvRec::goods_vat_0, k)[0] = '\0';
                    numbered::text(next, &SlinvRec::vat_code_0, k)[0] = '\0';
                    numbered::set_number(next, &SlinvRec::value_0, k, 0);
                    numbered::set_number(next, &SlinvRec::foreign_value_0, k, 0);
                }
                fieldtext::copy(next.page_no, fieldtext::printed("/%03d", (int)pages.size() + 1).c_str());
                pages.push_back(next);
                exts.push_back(exts.back());
                free_at = 0;
            }
            put_line(pages.back(), free_at++, l,
                     euro ? voskround(CurrConvert(l.amount, CurrSharedConversion(), -1), CurrDecimals(BaseCurrency()))
                          : l.amount);
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            char key[FILE_KEY_LEN + 1];
            page_key(key, (int)i + 1);
            bool ok;
            if (i < existing) {
                // A rewrite goes to the row read last: each page is read
                // again first.
                SlinvRec stored{};
                SlinvX stored_ext{};
                SelectExtensions(TABLE_SLINV, -1);
                ok = FileReadX(TABLE_SLINV, kSlot, -1, 'D', 1, key, 1, &stored, &stored_ext, 0, sizeof stored,
                               sizeof stored_ext) != 0;
                SelectExtensions(TABLE_SLINV, -1);
                ok = ok && FileRewriteX(TABLE_SLINV, kSlot, -1, &pages[i], &exts[i], key, sizeof pages[i],
                                        sizeof exts[i]) != 0;
            } else {
                SelectExtensions(TABLE_SLINV, -1);
                ok = FileWriteX(TABLE_SLINV, kSlot, -1, &pages[i], &exts[i], 0, sizeof pages[i], sizeof exts[i]) != 0;
            }
            if (!ok) return false;
        }
        return true;
    };
    int waits = 0;
    const bool kept = RunWholeOrWait(append, [&] {
        // Only a lock is worth another try. Any other failure ends at once, and a lasting lock
        // ends after FileLockWaitLimit pauses.
        if (!busy) return false;
        if (++waits > FileLockWaitLimit()) return false;
        FileLockPause(1);
        return true;
    });
    KeepStatus keep;
    FileUnlock(TABLE_SLINV, kSlot);
    if (!kept && *Geterrcode() >= 0) Seterrcode(ERROR);
    return kept ? 1 : 0;
}

// Takes the next number of the plain counter and writes it back. Called inside the transaction of
// WriteChargeInvoice, so a failed invoice gives its number back. number needs room for 11 bytes
// and is set only on success.
int NextChargeInvoiceNumber(char *number)
{
    // The key that holds the last number: OPLASTINV while it is set,
    // OPLASTORD otherwise; read and rewritten under its row lock.
    const char *name = "OPLASTORD";
    char value[32] = "";
    if (ReadSysKey("OPLASTINV", value) && !fieldtext::blank(value)) name = "OPLASTINV";
    SysdirRec row{};
    if (!FileReadForUpdate(TABLE_SYSDIR, kSlot, name, &row, nullptr, LOCK_WAIT_BOUNDED, 0)) return 0;
    const std::string last = text(row.key_value);
    // An empty value counts as 0 and gives 1; after 999999 the count starts again at 1. The six
    // digits and the prefix are what fit: 123 leads to "000124" and "OP/I000124", exactly ten
    // characters.
    double next = (last.empty() ? 0 : std::atof(last.c_str())) + 1;
    if (next > 999999) next = 1;
    const std::string stored = fieldtext::printed("%06.0f", next);
    fieldtext::copy(row.key_value, stored.c_str());
    const bool ok = FileRewriteRow(TABLE_SYSDIR, kSlot, row) && *Geterrcode() >= 0;
    {
        KeepStatus keep;
        dbi_unlock(FileHandle(TABLE_SYSDIR, kSlot), 0);
    }
    if (!ok) return 0;
    std::snprintf(number, 11, "OP/I%s", stored.c_str());
    return 1;
}

// Builds all pages in memory first and then writes them with their number in one transaction. In
// the euro case the shared conversion must already hold the right rates, as they are used and also
// stored with each page. number, pages and included may each be null and are set only on success.
int WriteChargeInvoice(const ChargeInvoiceCall *call, char *number, int *pages, double *included)
{
    const ChargeInvoiceCall &c = *call;
    const std::string customer = text(c.customer->account);
    const std::string currency = IsBaseCurrency(text(c.customer->currency, 3).c_str())
                                     ? ""
                                     : text(c.customer->currency, 3);
    const bool euro = euro_conditions(currency);
    CurrConversion *conv = CurrSharedConversion();
    const int base_decimals = CurrDecimals(BaseCurrency());

    // The lines, and the charges the letters already carry: every slot of a
    // row whose payment type includes its charges in the letters.
    std::vector<InvoiceLine> lines;
    double included_total = 0;
    {
        const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
        for (LetterChargeWorkRec &row : work_rows(c.work_handle, text(c.pay_type_filter))) {
            CmPayTypeRec type{};
            // These charges are already asked for in the letters themselves. Their sum goes back
            // through included, so that ReduceChargeInvoiceItem can take it off the invoice's open
            // item.
            if (ReadPaymentType(text(row.payment_type).c_str(), 0, &type) && type.charge_inclusion[0] == 'I')
                for (int s = 0; s < CHARGE_SLOTS; ++s)
                    included_total += numbered::number(row, &LetterChargeWorkRec::slot_amount_00, s);
            add_lines(row, lines);
        }
    }
    Seterrcode(NOERROR);

    // The pages, ten lines each; in the euro case the converted lines add up
    // to the converted invoice, the difference on the largest line.
    const size_t page_count = std::max<size_t>(1, (lines.size() + CHARGE_INVOICE_LINES - 1) / CHARGE_INVOICE_LINES);
    std::vector<SlinvRec> page_rows(page_count);
    std::vector<SlinvX> page_exts(page_count);
    const std::string batch = text(GetSysKeyText("OPIBATCH")).substr(0, 6);
    const std::string date = text(c.base_date);
    char period[8] = "", year[8] = "";
    CalendarPeriodOfDate(date.c_str(), period, year);
    // largest starts below any amount a line can have, so the first line is taken at once; of
    // equal amounts the first one stays.
    double amount = c.charge_total, converted_total = 0, largest = -1;
    size_t largest_at = 0;
    if (euro) amount = voskround(CurrConvert(c.charge_total, conv, -1), base_decimals);
    for (size_t pg = 0; pg < page_count; ++pg) {
        SlinvRec &p = page_rows[pg];
        SlinvX &x = page_exts[pg];
        fieldtext::fill(p.batch_no, batch.c_str());
        fieldtext::fill(p.customer, customer.c_str());
        fieldtext::copy(p.page_no, fieldtext::printed("/%03d", (int)pg + 1).c_str());
        fieldtext::copy(p.invoice_date, date.c_str());
        fieldtext::copy(p.due_date, text(c.due_date).c_str());
        fieldtext::copy(p.cust_name, text(c.customer->name).c_str());
        fieldtext::copy(p.currency, currency.c_str());
        p.exchange_rate = 1.0;
        p.foreign_amount = c.charge_total;
        p.amount = amount;
        p.vat_total = 0;
        p.discount = 0;
        fieldtext::copy(p.posting_ind, "n");
        fieldtext::copy(p.eff_date, date.c_str());
        fieldtext::copy(p.period, text(period).c_str());
        fieldtext::copy(p.year, text(year).c_str());
        fieldtext::copy(x.payment_category, text(c.pay_category).c_str());
        // A base currency invoice gets the neutral rate: multiplied by 1, with no second step.
        x.exrate1 = euro ? conv->exchange_rate1 : 1.0;
        x.exrate2 = euro ? conv->exchange_rate2 : 0.0;
        fieldtext::copy(x.exop1, euro ? conv->operator1 : "*");
        fieldtext::copy(x.exop2, euro ? conv->operator2 : "");
        for (int k = 0; k < CHARGE_INVOICE_LINES; ++k) {
            const size_t at = pg * CHARGE_INVOICE_LINES + (size_t)k;
            if (at >= lines.size()) break;
            const InvoiceLine &l = lines[at];
            double value = l.amount;
            if (euro) {
                value = voskround(CurrConvert(l.amount, conv, -1), base_decimals);
                converted_total += value;
                if (l.amount > largest) {
                    largest = l.amount;
                    largest_at = at;
                }
            }
            put_line(p, k, l, value);
        }
    }
    // Each line is rounded by itself, so the sum can miss the converted total. With a total of
    // 100.01 and lines adding up to 100.00, a largest line of 34.50 becomes 34.51. Only the base
    // value moves; the amount in the invoice's currency stays.
    if (euro && !lines.empty() && voskround(amount - converted_total, base_decimals) != 0) {
        // The position counts over all lines: 13 is page index 1, line index 3.
        SlinvRec &p = page_rows[largest_at / CHARGE_INVOICE_LINES];
        const int k = (int)(largest_at % CHARGE_INVOICE_LINES);
        numbered::set_number(p, &SlinvRec::value_0, k,
                             voskround(numbered::number(p, &SlinvRec::value_0, k) + amount - converted_total,
                                       base_decimals));
    }

    // The number and every page in one transaction: a kill or a failed write
    // leaves neither a page nor a number taken.
    std::string invoice_no;
    bool busy = false;
    auto write = [&]() -> bool {
        busy = false;
        char no[16] = "";
        // One of two sources gives the number: the range found by the check, or the counter in the
        // system keys. It is fetched again on each attempt and put on every page, so a retry does
        // not carry over a number that was given back.
        if (IsDa0687Installed() ? !range_invoice_number(c, no) : !NextChargeInvoiceNumber(no)) {
            busy = *Geterrcode() == LOCKED;
            return false;
        }
        invoice_no = no;
        for (size_t pg = 0; pg < page_count; ++pg) {
            fieldtext::fill(page_rows[pg].invoice_no, invoice_no.c_str());
            SelectExtensions(TABLE_SLINV, -1);
            if (!FileWriteX(TABLE_SLINV, kSlot, -1, &page_rows[pg], &page_exts[pg], 0, sizeof page_rows[pg],
                            sizeof page_exts[pg])) {
                busy = *Geterrcode() == LOCKED;
                return false;
            }
            test_kill_point(pg + 1);
        }
        return true;
    };
    int waits = 0;
    const bool kept = RunWholeOrWait(write, [&] {
        if (!busy) return false;
        if (++waits > FileLockWaitLimit()) return false;
        FileLockPause(1);
        return true;
    });
    if (!kept) {
        // Saved before the log line is made and set again after it, so that the caller sees why
        // the write failed. A failure that left no negative code is reported as ERROR.
        const int status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
        printlog(fmsg("charge_invoice_not_written", customer.c_str(), ErrcodeName(status), kEnd), kEnd);
        Seterrcode(status);
        return 0;
    }
    if (number) std::snprintf(number, 11, "%s", invoice_no.c_str());
    if (pages) *pages = (int)page_count;
    if (included) *included = included_total;
    return 1;
}

int ReduceChargeInvoiceItem(const char *customer, const char *invoice_no, double included,
                            const char *letter_document, const char *due_date, const char *pay_category)
{
    SlitemRec item{};
    SlitemX ext{};
    char key[FILE_KEY_LEN + 1];
    SlitemRecKey1(key, text(customer).c_str(), text(invoice_no).c_str());
    SelectExtensions(TABLE_SLITEM, -1);
    if (!FileReadForUpdate(TABLE_SLITEM, kSlot, key, &item, &ext, LOCK_WAIT_BOUNDED, 0)) return 0;
    // A closed item keeps its amounts; the reference, due date and category below are still
    // updated.
    if (item.status[0] != 'C') {
        const std::string currency = IsBaseCurrency(text(item.currency).c_str()) ? "" : text(item.currency);
        // Nothing is open, so the item is only closed; subtracting would take it below zero.
        if (item.outstanding == 0) {
            fieldtext::copy(item.status, "C");
        } else {
            item.outstanding -= included;
            if (euro_conditions(currency))
                item.value = CurrConvertBack(item.outstanding, CurrSharedConversion(), -1);
            else
                item.value -= included;
            // Subtracting doubles can leave a tiny remainder where the result should be zero.
            // Rounding to six places lets such an item close, and its value is cleared with it.
            if (voskround(item.outstanding, 6) == 0) {
                fieldtext::copy(item.status, "C");
                item.value = 0;
            }
        }
    }
    fieldtext::copy(item.reference, text(letter_document).c_str());
    fieldtext::copy(item.due_date, text(due_date).c_str());
    fieldtext::copy(ext.payment_category, text(pay_category).c_str());
    SelectExtensions(TABLE_SLITEM, -1);
    const bool ok = FileRewriteX(TABLE_SLITEM, kSlot, -1, &item, &ext, nullptr, sizeof item, sizeof ext) != 0;
    KeepStatus keep;
    FileUnlock(TABLE_SLITEM, kSlot);
    return ok ? 1 : 0;
}

// Prints the one page it is given. Its header amounts are those of the whole invoice, while the
// closing totals add up only the lines on this page. 0 means that the spool file was closed
// without error; -1 covers a failed open as well as a failed close.
int PrintChargeInvoice(const SlinvRec *page)
{
    const AppContextScope context("sl", "invoice_entry");
    char localdec[32] = "", cmdir[32] = "";
    if (!ReadSysKey("LOCALDEC", localdec)) aborterr(fmsg("syskey_not_found", "LOCALDEC", kEnd));
    if (!ReadSysKey("CMFILESDD", cmdir)) aborterr(fmsg("syskey_not_found", "CMFILESDD", kEnd));
    const bool jobs = IsSysKeyYes("JC_INSTAL", "01") && IsSysKeyYes("SLJCPOST", "01");
    const bool nominal = IsSysKeyYes("NL_INSTAL", "01");
    int channel = 0, id = 0;
    if (spoolopn(4, fmsg("charge_invoice_title", kEnd), &channel, &id, "6c44ecef-22ea-41e4-a659-61e2e3ff452b") != 0)
        return -1;
    useprint("print_form", channel);
    popup("printing_in_progress", kEnd);
    const std::string batch(page->batch_no, sizeof page->batch_no);
    printfld(jobs ? "main_header1" : "main_header2", "batch_no", batch.c_str(), kEnd);
    const int local = std::atoi(localdec);
    const std::string currency = text(page->currency);
    // An empty currency means base currency: the local number of decimals applies and the foreign
    // columns are left blank.
    const int cur_decimals = currency.empty() ? local : CurrDecimals(currency.c_str());
    auto amount = [](double v, int d) { return fieldtext::printed("%20.*f", d, v); };
    SlinvRec p = *page;
    printfld("detail_line1", "customer_no", std::string(p.customer, sizeof p.customer).c_str(), "invoice_no",
             std::string(p.invoice_no, sizeof p.invoice_no).c_str(), "ref_no", text(p.reference).c_str(),
             "invoice_date", text(p.invoice_date).c_str(), "due_date", text(p.due_date).c_str(), "amount",
             amount(p.amount, local).c_str(), "discount", amount(p.discount, local).c_str(), "sett_disc_date",
             text(p.sett_disc_date).c_str(), "currency", currency.c_str(), "foreign_amount",
             currency.empty() ? "" : amount(p.foreign_amount, cur_decimals).c_str(), "cust_name",
             text(p.cust_name).c_str(), kEnd);
    int items = 0;
    double total = 0, total_foreign = 0;
    for (int k = 0; k < CHARGE_INVOICE_LINES; ++k) {
        const std::string account = text(numbered::text(p, &SlinvRec::nl_code_0, k));
        // Skipped, not the end: a line behind an empty one is still printed and counted.
        if (account.empty()) continue;
        std::string description = text(numbered::text(p, &SlinvRec::nl_desc_0, k));
        // Only a line without its own text looks up the account's name, and only where the nominal
        // ledger is installed.
        if (description.empty() && nominal) description = nominal_description(account.c_str());
        const double value = numbered::number(p, &SlinvRec::value_0, k);
        const double foreign = numbered::number(p, &SlinvRec::foreign_value_0, k);
        printfld("detail_line2", "vat_code", text(numbered::text(p, &SlinvRec::vat_code_0, k)).c_str(), "nl_code",
                 account.c_str(), "nl_desc", description.c_str(), "value", amount(value, local).c_str(),
                 "foreign_value", currency.empty() ? "" : amount(foreign, cur_decimals).c_str(), "goods_vat",
                 text(numbered::text(p, &SlinvRec::goods_vat_0, k)).c_str(), kEnd);
        ++items;
        total += value;
        total_foreign += foreign;
    }
    printfld("totals", "no_of_items", fieldtext::printed("%10d", items).c_str(), "total_foreign_amount",
             fieldtext::printed("%20.5f", total_foreign).c_str(), "total_amount",
             fieldtext::printed("%20.5f", total).c_str(), kEnd);
    popdown();
    endprint("print_form");
    const int closed = spoolcl(channel, id);
    if (closed != 0) printlog(fmsg("charge_invoice_not_printed", batch.c_str(), kEnd), kEnd);
    return closed == 0 ? 0 : -1;
}

// Runs the whole course in fixed order: check, write, ask, print, post, reduce. A failure up to
// the write, or a posting that fails, gives -1; otherwise the answer is the operator's, or 2 when
// nobody was asked. batch_out needs 7 bytes and is filled only when ask is set.
int RaiseChargeInvoice(ChargeInvoiceCall *call, int ask, char *batch_out)
{
    if (FileHandle(TABLE_SLINV, kSlot) < 0) {
        KeepStatus keep;
        fpopmsg("couldnt_open_slinv", kEnd);
        return -1;
    }
    // Must come before the write, which takes its number from the range this check leaves behind.
    if (IsDa0687Installed() && !ChargeInvoiceRangeCheck()) {
        KeepStatus keep;
        fpopmsg("no_invoice_created", kEnd);
        return -1;
    }
    char number[16] = "";
    int pages = 0;
    double included = 0;
    if (!WriteChargeInvoice(call, number, &pages, &included)) {
        KeepStatus keep;
        fpopmsg("no_invoice_created", kEnd);
        return -1;
    }
    const std::string batch = text(GetSysKeyText("OPIBATCH")).substr(0, 6);
    int result = 2;
    if (ask) {
        result = AskChargeInvoice(batch.c_str());
        if (batch_out) std::snprintf(batch_out, 7, "%s", batch.c_str());
        // With any answer but 2 the invoice is already written and stays in its batch, neither
        // printed nor posted.
        if (result != 2) return result;
    }
    // The last page, as written.
    SlinvRec last{};
    char key[FILE_KEY_LEN + 1];
    SlinvRecKey1(key, batch.c_str(), text(call->customer->account).c_str(), number,
                 fieldtext::printed("/%03d", pages).c_str());
    if (FileReadRow(TABLE_SLINV, 1, 'D', 1, key, 0, last) != 0 || *Geterrcode() >= 0) PrintChargeInvoice(&last);
    int posted;
    {
        // Posting may load other rates into the shared conversion. The copy is put back
        // afterwards, for the item's reduction below and for the caller.
        const CurrConversion kept = *CurrSharedConversion();
        const AppContextScope context("sl", "invoice_entry");
        posted = SlPostChargeInvoices(batch.c_str(), number, -1, "op", 0);
        *CurrSharedConversion() = kept;
    }
    // Cleared whether or not the posting worked, so the caller must not go on using the work table
    // through this call record.
    call->work_handle = 0;
    // A posting that kept nothing leaves the invoice in its batch: no item
    // to reduce, and no "posted" answer.
    if (posted != 0) {
        printlog(fmsg("charge_invoice_not_posted", number, batch.c_str(), kEnd), kEnd);
        return -1;
    }
    // The invoice is posted by now, so a failed reduction is logged and does not change the
    // answer.
    if (!ReduceChargeInvoiceItem(text(call->customer->account).c_str(), number, included, call->letter_document,
                                 call->due_date, call->pay_category))
        printlog(fmsg("charge_item_not_reduced", number, ErrcodeName(*Geterrcode()), kEnd), kEnd);
    return result;
}

} // extern "C"

// Purchase-ledger letters: an invoice's letters raised term by term, each
// with its item, audit row and cross-references, all of one invoice or none;
// the look-ups between purchase items, suppliers, payees and letters.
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
#include "docledger.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "itemletters.h"
#include "korel.h"
#include "letteritems.h"
#include "letterio.h"
#include "lettergen.h"
#include "lettermatrix.h"
#include "letternl.h"
#include "lettertables.h"
#include "paycats.h"
#include "plletters.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr const char *kEnd = nullptr;
constexpr int kSlot = 2;  // the update slot of the tables these postings write

// All three switches must be on together. With one of them off, set_values leaves the letter,
// currency and base values equal and writes no rates on the letter.
bool euro_mode() { return IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed(); }

// A null pointer gives an empty string, so callers pass optional invoice fields without a test. A
// width is given where a field is read by its size, as with the term's columns.
std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

std::string today()
{
    gettime();
    return Getsysdate();
}

// The base currency comes back as an empty string, so empty means "base currency" to each caller
// here: the letter's currency field, the rates in set_values and the preparation in
// PlLettersByTerms.
std::string invoice_currency(const PlLetterInvoice &inv)
{
    std::string currency = text(inv.currency);
    if (IsBaseCurrency(currency.c_str())) currency.clear();
    return currency;
}

// The part of one term: its percentage of the invoice, else its fixed
// amount, else for a balance term the caller's balance.
double term_amount(const PolttrmRec &term, const PlLetterInvoice &inv, double balance)
{
    // Rounding to six places before the test lets a tiny residue count as no percentage. A term of
    // 30 on an invoice of 1000.00 at two decimals gives 30 * 1000 / 100 = 300.00.
    const double percentage = voskround(term.apport, 6);
    if (percentage > 0) return voskround(percentage * inv.amount / 100.0, inv.decimals);
    if (voskround(term.amount, 6) > 0) return voskround(term.amount, inv.decimals);
    // The cast keeps toupper defined for characters that are negative as plain char. A balance of
    // zero or less falls through to 0, which RaisePlLetters takes as a term without a letter.
    if (std::toupper(static_cast<unsigned char>(term.balance_ind[0])) == 'B' && balance > 0)
        return voskround(balance, inv.decimals);
    return 0;
}

char new_letter_state(const PlLetterInvoice &inv, const CmPayTypeRec &type)
{
    // A state on the invoice wins, by its first character alone; PlLetterFromTermRow may have put
    // the term's own status there. Without one, only an acceptance of 'A' on the payment type
    // gives 'A'.
    const std::string given = text(inv.state);
    if (!given.empty()) return given[0];
    return type.acceptance[0] == 'A' ? 'A' : 'U';
}

// The letter as the term fills it, before its amounts and number.
void fill_letter(const PlLetterInvoice &inv, const PolttrmRec &term, const CmPayTypeRec &type, PlLetterRec &l,
                 CmplletX &x)
{
    // Both records are cleared first because some fields are only partly written later: the state
    // is set as a single character and relies on the zero behind it.
    l = PlLetterRec{};
    x = CmplletX{};
    const std::string supplier = text(inv.supplier, 8), invoice = text(inv.invoice_no, 10);
    // The supplier is padded to eight characters so that the invoice number starts at the ninth.
    // PlLetterItemPayee and PlLetterXrefPair take the supplier back by reading the first eight, so
    // the widths must change together.
    fieldtext::copy(l.supplier_inv, fieldtext::printed("%-8.8s%-10.10s", supplier.c_str(), invoice.c_str()).c_str());
    const std::string reference = text(inv.reference);
    fieldtext::copy(l.reference, reference.empty() ? invoice.c_str() : reference.c_str());
    fieldtext::copy(l.invoice_date, text(inv.invoice_date).c_str());
    // Blank or non-numeric terms come out of atoi as 0 days.
    const int days = std::atoi(text(term.terms, sizeof term.terms).c_str());
    fieldtext::copy(l.due_date, CmTermDueDate(inv.pay_days, text(inv.invoice_date).c_str(), days,
                                              text(inv.pay_category).c_str(), 0, text(inv.calendar).c_str(), ""));
    fieldtext::copy(l.raised_date, today().c_str());
    l.state[0] = new_letter_state(inv, type);
    PlsuppRec supplier_row{}, payee{};
    PlsuppX supplier_ext{}, payee_ext{};
    {
        KeepStatus keep;
        ReadPlSupplier(supplier.c_str(), &supplier_row, &supplier_ext);
        // The bank details copied below are those of a separate payee when PlLetterPayee finds
        // one, otherwise the supplier's own.
        PlLetterPayee(&payee, &payee_ext, &supplier_row, &supplier_ext, inv.payee, inv.document_kind);
    }
    fieldtext::copy(l.bank_account, text(payee.bank_account).c_str());
    fieldtext::copy(l.bank_control, text(payee_ext.control_digit).c_str());
    fieldtext::copy(l.posting_group, text(inv.posting_group).c_str());
    char *codes[4] = {l.analysis_1, l.analysis_2, l.analysis_3, l.analysis_4};
    // The widths travel beside the pointers because the array size is lost once the four fields
    // are reached through char pointers.
    const size_t widths[4] = {sizeof l.analysis_1, sizeof l.analysis_2, sizeof l.analysis_3, sizeof l.analysis_4};
    for (int i = 0; i < 4; ++i) fieldtext::copy(codes[i], widths[i], text(inv.analysis[i]).c_str());
    fieldtext::copy(l.payment_type, text(term.payment_type, sizeof term.payment_type).c_str());
    fieldtext::copy(l.payment_method, text(inv.payment_method).c_str());
    fieldtext::copy(l.currency, invoice_currency(inv).c_str());
    l.exchange_rate = inv.exchange_rate;
    fieldtext::copy(l.pres_bank, fieldtext::printed("%-2.2s", text(inv.pres_bank).c_str()).c_str());
    fieldtext::copy(x.supplier_ref, text(inv.supplier_ref).c_str());
}

// The letter's values; in euro mode the base value converted, the last
// letter of the last term taking the invoice's base total less the others'.
void set_values(const PlLetterInvoice &inv, double amount, bool last, PlLetterRec &l, CmplletX &x,
                PlLetterTotals &totals)
{
    l.letter_value = l.currency_value = l.base_value = amount;
    if (!euro_mode()) return;
    // The conversion is shared state that this function only reads. PlLettersByTerms prepares it
    // before the first letter; a caller that goes straight to RaisePlLetters with a foreign
    // currency must have it set beforehand.
    CurrConversion *conv = CurrSharedConversion();
    // A base-currency letter keeps its base value equal to its amount and takes the neutral rate,
    // 1.0 with "*". It returns before base_sum is touched, so that sum grows for foreign-currency
    // letters only.
    if (invoice_currency(inv).empty()) {
        x.exrate1 = 1.0;
        fieldtext::copy(x.exop1, "*");
        x.exrate2 = 0;
        x.exop2[0] = '\0';
        return;
    }
    const int base_decimals = CurrDecimals(BaseCurrency());
    // The last letter absorbs the rounding. With a base total of 100.00 and two earlier letters
    // converted to 33.33 each, it takes 100.00 - 66.66 = 33.34, whatever its own conversion would
    // give. This holds only if the letters pass through here one after another with the same
    // totals.
    l.base_value = last ? voskround(inv.base_amount - totals.base_sum, base_decimals)
                        : voskround(CurrConvert(amount, conv, -1), base_decimals);
    totals.base_sum += l.base_value;
    x.exrate1 = conv->exchange_rate1;
    x.exrate2 = conv->exchange_rate2;
    fieldtext::copy(x.exop1, conv->operator1);
    fieldtext::copy(x.exop2, conv->operator2);
}

bool debit_note(const PlLetterInvoice &inv) { return text(inv.document_kind).substr(0, 1) == "D"; }

void build_item(const PlLetterRec &l, const CmplletX &x, const PlLetterInvoice &inv, const std::string &account,
                bool matrix_account, PlitemRec &item, PlitemX &ix)
{
    item = PlitemRec{};
    ix = PlitemX{};
    const std::string supplier = text(inv.supplier, 8);
    fieldtext::fill(item.account, supplier.c_str());
    // The item's reference is "CP" and the letter number padded to eight. The cross-references,
    // PlLetterItemPayee and PlItemLetterState build or take apart the same form to get from item
    // to letter and back.
    fieldtext::copy(item.item_ref, fieldtext::printed("CP%-8.8s", l.letter_no).c_str());
    fieldtext::copy(item.reference, text(l.reference).c_str());
    fieldtext::copy(item.item_date, text(l.invoice_date).c_str());
    fieldtext::copy(item.due_date, text(l.due_date).c_str());
    fieldtext::copy(item.doc_type, "COP");
    fieldtext::copy(item.status, "O");
    fieldtext::copy(item.currency, text(l.currency).c_str());
    char *codes[3] = {item.analysis_1, item.analysis_2, item.analysis_3};
    for (int i = 0; i < 3; ++i) fieldtext::copy(codes[i], sizeof item.analysis_1, text(inv.item_codes[i]).c_str());
    gettime();
    fieldtext::copy(item.user_name, ch_getuser());
    fieldtext::copy(item.user_date, Getsysdate());
    fieldtext::copy(item.user_time, Getsystime());
    // The day number is worked out from item.item_date, so this must stay after the date is
    // copied. It is stored right-aligned in eight characters.
    std::snprintf(item.transaction_day, sizeof item.transaction_day, "%8d", datchk(item.item_date));
    // The default account carries no posting group of its own.
    if (matrix_account) fieldtext::copy(item.transaction_group, text(l.posting_group).c_str());
    // These four fields carry the letter's analysis codes, whatever their names say. The item's
    // own analysis_1 to analysis_3 come from the invoice's item_codes instead.
    fieldtext::copy(item.short_name, text(l.analysis_1).c_str());
    fieldtext::copy(item.effective_date, text(l.analysis_2).c_str());
    fieldtext::copy(item.origin_period, text(l.analysis_3).c_str());
    fieldtext::copy(item.origin_year, text(l.analysis_4).c_str());
    // The sign and the outstanding amounts depend on the document kind. A letter of 250.00 gives
    // an item of -250.00 with -250.00 outstanding; for a debit note it gives +250.00, and the
    // outstanding fields stay at the zero set by the clearing above.
    if (debit_note(inv)) {
        item.base_value = l.base_value;
        item.doc_value = l.currency_value;
    } else {
        item.base_value = item.base_outstanding = -l.base_value;
        item.doc_value = item.outstanding = -l.currency_value;
    }
    fieldtext::copy(item.control, account.c_str());
    fieldtext::copy(ix.payment_type, text(l.payment_type).c_str());
    fieldtext::copy(ix.payment_category, text(inv.pay_category).c_str());
    ix.exrate1 = x.exrate1;
    ix.exrate2 = x.exrate2;
    fieldtext::copy(ix.exop1, x.exop1);
    fieldtext::copy(ix.exop2, x.exop2);
    const std::string payee = text(inv.payee);
    // The factor is filled only for a payee other than the supplier, so a blank one means the
    // supplier is paid. PlLetterItemPayee reads this field back.
    if (IsDa1174Installed() && !payee.empty() && payee != supplier) fieldtext::copy(ix.factor, payee.c_str());
}

bool nominal_documents()
{
    return IsNlDocumentKeyOn("PL") && IsSysKeyYes("NL_INSTAL", "10") && IsSysKeyYes("PLNLPOST", "10");
}

void build_audit(const PlLetterRec &l, const PlitemRec &item, const std::string &default_account,
                 const std::string &payable, LetterAuditRec &row)
{
    row = LetterAuditRec{};
    // The state is part of the key, right after the ten-character letter number, so audit rows for
    // one letter in different states have different keys.
    fieldtext::copy(row.audit_key, fieldtext::printed("%-10.10s%c", l.letter_no, l.state[0]).c_str());
    // The account is turned into a string by its full size, so it need not end in a zero byte
    // before it is padded into the eight-character part of the key.
    fieldtext::copy(row.document_key,
                    fieldtext::printed("%-8.8s%-10.10s", std::string(item.account, sizeof item.account).c_str(),
                                       item.item_ref)
                        .c_str());
    fieldtext::copy(row.reference, text(l.reference).c_str());
    fieldtext::copy(row.audit_date, text(item.item_date).c_str());
    fieldtext::copy(row.due_date, text(l.due_date).c_str());
    fieldtext::copy(LetterAuditAccount(&row, 0), sizeof row.account_1, default_account.c_str());
    // The two amounts cancel out: a letter of 250.00 puts 250.00 on the default account and
    // -250.00 on the payable one. When the matrix gave no account, both legs name the default
    // account.
    SetLetterAuditAmount(&row, 0, l.letter_value);
    fieldtext::copy(LetterAuditAccount(&row, 1), sizeof row.account_1, payable.c_str());
    SetLetterAuditAmount(&row, 1, -l.letter_value);
    fieldtext::copy(row.bank_code, text(l.pres_bank).c_str());
    fieldtext::copy(row.posting_group, text(l.posting_group).c_str());
}

// A test's crash (test-only, ORDFEED_TEST_KILL_PL_LETTERS_AFTER): the process
// ends without a word once that many letters of the invoice are written in
// the open transaction.
void test_kill_point(int written)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_PL_LETTERS_AFTER");
    // The comparison is on text, so "3" fires after the third letter, while "03" or an empty value
    // never does. SIGKILL cannot be caught, so no destructor or rollback code of this process
    // runs.
    if (at && *at && std::to_string(written) == at) raise(SIGKILL);
}

bool write_xref_row(const PlxrefRec &row)
{
    PlxrefX x{};
    if (IsDa1244Installed()) fieldtext::copy(x.posted_date, today().c_str());
    SelectExtensions(TABLE_PLXREF, -1);
    return FileWriteX(TABLE_PLXREF, kSlot, -1, &row, &x, 0, sizeof row, sizeof x) != 0;
}

// Row 1 under the document, row 2 under the letter's item.
bool write_xref_pair(const PlLetterRec &letter, const std::string &supplier, const std::string &number,
                     const std::string &date, double first_amount, double second_amount, const char *first_type,
                     const char *second_type)
{
    // The second row is a copy of the first with the two references swapped. For document 4711 and
    // letter 000123, row 1 stands under 4711 and points to CP000123, and row 2 the other way
    // round. Row 1 takes the date passed in, row 2 the letter's due date.
    const std::string letter_ref = fieldtext::printed("CP%-8.8s", letter.letter_no);
    PlxrefRec first{};
    fieldtext::fill(first.customer, supplier.c_str());
    fieldtext::copy(first.batch_item_no, number.c_str());
    fieldtext::copy(first.other_ref, letter_ref.c_str());
    fieldtext::copy(first.tran_date, date.c_str());
    first.amount = first_amount;
    fieldtext::copy(first.second_ref, text(letter.reference).c_str());
    fieldtext::copy(first.item_type, first_type);
    PlxrefRec second = first;
    fieldtext::copy(second.batch_item_no, letter_ref.c_str());
    fieldtext::copy(second.other_ref, number.c_str());
    fieldtext::copy(second.tran_date, text(letter.due_date).c_str());
    second.amount = second_amount;
    fieldtext::copy(second.item_type, second_type);
    // The second row is not tried once the first has failed. Nothing is undone here, so it is for
    // the caller to abandon the unit of work.
    return write_xref_row(first) && write_xref_row(second);
}

void split_document_key(const char *document_key, std::string &supplier, std::string &number)
{
    char supplier_part[9], number_part[11];
    SplitLedgerItemKey(document_key, supplier_part, number_part);
    supplier = supplier_part;
    number = number_part;
}

// The document's item, read without lock: its date and amount.
bool document_item(const std::string &supplier, const std::string &number, PlitemRec &item)
{
    char k[FILE_KEY_LEN + 1];
    PlitemRecKey1(k, supplier.c_str(), number.c_str());
    KeepStatus keep;
    return FileReadRow(TABLE_PLITEM, 1, 'D', 1, k, 0, item) != 0;
}

// State shared by the two callbacks in PlLettersByTerms. The entries of terms and states belong
// together by index. Terms, states and balance are fixed before the run, whereas totals and busy
// are set afresh by each attempt.
struct Run {
    const PlLetterInvoice *inv;
    std::vector<PolttrmRec> terms;
    std::vector<std::string> states;
    double balance = 0;
    PlLetterTotals totals{};
    bool busy = false;
    bool exists = false;
};

// Whether the invoice has letters on file already (a run before this one).
bool letters_on_file(const PlLetterInvoice &inv)
{
    PlLetterRec row{};
    char k[FILE_KEY_LEN + 1];
    PlLetterRecKey2(k, fieldtext::printed("%-8.8s%-10.10s", text(inv.supplier).c_str(), text(inv.invoice_no).c_str())
                             .c_str());
    KeepStatus keep;
    return CmPlLetterFind(k, 2, 0, &row) != 0;
}

bool raise_all(Run &r)
{
    // The totals start again here because a whole run may be repeated after a wait; counts left
    // from an abandoned attempt would make the invoice look partly covered.
    r.totals = PlLetterTotals{};
    r.totals.terms_left = (int)r.terms.size();
    // The lock comes before the look for existing letters, so that two runs of one invoice cannot
    // both find none and both write. Only a failure to get this lock sets busy, and only busy
    // leads to another attempt.
    if (dbi_write_lock(FileHandle(TABLE_SYSDIR, kSlot)) < 0) {
        r.busy = true;
        return false;
    }
    r.exists = letters_on_file(*r.inv);
    // Letters already on file are not a failure: the unit ends with nothing written, and
    // PlLettersByTerms logs the fact and returns 0.
    if (r.exists) return true;
    for (size_t i = 0; i < r.terms.size(); ++i) {
        // Once the letters cover the invoice, the remaining terms are passed over. A term that
        // returns 0 merely had no amount and the loop goes on; only a negative result stops the
        // run.
        if (r.totals.covered >= r.inv->amount) break;
        if (PlLetterFromTermRow(r.inv, &r.terms[i], r.states[i].c_str(), r.balance, &r.totals) < 0) return false;
    }
    return true;
}

} // namespace

extern "C" {

int PlLettersByTerms(const PlLetterInvoice *invoice)
{
    const PlLetterInvoice &inv = *invoice;
    Run r;
    r.inv = invoice;
    const std::string item_key =
        fieldtext::printed("%-8.8s%-10.10s", text(inv.supplier).c_str(), text(inv.invoice_no).c_str());
    const std::string category_key = fieldtext::printed("%-14.14s", text(inv.pay_category).c_str());
    PolttrmRec row{};
    char status[2] = "";
    const char *source = "PO";
    // The document's own terms come first. Only if it has none are the terms of the payment
    // category read, so the two sets are never mixed.
    int found = PlNextTermRow(source, 1, &row, item_key.c_str(), "", status);
    if (!found) {
        source = "PL";
        found = PlNextTermRow(source, 1, &row, "", category_key.c_str(), status);
    }
    // The third pass onwards depends on source, still "PO" or "PL" from the look-up that found the
    // first row. The flag 1 above starts the reading and 0 here continues it.
    for (; found; found = PlNextTermRow(source, 0, &row, item_key.c_str(), category_key.c_str(), status)) {
        r.terms.push_back(row);
        r.states.push_back(status);
    }
    // First pass: what a balance term takes.
    double sum = 0;
    bool balance_term = false;
    for (const PolttrmRec &t : r.terms) {
        if (voskround(t.apport, 6) > 0) sum += voskround(inv.amount * t.apport / 100.0, inv.decimals);
        else if (voskround(t.amount, 6) > 0) sum += voskround(t.amount, inv.decimals);
        else if (std::toupper(static_cast<unsigned char>(t.balance_ind[0])) == 'B') balance_term = true;
    }
    // An invoice of 1000.00 with one term of 30 percent and one of 200.00 fixed leaves 1000 - 500
    // = 500.00 for the balance term. If the other terms exceed the invoice the balance is
    // negative, and term_amount then gives no letter.
    r.balance = balance_term ? inv.amount - sum : 0;
    const std::string currency = invoice_currency(inv);
    // The rates are prepared once, before the run, and set_values picks them up from the shared
    // conversion, also when the run is repeated.
    if (euro_mode() && !currency.empty())
        CurrPrepareWithRates(BaseCurrency(), currency.c_str(), inv.exrate1, text(inv.exop1).c_str(), inv.exrate2,
                             text(inv.exop2).c_str(), text(inv.invoice_date).c_str(), "", 0, 0);

    // The letters of one invoice are one unit: a failed write or a kill
    // leaves none of them, their items, audit rows or references.
    const bool was_open = CmPlLetterHandle(LETTER_HANDLE_GET, 0) >= 0;
    // The handle is closed further down only if it was opened here, so a caller that already has
    // the letters open keeps its handle.
    if (!was_open) CmPlLetterHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    // The letters go on the caller's print list only once they are kept.
    PlLetterInvoice run_inv = inv;
    LinkedList kept_list{};
    if (inv.print_list) {
        CreatePlLetterPrintList(&kept_list);
        run_inv.print_list = &kept_list;
    }
    r.inv = &run_inv;
    int busy_waits = 0;
    // The first callback does the whole invoice, the second decides whether to try again. As the
    // work may run more than once, it begins by clearing the busy flag and the private print list,
    // or entries of an abandoned attempt would stay in it.
    const bool kept = RunWholeOrWait(
        [&] {
            r.busy = false;
            if (run_inv.print_list) ListClear(run_inv.print_list);
            return raise_all(r);
        },
        [&] {
            // Any failure other than the lock ends the run at once, since waiting would not cure
            // it.
            if (!r.busy) return false;
            if (busy_waits == 0) printlog(fmsg("pl_letters_busy", item_key.c_str(), kEnd), kEnd);
            // The wait is bounded and the busy message is logged once. With a limit of 3 there is
            // a pause after each of the first three refusals, and the fourth gives up.
            if (++busy_waits > FileLockWaitLimit()) return false;
            FileLockPause(1);
            return true;
        });
    if (!was_open) {
        // The status of a failed run is read just below, so closing the handle must not replace
        // it.
        KeepStatus keep;
        CmPlLetterHandle(LETTER_HANDLE_CLOSE, 0);
    }
    if (!kept) {
        if (inv.print_list) ListDestroy(&kept_list);
        // A failure that left no negative status is reported as ERROR, so that -1 never comes with
        // a status that looks like success. It is set again after the log line for the caller to
        // read.
        const int status_word = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
        printlog(fmsg("pl_letters_not_written", item_key.c_str(), ErrcodeName(status_word), kEnd), kEnd);
        Seterrcode(status_word);
        return -1;
    }
    if (r.exists)
        printlog(fmsg("letters_exist", text(inv.supplier).c_str(), text(inv.invoice_no).c_str(), kEnd), kEnd);
    if (inv.print_list) {
        PlPrintEntry entry;
        // The entries move to the caller's list only on this path; a run that was not kept has
        // returned above and leaves that list as it was.
        for (int mode = 'F'; ListRead(&kept_list, mode, 0, nullptr, &entry); mode = 'N') ListTryWrite(inv.print_list, &entry);
        ListDestroy(&kept_list);
    }
    return r.totals.letters;
}

int PlLetterFromTermRow(const PlLetterInvoice *invoice, const PolttrmRec *term, const char *status, double balance,
                        PlLetterTotals *totals)
{
    CmPayTypeRec type{};
    const std::string code = text(term->payment_type, sizeof term->payment_type);
    const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
    if (!ReadPaymentType(code.c_str(), 0, &type)) {
        printlog(fmsg("payment_type_missing", code.c_str(), kEnd), kEnd);
        Seterrcode(MISSING);
        return -1;
    }
    // A copy takes the term's status, so the caller's invoice is unchanged and the next term
    // starts from the invoice's own state. The copy points into the local string, which must live
    // until RaisePlLetters has returned.
    PlLetterInvoice inv = *invoice;
    const std::string state = text(status);
    if (text(inv.state).empty() && !state.empty()) inv.state = state.c_str();
    return RaisePlLetters(term, &type, &inv, balance, totals);
}

int RaisePlLetters(const PolttrmRec *term, const CmPayTypeRec *limits, const PlLetterInvoice *invoice, double balance,
                   PlLetterTotals *totals)
{
    const PlLetterInvoice &inv = *invoice;
    // Counted down before the early returns, so that a term without an amount still counts as
    // dealt with and the last term can be recognised.
    if (IsDa0417Installed()) --totals->terms_left;
    double amount = term_amount(*term, inv, balance);
    if (amount <= 0) return 0;
    // A term is cut to what the invoice still has open: with 900.00 of 1000.00 covered, a term of
    // 200.00 gives 100.00. With nothing left it gives no letter.
    if (totals->covered + amount > inv.amount) amount = voskround(inv.amount - totals->covered, inv.decimals);
    if (amount <= 0) return 0;
    totals->covered += amount;
    std::vector<double> parts;
    const double maximum = limits->max_amount;
    // An amount above the payment type's maximum is split: 1200.00 with a maximum of 500.00 gives
    // 500.00, 500.00 and 200.00. A maximum of zero means no limit and one letter. The small
    // threshold stops a floating-point residue from producing a further part.
    for (double left = amount; left > 0.000001;) {
        const double part = maximum > 0 && left > maximum ? maximum : voskround(left, inv.decimals);
        parts.push_back(part);
        left = voskround(left - part, inv.decimals);
    }
    const bool last_term = totals->terms_left <= 0 || totals->covered >= inv.amount;
    int written = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        PlLetterRec l;
        CmplletX x;
        fill_letter(inv, *term, *limits, l, x);
        // The series number runs on across the terms of the invoice, because it is kept in the
        // shared totals and not in this call.
        fieldtext::copy(l.no_in_series, fieldtext::printed("%03d", ++totals->series).c_str());
        set_values(inv, parts[i], last_term && i + 1 == parts.size(), l, x, *totals);
        // The letter is written first because the print list and the item both use the number it
        // gets here. On -1 the letters written so far stay in the open unit until the caller gives
        // it up.
        if (!WritePlLetterNumbered(&l, &x)) return -1;
        if (inv.print_list) AddPlLetterToPrintList(inv.print_list, text(inv.supplier).c_str(), &l, inv.payee);
        if (!CreatePlLetterItem(&l, &x, &inv)) return -1;
        ++written;
        ++totals->letters;
        test_kill_point(totals->letters);
    }
    return written;
}

int CreatePlLetterItem(const PlLetterRec *letter, const CmplletX *ext, const PlLetterInvoice *invoice)
{
    const PlLetterInvoice &inv = *invoice;
    char payable[LETTER_ACCOUNT_SIZE] = "";
    // A blank result means the matrix has no account for this type, state and set of codes. The
    // invoice's default account is then used, and build_item leaves the item's posting group
    // empty.
    CmMatrixAccounts(text(letter->payment_type).c_str(), letter->state[0], 'P', text(inv.matrix_code).c_str(),
                     text(letter->analysis_1).c_str(), text(letter->currency).c_str(), text(letter->pres_bank).c_str(),
                     payable);
    const bool from_matrix = !fieldtext::blank(payable);
    const std::string account = from_matrix ? text(payable) : text(inv.default_account);
    PlitemRec item;
    PlitemX ix;
    build_item(*letter, *ext, inv, account, from_matrix, item, ix);
    const bool documents = nominal_documents();
    if (documents) {
        char number[32] = "";
        // The document number is drawn before the item is written because the item's extension
        // stores it; the document itself is created afterwards from the finished item.
        if (!NlDocNextNumber("", number)) return 0;
        fieldtext::copy(ix.document_number, text(number).c_str());
    }
    SelectExtensions(TABLE_PLITEM, -1);
    if (!FileWriteX(TABLE_PLITEM, kSlot, -1, &item, &ix, 0, sizeof item, sizeof ix)) return 0;
    if (documents) {
        char number[32];
        fieldtext::copy(number, ix.document_number);
        if (!PlDocCreateForItem("", number, "808", "", &item, &ix)) return 0;
    }
    if (IsDa0417Installed()) {
        LetterAuditRec audit;
        build_audit(*letter, item, text(inv.default_account), account, audit);
        if (!CmWritePlLetterAuditRow(&audit)) return 0;
    }
    const std::string document =
        fieldtext::printed("%-8.8s%-10.10s", text(inv.supplier).c_str(), text(inv.invoice_no).c_str());
    return PlLetterXrefFromItem(letter, document.c_str(), "COP");
}

int ReadPlItem(const char *key, int index, int lock, PlitemRec *row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    // Success needs both a row and a status that is not negative. A null key is read as a blank
    // one.
    return FileReadRow(TABLE_PLITEM, 1, 'D', index, k, lock, *row) && *Geterrcode() >= 0 ? 1 : 0;
}

int ReadPlSupplier(const char *code, PlsuppRec *row, PlsuppX *ext)
{
    char k[FILE_KEY_LEN + 1];
    PlsuppRecKey1(k, text(code).c_str());
    SelectExtensions(TABLE_PLSUPP, -1);
    return FileReadX(TABLE_PLSUPP, 1, -1, 'D', 1, k, 0, row, ext, 0, sizeof *row, sizeof *ext) ? 1 : 0;
}

void PlLetterPayee(PlsuppRec *out, PlsuppX *out_ext, const PlsuppRec *supplier, const PlsuppX *supplier_ext,
                   const char *payee, const char *document_kind)
{
    // A separate payee counts only with the switch on, for a document kind other than "017", with
    // a code that differs from the supplier's and a row that can be read. If one of these fails,
    // the supplier's rows are copied over the output.
    const std::string code = text(payee);
    if (IsDa1174Installed() && text(document_kind) != "017" && !code.empty() &&
        code != text(supplier->supplier) && ReadPlSupplier(code.c_str(), out, out_ext))
        return;
    *out = *supplier;
    *out_ext = *supplier_ext;
}

void PlLetterItemPayee(char *out, const PlLetterRec *letter)
{
    // The output stays empty if the letter's item cannot be read or names the supplier itself as
    // payee. The buffer must hold as many characters as the item's factor field.
    out[0] = '\0';
    const std::string supplier = text(letter->supplier_inv, 8);
    PlitemRec item{};
    PlitemX ix{};
    char k[FILE_KEY_LEN + 1];
    PlitemRecKey1(k, supplier.c_str(), fieldtext::printed("CP%-8.8s", letter->letter_no).c_str());
    KeepStatus keep;
    SelectExtensions(TABLE_PLITEM, -1);
    if (!FileReadX(TABLE_PLITEM, 1, -1, 'D', 1, k, 0, &item, &ix, 0, sizeof item, sizeof ix)) return;
    const std::string payee = text(ix.factor);
    if (payee != supplier) fieldtext::copy(out, sizeof ix.factor, payee.c_str());
}

int PlLetterCategory(const char *ledger, const char *supplier, const char *invoice_no, const char *given,
                     const char *supplier_default, const char *no_letters_flag, char *category_out)
{
    std::string code;
    const LetterHandleOpen open(PayCategoryHandle, DBI_MODE_ENQUIRY);
    CmPayCategoryRec cat{};
    // For a purchase-order invoice the category comes from the invoice header alone, and given and
    // supplier_default are ignored. Otherwise the given category is used if it exists, else the
    // first four characters of the supplier's default.
    if (strncasecmp(text(ledger).c_str(), "PO", 2) == 0) {
        PoinvhRec header{};
        PoinvhX hx{};
        char k[FILE_KEY_LEN + 1];
        PoinvhRecKey1(k, text(supplier).c_str(), text(invoice_no).c_str());
        SelectExtensions(TABLE_POINVH, -1);
        KeepStatus keep;
        if (FileReadX(TABLE_POINVH, 1, -1, 'D', 1, k, 0, &header, &hx, 0, sizeof header, sizeof hx))
            code = text(hx.payment_category);
    } else {
        code = text(given);
        if (code.empty() || !ReadPayCategory(code.c_str(), 0, &cat)) code = text(supplier_default).substr(0, 4);
    }
    // The category is read here for both branches. The output is written only when letters are to
    // be raised, and needs five bytes: four characters and the terminator.
    if (code.empty() || !ReadPayCategory(code.c_str(), 0, &cat)) return 0;
    if (cat.letter_indicator[0] != 'Y') return 0;
    if (no_letters_flag && (no_letters_flag[0] == 'Y' || no_letters_flag[0] == 'y')) return 0;
    fieldtext::copy(category_out, 5, code.c_str());
    return 1;
}

int PlLetterRateSetup(const char *currency)
{
    const std::string code = text(currency);
    if (code.empty() || IsBaseCurrency(code.c_str())) {
        CurrConversion *conv = CurrSharedConversion();
        conv->target_decimals = conv->source_decimals = CurrDecimals(BaseCurrency());
        CmLetterIdentityConversion();
        return -1;
    }
    gettime();
    // The result here is -1 for rates that are ready and 0 for failure, unlike the 1 and 0 of the
    // neighbouring functions. A rate status down to -2 still counts as ready.
    return CeRateForPeriod(BaseCurrency(), PlYear(), code.c_str(), PlCurrencyType(), PlPeriod(), Getsysdate(), "") >=
                   -2
               ? -1
               : 0;
}

int PlLetterXref(const PlLetterRec *letter, const char *document_key, const char *item_type, double amount)
{
    std::string supplier, number;
    split_document_key(document_key, supplier, number);
    PlitemRec item{};
    const std::string date = document_item(supplier, number, item) ? text(item.due_date) : today();
    return write_xref_pair(*letter, supplier, number, date, amount, amount, item_type, item_type) ? 1 : 0;
}

int PlLetterXrefFromItem(const PlLetterRec *letter, const char *document_key, const char *item_type)
{
    std::string supplier, number;
    split_document_key(document_key, supplier, number);
    PlitemRec item{};
    const bool found = document_item(supplier, number, item);
    const std::string date = found ? text(item.due_date) : today();
    // The document's row takes the document's full value while the letter's row takes the
    // letter's. For an invoice of 1000.00 paid by letters of 500.00 they differ; without an item
    // on file both take the letter's value.
    const double first = found ? item.doc_value : letter->currency_value;
    return write_xref_pair(*letter, supplier, number, date, first, letter->currency_value, item_type, item_type)
               ? 1
               : 0;
}

int PlLetterXrefPair(const PlLetterRec *letter, const char *date, double amount, const char *document_no)
{
    // The supplier, date and number are taken as given, without a look-up of the document. The
    // document's row is typed "INV" and the letter's row "COP".
    return write_xref_pair(*letter, text(letter->supplier_inv, 8), text(document_no), text(date), amount, amount,
                           "INV", "COP")
               ? 1
               : 0;
}

void PlItemLetterState(char *out, const PlitemRec *item)
{
    out[0] = '\0';
    if (std::strncmp(item->doc_type, "COP", 3) != 0) return;
    PlLetterRec letter{};
    char k[FILE_KEY_LEN + 1];
    // Skipping two characters drops the "CP" that build_item put before the letter number. An item
    // of another type, or one whose letter is not found, leaves the output empty.
    PlLetterRecKey1(k, text(item->item_ref + 2, 8).c_str());
    KeepStatus keep;
    const LetterHandleOpen open(CmPlLetterHandle, DBI_MODE_ENQUIRY);
    if (!CmPlLetterFind(k, 1, 0, &letter)) return;
    out[0] = letter.state[0];
    out[1] = '\0';
}

int DeletePlLetterTerms(const char *document_key)
{
    const std::string prefix = fieldtext::printed("%-18.18s", document_key ? document_key : "");
    int erased = 0;
    PolttrmRec row{};
    char status[2];
    // Each round asks for the first row again because the one before has just been erased. That is
    // why a failed erase must return: the loop would otherwise find the same row for ever. Rows
    // erased before a failure are not put back here.
    while (PlNextTermRow("PO", 1, &row, prefix.c_str(), "", status)) {
        char k[FILE_KEY_LEN + 1];
        PolttrmRecKey1(k, prefix.c_str(), std::string(row.term_no, sizeof row.term_no).c_str());
        // The row is read again by its key through the update slot with a lock, as the erase works
        // on that slot's current row.
        if (!FileReadRow(TABLE_POLTTRM, kSlot, 'D', 1, k, 1, row)) return -1;
        const bool gone = FileErase(TABLE_POLTTRM, kSlot) != 0;
        FileUnlock(TABLE_POLTTRM, kSlot);
        if (!gone) return -1;
        ++erased;
    }
    return erased;
}

void CreatePlLetterPrintList(LinkedList *list)
{
    *list = LinkedList{};
    ListCreateUnique(list, PL_PRINT_RECORD, PL_PRINT_KEY);
}

int AddPlLetterToPrintList(LinkedList *list, const char *supplier, const PlLetterRec *letter, const char *payee)
{
    PlPrintEntry entry{};
    const std::string code = text(supplier);
    fieldtext::fill(entry.supplier, code.c_str());
    fieldtext::fill(entry.letter_no, text(letter->letter_no).c_str());
    const std::string paid = text(payee);
    // The payee is entered only when it differs from the supplier, the same rule as for the item's
    // factor.
    if (IsDa1174Installed() && !paid.empty() && paid != code) fieldtext::copy(entry.payee, paid.c_str());
    return ListTryWrite(list, &entry) ? -1 : 0;
}

int CmNextPlLetterNumber(char *number)
{
    const int handle = FileHandle(TABLE_SYSDIR, kSlot);
    if (handle < 0) return 0;
    SysdirRec row{};
    const LockWait wait = {TABLE_SYSDIR, "CMPLLETTNO", FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED,
                           "CMPLLETTNO_locked", "CMPLLETTNO", nullptr};
    FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        SysdirRecKey1(k, "CMPLLETTNO");
        return AReadRow(handle, DBI_READ_D, k, 1, 1, row);
    });
    const int status = *Geterrcode();
    // A missing counter row is no failure: numbering then starts from 0 and the row is created
    // below. Any other negative status ends the call without a number.
    if (status < 0 && status != MISSING) return 0;
    const bool missing = status == MISSING;
    // Numbers a failed run left on file are passed over, at most once round.
    long last = missing ? 0 : std::atol(text(row.key_value).c_str());
    char next[16] = "";
    const LetterHandleOpen open(CmPlLetterHandle, DBI_MODE_ENQUIRY);
    for (long tries = 0; tries < 999999; ++tries) {
        NextLetterNumberText(last, next);
        last = std::atol(next);
        PlLetterRec found{};
        char k[FILE_KEY_LEN + 1];
        PlLetterRecKey1(k, text(next).c_str());
        KeepStatus keep;
        if (!CmPlLetterFind(k, 1, 0, &found)) break;
    }
    // The whole field is cleared so that no digits of the old value remain behind the new text.
    std::memset(row.key_value, 0, sizeof row.key_value);
    fieldtext::copy(row.key_value, text(next).c_str());
    if (missing) {
        fieldtext::copy(row.key_name, "CMPLLETTNO");
        AWriteRow(handle, row, 0);
    } else {
        ARewriteRow(handle, row, 1);
    }
    // The write's status is saved before the unlock and set again after it, so the caller sees how
    // the write went.
    const int written = *Geterrcode();
    {
        KeepStatus keep;
        dbi_unlock(handle, 0);
    }
    // A duplicate on creating the row means another process created it in the meantime. It is
    // reported as LOCKED, a conflict over the counter and not a clash of letter numbers.
    Seterrcode(written == DUPLICATE && missing ? LOCKED : written);
    if (written < 0) return 0;
    // The caller's buffer needs seven bytes, six digits and the terminator, and is filled only
    // after the counter has been written.
    fieldtext::copy(number, 7, text(next).c_str());
    return 1;
}

int CmWriteNewPlLetter(const char *number, const char *posting_group, char state, PlLetterRec *letter,
                       CmplletX *ext)
{
    // The number, state and posting group go into the caller's own record before the write, so
    // after success it matches the row on file and can be used to build the item.
    fieldtext::copy(letter->letter_no, text(number).c_str());
    letter->state[0] = state;
    letter->state[1] = '\0';
    fieldtext::copy(letter->posting_group, text(posting_group).c_str());
    SelectExtensions(TABLE_CMPLLET, -1);
    return FileWriteX(TABLE_CMPLLET, kSlot, -1, letter, ext, 1, sizeof *letter, sizeof *ext) ? 1 : 0;
}

int CmWritePlLetterAuditRow(LetterAuditRec *row)
{
    const LetterHandleOpen open(CmPlLetterAuditHandle, DBI_MODE_UPDATE);
    const int handle = CmPlLetterAuditHandle(LETTER_HANDLE_GET, 0);
    // Without a usable handle the write is not tried and the result is 0, which CreatePlLetterItem
    // passes on as a failure of the whole letter.
    return handle >= 0 && AWriteRow(handle, *row, 0) >= 0 ? 1 : 0;
}

} // extern "C"

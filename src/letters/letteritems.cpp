// Letters into ledger items: the sales items of an invoice's letters, their
// audit rows and cross-references, written for the whole invoice or not at
// all; purchase-letter numbering; an item's standing by its letter.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "counters.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "ledgerxref.h"
#include "keyformats.h"
#include "docheader.h"
#include "docledger.h"
#include "letteritems.h"
#include "letterio.h"
#include "letternl.h"
#include "lettermatrix.h"
#include "letterpost.h"
#include "lettertables.h"
#include "filelock.h"
#include "general.h"
#include "paycats.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

constexpr int kSlot = 2;  // the update slot of the tables these postings write

bool cm_variant() { return IsDa0417Installed() != 0; }
bool euro_mode() { return cm_variant() && IsDa0659Installed() && IsDa0766Installed(); }
bool account_currency_mode()
{
    return euro_mode() && IsDa0814Installed() && IsDa0918Installed();
}

std::string text(const char *s) { return s ? fieldtext::trimmed(s) : std::string(); }

struct Letter {
    LetterRec row;
    CmlettsX ext;
};

// The letters of the document, read without lock.
std::vector<Letter> letters_of(const std::string &document_key)
{
    std::vector<Letter> out;
    Letter l{};
    for (int first = 1; ReadLetter(document_key.c_str(), 0, &l.row, &l.ext, first); first = 0) {
        out.push_back(l);
        l = Letter{};
    }
    return out;
}

// The state a letter's item carries: the acceptance of its payment type
// (CM) or of its payment category (SL); blank when that is not on file.
char item_state(const Letter &l)
{
    if (cm_variant()) {
        PayTypeInfo info{};
        if (!PaymentTypeInfo(l.ext.pay_type, &info)) return ' ';
        return info.acceptance[0] == 'A' ? 'A' : 'U';
    }
    SlPayMethodRec method{};
    char code[3];
    fieldtext::copy(code, sizeof code, l.row.status, 2);
    const LetterHandleOpen open(PayCategoryHandle, DBI_MODE_ENQUIRY);
    if (!ReadPayCategoryRow(code, 0, &method)) return ' ';
    return method.acceptance[0] == 'A' ? 'A' : 'U';
}

bool debit_credit_is_credit(const Letter &l)
{
    if (!cm_variant()) return false;
    PayTypeInfo info{};
    PaymentTypeInfo(l.ext.pay_type, &info);
    return info.debit_credit[0] == 'C';
}

std::string item_key_prefix(const Letter &l)
{
    if (cm_variant()) return "CP";
    return std::string(l.row.status, 2);
}

// Account-currency mode: the letters' amounts in the customer's own
// currency, converted from the invoice currency with a conversion of their
// own, the last letter taking what the others left of the total.
struct AccountSide {
    bool on = false;
    std::string currency;        // the customer's; blank: the base amounts
    bool convert = false;        // it differs from the invoice currency
    CurrConversion conv{};
    int decimals = 0;
};

// The work of one invoice, built before anything is written.
struct Invoice {
    AccountSide account;
    const LetterItemsCall *call;
    std::string customer, document_key, currency;
    SlitemRec invoice_item;
    SlitemX invoice_ext;
    std::vector<Letter> letters;
    std::vector<SlitemRec> items;
    std::vector<SlitemX> exts;
    std::vector<std::string> accounts;
    bool busy = false;
};

void fill_item(const Invoice &inv, const Letter &l, char state, SlitemRec &item, SlitemX &x)
{
    const LetterItemsCall &c = *inv.call;
    item = SlitemRec{};
    x = SlitemX{};
    fieldtext::copy(item.transaction_group, inv.invoice_item.transaction_group);
    fieldtext::fill(item.account, inv.customer.c_str());
    char ref[16];
    std::snprintf(ref, sizeof ref, "%-2.2s%-8.8s", item_key_prefix(l).c_str(), l.row.letter_no);
    fieldtext::copy(item.item_ref, ref);
    fieldtext::copy(item.reference, text(c.invoice_no).c_str());
    fieldtext::copy(item.item_date, text(l.row.invoice_date).c_str());
    fieldtext::copy(item.due_date, text(l.row.due_date).c_str());
    fieldtext::copy(item.doc_type, LegalPaperMode() == 1 ? "INV" : "COP");
    fieldtext::copy(item.status, "O");
    fieldtext::copy(item.item_status, " ");
    fieldtext::copy(item.currency, inv.currency.c_str());
    if (cm_variant()) {
        char every_other[9];
        EveryOtherChar(every_other, c.letter_code ? c.letter_code : "");
        fieldtext::copy(item.letter_ref, every_other);
    }
    for (int i = 0; i < 3; ++i) {
        char *codes[] = {item.analysis_1, item.analysis_2, item.analysis_3};
        fieldtext::copy(codes[i], sizeof item.analysis_1, text(c.analysis[i]).c_str());
    }
    gettime();
    fieldtext::copy(item.user_name, ch_getuser());
    fieldtext::copy(item.user_date, Getsysdate());
    fieldtext::copy(item.user_time, Getsystime());
    fieldtext::copy(item.direct_debit, text(c.direct_debit).substr(0, 1).c_str());
    std::snprintf(item.transaction_day, sizeof item.transaction_day, "%8d", datchk(item.item_date));
    item.cop_status[0] = state;
    item.cop_status[1] = '\0';
    fieldtext::copy(item.short_name, text(l.row.source_code).c_str());
    fieldtext::copy(item.effective_date, text(l.row.vat_date).c_str());
    fieldtext::copy(item.origin_period, text(l.row.vat_period).c_str());
    fieldtext::copy(item.origin_year, text(l.row.vat_year).c_str());
    if (IsDa0370Installed()) {
        fieldtext::copy(x.vat_register, text(c.vat_protocol[0]).c_str());
        fieldtext::copy(x.vat_type, text(c.vat_protocol[1]).c_str());
        fieldtext::copy(x.vat_protocol, text(c.vat_protocol[2]).c_str());
    }
    if (cm_variant()) fieldtext::copy(x.payment_category, text(c.pay_category).c_str());
}

// The amounts of every letter. In euro mode a foreign invoice's letters take
// converted values, the last the invoice's amount less the others', so that
// the items add up to the invoice exactly.
void set_amounts(Invoice &inv)
{
    const int decimals = inv.call->decimals;
    const bool foreign_euro = euro_mode() && !inv.currency.empty();
    const int base_decimals = CurrDecimals(BaseCurrency());
    AccountSide &acc = inv.account;
    double account_total = 0, account_sum = 0;
    if (acc.convert) {
        for (const Letter &l : inv.letters) account_total += voskround(l.row.letter_value, decimals);
        account_total = voskround(CurrConvert(account_total, &acc.conv, -1), acc.decimals);
    }
    if (foreign_euro && !acc.on)
        CurrPrepareWithRates(BaseCurrency(), inv.currency.c_str(), inv.invoice_ext.exrate1, inv.invoice_ext.exop1,
                             inv.invoice_ext.exrate2, inv.invoice_ext.exop2, inv.invoice_item.effective_date, "", 0,
                             0);
    double sum = 0;
    const size_t n = inv.letters.size();
    for (size_t i = 0; i < n; ++i) {
        Letter &l = inv.letters[i];
        SlitemRec &item = inv.items[i];
        const double value = voskround(l.row.letter_value, decimals);
        double base = value;
        if (foreign_euro) {
            CurrConversion *conv = CurrSharedConversion();
            if (i + 1 < n) {
                base = voskround(CurrConvert(value, conv, -1), base_decimals);
                sum += base;
            } else {
                base = voskround(inv.invoice_item.base_value - sum, base_decimals);
            }
            l.ext.exrate1 = conv->exchange_rate1;
            fieldtext::copy(l.ext.exop1, conv->operator1);
            l.ext.exrate2 = conv->exchange_rate2;
            fieldtext::copy(l.ext.exop2, conv->operator2);
            l.row.base_value = base;
        } else if (euro_mode()) {
            l.row.base_value = value;
            l.ext.exrate1 = 1.0;
            fieldtext::copy(l.ext.exop1, "*");
            l.ext.exrate2 = 0;
            l.ext.exop2[0] = '\0';
        }
        item.base_value = item.value = base;
        item.doc_value = item.outstanding = value;
        if (acc.on) {
            double own = base;
            if (!acc.currency.empty()) own = value;
            if (acc.convert && i + 1 < n) {
                own = voskround(CurrConvert(value, &acc.conv, -1), acc.decimals);
                account_sum += own;
            } else if (acc.convert) {
                own = voskround(account_total - account_sum, acc.decimals);
            }
            item.doc_value = item.outstanding = own;
            fieldtext::copy(item.currency, acc.currency.c_str());
            SlitemX &x = inv.exts[i];
            fieldtext::copy(x.mc_extension, "Y");
            fieldtext::copy(x.trn_currency, inv.currency.empty() ? BaseCurrency() : inv.currency.c_str());
            x.trn_amount = x.trn_uamount = value;
            fieldtext::copy(l.ext.account_currency, acc.currency.c_str());
            l.ext.account_value = own;
        }
        if (debit_credit_is_credit(l)) {
            item.base_value = -item.base_value;
            item.doc_value = -item.doc_value;
            item.value = item.outstanding = 0;
            if (acc.on) {
                inv.exts[i].trn_amount = -inv.exts[i].trn_amount;
                inv.exts[i].trn_uamount = 0;
            }
        }
    }
}

void build_audit(const Letter &l, const std::string &default_account, const std::string &receivable,
                 LetterAuditRec &row)
{
    row = LetterAuditRec{};
    ClearLetterAudit(&row);
    const std::string key = fieldtext::printed("%-10.10s%c", l.row.letter_no, LetterState(&l.row));
    fieldtext::copy(row.audit_key, key.c_str());
    fieldtext::copy(row.document_key, l.row.customer_inv);
    fieldtext::copy(row.reference, l.row.reference);
    fieldtext::copy(row.audit_date, l.row.invoice_date);
    fieldtext::copy(row.due_date, l.row.due_date);
    fieldtext::copy(LetterAuditAccount(&row, 0), sizeof row.account_1, default_account.c_str());
    SetLetterAuditAmount(&row, 0, -l.row.letter_value);
    fieldtext::copy(LetterAuditAccount(&row, 1), sizeof row.account_1, receivable.c_str());
    SetLetterAuditAmount(&row, 1, l.row.letter_value);
    fieldtext::copy(row.bank_code, l.row.bank_code);
    fieldtext::copy(row.posting_group, l.row.posting_group);
}

// A test's crash (test-only, ORDFEED_TEST_KILL_LETTER_ITEMS_AFTER): the
// process ends without a word once that many letters of the invoice are
// written in the open transaction.
void test_kill_point(size_t written)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_LETTER_ITEMS_AFTER");
    if (at && *at && std::to_string(written) == at) raise(SIGKILL);
}

// One letter's item, the letter rewritten, its audit row and references.
bool write_letter(Invoice &inv, size_t i, int &result)
{
    const LetterItemsCall &c = *inv.call;
    Letter &l = inv.letters[i];
    result = LETTER_ITEMS_WRITE_FAILED;
    // The item's nominal document: its number taken before the item is
    // written, the document made after.
    const bool documents =
        IsNlDocumentKeyOn("SL") && IsSysKeyYes("NL_INSTAL", "10") && IsSysKeyYes("SLNLPOST", "10");
    char nl_document[NL_DOC_NUMBER + 1] = "";
    if (documents) {
        if (!NlDocNextNumber("", nl_document)) return false;
        fieldtext::copy(inv.exts[i].document_number, text(nl_document).c_str());
    }
    SelectExtensions(TABLE_SLITEM, -1);
    if (!FileWriteX(TABLE_SLITEM, kSlot, -1, &inv.items[i], &inv.exts[i], 0, sizeof inv.items[i],
                    sizeof inv.exts[i])) {
        if (*Geterrcode() == DUPLICATE) result = LETTER_ITEMS_DUPLICATE;
        return false;
    }
    if (documents) {
        const std::string source = text(c.doc_source);
        const char *actual = DocTransactionType("814", source.empty() ? ' ' : source[0]);
        const std::string batch = text(c.doc_batch).substr(0, 6);
        if (!SlDocCreateForItem(actual ? actual : "", nl_document, "022", batch.c_str(), &inv.items[i], &inv.exts[i]))
            return false;
    }
    // The letter as it is now, under lock, takes the item's group.
    Letter now{};
    char k[FILE_KEY_LEN + 1];
    LetterRecKey1(k, l.row.letter_no);
    if (!FindLetter(k, 1, 1, &now.row, &now.ext)) return false;
    now.row.base_value = l.row.base_value;
    now.ext.exrate1 = l.ext.exrate1;
    now.ext.exrate2 = l.ext.exrate2;
    fieldtext::copy(now.ext.exop1, l.ext.exop1);
    fieldtext::copy(now.ext.exop2, l.ext.exop2);
    if (inv.account.on) {
        fieldtext::copy(now.ext.account_currency, l.ext.account_currency);
        now.ext.account_value = l.ext.account_value;
    }
    if (!cm_variant()) now.row.status[2] = inv.items[i].cop_status[0];
    fieldtext::copy(now.row.posting_group, inv.items[i].transaction_group);
    if (!WriteLetter(&now.row, &now.ext, '2')) return false;
    l = now;
    if (!cm_variant()) return true;
    LetterAuditRec audit;
    build_audit(l, text(c.default_account), inv.accounts[i], audit);
    if (!CmWriteLetterAuditRow(&audit)) return false;
    const std::string invoice = text(c.invoice_no), letter_no = text(l.row.letter_no);
    if (invoice.size() > 10 && invoice.substr(10, 10) == letter_no) return true;
    char document[24];
    std::snprintf(document, sizeof document, "%-8.8s%-10.10s", inv.customer.c_str(), invoice.c_str());
    return SlLetterXref(&l.row, document, "COP", inv.account.on ? l.ext.account_value : l.row.letter_value) != 0;
}

bool write_invoice(Invoice &inv, int &result)
{
    if (dbi_write_lock(FileHandle(TABLE_SYSDIR, 2)) < 0) {
        inv.busy = true;
        result = LETTER_ITEMS_WRITE_FAILED;
        return false;
    }
    for (size_t i = 0; i < inv.letters.size(); ++i) {
        if (!write_letter(inv, i, result)) return false;
        test_kill_point(i + 1);
    }
    result = LETTER_ITEMS_DONE;
    return true;
}

std::string today()
{
    gettime();
    return Getsysdate();
}

bool write_xref(const SlxrefRec &row)
{
    if (IsDa0167Installed()) {
        SlxrefrRec numbered{};
        SlXrefBuildRow(&row, &numbered, SlXrefLastSequence(row.customer, row.batch_item_no) + 1);
        return FileWrite(TABLE_SLXREFR, kSlot, &numbered, 0) != 0;
    }
    return FileWrite(TABLE_SLXREF, kSlot, &row, 1) != 0;
}

// A conversion of the sales ledger's rate type at its current year and
// period, as of the invoice item's date; false (run log) when no rate is
// set up.
bool prepare_at_period(const Invoice &inv, const std::string &target, const std::string &source)
{
    if (CurrPrepare(target.c_str(), source.c_str(), SlCurrencyType(), SlYear(), SlPeriod(),
                    text(inv.invoice_item.effective_date).c_str(), "", 0, 0) == 0)
        return true;
    KeepStatus keep;
    printlog(fmsg("letter_items_no_rate", source.c_str(), target.c_str(), inv.document_key.c_str(), 0));
    return false;
}

// Account-currency mode: the conversion into the customer's own currency,
// then the shared one between the invoice currency and base, both at the
// period's rates.
bool prepare_account_currency(Invoice &inv)
{
    AccountSide &a = inv.account;
    SlcustRec customer{};
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, inv.customer.c_str());
    {
        KeepStatus keep;
        if (FileReadRow(TABLE_SLCUST, kSlot, 'D', 1, key, 0, customer)) a.currency = text(customer.currency);
    }
    const std::string source = inv.currency.empty() ? text(BaseCurrency()) : inv.currency;
    a.convert = !a.currency.empty() && a.currency != source;
    if (a.convert) {
        if (!prepare_at_period(inv, a.currency, source)) return false;
        a.conv = *CurrSharedConversion();
        a.decimals = CurrDecimals(a.currency.c_str());
    }
    return inv.currency.empty() || prepare_at_period(inv, BaseCurrency(), inv.currency);
}

// The pair of cross-references between a letter's item and its document:
// row 1 under the document, dated by the document's own item (else today),
// row 2 under the letter's item, dated by the letter's due date. With
// from_item row 1 takes the document item's amount when it is on file.
bool write_xref_pair(const LetterRec &letter, const char *document_key, const char *item_type, bool from_item,
                     double amount)
{
    char customer_part[9], number_part[11];
    SplitLedgerItemKey(document_key, customer_part, number_part);
    const std::string customer = customer_part, number = number_part;
    SlitemRec doc_item{};
    char k[FILE_KEY_LEN + 1];
    SlitemRecKey1(k, customer.c_str(), number.c_str());
    bool found = false;
    {
        KeepStatus keep;
        FileRead(TABLE_SLITEM, 1, 'D', 1, k, 0, &doc_item, 0);
        found = *Geterrcode() >= 0;
    }
    const std::string date = found ? text(doc_item.due_date) : today();
    char letter_ref[16];
    std::snprintf(letter_ref, sizeof letter_ref, "CP%-8.8s", letter.letter_no);
    SlxrefRec first{};
    fieldtext::fill(first.customer, customer.c_str());
    fieldtext::copy(first.batch_item_no, number.c_str());
    fieldtext::copy(first.other_ref, letter_ref);
    fieldtext::copy(first.tran_date, date.c_str());
    first.amount = from_item && found ? doc_item.doc_value : amount;
    fieldtext::copy(first.second_ref, text(letter.reference).c_str());
    fieldtext::copy(first.item_type, item_type ? item_type : "");
    fieldtext::copy(first.written_date, today().c_str());
    SlxrefRec second = first;
    second.amount = amount;
    fieldtext::copy(second.batch_item_no, letter_ref);
    fieldtext::copy(second.other_ref, number.c_str());
    fieldtext::copy(second.tran_date, text(letter.due_date).c_str());
    return write_xref(first) && write_xref(second);
}

// The reduced form's items: every letter's item written without extension
// and the letter rewritten with the item's state and group, in one
// transaction.
bool write_simple_invoice(Invoice &inv, int &result)
{
    result = LETTER_ITEMS_WRITE_FAILED;
    if (dbi_write_lock(FileHandle(TABLE_SYSDIR, kSlot)) < 0) {
        inv.busy = true;
        return false;
    }
    for (size_t i = 0; i < inv.letters.size(); ++i) {
        if (!FileWrite(TABLE_SLITEM, kSlot, &inv.items[i], 0)) {
            if (*Geterrcode() == DUPLICATE) result = LETTER_ITEMS_DUPLICATE;
            return false;
        }
        Letter now{};
        char k[FILE_KEY_LEN + 1];
        LetterRecKey1(k, inv.letters[i].row.letter_no);
        if (!FindLetter(k, 1, 1, &now.row, &now.ext)) return false;
        now.row.status[2] = inv.letters[i].row.status[2];
        fieldtext::copy(now.row.posting_group, inv.items[i].transaction_group);
        if (!WriteLetter(&now.row, &now.ext, '2')) return false;
        dbi_unlock(LetterFileHandle(LETTER_HANDLE_GET, 0), 0);
        test_kill_point(i + 1);
    }
    result = LETTER_ITEMS_DONE;
    return true;
}

// Runs an invoice's writes whole, waiting (bounded, outside the
// transaction) while the database is busy.
bool run_invoice(Invoice &inv, int &result, bool (*write)(Invoice &, int &))
{
    const std::vector<Letter> before = inv.letters;
    int busy_waits = 0;
    return RunWholeOrWait(
        [&] {
            inv.letters = before;
            inv.busy = false;
            return write(inv, result);
        },
        [&] {
            if (!inv.busy) return false;
            if (busy_waits == 0)
                printlog(fmsg("letter_items_busy", inv.document_key.c_str(), 0));
            if (++busy_waits > FileLockWaitLimit()) return false;
            FileLockPause(1);
            return true;
        });
}

// The invoice of a call: its customer, currency (blank for the base one),
// item and the document key its letters are filed under.
void begin_invoice(Invoice &inv, const LetterItemsCall *call, const SlitemRec *item, const SlitemX *ext)
{
    inv.call = call;
    inv.customer = text(call->customer);
    inv.currency = text(call->currency);
    if (IsBaseCurrency(inv.currency.c_str())) inv.currency.clear();
    inv.invoice_item = *item;
    inv.invoice_ext = *ext;
    inv.document_key = fieldtext::printed("%-8.8s%-10.10s", inv.customer.c_str(), text(call->invoice_no).c_str());
}

// The invoice's letters, the letter file opened when the caller had it
// closed (was_open says which); false, the file as it was, when it has none.
bool load_letters(Invoice &inv, bool &was_open)
{
    was_open = LetterFileHandle(LETTER_HANDLE_GET, 0) >= 0;
    if (!was_open) LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    inv.letters = letters_of(inv.document_key);
    if (inv.letters.empty()) {
        if (!was_open) LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        return false;
    }
    inv.items.resize(inv.letters.size());
    inv.exts.resize(inv.letters.size());
    return true;
}

// run_invoice, then the letter file closed when the caller found it closed;
// a failure answers its code with the status word negative.
int run_invoice_and_close(Invoice &inv, bool was_open, bool (*write)(Invoice &, int &))
{
    int result = LETTER_ITEMS_WRITE_FAILED;
    const bool kept = run_invoice(inv, result, write);
    if (!was_open) {
        KeepStatus keep;
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
    }
    if (kept) return LETTER_ITEMS_DONE;
    if (result == LETTER_ITEMS_DONE) result = LETTER_ITEMS_WRITE_FAILED;
    if (*Geterrcode() >= 0) Seterrcode(ERROR);
    return result;
}

} // namespace

extern "C" {

int CmPostLetterItems(const LetterItemsCall *call, SlitemRec *item, SlitemX *ext)
{
    Invoice inv;
    begin_invoice(inv, call, item, ext);
    inv.account.on = account_currency_mode();
    if (inv.account.on && !prepare_account_currency(inv)) return LETTER_ITEMS_NO_RATE;

    bool was_open = false;
    if (!load_letters(inv, was_open)) return LETTER_ITEMS_NO_LETTERS;
    inv.accounts.resize(inv.letters.size());
    for (size_t i = 0; i < inv.letters.size(); ++i) {
        const Letter &l = inv.letters[i];
        const char state = item_state(l);
        fill_item(inv, l, state, inv.items[i], inv.exts[i]);
        if (cm_variant()) {
            char account[LETTER_ACCOUNT_SIZE] = "";
            CmMatrixAccounts(l.ext.pay_type, state, 'R', call->holder_codes[0] ? call->holder_codes[0] : "",
                             call->matrix_argument ? call->matrix_argument : "",
                             call->holder_codes[1] ? call->holder_codes[1] : "", l.row.bank_code, account);
            inv.accounts[i] = fieldtext::blank(account) ? text(call->default_account) : text(account);
            fieldtext::copy(inv.items[i].control_account, inv.accounts[i].c_str());
        }
    }
    set_amounts(inv);

    // One invoice's letters are one unit: a duplicate item, a failed write or
    // a kill leaves none of its items, letters, audit rows or references.
    const int result = run_invoice_and_close(inv, was_open, write_invoice);
    if (result != LETTER_ITEMS_DONE) return result;
    *item = inv.items.back();
    *ext = inv.exts.back();
    return LETTER_ITEMS_DONE;
}

int PostLetterItemsSimple(const LetterItemsCall *call, SlitemRec *item, SlitemX *ext)
{
    Invoice inv;
    begin_invoice(inv, call, item, ext);
    bool was_open = false;
    if (!load_letters(inv, was_open)) return LETTER_ITEMS_NO_LETTERS;
    for (size_t i = 0; i < inv.letters.size(); ++i) {
        Letter &l = inv.letters[i];
        const char state = item_state(l);
        SlitemRec &it = inv.items[i];
        fill_item(inv, l, state, it, inv.exts[i]);
        fieldtext::copy(it.doc_type, "COP");
        if (cm_variant()) {
            // The item carries its payment type's acceptance as it stands.
            PayTypeInfo info{};
            it.cop_status[0] = PaymentTypeInfo(l.ext.pay_type, &info) ? info.acceptance[0] : ' ';
        }
        l.row.status[2] = state;
        // A letter without a group takes the ledger's default, and its item with it.
        std::string group = text(l.row.posting_group);
        if (group.empty()) group = text(LedgerPostingGroup(""));
        fieldtext::copy(it.transaction_group, group.c_str());
        // The rate is one: both amount pairs are the letter's value.
        const double value = voskround(l.row.letter_value, call->decimals);
        it.base_value = it.value = it.doc_value = it.outstanding = value;
        if (debit_credit_is_credit(l)) {
            it.base_value = it.doc_value = -value;
            it.value = it.outstanding = 0;
        }
    }
    const int result = run_invoice_and_close(inv, was_open, write_simple_invoice);
    if (result != LETTER_ITEMS_DONE) return result;
    *item = inv.items.back();
    *ext = SlitemX{};
    return LETTER_ITEMS_DONE;
}

void SplitLedgerItemKey(const char *key, char *account, char *reference)
{
    LedgerItemKeyParts parts{};
    LedgerItemKeySplit(key ? key : "", &parts);
    fieldtext::copy(account, sizeof parts.part1, fieldtext::trimmed(parts.part1).c_str());
    fieldtext::copy(reference, sizeof parts.part2, fieldtext::trimmed(parts.part2).c_str());
}

int SlLetterXref(const LetterRec *letter, const char *document_key, const char *item_type, double amount)
{
    return write_xref_pair(*letter, document_key, item_type, false, amount) ? 1 : 0;
}

int SlLetterXrefFromItem(const LetterRec *letter, const char *document_key, const char *item_type)
{
    return write_xref_pair(*letter, document_key, item_type, true, letter->currency_value) ? 1 : 0;
}

int LetterItemStanding(const SlitemRec *item)
{
    if (std::strncmp(item->doc_type, "COP", 3) != 0) return 1;
    LetterRec letter{};
    CmlettsX ext{};
    char k[FILE_KEY_LEN + 1];
    LetterRecKey1(k, std::string(item->item_ref + 2, strnlen(item->item_ref + 2, 8)).c_str());
    if (!FindLetter(k, 1, 0, &letter, &ext)) return 1;
    switch (item->cop_status[0]) {
    case 'D': return 2;
    case 'A':
    case 'L':
    case 'P':
    case 'U':
    case 'd': return 4;
    default: return 3;
    }
}

int WritePlLetterNumbered(PlLetterRec *letter, const CmplletX *ext)
{
    // A number already on file (left by a run that failed after taking it)
    // is passed over; a counter that keeps meeting taken numbers is broken,
    // and the letter is refused rather than the run held for ever.
    for (int tries = 0; tries < PL_LETTER_NUMBER_TRIES; ++tries) {
        char number[16] = "";
        if (!NextSysKeyNumber("CMPLLETTNO", number, 6)) return 0;
        fieldtext::copy(letter->letter_no, number);
        SelectExtensions(TABLE_CMPLLET, -1);
        if (FileWriteX(TABLE_CMPLLET, kSlot, -1, letter, ext, 0, sizeof *letter, sizeof *ext)) return 1;
        if (*Geterrcode() != DUPLICATE) return 0;
    }
    printlog(fmsg("pl_letter_numbers_taken", fieldtext::trimmed(letter->letter_no).c_str(), 0));
    Seterrcode(DUPLICATE);
    return 0;
}

} // extern "C"

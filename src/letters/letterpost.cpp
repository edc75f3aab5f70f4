// Posting one change of state of a sales letter: audit row, letter-posting
// flag, nominal lines and, for honoured letters, the cash book.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "calendar.h"
#include "cbrecs.h"
#include "cbpost.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "letterio.h"
#include "lettermatrix.h"
#include "letternl.h"
#include "letterpost.h"
#include "plletters.h"
#include "plrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// The narrative of a change: some states are named only with payment
// details in use.
const char *narrative_message(char state)
{
    // Without DA0417 the codes L, C, A, U, P and c give null, and post_change then posts with an
    // empty narrative, so null is a normal answer here and not a failure.
    const bool cm = IsDa0417Installed() != 0;
    switch (state) {
    case 'd': return "nl_letter_discount";
    case 'H': return "nl_letter_honoured";
    case 'D':
    case 'I': return "nl_letter_dishonour";
    case 'L': return cm ? "nl_letter_loan" : nullptr;
    case 'C': return cm ? "change_in_amount" : nullptr;
    case 'A': return cm ? "nl_letter_accepted" : nullptr;
    case 'U': return cm ? "nl_letter_unaccepted" : nullptr;
    case 'P': return cm ? "nl_letter_presented" : nullptr;
    case 'c': return cm ? "closed_for_combining" : nullptr;
    default: return nullptr;
    }
}

// Sets a system key through the shared "sysdir.m" handle under its row lock;
// a missing key is written. held is set when another process kept the row.
int set_posting_flag(const char *name, const char *value, const char *locked_message, bool *held)
{
    // Answers -1 when the key holds the value and 0 when it does not. The reason for a 0 stays in
    // the error code, which post_change reads right after the call to tell a held row from another
    // failure.
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0) return 0;
    SysdirRec record{};
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, name);
    // An unattended run has nobody to press a key, so its wait is bounded. Each try below reads
    // with a fresh copy of the key, so whatever a read leaves in the buffer cannot reach the next
    // try.
    const LockWait wait = {TABLE_SYSDIR, name, FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY,
                           locked_message, name, nullptr};
    FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        std::memcpy(k, key, sizeof k);
        return AReadRow(handle, DBI_READ_D, k, 1, 1, record);
    });
    const int status = *Geterrcode();
    if (status == LOCKED) {
        if (held) *held = true;
        return 0;
    }
    if (status == MISSING) {
        SysdirRec fresh{};
        fieldtext::copy(fresh.key_name, name);
        fieldtext::copy(fresh.key_value, value);
        return AWriteRow(handle, fresh, 0) >= 0 ? -1 : 0;
    }
    if (status < 0) return 0;
    // Clears the whole field first, so that no tail of a longer old value stays behind a shorter
    // new one.
    std::memset(record.key_value, 0, sizeof record.key_value);
    fieldtext::copy(record.key_value, value);
    ARewriteRow(handle, record, 1);
    // The status of the rewrite is taken before the unlock and put back after it; otherwise the
    // caller could be judging the unlock instead of the rewrite.
    const int rewritten = *Geterrcode();
    dbi_unlock(handle, 0);
    Seterrcode(rewritten);
    return rewritten >= 0 ? -1 : 0;
}

// Outside any transaction: waits (asking, or bounded when unattended) until
// the key's row is free again.
bool wait_for_flag(const char *name, const char *locked_message)
{
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0) return false;
    SysdirRec record{};
    const LockWait wait = {TABLE_SYSDIR, name, FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_ASK, locked_message,
                           name, nullptr};
    FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        SysdirRecKey1(k, name);
        return AReadRow(handle, DBI_READ_D, k, 1, 1, record);
    });
    // The row is read under lock just to learn that it is free, and is released at once, since the
    // next attempt takes it again itself. A missing key counts as free because set_posting_flag
    // creates it.
    const int status = *Geterrcode();
    dbi_unlock(handle, 0);
    return status >= 0 || status == MISSING;
}

// Outside any transaction: when another process holds the bank's row (an
// operator at its screen), waits for it and answers true; false at once
// when the row is free, since the failure was then not the bank's.
bool wait_for_bank(const std::string &bank)
{
    if (bank.empty()) return false;
    CbbankRec row{};
    // Turns a read into one status for the wait: NOERROR when the row was found, else the error
    // code. A found row is unlocked at once, so the probe leaves nothing held.
    const auto read = [&] {
        char key[FILE_KEY_LEN + 1];
        CbbankRecKey1(key, bank.c_str());
        const int found = FileReadRow(TABLE_CBBANK, 2, 'D', 1, key, 1, row);
        const int status = *Geterrcode();
        if (found) FileUnlock(TABLE_CBBANK, 2);
        return found ? NOERROR : status;
    };
    // A first read without waiting. A status other than LOCKED, a missing bank included, answers
    // false, and run_change then gives up instead of trying the same change again.
    if (read() != LOCKED) return false;
    const LockWait wait = {TABLE_CBBANK, bank.c_str(), FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED, "bank_locked",
                           bank.c_str(), nullptr};
    return FileWaitForRow(wait, read) >= 0;
}

// Uses the audit file's handle when it is already open and leaves it open; otherwise opens it for
// this one row and closes it again. A handle that cannot be had gives false, as a failed write
// does.
bool write_audit(LetterAuditRec &row)
{
    const bool was_open = LetterAuditHandle(LETTER_HANDLE_GET, 0) >= 0;
    if (!was_open) LetterAuditHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    const int handle = LetterAuditHandle(LETTER_HANDLE_GET, 0);
    const bool written = handle >= 0 && AWriteRow(handle, row, 0) >= 0;
    if (!was_open) {
        // The close must not replace the status of the write, which tells the caller why the row
        // was refused.
        KeepStatus keep;
        LetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
    }
    return written;
}

// A customer that cannot be read gives an empty name. The miss is kept out of the error code,
// since the name is just text on the cash-book line and must not make the change look failed.
std::string customer_name(const char *customer)
{
    SlcustRec row{};
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, customer);
    KeepStatus keep;
    return FileReadRow(TABLE_SLCUST, 1, 'D', 1, key, 0, row) ? fieldtext::trimmed(row.name) : "";
}

// The cash-book line of a letter: 205 columns.
void cash_book_line(char *out, int size, const char *bank_key, const char *vat_year, const char *vat_period,
                    const char *letter_no, const char *vat_date, const char *account, double base,
                    double currency_amount, const char *posting_group, const char *name, const char *pay_type,
                    const char *document)
{
    const std::string year = fieldtext::trimmed(vat_year);
    const std::string year2 = year.size() > 2 ? year.substr(year.size() - 2) : year;
    // The precisions cut long texts so that they cannot push later columns along, and unused
    // columns are written as blanks to hold their place. The amounts fill columns 50 to 69 and 70
    // to 89: five decimals and the point leave 14 places for digits and a minus sign, and a wider
    // amount would shift what follows.
    std::snprintf(out, (size_t)size,
                  "%-16.16s%-2.2s%-2.2s%-10.10s%-8.8s%-3.3s%-8.8s%20.5f%20.5f%-10.10s%-10.10s%-10.10s%-*.*s%-32.32s"
                  "%-*.*s%-*.*s%c%-10.10s%-15.15s",
                  bank_key ? bank_key : "", year2.c_str(), vat_period, letter_no, vat_date, "C/P", account, base,
                  currency_amount, "", "", "", 10, 10, posting_group, name ? name : "", 8, 8, "", 10, 10, "", ' ',
                  pay_type ? pay_type : "", document ? document : "");
}

// Filled by the check before the transaction starts and used by the posting inside it. With wanted
// false the rest stays empty and no cash-book step runs. bank_key also names the row that a failed
// change may wait for.
struct CashBook {
    bool wanted = false;
    std::string bank_key, bank_currency;
    char period_start[16] = "";
};

// Whether the change goes through the cash book and, if so, whether it can:
// false when it cannot (pop-up "no_cb_posting"); a period without a start
// date ends the run. Both before anything is written.
// What the cash-book check needs of a letter, whichever its ledger.
struct CashBookLetter {
    bool dual_currency;             // the bank's currency may differ: prepare the conversion
    const char *bank_code, *letter_no, *holder;
    const char *period, *year, *ledger;
    std::function<bool(const char *)> prepare;   // the conversion to the bank's currency
};

// Runs once, before run_change, so its pop-up neither appears while the change holds locks nor
// comes again with each retry.
bool check_cash_book_for(const CashBookLetter &l, CashBook &cb)
{
    const std::string holder = fieldtext::trimmed(l.holder, 8);
    const std::string letter_no = fieldtext::trimmed(l.letter_no);
    // A dual-currency ledger needs both the bank's currency and a conversion to it. If either is
    // lacking, the change is refused here and ERROR is set for the caller.
    if (l.dual_currency) {
        char currency[4] = "";
        if (!CmBankCurrency(l.bank_code, currency) || !l.prepare(currency)) {
            fpopmsg("no_cb_posting", letter_no.c_str(), holder.c_str());
            printlog(fmsg("no_cb_posting", letter_no.c_str(), holder.c_str(), 0));
            Seterrcode(ERROR);
            return false;
        }
        cb.bank_currency = fieldtext::trimmed(currency);
    }
    if (!LedgerPeriodStartDate(l.period, cb.period_start, l.ledger)) aborterr(fmsg("no_per_date", l.period, l.year, 0));
    char bank[32] = "";
    // For bank code "01" the system key is CBBANK01, and its value is the bank's key in the cash
    // book. An empty value does not refuse the change here, but leaves run_change no bank row to
    // wait for.
    ReadSysKey(("CBBANK" + fieldtext::trimmed(l.bank_code)).c_str(), bank);
    cb.bank_key = fieldtext::trimmed(bank);
    return true;
}

bool check_cash_book(char action, const LetterRec &letter, CashBook &cb)
{
    // Tests action and not state: CmPostLetterChange may already have recorded 'I' as 'D', and a
    // sales letter whose action is 'D' does not go through the cash book.
    cb.wanted = (action == 'H' || action == 'I') && IsCbInstalled() && IsSysKeyYes("CMCBPOST", "00");
    if (!cb.wanted) return true;
    const CashBookLetter l = {IsDa0814Installed() != 0, letter.bank_code, letter.letter_no, letter.customer_inv,
                              SlPeriod(), SlYear(), "SL",
                              [&](const char *currency) { return CmPrepareLetterConversion(&letter, currency, 1) != 0; }};
    return check_cash_book_for(l, cb);
}

// What one change needs, built once and used again by each retry. The pointers belong to the
// caller, while the texts are trimmed copies. flag_held and busy carry the reason of a failed
// attempt to the wait that follows it.
struct Change {
    // The change asked for, which decides the cash-book posting. state is what gets recorded, and
    // the two differ when 'I' is recorded as 'D'.
    char action;
    char state;
    LetterRec *letter;
    const CmlettsX *ext;
    std::string account1, account2;
    double amount1, amount2;
    LinkedList *list;
    std::string batch_reference, document, line, type, form;
    char link_flags[LETTER_LINK_FLAGS + 1];
    bool flag_held = false;   // CMLETTPOST was held by another process
    bool busy = false;        // the database's write lock was not had
};

// The audit key is the letter number padded to 10 characters, then the state: letter "123"
// honoured gives "123", seven blanks and "H". The padding keeps the state in column 11 for short
// numbers too.
void build_audit(const Change &c, LetterAuditRec &row, double *currency_amounts)
{
    std::memset(&row, 0, sizeof row);
    const std::string key = fieldtext::printed("%-10.10s%c", c.letter->letter_no, c.state);
    fieldtext::copy(row.audit_key, key.c_str());
    fieldtext::copy(row.document_key, c.letter->customer_inv);
    fieldtext::copy(row.reference, c.letter->reference);
    fieldtext::copy(row.audit_date, c.letter->invoice_date);
    fieldtext::copy(row.due_date, c.letter->due_date);
    const std::string *accounts[2] = {&c.account1, &c.account2};
    const double amounts[2] = {c.amount1, c.amount2};
    for (int n = 0; n < 2; ++n) {
        // Without an account its slot stays zeroed, so an amount given alone is not recorded.
        if (accounts[n]->empty()) continue;
        fieldtext::copy(LetterAuditAccount(&row, n), sizeof row.account_1, accounts[n]->c_str());
        SetLetterAuditAmount(&row, n, amounts[n]);
    }
    fieldtext::copy(row.bank_code, c.letter->bank_code);
    fieldtext::copy(row.posting_group, c.letter->posting_group);
    for (int n = 0; n < LETTER_AUDIT_LINES; ++n) currency_amounts[n] = 0;
    // The first two lines carry the letter value with opposite signs and the others stay zero: a
    // letter of 100.00 gives -100.00 and 100.00, so the currency side balances.
    currency_amounts[0] = -c.letter->letter_value;
    currency_amounts[1] = c.letter->letter_value;
}

void prepare_shared_conversion(const LetterRec &letter, const CmlettsX *ext)
{
    // The letter's own rates need all three options, a currency and the extension record. Failing
    // one of these, DA0659 alone gives the identity conversion, so that a conversion prepared for
    // another letter is not applied to this one.
    if (IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed() && !fieldtext::blank(letter.currency) && ext) {
        const std::string currency = fieldtext::trimmed(letter.currency);
        CurrPrepareWithRates(currency.c_str(), BaseCurrency(), ext->exrate1, ext->exop1, ext->exrate2, ext->exop2,
                             letter.vat_date, "", 0, 0);
    } else if (IsDa0659Installed()) {
        CmLetterIdentityConversion();
    }
}

// The amount in the bank's currency of a dual-currency cash book.
double bank_amount(const std::string &bank_currency, const std::string &letter_currency, double base,
                   double currency_amount)
{
    const std::string base_currency = fieldtext::printed("%-3.3s", BaseCurrency());
    // A bank in the base currency takes the base amount and one in the letter's currency the
    // currency amount, both as they stand, so neither is altered by a conversion. Just a third
    // currency goes on to CurrConvert.
    if (fieldtext::same_padded(bank_currency.c_str(), base_currency.c_str(), 3)) return base;
    if (fieldtext::same_padded(bank_currency.c_str(), letter_currency.c_str(), 3)) return currency_amount;
    return CurrConvert(currency_amount, CurrSharedConversion(), 1);
}

// Writes the cash-book file of one line (with its EMU lines when dual) and
// posts it: a refused posting leaves no file.
bool post_cash_book_line(const char *line, bool dual, const char *letter_currency, double bank_value)
{
    const std::string name = fieldtext::printed("cm%d.t", uniqueno());
    FILE *file = std::fopen(rmc(name.c_str()), "w");
    if (!file) {
        Seterrcode(-1);
        printlog(fmsg("letter_file_not_written", name.c_str(), std::strerror(errno), 0));
        return false;
    }
    popup("posting_to_cb");
    bool ok = true;
    // A dual-currency file wraps the cash-book line: EMUHEADER before it, and after it EMUDETAIL
    // with the letter's currency and the bank's amount to six decimals. Once a write fails the
    // later ones are skipped.
    if (dual) ok = std::fprintf(file, " EMUHEADER\n") > 0;
    ok = ok && std::fprintf(file, "%s\n", line) > 0;
    if (ok && dual) ok = std::fprintf(file, " EMUDETAIL%-3.3s%20.6f\n", letter_currency, bank_value) > 0;
    // The calls stand before "&& ok" so that the file is flushed and closed even after a failed
    // write. An error that first shows on the flush, such as a full disk, still counts.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        printlog(fmsg("letter_file_not_written", name.c_str(), std::strerror(errno), 0));
        std::remove(rmc(name.c_str()));
        popdown();
        Seterrcode(-1);
        return false;
    }
    char saved[APPCTX_SIZE];
    // The application context is restored before the result is looked at, so the caller goes on in
    // its own context whether the posting succeeded or was refused.
    saveapp(saved);
    const bool posted = CbBatchPosting(name.c_str()) == 0;
    restapp(saved);
    popdown();
    if (!posted) {
        // The change is undone whole, and writes its line again when rerun.
        std::remove(rmc(name.c_str()));
        char reject[1024];
        // The reject file goes as well, since its lines belong to a change that is about to be
        // undone.
        CbRejectFileName(name.c_str(), reject, sizeof reject);
        std::remove(reject);
        Seterrcode(ERROR);
    }
    return posted;
}

// A blank currency stands for the base currency. The code comes back padded to three characters,
// as the comparisons and the EMUDETAIL line use it.
std::string letter_currency_code(const char *currency)
{
    return fieldtext::blank(currency) ? fieldtext::printed("%-3.3s", BaseCurrency())
                                      : fieldtext::printed("%-3.3s", currency);
}

bool post_cash_book(const Change &c, const CashBook &cb)
{
    const LetterRec &letter = *c.letter;
    const bool dual = IsDa0814Installed() != 0;
    // Honouring a sales letter of 100.00 posts 100.00, and 'I' takes it back with -100.00.
    // post_pl_cash_book uses the opposite signs.
    const double sign = c.action == 'I' ? -1 : 1;
    const double base = sign * letter.base_value;
    const double currency_amount = sign * (dual ? letter.letter_value : letter.currency_value);
    const std::string customer = fieldtext::trimmed(letter.customer_inv, 8);
    char line[512];
    CmLetterCashBookLine(line, sizeof line, &letter, c.ext, base, currency_amount, cb.bank_key.c_str(),
                         customer_name(customer.c_str()).c_str(), c.document.c_str());
    const std::string currency = letter_currency_code(letter.currency);
    return post_cash_book_line(line, dual, currency.c_str(),
                               dual ? bank_amount(cb.bank_currency, currency, base, currency_amount) : 0);
}

// One attempt, run by run_change: audit row, posting flag, nominal lines, cash book. A step that
// fails returns false at once and leaves the undoing of earlier rows to run_change, so the steps
// must stay inside its attempt.
bool post_change(Change &c, const CashBook &cb)
{
    LetterAuditRec audit;
    double currency_amounts[LETTER_AUDIT_LINES];
    build_audit(c, audit, currency_amounts);
    if (!write_audit(audit)) return false;
    if (!CmLockLetterPosting()) {
        // Read before another call can change the error code. LOCKED makes run_change wait for the
        // CMLETTPOST row and try again; with another failure flag_held stays false.
        c.flag_held = *Geterrcode() == LOCKED;
        return false;
    }
    const char *message = narrative_message(c.state);
    const std::string narrative = message ? fieldtext::trimmed(fmsg(message, 0), LETTER_NARRATIVE) : "";
    prepare_shared_conversion(*c.letter, c.ext);
    // Without a second account there is no pair to post, so the nominal step is left out, while
    // the audit row and the cash book still go ahead.
    if (!c.account2.empty()) {
        // With DA0417, a batch reference and a list, the change is added to the caller's list
        // instead of being written to the nominal file now. If one of the three is lacking, the
        // lines are written at once.
        if (IsDa0417Installed() && !c.batch_reference.empty() && c.list) {
            CmListLetterChange(c.list, c.state, c.batch_reference.c_str(), c.account1.c_str(), c.account2.c_str(),
                               c.amount1, fieldtext::trimmed(c.letter->currency).c_str(),
                               -c.letter->currency_value, 'R');
        } else if (!CmWriteLetterNlFile(&audit, c.letter, narrative.c_str(), c.state, currency_amounts,
                                        c.document.c_str(), c.line.c_str(), c.type.c_str(), c.form.c_str(),
                                        c.link_flags)) {
            return false;
        }
    }
    return !cb.wanted || post_cash_book(c, cb);
}

// ---- the purchase ledger ----

const char *pl_narrative_message(char state)
{
    // Unlike the sales texts, these do not depend on DA0417, apart from the one for 'c'.
    switch (state) {
    case 'd': return "nl_letter_discount";
    case 'H': return "nl_letter_honoured";
    case 'D':
    case 'I': return "nl_letter_dishonour";
    case 'L': return "nl_letter_loan";
    case 'C': return "change_in_amount";
    case 'A': return "nl_letter_accepted";
    case 'U': return "nl_letter_unaccepted";
    case 'P': return "nl_letter_presented";
    case 'c': return IsDa0417Installed() ? "closed_for_combining" : nullptr;
    default: return nullptr;
    }
}

std::string supplier_name(const char *supplier)
{
    PlsuppRec row{};
    char key[FILE_KEY_LEN + 1];
    PlsuppRecKey1(key, supplier);
    KeepStatus keep;
    return FileReadRow(TABLE_PLSUPP, 1, 'D', 1, key, 0, row) ? fieldtext::trimmed(row.name) : "";
}

// The purchase counterpart of Change. It has no separate state, because a purchase letter's 'I' is
// recorded as 'I', and it keeps the previous state to tell whether a 'D' has a cash-book posting
// to reverse.
struct PlChange {
    char action;
    char previous;
    PlLetterRec *letter;
    const CmplletX *rates;
    std::string account1, account2;
    double amount1, amount2;
    LinkedList *list;
    std::string batch_reference, document, line, type, form;
    char link_flags[LETTER_LINK_FLAGS + 1];
    bool flag_held = false;
    bool busy = false;
};

// A purchase letter goes through the cash book when honoured, and back when
// an honoured letter is dishonoured.
bool check_pl_cash_book(const PlChange &c, CashBook &cb)
{
    // From 'H' a 'D' posts the reversal, while from 'P' it posts nothing. 'I' counts whatever the
    // previous state was.
    const bool moves = c.action == 'H' || c.action == 'I' || (c.action == 'D' && c.previous == 'H');
    cb.wanted = moves && IsCbInstalled() && IsSysKeyYes("CMCBPOST", "00");
    if (!cb.wanted) return true;
    const PlLetterRec &letter = *c.letter;
    const CashBookLetter l = {IsDa0813Installed() != 0, letter.pres_bank, letter.letter_no, letter.supplier_inv,
                              PlPeriod(), PlYear(), "PL",
                              [&](const char *currency) { return CmPreparePlLetterConversion(&letter, currency, 1) != 0; }};
    return check_cash_book_for(l, cb);
}

bool post_pl_cash_book(const PlChange &c, const CashBook &cb)
{
    const PlLetterRec &letter = *c.letter;
    const bool dual = IsDa0813Installed() != 0;
    // The signs are the reverse of the sales side: an honoured letter of 100.00 goes in as
    // -100.00, and 'I' or 'D' brings it back as 100.00.
    const double sign = c.action == 'H' ? -1 : 1;
    const double base = sign * letter.base_value;
    const double currency_amount = sign * letter.currency_value;
    const std::string supplier = fieldtext::trimmed(letter.supplier_inv, 8);
    char line[512];
    CmPlLetterCashBookLine(line, sizeof line, &letter, base, currency_amount, cb.bank_key.c_str(),
                           supplier_name(supplier.c_str()).c_str(), c.document.c_str());
    const std::string currency = letter_currency_code(letter.currency);
    return post_cash_book_line(line, dual, currency.c_str(),
                               dual ? bank_amount(cb.bank_currency, currency, base, currency_amount) : 0);
}

void build_pl_audit(const PlChange &c, char state, LetterAuditRec &row)
{
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.audit_key, fieldtext::printed("%-10.10s%c", c.letter->letter_no, state).c_str());
    fieldtext::copy(row.document_key, c.letter->supplier_inv);
    fieldtext::copy(row.reference, c.letter->reference);
    fieldtext::copy(row.audit_date, c.letter->invoice_date);
    fieldtext::copy(row.due_date, c.letter->due_date);
    const std::string *accounts[2] = {&c.account1, &c.account2};
    const double amounts[2] = {c.amount1, c.amount2};
    for (int n = 0; n < 2; ++n) {
        if (accounts[n]->empty()) continue;
        fieldtext::copy(LetterAuditAccount(&row, n), sizeof row.account_1, accounts[n]->c_str());
        SetLetterAuditAmount(&row, n, amounts[n]);
    }
    fieldtext::copy(row.bank_code, c.letter->pres_bank);
    fieldtext::copy(row.posting_group, c.letter->posting_group);
}

// Keeps the order of post_change but sets CMPLLTPOST instead of CMLETTPOST, so sales and purchase
// postings do not wait for each other's flag.
bool post_pl_change(PlChange &c, const CashBook &cb)
{
    const char state = c.action;
    LetterAuditRec audit;
    build_pl_audit(c, state, audit);
    if (!CmWritePlLetterAuditRow(&audit)) return false;
    if (!CmSetPlLetterPosting("YES")) {
        c.flag_held = *Geterrcode() == LOCKED;
        return false;
    }
    const char *message = pl_narrative_message(state);
    const std::string narrative = message ? fieldtext::trimmed(fmsg(message, 0), LETTER_NARRATIVE) : "";
    const PlLetterRec &letter = *c.letter;
    // The same choice of rates as in prepare_shared_conversion. analysis_2 goes where the sales
    // side passes vat_date; in the same way analysis_3 and analysis_4 serve as period and year in
    // the other purchase functions.
    if (IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed() && !fieldtext::blank(letter.currency) &&
        c.rates) {
        CurrPrepareWithRates(fieldtext::trimmed(letter.currency).c_str(), BaseCurrency(), c.rates->exrate1,
                             c.rates->exop1, c.rates->exrate2, c.rates->exop2, letter.analysis_2, "", 0, 0);
    } else if (IsDa0659Installed()) {
        CmLetterIdentityConversion();
    }
    if (!c.account2.empty()) {
        // A batch reference and a list are enough here, whereas sales letters also need DA0417.
        // The currency value keeps its sign and the mark is 'P', against the turned sign and 'R'
        // for sales.
        if (!c.batch_reference.empty() && c.list) {
            CmListLetterChange(c.list, state, c.batch_reference.c_str(), c.account1.c_str(), c.account2.c_str(),
                               c.amount1, fieldtext::trimmed(letter.currency).c_str(), letter.currency_value, 'P');
        } else if (!CmWritePlLetterNlFile(&audit, &letter, narrative.c_str(), c.document.c_str(), c.line.c_str(),
                                          c.type.c_str(), c.form.c_str(), c.link_flags)) {
            return false;
        }
    }
    return !cb.wanted || post_pl_cash_book(c, cb);
}

// Runs one change whole, waiting outside the transaction for a busy
// database, the posting flag held by another process or the bank's row.
template <typename Attempt>
bool run_change(bool &flag_held, bool &busy, const std::string &letter_no, const char *flag, const char *flag_message,
                const std::string &bank_key, Attempt attempt)
{
    // Counts over the whole change, not per wait: with a limit of 3, three busy attempts are each
    // followed by a pause and the fourth gives up.
    int busy_waits = 0;
    return RunWholeOrWait(
        [&] {
            // Cleared for each attempt, because the wait step picks what to wait for from these
            // and must not act on the reason of an earlier attempt.
            flag_held = busy = false;
            // A busy database is found before anything is written.
            if (dbi_write_lock(FileHandle(TABLE_SYSDIR, 2)) < 0) {
                busy = true;
                return false;
            }
            return attempt();
        },
        [&] {
            // True asks for another attempt and false ends the change as failed. Busy is looked at
            // first, since such an attempt reached neither the flag nor the bank.
            if (busy) {
                if (busy_waits == 0) printlog(fmsg("letter_posting_busy", letter_no.c_str(), 0));
                if (++busy_waits > FileLockWaitLimit()) return false;
                FileLockPause(1);
                return true;
            }
            if (flag_held) return wait_for_flag(flag, flag_message);
            // With neither the database nor the flag in the way, the bank's row is the last thing
            // worth waiting for. With an empty key the failure is final.
            return !bank_key.empty() && wait_for_bank(bank_key);
        });
}

// A value cut to its field would name another account or document.
bool fields_fit(const std::string &letter_no, const std::string &account1, const std::string &account2,
                const std::string &batch_reference, const std::string &document)
{
    const struct {
        const char *field;
        const std::string &value;
        // The longest length accepted. Accounts leave a byte for the terminator, a batch reference
        // may fill its field, and 15 is the width of the document column on the cash-book line.
        size_t room;
    } fields[] = {{"account1", account1, LETTER_ACCOUNT_SIZE - 1},
                  {"account2", account2, LETTER_ACCOUNT_SIZE - 1},
                  {"batch_reference", batch_reference, sizeof(LetterPostingEntry::batch_reference)},
                  {"document", document, 15}};
    for (const auto &f : fields) {
        if (f.value.size() <= f.room) continue;
        printlog(fmsg("letter_value_too_long", letter_no.c_str(), f.field, std::to_string(f.room).c_str(), 0));
        Seterrcode(ERROR);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

// Answers 1 when the change is kept. On 0 the letter is as it was on entry and the error code is
// negative. The checks that can refuse a change without writing, field lengths and cash book, come
// before run_change. letter must not be null, while state and previous_state may be and then count
// as blank.
int CmPostLetterChange(char *state, LetterRec *letter, const char *account1, const char *account2, double amount1,
                       double amount2, const CmlettsX *ext, LinkedList *list, const char *batch_reference,
                       const char *document, const char *line, const char *type, const char *form,
                       const char *previous_state)
{
    Change c;
    c.action = state && state[0] ? state[0] : ' ';
    // The caller's own buffer is changed, so it sees the state as recorded. action must be taken
    // before this line, or the cash book would see 'D' and post nothing for an 'I'.
    if (IsDa0417Installed() && c.action == 'I' && state) state[0] = 'D';
    c.state = state && state[0] ? state[0] : ' ';
    c.letter = letter;
    c.ext = ext;
    c.account1 = fieldtext::trimmed(account1);
    c.account2 = fieldtext::trimmed(account2);
    c.amount1 = amount1;
    c.amount2 = amount2;
    c.list = list;
    c.batch_reference = fieldtext::trimmed(batch_reference);
    c.document = fieldtext::trimmed(document);
    c.line = fieldtext::trimmed(line);
    c.type = fieldtext::trimmed(type);
    c.form = fieldtext::trimmed(form);
    std::memset(c.link_flags, ' ', LETTER_LINK_FLAGS);
    c.link_flags[LETTER_LINK_FLAGS] = '\0';
    // The flags stay blank unless the ledger's document key is on and there is a document. The
    // first is the state left and the second the state entered, with 'd' shown as 'A' and 'c' as
    // 'C': going from 'd' to 'H' gives "AH".
    if (IsNlDocumentKeyOn("SL") && !c.document.empty()) {
        const char previous = previous_state && previous_state[0] ? previous_state[0] : ' ';
        c.link_flags[0] = previous == 'd' ? 'A' : previous;
        c.link_flags[1] = c.state == 'c' ? 'C' : c.state;
    }
    if (!fields_fit(fieldtext::trimmed(letter->letter_no), c.account1, c.account2, c.batch_reference, c.document))
        return 0;
    CashBook cb;
    if (!check_cash_book(c.action, *letter, cb)) return 0;
    // The change and its postings are one unit; a flag held by another
    // process is waited for with nothing of the change held meanwhile.
    const LetterRec before = *letter;
    // The bank's key is handed over only when the cash book is wanted, so other changes do not
    // wait for a bank's row. Each attempt first puts the letter back, so that a retry starts from
    // the same values as the first try.
    const bool kept = run_change(
        c.flag_held, c.busy, fieldtext::trimmed(letter->letter_no), "CMLETTPOST", "CMLETTPOST_locked",
        cb.wanted ? cb.bank_key : std::string(), [&] {
            *letter = before;
            return post_change(c, cb);
        });
    if (!kept) {
        *letter = before;
        // A failed step can leave a code that is not negative; ERROR makes the failure visible to
        // a caller that looks at the code.
        if (*Geterrcode() >= 0) Seterrcode(ERROR);
    }
    return kept ? 1 : 0;
}

// With an empty document the link flags stay blank whatever the document key setting, so the blank
// previous state has no effect.
int CmPostLetterChangeNoDocument(char *state, LetterRec *letter, const char *account1, const char *account2,
                                 double amount1, double amount2, const CmlettsX *ext, LinkedList *list,
                                 const char *batch_reference)
{
    return CmPostLetterChange(state, letter, account1, account2, amount1, amount2, ext, list, batch_reference, "", "",
                              "", "", " ");
}

// Unlike the sales function, it leaves the caller's state buffer alone. The previous state matters
// beyond the link flags: without it a 'D' on an honoured letter is not seen as a reversal for the
// cash book.
int CmPostPlLetterChange(char *state, PlLetterRec *letter, const CmplletX *rates, const char *account1,
                         const char *account2, double amount1, double amount2, LinkedList *list,
                         const char *batch_reference, const char *document, const char *line, const char *type,
                         const char *form, const char *previous_state)
{
    PlChange c;
    c.action = state && state[0] ? state[0] : ' ';
    c.previous = previous_state && previous_state[0] ? previous_state[0] : ' ';
    c.letter = letter;
    c.rates = rates;
    c.account1 = fieldtext::trimmed(account1);
    c.account2 = fieldtext::trimmed(account2);
    c.amount1 = amount1;
    c.amount2 = amount2;
    c.list = list;
    c.batch_reference = fieldtext::trimmed(batch_reference);
    c.document = fieldtext::trimmed(document);
    c.line = fieldtext::trimmed(line);
    c.type = fieldtext::trimmed(type);
    c.form = fieldtext::trimmed(form);
    std::memset(c.link_flags, ' ', LETTER_LINK_FLAGS);
    c.link_flags[LETTER_LINK_FLAGS] = '\0';
    if (IsNlDocumentKeyOn("PL") && !c.document.empty()) {
        c.link_flags[0] = c.previous == 'd' ? 'A' : c.previous;
        c.link_flags[1] = c.action == 'c' ? 'C' : c.action;
    }
    const std::string letter_no = fieldtext::trimmed(letter->letter_no);
    if (!fields_fit(letter_no, c.account1, c.account2, c.batch_reference, c.document)) return 0;
    CashBook cb;
    if (!check_pl_cash_book(c, cb)) return 0;
    const PlLetterRec before = *letter;
    const bool kept = run_change(c.flag_held, c.busy, letter_no, "CMPLLTPOST", "CMPLLTPOST_locked",
                                 cb.wanted ? cb.bank_key : std::string(), [&] {
                                     *letter = before;
                                     return post_pl_change(c, cb);
                                 });
    if (!kept) {
        *letter = before;
        if (*Geterrcode() >= 0) Seterrcode(ERROR);
    }
    return kept ? 1 : 0;
}

// The previous state goes in as blank, so a 'D' posted this way does not go through the cash book.
// A caller that needs the reversal has to use CmPostPlLetterChange.
int CmPostPlLetterChangeNoDocument(char *state, PlLetterRec *letter, const CmplletX *rates, const char *account1,
                                   const char *account2, double amount1, double amount2, LinkedList *list,
                                   const char *batch_reference)
{
    return CmPostPlLetterChange(state, letter, rates, account1, account2, amount1, amount2, list, batch_reference,
                                "", "", "", "", " ");
}

// Answers 1 when the conversion to target is ready and 0 when it could not be prepared. Equal
// currencies, a blank one with the base as target included, take the identity conversion and need
// no rate.
int CmPreparePlLetterConversion(const PlLetterRec *letter, const char *target, int mode)
{
    const std::string currency = letter_currency_code(letter->currency);
    if (fieldtext::same_padded(currency.c_str(), target, 3)) {
        CmLetterIdentityConversion();
        return 1;
    }
    const std::string year_text = fieldtext::trimmed(letter->analysis_4);
    // "2024" becomes "24"; a year of two characters or fewer is used as it is.
    const std::string year = year_text.size() <= 2 ? year_text : year_text.substr(2, 2);
    const int failed = CurrPrepare(currency.c_str(), fieldtext::trimmed(target).c_str(), PlCurrencyType(),
                                   year.c_str(), letter->analysis_3, letter->analysis_2, "", mode, mode);
    return failed ? 0 : 1;
}

int CmWriteLetterAuditRow(LetterAuditRec *row) { return write_audit(*row) ? 1 : 0; }

int CmWaitForSysKeyRow(const char *name, const char *locked_message)
{
    return wait_for_flag(name, locked_message) ? 1 : 0;
}

// Non-zero means the flag is set. On 0 the error code alone tells whether the row was held, so it
// must be read before another call.
int CmLockLetterPosting(void) { return set_posting_flag("CMLETTPOST", "YES", "CMLETTPOST_locked", nullptr); }

int CmSetPlLetterPosting(const char *value)
{
    return set_posting_flag("CMPLLTPOST", value ? value : "", "CMPLLTPOST_locked", nullptr);
}

// Picks the rate by the letter's VAT year, period and date. check_cash_book calls it as a test
// before the change starts, where a 0 refuses the posting.
int CmPrepareLetterConversion(const LetterRec *letter, const char *target, int mode)
{
    const std::string base = fieldtext::printed("%-3.3s", BaseCurrency());
    const std::string currency =
        fieldtext::blank(letter->currency) ? base : fieldtext::printed("%-3.3s", letter->currency);
    if (fieldtext::same_padded(currency.c_str(), target, 3)) {
        CmLetterIdentityConversion();
        return 1;
    }
    const std::string year_text = fieldtext::trimmed(letter->vat_year);
    const std::string year = year_text.size() <= 2 ? year_text : year_text.substr(2, 2);
    const int failed = CurrPrepare(currency.c_str(), fieldtext::trimmed(target).c_str(), SlCurrencyType(), year.c_str(),
                                   letter->vat_period, letter->vat_date, "", mode, mode);
    return failed ? 0 : 1;
}

void CmLetterCashBookLine(char *out, int size, const LetterRec *letter, const CmlettsX *ext, double base,
                          double currency_amount, const char *bank_key, const char *customer_name,
                          const char *document)
{
    char pay_type[6] = "";
    // Without both options and the extension the pay type is blank, but its column is still
    // written, so the document keeps its place.
    if (IsDa0235Installed() && IsDa0417Installed() && ext) fieldtext::copy(pay_type, ext->pay_type);
    cash_book_line(out, size, bank_key, letter->vat_year, letter->vat_period, letter->letter_no, letter->vat_date,
                   letter->customer_inv, base, currency_amount, letter->posting_group, customer_name, pay_type,
                   document);
}

void CmPlLetterCashBookLine(char *out, int size, const PlLetterRec *letter, double base, double currency_amount,
                            const char *bank_key, const char *supplier_name, const char *document)
{
    cash_book_line(out, size, bank_key, letter->analysis_4, letter->analysis_3, letter->letter_no, letter->analysis_2,
                   letter->supplier_inv, base, currency_amount, letter->posting_group, supplier_name,
                   letter->payment_type, document);
}

} // extern "C"

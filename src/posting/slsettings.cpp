// Sales-ledger numbers and settings: free batch numbers, whether a batch,
// item or invoice exists, the cash-allocation setting, the sales bank table
// and the grouping's item work table.
#include "slsettings.h"

#include <cstring>
#include <string>

#include "counters.h"
#include "cwin.h"
#include "general.h"
#include "predicates.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "ledgeritems.h"
#include "ranges.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kCounterKeyReads = 10;   // reads of a counter key another process holds

constexpr size_t kBatchNumber = 4;   // the characters after "SI", "SC" or "SR"
// The two-letter prefix plus the four characters of the number.
constexpr size_t kBatchKey = 6;
// A numbering that keeps giving used numbers is wrong, not endless.
constexpr int kMostTries = 10000;

// Builds a key of fixed length by padding or cutting the number: "12" with "SI" gives "SI12" and
// two blanks, and "12345" gives "SI1234".
std::string batch_key(const char *prefix, const char *number)
{
    return prefix + fieldtext::printed("%-*.*s", int(kBatchNumber), int(kBatchNumber), number);
}

// The SLCASHAUTO cells, read once a run.
struct CashAuto {
    int enhanced = 0, reverse = 0, item = 0;
};
ReadOncePerRun<CashAuto> g_cash_auto;
// Registers the forgetting of the cached cells, so that a new run reads the system key again.
const int g_registered = RegisterRunState([] { g_cash_auto.forget(); });

const CashAuto &cash_auto()
{
    return *g_cash_auto.get([](CashAuto *c) {
        const std::string value = fieldtext::trimmed(GetSysKey("SLCASHAUTO", "00"));
        // REVERSE has an effect only while IsDa1308Installed is false; otherwise that value sets
        // none of the three flags.
        c->reverse = !IsDa1308Installed() && value == "REVERSE";
        // Reverse also counts as enhanced, so the line above must come first.
        c->enhanced = value == "ENHANCED" || c->reverse;
        c->item = value == "ITEM";
    });
}

// Shared by SlBankHandle and SlBankRead; -1 means the table is not open.
int g_bank_handle = -1;

// A system key's value read through the caller's handle of "sysdir.m"
// (the shared one when the handle is not open); empty when missing.
std::string key_through(int sys_handle, const char *name)
{
    if (sys_handle < 0) return fieldtext::trimmed(GetSysKey(name, "00"));
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, name);
    SysdirRec row{};
    KeepStatus keep;
    if (AReadRow(sys_handle, ModeNumber('D'), key, 1, 0, row) < 0) return "";
    return fieldtext::trimmed(row.key_value, sizeof row.key_value);
}

// The credit reference of another customer through the shared customer
// handle, opened for the read only when nobody holds it open. false when
// that customer is not on file.
bool other_credit_reference(const std::string &account, std::string &reference)
{
    // Remembers whether the table was closed on entry, so that the end of the function closes only
    // what it opened and leaves another user's handle alone.
    const bool opened_here = SlCustomerTable(3, 0) < 0;
    if (opened_here) SlCustomerTable(1, DBI_MODE_ENQUIRY);
    const int handle = SlCustomerTable(3, 0);
    bool found = false;
    if (handle >= 0) {
        char key[FILE_KEY_LEN + 1];
        SlcustRecKey1(key, account.c_str());
        SlcustRec other{};
        KeepStatus keep;
        found = AReadRow(handle, ModeNumber('D'), key, 1, 0, other) >= 0;
        // The caller's reference is changed only when the customer was found.
        if (found) reference = fieldtext::trimmed(other.credit_ref, sizeof other.credit_ref);
    }
    if (opened_here) SlCustomerTable(2, 0);
    return found;
}

} // namespace

extern "C" {

// Draws numbers from the counter until one has no invoice lines under it, then gives its four
// characters and returns -1. The result is 0 when the counter yields nothing or the tries run out.
// The output buffer needs five bytes.
int SlNextInvoiceBatch(int invoice_handle, char *number_out)
{
    gettime();
    for (int tries = 0; tries < kMostTries; ++tries) {
        char range[22] = "", number[22] = "";
        if (NextReferenceNumber("SLLASTINV", "", range, "SL", number, Getsysdate(), "", "") != 1) return 0;
        const std::string wanted = batch_key("SI", fieldtext::stripped(number).c_str());
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, wanted.c_str());
        SlinvRec line{};
        // The result is ignored on purpose: this read only places the index at the batch's key, so
        // that the next read moves to the row after it.
        AReadRow(invoice_handle, ModeNumber('D'), key, 1, 0, line);
        // The next row in key order may belong to a later batch, so the number counts as used only
        // if the first six characters match.
        const bool used = AReadRow(invoice_handle, ModeNumber('N'), key, 1, 0, line) >= 0 &&
                          std::strncmp(line.batch_no, wanted.c_str(), kBatchKey) == 0;
        if (!used) {
            fieldtext::copy(number_out, kBatchNumber + 1, wanted.c_str() + 2);
            return -1;
        }
    }
    return 0;
}

// Takes the next number from the refund or cash counter and passes on that function's result. The
// prefix is dropped from the batch, and the output is left untouched when no number was given.
int SlNextCashOrRefundBatch(char *number_out, int refund, int use_table_handle, int lock_policy)
{
    char batch[8] = "";
    const int table = use_table_handle ? FileHandle(refund ? TABLE_SLREFD : TABLE_SLCASH, 1) : -1;
    const int given = refund ? NextSlRefundBatch(batch, table, lock_policy) : NextSlCashBatch(batch, table, lock_policy);
    if (given) fieldtext::copy(number_out, kBatchNumber + 1, batch + 2);
    return given;
}

// Uses the same probe as SlNextInvoiceBatch: place the index at the batch key, step to the next
// row and compare six characters. Here a match gives 1, not -1.
int SlCashOrRefundBatchExists(const char *number, int refund)
{
    const std::string wanted = batch_key(refund ? "SR" : "SC", number);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, wanted.c_str());
    const int table = refund ? TABLE_SLREFD : TABLE_SLCASH;
    FileFindKey(table, 1, 'D', 1, key);
    bool found;
    if (refund) {
        SlrefdRec row{};
        found = FileReadRow(table, 1, 'N', 1, key, 0, row) && std::strncmp(row.batch_key, wanted.c_str(), kBatchKey) == 0;
    } else {
        SlcashRec row{};
        found = FileReadRow(table, 1, 'N', 1, key, 0, row) && std::strncmp(row.batch_key, wanted.c_str(), kBatchKey) == 0;
    }
    return found ? 1 : 0;
}

int SlItemOrInvoiceExists(const char *customer, const char *reference, int also_invoices, int slot)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, LedgerItemKey(customer, reference));
    // The ledger item is looked up directly by key first, so the walk over the invoice lines
    // happens only when it is missing and the caller asked for it.
    if (FileFindKey(TABLE_SLITEM, slot, 'D', 1, key)) return -1;
    if (!also_invoices) return 0;
    // The invoice lines are the unposted batches: few rows, walked in key
    // order for the customer's line of that reference.
    const std::string account = fieldtext::trimmed(customer), ref = fieldtext::trimmed(reference);
    SlinvRec line{};
    // The buffer still holds the item key from the lookup above, so it is emptied before the walk
    // starts at the first row.
    key[0] = '\0';
    for (char mode = 'F'; FileReadRow(TABLE_SLINV, slot, mode, 1, key, 0, line); mode = 'N') {
        if (fieldtext::trimmed(line.invoice_no, sizeof line.invoice_no) == ref &&
            fieldtext::trimmed(line.customer, sizeof line.customer) == account)
            return -1;
    }
    return 0;
}

void SlPeriodKey(const char *name, char *out, size_t size)
{
    std::string period = fieldtext::trimmed(GetSysKey(name, "00"));
    // A single digit gets a leading zero, so "3" becomes "03"; an empty value stays empty and is
    // not turned into "00".
    if (!period.empty() && period.size() < 2) period.insert(0, 2 - period.size(), '0');
    fieldtext::copy(out, size, period.c_str());
}

// Reads a system key with a lock, waiting a limited number of attempts while another process holds
// it. After a successful read the caller must finish with PostingKeyRewrite or PostingKeyRelease,
// or the row stays locked. All three use the same table slot.
int PostingKeyRead(const char *name, SysdirRec *record)
{
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0) return ERROR;
    char key[FILE_KEY_LEN + 1] = {};
    SysdirRecKey1(key, name);
    const LockWait wait = {TABLE_SYSDIR, name, LOCK_WAIT_ATTEMPTS(kCounterKeyReads), nullptr, nullptr, nullptr};
    return FileWaitForRow(wait, [&] { return AReadRow(handle, 1, key, 1, 1, *record); });
}

// Stores the new value in the record read by PostingKeyRead and returns 1, or 0 when the rewrite
// failed. The lock is released in both cases.
int PostingKeyRewrite(SysdirRec *record, const char *value)
{
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    // Clears the whole field so that nothing of a longer old value remains behind a shorter new
    // one.
    std::memset(record->key_value, 0, sizeof record->key_value);
    fieldtext::copy(record->key_value, value);
    ARewriteRow(handle, *record, 1);
    // The outcome is taken before the release, which is a database call of its own.
    const int rewritten = *Geterrcode();
    PostingKeyRelease();
    return rewritten < 0 ? 0 : 1;
}

void PostingKeyRelease(void)
{
    KeepStatus keep;
    dbi_unlock(FileHandle(TABLE_SYSDIR, 2), 0);
}

int IsSlCashAutoEnhanced(void) { return cash_auto().enhanced; }
int IsSlCashAutoReverse(void) { return cash_auto().reverse; }
int IsSlCashAutoItem(void) { return cash_auto().item; }

// Opens, closes, adopts or just returns the bank table's handle. The value argument is the open
// mode for ITEMS_OPEN and a handle for ITEMS_ADOPT; with any other operation it is ignored.
int SlBankHandle(int operation, int value)
{
    if (operation == ITEMS_OPEN) {
        // The directory is the working company's, which a program may change.
        AOpen(evalpath(SlFilesDir(), FileName(TABLE_SLBANK)), nullptr, value, 0, &g_bank_handle, 0, 0);
        // A failed open leaves the handle at -1, which is what SlBankRead tests for.
        if (*Geterrcode() < 0) g_bank_handle = -1;
    } else if (operation == ITEMS_CLOSE) {
        if (g_bank_handle >= 0) dbi_close(g_bank_handle, 0);
        g_bank_handle = -1;
    } else if (operation == ITEMS_ADOPT) {
        g_bank_handle = value;
    }
    return g_bank_handle;
}

int SlBankRead(const char *bank_code, int lock, SlbankRec *row)
{
    if (g_bank_handle < 0) return 0;
    char key[FILE_KEY_LEN + 1];
    SlbankRecKey1(key, bank_code);
    // Reading into a local record keeps the caller's row unchanged when the bank is not found.
    SlbankRec r{};
    if (AReadRow(g_bank_handle, ModeNumber('D'), key, 1, lock, r) < 0) return 0;
    *row = r;
    return 1;
}

// Gives the customer's own credit reference, or that of the customer it is invoiced to when the
// system key says INVOICE. The text lives in a static buffer that the next call overwrites, so a
// caller that needs it longer must copy it.
const char *SlCreditReference(int sys_handle, const SlcustRec *customer)
{
    static char reference[sizeof customer->credit_ref];
    std::string answer = fieldtext::trimmed(customer->credit_ref, sizeof customer->credit_ref);
    const std::string own = fieldtext::trimmed(customer->account, sizeof customer->account);
    const std::string invoice = fieldtext::trimmed(customer->invoice_account, sizeof customer->invoice_account);
    // The system key is read only when a different invoice account is set, since otherwise both
    // rules give the same answer.
    if (!invoice.empty() && invoice != own) {
        std::string rule = key_through(sys_handle, "SLCREDREF");
        if (rule.empty()) rule = "DELIVERY";
        std::string other;
        // If the invoice customer is not on file, the customer's own reference stands.
        if (rule == "INVOICE" && other_credit_reference(invoice, other)) answer = other;
    }
    fieldtext::copy(reference, sizeof reference, answer.c_str());
    return reference;
}

// Returns -1 when the bank details are complete and 0 when not; the message appears only if report
// is exactly -1. Without IsDa0417Installed both detail fields must be filled. With it the second
// field is ignored, and details_bank must be non-blank if it is given, so passing null leaves only
// the first field to check.
int SlHasBankDetails(const SlcustRec *customer, const char *details_bank, int report)
{
    bool has = !fieldtext::blank(customer->bank_detail_1, sizeof customer->bank_detail_1);
    if (!IsDa0417Installed())
        has = has && !fieldtext::blank(customer->bank_detail_2, sizeof customer->bank_detail_2);
    else if (details_bank)
        has = has && !fieldtext::blank(details_bank);
    if (has) return -1;
    if (report == -1) {
        const std::string account = fieldtext::trimmed(customer->account, sizeof customer->account);
        fpopmsg("no_bank_details", account.c_str(), nullptr);
    }
    return 0;
}

int CreateLedgerItemWorkTable(const char *path)
{
    const int status = dbi_gencreate(path, "ledger_item_work", 0, sizeof(LedgerItemWorkRec), 0, 0,
                                     0, LGITEMWK_KEY1_LEN, 0, 0);
    // The status goes into the shared error code as well as the result, so callers can test either
    // one.
    Seterrcode(status);
    return status;
}

} // extern "C"

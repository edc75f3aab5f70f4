// The records the sales-ledger cash posting changes beside its own rows.
#include <cmath>
#include <cstring>
#include <string>

#include "docheader.h"
#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "postingupcalls.h"
#include "predicates.h"
#include "scopes.h"
#include "slcashrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Every locked read in this file goes through this slot, and so do the rewrite and the unlock that
// follow it, because the row held belongs to the slot that read it.
constexpr int kSlot = 2;       // an update slot: the rows here are changed
constexpr int kReadSlot = 3;
constexpr int kPromises = 3;
constexpr int kPromiseGroup = 1181;   // "slcustck.m"
// Bytes taken by one promise's date and currency in the extension, the last byte of each never
// read as text. The date of promise 2 therefore starts at byte 20 and its currency at byte 8.
constexpr size_t kPromiseDate = 10, kPromiseCurrency = 4;
// The batch key is these three parts end to end: batch at 0, account at 6, reference at 14.
constexpr size_t kBatchWidth = 6, kAccountWidth = 8, kReferenceWidth = 10;
constexpr size_t kLetterPrefix = 2, kLetterNumber = 8;   // "CP" and the letter's number
// Extension groups chosen before an item is written. kItemDocumentGroup joins them only when
// document keys are on and the line posts to the nominal ledger.
const int kItemGroups[] = {220, 306, 905, 992};
constexpr int kItemDocumentGroup = 1299;

std::string item_account(const SlitemRec *item) { return fieldtext::trimmed(item->account, sizeof item->account); }

// A customer's promise p (0..2) in its extension.
struct Promise {
    std::string date;
    double amount;
    std::string currency;
};
// The amounts lie in a run of bytes, so they are copied out with memcpy rather than read through a
// double pointer that might be misaligned.
Promise promise_of(const SlcustX &x, int p)
{
    double amount;
    std::memcpy(&amount, x.chq_value + p * sizeof amount, sizeof amount);
    return {fieldtext::trimmed(x.chq_promised + p * kPromiseDate, kPromiseDate - 1), amount,
            fieldtext::trimmed(x.chq_currency + p * kPromiseCurrency, kPromiseCurrency - 1)};
}
// The date must go along with the amount. A promise of zero with a good date would still count as
// covered, and the loop in SlCashClearPromises would keep choosing it.
void clear_promise(SlcustX &x, int p)
{
    const double zero = 0.0;
    std::memcpy(x.chq_value + p * sizeof zero, &zero, sizeof zero);
    std::memset(x.chq_promised + p * kPromiseDate, 0, kPromiseDate);
    std::memset(x.chq_currency + p * kPromiseCurrency, 0, kPromiseCurrency);
}

std::string base_currency() { return fieldtext::trimmed(GetSysKey("BASECURR", "00")); }

// A look without a lock, through the read slot. The promise group is selected first, since the
// selection applies to the read that follows.
bool read_customer(const std::string &account, SlcustRec &customer, SlcustX &x)
{
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, account.c_str());
    SelectExtensions(TABLE_SLCUST, kPromiseGroup);
    return FileReadX(TABLE_SLCUST, kReadSlot, -1, 'D', 1, key, 0, &customer, &x, 0, sizeof customer, sizeof x) != 0;
}

// Rate and operator of a pair of amounts: equal currencies 1 "*", a zero
// amount 0 without operator, else by the pair's operator.
void rate_of(double first, double second, const std::string &first_currency, const std::string &second_currency,
             bool equal, double &rate, char *oper)
{
    // The caller decides what counts as equal, and the rate is then 1 whatever the two amounts
    // are.
    if (equal) {
        rate = 1.0;
        fieldtext::copy(oper, 2, "*");
        return;
    }
    // This test must stay ahead of the divisions below, as either amount can be the divisor.
    if (first == 0.0 || second == 0.0) {
        rate = 0.0;
        fieldtext::copy(oper, 2, "");
        return;
    }
    // The pair is asked for as second to first. With amounts 100 and 125, "*" gives 0.8 (125 * 0.8
    // = 100) and any other answer gives 1.25 with "/" (125 / 1.25 = 100).
    const std::string op = CurrPairOperator(second_currency.c_str(), first_currency.c_str());
    if (op == "*") {
        rate = first / second;
        fieldtext::copy(oper, 2, "*");
    } else {
        rate = second / first;
        fieldtext::copy(oper, 2, "/");
    }
    // The sign is dropped, so -100 against 125 also gives 0.8. Direction is carried by the
    // amounts, not by the rate.
    rate = voskround(std::fabs(rate), 9);
}

// The letter of the item read under its lock: 1 found, 0 missing, -1 held
// past the wait or unreadable.
int read_letter_locked(int table, const std::string &number, LetterRec &letter)
{
    char key[FILE_KEY_LEN + 1];
    LetterRecKey1(key, number.c_str());
    // The callback captures nothing and gets its data through a void pointer. This struct has to
    // live until FileWaitForRow returns.
    struct Context {
        int table;
        char *key;
        LetterRec *letter;
    } context{table, key, &letter};
    LockWait wait{table, key, LOCK_WAIT_BOUNDED, "letter_locked", number.c_str(), nullptr};
    const int status = FileWaitForRow(
        &wait,
        [](void *c) {
            auto *ctx = static_cast<Context *>(c);
            FileRead(ctx->table, kSlot, 'D', 1, ctx->key, 1, ctx->letter, 0);
            return *Geterrcode();
        },
        &context);
    // A letter that does not exist is told apart from one that could not be read:
    // SlCashSetLetterState lets the first pass and fails on the second.
    if (status == MISSING || status == ENDFILE) return 0;
    return status < 0 ? -1 : 1;
}

} // namespace

extern "C" {

// Slots count from 1, so slot 1 lies at offset 0 and slot 30 at 29 slot sizes. The result is a
// copy, and changing it does not change the line.
SlCashSlot SlCashLineSlot(const SlCashLine *line, int slot)
{
    static_assert(sizeof line->alloc_slots == SLCASH_SLOTS * sizeof(SlCashSlot), "30 slots");
    return typedrow::record_of<SlCashSlot>(line->alloc_slots + (slot - 1) * sizeof(SlCashSlot));
}

// Unlike SlCashLineSlot, this and SlCashExtSlotMark return a place inside the extension, so
// writing through the pointer changes the record. The slot again counts from 1.
char *SlCashExtSlotPayer(SlcashX *ext, int slot) { return ext->targ_customer + (slot - 1) * SLCASH_PAYER_WIDTH; }

char *SlCashExtSlotMark(SlcashX *ext, int slot) { return ext->advxref + (slot - 1) * SLCASH_MARK_WIDTH; }

// Answers 1 when the letter was changed and audited, and also when there is no such letter. It
// answers 0 when the letter could not be read, rewritten or audited.
int SlCashSetLetterState(const SlitemRec *item, const char *state, const char *first_account,
                         const char *second_account, const char *posting_group)
{
    const int table = IsDa0417Installed() ? TABLE_CMLETTS : TABLE_SLLETT;
    // The number is characters 3 to 10 of the item reference: "CP00001234" gives "00001234".
    const std::string number = std::string(item->item_ref, sizeof item->item_ref).substr(kLetterPrefix, kLetterNumber);
    LetterRec letter{};
    const int found = read_letter_locked(table, number, letter);
    int answer = found < 0 ? 0 : 1;
    if (found > 0) {
        // Only the third status character changes. SlCashLetterAudit later takes that same
        // character from this buffer for its key, so it must be set before the audit.
        letter.status[2] = state[0];
        fieldtext::copy(letter.posting_group, posting_group, sizeof letter.posting_group - 1);
        if (!FileRewriteRow(table, kSlot, letter)) answer = 0;
    }
    {
        // The unlock runs whether or not the letter was found or rewritten, and its own outcome
        // does not enter the answer.
        KeepStatus keep;
        FileUnlock(table, kSlot);
    }
    // The audit row is written only after a successful rewrite, so it never records a state the
    // letter did not take.
    if (found > 0 && answer) answer = SlCashLetterAudit(&letter, first_account, second_account);
    return answer;
}

int SlCashLetterAudit(const LetterRec *letter, const char *first_account, const char *second_account)
{
    LetterAuditRec audit{};
    // The number is padded or cut to 10 characters and the state follows: "00001234" in state P
    // gives "00001234  P". A letter thus has a separate audit key for each state it passes
    // through.
    const std::string audit_key = fieldtext::printed("%-10.10s%c", letter->letter_no, letter->status[2]);
    fieldtext::copy(audit.audit_key, audit_key.c_str());
    fieldtext::copy(audit.document_key, letter->customer_inv);
    fieldtext::copy(audit.reference, letter->reference);
    fieldtext::copy(audit.audit_date, letter->invoice_date);
    fieldtext::copy(audit.due_date, letter->due_date);
    fieldtext::copy(audit.account_1, first_account);
    // The two amounts are equal and opposite, so the audit row balances between the first and the
    // second account.
    audit.amount_1 = -letter->base_value;
    fieldtext::copy(audit.account_2, second_account);
    audit.amount_2 = letter->base_value;
    fieldtext::copy(audit.bank_code, letter->bank_code);
    fieldtext::copy(audit.posting_group, letter->posting_group);
    const int table = IsDa0417Installed() ? TABLE_CMLETAUD : TABLE_SLLETAUD;
    if (!FileWriteRow(table, kSlot, audit, 1)) return 0;
    return posting_up::CmLockLetterPosting() ? 1 : 0;
}

// Success is -1 here and in SlAdvanceWrite, while the letter and promise functions answer 1. Test
// for zero, not for a particular value.
int SlCustomerAdjustAdvance(const SlitemRec *item, double amount, int add)
{
    AppContextScope app("sl", "advance");
    const std::string account = item_account(item);
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, account.c_str());
    SlcustRec customer{};
    const LockWait wait{TABLE_SLCUST, account.c_str(), LOCK_WAIT_BOUNDED, "record_locked", account.c_str(), nullptr};
    // The row is read under its lock on each try, so the balance adjusted below is the current one
    // and no other process can change it in between.
    const int status = FileWaitForRow(wait, [&] {
        FileReadRow(TABLE_SLCUST, kSlot, 'D', 1, key, 1, customer);
        return *Geterrcode();
    });
    if (status < 0) {
        const std::string number = std::to_string(status);
        const char *id = status == LOCKED ? "record_locked" : "file_error";
        printlog(fmsg(id, account.c_str(), number.c_str(), 0));
        // The log gets the message in every case, and the popup appears only where the operator
        // can be asked. The status is set again afterwards for the caller to read.
        if (FileLockCanAsk()) fpopmsg(id, account.c_str(), number.c_str());
        Seterrcode(status);
        return 0;
    }
    // A nonzero add raises the balance and zero lowers it: from 200, an amount of 50 gives 250 or
    // 150.
    customer.advance_balance += add ? amount : -amount;
    const bool rewritten = FileRewriteRow(TABLE_SLCUST, kSlot, customer) != 0;
    {
        KeepStatus keep;
        FileUnlock(TABLE_SLCUST, kSlot);
    }
    return rewritten ? -1 : 0;
}

int SlAdvanceWrite(const SlitemRec *item, double amount)
{
    OpadvhRec row{};
    fieldtext::fill(row.account, item_account(item).c_str());
    fieldtext::copy(row.item_ref, fieldtext::trimmed(item->item_ref, sizeof item->item_ref).c_str());
    // The history row carries the opposite sign: an amount of 50 is stored as -50.
    row.amount = -amount;
    FileWriteRow(TABLE_OPADVH, kSlot, row, 1);
    return *Geterrcode() >= 0 ? -1 : 0;
}

void SlItemRateRecord(const SlitemRec *item, const SlitemX *item_ext, CurrConversion *rate, const char *batch_currency)
{
    std::memset(rate, 0, sizeof *rate);
    // The transaction currency and amount replace the item's own only when DA0814 is installed and
    // this item is marked 'Y'.
    const bool second = IsDa0814Installed() && item_ext->mc_extension[0] == 'Y';
    const std::string currency = fieldtext::trimmed(second ? item_ext->trn_currency : item->currency, 3);
    const double value = second ? item_ext->trn_amount : item->doc_value;
    const std::string batch = fieldtext::trimmed(batch_currency, 3);
    // An item without a currency counts as being in the batch currency and gets rate 1. Only the
    // first rate and operator are filled; the rest of the record stays zero.
    rate_of(item->base_value, value, batch, currency, currency.empty() || currency == batch, rate->exchange_rate1,
            rate->operator1);
}

// Works the rate out from the two amounts and hands it over as the first of two rates, the second
// left empty. Unlike SlItemRateRecord, a blank currency counts as equal only when the other is
// blank too.
int SlRateRecordFromAmounts(double first_amount, double second_amount, const char *first_currency,
                            const char *second_currency, const SlitemRec *item)
{
    const std::string first = fieldtext::trimmed(first_currency, 3), second = fieldtext::trimmed(second_currency, 3);
    double rate = 0.0;
    char oper[2] = "";
    rate_of(first_amount, second_amount, first, second, first == second, rate, oper);
    char date[9];
    fieldtext::copy(date, item->item_date);
    return CurrPrepareWithRates(first.c_str(), second.c_str(), rate, oper, 0.0, "", date, "", 0, 0);
}

int SlCashWriteItem(double amount, int decimals, const char *nl_post, const SlcashX *line_ext, SlitemRec *item,
                    SlitemX *item_ext, int item_handle)
{
    const double x = voskround(amount, decimals);
    // The rounded amount is what counts: 0.004 at two decimals is zero and nothing is written,
    // which is still success. Under DA0814 a zero item is written if the line has a transaction
    // amount or an unallocated one.
    if (x == 0.0) {
        const bool euro = IsDa0814Installed() && (line_ext->trn_amount != 0.0 || line_ext->trn_unalloc != 0.0);
        if (!euro) return 1;
    }
    item->base_value = x;
    for (int group : kItemGroups) SelectExtensions(TABLE_SLITEM, group);
    if (IsNlDocumentKeyOn("SL") && fieldtext::trimmed(nl_post) == "YES")
        SelectExtensions(TABLE_SLITEM, kItemDocumentGroup);
    return FileWriteX(TABLE_SLITEM, -1, item_handle, item, item_ext, 1, sizeof *item, sizeof *item_ext) ? 1 : 0;
}

int SlCashDocumentHeaderFill(NldochRec *header, const SlcashRec *line, char *number)
{
    (void)line;
    return NlDocWriteHeader(header, number);
}

// Answers 0 when no document is wanted, 1 when the header was written and -1 on failure, so a
// plain truth test would take a failure for success.
int SlCashDocumentHeader(NldochRec *header, const char *nl_post, char *number_out, const char *kind,
                         const SlcashRec *line, const SlcashX *line_ext, const char *bank_key)
{
    if (!IsNlDocumentKeyOn("SL") || fieldtext::trimmed(nl_post) != "YES") return 0;
    std::memset(header, 0, sizeof *header);
    char number[32] = "";
    // The number is drawn only after the checks above, so a line that needs no document uses none
    // up.
    if (!NlDocNextNumber("", number)) return -1;
    const SlCashLine cash = typedrow::record_of<SlCashLine>(line);
    const std::string key(cash.batch_key, sizeof cash.batch_key);
    // Only a kind beginning with 'R' is a refund, giving "REF" and code "151". A null kind falls
    // to "CSH" and "141".
    const std::string type = kind && kind[0] == 'R' ? "REF" : "CSH";
    const std::string doc_key = NlDocKey("", number);
    // The document key starts with the company, and what follows the company's width is the
    // document number.
    fieldtext::fill(header->company, doc_key.substr(0, sizeof header->company).c_str());
    fieldtext::copy(header->document_number, doc_key.substr(sizeof header->company).c_str());
    fieldtext::copy(header->line_counter, "0001");
    fieldtext::copy(header->source_account, key.substr(kBatchWidth, kAccountWidth).c_str());
    fieldtext::copy(header->source_item, key.substr(kBatchWidth + kAccountWidth, kReferenceWidth).c_str());
    fieldtext::copy(header->source_ledger, "814");
    fieldtext::copy(header->transaction_type, type.c_str());
    fieldtext::copy(header->transaction_code, type == "CSH" ? "141" : "151");
    fieldtext::copy(header->actual_ledger, "814");
    fieldtext::copy(header->source_batch, key.substr(0, kBatchWidth).c_str());
    // Under DA0814 the currency and bank account come from the line's extension. Otherwise they
    // are the line's currency and the caller's bank key, which may be null.
    const bool euro = IsDa0814Installed() != 0;
    fieldtext::copy(header->currency, euro ? line_ext->trn_currency : cash.currency);
    fieldtext::copy(header->project_flag, "N");
    fieldtext::copy(header->date_1, cash.effective_date);
    fieldtext::copy(header->text_1, euro ? line_ext->bank_account : (bank_key ? bank_key : ""));
    fieldtext::copy(header->reference_1, cash.bank_code);
    fieldtext::copy(header->status, "L");
    if (!SlCashDocumentHeaderFill(header, line, number)) return -1;
    // number_out needs room for 16 bytes. It is set only once the header is written, so a failure
    // leaves it as it was.
    fieldtext::copy(number_out, 16, number);
    return 1;
}

// A promise is covered when what is left of the item reaches it in the item's currency. An item of
// 100 with 60 used covers a promise of 40 but not one of 40.01. On success value holds the promise
// in the item's currency, ready to be added to used.
int SlPromiseCovered(const SlitemRec *item, const SlitemX *item_ext, double promise_amount,
                     const char *promise_currency, double used, double *value)
{
    *value = 0.0;
    std::string currency;
    double item_value = 0.0, promise = promise_amount;
    // Without DA0814 nothing is converted, and the promise's currency is not looked at.
    if (!IsDa0814Installed()) {
        currency = fieldtext::trimmed(item->currency, 3);
        item_value = item->doc_value;
    } else {
        currency = fieldtext::trimmed(item_ext->trn_currency, 3);
        item_value = item_ext->trn_amount;
        if (currency.empty()) currency = base_currency();
        std::string from = fieldtext::trimmed(promise_currency ? promise_currency : "", 3);
        // A promise without a currency takes the item's, and failing that the base currency.
        if (from.empty()) from = fieldtext::trimmed(item->currency, 3);
        if (from.empty()) from = base_currency();
        if (from != currency) {
            // The conversion record is shared, so it is saved here and put back on both ways out.
            // The amount has to be converted before the record is restored.
            const CurrConversion saved = *CurrSharedConversion();
            char date[9];
            fieldtext::copy(date, item->item_date);
            const std::string type = fieldtext::trimmed(GetSysKey("SLCURRTYPE", "00"), 2);
            const int failed = CurrPrepare(currency.c_str(), from.c_str(), type.c_str(), "", "", date, "", 0, 0);
            if (failed) {
                *CurrSharedConversion() = saved;
                fpopmsg("cannot_check_promise", from.c_str(), currency.c_str());
                return 0;
            }
            promise = CurrConvert(promise_amount, CurrSharedConversion(), 0);
            *CurrSharedConversion() = saved;
        }
    }
    if (currency.empty()) currency = base_currency();
    const int decimals = CurrDecimals(currency.c_str());
    // Both sides are rounded to the same decimals, so that a binary remainder cannot make an exact
    // match fall short.
    const double wanted = voskround(promise, decimals);
    const double left = voskround(item_value - used, decimals);
    if (left < wanted) return 0;
    *value = wanted;
    return 1;
}

// Picks the covered promise with the lowest day. On equal days the earlier position stays, and
// position and value are left alone when none is found.
int SlFindCoveredPromise(const SlitemRec *item, const SlitemX *item_ext, const SlcustX *customer_ext, double used,
                         int *position, double *value)
{
    int chosen = -1, chosen_day = 0;
    double chosen_value = 0.0;
    for (int p = 0; p < kPromises; ++p) {
        const Promise promise = promise_of(*customer_ext, p);
        const int day = datchk(promise.date.c_str());
        if (day <= 0) continue;
        // Tested before coverage, so a promise that could not win costs no conversion and raises
        // no message.
        if (chosen >= 0 && day >= chosen_day) continue;
        double covered = 0.0;
        if (!SlPromiseCovered(item, item_ext, promise.amount, promise.currency.c_str(), used, &covered)) continue;
        chosen = p;
        chosen_day = day;
        chosen_value = covered;
    }
    if (chosen < 0) return 0;
    *position = chosen;
    *value = chosen_value;
    return 1;
}

int SlCashClearPromises(const SlitemRec *item, const SlitemX *item_ext)
{
    const std::string account = item_account(item);
    SlcustRec customer{};
    SlcustX x{};
    if (!read_customer(account, customer, x)) return 1;
    int position = 0;
    double value = 0.0;
    // A first search on the unlocked row spares the lock when there is nothing to clear, which
    // counts as success.
    if (!SlFindCoveredPromise(item, item_ext, &x, 0.0, &position, &value)) return 1;
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, account.c_str());
    SelectExtensions(TABLE_SLCUST, kPromiseGroup);
    if (!FileReadForUpdate(TABLE_SLCUST, kSlot, key, &customer, &x, LOCK_WAIT_BOUNDED, 0)) return 0;
    double used = 0.0;
    // The search starts again on the row just locked, since it may have changed after the first
    // look. For an item of 100 and promises of 60, 50 and 20 in date order, 60 is cleared, 50 no
    // longer fits in the 40 left, and 20 is cleared.
    while (SlFindCoveredPromise(item, item_ext, &x, used, &position, &value)) {
        clear_promise(x, position);
        used += value;
    }
    SelectExtensions(TABLE_SLCUST, kPromiseGroup);
    const int written = FileRewriteX(TABLE_SLCUST, kSlot, -1, &customer, &x, nullptr, sizeof customer, sizeof x);
    {
        KeepStatus keep;
        FileUnlock(TABLE_SLCUST, kSlot);
    }
    return written ? 1 : 0;
}

// The largest number with that many digits: a length of 6 gives 999999.
double MaxChequeNumber(void) { return std::pow(10.0, ChequeNumberLength()) - 1.0; }

int SlCashBatchPostEntry(const char *batch, const char *kind) { return SlCashBatchPost(batch, kind, -1); }

} // extern "C"

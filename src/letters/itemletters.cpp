// The instalments of ledger items: a posted invoice split by its payment
// terms into rows of "cmilett.m", written whole or not at all, and an
// allocated amount spread over an item's open instalments.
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
#include "itemletters.h"
#include "keyformats.h"
#include "letteritems.h"
#include "korel.h"
#include "letterdates.h"
#include "lettertables.h"
#include "paycats.h"
#include "paydetails.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"

namespace {

// The end of a message's or a log line's text arguments.
constexpr const char *kEnd = nullptr;

constexpr int kSlot = 2;  // the update slot of the tables these services write

// The base-currency columns are written by a split and reduced by an allocation only when all
// three switches are on.
bool euro_mode() { return IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed(); }
// Builds on euro_mode, so wherever this holds the base amounts are filled too; account_value
// relies on that when the customer has no currency of its own.
bool account_currency_mode() { return euro_mode() && IsDa0814Installed() && IsDa0918Installed(); }

// A null pointer becomes an empty string, so optional fields of a call can be passed straight in
// and tested with empty().
std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

int item_handle() { return FileHandle(TABLE_CMILETT, kSlot); }

// The key of an item's row: ledger letter, account, reference, term.
void set_key(ItemLetterRec &row, const std::string &ledger, const std::string &item_key, const char *term)
{
    fieldtext::copy(row.ledger, ledger.c_str());
    // The item key is the account in 8 characters followed by the reference in 10; each buffer has
    // one more byte for the terminator.
    char account[9], reference[11];
    SplitLedgerItemKey(item_key.c_str(), account, reference);
    fieldtext::copy(row.account, account, 8);
    fieldtext::copy(row.reference, reference, 10);
    fieldtext::copy(row.term_no, term);
}

// Compares everything in the key but the term, so a walk over the table can tell when it has left
// the item.
bool same_item(const ItemLetterRec &a, const ItemLetterRec &b)
{
    return fieldtext::same_padded(a.ledger, b.ledger, 1) && fieldtext::same_padded(a.account, b.account, 8) &&
           fieldtext::same_padded(a.reference, b.reference, 10);
}

// Reads with the extension groups that the switches make present. mode 'D'
// builds the key from the row's key fields.
bool read_row(char mode, int lock, ItemLetterRec &row)
{
    // The extension groups are selected again before each read, write and rewrite of this table,
    // so no access depends on a selection made earlier.
    SelectExtensions(TABLE_CMILETT, -1);
    char key[FILE_KEY_LEN + 1] = "";
    if (mode == 'N') {
        // The key of a next-row read comes from the row the caller last held. It is built from a
        // copy because row is also the buffer the read fills.
        ItemLetterRec at = row;
        char *built = KeysCMILT(key, reinterpret_cast<char *>(&at), 'O', 1);
        (void)built;
    }
    return FileReadX(TABLE_CMILETT, kSlot, item_handle(), mode, 1, key, lock, nullptr, &row, 0, 0,
                     sizeof row) != 0;
}

// ---- the split by terms ----

struct Term {
    int days = 0;
    // apport is a percentage of the total and is tested first. amount counts only when apport is
    // not positive, and balance_ind only when neither is.
    double apport = 0, amount = 0;
    std::string balance_ind, payment_type, status;
};

Term make_term(const char *days, double apport, double amount, const char *balance_ind, const char *payment_type,
               const char *status)
{
    Term t;
    // A blank or non-numeric value gives 0 days, which later marks the instalment with discount
    // indicator "X".
    t.days = std::atoi(text(days).c_str());
    t.apport = apport;
    t.amount = amount;
    t.balance_ind = text(balance_ind);
    t.payment_type = text(payment_type);
    t.status = text(status);
    return t;
}

// Gives false only when the handle cannot be had; an order without terms gives true and leaves the
// list as it was.
bool read_order_terms(const std::string &order, std::vector<Term> &terms)
{
    const LetterHandleOpen open(OpPayTermsHandle, DBI_MODE_ENQUIRY);
    if (OpPayTermsHandle(LETTER_HANDLE_GET, 0) < 0) return false;
    OplttrmRec row{};
    OplttrmX ext{};
    // The row supplies days, percentage and payment type; the fixed amount, balance indicator and
    // status come from its extension.
    while (OpPayTermsNext(order.c_str(), 0, &row, &ext))
        terms.push_back(make_term(row.terms, row.apport, ext.amount, ext.balance_ind, ext.payment_type, ext.status));
    return true;
}

void read_category_terms(const std::string &set_key, std::vector<Term> &terms)
{
    // The parameter set_key hides the function of that name here: it is the fixed-width key of
    // category (4), class (8) and sales type (2). Terms are kept in the order the table returns
    // them, and that order decides the instalment numbers.
    const LetterHandleOpen open(PayTermsTableHandle, DBI_MODE_ENQUIRY);
    CmPayTermsRec row{};
    for (int ok = PayTermsFind(set_key.c_str(), 0, &row); ok; ok = PayTermsNext(set_key.c_str(), 0, &row))
        terms.push_back(make_term(row.terms, row.apportionment, row.amount, row.balance_indicator, row.payment_type,
                                  row.status));
}

// A test's crash (test-only, ORDFEED_TEST_KILL_SPLIT_AFTER): the process ends
// without a word once that many instalments are written in the open
// transaction.
void test_kill_point(size_t written)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_SPLIT_AFTER");
    // The comparison is on text, so "2" stops after the second row while "02" never matches.
    // SIGKILL cannot be caught, so no destructor or rollback code of this process runs.
    if (at && *at && std::to_string(written) == at) raise(SIGKILL);
}

// Carries the finished rows into the transaction and the outcome back out. The rows are complete
// before the first try, so a repeated try writes the same ones.
struct Split {
    const SplitByTermsCall *call = nullptr;
    std::vector<ItemLetterRec> rows;
    bool busy = false;
    int result = SPLIT_WRITE_FAILED;
    std::string failed_key;
};

// The body of the transaction, which may run several times. It returns false to have the whole
// undone and leaves the reason in result and busy.
bool write_rows(Split &s)
{
    // Set anew on each try, so that a result from an earlier one does not survive.
    s.result = SPLIT_WRITE_FAILED;
    // The lock is asked for before the first row, so a database held by another process is
    // normally noticed while nothing has been written yet.
    if (dbi_write_lock(FileHandle(TABLE_SYSDIR, kSlot)) < 0) {
        s.busy = true;
        return false;
    }
    for (size_t i = 0; i < s.rows.size(); ++i) {
        SelectExtensions(TABLE_CMILETT, -1);
        if (!FileWriteX(TABLE_CMILETT, kSlot, item_handle(), nullptr, &s.rows[i], 0, 0, sizeof s.rows[i])) {
            // A duplicate key gets a result of its own and ends the split. A locked row only sets
            // busy, which lets the caller wait and repeat the whole. Other errors keep
            // SPLIT_WRITE_FAILED.
            if (*Geterrcode() == DUPLICATE) s.result = SPLIT_DUPLICATE;
            if (*Geterrcode() == LOCKED) s.busy = true;
            s.failed_key = fieldtext::printed("%s %s %s %s", text(s.rows[i].ledger).c_str(),
                                              text(s.rows[i].account).c_str(), text(s.rows[i].reference).c_str(),
                                              text(s.rows[i].term_no).c_str());
            return false;
        }
        test_kill_point(i + 1);
    }
    // Says only that every row was accepted; the transaction is still to be completed, and
    // split_by_terms takes this result back if that fails.
    s.result = SPLIT_DONE;
    return true;
}

// Everything a split needs besides the caller's item: the terms, the
// totals and which twin it is.
// The customer's own currency of a sales item's instalments (account-
// currency mode): each instalment converted from the item currency with a
// conversion of its own, the last taking what the others left of the item's
// total in that currency.
struct AccountAmounts {
    bool on = false;
    std::string currency;        // the customer's; blank: the base amounts
    bool convert = false;        // it differs from the item currency
    CurrConversion conv{};
    int decimals = 0;
    double total = 0, running = 0;
};

// Filled by the two entry points and used up by split_by_terms. An empty currency means the item
// is in base currency; both entry points clear it for that case.
struct SplitPlan {
    AccountAmounts account;
    bool purchase = false;
    // Set when a category's fixed amounts, which are held in base currency, must be turned back
    // into the item's currency before they are used.
    bool convert_back = false;
    std::vector<Term> terms;
    double total = 0, base_total = 0;
    std::string currency, currency_code, category;
    // Starts at the number of terms in the category record, not at the number of terms read, and
    // is counted down to find the last instalment.
    int remaining = 0;
};

// Needed even when the terms themselves come from an order or a purchase item, because the count
// that marks the last instalment is taken from the category.
bool read_category(const std::string &category, SplitPlan &p)
{
    p.category = category;
    CmPayCategoryRec cat{};
    const LetterHandleOpen open(PayCategoryHandle, DBI_MODE_ENQUIRY);
    if (!ReadPayCategory(category.c_str(), 0, &cat)) {
        KeepStatus keep;
        fpopmsg("method_not_on_file", category.c_str(), kEnd);
        return false;
    }
    p.remaining = cat.number_of_terms;
    return true;
}

// The terms stored for a purchase item in "polttrm.m": false when it has none.
bool read_purchase_terms(const std::string &item_key, std::vector<Term> &terms)
{
    PolttrmRec row{};
    char status[2] = "";
    // The same row is passed to every call, since its key fields tell PlNextTermRow where to go
    // on. The status is left empty, so the payment type's acceptance decides the letter status
    // later.
    for (int first = 1; PlNextTermRow("PO", first, &row, item_key.c_str(), "", status); first = 0)
        terms.push_back(make_term(row.terms, row.apport, row.amount, row.balance_ind, row.payment_type, ""));
    return !terms.empty();
}

// A conversion of the sales ledger's rate type at its current year and
// period, as of the item's date; false (run log) when no rate is set up.
bool prepare_at_period(const SplitByTermsCall &c, const std::string &target, const std::string &source)
{
    // The result lands in the shared conversion, so a second call replaces the first one's rates.
    if (CurrPrepare(target.c_str(), source.c_str(), SlCurrencyType(), SlYear(), SlPeriod(),
                    c.item_date ? c.item_date : "", "", 0, 0) == 0)
        return true;
    KeepStatus keep;
    printlog(fmsg("split_no_rate", source.c_str(), target.c_str(), text(c.account).c_str(), text(c.reference).c_str(),
                  kEnd),
             kEnd);
    return false;
}

// Account-currency mode: the conversion into the customer's currency and
// the item's total in it, then the shared conversion between the item
// currency and base at the period's rates.
bool prepare_account_currency(const SplitByTermsCall &c, SplitPlan &p)
{
    AccountAmounts &a = p.account;
    // An empty item currency stands for base, so the comparison with the customer's currency needs
    // the base code itself.
    const std::string source = p.currency.empty() ? text(BaseCurrency()) : p.currency;
    a.currency = text(c.customer_currency);
    a.convert = !a.currency.empty() && a.currency != source;
    if (a.convert) {
        if (!prepare_at_period(c, a.currency, source)) return false;
        // Copied by value because the call at the end of this function prepares the shared
        // conversion again for another pair of currencies.
        a.conv = *CurrSharedConversion();
        a.decimals = CurrDecimals(a.currency.c_str());
        // The whole total is converted and rounded once; the instalments are then made to add up
        // to this figure.
        a.total = voskround(CurrConvert(p.total, &a.conv, -1), a.decimals);
        a.running = 0;
    }
    // A base-currency item needs no second conversion; split_by_terms sets rate 1 for it.
    return p.currency.empty() || prepare_at_period(c, BaseCurrency(), p.currency);
}

// The instalment's amount in the customer's currency: the base amount when
// the customer has none, the amount itself in the item's own currency.
double account_value(AccountAmounts &a, double part, double base, bool last)
{
    // Must be called once per instalment and in order, since running grows with each converted
    // value.
    if (a.currency.empty()) return base;
    if (!a.convert) return part;
    // Example: 100.00 split into 33.33, 33.33 and 33.34 at a rate multiplying by 1.1 has a total
    // of 110.00. The first two give 36.66 each, so the last takes 110.00 - 73.32 = 36.68.
    // Converted by itself it would give 36.67 and the sum would miss a cent.
    if (last) return voskround(a.total - a.running, a.decimals);
    const double value = voskround(CurrConvert(part, &a.conv, -1), a.decimals);
    a.running += value;
    return value;
}

// Works in three stages: a first pass finds what a balance term will take, a second builds all
// rows in memory, and one transaction writes them. Leaving early in the first two stages therefore
// leaves the table untouched.
int split_by_terms(const SplitByTermsCall &c, SplitPlan &p, ItemLetterRec *rows_out, int max_rows, int *count_out)
{
    const int decimals = c.decimals;
    const std::string &currency = p.currency;
    // The conversion between the item's currency and base, from the rates
    // the invoice was posted with.
    CurrConversion *conv = CurrSharedConversion();
    // conv points at the shared conversion, so whatever is prepared below shows through it without
    // fetching it again.
    if (p.account.on) {
        if (!prepare_account_currency(c, p)) return SPLIT_NO_RATE;
        // Preparing the customer's currency may have left its rates in the shared conversion. They
        // are replaced by a plain factor of 1, because these fields are stored on every row; the
        // customer's own conversion is already copied.
        if (currency.empty()) {
            conv->exchange_rate1 = 1.0;
            fieldtext::copy(conv->operator1, "*");
            conv->exchange_rate2 = 0;
            conv->operator2[0] = '\0';
        }
    } else if (euro_mode()) {
        if (currency.empty()) {
            conv->exchange_rate1 = 1.0;
            fieldtext::copy(conv->operator1, "*");
            conv->exchange_rate2 = 0;
            conv->operator2[0] = '\0';
        } else {
            // Here the rates come from the call, not from the current period as in
            // account-currency mode.
            CurrPrepareWithRates(BaseCurrency(), currency.c_str(), c.exrate1, c.exop1 ? c.exop1 : "", c.exrate2,
                                 c.exop2 ? c.exop2 : "", c.item_date ? c.item_date : "", "", 0, 0);
        }
    }
    const double total = p.total;
    const std::string &category = p.category;
    int remaining = p.remaining;
    const std::vector<Term> &terms = p.terms;

    // Gives the amount unsigned as the term holds it; the callers turn the sign for a negative
    // total.
    auto fixed_part = [&](const Term &t) {
        double part = t.amount;
        if (p.convert_back) part = CurrConvertBack(part, conv, -1);
        return part;
    };

    // First pass: the fixed parts, and what a balance term takes.
    double sum = 0;
    bool balance_term = false;
    for (const Term &t : terms) {
        double part = 0;
        bool has_part = true;
        // A percentage carries the sign of the total by itself: 30 percent of -1000.00 is -300.00.
        if (t.apport > 0) part = voskround(total * t.apport / 100.0, decimals);
        else if (t.amount > 0) part = total < 0 ? -fixed_part(t) : fixed_part(t);
        else {
            has_part = false;
            if (!t.balance_ind.empty() && std::toupper(static_cast<unsigned char>(t.balance_ind[0])) == 'B')
                balance_term = true;
        }
        // A part larger than what is left is not counted, in step with the second pass, which
        // skips such a fixed amount. With a total of 100, fixed amounts of 80 and 50 and a balance
        // term, the 50 is passed over and the balance is 20.
        if (has_part && std::fabs(part) <= std::fabs(total - sum)) sum += part;
    }
    // Worked out before any row is built, so a balance term may stand ahead of the terms whose
    // parts it depends on.
    const double balance = balance_term ? total - sum : 0;

    // Second pass: one instalment per term that takes a part. Every payment
    // type is read before anything is written.
    Split s;
    s.call = &c;
    double allocated = 0, base_sum = 0;
    int counter = 0;
    const int base_decimals = CurrDecimals(BaseCurrency());
    const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
    for (const Term &t : terms) {
        // Counted down before any term can be skipped, so skipped terms count as well. With three
        // terms in the category the values are 2, 1 and 0, and 0 marks the last.
        --remaining;
        double part = 0;
        if (t.apport > 0) {
            // The last percentage takes the rest instead of its own share: three terms of 33.33
            // percent on 100.00 give 33.33, 33.33 and 33.34.
            part = remaining <= 0 ? voskround(total - allocated, decimals)
                                  : voskround(total * t.apport / 100.0, decimals);
        } else if (t.amount > 0) {
            part = fixed_part(t);
            // part is still positive here, so it is compared with the size of the rest and gets
            // its sign afterwards. With -500 in total and -400 allocated, a fixed 150 exceeds the
            // remaining 100 and is skipped without using up a term number.
            if (voskround(part, decimals) > std::fabs(voskround(total - allocated, decimals))) continue;
            if (total < 0) part = -part;
        } else if (t.balance_ind == "B") {
            part = balance;
        } else {
            continue;
        }
        CmPayTypeRec type{};
        if (!ReadPaymentType(t.payment_type.c_str(), 0, &type)) {
            KeepStatus keep;
            fpopmsg("payment_type_missing", t.payment_type.c_str(), kEnd);
            return SPLIT_PAYMENT_TYPE_MISSING;
        }
        ++counter;
        if (counter > 99) break;  // the term number has two digits
        ItemLetterRec row{};
        // Padding both parts to fixed width keeps the reference at the ninth character even when
        // the account is shorter than 8.
        const std::string item_key = fieldtext::printed("%-8.8s%-10.10s", text(c.account).c_str(),
                                                        text(c.reference).c_str());
        set_key(row, text(c.ledger), item_key, fieldtext::printed("%02d", counter).c_str());
        // Keeps the instalments from passing the total: two terms of 60 percent on 100, with more
        // terms to follow, give 60 and then 40. Absolute values make it hold for credits too.
        if (std::fabs(part) > std::fabs(total - allocated)) part = total - allocated;
        allocated += part;
        fieldtext::copy(row.payment_type, t.payment_type.c_str());
        fieldtext::copy(row.due_date, CmTermDueDate(c.pay_days, c.item_date ? c.item_date : "", t.days,
                                                    category.c_str(), 0, c.calendar ? c.calendar : "", ""));
        fieldtext::copy(row.discount_ind, t.days == 0 ? "X" : "N");
        fieldtext::copy(row.letter_status, t.status.c_str());
        // A purchase term without a status of its own takes it from the payment type: "A" when its
        // acceptance is 'A', otherwise "U".
        if (p.purchase && t.status.empty()) fieldtext::copy(row.letter_status, type.acceptance[0] == 'A' ? "A" : "U");
        fieldtext::copy(row.short_name, text(c.short_name).c_str());
        fieldtext::copy(row.charge_code, text(type.charge_code).c_str());
        fieldtext::copy(row.payment_cat, category.c_str());
        fieldtext::copy(row.create_letter, "Y");
        // Both start equal; CmAllocateItemLetters later reduces the open amount and leaves amount
        // as it was.
        row.amount = row.open_amount = part;
        if (euro_mode()) {
            double base = part;
            if (!currency.empty()) {
                // Earlier instalments are converted and rounded one by one; the last takes what is
                // left of the base total given by the caller, so rounding differences end up in
                // that row.
                if (remaining > 0) {
                    base = voskround(CurrConvert(part, conv, -1), base_decimals);
                    base_sum += base;
                } else {
                    base = voskround(p.base_total - base_sum, base_decimals);
                }
            }
            row.base_amount = row.base_open_amt = base;
            row.exrate1 = conv->exchange_rate1;
            row.exrate2 = conv->exchange_rate2;
            fieldtext::copy(row.exop1, conv->operator1);
            fieldtext::copy(row.exop2, conv->operator2);
            fieldtext::copy(row.currency_code, p.currency_code.c_str());
        }
        if (p.account.on) {
            fieldtext::copy(row.account_currency, p.account.currency.c_str());
            // Replaces the code set just above: in this mode the field names the item's own
            // currency, with the base code written out, and the customer's goes into
            // account_currency.
            fieldtext::copy(row.currency_code, currency.empty() ? BaseCurrency() : currency.c_str());
            // Has to follow the block that sets base_amount, which is the value used when the
            // customer's currency is blank.
            row.account_value = row.account_open_value =
                account_value(p.account, part, row.base_amount, remaining <= 0);
        }
        s.rows.push_back(row);
    }

    // The instalments of one invoice are one unit: a failed write or a kill
    // leaves none of them, and a busy database is waited for outside the
    // transaction, bounded by the lock-wait limit.
    int busy_waits = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            s.busy = false;
            return write_rows(s);
        },
        [&] {
            // Only a busy database is worth another try; a duplicate or any other error ends the
            // split at once.
            if (!s.busy) return false;
            if (busy_waits == 0) printlog(fmsg("split_terms_busy", text(c.reference).c_str(), kEnd), kEnd);
            // With a limit of 3 there are three pauses, and the fourth refusal gives up. Only the
            // first wait is logged.
            if (++busy_waits > FileLockWaitLimit()) return false;
            FileLockPause(1);
            return true;
        });
    if (!kept) {
        // Taken before the logging below, which could change the code, and set again after it. A
        // failure that left no negative code is reported as ERROR.
        const int status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
        // All rows were accepted but the transaction as a whole was not kept, so the result must
        // not say done.
        if (s.result == SPLIT_DONE) s.result = SPLIT_WRITE_FAILED;
        printlog(fmsg("split_terms_not_written", text(c.account).c_str(), text(c.reference).c_str(),
                      s.failed_key.empty() ? "-" : s.failed_key.c_str(), ErrcodeName(status), kEnd), kEnd);
        Seterrcode(status);
        return s.result;
    }
    // The count is that of the rows written, even if max_rows is smaller and only the first of
    // them are copied out. Both are filled only after the transaction has succeeded.
    if (count_out) *count_out = (int)s.rows.size();
    if (rows_out)
        for (size_t i = 0; i < s.rows.size() && (int)i < max_rows; ++i) rows_out[i] = s.rows[i];
    return SPLIT_DONE;
}

} // namespace

extern "C" {

void SpreadCharsToFields(char fields[8][2], const char *text)
{
    for (int i = 0; i < 8; ++i) {
        // Stops at the end of the text and leaves the remaining fields as they were, so the caller
        // must clear them first: "AB" sets only the first two.
        if (!text || !text[i]) break;
        fields[i][0] = text[i];
        fields[i][1] = '\0';
    }
}

int CmSplitAmountByTerms(const SplitByTermsCall *call, ItemLetterRec *rows_out, int max_rows, int *count_out)
{
    if (count_out) *count_out = 0;
    const SplitByTermsCall &c = *call;
    SplitPlan p;
    p.account.on = account_currency_mode();
    p.currency = text(c.currency);
    // From here on an empty currency is the one sign of a base-currency item, whichever way the
    // caller gave it.
    if (IsBaseCurrency(p.currency.c_str())) p.currency.clear();
    p.total = c.total;
    p.base_total = c.base_total;
    p.currency_code = text(c.customer_currency);
    if (!read_category(text(c.pay_category), p)) return SPLIT_NO_CATEGORY;
    // The origin decides where the terms come from: 'o' always uses the order's, 'r' and 'b' only
    // with their switches on, and all other origins use the category's.
    const bool order_terms = c.origin == 'o' || (c.origin == 'r' && IsDa0477WithDa0417()) ||
                             (c.origin == 'b' && IsPrDa0554InUseAlias());
    if (order_terms) read_order_terms(text(c.order_no, 10), p.terms);
    else
        read_category_terms(fieldtext::printed("%-4.4s%-8.8s%-2.2s", p.category.c_str(), text(c.pay_class).c_str(),
                                               text(c.sales_type).c_str()),
                            p.terms);
    // An order's fixed amounts are used as they stand. A category's are turned back from base, and
    // only in the mode in which split_by_terms has prepared the conversion.
    p.convert_back = !order_terms && euro_mode() && !p.currency.empty();
    return split_by_terms(c, p, rows_out, max_rows, count_out);
}

int PlSplitAmountByTerms(const SplitByTermsCall *call, ItemLetterRec *rows_out, int max_rows, int *count_out)
{
    if (count_out) *count_out = 0;
    const SplitByTermsCall &c = *call;
    SplitPlan p;
    p.purchase = true;
    // A purchase item's open amounts are credits: the letters pay them.
    p.total = -c.total;
    p.base_total = -c.base_total;
    // For a purchase item the item's currency is read from customer_currency; the call's currency
    // field is not used.
    p.currency = text(c.customer_currency);
    if (IsBaseCurrency(p.currency.c_str())) p.currency.clear();
    p.currency_code = p.currency;
    if (!read_category(text(c.pay_category), p)) return SPLIT_NO_CATEGORY;
    const std::string item_key =
        fieldtext::printed("%-8.8s%-10.10s", text(c.account).c_str(), text(c.reference).c_str());
    // The item's own terms come first. Only when it has none are the category's read, with class
    // and sales type blank.
    const bool order_terms = read_purchase_terms(item_key, p.terms);
    if (!order_terms)
        read_category_terms(fieldtext::printed("%-4.4s%-8.8s%-2.2s", p.category.c_str(), "", ""), p.terms);
    p.convert_back = !order_terms && !p.currency.empty();
    return split_by_terms(c, p, rows_out, max_rows, count_out);
}

// One step of a walk: 1 with a row filled, 0 at the end. The caller passes first as nonzero once
// and then 0. For "PO" it must hand back the row unchanged, as its key fields are the position;
// for a category the position is kept inside the function.
int PlNextTermRow(const char *source, int first, PolttrmRec *row, const char *order_prefix,
                  const char *category_prefix, char *status)
{
    if (status) status[0] = '\0';
    if (source && std::strncmp(source, "PO", 2) == 0) {
        const std::string prefix = fieldtext::printed("%-18.18s", order_prefix ? order_prefix : "");
        char key[FILE_KEY_LEN + 1];
        int found = 0;
        if (first) {
            PolttrmRecKey1(key, prefix.c_str(), "");
            // The exact key has a blank term number. If no such row exists, the next one in key
            // order is taken; any error other than MISSING ends the walk.
            found = FileReadRow(TABLE_POLTTRM, kSlot, 'D', 1, key, 0, *row) ||
                    (*Geterrcode() == MISSING && FileReadRow(TABLE_POLTTRM, kSlot, 'N', 1, key, 0, *row));
        } else {
            // The row's fields carry no terminator, so they are made into strings with their full
            // size given.
            PolttrmRecKey1(key, std::string(row->item_key, sizeof row->item_key).c_str(),
                           std::string(row->term_no, sizeof row->term_no).c_str());
            found = FileReadRow(TABLE_POLTTRM, kSlot, 'N', 1, key, 0, *row);
        }
        // A next-row read can run on into another item, so the whole padded item key must still
        // match.
        return found && std::memcmp(row->item_key, prefix.data(), sizeof row->item_key) == 0 ? 1 : 0;
    }
    // A category's term in the shape of a purchase invoice's. The handle
    // stays open for the run: a walk goes on from where it stands.
    if (PayTermsTableHandle(LETTER_HANDLE_GET, 0) < 0) PayTermsTableHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    // Static, so that the position lasts between calls. Only one category walk can run at a time:
    // starting a second resets the first.
    static CmPayTermsRec at;
    const std::string prefix = fieldtext::printed("%-14.14s", category_prefix ? category_prefix : "");
    if (first) at = CmPayTermsRec{};
    const int found = first ? PayTermsFind(prefix.c_str(), 0, &at) : PayTermsNext(prefix.c_str(), 0, &at);
    // At the end of a category walk the caller's row keeps its last contents.
    if (!found) return 0;
    *row = PolttrmRec{};
    fieldtext::fill(row->term_no, at.term_number);
    fieldtext::copy(row->terms, at.terms);
    fieldtext::copy(row->balance_ind, at.balance_indicator);
    fieldtext::copy(row->payment_type, at.payment_type);
    row->apport = at.apportionment;
    row->amount = at.amount;
    if (status) fieldtext::copy(status, 2, at.status);
    return 1;
}

// Gives -1 when the invoice may go on, including the cases where there is nothing to check, and 0
// after a message has been shown.
int CmCheckInvoiceTerms(const char *pay_category, const char *class_field, const char *sales_type,
                        const char *invoice_key)
{
    char pay_class[9] = "";
    EveryOtherChar(pay_class, class_field ? class_field : "");
    const std::string category = text(pay_category), type = text(sales_type);
    if (category.empty() && fieldtext::blank(pay_class) && type.empty()) return -1;
    InvoiceKeyParts key;
    InvoiceKeySplit(invoice_key, &key);
    // A credit note's reference begins "CN".
    if (!SysKeyIs("OPCRNCOP", "01", "YES") && std::strncmp(key.part3, "CN", 2) == 0) return -1;
    CmPayCategoryRec cat{};
    {
        const LetterHandleOpen open(PayCategoryHandle, DBI_MODE_ENQUIRY);
        if (!ReadPayCategory(category.c_str(), 0, &cat)) {
            KeepStatus keep;
            fpopmsg("method_not_on_file", category.c_str(), kEnd);
            return 0;
        }
    }
    // A category with letter indicator 'N' passes without its terms being looked at.
    if (cat.letter_indicator[0] == 'N') return -1;
    const std::string set_key =
        fieldtext::printed("%-4.4s%-8.8s%-2.2s", category.c_str(), text(pay_class).c_str(), type.c_str());
    {
        const LetterHandleOpen open(PayTermsTableHandle, DBI_MODE_ENQUIRY);
        CmPayTermsRec first{};
        // At least one term must exist for this exact combination before the set is checked
        // against the category's number of terms.
        if (!PayTermsFind(set_key.c_str(), 0, &first)) {
            KeepStatus keep;
            fpopmsg("terms_not_on_file", set_key.c_str(), kEnd);
            return 0;
        }
        const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
        return CheckTermsLedger("R", category.c_str(), text(pay_class).c_str(), type.c_str(), cat.number_of_terms)
                   ? -1
                   : 0;
    }
}

// Returns how many instalments the item has, which may be more than max_rows; only the first
// max_rows are stored. With null rows it just counts.
int CmItemLetters(const char *item_key, const char *ledger, ItemLetterRec *rows, int max_rows)
{
    ItemLetterRec first{};
    set_key(first, text(ledger), item_key ? item_key : "", "000");
    ItemLetterRec row = first;
    // The result is ignored on purpose, as the walk starts from "000", ahead of the first real
    // term "01", and no such row need exist. row is then set back, since the read may have changed
    // it.
    read_row('D', 0, row);
    row = first;
    int n = 0;
    // Each read builds its key from the row the previous one filled, so row must not be altered
    // inside the loop.
    while (read_row('N', 0, row) && same_item(row, first)) {
        if (n < max_rows && rows) rows[n] = row;
        ++n;
    }
    return n;
}

int CmItemHasLetters(const char *item_key, const char *ledger)
{
    return CmItemLetters(item_key, ledger, nullptr, 0) > 0 ? -1 : 0;
}

// Gives -1 when the whole amount found a place and 0 when the rows ran out or the transaction
// failed; the error code tells the last two apart.
int CmAllocateItemLetters(const char *item_key, double amount, int decimals, const char *journal,
                          double base_amount, const char *currency, double second_amount)
{
    const std::string type = text(journal);
    const bool rj = type == "RJ", pj = type == "PJ";
    // The journal decides the ledger letter: "RJ" gives R, "PJ" gives P, and any other uses its
    // own first character.
    const std::string letter = rj ? "R" : pj ? "P" : type.substr(0, 1);
    const bool options = euro_mode(), all_five = account_currency_mode();
    const bool has_currency = !text(currency).empty();
    const int local_decimals = CurrDecimals(BaseCurrency());
    // Used as it stands: the caller must have prepared the shared conversion for the item's
    // currency before a foreign amount is allocated.
    CurrConversion *conv = CurrSharedConversion();

    double to_spread = amount, base_to_spread = 0;
    if (options) {
        const bool second_is_base = (!type.empty() && type[0] == 'R' && IsDa0814Installed()) ||
                                    (!type.empty() && type[0] == 'P' && IsDa0813Installed());
        if (second_is_base) {
            base_to_spread = base_amount;
        } else if (!rj && !pj) {
            base_to_spread = has_currency ? CurrConvert(amount, conv, -1) : amount;
        } else {
            // The amount given is a base amount.
            base_to_spread = amount;
            if (has_currency) to_spread = CurrConvertBack(amount, conv, -1);
        }
    }
    // The amounts are used up while spreading, so their starting values are kept for a repeated
    // try.
    const double start_spread = to_spread, start_base = base_to_spread;

    ItemLetterRec first{};
    set_key(first, letter, item_key ? item_key : "", "000");
    int result = 0;
    bool busy = false;
    auto spread = [&]() -> bool {
        busy = false;
        result = 0;
        // An undone try has already reduced these, and without the reset the next one would
        // allocate too little.
        to_spread = start_spread;
        base_to_spread = start_base;
        double second = second_amount;
        if (dbi_write_lock(FileHandle(TABLE_SYSDIR, kSlot)) < 0) {
            busy = true;
            return false;
        }
        ItemLetterRec row = first;
        read_row('D', 0, row);
        row = first;
        while (to_spread != 0) {
            if (!read_row('N', 0, row) || !same_item(row, first)) {
                // Running out of rows is no failure: the code is cleared and true keeps the rows
                // already reduced, while result 0 tells the caller that something was left over.
                Seterrcode(NOERROR);
                return true;  // the rows ran out: result 0
            }
            // The walk reads without a lock, so the row is read again by its own key with one, and
            // the figures reduced below are those of the locked row.
            if (!read_row('D', 1, row)) {
                busy = *Geterrcode() == LOCKED;
                return false;
            }
            const bool second_row = all_five && row.account_value != 0;
            // An instalment with nothing open is passed over without being rewritten.
            if (row.open_amount != 0) {
                // Example: 150 on two open rows of 100 closes the first, leaves 50, and reduces
                // the second to 50. An amount equal to the open one is not within; it takes the
                // other branch, which closes the row and leaves 0.
                const bool within = (to_spread > 0 && to_spread < row.open_amount) ||
                                    (to_spread < 0 && to_spread > row.open_amount);
                if (within) {
                    row.open_amount = voskround(row.open_amount - to_spread, decimals);
                    if (options) {
                        // A row without a currency code is in base already, so its base amount
                        // falls by the same figure as its open amount.
                        const double by = text(row.currency_code).empty() ? to_spread : base_to_spread;
                        row.base_open_amt = voskround(row.base_open_amt - by, local_decimals);
                    }
                    if (second_row)
                        row.account_open_value = voskround(row.account_open_value - second,
                                                           CurrDecimals(text(row.account_currency).c_str()));
                    to_spread = 0;
                } else {
                    to_spread = voskround(to_spread - row.open_amount, decimals);
                    row.open_amount = 0;
                    if (options) {
                        // The row's open base amount must be taken off the rest before it is set
                        // to 0 below.
                        if (!text(row.currency_code).empty())
                            base_to_spread = voskround(base_to_spread - row.base_open_amt, local_decimals);
                        row.base_open_amt = 0;
                    }
                    if (second_row) {
                        second = voskround(second - row.account_open_value,
                                           CurrDecimals(text(row.account_currency).c_str()));
                        row.account_open_value = 0;
                    }
                }
                SelectExtensions(TABLE_CMILETT, -1);
                if (!FileRewriteX(TABLE_CMILETT, kSlot, item_handle(), nullptr, &row, nullptr, 0, sizeof row))
                    return false;
            }
            // Releases the lock taken for this row, whether it was rewritten or passed over,
            // before the walk moves on.
            FileUnlock(TABLE_CMILETT, kSlot);
        }
        result = -1;
        return true;
    };
    int waits = 0;
    const bool kept = RunWholeOrWait(spread, [&] {
        if (!busy) return false;
        if (waits == 0) printlog(fmsg("item_letters_busy", text(item_key).c_str(), kEnd), kEnd);
        if (++waits > FileLockWaitLimit()) return false;
        FileLockPause(1);
        return true;
    });
    if (!kept) {
        // Makes sure a failed transaction leaves a negative code, since the return value 0 also
        // stands for rows that ran out.
        if (*Geterrcode() >= 0) Seterrcode(ERROR);
        return 0;
    }
    return result;
}

} // extern "C"

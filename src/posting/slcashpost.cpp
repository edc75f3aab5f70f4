// The sales-ledger cash and refund batch posting. A run is one transaction:
// the transactions' own items, the allocated items they reduce, the rows
// marked posted, and the nominal and cash-book postings of the run's
// transfer files are kept together or rolled back together. A run that
// fails or is killed leaves every transaction unposted for the next run; a
// run that finishes leaves none to post twice. Each transaction is checked
// whole (duplicates, customer, control accounts, every allocated item)
// before anything of it is written, and its nominal entries join the run's
// totals only once it is accepted, so a transaction refused part way leaves
// nothing behind.

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cbpost.h"
#include "cheques.h"
#include "cerecords.h"
#include "controlaccounts.h"
#include "counters.h"
#include "currency.h"
#include "cwin.h"
#include "coreupcalls.h"
#include "dbihdr.h"
#include "defs.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "postingupcalls.h"
#include "keyformats.h"
#include "korel.h"
#include "korprint.h"
#include "linkedlist.h"
#include "nlpost.h"
#include "postingfiles.h"
#include "postingrun.h"
#include "predicates.h"
#include "prepay.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "slcashcb.h"
#include "slcashpost.h"
#include "slcashprepay.h"
#include "slcashvatreg.h"
#include "slcashrecs.h"
#include "slpost.h"
#include "slcheques.h"
#include "sljournal.h"
#include "slsettings.h"
#include "sumcurr.h"
#include "syskeys.h"
#include "tables.h"
#include "taxdocs.h"
#include "vatanalysis.h"
#include "vatmove.h"
#include "vatreg.h"
#include "vatrecs.h"
#include "vlrecs.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 2;
// A test's crash (test-only): the process ends without a word once that
// many transactions are posted in the open transaction, or at "nominal" /
// "cashbook" after those files are posted.
constexpr const char *kKillVariable = "ORDFEED_TEST_KILL_SL_CASH";
constexpr int kMaxPages = 999;
constexpr int kRunTries = 5;   // a run rolled back by a busy database is run again
constexpr int kKeyF1 = 1, kKeyF9 = 9;
constexpr size_t kTransactionKey = 24;
constexpr int kTransferKey = 42;   // transaction, receiving account, item
constexpr int kItemClosingGroup = 306;
const int kItemWriteGroups[] = {306, 220, 905};
constexpr int kItemAdvanceGroup = 871;   // the item's advance mark
constexpr int kItemDocumentGroup = 1299;  // the item's ledger document
constexpr int kItemCurrencyGroup = 992;   // the item's second currency
constexpr const char *kDocumentLine = "0001";

using fieldtext::trimmed;
using slrun::Fail;
using slrun::LedgerPeriod;
using slrun::Setting;
using slrun::LogLine;
using slrun::Notice;
using slrun::PageKey;
using slrun::PrintLine;

enum class Detail { Batch, Item, Allocation };

struct Settings {
    int home_decimals = 2, control_method = 0;
    bool nl_post = false, cb_post = false, multi_company = false, split_cash = false;
    bool letters = false;   // CM_INSTAL: settled items settle their letters
    // Withholding tax (DA0460) and its differences (DA0525, posted on
    // SLNLWEXD).
    bool withholding = false, withholding_differences = false;
    std::string difference_account;
    // EMU (DA0659): every nominal line carries the rates it was converted at.
    bool emu = false;
    // Customers in their own currencies (DA0814): the row's extension keeps
    // the euro currency the money came in, what each slot took in it and
    // what the bank took in the bank's currency.
    bool dual = false;
    // Clawback VAT (OPCLAWVAT): the VAT a payment settles is analysed by the
    // invoice's VAT codes and moved off the clawback account SLNLCLAW.
    bool clawback = false;
    std::string clawback_account;
    // CESPLITSD under clawback: a receipt's discount is split over the VAT
    // codes of what it settled.
    bool split_discount = false;
    Detail detail = Detail::Batch;
    std::string sl_period, nl_period, nl_year, cb_period, currency_type, company;
};

Settings read_settings(const std::string &batch)
{
    Settings s;
    const std::string decimals = Setting("LOCALDEC");
    s.home_decimals = decimals.empty() ? 2 : std::atoi(decimals.c_str());
    s.multi_company = IsSysKeyYes("SLMULTCOMP", "00") != 0;
    s.letters = IsSysKeyYes("CM_INSTAL", "00") != 0;
    s.sl_period = LedgerPeriod("SLPERIOD");
    s.nl_post = IsSysKeyYes("NL_INSTAL", "00") && IsSysKeyYes("SLNLPOST", "00");
    s.cb_post = IsSysKeyYes("CB_INSTAL", "00") && IsSysKeyYes("SLCBPOST", "00");
    if (s.nl_post) {
        s.nl_period = LedgerPeriod("NLPERIOD");
        s.nl_year = Setting("NLYEAR");
    }
    if (s.cb_post) s.cb_period = LedgerPeriod("CBPERIOD");
    const std::string detail = Setting("SLCONTPOST");
    if (detail == "TRANSACTION")
        s.detail = Detail::Allocation;
    else if (detail == "ITEM" || (detail == "BATCH" && IsNlDocumentKeyOn("SL")))
        s.detail = Detail::Item;
    s.control_method = GetSysKeyInt("SLCONTMETH", "00");
    s.split_cash = IsSysKeyYes("SLSPLTCASH", "00") != 0;
    s.currency_type = SlCurrencyType() ? trimmed(SlCurrencyType()) : "";
    s.company = batch.size() > 2 ? batch.substr(2, 1) : "";
    s.emu = IsDa0659Installed() != 0;
    s.dual = IsDa0814Installed() != 0;
    s.clawback = IsSysKeyYes("OPCLAWVAT", "00") != 0;
    if (s.clawback && s.nl_post) s.clawback_account = Setting("SLNLCLAW");
    s.split_discount = s.clawback && IsSplitSettlementDiscount() != 0;
    s.withholding = IsDa0460Installed() != 0;
    s.withholding_differences = IsDa0525Installed() != 0;
    if (s.withholding_differences) s.difference_account = Setting("SLNLWEXD");
    return s;
}

// One nominal effect of a transaction, kept with it until it is accepted.
struct Entry {
    // '1' bank, '2' control, '3' exchange difference, '4' discount, '6'
    // withheld tax, '7' its difference
    char type;
    std::string account, reference, currency;
    double home, tran, rate;
};

struct Page {
    SlcashRec rec{};
    SlcashX ext{};
    SlCashPostView view() const { return typedrow::record_of<SlCashPostView>(&rec); }
    void set(const SlCashPostView &v) { std::memcpy(&rec, &v, sizeof rec); }
};

struct Run : slrun::RunState {
    std::string batch, kind;
    bool refund = false;
    int sign = 1;
    Settings s;
    std::string batch_date, bank, bank_account, cb_bank, group, base_name, header_current, header_other, today;
    std::string cb_name;
    FILE *cb_file = nullptr;
    PostingFileSet files{};
    LinkedList totals{};
    bool totals_made = false;
    int read = 0, errors = 0, posted = 0;
    double cash = 0, discount = 0, exchange = 0, currency_cash = 0, withheld = 0, withheld_differences = 0;
    int status = 0;
    std::string status_text;
    // Receipts allocated to another customer's items (DA1308): the open
    // transfers work table of the attempt, posted as journals at the end.
    bool transfers_on = false;
    int transfers = -1;
    // Receipts under DA1236: prepayments recorded and reversed as they are matched.
    bool prepayments_on = false;
    // Ledger documents (nominal posting with document keys): each
    // transaction's header, its items and nominal lines linked to it.
    bool documents = false;
    // VAT protocols (DA0370): the pending VAT the allocations moved, as
    // nominal lines.
    bool protocols_on = false;
    SlCashVatParams vat{};
    LinkedList vat_transfers{};
    bool vat_transfers_made = false;
    // Transactions whose VAT the register refused to move, with the item and
    // the refusal: a refused movement spoils the attempt's transaction, so
    // the run is tried again with these left unposted from the start.
    std::map<std::string, std::pair<std::string, int>> vat_refused;
    bool vat_new_refusal = false;   // this attempt met one: the next does not count
    // What the attempt passed over, logged once it is kept: an attempt rolled
    // back and run again would say it twice.
    std::vector<std::string> notes;

    // The vote ledger (VL_INSTAL): the keys of the attempt's posted
    // transactions in the batch's vote allocation list, a work table named
    // from WORKDD, the batch and "V", which the vote posting reads once the
    // run is kept.
    // DA0814: the bank currency (blank: the base currency) the batch's first
    // row was keyed for; the cash-book bank must keep it.
    std::string first_bank_currency;
    // Clawback VAT: the payment list VatAnalysePosting fills per slot, the
    // totals it is summed into at the end and the code totals it works with.
    LinkedList vat_payments{}, vat_totals{}, vat_codes{};
    bool vat_lists_made = false;

    bool vote_on = false, vote_enhanced = false;
    std::string vote_list_path, vote_period;
    int vote_list = -1;

    // A refund batch paid by cheque ("C") or on the second printed form
    // ("P"): its numbers are taken in the bank's cheque register inside the
    // run's transaction, so a rolled-back attempt gives them back; the
    // cheques and remittances are printed only once the run is kept.
    bool cheques = false, remittances = false, words = false;
    std::string method, register_bank;
    double first_cheque = 1, next_cheque = 1;
    int allow_all = 0, skip_all = 0;
    std::string last_cheque;
    char digit_words[10][CHEQUE_WORD_SIZE] = {};
    struct Cheque {
        std::vector<Page> pages;
        std::string number, account;
        int decimals = 2;
    };
    std::vector<Cheque> to_print;
};

int batch_table(const Run &run) { return run.refund ? TABLE_SLREFD : TABLE_SLCASH; }

void destroy_clawback_lists(Run &run)
{
    if (!run.vat_lists_made) return;
    ListDestroy(&run.vat_payments);
    ListDestroy(&run.vat_totals);
    ListDestroy(&run.vat_codes);
    if (VatSettDiscListOpen()) VatSettDiscList(VSD_DESTROY, nullptr);
    run.vat_lists_made = false;
}
int batch_handle(const Run &run) { return FileHandle(batch_table(run), kSlot); }

SlCashSlot slot_of(const SlCashPostView &v, int slot)
{
    return typedrow::record_of<SlCashSlot>(v.alloc_slots + (slot - 1) * sizeof(SlCashSlot));
}

// The texts a prepayment line is totalled under: the transaction's
// reference, customer and date unless the run posts by batch.
struct PrepayKeys {
    std::string year, period, date, reference, customer, analysis[3];
    std::string document, document_line, document_type, document_code;
    SlCashPrepayKeys keys() const
    {
        return SlCashPrepayKeys{year.c_str(),
                                period.c_str(),
                                date.c_str(),
                                reference.c_str(),
                                customer.c_str(),
                                {analysis[0].c_str(), analysis[1].c_str(), analysis[2].c_str()},
                                document.c_str(),
                                document_line.c_str(),
                                document_type.c_str(),
                                document_code.c_str()};
    }
};

int currency_decimals(const Run &run, const std::string &currency)
{
    if (currency.empty()) return run.s.home_decimals;
    KeepStatus keep;
    const int d = CeCurrencyDecimals(FileHandle(TABLE_CENCUR, 1), currency.c_str());
    return d >= 0 ? d : run.s.home_decimals;
}

bool is_open_kind(const std::string &type) { return type == "CSH" || type == "REF" || type == "JRN"; }

std::string item_key(const std::string &account, const std::string &reference)
{
    return LedgerItemKey(account.c_str(), reference.c_str());
}

// The short reference of the transaction's side items ("/D", "/E"): the
// first 8 characters without trailing blanks.
std::string side_reference(const std::string &reference, const char *suffix)
{
    return trimmed(reference.substr(0, 8).c_str()) + suffix;
}

std::string side_key(const std::string &account, const std::string &reference, const char *suffix)
{
    return item_key(account, side_reference(reference, suffix));
}

bool item_exists(const std::string &key)
{
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    return FileFindKey(TABLE_SLITEM, kSlot, 'D', 1, k) != 0;
}

bool refuse(Run &run, const char *block, const char *f1, const std::string &v1, const char *f2, const std::string &v2)
{
    ++run.errors;
    PrintLine(block, f1, v1.c_str(), f2, v2.c_str());
    return false;
}

struct Transaction {
    std::string key, account, reference, currency;
    std::vector<Page> pages;
    SlcustRec customer{};
    CecontRec own{};
    std::string posting_account, exchange_account;
    int decimals = 2;
    bool foreign = false;
    double rate = 1;
    // allocated_tran: what the slots took net of their discounts.
    double allocated_tran = 0, allocated_home = 0, exchange = 0, bank_rounding = 0, discount_rounding = 0;
    double discount_left = 0;   // the transaction's discount the slots have not taken yet
    std::vector<Entry> entries;
    std::vector<SlTransferRow> transfers;   // written once the transaction is accepted
    std::string document;                   // its ledger document's number
    // The tax withheld by each of the row's lines (code, amount above 0,
    // the code's nominal account), and the lines' tax difference.
    struct Withheld {
        std::string code, account;
        double amount;
    };
    std::vector<Withheld> withheld;
    double withheld_total = 0, withheld_difference = 0;
    // DA0814: the euro currency of the row's extension (the base currency
    // when blank) and its decimals.
    bool dual = false;
    std::string euro_currency;
    int euro_decimals = 2;
};

// ---- customers in their own currencies (DA0814) ----

std::string currency_or_base(const char *text, size_t width)
{
    const std::string c = trimmed(text, width);
    return c.empty() ? trimmed(BaseCurrency()) : c;
}

// An item kept in a second currency that is the transaction's euro
// currency is checked and reduced in that currency.
bool in_euro(const Transaction &t, const SlitemX &x)
{
    return t.dual && x.mc_extension[0] == 'Y' &&
           currency_or_base(x.trn_currency, sizeof x.trn_currency) == t.euro_currency;
}

// An amount of the euro currency in home currency, through the conversion
// the row was keyed with (its rate when it keeps none).
double euro_to_home(const Transaction &t, double amount)
{
    const SlcashX &x = t.pages[0].ext;
    if (voskround(x.exrate1, 9) == 0) return amount / t.rate;
    KeepStatus keep;
    const CurrConversion saved = *CurrSharedConversion();
    const std::string op1 = trimmed(x.exop1, sizeof x.exop1), op2 = trimmed(x.exop2, sizeof x.exop2);
    const std::string date = trimmed(t.pages[0].view().tran_date);
    double home = amount / t.rate;
    if (CurrPrepareWithRates(trimmed(BaseCurrency()).c_str(), t.euro_currency.c_str(), x.exrate1,
                             op1.empty() ? "/" : op1.c_str(), x.exrate2, op2.c_str(), date.c_str(), "", 0, 0) == 0)
        home = CurrConvert(amount, CurrSharedConversion(), -1);
    *CurrSharedConversion() = saved;
    return home;
}

// What a slot does to an item kept in the euro currency: the amount it
// takes in that currency (signed as the run), what stays open in it, and
// the control amount in home currency: what the item's home value keeps in
// proportion to what stays open, or for a rate fixed to the base currency
// ("F") the amount converted at the transaction's conversion.
struct EuroSlot {
    double amount, left, control;
};

EuroSlot euro_slot(const Run &run, const Transaction &t, const Page &page, int slot, const SlCashSlot &s,
                   const SlitemRec &item, const SlitemX &x)
{
    const int hd = run.s.home_decimals;
    const double keyed = page.ext.alloc_trn[slot - 1];
    const double amount = run.sign * voskround(keyed != 0 ? keyed : s.amount, t.euro_decimals);
    const double left = voskround(x.trn_uamount - amount, t.euro_decimals);
    if (x.trn_base_fixedrate[0] == 'F') return {amount, left, voskround(euro_to_home(t, amount), hd)};
    double q = 1;
    if (voskround(x.trn_amount, 9) != 0 && voskround(item.base_value, 9) != 0)
        q = x.trn_amount / item.base_value;
    else if (voskround(x.trn_uamount, 9) != 0 && voskround(item.value, 9) != 0)
        q = x.trn_uamount / item.value;
    return {amount, left, voskround(item.value - voskround(left / q, hd), hd)};
}

// The cash item's second currency: the euro amounts the row keeps and the
// bank's, whether each pair of currencies is fixed.
void euro_cash_item(const Run &run, const Transaction &t, SlitemX &x)
{
    const SlcashX &e = t.pages[0].ext;
    const int s = run.sign;
    const std::string date = trimmed(t.pages[0].view().tran_date), base = trimmed(BaseCurrency());
    auto fixed = [&date](const std::string &a, const std::string &b) {
        const char *flag = CurrPairFixedFlag(a.c_str(), b.c_str(), date.c_str());
        return flag && flag[0] == 'Y' ? "F" : " ";
    };
    fieldtext::copy(x.mc_extension, "Y");
    fieldtext::copy(x.trn_currency, trimmed(e.trn_currency, sizeof e.trn_currency).c_str());
    x.trn_amount = -s * voskround(e.trn_amount, t.euro_decimals);
    x.trn_uamount = -s * voskround(e.trn_unalloc, t.euro_decimals);
    x.trn_discount = -s * voskround(e.trn_discount, t.euro_decimals);
    fieldtext::copy(x.bank_code, run.bank.c_str());
    fieldtext::copy(x.bank_account, trimmed(e.bank_account, sizeof e.bank_account).c_str());
    fieldtext::copy(x.bank_currency, trimmed(e.bank_currency, sizeof e.bank_currency).c_str());
    x.bank_amount = -s * e.bank_amount;
    fieldtext::copy(x.trn_base_fixedrate, fixed(base, t.euro_currency));
    fieldtext::copy(x.trn_acc_fixedrate, fixed(t.currency.empty() ? base : t.currency, t.euro_currency));
}

// The customer whose item a slot settles: the slot's paying account when a
// receipt pays another customer's item (DA1308), else the transaction's.
std::string slot_owner(const Run &run, const Transaction &t, const Page &page, int slot)
{
    if (!run.transfers_on) return t.account;
    SlcashX ext = page.ext;
    const std::string payer = trimmed(SlCashExtSlotPayer(&ext, slot), SLCASH_PAYER_WIDTH);
    return payer.empty() ? t.account : payer;
}

// Another customer paid by the transaction: it must be on file and keep
// the transaction's currency (blank meaning the base currency).
bool check_payer(Run &run, const Transaction &t, const std::string &payer, const std::string &ref)
{
    SlcustRec customer{};
    {
        KeepStatus keep;
        char k[FILE_KEY_LEN + 1];
        SlcustRecKey1(k, payer.c_str());
        if (!FileReadRow(TABLE_SLCUST, 1, 'D', 1, k, 0, customer))
            return refuse(run, "no_targ_customer", "customer_no_open", payer, "item_no_open", ref);
    }
    const std::string base = trimmed(BaseCurrency());
    std::string theirs = trimmed(customer.currency, sizeof customer.currency), ours = t.currency;
    if (theirs.empty()) theirs = base;
    if (ours.empty()) ours = base;
    if (theirs != ours) return refuse(run, "different_currency", "customer_no_open", payer, "item_no_open", ref);
    return true;
}

void add_entry(Run &run, Transaction &t, char type, const std::string &account, const std::string &reference,
               double home, double tran, double rate)
{
    (void)run;
    t.entries.push_back(Entry{type, account, reference, t.currency, home, tran, rate});
}

// The control row of ledger R for the customer's code and the row's code in
// the currency; false when it is missing or an account is not in the
// company (each logged).
bool control_row(Run &run, const std::string &customer_code, const std::string &code, const std::string &currency,
                 CecontRec &row)
{
    KeepStatus keep;
    row = CecontRec{};
    if (!ReadControlAccountRow('R', customer_code.c_str(), code.c_str(), currency.c_str(), &row, nullptr, -1, "C"))
        return false;
    const std::string post = run.s.nl_post ? "YES" : "NO", multi = run.s.multi_company ? "YES" : "NO";
    for (char *account : {row.control_account, row.usd_account, row.asd_account}) {
        if (account != row.control_account && fieldtext::blank(account, CONTROL_ACCOUNT_SIZE)) continue;
        char a[CONTROL_ACCOUNT_SIZE + 1];
        fieldtext::copy(a, trimmed(account).c_str());
        if (!CheckAccountInCompany(FileHandle(TABLE_NLMAST, 1), post.c_str(), a, run.s.company.c_str(), multi.c_str()))
            return false;
        fieldtext::copy(account, CONTROL_ACCOUNT_SIZE, a);
    }
    return true;
}

// ---- the validation pass: every page, every slot, before anything is written ----

bool validate(Run &run, Transaction &t)
{
    std::map<std::string, double> taken;
    for (const Page &page : t.pages) {
        const SlCashPostView v = page.view();
        for (int slot = 1; slot <= SLCASH_SLOTS; ++slot) {
            const SlCashSlot s = slot_of(v, slot);
            if (fieldtext::blank(s.item_ref, sizeof s.item_ref)) continue;
            const std::string ref = trimmed(s.item_ref, sizeof s.item_ref);
            const std::string owner = slot_owner(run, t, page, slot);
            if (owner != t.account && !check_payer(run, t, owner, ref)) return false;
            SlitemRec item;
            SlitemX x;
            // Held until the item is rewritten: another process settling
            // the same item waits for this run, never reads a stale value.
            if (!SlCashCheckItem(FileHandle(TABLE_SLITEM, kSlot), item_key(owner, ref).c_str(), 1, &item, &x, slot,
                                 owner.c_str(), t.reference.c_str(), run.kind.c_str(), &page.rec, &page.ext)) {
                ++run.errors;
                return false;
            }
            const bool euro = in_euro(t, x);
            const int decimals = euro ? t.euro_decimals : t.decimals;
            const double outstanding = euro        ? voskround(x.trn_uamount, decimals)
                                       : t.foreign ? voskround(item.outstanding, t.decimals)
                                                   : voskround(item.value, run.s.home_decimals);
            const double taking = euro ? euro_slot(run, t, page, slot, s, item, x).amount
                                       : run.sign * voskround(s.amount, t.decimals);
            // Every slot of the transaction on one item counts against what
            // the item has outstanding, not each slot alone.
            double &sum = taken[item_key(owner, ref)];
            sum = voskround(sum + taking, decimals);
            if ((outstanding > 0 && sum > outstanding) || (outstanding < 0 && sum < outstanding) ||
                (outstanding == 0 && sum != 0))
                return refuse(run, "amount_exceeded", "customer_num", owner, "item_num", ref);
        }
    }
    return true;
}

// ---- the allocation pass: what each slot posts ----

// The transfers work row of a slot that settles another customer's item:
// keyed by the transaction, the item's customer and the item.
SlTransferRow transfer_row(const Run &run, const Transaction &t, const std::string &owner, const std::string &ref,
                           double control)
{
    const SlCashPostView first = t.pages[0].view();
    SlTransferRow row{};
    char key[sizeof row.transfer_key + 1];
    size_t at = dict_key_part(key, 0, t.key.c_str(), kTransactionKey);
    at = dict_key_part(key, at, owner.c_str(), 8);
    dict_key_part(key, at, ref.c_str(), 10);
    std::memcpy(row.transfer_key, key, sizeof row.transfer_key);
    fieldtext::copy(row.batch, run.batch.c_str());
    fieldtext::copy(row.paying_account, t.account.c_str());
    fieldtext::copy(row.paying_ref, t.reference.c_str());
    fieldtext::copy(row.receiving_account, owner.c_str());
    fieldtext::copy(row.item_ref, ref.c_str());
    fieldtext::copy(row.tran_date, trimmed(first.tran_date).c_str());
    fieldtext::copy(row.effective_date, trimmed(first.effective_date).c_str());
    row.amount = control;
    return row;
}

// The item a slot settles with all its extension groups, read without a
// lock (the validation pass holds it); false when it cannot be read.
bool read_slot_item(const std::string &owner, const std::string &ref, SlitemRec &item, SlitemX &x)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, item_key(owner, ref).c_str());
    SelectExtensions(TABLE_SLITEM, -1);
    return FileReadX(TABLE_SLITEM, kSlot, -1, 'D', 1, k, 0, &item, &x, 0, sizeof item, sizeof x) != 0;
}

// The posting reference of the transaction's lines: the batch's (blank
// here) unless the run posts per item or per allocation.
std::string transaction_reference(const Run &run, const Transaction &t)
{
    return run.s.detail == Detail::Batch ? std::string() : t.reference;
}

// A row keeps one discount for the whole transaction: the slots take it in
// order, each as much as its own amount (of the discount's sign) allows, so
// that every slot's bank line is what was paid for it and the document's
// lines add up to what the items were settled by.
double take_discount(Transaction &t, double amount)
{
    if (t.discount_left == 0 || (amount > 0) != (t.discount_left > 0)) return 0;
    const double taken = std::fabs(amount) < std::fabs(t.discount_left) ? amount : t.discount_left;
    t.discount_left = voskround(t.discount_left - taken, t.decimals);
    return taken;
}

bool allocate(Run &run, Transaction &t)
{
    t.discount_left = voskround(t.pages[0].view().discount, t.decimals);
    const int hd = run.s.home_decimals;
    for (const Page &page : t.pages) {
        const SlCashPostView v = page.view();
        for (int slot = 1; slot <= SLCASH_SLOTS; ++slot) {
            const SlCashSlot s = slot_of(v, slot);
            if (fieldtext::blank(s.item_ref, sizeof s.item_ref)) continue;
            const std::string ref = trimmed(s.item_ref, sizeof s.item_ref);
            const std::string owner = slot_owner(run, t, page, slot);
            SlitemRec item;
            SlitemX x;
            KeepStatus keep;
            if (!read_slot_item(owner, ref, item, x)) {
                refuse(run, "no_open_item", "customer_no_open", owner, "item_no_open", ref);
                return false;
            }
            const double amount = voskround(s.amount, t.decimals);
            // The item's own rate: its gross values, else its outstanding ones.
            double q = 1;
            if (voskround(item.doc_value, 9) != 0 && voskround(item.base_value, 9) != 0)
                q = item.doc_value / item.base_value;
            else if (voskround(item.outstanding, 9) != 0 && voskround(item.value, 9) != 0)
                q = item.outstanding / item.value;
            double c = t.foreign ? voskround(item.value - voskround((item.outstanding - amount) / q, hd), hd) : amount;
            if (in_euro(t, x)) c = run.sign * euro_slot(run, t, page, slot, s, item, x).control;
            const double slot_discount = take_discount(t, amount);
            const double b_raw = (amount - slot_discount) / t.rate, d_raw = slot_discount / t.rate;
            const double b = voskround(b_raw, hd), d = voskround(d_raw, hd);
            t.bank_rounding += b_raw - b;
            t.discount_rounding += d_raw - d;
            const double xdiff = voskround(c - (b + d), hd);
            std::string control = trimmed(item.control_account);
            if (control.empty() || is_open_kind(trimmed(item.doc_type))) control = trimmed(t.own.control_account);
            const int method = run.s.control_method;
            if (run.s.nl_post && (method == 1 || method == 2 || method == 5) && !fieldtext::blank(item.control)) {
                CecontRec found{};
                if (!control_row(run, trimmed(t.customer.control_code), trimmed(item.control), trimmed(item.currency),
                                 found))
                    return refuse(run, "controls_missing", "customer_number", t.account, "cash_item", t.reference);
                control = trimmed(found.control_account);
            }
            if (t.posting_account.empty()) t.posting_account = control;
            const std::string reference = run.s.detail == Detail::Allocation ? ref : transaction_reference(run, t);
            const int s_ = run.sign;
            // A euro item settled from a base-currency transaction moves its
            // control account by the control amount in both columns: the
            // exchange difference takes the rest, so the lines balance.
            const double control_tran = in_euro(t, x) && !t.foreign ? c : amount;
            add_entry(run, t, '2', control, reference, s_ * c, s_ * control_tran, q);
            add_entry(run, t, '1', run.bank_account, reference, -s_ * b, -s_ * (amount - slot_discount), t.rate);
            if (d != 0)
                add_entry(run, t, '4', trimmed(t.own.asd_account), reference, -s_ * d, -s_ * slot_discount, t.rate);
            if (xdiff != 0) add_entry(run, t, '3', t.exchange_account, reference, -s_ * xdiff, 0, 1);
            t.allocated_tran += amount - slot_discount;
            t.allocated_home += c;
            t.exchange += xdiff;
            if (owner != t.account) t.transfers.push_back(transfer_row(run, t, owner, ref, c));
        }
    }
    return true;
}

// ---- writing an accepted transaction ----

void base_item(const Run &run, const Transaction &t, const char *type, const std::string &reference, SlitemRec &item,
               SlitemX &x)
{
    const SlCashPostView v = t.pages[0].view();
    item = SlitemRec{};
    x = SlitemX{};
    fieldtext::fill(item.account, t.account.c_str());
    fieldtext::copy(item.item_ref, reference.c_str());
    fieldtext::copy(item.doc_type, type);
    fieldtext::copy(item.item_status, " ");
    fieldtext::copy(item.reference, trimmed(v.second_ref).c_str());
    fieldtext::copy(item.currency, t.currency.c_str());
    const std::string date = trimmed(v.tran_date);
    fieldtext::copy(item.item_date, date.c_str());
    fieldtext::copy(item.due_date, date.c_str());
    fieldtext::copy(item.transaction_day, fieldtext::printed("%8d", datchk(date.c_str())).c_str());
    fieldtext::copy(item.analysis_1, trimmed(v.analysis_1).c_str());
    fieldtext::copy(item.analysis_2, trimmed(v.analysis_2).c_str());
    fieldtext::copy(item.analysis_3, trimmed(v.analysis_3).c_str());
    fieldtext::copy(item.transaction_group, run.group.c_str());
    fieldtext::copy(item.effective_date, trimmed(v.effective_date).c_str());
    fieldtext::copy(item.control, trimmed(t.customer.control_code).c_str());
    fieldtext::copy(item.origin_period, trimmed(v.period).c_str());
    fieldtext::copy(item.origin_year, trimmed(v.year).c_str());
    const std::string control = t.posting_account.empty() ? trimmed(t.own.control_account) : t.posting_account;
    fieldtext::copy(item.control_account, control.c_str());
    fieldtext::copy(item.status, "C");
    // Under VAT protocols the transaction's own items carry no pending VAT.
    if (IsDa0370Installed()) fieldtext::copy(x.vat_type, "N");
    fieldtext::copy(x.document_number, t.document.c_str());
}

bool write_item(Run &run, SlitemRec &item, SlitemX &x)
{
    for (int group : kItemWriteGroups) SelectExtensions(TABLE_SLITEM, group);
    if (x.advance_flag[0] != '\0') SelectExtensions(TABLE_SLITEM, kItemAdvanceGroup);
    if (x.document_number[0] != '\0') SelectExtensions(TABLE_SLITEM, kItemDocumentGroup);
    if (x.mc_extension[0] == 'Y') SelectExtensions(TABLE_SLITEM, kItemCurrencyGroup);
    if (!FileWriteX(TABLE_SLITEM, kSlot, -1, &item, &x, 1, sizeof item, sizeof x)) {
        Fail(run, "cash_item_not_written", trimmed(item.account, sizeof item.account),
             trimmed(item.item_ref, sizeof item.item_ref));
        return false;
    }
    return true;
}

// The exchange-difference item carries the transaction's rounding as well,
// so that it says what the exchange-difference account took; the run's
// exchange total then leaves the rounding out. None when both come to
// nothing.
bool write_exchange_item(Run &run, Transaction &t, double rounding)
{
    const double value = voskround(-run.sign * t.exchange + rounding, run.s.home_decimals);
    t.exchange -= run.sign * rounding;
    if (value == 0) return true;
    SlitemRec item;
    SlitemX x;
    base_item(run, t, "EXD", side_reference(t.reference, "/E"), item, x);
    item.base_value = value;
    return write_item(run, item, x);
}

const char *document_type(const Run &run) { return run.refund ? "REF" : "CSH"; }
const char *document_code(const Run &run) { return run.refund ? "151" : "141"; }

// The transaction's ledger document header, numbered in the run's
// transaction so that a run rolled back gives its number back.
bool cash_document(Run &run, Transaction &t)
{
    NldochRec header{};
    char number[16] = "";
    if (SlCashDocumentHeader(&header, "YES", number, run.refund ? "R" : "", &t.pages[0].rec, &t.pages[0].ext,
                             run.cb_bank.c_str()) != 1) {
        Fail(run, "cash_document_not_written", t.account, t.reference);
        return false;
    }
    t.document = trimmed(number);
    return true;
}

bool advance_batch(const Run &run)
{
    return !run.refund && run.kind.rfind('A', 0) == 0 && IsDa0688Installed();
}

// A receipt of an advance batch: its item is marked an advance, its value
// joins the customer's advance balance and the advance row records it. A
// failure fails the run, so the balance and the row are kept only with the
// item.
bool record_advance(Run &run, const Transaction &t, SlitemRec &item, SlitemX &x)
{
    fieldtext::copy(x.advance_flag, "A");
    if (!SlCustomerAdjustAdvance(&item, item.base_value, 1)) {
        Fail(run, "posting_error1", t.account, t.reference);
        return false;
    }
    if (!SlAdvanceWrite(&item, item.base_value)) {
        {
            KeepStatus keep;
            SlCustomerAdjustAdvance(&item, item.base_value, 0);
        }
        Fail(run, "posting_error2", t.account, t.reference);
        return false;
    }
    return true;
}

PrepayKeys prepay_keys(const Run &run, const Transaction &t)
{
    const SlCashPostView v = t.pages[0].view();
    const bool batch = run.s.detail == Detail::Batch;
    PrepayKeys k;
    k.year = trimmed(v.year);
    k.period = trimmed(v.period);
    k.date = batch ? "" : trimmed(v.effective_date);
    k.reference = batch ? fieldtext::printed("%-6.6s", run.batch.c_str()) : t.reference;
    k.customer = batch ? "" : t.account;
    k.analysis[0] = trimmed(v.analysis_1);
    k.analysis[1] = trimmed(v.analysis_2);
    k.analysis[2] = trimmed(v.analysis_3);
    if (run.documents) {
        k.document = t.document;
        k.document_line = kDocumentLine;
        k.document_type = document_type(run);
        k.document_code = document_code(run);
    }
    return k;
}

// One allocated item reduced by its slot; closed when nothing is left, its
// invoice extension row then erased. A prepaid item's VAT is reversed as far
// as the slot matched it.
// A prepayment row that has no protocol number waits for the operator's
// word: the attempt rolls back, is asked outside its transaction, and runs
// again (not counted) with the answer.
bool protocol_question_waiting(Run &run)
{
    if (!PrepaymentProtocolQuestionWaiting()) return false;
    run.failed = run.retry = true;
    return true;
}

// A bill ("COP") of positive value that the slot settles closes with its
// letter, and two lines move its value from its control account to the
// letters' "CA" account.
bool close_settled_bill(Run &run, Transaction &t, const Page &page, SlitemRec &item, const std::string &owner,
                        const std::string &ref)
{
    if (trimmed(item.doc_type) != "COP" || item.base_value <= 0 || item.status[0] != 'C') return true;
    char ca[CONTROL_ACCOUNT_SIZE + 1] = "";
    {
        KeepStatus keep;
        ControlAccountByCode('R', trimmed(t.customer.control_code).c_str(), trimmed(page.view().control_code).c_str(),
                             trimmed(item.currency, sizeof item.currency - 1).c_str(), "CA", ca);
    }
    fieldtext::copy(item.cop_status, "C");
    const std::string control = trimmed(item.control_account);
    if (!SlCashSetLetterState(&item, "C", control.c_str(), trimmed(ca).c_str(), run.group.c_str())) {
        Fail(run, "letter_not_written", owner, ref);
        return false;
    }
    const double rate = item.base_value != 0 ? item.doc_value / item.base_value : 1;
    add_entry(run, t, '2', control, t.reference, item.base_value, item.doc_value, rate);
    add_entry(run, t, '2', trimmed(ca), t.reference, -item.base_value, -item.doc_value, rate);
    return true;
}

// With payment details (DA0417) the slot is spread over the item's letter
// instalments, a refund's as its size.
bool spread_over_letters(Run &run, const std::string &owner, const std::string &ref, double amount,
                         const SlitemRec &item, int decimals)
{
    if (!IsDa0417Installed()) return true;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item_key(owner, ref).c_str());
    if (!posting_up::CmItemHasLetters(key, "R")) return true;
    const double spread = run.refund ? std::fabs(amount) : amount;
    const std::string currency = trimmed(item.currency, sizeof item.currency - 1);
    if (!posting_up::CmAllocateItemLetters(key, spread, decimals, "RJ", spread, currency.c_str(), 0) && *Geterrcode() < 0) {
        Fail(run, "letter_not_written", owner, ref);
        return false;
    }
    return true;
}

static_assert(offsetof(SlCashdRec, discount_29) - offsetof(SlCashdRec, discount_0) == 29 * sizeof(double),
              "clawback slots lie one after another");

// The clawback amount a page's slot settles: the page's detail row (keyed
// by the page's own key) holds one per slot; no row, none.
double slot_clawback(const Page &page, int slot)
{
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    const SlCashPostView v = page.view();
    const std::string key = std::string(v.batch_key, kTransactionKey) + fieldtext::printed("%-4.4s", v.page);
    SlCashdRecKey1(k, key.c_str());
    SlCashdRec row{};
    if (!FileReadRow(TABLE_SLCASHD, kSlot, 'D', 1, k, 0, row)) return 0;
    return typedrow::amount_at(row, offsetof(SlCashdRec, discount_0) + (slot - 1) * sizeof(double));
}

// A slot whose page marks it ("Y", any case) takes its clawback amount off
// the item's clawback amount and off each of its three analysis amounts;
// what is not larger than the amount becomes 0.
bool reduce_clawback(Run &run, const Transaction &t, const Page &page, int slot, const std::string &owner,
                     const std::string &ref)
{
    const SlCashPostView v = page.view();
    if (std::toupper(static_cast<unsigned char>(v.slot_flags[2 * (slot - 1)])) != 'Y') return true;
    const double claw = voskround(slot_clawback(page, slot), t.decimals);
    char k[FILE_KEY_LEN + 1];
    SlitemextRecKey1(k, item_key(owner, ref).c_str());
    SlitemextRec extra{};
    if (!FileReadRow(TABLE_SLITEMEXT, kSlot, 'D', 1, k, 1, extra)) {
        if (*Geterrcode() == MISSING) return true;
        Fail(run, "clawback_not_written", owner, ref);
        return false;
    }
    // Packed: each amount is copied out and back at its offset.
    for (size_t at : {offsetof(SlitemextRec, clawback_amount), offsetof(SlitemextRec, clawback_analysis_1),
                      offsetof(SlitemextRec, clawback_analysis_2), offsetof(SlitemextRec, clawback_analysis_3)}) {
        const double a = typedrow::amount_at(extra, at);
        typedrow::set_amount_at(extra, at, a > claw ? voskround(a - claw, t.decimals) : 0.0);
    }
    if (!FileRewriteRow(TABLE_SLITEMEXT, kSlot, extra)) {
        Fail(run, "clawback_not_written", owner, ref);
        return false;
    }
    return true;
}

// The clawback VAT a slot settles, by the invoice's VAT codes: its shares
// join the run's payment list (posted at the end) and the VAT register
// takes a payment line per code.
bool analyse_clawback_vat(Run &run, const Transaction &t, const std::string &owner, const std::string &ref,
                          double amount, const SlitemRec &item)
{
    const SlCashPostView first = t.pages[0].view();
    const std::string period = trimmed(first.period), year = trimmed(first.year), date = trimmed(first.tran_date);
    const std::string posting = run.s.detail == Detail::Allocation ? ref
                                : run.s.detail == Detail::Item     ? t.reference
                                                                   : fieldtext::printed("%-6.6s", run.batch.c_str());
    const std::string second = trimmed(first.second_ref);
    const std::string a1 = trimmed(first.analysis_1), a2 = trimmed(first.analysis_2), a3 = trimmed(first.analysis_3);
    VatPosting p{};
    p.default_account = run.s.clawback_account.c_str();
    p.exchange_rate = t.rate;
    p.amount = amount;
    p.reference = ref.c_str();
    p.decimals = t.decimals;
    p.base_decimals = run.s.home_decimals;
    p.customer = owner.c_str();
    p.ledger = "SL";
    p.period = period.c_str();
    p.year = year.c_str();
    p.protocol_date = date.c_str();
    p.posting_ref = posting.c_str();
    p.currency = t.currency.c_str();
    p.tran_date = date.c_str();
    p.batch = run.batch.c_str();
    p.trans_item = t.reference.c_str();
    p.second_ref = second.c_str();
    p.document_amount = item.doc_value;
    p.line_kind = "";
    p.codes = {{a1.c_str(), a2.c_str(), a3.c_str(), "", ""}};
    // The settlement-discount VAT is kept under the customer and reference
    // the transaction's discount lines are posted under.
    const std::string discount_customer = run.s.detail == Detail::Batch ? "" : t.account;
    p.discount_customer = discount_customer.c_str();
    p.discount_document = posting.c_str();
    if (VatAnalysePosting(&p, &run.vat_payments, &run.vat_codes)) return true;
    Fail(run, "clawback_vat_not_analysed", owner, ref);
    return false;
}

bool update_item(Run &run, Transaction &t, const Page &page, int slot, const std::string &owner,
                 const SlCashSlot &s)
{
    const std::string ref = trimmed(s.item_ref, sizeof s.item_ref);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item_key(owner, ref).c_str());
    SlitemRec item;
    SlitemX x;
    SelectExtensions(TABLE_SLITEM, -1);
    if (!FileReadX(TABLE_SLITEM, kSlot, -1, 'D', 1, key, 1, &item, &x, 0, sizeof item, sizeof x)) {
        PrintLine("system_error", "error_message1", fmsg("cash_post_aborted", 0));
        Fail(run, "slitem_locked", key);
        return false;
    }
    const SlitemRec before = item;
    const SlitemX before_ext = x;
    const int hd = run.s.home_decimals;
    const double amount = run.sign * voskround(s.amount, t.decimals);
    if (run.s.clawback && (!reduce_clawback(run, t, page, slot, owner, ref) ||
                           !analyse_clawback_vat(run, t, owner, ref, amount, item)))
        return false;
    const bool euro = in_euro(t, x);
    if (euro) {
        const EuroSlot e = euro_slot(run, t, page, slot, s, item, x);
        const double home_before = item.value;
        x.trn_uamount = e.left;
        item.value = voskround(item.value - e.control, hd);
        const int item_decimals = currency_decimals(run, trimmed(item.currency, sizeof item.currency));
        item.outstanding =
            voskround(home_before != 0 ? item.outstanding * item.value / home_before : 0.0, item_decimals);
    } else if (t.foreign) {
        const double before = item.outstanding;
        item.outstanding = voskround(item.outstanding - amount, t.decimals);
        item.value = voskround(before != 0 ? item.value * item.outstanding / before : 0.0, hd);
    } else {
        item.value = voskround(item.value - amount, hd);
        item.outstanding = item.value;
    }
    const bool closed = euro ? voskround(x.trn_uamount, t.euro_decimals) == 0
                             : voskround(t.foreign ? +item.outstanding : +item.value, t.foreign ? t.decimals : hd) == 0;
    if (closed) item.value = item.outstanding = x.trn_uamount = 0;
    fieldtext::copy(item.status, closed ? "C" : "O");
    if (closed && IsDa0167Installed()) fieldtext::copy(x.date_closed, run.batch_date.c_str());
    if (run.s.letters && (!close_settled_bill(run, t, page, item, owner, ref) ||
                          !spread_over_letters(run, owner, ref, run.sign * amount, item, t.decimals)))
        return false;
    if (closed) {
        char k[FILE_KEY_LEN + 1];
        SlinvxRecKey1(k, key);
        SlinvxRec cross;
        if (FileReadRow(TABLE_SLINVX, kSlot, 'D', 1, k, 1, cross)) {
            if (!FileErase(TABLE_SLINVX, kSlot)) {
                Fail(run, "invoice_cross_not_erased", owner, ref);
                return false;
            }
        } else if (*Geterrcode() != MISSING) {
            Fail(run, "invoice_cross_not_erased", owner, ref);
            return false;
        }
    }
    SelectExtensions(TABLE_SLITEM, kItemClosingGroup);
    if (euro) SelectExtensions(TABLE_SLITEM, kItemCurrencyGroup);
    if (!FileRewriteX(TABLE_SLITEM, kSlot, -1, &item, &x, nullptr, sizeof item, sizeof x)) {
        Fail(run, "allocated_item_not_written", owner, ref);
        return false;
    }
    if (run.prepayments_on) {
        const PrepayKeys keys = prepay_keys(run, t);
        const SlCashPrepayKeys k = keys.keys();
        if (PrepaymentReversals(&run.totals, &page.rec, &before, &before_ext, &item, &x, &k, hd) < 0) {
            if (!protocol_question_waiting(run)) Fail(run, "prepayment_not_reversed", owner, ref);
            return false;
        }
    }
    return true;
}

// Under EMU the totals keep the conversion current when an entry is added:
// the entry's own rate from its currency to the base currency, which its
// nominal line's euro line then carries.
void prepare_entry_rates(const Entry &e, const std::string &date)
{
    KeepStatus keep;
    const std::string base = trimmed(BaseCurrency());
    const std::string currency = e.currency.empty() ? base : e.currency;
    const bool same = currency == base || e.rate == 0;
    CurrPrepareWithRates(base.c_str(), currency.c_str(), same ? 1.0 : e.rate, same ? "*" : "/", 0.0, "",
                         date.c_str(), "", 0, 0);
}

bool write_cash_book_line(Run &run, const Transaction &t)
{
    if (!run.s.cb_post || !run.cb_file) return true;
    const SlCashPostView v = t.pages[0].view();
    const std::string year = trimmed(v.year), period = trimmed(v.period), date = trimmed(v.effective_date);
    const std::string reference = t.reference;
    SlCashCbCall call{};
    call.row = &t.pages[0].rec;
    call.bank_key = run.cb_bank.c_str();
    call.year = year.c_str();
    call.period = period.c_str();
    call.batch = run.batch.c_str();
    call.date = date.c_str();
    call.group = run.group.c_str();
    call.reference = reference.c_str();
    call.account = t.account.c_str();
    call.kind = run.refund ? "R" : "";
    call.decimals = run.s.home_decimals;
    call.ext = &t.pages[0].ext;
    call.document = t.document.c_str();
    call.euro = run.s.dual;
    // Under EMU the line's home amount is converted at the transaction's
    // rate.
    CurrConversion conversion{};
    if (run.s.emu) {
        prepare_entry_rates(Entry{'1', "", "", t.currency, 0, 0, t.rate}, date);
        conversion = *CurrSharedConversion();
        call.conversion = &conversion;
    }
    if (!SlCashWriteCbLine(&call, run.cb_file)) {
        Fail(run, "cb_file_not_written", run.cb_name, t.reference);
        return false;
    }
    return true;
}

// The pending VAT each slot pays moves into the normal register, before
// anything else of the transaction is written. A movement the register
// refuses (no protocol number, a VAT code of another ledger, no pending
// account) spoils the attempt's transaction: the run rolls back and is run
// again with that transaction refused before anything of it is written.
enum class VatStep { Done, Refused, Failed };
VatStep vat_register_lines(Run &run, Transaction &t)
{
    if (!run.protocols_on) return VatStep::Done;
    const auto refused = run.vat_refused.find(t.key);
    if (refused != run.vat_refused.end()) {
        int failure = 0;
        SlCashVatProtocolError(refused->second.second, &run.errors, &failure, t.account.c_str(),
                               t.reference.c_str(), refused->second.first.c_str());
        if (refused->second.second != VAT_MOVE_NO_NUMBER) ++run.errors;
        return VatStep::Refused;
    }
    const std::string reference = run.s.detail == Detail::Batch ? fieldtext::printed("%-6.6s", run.batch.c_str())
                                                                : t.reference;
    const std::string account_code = run.s.detail == Detail::Batch ? "" : t.account;
    for (const Page &page : t.pages) {
        const SlCashPostView v = page.view();
        for (int slot = 1; slot <= SLCASH_SLOTS; ++slot) {
            const SlCashSlot sl = slot_of(v, slot);
            if (fieldtext::blank(sl.item_ref, sizeof sl.item_ref)) continue;
            const std::string ref = trimmed(sl.item_ref, sizeof sl.item_ref);
            const std::string owner = slot_owner(run, t, page, slot);
            SlitemRec item;
            SlitemX x;
            if (!read_slot_item(owner, ref, item, x)) {
                Fail(run, "slitem_locked", item_key(owner, ref));
                return VatStep::Failed;
            }
            if (x.vat_type[0] != 'P') continue;
            SlCashVatSlot call{};
            call.row = &t.pages[0].rec;
            call.item = &item;
            call.item_ext = &x;
            call.document = ref.c_str();
            call.amount = voskround(sl.amount, t.decimals);
            call.refund = run.refund;
            call.base_decimals = run.s.home_decimals;
            call.tran_decimals = t.decimals;
            call.posting_reference = reference.c_str();
            call.account_code = account_code.c_str();
            int status = 0, failure = 0, errors = 0;
            SlCashVatRegisterLines(&call, &run.vat, &status, &errors, &failure, &run.vat_transfers);
            if (status == -1) {
                Fail(run, "vat_register_held", owner, ref);
                return VatStep::Failed;
            }
            if (status != VAT_MOVE_DONE) {
                run.vat_refused[t.key] = {ref, status};
                run.vat_new_refusal = true;
                Fail(run, "vat_protocol_refused", t.account, t.reference);
                run.retry = true;
                return VatStep::Failed;
            }
        }
    }
    return VatStep::Done;
}

// ---- the cheques of a refund batch ----

// The digit layouts spell a whole part of 7 digits (9 on the P form): a
// larger refund would print another amount, so it is refused before
// anything of it is written.
bool cheque_fits(Run &run, const Transaction &t)
{
    if (run.words) return true;
    const SlCashPostView first = t.pages[0].view();
    std::string amount = fieldtext::printed("%20.*f", t.decimals, first.amount);
    amount.erase(0, amount.find_first_not_of(' '));
    char whole[32], fraction[32];
    SplitAmountText(amount.c_str(), whole, sizeof whole, fraction, sizeof fraction);
    char words[CHEQUE_DIGITS_P][CHEQUE_WORD_SIZE];
    if (ChequeDigitWords(whole, run.method == "P", run.digit_words, words)) return true;
    ++run.errors;
    run.notes.push_back(fmsg("refund_too_wide", t.account.c_str(), t.reference.c_str(), amount.c_str(), 0));
    return false;
}

// The refund's cheque number, taken in the register under its unique key:
// another process taking numbers at the same time passes over it.
bool take_cheque(Run &run, const Transaction &t)
{
    double number = run.next_cheque;
    if (!CbTakeChequeNumber(&number, run.register_bank.c_str(), run.method.c_str(), &run.allow_all,
                            &run.skip_all)) {
        Fail(run, "cheque_not_taken", FormatChequeNumber(number, run.method.c_str()), t.reference);
        return false;
    }
    Run::Cheque c;
    c.pages = t.pages;
    c.number = FormatChequeNumber(number, run.method.c_str());
    c.account = t.account;
    c.decimals = t.decimals;
    run.last_cheque = c.number;
    run.to_print.push_back(std::move(c));
    run.next_cheque = number + 1;
    return true;
}

// The nominal account of a withholding-tax code; blank when the code is
// not on file.
std::string withholding_account(const std::string &code)
{
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    CewtaxRecKey1(k, code.c_str());
    CewtaxRec row{};
    if (!FileReadRow(TABLE_CEWTAX, 1, 'D', 1, k, 0, row)) return "";
    return trimmed(row.nl_account);
}

// The tax the row's withholding lines withheld (DA0460), and their
// difference (DA0525). A line whose code has no nominal account to take
// the tax, while the run posts to the nominal ledger, refuses the
// transaction before anything of it is written.
bool read_withheld(Run &run, Transaction &t)
{
    const SlcashX &x = t.pages[0].ext;
    if (run.s.withholding_differences)
        for (size_t i = 0; i < sizeof x.wtax_exch / sizeof x.wtax_exch[0]; ++i)   // packed: by index
            t.withheld_difference += x.wtax_exch[i];
    t.withheld_difference = voskround(t.withheld_difference, run.s.home_decimals);
    if (!run.s.withholding) return true;
    for (int line = 0; line < 3; ++line) {
        const double amount = voskround(x.wtax_amount[line], t.decimals);
        if (!(amount > 0)) continue;
        const std::string code = trimmed(x.wtax_code + 4 * line, 3);
        const std::string account = withholding_account(code);
        if (run.s.nl_post && account.empty()) {
            run.notes.push_back(fmsg("withholding_code_missing", t.account.c_str(), t.reference.c_str(),
                                     code.c_str(), 0));
            return refuse(run, "controls_missing", "customer_number", t.account, "cash_item", t.reference);
        }
        t.withheld.push_back({code, account, amount});
        t.withheld_total += amount;
    }
    t.withheld_total = voskround(t.withheld_total, t.decimals);
    return true;
}

// The withholding items of a transaction: "/W" the tax withheld (its
// documents numbered), "/F" the tax difference; closed, as the discount.
bool write_withholding_items(Run &run, Transaction &t)
{
    const int s = run.sign;
    SlitemRec item;
    SlitemX x;
    if (t.withheld_total > 0) {
        base_item(run, t, "WHT", side_reference(t.reference, "/W"), item, x);
        item.base_value = -s * voskround(t.withheld_total / t.rate, run.s.home_decimals);
        item.doc_value = -s * t.withheld_total;
        if (!write_item(run, item, x)) return false;
        const int numbered = CeNextWtaxNumbers(&t.pages[0].rec, &t.pages[0].ext, nullptr, nullptr, "AR");
        if (numbered < 0) {
            Fail(run, "withholding_not_numbered", t.account, t.reference);
            if (numbered == LOCKED) run.retry = true;
            return false;
        }
    }
    if (t.withheld_difference != 0) {
        base_item(run, t, "WSD", side_reference(t.reference, "/F"), item, x);
        item.base_value = -s * t.withheld_difference;
        item.doc_value = -s * t.withheld_difference;
        if (!write_item(run, item, x)) return false;
    }
    return true;
}

// The nominal side of the tax withheld: each line's tax moves from the
// debtors control account to its code's account; a difference above 0.001
// (either way) from the control account, in the nominal base currency, to
// SLNLWEXD.
void withholding_entries(Run &run, Transaction &t, const std::string &reference)
{
    const int s = run.sign, hd = run.s.home_decimals;
    const std::string control = trimmed(t.own.control_account);
    for (const Transaction::Withheld &w : t.withheld) {
        const double home = voskround(w.amount / t.rate, hd);
        add_entry(run, t, '2', control, reference, s * home, s * w.amount, t.rate);
        add_entry(run, t, '6', w.account, reference, -s * home, -s * w.amount, t.rate);
    }
    if (std::fabs(t.withheld_difference) > 0.001) {
        const double d = t.withheld_difference;
        t.entries.push_back(Entry{'2', control, reference, "", s * d, s * d, 1});
        t.entries.push_back(Entry{'7', run.s.difference_account, reference, "", -s * d, -s * d, 1});
    }
}

void post_transaction(Run &run, Transaction &t)
{
    const int hd = run.s.home_decimals;
    const int s = run.sign;
    const SlCashPostView first = t.pages[0].view();
    if (run.cheques && !cheque_fits(run, t)) return;
    if (vat_register_lines(run, t) != VatStep::Done) return;
    if (run.documents && !cash_document(run, t)) return;
    const double amount = voskround(first.amount, t.decimals);
    const double discount = voskround(first.discount, t.decimals);
    const double unallocated = voskround(first.unallocated, t.decimals);
    const double amount_home = voskround(amount / t.rate, hd);
    const double discount_home = voskround(discount / t.rate, hd);

    // The transaction's own items.
    SlitemRec item;
    SlitemX x;
    const char *type = run.refund ? "REF" : (run.kind == "D" ? "RET" : "CSH");
    base_item(run, t, type, t.reference, item, x);
    item.base_value = -s * amount_home;
    item.doc_value = -s * amount;
    if (unallocated != 0) {
        item.outstanding = -s * unallocated;
        item.value = -s * voskround(unallocated / t.rate, hd);
        fieldtext::copy(item.status, "O");
    } else if (IsDa0167Installed()) {
        fieldtext::copy(x.date_closed, run.batch_date.c_str());
    }
    if (t.dual) euro_cash_item(run, t, x);
    // A receipt left open that names a VAT code is a prepayment: its VAT is
    // due now, recorded beside the cash item under the customer's register.
    const bool prepaid = run.prepayments_on && unallocated != 0 && !fieldtext::blank(t.pages[0].ext.vat_code);
    if (prepaid) SlCashPrepaymentRegister(t.account.c_str(), x.vat_register);
    if (advance_batch(run) && !record_advance(run, t, item, x)) return;
    if (!write_item(run, item, x)) return;
    if (prepaid) {
        SlitempreRec row{};
        Seterrcode(NOERROR);
        if (SlPrepaymentWrite(&row, &item, &x, &t.pages[0].rec, &t.pages[0].ext, 0)) {
            const PrepayKeys keys = prepay_keys(run, t);
            const SlCashPrepayKeys k = keys.keys();
            PrepaymentPostings(&run.totals, &item, &row, t.currency.c_str(), t.rate, &k);
        } else if (protocol_question_waiting(run)) {
            return;
        } else if (*Geterrcode() == LOCKED || *Geterrcode() == REFUSED || *Geterrcode() == DUPLICATE ||
                   *Geterrcode() == ERROR) {
            Fail(run, "prepayment_not_written", t.account, t.reference);
            return;
        } else {
            // Without a protocol number the operator chose to post the
            // receipt without its prepayment.
            run.notes.push_back(fmsg("prepayment_skipped", t.account.c_str(), t.reference.c_str(), 0));
        }
    }
    if (discount != 0) {
        base_item(run, t, "DSC", side_reference(t.reference, "/D"), item, x);
        item.base_value = -s * discount_home;
        item.doc_value = -s * discount;
        if (!write_item(run, item, x)) return;
    }
    if (!write_withholding_items(run, t)) return;
    const std::string first_key = PageKey(t.key, 1);
    if (!SlXrefWriteAllocations(batch_handle(run), first_key.c_str(), FileHandle(TABLE_SLITEM, kSlot))) {
        Fail(run, "cash_xref_not_written", t.account, t.reference);
        return;
    }

    // What the slots did not take: the rest of the cash, the discount.
    const std::string reference = transaction_reference(run, t);
    const std::string control = trimmed(t.own.control_account);
    const double rest = voskround(amount - t.allocated_tran, t.decimals);
    if (rest != 0) {
        const double rest_raw = rest / t.rate, rest_home = voskround(rest_raw, hd);
        t.bank_rounding += rest_raw - rest_home;
        add_entry(run, t, '2', control, reference, s * rest_home, s * rest, t.rate);
        add_entry(run, t, '1', run.bank_account, reference, -s * rest_home, -s * rest, t.rate);
    }
    withholding_entries(run, t, reference);
    if (t.discount_left != 0) {
        const double left_home = voskround(t.discount_left / t.rate, hd);
        add_entry(run, t, '2', control, reference, s * left_home, s * t.discount_left, t.rate);
        add_entry(run, t, '4', trimmed(t.own.asd_account), reference, -s * left_home, -s * t.discount_left,
                  t.rate);
    }
    // The rounding of the bank and discount amounts goes to the exchange
    // difference, so that the transaction's lines always add up to zero.
    const double bank_rounding = voskround(t.bank_rounding, hd), discount_rounding = voskround(t.discount_rounding, hd);
    if (bank_rounding != 0) add_entry(run, t, '1', run.bank_account, reference, -s * bank_rounding, 0, 1);
    if (discount_rounding != 0)
        add_entry(run, t, '4', trimmed(t.own.asd_account), reference, -s * discount_rounding, 0, 1);
    const double rounding = voskround(bank_rounding + discount_rounding, hd);
    if (rounding != 0) add_entry(run, t, '3', t.exchange_account, reference, s * rounding, 0, 1);
    if (!write_exchange_item(run, t, rounding)) return;

    // Every allocated item, then every page marked posted.
    int n = 0;
    for (Page &page : t.pages) {
        ++n;
        SlCashPostView v = page.view();
        for (int slot = 1; slot <= SLCASH_SLOTS; ++slot) {
            const SlCashSlot sl = slot_of(v, slot);
            if (fieldtext::blank(sl.item_ref, sizeof sl.item_ref)) continue;
            if (!update_item(run, t, page, slot, slot_owner(run, t, page, slot), sl)) return;
        }
        // The later pages were read without their lock: each is held now,
        // before it is rewritten (another process holding it fails the run,
        // which is then tried again).
        if (n > 1 && !slrun::HoldPage(batch_handle(run), t.key, n, run.refund)) {
            Fail(run, "cash_row_not_written", t.key, fieldtext::printed("/%03d", n));
            return;
        }
        fieldtext::copy(v.bank_code, run.bank.c_str());
        fieldtext::copy(v.posted, "Y");
        fieldtext::copy(v.control_used, trimmed(t.own.control_account).c_str());
        page.set(v);
        if (SlcashSqlRewrite(batch_handle(run), &page.rec, &page.ext, run.refund) < 0 || *Geterrcode() < 0) {
            Fail(run, "cash_row_not_written", t.key, fieldtext::printed("/%03d", n));
            return;
        }
    }
    if (!write_cash_book_line(run, t)) return;
    for (const SlTransferRow &row : t.transfers) {
        if (AWriteRow(run.transfers, row) < 0) {
            Fail(run, "transfers_not_written", t.account, t.reference);
            return;
        }
    }

    if (run.cheques && !take_cheque(run, t)) return;
    if (run.vote_list >= 0) {
        VlAllocRow row{};
        fieldtext::fill(row.cash_key, t.key.c_str());
        if (AWriteRow(run.vote_list, row) < 0) {
            Fail(run, "vote_list_not_written", t.account, t.reference);
            return;
        }
        run.vote_period = trimmed(first.period);
    }

    // Accepted whole: its effects join the run's totals.
    for (const Entry &e : t.entries) {
        const std::string customer = run.s.detail == Detail::Batch ? "" : t.account;
        const std::string year = trimmed(first.year), period = trimmed(first.period),
                          date = run.s.detail == Detail::Batch ? "" : trimmed(first.effective_date);
        const bool linked = run.documents;
        const SumCurrTexts texts = {year.c_str(), period.c_str(), customer.c_str(), "", "",
                                    {first.analysis_1, first.analysis_2, first.analysis_3},
                                    linked ? t.document.c_str() : "", linked ? kDocumentLine : "",
                                    linked ? document_type(run) : "", linked ? document_code(run) : "", ""};
        const std::string line_type(1, e.type);
        const std::string ref = e.reference.empty() ? fieldtext::printed("%-6.6s", run.batch.c_str()) : e.reference;
        if (run.s.emu) prepare_entry_rates(e, trimmed(first.tran_date));
        SumCurrAdd(&run.totals, line_type.c_str(), e.currency.c_str(), voskround(e.home, hd), e.tran, e.rate, "/",
                   date.c_str(), e.account.c_str(), ref.c_str(), &texts, date.c_str());
    }
    run.cash += amount_home;
    run.discount += discount_home;
    run.exchange += t.exchange;
    run.currency_cash += amount;
    run.withheld += voskround(t.withheld_total / t.rate, hd);
    run.withheld_differences += t.withheld_difference;
    ++run.posted;
    slrun::TestKillPoint(kKillVariable, std::to_string(run.posted));
}

// The pages of a transaction from "/001": the first read with its lock
// (held while it is posted), the rest without. false when the first is held
// by another process.
bool read_pages(const Run &run, Transaction &t)
{
    t.pages.clear();
    for (int n = 1; n <= kMaxPages; ++n) {
        char k[FILE_KEY_LEN + 1];
        fieldtext::copy(k, PageKey(t.key, n).c_str());
        Page p;
        SlcashSqlReadEqual(batch_handle(run), k, n == 1 ? 1 : 0, &p.rec, &p.ext, run.refund);
        if (*Geterrcode() < 0) {
            if (n == 1 && *Geterrcode() == LOCKED) return false;
            break;
        }
        t.pages.push_back(p);
    }
    return true;
}

void transaction(Run &run, const SlcashRec &row)
{
    Transaction t;
    t.key = std::string(row.batch_key, kTransactionKey);
    SlCashBatchKeyParts parts{};
    SlCashBatchKeySplit(t.key.c_str(), &parts);
    t.account = trimmed(parts.part2);
    t.reference = trimmed(parts.part3);
    if (!read_pages(run, t) || t.pages.empty()) return;
    const SlCashPostView first = t.pages[0].view();
    if (std::toupper(static_cast<unsigned char>(first.posted[0])) != 'N') return;
    if (!slrun::ReadCustomer(t.account, t.customer)) return;
    ++run.read;
    // Every item the transaction would write is looked for first: a
    // duplicate found half way would leave the items before it behind.
    std::vector<std::string> keys = {item_key(t.account, t.reference), side_key(t.account, t.reference, "/D"),
                                     side_key(t.account, t.reference, "/E")};
    if (run.s.withholding) keys.push_back(side_key(t.account, t.reference, "/W"));
    if (run.s.withholding_differences) keys.push_back(side_key(t.account, t.reference, "/F"));
    for (const std::string &key : keys) {
        if (item_exists(key)) {
            refuse(run, "duplicate", "customer_duplicate", t.account, "invoice_duplicate", t.reference);
            return;
        }
    }
    t.currency = trimmed(first.currency);
    t.foreign = !t.currency.empty();
    t.decimals = currency_decimals(run, t.currency);
    t.rate = voskround(first.exchange_rate, 9) == 0 ? 1.0 : first.exchange_rate;
    if (run.s.dual) {
        const SlcashX &x = t.pages[0].ext;
        t.dual = true;
        t.euro_currency = currency_or_base(x.trn_currency, sizeof x.trn_currency);
        t.euro_decimals = currency_decimals(run, trimmed(x.trn_currency, sizeof x.trn_currency));
    }
    if (run.s.nl_post) {
        if (!control_row(run, trimmed(t.customer.control_code), trimmed(first.control_code), t.currency, t.own)) {
            refuse(run, "controls_missing", "customer_number", t.account, "cash_item", t.reference);
            return;
        }
        // A discount with nowhere to go is refused here, not left for the
        // nominal posting to fail the whole batch over.
        if (voskround(first.discount, t.decimals) != 0 && fieldtext::blank(t.own.asd_account)) {
            refuse(run, "controls_missing", "customer_number", t.account, "cash_item", t.reference);
            return;
        }
        t.exchange_account = trimmed(t.own.exch_diff_account);
        if (t.exchange_account.empty()) t.exchange_account = trimmed(t.own.control_account);
    }
    if (!read_withheld(run, t)) return;
    if (!validate(run, t)) return;
    if (!allocate(run, t)) return;
    post_transaction(run, t);
}

// ---- the nominal transfer ----

// The ledger document a nominal line is linked to (blank fields: none).
struct DocumentLink {
    std::string document, line, type, code;
};

// The euro amount of an exchange-difference line: 0 when the nominal base
// currency is not the base currency or the amount cannot be converted.
double exchange_second_amount(const Run &run, const Entry &e, double currency_amount, const std::string &year,
                              const std::string &period, const std::string &date)
{
    KeepStatus keep;
    if (trimmed(NlBaseCurrency()) != trimmed(BaseCurrency())) return 0;
    double out = 0;
    char code_currency[4] = "";
    if (NlConvertPostingAmount(&out, currency_amount, e.home, e.currency.c_str(), e.account.c_str(), year.c_str(),
                               run.s.currency_type.c_str(), period.c_str(),
                               (date.empty() ? run.batch_date : date).c_str(), code_currency) != 0)
        return 0;
    return out;
}

void nlupd(Run &run, const Entry &e, const std::string &year, const std::string &period_in, const std::string &date,
           const std::string &customer, const char analysis[3][11], const std::string &vat_code,
           const DocumentLink &link = {})
{
    const std::string period = period_in.empty() ? run.s.sl_period : period_in;
    const std::string y = year.empty() ? "  " : year;
    int index = 0, kind = 0;
    // A header refused for a value too wide is left empty: no file begins
    // without its header.
    if (run.header_current.empty() || run.header_other.empty() ||
        PostingFileSetOpen(&run.files, run.s.nl_year.c_str(), y.c_str(), period.c_str(), run.header_current.c_str(),
                           run.header_other.c_str(), run.base_name.c_str(), &index, &kind) != 0) {
        Fail(run, "nl_file_not_made", run.base_name, period);
        return;
    }
    char text[SLCASH_NL_LINE_SIZE];
    SlCashNlLine l{};
    fieldtext::copy(l.account, e.account.c_str());
    fieldtext::copy(l.reference, e.reference.c_str());
    fieldtext::copy(l.period, period.c_str());
    fieldtext::copy(l.date, date.c_str());
    fieldtext::copy(l.customer, customer.c_str());
    fieldtext::copy(l.currency, e.currency.c_str());
    fieldtext::copy(l.vat_code, vat_code.c_str());
    for (int k = 0; k < 3; ++k) fieldtext::copy(l.analysis[k], analysis[k]);
    l.home_amount = e.home;
    l.currency_amount = e.tran;
    l.rate = e.rate;
    if (run.s.dual && e.type == '3') {
        // Under DA0814 an exchange difference also carries its amount in
        // the nominal base currency, when the two base currencies agree.
        const bool base = e.currency.empty() || e.currency == trimmed(BaseCurrency());
        if (base) l.currency_amount = e.home;
        l.second_amount = exchange_second_amount(run, e, l.currency_amount, y, period, date);
    }
    fieldtext::copy(l.rate_operator, "/");
    if (SlCashNlDetailLine(text, sizeof text, &l, run.batch_date.c_str(), run.s.nl_period.c_str(),
                           run.s.currency_type.c_str(), run.refund, run.s.detail != Detail::Batch) != 0 ||
        PostingFileSetWrite(&run.files, kind, index, text) != 0)
        Fail(run, "nl_file_not_made", run.base_name, period);
    if (run.s.emu) {
        // The entry's rates: the conversion its total was opened under,
        // which the totals put back as each entry is read.
        const CurrConversion *c = CurrSharedConversion();
        SlNlLine rates{};
        rates.emu_rate1 = c->exchange_rate1;
        rates.emu_rate2 = c->exchange_rate2;
        fieldtext::copy(rates.emu_op1, c->operator1);
        fieldtext::copy(rates.emu_op2, c->operator2);
        if (SlNlEmuLine(text, sizeof text, &rates) != 0 || PostingFileSetWrite(&run.files, kind, index, text) != 0)
            Fail(run, "nl_file_not_made", run.base_name, period);
    }
    if (!run.documents) return;
    SlJournalNlLine linked{};
    fieldtext::copy(linked.document, link.document.c_str());
    fieldtext::copy(linked.line_counter, link.line.c_str());
    fieldtext::copy(linked.document_type, link.type.c_str());
    fieldtext::copy(linked.transaction_code, link.code.c_str());
    if (SlJournalLinkLine(text, sizeof text, &linked) != 0 || PostingFileSetWrite(&run.files, kind, index, text) != 0)
        Fail(run, "nl_file_not_made", run.base_name, period);
}

// The VAT-protocol list: keyed by kind, currency, account (16), year (4),
// period (2), reference (10) and customer (8).
void write_vat_protocol_lines(Run &run)
{
    if (!run.vat_transfers_made) return;
    VatTransferEntry e{};
    char start[LIST_MAX_KEYLEN + 1] = "";
    ListRead(&run.vat_transfers, 'D', 0, start, &e);
    const char analysis[3][11] = {"", "", ""};
    while (!run.failed && ListRead(&run.vat_transfers, 'N', 0, nullptr, &e) == -1) {
        const std::string key(e.key, VAT_TRANSFER_KEY);
        const Entry line{e.key[0], trimmed(key.substr(4, 16).c_str()), trimmed(key.substr(26, 10).c_str()),
                         trimmed(key.substr(1, 3).c_str()), e.base, e.amount, e.rate != 0 ? e.rate : 1.0};
        nlupd(run, line, trimmed(key.substr(20, 4).c_str()), trimmed(key.substr(24, 2).c_str()),
              run.s.detail == Detail::Batch ? "" : trimmed(e.text, sizeof e.text),
              trimmed(key.substr(36, 8).c_str()), analysis, "");
    }
}

// The nominal lines of the posting totals whose type wanted takes, in the
// order the totals hold them; a prepayment line keeps its VAT code.
// One entry of the posting totals as its nominal line takes it.
struct TotalLine {
    Entry e;
    std::string year, period, date, customer, vat_code;
    char analysis[3][11];
    DocumentLink link;
};

// Every entry of the posting totals whose type wanted takes, in the order
// the totals hold them, handed to sink.
template <class Wanted, class Sink>
void each_total(Run &run, Wanted wanted, Sink sink)
{
    char type[2], currency[4], flag[2], date[9], account[17], reference[11];
    char year[5], period[3], customer[9], k4[16], text1[11], analysis[3][11], t2[16], t3[5], t4[4], t5[4], t6[2];
    SumCurrOutputs out = {year, period, customer, k4, text1, {analysis[0], analysis[1], analysis[2]},
                          t2,   t3,     t4,       t5, t6};
    double home = 0, tran = 0, rate = 0;
    for (int restart = 1; !run.failed; restart = 0) {
        if (!SumCurrNext(&run.totals, restart, type, currency, &home, &tran, &rate, flag, date, account, reference,
                         "", &out))
            break;
        if (!type[0] || !wanted(type[0])) continue;
        const bool prepayment = std::strchr("CVP", type[0]) != nullptr;
        TotalLine l{Entry{type[0], trimmed(account), trimmed(reference), trimmed(currency), home, tran, rate},
                    trimmed(year),
                    trimmed(period),
                    trimmed(date),
                    trimmed(customer),
                    prepayment ? trimmed(k4) : std::string(),
                    {},
                    {trimmed(t2), trimmed(t3), trimmed(t4), trimmed(t5)}};
        for (int k = 0; k < 3; ++k) fieldtext::copy(l.analysis[k], trimmed(analysis[k]).c_str());
        sink(l);
    }
}

// The nominal lines of the posting totals whose type wanted takes, in the
// order the totals hold them; a prepayment line keeps its VAT code.
template <class Wanted>
void post_totals(Run &run, Wanted wanted)
{
    each_total(run, wanted, [&run](const TotalLine &l) {
        nlupd(run, l.e, l.year, l.period, l.date, l.customer, l.analysis, l.vat_code, l.link);
    });
}

// ---- clawback VAT ----

// A discount line under clawback VAT: outside allocation detail it joins
// the VAT-analysis list (by document, period, account, currency and
// settlement-discount VAT code) and is written from there; in allocation
// detail it is written as it stands.
void take_discount_line(Run &run, LinkedList *analysis, const TotalLine &l, const Entry &e,
                        const std::string &vat_code)
{
    if (!analysis) {
        nlupd(run, e, l.year, l.period, l.date, l.customer, l.analysis, vat_code, l.link);
        return;
    }
    const VatAnalysisCodes codes = {{l.analysis[0], l.analysis[1], l.analysis[2], "", ""}};
    VatAnalysisAdd(analysis, e.reference.c_str(), l.year.c_str(), l.period.c_str(), e.account.c_str(),
                   l.customer.c_str(), e.currency.c_str(), l.date.c_str(), "/", e.home, e.tran, e.rate, "4", &codes,
                   vat_code.c_str());
}

// The settlement-discount list keys a document by currency (blank for the
// base currency), customer and reference; the VAT code follows.
constexpr int kDiscountDocumentKey = 3 + 8 + 10, kDiscountCodeWidth = 3;

// The settlement-discount VAT rows of the document a discount line is kept
// under, one a VAT code in code order.
std::vector<VatSettDiscEntry> discount_vat_rows(const Entry &e, const std::string &customer)
{
    std::vector<VatSettDiscEntry> rows;
    if (!VatSettDiscListOpen()) return rows;
    const std::string currency = IsBaseCurrency(e.currency.c_str()) ? "" : e.currency;
    VatSettDiscEntry row{};
    size_t at = dict_key_part(row.key, 0, currency.c_str(), 3);
    at = dict_key_part(row.key, at, customer.c_str(), 8);
    row.key[dict_key_part(row.key, at, e.reference.c_str(), 10)] = '\0';
    VatSettDiscList(VSD_SEEK, &row);
    while (VatSettDiscList(VSD_NEXT, &row)) rows.push_back(row);
    return rows;
}

// A receipt's discount split over the VAT codes of what it settled: each
// code takes its share of the payments, taken off what is left, the last
// code all that is left, so the shares add up to the line; nothing left (at
// 6 decimals) ends the split. A document with no rows, or whose payments
// add up to nothing, keeps its line whole.
void split_discount(Run &run, LinkedList *analysis, const TotalLine &l)
{
    const std::vector<VatSettDiscEntry> rows = discount_vat_rows(l.e, l.customer);
    double paid = 0, paid_home = 0;
    for (const VatSettDiscEntry &r : rows) {
        paid += r.pay;
        paid_home += r.paybase;
    }
    if (voskround(paid, 9) == 0) {
        take_discount_line(run, analysis, l, l.e, "");
        return;
    }
    const int cd = currency_decimals(run, l.e.currency), hd = run.s.home_decimals;
    Entry left = l.e;
    for (size_t i = 0; i < rows.size() && !run.failed; ++i) {
        if (voskround(left.home, 6) == 0 && voskround(left.tran, 6) == 0) break;
        const VatSettDiscEntry &r = rows[i];
        const bool last = i + 1 == rows.size();
        const double home_share = voskround(paid_home, 9) != 0 ? r.paybase / paid_home : r.pay / paid;
        Entry part = l.e;
        part.tran = last ? left.tran : voskround(l.e.tran * r.pay / paid, cd);
        part.home = last ? left.home : voskround(l.e.home * home_share, hd);
        left.tran = voskround(left.tran - part.tran, cd);
        left.home = voskround(left.home - part.home, hd);
        const std::string code = trimmed(r.key + kDiscountDocumentKey, kDiscountCodeWidth);
        take_discount_line(run, analysis, l, part, code);
    }
}

// The VAT of the documents the discount line's reference paid comes off
// the line and goes to the clawback account, where that VAT waits, so the
// transfer stays balanced. A reference's VAT comes off its first line only:
// its rounding line would otherwise take it off again.
void deduct_contra_vat(Run &run, LinkedList *analysis, const TotalLine &l, std::set<std::string> &deducted)
{
    Entry net = l.e;
    if (deducted.insert(l.e.currency + "|" + l.year + "|" + l.period + "|" + l.e.reference).second)
        VatDeductContra(&run.vat_payments, &net.home, &net.tran, l.e.currency.c_str(), l.period.c_str(),
                        l.year.c_str(), l.e.reference.c_str());
    take_discount_line(run, analysis, l, net, "");
    Entry vat = l.e;
    vat.account = run.s.clawback_account;
    vat.home = voskround(l.e.home - net.home, run.s.home_decimals);
    vat.tran = voskround(l.e.tran - net.tran, currency_decimals(run, l.e.currency));
    if (vat.home != 0 || vat.tran != 0) take_discount_line(run, analysis, l, vat, "");
}

// The discount lines under clawback VAT: a receipt's split over its VAT
// codes (CESPLITSD), otherwise the VAT of its documents taken off. Outside
// allocation detail they are written from the VAT-analysis list, each with
// its settlement-discount VAT code.
void post_discounts_analysed(Run &run)
{
    const bool direct = run.s.detail == Detail::Allocation;
    LinkedList list{};
    if (!direct) VatAnalysisListInit(&list);
    LinkedList *analysis = direct ? nullptr : &list;
    const bool split = run.s.split_discount && !run.refund;
    std::set<std::string> deducted;
    each_total(run, [](char type) { return type == '4'; }, [&](const TotalLine &l) {
        if (!run.vat_lists_made)
            take_discount_line(run, analysis, l, l.e, "");
        else if (split)
            split_discount(run, analysis, l);
        else
            deduct_contra_vat(run, analysis, l, deducted);
    });
    if (direct) return;
    VatAnalysisEntry a{};
    for (int first = 1; !run.failed && VatAnalysisNext(first, &list, &a) == -1; first = 0) {
        const std::string currency = trimmed(a.currency, sizeof a.currency);
        const Entry e{'4', trimmed(a.account, sizeof a.account), trimmed(a.reference, sizeof a.reference), currency,
                      a.base, a.amount, a.rate != 0 ? a.rate : 1.0};
        char analysis_codes[3][11] = {"", "", ""};
        fieldtext::copy(analysis_codes[0], trimmed(a.analysis1, 10).c_str());
        nlupd(run, e, trimmed(a.year, sizeof a.year), trimmed(a.period, sizeof a.period),
              trimmed(a.protocol_date, sizeof a.protocol_date), trimmed(a.customer, sizeof a.customer),
              analysis_codes, trimmed(a.sd_code, sizeof a.sd_code));
    }
    ListDestroy(&list);
}

// The clawback VAT the batch's payments settled: each VAT account takes
// its share, and the clawback account gives it up, so the transfer stays
// balanced. Outside allocation detail the shares are totalled by posting
// reference first.
void post_clawback_vat(Run &run)
{
    if (!run.vat_lists_made) return;
    const bool direct = run.s.detail == Detail::Allocation;
    std::vector<VatPaymentEntry> lines;
    VatPaymentEntry p{};
    const auto take = [&](const VatPaymentEntry &entry) {
        if (direct)
            lines.push_back(entry);
        else
            VatTotalsAdd(&run.vat_totals, &entry);
    };
    char start[LIST_MAX_KEYLEN + 1] = "";
    if (ListRead(&run.vat_payments, 'D', 0, start, &p) == -1) take(p);
    while (ListRead(&run.vat_payments, 'N', 0, nullptr, &p) == -1) take(p);
    if (!direct)
        for (int first = 1; VatTotalsNext(first, &run.vat_totals, &p) == -1; first = 0) lines.push_back(p);
    const char analysis[3][11] = {"", "", ""};
    for (const VatPaymentEntry &v : lines) {
        if (run.failed) return;
        const std::string year = trimmed(v.year, sizeof v.year), period = trimmed(v.period, sizeof v.period);
        const std::string reference = trimmed(v.posting_ref, sizeof v.posting_ref);
        const std::string customer = trimmed(v.customer, sizeof v.customer);
        const std::string date = run.s.detail == Detail::Batch ? "" : trimmed(v.protocol_date, sizeof v.protocol_date);
        const std::string currency = trimmed(v.currency, sizeof v.currency);
        const double rate = v.rate != 0 ? v.rate : 1.0;
        // The list keeps the VAT a receipt makes due as a positive amount;
        // the transfer lines are debit-positive, so it credits the VAT
        // account and debits the clawback account (a refund the reverse).
        const Entry vat{'V', trimmed(v.account, sizeof v.account), reference, currency, -v.base, -v.amount, rate};
        const Entry claw{'V', run.s.clawback_account, reference, currency, v.base, v.amount, rate};
        nlupd(run, vat, year, period, date, customer, analysis, "");
        nlupd(run, claw, year, period, date, customer, analysis, "");
    }
}

// The control, VAT and prepayment lines of the batch's prepayments, each
// with its VAT code.
void PostPrepayments(Run &run)
{
    post_totals(run, [](char type) { return std::strchr("CVP", type) != nullptr; });
}

void write_transfer_lines(Run &run)
{
    char header[256];
    const std::string narrative = fmsg("cash_post", 0);
    // With documents the headers name the company whose documents the lines
    // link to.
    const char *company = run.documents ? NlDocCurrentCompany() : nullptr;
    (void)SlCashNlHeaderLine(header, sizeof header, run.batch.c_str(), run.today.c_str(), 'T', narrative.c_str(),
                             run.group.c_str(), company);
    run.header_current = header;
    (void)SlCashNlHeaderLine(header, sizeof header, run.batch.c_str(), run.today.c_str(), 'N', narrative.c_str(),
                             run.group.c_str(), company);
    run.header_other = header;
    // Control lines first, the tax withheld and its differences, then bank,
    // discount and exchange differences,
    // the pending VAT the allocations moved, then the control, VAT and
    // prepayment lines of prepayments with their VAT code.
    std::string order = "2";
    if (run.s.withholding) order += "6";
    if (run.s.withholding_differences && run.withheld_differences != 0) order += "7";
    order += "143";
    for (char wanted : order) {
        if (wanted == '4' && run.s.clawback) {
            post_discounts_analysed(run);
            post_clawback_vat(run);
            continue;
        }
        post_totals(run, [&](char type) { return type == wanted; });
    }
    write_vat_protocol_lines(run);
    if (run.prepayments_on) PostPrepayments(run);
}

void remove_files(Run &run)
{
    slrun::RemoveTransferFiles(run.files);
    if (run.cb_file) std::fclose(run.cb_file);
    run.cb_file = nullptr;
    if (!run.cb_name.empty()) std::remove(rmc(run.cb_name.c_str()));
}

// The run inside its transaction: true when it is to be kept.
bool post_run(Run &run)
{
    run.ResetFailure();
    run.notes.clear();
    run.read = run.errors = run.posted = 0;
    run.cash = run.discount = run.exchange = run.currency_cash = run.withheld = run.withheld_differences = 0;
    run.next_cheque = run.first_cheque;
    run.last_cheque.clear();
    run.to_print.clear();
    PostingFileSetClear(&run.files);
    run.base_name = fieldtext::printed("sln%05d", uniqueno() % 100000);
    if (run.totals_made) ListDestroy(&run.totals);
    SumCurrReset(&run.totals, "SL");
    run.totals_made = true;
    if (run.vat_transfers_made) ListDestroy(&run.vat_transfers);
    run.vat_transfers_made = false;
    if (run.protocols_on) {
        VatTransferListInit(&run.vat_transfers);
        run.vat_transfers_made = true;
    }
    destroy_clawback_lists(run);
    if (run.s.clawback) {
        VatListsInit(&run.vat_payments, &run.vat_totals, &run.vat_codes);
        run.vat_lists_made = true;
    }
    if (run.s.cb_post) {
        run.cb_name = fieldtext::printed("slc%d.t", uniqueno());
        const std::string path = rmc(run.cb_name.c_str());
        run.cb_file = std::fopen(path.c_str(), "w");
        if (!run.cb_file || (run.s.dual && std::fputs(SLCASH_CB_EMU_HEADER, run.cb_file) < 0)) {
            Fail(run, "cb_file_not_made", run.cb_name);
            return false;
        }
    }
    if (run.transfers_on && run.transfers < 0) {
        Fail(run, "transfers_not_made", run.batch);
        return false;
    }
    std::string key = fieldtext::printed("%-6.6s", run.batch.c_str());
    while (!run.failed) {
        Page row;
        const int read = slrun::ReadAfter(batch_handle(run), key, 0, row.rec, &row.ext, run.refund);
        if (read == -1) {
            Fail(run, "cash_batch_unreadable", run.batch);
            break;
        }
        if (read <= 0 || !slrun::InBatch(row.rec, run.batch)) break;
        const std::string transaction_key(row.rec.batch_key, kTransactionKey);
        const SlCashPostView v = row.view();
        if (std::strncmp(v.page, "/001", 4) == 0 && std::toupper(static_cast<unsigned char>(v.posted[0])) == 'N')
            transaction(run, row.rec);
        {
            KeepStatus keep;
            FileUnlock(batch_table(run), kSlot);
        }
        key = transaction_key + "/999";
    }
    if (run.failed) return false;
    if (run.s.nl_post) {
        write_transfer_lines(run);
        if (run.failed) return false;
        if (!PostingFileSetClose(&run.files)) {
            Fail(run, "nl_file_not_made", run.base_name, "");
            return false;
        }
        Notice(run, "posting_to_nl");
        int posted_nl = 0;
        {
            AppContextScope own("sl", "cash_posting");
            posted_nl = PostingFileSetPost(&run.files, "");
        }
        if (posted_nl != -1) {
            Fail(run, "posting_to_nl_fail", run.batch);
            return false;
        }
        slrun::TestKillPoint(kKillVariable, "nominal");
    }
    if (run.transfers_on) {
        // The journals of the receipts that paid other customers' items,
        // posted inside the run: kept with the receipts or not at all.
        Notice(run, "posting_transfers");
        int posted_transfers = 0;
        {
            AppContextScope own("sl", "cash_posting");
            posted_transfers = SlPostTransferJournals(run.transfers);
        }
        if (!posted_transfers) {
            Fail(run, "transfer_journals_failed", run.batch);
            return false;
        }
        slrun::TestKillPoint(kKillVariable, "transfers");
    }
    if (run.s.cb_post) {
        const bool closed = std::fclose(run.cb_file) == 0;
        run.cb_file = nullptr;
        if (!closed) {
            Fail(run, "cb_file_not_written", run.cb_name, "");
            return false;
        }
        Notice(run, "posting_to_cb");
        int posted_cb = 0;
        if (run.posted > 0) {
            // The cash-book posting speaks in its own message context; the
            // run's is back once it returns.
            AppContextScope own("sl", "cash_posting");
            posted_cb = CbBatchPosting(run.cb_name.c_str());
        }
        if (posted_cb != 0) {
            Fail(run, "posting_to_cb_fail", run.batch);
            return false;
        }
        slrun::TestKillPoint(kKillVariable, "cashbook");
    }
    // Another process holding the key is waited for outside the
    // transaction: the run rolls back and is run again.
    const char *done_key = run.refund ? "SLREFPOST" : "SLCSHPOST";
    if (!WriteSysKeyValue(done_key, "YES")) {
        if (*Geterrcode() == LOCKED) {
            Fail(run, "key_locked_retry", done_key);
            return false;
        }
        KeepStatus keep;
        LogLine(fmsg("system_key_error", done_key, 0));
    }
    return true;
}

// The settings the run cannot post without: the status of the first that
// is missing (0 when all are there).
bool in_nominal_ledger(const char *account)
{
    NlmastRec master;
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, account);
    return AReadRow(FileHandle(TABLE_NLMAST, 1), 1, key, 1, 0, master) >= 0;
}

int check_settings(Run &run)
{
    if (run.s.nl_post) {
        KeepStatus keep;
        if (FileHandle(TABLE_NLMAST, 1) < 0) return 1;
        const std::string key = (run.refund ? "PLNLBANK" : "SLNLBANK") + run.bank;
        if (!SysKeyExists(key.c_str())) {
            run.status_text = key;
            return 2;
        }
        run.bank_account = Setting(key.c_str());
        char account[CONTROL_ACCOUNT_SIZE + 1];
        fieldtext::copy(account, run.bank_account.c_str());
        if (!CompanyAccountExists(FileHandle(TABLE_NLMAST, 1), "YES", account, run.s.company.c_str(),
                                  run.s.multi_company ? "YES" : "NO")) {
            run.status_text = run.bank_account;
            return 4;
        }
        run.bank_account = trimmed(account);
        if (run.s.clawback) {
            char claw[CONTROL_ACCOUNT_SIZE + 1];
            fieldtext::copy(claw, run.s.clawback_account.c_str());
            if (run.s.clawback_account.empty() ||
                !CompanyAccountExists(FileHandle(TABLE_NLMAST, 1), "YES", claw, run.s.company.c_str(),
                                      run.s.multi_company ? "YES" : "NO") ||
                !in_nominal_ledger(claw)) {
                run.status_text = run.s.clawback_account;
                return 7;
            }
            run.s.clawback_account = trimmed(claw);
        }
    }
    if (run.s.cb_post) {
        KeepStatus keep;
        if (FileHandle(TABLE_CBBANK, 1) < 0) return 8;
        const std::string key = "CBBANK" + run.bank;
        if (!SysKeyExists(key.c_str())) return 9;
        run.cb_bank = Setting(key.c_str());
        char k[FILE_KEY_LEN + 1];
        CbbankRecKey1(k, run.cb_bank.c_str());
        CbbankRec bank;
        if (!FileReadRow(TABLE_CBBANK, 1, 'D', 1, k, 0, bank)) return 10;
        if (run.s.dual && currency_or_base(bank.currency, sizeof bank.currency) != run.first_bank_currency) return 12;
    }
    return 0;
}

// The vote allocation list of an attempt, made empty: what a rolled-back
// attempt wrote into it goes with the attempt. -1 when it cannot be made.
int open_vote_list(const Run &run)
{
    KeepStatus keep;
    dbi_drop(run.vote_list_path.c_str(), 0, 0);
    if (dbi_create(run.vote_list_path.c_str(), 0, int(sizeof(VlAllocRow)), 0, 0, 0, int(sizeof(VlAllocRow)), 0, 0) <
        0)
        return -1;
    return dbi_open(run.vote_list_path.c_str(), DBI_MODE_UPDATE, 0, 1);
}

void close_vote_list(Run &run, bool remove)
{
    KeepStatus keep;
    if (run.vote_list >= 0) dbi_close(run.vote_list, 0);
    run.vote_list = -1;
    if (remove && !run.vote_list_path.empty()) dbi_drop(run.vote_list_path.c_str(), 0, 0);
}

// The kept batch handed to the vote ledger: a receipts batch ("SC...") as
// "SR", refunds as "SP"; in detail (VLDETAIL "ENHANCED") from the ledger's
// own rows, else as the vote batch of the bank.
void hand_to_vote_ledger(Run &run)
{
    AppContextScope context("sl", run.refund ? "refund_entry" : "cash_entry");
    const char *source = run.batch.rfind("SC", 0) == 0 ? "SR" : "SP";
    if (run.vote_enhanced)
        core_up::VlPostFromLedger(source, run.batch.c_str(), run.vote_period.c_str());
    else
        core_up::VlPostBatch(source, run.batch.c_str(), run.bank.c_str());
}

// The tax the kept run withheld (DA0460) and its differences (DA0525).
void print_withholding_totals(const Run &run, bool kept)
{
    if (!run.s.withholding) return;
    const std::string tax = fieldtext::printed("%20.5f", kept ? run.withheld : 0.0);
    printfld("withholding_totals", "tax_prompt", fmsg("tax_prompt", 0), "total_tax", tax.c_str());
    if (!run.s.withholding_differences) return;
    const std::string differences = fieldtext::printed("%20.5f", kept ? run.withheld_differences : 0.0);
    printfld("withholding_differences", "total_tax_diff", differences.c_str());
}

constexpr const char *kSeparateRemittanceDef = "a2331e87-6dcf-44c8-ac8a-84d1cbd29638";
constexpr const char *kSharedChequeDef = "f4ddd41c-e73c-48e1-a5b9-79edc176cb52";
constexpr const char *kRemittanceDef = "900f7710-92c4-44ce-9e04-03d183b81596";
constexpr const char *kChequeDef = "96160f48-85e2-401d-b33a-b6f916c5b53a";

void prepare_cheques(Run &run)
{
    run.words = IsSysKeyYes("CHEQLANG", "00") != 0;
    static const char *const ids[10] = {"word_zero", "word_one", "word_two",   "word_three", "word_four",
                                        "word_five", "word_six", "word_seven", "word_eight", "word_nine"};
    for (int d = 0; d < 10; ++d) std::snprintf(run.digit_words[d], CHEQUE_WORD_SIZE, "%.8s", fmsg(ids[d], 0));
    const std::string cb_key = "CBBANK" + run.bank;
    run.register_bank = SysKeyExists(cb_key.c_str()) ? Setting(cb_key.c_str()) : run.bank;
    // Unattended: remittances are printed and the first number is the
    // first the register lacks, printed numbers passed over unasked.
    run.remittances = !run.attended;
    run.skip_all = !run.attended;
    run.first_cheque = 1;
}

// The operator's answers: remittances or not, and the first cheque number.
// false when F1 abandons the run.
bool ask_cheques(Run &run)
{
    char answer[4] = "";
    for (;;) {
        allowkey(kKeyF9, kKeyF1, 0);
        const int key = getfield("printrem", "Y1", answer);
        if (key == kKeyF1) return false;
        if (key == kKeyF9 || !fieldtext::blank(answer)) break;
    }
    run.remittances = std::tolower(static_cast<unsigned char>(answer[0])) == 'y';
    // Customers in their own currencies answer on the form that shows them.
    const char *form = IsDa0814Installed() ? "main_mc" : "main";
    openform(form);
    const std::string picture = "S" + std::to_string(ChequeNumberLength());
    char number[16] = "";
    bool accepted = false;
    for (;;) {
        allowkey(kKeyF9, kKeyF1, 0);
        const int key = getfield("cheqno", picture.c_str(), number);
        if (key == kKeyF1) break;
        if (key != kKeyF9) continue;
        double n = 0;
        if (!ValidateChequeNumber(number, &n)) continue;
        run.first_cheque = n;
        accepted = true;
        break;
    }
    allowkey(0);
    closform(form);
    return accepted;
}

// One refund's remittance: its allocations page by page, what it left
// unallocated, its discount, then its total.
bool print_remittance(const Run::Cheque &c)
{
    const SlcashRec &row = c.pages[0].rec;
    const char *number = c.number.c_str();
    int page = 1;
    if (PrintRemittanceHeading(&row, number) != 1) return false;
    for (const Page &p : c.pages) {
        const SlCashPostView v = p.view();
        for (int slot = 1; slot <= SLCASH_SLOTS; ++slot) {
            const SlCashSlot sl = slot_of(v, slot);
            if (fieldtext::blank(sl.item_ref, sizeof sl.item_ref)) continue;
            SlitemRec item{};
            SlitemX x{};
            read_slot_item(c.account, trimmed(sl.item_ref, sizeof sl.item_ref), item, x);
            if (PrintRemittanceLine(&p.rec, &item, slot, c.decimals, &page, number) != 1) return false;
        }
    }
    const SlCashPostView first = c.pages[0].view();
    const SlitemRec none{};
    if (voskround(first.unallocated, c.decimals) != 0 &&
        PrintRemittanceLine(&row, &none, REMIT_UNALLOCATED, c.decimals, &page, number) != 1)
        return false;
    if (voskround(first.discount, c.decimals) != 0 &&
        PrintRemittanceLine(&row, &none, REMIT_DISCOUNT, c.decimals, &page, number) != 1)
        return false;
    return PrintRemittanceTotal(&row, c.decimals, page, 1, number) == 1;
}

// The cheques and remittances of a kept run, on the spools the settings
// choose. Printed only now: a rolled-back attempt leaves no spool claiming
// cheques. false when a spool could not be written whole.
bool print_cheques(Run &run)
{
    AppContextScope app("sl", "cash_posting");
    const bool separate = IsSysKeyYes("SLSEPCHEQ", "00") != 0;
    const bool by_cheque = run.method == "C";
    const char *form = run.words ? "cheque_form2" : run.method == "P" ? "cheque_form3" : "cheque_form1";
    int remit_channel = -1, remit_spool = 0, cheque_channel = -1, cheque_spool = 0;
    bool ok = true;
    if (run.remittances) {
        const int kind = by_cheque && !separate ? 18 : 6;
        const char *def = by_cheque ? (separate ? kSeparateRemittanceDef : kSharedChequeDef) : kRemittanceDef;
        ok = spoolopn(kind, "remittances", &remit_channel, &remit_spool, def) == 0 &&
             useprint(form, remit_channel) == 0 && useprint("remittance_form", remit_channel) == 0;
    }
    if (ok && run.remittances && !separate) {
        cheque_channel = remit_channel;
    } else if (ok) {
        ok = spoolopn(5, "cheques", &cheque_channel, &cheque_spool, kChequeDef) == 0 &&
             useprint(form, cheque_channel) == 0;
    }
    ChequeFormName(form, 1);
    for (const Run::Cheque &c : run.to_print) {
        if (!ok) break;
        if (run.remittances) ok = useprint("remittance_form", remit_channel) == 0 && print_remittance(c);
        ok = ok && useprint(form, cheque_channel) == 0 &&
             PrintRefundCheque(&c.pages[0].rec, run.words, c.decimals, "", run.digit_words, c.number.c_str()) == 1;
    }
    char cause[256] = "";
    for (const auto &[channel, spool] : {std::pair{cheque_channel, cheque_spool}, std::pair{remit_channel, remit_spool}}) {
        if (!spool) continue;
        ok = spoolcl(channel, spool) == 0 && ok;
        if (spoolfailed(spool, cause, sizeof cause)) ok = false;
    }
    return ok;
}

// The run whose lists SlCashListsDestroy destroys: set while a batch posts.
Run *g_listed_run = nullptr;

// The lists of a posting run, destroyed at every way out of it, also when
// the runtime ends the process.
struct RunLists {
    explicit RunLists(Run &run)
    {
        g_listed_run = &run;
        onfinish(1, SlCashListsDestroy);
    }
    ~RunLists()
    {
        SlCashListsDestroy();
        onfinish(0, SlCashListsDestroy);
        g_listed_run = nullptr;
    }
    RunLists(const RunLists &) = delete;
    RunLists &operator=(const RunLists &) = delete;
};

}  // namespace

extern "C" void SlCashListsDestroy(void)
{
    if (!g_listed_run) return;
    Run &run = *g_listed_run;
    if (run.totals_made) ListDestroy(&run.totals);
    run.totals_made = false;
    if (run.vat_transfers_made) ListDestroy(&run.vat_transfers);
    run.vat_transfers_made = false;
    destroy_clawback_lists(run);
}

extern "C" int SlCashBatchPost(const char *batch, const char *kind, int handle)
{
    Run run;
    const RunLists lists(run);
    run.batch = fieldtext::printed("%-6.6s", batch ? batch : "");
    run.kind = trimmed(kind ? kind : "");
    run.refund = run.kind == "R";
    run.sign = run.refund ? -1 : 1;
    run.attended = handle == -1;
    run.transfers_on = !run.refund && IsDa1308Installed();
    run.prepayments_on = !run.refund && IsDa1236Installed();
    run.protocols_on = IsDa0370Installed() != 0;
    if (run.protocols_on) SlCashVatParamsRead(&run.vat);
    AppContextScope app("sl", "cash_posting");
    run.s = read_settings(run.batch);
    run.documents = run.s.nl_post && IsNlDocumentKeyOn("SL");
    gettime();
    run.today = Getsysdate();

    // The batch's first row, read with its lock: another process posting
    // the batch holds it, and this run leaves the batch to that one.
    std::string key = run.batch;
    Page first;
    const int read = slrun::ReadAfter(batch_handle(run), key, 1, first.rec, &first.ext, run.refund);
    {
        KeepStatus keep;
        FileUnlock(batch_table(run), kSlot);
    }
    if (read == -2) {
        Notice(run, "record_locked", run.batch.c_str());
        return -1;
    }
    if (read == -1) {
        Notice(run, "cash_batch_unreadable", run.batch.c_str());
        return -1;
    }
    const bool has_rows = read == 1 && slrun::InBatch(first.rec, run.batch);
    const SlCashPostView head = first.view();
    if (has_rows) {
        run.batch_date = trimmed(head.tran_date);
        run.bank = trimmed(head.bank_code);
        run.vote_period = trimmed(head.period);
        run.method = run.refund ? trimmed(head.payment_method, 1) : "";
        run.first_bank_currency = currency_or_base(first.ext.bank_currency, sizeof first.ext.bank_currency);
        run.cheques = run.method == "C" || run.method == "P";
    }
    if (run.cheques) {
        // Asked before anything is posted: numbers taken for cheques that
        // could not be printed would stand in the register all the same.
        char problem[512];
        if (!spoolready(problem, sizeof problem)) {
            Notice(run, "spool_not_writable", run.batch.c_str(), problem);
            return -1;
        }
        prepare_cheques(run);
    }
    if (IsDa1129Installed() && !SlCashCheckBatchAllocations(run.refund, batch_handle(run), run.batch.c_str()))
        return -1;

    if (run.attended) {
        openform("cash_posting");
        if (run.s.nl_post) putfield("cash_posting", "nlfile_msg", fmsg("nlfile_msg", 0));
        if (run.s.nl_post && run.s.nl_period != run.s.sl_period)
            putfield("cash_posting", "slper_nlper_diff",
                     fmsg("slper_nlper_diff", run.s.nl_period.c_str(), run.s.sl_period.c_str(), 0));
        if (run.s.cb_post) putfield("cash_posting", "cbfile_msg", fmsg("cbfile_msg", 0));
        if (run.s.cb_post && run.s.cb_period != run.s.sl_period)
            putfield("cash_posting", "slper_cbper_diff",
                     fmsg("slper_cbper_diff", run.s.cb_period.c_str(), run.s.sl_period.c_str(), 0));
        putfield("cash_posting", "message", fmsg("keymsg11", 0));
        allowkey(kKeyF9, kKeyF1, 0);
        if (getkey(0) == kKeyF1 || (run.cheques && !ask_cheques(run))) {
            allowkey(0);
            closform("cash_posting");
            return -1;
        }
    }
    auto close_form = [&] {
        if (run.attended) closform("cash_posting");
    };
    run.group = run.s.nl_post ? trimmed(LedgerPostingGroup("sl")) : "";
    run.status = has_rows ? check_settings(run) : 0;
    if (run.status != 0) {
        if (run.attended && FileLockCanAsk()) SlCashSettingsAlert(run.status, run.status_text.c_str());
        LogLine(fmsg("cash_post_aborted", 0));
        close_form();
        return -1;
    }

    run.vote_on = IsSysKeyYes("VL_INSTAL", "00") != 0;
    if (run.vote_on) {
        run.vote_enhanced = slrun::Setting("VLDETAIL") == "ENHANCED";
        run.vote_list_path = slrun::Setting("WORKDD") + trimmed(run.batch.c_str()) + "V";
    }
    bool kept = false;
    PrepaymentProtocolAnswersForget();
    for (int attempt = 1; attempt <= kRunTries && !kept; ++attempt) {
        run.vat_new_refusal = false;
        if (run.vote_on && (run.vote_list = open_vote_list(run)) < 0) {
            Notice(run, "vote_list_not_made", run.vote_list_path.c_str());
            break;
        }
        gettime();
        sysopen();
        useprint("sys_form1", 0);
        printfld("posting", "batch_no", run.batch.c_str(), "date", Getsysdate(), "time", Getsystime());
        if (run.cheques)
            printfld("first_cheque", "stchq_msg", fmsg("stchq_prompt", 0), "stchqno",
                     FormatChequeNumber(run.first_cheque, run.method.c_str()));
        if (run.attended && FileLockCanAsk()) popup("posting");
        // The transfers work table lives outside the attempt's transaction:
        // what a rolled-back attempt wrote into it goes with the attempt.
        if (run.transfers_on) run.transfers = wk_create(sizeof(SlTransferRow), 0, kTransferKey);
        {
            TransactionScope tx;
            tx.begin();
            const bool done = post_run(run);
            kept = tx.end(done);
            if (!kept && done) run.retry = true;   // the commit was refused: busy
        }
        if (!kept && !run.failure.empty()) {
            LogLine(fmsg("cash_rolled_back", run.batch.c_str(), run.failure.c_str(), 0));
            PrintLine("syserror", "errmess", run.failure.c_str());
        }
        if (kept || !run.retry) {
            // Refunds are totalled as the positive amounts their rows hold:
            // both kinds print positive figures.
            const std::string records = fieldtext::printed("%10d", kept ? run.read : 0),
                              errors = fieldtext::printed("%10d", kept ? run.errors : 0),
                              cash = fieldtext::printed("%20.5f", kept ? run.cash : 0.0),
                              disc = fieldtext::printed("%20.5f", kept ? run.discount : 0.0),
                              exch = fieldtext::printed("%20.5f", kept ? run.exchange : 0.0),
                              total = fieldtext::printed(
                                  "%20.5f", kept ? run.cash + run.discount + run.exchange + run.withheld : 0.0);
            gettime();
            useprint("sys_form1", 0);
            printfld("totals", "no_of_records", records.c_str(), "no_of_errors", errors.c_str(), "total_cash",
                     cash.c_str(), "total_discount", disc.c_str(), "total_posted", total.c_str(), "total_exch_diff",
                     exch.c_str(), "time_posted", Getsystime());
            print_withholding_totals(run, kept);
            if (kept && !run.last_cheque.empty())
                printfld("last_cheque", "lastchq_msg", fmsg("lastchq_prompt", 0), "lastchqno",
                         run.last_cheque.c_str());
            if (run.attended) {
                putfield("cash_posting", "no_of_records", records.c_str());
                putfield("cash_posting", "total_cash", cash.c_str());
                putfield("cash_posting", "total_disc", disc.c_str());
                putfield("cash_posting", "total_posted", total.c_str());
                if (kept && run.errors) putfield("cash_posting", "no_of_errors", errors.c_str());
            }
        }
        endprint("sys_form1");
        sysclose();
        remove_files(run);
        if (run.transfers >= 0) {
            KeepStatus keep;
            wk_remove(run.transfers);
            run.transfers = -1;
        }
        if (run.vote_on) close_vote_list(run, !kept);
        if (kept || !run.retry) break;
        if (PrepaymentProtocolAskWaiting()) {
            --attempt;
            continue;
        }
        // An attempt spoilt by a newly refused VAT movement is run again at
        // once and not counted: each refuses one more transaction, so they
        // end with the batch's transactions.
        if (run.vat_new_refusal) {
            --attempt;
            continue;
        }
        FileLockPause(attempt);
    }
    SlCashListsDestroy();
    if (!kept) Notice(run, "cash_not_posted", run.batch.c_str());
    if (kept)
        for (const std::string &note : run.notes) LogLine(note);
    bool printed = true;
    if (kept && !run.to_print.empty() && !print_cheques(run)) {
        // Posted, and the numbers stand in the register: the operator is
        // told which cheques are to be printed again.
        const std::string range = run.to_print.front().number + " - " + run.last_cheque;
        Notice(run, "cheques_not_printed", run.batch.c_str(), range.c_str());
        printed = false;
    }
    if (kept && run.vote_on) {
        hand_to_vote_ledger(run);
        close_vote_list(run, true);
    }
    if (kept && run.attended && FileLockCanAsk()) SlCashSettingsAlert(11, "");
    close_form();
    return kept && printed ? 0 : -1;
}

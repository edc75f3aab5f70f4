// The sales-ledger journal batch posting. A run is one transaction: the new
// items with their cross-references, the allocated items, the rows marked
// posted and the nominal postings of the run's transfer files are kept
// together or rolled back together, so that a run that fails or is killed
// leaves every journal unposted for the next run, and a run that finishes
// leaves none to post twice. A journal is checked whole, every page, before
// anything of it is written, and its nominal entries join the run's totals
// only once it is accepted: a journal refused on a later page leaves nothing.
#include "sljournal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ansisql.h"
#include "cerecords.h"
#include "cmrecs.h"
#include "controlaccounts.h"
#include "counters.h"
#include "currency.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "postingupcalls.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "linkedlist.h"
#include "nlpostfile.h"
#include "postingfiles.h"
#include "postingrun.h"
#include "predicates.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "slcashprepay.h"
#include "slcashrecs.h"
#include "slcashvatreg.h"
#include "slsettings.h"
#include "sumcurr.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatmove.h"

namespace {

constexpr int kSlot = 2;          // update slot of every table the run writes
// A test's crash (test-only): the process ends without a word once that
// many journals are posted in the open transaction, or with "nominal" after
// the transfer files are posted.
constexpr const char *kKillVariable = "ORDFEED_TEST_KILL_SL_JOURNAL";
constexpr int kMaxPages = 999;
constexpr int kRunTries = 5;      // a run rolled back by a busy database is run again
constexpr int kKeyF1 = 1, kKeyF9 = 9;
constexpr size_t kTransactionKey = 24;
// The parts of a transaction key: batch, account, reference.
constexpr size_t kBatchWidth = 6, kAccountWidth = 8, kReferenceWidth = 10;
constexpr int kItemClosingGroup = 306;   // "slitemi.m"
const int kItemWriteGroups[] = {306, 220, 905};   // "slitemi.m", "slitemg.m", "sliteme.m"
constexpr int kItemDocumentGroup = 1299;          // "slitemdc.m"
constexpr int kItemCurrencyGroup = 992;           // "slitemmc.m"

using fieldtext::trimmed;
using slrun::Fail;
using slrun::LedgerPeriod;
using slrun::Setting;
using slrun::LogLine;
using slrun::Notice;
using slrun::PageKey;
using slrun::PrintLine;

struct Settings {
    int home_decimals = 2, control_method = 0;
    bool nl_post = false, multi_company = false, contra_batch = false, split_cash = false, letters = false;
    std::string sl_period, nl_period, nl_year, currency_type, company;
};

Settings read_settings(const std::string &batch)
{
    Settings s;
    const std::string decimals = Setting("LOCALDEC");
    s.home_decimals = decimals.empty() ? 2 : std::atoi(decimals.c_str());
    s.multi_company = IsSysKeyYes("SLMULTCOMP", "00") != 0;
    s.sl_period = LedgerPeriod("SLPERIOD");
    s.nl_period = LedgerPeriod("NLPERIOD");
    s.nl_post = IsSysKeyYes("NL_INSTAL", "00") && IsSysKeyYes("SLNLPOST", "00");
    s.contra_batch = Setting("SLCONTPOST") == "BATCH" && !IsNlDocumentKeyOn("SL");
    s.control_method = GetSysKeyInt("SLCONTMETH", "00");
    s.nl_year = Setting("NLYEAR");
    s.letters = IsSysKeyYes("CM_INSTAL", "00") != 0;
    s.split_cash = IsSysKeyYes("SLSPLTCASH", "00") != 0;
    s.currency_type = SlCurrencyType() ? trimmed(SlCurrencyType()) : "";
    s.company = batch.size() > 2 ? batch.substr(2, 1) : "";
    return s;
}

// One nominal effect of a journal, kept with its journal until the journal
// is accepted whole.
struct Entry {
    char side;                 // 'C' the item's side, 'J' the journal account
    std::string account;
    double amount;
    // A bill of exchange's journal side gives up the allocated item's
    // pending VAT, known once the journal's VAT has moved: its item key.
    std::string pending_vat_of;
};

struct Page {
    SlcashRec rec{};
    SlcashX ext{};
    SlJournalLine line() const { return typedrow::record_of<SlJournalLine>(&rec); }
    void set(const SlJournalLine &l) { std::memcpy(&rec, &l, sizeof rec); }
    SljrnX journal_ext() const { return typedrow::record_of<SljrnX>(&ext); }
    // A bill-of-exchange row (its journal kind "W"), known only while the
    // journal switch is on (DA1168).
    bool bill_row() const { return journal_ext().jrn_type[0] == 'W' && SlcashJournalSwitch(3, 0) != 0; }
    // A slot whose VAT was already dealt with: its mark "y".
    bool vat_done(int slot) const { return journal_ext().rec_vat_sel[(slot - 1) * SLCASH_MARK_WIDTH] == 'y'; }
};

struct Run : slrun::RunState {
    std::string batch, mode, document, reopen_reference, reopen_flag;
    bool xfr = false, reopen = false;
    Settings s;
    std::string batch_date, group, base_name, header_current, header_other, today;
    PostingFileSet files{};
    LinkedList totals{};
    bool totals_made = false;
    int items = 0, errors = 0, posted = 0;
    double total_amount = 0;
    bool documents = false;    // ledger documents of the journals (nominal posting with document keys)
    // VAT protocols (DA0370): the settings, the VAT moved as nominal lines,
    // and the journals whose VAT the register refused in an earlier
    // attempt (key: the refusal's code), refused at once when run again.
    bool protocols = false;
    SlCashVatParams vat{};
    LinkedList vat_transfers{};
    bool vat_transfers_made = false;
    std::map<std::string, int> vat_refused;
    // Pending VAT of bills of exchange (DA1168): what each allocated item
    // still has pending (account and document), and the register lines to
    // number.
    bool pending_vat = false;
    LinkedList pending_totals{}, renumber{};
    bool pending_made = false;
};

int journal_handle() { return FileHandle(TABLE_SLJRN, kSlot); }

double pending_vat(Run &run, const std::string &key);

std::string row_key(const SlcashRec &r) { return std::string(r.batch_key, kTransactionKey); }

double slot_amount(const SlJournalLine &l, int slot)
{
    return typedrow::record_of<SlJournalSlotAmount>(l.slot_amounts + (slot - 1) * sizeof(SlJournalSlotAmount)).amount;
}

SlCashSlot journal_slot(const SlJournalLine &l, int slot)
{
    return typedrow::record_of<SlCashSlot>(l.alloc_slots + (slot - 1) * sizeof(SlCashSlot));
}

void set_slot(SlJournalLine &l, int slot, const SlCashSlot &value)
{
    std::memcpy(l.alloc_slots + (slot - 1) * sizeof(SlCashSlot), &value, sizeof value);
}

int currency_decimals(const Run &run, const std::string &currency)
{
    if (currency.empty()) return run.s.home_decimals;
    KeepStatus keep;
    const int d = CeCurrencyDecimals(FileHandle(TABLE_CENCUR, 1), currency.c_str());
    return d >= 0 ? d : run.s.home_decimals;
}

bool is_open_kind(const std::string &type) { return type == "CSH" || type == "REF" || type == "JRN"; }

// An allocated item read with every extension (lock: for its update).
bool read_item(const std::string &account, const char *reference, int lock, SlitemRec &item, SlitemX &x)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, LedgerItemKey(account.c_str(), reference));
    item = SlitemRec{};
    x = SlitemX{};
    SelectExtensions(TABLE_SLITEM, -1);
    return FileReadX(TABLE_SLITEM, kSlot, -1, 'D', 1, key, lock, &item, &x, 0, sizeof item, sizeof x) != 0;
}

// One journal: its pages, customer, control row and what it will post.
struct Journal {
    std::string key, account, reference, currency, contra;
    std::vector<Page> pages;
    SlcustRec customer{};
    CecontRec own{}, work{};
    std::string posting_account;
    int decimals = 2;
    bool foreign = false;
    std::vector<Entry> entries;
    double allocated_currency = 0;
    std::string document;      // its ledger document (under document keys)
    std::string document_code = "147";   // "150" for a bill-of-exchange journal
};

// The control row of ledger R for the customer's and a code, in the
// currency; false when there is none or its accounts are not in the
// company (each logged).
bool control_row(Run &run, const std::string &customer_code, const std::string &code, const std::string &currency,
                 const char *mode, CecontRec &row)
{
    KeepStatus keep;
    row = CecontRec{};
    if (!ReadControlAccountRow('R', customer_code.c_str(), code.c_str(), currency.c_str(), &row, nullptr, -1, mode)) {
        LogLine(fmsg("control_err", customer_code.c_str(), code.c_str(), currency.c_str(), 0));
        return false;
    }
    const std::string post = run.s.nl_post ? "YES" : "NO", multi = run.s.multi_company ? "YES" : "NO";
    for (char *account : {row.control_account, row.ja_account}) {
        char a[CONTROL_ACCOUNT_SIZE + 1];
        fieldtext::copy(a, trimmed(account).c_str());
        if (!CheckAccountInCompany(FileHandle(TABLE_NLMAST, 1), post.c_str(), a, run.s.company.c_str(), multi.c_str()))
            return false;
        fieldtext::copy(account, CONTROL_ACCOUNT_SIZE, a);
    }
    return true;
}

// ---- the ledger document of a journal ----

constexpr const char *kDocumentType = "JRN", *kDocumentCode = "147", *kLineCounter = "0001";

// REOPEN: the run's document takes the journal's currency; a document
// without a header is none.
bool reopen_document(Run &run, Journal &j)
{
    NldochRec h{};
    const char *key = NlDocKey("", j.document.c_str());
    FileReadForUpdate(TABLE_NLDOCH, kSlot, key, &h, nullptr, LOCK_GIVE_UP, 0);
    const int status = *Geterrcode();
    if (status == MISSING) {
        FileUnlock(TABLE_NLDOCH, kSlot);
        j.document.clear();
        return true;
    }
    bool written = status >= 0;
    if (written) {
        fieldtext::copy(h.currency, j.currency.c_str());
        written = FileRewriteRow(TABLE_NLDOCH, kSlot, h) != 0;
    }
    const int kept = *Geterrcode();
    FileUnlock(TABLE_NLDOCH, kSlot);
    Seterrcode(kept);
    if (!written) Fail(run, "journal_document_not_written", j.account, j.reference);
    return written;
}

// The document a journal's lines are linked to: the run's, else a new one.
bool journal_document(Run &run, Journal &j)
{
    j.document = trimmed(run.document.c_str());
    if (run.reopen && !j.document.empty() && !reopen_document(run, j)) return false;
    if (!j.document.empty()) return true;
    NldochRec h{};
    fieldtext::copy(h.currency, j.currency.c_str());
    fieldtext::copy(h.transaction_code, j.document_code.c_str());
    char number[NL_DOC_NUMBER + 1] = "";
    if (!SlJournalDocHeader(&h, &j.pages[0].rec, number)) {
        Fail(run, "journal_document_not_written", j.account, j.reference);
        return false;
    }
    j.document = number;
    return true;
}

// ---- the check pass and the allocation pass of one page ----

// Refuses the journal with its printed block: false.
bool refuse(Run &run, const char *block, const char *f1, const std::string &v1, const char *f2, const std::string &v2)
{
    ++run.errors;
    PrintLine(block, f1, v1.c_str(), f2, v2.c_str());
    return false;
}

bool check_page(Run &run, Journal &j, Page &page, std::map<std::string, double> &allocated)
{
    SlJournalLine l = page.line();
    for (int slot = 1; slot <= SLJ_SLOTS; ++slot) {
        SlCashSlot s = journal_slot(l, slot);
        if (fieldtext::blank(s.item_ref, sizeof s.item_ref)) continue;
        const std::string ref = trimmed(s.item_ref, sizeof s.item_ref);
        SlitemRec item;
        SlitemX x;
        const bool found = read_item(j.account, ref.c_str(), 0, item, x);
        const bool closed = found && item.status[0] == 'C';
        if (!found || (closed && !run.xfr && !run.reopen))
            return refuse(run, "no_open_item", "customer_no_open", j.account, "item_no_open", ref);
        if (run.xfr) continue;
        if (j.posting_account.empty() && !fieldtext::blank(item.control_account))
            j.posting_account = trimmed(item.control_account);
        s.amount = voskround(s.amount, run.s.home_decimals);
        set_slot(l, slot, s);
        const double outstanding = voskround(item.value, run.s.home_decimals);
        const std::string type = trimmed(item.doc_type);
        if (run.reopen && is_open_kind(type)) continue;
        // Every slot of the journal on one item counts against what the item
        // has outstanding, not each slot alone.
        double &taken = allocated[std::string(LedgerItemKey(j.account.c_str(), ref.c_str()))];
        taken = voskround(taken + s.amount, run.s.home_decimals);
        if ((outstanding > 0 && taken > outstanding) || (outstanding < 0 && taken < outstanding))
            return refuse(run, "amount_exceeded", "customer_num", j.account, "item_num", ref);
    }
    page.set(l);
    return true;
}

void add_entry(Journal &j, char side, const std::string &account, double amount)
{
    j.entries.push_back(Entry{side, account, amount, ""});
}

void allocate_page(Run &run, Journal &j, const Page &page)
{
    const SlJournalLine l = page.line();
    const bool bill_row = page.bill_row();
    for (int slot = 1; slot <= SLJ_SLOTS; ++slot) {
        const SlCashSlot s = journal_slot(l, slot);
        if (fieldtext::blank(s.item_ref, sizeof s.item_ref)) continue;
        SlitemRec item;
        SlitemX x;
        if (!read_item(j.account, trimmed(s.item_ref, sizeof s.item_ref).c_str(), 0, item, x)) continue;
        const double amount = voskround(s.amount, run.s.home_decimals);
        if (run.xfr) {
            add_entry(j, 'C', trimmed(item.control_account), amount);
            add_entry(j, 'J', trimmed(j.own.ja_account), -amount);
            continue;
        }
        std::string account = trimmed(item.control_account);
        const std::string type = trimmed(item.doc_type);
        const std::string row_code = trimmed(l.control_code), item_code = trimmed(item.control);
        const int method = run.s.control_method;
        if (run.s.nl_post && (method == 1 || method == 2 || method == 5)) {
            if (!row_code.empty() || !item_code.empty()) {
                CecontRec found{};
                if (control_row(run, trimmed(j.customer.control_code), item_code, trimmed(item.currency), "C",
                                found)) {
                    if (row_code.empty() && !item_code.empty()) {
                        if (run.s.split_cash) j.posting_account = trimmed(j.work.control_account);
                        j.work = found;
                    } else if (run.s.split_cash && j.posting_account.empty()) {
                        j.posting_account = trimmed(j.work.control_account);
                    }
                    if (is_open_kind(type)) account = trimmed(found.control_account);
                }
            } else if (is_open_kind(type)) {
                account = trimmed(j.work.control_account);
            }
        }
        if (IsDa0417Installed() && type == "COP" && item.base_value < 0) account = trimmed(j.work.control_account);
        const double signed_amount = bill_row && type != "COP" && item.base_value < 0 ? -amount : amount;
        add_entry(j, 'C', account, signed_amount);
        add_entry(j, 'J', trimmed(j.work.ja_account), -signed_amount);
        if (bill_row && !page.vat_done(slot))
            j.entries.back().pending_vat_of = fieldtext::printed("%-8.8s%-10.10s", j.account.c_str(),
                                                                 trimmed(s.item_ref, sizeof s.item_ref).c_str());
    }
}

// ---- writing an accepted journal ----

void build_item(const Run &run, const Journal &j, SlitemRec &item, SlitemX &x)
{
    const SlJournalLine l = j.pages[0].line();
    item = SlitemRec{};
    x = SlitemX{};
    fieldtext::fill(item.account, j.account.c_str());
    fieldtext::copy(item.item_ref, j.reference.c_str());
    fieldtext::copy(item.doc_type, "JRN");
    fieldtext::copy(item.item_status, " ");
    fieldtext::copy(item.reference, trimmed(l.second_ref).c_str());
    item.base_value = l.amount;
    item.doc_value = l.currency_amount;
    fieldtext::copy(item.currency, j.currency.c_str());
    fieldtext::copy(item.item_date, run.batch_date.c_str());
    fieldtext::copy(item.due_date, run.batch_date.c_str());
    fieldtext::copy(item.transaction_day, fieldtext::printed("%8d", datchk(run.batch_date.c_str())).c_str());
    if (voskround(l.outstanding, run.s.home_decimals) != 0) {
        item.value = l.outstanding;
        item.outstanding = l.currency_amount;
        fieldtext::copy(item.status, "O");
    } else {
        fieldtext::copy(item.status, "C");
        if (IsDa0167Installed()) fieldtext::copy(x.date_closed, trimmed(l.tran_date).c_str());
    }
    fieldtext::copy(item.analysis_1, trimmed(l.analysis_1).c_str());
    fieldtext::copy(item.analysis_2, trimmed(l.analysis_2).c_str());
    fieldtext::copy(item.analysis_3, trimmed(l.analysis_3).c_str());
    fieldtext::copy(item.user_name, trimmed(l.user_name).c_str());
    fieldtext::copy(item.user_date, trimmed(l.user_date).c_str());
    fieldtext::copy(item.user_time, trimmed(l.user_time).c_str());
    item.direct_debit[0] = l.direct_debit[0] == '\0' ? ' ' : l.direct_debit[0];
    fieldtext::copy(item.transaction_group, run.group.c_str());
    fieldtext::copy(item.effective_date, trimmed(l.posting_date).c_str());
    fieldtext::copy(item.control, trimmed(l.control_code).c_str());
    fieldtext::copy(item.origin_period, trimmed(l.period).c_str());
    fieldtext::copy(item.origin_year, trimmed(l.year).c_str());
    const std::string posting = j.posting_account.empty() ? trimmed(j.own.control_account) : j.posting_account;
    fieldtext::copy(item.control_account, posting.c_str());
    if (run.protocols) fieldtext::copy(x.vat_type, "N");
    if (IsDa0659Installed()) {
        const std::string base = trimmed(GetSysKey("BASECURR", "00"));
        const char *fixed = CurrPairFixedFlag(base.c_str(), j.currency.c_str(), trimmed(l.posting_date).c_str());
        fieldtext::copy(item.emu_fixed_rate, fixed && fixed[0] == 'Y' ? "F" : " ");
        SlItemEmuRates(&item, &x, base.c_str());
    }
}

// What a slot takes off an item's letter instalments.
struct LetterAmounts {
    double amount;
    int decimals;
    double home, second;
};

// The slot spread over the item's letter instalments, when it has any.
bool spread_over_letters(Run &run, const Journal &j, const std::string &ref, const LetterAmounts &a,
                         const SlitemRec &item)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, LedgerItemKey(j.account.c_str(), ref.c_str()));
    if (!posting_up::CmItemHasLetters(key, "R")) return true;
    const std::string currency = trimmed(item.currency, sizeof item.currency - 1);
    if (!posting_up::CmAllocateItemLetters(key, a.amount, a.decimals, "RJ", a.home, currency.c_str(), a.second) &&
        *Geterrcode() < 0) {
        Fail(run, "letter_not_written", j.account, ref);
        return false;
    }
    return true;
}

// The prepayment the item carries is reversed as far as the journal paid
// it. The journal is accepted by now: its lines go straight to the run's
// totals, and a failure here rolls the run back.
bool reverse_prepayment(Run &run, Journal &j, const SlJournalLine &l, const SlitemRec &before,
                        const SlitemX &before_x, const SlitemRec &after, const SlitemX &after_x,
                        const std::string &ref)
{
    const bool per_item = !run.s.contra_batch;
    const std::string year = trimmed(l.year), period = trimmed(l.period),
                      date = per_item ? trimmed(l.posting_date) : "", customer = per_item ? j.account : "";
    const bool linked = per_item && run.documents;
    const std::string document = linked ? j.document : "";
    SlCashPrepayKeys keys{year.c_str(),
                          period.c_str(),
                          date.c_str(),
                          j.contra.c_str(),
                          customer.c_str(),
                          {"", "", ""},
                          document.c_str(),
                          linked ? kLineCounter : "",
                          linked ? kDocumentType : "",
                          linked ? j.document_code.c_str() : ""};
    if (PrepaymentReversals(&run.totals, &j.pages[0].rec, &before, &before_x, &after, &after_x, &keys,
                            run.s.home_decimals) < 0) {
        Fail(run, "prepayment_not_reversed", j.account, ref);
        return false;
    }
    return true;
}

// The letter of an item a bill of exchange closes: state "C". Held by
// another process: the run rolls back and is run again, no one waits here.
bool close_letter(Run &run, const Journal &j, const std::string &ref)
{
    const std::string item_key = LedgerItemKey(j.account.c_str(), ref.c_str());
    char key[FILE_KEY_LEN + 1];
    LetterRecKey1(key, item_key.substr(kAccountWidth + 2, 8).c_str());
    LetterRec letter{};
    if (!FileReadRow(TABLE_CMLETTS, kSlot, 'D', 1, key, 1, letter)) {
        if (*Geterrcode() == MISSING || *Geterrcode() == ENDFILE) return true;
        Fail(run, "letter_not_written", j.account, ref);
        return false;
    }
    letter.status[2] = 'C';
    const bool written = FileRewriteRow(TABLE_CMLETTS, kSlot, letter) != 0;
    {
        KeepStatus keep;
        FileUnlock(TABLE_CMLETTS, kSlot);
    }
    if (!written) Fail(run, "letter_not_written", j.account, ref);
    return written;
}

// The update of one allocated item: its outstanding values, status and
// letter, its invoice extension row when it closes, its prepayment.
bool update_item(Run &run, Journal &j, const SlJournalLine &l, int slot, bool bill_row)
{
    const SlCashSlot s = journal_slot(l, slot);
    const std::string ref = trimmed(s.item_ref, sizeof s.item_ref);
    SlitemRec item;
    SlitemX x;
    if (!read_item(j.account, ref.c_str(), 1, item, x)) {
        PrintLine("system_error", "error_message1", fmsg("journal_post_aborted", 0));
        Fail(run, "allocated_item_unreadable", j.account, ref);
        return false;
    }
    const SlitemRec before = item;
    const SlitemX before_x = x;
    const double amount = voskround(s.amount, run.s.home_decimals);
    const double old_currency = item.outstanding;
    item.value = voskround(item.value - amount, run.s.home_decimals);
    const bool no_home_value = voskround(item.base_value, run.s.home_decimals) == 0;
    if (!j.foreign) {
        item.outstanding = item.value;
    } else if (run.reopen && fieldtext::trimmed(run.reopen_flag.c_str()) == "Y") {
        item.outstanding = voskround(item.outstanding - slot_amount(l, slot), j.decimals);
    } else if (no_home_value) {
        item.value = item.outstanding = 0;
    } else {
        item.outstanding = voskround(item.value / item.base_value * item.doc_value, j.decimals);
    }
    const double allocated_currency = voskround(old_currency - item.outstanding, j.decimals);
    j.allocated_currency = voskround(j.allocated_currency + allocated_currency, j.decimals);
    const bool dual = IsDa0814Installed() && x.mc_extension[0] == 'Y';
    double allocated_second = 0;
    if (dual) {
        // The second currency stays in proportion to what is left at home;
        // the row's own currency amounts are of another currency.
        const double old_second = x.trn_uamount;
        const int second_decimals = currency_decimals(run, trimmed(x.trn_currency, sizeof x.trn_currency));
        x.trn_uamount = no_home_value ? 0
                                      : voskround(item.value / item.base_value * x.trn_amount, second_decimals);
        allocated_second = voskround(old_second - x.trn_uamount, second_decimals);
    }
    const bool nothing_left = voskround(item.value, run.s.home_decimals) == 0;
    const bool bill = trimmed(item.doc_type) == "COP";
    char ca[CONTROL_ACCOUNT_SIZE + 1] = "";
    if (run.s.letters && !bill && bill_row) {
        // The bill of exchange takes over the whole item.
        item.value = item.outstanding = 0;
        if (dual) x.trn_uamount = 0;
        fieldtext::copy(item.status, "C");
        fieldtext::copy(item.cop_status, "C");
        if (!close_letter(run, j, ref)) return false;
    } else if (run.s.letters && !bill) {
        {
            KeepStatus keep;
            ControlAccountByCode('R', trimmed(j.customer.control_code).c_str(), trimmed(l.control_code).c_str(),
                                 j.currency.c_str(), "CA", ca);
        }
        if (item.cop_status[0] == 'H' && nothing_left) {
            fieldtext::copy(item.status, "C");
        } else if (item.base_value > 0 && nothing_left) {
            fieldtext::copy(item.status, "C");
            fieldtext::copy(item.cop_status, "C");
            if (!SlCashSetLetterState(&item, "C", trimmed(item.control_account).c_str(), trimmed(ca).c_str(),
                                      run.group.c_str())) {
                Fail(run, "letter_not_written", j.account, ref);
                return false;
            }
        } else if (!nothing_left) {
            fieldtext::copy(item.status, "O");
            if (run.reopen && item.base_value > 0) {
                const char state[2] = {SlLetterStatusBefore(&item), '\0'};
                fieldtext::copy(item.cop_status, state);
                if (!SlCashSetLetterState(&item, state, trimmed(ca).c_str(), trimmed(item.control_account).c_str(),
                                          run.group.c_str())) {
                    Fail(run, "letter_not_written", j.account, ref);
                    return false;
                }
            }
        } else {
            fieldtext::copy(item.status, "C");
        }
    } else {
        fieldtext::copy(item.status, nothing_left ? "C" : "O");
    }
    if (item.status[0] == 'C' && IsDa0167Installed()) fieldtext::copy(x.date_closed, trimmed(l.tran_date).c_str());
    fieldtext::copy(item.item_status, " ");
    if (run.s.letters && IsDa0417Installed()) {
        // Under dual currencies the instalments are reduced in the item's
        // currency, with the home and second-currency amounts beside it.
        const LetterAmounts spread = IsDa0814Installed()
                                         ? LetterAmounts{allocated_currency, j.decimals, amount, allocated_second}
                                         : LetterAmounts{amount, run.s.home_decimals, amount, 0};
        if (!spread_over_letters(run, j, ref, spread, item)) return false;
    }
    if (item.status[0] == 'C') {
        char key[FILE_KEY_LEN + 1];
        SlinvxRecKey1(key, LedgerItemKey(j.account.c_str(), ref.c_str()));
        SlinvxRec cross;
        if (FileReadRow(TABLE_SLINVX, kSlot, 'D', 1, key, 1, cross)) {
            if (!FileErase(TABLE_SLINVX, kSlot)) {
                Fail(run, "invoice_cross_not_erased", j.account, ref);
                return false;
            }
        } else if (*Geterrcode() != MISSING) {
            Fail(run, "invoice_cross_not_erased", j.account, ref);
            return false;
        }
    }
    SelectExtensions(TABLE_SLITEM, kItemClosingGroup);
    if (dual) SelectExtensions(TABLE_SLITEM, kItemCurrencyGroup);
    if (!FileRewriteX(TABLE_SLITEM, kSlot, -1, &item, &x, nullptr, sizeof item, sizeof x)) {
        Fail(run, "allocated_item_not_written", j.account, ref);
        return false;
    }
    if (IsDa1236Installed()) return reverse_prepayment(run, j, l, before, before_x, item, x, ref);
    return true;
}

// Writes the journal's item, its cross-references, the allocated items and
// its pages marked posted; then its entries join the run's totals.
void post_journal(Run &run, Journal &j)
{
    SlitemRec item;
    SlitemX x;
    build_item(run, j, item, x);
    for (int group : kItemWriteGroups) SelectExtensions(TABLE_SLITEM, group);
    if (run.documents) {
        fieldtext::copy(x.document_number, j.document.c_str());
        SelectExtensions(TABLE_SLITEM, kItemDocumentGroup);
    }
    if (!FileWriteX(TABLE_SLITEM, kSlot, -1, &item, &x, 1, sizeof item, sizeof x)) {
        Fail(run, "journal_item_not_written", j.account, j.reference);
        return;
    }
    const std::string first_key = PageKey(j.key, 1);
    if (!SlXrefWriteAllocations(journal_handle(), first_key.c_str(), FileHandle(TABLE_SLITEM, kSlot))) {
        Fail(run, "journal_xref_not_written", j.account, j.reference);
        return;
    }
    run.total_amount += voskround(item.base_value, run.s.home_decimals);
    const SlJournalLine first = j.pages[0].line();
    const double outstanding = voskround(first.outstanding, run.s.home_decimals);
    if (outstanding != 0) {
        add_entry(j, 'J', trimmed(j.own.ja_account), first.outstanding);
        add_entry(j, 'C', trimmed(j.own.control_account), -outstanding);
    }
    int n = 0;
    for (Page &page : j.pages) {
        ++n;
        SlJournalLine l = page.line();
        if (!run.xfr)
            for (int slot = 1; slot <= SLJ_SLOTS; ++slot) {
                const SlCashSlot s = journal_slot(l, slot);
                if (fieldtext::blank(s.item_ref, sizeof s.item_ref)) continue;
                if (!update_item(run, j, l, slot, page.bill_row())) return;
            }
        fieldtext::copy(l.tran_date, run.batch_date.c_str());
        fieldtext::copy(l.posted, "Y");
        fieldtext::copy(l.control_used, trimmed(j.work.control_account).c_str());
        page.set(l);
        // The later pages were read without their lock: each is held now,
        // before it is rewritten.
        if (n > 1 && !slrun::HoldPage(journal_handle(), j.key, n, 0)) {
            Fail(run, "journal_row_not_written", j.key, fieldtext::printed("/%03d", n));
            return;
        }
        if (SlcashSqlRewrite(journal_handle(), &page.rec, nullptr, 0) < 0 || *Geterrcode() < 0) {
            Fail(run, "journal_row_not_written", j.key, fieldtext::printed("/%03d", n));
            return;
        }
    }
    if (!run.reopen) {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, LedgerItemKey(j.account.c_str(), j.reference.c_str()));
        SlitemRec again;
        SlitemX again_x;
            if (!FileReadForUpdate(TABLE_SLITEM, kSlot, key, &again, &again_x, LOCK_GIVE_UP, 0)) {
            Fail(run, "journal_item_not_written", j.account, j.reference);
            return;
        }
        // A closed journal keeps nothing outstanding in either currency.
        if (again.status[0] != 'O')
            again.outstanding = 0;
        else if (j.foreign && again.base_value != 0)
            again.outstanding = voskround(again.outstanding - j.allocated_currency, j.decimals);
        else
            again.outstanding = again.value;
        if (!FileRewriteRow(TABLE_SLITEM, kSlot, again)) {
            Fail(run, "journal_item_not_written", j.account, j.reference);
            return;
        }
    }
    // Accepted whole: its effects join the run's totals.
    for (const Entry &e : j.entries) {
        const std::string customer = run.s.contra_batch ? "" : j.account;
        const std::string side(1, e.side);
        const std::string year = trimmed(first.year), period = trimmed(first.period),
                          posting_date = trimmed(first.posting_date);
        const bool linked = run.documents;
        const SumCurrTexts texts = {year.c_str(),
                                    period.c_str(),
                                    customer.c_str(),
                                    "",
                                    "",
                                    {first.analysis_1, first.analysis_2, first.analysis_3},
                                    linked ? j.document.c_str() : "",
                                    linked ? kLineCounter : "",
                                    linked ? kDocumentType : "",
                                    linked ? j.document_code.c_str() : "",
                                    side.c_str()};
        double amount = voskround(e.amount, run.s.home_decimals);
        // The journal side gives up what the bill's pending-VAT line takes:
        // the run's entries are written with their signs turned and the VAT
        // lines as they are, so the VAT comes off the journal side's amount
        // for the transfer to balance.
        if (!e.pending_vat_of.empty())
            amount = voskround(amount + pending_vat(run, e.pending_vat_of), run.s.home_decimals);
        SumCurrAdd(&run.totals, "1", "", amount, amount, 1.0, "/",
                   run.s.contra_batch ? "" : posting_date.c_str(), e.account.c_str(), j.contra.c_str(), &texts,
                   posting_date.c_str());
    }
    ++run.posted;
    slrun::TestKillPoint(kKillVariable, std::to_string(run.posted));
}

// The pages of a journal from "/001": the first read with its lock (held
// while the journal is posted), the rest without. false when the first is
// held by another process.
bool read_pages(Journal &j, std::vector<Page> &pages)
{
    pages.clear();
    for (int n = 1; n <= kMaxPages; ++n) {
        char k[FILE_KEY_LEN + 1];
        fieldtext::copy(k, PageKey(j.key, n).c_str());
        Page p;
        // The rows' kinds and marks are wanted only for bills of exchange.
        SlcashX *ext = SlcashJournalSwitch(3, 0) ? &p.ext : nullptr;
        SlcashSqlReadEqual(journal_handle(), k, n == 1 ? 1 : 0, &p.rec, ext, 0);
        if (*Geterrcode() < 0) {
            if (n == 1 && *Geterrcode() == LOCKED) return false;
            break;
        }
        pages.push_back(p);
    }
    return true;
}

// ---- the VAT the journal pays of pending-VAT items ----

// Re-posted over a bill of exchange, the journal's VAT goes back to the
// bill's pending lines in the mode "PART", unless the bill's letter is no
// longer "CPH": then it moves as a payment's would.
void reopen_vat(const Run &run, const Journal &j, bool &allocation, std::string &mode)
{
    allocation = run.reopen;
    mode.clear();
    if (!run.reopen) return;
    SlitemRec item;
    SlitemX x;
    const std::string reference = trimmed(run.reopen_reference.c_str());
    if (!read_item(j.account, reference.c_str(), 0, item, x) || trimmed(item.doc_type) != "COP") return;
    mode = "PART";
    const std::string item_key = LedgerItemKey(j.account.c_str(), reference.c_str());
    char key[FILE_KEY_LEN + 1];
    LetterRecKey1(key, item_key.substr(kAccountWidth + 2, 8).c_str());
    LetterRec letter{};
    KeepStatus keep;
    if (!posting_up::FindLetter(key, 1, 0, &letter, nullptr) || trimmed(letter.status, sizeof letter.status) != "CPH")
        allocation = false;
}

// What a slot pays of the item in the journal's currency: the item's
// outstanding currency value when the slot settles it, else its share.
double slot_in_journal_currency(const Journal &j, const SlitemRec &item, double slot, int home_decimals)
{
    if (!j.foreign) return slot;
    if (voskround(item.value, home_decimals) == slot) return item.outstanding;
    if (item.base_value == 0) return 0;
    return voskround(item.outstanding - (item.value - slot) / item.base_value * item.doc_value, j.decimals);
}

// The VAT an allocated item still had pending when its bill-of-exchange
// journal moved it (account 8 and document 10).
double pending_vat(Run &run, const std::string &key)
{
    if (!run.pending_made) return 0;
    VatDocumentTotal e{};
    char k[LIST_MAX_KEYLEN + 1];
    fieldtext::copy(k, key.c_str());
    return ListRead(&run.pending_totals, 'D', 0, k, &e) == -1 ? e.base : 0;
}

// A bill of exchange takes over the pending VAT of the item it pays: the
// item's pending lines are listed (what each document still has pending
// goes to the run's totals), their moves become nominal lines on the
// pending accounts, and the lines are numbered in their pair registers.
bool bill_vat_lines(Run &run, Journal &j, const SlitemRec &item, const SlitemX &x, const VatTransferPosting &posting,
                    const std::string &ref)
{
    LinkedList moves{};
    VatMoveListInit(&moves);
    const std::string reg = trimmed(x.vat_register, sizeof x.vat_register),
                      type = trimmed(x.vat_type, sizeof x.vat_type),
                      protocol = trimmed(x.vat_protocol, sizeof x.vat_protocol);
    const VatSlItem view = typedrow::record_of<VatSlItem>(&item);
    VatPendingTransfer(&view, reg.c_str(), type.c_str(), protocol.c_str(), &run.pending_totals, &moves,
                       &run.renumber);
    VatRegLinesFromAnalysis(&run.vat_transfers, &moves, &posting);
    ListDestroy(&moves);
    const bool numbered = VatRegisterNumberLines(&run.renumber) != 0;
    ListDestroy(&run.renumber);
    VatRenumberListInit(&run.renumber);
    if (!numbered) {
        Fail(run, "vat_register_held", j.account, ref);
        return false;
    }
    return true;
}

// The VAT each slot pays of a pending-VAT item moves into the normal
// register, after the journal passed its checks and before anything else
// of it is written. A register that gives no protocol number spoils the
// attempt (the moves of earlier slots are written): the run rolls back and
// runs again with the journal refused before anything of it is written.
// A VAT code of another ledger or without a pending account is reported and
// the journal goes on without that slot's VAT lines.
bool vat_register_lines(Run &run, Journal &j)
{
    if (!run.protocols || run.xfr) return true;
    const auto refused = run.vat_refused.find(j.key);
    if (refused != run.vat_refused.end()) {
        int abort_flag = 0;
        SlVatProtocolError(refused->second, &run.errors, &abort_flag, j.account.c_str(), j.reference.c_str());
        return false;
    }
    bool allocation = false;
    std::string mode;
    reopen_vat(run, j, allocation, mode);
    const std::string batch = run.batch.substr(0, kBatchWidth);
    const std::string reopened = trimmed(run.reopen_reference.c_str());
    const std::string payment = allocation
                                    ? fieldtext::printed("%-6.6s%-10.10s", batch.c_str(), reopened.c_str())
                                    : fieldtext::printed("%6.6s%10.10s", batch.c_str(), j.reference.c_str());
    const SlJournalLine first = j.pages[0].line();
    const std::string date = trimmed(first.posting_date);
    const bool per_item = !run.s.contra_batch;
    const std::string account_code = per_item ? j.account : "";
    const bool linked = run.documents;
    for (const Page &page : j.pages) {
        const SlJournalLine l = page.line();
        for (int slot = 1; slot <= SLJ_SLOTS; ++slot) {
            const SlCashSlot sl = journal_slot(l, slot);
            if (fieldtext::blank(sl.item_ref, sizeof sl.item_ref)) continue;
            const std::string ref = trimmed(sl.item_ref, sizeof sl.item_ref);
            SlitemRec item;
            SlitemX x;
            if (!read_item(j.account, ref.c_str(), 0, item, x)) continue;
            if (page.bill_row()) {
                const std::string type = trimmed(item.doc_type);
                if (page.vat_done(slot) || (type != "COP" && type != "CRN" && type != "INV")) continue;
                const std::string year = trimmed(l.year), period = trimmed(l.period);
                VatTransferPosting posting{};
                posting.year = year.c_str();
                posting.period = period.c_str();
                posting.text = date.c_str();
                posting.oper = "/";
                posting.rate = 1.0;
                posting.reference = j.contra.c_str();
                posting.account_code = account_code.c_str();
                posting.codes = VatAnalysisCodes{{linked ? j.document.c_str() : "", linked ? kLineCounter : "",
                                                  linked ? kDocumentType : "",
                                                  linked ? j.document_code.c_str() : "", ""}};
                if (!bill_vat_lines(run, j, item, x, posting, ref)) return false;
                continue;
            }
            if (x.vat_type[0] != 'P') continue;
            const double amount = voskround(sl.amount, run.s.home_decimals);
            SlCashVatSlot call{};
            call.row = &j.pages[0].rec;
            call.item = &item;
            call.item_ext = &x;
            call.document = ref.c_str();
            call.amount = slot_in_journal_currency(j, item, amount, run.s.home_decimals);
            call.base_decimals = run.s.home_decimals;
            call.tran_decimals = j.decimals;
            call.posting_reference = j.contra.c_str();
            call.account_code = account_code.c_str();
            call.protocol_date = date.c_str();
            call.payment_ref = payment.c_str();
            call.mode = allocation && !mode.empty() ? mode.c_str() : nullptr;
            call.allocation = allocation ? 1 : 0;
            call.rate = 1.0;
            call.codes = VatAnalysisCodes{{linked ? j.document.c_str() : "", linked ? kLineCounter : "",
                                           linked ? kDocumentType : "", linked ? j.document_code.c_str() : "",
                                           ""}};
            int status = VAT_MOVE_DONE;
            SlCashVatRegisterLines(&call, &run.vat, &status, nullptr, nullptr, &run.vat_transfers);
            if (status == -1) {
                Fail(run, "vat_register_held", j.account, ref);
                return false;
            }
            if (status == VAT_MOVE_NO_NUMBER) {
                run.vat_refused[j.key] = status;
                Fail(run, "vat_protocol_refused", j.account, j.reference);
                run.retry = true;
                return false;
            }
        }
    }
    return true;
}

void transaction(Run &run, const SlcashRec &row)
{
    Journal j;
    j.key = row_key(row);
    j.account = trimmed(j.key.substr(kBatchWidth, kAccountWidth).c_str());
    j.reference = trimmed(j.key.substr(kBatchWidth + kAccountWidth, kReferenceWidth).c_str());
    if (!read_pages(j, j.pages) || j.pages.empty()) return;   // held elsewhere: theirs
    const SlJournalLine first = j.pages[0].line();
    if (std::toupper(static_cast<unsigned char>(first.posted[0])) != 'N') return;
    if (!slrun::ReadCustomer(j.account, j.customer)) return;
    ++run.items;
    {
        KeepStatus keep;
        char k[FILE_KEY_LEN + 1];
        fieldtext::copy(k, LedgerItemKey(j.account.c_str(), j.reference.c_str()));
        if (FileFindKey(TABLE_SLITEM, kSlot, 'D', 1, k)) {
            refuse(run, "duplicate", "customer_duplicate", j.account, "item_duplicate", j.reference);
            return;
        }
    }
    j.currency = trimmed(first.currency);
    j.foreign = !j.currency.empty();
    j.decimals = currency_decimals(run, j.currency);
    if (run.s.nl_post &&
        !control_row(run, trimmed(j.customer.control_code), trimmed(first.control_code), j.currency, "", j.own))
        return;
    j.work = j.own;
    if (j.pages[0].bill_row()) j.document_code = "150";
    j.contra = run.s.contra_batch ? fieldtext::printed("%-6.6s", run.batch.c_str())
                                  : fieldtext::printed("%-10.10s", j.reference.c_str());
    std::map<std::string, double> allocated;
    for (Page &page : j.pages) {
        if (!check_page(run, j, page, allocated)) return;
        allocate_page(run, j, page);
    }
    // Its document once it is accepted whole: a refused journal leaves none.
    if (run.documents && !journal_document(run, j)) return;
    if (!vat_register_lines(run, j)) return;
    post_journal(run, j);
}

// ---- the end of the batch ----

void nlupd(Run &run, SlJournalNlLine &l, const std::string &year)
{
    if (fieldtext::blank(l.period)) fieldtext::copy(l.period, run.s.sl_period.c_str());
    const std::string y = trimmed(year.c_str()).empty() ? "  " : year;
    int index = 0, kind = 0;
    // A header refused for a value too wide is left empty: no file begins
    // without its header.
    if (run.header_current.empty() || run.header_other.empty() ||
        PostingFileSetOpen(&run.files, run.s.nl_year.c_str(), y.c_str(), l.period, run.header_current.c_str(),
                           run.header_other.c_str(), run.base_name.c_str(), &index, &kind) != 0) {
        Fail(run, "nl_file_not_made", run.base_name, l.period);
        return;
    }
    char text[SLJ_LINE_SIZE];
    if (SlJournalDetailLine(text, sizeof text, &l, run.batch_date.c_str(), run.s.nl_period.c_str(),
                            run.s.currency_type.c_str(), !run.s.contra_batch) != 0 ||
        PostingFileSetWrite(&run.files, kind, index, text) != 0)
        Fail(run, "nl_file_not_made", run.base_name, l.period);
    if (IsDa0659Installed()) {
        // The entry's euro rates: the conversion its total was opened under,
        // which the totals put back as each entry is read.
        const CurrConversion *c = CurrSharedConversion();
        char euro[NL_EMU_LINE + 1], field[32];
        if (NlFormatEmuLine(euro, sizeof euro, c->exchange_rate1, c->exchange_rate2, c->operator1, c->operator2, 0.0,
                            0.0, "", "", field) != 0 ||
            PostingFileSetWrite(&run.files, kind, index, euro) != 0)
            Fail(run, "nl_file_not_made", run.base_name, l.period);
    }
    if (!run.documents) return;
    if (SlJournalLinkLine(text, sizeof text, &l) != 0 || PostingFileSetWrite(&run.files, kind, index, text) != 0)
        Fail(run, "nl_file_not_made", run.base_name, l.period);
}

// The VAT moved by the journals: keyed by kind, currency (the line's
// text), account (16), year (4), period (2), reference (10) and customer.
void write_vat_lines(Run &run)
{
    if (!run.vat_transfers_made) return;
    VatTransferEntry e{};
    char start[LIST_MAX_KEYLEN + 1] = "";
    ListRead(&run.vat_transfers, 'D', 0, start, &e);
    const bool euro = IsDa0659Installed() != 0;
    while (!run.failed && ListRead(&run.vat_transfers, 'N', 0, nullptr, &e) == -1) {
        const std::string key(e.key, VAT_TRANSFER_KEY);
        SlJournalNlLine l{};
        fieldtext::copy(l.account, trimmed(key.substr(4, 16).c_str()).c_str());
        fieldtext::copy(l.line_text, trimmed(key.substr(1, 3).c_str()).c_str());
        fieldtext::copy(l.period, trimmed(key.substr(24, 2).c_str()).c_str());
        fieldtext::copy(l.reference, trimmed(key.substr(26, 10).c_str()).c_str());
        if (!run.s.contra_batch) fieldtext::copy(l.date, trimmed(e.text, sizeof e.text).c_str());
        l.home_amount = e.base;
        l.second_amount = e.amount;
        l.rate = euro ? 0.0 : (e.rate != 0 ? e.rate : 1.0);
        fieldtext::copy(l.rate_operator, euro ? " " : (e.oper[0] ? e.oper : "/"));
        if (run.documents) {
            fieldtext::copy(l.document, trimmed(e.analysis[0], 15).c_str());
            fieldtext::copy(l.line_counter, trimmed(e.analysis[1], 4).c_str());
            fieldtext::copy(l.document_type, trimmed(e.analysis[2], 3).c_str());
            fieldtext::copy(l.transaction_code, trimmed(e.analysis[3], 3).c_str());
        }
        nlupd(run, l, trimmed(key.substr(20, 4).c_str()));
    }
}

void write_transfer_lines(Run &run)
{
    char header[256];
    const int link = run.documents ? 1 : 0;
    const char *company = run.documents ? NlDocCurrentCompany() : "";
    (void)SlJournalHeaderLine(header, sizeof header, run.batch.c_str(), run.today.c_str(), 'T', run.group.c_str(),
                              link, company);
    run.header_current = header;
    (void)SlJournalHeaderLine(header, sizeof header, run.batch.c_str(), run.today.c_str(), 'N', run.group.c_str(),
                              link, company);
    run.header_other = header;
    char type[2], currency[4], flag[2], date[9], account[17], reference[11];
    char year[5], period[3], customer[9], prepayment[4], text1[11], analysis[3][11], t2[16], t3[5], t4[4], t5[4],
        t6[2];
    SumCurrOutputs out = {year, period, customer, prepayment, text1, {analysis[0], analysis[1], analysis[2]},
                          t2,   t3,     t4,       t5,         t6};
    double home = 0, second = 0, rate = 0;
    for (int restart = 1; !run.failed; restart = 0) {
        prepayment[0] = '\0';
        if (!SumCurrNext(&run.totals, restart, type, currency, &home, &second, &rate, flag, date, account, reference,
                         "", &out))
            break;
        SlJournalNlLine l{};
        fieldtext::copy(l.account, account);
        fieldtext::copy(l.reference, reference);
        fieldtext::copy(l.date, date);
        fieldtext::copy(l.period, trimmed(period).c_str());
        fieldtext::copy(l.line_text, currency);
        fieldtext::copy(l.prepayment, IsDa1236Installed() ? prepayment : "");
        for (int k = 0; k < 3; ++k) fieldtext::copy(l.analysis[k], analysis[k]);
        l.home_amount = home;
        l.second_amount = second;
        // Under the euro lines the rate travels in the euro line instead.
        const bool euro = IsDa0659Installed() != 0;
        l.rate = euro ? 0.0 : rate;
        fieldtext::copy(l.rate_operator, euro ? " " : flag);
        fieldtext::copy(l.document, t2);
        fieldtext::copy(l.line_counter, t3);
        fieldtext::copy(l.document_type, t4);
        fieldtext::copy(l.transaction_code, t5);
        fieldtext::copy(l.side, t6);
        nlupd(run, l, year);
    }
    write_vat_lines(run);
}

void remove_files(Run &run) { slrun::RemoveTransferFiles(run.files); }

// The run inside its transaction: true when it is to be kept.
bool post_run(Run &run)
{
    run.ResetFailure();
    run.items = run.errors = run.posted = 0;
    run.total_amount = 0;
    PostingFileSetClear(&run.files);
    run.base_name = fieldtext::printed("sln%05d", uniqueno() % 100000);
    if (run.totals_made) ListDestroy(&run.totals);
    SumCurrReset(&run.totals, "SL");
    if (run.vat_transfers_made) ListDestroy(&run.vat_transfers);
    run.vat_transfers_made = run.protocols;
    if (run.protocols) VatTransferListInit(&run.vat_transfers);
    if (run.pending_made) {
        ListDestroy(&run.pending_totals);
        ListDestroy(&run.renumber);
    }
    run.pending_made = run.pending_vat;
    if (run.pending_vat) {
        VatDocumentTotalsInit(&run.pending_totals);
        VatRenumberListInit(&run.renumber);
    }
    run.totals_made = true;
    if (run.s.nl_post) {
        KeepStatus keep;
        if (FileHandle(TABLE_NLMAST, 1) < 0) {
            SlJournalEndPopup(1);
            Fail(run, "nlfile_not_available");
            return false;
        }
    }
    std::string key = fieldtext::printed("%-6.6s", run.batch.c_str());
    while (!run.failed) {
        SlcashRec row;
        const int read = slrun::ReadAfter(journal_handle(), key, 0, row, nullptr, 0);
        if (read == -1) {
            Fail(run, "journal_batch_unreadable", run.batch);
            break;
        }
        if (read <= 0 || !slrun::InBatch(row, run.batch)) break;
        const std::string transaction_key = row_key(row);
        const SlJournalLine l = typedrow::record_of<SlJournalLine>(&row);
        const bool first_page = std::strncmp(l.page, "/001", 4) == 0;
        if (first_page && std::toupper(static_cast<unsigned char>(l.posted[0])) == 'N') transaction(run, row);
        {
            KeepStatus keep;
            FileUnlock(TABLE_SLJRN, kSlot);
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
        if (PostingFileSetPost(&run.files, "") != -1) {
            Fail(run, "posting_to_nl_fail", run.batch);
            return false;
        }
        slrun::TestKillPoint(kKillVariable, "nominal");
    }
    // Another process holding the key is waited for outside the transaction:
    // the run rolls back and is run again.
    if (!WriteSysKeyValue("SLJRNPOST", "YES")) {
        if (*Geterrcode() == LOCKED) {
            Fail(run, "key_locked_retry", "SLJRNPOST");
            return false;
        }
        KeepStatus keep;
        LogLine(fmsg("sljrnpost_not_set", 0));
    }
    return true;
}

}  // namespace

extern "C" int SlJournalDocHeader(NldochRec *header, const SlcashRec *row, char *number)
{
    const std::string key = row_key(*row);
    const SlJournalLine l = typedrow::record_of<SlJournalLine>(row);
    const std::string doc_key = NlDocKey("", number);
    if (doc_key.empty()) return 0;
    fieldtext::fill(header->company, doc_key.substr(0, sizeof header->company).c_str());
    fieldtext::copy(header->document_number, doc_key.substr(sizeof header->company).c_str());
    fieldtext::copy(header->line_counter, kLineCounter);
    fieldtext::copy(header->source_account, key.substr(kBatchWidth, kAccountWidth).c_str());
    fieldtext::copy(header->source_item, key.substr(kBatchWidth + kAccountWidth, kReferenceWidth).c_str());
    fieldtext::copy(header->source_ledger, "814");
    fieldtext::copy(header->actual_ledger, "814");
    fieldtext::copy(header->transaction_type, kDocumentType);
    fieldtext::copy(header->source_batch, key.substr(0, kBatchWidth).c_str());
    fieldtext::copy(header->project_flag, "N");
    fieldtext::copy(header->date_1, trimmed(l.posting_date).c_str());
    fieldtext::copy(header->status, "L");
    return NlDocWriteHeader(header, number);
}

extern "C" int SlJournalBatchPost(const char *batch, const char *mode, const char *document_number,
                                  const char *reopen_reference, const char *reopen_flag)
{
    AppContextScope app("sl", "journal_entry");
    Run run;
    run.batch = fieldtext::printed("%-6.6s", batch ? batch : "");
    run.mode = trimmed(mode ? mode : "");
    run.xfr = run.mode == "XFR";
    run.reopen = run.mode == "REOPEN";
    run.attended = !run.xfr && !run.reopen;
    run.document = fieldtext::printed("%-15.15s", document_number ? document_number : "");
    run.reopen_reference = fieldtext::printed("%-11.11s", reopen_reference ? reopen_reference : "");
    run.reopen_flag = reopen_flag ? reopen_flag : "";
    run.s = read_settings(run.batch);
    gettime();
    run.today = Getsysdate();

    run.pending_vat = IsDa1168Installed() != 0;
    run.documents = run.s.nl_post && IsNlDocumentKeyOn("SL");
    run.protocols = IsDa0370Installed() != 0;
    if (run.protocols) SlCashVatParamsRead(&run.vat);

    const bool screen = run.attended || run.reopen;
    if (screen) {
        openform("post_batch");
        if (run.s.nl_post) putfield("post_batch", "nlfile_msg", fmsg("nlfile_msg", 0));
        if (run.s.nl_post && run.s.nl_period != run.s.sl_period)
            putfield("post_batch", "slper_nlper_diff",
                     fmsg("slper_nlper_diff", run.s.nl_period.c_str(), run.s.sl_period.c_str(), 0));
    }
    auto close_form = [&] {
        if (screen) closform("post_batch");
    };
    if (run.attended) {
        putfield("post_batch", "message", fmsg("key_msg10", 0));
        allowkey(kKeyF9, kKeyF1, 0);
        const int k = getkey(0);
        if (k == kKeyF1) {
            close_form();
            return -1;
        }
    }

    // The batch's first row, read with its lock: another process posting
    // the batch holds it, and this run leaves the batch to that one.
    std::string key = run.batch;
    SlcashRec first{};
    const int read = slrun::ReadAfter(journal_handle(), key, 1, first, nullptr, 0);
    {
        KeepStatus keep;
        FileUnlock(TABLE_SLJRN, kSlot);
    }
    if (read == -2) {
        Notice(run, "record_locked", run.batch.c_str());
        close_form();
        return -1;
    }
    if (read == -1) {
        Notice(run, "journal_batch_unreadable", run.batch.c_str());
        close_form();
        return -1;
    }
    const bool has_rows = read == 1 && slrun::InBatch(first, run.batch);
    if (has_rows) run.batch_date = trimmed(typedrow::record_of<SlJournalLine>(&first).tran_date);
    run.group = run.s.nl_post ? trimmed(LedgerPostingGroup("sl")) : "";

    // Bills of exchange (DA1168): the cash-row functions read the journal
    // table while the run lasts; a caller's own setting comes back after.
    const int journal_switch = SlcashJournalSwitch(3, 0);
    if (run.pending_vat) SlcashJournalSwitch(4, -1);
    bool kept = false;
    for (int attempt = 1; attempt <= kRunTries && !kept; ++attempt) {
        gettime();
        sysopen();
        useprint("sys_form1", 0);
        printfld("posting", "batch_no", run.batch.c_str(), "date", Getsysdate(), "time", Getsystime());
        if (screen && FileLockCanAsk()) popup("posting");
        {
            TransactionScope tx;
            tx.begin();
            const bool done = post_run(run);
            kept = tx.end(done);
            if (!kept && done) run.retry = true;   // the commit was refused: busy
        }
        if (!kept && !run.failure.empty()) {
            LogLine(fmsg("journal_rolled_back", run.batch.c_str(), run.failure.c_str(), 0));
            PrintLine("syserror", "errmess", run.failure.c_str());
        }
        if (kept || !run.retry) {
            const std::string items = fieldtext::printed("%10d", kept ? run.items : 0),
                              errors = fieldtext::printed("%10d", kept ? run.errors : 0),
                              total = fieldtext::printed("%20.5f", kept ? run.total_amount : 0.0);
            gettime();
            printfld("sys_totals", "no_of_items", items.c_str(), "no_of_errors", errors.c_str(), "total_amount",
                     total.c_str(), "end_time", Getsystime());
            if (screen) {
                putfield("post_batch", "no_of_items", items.c_str());
                putfield("post_batch", "total_amount", total.c_str());
                if (kept && run.errors) putfield("post_batch", "no_of_errors", errors.c_str());
            }
        }
        endprint("sys_form1");
        sysclose();
        remove_files(run);
        // Inside a caller's transaction (the transfer journals of the cash
        // posting) another attempt would wait with the caller's writes held:
        // the failure is the caller's to handle.
        if (kept || !run.retry || dbi_in_transaction() != 0) break;
        FileLockPause(attempt);
    }
    if (run.totals_made) ListDestroy(&run.totals);
    if (run.vat_transfers_made) ListDestroy(&run.vat_transfers);
    if (run.pending_made) {
        ListDestroy(&run.pending_totals);
        ListDestroy(&run.renumber);
    }
    if (run.pending_vat) SlcashJournalSwitch(4, journal_switch);
    if (!kept) Notice(run, "journal_not_posted", run.batch.c_str());
    if (screen && FileLockCanAsk()) fpopmsg("press_return");
    close_form();
    return kept ? 0 : -1;
}

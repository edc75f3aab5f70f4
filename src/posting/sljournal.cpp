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

#include "cerecords.h"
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
#include "letters_services.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "linkedlist.h"
#include "postingfiles.h"
#include "postingrun.h"
#include "predicates.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "slcashrecs.h"
#include "slsettings.h"
#include "sumcurr.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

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
};

struct Page {
    SlcashRec rec{};
    SlJournalLine line() const { return typedrow::record_of<SlJournalLine>(&rec); }
    void set(const SlJournalLine &l) { std::memcpy(&rec, &l, sizeof rec); }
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
};

int journal_handle() { return FileHandle(TABLE_SLJRN, kSlot); }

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
    fieldtext::copy(h.transaction_code, kDocumentCode);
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
        const double outstanding = voskround(item.outstanding, run.s.home_decimals);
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
    j.entries.push_back(Entry{side, account, amount});
}

void allocate_page(Run &run, Journal &j, const Page &page)
{
    const SlJournalLine l = page.line();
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
        add_entry(j, 'C', account, amount);
        add_entry(j, 'J', trimmed(j.work.ja_account), -amount);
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
        item.outstanding = l.outstanding;
        item.value = l.currency_amount;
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
    if (IsDa0659Installed()) {
        const std::string base = trimmed(GetSysKey("BASECURR", "00"));
        const char *fixed = CurrPairFixedFlag(base.c_str(), j.currency.c_str(), trimmed(l.posting_date).c_str());
        fieldtext::copy(item.emu_fixed_rate, fixed && fixed[0] == 'Y' ? "F" : " ");
        SlItemEmuRates(&item, &x, base.c_str());
    }
}

// The slot spread over the item's letter instalments, when it has any.
bool spread_over_letters(Run &run, const Journal &j, const std::string &ref, double amount, const SlitemRec &item)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, LedgerItemKey(j.account.c_str(), ref.c_str()));
    if (!CmItemHasLetters(key, "R")) return true;
    const std::string currency = trimmed(item.currency, sizeof item.currency - 1);
    if (!CmAllocateItemLetters(key, amount, run.s.home_decimals, "RJ", amount, currency.c_str(), 0) &&
        *Geterrcode() < 0) {
        Fail(run, "letter_not_written", j.account, ref);
        return false;
    }
    return true;
}

// The update of one allocated item: its outstanding values, status and
// letter, its invoice extension row when it closes.
bool update_item(Run &run, Journal &j, const SlJournalLine &l, int slot)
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
    const double amount = voskround(s.amount, run.s.home_decimals);
    const double old_currency = item.value;
    item.outstanding = voskround(item.outstanding - amount, run.s.home_decimals);
    if (!j.foreign) {
        item.value = item.outstanding;
    } else if (run.reopen && fieldtext::trimmed(run.reopen_flag.c_str()) == "Y") {
        item.value = voskround(item.value - slot_amount(l, slot), j.decimals);
    } else if (voskround(item.base_value, run.s.home_decimals) == 0) {
        item.outstanding = item.value = 0;
    } else {
        item.value = voskround(item.outstanding / item.base_value * item.doc_value, j.decimals);
    }
    j.allocated_currency = voskround(j.allocated_currency + voskround(old_currency - item.value, j.decimals),
                                     j.decimals);
    const bool nothing_left = voskround(item.outstanding, run.s.home_decimals) == 0;
    const bool bill = trimmed(item.doc_type) == "COP";
    char ca[CONTROL_ACCOUNT_SIZE + 1] = "";
    if (run.s.letters && !bill) {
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
    if (run.s.letters && IsDa0417Installed() && !spread_over_letters(run, j, ref, amount, item)) return false;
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
    if (!FileRewriteX(TABLE_SLITEM, kSlot, -1, &item, &x, nullptr, sizeof item, sizeof x)) {
        Fail(run, "allocated_item_not_written", j.account, ref);
        return false;
    }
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
                if (!update_item(run, j, l, slot)) return;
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
            again.value = 0;
        else if (j.foreign && again.base_value != 0)
            again.value = voskround(again.value - j.allocated_currency, j.decimals);
        else
            again.value = again.outstanding;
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
                                    linked ? kDocumentCode : "",
                                    side.c_str()};
        const double amount = voskround(e.amount, run.s.home_decimals);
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
        SlcashSqlReadEqual(journal_handle(), k, n == 1 ? 1 : 0, &p.rec, nullptr, 0);
        if (*Geterrcode() < 0) {
            if (n == 1 && *Geterrcode() == LOCKED) return false;
            break;
        }
        pages.push_back(p);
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
    j.contra = run.s.contra_batch ? fieldtext::printed("%-6.6s", run.batch.c_str())
                                  : fieldtext::printed("%-10.10s", j.reference.c_str());
    std::map<std::string, double> allocated;
    for (Page &page : j.pages) {
        if (!check_page(run, j, page, allocated)) return;
        allocate_page(run, j, page);
    }
    // Its document once it is accepted whole: a refused journal leaves none.
    if (run.documents && !journal_document(run, j)) return;
    post_journal(run, j);
}

// ---- the end of the batch ----

void nlupd(Run &run, SlJournalNlLine &l, const std::string &year)
{
    if (fieldtext::blank(l.period)) fieldtext::copy(l.period, run.s.sl_period.c_str());
    const std::string y = trimmed(year.c_str()).empty() ? "  " : year;
    int index = 0, kind = 0;
    if (PostingFileSetOpen(&run.files, run.s.nl_year.c_str(), y.c_str(), l.period, run.header_current.c_str(),
                           run.header_other.c_str(), run.base_name.c_str(), &index, &kind) != 0) {
        Fail(run, "nl_file_not_made", run.base_name, l.period);
        return;
    }
    char text[SLJ_LINE_SIZE];
    SlJournalDetailLine(text, sizeof text, &l, run.batch_date.c_str(), run.s.nl_period.c_str(),
                        run.s.currency_type.c_str(), !run.s.contra_batch);
    if (PostingFileSetWrite(&run.files, kind, index, text) != 0) Fail(run, "nl_file_not_made", run.base_name, l.period);
    if (IsDa0659Installed()) {
        // The entry's euro rates: the conversion its total was opened under,
        // which the totals put back as each entry is read.
        const CurrConversion *c = CurrSharedConversion();
        const std::string euro = fieldtext::printed(" EMU%20.9f%20.9f%1.1s%1.1s%20.9f%20.9f%1.1s%1.1s\n",
                                                    c->exchange_rate1, c->exchange_rate2, c->operator1,
                                                    c->operator2, 0.0, 0.0, "", "");
        if (PostingFileSetWrite(&run.files, kind, index, euro.c_str()) != 0)
            Fail(run, "nl_file_not_made", run.base_name, l.period);
    }
    if (!run.documents) return;
    SlJournalLinkLine(text, sizeof text, &l);
    if (PostingFileSetWrite(&run.files, kind, index, text) != 0) Fail(run, "nl_file_not_made", run.base_name, l.period);
}

void write_transfer_lines(Run &run)
{
    char header[256];
    const int link = run.documents ? 1 : 0;
    const char *company = run.documents ? NlDocCurrentCompany() : "";
    SlJournalHeaderLine(header, sizeof header, run.batch.c_str(), run.today.c_str(), 'T', run.group.c_str(), link,
                        company);
    run.header_current = header;
    SlJournalHeaderLine(header, sizeof header, run.batch.c_str(), run.today.c_str(), 'N', run.group.c_str(), link,
                        company);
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

    // Work whose Parts are not built yet ends the run naming itself, before
    // anything is written.
    if (IsDa0370Installed()) SlJournalVatRegisterPending();
    if (IsDa0814Installed()) SlJournalDualCurrencyPending();
    if (IsDa1168Installed()) SlJournalPendingVatPending();
    if (IsDa1236Installed()) SlJournalPrepaymentPending();
    run.documents = run.s.nl_post && IsNlDocumentKeyOn("SL");

    const bool screen = run.attended || run.reopen;
    if (screen) {
        openform("post_batch");
        if (run.s.nl_post) putfield("post_batch", "nlfile_msg", fmsg("nlfile_msg", 0), nullptr);
        if (run.s.nl_post && run.s.nl_period != run.s.sl_period)
            putfield("post_batch", "slper_nlper_diff",
                     fmsg("slper_nlper_diff", run.s.nl_period.c_str(), run.s.sl_period.c_str(), 0), nullptr);
    }
    auto close_form = [&] {
        if (screen) closform("post_batch");
    };
    if (run.attended) {
        putfield("post_batch", "message", fmsg("key_msg10", 0), nullptr);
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

    bool kept = false;
    for (int attempt = 1; attempt <= kRunTries && !kept; ++attempt) {
        gettime();
        sysopen();
        useprint("sys_form1", 0);
        printfld("posting", "batch_no", run.batch.c_str(), "date", Getsysdate(), "time", Getsystime(), 0);
        if (screen && FileLockCanAsk()) popup("posting", nullptr);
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
                     total.c_str(), "end_time", Getsystime(), 0);
            if (screen) {
                putfield("post_batch", "no_of_items", items.c_str(), nullptr);
                putfield("post_batch", "total_amount", total.c_str(), nullptr);
                if (kept && run.errors) putfield("post_batch", "no_of_errors", errors.c_str(), nullptr);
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
    if (!kept) Notice(run, "journal_not_posted", run.batch.c_str());
    if (screen && FileLockCanAsk()) fpopmsg("press_return", nullptr);
    close_form();
    return kept ? 0 : -1;
}

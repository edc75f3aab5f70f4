// Vote posting from the ledgers: the settings of the source's ledger, the
// vote transfer file with its HEADER, the line writers the collectors share,
// the nominal journal's collector, and the posting of the file into the
// vote-ledger company.
#include "vlledger.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "counters.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "jcpost.h"
#include "jcrecs.h"
#include "journalpage.h"
#include "keyformats.h"
#include "nlpost.h"
#include "korel.h"
#include "nlcohis.h"
#include "controlaccounts.h"
#include "plrecs.h"
#include "slrecs.h"
#include "vlapportion.h"
#include "nljrnread.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "vlsettings.h"
#include "vlledgersrc.h"
#include "vltransfer.h"

namespace {

using fieldtext::trimmed;

constexpr int kJournalSlot = 4;
constexpr int kVatSlot = 4;
constexpr int kHolderSlot = 1;
constexpr const char *kControlSentinel = "#@%^&!*()~:/><?=";

// The job-costing directory of the posting under way (the vote ledger's
// JCFILESDD); empty: the company's own.
std::string g_jc_dir;

// The ledger's two letters of a source: "PL", "SL", "CB" or "NL"; "" for
// none of them.
std::string ledger_of(const std::string &source)
{
    if (source.empty()) return "";
    switch (source[0]) {
    case 'P': return "PL";
    case 'S': return "SL";
    case 'C': return source.size() > 1 ? "CB" : "";
    case 'N': return "NL";
    default: return "";
    }
}

std::string own_key(const char *name, const char *fallback = "")
{
    char value[80] = "";
    if (!ReadSysKey(name, value)) return fallback;
    return trimmed(value);
}

// Keys of the vote-ledger company's system directory ("" when missing).
struct VoteKeys {
    int handle;
    VoteKeys() : handle(VlSysDirOpen(DBI_MODE_ENQUIRY)) {}
    ~VoteKeys()
    {
        if (handle >= 0) dbi_close(handle, 0);
    }
    std::string text(const char *name) const
    {
        if (handle < 0 || !SysdirRowValue(handle, name)) return "";
        char value[80] = "";
        SysdirKeyText(handle, name, value, sizeof value);
        return trimmed(value);
    }
};

// A journal's page, by its number: false when there is none. With ext, its
// extension columns too (zero when the page has none).
bool read_journal_page(const char *journal_number, int page_number, NlJournalPage &page, NljrnX *ext = nullptr)
{
    if (FileHandle(TABLE_NLJRN, kJournalSlot) < 0) FileOpenSlot(TABLE_NLJRN, kJournalSlot, 0);
    char key[16];
    if (NlJournalPageKey(key, journal_number, page_number) != 0) return false;
    KeepStatus keep;
    if (ext) std::memset(ext, 0, sizeof *ext);
    const int read = ext ? NljrnReadX(&page, ext, 0, kJournalSlot, 'D', 1, key)
                         : NljrnRead(&page, 0, kJournalSlot, 'D', 1, key);
    return read != 0 && std::strncmp(page.head.journal_key, key, 10) == 0;
}

void add_emu_piece(VlLedgerRun &run)
{
    if (IsDa0659Installed())
        run.text += VlEmuLine(1.0, 0.0, "*", "");
}

void write_line(VlLedgerRun &run, bool cash_book, const char *vote, const char *reference, const char *date,
                const char *text, double amount, double second, const char *vat_code, const char *indicator,
                const char *tran_date)
{
    VlTransferLine line;
    line.vote = vote ? vote : "";
    line.reference = cash_book ? ("CB" + std::string(reference ? reference : "")).substr(0, 10)
                               : std::string(reference ? reference : "");
    line.date = date ? date : "";
    line.text = text ? text : "";
    line.amount = amount;
    line.ledger = cash_book ? "CB" : run.sales ? "SC" : "PC";
    line.period = run.period;
    line.period_from = run.nl_period;
    line.currency_amount = second;
    line.tran_date = IsDaSwitchOn("DA0789", 0) && tran_date ? tran_date : Getsysdate();
    line.currency_type = cash_book ? run.cb_currency_type : trimmed(run.sales ? SlCurrencyType() : PlCurrencyType());
    line.rate = 1;
    line.vat_code = vat_code ? vat_code : "";
    line.field3 = indicator ? indicator : "";
    run.text += VlDetailLine(line);
    add_emu_piece(run);
}

bool write_file(const std::string &name, const std::string &text)
{
    std::ofstream out(name, std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// The vote file written and posted into the vote-ledger company: 1 posted,
// 0 the posting refused it, -1 the file could not be written (named on the
// pop-up and in the log, and removed).
int post_vote_file(const std::string &name, const std::string &text)
{
    if (!write_file(name, text)) {
        fpopmsg("vote_file_unwritten", name.c_str());
        printlog("vote ledger: cannot write", name.c_str());
        std::remove(name.c_str());
        return -1;
    }
    popup("post_to_vl");
    char journal[11] = "";
    char code[4] = "V";
    const int posted = VlPostingRoutine(name.c_str(), journal, code);
    popdown();
    return posted == 0 ? 1 : 0;
}

// The job-vote file of a ledger source written and posted to job costing
// (source "VS" for a sales source, "VP" otherwise); true when there is none
// or it was posted.
bool post_job_vote_file(const VlLedgerRun &run)
{
    if (run.job_file_name.empty()) return true;
    if (!write_file(run.job_file_name, run.job_text)) {
        printlog("vote ledger: cannot write", run.job_file_name.c_str());
        return false;
    }
    popup("post_to_job_vote");
    const int posted = JcPostTransferFile(run.job_file_name.c_str(), run.sales ? "VS" : "VP");
    popdown();
    return posted == 0;
}

}  // namespace

char VlLedgerHeaderFlag(const VlLedgerRun &run)
{
    return run.period < run.nl_period ? 'N' : ' ';
}

bool VlOpenLedgerFiles(VlLedgerRun &run, const char *source, const char *period)
{
    const std::string ledger = ledger_of(source ? source : "");
    if (ledger.empty()) return false;
    run.source = source;
    run.period = trimmed(period ? period : "", 3);
    run.ledger_dir = own_key((ledger + "FILESDD").c_str());
    run.work_dir = own_key("WORKDD");
    const std::string decimals = own_key("LOCALDEC");
    run.local_decimals = decimals.empty() ? 2 : std::atoi(decimals.c_str());
    run.cb_currency_type = own_key("CBCURRTYPE", "1");
    if (run.cb_currency_type.empty()) run.cb_currency_type = "1";
    run.job_votes = own_key("JCVOTE") == "YES";
    run.sales = source[0] == 'S';
    run.journal_lines = Ansisql() ? 10 : 30;
    if (run.job_votes) {
        const VoteKeys keys;
        auto padded = [&](const char *name) {
            const std::string value = keys.text(name);
            return value.empty() ? value : fieldtext::printed("%-10.10s", value.c_str());
        };
        run.job_default = padded("JCVDEFJOB");
        run.expense_default = padded("JCVDEFEXP");
        run.revenue_default = padded("JCVDEFREV");
        run.jc_dir = keys.text("JCFILESDD");
    }
    g_jc_dir = run.jc_dir;
    return true;
}

void VlCloseLedgerFiles(const char *source)
{
    const std::string s = source ? source : "";
    if (s.empty()) return;
    std::vector<int> tables;
    if (s == "PI" || s == "PX") tables = {TABLE_PLITEM, TABLE_PLINV, TABLE_PLVLEX, TABLE_PLSUPP};
    else if (s[0] == 'P') tables = {TABLE_PLCASH, TABLE_PLCASHD, TABLE_PLINV, TABLE_PLVLEX, TABLE_PLSUPP};
    else if (s == "SP") tables = {TABLE_SLREFD, TABLE_SLCASHD, TABLE_SLINV, TABLE_SLVLEX, TABLE_SLCUST};
    else if (s[0] == 'S') tables = {TABLE_SLCASH, TABLE_SLCASHD, TABLE_SLINV, TABLE_SLVLEX, TABLE_SLCUST};
    else if (s[0] == 'C') tables = {TABLE_CBBATCH, TABLE_CBBANK};
    else if (s[0] == 'N') tables = {TABLE_NLJRN, TABLE_CEVAT};
    KeepStatus keep;
    for (const int table : tables)
        for (int slot = 0; slot < FILE_SLOTS; ++slot)
            if (FileHandle(table, slot) >= 0) FileCloseSlot(table, slot);
}

bool VlBatchBankCheck(const char *source, const char *batch, std::string &bank_code)
{
    const std::string s = source ? source : "";
    const std::string b = batch ? batch : "";
    std::string bank, shown;
    if (!s.empty() && s[0] == 'C') {
        CbbatchRec rec{};
        const bool found = VlFirstCashBookRecord(b.c_str(), rec);
        shown = trimmed(rec.bank_account, sizeof rec.bank_account);
        char code[3] = "";
        if (found && CbBankCodeForAccount(shown.c_str(), code)) bank = code;
    } else {
        VlLedgerRun run;
        run.source = s;
        run.batch = b;
        run.sales = !s.empty() && s[0] == 'S';
        bank = VlCashBatchBank(run);
        shown = bank;
    }
    if (!bank.empty() && VlBankAccount(bank.c_str())) {
        bank_code = bank;
        return true;
    }
    fpopmsg("bank_not_found", shown.c_str());
    printlog("vote ledger: batch", b.c_str(), "has no bank with a vote account; nothing posted");
    return false;
}

namespace {

// Whether a code is on a job-costing table of the posting's directory.
template <class Rec>
int jc_row_exists(int table, const char *name, const std::string &key)
{
    KeepStatus keep;
    Rec row{};
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    if (g_jc_dir.empty()) {
        if (FileHandle(table, 1) < 0 && FileOpenSlot(table, 1, 0) < 0) return 0;
        return FileReadRow(table, 1, 'D', 1, k, 0, row) && *Geterrcode() >= 0 ? 1 : 0;
    }
    const int h = dbi_open(evalpath(g_jc_dir.c_str(), name), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return 0;
    const int found = AReadRow(h, DBI_READ_D, k, 1, 0, row) >= 0 && *Geterrcode() >= 0 ? 1 : 0;
    dbi_close(h, 0);
    return found;
}

}  // namespace

int JcJobExists(const char *job)
{
    char key[FILE_KEY_LEN + 1];
    JcmastRecKey1(key, trimmed(job ? job : "").c_str());
    return jc_row_exists<JcmastRec>(TABLE_JCMAST, "jcmast.m", key);
}

int JcExpenseExists(const char *expense)
{
    char key[FILE_KEY_LEN + 1];
    JcexpsRecKey1(key, trimmed(expense ? expense : "").c_str());
    return jc_row_exists<JcexpsRec>(TABLE_JCEXPS, "jcexps.m", key);
}

void VlWriteJobVoteLine(VlLedgerRun &run, const VlWorkRow &row, const char *date, double amount)
{
    // The account's ten columns hold the account alone: the reference has
    // columns of its own after them.
    InvoiceKeyParts invoice;
    InvoiceKeySplit(row.invoice_key.c_str(), &invoice);
    run.job_text += fieldtext::printed("%-10.10s%-10.10s%-8.8s%-20.20s%-1.1s%20.5f%20.5f%-10.10s%-10.10s\n",
                                       row.job.c_str(), row.expense.c_str(), date ? date : "", row.text.c_str(),
                                       run.sales ? "R" : "P", 0.0, amount, invoice.part2, invoice.part3);
}

void VlControlAccount(const char *source, char *account, const char *holder, const char *third_code)
{
    const bool sales = source && source[0] == 'S';
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    std::string first, second;
    if (sales) {
        SlcustRec customer{};
        SlcustRecKey1(key, trimmed(holder ? holder : "").c_str());
        if (FileHandle(TABLE_SLCUST, kHolderSlot) < 0) FileOpenSlot(TABLE_SLCUST, kHolderSlot, 0);
        if (!FileReadRow(TABLE_SLCUST, kHolderSlot, 'D', 1, key, 0, customer) || *Geterrcode() < 0) return;
        first = trimmed(customer.control_code, sizeof customer.control_code);
        second = trimmed(customer.currency, sizeof customer.currency);
    } else {
        PlsuppRec supplier{};
        PlsuppRecKey1(key, trimmed(holder ? holder : "").c_str());
        if (FileHandle(TABLE_PLSUPP, kHolderSlot) < 0) FileOpenSlot(TABLE_PLSUPP, kHolderSlot, 0);
        if (!FileReadRow(TABLE_PLSUPP, kHolderSlot, 'D', 1, key, 0, supplier) || *Geterrcode() < 0) return;
        first = trimmed(supplier.account_type, sizeof supplier.account_type);
        second = trimmed(supplier.currency, sizeof supplier.currency);
    }
    CecontRec row{};
    if (!ReadControlAccounts(sales ? 'R' : 'P', first.c_str(), second.c_str(), third_code ? third_code : "", &row,
                             nullptr))
        return;
    std::snprintf(account, 17, "%-16.16s", row.control_account);
}

std::string VlControlVote(const VlLedgerRun &run, const char *holder, const char *third_code)
{
    char account[17];
    fieldtext::copy(account, kControlSentinel);
    VlControlAccount(run.source.c_str(), account, holder, third_code);
    return trimmed(VlMapCode(account));
}

void VlOpenTransferFiles(VlLedgerRun &run)
{
    const std::string dir = run.work_dir;
    run.file_name = evalpath(dir.c_str(), fieldtext::printed("vlp%d.t", uniqueno()).c_str());
    run.nl_period = VoteKeys().text("NLPERIOD");
    char flag = ' ';
    if (run.source == "N") {
        NlJournalPage page;
        if (read_journal_page(run.batch.c_str(), 0, page)) {
            const std::string own = trimmed(page.head.posting_period, 3);
            if (!own.empty()) run.period = own;
            flag = page.journal_kind[0] ? page.journal_kind[0] : ' ';
            if (flag == 'A') run.period = "19";
            if (flag == 'O') run.period = "00";
        }
    } else {
        flag = VlLedgerHeaderFlag(run);
    }
    const char *format = run.source[0] == 'P' ? "A/P Period %s"
                         : run.source[0] == 'S' ? "A/R Period %s"
                         : run.source[0] == 'C' ? "C/M Period %s"
                                                : "N/L Period %s";
    VlTransferHeader header;
    header.date = Getsysdate();
    header.text = fieldtext::printed(format, run.period.c_str()).substr(0, 14);
    header.summarise = 'N';
    header.kind = flag;
    header.journal = 'Y';
    const char *group = run.source[0] == 'P' ? "pl" : run.source[0] == 'S' ? "sl" : run.source[0] == 'C' ? "cb" : "nl";
    header.group = LedgerPostingGroup(group);
    run.text = VlHeaderLine(header);
    run.job_text.clear();
    if (run.job_votes && run.source[0] != 'C' && run.source[0] != 'N')
        run.job_file_name = evalpath(dir.c_str(), fieldtext::printed("vjp%05d.t", uniqueno()).c_str());
}

void VlWriteLedgerLine(VlLedgerRun &run, const char *vote, const char *reference, const char *date,
                       const char *text, double amount, double second, const char *vat_code, const char *indicator,
                       const char *tran_date)
{
    write_line(run, false, vote, reference, date, text, amount, second, vat_code, indicator, tran_date);
}

void VlWriteCashBookLine(VlLedgerRun &run, const char *vote, const char *reference, const char *date,
                         const char *text, double amount, double second, const char *vat_code,
                         const char *indicator, const char *tran_date)
{
    write_line(run, true, vote, reference, date, text, amount, second, vat_code, indicator, tran_date);
}

VlVatSplit VlSplitGross(double gross, double rate, int decimals)
{
    VlVatSplit split;
    // A rate of -100 would divide by zero: no VAT is taken out of the line.
    split.vat = rate + 100 == 0 ? 0 : voskround(gross * rate / (rate + 100), decimals);
    split.net = voskround(gross - split.vat, decimals);
    return split;
}

namespace {

// The journal line of slot i of a page: its amounts given, the rest the
// line's own.
VlTransferLine journal_line(const VlLedgerRun &run, const NlJournalPage &page, int i, const char *journal_number)
{
    VlTransferLine line;
    line.reference = trimmed(journal_number, 10);
    line.date = trimmed(page.journal_date2, 9);
    line.text = trimmed(page.narrative[i], 21);
    line.ledger_flag = ' ';
    line.ledger = "NJ";
    line.period = run.period;
    line.period_from = run.nl_period;
    line.tran_date = line.date;
    line.currency = trimmed(page.currency[i], 3);
    line.currency_type = trimmed(page.currency_type[i], 3);
    line.rate = page.exchange_rate[i];
    line.rate_flag = page.rate_flag[i][0] ? page.rate_flag[i][0] : ' ';
    line.rate_operator = page.rate_operator[i][0] ? page.rate_operator[i][0] : ' ';
    line.vat_code = trimmed(page.vat_code[i], 3);
    return line;
}

bool read_vat_code(const std::string &code, CevatRec &vat)
{
    if (FileHandle(TABLE_CEVAT, kVatSlot) < 0) FileOpenSlot(TABLE_CEVAT, kVatSlot, 0);
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, code.c_str());
    KeepStatus keep;
    return FileReadRow(TABLE_CEVAT, kVatSlot, 'D', 1, key, 0, vat) != 0;
}

}  // namespace

// The EMU piece of a journal line (DA0659): the line's two EMU rates and
// their operators as the journal keeps them, the reporting pair left empty.
std::string VlJournalEmuPiece(const NljrnX &ext, int slot)
{
    if (!IsDa0659Installed() || slot < 0 || slot >= NL_JOURNAL_SLOTS) return "";
    return VlEmuLine(ext.txn_rate1[slot], ext.txn_rate2[slot], ext.txn_op1[slot], ext.txn_op2[slot]);
}

bool VlSplitJournalVat(const VlLedgerRun &run, const NlJournalPage &page, int i, VlJournalVatSplit &split)
{
    CevatRec vat{};
    const std::string vat_code = trimmed(page.vat_code[i], 3);
    if (vat_code.empty() || !read_vat_code(vat_code, vat)) return false;
    split.vat_account = trimmed(vat.vat_account, 17);
    split.amount = VlSplitGross(page.amount[i], vat.rate, run.local_decimals);
    split.currency = VlSplitGross(page.txn_amount[i], vat.rate, CurrDecimals(trimmed(page.currency[i], 3).c_str()));
    return true;
}

void VlWriteJournalLine(VlLedgerRun &run, const NlJournalPage &page, const NljrnX &ext, const char *vote,
                        const char *journal_number, double amount, int i)
{
    VlTransferLine line = journal_line(run, page, i, journal_number);
    line.vote = vote ? vote : "";
    line.amount = amount;
    line.currency_amount = page.txn_amount[i];
    run.text += VlDetailLine(line) + VlJournalEmuPiece(ext, i);
}

void VlWriteJournalVatLines(VlLedgerRun &run, const NlJournalPage &page, const NljrnX &ext,
                            const VlJournalVatSplit &split, const char *journal_number, int i)
{
    VlTransferLine line = journal_line(run, page, i, journal_number);
    VlTransferLine vat_line = line;
    vat_line.vote = trimmed(VlMapCode(split.vat_account.c_str()));
    vat_line.amount = split.amount.vat;
    vat_line.currency_amount = split.currency.vat;
    vat_line.field3 = 'V';
    run.text += VlDetailLine(vat_line) + VlJournalEmuPiece(ext, i);
    line.vote = trimmed(VlMapCode(trimmed(page.account[i], 17).c_str()));
    line.amount = split.amount.net;
    line.currency_amount = split.currency.net;
    line.field3 = 'G';
    run.text += VlDetailLine(line) + VlJournalEmuPiece(ext, i);
}

void VlPostJournal(VlLedgerRun &run, const char *journal_number)
{
    const NlJournalSlots slots = NlJournalSlotRange();
    for (int page_number = 0;; ++page_number) {
        NlJournalPage page;
        NljrnX ext;
        if (!read_journal_page(journal_number, page_number, page, &ext)) break;
        for (int i = slots.first; i <= slots.last && i < NL_JOURNAL_SLOTS; ++i) {
            if (NlJournalLineSkipped(&page, i)) continue;
            VlJournalVatSplit split;
            // Without a VAT code, or with one the VAT table does not hold
            // (no rate, no VAT account): the line as it stands.
            if (VlSplitJournalVat(run, page, i, split))
                VlWriteJournalVatLines(run, page, ext, split, journal_number, i);
            else
                VlWriteJournalLine(run, page, ext, trimmed(VlMapCode(trimmed(page.account[i], 17).c_str())).c_str(),
                                   journal_number, page.amount[i], i);
        }
    }
}

namespace {

// The collector of a purchase invoice or a cash batch.
VlSourceOutcome collect_ledger_source(VlLedgerRun &run, const std::string &source, const std::string &bank)
{
    return source == "PI" ? VlPostInvoiceBatch(run) : VlPostCashBatch(run, bank.c_str());
}

// Somebody to answer the manual apportionment screen: not an unattended
// run, nor a headless one whose keys are spent (the screen would keep the
// system's split there anyway).
bool someone_to_ask() { return !korel_clauto_enabled() && !(scr_headless() && scr_script_left() == 0); }

// The reading pass before the batch's transaction: the batch collected on a
// copy of its run, nothing written, each split that leaves an invoice open
// offered at the manual apportionment screen and kept in manual. False when
// the user stopped the batch there with Escape.
bool ask_manual_splits(const VlLedgerRun &run, const std::string &source, const std::string &bank,
                       VlManualSplits &manual)
{
    manual = VlManualSplits{};
    manual.asking = true;
    VlLedgerRun pass = run;
    pass.manual = &manual;
    pass.text.clear();
    pass.job_text.clear();
    collect_ledger_source(pass, source, bank);
    manual.asking = false;
    manual.posted.clear();
    return !manual.stopped;
}

}  // namespace

// A purchase invoice batch ("PI", or "PX" with the table of invoices named
// by batch) or a purchase or sales cash or refund batch: its lines collected
// and the vote file posted in one transaction with the ledger rows the
// collection changes (vote extensions, posting letters), so that a run
// stopped anywhere leaves none of it; rows another process holds are waited
// for outside the transaction, then the whole is tried again.
static bool post_ledger_source(VlLedgerRun &run, const std::string &source, const std::string &bank);

static void VlPostLedgerSource(const std::string &source_in, const char *batch, const char *period)
{
    std::string source = source_in;
    AppContextScope context("vl", "vl_posting");
    VlLedgerRun run;
    const bool listed = source == "PX";
    if (listed) source = "PI";
    if (!VlOpenLedgerFiles(run, source.c_str(), period)) return;
    run.batch = listed ? "" : (batch ? batch : "");
    struct ListCloser {
        int handle = -1;
        ~ListCloser()
        {
            if (handle >= 0) dbi_close(handle, 0);
        }
    } list;
    if (listed) {
        list.handle = dbi_open(batch ? batch : "", DBI_MODE_ENQUIRY, 0, 1);
        if (list.handle < 0) {
            fpopmsg("file_not_found", batch ? batch : "");
            printlog("vote ledger: no table of invoices", batch ? batch : "");
            return;
        }
        run.invoice_table = list.handle;
    }
    std::string bank;
    if (source != "PI" && !VlBatchBankCheck(source.c_str(), run.batch.c_str(), bank)) return;
    VlManualSplits manual;
    const bool asking = someone_to_ask();
    if (asking) run.manual = &manual;
    bool kept = false;
    // A split asked about that has changed by the time it is posted is
    // asked again, a few times at most.
    for (int round = 0; round < 3; ++round) {
        if (asking && !ask_manual_splits(run, source, bank, manual)) {
            printlog("vote ledger: batch", run.batch.c_str(), "stopped at the manual apportionment; nothing posted");
            VlCloseLedgerFiles(source.c_str());
            return;
        }
        kept = post_ledger_source(run, source, bank);
        if (kept || !manual.stale) break;
    }
    VlCloseLedgerFiles(source.c_str());
    if (!kept)
        printlog("vote ledger: batch", run.batch.c_str(), source.c_str(), "not posted to the vote ledger");
}

// The batch's lines collected and its vote file posted in one transaction,
// rows held by another process waited for outside it: whether it was kept.
static bool post_ledger_source(VlLedgerRun &run, const std::string &source, const std::string &bank)
{
    int tries = 0;
    VlSourceOutcome outcome = VlSourceOutcome::Failed;
    std::string file;
    const bool kept = RunWholeOrWait(
        [&] {
            if (run.manual) {
                run.manual->next = 0;
                run.manual->stale = false;
            }
            VlOpenTransferFiles(run);
            file = run.file_name;
            outcome = collect_ledger_source(run, source, bank);
            if (outcome == VlSourceOutcome::Failed) {
                const int status = *Geterrcode();
                if (status == LOCKED || status == FLOCKED) outcome = VlSourceOutcome::Held;
            }
            if (outcome != VlSourceOutcome::Posted) return false;
            const int posted = post_vote_file(file, run.text);
            if (posted > 0 && post_job_vote_file(run)) return true;
            outcome = posted < 0           ? VlSourceOutcome::Refused
                      : NlLastPostingHeld() ? VlSourceOutcome::Held
                                            : VlSourceOutcome::Failed;
            return false;
        },
        [&] {
            std::remove(file.c_str());
            if (!run.job_file_name.empty()) std::remove(run.job_file_name.c_str());
            if (outcome != VlSourceOutcome::Held || ++tries >= FileLockWaitLimit()) return false;
            if (tries == 1)
                printlog("vote ledger: batch", run.batch.c_str(), "waits for rows in use");
            SleepSeconds(1);
            return true;
        });
    std::remove(file.c_str());
    if (!run.job_file_name.empty()) std::remove(run.job_file_name.c_str());
    return kept;
}

void VlPostFromLedger(const char *source_in, const char *batch, const char *period)
{
    const std::string source = source_in ? source_in : "";
    // Purchase invoice batches and purchase or sales cash batches post in
    // one transaction with the ledger rows their collection changes.
    if (source == "PI" || source == "PX" || (!source.empty() && (source[0] == 'P' || source[0] == 'S'))) {
        VlPostLedgerSource(source, batch, period);
        return;
    }
    AppContextScope context("vl", "vl_posting");
    VlLedgerRun run;
    if (!VlOpenLedgerFiles(run, source.c_str(), period)) return;
    run.batch = batch ? batch : "";
    // A cash-book batch's bank must have a vote before anything is written.
    std::string bank_code;
    const bool cash_book = source[0] == 'C';
    if (cash_book && !VlBatchBankCheck(source.c_str(), run.batch.c_str(), bank_code)) return;
    VlOpenTransferFiles(run);
    bool collected = true;
    if (cash_book) collected = VlPostCashBookBatch(run, run.batch.c_str(), bank_code.c_str(), source[1]);
    else VlPostJournal(run, run.batch.c_str());
    VlCloseLedgerFiles(source.c_str());
    if (collected && post_vote_file(run.file_name, run.text) < 0) run.status = -1;
}

const char *VlPostReturnedCash(const char *bank_code, const char *date, const char *reference, const char *source,
                               double amount, const char *account, const char *control_code, const char *period,
                               const char *tran_date)
{
    static char bank_vote[17];
    const char *vote = VlBankAccount(bank_code);
    if (!vote || amount == 0) return nullptr;
    fieldtext::copy(bank_vote, vote);
    AppContextScope context("vl", "vl_posting");
    VlLedgerRun run;
    if (!VlOpenLedgerFiles(run, source, period)) return nullptr;
    run.job_votes = false;
    run.batch = reference ? reference : "";
    VlOpenTransferFiles(run);
    const char *text = run.sales ? "A/R Returned Cash" : "A/P Returned Cash";
    VlWriteLedgerLine(run, VlControlVote(run, account, control_code).c_str(), run.batch.c_str(), date, text, amount,
                      amount, "", "", tran_date);
    const char *bank_side = VlCashBankAccount(bank_code, run.sales ? 1 : 0);
    VlWriteLedgerLine(run, trimmed(bank_side ? bank_side : bank_vote).c_str(), run.batch.c_str(), date, text, -amount,
                      -amount, "", "", tran_date);
    VlCloseLedgerFiles(source);
    if (post_vote_file(run.file_name, run.text) < 0) run.status = -1;
    std::remove(run.file_name.c_str());
    return bank_vote;
}

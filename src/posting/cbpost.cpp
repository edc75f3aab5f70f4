// The cash-book batch posting of a transfer file. The file is posted whole
// or not at all: one transaction holds every transaction row, history row
// and bank total of its lines, and a marker row that tells a rerun after a
// crash between the commit and the file's removal that the file is already
// in the cash book. Lines the cash book cannot take (no bank, a period
// outside 1 to 18, an amount that is no number, a bank out of sequences)
// go to a reject file in the transfer file's own format.
#include "cbpost.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "calendar.h"
#include "cbhistory.h"
#include "dbihdr.h"
#include "defs.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "keyformats.h"
#include "korel.h"
#include "korprint.h"
#include "numbered.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "transfermarks.h"
#include "typedrow.h"

namespace {

// Slots opened for update.
constexpr int kBankSlot = 2;
constexpr int kTranSlot = 2;
constexpr int kMarkerSlot = 4;
constexpr int kDocumentSlot = 2;
constexpr long kLastSequence = 3323999;
constexpr int kPeriods = 18;
const char kEmuHeader[] = " EMUHEADER";
const char kEmuDetail[] = " EMUDETAIL";
const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A column of a line, 1-based as the file's layout counts, short lines
// reading as blanks.
std::string column(const std::string &line, size_t first, size_t width)
{
    if (line.size() < first) return std::string(width, ' ');
    std::string s = line.substr(first - 1, width);
    return s + std::string(width - s.size(), ' ');
}

bool number_of(const std::string &text, double &value)
{
    const std::string s = fieldtext::stripped(text.c_str());
    if (s.empty()) {
        value = 0;
        return true;
    }
    char *end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// One detail line and, in a file with currency lines, the currency line
// after it.
struct Entry {
    std::string detail, currency_line;
    bool with_currency = false;
};

struct Line {
    std::string bank, year, period, reference, date, type, account, codes[3], group, text, batch, batch_ref,
        line_code, document, currency;
    char letter = ' ';
    double base_amount = 0, bank_amount = 0, currency_amount = 0;
    bool with_currency = false;
};

// Why a line cannot be posted ("" when it can): the field that does not fit.
std::string parse(const Entry &e, Line &l)
{
    const std::string &d = e.detail;
    l.bank = fieldtext::trimmed(column(d, 1, 16).c_str());
    l.year = column(d, 17, 2);
    l.period = column(d, 19, 2);
    l.reference = column(d, 21, 10);
    l.date = column(d, 31, 8);
    l.type = column(d, 39, 3);
    l.account = column(d, 42, 8);
    for (int i = 0; i < 3; ++i) l.codes[i] = column(d, 90 + 10 * i, 10);
    l.group = column(d, 120, 10);
    l.text = column(d, 130, 32);
    l.batch = column(d, 162, 8);
    l.batch_ref = column(d, 170, 10);
    l.letter = column(d, 180, 1)[0];
    l.line_code = column(d, 181, 10);
    l.document = column(d, 191, 15);
    const std::string period = fieldtext::stripped(l.period.c_str());
    if (period.empty() || period.find_first_not_of("0123456789") != std::string::npos ||
        std::atoi(period.c_str()) < 1 || std::atoi(period.c_str()) > kPeriods)
        return "period";
    if (fieldtext::stripped(l.year.c_str()).find_first_not_of("0123456789") != std::string::npos) return "year";
    if (!number_of(column(d, 50, 20), l.base_amount)) return "base amount";
    if (!number_of(column(d, 70, 20), l.bank_amount)) return "bank amount";
    l.with_currency = e.with_currency;
    if (e.with_currency) {
        l.currency = column(e.currency_line, 11, 3);
        if (fieldtext::blank(l.currency.c_str())) l.currency = fieldtext::trimmed(GetSysKey("BASECURR", "00"));
        if (!number_of(column(e.currency_line, 14, 20), l.currency_amount)) return "currency amount";
    }
    return "";
}

// The whole file read before anything is posted, so that a run started
// again after a wait reads the same lines.
struct TransferFile {
    std::vector<Entry> entries;
    bool currency_line_missing = false;
};

bool read_file(const std::string &path, TransferFile &file)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    bool first = true, with_currency = false;
    while (std::getline(in, line)) {
        if (first) {
            first = false;
            with_currency = line == kEmuHeader;
            if (with_currency) continue;
        }
        Entry e{line, "", with_currency};
        if (with_currency) {
            std::string currency;
            if (!std::getline(in, currency) || currency.compare(0, 10, kEmuDetail) != 0) {
                file.currency_line_missing = true;
                break;
            }
            e.currency_line = currency;
        }
        file.entries.push_back(e);
    }
    return true;
}

struct Run {
    const TransferFile *file = nullptr;
    std::string module, failure;   // failure: the message of a run that posts nothing
    std::vector<const Entry *> rejected;
    int cash_book_year = 0, cash_book_period = 0;
    int lines_written = 0;
    std::string held_document;     // the document whose header another process held
};

void log_line(const char *id, const std::string &a, const std::string &b = "")
{
    printlog(fmsg(id, a.c_str(), b.c_str(), 0));
}

void print_error(const char *bank, const std::string &text)
{
    KeepStatus keep;
    useprint("sys_form", 0);
    printfld("syserror", "bank", bank, "errmess", text.c_str());
}

// A test's crash (test-only, ORDFEED_TEST_KILL_CB_AFTER_LINE): the process
// ends without a word once that many lines are written, or with "commit"
// right after the commit, before the file is removed.
void test_kill_point(const std::string &point)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_CB_AFTER_LINE");
    if (at && point == at) raise(SIGKILL);
}

bool period_start(const char *period, const char *year, char *date)
{
    KeepStatus keep;
    return CalendarPeriodStartDate(period, year, date) != 0;
}

// The period key "yymm<flag>" of a line: false when its period has no start.
bool period_key(const Line &l, char flag, char *key)
{
    char date[16] = "";
    char period[3], year[3];
    std::snprintf(period, sizeof period, "%02d", std::atoi(l.period.c_str()));
    std::snprintf(year, sizeof year, "%-2.2s", l.year.c_str());
    if (!period_start(period, year, date) || std::strlen(date) < 8) return false;
    std::snprintf(key, 6, "%.2s%.2s%c", date + 6, date + 3, flag);
    return true;
}

int four_digit(const std::string &two) { return FourDigitYear(std::atoi(two.c_str())); }

// The bank row read with its lock: 1 read, 0 missing, -1 held elsewhere or
// not readable (the status word tells).
int lock_bank(const std::string &code, CbbankRec &bank)
{
    char key[FILE_KEY_LEN + 1];
    CbbankRecKey1(key, code.c_str());
    FileUnlock(TABLE_CBBANK, kBankSlot);
    if (FileReadRow(TABLE_CBBANK, kBankSlot, 'D', 1, key, 1, bank)) return 1;
    return *Geterrcode() == MISSING ? 0 : -1;
}

void add(CbbankRec &bank, double CbbankRec::*first, int period, double amount)
{
    numbered::set_number(bank, first, period - 1, numbered::number(bank, first, period - 1) + amount);
}

// The bank's totals (L2000).
void bank_totals(CbbankRec &bank, const Line &l, char flag, int line_year, const Run &run, double amount)
{
    const int p = std::atoi(l.period.c_str());
    switch (flag) {
    case 'F':
        add(bank, line_year > run.cash_book_year ? &CbbankRec::next_period_0 : &CbbankRec::current_period_0, p,
            amount);
        break;
    case 'P':
        bank.prior_adjustment += amount;
        bank.balance += amount;
        add(bank, &CbbankRec::prior_period_0, p, amount);
        break;
    default:
        bank.balance += amount;
        add(bank, &CbbankRec::current_period_0, p, amount);
        break;
    }
}

std::string supplier_or_customer_name(const Run &run, const Line &l)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    if (run.module == "pl") {
        PlsuppRec s;
        PlsuppRecKey1(key, fieldtext::trimmed(l.account.c_str()).c_str());
        if (FileReadRow(TABLE_PLSUPP, 2, 'D', 1, key, 0, s)) return fieldtext::trimmed(s.name);
    } else if (run.module == "sl") {
        SlcustRec c;
        SlcustRecKey1(key, fieldtext::trimmed(l.account.c_str()).c_str());
        if (FileReadRow(TABLE_SLCUST, 1, 'D', 1, key, 0, c)) return fieldtext::trimmed(c.name);
    }
    return "";
}

// The transaction of a line (L1000 steps 1 to 6), its key still to come.
void build_transaction(const Run &run, const Line &l, const CbbankRec &bank, const char *key_of_period,
                       CbtranRec &t, CbtranX &x)
{
    std::memset(&t, 0, sizeof t);
    std::memset(&x, 0, sizeof x);
    fieldtext::copy(t.period_key, key_of_period);
    fieldtext::copy(t.reference, l.reference.c_str());
    fieldtext::copy(t.tran_date, l.date.c_str());
    fieldtext::copy(t.tran_type, l.type.c_str());
    fieldtext::copy(t.account, l.account.c_str());
    if (l.with_currency) {
        t.amount = l.currency_amount;
        fieldtext::copy(x.trn_mc_extension, "Y");
        fieldtext::copy(x.trn_currency, l.currency.c_str());
        x.trn_amount = l.bank_amount;
    } else {
        t.amount = fieldtext::blank(bank.currency) ? +l.base_amount : +l.bank_amount;
    }
    if (IsNlDa1169InUse() && !fieldtext::blank(l.document.c_str())) {
        const std::string company = Get_wdname();
        fieldtext::copy(x.source_company, company.substr(company.find_last_of('/') + 1).c_str());
        fieldtext::copy(x.source_document, l.document.c_str());
        fieldtext::pad(x.stat_document, "", sizeof x.stat_document - 1);
    }
    fieldtext::pad(t.history_ref, "", 10);
    fieldtext::pad(t.second_date, "", 8);
    fieldtext::pad(t.short_code, "", 3);
    for (int i = 0; i < 3; ++i) fieldtext::copy(numbered::text(t, &CbtranRec::code_1, i), sizeof t.code_1,
                                                l.codes[i].c_str());
    fieldtext::copy(t.group_code, l.group.c_str());
    fieldtext::pad(t.group_ref, "", 10);
    fieldtext::pad(x.account_name, l.text.c_str(), 32);
    if (ChequeLayoutMode() == 2) {
        const std::string name = supplier_or_customer_name(run, l);
        if (!name.empty()) fieldtext::pad(x.account_name, name.c_str(), 32);
    }
    if (IsDa0235Installed()) fieldtext::copy(x.receipt_type, l.line_code.c_str());
    else fieldtext::pad(x.receipt_type, "", 10);
}

// The key's one part: the bank code right-aligned in 16, "/", the sequence.
void transaction_key(CbtranRec &t, const CbbankRec &bank, const char *sequence)
{
    char text[sizeof t.tran_key + 8];
    std::snprintf(text, sizeof text, "%16.16s/%-5.5s", fieldtext::trimmed(bank.bank_account).c_str(), sequence);
    char key[FILE_KEY_LEN + 1];
    CbtranRecKey1(key, text);
    fieldtext::copy(t.tran_key, key);
}

// The next sequence of the bank's counter into the key: false when the
// counter is past the last one.
bool take_sequence(CbbankRec &bank, CbtranRec &t)
{
    char sequence[CB_SEQUENCE_SIZE];
    EncodeTransactionSequence(bank.next_sequence, sequence);
    if (!sequence[0]) return false;
    ++bank.next_sequence;
    transaction_key(t, bank, sequence);
    return true;
}

bool key_taken(const CbtranRec &t)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    CbtranRecKey1(key, t.tran_key);
    return FileFindKey(TABLE_CBTRAN, kTranSlot, 'D', 1, key) != 0;
}

// The transaction under the first sequence of the bank's counter not yet
// taken. A taken key is passed over before the write: a failed write would
// end the run's transaction with it.
bool write_transaction(const Line &l, CbtranRec &t, CbtranX &x, CbbankRec &bank)
{
    while (key_taken(t))
        if (!take_sequence(bank, t)) return false;
    SelectExtensions(TABLE_CBTRAN, TABLE_CBTRNAC);
    SelectExtensions(TABLE_CBTRAN, TABLE_CBTRPT);
    if (l.with_currency) SelectExtensions(TABLE_CBTRAN, TABLE_CBTRANMC);
    if (IsNlDa1169InUse() && !fieldtext::blank(l.document.c_str())) SelectExtensions(TABLE_CBTRAN, TABLE_CBTRANDC);
    return FileWriteX(TABLE_CBTRAN, kTranSlot, -1, &t, &x, 0, sizeof t, sizeof x) != 0;
}

// Posts one line (L1000 and L2000): false when the run must end with
// nothing posted (run.failure says why, or the status word is LOCKED).
bool post_line(Run &run, const Entry &e)
{
    Line l;
    const std::string refused = parse(e, l);
    if (!refused.empty()) {
        log_line("cb_line_refused", refused, e.detail.substr(0, 40));
        print_error(l.bank.c_str(), fmsg("cb_line_refused", refused.c_str(), e.detail.substr(0, 40).c_str(), 0));
        run.rejected.push_back(&e);
        return true;
    }
    const int line_year = four_digit(l.year);
    const char flag = CbPeriodFlag(line_year, std::atoi(l.period.c_str()), run.cash_book_year, run.cash_book_period);
    char key_of_period[6];
    if (!period_key(l, flag, key_of_period)) {
        run.failure = fmsg("no_per_date", l.period.c_str(), l.year.c_str(), 0);
        return false;
    }
    CbbankRec bank;
    const int read = lock_bank(l.bank, bank);
    if (read < 0) {
        if (*Geterrcode() != LOCKED) run.failure = fmsg("cb_bank_unreadable", l.bank.c_str(), 0);
        return false;
    }
    CbtranRec t;
    CbtranX x;
    build_transaction(run, l, bank, key_of_period, t, x);
    if (read == 0 || !take_sequence(bank, t)) {
        FileUnlock(TABLE_CBBANK, kBankSlot);
        print_error(l.bank.c_str(), fmsg(read == 0 ? "cb_bank_missing" : "cb_sequences_used", l.bank.c_str(), 0));
        run.rejected.push_back(&e);
        return true;
    }
    SetTransactionEntryStamp(&t);
    if (IsCbTransactionHistory()) {
        char sequence[CB_SEQUENCE_SIZE];
        const int history = CbHistoryPostLine(&t, &x, l.batch.c_str(), l.batch_ref.c_str(), l.letter,
                                              l.line_code.c_str(), sequence);
        if (history < 0) {
            if (*Geterrcode() != LOCKED) run.failure = fmsg("cb_history_not_written", l.bank.c_str(), 0);
            return false;
        }
        if (history > 0) {
            fieldtext::pad(t.history_ref, sequence, 10);
            if (fieldtext::trimmed(l.group.c_str()) == "UNDEFGROUP") fieldtext::pad(t.group_ref, sequence, 10);
        }
    }
    if (!write_transaction(l, t, x, bank)) {
        if (*Geterrcode() != LOCKED) run.failure = fmsg("cb_transaction_not_written", l.bank.c_str(), 0);
        return false;
    }
    if (IsNlDa1169InUse() && !CbDocumentLink(l.document.c_str(), &t)) {
        if (*Geterrcode() == LOCKED) run.held_document = l.document;
        else run.failure = fmsg("cb_document_not_linked", l.document.c_str(), 0);
        return false;
    }
    bank_totals(bank, l, flag, line_year, run, t.amount);
    if (!FileRewriteRow(TABLE_CBBANK, kBankSlot, bank)) {
        if (*Geterrcode() != LOCKED) run.failure = fmsg("cb_bank_not_written", l.bank.c_str(), 0);
        return false;
    }
    test_kill_point(std::to_string(++run.lines_written));
    return true;
}

// ---- the marker of a posted file and the reject file ----

const char kMarkerPrefix[] = "CBP";
const char kMarkerText[] = "Cash-book transfer file posted";

bool write_rejects(const Run &run, const std::string &part)
{
    std::vector<std::string> lines;
    const bool with_currency = !run.rejected.empty() && run.rejected.front()->with_currency;
    if (with_currency) lines.push_back(kEmuHeader);
    for (const Entry *e : run.rejected) {
        lines.push_back(e->detail);
        if (with_currency) lines.push_back(e->currency_line);
    }
    return transfermarks::WriteRejectPart(part, lines);
}

// The older reject file says already whether its lines carry currency lines.
bool settle_rejects(const std::string &reject)
{
    return transfermarks::SettleRejects(reject, kEmuHeader, "cb_rejects_kept");
}

// Waits, outside the run's transaction, for the bank row another process
// held: true to run the file again. An operator is asked (F9 tries again, F1
// gives up); unattended the wait is logged and bounded.
bool wait_for_bank(const std::string &bank_code)
{
    if (*Geterrcode() != LOCKED) return false;
    const LockWait wait = {TABLE_CBBANK, bank_code.c_str(), FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED,
                           "bank_locked", bank_code.c_str(), nullptr};
    CbbankRec bank;
    const int status = FileWaitForRow(wait, [&] {
        const int read = lock_bank(bank_code, bank);
        const int st = *Geterrcode();
        if (read > 0) FileUnlock(TABLE_CBBANK, kBankSlot);
        return read >= 0 ? NOERROR : st;
    });
    return status >= 0;
}

// Waits, outside the run's transaction, for the document header another
// process held, as wait_for_bank waits for a bank.
bool wait_for_document(const std::string &document)
{
    const char *key = NlDocKey("", document.c_str());
    const LockWait wait = {TABLE_NLDOCH, key, FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED, nullptr, nullptr,
                           nullptr};
    NldochRec header;
    const int status = FileWaitForRow(wait, [&] {
        FileReadForUpdate(TABLE_NLDOCH, kDocumentSlot, key, &header, nullptr, LOCK_GIVE_UP, 0);
        const int st = *Geterrcode();
        if (st >= 0) FileUnlock(TABLE_NLDOCH, kDocumentSlot);
        return st == MISSING ? NOERROR : st;
    });
    return status >= 0;
}

bool wait_for_held_row(Run &run, const std::string &bank)
{
    if (*Geterrcode() != LOCKED) return false;
    const std::string document = run.held_document;
    run.held_document.clear();
    return document.empty() ? wait_for_bank(bank) : wait_for_document(document);
}

// The bank a held row belongs to: the line being posted when it failed.
std::string current_bank(const Run &run)
{
    const size_t at = run.lines_written + run.rejected.size();
    if (at >= run.file->entries.size()) return "";
    return fieldtext::trimmed(column(run.file->entries[at].detail, 1, 16).c_str());
}

bool post_all(Run &run, const std::string &marker, const std::string &name, const std::string &reject)
{
    run.rejected.clear();
    run.failure.clear();
    run.lines_written = 0;
    for (const Entry &e : run.file->entries)
        if (!post_line(run, e)) return false;
    if (!marker.empty() && !transfermarks::WriteMarker(marker, name, kMarkerText)) {
        if (*Geterrcode() != LOCKED) run.failure = fmsg("cb_marker_not_written", name.c_str(), 0);
        return false;
    }
    if (!write_rejects(run, transfermarks::RejectPartName(reject))) {
        run.failure = fmsg("cb_reject_not_written", reject.c_str(), 0);
        return false;
    }
    return true;
}

// The end of a posted file: its rejects settled, the file removed, the
// marker dropped, the cash book told it has new postings. Rejects that
// cannot be stored keep the file and its marker, so that a rerun settles
// them without posting the file again.
bool finish_file(const std::string &path, const std::string &reject, const std::string &marker)
{
    if (!settle_rejects(reject)) return false;
    std::remove(path.c_str());
    if (!marker.empty()) transfermarks::EraseMarker(marker);
    KeepStatus keep;
    WriteSysKeyValue("CBCSHPOST", "YES");
    return true;
}

int finish_run(bool failed_lines)
{
    KeepStatus keep;
    gettime();
    useprint("sys_form", 0);
    printfld("sysend", "time2", Getsystime());
    endprint("sys_form");
    sysclose();
    if (failed_lines) CbNotice("see_syslog", "");
    return failed_lines ? -1 : 0;
}

// One cash-book link of a document header: the transaction's sequence and,
// when the transaction has a history row, its period and history reference.
void link_transaction(char *sequence, size_t sequence_size, char *history, size_t history_size,
                      const CbtranRec &t)
{
    CbbatchKey2Parts parts{};
    CbbatchKey2Split(t.tran_key, &parts);
    fieldtext::copy(sequence, sequence_size, parts.part2);
    if (!fieldtext::blank(t.history_ref))
        fieldtext::copy(history, history_size,
                        fieldtext::printed("%-4.4s%-5.5s", t.period_key, t.history_ref).c_str());
}

}  // namespace

extern "C" {

int CbDocumentLink(const char *document, const CbtranRec *transaction)
{
    if (fieldtext::blank(document)) return 1;
    const char *key = NlDocKey("", document);
    NldochRec h;
    std::memset(&h, 0, sizeof h);
    // Inside the posting's transaction a header held elsewhere is not waited
    // for: the run rolls back and waits outside it.
    const int policy = dbi_in_transaction() ? LOCK_GIVE_UP : NlDocLockPolicy();
    FileReadForUpdate(TABLE_NLDOCH, kDocumentSlot, key, &h, nullptr, policy, 0);
    const int status = *Geterrcode();
    if (status < 0) {
        FileUnlock(TABLE_NLDOCH, kDocumentSlot);
        Seterrcode(status == MISSING ? NOERROR : status);
        return status == MISSING ? 1 : 0;
    }
    if (fieldtext::blank(h.cb_sequence_1))
        link_transaction(h.cb_sequence_1, sizeof h.cb_sequence_1, h.cb_history_1, sizeof h.cb_history_1, *transaction);
    else if (fieldtext::trimmed(transaction->tran_type) == "TFR" && fieldtext::blank(h.cb_sequence_2))
        link_transaction(h.cb_sequence_2, sizeof h.cb_sequence_2, h.cb_history_2, sizeof h.cb_history_2, *transaction);
    const bool written = FileRewriteRow(TABLE_NLDOCH, kDocumentSlot, h) != 0;
    const int kept = *Geterrcode();
    FileUnlock(TABLE_NLDOCH, kDocumentSlot);
    Seterrcode(kept);
    return written ? 1 : 0;
}

void EncodeTransactionSequence(long number, char *text)
{
    if (number < 0 || number > kLastSequence) {
        text[0] = '\0';
    } else if (number <= 99999) {
        std::snprintf(text, CB_SEQUENCE_SIZE, "%5ld", number);
    } else if (number <= 619999) {
        const long n = number - 100000;
        std::snprintf(text, CB_SEQUENCE_SIZE, "%c%04ld", kLetters[n / 10000], n % 10000);
    } else {
        const long a = number / 1000 - 620;
        std::snprintf(text, CB_SEQUENCE_SIZE, "%c%c%03ld", kLetters[a / 52], kLetters[a % 52], number % 1000);
    }
}

char CbPeriodFlag(int line_year, int line_period, int cash_book_year, int cash_book_period)
{
    if (line_year > cash_book_year) return 'F';
    if (line_year < cash_book_year) return 'P';
    return line_period <= cash_book_period ? 'C' : 'F';
}

void CbRejectFileName(const char *file_name, char *out, size_t size)
{
    std::snprintf(out, size, "%s.rej", rmc(file_name));
}

void SetTransactionEntryStamp(CbtranRec *transaction)
{
    gettime();
    fieldtext::copy(transaction->user_name, ch_getuser());
    fieldtext::copy(transaction->entry_date, Getsysdate());
    fieldtext::copy(transaction->entry_time, Getsystime());
}

int CbBatchPosting(const char *file_name)
{
    Run run;
    run.module = fieldtext::trimmed(Get_module(), 2);
    setapp("cb", "batch_posting", 0);
    if (!file_name || !file_name[0]) {
        CbNotice("cb_posting_not_found", "");
        return -1;
    }
    if (std::strlen(file_name) > CB_FILE_NAME_MAX) {
        log_line("cb_posting_name_too_long", file_name);
        CbNotice("cb_posting_not_found", file_name);
        return -1;
    }
    const std::string path = rmc(file_name);
    TransferFile file;
    if (!read_file(path, file)) {
        CbNotice("cb_posting_not_found", file_name);
        return -1;
    }
    run.file = &file;
    if (FileHandle(TABLE_CBBANK, kBankSlot) < 0) {
        CbNotice("cb_bank_file_in_use", file_name);
        return -1;
    }
    char reject_name[1024];
    CbRejectFileName(file_name, reject_name, sizeof reject_name);
    const std::string reject = reject_name;
    const std::string marker = transfermarks::MarkerKey(path, kMarkerPrefix);
    if (!marker.empty() && transfermarks::MarkerExists(marker)) {
        // Committed by a run that ended before it could remove the file.
        log_line("cb_posting_already_posted", file_name);
        if (!finish_file(path, reject, marker)) {
            CbNotice("cb_reject_not_written", reject_name);
            return -1;
        }
        return std::ifstream(reject) ? -1 : 0;
    }
    // Rejects an earlier run committed but could not store are settled
    // first: this run's own would otherwise take their place.
    if (!settle_rejects(reject)) {
        CbNotice("cb_reject_not_written", reject_name);
        return -1;
    }
    run.cash_book_year = FourDigitYear(GetSysKeyInt("CBYEAR", "00"));
    run.cash_book_period = GetSysKeyInt("CBPERIOD", "00");
    gettime();
    sysopen();
    useprint("sys_form", 0);
    printfld("syshead", "time1", Getsystime());
    // CBYEAR may hold two digits or four: the calendar is asked with two.
    char period_text[12], year_text[12], start[16];
    std::snprintf(period_text, sizeof period_text, "%02d", run.cash_book_period % 100);
    std::snprintf(year_text, sizeof year_text, "%02d", run.cash_book_year % 100);
    if (!period_start(period_text, year_text, start)) {
        run.failure = fmsg("no_per_date", period_text, year_text, 0);
    } else if (file.currency_line_missing) {
        run.failure = fmsg("emu_line_missing", file_name, 0);
    } else {
        const bool posted = RunWholeOrWait([&] { return post_all(run, marker, file_name, reject); },
                                           [&] { return run.failure.empty() && wait_for_held_row(run, current_bank(run)); });
        if (!posted && run.failure.empty()) run.failure = fmsg("cb_posting_not_done", file_name, 0);
        if (posted) test_kill_point("commit");
    }
    if (!run.failure.empty()) {
        std::remove(transfermarks::RejectPartName(reject).c_str());
        log_line("cb_posting_failed", file_name, run.failure);
        print_error("", run.failure);
        finish_run(false);
        CbNotice("cb_posting_kept", file_name);
        return -1;
    }
    if (!finish_file(path, reject, marker)) {
        finish_run(false);
        CbNotice("cb_reject_not_written", reject_name);
        return -1;
    }
    return finish_run(!run.rejected.empty());
}

}  // extern "C"

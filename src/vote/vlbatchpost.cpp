// Vote-batch posting. Each group of a batch's entries (one currency and
// period) is one transaction: its entries are read with lock, written to a
// vote transfer file with the bank's balancing line, posted into the
// vote-ledger company and marked posted, all kept or none. The file asks
// for no error journal: a group that fails leaves its entries unposted, so
// a later run posts them, and nothing twice. A group whose rows another
// process holds is tried again after a pause outside the transaction.
#include "vlbatchpost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "keyformats.h"
#include "korel.h"
#include "korprint.h"
#include "nlpost.h"
#include "numbered.h"
#include "scopes.h"
#include "syskeys.h"
#include "typedrow.h"
#include "vlsettings.h"
#include "vltransfer.h"

namespace {

using fieldtext::trimmed;

// Turns the unposted entries of one batch into vote-ledger postings. VlPostBatch checks the
// set-up, fills a Run, lists and sorts the entries and cuts them into groups; post_group runs and
// repeats post_group_once, which reads the rows again, writes them out with group_file, has
// VlPostingRoutine post the file and sets the posted flags. The list is read without locks, so the
// second read decides what is posted. The prefix in Run has to be set before entry_texts and
// unposted_entries use it.
constexpr int kVotes = 10;

struct Run {
    std::string type, batch, bank;
    std::string bank_vote, period, prefix;
    int sign = 1;
    std::string header_reference, header_text, bank_text, ledger, currency_type, line_reference_kind;
    int handle = -1;
};

struct Entry {
    std::string key, currency, period;
    // Currency and period are padded to a fixed width, so entries that share both sort next to
    // each other and the key orders them within the group. VlPostBatch depends on this, as it
    // finds groups by comparing neighbours.
    std::string sort_key() const { return fieldtext::printed("%-3s%2s%s", currency.c_str(), period.c_str(), key.c_str()); }
};

std::string message_text(const char *id)
{
    const char *text = fmsg(id, 0);
    return text ? trimmed(text).substr(0, 20) : "";
}

void entry_texts(Run &run)
{
    const char second = run.type.size() > 1 ? run.type[1] : ' ';
    run.sign = second == 'R' ? -1 : 1;
    const bool cash_book = run.type[0] == 'C';
    // A type starting with C drops its two letters from the reference: prefix CP12 gives 12,
    // whereas SR00001234 gives SR000012. The min keeps substr from throwing on a prefix shorter
    // than two characters.
    run.header_reference = run.prefix.substr(cash_book ? std::min<size_t>(2, run.prefix.size()) : 0, 8);
    const char *narrative = nullptr, *cash = nullptr;
    if (run.type == "SR" || run.type == "SP") narrative = "sl_narrative", cash = "sl_cash";
    else if (run.type == "PP") narrative = "pl_narrative", cash = "pl_cash";
    else if (run.type == "CR" || run.type == "CP") narrative = "cb_narrative", cash = "cb_cash";
    run.header_text = narrative ? message_text(narrative) : "";
    run.bank_text = cash ? message_text(cash) : "";
    run.ledger = run.type[0] == 'P' ? "PC" : run.type[0] == 'S' ? "SC" : "CB";
    run.currency_type = second == 'R' ? trimmed(SlCurrencyType()) : second == 'P' ? trimmed(PlCurrencyType()) : "";
}

// The batch table, waited for while another process holds it whole: a
// pop-up at every try, a second apart, at most FileLockWaitLimit tries.
int open_batch_table()
{
    const std::string path = evalpath(trimmed(NlFilesDir()).c_str(), "vlbatch.m");
    for (int tries = 0;; ++tries) {
        const int handle = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        if (handle >= 0 || *Geterrcode() != FLOCKED) return handle;
        // Tested before the pause, so a limit of 3 gives three opens and two waits.
        if (tries + 1 >= FileLockWaitLimit()) {
            printlog("vote ledger: vlbatch.m stayed in use; batch not posted");
            return -1;
        }
        popup("vote_filelocked");
        SleepSeconds(1);
        popdown();
    }
}

std::vector<Entry> unposted_entries(const Run &run)
{
    std::vector<Entry> entries;
    char key[DBI_KEY_SIZE] = {};
    VlBatchRecKey1(key, run.prefix.c_str());
    // Places the read at the prefix; the result is not tested, as the prefix need not be a whole
    // key. The loop then goes forward in key order and stops at the first key that doesn't begin
    // with it.
    dbi_read(run.handle, DBI_READ_D, key, 1, 0, nullptr, 0);
    VlBatchRec row{};
    while (AReadRow(run.handle, DBI_READ_N, key, 1, 0, row) >= 0 && *Geterrcode() >= 0 &&
           std::strncmp(row.entry_key, run.prefix.c_str(), run.prefix.size()) == 0) {
        if (row.posted[0] == 'Y') continue;
        entries.push_back({trimmed(row.entry_key, 42), trimmed(row.currency, 3), trimmed(row.period, 2)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.sort_key() < b.sort_key(); });
    return entries;
}

// The entry's reference, where its kind of entry keeps it.
std::string line_reference(const Run &run, const VlBatchRec &row)
{
    if (run.type[0] == 'C') {
        VlCashBookEntryKeyParts cash_book;
        VlCashBookEntryKeySplit(row.entry_key, &cash_book);
        return cash_book.part3;
    }
    VlBatchEntryKeyParts entry;
    VlBatchEntryKeySplit(row.entry_key, &entry);
    return entry.part4;
}

// One group's file: the HEADER, every vote of every entry, the bank line.
std::string group_file(const Run &run, const std::vector<VlBatchRec> &rows)
{
    VlTransferHeader header;
    header.reference = run.header_reference;
    header.date = Getsysdate();
    header.text = run.header_text;
    // Needs at least one row, as do the calls of back() below; post_group_once returns early when
    // it has none.
    header.kind = VlBatchPostingType(&rows.front(), run.period.c_str());
    header.journal = 'N';   // a group that fails stays unposted rather than become a journal
    std::string text = VlHeaderLine(header);
    double total = 0;
    const bool second_piece = run.sign != 0;
    for (const VlBatchRec &row : rows) {
        for (int i = 0; i < kVotes; ++i) {
            const char *vote = numbered::text(row, &VlBatchRec::vote_code_0, i);
            // A blank vote is passed over, not taken as the end, so later slots still count.
            if (fieldtext::blank(vote)) continue;
            const double amount = numbered::number(row, &VlBatchRec::amount_0, i);
            VlTransferLine line;
            line.vote = trimmed(vote, 16);
            line.reference = line_reference(run, row);
            line.date = trimmed(row.tran_date, 8);
            line.text = trimmed(row.entry_text, 20);
            line.amount = amount * run.sign;
            if (second_piece) {
                line.ledger = run.ledger;
                line.period = trimmed(row.period, 2);
                line.period_from = run.period;
                line.currency_amount = amount * run.sign;
                line.tran_date = line.date;
                line.currency = trimmed(row.currency, 3);
                line.currency_type = run.currency_type;
            }
            line.rate = row.rate;
            line.field1 = trimmed(row.analysis_0, 10);
            line.field2 = trimmed(row.analysis_1, 10);
            line.field3 = trimmed(row.analysis_2, 10);
            text += VlDetailLine(line);
            total += amount;
        }
    }
    VlTransferLine bank;
    bank.vote = run.bank_vote;
    bank.reference = run.header_reference;
    bank.date = trimmed(rows.back().tran_date, 8);
    bank.text = run.bank_text;
    // The total adds the amounts before the sign is applied, so the bank line offsets the vote
    // lines: 60 and 40 with sign -1 are written as -60 and -40, and the bank as 100.
    bank.amount = -total * run.sign;
    bank.ledger = run.ledger;
    bank.period = trimmed(rows.back().period, 2);
    bank.period_from = run.period;
    bank.currency_amount = bank.amount;
    bank.tran_date = bank.date;
    bank.currency = trimmed(rows.back().currency, 3);
    bank.currency_type = run.currency_type;
    bank.rate = rows.back().rate;
    text += VlDetailLine(bank);
    return text;
}

// Held means that rows are in use and another try may succeed; Failed ends the group's tries at
// once. Posted also covers a group with nothing left to post.
enum class Outcome { Posted, Held, Failed };

// The group in one transaction (the caller's).
Outcome post_group_once(Run &run, const std::vector<Entry> &group, const std::string &file)
{
    std::vector<VlBatchRec> rows;
    for (const Entry &e : group) {
        char key[DBI_KEY_SIZE] = {};
        VlBatchRecKey1(key, e.key.c_str());
        VlBatchRec row{};
        AReadRow(run.handle, DBI_READ_D, key, 1, 1, row);
        const int status = *Geterrcode();
        if (status == LOCKED || status == FLOCKED) return Outcome::Held;
        if (status == MISSING || (status >= 0 && row.posted[0] == 'Y')) continue;   // gone, or posted by another run meanwhile
        if (status < 0) {
            printlog("vote ledger: cannot read entry", e.key.c_str(), ErrcodeName(status));
            return Outcome::Failed;
        }
        rows.push_back(row);
    }
    if (rows.empty()) return Outcome::Posted;
    {
        // The inner block closes the file before VlPostingRoutine is given its name. The flush is
        // tested so that a failed write stops the group here instead of a cut-off file being
        // posted.
        std::ofstream out(file, std::ios::trunc);
        out << group_file(run, rows);
        if (!out.flush()) {
            printlog("vote ledger: cannot write", file.c_str());
            return Outcome::Failed;
        }
    }
    char journal[11] = "";
    char source[4] = "V";
    if (VlPostingRoutine(file.c_str(), journal, source) != 0)
        return NlLastPostingHeld() ? Outcome::Held : Outcome::Failed;
    for (VlBatchRec &row : rows) {
        char key[DBI_KEY_SIZE] = {};
        VlBatchRecKey1(key, trimmed(row.entry_key, 42).c_str());
        VlBatchRec current{};
        // Read again with lock so that the flag is set on the row as stored now, not on the copy
        // taken before posting. A failure here has to fail the whole group: were the posting kept
        // without the flag, the next run would post the entry again.
        if (AReadRow(run.handle, DBI_READ_D, key, 1, 1, current) < 0 || *Geterrcode() < 0) return Outcome::Failed;
        current.posted[0] = 'Y';
        if (ARewriteRow(run.handle, current, 0) < 0 || *Geterrcode() < 0) return Outcome::Failed;
    }
    return Outcome::Posted;
}

// Both lambdas share outcome: the first stores how a try ended, the second reads it to choose
// between waiting and giving up. With a limit of 5, a group that stays held gets five tries and
// four pauses. The work file is removed whether or not the group was kept.
bool post_group(Run &run, const std::vector<Entry> &group, const std::string &file)
{
    int tries = 0;
    Outcome outcome = Outcome::Failed;
    const bool kept = RunWholeOrWait(
        [&] {
            outcome = post_group_once(run, group, file);
            return outcome == Outcome::Posted;
        },
        [&] {
            if (outcome != Outcome::Held || ++tries >= FileLockWaitLimit()) return false;
            if (tries == 1) printlog("vote ledger: batch", run.prefix.c_str(), "waits for rows in use");
            SleepSeconds(1);
            return true;
        });
    std::remove(file.c_str());
    if (!kept) {
        printlog("vote ledger: batch", run.prefix.c_str(),
                 outcome == Outcome::Held ? "rows stayed in use; group left unposted" : "group not posted");
    }
    return kept;
}

}  // namespace

extern "C" {

// Periods are compared as two-character text, which needs a leading zero: with no year flag, 03
// against a current 11 gives P. NY and LY are settled before that test, and another flag gives a
// blank. A null current period becomes two blanks, and no digit sorts below those.
char VlBatchPostingType(const VlBatchRec *entry, const char *current_period)
{
    const std::string year = trimmed(entry->year_flag, 2);
    if (year == "NY") return 'N';
    if (year == "LY") return 'L';
    const std::string period = fieldtext::printed("%-2.2s", entry->period);
    if (year.empty() && period < fieldtext::printed("%-2.2s", current_period ? current_period : "")) return 'P';
    return ' ';
}

// Returns 1 when no group was left over, which includes a batch without unposted entries, -1 when
// at least one group was not posted, and 0 when a set-up step ended the run before any posting.
int VlPostBatch(const char *entry_type, const char *batch, const char *bank_code)
{
    AppContextScope context("vl", "vote_entry");
    Run run;
    // Padded to two characters, even for null, so that entry_texts can index the first letter.
    run.type = fieldtext::printed("%-2.2s", entry_type ? entry_type : "");
    run.batch = batch ? batch : "";
    run.bank = bank_code ? bank_code : "";
    char installed[40] = "";
    if (!ReadSysKey("VL_INSTAL", installed) || trimmed(installed, 31) == "NO") return 0;
    const char *bank_vote = VlBankAccount(run.bank.c_str());
    if (!bank_vote) return 0;
    run.bank_vote = bank_vote;
    const int sysdir = VlSysDirOpen(DBI_MODE_ENQUIRY);
    if (sysdir < 0) {
        fpopmsg("vote_company_missing", "");
        printlog("vote ledger: no vote-ledger company (VLFILESDD); batch not posted");
        return 0;
    }
    // The zero padding matters to the text comparison in VlBatchPostingType.
    run.period = fieldtext::printed("%02d", SysdirKeyInt(sysdir, "NLPERIOD"));
    dbi_close(sysdir, 0);
    run.handle = open_batch_table();
    if (run.handle < 0) return 0;
    // The padding after a short batch number is trimmed off, since unposted_entries compares the
    // full length of the prefix with the start of each stored key.
    run.prefix = trimmed(fieldtext::printed("%2s%-10.10s", run.type.c_str(), run.batch.c_str()).c_str());
    entry_texts(run);
    popup("posting_to_vl");
    const std::vector<Entry> entries = unposted_entries(run);
    // One name serves the groups in turn, as each group's file is removed before the next is
    // written.
    const std::string file =
        evalpath(trimmed(WorkDir()).c_str(), fieldtext::printed("vlp%05dt", uniqueno()).c_str());
    bool all = true;
    for (size_t first = 0; first < entries.size();) {
        size_t end = first;
        // Sorted entries of EUR 03, EUR 03 and GBP 03 stop this loop at 2, giving a group of two,
        // and the next round starts from there.
        while (end < entries.size() && entries[end].currency == entries[first].currency &&
               entries[end].period == entries[first].period)
            ++end;
        const std::vector<Entry> group(entries.begin() + (long)first, entries.begin() + (long)end);
        // A group that fails doesn't stop the ones after it; it only turns the result to -1.
        if (!post_group(run, group, file)) all = false;
        first = end;
    }
    dbi_close(run.handle, 0);
    popdown();
    return all ? 1 : -1;
}

}  // extern "C"

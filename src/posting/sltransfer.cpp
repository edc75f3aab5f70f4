// The transfer journals of the cash posting: a receipt of one customer
// allocated to another customer's items becomes a pair of journals, each
// under a number of its own, posted at once in transfer mode. The search for
// a free number tries each of the 9999 numbers once at most: when every one
// has its batch on file the answer is no number, not a search without end.
// The journals are written and posted inside the cash run's transaction, so
// that a run that fails or is killed leaves neither the receipts nor their
// transfers behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calendar.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "postingrun.h"
#include "prepayrecs.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "sljournalrecs.h"
#include "sljournal.h"
#include "slsettings.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 2;
// At most four digits, so a number and its end mark fit the five bytes that callers pass in.
constexpr int kLastNumber = 9999;
constexpr const char *kKey = "SLLASTJRN";

// Three digits after a slash keep the longest reference, such as SJ0042/999, at exactly the ten
// characters the key has for it.
constexpr int kLastItemCount = 999;
constexpr int kSlots = 30;
constexpr size_t kTransactionKey = 24;

using fieldtext::trimmed;
using slrun::LogLine;

// A row of the journal batch is on file.
bool batch_on_file(const std::string &batch)
{
    KeepStatus keep;
    const int handle = FileHandle(TABLE_SLJRN, kSlot);
    if (handle < 0) return false;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, batch.c_str());
    SlcashRec row;
    // The batch alone is shorter than a row's key, so the exact read can miss although the batch
    // has rows; the read of the next key then lands on the first of them.
    SlcashSqlReadEqual(handle, key, 0, &row, nullptr, 0);
    if (*Geterrcode() == MISSING) {
        fieldtext::copy(key, batch.c_str());
        SlcashSqlReadNext(handle, key, 0, &row, nullptr, 0);
    }
    // The next row may belong to a later batch, so the batch part must match as well: looking for
    // SJ0042 and landing on SJ0043 answers false.
    return *Geterrcode() >= 0 && std::strncmp(row.batch_key, batch.c_str(), batch.size()) == 0;
}

}  // namespace

// Starts behind the last number kept under SLLASTJRN, takes the first one whose batch is not on
// file and stores it there. With 0041 stored and SJ0042 on file the answer is 0043. number_out
// needs five bytes and is left empty whenever 0 is returned.
extern "C" int SlNextJournalNumber(char *number_out)
{
    number_out[0] = '\0';
    SysdirRec record{};
    if (PostingKeyRead(kKey, &record) < 0) {
        LogLine(fmsg("journal_key_unavailable", kKey, 0));
        if (FileLockCanAsk()) fpopmsg("journal_key_unavailable", kKey);
        return 0;
    }
    int n = std::atoi(fieldtext::trimmed(record.key_value).c_str());
    std::string number;
    for (int tried = 0; tried < kLastNumber && number.empty(); ++tried) {
        // 9999 is followed by 1. A stored value that is blank, not numeric or out of range also
        // starts at 1, as atoi gives 0 for text without digits.
        n = n >= 1 && n < kLastNumber ? n + 1 : 1;
        const std::string candidate = fieldtext::printed("%04d", n);
        if (!batch_on_file("SJ" + candidate)) number = candidate;
    }
    if (number.empty()) {
        // No rewrite follows on this path, so the key read above is released here.
        PostingKeyRelease();
        LogLine(fmsg("journal_numbers_used", kKey, 0));
        return 0;
    }
    // The number is handed out only once the key holds it, so the next search starts behind it
    // even while this batch has no row yet.
    if (!PostingKeyRewrite(&record, number.c_str())) {
        LogLine(fmsg("journal_key_unavailable", kKey, 0));
        return 0;
    }
    fieldtext::copy(number_out, 5, number.c_str());
    return 1;
}

namespace {

// line_of gives a copy, and a change reaches the row only through set_line. That one copies the
// row's full size out of the line, so SlJournalLine must not be smaller than SlcashRec.
SlJournalLine line_of(const SlcashRec &row) { return typedrow::record_of<SlJournalLine>(&row); }
void set_line(SlcashRec &row, const SlJournalLine &l) { std::memcpy(&row, &l, sizeof row); }

// Characters 15-24 of the row's key: its item reference.
std::string reference_of(const SlcashRec &row) { return std::string(row.batch_key, kTransactionKey).substr(14, 10); }

bool item_on_file(const std::string &key)
{
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    return FileFindKey(TABLE_SLITEM, kSlot, 'D', 1, k) != 0;
}

// The row of a group's journal: the work row's dates and batch, the
// account's name, alpha code and currency, the other row's reference in the
// first analysis field (set by the caller), the user and the time of entry.
void fill_row(SlcashRec &row, const SlTransferRow &work, const std::string &account)
{
    SlcustRec customer{};
    {
        KeepStatus keep;
        char k[FILE_KEY_LEN + 1];
        SlcustRecKey1(k, account.c_str());
        FileReadRow(TABLE_SLCUST, 1, 'D', 1, k, 0, customer);
    }
    SlCashLine c = typedrow::record_of<SlCashLine>(&row);
    fieldtext::copy(c.name, trimmed(customer.name).c_str());
    fieldtext::copy(c.alpha, trimmed(customer.alpha).c_str());
    // Name and alpha code go back into the row before the journal view is taken from it; otherwise
    // the set_line at the end would put the old bytes over them.
    std::memcpy(&row, &c, sizeof row);
    SlJournalLine l = line_of(row);
    fieldtext::copy(l.tran_date, trimmed(work.tran_date).c_str());
    fieldtext::copy(l.currency, trimmed(customer.currency, sizeof customer.currency).c_str());
    fieldtext::copy(l.second_ref, fieldtext::printed("%-10.10s", trimmed(work.batch).c_str()).c_str());
    // These amounts are provisional for a group: SlPostTransferJournals replaces them with the
    // group's signed total.
    l.amount = l.currency_amount = work.amount;
    l.outstanding = 0;
    fieldtext::copy(l.posted, "N");
    fieldtext::copy(l.user_name, ch_getuser());
    gettime();
    fieldtext::copy(l.user_date, Getsysdate());
    fieldtext::copy(l.user_time, Getsystime());
    const std::string effective = trimmed(work.effective_date);
    fieldtext::copy(l.posting_date, effective.c_str());
    char period[8] = "", year[8] = "";
    // When the calendar has no period for the date, period and year stay as they were in the row,
    // which SlTransferJournalRows has just cleared.
    if (CalendarPeriodOfDate(effective.c_str(), period, year)) {
        fieldtext::copy(l.period, trimmed(period).c_str());
        fieldtext::copy(l.year, fieldtext::printed("%d", FourDigitYear(std::atoi(year))).c_str());
    }
    set_line(row, l);
}

// Loads the work rows into memory in the order the reads deliver them. SlPostTransferJournals
// compares neighbours only, so the rows of one group must follow each other.
std::vector<SlTransferRow> work_rows(int work_handle)
{
    std::vector<SlTransferRow> rows;
    char key[FILE_KEY_LEN + 1] = "";
    SlTransferRow row;
    ARead(work_handle, ModeNumber('D'), key, 1, 0, &row, sizeof row);   // before the first row
    while (ARead(work_handle, ModeNumber('N'), key, 1, 0, &row, sizeof row) >= 0) rows.push_back(row);
    return rows;
}

}  // namespace

extern "C" {

// Slots count from 1, so slot 3 lies two slot sizes into alloc_slots; a number outside 1 to 30
// changes nothing. The slot is built from zero and copied whole, so no tail of a longer old
// reference remains. A null or empty reference with amount 0 clears it.
void SlJournalSetSlot(SlcashRec *row, int slot, const char *reference, double amount)
{
    if (slot < 1 || slot > kSlots) return;
    SlJournalLine l = line_of(*row);
    SlCashSlot s{};
    fieldtext::copy(s.item_ref, reference ? reference : "");
    s.amount = amount;
    std::memcpy(l.alloc_slots + (slot - 1) * sizeof(SlCashSlot), &s, sizeof s);
    set_line(*row, l);
}

// Finds a reference for which the account has no item: SJ0042 first, then SJ0042/001 up to
// SJ0042/999. If that last one is taken too, the answer is 0 and the row is unchanged.
int SlJournalRowKey(SlcashRec *row, const char *number, const char *account)
{
    const std::string batch = std::string("SJ") + number;
    std::string reference = batch;
    for (int count = 1; item_on_file(LedgerItemKey(account, reference.c_str())); ++count) {
        if (count > kLastItemCount) {
            LogLine(fmsg("out_of_journal_items", account, number, 0));
            return 0;
        }
        reference = batch + "/" + fieldtext::printed("%03d", count);
    }
    char transaction[kTransactionKey + 1];
    // The parts take 6, 8 and 10 characters, which puts the reference at offset 14, where
    // reference_of picks it up.
    size_t at = dict_key_part(transaction, 0, batch.c_str(), 6);
    at = dict_key_part(transaction, at, account, 8);
    at = dict_key_part(transaction, at, reference.c_str(), 10);
    transaction[at] = '\0';
    char key[SLCASH_M_KEY1_LEN + 1];
    SlcashRecKey1(key, transaction, "/001");
    std::memcpy(row->batch_key, key, sizeof row->batch_key);
    fieldtext::copy(row->page, "/001");
    return 1;
}

int SlJournalWriteRow(const SlcashRec *row)
{
    KeepStatus keep;
    const int handle = FileHandle(TABLE_SLJRN, kSlot);
    // The caller's row is const while the write wants a changeable one, so a copy is passed. Both
    // the call's result and the status must be free of error for a 1.
    SlcashRec copy = *row;
    return handle >= 0 && SlcashSqlWrite(handle, &copy, nullptr, 0) >= 0 && *Geterrcode() >= 0 ? 1 : 0;
}

int SlPostJournalBatch(const char *number)
{
    AppContextScope journal("sl", "journal_entry");
    const std::string batch = std::string("SJ") + number;
    // SlJournalBatchPost answers 0 for success; this turns it into the 1 that the other functions
    // here use.
    return SlJournalBatchPost(batch.c_str(), "XFR", "", "", "") == 0 ? 1 : 0;
}

// Prepares both rows but writes neither. Numbers and keys come first, because the cross-naming at
// the end reads each reference out of the other row's finished key.
int SlTransferJournalRows(const SlTransferRow *work, SlcashRec *paying, SlcashRec *receiving, char *paying_number,
                          char *receiving_number)
{
    *paying = SlcashRec{};
    *receiving = SlcashRec{};
    const std::string payer = trimmed(work->paying_account), receiver = trimmed(work->receiving_account);
    // Neither batch has a row while the second number is sought, so it is the stored number that
    // moves the search on: 0042 for the payer, then 0043 for the receiver.
    if (!SlNextJournalNumber(paying_number) || !SlJournalRowKey(paying, paying_number, payer.c_str())) return 0;
    if (!SlNextJournalNumber(receiving_number) || !SlJournalRowKey(receiving, receiving_number, receiver.c_str()))
        return 0;
    fill_row(*paying, *work, payer);
    fill_row(*receiving, *work, receiver);
    // Each journal names the other in its first analysis field.
    SlJournalLine p = line_of(*paying), r = line_of(*receiving);
    fieldtext::copy(p.analysis_1, reference_of(*receiving).c_str());
    fieldtext::copy(r.analysis_1, reference_of(*paying).c_str());
    set_line(*paying, p);
    set_line(*receiving, r);
    return 1;
}

int SlPostTransferJournals(int work_handle)
{
    // The setting decides how much of the transfer key makes a group. The longer prefix splits the
    // rows more finely and so can give more pairs of journals.
    const size_t group_length = trimmed(GetSysKey("SLCONTPOST", "00")) == "TRANSACTION" ? 42 : 32;
    const std::vector<SlTransferRow> rows = work_rows(work_handle);
    for (size_t first = 0; first < rows.size();) {
        const std::string group(rows[first].transfer_key, group_length);
        size_t end = first;
        double total = 0;
        while (end < rows.size() && std::string(rows[end].transfer_key, group_length) == group)
            total += rows[end++].amount;
        SlcashRec paying, receiving;
        char paying_number[5], receiving_number[5];
        // The first row speaks for the whole group in accounts, dates and batch; the later rows
        // add only their amounts and item references.
        if (!SlTransferJournalRows(&rows[first], &paying, &receiving, paying_number, receiving_number)) return 0;
        SlJournalLine p = line_of(paying), r = line_of(receiving);
        // Each journal is balanced by its slots. Rows of 60 and 40 give a paying journal of 100
        // with one slot of -100, and a receiving journal of -100 with slots of 60 and 40.
        p.amount = p.currency_amount = total;
        r.amount = r.currency_amount = -total;
        set_line(paying, p);
        set_line(receiving, r);
        int used = 0, page = 1;
        for (size_t n = first; n < end; ++n) {
            // A full page is written only when another slot is needed: 31 rows put 30 on /001 and
            // one on /002. The same row serves for the next page, so its slots are emptied first,
            // or a partly filled page would repeat old allocations.
            if (used == kSlots) {
                if (!SlJournalWriteRow(&receiving)) return 0;
                for (int slot = 1; slot <= kSlots; ++slot) SlJournalSetSlot(&receiving, slot, "", 0);
                fieldtext::copy(receiving.page, fieldtext::printed("/%03d", ++page).c_str());
                used = 0;
            }
            SlJournalSetSlot(&receiving, ++used, trimmed(rows[n].item_ref).c_str(), rows[n].amount);
        }
        SlJournalSetSlot(&paying, 1, trimmed(rows[first].paying_ref).c_str(), -total);
        // The receiving journal's last page is still unwritten here, and it holds at least one
        // slot because a group has at least one row.
        if (!SlJournalWriteRow(&paying) || !SlJournalWriteRow(&receiving)) {
            LogLine(fmsg("transfer_journal_not_written", paying_number, receiving_number, 0));
            return 0;
        }
        // Posting waits until the pages of both journals are written. A failure returns at once,
        // and undoing the groups already posted is left to the caller's transaction.
        if (!SlPostJournalBatch(paying_number) || !SlPostJournalBatch(receiving_number)) {
            LogLine(fmsg("transfer_journal_not_posted", paying_number, receiving_number, 0));
            return 0;
        }
        first = end;
    }
    return 1;
}

}  // extern "C"

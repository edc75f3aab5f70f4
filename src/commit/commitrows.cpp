// Row access of the commitment routines over either history and the vote
// ledger's copy.
#include "commitrows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "currency.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "keyformats.h"
#include "korel.h"
#include "ponlcom.h"
#include "posettings.h"
#include "prcommit.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace commitrows {

namespace {

int g_vote_ledger = -1;   // the copy's handle while it is open

// A handle that belongs to no known table is treated as the commitment history.
int table_of(int handle)
{
    const int file = HandleFile(handle);
    return file < 0 ? TABLE_NLCOHIS : file;
}

}  // namespace

// Points into the entry, so the result lives as long as the entry does. Compare it with a bounded
// length, as DetachJournalEntries does.
const char *IndexedText(const NlcohisRec &e, int index)
{
    switch (index) {
    case 2: return e.order_key;
    case 3: return e.code_req_key;
    case 4: return e.req_code_key;
    default: return reinterpret_cast<const char *>(&e);   // key 1 opens the row
    }
}

// Positions the handle without handing back a row. The key buffer is passed on to the reads that
// follow, so it must be writable and of full key length.
void HistoryFind(int handle, int index, char *key)
{
    if (IsVoteLedgerHandle(handle)) {
        dbi_read(handle, DBI_READ_D, key, index, 0, nullptr, 0);
        return;
    }
    HandleFileFindKey(table_of(handle), handle, 'D', index, key);
}

// The entry is cleared first, so a failed read leaves zeros and not the previous row. For the vote
// ledger's copy the extension is left untouched, because that table is read without extension
// columns.
bool HistoryRead(int handle, char mode, int index, char *key, int lock, NlcohisRec *entry, NlcohisX *extension)
{
    std::memset(entry, 0, sizeof *entry);
    if (IsVoteLedgerHandle(handle))
        return dbi_read(handle, ModeNumber(mode), key, index, lock, entry, sizeof *entry) >= 0;
    NlcohisX spare;
    // FileReadX is always given somewhere to put the extension, even when the caller does not want
    // it.
    NlcohisX *x = extension ? extension : &spare;
    std::memset(x, 0, sizeof *x);
    const int file = table_of(handle);
    SelectExtensions(file, -1);
    return FileReadX(file, 0, handle, mode, index, key, lock, entry, x, 0, sizeof *entry, sizeof *x) != 0;
}

int ReadEntryLocked(int handle, NlcohisRec *entry, NlcohisX *extension)
{
    // The key is copied out before the first try, because HistoryRead clears the entry that it
    // comes from.
    const std::string key(MainKey(*entry), strnlen(MainKey(*entry), 43));
    const LockWait wait = {table_of(handle), key.c_str(), LOCK_WAIT_SECONDS, nullptr, nullptr, nullptr};
    return FileWaitForRow(wait, [&] {
        // Each try starts by dropping the lock the handle may still hold, so no other row stays
        // locked during the wait.
        dbi_unlock(handle, 0);
        char k[FILE_KEY_LEN + 1];
        // Each try gets a new copy of the key, as a read may change the buffer it is given.
        std::snprintf(k, sizeof k, "%s", key.c_str());
        HistoryRead(handle, 'D', 1, k, 1, entry, extension);
        return *Geterrcode();
    });
}

// Works on the row the handle stands on, so the entry must have been read through the same handle
// just before. With a null extension the plain row alone is rewritten.
bool RewriteEntry(int handle, const NlcohisRec &entry, const NlcohisX *extension)
{
    if (IsVoteLedgerHandle(handle) || !extension) return ARewriteRow(handle, entry) >= 0;
    const int file = table_of(handle);
    SelectExtensions(file, -1);
    return FileRewriteX(file, 0, handle, &entry, extension, nullptr, sizeof entry, sizeof *extension) != 0;
}

// The vote ledger's copy gets the plain row, and the extension is not used for it.
bool WriteEntry(int handle, const NlcohisRec &entry, const NlcohisX &extension)
{
    if (IsVoteLedgerHandle(handle)) return dbi_write(handle, &entry, sizeof entry, 0) >= 0;
    const int file = table_of(handle);
    SelectExtensions(file, -1);
    return FileWriteX(file, 0, handle, &entry, &extension, 0, sizeof entry, sizeof extension) != 0;
}

bool EraseEntry(int handle)
{
    if (IsVoteLedgerHandle(handle)) return dbi_erase(handle, 0) >= 0;
    return FileEraseHandle(table_of(handle), handle) != 0;
}

// Returns -1 when the vote ledger is not installed. One handle is remembered, so open and close
// must be paired: a second open would make the first handle pass for an ordinary history handle.
int OpenVoteLedgerHistory()
{
    if (!IsSysKeyYes("VL_INSTAL", "00")) return -1;
    const std::string path = evalpath(GetSysKey("VLFILESDD", "00"), "nlcohis.m");
    const int handle = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    g_vote_ledger = handle;
    return handle;
}

void CloseVoteLedgerHistory(int handle)
{
    if (handle < 0) return;
    KeepStatus keep;
    dbi_close(handle, 0);
    // A later open may be given the same number. If it were still remembered, that other table
    // would be treated as the copy.
    if (handle == g_vote_ledger) g_vote_ledger = -1;
}

// The remembered value is -1 while nothing is open, so a handle of -1 has to be ruled out first or
// it would match.
bool IsVoteLedgerHandle(int handle) { return handle >= 0 && handle == g_vote_ledger; }

std::string SplitDocumentOf(const PonlcodeRec &split)
{
    PonlcodeKeyParts key{};
    PonlcodeKeySplit(split.nl_key, &key);
    return std::string(key.part2, strnlen(key.part2, 14));
}

int SplitLineOf(const PonlcodeRec &split)
{
    PonlcodeKeyParts key{};
    PonlcodeKeySplit(split.nl_key, &key);
    return std::atoi(key.part3);
}

// Collects the rows whose key starts with the prefix and returns copies, so the caller may change
// rows or move the slot while going through them. The slot's position is lost. An empty prefix
// matches any key and returns the whole table.
std::vector<SplitRow> SplitsOf(const std::string &prefix, int slot)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    FileFindKey(TABLE_PONLCODE, slot, 'D', 1, key);
    std::vector<SplitRow> out;
    for (;;) {
        SplitRow s{};
        SelectExtensions(TABLE_PONLCODE, -1);
        if (!FileReadX(TABLE_PONLCODE, slot, -1, 'N', 1, key, 0, &s.row, &s.extension, 0, 0, 0)) break;
        // Rows come in key order, so the first one with another start ends the group.
        if (std::strncmp(s.row.nl_key, prefix.c_str(), prefix.size()) != 0) break;
        out.push_back(s);
    }
    return out;
}

// Returns 0 when no journal entry is left to detach, and -1 as soon as one fails, with the earlier
// ones already detached.
int DetachJournalEntries(int gross_handle, const char *order_line_key)
{
    // A whole order (ten characters) or one of its lines (fourteen).
    const size_t width = std::strlen(order_line_key) > 10 ? 14 : 10;
    char key[FILE_KEY_LEN + 1];
    NlcohisRecKey2(key, order_line_key);
    // Cutting the key at the width keeps a whole order open to all its lines. A key of ten
    // characters compares ten, and a longer one compares fourteen and stays with its line.
    key[width] = '\0';
    const std::string line = key;
    HistoryFind(gross_handle, 2, key);
    NlcohisRec entry;
    while (HistoryRead(gross_handle, 'N', 2, key, 0, &entry, nullptr) &&
           std::strncmp(IndexedText(entry, 2), line.c_str(), width) == 0) {
        if (entry.commit_type[0] != 'J') continue;
        if (NlcohisDetachEntry(gross_handle, &entry) < 0) return -1;
        // Detaching moved the handle: the walk starts again from the document.
        std::snprintf(key, sizeof key, "%s", line.c_str());
        // The restart ends because a detached entry no longer turns up as a journal row of this
        // order. NlcohisDetachEntry has to keep to that, or the same entry would be met again
        // without end.
        HistoryFind(gross_handle, 2, key);
    }
    return 0;
}

// True means that the last error was a held row and a second has passed, so the caller can try
// again. Another error returns false at once.
bool WaitAfterHeldRow()
{
    if (*Geterrcode() != LOCKED) return false;
    sleep(1);
    return true;
}

// Fills year and period when both are present, and otherwise returns false with the caller's
// fields unchanged. Each target needs 3 bytes, for two characters and the end.
bool RequisitionCommitmentPeriod(const char *requisition_no, char *year, char *period)
{
    // A slot of its own: the caller may hold slot 1's position on the header.
    constexpr int kLookupSlot = 4;
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    PoreqRecKey1(key, requisition_no);
    std::vector<char> header(POREQ_M_RECLEN);
    PoreqX x;
    std::memset(&x, 0, sizeof x);
    SelectExtensions(TABLE_POREQ, TABLE_POREQC);
    if (!FileReadX(TABLE_POREQ, kLookupSlot, -1, 'D', 1, key, 0, header.data(), &x, 0, 0, 0)) return false;
    if (fieldtext::blank(x.act_comm_year) || fieldtext::blank(x.act_comm_period)) return false;
    fieldtext::copy(year, 3, x.act_comm_year);
    fieldtext::copy(period, 3, x.act_comm_period);
    return true;
}

// Prepares the conversion from the entry's currency to the base currency of the purchasing keys,
// at the rates stored with the entry. On false, out is not changed.
bool EntryConversion(const NlcohisRec &entry, const NlcohisX &extension, CurrConversion &out)
{
    if (!IsDa0659Installed()) return false;
    const PoReqKeys *keys = LoadPoReqKeys();
    // An entry without a currency counts as held in the currency of BASECURR.
    const std::string source = fieldtext::blank(entry.currency) ? fieldtext::trimmed(GetSysKey("BASECURR", "00"))
                                                                 : fieldtext::trimmed(entry.currency);
    // CurrPrepareWithRates works in the shared conversion, so its content is saved here and put
    // back on success and failure alike. Callers elsewhere keep the conversion they had prepared.
    const CurrConversion saved = *CurrSharedConversion();
    const bool prepared =
        CurrPrepareWithRates(fieldtext::trimmed(keys->base_currency).c_str(), source.c_str(), extension.exrate1,
                             extension.exop1, extension.exrate2, extension.exop2, Getsysdate(), nullptr, 0, 0) == 0;
    if (prepared) out = *CurrSharedConversion();
    *CurrSharedConversion() = saved;
    return prepared;
}

// With a conversion, the rate and the decimals passed in are ignored. Without one the amount is
// divided by the rate: 150 at 1.5 with 2 decimals gives 100.00. A rate of 0 counts as 1 and leaves
// 150.
double BaseValueOf(double amount, double rate, const CurrConversion *conversion, int base_decimals)
{
    if (conversion) return CurrConvert(amount, const_cast<CurrConversion *>(conversion), -1);
    return voskround(amount / (rate == 0 ? 1 : rate), base_decimals);
}

// Without a conversion the rates are 0 and the operators empty.
NlcohisX ExtensionOf(const CurrConversion *conversion)
{
    NlcohisX x{};
    if (!conversion) return x;
    x.exrate1 = conversion->exchange_rate1;
    x.exrate2 = conversion->exchange_rate2;
    fieldtext::copy(x.exop1, conversion->operator1);
    fieldtext::copy(x.exop2, conversion->operator2);
    return x;
}

int BaseDecimals() { return CurrDecimals(fieldtext::trimmed(LoadPoReqKeys()->base_currency).c_str()); }

std::string VoteLedgerKey(const NlcohisRec &e)
{
    char key[NLCOHIS_M_KEY1_LEN + 1];
    NlcohisRecKey1(key, e.post_code, e.source, e.reference, e.line_no, e.sequence);
    // The code is cut from the finished key, where it has its full fixed width, and is mapped in
    // that form. The key is then built again around the mapped code, with the other parts
    // unchanged.
    const std::string code(key, sizeof e.post_code);
    return NlcohisRecKey1(key, VlMapCode(code.c_str()), e.source, e.reference, e.line_no, e.sequence);
}

int NextSequence(int handle, const std::string &prefix)
{
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    // The prefix takes 37 characters and six high characters stand in the place of the sequence,
    // 43 in all. This position lies behind the last sequence of the prefix, so one read backwards
    // finds it.
    std::snprintf(k, sizeof k, "%-37.37s%s", prefix.c_str(), HighChar(6));
    HistoryFind(handle, 1, k);
    NlcohisRec last;
    if (HistoryRead(handle, 'P', 1, k, 0, &last, nullptr) &&
        std::strncmp(MainKey(last), prefix.c_str(), NLCOHIS_SPLIT_PREFIX_LEN) == 0)
        return std::atoi(MainKey(last) + NLCOHIS_SPLIT_PREFIX_LEN) + 1;
    // With 12 as the last sequence the result is 13. If the row found belongs to another prefix,
    // or there is none, numbering starts at 1.
    return 1;
}

int FirstProjectLocked(int table, int slot, const PrCommitmentParts &parts, PrcoEntry &p)
{
    PrCommitmentParts first = parts;
    // The sequence is right-justified in six characters, five blanks and a 1, so that the built
    // key matches the stored one. The change is made in a copy and the caller's parts stay as they
    // are.
    std::snprintf(first.sequence, sizeof first.sequence, "%6d", 1);
    char key[FILE_KEY_LEN + 1];
    PrCommitmentBuildKey(&first, key);
    return ProjectLocked(table, slot, key, p);
}

// Returns 1 with the row locked and copied into p, -1 when the row is still held after the wait,
// and 0 when it cannot be read for another reason. After 1 the lock remains until it is released,
// as RewriteProject does.
int ProjectLocked(int table, int slot, const std::string &key, PrcoEntry &p)
{
    PrcoKey1Parts parts;
    PrcoKey1Split(key.c_str(), &parts);
    // Project and expense code are handed over as the values for the message about a locked row.
    const std::string project = fieldtext::trimmed(parts.part1), expense = fieldtext::trimmed(parts.part2);
    const LockWait wait = {table, key.c_str(), LOCK_RETRY_ON_KEY, "proj_commit_locked", project.c_str(),
                           expense.c_str()};
    const int status = FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        std::memset(&p, 0, sizeof p);
        SelectExtensions(table, -1);
        FileReadRow(table, slot, 'D', 1, k, 1, p.row);
        return *Geterrcode();
    });
    if (status >= 0) return 1;
    return *Geterrcode() == LOCKED ? -1 : 0;
}

bool RewriteProject(int table, int slot, const PrcoEntry &p)
{
    SelectExtensions(table, -1);
    const bool ok = FileRewriteRow(table, slot, p.row) != 0;
    KeepStatus keep;
    // The lock is released whether or not the rewrite worked, and the result was taken before
    // that, so unlocking cannot change it.
    FileUnlock(table, slot);
    return ok;
}

}  // namespace commitrows

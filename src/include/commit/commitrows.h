// Row access shared by the commitment routines: history entries read,
// locked, rewritten and erased through a handle of either history (with
// their extension row) or of the vote-ledger copy (plain rows), and the
// parts of a split's key. Internal to the commit library.
#ifndef COMMITROWS_H
#define COMMITROWS_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filea.h"
#include "filex.h"
#include "keyformats.h"
#include "nlrecs.h"
#include "porecs.h"
#include "scopes.h"
#include "xstructs.h"

struct CurrConversion;
struct PrcoEntry;
struct PrCommitmentParts;

namespace commitrows {

// The main key of an entry: its first 43 characters, terminated.
inline const char *MainKey(const NlcohisRec &e) { return reinterpret_cast<const char *>(&e); }
inline char *MainKey(NlcohisRec &e) { return reinterpret_cast<char *>(&e); }
// The pieces of a main key (43 characters at most, terminated or not).
inline CommitMainKeyParts MainKeyParts(const char *key)
{
    CommitMainKeyParts parts{};
    CommitMainKeySplit(std::string(key, strnlen(key, COMMITMAINKEY_LEN)).c_str(), &parts);
    return parts;
}
// The text index n of an entry begins with.
const char *IndexedText(const NlcohisRec &e, int index);

// Positions the handle before key on the index.
void HistoryFind(int handle, int index, char *key);
// Reads an entry (mode 'D', 'N', 'P'); extension may be null. 1 read, 0 not.
bool HistoryRead(int handle, char mode, int index, char *key, int lock, NlcohisRec *entry, NlcohisX *extension);
// Reads the entry of the record's main key again with lock, waiting while
// another process holds it (never while this one holds the write lock):
// the status word, negative when not read.
int ReadEntryLocked(int handle, NlcohisRec *entry, NlcohisX *extension);
bool RewriteEntry(int handle, const NlcohisRec &entry, const NlcohisX *extension = nullptr);
// Writes a new entry with its extension row.
bool WriteEntry(int handle, const NlcohisRec &entry, const NlcohisX &extension);
// Erases the entry last read, with its extension row.
bool EraseEntry(int handle);

// The vote ledger's copy of "nlcohis.m" when VL_INSTAL is "YES", else -1.
int OpenVoteLedgerHistory();
void CloseVoteLedgerHistory(int handle);
bool IsVoteLedgerHandle(int handle);

// A split's document (document number 10, line 4) and split line.
std::string SplitDocumentOf(const PonlcodeRec &split);
int SplitLineOf(const PonlcodeRec &split);

// A split of a line with its extension row.
struct SplitRow {
    PonlcodeRec row;
    PonlcodeX extension;
};
// The splits whose key begins with the prefix (kind, then the line in 22
// characters), in key order, read through the slot given.
std::vector<SplitRow> SplitsOf(const std::string &prefix, int slot);

// 'J' entries of an order (10 characters) or an order line (14) left in the gross history, each detached
// from its document; 0 done, -1 failed.
int DetachJournalEntries(int gross_handle, const char *order_line_key);

// After work failed on a row another process held (status LOCKED): waits
// a second, outside any transaction, and answers true to run it again.
bool WaitAfterHeldRow();

// The commitment year and period the requisition's extension names (each 3
// bytes); false when the requisition is missing or either is blank.
bool RequisitionCommitmentPeriod(const char *requisition_no, char *year, char *period);

// The entry's own conversion into the base currency of the requisition
// keys (its stored rates and operators, at the system date) under dual
// currencies; the shared conversion is left as it was. False without one.
bool EntryConversion(const NlcohisRec &entry, const NlcohisX &extension, CurrConversion &out);
// The base value of an amount: through the conversion when there is one,
// else divided by the rate (1 when 0) and rounded to the base decimals.
double BaseValueOf(double amount, double rate, const CurrConversion *conversion, int base_decimals);
// The extension row carrying a conversion's rates and operators (empty without one).
NlcohisX ExtensionOf(const CurrConversion *conversion);
// The main key of the entry's vote-ledger copy: its nominal code mapped to its vote.
std::string VoteLedgerKey(const NlcohisRec &e);
// Decimals of the base currency of the requisition keys.
int BaseDecimals();

// One past the highest sequence of the 37-character split prefix in the
// handle's history; 1 when the split has no entry.
int NextSequence(int handle, const std::string &prefix);
// The first project commitment of the pieces (sequence 1) read with lock
// through the slot, waited for after "proj_commit_locked" while another
// user holds it: 1 read, 0 missing, -1 held while this process holds the
// write lock.
int FirstProjectLocked(int table, int slot, const PrCommitmentParts &parts, PrcoEntry &p);
// The same for the commitment of the first key given (67 characters).
int ProjectLocked(int table, int slot, const std::string &key, PrcoEntry &p);
// The row of the key read through the slot by its main index, all its
// extension groups selected; the status word is kept. False when missing.
template <typename Row>
bool ReadRowByKey(int table, int slot, const std::string &key, Row &row)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    std::memset(&row, 0, sizeof row);
    KeepStatus keep;
    SelectExtensions(table, -1);
    return FileRead(table, slot, 'D', 1, k, 0, &row, 0) != 0;
}
// Rewrites the commitment read with lock through the slot, then unlocks it.
bool RewriteProject(int table, int slot, const PrcoEntry &p);

}  // namespace commitrows

#endif

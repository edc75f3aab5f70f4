// The history row of a cash-book transaction under the next free sequence
// of its bank and month.
#include "cbhistory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar.h"
#include "cashbook.h"
#include "defs.h"
#include "fieldtext.h"
#include "cwin.h"
#include "filea.h"
#include "filelock.h"
#include "keyformats.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// The reads that look for a free key and the write of the new row go through this one slot of the
// history table.
constexpr int kSlot = 2;

// Cuts a fixed-width field into a terminated string. The scan stops at the column's end, so a
// field filled to its last byte needs no terminator, and text shorter than the column gives an
// empty string. With "2403C", position 2 and width 2 give "03".
std::string part(const char *text, size_t at, size_t width)
{
    const size_t length = strnlen(text, at + width);
    return length <= at ? std::string() : std::string(text + at, length - at);
}

// The parts of a transaction key "%16.16s/%-5.5s": bank and sequence.
CbbatchKey2Parts transaction_key_parts(const CbtranRec &t)
{
    CbbatchKey2Parts parts{};
    CbbatchKey2Split(t.tran_key, &parts);
    return parts;
}

// Packs bank, year, month and sequence into one key and splits it again, so the row's key fields
// carry the same padding as the keys used for searching. The first three parts are copied as raw
// bytes and may lack a terminator, which is why later readers take them through part().
void history_key(CbtranhRec &row, const CbtranRec &t, const char *sequence)
{
    const std::string year = part(t.period_key, 0, 2), month = part(t.period_key, 2, 2);
    char key[CBTRANH_M_KEY1_LEN + 1];
    CbtranhRecKey1(key, transaction_key_parts(t).part1, year.c_str(), month.c_str(), sequence);
    CbtranhKeyParts parts{};
    CbtranhKeySplit(key, &parts);
    std::memcpy(row.key_part_1, parts.part1, sizeof row.key_part_1);
    std::memcpy(row.key_part_2, parts.part2, sizeof row.key_part_2);
    std::memcpy(row.key_part_3, parts.part3, sizeof row.key_part_3);
    fieldtext::copy(row.key_part_4, parts.part4);
}

CbtranhRec history_row(const CbtranRec &t, const char *batch, const char *batch_reference, char letter,
                       const char *line_code)
{
    CbtranhRec h;
    std::memset(&h, 0, sizeof h);
    // The transaction's own sequence is the first candidate; CbHistoryPostLine replaces it only
    // when that key is taken.
    history_key(h, t, transaction_key_parts(t).part2);
    fieldtext::copy(h.tran_type, t.tran_type);
    h.entry_letter[0] = CbHistoryEntryLetter(t.tran_type, letter);
    fieldtext::copy(h.reference, t.reference);
    fieldtext::copy(h.tran_date, t.tran_date);
    fieldtext::copy(h.account, t.account);
    h.amount = t.amount;
    fieldtext::copy(h.history_ref, t.history_ref);
    fieldtext::copy(h.short_code, t.short_code);
    fieldtext::copy(h.second_date, t.second_date);
    h.second_amount = t.second_amount;
    fieldtext::copy(h.user_name, t.user_name);
    fieldtext::copy(h.entry_date, t.entry_date);
    fieldtext::copy(h.entry_time, t.entry_time);
    fieldtext::copy(h.code_1, t.code_1);
    fieldtext::copy(h.code_2, t.code_2);
    fieldtext::copy(h.code_3, t.code_3);
    fieldtext::copy(h.group_code, t.group_code);
    fieldtext::copy(h.group_ref, t.group_ref);
    fieldtext::copy(h.line_code, line_code ? line_code : "");
    fieldtext::copy(h.batch_ref, batch_reference ? batch_reference : "");
    fieldtext::copy(h.batch, batch ? batch : "");
    // A blank transaction date falls back to the second date. If the calendar finds no period for
    // the chosen date, period and year keep the zeros from the memset.
    const char *date = fieldtext::blank(t.tran_date) ? t.second_date : t.tran_date;
    char period[3] = "", year[3] = "";
    KeepStatus keep;
    if (CalendarPeriodOfDate(date, period, year)) {
        fieldtext::copy(h.period, period);
        fieldtext::copy(h.year, year);
    }
    return h;
}

// Carries over each currency group only when its own flag is 'Y'; otherwise the group stays
// zeroed, whatever the source holds. The document fields depend on the installation's setting
// instead of a flag in the row.
CbtranhX history_extension(const CbtranX &x)
{
    CbtranhX h;
    std::memset(&h, 0, sizeof h);
    if (x.trn_mc_extension[0] == 'Y') {
        std::memcpy(h.trn_mc_extension, x.trn_mc_extension, sizeof h.trn_mc_extension);
        std::memcpy(h.trn_currency, x.trn_currency, sizeof h.trn_currency);
        h.trn_amount = x.trn_amount;
    }
    if (x.stat_mc_extension[0] == 'Y') {
        std::memcpy(h.stat_mc_extension, x.stat_mc_extension, sizeof h.stat_mc_extension);
        std::memcpy(h.stat_trn_currency, x.stat_trn_currency, sizeof h.stat_trn_currency);
        h.stat_trn_amount = x.stat_trn_amount;
    }
    if (IsNlDa1169InUse()) {
        std::memcpy(h.source_company, x.source_company, sizeof h.source_company);
        std::memcpy(h.source_document, x.source_document, sizeof h.source_document);
        std::memcpy(h.stat_document, x.stat_document, sizeof h.stat_document);
    }
    return h;
}

bool key_taken(const CbtranhRec &row)
{
    KeepStatus keep;
    char key[CBTRANH_M_KEY1_LEN + 1];
    CbtranhRecKey1(key, part(row.key_part_1, 0, 16).c_str(), part(row.key_part_2, 0, 2).c_str(),
                   part(row.key_part_3, 0, 2).c_str(), row.key_part_4);
    return FileFindKey(TABLE_CBTRANH, kSlot, 'D', 1, key) != 0;
}

// The sequence after the highest one of the row's bank and month; false when
// there is none left.
bool next_free_sequence(CbtranhRec &row)
{
    // A sequence of high characters sorts after the real ones of this bank and month, so the row
    // read before this key is the one with the highest sequence.
    char key[CBTRANH_M_KEY1_LEN + 1];
    CbtranhRecKey1(key, part(row.key_part_1, 0, 16).c_str(), part(row.key_part_2, 0, 2).c_str(),
                   part(row.key_part_3, 0, 2).c_str(), HighChar(5));
    FileFindKey(TABLE_CBTRANH, kSlot, 'D', 1, key);
    CbtranhRec last;
    char sequence[CB_SEQUENCE_SIZE] = "";
    // The comparison runs past key_part_1 into the two-character year and month, so these three
    // fields must stay adjacent in the record. If the row found belongs to another bank or month,
    // sequence stays empty and numbering starts at "    1".
    if (FileReadRow(TABLE_CBTRANH, kSlot, 'P', 1, key, 0, last) &&
        std::memcmp(last.key_part_1, row.key_part_1, sizeof row.key_part_1 + 4) == 0)
        fieldtext::copy(sequence, last.key_part_4);
    if (!NextHistorySequence(sequence)) return false;
    fieldtext::copy(row.key_part_4, sequence);
    return true;
}

}  // namespace

extern "C" {

// Shows a message where an operator can answer, and logs it in an unattended run so that the run
// does not stop on it.
void CbNotice(const char *id, const char *argument)
{
    KeepStatus keep;
    if (FileLockCanAsk()) fpopmsg(id, argument);
    else printlog(fmsg(id, argument, 0));
}

// Only type "C/B" keeps the caller's letter, with 'B' stored as 'R'; every other type gets 'C'.
char CbHistoryEntryLetter(const char *type, char letter)
{
    if (_scomp(type, "C/B") != 0) return 'C';
    return letter == 'B' || letter == 'R' ? 'R' : letter;
}

// Steps a sequence in place, in an order that also sorts as text: "   41" gives "   42", "99999"
// gives "A0000", "A9999" gives "B0000", "Z9999" gives "a0000". After "z9999" the text is emptied
// and 0 returned; success is -1, so test for nonzero, not for a positive value.
int NextHistorySequence(char *text)
{
    char padded[CB_SEQUENCE_SIZE];
    std::snprintf(padded, sizeof padded, "%-5.5s", text);
    char next[24];
    if (padded[0] < 'A') {
        const long number = std::atol(padded);
        if (number >= 99999) std::snprintf(next, sizeof next, "A0000");
        else std::snprintf(next, sizeof next, "%5ld", number + 1);
    } else if (const long number = std::atol(padded + 1); number < 9999) {
        std::snprintf(next, sizeof next, "%c%04ld", padded[0], number + 1);
    } else if (padded[0] == 'Z') {
        // Adding one to 'Z' would give '[', so the step to the lower-case letters needs its own
        // case.
        std::snprintf(next, sizeof next, "a0000");
    } else if (padded[0] > 'y') {
        text[0] = '\0';
        return 0;
    } else {
        std::snprintf(next, sizeof next, "%c0000", padded[0] + 1);
    }
    fieldtext::copy(text, CB_SEQUENCE_SIZE, next);
    return -1;
}

// Returns 1 with the sequence used, 0 when the bank and month have no sequence left and nothing
// was written, or -1 on a failure, after which post_line ends the run. The sequence is empty
// unless 1 is returned. Transaction, extension and sequence must not be null.
int CbHistoryPostLine(const CbtranRec *transaction, const CbtranX *extension, const char *batch,
                      const char *batch_reference, char letter, const char *line_code, char *sequence)
{
    CbtranhRec row = history_row(*transaction, batch, batch_reference, letter, line_code);
    const CbtranhX x = history_extension(*extension);
    sequence[0] = '\0';
    // A taken key is passed over before the write: a failed write would end
    // the caller's transaction with it.
    if (key_taken(row) && !next_free_sequence(row)) {
        CbNotice("cb_history_full", part(row.key_part_1, 0, 16).c_str());
        return 0;
    }
    if (!CbtranhWriteExt(&row, &x, kSlot, 0)) return -1;
    // Taken from the row, since the sequence may no longer be the transaction's own.
    fieldtext::copy(sequence, CB_SEQUENCE_SIZE, row.key_part_4);
    // The history row is already written when the follow-up rows fail, so the caller must give up
    // its whole transaction on -1. Clearing the sequence keeps it from being used as a reference
    // to that row.
    if (CbHistoryFollowUpRows(&row, batch, batch_reference, letter)) return 1;
    sequence[0] = '\0';
    return -1;
}

}  // extern "C"

// Analysis codes of journal lines, one row a line in "nlanal.m".
#include "analysis.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "tables.h"

namespace {

// Row slot passed with each file call here, so that FileRewrite, FileErase and FileUnlock act on
// the row read through the same slot.
constexpr int kSlot = 2;
// Shared result buffer of AnalysisKey; the next call overwrites it.
char g_key[NL_ANALYSIS_KEY + 1];

// The exact length is required, so the empty key AnalysisKey gives for a bad line number is
// refused here.
bool usable(const char *key) { return key && std::strlen(key) == NL_ANALYSIS_KEY; }

// Each output buffer must hold 11 bytes: ten characters and the terminator.
void code_out(char *out, const char *code) { std::snprintf(out, 11, "%s", code); }

void fill_row(NlanalRec *row, const char *key, const char *code1, const char *code2, const char *code3)
{
    std::memset(row, 0, sizeof *row);
    std::memcpy(row->journal, key, NL_ANALYSIS_KEY);
    // A null code is stored as ten blanks, the same as an empty one.
    std::snprintf(row->code1, sizeof row->code1, "%-10.10s", code1 ? code1 : "");
    std::snprintf(row->code2, sizeof row->code2, "%-10.10s", code2 ? code2 : "");
    std::snprintf(row->code3, sizeof row->code3, "%-10.10s", code3 ? code3 : "");
}

// "journal = '...'" of a number, blank-padded to the column's width as the
// rows keep it, quoted safely.
std::string journal_condition(const char *journal_number)
{
    char padded[11];
    std::snprintf(padded, sizeof padded, "%-10.10s", journal_number);
    return std::string("journal = '") + DBStringToSQL(padded, 10) + "'";
}

}  // namespace

extern "C" {

const char *AnalysisKey(const char *part1, const char *part2, int line)
{
    // The line has four columns in the key; 10000 or -1000 would widen it and spoil the fixed
    // length.
    if (line < 0 || line > 9999) {
        g_key[0] = '\0';
        return g_key;
    }
    std::snprintf(g_key, sizeof g_key, "%-10.10s%-10.10s%4d", part1, part2, line);
    return g_key;
}

int ReadAnalysisCodes(const char *key, char *code1, char *code2, char *code3)
{
    NlanalRec row;
    char k[NL_ANALYSIS_KEY + 1] = "";
    if (usable(key)) std::memcpy(k, key, sizeof k);
    // The codes are emptied on a refused key or a failed read, so callers never see old contents.
    if (!usable(key) || !FileRead(TABLE_NLANAL, kSlot, 'D', 1, k, 0, &row, 0)) {
        code_out(code1, "");
        code_out(code2, "");
        code_out(code3, "");
        return 0;
    }
    code_out(code1, row.code1);
    code_out(code2, row.code2);
    code_out(code3, row.code3);
    return 1;
}

int WriteAnalysisCodes(const char *key, const char *code1, const char *code2, const char *code3, int mode)
{
    if (!usable(key)) return 0;
    char k[NL_ANALYSIS_KEY + 1];
    std::memcpy(k, key, sizeof k);
    NlanalRec old;
    const bool found = FileRead(TABLE_NLANAL, kSlot, 'D', 1, k, 1, &old, 0) != 0;
    // Only a row reported as MISSING may be treated as new; another read failure ends the call
    // before anything is written or erased.
    if (!found && *Geterrcode() != MISSING) return 0;
    // Deleting a row that does not exist counts as success, and success is -1.
    if (mode == '3') return !found || FileErase(TABLE_NLANAL, kSlot) ? -1 : 0;
    if (mode != '2') return 0;
    NlanalRec row;
    fill_row(&row, key, code1, code2, code3);
    const int stored = found ? FileRewrite(TABLE_NLANAL, kSlot, &row) : FileWrite(TABLE_NLANAL, kSlot, &row, 0);
    if (found) FileUnlock(TABLE_NLANAL, kSlot);
    return stored ? -1 : 0;
}

int NlDeleteJournalAnalysis(const char *journal_number)
{
    const int handle = FileHandle(TABLE_NLANAL, kSlot);
    if (handle < 0) return 0;
    return DBDelete(handle, journal_condition(journal_number).c_str()) >= 0 ? -1 : 0;
}

int NlMoveJournalAnalysis(const char *journal_number, const char *new_number)
{
    const int handle = FileHandle(TABLE_NLANAL, kSlot);
    if (handle < 0) return 0;
    // The condition's text, column = 'value', also serves as the assignment that gives the rows
    // their new number.
    const std::string set = journal_condition(new_number);
    return DBUpdate(handle, 0, set.c_str(), journal_condition(journal_number).c_str()) >= 0 ? -1 : 0;
}

}  // extern "C"

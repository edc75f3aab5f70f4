// Journal numbers from the counter NLLASTJRN and the journal register, so
// that every number handed out can be accounted for.
#include "nljreg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cerecs.h"
#include "counters.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "journalpage.h"
#include "korel.h"
#include "narrative.h"
#include "nljrnread.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kCounterWidth = 9;
constexpr int kRegisterSlot = 2;
constexpr int kJournalSlot = 2;

bool key_is(const char *name, const char *value) { return std::strcmp(GetSysKey(name, "00"), value) == 0; }
// The whole value has to match, so "yes" or "YES" with a trailing blank counts as not sequenced.
bool sequenced() { return key_is("NLSEQJRN", "YES"); }
// Tracing needs sequencing too, so while this is true NlRegisterJournal records a 'U' status like
// the others.
bool tracing() { return sequenced() && IsNlJournalTrace() != 0; }

// The register's key; its extension rows ("nljregrv.m") are keyed by it too,
// ten characters in their one-wider key column.
void number_key(char *key, const char *number) { NljregRecKey1(key, number); }

// A number counts as used once its page 0 can be read, whether or not that page has lines. The
// read takes no lock, so the answer holds for that moment only.
bool journal_exists(const char *number)
{
    KeepStatus keep;
    char key[15];
    NlJournalPageKey(key, number, 0);
    NlJournalPage page;
    return NljrnRead(&page, 0, kJournalSlot, 'D', 1, key) != 0;
}

// Gives a message id, not the text. For other letters the null makes NlRegisterJournal leave the
// row's status cleared.
const char *status_message(char status)
{
    switch (status) {
    case 'A': return "abandoned";
    case 'D': return "deleted";
    case 'G': return "generated";
    case 'P': return "posted";
    case 'U': return "unposted";
    default: return nullptr;
    }
}

// The register extension row of a number, read with a lock: 1 found, 0 not.
int read_reversal_row(const char *number, NljregrvRec *row)
{
    char key[11];
    number_key(key, number);
    std::memset(row, 0, sizeof *row);
    return FileReadRow(TABLE_NLJREGRV, kRegisterSlot, 'D', 1, key, 1, *row);
}

// The field needs three bytes: the value is cut or blank-padded to two characters, so "5" is
// stored as "5 ".
void set_two(char *field, const char *value) { std::snprintf(field, 3, "%-2.2s", value); }

bool store_reversal_row(const NljregrvRec &row) { return FileRewriteRow(TABLE_NLJREGRV, kRegisterSlot, row) != 0; }

// The number's extension row, made when missing (a number's reversal marks
// have a row to go into from the start); posted: the period it was posted in.
bool keep_reversal_row(const char *number, bool posted)
{
    NljregrvRec row;
    const bool found = read_reversal_row(number, &row) != 0;
    if (!found) {
        // Cleared again because the failed read was given this row to fill. The count starts as "
        // 0", which times_of reads as 0.
        std::memset(&row, 0, sizeof row);
        number_key(row.key_text, number);
        std::strcpy(row.reversed_status, " ");
        std::snprintf(row.reversed_times, sizeof row.reversed_times, "%3d", 0);
    }
    if (posted) {
        set_two(row.posted_period, GetSysKey("NLPERIOD", "00"));
        set_two(row.posted_year, GetSysKey("NLYEAR", "00"));
        // The mark said the posting before was reversed: a standing journal
        // posted again is a new posting, to be reversed once in its turn.
        if (row.reversed_status[0] == 'R') std::strcpy(row.reversed_status, " ");
    }
    if (found) return store_reversal_row(row);
    return FileWriteRow(TABLE_NLJREGRV, kRegisterSlot, row) != 0;
}

int times_of(const NljregrvRec &row) { return std::atoi(row.reversed_times); }

}  // namespace

extern "C" {

int NlJournalRegistered(const char *number)
{
    KeepStatus keep;
    char key[11];
    number_key(key, number);
    NljregRec row;
    return FileReadRow(TABLE_NLJREG, kRegisterSlot, 'D', 1, key, 0, row) ? -1 : 0;
}

// Returns -1 with the number in number_out, or 0 on failure. number_out needs room for ten
// characters and a terminator. It may already hold a number when the call fails, so callers must
// go by the return value.
int NlNextJournalNumber(char *number_out, int generated)
{
    NlJournalMessages messages;
    // The number and its register row are kept together or not at all.
    TransactionScope tx;
    tx.begin();
    char value[32];
    // Both tests are needed: a journal can exist without a register row, because status 'U' is not
    // always recorded, and a register row can exist before its journal has a page. With the
    // counter at 41 and number 42 in use, the loop goes round again and hands out 43.
    do {
        if (!SysKeyIncrement("NLLASTJRN", value, kCounterWidth)) {
            NlJournalTell("key_not_incremented", "NLLASTJRN");
            return 0;
        }
        std::snprintf(number_out, 11, "%-10.10s", value);
    } while (journal_exists(number_out) || NlJournalRegistered(number_out));
    if (!NlRegisterJournal(number_out, generated ? 'G' : 'U')) return 0;
    return tx.end(true) ? -1 : 0;
}

// Returns 1 when the row is stored or need not be, and 0 when storing fails, which makes
// NlNextJournalNumber leave before its tx.end(true).
int NlRegisterJournal(const char *number, char status)
{
    NlJournalMessages messages;
    NljregRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::pad(row.journal_number, number);
    if (const char *id = status_message(status)) {
        row.status[0] = status;
        std::snprintf(row.status_text, sizeof row.status_text, "%s", fmsg(id, 0));
    }
    if ((status == 'G' || status == 'U') && tracing())
        printlog(fmsg("journal_generated", row.journal_number, Get_module(), Getc_appid(), 0));
    // A plain ungenerated number is left out of the register unless numbers are sequenced or the
    // reversal rows are in use; the other statuses are always recorded.
    const bool kept = status != 'U' || sequenced() || IsDa1176Installed();
    if (!kept) return 1;
    if (tracing()) {
        char module[3];
        fieldtext::pad(module, Get_module());
        fieldtext::pad(row.status_text, fieldtext::printed("%s %s", module, Getc_appid()).c_str());
    }
    char key[11];
    number_key(key, number);
    NljregRec old;
    int stored;
    if (FileReadRow(TABLE_NLJREG, kRegisterSlot, 'D', 1, key, 1, old)) {
        // The text written at the first registration survives later status changes: a number
        // generated in one module and posted from another gets status 'P' but still names the
        // first module and application.
        if (tracing()) std::memcpy(row.status_text, old.status_text, sizeof row.status_text);
        stored = FileRewriteRow(TABLE_NLJREG, kRegisterSlot, row);
    } else {
        stored = FileWriteRow(TABLE_NLJREG, kRegisterSlot, row);
    }
    if (!stored) return 0;
    // The extension row follows the register row, so NlMarkJournalReversal finds one to update
    // later. Only a posting stamps the period and year into it.
    if (IsDa1176Installed()) return keep_reversal_row(number, status == 'P') ? 1 : 0;
    return 1;
}

// Turns an unused number into an empty page with hold indicator "A" and registers it as abandoned.
// A null, empty or all-blank number is ignored, and so is the whole call when numbers are not
// sequenced.
void NlRecordAbandonedJournal(const char *number, const char *source_ledger)
{
    if (!number || !*number || std::strspn(number, " ") == std::strlen(number) || !sequenced()) return;
    char key[15];
    NlJournalPageKey(key, number, 0);
    NlJournalPage page;
    const bool exists = NljrnRead(&page, 1, kJournalSlot, 'D', 1, key) != 0;
    // A page that already has lines is a real journal and must not be cleared, so its lock is
    // given back and the register stays as it was.
    if (exists && std::atoi(page.head.journal_lines) > 0) {
        NljrnUnlock(kJournalSlot);
        return;
    }
    // Clearing wipes the key along with the rest, so the key is put back next, before the page is
    // written.
    NlJournalClearPage(&page);
    std::memcpy(page.head.journal_key, key, 14);
    char today[16];
    datconv(today, rt_today());
    fieldtext::copy(page.head.journal_date, today);
    fieldtext::copy(page.journal_date2, today);
    std::strcpy(page.head.hold_indicator, "A");
    if (tracing()) fieldtext::pad(page.head.description, NarrativeCodeDescription("086", source_ledger), 20);
    if (exists) NljrnRewrite(&page, kJournalSlot);
    else NljrnWrite(&page, kJournalSlot);
    NlRegisterJournal(number, 'A');
    NljrnUnlock(kJournalSlot);
}

// Links two extension rows, which must both exist already: the reversing journal's and the
// reversed one's. Action 'R' records a reversal, 'D' takes one back, and other actions change
// nothing and return 1. A missing row or a failed store returns 0.
int NlMarkJournalReversal(const char *reversing, char action, const char *reversed)
{
    NljregrvRec row;
    if (action == 'R') {
        if (!read_reversal_row(reversing, &row)) return 0;
        fieldtext::pad(row.journal_reversed, reversed);
        if (!store_reversal_row(row) || !read_reversal_row(reversed, &row)) return 0;
        std::strcpy(row.reversed_status, "R");
        fieldtext::pad(row.reversed_by, reversing);
        fieldtext::copy(row.reversed_times, fieldtext::printed("%3d", times_of(row) + 1).c_str());
        set_two(row.reversed_period, GetSysKey("NLPERIOD", "00"));
        set_two(row.reversed_year, GetSysKey("NLYEAR", "00"));
        return store_reversal_row(row) ? 1 : 0;
    }
    if (action != 'D') return 1;
    if (!read_reversal_row(reversing, &row)) return 0;
    std::strcpy(row.reversed_status, "D");
    // The original's number is copied out because the next read reuses row for the original's own
    // record.
    char original[11];
    std::snprintf(original, sizeof original, "%s", row.journal_reversed);
    if (!store_reversal_row(row) || !read_reversal_row(original, &row)) return 0;
    int times = times_of(row);
    // A count of 2 drops to 1 and the journal stays marked as reversed; 1 drops to 0 and the mark
    // is cleared below. A count already at 0 stays there.
    if (times >= 0) --times;
    if (times < 0) times = 0;
    fieldtext::copy(row.reversed_times, fieldtext::printed("%3d", times).c_str());
    if (times == 0) std::strcpy(row.reversed_status, " ");
    char by[11];
    std::snprintf(by, sizeof by, "%-10.10s", reversing);
    // The name goes when no reversal is left or when it is the one being deleted. If A was
    // reversed by B and then C, deleting B keeps C in the field, while deleting C blanks it
    // although the count is still 1.
    if (times == 0 || std::strncmp(row.reversed_by, by, 10) == 0) std::snprintf(row.reversed_by, sizeof row.reversed_by, "%10s", "");
    return store_reversal_row(row) ? 1 : 0;
}

// Falls back to 999 for a missing key, an empty value, text after the number or a number outside 0
// to 999. So "25 " gives 25, while "25x" and "1000" give 999.
int NlMaxJournalPages(void)
{
    char value[64] = "";
    if (!ReadSysKey("NLMAXJRNPG", value)) return 999;
    char *end = nullptr;
    const long pages = std::strtol(value, &end, 10);
    while (end && *end == ' ') ++end;
    if (end == value || (end && *end) || pages < 0 || pages > 999) return 999;
    return (int)pages;
}

}  // extern "C"

// The resource lines of nominal-ledger journals: made into a resource
// postings file and posted, and removed with their journal lines.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "journalread.h"
#include "korel.h"
#include "rlpost.h"
#include "rlrecs.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"
#include "commitupcalls.h"

namespace {

// Posting reads through slot 1; the deletions and the key scan before them share this slot.
constexpr int kWriteSlot = 2;

// The project period a resource-ledger period lies in, made no earlier than
// the current one.
std::string project_period(const RljxRec &r)
{
    char key[FILE_KEY_LEN + 1];
    RlclRecKey1(key, r.calendar_code, r.rl_period);
    RlclRec period;
    std::memset(&period, 0, sizeof period);
    KeepStatus keep;
    const bool found = FileReadRow(TABLE_RLCL, 1, 'D', 1, key, 0, period) != 0;
    char out[5];
    // A period that is not on file is passed on as blank, and RlPostingPeriod answers blank with
    // the current project period.
    RlPostingPeriod(found ? period.project_period : "", out);
    return fieldtext::printed("%-4.4s", out);
}

// The account, group number, narrative and amount come from the journal page's slot, the other
// fields from the resource record. The line is zeroed first because mark_1 and mark_2 are not set
// here.
RlPostingLine posting_line(const RljxRec &r, const JournalPageRead &p, int slot)
{
    RlPostingLine l;
    std::memset(&l, 0, sizeof l);
    fieldtext::copy(l.project, r.project_code);
    fieldtext::copy(l.expense_code, r.expense_code);
    fieldtext::copy(l.rl_period, r.rl_period);
    fieldtext::copy(l.project_period, project_period(r).c_str());
    fieldtext::copy(l.calendar, r.calendar_code);
    fieldtext::copy(l.resource_type, r.resource_type);
    fieldtext::copy(l.resource, r.resource_code);
    fieldtext::copy(l.unit, r.unit_code);
    fieldtext::copy(l.reference_1, r.reference_1);
    fieldtext::copy(l.flag, r.flag);
    fieldtext::copy(l.reference_2, r.reference_2);
    fieldtext::copy(l.account, p.page.account[slot]);
    const char *texts[10] = {r.text_1, r.text_2, r.text_3, r.text_4, r.text_5,
                             r.text_6, r.text_7, r.text_8, r.text_9, r.text_10};
    for (int i = 0; i < 10; ++i) fieldtext::copy(l.texts[i], texts[i]);
    fieldtext::copy(l.further_1, r.further_1);
    fieldtext::copy(l.further_2, r.further_2);
    fieldtext::copy(l.further_3, r.further_3);
    fieldtext::copy(l.group_ref, p.page.group_number);
    fieldtext::copy(l.narrative, p.page.narrative[slot], 10);
    l.day = r.day_number;
    l.quantity = r.quantity;
    // The resource ledger sees the journal line from the other side.
    l.rate = -r.rate;
    // Rate and value change sign but quantity does not: an amount of 100 with quantity 4 and rate
    // 25 goes out as quantity 4, rate -25, value -100.
    l.value = -p.page.amount[slot];
    return l;
}

// The line's resource record, when it books a resource to a project.
bool resource_line(const std::string &number, const JournalPageRead &p, int slot, RljxRec &r)
{
    if (commit_up::NlJournalLineSkipped(&p.page, slot)) return false;
    char key[FILE_KEY_LEN + 1];
    RlJournalLineKey(number.c_str(), p.number, commit_up::NlJournalLineNumber(p.number, slot), key);
    KeepStatus keep;
    if (!FileReadRow(TABLE_RLJX, 1, 'D', 1, key, 0, r)) return false;
    // Either code alone is enough; a record with both blank is passed over as if there were none.
    return !fieldtext::blank(r.project_code) || !fieldtext::blank(r.expense_code);
}

// Answers -1 when the lines were posted or there were none to post, and 0 on failure, so callers
// must not test the result as a plain true or false.
int post_journal(const std::string &number, const char *work_dir)
{
    std::vector<JournalPageRead> pages;
    if (!ReadJournalPages(number, pages)) return 0;
    // Declared only once the pages have been read, so each return below releases them, while the
    // failed read above does not.
    struct Release {
        ~Release() { ReleaseJournalPages(); }
    } release;
    // The directory is joined as it stands and must bring its own separator: "tmp/" with number 7
    // gives "tmp/rlp7.t".
    const std::string name = fieldtext::printed("%srlp%d.t", work_dir ? work_dir : "", uniqueno());
    FILE *file = std::fopen(name.c_str(), "w");
    if (!file) {
        printlog(fmsg("rl_work_file_error", name.c_str(), std::strerror(errno), 0));
        return 0;
    }
    int written = 0;
    bool ok = true;
    for (const JournalPageRead &p : pages) {
        const NlJournalSlots range = JournalPageSlots(p.page);
        for (int slot = range.first; ok && slot <= range.last; ++slot) {
            RljxRec r;
            if (!resource_line(number, p, slot, r)) continue;
            const RlPostingLine l = posting_line(r, p, slot);
            ok = RlWritePostingLine(file, &l) != EOF;
            if (ok) ++written;
        }
    }
    // Buffered text may reach the disk only at the close, so a failed close counts as a failed
    // write and the file is not posted.
    if (std::fclose(file) != 0) ok = false;
    if (!ok || written == 0) {
        std::remove(name.c_str());
        // A journal without resource lines ends here as a success (-1); a write error gives 0.
        return ok ? -1 : 0;
    }
    const int result = RlPostResourceTransactions(name.c_str());
    std::remove(name.c_str());   // the journal stays to be posted again: its file is not wanted
    return result == -1 ? -1 : 0;
}

// Answers true when the row is gone, whether erased now or already missing, so a deletion can be
// repeated. FileErase is given no key: it depends on the read just before it in the same slot.
bool erase_line(const char *line_key)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", line_key);
    RljxRec r;
    if (!FileReadRow(TABLE_RLJX, kWriteSlot, 'D', 1, key, 1, r)) return *Geterrcode() == MISSING;
    return FileErase(TABLE_RLJX, kWriteSlot) != 0;
}

}  // namespace

extern "C" {

// The caller's application context is saved and put back around the work. post_journal's result is
// held in a variable so that none of its returns can skip restapp.
int RlResourcePostings(const char *journal, const char *work_dir)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("rl", "resource_postings", 0);
    const int result = post_journal(fieldtext::printed("%-10.10s", journal ? journal : ""), work_dir);
    restapp(app);
    return result;
}

int RlDeleteJournalExt(const NlJournalPage *page, const char *journal, int line)
{
    const int page_number = commit_up::NlJournalPageOfKey(page->head.journal_key);
    char key[FILE_KEY_LEN + 1];
    // A positive line number removes that one line; zero or less removes the lines of the whole
    // page.
    if (line > 0) {
        RlJournalLineKey(journal, page_number, line, key);
        return erase_line(key) ? 1 : 0;
    }
    // The first page's lines are keyed by the number and the line alone, so
    // its prefix is the number with no '/' after it (the other pages' lines
    // begin with the same ten characters and must stay).
    const std::string number = fieldtext::printed("%-10.10s", journal ? journal : "");
    const std::string prefix = page_number > 0 ? number + fieldtext::printed("/%03d", page_number) : number;
    // The keys are gathered before anything is erased: erase_line reads by exact key in this same
    // slot, which would disturb the position the 'N' reads go on from.
    std::vector<std::string> keys;
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    RljxRec r;
    FileFindKey(TABLE_RLJX, kWriteSlot, 'D', 1, key);
    while (FileReadRow(TABLE_RLJX, kWriteSlot, 'N', 1, key, 0, r) &&
           std::strncmp(r.line_key, prefix.c_str(), prefix.size()) == 0)
        if (page_number > 0 || r.line_key[10] != '/') keys.push_back(r.line_key);
    bool ok = true;
    // erase_line stands first in the condition so that the remaining keys are still tried after
    // one fails.
    for (const std::string &k : keys) ok = erase_line(k.c_str()) && ok;
    return ok ? 1 : 0;
}

}  // extern "C"

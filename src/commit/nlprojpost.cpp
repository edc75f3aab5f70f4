// The project lines of a nominal-ledger journal made into a project transfer
// file and posted: the journal is read first (a held journal is waited for
// outside any transaction), then the posting and the removal of the rows it
// consumes are kept or dropped together.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "journalread.h"
#include "korel.h"
#include "commitupcalls.h"
#include "pbrecs.h"
#include "predicates.h"
#include "prjournal.h"
#include "prpost.h"
#include "rlpost.h"
#include "rlrecs.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

// Picks the project-coded lines out of a nominal journal, writes them to a work file as transfer
// lines and posts that file. The journal's pages are joined with their project codes and, in split
// mode, their line details; NlprojKeepLine then decides slot by slot what goes in. A Run carries
// the line count and the consumed budget postings from the writing stage to the erasing stage.
// Callers get -1 for posted or nothing to post, 1 when an existing accrual stops the posting, and
// 0 for failure.
constexpr int kWriteSlot = 2;

#pragma pack(push, 1)
// The line details of a journal page kept apart ("prsx.m"), per line slot.
struct PrsxPage {
    // Both views lie on the same bytes: a read fills row, and the arrays then give its values by
    // slot. Packing matters, since padding before the doubles would shift quantity and rate away
    // from their place in the row.
    union {
        PrsxRec row;
        struct {
            char page_key[15];
            char document[PR_JOURNAL_SLOTS][11];
            char narrative[PR_JOURNAL_SLOTS][41];
            char second_ref[PR_JOURNAL_SLOTS][11];
            char ledger[PR_JOURNAL_SLOTS][3];
            char date[PR_JOURNAL_SLOTS][9];
            char further_ref[PR_JOURNAL_SLOTS][11];
            char unit[PR_JOURNAL_SLOTS][11];
            double quantity[PR_JOURNAL_SLOTS];
            double rate[PR_JOURNAL_SLOTS];
        };
    };
};
#pragma pack(pop)
// Compares total size alone: two arrays of equal width swapped by mistake would still pass, so
// their order has to be kept by hand.
static_assert(sizeof(PrsxPage) == sizeof(PrsxRec), "the line details fill the row");

struct Page : JournalPageRead {
    PrjxPage codes;
    PrsxPage details;
    bool has_details = false;
};

// A page without a codes row is no error: the record is zeroed beforehand and the read's result is
// ignored, so NlprojKeepLine sees blank codes and turns the slots down.
void read_codes(const std::string &number, bool split, Page &p)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    std::memset(&p.codes, 0, sizeof p.codes);
    PrJournalExtKey(number.c_str(), p.number, key);
    FileReadRow(TABLE_PRJX, 1, 'D', 1, key, 0, p.codes.row);
    if (!split) return;
    std::memset(&p.details, 0, sizeof p.details);
    PrJournalExtKey(number.c_str(), p.number, key);
    p.has_details = FileReadRow(TABLE_PRSX, 1, 'D', 1, key, 0, p.details.row) != 0;
}

// The period a journal posts to: its own, else the default; adjustments to
// the previous year go to period 19, opening balances to period 00.
std::string period_of(const NlJournalPage &first, const char *default_period, const char *default_year)
{
    // The journal kind is tested last and so outranks a period written on the journal. The year
    // comes from default_year even when the journal has its own period: year 24 with period 07
    // gives 2407, and kind A gives 2419.
    std::string period = fieldtext::trimmed(first.head.posting_period);
    if (period.empty()) period = fieldtext::trimmed(default_period ? default_period : "");
    if (first.journal_kind[0] == 'A') period = "19";
    if (first.journal_kind[0] == 'O') period = "00";
    return fieldtext::printed("%-2.2s%-2.2s", fieldtext::trimmed(default_year ? default_year : "").c_str(),
                              period.c_str());
}

// What one posting carries from line to line. written counts the lines that reached the file; at
// zero it tells post_journal that there is nothing to post.
struct Run {
    std::string number, period;
    bool split = false;
    int written = 0;
    std::vector<std::string> budget_postings;   // "pbpost.m" rows the lines consumed

    PrTransferLine common(const Page &p, int slot) const;
    void add_details(const Page &p, int slot, PrTransferLine &l);
    void add_journal_fields(const Page &p, int slot, PrTransferLine &l);
    void add_resource(const char *line_key, PrTransferLine &l);
    void add_budget_lines(const char *line_key, PrTransferLine &l);
};

int line_number(const Page &p, int slot) { return commit_up::NlJournalLineNumber(p.number, slot); }

// Fills what both modes share, on a zeroed record so that fields left unset are empty; add_details
// or add_journal_fields then completes it. An amount of 120.00 with 20.00 VAT goes out as 100.00.
PrTransferLine Run::common(const Page &p, int slot) const
{
    const NlJournalPage &first = p.page;
    PrTransferLine l;
    std::memset(&l, 0, sizeof l);
    fieldtext::copy(l.project, p.codes.project[slot]);
    fieldtext::copy(l.expense_code, p.codes.expense_code[slot]);
    fieldtext::copy(l.period, period.c_str());
    fieldtext::copy(l.group_ref, first.group_number);
    fieldtext::copy(l.account, p.page.account[slot]);
    fieldtext::copy(l.document, number.c_str());
    fieldtext::copy(l.line_narrative, p.page.narrative[slot]);
    for (int i = 0; i < 3; ++i) fieldtext::copy(l.analysis[i], p.page.ledger_code[i], 10);
    char part[5], codes[3][11];
    commit_up::NlJournalPagePart(p.page.head.journal_key, part);
    if (commit_up::ReadAnalysisCodes(commit_up::AnalysisKey(number.c_str(), part, line_number(p, slot)), codes[0], codes[1], codes[2]))
        for (int i = 0; i < 3; ++i) fieldtext::copy(l.analysis[i], codes[i]);
    // Projects are charged the line without its VAT.
    l.value = p.page.amount[slot] - p.page.vat_amount[slot];
    return l;
}

// Split mode. The details row's document goes into resource, while l.document keeps the journal
// number from common. With written at 0, 1, 2 the mark_c values are C, blank, C; skipped slots do
// not advance the count.
void Run::add_details(const Page &p, int slot, PrTransferLine &l)
{
    const PrsxPage &d = p.details;
    fieldtext::copy(l.second_ref, d.second_ref[slot]);
    fieldtext::copy(l.resource, d.document[slot]);
    fieldtext::copy(l.narrative, d.narrative[slot]);
    fieldtext::copy(l.ledger, d.ledger[slot]);
    fieldtext::copy(l.date, d.date[slot]);
    fieldtext::copy(l.further_ref, d.further_ref[slot]);
    fieldtext::copy(l.unit, d.unit[slot]);
    l.quantity = d.quantity[slot];
    l.rate = d.rate[slot];
    l.mark_y[0] = 'y';
    // Every other line written carries the 'C' mark, from the first.
    l.mark_c[0] = written % 2 == 0 ? 'C' : ' ';
}

// Unsplit mode. Quantity 0 and rate 1 are starting values; the resource lookup has to come after
// them because it may replace ledger, quantity and rate.
void Run::add_journal_fields(const Page &p, int slot, PrTransferLine &l)
{
    fieldtext::copy(l.second_ref, number.c_str());
    fieldtext::copy(l.ledger, "NL");
    fieldtext::copy(l.date, p.page.head.journal_date, 8);
    l.quantity = 0;
    l.rate = 1;
    if (IsDaSwitchOn("DA0589", 0)) {
        fieldtext::copy(l.doc_type, "JRN");
        fieldtext::copy(l.doc_ref, p.ext.authoriser);
    }
    if (IsDa0583Installed()) {
        char part[5];
        commit_up::NlJournalPagePart(p.page.head.journal_key, part);
        std::snprintf(l.text_key, sizeof l.text_key, "%-10.10s%-10.10s%4d", number.c_str(), part, line_number(p, slot));
    }
    // The resource and the budget line the line books go by the journal line's key.
    char key[FILE_KEY_LEN + 1];
    RlJournalLineKey(number.c_str(), p.number, line_number(p, slot), key);
    KeepStatus keep;
    if (IsBmProjectPosting()) add_resource(key, l);
    if (IsDa0552Installed()) add_budget_lines(key, l);
}

// A journal line without a resource row keeps what add_journal_fields set. With one, the resource
// also takes the place of the three analysis codes chosen in common.
void Run::add_resource(const char *line_key, PrTransferLine &l)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", line_key);
    RljxRec r;
    if (!FileReadRow(TABLE_RLJX, 1, 'D', 1, key, 0, r)) return;
    fieldtext::copy(l.ledger, "RL");
    fieldtext::copy(l.resource, r.resource_code);
    RlrsRec resource;
    std::memset(&resource, 0, sizeof resource);
    RlrsRecKey1(key, r.resource_code);
    FileReadRow(TABLE_RLRS, 1, 'D', 1, key, 0, resource);
    fieldtext::pad(l.narrative, resource.description);
    fieldtext::copy(l.analysis[0], r.resource_code);
    fieldtext::copy(l.analysis[1], r.text_2, 10);
    fieldtext::copy(l.analysis[2], r.text_3, 10);
    fieldtext::copy(l.further_ref, r.resource_type);
    fieldtext::copy(l.unit, r.unit_code);
    l.quantity = r.quantity;
    l.rate = r.rate;
}

void Run::add_budget_lines(const char *line_key, PrTransferLine &l)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", line_key);
    PbpostRec posting;
    if (!FileReadRow(TABLE_PBPOST, 1, 'D', 2, key, 0, posting)) return;
    fieldtext::copy(l.budget_line, posting.line_link_id);
    fieldtext::copy(l.budget_parent, posting.header_link_id);
    // The posting's own key is kept for erase_consumed. strnlen bounds it, as a full-width field
    // need not end in a zero byte.
    budget_postings.push_back(std::string(posting.posting_key, strnlen(posting.posting_key, sizeof posting.posting_key)));
}

std::string work_file(const char *work_dir)
{
    // work_dir is joined without a separator, so it has to bring its own: data/ and number 42 give
    // data/prp42.t.
    return fieldtext::printed("%sprp%d.t", work_dir ? work_dir : "", uniqueno());
}

// The rows the lines consumed go with the posting: both or neither.
bool erase_consumed(const Run &run, const std::vector<Page> &pages)
{
    // FileErase takes no key and works on the row its slot has read, so the read goes directly
    // before it. Postings are collected in unsplit mode and details rows in split mode, so in a
    // given run at least one of the two loops has nothing to do.
    char key[FILE_KEY_LEN + 1];
    for (const std::string &posting : run.budget_postings) {
        std::snprintf(key, sizeof key, "%s", posting.c_str());
        PbpostRec row;
        if (!FileReadRow(TABLE_PBPOST, kWriteSlot, 'D', 1, key, 1, row) || !FileErase(TABLE_PBPOST, kWriteSlot)) return false;
    }
    for (const Page &p : pages) {
        if (!p.has_details) continue;
        PrJournalExtKey(run.number.c_str(), p.number, key);
        PrsxPage row;
        if (!FileReadRow(TABLE_PRSX, kWriteSlot, 'D', 1, key, 1, row.row) || !FileErase(TABLE_PRSX, kWriteSlot)) return false;
    }
    return true;
}

// Tells RunWholeOrWait whether the failure was a held row: if so the answer is true after a
// second's sleep, otherwise false at once.
bool wait_for_held()
{
    if (*Geterrcode() != LOCKED) return false;
    SleepSeconds(1);
    return true;
}

int post_journal(const std::string &number, const char *work_dir, const char *default_period,
                 const char *default_year, bool split, LinkedList *pairs)
{
    std::vector<JournalPageRead> read;
    if (!ReadJournalPages(number, read)) return 0;
    // Declared once the pages have been read, so its destructor releases them on each return from
    // here on; a failed read returns above it.
    struct Release {
        ~Release() { ReleaseJournalPages(); }
    } release;
    std::vector<Page> pages(read.size());
    for (size_t i = 0; i < read.size(); ++i) static_cast<JournalPageRead &>(pages[i]) = read[i];
    if (IsDa1218Installed() && IsSysKeyYes("PR_INSTAL", "00") && PrAccrualExists(number.c_str())) return 1;
    popup("pr_post_in_progress");
    const std::string name = work_file(work_dir);
    FILE *file = std::fopen(name.c_str(), "w");
    if (!file) {
        printlog(fmsg("pr_work_file_error", name.c_str(), std::strerror(errno), 0));
        return 0;
    }
    Run run;
    run.number = number;
    run.split = split;
    run.period = period_of(pages[0].page, default_period, default_year);
    bool ok = true;
    for (Page &p : pages) {
        read_codes(number, split, p);
        const NlJournalSlots range = JournalPageSlots(p.page);
        for (int slot = range.first; ok && slot <= range.last; ++slot) {
            if (!NlprojKeepLine(&p.page, &p.ext, &p.codes, slot)) continue;
            PrTransferLine l = run.common(p, slot);
            if (split) run.add_details(p, slot, l);
            else run.add_journal_fields(p, slot, l);
            if (IsNlPrDa1170InUse() && !commit_up::NlJournalWorkLineCodes(number.c_str(), line_number(p, slot), l.expense_group, l.sequence))
                ok = false;
            if (ok && PrWriteTransferLine(file, &l) == EOF) ok = false;
            if (ok) ++run.written;
        }
    }
    // Buffered lines may reach the disk only at this point, so a full disk can first show up as a
    // failed close.
    if (std::fclose(file) != 0) ok = false;
    // An empty file without an error counts as done, -1; an error gives 0. The file is removed in
    // both cases.
    if (!ok || run.written == 0) {
        std::remove(name.c_str());
        return ok ? -1 : 0;
    }
    if (split && pairs && PrCollectTransferPairs(name.c_str(), pairs) != -1) return 0;
    // Erasing comes first, so posting does not start when a consumed row cannot be taken. The file
    // is removed after RunWholeOrWait returns, since a further try needs it again.
    const bool posted = RunWholeOrWait(
        [&] { return erase_consumed(run, pages) && PrPostProjectTransactions(name.c_str()) == -1; }, wait_for_held);
    std::remove(name.c_str());
    return posted ? -1 : 0;
}

}  // namespace

extern "C" {

// The slot is checked first because the later tests index arrays with it. One code is enough: a
// line with an expense code and no project is kept.
int NlprojKeepLine(const NlJournalPage *page, const NljrnX *ext, const PrjxPage *codes, int slot)
{
    if (slot < 0 || slot >= PR_JOURNAL_SLOTS) return 0;
    if (commit_up::NlJournalLineSkipped(page, slot)) return 0;
    if (fieldtext::blank(codes->project[slot]) && fieldtext::blank(codes->expense_code[slot])) return 0;
    if (IsSysKeyYes("NLVATLINES", "00") && ext && ext->gorv[slot][0] == 'V') return 0;
    return 1;
}

// post_journal has several returns, so the application context is saved and restored out here,
// once for them all. A null journal becomes ten blanks.
int NlProjectPostings(const char *journal, const char *work_dir, const char *default_period,
                      const char *default_year, int split_mode, LinkedList *pairs)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pr", "project_postings", 0);
    const int result = post_journal(fieldtext::printed("%-10.10s", journal ? journal : ""), work_dir,
                                    default_period, default_year, split_mode != 0, pairs);
    restapp(app);
    return result;
}

}  // extern "C"

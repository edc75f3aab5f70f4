// The project transaction history: from a project transaction, the chain of
// nominal transactions it came from, joined through the project sequence
// numbers of their document links, shown a page at a time and printed.
#include "prtrnhst.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "korel.h"
#include "korprint.h"
#include "nlrecs.h"
#include "postrun.h"
#include "predicates.h"
#include "prrecs.h"
#include "rlrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::printed;
using fieldtext::trimmed;

constexpr int kSlot = 3;
// Both the fallback page size and its upper limit, see measure.
constexpr int kMostRows = 10;
constexpr int kSequenceIndex = 3;   // the link's own project sequence number
constexpr int kPreviousIndex = 4;   // the sequence number of the link before it
constexpr size_t kMostLinks = 100000;   // a chain longer than this is taken to loop
const char *const nul = nullptr;
const char *const kReportId = "c5e253b3-3598-4c76-b393-5b06c7f728cf";

// The parts of a project transaction's key.
struct ProjectKey {
    std::string project, group, expense, period, sequence;
    explicit ProjectKey(const char *key)
    {
        // The parts are 20, 10, 20, 6 and 10 characters, 66 together. Padding to the full 66 first
        // keeps each substr in range for a short or null key, where it would otherwise throw.
        const std::string k = printed("%-66.66s", key ? key : "");
        project = k.substr(0, 20);
        group = k.substr(20, 10);
        expense = k.substr(30, 20);
        period = k.substr(50, 6);
        sequence = k.substr(56, 10);
    }
    // Compares the four parts other than the sequence, which chain_of has already matched through
    // the index. Both sides are padded to the same width, so trailing blanks make no difference.
    bool owns(const NltranlkRec &link) const
    {
        return printed("%-20.20s", link.project_code) == project && printed("%-10.10s", link.expense_group) == group &&
               printed("%-20.20s", link.expense_code) == expense && printed("%-6.6s", link.pr_period) == period;
    }
};

// A reference is assigned once it is neither blank nor provisional ('T').
bool assigned(const char *reference) { return reference[0] != 'T' && !trimmed(reference).empty(); }

// The links whose column of the index equals the number, in index order.
std::vector<NltranlkRec> links_on(int index, const std::string &number)
{
    std::vector<NltranlkRec> found;
    char key[FILE_KEY_LEN + 1];
    // The index chosen here must agree with the column compared in the loop below, or the loop
    // would stop at the wrong row.
    if (index == kSequenceIndex) NltranlkRecKey3(key, number.c_str());
    else NltranlkRecKey4(key, number.c_str());
    NltranlkRec link;
    // The first read goes in by the key with mode 'D', the following ones step on with 'N'. The
    // loop ends at the first row whose number differs, or when a read fails.
    for (char mode = 'D'; FileReadRow(TABLE_NLTRANLK, kSlot, mode, index, key, 0, link); mode = 'N') {
        const char *column = index == kSequenceIndex ? link.pr_sequence_number : link.prev_pr_sequence;
        // Both numbers are padded to ten characters, so a trimmed number from a caller still
        // equals the stored column.
        if (printed("%-10.10s", column) != printed("%-10.10s", number.c_str())) break;
        found.push_back(link);
    }
    return found;
}

// The chain of links the project transaction belongs to, from its start;
// empty when the transaction has no link.
std::vector<NltranlkRec> chain_of(const ProjectKey &key)
{
    std::vector<NltranlkRec> chain;
    const std::vector<NltranlkRec> own = links_on(kSequenceIndex, key.sequence);
    // Several links can carry the same sequence number, so the one whose project, group, expense
    // and period also match is picked.
    const auto enquired = std::find_if(own.begin(), own.end(), [&key](const NltranlkRec &l) { return key.owns(l); });
    if (enquired == own.end()) return chain;
    NltranlkRec link = *enquired;
    // Key texts of the links already visited. Meeting one again means the links form a loop, and
    // the walk stops there.
    std::set<std::string> seen{link.key_text};
    // Walks back to the start of the chain. With links 5 (no predecessor), 8 (after 5) and 12
    // (after 8), an enquiry on 8 goes back to 5, and the second walk then collects 5, 8 and 12.
    while (assigned(link.prev_pr_sequence)) {
        const std::vector<NltranlkRec> before = links_on(kSequenceIndex, link.prev_pr_sequence);
        // Where several links share the number, the first in index order is followed. A
        // predecessor that is not on file makes the current link the start.
        if (before.empty() || !seen.insert(before.front().key_text).second) break;
        link = before.front();
    }
    // The set starts afresh because the forward walk passes over links the backward walk has seen;
    // keeping them would end it at once.
    seen = {link.key_text};
    chain.push_back(link);
    while (chain.size() < kMostLinks && assigned(link.pr_sequence_number)) {
        // A follower is found by its previous number, which must equal this link's own number.
        // Again the first in index order is taken.
        const std::vector<NltranlkRec> after = links_on(kPreviousIndex, link.pr_sequence_number);
        if (after.empty() || !seen.insert(after.front().key_text).second) break;
        link = after.front();
        chain.push_back(link);
    }
    return chain;
}

// One row of the list, from a link and its transaction or from the project
// transaction itself.
struct Row {
    std::string period_year, date, reference, posting_code, amount, status, description, source, number, suffix;
    bool enquired = false;

    // Sets the columns that come from a transaction record; the caller fills the others. The
    // amount is turned into text here, with the local number of decimals.
    void fill(std::string date_text, std::string reference_text, std::string code, double value,
              std::string description_text, std::string source_text)
    {
        date = std::move(date_text);
        reference = std::move(reference_text);
        posting_code = std::move(code);
        amount = printed("%.*f", LocalDecimals(), value);
        description = std::move(description_text);
        source = std::move(source_text);
    }
};

std::string account_description(const std::string &code)
{
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, code.c_str());
    NlmastRec master;
    // An account that is not on file gives an empty description.
    return FileReadRow(TABLE_NLMAST, kSlot, 'D', 1, key, 0, master) ? trimmed(master.description, sizeof master.description)
                                                                    : std::string();
}

// The nominal transaction of a link (its key is the link's first 40 characters).
bool transaction_of(const NltranlkRec &link, NltranRec &out)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.40s", link.key_text);
    return FileReadRow(TABLE_NLTRAN, kSlot, 'D', 1, key, 0, out) != 0;
}

Row row_of(const NltranlkRec &link, const ProjectKey &key)
{
    Row r;
    // Drops the first two of the six period characters, so "202403" is shown as "2403".
    r.period_year = printed("%-6.6s", link.pr_period).substr(2, 4);
    r.status = trimmed(link.project_status);
    // Marks the row the user asked about, which show highlights.
    r.enquired = printed("%-10.10s", link.pr_sequence_number) == key.sequence;
    NltranRec t;
    // Without its nominal transaction the row keeps the link's own columns, and the date,
    // reference and amount stay empty.
    if (transaction_of(link, t))
        r.fill(trimmed(t.transaction_date, 8), trimmed(t.transaction, 10), trimmed(t.posting_code, 16), t.base_amount,
               trimmed(t.description, 20), trimmed(t.origin, 2));
    // Padded to 27 characters so that both cuts are in range: the number takes 15 from position 8
    // and the suffix 4 from position 23. A blank or provisional number leaves both columns empty.
    const std::string document = printed("%-27.27s", link.link_key);
    if (IsNlDa1169InUse() && assigned(document.substr(8, 15).c_str())) {
        r.number = trimmed(document.substr(8, 15).c_str());
        r.suffix = trimmed(document.substr(23, 4).c_str());
    }
    return r;
}

// The constructor reads the transaction, the chain and its rows once; paging and printing then
// work on those rows without walking the links again. The key is declared first because the
// constructor's reads depend on it.
struct History {
    ProjectKey key;
    std::vector<char> transaction;   // the project transaction's row, room for its extensions
    bool on_file = false;
    PrtrRec base{};
    std::vector<NltranlkRec> chain;
    std::vector<Row> rows;
    int per_page = kMostRows, page = 1;

    explicit History(const char *k) : key(k)
    {
        on_file = postrun::ReadByCode(TABLE_PRTR, PRTR_M_KEY1_LEN, k, transaction);
        // The buffer may be longer than the record because of the extensions, so just the base
        // columns are copied. When the transaction is not on file, base stays zeroed.
        if (on_file) std::memcpy(&base, transaction.data(), sizeof base);
        chain = chain_of(key);
        for (const NltranlkRec &link : chain) rows.push_back(row_of(link, key));
        // A transaction without links still gets one row, made from its own record. If it is not
        // on file either, the list stays empty.
        if (rows.empty() && on_file) rows.push_back(own_row());
    }

    Row own_row() const
    {
        Row r;
        r.period_year = key.period.substr(2, 4);
        r.fill(trimmed(base.trans_date, 8), trimmed(base.prtrkey3_string, 10), trimmed(base.glcode, 16), base.amount,
               trimmed(base.ref_name, 40), trimmed(base.source, 2));
        r.enquired = true;
        return r;
    }

    // Rounds up, with one page for an empty list: at 10 rows a page, 20 rows give 19 / 10 + 1 = 2
    // pages and 23 rows give 3.
    int pages() const { return rows.empty() ? 1 : ((int)rows.size() - 1) / per_page + 1; }

    // The analysis codes of the transaction, else of the first linked one.
    std::string analysis(int n) const
    {
        // The three codes lie next to each other, ten characters each, so n runs from 0 to 2.
        // Padding to 30 keeps the cut in range.
        if (on_file) return trimmed(printed("%-30.30s", base.analysis).substr((size_t)n * 10, 10).c_str());
        if (chain.empty()) return "";
        NltranRec t;
        if (!transaction_of(chain.front(), t)) return "";
        const char *codes[3] = {t.analysis1, t.analysis2, t.analysis3};
        return trimmed(codes[n], 10);
    }

    // Header fields as (name, text) pairs, for the screen and the print.
    std::vector<std::pair<std::string, std::string>> header_fields() const
    {
        std::vector<char> record;
        std::vector<std::pair<std::string, std::string>> f;
        f.emplace_back("project", trimmed(key.project.c_str()));
        // Zeroed first, so that a project that is not on file shows an empty description; the
        // expense below is handled alike.
        PrpjRec project{};
        if (postrun::ReadByCode(TABLE_PRPJ_339, PRPJ_M_KEY1_LEN, key.project.c_str(), record)) std::memcpy(&project, record.data(), sizeof project);
        f.emplace_back("project_desc", trimmed(project.description));
        f.emplace_back("expense_code", trimmed(key.expense.c_str()));
        PrerRec expense{};
        if (postrun::ReadByCode(TABLE_PRER, PRER_M_KEY1_LEN, key.expense.c_str(), record)) std::memcpy(&expense, record.data(), sizeof expense);
        f.emplace_back("expense_code_desc", trimmed(expense.description));
        f.emplace_back("expense_group", trimmed(key.group.c_str()));
        f.emplace_back("base_currency", trimmed(BaseCurrency()));
        for (int n = 0; n < 3; ++n) f.emplace_back(printed("analysis_code%d", n + 1), analysis(n));
        // The resource fields exist just for transactions of source "RL". On the screen they would
        // keep an old value if show did not clear the form first.
        if (on_file && trimmed(base.source, 2) == "RL") {
            char unit_key[FILE_KEY_LEN + 1];
            RlunRecKey1(unit_key, base.units);
            RlunRec unit;
            // A unit that is not on file prints the number of units without decimals.
            const int decimals = FileReadRow(TABLE_RLUN, kSlot, 'D', 1, unit_key, 0, unit) ? unit.decimals : 0;
            f.emplace_back("resource_type", trimmed(base.resource_type, 10));
            f.emplace_back("resource_unit", trimmed(base.units, 10));
            f.emplace_back("resource_no_units", printed("%.*f", decimals, base.num_units));
            f.emplace_back("resource_rate", printed("%.6f", base.rate));
        }
        return f;
    }

    void show()
    {
        // Cleared before each drawing, because the last page may hold fewer rows than the one
        // shown before it.
        clearsub("main", nullptr);
        for (const auto &field : header_fields()) putfield("main", field.first.c_str(), field.second.c_str(), nul);
        putfield("main", "page_number", printed("%5d", page).c_str(), nul);
        putfield("main", "total_pages", printed("%5d", pages()).c_str(), nul);
        // Pages count from 1, list rows from 0 and screen rows from 1. With 23 rows at 10 a page,
        // page 3 takes rows 20 to 22 and puts them at 1 to 3.
        const int first = (page - 1) * per_page;
        const int last = std::min((int)rows.size(), first + per_page);
        for (int i = first; i < last; ++i) put_row(i - first + 1, rows[(size_t)i]);
        scrflush(0);
    }

    void put_row(int at, const Row &r)
    {
        // The account description is looked up here rather than in row_of, so that accounts are
        // read for the visible page and not for the whole chain.
        const std::pair<const char *, std::string> cells[] = {
            {"period_year", r.period_year}, {"trans_date", r.date},          {"trans_reference", r.reference},
            {"posting_code", r.posting_code}, {"trans_amount", r.amount},    {"project_status", r.status},
            {"posting_code_desc", account_description(r.posting_code)},      {"trans_description", r.description},
            {"trans_source", r.source},       {"document_number", r.number}, {"document_suffix", r.suffix}};
        for (const auto &cell : cells)
            PutArrayWithAttribute("main", cell.first, at, r.enquired ? SA_HIGHLIGHT : SA_NORMAL, cell.second.c_str());
    }

    void print() const
    {
        int channel = 0, spool = 0;
        // When the spool does not open, nothing is printed and the enquiry goes on.
        if (spoolopn(0, "Project Transaction History", &channel, &spool, kReportId) != 0) return;
        useprint("print", channel);
        for (const auto &field : header_fields()) printfld("header", field.first.c_str(), field.second.c_str(), nul);
        // Prints the whole list whatever page is on the screen. The account description is not
        // among the printed columns.
        for (const Row &r : rows)
            printfld("detail", "period_year", r.period_year.c_str(), "trans_date", r.date.c_str(), "trans_reference",
                     r.reference.c_str(), "posting_code", r.posting_code.c_str(), "trans_amount", r.amount.c_str(),
                     "project_status", r.status.c_str(), "trans_description", r.description.c_str(), "trans_source",
                     r.source.c_str(), "document_number", r.number.c_str(), "document_suffix", r.suffix.c_str(), nul);
        endprint("print");
        spoolcl(channel, spool);
    }

    void measure()
    {
        int lower = 1, upper = kMostRows;
        // If the form does not tell its limits, the page gets kMostRows rows. The check below does
        // the same for a size outside 1 to kMostRows, which also keeps pages from dividing by
        // zero.
        if (arraylim("main", "posting_code", &lower, &upper) != 0) upper = lower + kMostRows - 1;
        per_page = upper - lower + 1;
        if (per_page < 1 || per_page > kMostRows) per_page = kMostRows;
    }

    void run()
    {
        openform("main");
        // Needs the open form, whose array limits it asks for, and must come before show, which
        // divides the list by per_page.
        measure();
        show();
        for (;;) {
            fkeys((std::string(fmsg("f1", nul)) + " " + fmsg("f3_f6_f7", nul)).c_str(), fmsg("f10", nul));
            allowkey(1, 3, 6, 7, 10, 0);
            const int key = getkey(0);
            allowkey(0);
            if (key == 1) break;
            switch (key) {
            case 3: page = 1; break;
            case 6:
                if (page >= pages()) fpopmsg("last_page", nul);
                else ++page;
                break;
            case 7:
                if (page <= 1) fpopmsg("first_page", nul);
                else --page;
                break;
            case 10: print(); break;
            // The continue goes to the next turn of the for loop, so an unexpected key sounds the
            // bell without a redraw.
            default: bell(); continue;
            }
            // Printing selects the print layout, so the form is selected again before it is
            // redrawn.
            useform("main");
            show();
        }
        closform("main");
    }
};

}  // namespace

extern "C" {

// Counts links and not rows: a transaction without links gives 0, although the enquiry shows one
// row for it.
int PrTransHistoryLinkCount(const char *project_key) { return (int)chain_of(ProjectKey(project_key)).size(); }

void PrTransHistoryEnquiry(const char *project_key)
{
    char app[APPCTX_SIZE];
    // The caller's context is kept before setapp replaces it and put back once the form is closed,
    // so run must return normally.
    saveapp(app);
    setapp("pr", "trans_history_enq", 0);
    History history(project_key);
    history.run();
    restapp(app);
}

}  // extern "C"

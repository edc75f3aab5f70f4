// Project transfer files posted into project transactions and the project
// summaries. A file is posted whole or not at all: a failing line leaves no
// transaction and no summary of the file behind, and the file stays for the
// run to be made again.
#include "prpost.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cerecs.h"
#include "commitrows.h"
#include "counters.h"
#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "fixedline.h"
#include "fxrecs.h"
#include "general.h"
#include "keyformats.h"
#include "korel.h"
#include "linkedlist.h"
#include "commitupcalls.h"
#include "pbtree.h"
#include "pcunits.h"
#include "postrun.h"
#include "predicates.h"
#include "prrecs.h"
#include "rlpost.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;
using fieldtext::trimmed;

constexpr int kSlot = 2;

// ---- the line's columns ----

using fixedline::Column;

#define PR_TEXT(field, width) {#field, offsetof(PrTransferLine, field), width, 'T', 0}
#define PR_AMOUNT(field, decimals) {#field, offsetof(PrTransferLine, field), 20, 'N', decimals}
#define PR_MARK(field) {#field, offsetof(PrTransferLine, field), 1, 'M', 0}

const Column kColumns[] = {
    PR_TEXT(project, 20),          PR_TEXT(expense_code, 20),   PR_TEXT(period, 4),
    PR_TEXT(group_ref, 10),        PR_TEXT(account, 16),        PR_TEXT(document, 10),
    PR_TEXT(second_ref, 10),       PR_TEXT(resource, 10),       PR_TEXT(narrative, 40),
    PR_TEXT(line_narrative, 20),   PR_TEXT(ledger, 2),          PR_TEXT(analysis[0], 10),
    PR_TEXT(analysis[1], 10),      PR_TEXT(analysis[2], 10),    PR_TEXT(date, 8),
    PR_TEXT(further_ref, 10),      PR_TEXT(unit, 10),           PR_AMOUNT(quantity, 6),
    PR_AMOUNT(rate, 6),            PR_AMOUNT(value, 5),         PR_MARK(mark_c),
    PR_MARK(mark_y),               PR_TEXT(doc_type, 3),        PR_TEXT(doc_ref, 8),
    PR_TEXT(source_account, 20),   PR_TEXT(source_narrative, 40), PR_TEXT(text_key, 30),
    PR_TEXT(budget_line, 9),       PR_TEXT(budget_parent, 9),   PR_AMOUNT(stock_qty, 6),
    PR_TEXT(further_code, 10),     PR_TEXT(expense_group, 10),  PR_TEXT(sequence, 10),
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

#undef PR_TEXT
#undef PR_AMOUNT
#undef PR_MARK

// ---- the run's log ----

const postrun::RunNames kNames = {"pr", "project_postings", "pr_sys_form", "pr_file_open_error",
                                  "pr_bad_line", "pr_field_too_wide", "pr_file_kept"};

void log_line(const char *text) { postrun::Line(kNames.form, text); }

// ---- look-ups ----

std::string expense_type_of(const char *code)
{
    const std::string text = trimmed(code);
    return text.substr(0, text.find('-'));
}

// An expense code's group: its second key.
std::string expense_group(const PrerX &expense) { return trimmed(expense.prerkey2_string, 10); }

// A project's parent: the first part of its second key.
std::string parent_of(const PrpjX &project)
{
    PrKey07Parts k;
    PrKey07Split(project.prpjkey2_string, &k);
    return trimmed(k.part1);
}

// ---- summaries ----

struct Accumulated {
    std::string second;
    double direct = 0;
    double rolled = 0;
};

// Keyed by the table letter and the first key: each summary row is read and
// rewritten once per run however many lines touch it.
using SummaryList = std::map<std::string, Accumulated>;

void accumulate(SummaryList &list, char letter, const std::string &first, const std::string &second, bool direct,
                double amount)
{
    Accumulated &a = list[std::string(1, letter) + first];
    a.second = second;
    (direct ? a.direct : a.rolled) += amount;
}

void accumulate_project(SummaryList &list, const std::string &project, const std::string &group,
                        const std::string &type, const std::string &code, const std::string &period, bool direct,
                        double amount)
{
    const std::string p = printed("%-20.20s", project.c_str());
    const std::string g = printed("%-10.10s", group.c_str());
    const std::string t = printed("%-20.20s", type.c_str());
    const std::string e = printed("%-20.20s", code.c_str());
    accumulate(list, 'A', p + period, "", direct, amount);
    accumulate(list, 'B', p + g + period, g + p + period, direct, amount);
    accumulate(list, 'C', p + t + period, t + p + period, direct, amount);
    accumulate(list, 'D', p + e + period, e + p + period, direct, amount);
}

// The summary rows' keys: the first key, and the second one the tables by
// group, type and expense code keep beside it.
void put_keys(PrsjX &r, const std::string &first, const std::string &)
{
    fieldtext::copy(r.prsjkey_string, first.c_str());
}
void put_keys(PrsgX &r, const std::string &first, const std::string &second)
{
    fieldtext::copy(r.prsgkey_string, first.c_str());
    fieldtext::copy(r.prsgkey2_string, second.c_str());
}
void put_keys(PrstX &r, const std::string &first, const std::string &second)
{
    fieldtext::copy(r.prstkey_string, first.c_str());
    fieldtext::copy(r.prstkey2_string, second.c_str());
}
void put_keys(PrseX &r, const std::string &first, const std::string &second)
{
    fieldtext::copy(r.prsekey_string, first.c_str());
    fieldtext::copy(r.prsekey2_string, second.c_str());
}

// One summary row: read with lock (another process holding it fails the
// run, to be tried again outside the transaction), created or added to.
template <class Rec>
bool write_summary_row(int table, const char *error_id, const std::string &first, const Accumulated &a,
                       int decimals, bool &held)
{
    Rec row;
    const LockWait wait = {table, first.c_str(), LOCK_WAIT, nullptr, nullptr, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        std::memset(&row, 0, sizeof row);
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", first.c_str());
        SelectExtensions(table, -1);
        FileRead(table, kSlot, 'D', 1, key, 1, &row, 0);
        return *Geterrcode();
    });
    if (status == LOCKED) {
        held = true;
        return false;
    }
    const bool found = status >= 0;
    if (!found) {
        std::memset(&row, 0, sizeof row);
        put_keys(row, first, a.second);
    }
    row.act_direct_total = voskround(row.act_direct_total + voskround(a.direct, decimals), decimals);
    row.act_indirect_total = voskround(row.act_indirect_total + voskround(a.rolled, decimals), decimals);
    SelectExtensions(table, -1);
    const bool ok = found ? FileRewrite(table, kSlot, &row) != 0 : FileWrite(table, kSlot, &row, 0) != 0;
    {
        KeepStatus keep;
        FileUnlock(table, kSlot);
    }
    if (!ok) log_line(fmsg(error_id, first.c_str(), 0));
    return ok;
}

// The list key's letter names the table.
bool write_summary(const std::string &list_key, const Accumulated &a, int decimals, bool &held)
{
    const std::string first = list_key.substr(1);
    switch (list_key[0]) {
    case 'B': return write_summary_row<PrsgX>(TABLE_PRSG, "prsgsum_err2", first, a, decimals, held);
    case 'C': return write_summary_row<PrstX>(TABLE_PRST, "prstsum_err2", first, a, decimals, held);
    case 'D': return write_summary_row<PrseX>(TABLE_PRSE, "prsesum_err2", first, a, decimals, held);
    default: return write_summary_row<PrsjX>(TABLE_PRSJ, "projsum_err2", first, a, decimals, held);
    }
}

// ---- one run ----

struct Run {
    std::vector<PrTransferLine> lines;
    SummaryList summaries;
    int value_decimals = CurrDecimals(" ");
    std::string current_period = YearPeriodKey(GetSysKey("PRPERIOD", "11"));
    bool last_in_current = false;
    bool budget_failed = false;
    bool held = false;            // a row another process held stopped the run
    std::string empty_pbpost;     // the ledger whose PBPOST key is empty
};

double round_quantity(const PrTransferLine &line, double quantity)
{
    char text[2];
    if (trimmed(line.ledger) == "ST") return voskround(quantity, UnitDecimalPlaces(1, line.unit, text, "", 0));
    return voskround(quantity, RlUnitDecimals(0, line.unit));
}

void round_amounts(PrTransferLine &line, const Run &run)
{
    char text[2];
    const double stock_qty = line.stock_qty;
    line.quantity = round_quantity(line, line.quantity);
    line.rate = voskround(line.rate, GetSysKeyInt("RLRATEDEC", "00"));
    line.value = voskround(line.value, run.value_decimals);
    line.stock_qty = voskround(stock_qty, UnitDecimalPlaces(1, line.unit, text, "", 0));
}

// The actuals of an expense (or both) code go onto the project's budget
// structure; the line keeps the budget line they reached.
bool post_budget_actuals(PrTransferLine &line, Run &run)
{
    const std::string ledger = trimmed(line.ledger);
    if (blank(GetSysKey(trimmed(printed("PBPOST%-4.4s", ledger.c_str()).c_str()).c_str(), "00"))) {
        run.empty_pbpost = ledger;
        return false;
    }
    PrerX expense;
    const bool found = postrun::ReadByCode(TABLE_PRER, PRER_M_KEY1_LEN, line.expense_code, expense);
    const char kind = found ? expense.exp_rev_ind[0] : ' ';
    if (kind != 'E' && kind != 'B') {
        PbBlankId(line.budget_line);
        return true;
    }
    const double quantity = ledger == "PL" ? line.stock_qty : line.quantity;
    if (PbPostActuals(line.project, line.expense_code, ledger.c_str(), line.budget_line, line.budget_parent, quantity,
                      line.value) == 1) {
        fieldtext::pad(line.budget_line, PbLastPostedLine());
    } else if (PbStatus() == PB_LOCKED) {
        // Another process has the budget line: the run is made again once it is free.
        run.held = true;
        return false;
    } else {
        PbBlankId(line.budget_line);
        run.budget_failed = true;
    }
    return true;
}

// Whether the line goes into the project's WIP or RIA journal, and which.
void include_flags(const PrTransferLine &line, const PrpjX &project, PrtrX &row)
{
    PrerX expense;
    if (!postrun::ReadByCode(TABLE_PRER, PRER_M_KEY1_LEN, line.expense_code, expense)) return;
    const char type = expense.exp_rev_ind[0];
    if (type != 'E' && type != 'R') return;
    const char own = (type == 'E' ? project.wip_journal : project.ria_journal)[0];
    const char expense_own = expense.wip_ria_journ[0];
    const bool yes = (own == 'Y' || own == 'y') && (expense_own == 'Y' || expense_own == 'y');
    row.include_in_jrn[0] = yes ? 'Y' : 'N';
    row.wip_ria_ind[0] = type == 'E' ? 'W' : 'R';
}

// The transaction row in memory is the stored row with its extension
// columns after it; the table layer writes both from it.
static_assert(offsetof(PrtrX, amount) == offsetof(PrtrRec, amount) && sizeof(PrtrX) > sizeof(PrtrRec),
              "the stored row leads the in-memory record");

bool write_transaction(const PrTransferLine &line, const std::string &group, const std::string &period,
                       const std::string &sequence, const PrpjX &project, bool &held)
{
    PrtrX r;
    std::memset(&r, 0, sizeof r);
    PrKey41Parts first{};
    fieldtext::copy(first.part1, line.project);
    fieldtext::copy(first.part2, group.c_str());
    fieldtext::copy(first.part3, line.expense_code);
    fieldtext::copy(first.part4, period.c_str());
    fieldtext::copy(first.part5, sequence.c_str());
    PrKey41Build(r.prtrkey_string, &first);
    PrKey42Parts second{};
    fieldtext::copy(second.part1, line.group_ref);
    fieldtext::copy(second.part2, sequence.c_str());
    PrKey42Build(r.prtrkey2_string, &second);
    fieldtext::pad(r.prtrkey3_string, line.document, 10);
    fieldtext::pad(r.prtrkey4_string, line.resource, 10);
    fieldtext::pad(r.expense_code2, line.expense_code, 20);
    fieldtext::pad(r.glcode, line.account, 16);
    fieldtext::pad(r.sec_reference, line.second_ref, 10);
    fieldtext::pad(r.ref_name, line.narrative, 40);
    fieldtext::pad(r.description, line.line_narrative, 20);
    fieldtext::pad(r.source, line.ledger, 2);
    // The three analysis codes side by side at the head of the text.
    constexpr size_t kCodeWidth = sizeof line.analysis[0] - 1;
    for (size_t i = 0; i < sizeof line.analysis / sizeof line.analysis[0]; ++i)
        fieldtext::pad(r.analysis + i * kCodeWidth, line.analysis[i], kCodeWidth);
    fieldtext::pad(r.status, line.mark_c, 1);
    fieldtext::pad(r.remap, line.mark_y, 1);
    fieldtext::pad(r.trans_date, line.date, 8);
    fieldtext::pad(r.post_date, Getsysdate(), 8);
    fieldtext::pad(r.resource_type, line.further_ref, 10);
    fieldtext::pad(r.units, line.unit, 10);
    r.num_units = line.quantity;
    r.rate = line.rate;
    r.amount = line.value;
    if (IsDaSwitchOn("DA0589", 0)) {
        // The document's type and reference, its source account and
        // narrative, and the key of its text.
        fieldtext::pad(r.transaction_type, line.doc_type, 3);
        fieldtext::pad(r.authoriser, line.doc_ref, 8);
        fieldtext::pad(r.prod_serv_code, line.source_account, 20);
        fieldtext::pad(r.prod_serv_desc, line.source_narrative, 40);
        fieldtext::pad(r.empty_text, line.text_key, 30);
    }
    if (IsDa0583Installed() && !PrStoreTextSequence(line.text_key, sequence.c_str())) {
        held = *Geterrcode() == LOCKED;
        return false;
    }
    fieldtext::pad(r.include_in_jrn, "", 1);
    fieldtext::pad(r.wip_ria_ind, "", 1);
    if (IsDa0715Installed()) include_flags(line, project, r);
    // The budget line the actuals reached.
    fieldtext::pad(r.link_id, IsDa0552Installed() ? line.budget_line : "", 9);
    SelectExtensions(TABLE_PRTR, -1);
    if (FileWrite(TABLE_PRTR, kSlot, &r, 0)) return true;
    held = *Geterrcode() == LOCKED;
    log_line(fmsg("trans_err", r.prtrkey_string, 0));
    return false;
}

// Every project above the line's, each once: a parent not on file or a
// chain that comes back on itself ends the walk.
void roll_up(Run &run, PrpjX project, const std::string &group, const std::string &type,
             const PrTransferLine &line, const std::string &period)
{
    std::set<std::string> seen = {trimmed(line.project)};
    for (;;) {
        const std::string parent = parent_of(project);
        if (parent.empty() || !seen.insert(parent).second) return;
        if (!postrun::ReadByCode(TABLE_PRPJ_339, PRPJ_M_KEY1_LEN, parent.c_str(), project)) {
            log_line(fmsg("missing_parent_project", parent.c_str(), 0));
            return;
        }
        accumulate_project(run.summaries, parent, group, type, line.expense_code, period, false, line.value);
    }
}

bool post_line(Run &run, PrTransferLine &line)
{
    char sequence[11] = "";
    if (IsNlPrDa1170InUse()) {
        fieldtext::copy(sequence, line.sequence);
    } else if (!PrNextSeqNumber(sequence, 0)) {
        run.held = *Geterrcode() == LOCKED;
        log_line(fmsg("error_prseqnum", 0));
        return false;
    }
    PrpjX project;
    if (!postrun::ReadByCode(TABLE_PRPJ_339, PRPJ_M_KEY1_LEN, line.project, project)) {
        log_line(fmsg("missing_project", trimmed(line.project).c_str(), 0));
        return false;
    }
    if (!std::strchr(line.expense_code, '-')) {
        log_line(fmsg("bad_expense", trimmed(line.expense_code).c_str(), trimmed(line.project).c_str(), 0));
        return false;
    }
    const std::string type = expense_type_of(line.expense_code);
    std::string group;
    if (IsNlPrDa1170InUse()) {
        group = line.expense_group;
    } else {
        PrerX expense;
        if (postrun::ReadByCode(TABLE_PRER, PRER_M_KEY1_LEN, type.c_str(), expense)) group = expense_group(expense);
    }
    const std::string period = YearPeriodKey(line.period);
    if (!write_transaction(line, group, period, sequence, project, run.held)) return false;
    accumulate_project(run.summaries, line.project, group, type, line.expense_code, period, true, line.value);
    roll_up(run, project, group, type, line, period);
    return true;
}

// The lines and the summaries of the whole file; false leaves the status
// word LOCKED when a row another process held was the cause.
bool post_all(Run &run, std::vector<PrTransferLine> lines)
{
    run.summaries.clear();
    run.held = false;
    run.budget_failed = false;
    run.empty_pbpost.clear();
    bool ok = true;
    for (PrTransferLine &line : lines) {
        round_amounts(line, run);
        if (IsDa0552Installed() && !post_budget_actuals(line, run)) ok = false;
        if (!ok || !post_line(run, line)) {
            ok = false;
            break;
        }
        run.last_in_current = YearPeriodKey(line.period) == run.current_period;
    }
    for (const auto &entry : run.summaries) {
        if (!ok) break;
        ok = write_summary(entry.first, entry.second, run.value_decimals, run.held);
    }
    if (ok && !lines.empty() && run.last_in_current)
        ok = WriteSysKeyValue("PRTRANPOST", "YES") && WriteSysKeyValue("PRGLRECON", "NO");
    if (!ok && run.held) Seterrcode(LOCKED);
    return ok;
}

}  // namespace

extern "C" {

int PrWriteTransferLine(FILE *file, const PrTransferLine *line)
{
    return postrun::WriteLine(kNames, file, kColumns, kColumnCount, line);
}

int PrReadTransferLine(const char *text, PrTransferLine *line, const char **name_out)
{
    std::memset(line, 0, sizeof *line);
    return fixedline::Read(kColumns, kColumnCount, text, line, name_out) ? -1 : 0;
}

int PrNextSeqNumber(char *number, int mode)
{
    const int was = SysKeyMessagesMode(0, 0);
    SysKeyMessagesMode(1, 0);
    const int ok = SysKeyIncrement("PRSEQNUM", number, 10);
    SysKeyMessagesMode(1, was);
    if (ok) return 1;
    if (mode == -1) fpopmsg("error_prseqnum");
    if (mode == 1) aborterr(fmsg("error_prseqnum", 0));
    return 0;
}

int PrPostingSeqAndGroup(const char *expense_code, char *group, char *number, int mode)
{
    if (!PrNextSeqNumber(number, mode)) return 0;
    PrerX expense;
    const std::string type = expense_type_of(expense_code);
    std::string found;
    if (postrun::ReadByCode(TABLE_PRER, PRER_M_KEY1_LEN, type.c_str(), expense)) found = expense_group(expense);
    std::snprintf(group, 11, "%-10.10s", found.c_str());
    return -1;
}

int PrCollectTransferPairs(const char *file_name, LinkedList *list)
{
    std::vector<PrTransferLine> lines;
    if (!postrun::ReadLinesAs(kNames, file_name, kColumns, kColumnCount, lines)) return 0;
    for (const PrTransferLine &line : lines) {
        if (line.mark_c[0] == 'C') continue;
        std::vector<char> record(size_t(std::max(list->datasize, 41)), '\0');
        std::snprintf(record.data(), 41, "%-20.20s%-20.20s", line.project, line.expense_code);
        ListTryWrite(list, record.data());
    }
    return -1;
}

int PrPostProjectTransactions(const char *file_name)
{
    Run run;
    const auto read = [&] { return postrun::ReadLinesAs(kNames, file_name, kColumns, kColumnCount, run.lines); };
    // Questions wait for the operator: asked only once the transaction is over.
    const auto ask = [&](bool ok) {
        if (!run.empty_pbpost.empty()) fpopmsg("pb_post_key_err", run.empty_pbpost.c_str());
        if (ok && run.budget_failed) fpopmsg("pb_post_err");
    };
    return postrun::PostFileWhole(kNames, file_name, read, [&] { return post_all(run, run.lines); }, ask);
}

}  // extern "C"

extern "C" {

// The text row of a journal line links to the nominal transaction the line
// became; that link is what the ledger's enquiries open the text by, so a
// project transaction's number goes in only where no such link is held yet.
int PrStoreTextSequence(const char *text_key, const char *sequence)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "NL001 %-40.40s", text_key ? text_key : "");
    char journal[11];
    std::snprintf(journal, sizeof journal, "%-10.10s", text_key ? text_key : "");
    CegtextRow row;
    {
        KeepStatus keep;
        char read_key[FILE_KEY_LEN + 1];
        std::memcpy(read_key, key, sizeof read_key);
        // No text on the line, or one already linked: nothing to store.
        if (!FileReadRow(TABLE_CEGTEXT, 1, 'D', 1, read_key, 0, row) || !fieldtext::blank(row.key2_text)) return 1;
    }
    const int status = commit_up::NlWriteNl001Text(key, journal, sequence);
    return status >= 0 || status == MISSING ? 1 : 0;
}

}  // extern "C"

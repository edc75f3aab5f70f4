// The checks a line's split must pass: a page before every move, the whole
// split at acceptance, job-costing codes, and the codes of an amended line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codestruct.h"
#include "purchaseupcalls.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "jcrecs.h"
#include "korel.h"
#include "nlcodeslots.h"
#include "nlrecs.h"
#include "ponlsplit.h"
#include "predicates.h"
#include "syskeys.h"
#include "fxrecs.h"
#include "tables.h"

namespace {

using fieldtext::blank;

// Fields of a row a check answers with.
enum { COL_CODE = 1, COL_AMOUNT = 2, COL_JOB = 3, COL_EXPENSE = 4 };

// Fields are numbered along the rows of the page, with rows counted from 0 and columns from 1: on
// a four-column screen, column 2 of the third row is 2 * 4 + 2 = 10. The first field is 1, which
// leaves 0 free to mean that no fault was found.
int field_of(int row, int column) { return row * PoNlSplitScreen()->cols + column; }

bool same_text(const char *a, const char *b) { return fieldtext::same_padded(a, b, 21); }

// When PoPrInUse() holds, a row with just a project or an expense/revenue code counts as filled
// too.
bool filled(const SplitLine *line)
{
    if (!blank(line->code)) return true;
    return PoPrInUse() && (!blank(line->project) || !blank(line->exprev));
}

// The failing field, after the message naming the fault.
int refuse(int row, int column, const char *message, const char *argument = nullptr,
           const char *argument2 = nullptr)
{
    fpopmsg(message, argument, argument2);
    return field_of(row, column);
}

// Answers of the project check mapped to the field at fault.
int project_column(int answer)
{
    // Answers get here only if they are below 1; those not listed point to the code column.
    switch (answer) {
    case -12: case -7: case -1: return COL_AMOUNT;
    case -9: case -8: case -2: return COL_JOB;
    default: return COL_CODE;
    }
}

// Expense/revenue codes of a document from another source: the one typed
// must be a detail expense code of the projects' table.
int check_source_exprev(const SplitLine *line, int row)
{
    const std::string rule = fieldtext::trimmed(GetSysKey("POSERERVAL", "00"));
    // Other settings switch the check off. WARN softens just the last test: an unknown code, or
    // one without a dash, is refused under both settings.
    if (rule != "PREVENT" && rule != "WARN") return 0;
    // Read by the code itself: the row-key table is read whole, extension
    // groups and all, so it needs room beyond its base record.
    std::vector<char> row_read(2048, '\0');
    char key[FILE_KEY_LEN + 1];
    PrerRecKey1(key, line->exprev);
    if (!FileRead(TABLE_PRER, 1, 'D', 1, key, 0, row_read.data(), 0))
        return refuse(row, COL_EXPENSE, "bad_er_code", line->exprev);
    if (!std::strchr(line->exprev, '-')) return refuse(row, COL_EXPENSE, "Not_detail_code", line->exprev);
    PrerRec code;
    std::memcpy(&code, row_read.data(), sizeof code);
    if (code.exp_rev_ind[0] != 'E') {
        fpopmsg("Not_expense_code", line->exprev);
        if (rule == "PREVENT") return field_of(row, COL_EXPENSE);
    }
    return 0;
}

// A row's project and expense/revenue code, and the posting code they map to.
int check_project_row(SplitLine *line, int row, const char *project_context, const char *source_type)
{
    char mapped[40] = "";
    // The mapped code comes back in a buffer of its own, so that it can be compared with the typed
    // one before it takes its place.
    const int answer = PoNlValidateProject(line->project, line->exprev, mapped, project_context, -1);
    if (answer < 1) return field_of(row, project_column(answer));
    if (source_type && source_type[0] == 'S' && IsDa1197Installed() && !blank(line->exprev)) {
        if (int at = check_source_exprev(line, row)) return at;
    }
    // A differing typed code brings a warning, not a refusal. The mapped code then replaces it,
    // which also fills the code of a row where just the project was typed.
    if (!blank(line->code) && !same_text(line->code, mapped))
        fpopmsg("warn_diff_code", line->code, mapped);
    std::snprintf(line->code, sizeof line->code, "%.16s", mapped);
    return 0;
}

// A later row holding the same codes is at fault; an earlier one on another
// page is reported here.
bool duplicates(const SplitLine *a, const SplitLine *b, int cols)
{
    // What makes two rows the same depends on the screen: project and expense/revenue code when
    // projects are in use, account with job and expense on four columns, the account alone
    // otherwise.
    if (PoPrInUse())
        return !blank(a->project) && !blank(a->exprev) && same_text(a->project, b->project) &&
               same_text(a->exprev, b->exprev);
    if (blank(a->code) || !same_text(a->code, b->code)) return false;
    if (cols != 4) return true;
    return same_text(a->job, b->job) && same_text(a->expense, b->expense);
}

int check_duplicates(const SplitLine *line, const SplitLine *head, const SplitLine *page_end, int row)
{
    const int cols = PoNlSplitScreen()->cols;
    bool earlier = true;
    // If the first and third rows of a page match, the first is passed over and the third is
    // refused when its turn comes. If the partner lies on a later page, this call will not get to
    // it, so the current row is refused at once.
    for (const SplitLine *other = head; other; other = other->next) {
        if (other == line) {
            earlier = false;
            continue;
        }
        if (!duplicates(line, other, cols)) continue;
        // A partner later on this page answers for the pair when it is checked.
        bool later_on_page = false;
        if (!earlier)
            for (const SplitLine *p = line->next; p && p != page_end; p = p->next)
                if (p == other) later_on_page = true;
        if (later_on_page) continue;
        if (PoPrInUse()) return refuse(row, COL_AMOUNT, "proj_exprev_dup", line->project, line->exprev);
        return refuse(row, COL_CODE, cols == 4 ? "job_expense_dup" : "account_duplicated", line->code);
    }
    return 0;
}

int check_job_row(const SplitLine *line, int row)
{
    if (!PoJcInUse() || PoPrInUse()) return 0;
    // Job and expense go together: both blank passes, one without the other is refused at the
    // empty column, and a full pair goes on to PoNlCheckJobCodes.
    if (blank(line->job) && blank(line->expense)) return 0;
    if (blank(line->expense)) return refuse(row, COL_EXPENSE, "job_needs_exp", line->job);
    if (blank(line->job)) return refuse(row, COL_JOB, "exp_needs_job", line->expense);
    const int column = PoNlCheckJobCodes(line->job, line->expense);
    return column ? field_of(row, column) : 0;
}

// An expense code that stops at an inner segment of the job-costing code
// structure is a heading, not one to charge.
bool heading_code(const char *code)
{
    // The code is formatted in a copy, so the row keeps it as typed.
    char work[40];
    std::snprintf(work, sizeof work, "%s", code);
    return FormatCodeByStructure(work, PoNlJobSegments()) > 0;
}

bool same10(const char *a, const char *b) { return fieldtext::same_padded(a, b, 10); }

double round_to(double value) { return voskround(value, PoNlSplitScreen()->decimals); }

// The row after line for the next account of an expanded short code.
SplitLine *next_expansion_row(SplitLine **head, SplitLine *line)
{
    // A filled row below must not be overwritten, so a new one is put in at that place; an empty
    // row is used as it is, and at the end of the list a row is added.
    if (!line->next) return PoNlAddSplitLine(head);
    if (!blank(line->next->code)) return PoNlInsertSplitLine(head, line->next);
    return line->next;
}

}  // namespace

extern "C" {

int PoNlValidateProject(const char *project, const char *exprev, char *code_out,
                        const char *project_context, int flag)
{
    char project_period[8], po_period[8];
    std::snprintf(project_period, sizeof project_period, "%.4s", GetSysKey("PRPERIOD", "01"));
    // The purchase period is put together from year and period, so 24 and 07 give 2407, the same
    // four-character form as the project period. The later of the two is the one the project is
    // validated for.
    std::snprintf(po_period, sizeof po_period, "%.2s", GetSysKey("POYEAR", "01"));
    std::snprintf(po_period + std::strlen(po_period), sizeof po_period - std::strlen(po_period), "%.2s",
                  GetSysKey("POPERIOD", "01"));
    char period[8];
    std::snprintf(period, sizeof period, "%.4s", purchase_up::PrLaterPeriod(project_period, po_period));
    // The validation can put up messages that take a key, so the last key is saved and put back
    // for the caller.
    const int last_key = *Getgotkey();
    // The row check always pops its findings up; flag chooses whether they are also logged.
    const int answer = purchase_up::PrValidateProjectExpense(project, exprev, code_out, flag, -1, period, project_context);
    *Getgotkey() = last_key;
    return answer;
}

int PoNlIsShortCode(const char *code)
{
    const NlValCtx *ctx = PoNlValContext();
    if (!PoNlInUse() || ctx->h_nlcode < 0 || blank(code)) return 0;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%.29s", code);
    NlcodeRec row;
    // This read just positions the table at the bare code, and its result is ignored. The row that
    // follows belongs to the code if its short_code agrees.
    dbi_read(ctx->h_nlcode, DBI_READ_D, key, 1, 0, nullptr, 0);
    if (dbi_read(ctx->h_nlcode, DBI_READ_N, key, 1, 0, &row, sizeof row) < 0) return 0;
    return same10(row.short_code, code) ? 1 : 0;
}

// Shares one row's amount out over the accounts of a short code. The first account overwrites the
// row itself and each further one goes into the row below the last, so the short code is no longer
// in that row afterwards.
int PoNlExplodeShortCode(SplitLine **page_start_io, SplitLine *line, SplitLine **head_io,
                         const char *code, int row)
{
    (void)page_start_io;
    (void)row;
    const NlValCtx *ctx = PoNlValContext();
    char short_code[11];
    std::snprintf(short_code, sizeof short_code, "%.10s", code);
    // Taken before the loop, because the first account's share overwrites line->amount.
    const double whole = line->amount;
    double remaining = whole;
    SplitLine *current = nullptr;
    char key[DBI_KEY_SIZE + 1];
    nlcodeslots::CodeRowsKey(key, short_code);
    dbi_read(ctx->h_nlcode, DBI_READ_D, key, 1, 0, nullptr, 0);
    NlcodeRec sc;
    while (dbi_read(ctx->h_nlcode, DBI_READ_N, key, 1, 0, &sc, sizeof sc) >= 0 && same10(sc.short_code, short_code)) {
        for (int i = 0; i < nlcodeslots::kSlots; ++i) {
            const char *account = sc.*nlcodeslots::kAccounts[i];
            // The first blank account ends this record's slots; the outer loop then goes on with
            // the next record of the same short code.
            if (blank(account, sizeof sc.account_0)) break;
            const double percent = nlcodeslots::SlotPercent(sc, i);
            current = current ? next_expansion_row(head_io, current) : line;
            std::snprintf(current->code, sizeof current->code, "%.16s", account);
            current->amount = round_to(whole * percent / 100);
            remaining -= current->amount;
        }
    }
    // The rounding's remainder goes to the last account, so that the rows
    // still add up to what was typed.
    if (current) current->amount = round_to(current->amount + remaining);
    return 1;
}

// The tests run from the job to the expense code and stop at the first fault, whose message is
// shown before its column is returned. A table that is not open is reported like a missing code.
int PoNlCheckJobCodes(const char *job, const char *expense)
{
    JcmastRec job_row;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", job);
    const int jobs = PoNlJobTable(0), expenses = PoNlJobTable(1);
    if (jobs < 0 || dbi_read(jobs, DBI_READ_D, key, 1, 0, &job_row, sizeof job_row) < 0) {
        fpopmsg("job_code_missing", job);
        return COL_JOB;
    }
    if (!blank(job_row.completed)) {
        fpopmsg("job_code_complete", job);
        return COL_JOB;
    }
    if (heading_code(expense)) {
        fpopmsg("not_detail_exp", expense);
        return COL_EXPENSE;
    }
    JcexpsRec expense_row;
    std::snprintf(key, sizeof key, "%s", expense);
    if (expenses < 0 || dbi_read(expenses, DBI_READ_D, key, 1, 0, &expense_row, sizeof expense_row) < 0) {
        fpopmsg("exp_code_missing", expense);
        return COL_EXPENSE;
    }
    if (expense_row.kind[0] != 'E') {
        fpopmsg("not_exp_type", expense);
        return COL_EXPENSE;
    }
    return 0;
}

// Checks the rows on display and returns the field at fault, or 0. It also changes them on the
// way: a project brings in its posting code, and a short code is spread over several rows.
int PoNlCheckPage(SplitLine **page_start_io, SplitLine **head, const char *analysis,
                  const char *fill_text, const char *project_context, const char *source_type,
                  double line_value)
{
    if (!analysis && !fill_text) return 0;
    PoNlSplitState *st = PoNlSplitScreen();
    NlValCtx *ctx = PoNlValContext();
    SplitLine *page_start = *page_start_io;
    SplitLine *page_end = page_start;
    // page_end becomes the first row beyond the page, or null if the list ends sooner.
    for (int i = 0; i < st->rows && page_end; ++i) page_end = page_end->next;
    const bool one_project_row =
        (IsBmProjectPosting() || IsPrDa0558InUse()) && !(source_type && std::strcmp(source_type, "P") == 0);
    bool empty_seen = false;
    bool project_seen = false;
    int row = 0;
    for (SplitLine *line = page_start; line && line != page_end; line = line->next, ++row) {
        // This comes before the test for an empty row, because a project row gets its posting code
        // here and the tests below read line->code.
        if (PoPrInUse() && (!blank(line->project) || !blank(line->exprev))) {
            if (int at = check_project_row(line, row, project_context, source_type)) return at;
        }
        if (!filled(line)) {
            if (line->amount != 0) return refuse(row, COL_AMOUNT, "no_gl_code");
            empty_seen = true;
            continue;
        }
        // Empty rows may only stand at the end of the page: once one has been seen, a filled row
        // below it is refused.
        if (empty_seen) return refuse(row, COL_CODE, "no_empty_lines");
        if (PoNlIsShortCode(line->code)) {
            if (IsPrDa1171InUse() && purchase_up::NlCodeHasProjects(line->code))
                return refuse(row, COL_CODE, "sc_is_for_pr", line->code);
            // The amount must be there before the spread, since it is what gets shared out. On a
            // line worth nothing a zero amount is accepted.
            if (line_value != 0 && line->amount == 0) return refuse(row, COL_AMOUNT, "must_enter_amount");
            char code[17];
            // The spread overwrites line->code with the first account, so it is given a copy of
            // the short code.
            std::snprintf(code, sizeof code, "%s", line->code);
            PoNlExplodeShortCode(page_start_io, line, head, code, row);
            st->page_changed = 1;
            // Accounts spread onto the following rows are checked as this page's rows.
            page_end = page_start;
            // Rows put in by the spread push others off the page, so its end is counted again; the
            // old end could now lie too far down.
            for (int i = 0; i < st->rows && page_end; ++i) page_end = page_end->next;
        } else {
            if (PoNlFillAndValidate(line->code, analysis, fill_text, line->project) != 0) {
                // This message is for when the context's popups are off; with them on, none is
                // added here.
                if (!ctx->popups) fpopmsg("invalid_acc_code", line->code);
                return field_of(row, COL_CODE);
            }
            if (line_value != 0 && line->amount == 0)
                return refuse(row, PoPrInUse() ? COL_EXPENSE : COL_AMOUNT, "must_enter_amount");
        }
        if (one_project_row) {
            // Under this rule a split with a project may have just its first row filled. A project
            // on the first row makes the next filled row fail, and a project further down fails at
            // its own row; rows without projects may go on.
            if (!blank(line->project)) project_seen = true;
            if (project_seen && line != *head) return refuse(row, COL_CODE, "only_one_gl");
        }
        // Done after the spread, so that an account brought in by a short code is also compared
        // with the rest of the split.
        if (int at = check_duplicates(line, *head, page_end, row)) return at;
        if (int at = check_job_row(line, row)) return at;
    }
    return 0;
}

// Walks the split from its head and returns the row at fault, or null if it passes. A fault in the
// total has no row of its own and is answered with the first one.
SplitLine *PoNlCheckSplit(SplitLine *head, double line_value, int calc_type,
                          const char *project_context, int show)
{
    NlValCtx *ctx = PoNlValContext();
    const int popups = ctx->popups;
    // The context is shared with other checks, so the loop is left by break or by its flags and
    // not by a return: both settings are put back right after it.
    ctx->direct_post_check = 1;
    if (!show && ctx->popups) ctx->popups = 0;
    double total = 0;
    SplitLine *failed = nullptr;
    bool passed = false;
    for (SplitLine *line = head; line && !failed && !passed; line = line->next) {
        total += line->amount;
        if (!blank(line->code) && PoNlInUse()) {
            NlmastRec row;
            const int reason = NlValidateCode(line->code, &row, ctx, line->project);
            // NLVAL_MISSING is not yet a fault, as the code may be a short code, which is looked
            // at next.
            if (reason != 0 && reason != NLVAL_MISSING) {
                if (!ctx->popups && show) fpopmsg("account_missing", line->code);
                failed = line;
                break;
            }
        }
        // A short code ends the walk either way. Under IsDa0361WithDa0370() the split passes on
        // the spot, without the later rows or the total being looked at; otherwise the row fails.
        if (PoNlIsShortCode(line->code)) {
            if (IsPrDa1171InUse() && purchase_up::NlCodeHasProjects(line->code)) {
                if (show) fpopmsg("sc_is_for_pr", line->code);
                failed = line;
            } else if (IsDa0361WithDa0370()) {
                passed = true;
            } else {
                failed = line;
            }
            break;
        }
        // A blank VAT code is filled in here, so this check can change the rows it walks.
        if (IsDa0940Installed() && blank(line->vat_code)) PoNlLineVatCode("", line->vat_code, line->vat_inc);
        if (!blank(line->project) || !blank(line->exprev)) {
            char mapped[40] = "";
            // Just the verdict is used: the mapped code is dropped and line->code stays as it is.
            if (PoNlValidateProject(line->project, line->exprev, mapped, project_context, 0) < 1) failed = line;
        }
    }
    ctx->direct_post_check = 0;
    ctx->popups = popups;
    if (failed) return failed;
    if (passed) return nullptr;
    const int decimals = PoNlSplitScreen()->decimals;
    // Adding amounts in floating point leaves small residues, so the total is rounded before it is
    // compared. At two decimals, 33.33, 33.33 and 33.34 then make exactly 100.
    total = voskround(total, decimals);
    if (calc_type == SPLIT_BY_PERCENT) {
        if (total != 100) {
            if (show) fpopmsg("not_100_%");
            return head;
        }
        return nullptr;
    }
    if (voskround(total - line_value, decimals) != 0 && show) {
        char total_text[64], value_text[64];
        std::snprintf(total_text, sizeof total_text, "%-20.*f", decimals, total);
        std::snprintf(value_text, sizeof value_text, "%-20.*f", decimals, line_value);
        fpopmsg("values_not_equal", total_text, value_text);
        return head;
    }
    return nullptr;
}

// A line whose code field holds the many text is judged by its stored split, another by its
// project and expense/revenue code. The answer is -1 for passed and 0 for failed. code_io must
// have room for 17 bytes, as a mapped code may be written to it.
int PoNlCheckLineCodes(char *code_io, const char *project, const char *exprev,
                       const char *line_key, const char *analysis, const char *fill_text,
                       double line_value, int decimals, char type, const char *category,
                       const char *project_context)
{
    char many[17];
    std::snprintf(many, sizeof many, "%.16s", fmsg("many", 0));
    if (std::strncmp(code_io, many, 16) == 0) {
        PoNlSplitState *st = PoNlSplitScreen();
        const int saved_decimals = st->decimals;
        // PoNlCheckSplit rounds by the decimals in the shared screen state, so the line's own are
        // put there for the check and the old value is restored afterwards.
        st->decimals = decimals;
        line_value = voskround(line_value, decimals);
        char id[24];
        // A split is loaded by the type letter followed by the line key, padded to 23 characters
        // in all.
        std::snprintf(id, sizeof id, "%c%-22.22s", type, line_key);
        SplitLine *split = PoNlLoadSplit(id, category, analysis, fill_text, line_value);
        const bool ok = PoNlCheckSplit(split, line_value, SPLIT_BY_VALUE, project_context, 0) == nullptr;
        // The list is freed here on both outcomes. The result was reduced to a yes or no first,
        // because a failing row is part of that list.
        PoNlFreeSplit(&split);
        st->decimals = saved_decimals;
        return ok ? -1 : 0;
    }
    if (!blank(project) || !blank(exprev)) {
        char mapped[40] = "";
        if (PoNlValidateProject(project, exprev, mapped, project_context, -1) < 1) return 0;
        // The mapped code replaces the typed one even after a warning; a blank code is filled in
        // without one.
        if (!same_text(mapped, code_io)) {
            if (!blank(code_io) && !IsDa1197Installed())
                fpopmsg("warn_diff_code", code_io, mapped);
            std::snprintf(code_io, 17, "%.16s", mapped);
        }
    }
    return -1;
}

}  // extern "C"

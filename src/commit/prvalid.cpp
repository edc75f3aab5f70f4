// A project and expense pair checked for a posting, and the nominal posting
// code the project's integration groups map the pair to. Every finding goes
// through the project reporter; nothing here writes to a table.
#include "prvalid.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "general.h"
#include "keyformats.h"
#include "korel.h"
#include "numbered.h"
#include "nlrecs.h"
#include "ponl.h"
#include "ponlcom.h"
#include "predicates.h"
#include "prrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;
using fieldtext::trimmed;

constexpr int kSlot = 3;          // reads on the side of the caller's slots
constexpr size_t kRoom = 2048;    // a row with every extension group selected
constexpr int kGroups = 5;
constexpr int kMappings = 9;
const char *const nul = nullptr;

// A row by the one-part first key of the table (width: the key's length in
// the dictionary), base columns only copied out.
template <typename Row>
bool read_by_code(int table, const char *code, int width, Row &row)
{
    // Larger than the row type because the extension columns follow the base ones in the same
    // read. Any Row used here must fit within kRoom.
    std::vector<char> buffer(kRoom, '\0');
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, code, width);
    SelectExtensions(table, -1);
    const bool found = FileRead(table, kSlot, 'D', 1, key, 0, buffer.data(), 0) != 0;
    // The copy is made whether or not the read succeeded, so callers must go by the return value
    // before they use the row.
    std::memcpy(&row, buffer.data(), sizeof row);
    return found;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// Printed width of a structure text: digits summed, each '-' one, up to the
// first blank.
int structure_width(const char *structure)
{
    // "4-3-2" gives 4 + 1 + 3 + 1 + 2 = 11. Other characters add nothing, and a null text gives 0.
    int width = 0;
    for (const char *p = structure ? structure : ""; *p && *p != ' '; ++p)
        width += *p == '-' ? 1 : (*p >= '0' && *p <= '9' ? *p - '0' : 0);
    return width;
}

// The start date of a "YYPP" period as a day number; -1 when the calendar
// does not hold it.
int period_start_day(const char *period)
{
    char date[12] = "";
    if (!PrPeriodStartDate(period, date)) return -1;
    return valdat(date);
}

// period_a starts before period_b. Periods the calendar lacks are compared
// by their "YYPP" texts, which order the same way within a century.
bool starts_before(const std::string &period_a, const std::string &period_b)
{
    // Days are compared when the calendar holds both periods. If one is unknown, both fall back to
    // their texts, since a day number cannot be set against a text.
    const int a = period_start_day(period_a.c_str()), b = period_start_day(period_b.c_str());
    if (a >= 0 && b >= 0) return a < b;
    return period_a < period_b;
}

// 0 when the row just read was found and the user may see it; else the
// finding's code, the access check asked right after the read.
int refused_row(bool found, int code, const char *missing, const char *value)
{
    if (!found) return PrValidationError(code, missing, value, nul);
    // A result of 0 from the access check means refusal. The finding then carries the same code as
    // a missing row and differs in its message.
    if (SecAccessCode(0, 0) != 0) return 0;
    return PrValidationError(code, "access_error", ch_getuser(), Get_ugroup(), value, nul);
}

int project_step(const PrMappingAttributes *a, PrpjRec &project)
{
    const bool found = read_by_code(TABLE_PRPJ_339, a->project, PRPJ_M_KEY1_LEN, project);
    if (const int refused = refused_row(found, -1, "invalid_project", a->project)) return refused;
    // 'P' and 'O' in either case let the posting go on. Other values give -7, with a message of
    // its own for 'S'. expense_step later treats 'P' more strictly than 'O'.
    const char status = upper(project.post_status[0]);
    if (status == 'P' || status == 'O') return 0;
    return PrValidationError(-7, status == 'S' ? "proj_suspended" : "no_posting", a->project, nul);
}

// Checks the posting period against the expense's own range first, then against the period in the
// system key PRPERIOD. Both ends of the range belong to it: with "2401-2412", period "2412" passes
// and "2501" gives -9.
int expense_periods(const PrerRec &expense, const char *period)
{
    const std::string posting = printed("%.4s", period ? period : "");
    const std::string first = trimmed(expense.active_periods, 4);
    // The last period starts at position 5, after four characters and a separator. The length test
    // keeps the pointer inside the text. An empty end leaves the range open on that side.
    const std::string last = std::strlen(expense.active_periods) > 5 ? trimmed(expense.active_periods + 5, 4) : "";
    if ((!first.empty() && starts_before(posting, first)) || (!last.empty() && starts_before(last, posting)))
        return PrValidationError(-9, "per_inactive", posting.c_str(), first.c_str(), last.c_str(), nul);
    const std::string pr_period = trimmed(GetSysKey("PRPERIOD", "00"), 4);
    // Without a PRPERIOD value the period cannot be judged, so the check fails instead of passing
    // the posting.
    if (pr_period.empty()) return PrValidationError(-10, "invalid_syskey", "PRPERIOD", nul);
    if (starts_before(posting, pr_period))
        return PrValidationError(-11, "bad_period", posting.c_str(), pr_period.c_str(), nul);
    return 0;
}

int expense_step(const PrMappingAttributes *a, const PrpjRec &project, char kind, const char *mode,
                 const char *period)
{
    PrerRec expense;
    const bool found = read_by_code(TABLE_PRER, a->expense, PRER_M_KEY1_LEN, expense);
    if (const int refused = refused_row(found, -2, "invalid_expense", a->expense)) return refused;
    // A detail expense is told by a hyphen in its code. The search stops at the end of the text or
    // after 20 characters, whichever comes first.
    if (!std::memchr(expense.prerkey_string, '-', strnlen(expense.prerkey_string, 20)))
        return PrValidationError(-8, "exp_not_detail", a->expense, nul);
    // Under status 'P' the pair must have its own record, kept under digit 2 for an expense marked
    // 'E' and 4 otherwise. Under status 'O' this is not asked.
    if (upper(project.post_status[0]) == 'P' &&
        !PrvtRecordExists(&project, &expense, expense.exp_rev_ind[0] == 'E' ? 2 : 4))
        return PrValidationError(-12, "proj_exp_bad", a->expense, a->project, nul);
    const std::string how = trimmed(mode ? mode : "");
    // The kind is compared for the modes WARN and PREVENT and ignored for others, which is how the
    // callers passing an empty mode leave it out.
    if ((how == "WARN" || how == "PREVENT") && kind != expense.exp_rev_ind[0]) {
        if (how == "PREVENT")
            return PrValidationError(-2, kind == 'R' ? "invalid_revenue" : "invalid_expense", a->expense, nul);
        // A warning goes straight to a pop-up, whatever reporter is set, and the check carries on
        // with the periods.
        fpopmsg(kind == 'R' ? "warn_invalid_revenue" : "warn_invalid_expense", a->expense, nul);
    }
    return expense_periods(expense, period);
}

// The posting code a group maps the pair to; empty when it yields none.
std::string code_of_group(const PrigRec &group, const PrMappingAttributes *a)
{
    const char *mappings[kMappings] = {group.mapping_0, group.mapping_1, group.mapping_2,
                                       group.mapping_3, group.mapping_4, group.mapping_5,
                                       group.mapping_6, group.mapping_7, group.mapping_8};
    char structure[10];
    NlCodeStructureString(&group, structure);
    // Without a structure the first mapping is not a mask but the posting code itself, the same
    // for each pair.
    if (blank(structure)) {
        const std::string code = printed("%-16.16s", mappings[0]);
        return blank(code.c_str()) ? "" : code;
    }
    char code[17];
    std::memset(code, ' ', 16);
    code[16] = '\0';
    // Entry numbers match the digits in the structure. With "21 2" entry 1 is built from attribute
    // 2, the project, and entry 2 from attributes 1 and 4, the project type and the status. The
    // first blank mapping ends the entries.
    for (int entry = 1; entry <= kMappings && !blank(mappings[entry - 1]); ++entry) {
        std::vector<int> positions;
        for (int p = 1; p <= kMappings; ++p)
            if (structure[p - 1] == '0' + entry) positions.push_back(p);
        char first[64] = "", second[64] = "";
        // At most two attributes make up the key; further positions with the same digit are not
        // used. Position 0 appends nothing, so a missing attribute leaves its text empty.
        PrMappingAttribute(positions.size() > 0 ? positions[0] : 0, a, first);
        PrMappingAttribute(positions.size() > 1 ? positions[1] : 0, a, second);
        // Four characters of group, one digit of entry and two attributes of twenty, 45 in all.
        // The widths are fixed, so a short attribute does not shift the one after it.
        const std::string key = printed("%-4.4s%d%-20.20s%-20.20s", group.prigkey_string, entry,
                                        trimmed(first).c_str(), trimmed(second).c_str());
        PridRec detail;
        // One entry without a detail row makes the whole group yield nothing, even if earlier
        // entries have already filled part of the code.
        if (!read_by_code(TABLE_PRID, key.c_str(), PRID_M_KEY1_LEN, detail)) return "";
        // The same buffer goes through each entry, which adds its own places to those filled
        // before.
        NlFormatCode(code, detail.segment, mappings[entry - 1]);
    }
    return blank(code) ? "" : std::string(code);
}

// Returns the group index plus one for a usable account, a negative code for a finding and 0 where
// a missing account is to be skipped. A set try_next tells posting_map to go on to the next group;
// otherwise the search ends with this result.
int mapped_code_check(const char *posting_code, const char *missing_mode, const char *indicator, int group_index,
                      int *try_next)
{
    *try_next = 0;
    const std::string mode = trimmed(missing_mode ? missing_mode : "");
    const std::string code = printed("%-16.16s", posting_code ? posting_code : "");
    NlmastRec account;
    if (read_by_code(TABLE_NLMAST, code.c_str(), NLMAST_M_KEY1_LEN, account)) {
        if (IsDaSwitchOn("DA0567", 0)) {
            NlmastX x;
            // Zeroed so that an extension row that is not found does not look like post type 'D'.
            std::memset(&x, 0, sizeof x);
            char key[FILE_KEY_LEN + 1];
            std::snprintf(key, sizeof key, "%s", code.c_str());
            FileReadX(TABLE_NLMAST, kSlot, -1, 'D', 1, key, 0, &account, &x, 1, 0, sizeof x);
            if (x.post_type[0] == 'D') {
                *try_next = mode == "SKIP" || mode == "WARNSKIP";
                // The finding is negative, yet try_next may be set along with it: posting_map then
                // goes on, and a later group can replace this result.
                return PrValidationError(-14, mode == "WARNSKIP" ? "map_gl_inv_skip" : "map_gl_inv", code.c_str(),
                                         nul);
            }
        }
        // A blank indicator turns the comparison off. A mismatch here or a suspended account below
        // ends the search even in the skip modes, because try_next stays 0.
        if (!blank(indicator) && indicator[0] != account.flag_1[0])
            return PrValidationError(-4, "bad_ind", code.c_str(), nul);
        if (account.suspended[0] == 'Y') return PrValidationError(-13, "code_suspended", code.c_str(), nul);
        return group_index + 1;
    }
    if (mode == "SKIP") {
        *try_next = 1;
        return 0;
    }
    if (mode == "WARNSKIP") {
        // Reported as a warning only: the code -4000 is dropped and 0 returned, so the posting is
        // not refused for this group.
        PrValidationError(-4000, "warn_inv_nlcode", code.c_str(), nul);
        *try_next = 1;
        return 0;
    }
    if (mode == "ERROR") return PrValidationError(-5, "invalid_nlcode", code.c_str(), nul);
    // A mode outside the three known ones is reported as a bad system key, since posting_map takes
    // the mode from PRPOSTMISS.
    return PrValidationError(-6, "invalid_syskey", "PRPOSTMISS", nul);
}

// Tries the project's integration groups in order until one gives a result that ends the search.
// The return is 1 to 5 for the group that supplied the code, negative for a finding, or 0 when no
// group mapped the pair.
int posting_map(const PrpjRec &project, const PrMappingAttributes *a, char *posting_code_out)
{
    int result = 0;
    bool any_group = false;
    const std::string missing_mode = trimmed(GetSysKey("PRPOSTMISS", "00"));
    const char indicator[2] = {project.pl_balance[0], '\0'};
    for (int g = 0; g < kGroups; ++g) {
        // The group codes are packed four characters each without separators, so group 2 starts at
        // character 8. Blank places may lie between used ones and are passed over.
        const std::string code = printed("%-4.4s", project.integration_code + g * 4);
        if (blank(code.c_str())) continue;
        any_group = true;
        PrigRec group;
        // A group code that is not on file ends the mapping at once, whatever PRPOSTMISS says.
        if (!read_by_code(TABLE_PRIG, code.c_str(), PRIG_M_KEY1_LEN, group))
            return PrValidationError(-3, "invalid_intg_code", code.c_str(), nul);
        const std::string posting = code_of_group(group, a);
        if (posting.empty()) continue;
        int try_next = 0;
        result = mapped_code_check(posting.c_str(), missing_mode.c_str(), indicator, g, &try_next);
        if (result > 0) {
            // The caller's buffer needs 17 bytes: the code is padded to 16 and then terminated. It
            // is written just for an accepted code and keeps its content otherwise.
            std::snprintf(posting_code_out, 17, "%-16.16s", posting.c_str());
            // The number of the group serves as the level, so a code found in a later group can
            // raise a warning. That warning does not change the result.
            if (!blank(project.warn_on_code)) PrCheckWarnLevel(result, project.warn_on_code);
        }
        if (!try_next) break;
    }
    // A finding from a skipped group is still returned here if no later group replaced it.
    if (result != 0) return result;
    // The message tells a project without integration groups from one whose groups all led
    // nowhere. The caller still gets 0 and not -4000.
    PrValidationError(-4000, any_group ? "none_map_up!" : "all_blank!", nul);
    return 0;
}

// The whole chain under the validation's own context.
int validate(const PrMappingAttributes *a, char *posting_code_out, const char *period, char kind, const char *mode)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pr", "pr_valid_set_up", 0);
    PrpjRec project;
    // Each step runs only if the one before returned 0, so the first finding is the one returned.
    // The single exit below puts the caller's context back in either case.
    int result = project_step(a, project);
    if (result == 0) result = expense_step(a, project, kind, mode, period);
    if (result == 0) result = posting_map(project, a, posting_code_out);
    restapp(app);
    return result;
}

// The ten lines of a short-code row with the project columns of its
// extension row.
struct ShortCodeLine {
    std::string account, project, expense;
};

std::vector<ShortCodeLine> lines_of(const NlcodeRec &row)
{
    NlcodeprRec pr;
    // Zeroed so that a short-code row without an extension row gives lines with empty projects,
    // which are then treated as plain accounts.
    std::memset(&pr, 0, sizeof pr);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.10s%.4s", row.short_code, row.seq_no);
    FileReadRow(TABLE_NLCODEPR, kSlot, 'D', 1, key, 0, pr);
    std::vector<ShortCodeLine> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back({trimmed(numbered::text(row, &NlcodeRec::account_0, i), 17),
                         trimmed(numbered::text(pr, &NlcodeprRec::project_0, i), 20),
                         trimmed(numbered::text(pr, &NlcodeprRec::expense_0, i), 20)});
    return lines;
}

struct ShortCodeCheck {
    const char *posting_code, *date, *vat, *company;
    std::string period;
    int log, popup, mode;
    // The posting code last arrived at. It carries over from line to line, so a line that sets
    // none is checked with the earlier one.
    std::string work;

    // One line's checks on the running result.
    int line(const ShortCodeLine &l, int result)
    {
        // A project takes precedence over an account on the same line. Outside mode 2 a VAT
        // indicator of "V" rejects such a line without validating the pair.
        if (!l.project.empty()) {
            if (mode != 2 && trimmed(vat ? vat : "") == "V") {
                if (popup) fpopmsg("pro_exp_vat", nul);
                result = 0;
            } else {
                char code[17] = "";
                // Starts from the code so far, so that work keeps its value when the validation
                // writes no new one.
                std::snprintf(code, sizeof code, "%s", work.c_str());
                const int r = PrValidateProjectExpense(l.project.c_str(), l.expense.c_str(), code, log, popup,
                                                       period.c_str(), date);
                work = trimmed(code);
                // The validation's group number or finding is reduced to 1 or 0. In mode 2 the
                // outcome is left out and just the code is used.
                if (mode != 2) result = r >= 1 ? 1 : 0;
            }
        } else if (!l.account.empty()) {
            work = l.account;
        }
        // The first character of an account is compared with that of the company. A blank company
        // turns the check off, and so does mode 2.
        if (mode != 2 && result != 0 && !blank(company) && !work.empty() && !l.account.empty() &&
            l.account[0] != ' ' && l.account[0] != company[0]) {
            if (popup) fpopmsg("invalid_comp_code", nul);
            result = 0;
        }
        if ((mode == 1 || mode == 2) && result != 0 && IsDa1159Installed() &&
            trimmed(GetSysKey("PLGRPCTRL", "00")) == "FULL") {
            // The non-zero result is replaced by 1, or by 0 for a group account, which ends the
            // whole check in NlValidateShortCodeProjects.
            result = NlIsGroupAccount(work.c_str()) == 0 ? 1 : 0;
            if (result == 0 && popup) fpopmsg("short_code_group", posting_code, nul);
        }
        return result;
    }
};

}  // namespace

extern "C" {

void PrDescribeProjectExpense(const char *project, const char *expense, PrMappingAttributes *out, const char *date)
{
    // Cleared first, so that a project or expense that is not on file leaves its attributes empty.
    // No finding is reported here; the validation steps do that.
    std::memset(out, 0, sizeof *out);
    fieldtext::pad(out->project, project);
    fieldtext::pad(out->expense, expense);
    PrpjRec p;
    if (read_by_code(TABLE_PRPJ_339, out->project, PRPJ_M_KEY1_LEN, p)) {
        fieldtext::pad(out->project_type, p.prpjkey4_string);
        fieldtext::pad(out->attribute3, p.integration_anal);
        fieldtext::pad(out->attribute5, p.cost_centre);
        char status[11];
        std::snprintf(status, sizeof status, "%.10s", p.project_status);
        // With a date given, and unless PRCURRSTAT says yes, the status comes from the history.
        // The current one is cleared first, so a date before the first entry gives an empty status
        // instead of today's.
        if (date && !blank(date) && IsSysKeyYes("PRCURRSTAT", "01") == 0) {
            status[0] = '\0';
            PrStatusAtDate(out->project, date, status);
        }
        fieldtext::pad(out->status, status);
    }
    PrerRec e;
    if (read_by_code(TABLE_PRER, out->expense, PRER_M_KEY1_LEN, e)) {
        fieldtext::pad(out->expense_group, e.prerkey2_string);
        PrExpenseParentKey(out->expense, out->expense_head);
        fieldtext::pad(out->integration, e.int_analysis);
    }
}

int PrValidateProjectExpenseMode(const char *project, const char *expense, char *posting_code_out, int log,
                                 int popup, const char *period, const char *date, char kind, const char *mode)
{
    // Set before anything is checked, because the findings below go through the reporter in force
    // at that moment. The setting stays after the return.
    PrSetValidationReporter(log, popup);
    PrMappingAttributes a;
    PrDescribeProjectExpense(project, expense, &a, date);
    return validate(&a, posting_code_out, period, kind, mode);
}

int PrValidateProjectExpense(const char *project, const char *expense, char *posting_code_out, int log, int popup,
                             const char *period, const char *date)
{
    // The zero kind and empty mode leave out the comparison of the expense's kind.
    return PrValidateProjectExpenseMode(project, expense, posting_code_out, log, popup, period, date, '\0', "");
}

// For a caller that has the attributes already: nothing is described again, so the status is used
// as it was passed in.
int PrValidateProject(const PrMappingAttributes *attributes, char *posting_code_out, int log, int popup,
                      const char *period)
{
    PrSetValidationReporter(log, popup);
    return validate(attributes, posting_code_out, period, '\0', "");
}

// Runs the mapping alone, without the project, expense and period checks, and without switching
// the application context as validate does.
int PrValidatePostingMap(const PrpjRec *project, const PrMappingAttributes *attributes, char *posting_code_out,
                         int log, int popup)
{
    PrSetValidationReporter(log, popup);
    return posting_map(*project, attributes, posting_code_out);
}

int PrValidateMappedCode(const char *posting_code, const char *missing_mode, const char *indicator,
                         int group_index, int *try_next, int log, int popup)
{
    PrSetValidationReporter(log, popup);
    return mapped_code_check(posting_code, missing_mode, indicator, group_index, try_next);
}

// The key is made of the project, the kind digit and the expense, in that order; key must have
// room for a full file key.
void PrvtKeyOf(char *key, const char *project, int kind_digit, const char *expense)
{
    PrvtKeyParts parts{};
    fieldtext::copy(parts.part1, project);
    std::snprintf(parts.part2, sizeof parts.part2, "%d", kind_digit);
    fieldtext::copy(parts.part3, expense);
    PrvtKeyBuild(key, &parts);
}

int PrvtRecordExists(const PrpjRec *project, const PrerRec *expense, int kind_digit)
{
    char key[FILE_KEY_LEN + 1];
    PrvtKeyOf(key, project->prpjkey_string, kind_digit, expense->prerkey_string);
    // Looks for the key without reading the row, as its existence is what counts.
    return FileFindKey(TABLE_PRVT, kSlot, 'D', 1, key) ? 1 : 0;
}

// Appends to text, so the caller must pass a terminated string with room left. A number outside 1
// to 9 leaves it unchanged. The order of the fields is what the structure positions of an
// integration group refer to, so moving one would change the mapping.
void PrMappingAttribute(int number, const PrMappingAttributes *a, char *text)
{
    const char *fields[kMappings] = {a->project_type, a->project,       a->attribute3,
                                     a->status,       a->attribute5,    a->expense_group,
                                     a->expense_head, a->expense,       a->integration};
    if (number < 1 || number > kMappings) return;
    std::strcat(text, fields[number - 1]);
}

void PrStatusAtDate(const char *project, const char *date, char *status_io)
{
    const int wanted = valdat(date ? date : "");
    char key[FILE_KEY_LEN + 1];
    PrshRecKey1(key, project);
    // The reads get the same key buffer, so the project is compared with a copy taken before the
    // loop.
    const std::string code = key;
    int best = -1;
    PrshRec row;
    for (char mode = 'D'; FileReadRow(TABLE_PRSH, kSlot, mode, 1, key, 0, row); mode = 'N') {
        if (std::strncmp(row.prshkey_string, code.c_str(), 20) != 0) break;
        if (blank(row.marker)) continue;
        const int day = valdat(row.status_date);
        // Keeps the latest entry not after the wanted date: for day 100, entries on days 80, 95
        // and 120 leave the one of day 95. Between entries of the same day the one read last wins.
        if (day < 0 || day > wanted || day < best) continue;
        best = day;
        // Needs eleven bytes. When no entry qualifies, the caller's text stays as it was.
        std::snprintf(status_io, 11, "%.10s", row.status);
    }
}

// Runs the lines of a short code through one ShortCodeCheck and returns 0 at the first line that
// fails. The result stays -1 when no row is found or when no line's checks set it.
int NlValidateShortCodeProjects(const char *posting_code, const char *date, const char *period,
                                const char *year, const char *vat_indicator, int log, int popup,
                                const char *company, int mode)
{
    const std::string y = year ? year : "";
    // The period is built as "YYPP": year "2024" and period "03" give "2403". A year of up to two
    // characters is used whole.
    ShortCodeCheck check{posting_code, date, vat_indicator, company ? company : "",
                         (y.size() > 2 ? y.substr(2, 2) : y) + (period ? period : ""), log, popup, mode, ""};
    char key[FILE_KEY_LEN + 1];
    NlcodeRecKey1(key, posting_code, "");
    const std::string code = key;
    // Sets the position for the 'N' reads that follow. Its result is not needed, because the loop
    // itself compares the short code of each row.
    FileFindKey(TABLE_NLCODE, kSlot, 'D', 1, key);
    int result = -1;
    NlcodeRec row;
    while (FileReadRow(TABLE_NLCODE, kSlot, 'N', 1, key, 0, row) && std::strncmp(row.short_code, code.c_str(), 10) == 0) {
        for (const ShortCodeLine &l : lines_of(row)) {
            result = check.line(l, result);
            if (result == 0) return 0;
        }
    }
    return result;
}

// Puts one segment into the places its mask marks with X and leaves the others alone, which lets
// several segments share a code. At a width of 6, segment "120" with mask "  XXX" makes "--120-";
// segment "45" with mask "XX" then makes "45120-".
void NlFormatCode(char *code, const char *segment, const char *mask)
{
    const int width = structure_width(GetSysKey("NLCODESTR", "01"));
    const std::string part = fieldtext::trimmed(StripHyphens(segment ? segment : ""));
    if (blank(code)) {
        std::memset(code, ' ', 16);
        // The hyphens go over the blanks just written: they mark the places within the structure's
        // width, and the rest up to 16 stays blank.
        std::memset(code, '-', (size_t)std::min(width, 16));
        code[16] = '\0';
    }
    const size_t mask_length = std::strlen(mask ? mask : "");
    size_t used = 0;
    for (int p = 0; p < width && p < 16 && used < part.size() && (size_t)p < mask_length; ++p) {
        if (mask[p] == 'X') code[p] = part[used++];
        else if (mask[p] == part[used]) ++used;
    }
}

}  // extern "C"

// Resource-ledger helpers shared by the project and resource postings.
#include "rlpost.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "calendar.h"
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
#include "postrun.h"
#include "predicates.h"
#include "prrecs.h"
#include "rlrecs.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;
using fieldtext::trimmed;

// The transactions and summaries are read, written and unlocked through this one slot; the unit
// look-up uses slot 3 and leaves its position alone.
constexpr int kSlot = 2;
const postrun::RunNames kNames = {"rl", "resource_postings", "rl_sys_form", "rl_file_open_error",
                                  "rl_bad_line", "rl_field_too_wide", "rl_file_kept"};

void log_line(const char *text) { postrun::Line(kNames.form, text); }

// The last unit asked for and its decimals. The 2 is also the answer for a unit that is not on
// file.
struct UnitAnswer {
    std::string code;
    int decimals = 2;
    bool known = false;
};
UnitAnswer g_unit;
// The last sequence number taken; empty means that none is held and the next request must take
// one.
std::string g_sequence;
std::string g_period_in, g_period_out;   // the last period asked and its answer
bool g_period_known = false;

// Drops the remembered answers so that they are looked up afresh. The period texts may stay, since
// they are not used while g_period_known is false.
void forget_run_state()
{
    g_unit = UnitAnswer();
    g_sequence.clear();
    g_period_known = false;
}
// Exists for the call made while the program loads; its value is not read.
[[maybe_unused]] const int registered = RegisterRunState(forget_run_state);

// ---- the line's columns ----

using fixedline::Column;

#define RL_TEXT(field, width) {#field, offsetof(RlPostingLine, field), width, 'T', 0}
#define RL_AMOUNT(field, decimals) {#field, offsetof(RlPostingLine, field), 20, 'N', decimals}
#define RL_MARK(field) {#field, offsetof(RlPostingLine, field), 1, 'M', 0}

// One table describes the posting line for both writing and reading, so the order and widths here
// are the file's layout. A change affects files already written but not yet posted. The amounts
// take 20 characters each, with 6 decimals for quantity and rate and 5 for value.
const Column kColumns[] = {
    RL_TEXT(project, 20),       RL_TEXT(expense_code, 20),  RL_TEXT(rl_period, 5),    RL_TEXT(project_period, 4),
    RL_TEXT(calendar, 10),      RL_TEXT(resource_type, 10), RL_TEXT(resource, 10),    RL_TEXT(unit, 10),
    RL_TEXT(reference_1, 10),   RL_TEXT(flag, 1),           RL_TEXT(reference_2, 16), RL_TEXT(account, 16),
    RL_TEXT(texts[0], 40),      RL_TEXT(texts[1], 40),      RL_TEXT(texts[2], 40),    RL_TEXT(texts[3], 40),
    RL_TEXT(texts[4], 40),      RL_TEXT(texts[5], 40),      RL_TEXT(texts[6], 40),    RL_TEXT(texts[7], 40),
    RL_TEXT(texts[8], 40),      RL_TEXT(texts[9], 40),      RL_TEXT(further_1, 10),   RL_TEXT(further_2, 16),
    RL_TEXT(further_3, 10),     RL_TEXT(group_ref, 11),     RL_TEXT(narrative, 10),
    {"day", offsetof(RlPostingLine, day), 6, 'I', 0},
    RL_AMOUNT(quantity, 6),     RL_AMOUNT(rate, 6),         RL_AMOUNT(value, 5),      RL_MARK(mark_1),
    RL_MARK(mark_2),
};
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

#undef RL_TEXT
#undef RL_AMOUNT
#undef RL_MARK

// ---- look-ups ----

// What a line is posted under besides its own fields.
struct LineParts {
    std::string expense_group;
    std::string resource_group;
    std::string description;
};

// Gathers the codes and the description that the line itself does not carry. A record that is
// missing is logged but does not stop the posting: its part stays empty and goes into the keys as
// blanks.
LineParts look_up(const RlPostingLine &line)
{
    LineParts parts;
    std::vector<char> record;
    const std::string code = trimmed(line.expense_code);
    // The expense type is the code up to its first '-': "TRAVEL-01" gives "TRAVEL". Without a '-',
    // find answers npos and the whole code is taken.
    const std::string type = code.substr(0, code.find('-'));
    if (!postrun::ReadByCode(TABLE_PRER, PRER_M_KEY1_LEN, type.c_str(), record)) {
        log_line(fmsg("exp_type_missing", type.c_str(), 0));
    } else {
        PrerRec expense;
        std::memcpy(&expense, record.data(), sizeof expense);
        parts.expense_group = trimmed(expense.prerkey2_string, sizeof expense.prerkey2_string - 1);
        // The group is read only to log its absence; the code found in the expense record is used
        // either way.
        if (!postrun::ReadByCode(TABLE_PREG, PREGKEY_LEN, parts.expense_group.c_str(), record))
            log_line(fmsg("grp_type_missing", parts.expense_group.c_str(), 0));
    }
    if (!postrun::ReadByCode(TABLE_RLRT, RLRT_M_KEY1_LEN, line.resource_type, record)) {
        log_line(fmsg("res_type_missing", trimmed(line.resource_type).c_str(), 0));
    } else {
        RlrtRec resource_type;
        std::memcpy(&resource_type, record.data(), sizeof resource_type);
        parts.resource_group = trimmed(resource_type.group_code, 10);
        if (!postrun::ReadByCode(TABLE_RLRG, RLRG_M_KEY1_LEN, parts.resource_group.c_str(), record))
            log_line(fmsg("res_grp_missing", parts.resource_group.c_str(), 0));
    }
    if (postrun::ReadByCode(TABLE_RLRS, RLRS_M_KEY1_LEN, line.resource, record)) {
        RlrsRec resource;
        std::memcpy(&resource, record.data(), sizeof resource);
        parts.description = trimmed(resource.description, 40);
    } else {
        log_line(fmsg("resource_missing", trimmed(line.resource).c_str(), 0));
    }
    return parts;
}

// ---- the transaction ----

// How many numbers are tried past used ones before the run gives up.
constexpr int kMaxNumbersTried = 1000;

// Builds the whole row from nothing, with the sequence number in both keys, so write_transaction
// must call it again for every number it tries.
void fill_transaction(RltaRec &t, const RlPostingLine &line, const LineParts &parts, const std::string &sequence)
{
    std::memset(&t, 0, sizeof t);
    RltaKey1Parts first{};
    fieldtext::copy(first.part1, line.project);
    fieldtext::copy(first.part2, parts.expense_group.c_str());
    fieldtext::copy(first.part3, line.expense_code);
    fieldtext::copy(first.part4, line.calendar);
    // The fifth part holds resource group, type, resource and unit side by side.
    const char *const resource[] = {parts.resource_group.c_str(), line.resource_type, line.resource, line.unit};
    constexpr size_t kCodeWidth = sizeof line.resource - 1;
    static_assert(sizeof first.part5 - 1 == 4 * kCodeWidth, "four resource codes");
    // Each code is padded to the full width at its own offset, so an empty group or unit leaves
    // blanks and does not shift its neighbours.
    for (size_t i = 0; i < 4; ++i) fieldtext::pad(first.part5 + i * kCodeWidth, resource[i], kCodeWidth);
    fieldtext::copy(first.part6, line.rl_period);
    fieldtext::copy(first.part7, sequence.c_str());
    RltaKey1Build(t.first_key, &first);
    RltaKey2Parts second{};
    fieldtext::copy(second.part1, line.group_ref);
    fieldtext::copy(second.part2, sequence.c_str());
    RltaKey2Build(t.second_key, &second);
    fieldtext::pad(t.line_narrative, line.narrative, 10);
    fieldtext::pad(t.reference_2, line.reference_2, 16);
    fieldtext::pad(t.account, line.account, 16);
    fieldtext::pad(t.description, parts.description.c_str(), 40);
    char(*texts[10])[41] = {&t.text_1, &t.text_2, &t.text_3, &t.text_4, &t.text_5,
                            &t.text_6, &t.text_7, &t.text_8, &t.text_9, &t.text_10};
    for (int i = 0; i < 10; ++i) fieldtext::pad(*texts[i], line.texts[i], 40);
    // A day of zero or less is no date and leaves the transaction date blank; the posting date is
    // the system date in either case.
    char date[9] = "";
    if (line.day > 0) datconv(date, line.day);
    fieldtext::pad(t.trans_date, date, 8);
    fieldtext::pad(t.post_date, Getsysdate(), 8);
    fieldtext::pad(t.project_period, line.project_period, 4);
    fieldtext::pad(t.further_1, line.further_1, 10);
    fieldtext::pad(t.further_2, line.further_2, 16);
    fieldtext::pad(t.further_3, line.further_3, 10);
    fieldtext::pad(t.flag, line.flag, 1);
    fieldtext::pad(t.reference_1, line.reference_1, 10);
    t.quantity = line.quantity;
    t.rate = line.rate;
    t.value = line.value;
}

// With the extension installed, the row goes in together with an extension row that carries the
// transaction date as its effective date; otherwise it is written alone. Either way the caller
// finds the reason for a failure in Geterrcode.
bool insert_transaction(const RltaRec &t)
{
    if (!IsDa0789Installed()) return FileWriteRow(TABLE_RLTA, kSlot, t) != 0;
    RltaX x;
    std::memset(&x, 0, sizeof x);
    std::snprintf(x.effective_date, sizeof x.effective_date, "%.9s", t.trans_date);
    SelectExtensions(TABLE_RLTA, -1);
    return FileWriteX(TABLE_RLTA, kSlot, -1, &t, &x, 0, sizeof t, sizeof x) != 0;
}

// A number that another run used already is passed over for the next; the
// search ends when the numbers come round to the first, after a bounded
// number of tries, or on any other failure.
bool write_transaction(const RlPostingLine &line, const LineParts &parts, bool &held)
{
    char number[11];
    if (!RlNextSeqNumber(1, number)) {
        // held tells a lock, which may clear, from other failures; post_all turns it into the
        // LOCKED status.
        held = *Geterrcode() == LOCKED;
        log_line(fmsg("rlseqnum_missing", 0));
        return false;
    }
    // The first number is kept as a value so that the comparison below ignores padding. If it is
    // 0, the loop is skipped and the run ends with the message that no number is left.
    const double first = std::round(std::atof(number));
    for (int tried = 0; first != 0 && tried < kMaxNumbersTried; ++tried) {
        RltaRec t;
        fill_transaction(t, line, parts, number);
        if (insert_transaction(t)) return true;
        // Copied at once, because the calls that follow could change the status. Only a duplicate
        // leads to another try: with 41 and 42 already used, the row is written under 43.
        const int status = *Geterrcode();
        if (status != DUPLICATE) {
            held = status == LOCKED;
            log_line(fmsg("rl_trans_err", t.first_key, 0));
            return false;
        }
        if (!RlNextSeqNumber(1, number)) {
            held = *Geterrcode() == LOCKED;
            log_line(fmsg("rlseqnum_missing", 0));
            return false;
        }
        if (std::round(std::atof(number)) == first) break;
    }
    log_line(fmsg("no_next_rlseqnum", 0));
    return false;
}

// ---- the summaries ----

enum Dimension { kNoDimension, kGroup, kGroupWide, kExpenseCode };

struct RlSummary {
    int table;
    Dimension dimension;
    bool by_rl_period;   // else by project period, without the calendar
};

// The tables come in pairs, one by resource-ledger period and one by project period, for each
// dimension. Every posted line updates all eight for each project in its chain.
const RlSummary kSummaries[] = {
    {TABLE_RLRP, kNoDimension, true}, {TABLE_RLPP, kNoDimension, false}, {TABLE_RLGR, kGroup, true},
    {TABLE_RLGP, kGroup, false},      {TABLE_RLTR, kGroupWide, true},    {TABLE_RLTP, kGroupWide, false},
    {TABLE_RLCR, kExpenseCode, true}, {TABLE_RLCS, kExpenseCode, false},
};

// Each key of a summary row, its parts in this order (P project, D the
// table's dimension, K calendar, G resource group, T type, R resource, U unit,
// p period); the tables without a dimension hold the first three.
const char *const kKeyOrders[] = {"PDKGTRUp", "PDKTRUp", "PDKRGUp", "DPKGTRUp", "DPKTRUp", "DPKRGUp"};

// Builds a row's keys in the order they are stored, each part padded to a fixed width so that the
// keys sort and compare by position. The first key is the one update_summary reads the row by.
std::vector<std::string> summary_keys(const RlSummary &s, const RlPostingLine &line, const LineParts &parts,
                                      const std::string &project)
{
    std::string dimension;
    if (s.dimension == kGroup) dimension = printed("%-10.10s", parts.expense_group.c_str());
    if (s.dimension == kGroupWide) dimension = printed("%-20.20s", parts.expense_group.c_str());
    if (s.dimension == kExpenseCode) dimension = printed("%-20.20s", line.expense_code);
    std::vector<std::string> keys;
    for (const char *order : kKeyOrders) {
        // Without a dimension, the orders that begin with D would only repeat the first three, so
        // such a table has three keys and the others have six.
        if (s.dimension == kNoDimension && order[0] == 'D') break;
        std::string key;
        for (const char *part = order; *part; ++part) {
            switch (*part) {
            case 'P': key += printed("%-20.20s", project.c_str()); break;
            case 'D': key += dimension; break;
            case 'K': if (s.by_rl_period) key += printed("%-10.10s", line.calendar); break;
            case 'G': key += printed("%-10.10s", parts.resource_group.c_str()); break;
            case 'T': key += printed("%-10.10s", line.resource_type); break;
            case 'R': key += printed("%-10.10s", line.resource); break;
            case 'U': key += printed("%-10.10s", line.unit); break;
            default:
                // A project period fills six characters although the line holds four, so two
                // blanks follow it. For TABLE_RLPP the first key is 20 + 4 x 10 + 6 = 66
                // characters long.
                key += s.by_rl_period ? printed("%-5.5s", line.rl_period) : printed("%-6.6s", line.project_period);
            }
        }
        keys.push_back(key);
    }
    return keys;
}

struct Amounts {
    double quantity, value;
    int quantity_decimals, value_decimals;
};

// Adds the amounts to one summary row, creating it when it is missing. The row is handled as
// bytes: the keys one after another, each with its terminating zero, then four doubles. This must
// agree with the layout of every table in kSummaries.
bool update_summary(const RlSummary &s, const std::vector<std::string> &keys, bool direct, const Amounts &a,
                    bool &held)
{
    // The largest case handled here is six keys with a 20-character dimension and a calendar: 536
    // bytes of keys and 32 of amounts.
    std::vector<char> row(1024, '\0');
    const LockWait wait = {s.table, keys[0].c_str(), LOCK_WAIT, nullptr, nullptr, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        // The read may be repeated while the row is locked, so the buffer is cleared on each try.
        // A missing row must start from zero amounts.
        std::fill(row.begin(), row.end(), '\0');
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", keys[0].c_str());
        FileRead(s.table, kSlot, 'D', 1, key, 1, row.data(), 0);
        return *Geterrcode();
    });
    if (status == LOCKED) held = true;
    if (status < 0 && status != MISSING) return false;
    size_t at = 0;
    for (const std::string &key : keys) {
        // Only a new row has its keys filled in, but the offset moves on either way, since the
        // amounts lie behind the keys. For TABLE_RLRP the keys take 76 + 66 + 66 bytes, so the
        // amounts start at 208.
        if (status == MISSING) std::snprintf(row.data() + at, key.size() + 1, "%s", key.c_str());
        at += key.size() + 1;
    }
    double amounts[4];
    // Copied out and back because the offset need not suit a double: for TABLE_RLPP it is 181.
    std::memcpy(amounts, row.data() + at, sizeof amounts);
    // The four amounts are direct quantity, rolled-up quantity, direct value and rolled-up value;
    // one call changes only one of each pair.
    double &quantity = amounts[direct ? 0 : 1];
    double &value = amounts[direct ? 2 : 3];
    // The new total is rounded, not just the amount added, so that binary remainders do not build
    // up over many postings.
    quantity = voskround(quantity + a.quantity, a.quantity_decimals);
    value = voskround(value + a.value, a.value_decimals);
    std::memcpy(row.data() + at, amounts, sizeof amounts);
    const bool ok = status == MISSING ? FileWrite(s.table, kSlot, row.data(), 0) != 0
                                      : FileRewrite(s.table, kSlot, row.data()) != 0;
    KeepStatus keep;
    // The row is unlocked whether or not the write succeeded; ok was settled beforehand.
    FileUnlock(s.table, kSlot);
    return ok;
}

// The line's project with the direct amounts, every project above it with
// the rolled-up ones; a chain that comes back on itself ends the walk.
bool update_summaries(const RlPostingLine &line, const LineParts &parts, const Amounts &a, bool &held)
{
    // With project C under B and B under A, C's rows get the direct amounts, and those of B and A
    // the rolled-up ones. A blank parent ends the walk.
    std::string project = trimmed(line.project);
    std::set<std::string> seen;
    bool direct = true;
    while (!project.empty() && seen.insert(project).second) {
        for (const RlSummary &s : kSummaries)
            if (!update_summary(s, summary_keys(s, line, parts, project), direct, a, held)) return false;
        std::vector<char> record;
        // The project is read after its own summaries were updated, to find its parent. One that
        // is not on file fails the posting.
        if (!postrun::ReadByCode(TABLE_PRPJ_339, PRPJ_M_KEY1_LEN, project.c_str(), record)) {
            log_line(fmsg("project_missing", project.c_str(), 0));
            return false;
        }
        PrpjRec row;
        std::memcpy(&row, record.data(), sizeof row);
        // The second key leads with the parent project.
        project = trimmed(row.prpjkey2_string, sizeof row.prpjkey_string - 1);
        direct = false;
    }
    return true;
}

// ---- one run ----

struct RlRun {
    std::vector<RlPostingLine> lines;
    int value_decimals = CurrDecimals(" ");
    std::string current_period = trimmed(GetSysKey("PRPERIOD", "11"));
    bool held = false;
};

// Posts the lines in file order, each as a transaction and then its summaries, and stops at the
// first failure. held is reset at the start so that a lock met in an earlier call does not colour
// this one.
bool post_all(RlRun &run)
{
    run.held = false;
    bool ok = true;
    bool last_in_current = false;
    for (const RlPostingLine &line : run.lines) {
        const LineParts parts = look_up(line);
        const Amounts a = {line.quantity, line.value, RlUnitDecimals(1, line.unit), run.value_decimals};
        if (!write_transaction(line, parts, run.held) || !update_summaries(line, parts, a, run.held)) {
            ok = false;
            break;
        }
        // Overwritten by each line, so the last one decides: the two system keys are set only when
        // that line lies in the current period.
        last_in_current = trimmed(line.project_period) == run.current_period;
    }
    if (ok && !run.lines.empty() && last_in_current)
        ok = WriteSysKeyValue("RLTRANPOST", "YES") && WriteSysKeyValue("RLGLRECON", "NO");
    // Later calls may have replaced the status since the lock was met, so it is set again for the
    // caller to see.
    if (!ok && run.held) Seterrcode(LOCKED);
    return ok;
}

}  // namespace

extern "C" {

void RlJournalLineKey(const char *journal, int page, int line, char *key)
{
    std::string text = fieldtext::printed("%-10.10s", journal ? journal : "");
    if (page > 0) text += fieldtext::printed("/%03d", page);
    text += fieldtext::printed("%04d", line);
    std::memcpy(key, text.c_str(), text.size() + 1);
}

// With reload 1, or with no number held, takes a new number; otherwise it repeats the last one.
// The buffer must hold 11 characters. Answers 1, or 0 with an empty text.
int RlNextSeqNumber(int reload, char *number)
{
    if (reload == 1 || g_sequence.empty()) {
        char next[11] = "";
        // A number that cannot be taken is an error, never a text in its place.
        if (!SysKeyIncrement("RLSEQNUM", next, 10)) {
            // Clearing the old number makes the next call try again, even without reload, and not
            // hand out a number that was already given.
            g_sequence.clear();
            number[0] = '\0';
            return 0;
        }
        g_sequence = next;
    }
    std::snprintf(number, 11, "%s", g_sequence.c_str());
    return 1;
}

// Remembers one unit only, including the 2 given for a unit not on file. A reload of 1 forces a
// fresh read, which post_all asks for on each line.
int RlUnitDecimals(int reload, const char *unit_code)
{
    const std::string code = fieldtext::printed("%-10.10s", unit_code ? unit_code : "");
    if (reload != 1 && g_unit.known && g_unit.code == code) return g_unit.decimals;
    RlunRec unit;
    std::memset(&unit, 0, sizeof unit);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code.c_str());
    g_unit.code = code;
    g_unit.known = true;
    g_unit.decimals = FileReadRow(TABLE_RLUN, 3, 'D', 1, key, 0, unit) ? unit.decimals : 2;
    return g_unit.decimals;
}

int RlWritePostingLine(FILE *file, const RlPostingLine *line)
{
    return postrun::WriteLine(kNames, file, kColumns, kColumnCount, line);
}

// Answers 0 for a good line and -1 for a bad one, unlike its neighbours. The line is cleared
// first, so nothing from an earlier read remains.
int RlReadPostingLine(const char *text, RlPostingLine *line, const char **name_out)
{
    std::memset(line, 0, sizeof *line);
    return fixedline::Read(kColumns, kColumnCount, text, line, name_out) ? -1 : 0;
}

// The two callbacks share one run: read fills its lines and post_all works through them.
// post_journal takes -1 as success and anything else as failure.
int RlPostResourceTransactions(const char *file_name)
{
    RlRun run;
    const auto read = [&] { return postrun::ReadLinesAs(kNames, file_name, kColumns, kColumnCount, run.lines); };
    return postrun::PostFileWhole(kNames, file_name, read, [&] { return post_all(run); }, [](bool) {});
}

// Answers the period asked for when it starts no earlier than the current one, and the current one
// when it is blank or earlier. If either start date cannot be found, the answer is empty. The
// buffer must hold 5 characters.
void RlPostingPeriod(const char *period, char *out)
{
    // Padding to four characters also guarantees that the substr calls below stay within the text.
    const std::string asked = printed("%-4.4s", period ? period : "");
    // The remembered answer also depends on the current period, so a change to that is not seen
    // for the same question until forget_run_state has run.
    if (g_period_known && asked == g_period_in) {
        std::snprintf(out, 5, "%s", g_period_out.c_str());
        return;
    }
    const std::string current = printed("%-4.4s", GetSysKey("PRPERIOD", "01"));
    std::string answer = current;
    if (!blank(asked.c_str())) {
        const std::string calendar = trimmed(GetSysKey("FINPERCAL", "01"));
        char asked_start[16] = "", current_start[16] = "";
        const bool found =
            CalendarPeriodStartDateOf(asked.substr(2, 2).c_str(), asked.substr(0, 2).c_str(), asked_start,
                                      calendar.c_str()) &&
            CalendarPeriodStartDateOf(current.substr(2, 2).c_str(), current.substr(0, 2).c_str(), current_start,
                                      calendar.c_str());
        if (!found) answer = "";
        else if (CompareDates(asked_start, current_start) >= 0) answer = asked;
    }
    g_period_known = true;
    g_period_in = asked;
    g_period_out = answer;
    std::snprintf(out, 5, "%s", answer.c_str());
}

}  // extern "C"

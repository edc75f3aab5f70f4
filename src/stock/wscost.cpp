// Works and resource costing to projects. A works operation's overheads and
// labour become entries of two process-wide lists (the project's and the
// resources' mirror), which the movement posting later writes as stock
// movement rows in the movement's own transaction; the material value of a
// works-order movement is broken down by cost element to the order's
// project expense codes.
#include "wscost.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "codestruct.h"
#include "commit_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "postrun.h"
#include "predicates.h"
#include "nlrecs.h"
#include "prrecs.h"
#include "prvalid.h"
#include "rlpost.h"
#include "runstate.h"
#include "scopes.h"
#include "sorders_services.h"
#include "stmove.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Typed null text pointer: it goes in as the last argument of the message calls, and as the date
// where a validation has no date to check against.
constexpr const char *kNone = nullptr;

// Codes of the order loaded last by BmLoadOrderProject. StPostOrderMaterialBreakdown takes them
// from here and not from a parameter, so a load for the right order has to come first. A blank
// project in it selects the plain stock account route.
BmwohprRec g_project{};
// The project of the works order last asked for.
struct OrderProject {
    // Twenty characters and the terminator. WsOrderProject copies with this size, so a caller's
    // project_out buffer must be at least 21 bytes.
    char code[21] = "";
    PrpjRec row{};
};
// Kept apart from g_project: WsOrderProject fills it and BmLoadOrderProject does not touch it, so
// the two can belong to different orders.
OrderProject g_order_project;
// Filled through add_entry by WsProjectCostEntry and WsResourceCostEntry, and read back by
// WsProjectCostsToMovements. Both lists must have been created before the first cost is posted,
// because add_entry ignores a list that is not.
LinkedList g_project_list{};
LinkedList g_resource_list{};
// Two flags in one number: bit 1 and bit 2 go to PrReportMessage as separate arguments. Mode 1
// sets only the first, mode 3 sets both.
int g_message_mode = 1;
// Return buffer of PrCurrentPostingPeriod, four characters and the terminator. It is rebuilt on
// each call, so forget has no need to reset it.
char g_period[5] = "";

// Returns the module's state to its starting values. The lists are destroyed before their handles
// are cleared, since the handle is the only way to reach the list; clearing first would lose the
// entries' memory.
void forget()
{
    g_project = BmwohprRec{};
    g_order_project = OrderProject{};
    if (g_project_list.created == LIST_CREATED) ListDestroy(&g_project_list);
    if (g_resource_list.created == LIST_CREATED) ListDestroy(&g_resource_list);
    g_project_list = LinkedList{};
    g_resource_list = LinkedList{};
    g_message_mode = 1;
}
// The initializer is what matters: it registers forget during static initialisation, before any
// function here needs it. The constant itself is not read.
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

std::string key00(const char *name) { return trimmed(GetSysKey(name, "00")); }
bool is_total(const char *name) { return key00(name) == "TOTAL"; }

// text padded or cut to width characters.
std::string padded(const std::string &text, size_t width)
{
    // The cut comes first, so the size is at most width and the subtraction below cannot wrap
    // round. With width 4, "AB" gets two spaces and "ABCDE" becomes "ABCD".
    std::string s = text.substr(0, width);
    s.append(width - s.size(), ' ');
    return s;
}

// Fills a blank code (22 bytes) from the system key.
void default_code(char *code, const char *key)
{
    // A code that is already there wins over the key. If the key is empty too, the code stays
    // blank, and the validation that follows has to deal with it.
    if (fieldtext::blank(code)) fieldtext::copy(code, 22, key00(key).c_str(), 21);
}
void blank_code(char *code) { code[0] = '\0'; }

// The project row comes with its extension columns, beyond PrpjRec: read
// with room for them.
bool read_project(const char *code, PrpjRec &project)
{
    // The blank test comes first and short-circuits the read, so a blank code reports failure and
    // leaves the caller's row as it was.
    return !fieldtext::blank(code) &&
           postrun::ReadByCode(TABLE_PRPJ_339, PRPJ_M_KEY1_LEN, trimmed(code).c_str(), project);
}
bool read_expense(const char *code, PrerRec &expense)
{
    char key[FILE_KEY_LEN + 1];
    PrerRecKey1(key, trimmed(code).c_str());
    // As with the project, a blank code never reaches the file. The row is only meaningful when
    // this returns true.
    return !fieldtext::blank(code) && FileReadRow(TABLE_PRER, 1, 'D', 1, key, 0, expense);
}
bool read_resource(const char *code, RlrsRec &resource)
{
    char key[FILE_KEY_LEN + 1];
    RlrsRecKey1(key, trimmed(code).c_str());
    return !fieldtext::blank(code) && FileReadRow(TABLE_RLRS, 1, 'D', 1, key, 0, resource);
}

int report(const char *message, const char *a = nullptr, const char *b = nullptr)
{
    return PrReportMessage(g_message_mode & 1, g_message_mode & 2, message, a, b, kNone);
}

// The code one integration group gives for the booking's values: empty
// when the group gives none.
std::string group_code(const RligRec &group, const std::string values[9])
{
    const char *levels[] = {group.level_1, group.level_2, group.level_3, group.level_4, group.level_5,
                            group.level_6, group.level_7, group.level_8, group.level_9};
    const char *masks[] = {group.mask_1, group.mask_2, group.mask_3, group.mask_4, group.mask_5,
                           group.mask_6, group.mask_7, group.mask_8, group.mask_9};
    // One character per level, with a space for an empty one, so that position p in the pattern
    // always belongs to values[p].
    std::string pattern;
    for (const char *l : levels) pattern += l[0] ? l[0] : ' ';
    // With no level set there is nothing to look up, and the first mask itself serves as a fixed
    // code of up to 16 characters.
    if (trimmed(pattern.c_str()).empty()) return trimmed(padded(masks[0], 16).c_str());
    char code[17] = "";
    for (int line = 1; line <= 9; ++line) {
        // The first blank mask ends the code. If that is already mask 1, nothing has been
        // formatted and the empty result sends RlMapNlCode on to the next group.
        if (fieldtext::blank(masks[line - 1])) break;
        std::string first, second;
        int taken = 0;
        // Values are taken in level order and the search stops after two; a third level with the
        // same digit has no effect. A line with one value leaves the second part of the key blank.
        for (int p = 0; p < 9 && taken < 2; ++p)
            if (pattern[p] == '0' + line) (taken++ == 0 ? first : second) = values[p];
        // Fixed key layout of 45 characters: group code in 4, line digit in 1, then two values in
        // 20 each. The padding has to stay, since the parts are found by position.
        const std::string key_text = padded(trimmed(group.group_code), 4) + static_cast<char>('0' + line) +
                                     padded(first, 20) + padded(second, 20);
        char key[FILE_KEY_LEN + 1];
        RlidRecKey1(key, key_text.c_str());
        RlidRec detail;
        // One missing detail row gives up the whole group. A partly built code is never returned.
        if (!FileReadRow(TABLE_RLID, 2, 'D', 1, key, 0, detail)) return "";
        // Done only for the first line found, so later lines are formatted into the same buffer on
        // top of the earlier ones. The 17th byte stays zero from the initialisation and ends the
        // text.
        if (code[0] == '\0') std::memset(code, '-', 16);
        NlFormatCode(code, trimmed(detail.nl_code).c_str(), masks[line - 1]);
    }
    return trimmed(code);
}

// An entry of the project or the resource list.
void add_entry(LinkedList *list, const WsCostEntry &entry)
{
    // Zero amounts leave no entry, so the movement posting writes no row for them. A list that was
    // not created drops the entry without any error to the caller.
    if (entry.row.amount == 0 || list->created != LIST_CREATED) return;
    ListWrite(list, &entry);
}

// The project becomes the settings' line project with the codes given
// (material only under "TOTAL"; none at all for null), blank ones from the
// system keys, then validated: -1 valid, 0 not.
int set_line_project(const PrpjRec *project, const char *const codes[4], const char *date, StockSettings *settings)
{
    // The order matters: the project and the four accounts are put in place first, then the blanks
    // are filled, and only then does the validation read them back from the same settings area.
    StMovementArea &m = settings->movement;
    fieldtext::copy(m.current_project, trimmed(project->prpjkey_string).c_str());
    // Under "TOTAL" only element 0 is used. The loop still runs over all elements, so that
    // accounts left from an earlier line are cleared and not carried over.
    const int count = is_total("BMPRMATBRK") ? 1 : ST_COST_ELEMENTS;
    for (int i = 0; i < ST_COST_ELEMENTS; ++i)
        fieldtext::copy(m.line_accounts[i], i < count && codes && codes[i] ? trimmed(codes[i]).c_str() : "");
    StPrExpenseAccounts(m.line_accounts[0], m.line_accounts[1], m.line_accounts[2], m.line_accounts[3]);
    return StValidateLineProject(date, settings);
}

}  // namespace

extern "C" {

// ---- works-order project codes ----

BmwohprRec *WsCurrentOrderProject(void) { return &g_project; }

// Loads the order's header codes and lays the line's codes over them. For each element the line's
// code wins, then the header's, then the system key. With header "A" and line "B" the result is
// "B"; with a blank line it is "A"; with both blank the key decides. Without a line row the header
// codes stay as read, with no defaults.
void BmLoadOrderProject(const char *order_key, const char *line_key)
{
    std::memset(&g_project, 0, sizeof g_project);
    char key[FILE_KEY_LEN + 1];
    BmwohprRecKey1(key, order_key ? order_key : "");
    // Cleared again on failure, so that nothing left by the read can pass for a project.
    if (!FileReadRow(TABLE_BMWOHPR, 2, 'D', 1, key, 0, g_project)) std::memset(&g_project, 0, sizeof g_project);
    BmwodprRec line;
    BmwodprRecKey1(key, line_key ? line_key : "");
    if (!FileReadRow(TABLE_BMWODPR, 2, 'D', 1, key, 0, line)) return;
    // The three arrays run in parallel: material, overhead, labour, out-work. An element moved in
    // one must move in all three.
    char *header[] = {g_project.material_expense, g_project.overhead_expense, g_project.labour_expense,
                      g_project.outwork_expense};
    const char *given[] = {line.material_expense, line.overhead_expense, line.labour_expense, line.outwork_expense};
    const char *keys[] = {"STPRMATEXP", "STPROVREXP", "STPRLABEXP", "STPROUTEXP"};
    // Under "TOTAL" only the material code is settled; the other three keep what the header row
    // holds.
    const int count = is_total("BMPRMATBRK") ? 1 : 4;
    for (int i = 0; i < count; ++i) {
        if (!fieldtext::blank(given[i])) fieldtext::copy(header[i], 22, given[i], 21);
        else default_code(header[i], keys[i]);
    }
}

// With refresh set, looks up the order and its project and remembers both. With refresh zero,
// order_key is ignored and the last answer is repeated, so the first call for an order must
// refresh. Either output may be null.
void WsOrderProject(int refresh, const char *order_key, char *project_out, PrpjRec *project_row_out)
{
    if (refresh) {
        // Cleared before the lookup, so an order without a project gives a blank code and not the
        // previous order's.
        g_order_project = OrderProject{};
        BmwohprRec row;
        char key[FILE_KEY_LEN + 1];
        BmwohprRecKey1(key, order_key ? order_key : "");
        if (FileReadRow(TABLE_BMWOHPR, 2, 'D', 1, key, 0, row) && !fieldtext::blank(row.project)) {
            fieldtext::copy(g_order_project.code, trimmed(row.project).c_str());
            // The code is kept even when its project row cannot be read; only the row is zeroed. A
            // caller can therefore get a code together with an empty row.
            if (!read_project(g_order_project.code, g_order_project.row))
                std::memset(&g_order_project.row, 0, sizeof g_order_project.row);
        }
    }
    if (project_out) fieldtext::copy(project_out, sizeof g_order_project.code, g_order_project.code);
    if (project_row_out) *project_row_out = g_order_project.row;
}

int StSetLineProject(const PrpjRec *project, const char *const codes[4], const char *date, StockSettings *settings)
{
    // Blank codes of a type "A" project would take the project's own
    // default codes; the project row lays out neither a type character nor
    // default codes, so blank codes come from the system keys.
    return set_line_project(project, codes, date, settings);
}

int StSetLineProjectDefaults(const PrpjRec *project, const char *date, StockSettings *settings)
{
    // The project's own default codes: the project row holds none, so the
    // line accounts start blank and take the system keys.
    return set_line_project(project, nullptr, date, settings);
}

// Checks each line account against the current project and stores the posting reference it yields.
// The project and the accounts must already be in the settings. A failure does not end the loop,
// so the valid elements still get their references although the result is 0.
int StValidateLineProject(const char *date, StockSettings *settings)
{
    StMovementArea &m = settings->movement;
    const int count = is_total("BMPRMATBRK") ? 1 : ST_COST_ELEMENTS;
    const std::string project = trimmed(m.current_project);
    bool valid = true;
    // Clears every reference, including those the loop skips under "TOTAL", so that none survives
    // from an earlier line.
    for (auto &reference : m.line_refs) reference[0] = '\0';
    for (int i = 0; i < count; ++i) {
        char reference[32] = "";
        const int result = PrValidateProjectExpense(project.c_str(), trimmed(m.line_accounts[i]).c_str(), reference,
                                                    0, 0, PrCurrentPostingPeriod(), date && *date ? date : kNone);
        fieldtext::copy(m.line_refs[i], result >= 1 ? trimmed(reference).c_str() : "");
        if (result < 1) valid = false;
    }
    return valid ? -1 : 0;
}

// Gives the later of the project ledger's period and, where stock is installed, the stock period.
// Year 24 and period 03 are joined to "2403". The result lies in a shared buffer, so copy it if it
// must outlast the next call.
const char *PrCurrentPostingPeriod(void)
{
    std::string stock;
    if (IsSysKeyYes("ST_INSTAL", "00"))
        stock = trimmed(GetSysKey("STYEAR", "01")) + trimmed(GetSysKey("STPERIOD", "01"));
    const std::string pr = trimmed(GetSysKey("PRPERIOD", "01"));
    fieldtext::copy(g_period, padded(PrLaterPeriod(pr.c_str(), stock.c_str()), 4).c_str());
    return g_period;
}

// Works in place on both texts. If the project accepts the code, account receives the posting code
// and the result is 1. Otherwise account receives the stock account, code is overwritten with it,
// and the result is 0. The buffers need 22 bytes for code and 17 for account.
int BmOrderExpenseCode(const char *project, char *code, char *account, const char *key_name)
{
    char posting[32] = "";
    // A blank code is not sent to validation and goes straight to the stock account.
    const int valid = fieldtext::blank(code) ? 0
                                             : PrValidateProjectExpense(project, trimmed(code).c_str(), posting, 0, 0,
                                                                        PrCurrentPostingPeriod(), kNone);
    // A valid result with a blank posting code is not enough: without a code to post to, the stock
    // account is used as well.
    if (valid >= 1 && !fieldtext::blank(posting)) {
        fieldtext::copy(account, 17, trimmed(posting).c_str(), 16);
        return 1;
    }
    // The project does not take it: the stock account stands in.
    StNlAccount(account, key_name, 0);
    fieldtext::copy(code, 22, trimmed(account).c_str(), 16);
    return 0;
}

// Writes one nominal movement by one of two routes, chosen by the installation setting. A zero
// amount counts as success with nothing written, so callers can pass empty elements without
// testing them.
int StWriteNlMovement(char nl_letter, StMovementPosting *posting, const StockRec *stock)
{
    if (posting->amount == 0) return 1;
    if (IsDa0403OrStandardCost()) {
        StgltrRec row;
        StgltrBuild(&row, posting, nl_letter, "", stock);
        return StgltrWrite(&row);
    }
    return StWriteNlMovementRow(posting);
}

// Splits the movement's value over the order's expense codes, or posts it whole when the order has
// no project. It relies on BmLoadOrderProject having filled g_project. The caller's posting is
// used as the work area, so afterwards its amount and account are those of the last element.
int StPostOrderMaterialBreakdown(char movement, StMovementPosting *posting, StockSettings *settings,
                                 const StockRec *stock)
{
    const StMovementArea &m = settings->movement;
    // Movement 'Z' posts the same figures with the sign reversed; the sign goes on the total and
    // the three parts alike, so the material remainder keeps it too.
    const double sign = movement == 'Z' ? -1 : 1;
    const double v = sign * m.value, l = sign * m.value_labour, o = sign * m.value_overhead,
                 s = sign * m.value_subcontract;
    const char nl_letter = StNlMovementLetter(movement, "bm", 0);
    const char *key_name = StNlAccountKeyName(nl_letter);
    if (!key_name) key_name = "";
    // Saved before the loop, because posting->account is overwritten there for each element.
    const std::string given = trimmed(posting->account).substr(0, 16);
    bool ok = true;
    if (!fieldtext::blank(g_project.project)) {
        // This order differs from that of the elements below, which put overhead before labour.
        // That is why they use split indexes 0, 2, 1, 3.
        char split[4][17];   // material, labour, overhead, out-work
        StBomSplitAccounts(split);
        struct Element {
            double amount;
            const char *code;
            std::string account;
        };
        std::vector<Element> elements;
        if (is_total("BMPRMATBRK")) {
            elements.push_back({v, g_project.material_expense, given});
        } else {
            // Material is what remains after the other three. A value of 100 with labour 20,
            // overhead 15 and out-work 5 leaves 60, so the four elements add up to the movement's
            // value before rounding.
            elements.push_back({v - l - o - s, g_project.material_expense, trimmed(split[0])});
            elements.push_back({o, g_project.overhead_expense, trimmed(split[2])});
            elements.push_back({l, g_project.labour_expense, trimmed(split[1])});
            elements.push_back({s, g_project.outwork_expense, trimmed(split[3])});
        }
        const std::string project = trimmed(g_project.project);
        for (const Element &e : elements) {
            posting->amount = StRoundLocalDec(e.amount);
            char code[22];
            // A local copy, because BmOrderExpenseCode may replace the code with the stock
            // account. Passing the field of g_project directly would spoil the order's codes for
            // the next movement.
            fieldtext::copy(code, trimmed(e.code).c_str());
            char account[32];
            fieldtext::copy(account, e.account.c_str());
            BmOrderExpenseCode(project.c_str(), code, account, key_name);
            fieldtext::copy(posting->account, trimmed(account).substr(0, 16).c_str());
            // A failed write is remembered but does not stop the loop; the remaining elements are
            // still tried and the result is 0.
            if (!StWriteNlMovement(nl_letter, posting, stock)) ok = false;
        }
    } else {
        posting->amount = StRoundLocalDec(v);
        char account[32];
        fieldtext::copy(account, given.c_str());
        StNlAccount(account, key_name, 0);
        fieldtext::copy(posting->account, trimmed(account).substr(0, 16).c_str());
        ok = StWriteNlMovement(nl_letter, posting, stock) != 0;
    }
    return ok ? 1 : 0;
}

// ---- works operation costs ----

void WsCostListsCreate(void)
{
    // Starts with a free, so entries of an earlier booking cannot be written again with the new
    // ones.
    WsCostListsFree();
    for (LinkedList *list : {&g_project_list, &g_resource_list}) {
        *list = LinkedList{};
        // The record size has to cover a whole WsCostEntry, as add_entry and
        // WsProjectCostsToMovements pass the address of one.
        list->datasize = WS_COST_ENTRY_SIZE;
        list->kind = 'D';
        list->keycount = 0;
        ListCreate(list);
    }
}

// The handles are blanked after destruction, so a second call, or a later reset of the run state,
// finds nothing left to destroy.
void WsCostListsFree(void)
{
    for (LinkedList *list : {&g_project_list, &g_resource_list}) {
        if (list->created == LIST_CREATED) ListDestroy(list);
        *list = LinkedList{};
    }
}

LinkedList *WsProjectCostList(void) { return &g_project_list; }
LinkedList *WsResourceCostList(void) { return &g_resource_list; }

// Sets the mode until the next change. RlMapNlCode stores its own message_mode in the same
// variable and does not put the old one back.
void RlSetMessageMode(int mode) { g_message_mode = mode; }

// Finds the calendar row whose dates enclose the day and returns -1 with its period, or 0 with
// period_out untouched. Both end dates belong to the period, and the first matching row wins. The
// output needs 6 bytes.
int RlResourcePeriodCode(const RlrsRec *resource, int day, char *period_out)
{
    char key[FILE_KEY_LEN + 1];
    const std::string calendar = padded(trimmed(resource->calendar_code), 10);
    RlclRecKey2(key, calendar.c_str(), "");
    RlclRec row;
    // A direct find positions before the calendar's first row.
    FileFindKey(TABLE_RLCL, 2, 'D', 2, key);
    while (FileReadRow(TABLE_RLCL, 2, 'N', 2, key, 0, row)) {
        // The read simply goes on to the next key, so this test is what keeps the search within
        // the resource's own calendar. Both sides are padded to 10 characters to compare alike.
        if (padded(trimmed(row.calendar_code), 10) != calendar) break;
        if (datchk(row.from_date) <= day && datchk(row.to_date) >= day) {
            fieldtext::copy(period_out, 6, trimmed(row.rl_period).c_str(), 5);
            return -1;
        }
    }
    return 0;
}

// Reads the resource and the period for the day, with a message for whichever is missing. Without
// resource posting it returns -1 at once and fills neither output, so callers must have
// initialised both.
int WsCheckResource(RlrsRec *resource, const char *code, int day, char *period_out)
{
    if (!IsWsResourcePosting()) return -1;
    if (!read_resource(code, *resource)) {
        fpopmsg("invalid_resource", trimmed(code).c_str(), kNone);
        return 0;
    }
    if (!RlResourcePeriodCode(resource, day, period_out)) {
        fpopmsg("invalid_res_period", trimmed(code).c_str(), kNone);
        return 0;
    }
    return -1;
}

// Tries the resource's five integration groups in order until one leads to an account. A result of
// 1 to 5 is the group that did, and only a positive result is a success. A negative result can
// still leave a code in code_out for display: one that does not fit the structure (-6), is
// suspended (-7) or is missing from the ledger (-9). code_out needs 17 bytes.
int RlMapNlCode(const char *resource_code, const char *project_code, const char *expense_code, char *code_out,
                int message_mode)
{
    AppContextScope scope("rl", "rl_nl_code_mapping");
    g_message_mode = message_mode;
    code_out[0] = '\0';
    RlrsRec resource;
    PrpjRec project;
    PrerRec expense;
    if (!read_resource(resource_code, resource)) return -1;
    if (!read_project(project_code, project)) return -2;
    if (!read_expense(expense_code, expense)) return -10;
    // For a project with this status the resource must be linked to the project. The check takes
    // an expense row, so a zeroed one carries the resource code in its key field.
    if (project.post_status[0] == 'P') {
        PrerRec as_resource;
        std::memset(&as_resource, 0, sizeof as_resource);
        fieldtext::copy(as_resource.prerkey_string, trimmed(resource_code).c_str());
        if (!PrvtRecordExists(&project, &as_resource, 6)) {
            report("proj_rscode_mismatch", trimmed(project_code).c_str(), trimmed(resource_code).c_str());
            return -3;
        }
    }
    // The nine integration values of the booking.
    const std::string values[9] = {padded(trimmed(resource.resource_code), 10), padded(trimmed(resource.text_32), 10),
                                   padded(trimmed(resource.text_145), 10),      padded(trimmed(resource.text_209), 10),
                                   padded(trimmed(resource.text_84), 10),       padded(trimmed(resource.text_112), 10),
                                   padded(expense.chargeable, 1),               padded(trimmed(resource.text_134), 10),
                                   padded(trimmed(resource.text_95), 16)};
    const char *groups[] = {resource.intg_group_1, resource.intg_group_2, resource.intg_group_3,
                            resource.intg_group_4, resource.intg_group_5};
    enum class Stop { None, Missing, Other };
    // Tells how the search ended. None after the loop means that no group settled it, which is
    // different from a missing group row or a code that stopped the search.
    Stop stop = Stop::None;
    bool all_blank = true, skipped = false;
    int result = 0, group_no = 0;
    std::string code, missing_group, last_skipped;
    for (int g = 0; g < 5 && stop == Stop::None; ++g) {
        if (fieldtext::blank(groups[g])) continue;
        all_blank = false;
        char key[FILE_KEY_LEN + 1];
        RligRecKey1(key, trimmed(groups[g]).c_str());
        RligRec group;
        if (!FileReadRow(TABLE_RLIG, 2, 'D', 1, key, 0, group)) {
            result = -4;
            stop = Stop::Missing;
            missing_group = trimmed(groups[g]);
            break;
        }
        const std::string found = group_code(group, values);
        // The group has no code for these values. That is no error, and the next group gets its
        // turn without a message.
        if (found.empty()) continue;
        int segments[5];
        ParseCodeStructure(trimmed(GetSysKey("NLCODESTR", "01")).c_str(), segments);
        char formatted[32];
        fieldtext::copy(formatted, found.c_str());
        // A nonzero result means the code does not fit the ledger's code structure. The search
        // stops there and the unformatted code is returned with -6.
        if (FormatCodeByStructure(formatted, segments) != 0) {
            report("nl_code_partial", found.c_str());
            code = found;
            result = -6;
            stop = Stop::Other;
            break;
        }
        NlmastRec account;
        char nkey[FILE_KEY_LEN + 1];
        NlmastRecKey1(nkey, trimmed(formatted).c_str());
        if (FileReadRow(TABLE_NLMAST, 2, 'D', 1, nkey, 0, account)) {
            code = trimmed(formatted);
            // A suspended account ends the search too; a later group is not tried in its place.
            if (account.suspended[0] == 'Y') {
                report("nl_code_suspended", code.c_str());
                result = -7;
            } else {
                result = group_no = g + 1;
            }
            stop = Stop::Other;
            break;
        }
        // Decides what a code unknown to the ledger does. The two skip settings move on to the
        // next group, one of them with a message, while blank or "ERROR" stops the search here.
        const std::string missing = trimmed(GetSysKey("RLPOSTMISS", "01"));
        if (missing == "SKIP" || missing == "WARNSKIP") {
            if (missing == "WARNSKIP") report("nl_missing_skip", trimmed(formatted).c_str());
            result = -9;
            skipped = true;
            // Kept in case no later group succeeds. If group 1 gives an unknown 4000 and the
            // others give nothing, the caller gets -9 and 4000; if group 2 succeeds, its result
            // replaces this one.
            last_skipped = trimmed(formatted);
        } else if (missing.empty() || missing == "ERROR") {
            report("nl_code_missing", trimmed(formatted).c_str());
            code = trimmed(formatted);
            result = -9;
            stop = Stop::Other;
        }
    }
    if (all_blank) {
        report("intg_code_all_blank", trimmed(resource_code).c_str());
        return -5;
    }
    if (stop == Stop::None) {
        report("nl_not_mapped", trimmed(resource_code).c_str());
        if (skipped) {
            fieldtext::copy(code_out, 17, last_skipped.c_str(), 16);
            return -9;
        }
        return 0;
    }
    if (stop == Stop::Missing) {
        report("intg_code_missing", missing_group.c_str());
        return -4;
    }
    fieldtext::copy(code_out, 17, code.c_str(), 16);
    // Warns when the mapping had to go as far down as the resource's warning level. At level 3,
    // groups 1 and 2 pass quietly and 3 to 5 give the message. A level of 1 or less turns it off,
    // and the result stays positive either way.
    if (group_no > 0 && resource.warning_level > 1 && group_no >= resource.warning_level)
        report("intg_warning_level", std::to_string(resource.warning_level).c_str(), std::to_string(group_no).c_str());
    return result;
}

}  // extern "C"

namespace {

std::string upper(const char *text)
{
    std::string s = trimmed(text ? text : "");
    // The cast to unsigned char is required: toupper is undefined for negative values, which
    // accented characters can have where char is signed.
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A resource's project extension: up to three expense codes and its
// resource code; all blank when it has none.
struct ResourceCodes {
    // For machines and work centres these are setup, run and delay. For labour the first serves
    // setup and the second run, and the third stays empty.
    std::string expense[3];
    std::string resource;
};

// The extension row of a resource by its code; the four extensions share
// the key builder's form.
template <class Rec>
bool read_extension(int table, char *(*key_of)(char *, const char *), const std::string &code, Rec &row)
{
    char key[FILE_KEY_LEN + 1];
    key_of(key, code.c_str());
    return FileReadRow(table, 3, 'D', 1, key, 0, row);
}

ResourceCodes resource_codes(char type, const char *code)
{
    ResourceCodes r;
    const std::string c = trimmed(code ? code : "");
    // Generic lambdas, because the row types are unrelated structures that merely share field
    // names. One body serves both files of each pair.
    auto three = [&](const auto &row) {
        r.expense[0] = trimmed(row.expense_0);
        r.expense[1] = trimmed(row.expense_1);
        r.expense[2] = trimmed(row.expense_2);
        r.resource = trimmed(row.resource_code);
    };
    auto two = [&](const auto &row) {
        r.expense[0] = trimmed(row.expense_0);
        r.expense[1] = trimmed(row.expense_1);
        r.resource = trimmed(row.resource_code);
    };
    // 'M' and 'W' rows carry three expense codes, 'O' and 'S' rows two. Any other type, or a row
    // that is not found, gives all blanks, which lets the system key defaults take over.
    if (type == 'M') {
        WsmcprRec row;
        if (read_extension(TABLE_WSMCPR, WsmcprRecKey1, c, row)) three(row);
    } else if (type == 'W') {
        WswcprRec row;
        if (read_extension(TABLE_WSWCPR, WswcprRecKey1, c, row)) three(row);
    } else if (type == 'O') {
        WsemprRec row;
        if (read_extension(TABLE_WSEMPR, WsemprRecKey1, c, row)) two(row);
    } else if (type == 'S') {
        WsskprRec row;
        if (read_extension(TABLE_WSSKPR, WsskprRecKey1, c, row)) two(row);
    }
    return r;
}

void fill_from(char *code, const std::string &value)
{
    // Only a blank code is filled, so an entered code wins over the extension's, and the
    // extension's over the system key's applied afterwards.
    if (fieldtext::blank(code)) fieldtext::copy(code, 22, value.c_str(), 21);
}

// The defaults by operation: codes 1-3, the labour codes blank.
void operation_defaults(WsCodeBlock *c)
{
    // In this breakdown code 1 is the overhead and code 2 the labour; otherwise the three are
    // setup, run and delay. The labour codes are blanked because WsPostLabourCosts then books
    // labour to codes 1 and 2.
    if (key00("WSPROPBRK") == "OVERHEAD/LABOUR") {
        default_code(c->code[0], "WSPROPOVR");
        default_code(c->code[1], "WSPROPLAB");
        blank_code(c->code[2]);
    } else {
        default_code(c->code[0], "WSPROPSET");
        default_code(c->code[1], "WSPROPRUN");
        default_code(c->code[2], "WSPROPDEL");
    }
    blank_code(c->code[3]);
    blank_code(c->code[4]);
}

// The machine defaults by resource: a total, or setup, run and delay.
void machine_defaults(WsCodeBlock *c)
{
    // Under a total only the first code counts. The other two are blanked even if they were
    // entered, matching the single element WsPostOverheadCosts then books.
    if (is_total("WSPROVRBRK")) {
        default_code(c->code[0], "WSPRMWOVR");
        blank_code(c->code[1]);
        blank_code(c->code[2]);
    } else {
        default_code(c->code[0], "WSPRMWSET");
        default_code(c->code[1], "WSPRMWRUN");
        default_code(c->code[2], "WSPRMWDEL");
    }
}

// The project list's entry of a booking (the resource list's mirrors it).
WsCostEntry project_entry(const WsCostBooking &b)
{
    WsCostEntry entry;
    // Zeroed as a whole, so that fields not set below are written as blanks and zeros instead of
    // stack contents.
    std::memset(&entry, 0, sizeof entry);
    StprtrRec &row = entry.row;
    // The two references are filled to their full width, and WsProjectCostsToMovements reads them
    // back by field size, not up to a terminator.
    fieldtext::fill(row.first_ref, padded(b.posting_code, 16).c_str());
    fieldtext::fill(row.second_ref, padded(b.works_ref, 10).c_str());
    fieldtext::copy(row.movement_type, "w");
    fieldtext::copy(row.description, fieldtext::trimmed(fmsg("wip_booking", kNone)).substr(0, 60).c_str());
    row.transaction_day = b.day;
    fieldtext::copy(row.posting_kind, "P");
    fieldtext::copy(row.project_code, b.project);
    fieldtext::copy(row.expense_code, b.expense);
    fieldtext::copy(row.project_ledger, "N");
    // Stays zero without resource posting or without minutes. The row then carries an amount but
    // no quantity or rate.
    double hours = 0;
    if (IsWsResourcePosting()) {
        const RlrsRec &resource = b.resource;
        fieldtext::copy(row.rl_code, b.period);
        fieldtext::copy(row.rl_ref_1, trimmed(resource.calendar_code).c_str());
        fieldtext::copy(row.rl_ref_2, trimmed(resource.text_32).c_str());
        fieldtext::copy(row.rl_ref_3, trimmed(resource.resource_code).c_str());
        fieldtext::copy(row.rl_ref_4, key00("WSRLUNIT").c_str());
        fieldtext::copy(row.rl_ref_5, key00("WSRLRATE").c_str());
        fieldtext::copy(row.rl_flag, std::string(1, b.expense_type).c_str());
        fieldtext::copy(row.rl_ref_6, b.nl_code);
        const char *analysis[] = {resource.analysis_1, resource.analysis_2, resource.analysis_3, resource.analysis_4,
                                  resource.analysis_5, resource.analysis_6, resource.analysis_7, resource.analysis_8,
                                  resource.analysis_9, resource.analysis_10};
        char(*texts[])[42] = {&row.rl_text_01, &row.rl_text_02, &row.rl_text_03, &row.rl_text_04, &row.rl_text_05,
                              &row.rl_text_06, &row.rl_text_07, &row.rl_text_08, &row.rl_text_09, &row.rl_text_10};
        for (int i = 0; i < 10; ++i) fieldtext::copy(*texts[i], trimmed(analysis[i]).c_str());
        fieldtext::copy(row.rl_ref_7, trimmed(resource.text_134).c_str());
        fieldtext::copy(row.rl_ref_8, trimmed(resource.text_95).c_str());
        fieldtext::copy(row.rl_ref_9, trimmed(resource.text_84).c_str());
        // Minutes become hours, rounded to the decimals of the unit: 90 minutes give 1.5. With one
        // decimal, a single minute rounds to 0.
        if (b.minutes != 0) hours = voskround(b.minutes / 60.0, RlUnitDecimals(0, key00("WSRLUNIT").c_str()));
    }
    row.quantity = hours;
    // Derived from the rounded hours, so 45 over 1.5 hours gives a rate of 30. The test for zero
    // prevents a division by zero, also when the minutes were too few to survive the rounding.
    row.rate = hours != 0 ? voskround(b.amount / hours, GetSysKeyInt("RLRATEDEC", "00")) : 0;
    row.amount = b.amount;
    if (IsDa0552Installed()) fieldtext::copy(entry.pb_reference, padded(b.pb_reference, 10).c_str());
    return entry;
}

// One cost element of an operation: its family (0 the single overhead
// total), expense code, account key, minutes and amount.
struct CostElement {
    // 1 to 3 are the machine's setup, run and delay, 4 and 5 are setup and run labour.
    // WsPostCostElement shows its message about a bad project or expense code only for 0.
    int family;
    const char *code;
    const char *account_key;
    int minutes;
    double amount;
};

bool post_element(const CostElement &e, const char *project, const char *resource, const char *works_ref, int day,
                  const char *pb_reference)
{
    return WsPostCostElement(e.family, project, resource, e.code, e.account_key, works_ref, day, e.minutes, e.amount,
                             pb_reference) != 0;
}

}  // namespace

extern "C" {

// Refreshes an operation's codes after its machine or labour may have changed. Codes of a changed
// item are cleared, then blanks are filled from its extension row, and last from the system keys.
// Since each filling step touches blanks only, this order sets the precedence, and entered codes
// of an unchanged item survive.
void WsOperationCodes(const char *old_machine_type, const char *old_machine, const char *machine_type,
                      const char *machine, const char *old_setup_type, const char *old_setup, const char *setup_type,
                      const char *setup, const char *old_run_type, const char *old_run, const char *run_type,
                      const char *run, WsCodeBlock *c, char *machine_code, char *setup_code, char *run_code)
{
    const bool by_resource = key00("WSPROPANAL") == "RESOURCE";
    const bool rl = IsWsResourcePosting() != 0;
    const bool machine_total = is_total("WSPROVRBRK"), labour_total = is_total("WSPRLABBRK");
    if (by_resource || rl) {
        // The machine or work centre.
        const bool changed = upper(machine_type) != upper(old_machine_type) || upper(machine) != upper(old_machine);
        const char mt = upper(machine_type).empty() ? ' ' : upper(machine_type)[0];
        if (changed) {
            // Without this the old machine's codes would not be blank, and the filling below would
            // leave them in place for the new machine.
            for (int i = 0; i < 3; ++i) blank_code(c->code[i]);
            if (rl) machine_code[0] = '\0';
        }
        if (mt == 'M' || mt == 'W') {
            const ResourceCodes r = resource_codes(mt, machine);
            if (by_resource) {
                if (!machine_total) {
                    for (int i = 0; i < 3; ++i) fill_from(c->code[i], r.expense[i]);
                } else {
                    fill_from(c->code[0], r.expense[0]);
                    blank_code(c->code[1]);
                    blank_code(c->code[2]);
                }
            }
            if (rl && fieldtext::blank(machine_code)) fieldtext::copy(machine_code, 6, r.resource.c_str(), 5);
        } else {
            // Any other type has no extension row, so its codes are blanked here. The defaults
            // further down may still fill them when a machine is named.
            if (by_resource)
                for (int i = 0; i < 3; ++i) blank_code(c->code[i]);
            if (rl) machine_code[0] = '\0';
        }
        // Setup and run labour.
        const struct {
            const char *old_type, *old_code, *type, *code;
            char *expense, *resource;
            int extension_code;
        } labour[] = {{old_setup_type, old_setup, setup_type, setup, c->code[3], setup_code, 0},
                      {old_run_type, old_run, run_type, run, c->code[4], run_code, labour_total ? 0 : 1}};
        for (const auto &l : labour) {
            const bool moved = upper(l.type) != upper(l.old_type) || upper(l.code) != upper(l.old_code);
            const char lt = upper(l.type).empty() ? ' ' : upper(l.type)[0];
            // Setup and run are tested separately; changing one leaves the codes of the other
            // alone.
            if (moved) {
                blank_code(l.expense);
                if (rl) l.resource[0] = '\0';
            }
            if (lt == 'O' || lt == 'S') {
                const ResourceCodes r = resource_codes(lt, l.code);
                if (by_resource) fill_from(l.expense, r.expense[l.extension_code]);
                if (rl && fieldtext::blank(l.resource)) fieldtext::copy(l.resource, 6, r.resource.c_str(), 5);
            } else {
                if (by_resource) blank_code(l.expense);
                if (rl) l.resource[0] = '\0';
            }
        }
    }
    if (!by_resource) {
        operation_defaults(c);
    } else {
        // Defaults are given only where a machine, setup or run is named, so an operation without
        // one of them gets no code for it.
        if (!fieldtext::blank(machine)) {
            machine_defaults(c);
        }
        if (!fieldtext::blank(setup)) default_code(c->code[3], labour_total ? "WSPROSLAB" : "WSPROSSET");
        if (!fieldtext::blank(run)) default_code(c->code[4], labour_total ? "WSPROSLAB" : "WSPROSRUN");
    }
    if (rl) {
        // The resource codes follow the same rule: a named item whose extension gave no resource
        // takes the one from the system key.
        if (!fieldtext::blank(machine) && fieldtext::blank(machine_code))
            fieldtext::copy(machine_code, 6, key00("WSRLMWRES").c_str(), 5);
        if (!fieldtext::blank(setup) && fieldtext::blank(setup_code))
            fieldtext::copy(setup_code, 6, key00("WSRLOSRES").c_str(), 5);
        if (!fieldtext::blank(run) && fieldtext::blank(run_code))
            fieldtext::copy(run_code, 6, key00("WSRLOSRES").c_str(), 5);
    }
}

// Fills the machine's codes without looking at any particular machine. They pass through a code
// block so that machine_defaults applies the same breakdown rules as elsewhere. The code buffers
// need 22 bytes each and the resource 6.
void WsMachineCodeDefaults(char *code1, char *code2, char *code3, char *machine_resource)
{
    WsCodeBlock c{};
    char *codes[3] = {code1, code2, code3};
    for (int i = 0; i < 3; ++i) fieldtext::copy(c.code[i], codes[i]);
    if (key00("WSPROPANAL") != "RESOURCE") {
        for (int i = 0; i < 3; ++i) blank_code(c.code[i]);
    } else {
        machine_defaults(&c);
    }
    for (int i = 0; i < 3; ++i) fieldtext::copy(codes[i], 22, c.code[i], 21);
    if (!IsWsResourcePosting()) blank_code(machine_resource);
    else if (fieldtext::blank(machine_resource)) fieldtext::copy(machine_resource, 6, key00("WSRLMWRES").c_str(), 5);
}

// Labour counterpart of the machine defaults. Under a labour total both codes take the same key.
// When the analysis is not by resource both are blanked, entered or not.
void WsLabourCodeDefaults(char *setup_code, char *run_code, char *labour_resource)
{
    if (key00("WSPROPANAL") != "RESOURCE") {
        blank_code(setup_code);
        blank_code(run_code);
    } else {
        const bool labour_total = is_total("WSPRLABBRK");
        default_code(setup_code, labour_total ? "WSPROSLAB" : "WSPROSSET");
        default_code(run_code, labour_total ? "WSPROSLAB" : "WSPROSRUN");
    }
    if (!IsWsResourcePosting()) blank_code(labour_resource);
    else if (fieldtext::blank(labour_resource)) fieldtext::copy(labour_resource, 6, key00("WSRLOSRES").c_str(), 5);
}

void PrSetExpenseBrowseFilters(void)
{
    PrExpRevTypeFilter(1, 'E');
    PrExpRevLevelFilter(1, 2);
}

// Last filling before posting. Unlike WsOperationCodes it reads no extension rows and does not ask
// whether a machine or labour is named, so blanks always go to the system keys. Without resource
// posting the three resource codes are left alone.
void WsFillOperationDefaults(WsCodeBlock *c, char *machine_resource, char *setup_resource, char *run_resource)
{
    if (key00("WSPROPANAL") != "RESOURCE") {
        operation_defaults(c);
    } else {
        machine_defaults(c);
        const bool labour_total = is_total("WSPRLABBRK");
        default_code(c->code[3], labour_total ? "WSPROSLAB" : "WSPROSSET");
        default_code(c->code[4], labour_total ? "WSPROSLAB" : "WSPROSRUN");
    }
    if (IsWsResourcePosting()) {
        if (fieldtext::blank(machine_resource)) fieldtext::copy(machine_resource, 6, key00("WSRLMWRES").c_str(), 5);
        if (fieldtext::blank(setup_resource)) fieldtext::copy(setup_resource, 6, key00("WSRLOSRES").c_str(), 5);
        if (fieldtext::blank(run_resource)) fieldtext::copy(run_resource, 6, key00("WSRLOSRES").c_str(), 5);
    }
}

// Books one cost element in both lists. Project, expense, resource and period, their combination
// and the nominal code are all checked before the first entry is made, so a refused element
// (result 0) leaves neither list changed. The checks run for a zero amount too, although add_entry
// then stores nothing.
int WsPostCostElement(int family, const char *project_code, const char *resource_code, const char *expense_code,
                      const char *account_key, const char *works_ref, int day, int minutes, double amount,
                      const char *pb_reference)
{
    AppContextScope scope("st", "works_costing");
    PrpjRec project;
    PrerRec expense;
    if (!read_project(project_code, project)) {
        if (family == 0) fpopmsg("invalid_project", trimmed(project_code).c_str(), kNone);
        return 0;
    }
    if (!read_expense(expense_code, expense)) {
        if (family == 0) fpopmsg("invalid_expense", trimmed(expense_code).c_str(), kNone);
        return 0;
    }
    RlrsRec resource;
    // Needed because WsCheckResource leaves the row alone when resource posting is off, and the
    // row is copied into the booking either way.
    std::memset(&resource, 0, sizeof resource);
    char period[6] = "";
    if (!WsCheckResource(&resource, resource_code, day, period)) return 0;
    char date[16] = "";
    // Day 0 means no date: the text stays empty and the validation gets a null date.
    if (day != 0) datconv(date, day);
    char posting[32] = "";
    if (PrValidateProjectExpense(trimmed(project_code).c_str(), trimmed(expense_code).c_str(), posting, 0, 0,
                                 PrCurrentPostingPeriod(), day != 0 ? date : kNone) < 1)
        return 0;
    const bool rl = IsWsResourcePosting() != 0;
    char nl_code[17] = "";
    // Without resource posting the nominal code comes straight from the system key named by
    // account_key. With it the key is not used and the code has to be mapped, where anything below
    // 1 refuses the element.
    if (!rl) fieldtext::copy(nl_code, key00(account_key).c_str());
    else if (RlMapNlCode(resource_code, project_code, expense_code, nl_code, 1) < 1) return 0;

    WsCostBooking b{};
    fieldtext::copy(b.posting_code, trimmed(posting).c_str());
    fieldtext::copy(b.works_ref, trimmed(works_ref).c_str());
    b.day = day;
    fieldtext::copy(b.project, trimmed(project_code).c_str());
    fieldtext::copy(b.expense, trimmed(expense_code).c_str());
    // An empty field becomes a space, so that the booking holds a real character and not a
    // terminator.
    b.expense_type = expense.chargeable[0] ? expense.chargeable[0] : ' ';
    b.resource = resource;
    fieldtext::copy(b.period, period);
    fieldtext::copy(b.nl_code, nl_code);
    b.minutes = minutes;
    b.amount = amount;
    fieldtext::copy(b.pb_reference, trimmed(pb_reference).c_str());
    WsProjectCostEntry(&b);
    WsResourceCostEntry(&b);
    return -1;
}

void WsProjectCostEntry(const WsCostBooking *b) { add_entry(&g_project_list, project_entry(*b)); }

// Builds the same entry as the project side and turns it into its contra. Amount and rate are
// negated while the hours stay positive, so 1.5 hours at 30 for 45 becomes 1.5 at -30 for -45 and
// quantity times rate still agrees with the amount.
void WsResourceCostEntry(const WsCostBooking *b)
{
    WsCostEntry entry = project_entry(*b);
    const bool rl = IsWsResourcePosting() != 0;
    fieldtext::copy(entry.row.posting_kind, rl ? "R" : " ");
    // Without resource posting the mirror belongs to no project. The blank codes also keep
    // WsProjectCostsToMovements from linking it to a budget.
    if (!rl) {
        entry.row.project_code[0] = '\0';
        entry.row.expense_code[0] = '\0';
    }
    entry.row.amount = -b->amount;
    entry.row.rate = -entry.row.rate;
    entry.pb_reference[0] = '\0';
    add_entry(&g_resource_list, entry);
}

// Chooses the elements by the analysis and breakdown keys: either one total or setup, run and
// delay apart. For a total of 10, 50 and 5 minutes a single element of 65 is booked with the sum
// of the three amounts.
int WsPostOverheadCosts(const char *project, const WsCodeBlock *c, const char *machine_resource, int setup_minutes,
                        int run_minutes, int delay_minutes, double machine_setup, double machine_run,
                        double machine_delay, const char *works_ref, int day, const char *pb_reference)
{
    const int all_minutes = setup_minutes + run_minutes + delay_minutes;
    const double all_amount = machine_setup + machine_run + machine_delay;
    std::vector<CostElement> elements;
    if (key00("WSPROPANAL") == "RESOURCE") {
        if (is_total("WSPROVRBRK")) elements = {{0, c->code[0], "WSNLMWOVR", all_minutes, all_amount}};
        else
            elements = {{1, c->code[0], "WSNLMWSET", setup_minutes, machine_setup},
                        {2, c->code[1], "WSNLMWRUN", run_minutes, machine_run},
                        {3, c->code[2], "WSNLMWDEL", delay_minutes, machine_delay}};
    } else if (key00("WSPROPBRK") == "OVERHEAD/LABOUR") {
        elements = {{0, c->code[0], "WSNLOPOVR", all_minutes, all_amount}};
    } else {
        elements = {{1, c->code[0], "WSNLOPSET", setup_minutes, machine_setup},
                    {2, c->code[1], "WSNLOPRUN", run_minutes, machine_run},
                    {3, c->code[2], "WSNLOPDEL", delay_minutes, machine_delay}};
    }
    // Stops at the first element refused and returns 0. Elements booked before it remain in the
    // lists, so on 0 the lists may hold part of an operation.
    for (const CostElement &e : elements)
        if (!post_element(e, project, machine_resource, works_ref, day, pb_reference)) return 0;
    return -1;
}

// Always books setup and run as two elements, even where both go to the same expense code and
// account key. Run is not tried when setup is refused.
int WsPostLabourCosts(const char *project, const WsCodeBlock *c, const char *setup_resource, const char *run_resource,
                      int setup_minutes, int run_minutes, double labour_setup, double labour_run,
                      const char *works_ref, int day, const char *pb_reference)
{
    CostElement setup{4, nullptr, nullptr, setup_minutes, labour_setup}, run{5, nullptr, nullptr, run_minutes, labour_run};
    if (key00("WSPROPANAL") == "RESOURCE") {
        const bool total = is_total("WSPRLABBRK");
        setup.code = c->code[3], setup.account_key = total ? "WSNLOSLAB" : "WSNLOSSET";
        run.code = c->code[4], run.account_key = total ? "WSNLOSLAB" : "WSNLOSRUN";
    } else if (key00("WSPROPBRK") == "OVERHEAD/LABOUR") {
        // The single labour code of this breakdown is the second one; the first holds the
        // overhead.
        setup.code = run.code = c->code[1];
        setup.account_key = run.account_key = "WSNLOPLAB";
    } else {
        // Labour joins the machine's setup and run codes here, since an analysis by operation
        // keeps no separate labour codes.
        setup.code = c->code[0], setup.account_key = "WSNLOPSET";
        run.code = c->code[1], run.account_key = "WSNLOPRUN";
    }
    if (!post_element(setup, project, setup_resource, works_ref, day, pb_reference)) return 0;
    return post_element(run, project, run_resource, works_ref, day, pb_reference) ? -1 : 0;
}

// Posts with the codes exactly as passed, without filling blanks. Overheads go first, and when
// they are refused labour is not attempted.
int WsPostOperationCostsAsGiven(const char *project, const WsCodeBlock *c, const char *machine_resource,
                                const char *setup_resource, const char *run_resource, int setup_minutes,
                                int run_minutes, int delay_minutes, double machine_setup, double machine_run,
                                double machine_delay, double labour_setup, double labour_run, const char *works_ref,
                                int day, const char *pb_reference)
{
    if (!WsPostOverheadCosts(project, c, machine_resource, setup_minutes, run_minutes, delay_minutes, machine_setup,
                             machine_run, machine_delay, works_ref, day, pb_reference))
        return 0;
    return WsPostLabourCosts(project, c, setup_resource, run_resource, setup_minutes, run_minutes, labour_setup,
                             labour_run, works_ref, day, pb_reference);
}

// One size applies to all six targets, so it must not exceed the smallest buffer. A null source
// empties its target.
void WsCopyOperationCodes(char *const to[6], const char *const from[6], size_t size)
{
    for (int i = 0; i < 6; ++i) fieldtext::copy(to[i], size, from[i] ? from[i] : "");
}

void WsCopyCodeBlock(WsCodeBlock *to, char *to_machine, char *to_setup, char *to_run, const WsCodeBlock *from,
                     const char *machine, const char *setup, const char *run)
{
    *to = *from;
    // The resource codes live outside the code block, so the assignment above does not cover them.
    // Each target must hold WS_RESOURCE_SIZE bytes, and a null source gives an empty code.
    char *const targets[] = {to_machine, to_setup, to_run};
    const char *const sources[] = {machine, setup, run};
    for (int i = 0; i < 3; ++i) fieldtext::copy(targets[i], WS_RESOURCE_SIZE, sources[i] ? sources[i] : "");
}

// Fills the blanks and then posts. The defaults are written into the caller's own codes and
// resource buffers, so after the call these show what was used.
int WsPostOperationCosts(const char *project, WsCodeBlock *codes, char *machine_resource, char *setup_resource,
                         char *run_resource, int setup_minutes, int run_minutes, int delay_minutes,
                         double machine_setup, double machine_run, double machine_delay, double labour_setup,
                         double labour_run, const char *works_ref, int day, const char *pb_reference)
{
    WsFillOperationDefaults(codes, machine_resource, setup_resource, run_resource);
    return WsPostOperationCostsAsGiven(project, codes, machine_resource, setup_resource, run_resource, setup_minutes,
                                       run_minutes, delay_minutes, machine_setup, machine_run, machine_delay,
                                       labour_setup, labour_run, works_ref, day, pb_reference);
}

// Writes the entries of one list as movement rows, project list for 0 and resource list for any
// other number. A list that was never created counts as success with nothing to write. The entries
// stay in the list, so calling this twice would write them twice.
int WsProjectCostsToMovements(int list_no, int, const StMovementPosting *posting)
{
    LinkedList *list = list_no == 0 ? &g_project_list : &g_resource_list;
    if (list->created != LIST_CREATED) return 1;
    const char movement = 'w';
    WsCostEntry entry;
    // 'F' reads the first entry and 'N' each following one; anything but -1 ends the loop.
    for (int mode = 'F'; ListReadRec(list, mode, &entry) == -1; mode = 'N') {
        StprtrRec row = entry.row;
        const std::string first(row.first_ref, sizeof row.first_ref), second(row.second_ref, sizeof row.second_ref);
        // Asked anew for each entry, after the previous row has been written, so that several
        // entries with the same references get successive numbers.
        const long next = StMovementNextSeq(first.c_str(), second.c_str());
        // Six digits with leading zeros: 42 becomes "000042". A negative answer is stored as
        // "000000".
        fieldtext::copy(row.sequence, fieldtext::printed("%06ld", next < 0 ? 0 : next).c_str());
        row.movement_type[0] = movement;
        // The first failed write ends the run with 0. Rows already written are not taken back
        // here; that is left to the transaction around the call.
        if (!StMovementWrite(&row)) return 0;
        // Only after the row itself is written, and only with both codes present, which leaves out
        // the mirror entries made without resource posting.
        if (IsDa0552Installed() && !fieldtext::blank(row.project_code) && !fieldtext::blank(row.expense_code))
            StMovementBudgetLink(&row, trimmed(entry.pb_reference).c_str());
    }
    (void)posting;
    return 1;
}

}

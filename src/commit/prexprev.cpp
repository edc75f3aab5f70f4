// Expense and revenue codes: the two-level code structure, the filters that
// narrow the code browses, and the browses themselves.
#include "keyformats.h"
#include "prvalid.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "korel.h"
#include "korprint.h"
#include "narrative.h"
#include "porecs.h"
#include "predicates.h"
#include "prrecs.h"
#include "ponlcom.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

char type_filter = '\0';   // no code passes until a type is chosen
// 1 lets through types, 2 details, and any other value both.
int level_filter = 0;
// Both lengths stay 0 until PrExpCodeStructure has accepted a structure.
int type_length = 0;
int detail_length = 0;

// Puts back the starting values, so after a reset no code passes until a type is chosen again.
void forget()
{
    type_filter = '\0';
    level_filter = 0;
    type_length = detail_length = 0;
}
// Initialising this constant is what registers the reset; nothing has to read its value.
const int registered = RegisterRunState(forget);

// A positive number made of digits only, else 0.
int length_of(const std::string &text)
{
    // At most two digits are taken, so atoi cannot overflow: "08" gives 8, while "100" and "4a"
    // give 0.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::atoi(text.c_str());
}

// The search is bounded by the field width because a full field may have no closing null.
bool is_detail(const char *code, size_t width) { return std::memchr(code, '-', strnlen(code, width)) != nullptr; }

}  // namespace

extern "C" {

// With set at 0 the type argument is ignored and the current filter is returned, which is '\0'
// before the first choice. When setting, any letter other than E or R becomes 'B', which admits
// both kinds.
char PrExpRevTypeFilter(int set, char type)
{
    if (set) type_filter = (type == 'E' || type == 'R' || type == 'B') ? type : 'B';
    return type_filter;
}

int PrExpRevLevelFilter(int set, int level)
{
    if (set) level_filter = level;
    return level_filter;
}

// A code with a hyphen is a detail, one without is a type: "TRAVEL-AIR" is refused at level 1 and
// "TRAVEL" at level 2. Returns 1 for a row to show, 0 for one to skip.
int PrExpRevSelect(const PrerRec *record)
{
    if (type_filter == '\0') return 0;
    if (type_filter != 'B' && record->exp_rev_ind[0] != type_filter) return 0;
    const bool detail = is_detail(record->prerkey_string, sizeof record->prerkey_string);
    if (level_filter == 1 && detail) return 0;
    if (level_filter == 2 && !detail) return 0;
    return 1;
}

// "TRAVEL-AIR" gives the key of "TRAVEL". For a null code or one without a hyphen key_out is left
// untouched, so the caller must set it beforehand.
void PrExpenseParentKey(const char *code, char *key_out)
{
    const char *hyphen = code ? std::strchr(code, '-') : nullptr;
    if (!hyphen) return;
    PrerRecKey1(key_out, std::string(code, hyphen).c_str());
}

// Takes the structure as type length, hyphen, detail length. "6-4" is accepted, since 6 + 4 + 1 is
// 11; "10-10" is refused, since 21 passes the 20 characters of a code. A refused text returns 0,
// leaves the lengths in force as they were and does not write the out parameters. Otherwise the
// result is -1 when a structure is known and 0 when none is.
int PrExpCodeStructure(int set, const char *structure, int *type_length_out, int *detail_length_out)
{
    if (set) {
        const std::string text = fieldtext::trimmed(structure ? structure : "");
        const size_t hyphen = text.find('-');
        const int n = hyphen == std::string::npos ? 0 : length_of(text.substr(0, hyphen));
        const int m = hyphen == std::string::npos ? 0 : length_of(text.substr(hyphen + 1));
        if (n <= 0 || m <= 0 || n + m + 1 > 20) return 0;
        type_length = n;
        detail_length = m;
    }
    if (type_length_out) *type_length_out = type_length;
    if (detail_length_out) *detail_length_out = detail_length;
    return type_length > 0 ? -1 : 0;
}

// Returns what the setter returns, so 0 means that the key's value was not a usable structure and
// the earlier lengths remain.
int PrLoadExpCodeStructure(void)
{
    return PrExpCodeStructure(1, GetSysKey("PREXPSTR", "01"), nullptr, nullptr);
}

}  // extern "C"

// ---- the browse windows ----
namespace {

constexpr int kBrowseSlot = 4;
const char *const nul = nullptr;

PonlcodeKeyParts split_parts(const char *nl_key)
{
    PonlcodeKeyParts parts{};
    PonlcodeKeySplit(nl_key, &parts);
    return parts;
}

// The remembered project of a project's code browse.
struct ProjectValidity {
    // PrBrowseProjectExpRev sets both fields just before its browse; they live outside it because
    // the filter function receives nothing but the row.
    std::string project;
    int kind = 0;
} validity;

// The 'B' passed here has no effect, as set is 0. With no type chosen yet the name is the one for
// both kinds.
std::string filter_name()
{
    const char type = PrExpRevTypeFilter(0, 'B');
    return fmsg(type == 'E' ? "exp_desc" : type == 'R' ? "rev_desc" : "exp_rev_desc", nul);
}

// Fits the record filter to the browse's callback, so the browse must deliver rows laid out as
// PrerRec.
int select_code(const char *row) { return PrExpRevSelect(reinterpret_cast<const PrerRec *>(row)); }

// A code counts as valid when a row exists for this project, kind and code; nothing is read from
// the row.
bool code_valid_for(const std::string &project, int kind, const std::string &code)
{
    char key[FILE_KEY_LEN + 1];
    PrvtKeyOf(key, project.c_str(), kind, code.c_str());
    return FileFindKey(TABLE_PRVT, kBrowseSlot, 'D', 1, key) != 0;
}

// Adds the project's own validity to the general filters. Expense details arrive with kind 2, so
// their type must be valid under kind 1 and the code under 2; for revenue the kinds are 3 and 4.
// With no level filter the type is not tested and the code may be valid under either 2 or 4.
int select_project_code(const char *row)
{
    const PrerRec &r = *reinterpret_cast<const PrerRec *>(row);
    if (!PrExpRevSelect(&r)) return 0;
    const std::string code = fieldtext::trimmed(r.prerkey_string, 20);
    const std::string type = code.substr(0, code.find('-'));
    if (PrExpRevLevelFilter(0, 0) == 2 && !code_valid_for(validity.project, validity.kind - 1, type)) return 0;
    if (code_valid_for(validity.project, validity.kind, code)) return 1;
    // A level filter means that one kind was asked for, so the other is not tried.
    if (PrExpRevLevelFilter(0, 0) != 0) return 0;
    return code_valid_for(validity.project, validity.kind == 4 ? 2 : 4, code) ? 1 : 0;
}

// One window over the codes; F9 leaves the chosen row in row.
int code_window(PrerRec &row, const char *start, BrFilterFn select, int count)
{
    // The columns set up next point into row, so the caller must keep it alive until the window
    // closes.
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("code", nul), 'S', 20, 0, row.prerkey_string, 0);
    BrFormat(2, fmsg("desc", nul), 'S', 40, 0, row.description, 0);
    BrFormat(3, fmsg("group", nul), 'S', 10, 0, row.prerkey2_string, 0);
    brmsg(1, fmsg("f1_f2", nul));
    brmsg(2, fmsg("f3_f6_f7", nul));
    brmsg(3, fmsg("f9_f10", nul));
    BrTitle(fmsg("browse_title", filter_name().c_str(), nul));
    BrSelrec(select, 0);
    // A positive count lets the user mark up to that many codes; the single choice passes 0.
    if (count > 0) BrSelect(1, count, 0, 0);
    char from[FILE_KEY_LEN + 1];
    std::snprintf(from, sizeof from, "%s", start ? start : "");
    return browse(3, FileHandle(TABLE_PRER, kBrowseSlot), from, 20, 1, reinterpret_cast<char *>(&row), sizeof row);
}

// The window opens at the code given. F9 puts the chosen code there and returns -1; any other key
// returns 0 and leaves the text as it was. The buffer needs 21 bytes.
int chosen_code(char *code, BrFilterFn select)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pr", "pa_exprev_maint", 0);
    PrerRec row;
    const int key = code_window(row, code, select, 0);
    restapp(app);
    if (key != 9) return 0;
    std::snprintf(code, 21, "%.20s", row.prerkey_string);
    return -1;
}

// Level-filtered windows keep the caller's level filter as it was.
int chosen_at_level(char *code, int level)
{
    // The level must be read before the new one is set, and put back once the window has closed.
    const int kept = PrExpRevLevelFilter(0, 0);
    PrExpRevLevelFilter(1, level);
    const int result = chosen_code(code, select_code);
    PrExpRevLevelFilter(1, kept);
    return result;
}

// Set by project_window before each browse, because select_project receives just the row.
std::string project_kinds;   // characters a project's posting status must be one of

int select_project(const char *row)
{
    const PrpjRec &p = *reinterpret_cast<const PrpjRec *>(row);
    // An empty list of kinds admits every project. Otherwise a project without a status is
    // refused, as is one whose status is not in the list.
    return project_kinds.empty() || (p.post_status[0] && project_kinds.find(p.post_status[0]) != std::string::npos);
}

void level_column(char *target, const char *row)
{
    std::snprintf(target, 4, "%3d", reinterpret_cast<const PrpjRec *>(row)->level_ind);
}

// The project window over table, shown again on the other index after F4,
// until F1 or F9; with a customer only that customer's projects.
int project_window(int table, char *project, const char *kinds, const char *customer)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pr", "pa_proj_maint", 0);
    project_kinds = kinds ? kinds : "";
    const int handle = FileHandle(table, kBrowseSlot);
    const bool by_customer = customer && !fieldtext::blank(customer);
    if (by_customer) {
        // Blanks at the end are dropped on both sides, so a padded customer column still matches
        // the code given.
        const std::string where =
            fieldtext::printed("(rtrim(customer) = '%s')", DBStringToSQL(fieldtext::trimmed(customer).c_str(), 0));
        // The filter sits on the handle and not on this one window, so it has to be taken off
        // again after the loop; otherwise the next user of the handle would still see this
        // customer's projects alone.
        DBFilter(handle, where.c_str());
    }
    // Index 1 orders by project code and 3 by the alpha key. F4 swaps them.
    int index = 1, key = 0;
    PrpjRec row;
    do {
        std::memset(&row, 0, sizeof row);
        // The field that the rows are sorted by goes in the first column, and the headings below
        // swap with it.
        char *first = index == 1 ? row.prpjkey_string : row.prpjkey3_string;
        char *second = index == 1 ? row.prpjkey3_string : row.prpjkey_string;
        int column = 0;
        BrFormat(++column, fmsg(index == 1 ? "project_code" : "alpha", nul), 'S', 20, 0, first, 0);
        BrFormat(++column, fmsg(index == 1 ? "alpha" : "project_code", nul), 'S', 20, 0, second, 0);
        BrFormat(++column, fmsg("parent", nul), 'S', 20, 0, row.prpjkey2_string, 0);
        BrFormat(++column, fmsg("type", nul), 'S', 10, 0, row.prpjkey4_string, 0);
        BrFormat(++column, fmsg("description", nul), 'S', 40, 0, row.description, 0);
        BrFormat(++column, fmsg("level", nul), 'S', 3, 0, row.analysis, 0);
        // The level is a number in the record. The column is declared over a text field, and this
        // function supplies what is shown in it.
        brfmtfld(column, level_column);
        if (by_customer) BrFormat(++column, fmsg("customer", nul), 'S', 8, 0, row.customer, 0);
        brmsg(1, fmsg("BrF1F2F4", nul));
        brmsg(2, fmsg("f3_f6_f7_f9_f10", nul));
        BrTitle(fmsg("browse_pj_title", nul));
        BrSelrec(select_project, 0);
        brfunc(4, brhold);
        char from[FILE_KEY_LEN + 1] = "";
        // The code given is a starting point on index 1 alone; on the alpha index it would be
        // compared with another key, so that window starts at the beginning.
        if (index == 1) std::snprintf(from, sizeof from, "%s", project ? project : "");
        // The column count is 6, or 7 with the customer, so columns added above are picked up
        // without a change here.
        key = browse(column, handle, from, 20, index, reinterpret_cast<char *>(&row), sizeof row);
        if (key == 4) index = index == 1 ? 3 : 1;
    } while (key != 1 && key != 9);
    if (by_customer) DBFilter(handle, "");
    restapp(app);
    if (key != 9) return 0;
    // The code is taken from prpjkey_string on either index, so F9 in the alpha window returns a
    // project code too.
    std::snprintf(project, 21, "%.20s", row.prpjkey_string);
    return 1;
}

}  // namespace

extern "C" {

int PrBrowseExpRev(char *code) { return chosen_code(code, select_code); }

int PrBrowseExpRevTypes(char *code) { return chosen_at_level(code, 1); }

int PrBrowseExpRevDetails(char *code) { return chosen_at_level(code, 2); }

// The caller passes count entries of 21 bytes one after another, and the first is also where the
// window starts. Returns 1 after F9, else 0 with the entries untouched.
int PrBrowseExpRevMulti(char *codes, int count)
{
    if (count < 1) return 0;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pr", "pa_exprev_maint", 0);
    PrerRec row;
    int key = 0;
    do {
        key = code_window(row, codes, select_code, count);
    } while (key != 1 && key != 9);
    restapp(app);
    if (key != 9) return 0;
    for (int n = 1; n <= count; ++n) {
        const char *chosen = brselkey(n);
        if (!chosen || !*chosen) break;
        // Entry n begins at (n - 1) * 21, so the third is at 42. The codes are padded to 20
        // characters here, unlike the single choice. Entries after the last marked code keep their
        // old content.
        std::snprintf(codes + (n - 1) * 21, 21, "%-20.20s", chosen);
    }
    return 1;
}

// Mode 0 browses expense codes, 1 revenue codes, and any other value both. The type and level
// filters set here stay in force after the return, unlike in the browses by level.
int PrBrowseProjectExpRev(const char *project, char *code, int mode)
{
    const char type = mode == 0 ? 'E' : mode == 1 ? 'R' : 'B';
    // The project is read with its extension columns, beyond its base row.
    std::vector<char> buffer(2048, '\0');
    char key[FILE_KEY_LEN + 1];
    PrpjRecKey1(key, project);
    SelectExtensions(TABLE_PRPJ_339, -1);
    const bool found = project && !fieldtext::blank(project) &&
                       FileRead(TABLE_PRPJ_339, kBrowseSlot, 'D', 1, key, 0, buffer.data(), 0);
    PrpjRec p;
    // Copies the base row out of the larger buffer. If nothing was read it holds zeros, and the
    // test of found below comes first.
    std::memcpy(&p, buffer.data(), sizeof p);
    PrLoadExpCodeStructure();
    PrExpRevTypeFilter(1, type);
    // With no such project, or one with posting status 'O', there is no project list to hold the
    // codes against, so every detail code of the chosen type is offered.
    if (!found || p.post_status[0] == 'O') {
        PrExpRevLevelFilter(1, 2);
        return PrBrowseExpRev(code);
    }
    // Expense or revenue alone shows details; both together shows types as well.
    PrExpRevLevelFilter(1, mode == 0 || mode == 1 ? 2 : 0);
    validity.project = fieldtext::trimmed(project);
    // Details of expense are kept under kind 2; kind 4 serves the other modes, where
    // select_project_code can fall back to 2.
    validity.kind = mode == 0 ? 2 : 4;
    return chosen_code(code, select_project_code);
}

int PrBrowseProjects(char *project, const char *kinds) { return project_window(TABLE_PRPJ_339, project, kinds, nullptr); }

int PrBrowseGlobalProjects(char *project, const char *kinds)
{
    return project_window(TABLE_PRPJ_596, project, kinds, nullptr);
}

// A blank or null customer puts no filter on the window, whatever is chosen here.
int PrBrowseCustomerProjects(char *project, const char *kinds, const char *customer)
{
    if (IsDa1197Installed()) {
        const std::string by_customer = fmsg("browse_by_customer", nul), all = fmsg("browse_all_projects", nul);
        if (pcselbrw(by_customer.c_str(), all.c_str(), nul) == 2)
            return project_window(TABLE_PRPJ_339, project, kinds, customer);
    }
    return project_window(TABLE_PRPJ_339, project, kinds, nullptr);
}

}  // extern "C"

// ---- the printed code list ----
namespace {

const char *const kCodeReport = "32311def-2808-41dd-9108-51d98829f1b3";

// The width of a narrative format picture such as "U10" (10 without one).
int format_width(const char *format)
{
    // The letter is skipped and the digits after it are read: "U10" gives 10. Nothing after the
    // letter, or a width over 20 such as "U25", gives 10.
    const int width = format && *format ? std::atoi(format + 1) : 0;
    return width > 0 && width <= 20 ? width : 10;
}

void print_code(const PrerRec &r, int code_width)
{
    const std::string code = fieldtext::trimmed(r.prerkey_string, 20);
    const bool detail = code.find('-') != std::string::npos;
    const int width = detail ? format_width(NarrativeCodeFormat("049")) : 10;
    // One column serves two purposes: a detail shows its integration code in the width of its
    // format, a type shows its group.
    const std::string grp_intg = detail ? fieldtext::printed("%-*.*s", width, width, r.int_analysis)
                                        : fieldtext::printed("%-10.10s", r.prerkey2_string);
    // The include mark is character 21 of int_analysis, behind the 20 of the integration code. The
    // length test keeps a shorter text from being read past its end, and the cast is needed
    // because toupper is undefined for negative values.
    const std::string include = IsDa0715Installed() && std::strlen(r.int_analysis) > 20
                                    ? std::string(1, (char)std::toupper((unsigned char)r.int_analysis[20]))
                                    : std::string();
    // Names and values alternate, and the null pointer ends the list. The periods share one field:
    // the first starts at character 1 and the second at character 6, so "0124-1224" prints as 0124
    // and 1224. A field of five characters or fewer has no end period.
    printfld("detail", "code", fieldtext::printed("%-*.*s", code_width, code_width, code.c_str()).c_str(),
             "description", fieldtext::trimmed(r.description, 40).c_str(), "start_period",
             fieldtext::printed("%.4s", r.active_periods).c_str(), "end_period",
             fieldtext::printed("%.4s", std::strlen(r.active_periods) > 5 ? r.active_periods + 5 : "").c_str(),
             "chargeable", fieldtext::printed("%.1s", r.chargeable).c_str(), "intg_desc",
             fmsg("integration", nul), "grp_intg", grp_intg.c_str(), "exprev_include", include.c_str(), nul);
}

}  // namespace

extern "C" {

// With a record, prints that code without testing the filters and without a total. With null,
// prints each code that passes PrExpRevSelect, then the count. Returns the number printed, which
// is 0 as well when the spool file could not be opened.
int PrPrintExpRev(const PrerRec *record)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pr", "pa_exprev_maint", 0);
    int channel = 0, spool = 0;
    if (spoolopn(0, "report", &channel, &spool, kCodeReport) != 0) {
        restapp(app);
        return 0;
    }
    popup("printing");
    useprint("report", channel);
    gettime();
    printfld("header", "code_desc", filter_name().c_str(), "date", Getsysdate(), "time", Getsystime(), nul);
    int type_length = 0, detail_length = 0;
    // A set of 0 asks for the lengths in force and changes nothing.
    PrExpCodeStructure(0, nullptr, &type_length, &detail_length);
    // A structure of "6-4" gives a column of 11, hyphen included. With no structure known the full
    // 20 are used.
    const int code_width = type_length > 0 ? type_length + detail_length + 1 : 20;
    int printed_count = 0;
    if (record) {
        print_code(*record, code_width);
        printed_count = 1;
    } else {
        char key[FILE_KEY_LEN + 1] = " ";   // a row-key table is not read from an empty key
        std::vector<char> row(2048, '\0');   // the code with its extension columns
        PrerRec r;
        // The first read uses 'F' and the rest 'N'. A skipped code also passes through the step of
        // the loop, so the mode changes even when the first row is refused.
        for (char mode = 'F'; FileRead(TABLE_PRER, kBrowseSlot, mode, 1, key, 0, row.data(), 0); mode = 'N') {
            std::memcpy(&r, row.data(), sizeof r);
            if (!PrExpRevSelect(&r)) continue;
            print_code(r, code_width);
            ++printed_count;
        }
        printfld("totals", "no_of_records", fieldtext::printed("%6d", printed_count).c_str(), nul);
    }
    endprint("report");
    spoolcl(channel, spool);
    popdown();
    restapp(app);
    return printed_count;
}

}  // extern "C"

// ---- the browse source over the project companions of code shares ----
namespace {

constexpr int kExtSlot = 3;   // this source's own handle: a browse reads on between calls
constexpr int kProjectIndex = 2;

// The distinct orders of one project, served in key order ("%-20.20s%-10.10s").
struct OrderPairs {
    // One order may have many rows; the set keeps it once and in key order, each entry being 20
    // characters of project and 10 of order.
    std::set<std::string> pairs;
    // Points into pairs, so it must be set again whenever the set is cleared or refilled.
    std::set<std::string>::const_iterator next;
    std::string project;   // 20 characters; empty before the first fill
} orders;

void forget_orders()
{
    orders.pairs.clear();
    orders.next = orders.pairs.end();
    orders.project.clear();
}
const int orders_registered = RegisterRunState(forget_orders);

// Padded to the full 20 characters, so that two projects can be compared directly and the result
// can head a pair.
std::string project_of(const PonlextRec &row) { return fieldtext::printed("%-20.20s", row.project); }

bool read_ext(char mode, char *key, PonlextRec *row)
{
    return FileReadRow(TABLE_PONLEXT, kExtSlot, mode, kProjectIndex, key, 0, *row) != 0;
}

// The first row whose project sorts at or after from (a longer key sorts
// after every row of its first 20 characters).
bool first_from(const std::string &from, PonlextRec *row)
{
    // An exact match is tried first, then the next row after it. With a project plus one high
    // character the exact read finds nothing, and the second lands on the first row of the
    // following project.
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", from.c_str());
    return read_ext('D', key, row) || read_ext('N', key, row);
}

void end_of_table(char *key_out)
{
    std::snprintf(key_out, 21, "%s", HighChar(20));
    *Geterrcode() = ENDFILE;
}

// Fills the list with the orders of the first project at or after from that
// has any; false at the end of the table.
bool fill_orders(const std::string &from)
{
    orders.pairs.clear();
    PonlextRec row;
    bool more = first_from(from, &row);
    // Each turn takes in one whole project. The inner loop stops on the first row of the next one,
    // which is still in row when the outer loop goes round, so projects without orders are passed
    // over and no row is lost.
    while (more) {
        // A copy, because row is overwritten while the inner loop still compares against it.
        const std::string project = project_of(row);
        char key[FILE_KEY_LEN + 1];
        for (; more && project_of(row) == project; more = read_ext('N', key, &row))
            if (row.nl_key[0] == 'O')
                orders.pairs.insert(project + fieldtext::printed("%-10.10s", split_parts(row.nl_key).part2));
        // Remembered so that next_order can ask for the project after this one.
        orders.project = project;
        if (!orders.pairs.empty()) break;
    }
    // Clearing the set made the old position invalid, so it is set on both outcomes.
    orders.next = orders.pairs.begin();
    return !orders.pairs.empty();
}

// Serves the orders one by one across projects. Mode 'F' starts at the project in the first 20
// characters of key; otherwise the list goes on from where it stands and key is used for output
// alone.
int next_order(char *key, char mode, PonlextRec *record)
{
    if (mode == 'F' && !fill_orders(fieldtext::printed("%-20.20s", key))) {
        end_of_table(key);
        return 0;
    }
    if (mode != 'F' && orders.next == orders.pairs.end()) {
        // past every row of the project just served
        if (orders.project.empty() || !fill_orders(orders.project + HighChar(1))) {
            end_of_table(key);
            return 0;
        }
    }
    // The reference stays good after the step forward, since the set does not change until the
    // next fill.
    const std::string &pair = *orders.next++;
    std::memset(record, 0, sizeof *record);
    // The record is made up from the pair and not read: for order "PO1" nl_key is "O" followed by
    // the ten padded characters. Apart from this and the project its fields are zero.
    std::snprintf(record->nl_key, sizeof record->nl_key, "O%s", pair.substr(20).c_str());
    std::snprintf(record->project, sizeof record->project, "%s", pair.substr(0, 20).c_str());
    // Writes 30 characters and a null, so the caller's key needs at least 31 bytes.
    std::snprintf(key, 31, "%s", pair.c_str());
    return 1;
}

// Serves the rows of one kind within one project. Mode 'F' starts at the project's first row,
// while 'N' reads on from where the handle stands, so no other read on this slot may come between
// the calls.
int next_of_kind(char *key, char kind, char mode, PonlextRec *record)
{
    const std::string project = fieldtext::printed("%-20.20s", key);
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", project.c_str());
    for (bool found = mode == 'F' ? read_ext('D', k, record) : read_ext('N', k, record); found;
         found = read_ext('N', k, record)) {
        // The index runs on into the next project, and this is where the search ends.
        if (project_of(*record) != project) break;
        if (record->nl_key[0] != kind) continue;
        std::snprintf(key, 21, "%s", project.c_str());
        return 1;
    }
    *Geterrcode() = ENDFILE;
    return 0;
}

}  // namespace

// Kind 'O' gives each order once and continues over all later projects; any other kind gives
// single rows and stops at the end of the project in key. The list and the handle are shared, so
// two such browses cannot be interleaved. A mode other than 'F' or 'N' returns 0 without setting
// the end status.
extern "C" int PoNlExtBrowseRead(char *key, char kind, char mode, PonlextRec *record)
{
    if (mode != 'F' && mode != 'N') return 0;
    return kind == 'O' ? next_order(key, mode, record) : next_of_kind(key, kind, mode, record);
}

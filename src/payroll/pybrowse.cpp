// Pick lists of the payroll helpers: payrolls, employees (of the current
// payroll or of all), the category chooser and the employee search.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "payroll.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Lets the user pick a payroll code, an employee, a pension scheme, a department, a pay point or a
// category. The browses bind columns to the fields of a local row, build a start key, run browse
// and hand back a choice only when it ended with key 9; they return -1 for a choice and 0
// otherwise. The employee search runs inside PyEmployeeBrowse: it reads through the handle left in
// the work area and stores a key in searched(), from which the browse starts again.
constexpr int kEnquiry = 1;
constexpr int kSearchKey = 5;
constexpr int kCategoryPage = 10;
const char *const kEnd = nullptr;

// The key an employee search found, where the browse starts again; empty
// when the browse was left otherwise.
std::string &searched()
{
    static std::string key;
    return key;
}

std::string current_payroll() { return fieldtext::trimmed(PyWorkArea()->payroll.payroll_code, 2); }

// Copies the chosen field without its padding. The caller's buffer needs width + 1 bytes, as 3 for
// a payroll and 11 for an employee.
template <size_t N>
void give(char *code, const char (&field)[N], size_t width)
{
    std::snprintf(code, width + 1, "%s", fieldtext::trimmed(field, width).c_str());
}

// The columns are tied to this row's own fields, so the same row must be passed to browse
// afterwards.
void payroll_columns(PypayrolRec &row)
{
    BrFormat(1, "payroll", 'S', 3, 0, row.payroll_code, 0);
    BrFormat(2, "description", 'S', 31, 0, row.description, 0);
    BrFormat(3, "frequency", 'S', 15, 0, row.frequency, 0);
    brfmtfld(3, PyFrequencyText);
    BrFormat(4, "current_period", 'S', 3, 0, row.current_period, 0);
    BrFormat(5, "periods_in_year", 'S', 3, 0, row.periods_in_year, 0);
    BrFormat(6, "log_year", 'S', 5, 0, row.log_year, 0);
}

// Fits the search to the form brfunc takes; the outcome travels through searched(), not through
// the return value.
int search_from_browse(char *)
{
    PyEmployeeSearch();
    return 0;
}

// Employee columns in the order of the browse's kind, the pay status last.
int employee_columns(PypersonRec &row, int kind)
{
    // The lambdas share n by reference, so the order of the calls below sets the column numbers.
    // Kind 1 ends with four columns, the other kinds with five, and the returned n is the count
    // browse needs.
    int n = 1;
    auto employee = [&] { BrFormat(n++, "employee", 'S', 13, 0, row.employee_code, 0); };
    auto surname = [&] { BrFormat(n++, "surname", 'S', 21, 0, row.surname, 0); };
    auto forename = [&] { BrFormat(n++, "forename", 'S', 15, 0, row.forename, 0); };
    auto alpha = [&] { BrFormat(n++, "alpha", 'S', 11, 0, row.alpha_key, 0); };
    if (kind == 1) {
        surname(), employee(), forename();
    } else if (kind == 5) {
        alpha(), employee(), surname(), forename();
    } else {
        employee(), surname(), forename(), alpha();
    }
    BrFormat(n, "status", 'S', 31, 0, row.pay_status, 0);
    brfmtfld(n, PyStatusColumn);
    return n;
}

}  // namespace

// The list starts at the current payroll. code is written only when a payroll is chosen.
int PyPayrollBrowse(char *code)
{
    const int handle = FileHandle(TABLE_PYPAYROL, kEnquiry);
    if (handle < 0) return 0;
    // A copy, so that moving through the list doesn't change the payroll in the work area.
    PypayrolRec row = PyWorkArea()->payroll;
    payroll_columns(row);
    BrTitle("payrolls");
    char start[FILE_KEY_LEN + 1];
    PypayrolRecKey1(start, current_payroll().c_str());
    const int key = browse(6, handle, start, static_cast<int>(std::strlen(start)), 1,
                           reinterpret_cast<char *>(&row), sizeof row);
    FileClose(TABLE_PYPAYROL, kEnquiry);
    if (key != 9) return 0;
    give(code, row.payroll_code, 2);
    return -1;
}

// list must hold len entries of four bytes each. They are made blank and terminated before
// anything can fail, so after a 0 for a missing handle or a cancelled browse the entries still
// read as blanks.
int PyPayrollMultiSelect(char *list, int len, BrFilterFn select)
{
    if (!list || len <= 0) return 0;
    std::memset(list, ' ', static_cast<size_t>(len) * 4);
    for (int i = 0; i < len; ++i) list[4 * i + 3] = '\0';
    const int handle = FileHandle(TABLE_PYPAYROL, kEnquiry);
    if (handle < 0) return 0;
    PayrollWorkArea *w = PyWorkArea();
    // This changes the shared work area itself, not just the row copied from it next, so a caller
    // that needs its current payroll afterwards must keep it beforehand.
    fieldtext::copy(w->payroll.payroll_code, "");
    PypayrolRec row = w->payroll;
    payroll_columns(row);
    BrTitle("payrolls");
    BrSelect(1, len, 0, 0);
    if (select) BrSelrec(select, nullptr);
    char start[FILE_KEY_LEN + 1];
    PypayrolRecKey1(start, "");
    const int key = browse(6, handle, start, static_cast<int>(std::strlen(start)), 1,
                           reinterpret_cast<char *>(&row), sizeof row);
    FileClose(TABLE_PYPAYROL, kEnquiry);
    if (key != 9) return 0;
    for (int n = 1; n <= len; ++n) {
        const std::string chosen = fieldtext::trimmed(brselkey(n), 2);
        // Choices count from 1 and the first empty one ends them; the entries after it stay blank.
        if (chosen.empty()) break;
        // No terminator is copied, so a one-character code such as "7" keeps its blanks and its
        // entry reads "7" and two blanks.
        std::memcpy(list + 4 * (n - 1), chosen.c_str(), chosen.size());
    }
    return -1;
}

// Kind 1 starts from typed text in index 4, kind 5 in index 3, and any other kind in index 1
// within the current payroll. The first column follows the same choice in employee_columns, so the
// two must change together.
int PyEmployeeBrowse(char *code, int kind)
{
    const int handle = FileHandle(TABLE_PYPERSON, kEnquiry);
    if (handle < 0) return 0;
    // Lends the handle to PyEmployeeSearch, which gives up when it is negative; it goes back to -1
    // before the table is closed.
    PyWorkArea()->employee_handle = handle;
    const std::string payroll = current_payroll();
    const std::string typed = code ? code : "";
    char start[FILE_KEY_LEN + 1];
    int index = 1;
    if (kind == 1) index = 4, PypersonRecKey4(start, typed.c_str());
    else if (kind == 5) index = 3, PypersonRecKey3(start, typed.c_str());
    else PypersonRecKey1(start, payroll.c_str(), typed.c_str());
    PypersonRec row;
    int key;
    for (;;) {
        std::memset(&row, 0, sizeof row);
        const int columns = employee_columns(row, kind);
        BrTitle("employees");
        // Needed above all for indexes 3 and 4, whose start keys don't name a payroll.
        BrSelrec(PyInCurrentPayroll, nullptr);
        brmsg(1, "browse_fkeys_C");
        // The search builds a key of index 1, which would not suit a browse on another index.
        if (index == 1) brfunc(kSearchKey, search_from_browse);
        // Must be emptied before each round: a key left from an earlier search would make the loop
        // start again even after the user had chosen or left.
        searched().clear();
        key = browse(columns, handle, start, static_cast<int>(std::strlen(start)), index,
                     reinterpret_cast<char *>(&row), sizeof row);
        if (searched().empty()) break;
        std::snprintf(start, sizeof start, "%s", searched().c_str());
    }
    PyWorkArea()->employee_handle = -1;
    FileClose(TABLE_PYPERSON, kEnquiry);
    if (key != 9) return 0;
    give(code, row.employee_code, 10);
    return -1;
}

// Index 2 is entered with the employee code alone, so the list isn't tied to one payroll and shows
// the payroll as a column.
int PyEmployeeBrowseAll(char *code)
{
    const int handle = FileHandle(TABLE_PYPERSON, kEnquiry);
    if (handle < 0) return 0;
    PypersonRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, "employee", 'S', 10, 0, row.employee_code, 0);
    BrFormat(2, "payroll", 'S', 3, 0, row.payroll_code, 0);
    brfmtfld(2, PyPayrollCodeColumn);
    BrFormat(3, "surname", 'S', 21, 0, row.surname, 0);
    BrFormat(4, "forename", 'S', 15, 0, row.forename, 0);
    BrFormat(5, "alpha", 'S', 11, 0, row.alpha_key, 0);
    BrFormat(6, "status", 'S', 31, 0, row.pay_status, 0);
    brfmtfld(6, PyStatusColumn);
    BrTitle("all_employees");
    brmsg(1, "browse_fkeys_B");
    char start[FILE_KEY_LEN + 1];
    PypersonRecKey2(start, code ? code : "");
    const int key = browse(6, handle, start, static_cast<int>(std::strlen(start)), 2,
                           reinterpret_cast<char *>(&row), sizeof row);
    FileClose(TABLE_PYPERSON, kEnquiry);
    if (key != 9) return 0;
    give(code, row.employee_code, 10);
    return -1;
}

// Starts at the code already in the caller's buffer, or at an empty one when code is null, though
// a choice can't be given back through null.
int PyPensionBrowse(char *code)
{
    const int handle = FileHandle(TABLE_PYPENSN, kEnquiry);
    if (handle < 0) return 0;
    PypensnRec row{};
    BrFormat(1, "scheme_code", 'S', 11, 0, row.scheme_code, 0);
    BrFormat(2, "scheme_number", 'S', 21, 0, row.scheme_number, 0);
    BrFormat(3, "scheme_comps", 'S', 3, 0, row.scheme_comps, 0);
    BrFormat(4, "scheme_provider", 'S', 33, 0, row.scheme_provider, 0);
    BrTitle("pension_schemes");
    char start[FILE_KEY_LEN + 1];
    PypensnRecKey1(start, code ? code : "");
    const int key = browse(4, handle, start, static_cast<int>(std::strlen(start)), 1,
                           reinterpret_cast<char *>(&row), sizeof row);
    FileClose(TABLE_PYPENSN, kEnquiry);
    if (key != 9) return 0;
    give(code, row.scheme_code, 10);
    return -1;
}

namespace {

// Departments and pay points share one layout: code, description, and the
// manager or the reference.
template <typename Rec>
int code_browse(int table, const char *title, const char *const (&captions)[3], const char *start_key, Rec &row,
                char (&code_field)[11], char (&description)[31], char (&third)[21], char *code)
{
    // The three field references must be members of row: browse fills row, and the choice is then
    // read through code_field.
    const int handle = FileHandle(table, kEnquiry);
    if (handle < 0) return 0;
    BrFormat(1, captions[0], 'S', 11, 0, code_field, 0);
    BrFormat(2, captions[1], 'S', 31, 0, description, 0);
    BrFormat(3, captions[2], 'S', 21, 0, third, 0);
    BrTitle(title);
    char start[FILE_KEY_LEN + 1];
    std::snprintf(start, sizeof start, "%s", start_key);
    const int key = browse(3, handle, start, static_cast<int>(std::strlen(start)), 1,
                           reinterpret_cast<char *>(&row), sizeof row);
    FileClose(table, kEnquiry);
    if (key != 9) return 0;
    give(code, code_field, 10);
    return -1;
}

}  // namespace

// Kind 6 lists departments; any other kind lists pay points.
int PyDeptOrPayPointBrowse(int kind, char *code)
{
    char start[FILE_KEY_LEN + 1];
    if (kind == 6) {
        PydeptRec row{};
        static const char *const captions[3] = {"department", "description", "manager"};
        PydeptRecKey1(start, code ? code : "");
        return code_browse(TABLE_PYDEPT, "departments", captions, start, row, row.department, row.description, row.manager,
                           code);
    }
    PypointRec row{};
    static const char *const captions[3] = {"pay_point", "description", "reference"};
    PypointRecKey1(start, code ? code : "");
    return code_browse(TABLE_PYPOINT, "pay_points", captions, start, row, row.pay_point, row.description, row.reference,
                       code);
}

// Shows up to twenty category names in pages of ten. On a choice, name receives at most 21
// characters and a terminator, so it needs 22 bytes.
int PyCategorySelect(char *name)
{
    AppContextScope context("py", "category_selection");
    if (openform("category_select") != NOERROR) return 0;
    const PyglobalRec &g = PyWorkArea()->global;
    const char *const all[] = {g.category_1,  g.category_2,  g.category_3,  g.category_4,  g.category_5,
                               g.category_6,  g.category_7,  g.category_8,  g.category_9,  g.category_10,
                               g.category_11, g.category_12, g.category_13, g.category_14, g.category_15,
                               g.category_16, g.category_17, g.category_18, g.category_19, g.category_20};
    std::string names[20];
    int count = 0;
    for (int i = 0; i < 20; ++i) {
        names[i] = fieldtext::trimmed(all[i], sizeof g.category_1);
        // count is the place of the last name in use, not the number of names. With names only in
        // places 1 and 12 it is 12, so gaps keep their places and a second page is offered.
        if (!names[i].empty()) count = i + 1;
    }
    const bool two_pages = count > kCategoryPage;
    int page = 0, key = 1, chosen = -1;
    for (;;) {
        const char *entries[kCategoryPage];
        for (int i = 0; i < kCategoryPage; ++i) {
            entries[i] = names[page * kCategoryPage + i].c_str();
            putarray(nullptr, "categories", i + 1, entries[i], kEnd);
        }
        fkeys(fmsg(two_pages ? "FK_9_6_1_B" : "FK_9_1_C", kEnd), "");
        if (two_pages) allowkey(9, 6, 1, 0);
        else allowkey(9, 1, 0);
        // The last entry to choose on this page, from 0. With count 12 the first page gives 9 and
        // the second min(10, 2) - 1 = 1; with no names at all, max holds it at 0.
        const int last = std::max(0, std::min(kCategoryPage, count - page * kCategoryPage) - 1);
        const int at = choose("category", entries, 0, last, 0);
        key = *Getfnkey();
        // Key 6 turns between the two pages, and the loop then fills the form again.
        if (key == 6 && two_pages) {
            page = 1 - page;
            continue;
        }
        if (key == 9 || key == 1) {
            // Turns the place on the page into the place among all twenty: entry 1 on the second
            // page is 10 + 1 = 11. Key 1 gets here too but is refused after the form closes.
            chosen = at < 0 ? -1 : page * kCategoryPage + at;
            break;
        }
    }
    fkeys("", "");
    closform("category_select");
    if (key != 9 || chosen < 0) return 0;
    std::snprintf(name, 22, "%s", names[chosen].c_str());
    return -1;
}

// Asks for an employee code and finds the nearest employee of the current payroll. It returns 0 on
// every path; success shows only as a key in searched().
int PyEmployeeSearch(void)
{
    char typed[11] = "";
    int key;
    {
        // The context lasts only for this block, so it has ended before the files are read.
        AppContextScope context("py", "system");
        if (openform("search") != NOERROR) return 0;
        putfield(nullptr, "prompt", fmsg("search_prompt", kEnd), kEnd);
        for (;;) {
            allowkey(1, 9, 0);
            WRecordSourceLocation("GETFIELD", __FILE__, __LINE__);
            getfield("employee_code", "S10", typed);
            key = *Getfnkey();
            if (key == 1 || key == 9) break;
            bell();
        }
        closform("search");
    }
    const int handle = PyWorkArea()->employee_handle;
    // A negative handle means that no employee browse is running to search in.
    if (key != 9 || handle < 0) return 0;
    const std::string payroll = current_payroll();
    char key_text[FILE_KEY_LEN + 1];
    PypersonRecKey1(key_text, payroll.c_str(), fieldtext::trimmed(typed).c_str());
    PypersonRec row;
    bool found = AReadRow(handle, DBI_READ_D, key_text, 1, 0, row) >= 0;
    if (!found) {
        // The next employee, or the payroll's last when none follows.
        ARead(handle, DBI_READ_D, key_text, 1, 0, nullptr, 0);
        // The next record may belong to the following payroll, so its two-character code is
        // compared before it is accepted.
        found = AReadRow(handle, DBI_READ_N, key_text, 1, 0, row) >= 0 &&
                std::strncmp(row.payroll_code, payroll.c_str(), 2) == 0;
        if (!found) {
            // HighChar(10) takes the place of the code so that the read backwards starts past the
            // payroll's employees. The payroll is compared again, as one without employees would
            // lead into the payroll before it.
            PypersonRecKey1(key_text, payroll.c_str(), HighChar(10));
            ARead(handle, DBI_READ_D, key_text, 1, 0, nullptr, 0);
            found = AReadRow(handle, DBI_READ_P, key_text, 1, 0, row) >= 0 &&
                    std::strncmp(row.payroll_code, payroll.c_str(), 2) == 0;
        }
    }
    if (!found) return 0;
    // Built from the row found, not from the typed text, so the browse starts on an employee that
    // exists.
    PypersonRecKey1(key_text, payroll.c_str(), row.employee_code);
    searched() = key_text;
    BrEnsue(1);
    return 0;
}

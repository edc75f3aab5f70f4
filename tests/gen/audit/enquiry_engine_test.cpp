// Configured enquiries, on both backends: definitions loaded and checked,
// selections over a window's rows (ranges, case folding), the chain run with
// scripted keys, a row accepted for a caller, nested enquiries, the index a
// window reads by, sort texts and the text column reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "auditenqcfg.h"
#include "cwin.h"
#include "enqengine.h"
#include "enquiry_rows.h"
#include "form_home.h"
#include "korel.h"
#include "rsl_services.h"

namespace {

using enqrows::WindowSpec;

const std::vector<std::string> kTypeColumns{"document_type", "eff_date_rule"};
const char *const kTypes[] = {"ab", "AB", "Bz", "CD", "ZZ", "AA", "ce"};
const char *const kRules[] = {"3", "1", "2", "1", "3", "2", "1"};   // sorted on in some windows

// The numbered window over the document types, prefix D.
WindowSpec types_window(const char *selection_form = "dsel", const char *list_form = "dlist")
{
    WindowSpec w;
    w.name = "types";
    w.number = 1;
    w.table = "ce_document_type";
    w.prefix = "D";
    w.selection_form = selection_form;
    w.list_form = list_form;
    w.high_column = "document_type";
    return w;
}

// A second window over the document types, prefix E, listed on elist.
WindowSpec rules_window(const char *name, int number)
{
    WindowSpec w;
    w.name = name;
    w.number = number;
    w.table = "ce_document_type";
    w.prefix = "E";
    w.list_form = "elist";
    w.high_column = "document_type";
    return w;
}

// Rewrites the stored row of an enquiry's window after change has had it.
void change_window(const char *enquiry, const char *window, const std::function<void(CeenqwRec &)> &change)
{
    char key[CEENQW_M_KEY1_LEN + 1];
    CeenqwRec w{};
    ASSERT_EQ(FileReadRow(TABLE_CEENQW, 2, 'D', 1, CeenqwRecKey1(key, enquiry, window), 1, w), 1);
    change(w);
    ASSERT_EQ(FileRewriteRow(TABLE_CEENQW, 2, w), 1);
}

// A screen log line that puts a text on a line of a list field ("FIELD
// form.field[line]=text"): the line and the text without trailing blanks.
bool list_cell(const std::string &l, const std::string &prefix, int &line, std::string &text)
{
    if (l.rfind(prefix, 0) != 0) return false;
    size_t close = l.find("]=", prefix.size());
    text = l.substr(close + 2);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    line = std::stoi(l.substr(prefix.size(), close - prefix.size()));
    return true;
}

class Enquiries : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(home_.make());
        home_.form("ce/doctypes/dsel.frm", enqrows::selection_form("D", {"document_type"}));
        home_.form("ce/doctypes/dlist.frm", enqrows::list_form("D", kTypeColumns, 8));
        home_.form("ce/doctypes/clist.frm", enqrows::list_form("A", {"currency_code"}, 4));
        home_.form("ce/doctypes/blist.frm", enqrows::list_form("AB", {"currency_code"}, 4));
        home_.form("ce/doctypes/dshort.frm", enqrows::list_form("D", kTypeColumns, 3));
        home_.form("ce/doctypes/elist.frm", enqrows::list_form("E", kTypeColumns, 8));
        home_.form("ce/doctypes/esel.frm", enqrows::selection_form("E", {"document_type"}));
        for (size_t i = 0; i < std::size(kTypes); ++i) ASSERT_NO_FATAL_FAILURE(enqrows::put_doctype(kTypes[i], kRules[i]));
        scr_script_push("");
        scr_log_clear();
    }
    // An enquiry of one numbered window over the document types.
    static void types_enquiry(const char *name, const char *selection, const char *case_flag,
                              const char *selection_form = "dsel", const char *link = "", const char *sort = "",
                              const char *list_form = "dlist")
    {
        ASSERT_NO_FATAL_FAILURE(enqrows::put_header(name, "doctypes"));
        WindowSpec w = types_window(selection_form, list_form);
        w.sort_column = sort;
        if (*link) {
            w.link_type = "E";
            w.link_name = link;
        }
        ASSERT_NO_FATAL_FAILURE(enqrows::put_window(name, w));
        ASSERT_NO_FATAL_FAILURE(enqrows::put_column(name, "types", "document_type", selection, case_flag));
    }
    static int run(const char *name, char mode = 'E', const char *caller_table = nullptr)
    {
        EnquiryCall call{};
        call.name = name;
        call.mode = mode;
        call.caller_table = caller_table;
        return RunEnquiry(&call);
    }
    // The last texts put on the lines of a list field, by line.
    static std::map<int, std::string> lines_of(const char *form, const char *field)
    {
        std::map<int, std::string> out;
        const std::string prefix = std::string("FIELD ") + form + "." + field + "[";
        int line;
        std::string text;
        for (int i = 0; i < scr_log_count(); ++i)
            if (list_cell(scr_log_line(i), prefix, line, text)) out[line] = text;
        return out;
    }
    static std::vector<std::string> listed()
    {
        std::vector<std::string> rows;
        for (const auto &[line, text] : lines_of("dlist", "DDdocument_type"))
            if (!text.empty()) rows.push_back(text);
        return rows;
    }
    static bool logged(const std::string &text) { return scr_log_find(text.c_str(), 0) >= 0; }
    // The rows a list form showed at each wait for a key.
    static std::vector<std::vector<std::string>> pages(const char *form, const char *field = "DDdocument_type")
    {
        std::vector<std::vector<std::string>> out;
        std::map<int, std::string> shown;
        const std::string prefix = std::string("FIELD ") + form + "." + field + "[";
        for (int i = 0; i < scr_log_count(); ++i) {
            std::string l = scr_log_line(i);
            if (l.rfind("SOURCE GETKEY", 0) == 0) {
                std::vector<std::string> page;
                for (const auto &[line, text] : shown)
                    if (!text.empty()) page.push_back(text);
                out.push_back(page);
            }
            int line;
            std::string text;
            if (list_cell(l, prefix, line, text)) shown[line] = text;
        }
        return out;
    }

    testco::FormHome home_;
};

TEST_P(Enquiries, SelectionsBoundTheRowsListed)
{
    const struct {
        const char *selection, *case_flag;
        std::vector<std::string> rows;
    } cases[] = {
        // Folded bounds: the key range runs from AB to cd, the row test ignores case.
        {"ab:cd", "N", {"AB", "Bz", "CD", "ab"}},
        {"ab:cd", "Y", {"ab"}},
        {"", "Y", {"AA", "AB", "Bz", "CD", "ZZ", "ab", "ce"}},
        // The key range takes CD by its first character, the row test does not.
        {"B:C", "Y", {"Bz"}},
        {"CD", "Y", {"CD"}},
        {"x:y", "Y", {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.selection) + " case " + c.case_flag);
        const std::string name = "sel" + std::to_string(n++);
        ASSERT_NO_FATAL_FAILURE(types_enquiry(name.c_str(), c.selection, c.case_flag));
        scr_log_clear();
        scr_script_push("F9");   // accept the default selection; the list is left with F1
        EXPECT_EQ(run(name.c_str()), 1);
        EXPECT_EQ(listed(), c.rows);
        const auto eof = lines_of("dlist", "DD_END_OF_FILE");
        const int after = c.rows.empty() ? 1 : (int)c.rows.size() + 1;
        EXPECT_EQ(eof.count(after) ? eof.at(after) : "", fmsg("end_of_file", nullptr));
    }
}

// Pages of three rows, in key order or sorted on the rule (ties in key
// order), forward and back; a next page after the last one stays put.
TEST_P(Enquiries, PagesMoveOverTheRowsInTheirOrder)
{
    using Pages = std::vector<std::vector<std::string>>;
    const struct {
        const char *name, *sort, *direction;
        Pages pages;
    } cases[] = {
        {"by_key", "", "", {{"AA", "AB", "Bz"}, {"CD", "ZZ", "ab"}, {"ce"}, {"ce"}, {"CD", "ZZ", "ab"}, {"AA", "AB", "Bz"}}},
        {"by_rule", "eff_date_rule", "", {{"AB", "CD", "ce"}, {"AA", "Bz", "ZZ"}, {"ab"}, {"ab"}, {"AA", "Bz", "ZZ"}, {"AB", "CD", "ce"}}},
        {"by_rule_down", "eff_date_rule", "D", {{"ab", "ZZ", "Bz"}, {"AA", "ce", "CD"}, {"AB"}, {"AB"}, {"AA", "ce", "CD"}, {"ab", "ZZ", "Bz"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(types_enquiry(c.name, "", "Y", "", "", c.sort, "dshort"));
        if (*c.direction) {
            // The direction is the window row's last field.
            ASSERT_NO_FATAL_FAILURE(
                change_window(c.name, "types", [&](CeenqwRec &w) { fieldtext::copy(w.sort_direction, c.direction); }));
        }
        scr_log_clear();
        scr_script_push("F6,F6,F6,RETURN,F7,F7,F1");
        EXPECT_EQ(run(c.name), 1);
        Pages shown = pages("dshort");
        ASSERT_GE(shown.size(), c.pages.size());
        shown.resize(c.pages.size());
        EXPECT_EQ(shown, c.pages);
        EXPECT_TRUE(logged("POPUP end_of_file"));
        EXPECT_EQ(scr_script_left(), 0);
    }
}

// The rows of the detail window follow the master's current row: rows with
// the master's rule, read again as the master's cursor moves.
TEST_P(Enquiries, DetailWindowFollowsTheMastersRow)
{
    ASSERT_NO_FATAL_FAILURE(types_enquiry("master", "", "Y", ""));
    WindowSpec detail = rules_window("rules", 2);
    detail.focus = "N";   // the master keeps the keys
    ASSERT_NO_FATAL_FAILURE(enqrows::put_window("master", detail));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_column("master", "rules", "eff_date_rule", "types.eff_date_rule"));
    scr_script_push("F9,DOWN,DOWN,F1,F1");
    EXPECT_EQ(run("master"), 1);
    using Pages = std::vector<std::vector<std::string>>;
    // Waits: master's list (no detail yet), then three in the detail's stage.
    Pages shown = pages("elist", "EDdocument_type");
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(Pages(shown.begin() + 1, shown.begin() + 4),
              (Pages{{"AA", "Bz"}, {"AB", "CD", "ce"}, {"AA", "Bz"}}));
    EXPECT_EQ(scr_script_left(), 0);
}

// A window linked by name (F8, link type "W") shows the rows its selection
// takes from the active window's row, pages them and gives the keys back.
TEST_P(Enquiries, LinkedWindowShowsTheRowsOfTheActiveRow)
{
    ASSERT_NO_FATAL_FAILURE(types_enquiry("with_linked", "", "Y", ""));
    // The numbered window links to "rules" by name.
    ASSERT_NO_FATAL_FAILURE(change_window("with_linked", "types", [](CeenqwRec &w) {
        fieldtext::copy(w.link_type, "W");
        fieldtext::copy(w.link_name, "rules");
    }));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_window("with_linked", rules_window("rules", 0)));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_column("with_linked", "rules", "eff_date_rule", "types.eff_date_rule"));
    scr_script_push("DOWN,F8,F6,RETURN,F1,F1");
    EXPECT_EQ(run("with_linked"), 1);
    using Pages = std::vector<std::vector<std::string>>;
    // Waits: the master's two, then the linked window's two (F6 finds no more).
    Pages shown = pages("elist", "EDdocument_type");
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(Pages(shown.begin(), shown.begin() + 4), (Pages{{}, {}, {"AB", "CD", "ce"}, {"AB", "CD", "ce"}}));
    EXPECT_TRUE(logged("POPUP end_of_file"));
    EXPECT_TRUE(logged("FORM CLOSE elist"));
    EXPECT_EQ(scr_script_left(), 0);
}

// Left and right go round the list form and its alternatives: alist, alist1,
// alist2 (alist3 is missing, so alist4 is never looked at).
TEST_P(Enquiries, AlternativeListFormsGoRound)
{
    for (const char *form : {"alist", "alist1", "alist2", "alist4"})
        home_.form(std::string("ce/doctypes/") + form + ".frm", enqrows::list_form("D", kTypeColumns, 8));
    ASSERT_NO_FATAL_FAILURE(types_enquiry("alternatives", "", "Y", "", "", "", "alist"));
    scr_script_push("RIGHT,RIGHT,RIGHT,LEFT,F1");
    EXPECT_EQ(run("alternatives"), 1);
    std::vector<std::string> opened;
    for (int i = 0; i < scr_log_count(); ++i) {
        std::string l = scr_log_line(i);
        if (l.rfind("FORM OPEN ce/doctypes/alist", 0) == 0) opened.push_back(l.substr(std::strlen("FORM OPEN ce/doctypes/")));
    }
    // Loading looks at alist, alist1, alist2 and alist3; the run shows them.
    EXPECT_EQ(opened, (std::vector<std::string>{"alist", "alist1", "alist2", "alist", "alist1", "alist2", "alist",
                                                "alist2"}));
    EXPECT_EQ(scr_script_left(), 0);
}

// F2 runs the column's pick list from its typed value; the row accepted
// there comes back into the field.
TEST_P(Enquiries, PickListFillsTheSelection)
{
    ASSERT_NO_FATAL_FAILURE(types_enquiry("pick", "", "Y", ""));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_header("picking", "doctypes"));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_window("picking", types_window()));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_column("picking", "types", "document_type", "", "Y", "pick"));
    // Typed "Bz", F2: the pick list starts there; DOWN and F9 take CD.
    scr_script_push("=Bz,F2,DOWN,F9,F9");
    EXPECT_EQ(run("picking"), 1);
    EXPECT_EQ(listed(), std::vector<std::string>{"CD"});
    EXPECT_EQ(scr_script_left(), 0);
}

// F3 writes a cross-reference chosen from the windows before this one and
// the columns of its table.
TEST_P(Enquiries, CrossReferenceChosenWithF3)
{
    ASSERT_NO_FATAL_FAILURE(types_enquiry("xrefs", "", "Y", ""));
    WindowSpec detail = rules_window("same", 2);
    detail.selection_form = "esel";
    detail.xref = "Y";
    ASSERT_NO_FATAL_FAILURE(enqrows::put_window("xrefs", detail));
    // Master list: DOWN to AB, F9 on; the detail's selection: F3, the window
    // "types" (F9), its first column document_type (F9), then F9 to accept.
    scr_script_push("DOWN,F9,F3,F9,F9,F9,F1,F1,F1,F1");
    EXPECT_EQ(run("xrefs"), 1);
    EXPECT_TRUE(logged("FIELD esel.ESdocument_type=types.document_type"));
    using Pages = std::vector<std::vector<std::string>>;
    Pages shown = pages("elist", "EDdocument_type");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), std::vector<std::string>{"AB"});
}

// The enquiries a table offers from its linked rows, and the pick list of
// enquiries with its filters.
TEST_P(Enquiries, EnquiriesOfATableAreFoundAndPicked)
{
    ASSERT_NO_FATAL_FAILURE(enqrows::put_header("a_rel", "doctypes", "ce_document_type"));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_header("b_none", "doctypes"));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_header("c_other", "doctypes", "ce_currency_code"));
    ASSERT_NO_FATAL_FAILURE(enqrows::put_header("d_rel", "doctypes", "ce_document_type"));
    for (const auto &[table, has] : std::vector<std::pair<const char *, int>>{
             {"ce_document_type", 1}, {"ce_currency_code", 1}, {"st_stock", 0}, {"ce_document", 0}})
        EXPECT_EQ(HasConfiguredEnquiries(table), has) << table;

    const struct {
        const char *filter;
        int unrelated;
        const char *exclude, *keys;
        int answer;
        const char *chosen;
    } cases[] = {
        {"ce_document_type", 0, nullptr, "F9", 1, "a_rel"},
        {"ce_document_type", 0, nullptr, "DOWN,F9", 1, "d_rel"},
        {"ce_document_type", 1, "a_rel", "F9", 1, "b_none"},
        {"ce_document_type", 1, "a_rel", "DOWN,F9", 1, "d_rel"},
        {nullptr, 0, nullptr, "DOWN,F9", 1, "c_other"},
        {nullptr, 1, nullptr, "DOWN,F9", 1, "b_none"},
        {"ce_document_type", 0, nullptr, "F1", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.filter ? c.filter : "(any)") + " " + c.keys);
        char name[21] = "";
        scr_script_push(c.keys);
        EXPECT_EQ(PickEnquiry(name, "Enquiries", c.filter, c.unrelated, c.exclude), c.answer);
        EXPECT_STREQ(name, c.chosen);
    }
    // The name given is where the browse starts.
    char name[21] = "c";
    scr_script_push("F9");
    EXPECT_EQ(PickEnquiry(name, "Enquiries", nullptr, 1, nullptr), 1);
    EXPECT_STREQ(name, "c_other");
}

TEST_P(Enquiries, TypedSelectionsAreCheckedOnAccept)
{
    ASSERT_NO_FATAL_FAILURE(types_enquiry("typed", "", "Y"));
    // Too long for the column: refused, and input stays in the form.
    scr_script_push("=abcdef,F9,RETURN,=Bz,F9");
    EXPECT_EQ(run("typed"), 1);
    EXPECT_TRUE(logged("POPUP too_many_characters"));
    EXPECT_EQ(listed(), std::vector<std::string>{"Bz"});
}

TEST_P(Enquiries, DefinitionsAreCheckedBeforeAnythingRuns)
{
    ASSERT_NO_FATAL_FAILURE(enqrows::put_header("linked_only", "doctypes"));
    WindowSpec linked = types_window("");
    linked.number = 0;   // a linked window only
    ASSERT_NO_FATAL_FAILURE(enqrows::put_window("linked_only", linked));
    // The currency codes' longest column name has 18 characters.
    for (const char *prefix : {"A", "AB"}) {
        const std::string name = std::string("prefix_") + prefix;
        ASSERT_NO_FATAL_FAILURE(enqrows::put_header(name.c_str(), "doctypes"));
        WindowSpec w;
        w.name = "codes";
        w.number = 1;
        w.table = "ce_currency_code";
        w.prefix = prefix;
        w.list_form = std::string(prefix) == "A" ? "clist" : "blist";
        w.high_column = "currency_code";
        ASSERT_NO_FATAL_FAILURE(enqrows::put_window(name.c_str(), w));
    }
    ASSERT_NO_FATAL_FAILURE(enqrows::put_header("related", "doctypes", "ce_document_type"));
    ASSERT_NO_FATAL_FAILURE(types_enquiry("bad_default", "abcdef", "Y"));
    ASSERT_NO_FATAL_FAILURE(types_enquiry("no_form", "", "Y", "nosuchform"));

    const struct {
        const char *name, *caller_table;
        int answer;
        std::string shown;   // the message of the pop-up, "" for none
    } cases[] = {
        {"linked_only", nullptr, 0, fmsg("no_windows", nullptr)},
        {"prefix_AB", nullptr, 0, fmsg("prefix_too_long", nullptr)},   // 2 + 18 + 1 = 21
        {"prefix_A", nullptr, 1, ""},                                   // 1 + 18 + 1 = 20
        {"bad_default", nullptr, 0, fmsg("invalid_selection", nullptr)},
        {"no_form", nullptr, 0, fmsg("form_missing", "nosuchform", nullptr)},
        {"related", "ce_currency_code", 0, fmsg("passed_wrong_table", "related", "ce_document_type", nullptr)},
        {"nosuch", nullptr, 0, fmsg("enquiry_missing", "nosuch", nullptr)},
        {"", nullptr, 0, fmsg("enquiry_blank", nullptr)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scr_log_clear();
        EXPECT_EQ(run(c.name, 'T', c.caller_table), c.answer);
        if (!c.shown.empty()) {
            EXPECT_TRUE(logged(c.shown));
        } else {
            EXPECT_FALSE(logged("POPLIST"));
            EXPECT_FALSE(logged("POPUP"));
        }
        // Checking only shows nothing.
        EXPECT_FALSE(logged("FIELD "));
    }
}

TEST_P(Enquiries, AcceptedRowGoesBackToTheCaller)
{
    ASSERT_NO_FATAL_FAILURE(types_enquiry("pick", "", "Y", ""));
    const struct {
        const char *keys;
        int answer;
        const char *value;
    } cases[] = {
        {"DOWN,F9", 1, "CD"},   // starts at Bz
        {"F9", 1, "Bz"},
        {"F1", 0, "Bz"},        // left: the value stays as given
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        char value[79] = "Bz";
        CedoctypeRec row{};
        EnquiryCall call{};
        call.name = "pick";
        call.mode = 'E';
        call.start_table = "ce_document_type";
        call.start_column1 = "document_type";
        call.result_column1 = "document_type";
        call.value1 = value;
        call.result_row = &row;
        scr_script_push(c.keys);
        EXPECT_EQ(RunEnquiry(&call), c.answer);
        EXPECT_EQ(fieldtext::trimmed(value), c.value);
        EXPECT_EQ(fieldtext::trimmed(row.document_type), c.answer ? c.value : "");
    }
}

TEST_P(Enquiries, StartValueWithNothingThereGoesBack)
{
    ASSERT_NO_FATAL_FAILURE(types_enquiry("empty_start", "x:y", "Y", ""));
    for (int quiet : {0, 1}) {
        SCOPED_TRACE(quiet);
        char value[79] = "x";
        EnquiryCall call{};
        call.name = "empty_start";
        call.mode = 'E';
        call.start_table = "ce_document_type";
        call.value1 = value;
        call.quiet = quiet;
        scr_log_clear();
        EXPECT_EQ(RunEnquiry(&call), 0);
        EXPECT_EQ(logged("POPUP no_records"), !quiet);
    }
}

// A linked enquiry run from the list sets the program's selection flags for
// itself; the caller, run without checks on accept (mode 'S'), gets its own
// back: a selection too long for its column is still taken unchecked after.
TEST_P(Enquiries, NestedEnquiryLeavesTheCallersSelectionMode)
{
    ASSERT_NO_FATAL_FAILURE(types_enquiry("inner", "", "Y", ""));
    ASSERT_NO_FATAL_FAILURE(types_enquiry("outer", "", "Y", "dsel", "inner"));
    // Selection F9; list F8 into the inner enquiry, F1 out of it; F1 back to
    // the selection, a too-long text and F9; the list again, then F1, F1.
    scr_script_push("F9,F8,F1,F1,=abcdef,F9,F1,F1");
    EnquiryCall call{};
    call.name = "outer";
    call.mode = 'S';
    EXPECT_EQ(RunEnquiry(&call), 1);
    EXPECT_FALSE(logged("POPUP too_many_characters"));
    EXPECT_EQ(EnquiryRunFlags()->unchecked, 0);
    EXPECT_EQ(scr_script_left(), 0);
}

ORDFEED_ON_BOTH_BACKENDS(Enquiries);

// ---- the index a window reads by, on a description made here ----

struct HandMade {
    std::vector<ColumnDescription> cols;
    std::vector<KeyDescription> keys;
    TableDescription desc{};
    EnquiryTable table{};
    EnquiryWindow window{};
    EnquiryCall call{};
    EnquiryRun run{};

    // Text columns a, b, c (4 characters each); one index per list of columns.
    explicit HandMade(const std::vector<std::vector<const char *>> &indexes, const char *table_name = "hand_made",
                      std::vector<int> widths = {4, 4, 4})
    {
        int offset = 0;
        for (const char *name : {"a", "b", "c"}) {
            ColumnDescription c{};
            c.width = widths[cols.size()];
            std::snprintf(c.name, sizeof c.name, "%s", name);
            c.type = 1;
            c.offset = offset;
            offset += c.width + 1;
            c.terminated = 1;
            cols.push_back(c);
        }
        for (const auto &parts : indexes) {
            KeyDescription k{};
            k.number = (int)keys.size() + 1;
            k.nparts = (int)parts.size();
            for (size_t p = 0; p < parts.size(); ++p) {
                k.parts[p] = cols[(size_t)(parts[p][0] - 'a')];
                k.keylen += k.parts[p].width;
            }
            keys.push_back(k);
        }
        std::snprintf(desc.name, sizeof desc.name, "%s", table_name);
        desc.ncols = (int)cols.size();
        desc.cols = cols.data();
        desc.nkeys = (int)keys.size();
        desc.keys = keys.data();
        desc.reclen = offset;
        std::snprintf(table.name, sizeof table.name, "%s", table_name);
        table.row.assign((size_t)offset + 1, '\0');
        table.desc = &desc;
        std::snprintf(window.name, sizeof window.name, "w");
        window.number = 1;
        window.table = &table;
        run.call = &call;
    }
    void select(const char *column, const char *lower, const char *upper)
    {
        EnquiryColumn c{};
        std::snprintf(c.window, sizeof c.window, "w");
        std::snprintf(c.name, sizeof c.name, "%s", column);
        c.column = &cols[(size_t)(column[0] - 'a')];
        std::snprintf(c.lower, sizeof c.lower, "%s", lower);
        std::snprintf(c.upper, sizeof c.upper, "%s", upper);
        c.def.case_sensitive[0] = 'Y';
        c.order = (int)run.columns.size();
        run.columns.push_back(c);
    }
};

TEST(EnquiryIndexes, TheIndexBoundBestOnBothSidesIsRead)
{
    const std::string high = HighChar(4);
    const struct {
        std::vector<std::vector<const char *>> indexes;
        std::vector<std::vector<const char *>> selections;   // column, lower, upper
        int chosen;
        std::string lower_key, upper_key;
    } cases[] = {
        // Both bounded on one leading part each: the first wins.
        {{{"a"}, {"b"}}, {{"a", "1", "2"}, {"b", "3", "4"}}, 1, "1", "2"},
        // Two parts bounded on both sides beat one.
        {{{"a"}, {"b", "c"}}, {{"a", "1", "2"}, {"b", "3", "4"}, {"c", "5", "6"}}, 2, "3   5", "4   6"},
        // Only a lower bound anywhere: the greatest sum; the open upper side
        // runs to the highest character.
        {{{"a"}, {"c"}}, {{"c", "5", ""}}, 2, "5", high},
        // Nothing bounded: the first index, over everything.
        {{{"b"}, {"a"}}, {}, 1, "", high},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen);
        HandMade h(c.indexes);
        for (const auto &s : c.selections) h.select(s[0], s[1], s[2]);
        ASSERT_EQ(BuildKeyRange(&h.run, &h.window, 'F'), 1);
        EXPECT_EQ(h.window.key_number, c.chosen);
        EXPECT_EQ(std::string(h.window.lower_key, (size_t)h.window.lower_length), c.lower_key);
        EXPECT_EQ(std::string(h.window.upper_key, (size_t)h.window.upper_length), c.upper_key);
    }
}

// "sales_order_track" compares its keys at their full length; any other
// enquiry at the length of the bound typed.
TEST(EnquiryIndexes, OrderTrackingComparesWholeKeys)
{
    for (const char *enquiry : {"sales_order_track", "other"}) {
        SCOPED_TRACE(enquiry);
        HandMade h({{"a", "b"}}, "hand_made", {6, 4, 4});
        std::snprintf(h.run.header.enquiry_name, sizeof h.run.header.enquiry_name, "%s", enquiry);
        h.select("a", "AB", "AB");
        ASSERT_EQ(BuildKeyRange(&h.run, &h.window, 'F'), 1);
        const int expected = std::string(enquiry) == "sales_order_track" ? 10 : 2;
        EXPECT_EQ(h.window.lower_length, expected);
        // The open second part runs to the highest character either way.
        EXPECT_EQ(h.window.upper_length, 10);
    }
}

// Rows of "sop_order_header" with status "T" never qualify; a lower bound
// "A" on its origin lets every origin through.
TEST(EnquiryRowTests, OrderHeaderRules)
{
    const struct {
        const char *table, *status, *origin, *origin_selection;
        int passes;
    } cases[] = {
        {"sop_order_header", "T", "B", "", 0},
        {"sop_order_header", "O", "B", "", 1},
        {"other_table", "T", "B", "", 1},
        {"sop_order_header", "O", "B", "C", 0},
        {"sop_order_header", "O", "B", "A", 1},   // "A": every origin
        {"other_table", "O", "B", "A", 0},        // elsewhere "A" bounds both sides
        {"other_table", "O", "B", "A:A", 0},
        {"sop_order_header", "O", "B", "A:A", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.status + " " + c.origin_selection);
        HandMade h({{"a"}}, c.table);
        // Columns a, b, c stand for the key, "status" and "from_indicator".
        std::snprintf(h.cols[1].name, sizeof h.cols[1].name, "status");
        std::snprintf(h.cols[2].name, sizeof h.cols[2].name, "from_indicator");
        h.select("c", "", "");
        EnquiryColumn &origin = h.run.columns.back();
        std::snprintf(origin.name, sizeof origin.name, "from_indicator");
        const std::string sel = c.origin_selection;
        const std::string low = sel.substr(0, sel.find(':'));
        const std::string high = sel.find(':') == std::string::npos ? low : sel.substr(sel.find(':') + 1);
        std::snprintf(origin.lower, sizeof origin.lower, "%s", low.c_str());
        std::snprintf(origin.upper, sizeof origin.upper, "%s", high.c_str());
        ASSERT_EQ(BuildKeyRange(&h.run, &h.window, 'F'), 1);
        std::snprintf(h.table.row.data() + h.cols[1].offset, 5, "%s", c.status);
        std::snprintf(h.table.row.data() + h.cols[2].offset, 5, "%s", c.origin);
        EXPECT_EQ(RowMatchesSelection(&h.run, &h.window), c.passes);
    }
}

TEST(EnquiryIndexes, MoreThanTwentyIndexesEndTheRun)
{
    std::vector<std::vector<const char *>> indexes(21, std::vector<const char *>{"a"});
    HandMade h(indexes);
    EXPECT_EXIT(BuildKeyRange(&h.run, &h.window, 'F'), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "too many indexes");
    HandMade twenty(std::vector<std::vector<const char *>>(20, std::vector<const char *>{"a"}));
    EXPECT_EQ(BuildKeyRange(&twenty.run, &twenty.window, 'F'), 1);
}

TEST(EnquirySortTexts, NegativeNumbersSortFirstAndHugeOnesBlank)
{
    ColumnDescription col{};
    col.type = 52;
    col.width = 4;
    auto text = [&](int32_t v) {
        char row[4], out[31];
        std::memcpy(row, &v, sizeof v);
        EXPECT_EQ(SortText(out, row, &col), 1);
        return std::string(out);
    };
    EXPECT_LT(text(-5), text(0));
    EXPECT_LT(text(0), text(7));
    EXPECT_LT(text(-1000), text(-5));
    EXPECT_EQ(text(1000000001), std::string(30, ' '));
    EXPECT_EQ(text(-1000000000), std::string(30, ' '));
    ColumnDescription money{};
    money.type = 6;
    EXPECT_EQ(SortText(nullptr, nullptr, &money), 0);
    EXPECT_EQ(SortText(nullptr, nullptr, &col), 1);
}

TEST(ColumnReading, TextColumnsComeWholeIntoTheCellsBuffer)
{
    const struct {
        int terminated;
        const char *stored;   // width 5 at offset 2
        const char *read;
    } cases[] = {
        {1, "ab\0\0\0", "ab"},
        {0, "ab   ", "ab   "},
        {0, "abcde", "abcde"},   // a full unterminated column stops at its width
    };
    for (const auto &c : cases) {
        ColumnDescription col{};
        std::snprintf(col.name, sizeof col.name, "status");
        col.type = 1;
        col.width = 5;
        col.offset = 2;
        col.terminated = c.terminated;
        char record[16];
        std::memset(record, 'x', sizeof record);
        std::memcpy(record + 2, c.stored, 5);
        char buffer[6];
        Rval cell{};
        cell.text = buffer;
        col_read(&col, record, &cell);
        EXPECT_STREQ(buffer, c.read);
    }
}

TEST(ColumnReading, NumberAndUnitColumnsReadTheirValues)
{
    ColumnDescription col{};
    std::snprintf(col.name, sizeof col.name, "amount");
    char record[16] = {};
    const double amount = 12.5;
    const int32_t count = -7;
    std::memcpy(record, &amount, sizeof amount);
    std::memcpy(record + sizeof amount, &count, sizeof count);
    Rval cell{};
    col.type = 5;
    col.width = 8;
    col_read(&col, record, &cell);
    EXPECT_EQ(cell.real, 12.5);
    col.type = 52;
    col.width = 4;
    col.offset = sizeof amount;
    col_read(&col, record, &cell);
    EXPECT_EQ(+cell.number, -7);
    // A unit column has no unit-code companion in this dictionary: the
    // quantity alone, with the unit's own decimals.
    UnitVal unit{0, 3, "BOX"};
    cell.unit = &unit;
    col.type = 12;
    col.width = 8;
    col.offset = 0;
    col_read(&col, record, &cell);
    EXPECT_EQ(+unit.quantity, 12.5);
    EXPECT_EQ(unit.unit, nullptr);
    EXPECT_EQ(+unit.decimals, -1);
}

TEST(ColumnReading, ANumberKeptAsTextReadsItsValueAndABlankOneIsNull)
{
    ColumnDescription col{};
    std::snprintf(col.name, sizeof col.name, "count");
    col.type = 4;
    col.width = 4;
    col.terminated = 1;
    Rval cell{};
    char record[8] = "  42";
    col_read(&col, record, &cell);
    EXPECT_EQ(+cell.number, 42);
    std::memcpy(record, "    ", 4);
    col_read(&col, record, &cell);
    EXPECT_EQ(+cell.number, 2147483647);   // the integer null
}

} // namespace

#include "suite_company.h"
#include "temp_company.h"
#include "tmux_session.h"

namespace {

// The chain at a terminal: the selection form with its default, the list of
// the rows it selects, a row moved to, back to the selection and out.
class EnquiryTerminal : public tmuxs::Tmux {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(tmuxs::Tmux::SetUp());
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(co_.create("ordfeed-cfgenq-tmux"));
        std::snprintf(Get_mdpath(), 512, "%s", co_.root().c_str());
        ASSERT_NO_FATAL_FAILURE(home_.make());
        home_.form("ce/doctypes/dsel.frm", enqrows::selection_form("D", {"document_type"}));
        home_.form("ce/doctypes/dlist.frm", enqrows::list_form("D", kTypeColumns, 8));
        for (const char *t : kTypes) ASSERT_NO_FATAL_FAILURE(enqrows::put_doctype(t));
        ASSERT_NO_FATAL_FAILURE(enqrows::put_header("doctypes", "doctypes"));
        ASSERT_NO_FATAL_FAILURE(enqrows::put_window("doctypes", types_window()));
        ASSERT_NO_FATAL_FAILURE(enqrows::put_column("doctypes", "types", "document_type", "ab:cd", "N"));
        FileCloseAllSlots();
        dbi_close(-1, 0);
    }
    void TearDown() override
    {
        testco::drop_suite_company(co_);
        tmuxs::Tmux::TearDown();
    }
    testco::TempCompany co_;
    testco::FormHome home_;
};

TEST_F(EnquiryTerminal, SelectionThenListAtATerminal)
{
    std::string prog = ORDFEED_BINARY_DIR;
    prog.append("/tests/cfgenq_tmuxprog");
    const std::string out = dir_ + "/done.txt";
    std::string cmd = "env ORDFEED_HOME=";
    cmd.append(home_.path()).append(" ").append(prog).append(" '").append(co_.company()).append("' doctypes ").append(out);
    ASSERT_NO_FATAL_FAILURE(open_terminal(cmd));
    ASSERT_TRUE(shows("ab:cd")) << pane();
    keys("F9");
    ASSERT_TRUE(shows("Bz")) << pane();
    const std::string list = pane();
    for (const std::string shown : {"AB", "CD", "ab", "End of file"})
        EXPECT_NE(list.find(shown), std::string::npos) << shown << "\n" << list;
    for (const char *hidden : {"ZZ", "AA"}) EXPECT_EQ(list.find(hidden), std::string::npos) << hidden << "\n" << list;
    keys("Down");
    keys("F1");
    keys("F1");
    EXPECT_EQ(first_line(out), "done 1") << pane();
}

} // namespace

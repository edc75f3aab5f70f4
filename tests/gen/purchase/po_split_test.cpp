// The split of a purchase line over nominal codes: its list, toggling
// between values and percentages, the checks, the non-recoverable VAT of
// the rows, writing the rows as the line's shares, and the entry screen
// driven with scripted keys; on both storage backends.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "filelock.h"
#include "fieldtext.h"
#include "filex.h"
#include "form_home.h"
#include "currency.h"
#include "korel.h"
#include "ponlsplit.h"
#include "po_rows.h"
#include "porecs.h"
#include "posettings.h"
#include "predicates.h"
#include "row_holder.h"
#include "tmux_session.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

// The key is shorter than the 22 characters a line takes inside a share key; id() pads it with
// blanks.
constexpr const char *kLine = "000900       1";

struct Row {
    const char *code;
    double amount;
};

// One share as read back from the table. The key is kept so that a test can tell which share
// number a row was stored under.
struct Stored {
    std::string key;
    std::string code;
    double value;
    double non_recov_vat;
    double recovvat;
};

// Holds a company with the nominal codes open and one split list. Its members are public because
// wait_with_row_held, a free function, reads the stored values through it.
class Split : public BackendCompany {
public:
    porows::Switches switches{TABLE_PONLCODE, TABLE_CEVAT};
    // These buffers are empty but not null, and the difference matters: a null analysis and fill
    // text put the page check and the entry screen in view mode.
    char analysis_[34] = "";
    char fill_[17] = "";
    char vat_code_[4] = "";
    // The list belongs to the fixture. Calls that may change the first row take its address, and
    // TearDown frees whatever it then points to.
    SplitLine *head_ = nullptr;

    void SetUp() override
    {
        BackendCompany::SetUp();
        // The base may skip the test or fail; its company cannot be relied on then, so nothing is
        // opened.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        // This is the code that a line without shares is given when its split is loaded.
        testco::set_key("PONLACC", "4000-0100");
        // Even with no switches this closes the codes and resets the settings, so that the open
        // after it starts from the keys just set.
        install({});
        open_codes();
    }
    void TearDown() override
    {
        PoNlFreeSplit(&head_);
        // The codes are closed while the company is still there, before the base takes it down. An
        // empty company_ means that set-up did not get that far.
        if (!company_.empty()) PoNlCodesClose();
        switches.install({});
        BackendCompany::TearDown();
    }
    // Switches in force from the next open of the codes.
    void install(std::initializer_list<const char *> names)
    {
        PoNlCodesClose();
        switches.install(names);
        ResetPoReqKeys();
    }
    // Opens the codes and gives the shared screen state a known layout. It puts cols back to 2, so
    // a test that wants four columns sets them after this call.
    void open_codes()
    {
        PoNlCodesOpen("", 1.0);
        PoNlSplitState *st = PoNlSplitScreen();
        st->rows = 8;
        st->cols = 2;
        st->decimals = 2;
        st->calc_type = SPLIT_BY_VALUE;
    }
    // The type letter and the line padded to 22 characters, 23 in all: the part of the key that
    // the shares of one line have in common.
    static std::string id(char type = 'O', const char *line = kLine)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%c%-22.22s", type, line);
        return text;
    }
    // Six digits of share number follow the 23 characters of id(). The leading zeros make key
    // order the same as number order.
    static std::string key_of(int share, char type = 'O', const char *line = kLine)
    {
        char key[40];
        std::snprintf(key, sizeof key, "%s%06d", id(type, line).c_str(), share);
        return key;
    }
    static void add_share(int share, const char *code, double value, double non_recov = 0, char type = 'O')
    {
        porows::put_share(key_of(share, type), code, value, non_recov);
    }
    // The line's shares as stored, read back through the table layer.
    static std::vector<Stored> stored(char type = 'O')
    {
        std::vector<Stored> out;
        for (int n = 0; n < 12; ++n) {
            char key[FILE_KEY_LEN + 1];
            std::snprintf(key, sizeof key, "%s", key_of(n, type).c_str());
            PonlcodeRec r;
            PonlcodeX x;
            // Cleared for each share, so that no VAT figure is carried over from the share read
            // before.
            std::memset(&x, 0, sizeof x);
            // Both extension selections are made again ahead of every read; the two VAT columns
            // come back in x and not in the main record.
            SelectExtensions(TABLE_PONLCODE, 217);
            SelectExtensions(TABLE_PONLCODE, 470);
            if (FileReadX(TABLE_PONLCODE, 1, -1, 'D', 1, key, 0, &r, &x, 0, sizeof r, sizeof x))
                out.push_back({key, fieldtext::trimmed(r.post_code), r.value, x.non_recov_vat, x.recovvat});
        }
        return out;
    }
    static std::vector<double> stored_values()
    {
        std::vector<double> v;
        for (const Stored &s : stored()) v.push_back(s.value);
        return v;
    }
    SplitLine *make_split(std::initializer_list<Row> rows)
    {
        // The earlier list is freed first, so a test can build several splits one after the other.
        // Pointers to its rows are no good after this.
        PoNlFreeSplit(&head_);
        for (const Row &r : rows) {
            SplitLine *line = PoNlAddSplitLine(&head_);
            std::snprintf(line->code, sizeof line->code, "%s", r.code);
            line->amount = r.amount;
        }
        // Set only after the rows are added, because adding the first row changes head_. Without
        // this the screen state would still point at the freed list.
        PoNlSplitScreen()->head = head_;
        PoNlSplitScreen()->page_start = head_;
        return head_;
    }
    std::vector<double> amounts() const
    {
        std::vector<double> v;
        // The unary plus makes a temporary value, so push_back does not bind its reference to the
        // field inside the struct.
        for (SplitLine *l = head_; l; l = l->next) v.push_back(+l->amount);
        return v;
    }
    // Builds what the entry screen is called with. The record only points to the fixture's
    // analysis, fill text and VAT code buffers, so it must not outlive the fixture.
    PoNlLineRecord line_record(double value, char type = 'O')
    {
        PoNlLineRecord line;
        std::memset(&line, 0, sizeof line);
        std::snprintf(line.product, sizeof line.product, "WIDGET");
        std::snprintf(line.line_key, sizeof line.line_key, "%-22.22s", kLine);
        line.analysis = analysis_;
        line.fill_text = fill_;
        line.line_value = value;
        line.decimals = 2;
        line.type = type;
        std::snprintf(line.category, sizeof line.category, "001");
        line.vat_code = vat_code_;
        std::snprintf(line.source_type, sizeof line.source_type, "P");
        return line;
    }
    // The colon is part of the search, so an id that is the beginning of another one does not
    // match it. A position below 0 means that the message was not shown.
    static bool popped(const std::string &id, int from = 0)
    {
        return scr_log_find(("POPUP " + id + ":").c_str(), from) >= 0;
    }
    static std::string popup_text(const std::string &id)
    {
        const int at = scr_log_find(("POPUP " + id + ":").c_str(), 0);
        return at < 0 ? "<none>" : scr_log_line(at);
    }
};

// ---- the list ----

TEST_P(Split, ToggleToPercentPutsTheRoundingOnTheLastRowAndBack)
{
    // Each row is a third of 3.00, or 33.33%, which leaves 0.01 for the last row. Going back,
    // 33.33% of 3.00 is 0.9999 and 33.34% is 1.0002, and both round to 1.00.
    make_split({{"4000-0001", 1}, {"4000-0002", 1}, {"4000-0003", 1}});
    ASSERT_EQ(PoNlToggleSplitType(head_, SPLIT_BY_PERCENT, 3.00), 1);
    EXPECT_EQ(amounts(), (std::vector<double>{33.33, 33.33, 33.34}));
    ASSERT_EQ(PoNlToggleSplitType(head_, SPLIT_BY_VALUE, 3.00), 1);
    EXPECT_EQ(amounts(), (std::vector<double>{1.00, 1.00, 1.00}));
}

// Rows that do not make up the line value keep their shortfall through a
// toggle: only rounding is put right, so acceptance still finds it.
TEST_P(Split, ToggleKeepsAShortfallForTheFinalCheck)
{
    // 10 / 15.01 is 66.62% and 5 / 15.01 is 33.31%, together 99.93%. The missing 0.07 is the cent
    // the rows lack and not rounding, so it is left in place.
    make_split({{"4000-0001", 10}, {"4000-0002", 5}});
    PoNlToggleSplitType(head_, SPLIT_BY_PERCENT, 15.01);
    EXPECT_EQ(amounts(), (std::vector<double>{66.62, 33.31}));
    EXPECT_EQ(PoNlCheckSplit(head_, 15.01, SPLIT_BY_PERCENT, "", 1), head_);
    EXPECT_TRUE(popped("not_100_%"));
    PoNlToggleSplitType(head_, SPLIT_BY_VALUE, 15.01);
    EXPECT_EQ(amounts(), (std::vector<double>{10.00, 5.00}));
}

TEST_P(Split, NoToggleOfALineWithoutValue)
{
    // A value of 0 gives nothing to take percentages of, so the toggle answers 0, says so and
    // leaves the row alone.
    make_split({{"4000-0001", 4}});
    EXPECT_EQ(PoNlToggleSplitType(head_, SPLIT_BY_PERCENT, 0), 0);
    EXPECT_TRUE(popped("no_toggle"));
    EXPECT_EQ(amounts(), (std::vector<double>{4}));
}

TEST_P(Split, RowsAreInsertedDeletedAndAddedForAPage)
{
    // Keeps the second row, B, so that its place can be checked after rows come and go in front of
    // it and behind it.
    SplitLine *b = make_split({{"A", 1}, {"B", 2}})->next;
    SplitLine *added = PoNlInsertSplitLine(&head_, head_);
    EXPECT_EQ(head_, added) << "inserting before the head makes a new head";
    EXPECT_EQ(amounts(), (std::vector<double>{0, 1, 2}));
    // Deleting the first row moves head_ on to the next one, which is why the address of the head
    // is passed.
    PoNlDeleteSplitLine(&head_, added);
    EXPECT_STREQ(head_->code, "A");
    // Asks for the row three after B. The list ends at B, so three blank rows are appended and the
    // last of them is returned.
    SplitLine *fifth = PoNlSplitLineAt(&head_, b, 3);
    EXPECT_EQ(amounts(), (std::vector<double>{1, 2, 0, 0, 0})) << "blank rows fill the page";
    EXPECT_EQ(fifth->next, nullptr);
    EXPECT_EQ(fifth->prev->prev->prev, b);
}

TEST_P(Split, ALineWithoutSharesLoadsItsDefaultCodeAndWholeValue)
{
    // No share is stored for the line, so the list is one row with the code of PONLACC and the
    // value passed in.
    head_ = PoNlLoadSplit(id().c_str(), "001", analysis_, fill_, 125.5);
    ASSERT_NE(head_, nullptr);
    EXPECT_STREQ(head_->code, "4000-0100");
    EXPECT_DOUBLE_EQ(head_->amount, 125.5);
    EXPECT_EQ(head_->next, nullptr);
}

TEST_P(Split, StoredSharesLoadInKeyOrderAndInvoiceRowsShowTheirNet)
{
    install({"DA0370"});
    open_codes();
    // Written in reverse, so that the order of the loaded rows can only come from the keys.
    add_share(1, "4000-0002", 40, 4, 'I');
    add_share(0, "4000-0001", 66, 6, 'I');
    head_ = PoNlLoadSplit(id('I').c_str(), "001", analysis_, fill_, 100);
    ASSERT_NE(head_, nullptr);
    ASSERT_NE(head_->next, nullptr);
    EXPECT_STREQ(head_->code, "4000-0001");
    // The stored 66 includes 6 of VAT and loads as 60; the second share loads as 40 - 4 = 36.
    EXPECT_DOUBLE_EQ(head_->amount, 60) << "an invoice share's value holds its non-recoverable VAT";
    EXPECT_DOUBLE_EQ(head_->nonrec_vat, 6);
    EXPECT_STREQ(head_->next->code, "4000-0002");
    EXPECT_DOUBLE_EQ(head_->next->amount, 36);
}

// ---- checks ----

TEST_P(Split, FinalCheckByValueNamesBothAmounts)
{
    // The rows make 15.00, one cent short of the line. The last argument decides whether that is
    // reported and refused or passed over.
    make_split({{"4000-0001", 10.00}, {"4000-0002", 5.00}});
    EXPECT_EQ(PoNlCheckSplit(head_, 15.01, SPLIT_BY_VALUE, "", 1), head_);
    const std::string text = popup_text("values_not_equal");
    EXPECT_NE(text.find("15.00"), std::string::npos) << text;
    EXPECT_NE(text.find("15.01"), std::string::npos) << text;
    EXPECT_LT(text.find("15.00"), text.find("15.01")) << "the total first, then the line value";
    scr_log_clear();
    EXPECT_EQ(PoNlCheckSplit(head_, 15.01, SPLIT_BY_VALUE, "", 0), nullptr) << "without messages a difference passes";
    EXPECT_FALSE(popped("values_not_equal"));
    EXPECT_EQ(PoNlCheckSplit(head_, 15.00, SPLIT_BY_VALUE, "", 1), nullptr);
}

TEST_P(Split, FinalCheckByPercentWantsAHundred)
{
    // Only the sum of the percentages counts: 90 is refused and 100 passes, although the line
    // value is 200.
    make_split({{"4000-0001", 60}, {"4000-0002", 30}});
    EXPECT_EQ(PoNlCheckSplit(head_, 200, SPLIT_BY_PERCENT, "", 0), head_) << "refused with or without messages";
    EXPECT_FALSE(popped("not_100_%"));
    head_->next->amount = 40;
    EXPECT_EQ(PoNlCheckSplit(head_, 200, SPLIT_BY_PERCENT, "", 1), nullptr);
}

// One page of rows and what the check should say of it.
struct PageCase {
    std::vector<Row> rows;
    int cols;
    const char *message;   // null: the page passes
    // Fields are numbered along the rows from 1: row index * cols + column. With 2 columns the
    // amount of the second row is 1 * 2 + 2 = 4. An answer of 0 means no fault.
    int field;
};

TEST_P(Split, PageCheckAnswersTheFieldAtFault)
{
    // A blank row in the middle is reported at the filled row after it, here the third, and blank
    // rows at the end are allowed. The same pair of equal codes gives another message with four
    // columns, where job and expense are part of the comparison.
    const PageCase cases[] = {
        {{{"4000-0001", 1}, {"", 0}, {"4000-0002", 1}}, 2, "no_empty_lines", 2 * 2 + 1},
        {{{"4000-0001", 1}, {"", 5}}, 2, "no_gl_code", 1 * 2 + 2},
        {{{"4000-0001", 1}, {"4000-0001", 2}}, 2, "account_duplicated", 1 * 2 + 1},
        {{{"4000-0001", 1}, {"4000-0002", 0}}, 2, "must_enter_amount", 1 * 2 + 2},
        {{{"4000-0001", 1}, {"4000-0001", 2}}, 4, "job_expense_dup", 1 * 4 + 1},
        {{{"4000-0001", 1}, {"4000-0002", 2}, {"", 0}}, 2, nullptr, 0},
    };
    for (const PageCase &c : cases) {
        PoNlFreeSplit(&head_);
        for (const Row &r : c.rows) {
            SplitLine *line = PoNlAddSplitLine(&head_);
            std::snprintf(line->code, sizeof line->code, "%s", r.code);
            line->amount = r.amount;
        }
        PoNlSplitScreen()->cols = c.cols;
        scr_log_clear();
        // A copy of the head is passed because the check takes the page start by address and could
        // move it.
        SplitLine *page = head_;
        const int field = PoNlCheckPage(&page, &head_, analysis_, fill_, "", "P", 10);
        EXPECT_EQ(field, c.field) << (c.message ? c.message : "passes");
        if (c.message) {
            EXPECT_TRUE(popped(c.message)) << c.message;
        }
        EXPECT_EQ(page, head_) << "the page start is left as it was";
    }
    PoNlSplitScreen()->cols = 2;
    SplitLine *page = head_;
    EXPECT_EQ(PoNlCheckPage(&page, &head_, nullptr, nullptr, "", "P", 10), 0) << "nothing is checked in view mode";
}

// A service document's expense/revenue code is looked up by itself under
// POSERERVAL: a revenue code is refused under PREVENT and only warned of
// under WARN, an expense code passes.
TEST_P(Split, ServiceDocumentsExpenseCodeIsCheckedByItsOwnRow)
{
    testco::set_key("PR_INSTAL", "YES");
    testco::set_key("PRPERIOD", "2501");
    testco::set_key("NLCODESTR", "4");
    testco::set_key("POYEAR", "25");
    testco::set_key("POPERIOD", "03");
    install({"DA1197"});
    open_codes();
    // LAB-01 is an expense code (E) and FEE-01 a revenue code (R). Both are on file, so a refusal
    // can only be about the kind of code.
    testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\n"
                      "AAA-00,GRPLAB,E\nLAB-01,GRPLAB,E\nFEE-01,GRPFEE,R\n");
    testco::seed_rows("[prig.m]\nprigkey_string,mapping_0\nGB,4000\n");
    testco::seed_rows("[nlmast.m]\npost_code\n4000\n");
    // The project's integration code is padded to 20 characters, and the prig row of GB gives it
    // the nominal code 4000, which is seeded as well.
    testco::seed_rows("[prpj.m]\nprpjkey_string,post_status,integration_code,project_status\n"
                      "OPEN,O," + testco::seed_value(fieldtext::printed("%-20.20s", "GB")) + ",CURRENT\n");
    struct Case {
        const char *rule, *exprev, *message;   // message null: nothing said
        int field;
    };
    // Field 4 is the fourth column of the first row, where the expense/revenue code stands. WARN
    // shows the same message as PREVENT but answers 0, and an empty rule says nothing.
    const Case cases[] = {
        {"PREVENT", "LAB-01", nullptr, 0},
        {"PREVENT", "FEE-01", "Not_expense_code", 4},
        {"WARN", "FEE-01", "Not_expense_code", 0},
        {"", "FEE-01", nullptr, 0},
    };
    PoNlSplitScreen()->cols = 4;
    for (const Case &c : cases) {
        testco::set_key("POSERERVAL", c.rule);
        PoNlFreeSplit(&head_);
        SplitLine *line = PoNlAddSplitLine(&head_);
        std::snprintf(line->project, sizeof line->project, "OPEN");
        std::snprintf(line->exprev, sizeof line->exprev, "%s", c.exprev);
        line->amount = 10;
        scr_log_clear();
        SplitLine *page = head_;
        // The source type is S here, where the other page checks pass P.
        const int field = PoNlCheckPage(&page, &head_, analysis_, fill_, "", "S", 10);
        const std::string label = std::string(c.rule) + " " + c.exprev;
        EXPECT_EQ(field, c.field) << label;
        EXPECT_EQ(popped("Not_expense_code"), c.message != nullptr) << label;
        EXPECT_FALSE(popped("bad_er_code")) << label;
    }
}

TEST_P(Split, AmendedLineWithSeveralSharesIsCheckedAsASplit)
{
    add_share(0, "4000-0001", 10);
    add_share(1, "4000-0002", 5);
    char code[17];
    // A line with more than one share shows the "many" text in place of a code, cut to what the
    // field holds.
    std::snprintf(code, sizeof code, "%.16s", fmsg("many", 0));
    // The total is not compared: a split of another value still passes.
    EXPECT_EQ(PoNlCheckLineCodes(code, "", "", kLine, analysis_, fill_, 99, 2, 'O', "001", ""), -1);
    // The same two shares with a single code in the field: that passes as well, -1 being the
    // answer for a line in order.
    char single[17] = "4000-0001";
    EXPECT_EQ(PoNlCheckLineCodes(single, "", "", kLine, analysis_, fill_, 99, 2, 'O', "001", ""), -1);
}

// ---- non-recoverable VAT ----

TEST_P(Split, NonRecoverableVatIsSpreadByValueOrPercent)
{
    install({"DA0361", "DA0370"});
    open_codes();
    porows::put_vat_code("V1", 10, 100);   // 10.00 of a 100.00 line cannot be recovered
    char vat[4] = "V1";
    make_split({{"4000-0001", 60}, {"4000-0002", 40}});
    // The VAT of 100 at 10% is 10, none of it recoverable. By value the rows take 60 and 40
    // hundredths of it, 6 and 4.
    PoNlSpreadNonRecVat(SPLIT_BY_VALUE, 100, vat, head_, 2, 'O');
    EXPECT_DOUBLE_EQ(head_->nonrec_vat, 6);
    EXPECT_DOUBLE_EQ(head_->next->nonrec_vat, 4);
    // The total is asked for from the second row and is still 10, so the first row's 6 is counted
    // too: any row of the list will do.
    EXPECT_DOUBLE_EQ(PoNlSplitNonRecVat(head_->next), 10);
    make_split({{"4000-0001", 25}, {"4000-0002", 75}});
    // Here the amounts are percentages: 25% of the 10 is 2.50 and 75% is 7.50.
    PoNlSpreadNonRecVat(SPLIT_BY_PERCENT, 100, vat, head_, 2, 'O');
    EXPECT_DOUBLE_EQ(head_->nonrec_vat, 2.5);
    EXPECT_DOUBLE_EQ(head_->next->nonrec_vat, 7.5);
    // An invoice's rows keep what was apportioned to them.
    head_->nonrec_vat = 1.234;
    PoNlSpreadNonRecVat(SPLIT_BY_VALUE, 100, vat, head_, 2, 'I');
    EXPECT_DOUBLE_EQ(head_->nonrec_vat, 1.23);
}

TEST_P(Split, StoredVatPartsAddUpToThoseOfTheWholeLine)
{
    install({"DA0361", "DA0370"});
    open_codes();
    // The VAT of 3.00 is 0.30, of which a third, 0.10, is not recoverable and 0.20 is.
    porows::put_vat_code("V1", 10, 100.0 / 3);   // 0.10 of a 3.00 line cannot be recovered
    char vat[4] = "V1";
    make_split({{"4000-0001", 1}, {"4000-0002", 1}, {"4000-0003", 1}});
    PoNlSpreadNonRecVat(SPLIT_BY_VALUE, 3, vat, head_, 2, 'O');
    // Three rows of 0.0333 round to 0.03 each and make 0.09, one cent short of the line's 0.10.
    // The save puts that right.
    EXPECT_EQ(head_->next->next->nonrec_vat, 0.03) << "spread, each row rounds on its own";
    ASSERT_EQ(PoNlSaveSplit(id().c_str(), head_, vat), 1);
    const std::vector<Stored> s = stored();
    ASSERT_EQ(s.size(), 3u);
    // The last share takes what is left of each total: 0.10 - 0.06 = 0.04 not recoverable and 0.20
    // - 0.14 = 0.06 recoverable.
    EXPECT_EQ(+s[0].non_recov_vat, 0.03);
    EXPECT_EQ(+s[1].non_recov_vat, 0.03);
    EXPECT_EQ(+s[2].non_recov_vat, 0.04) << "the last share takes the rounding";
    EXPECT_EQ(+s[0].recovvat, 0.07);
    EXPECT_EQ(+s[2].recovvat, 0.06);
    EXPECT_EQ(+s[2].value, 1.00) << "an order share's value is its amount";
    EXPECT_DOUBLE_EQ(PoNlLineNonRecVat(id().c_str()), 0.10);
}

TEST_P(Split, InvoiceRowsTakeTheApportionedVatOnlyWhenAccepted)
{
    install({"DA0361", "DA0370"});
    open_codes();
    make_split({{"4000-0001", 60}, {"4000-0002", 40}});
    head_->nonrec_vat = 1;
    head_->next->nonrec_vat = 2;
    // In the script an equals sign types a value into the current field, and F9 accepts the
    // screen.
    scr_script_push("=1.50,=2.50,F9");
    PoNlApportionScreen(head_, "I", 2);
    EXPECT_EQ(head_->nonrec_vat, 1.5);
    EXPECT_EQ(head_->next->nonrec_vat, 2.5);
    // The 9 is typed and then left with F1, so it must not have gone straight into the row.
    scr_script_push("=9,F1");
    PoNlApportionScreen(head_, "I", 2);
    EXPECT_EQ(head_->nonrec_vat, 1.5) << "F1 leaves the rows as they were";
    scr_log_clear();
    scr_script_push("F1");
    // For type O no field is opened for input, so the script has only the key that leaves the
    // screen.
    PoNlApportionScreen(head_, "O", 2);
    EXPECT_EQ(scr_log_find("INPUT", 0), -1) << "an order's rows are only shown";
    EXPECT_GE(scr_log_find("FIELD apport_nonrecvat.nonrecvat[2]=                2.50", 0), 0);
}

TEST_P(Split, VatPostingsOfEachRowAndTheEndsOfTheList)
{
    install({"DA0361", "DA0370"});
    open_codes();
    // The VAT code is written field by field because the test needs its accounts, while
    // put_vat_code takes only the code and its two rates.
    CevatRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.code, sizeof r.code, "V1");
    std::snprintf(r.vat_account, sizeof r.vat_account, "2200-0001");
    r.rate = 10;
    CevatX x;
    std::memset(&x, 0, sizeof x);
    x.non_recov_rate = 50;
    std::snprintf(x.podebit, sizeof x.podebit, "4900-0001");
    std::snprintf(x.pocredit, sizeof x.pocredit, "2200-0009");
    SelectExtensions(TABLE_CEVAT, 202);
    SelectExtensions(TABLE_CEVAT, 473);
    ASSERT_TRUE(FileWriteX(TABLE_CEVAT, 2, -1, &r, &x, 0, sizeof r, sizeof x));
    // The blank third row is not stepped to: the second, as the last with a code, is the end of
    // the list.
    make_split({{"4000-0001", 60}, {"4000-0002", 40}, {"", 0}});
    char vat[4] = "V1";
    // F6 goes to the second row, where another F6 is refused and RETURN clears the message. F3
    // leads back to the first row, F7 is refused there, and F1 leaves.
    scr_script_push("F6,F6,RETURN,F3,F7,RETURN,F1");
    PoNlVatGlCodes(vat, head_, 2, id().c_str(), 2);
    EXPECT_TRUE(popped("last_nl_code")) << "F6 on the last row with a code";
    EXPECT_TRUE(popped("first_nl_code")) << "F7 on the first";
    // Marks the first F6, so that the 42.00 is looked for only in what was drawn after the move.
    const int second = scr_log_find("KEY F6", 0);
    EXPECT_GE(scr_log_find("FIELD vat_glcodes.goods_account=4000-0001", 0), 0);
    // The row of 60 has 6 of VAT, half of it not recoverable: 60 + 3 = 63 on the goods account and
    // 3 on the VAT account, with -3 as the credit. The row of 40 gives 40 + 2 = 42.
    EXPECT_GE(scr_log_find("FIELD vat_glcodes.goods_acc_value=               63.00", 0), 0);
    EXPECT_GE(scr_log_find("FIELD vat_glcodes.vat_acc_value=                3.00", 0), 0);
    EXPECT_GE(scr_log_find("FIELD vat_glcodes.debit_account=4900-0001", 0), 0);
    EXPECT_GE(scr_log_find("FIELD vat_glcodes.credit_acc_value=               -3.00", 0), 0);
    EXPECT_GE(scr_log_find("FIELD vat_glcodes.goods_acc_value=               42.00", second), 0) << "the second row";
}

// ---- saving ----

TEST_P(Split, SavingTwoRowsOverThreeSharesLeavesExactlyTwo)
{
    add_share(0, "4000-0001", 50);
    add_share(1, "4000-0002", 30);
    add_share(2, "4000-0003", 20);
    // Share numbers follow the position in the list, not the code: 4000-0001 was share 0 and is
    // stored as share 1. The blank row is not stored and share 2 is removed.
    make_split({{"4000-0009", 70}, {"4000-0001", 30}, {"", 0}});
    ASSERT_EQ(PoNlSaveSplit(id().c_str(), head_, vat_code_), 1);
    const std::vector<Stored> s = stored();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].key, key_of(0));
    EXPECT_EQ(s[0].code, "4000-0009");
    EXPECT_EQ(+s[0].value, 70);
    EXPECT_EQ(s[1].key, key_of(1));
    EXPECT_EQ(s[1].code, "4000-0001");
    EXPECT_EQ(+s[1].value, 30);
}

TEST_P(Split, SavingMoreRowsThanSharesWritesNewOnes)
{
    // Share 0 is rewritten in place, and shares 1 and 2 are new.
    add_share(0, "4000-0001", 100);
    make_split({{"4000-0001", 50}, {"4000-0002", 25}, {"4000-0003", 25}});
    ASSERT_EQ(PoNlSaveSplit(id().c_str(), head_, vat_code_), 1);
    EXPECT_EQ(stored_values(), (std::vector<double>{50, 25, 25}));
}

// The test's clock while the save waits for a row another process holds.
struct HeldWait {
    Split *test = nullptr;
    testco::RowHolder *holder = nullptr;
    std::vector<double> seen;
    int waits = 0;
};
// The sleep function gets only a number, so the test hands over its state through this pointer. It
// must be set before the function is installed and stay set until the old one is back.
HeldWait *g_held = nullptr;

// Called where the lock code would sleep. The first call notes the stored values and then frees
// the row, so that the save can go on; later calls only count.
void wait_with_row_held(int)
{
    ++g_held->waits;
    if (!g_held->holder) return;
    // Read before the release: afterwards the save could already have changed the shares.
    g_held->seen = Split::stored_values();
    g_held->holder->release();
    g_held->holder = nullptr;
}

TEST_P(Split, ASaveMeetingAHeldShareChangesNothingUntilItCanDoAll)
{
    add_share(0, "4000-0001", 50);
    add_share(1, "4000-0002", 30);
    add_share(2, "4000-0003", 20);
    testco::RowHolder holder;
    // The held share is the third, which the two new rows make superfluous. A save that wrote
    // before it had every lock would show 10 and 90 in the first two shares by then.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PONLCODE), key_of(2), sizeof(PonlcodeRec)));
    make_split({{"4000-0007", 10}, {"4000-0008", 90}});
    HeldWait held;
    held.holder = &holder;
    g_held = &held;
    FileLockSleepFn saved = FileLockSetSleep(wait_with_row_held);
    const int saved_ok = PoNlSaveSplit(id().c_str(), head_, vat_code_);
    FileLockSetSleep(saved);
    g_held = nullptr;
    EXPECT_EQ(saved_ok, 1);
    EXPECT_GE(held.waits, 1) << "the save waited for the held share";
    EXPECT_EQ(held.seen, (std::vector<double>{50, 30, 20})) << "while it waited no share had changed";
    EXPECT_EQ(stored_values(), (std::vector<double>{10, 90}));
}

// ---- the screen, with scripted keys ----

TEST_P(Split, ScreenTogglesToPercentAndBack)
{
    add_share(0, "4000-0001", 1);
    add_share(1, "4000-0002", 1);
    add_share(2, "4000-0003", 1);
    scr_script_push("F8,F8,F1");
    // The screen answers 0 when it is left and -1 when it is accepted.
    EXPECT_EQ(PoNlLineCodeEntry(line_record(3.00)), 0) << "left with F1";
    const int toggled = scr_log_find("KEY F8", 0);
    ASSERT_GE(toggled, 0);
    const int back = scr_log_find("KEY F8", toggled + 1);
    ASSERT_GE(back, 0);
    // The field must be drawn after the first F8 and before the second, which ties the change to
    // the first toggle.
    const int percent = scr_log_find("FIELD main.calc_type=By percent", toggled);
    EXPECT_GE(percent, 0);
    EXPECT_LT(percent, back);
    EXPECT_GE(scr_log_find("FIELD main.calc_type=By value", back), 0);
    // Rows are numbered from 1 on the screen, so values[3] is the last row, the one with the
    // rounding.
    EXPECT_NE(scr_log_find("FIELD main.values[3]=33.34", toggled), -1);
    EXPECT_NE(scr_log_find("FIELD main.values[1]=33.33", toggled), -1);
    EXPECT_NE(scr_log_find("FIELD main.values[3]=1.00", back), -1);
    EXPECT_EQ(stored_values(), (std::vector<double>{1, 1, 1})) << "F1 writes nothing";
}

TEST_P(Split, ScreenRefusesValuesThatMissTheLineValue)
{
    add_share(0, "4000-0001", 10);
    add_share(1, "4000-0002", 5);
    // F9 is refused because 10 + 5 misses 15.01, RETURN clears the message and F1 leaves.
    scr_script_push("F9,RETURN,F1");
    EXPECT_EQ(PoNlLineCodeEntry(line_record(15.01)), 0);
    const std::string text = popup_text("values_not_equal");
    EXPECT_NE(text.find("15.00"), std::string::npos) << text;
    EXPECT_NE(text.find("15.01"), std::string::npos) << text;
    // The F1 comes after the message in the log, so the refused F9 did not end the screen.
    EXPECT_GE(scr_log_find("KEY F1", scr_log_find("POPUP values_not_equal", 0)), 0) << "the screen stayed open";
    EXPECT_EQ(stored_values(), (std::vector<double>{10, 5}));
}

TEST_P(Split, ScreenAcceptsTypedRowsAndWritesThem)
{
    // A new line: the default code with the whole value; typed into two rows.
    scr_script_push("=4000-0001,=60,=4000-0002,=40,F9");
    EXPECT_EQ(PoNlLineCodeEntry(line_record(100)), -1);
    const std::vector<Stored> s = stored();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].code, "4000-0001");
    EXPECT_EQ(+s[0].value, 60);
    EXPECT_EQ(s[1].code, "4000-0002");
    EXPECT_EQ(+s[1].value, 40);
}

TEST_P(Split, ScreenAcceptedByPercentStoresValues)
{
    // F8 comes first, so the typed 25 and 75 are percentages. They are stored as values of the
    // line's 80, that is 20 and 60.
    scr_script_push("F8,=4000-0001,=25,=4000-0002,=75,F9");
    EXPECT_EQ(PoNlLineCodeEntry(line_record(80)), -1);
    EXPECT_EQ(stored_values(), (std::vector<double>{20, 60}));
}

TEST_P(Split, ScreenNextPageWantsTheLastRowFilled)
{
    add_share(0, "4000-0001", 10);
    // The page has one filled row, so F6 is refused with a message, which RETURN clears.
    scr_script_push("F6,RETURN,F1");
    EXPECT_EQ(PoNlLineCodeEntry(line_record(10)), 0);
    EXPECT_TRUE(popped("finish_page"));
}

TEST_P(Split, ScreenInViewModeWritesNothing)
{
    add_share(0, "4000-0001", 10);
    // The line value of 99 does not agree with the stored 10. In view mode that is not complained
    // of: F9 ends the screen with -1 and no field is opened for input.
    PoNlLineRecord line = line_record(99);
    line.analysis = nullptr;
    line.fill_text = nullptr;
    scr_script_push("F9");
    EXPECT_EQ(PoNlLineCodeEntry(line), -1);
    EXPECT_EQ(stored_values(), (std::vector<double>{10}));
    EXPECT_EQ(scr_log_find("INPUT", 0), -1);
}

TEST_P(Split, ScreenWhoseArraysDoNotMatchIsRefused)
{
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    // This form takes the place of the program's own for the test. The screen compares its arrays
    // with what it needs and answers 0 after the message instead of running on it.
    home.form("po/line_nl_code/main.frm", "array accounts 7 2 16 S16 7\narray values 7 20 20 N20.2 8\n");
    scr_script_push("RETURN");
    EXPECT_EQ(PoNlLineCodeEntry(line_record(10)), 0);
    EXPECT_TRUE(popped("inval_screen1"));
}

// ---- the split's codes in the ledgers ----

// With the nominal ledger in use: posting codes on file, a budget.
class LedgerSplit : public Split {
protected:
    void SetUp() override
    {
        Split::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NL_INSTAL", "YES");
        testco::set_key("NLCODESTR", "4-4");
        testco::set_key("NLBUDCODE", "BUD1");
        // The base has already opened the codes without these keys, so they are closed and opened
        // again for the ledger settings to count.
        PoNlCodesClose();
        open_codes();
        // The rows are made to tell sums apart: 4000-0100 has movements of 200 + 400 and a budget
        // of 500 + 400 + 100 under BUD1, while its BUD2 row must not be added. The lower-case y of
        // 4000-0200 counts as a posting code too.
        testco::seed_rows(
            "[nlmast.m]\npost_code,description,post_type,movement_0,movement_5,next_move_0\n"
            "4000-0100,Stationery,Y,200,400,77\n"
            "4000,Heading,G,0,0,0\n"
            "4000-0200,Travel,y,0,0,0\n"
            "4000-0001,Paper,Y,0,0,0\n"
            "4000-0002,Ink,Y,0,0,0\n"
            "[nlforc.m]\nbudget_code,post_code,amount_0,amount_11,amount_extra\n"
            "BUD1,4000-0100,500,400,100\n"
            "BUD2,4000-0100,9,0,0\n");
    }
    // The browse's row of a code: its code, budget, committed, movement and
    // available columns as shown.
    static std::vector<std::string> row_of(const std::string &code)
    {
        // The code is matched by its beginning only, so "4000" would find 4000-0100 as well. To
        // look for the short code itself, pass it with a blank after it.
        const int at = scr_log_find(("ROW " + code).c_str(), 0);
        if (at < 0) return {};
        std::vector<std::string> words;
        std::string line = scr_log_line(at);
        line = line.substr(line.find("ROW ") + 4);
        size_t p = 0;
        // Cuts the line at runs of blanks, so a column is found by its position; this holds as
        // long as no column is empty.
        while ((p = line.find_first_not_of(' ', p)) != std::string::npos) {
            size_t e = line.find(' ', p);
            words.push_back(line.substr(p, e == std::string::npos ? std::string::npos : e - p));
            p = e;
        }
        return words;
    }
    // The buffer is both the start code going in and the chosen row coming out, hence its size.
    // The keys must end with one that leaves the browse.
    int run_browse(const char *keys = "F1")
    {
        std::vector<char> row(1200, '\0');
        std::snprintf(row.data(), 17, "4000");
        scr_script_push(keys);
        return PostingCodeBudgetBrowse(PoNlValContext(), row.data());
    }
};

TEST_P(LedgerSplit, ShortCodeSpreadsOverItsAccounts)
{
    // The sequence number is quoted to keep its leading blanks.
    testco::seed_rows("[nlcode.m]\nshort_code,seq_no,description,account_0,account_1,percent_0,percent_1\n"
                      "SC1,\"   1\",Half and half,4000-0001,4000-0002,50,50\n");
    make_split({{"SC1", 0.01}});
    // Cleared first, so that the 1 found later was set by the check.
    PoNlSplitScreen()->page_changed = 0;
    SplitLine *page = head_;
    // Half of 0.01 is 0.005, which rounds up to 0.01 for the first account and leaves 0.00 for the
    // last. The check then goes on over the new rows and stops at that empty amount.
    const int field = PoNlCheckPage(&page, &head_, analysis_, fill_, "", "P", 0.01);
    ASSERT_NE(head_->next, nullptr);
    EXPECT_STREQ(head_->code, "4000-0001");
    EXPECT_STREQ(head_->next->code, "4000-0002");
    EXPECT_EQ(amounts(), (std::vector<double>{0.01, 0.00})) << "the rounding's remainder goes to the last account";
    EXPECT_EQ(PoNlSplitScreen()->page_changed, 1) << "the page is drawn again";
    EXPECT_EQ(field, 1 * 2 + 2) << "the account left with nothing wants an amount";
    EXPECT_TRUE(popped("must_enter_amount"));
}

TEST_P(LedgerSplit, ShortCodeBeforeFilledRowsInsertsItsAccounts)
{
    testco::seed_rows("[nlcode.m]\nshort_code,seq_no,account_0,account_1,percent_0,percent_1\n"
                      "SC2,\"   1\",4000-0001,4000-0002,60,40\n");
    // The short code's 50 is split 60/40 into 30 and 20. The second account needs a row of its own
    // in front of 4000-0100, which must not be overwritten.
    make_split({{"SC2", 50}, {"4000-0100", 50}});
    SplitLine *page = head_;
    EXPECT_EQ(PoNlCheckPage(&page, &head_, analysis_, fill_, "", "P", 100), 0);
    std::vector<std::string> codes;
    for (SplitLine *l = head_; l; l = l->next) codes.push_back(l->code);
    EXPECT_EQ(codes, (std::vector<std::string>{"4000-0001", "4000-0002", "4000-0100"}));
    EXPECT_EQ(amounts(), (std::vector<double>{30, 20, 50}));
}

TEST_P(LedgerSplit, CodeNotOnFileIsRefusedOnItsField)
{
    make_split({{"4000-0001", 5}, {"4000-0999", 5}});
    SplitLine *page = head_;
    // The page check looks the code up and answers the second row's code field, 1 * 2 + 1 = 3.
    EXPECT_EQ(PoNlCheckPage(&page, &head_, analysis_, fill_, "", "P", 10), 1 * 2 + 1);
    scr_log_clear();
    EXPECT_EQ(PoNlCheckSplit(head_, 10, SPLIT_BY_VALUE, "", 1), nullptr)
        << "the final check lets a code pass that only is not on file";
    head_->next->code[0] = '\0';
    // The code structure is 4-4, so a code of four segments cannot fit it whatever is on file.
    std::snprintf(head_->next->code, sizeof head_->next->code, "4000-01-99-9");
    EXPECT_EQ(PoNlCheckSplit(head_, 10, SPLIT_BY_VALUE, "", 1), head_->next) << "but not one of the wrong shape";
}

// ---- the budget browse ----

TEST_P(LedgerSplit, ColumnsShowBudgetCommittedMovementAndAvailable)
{
    // The total goes by the second amount; the first is the split's own and is not summed.
    testco::seed_rows("[nlpocom.m]\npost_code,requisition,second_amount,amount\n4000-0100,PO1,200,1\n"
                      "4000-0100,PO2,50,1\n4000-0200,PO3,7,1\n");
    run_browse();
    // Budget 500 + 400 + 100 = 1000, committed 200 + 50 = 250, movement 200 + 400 = 600, available
    // 1000 - 250 - 600 = 150. A code without a budget goes negative, as the -7 below shows.
    EXPECT_EQ(row_of("4000-0100"),
              (std::vector<std::string>{"4000-0100", "1000.00000", "250.00000", "600.00000", "150.00000"}));
    EXPECT_EQ(row_of("4000-0200"),
              (std::vector<std::string>{"4000-0200", "0.00000", "7.00000", "0.00000", "-7.00000"}));
    EXPECT_TRUE(row_of("4000 ").empty()) << "a code that stops at an inner segment is not listed";
}

TEST_P(LedgerSplit, HistoryCountsTheFirstRowOfEachCommitment)
{
    install({"DA0269"});
    open_codes();
    // Rows with the same order and line are one commitment. ORDER1 counts with its first row, 100,
    // and not with the later 30; ORDER2 adds 20, which makes 120.
    testco::seed_rows("[nlcohis.m]\npost_code,source,reference,line_no,sequence,commit_type,base_outstanding\n"
                      "4000-0100,O,ORDER1,     1,000001,C,100\n"
                      "4000-0100,O,ORDER1,     1,000002,C,30\n"
                      "4000-0100,O,ORDER2,     1,000001,C,20\n");
    run_browse();
    const std::vector<std::string> row = row_of("4000-0100");
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[2], "120.00000");
}

TEST_P(LedgerSplit, UnknownCommitmentSettingShowsNoBrowse)
{
    install({"DA0269", "DA0585"});
    open_codes();
    testco::set_key("PONLDEFCOM", "X");
    char app[APPCTX_SIZE];
    // A copy of the whole application context, compared byte for byte afterwards: the early way
    // out must restore it just as a finished browse does.
    saveapp(app);
    EXPECT_EQ(run_browse("RETURN"), 1);
    EXPECT_TRUE(popped("invdefcomm"));
    EXPECT_EQ(scr_log_find("BROWSE ", 0), -1);
    char after[APPCTX_SIZE];
    saveapp(after);
    EXPECT_EQ(std::memcmp(app, after, sizeof app), 0) << "the application context is put back";
}

TEST_P(LedgerSplit, NextYearBudgetWithoutRowsFallsBackToTheCurrentOne)
{
    install({"DA0585"});
    open_codes();
    // The purchase year is one past the nominal year, so the browse asks for next year's budget.
    // BUD9 has no rows, so after a message the 1000 of BUD1 is used, while the movement is the 77
    // of next_move_0.
    testco::set_key("NLYEAR", "25");
    testco::set_key("PLYEAR", "26");
    testco::set_key("NLBUDNEXT", "BUD9");
    run_browse("RETURN,F1");
    EXPECT_TRUE(popped("system_key_invalid"));
    const std::vector<std::string> row = row_of("4000-0100");
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(row[1], "1000.00000");
    EXPECT_EQ(row[3], "77.00000") << "the movements of the next year";
}

TEST_P(LedgerSplit, ChoosingACodeReturnsItsRow)
{
    std::vector<char> row(1200, '\0');
    // Typed without the hyphen; the 4-4 structure turns it into 4000-0100 and the browse starts
    // there.
    std::snprintf(row.data(), 17, "40000100");
    scr_script_push("F9");
    EXPECT_EQ(PostingCodeBudgetBrowse(PoNlValContext(), row.data()), 9);
    EXPECT_EQ(std::string(row.data(), 9), "4000-0100") << "the start code is hyphenated, then the row chosen";
}

// ---- job costing ----

class JobSplit : public Split {
protected:
    void SetUp() override
    {
        Split::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("JC_INSTAL", "YES");
        testco::set_key("PLJCPOST", "YES");
        // Expense codes have two segments of three, so 100 alone is a heading and not a detail
        // code.
        testco::set_key("JCCODESTR", "3-3");
        testco::seed_rows("[jcmast.m]\njob_code,description,completed\nJOB1,Open job,\nJOB2,Done job,31/12/25\n"
                          "[jcexps.m]\nexp_code,description,kind\n100-200,Materials,E\n100-300,Sales,R\n");
        PoNlCodesClose();
        open_codes();
        // Must follow open_codes(), which sets two columns.
        PoNlSplitScreen()->cols = 4;
    }
};

TEST_P(JobSplit, JobAndExpenseCodesAreCheckedOnTheirFields)
{
    struct Case {
        const char *job;
        const char *expense;
        const char *message;
        // Job is field 3 and expense field 4 of the only row. If one of the pair is missing, the
        // answer is the empty field: a job without an expense gives 4, an expense without a job 3.
        int field;
    } cases[] = {
        {"JOB2", "100-200", "job_code_complete", 3},
        {"JOB9", "100-200", "job_code_missing", 3},
        {"JOB1", "100", "not_detail_exp", 4},
        {"JOB1", "100-999", "exp_code_missing", 4},
        {"JOB1", "100-300", "not_exp_type", 4},
        {"JOB1", "", "job_needs_exp", 4},
        {"", "100-200", "exp_needs_job", 3},
        {"JOB1", "100-200", nullptr, 0},
    };
    // Job costing has to be on, or the cases below would say nothing about the job and expense
    // checks.
    ASSERT_EQ(PoJcInUse(), -1);
    for (const Case &c : cases) {
        make_split({{"4000-0001", 10}});
        std::snprintf(head_->job, sizeof head_->job, "%s", c.job);
        std::snprintf(head_->expense, sizeof head_->expense, "%s", c.expense);
        scr_log_clear();
        SplitLine *page = head_;
        EXPECT_EQ(PoNlCheckPage(&page, &head_, analysis_, fill_, "", "P", 10), c.field) << c.job << " " << c.expense;
        if (c.message) {
            EXPECT_TRUE(popped(c.message)) << c.message;
        }
    }
}

// ---- a line's single code and copies of its shares ----

TEST_P(Split, SingleCodeIsStoredWithItsVatParts)
{
    install({"DA0361", "DA0370"});
    open_codes();
    porows::put_vat_code("V1", 10, 50);
    // The VAT of 100 at 10% is 10, and half of it goes to each part. The rewrite with 40 gives 4
    // of VAT and so 2, still in one share.
    EXPECT_EQ(PoNlWriteLineCode(kLine, "4000-0001", 100, analysis_, fill_, 2, 1, 'O', 0, "", "", "V1"), -1);
    std::vector<Stored> s = stored();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(+s[0].non_recov_vat, 5);
    EXPECT_EQ(+s[0].recovvat, 5);
    // Written again: the share is rewritten with the new parts.
    EXPECT_EQ(PoNlWriteLineCode(kLine, "4000-0002", 40, analysis_, fill_, 2, 1, 'O', 0, "", "", "V1"), -1);
    s = stored();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].code, "4000-0002");
    EXPECT_EQ(+s[0].non_recov_vat, 2);
}

TEST_P(Split, CopiesCarryTheExtensionColumnsButAnInvoiceNotTheOrdersVat)
{
    install({"DA0361", "DA0370"});
    open_codes();
    add_share(0, "4000-0001", 60, 6);
    add_share(1, "4000-0002", 40, 4);
    PoNlCopyLineCodes('O', kLine, 'T', kLine);
    std::vector<Stored> t = stored('T');
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].key, key_of(1, 'T'));
    EXPECT_EQ(+t[1].non_recov_vat, 4);
    PoNlCopyLineCodes('O', kLine, 'I', kLine);
    std::vector<Stored> i = stored('I');
    ASSERT_EQ(i.size(), 2u);
    EXPECT_EQ(+i[0].value, 60);
    EXPECT_EQ(+i[0].non_recov_vat, 0) << "an invoice takes its own non-recoverable VAT";
}

TEST_P(Split, CopiesTakeTheFiscalCompanionAlong)
{
    testco::set_key("LEGALPAPER", "INVOICE");
    // The key has just been set, so what the predicates worked out earlier has to be dropped.
    ResetPredicateCells();
    add_share(0, "4000-0001", 60);
    PonlcolRec fiscal;
    std::memset(&fiscal, 0, sizeof fiscal);
    // The companion row has the same key as its share, so a copy of the line has to write it again
    // under the new type letter.
    std::snprintf(fiscal.nl_key, sizeof fiscal.nl_key, "%s", key_of(0).c_str());
    fiscal.amount = 12.5;
    ASSERT_TRUE(FileWrite(TABLE_PONLCOL, 2, &fiscal, 0));
    PoNlCopyLineCodes('O', kLine, 'S', kLine);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key_of(0, 'S').c_str());
    PonlcolRec copied;
    ASSERT_TRUE(FileRead(TABLE_PONLCOL, 1, 'D', 1, key, 0, &copied, 0));
    EXPECT_DOUBLE_EQ(copied.amount, 12.5);
}

TEST_P(Split, DualCurrencyBaseValuesFollowTheConversionOfTheOpen)
{
    install({"DA0659"});
    CurrConversion *shared = CurrSharedConversion();
    // The conversion is shared by the whole process. It is saved by value and put back at the end,
    // so that later tests do not see these rates.
    const CurrConversion saved = *shared;
    std::snprintf(shared->target_currency, sizeof shared->target_currency, "GBP");
    std::snprintf(shared->source_currency, sizeof shared->source_currency, "EUR");
    shared->target_decimals = shared->source_decimals = 2;
    shared->exchange_rate1 = 0.5;
    std::snprintf(shared->operator1, sizeof shared->operator1, "*");
    // The open takes its own copy of the conversion, at 0.5: 10 * 0.5 = 5 still holds after the
    // shared rate becomes 4. Only PoNlCodesSetRate takes it over anew, giving 10 * 4 = 40.
    open_codes();
    shared->exchange_rate1 = 4;   // another document's conversion meanwhile
    EXPECT_DOUBLE_EQ(PoNlBaseValue(10), 5);
    PoNlCodesSetRate(1.0);
    EXPECT_DOUBLE_EQ(PoNlBaseValue(10), 40) << "set again, the rate follows the shared conversion";
    *shared = saved;
}

// Each fixture needs its own line here, or its tests would not be run on the backends.
ORDFEED_ON_BOTH_BACKENDS(Split);
ORDFEED_ON_BOTH_BACKENDS(JobSplit);
ORDFEED_ON_BOTH_BACKENDS(LedgerSplit);

}  // namespace

// ---- at a real terminal ----

namespace {

// Runs the screen as a separate program in a terminal, so these tests see what is painted and not
// the log of the scripted screen.
class SplitTerminal : public tmuxs::Tmux {};

TEST_F(SplitTerminal, ToggleToPercentAndAccept)
{
    const std::string company = dir_ + "/company";
    char err[256] = "";
    ASSERT_EQ(dd_create_company(dir_.c_str(), company.c_str(), err, sizeof err), 0) << err;
    const std::string seed = dir_ + "/shares.seed";
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before it is read as a seed. The keys are written out as key_of() builds them, blanks
    // included.
    std::ofstream(seed) << "[ponlcode.m]\nnl_key,post_code,value,base_value\n"
                        << testco::seed_value("O000900       1        000000") << ",4000-0001,2,2\n"
                        << testco::seed_value("O000900       1        000001") << ",4000-0002,1,1\n"
                        << "[sysdir.m]\nkey_name,key_value\nLOCALDEC,2\n";
    ASSERT_EQ(dd_seed_company(company.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;

    const std::string out = dir_ + "/answer.txt";
    // The program gets the company, the line value of 3.00 and the file in which to leave the
    // screen's answer.
    ASSERT_NO_FATAL_FAILURE(start_program("split_tmuxprog", company + " 3.00 " + out));
    ASSERT_TRUE(shows("Nominal Analysis")) << pane();
    EXPECT_TRUE(shows("By value")) << pane();
    EXPECT_TRUE(shows("4000-0002")) << pane();
    keys("F8");
    // Waits for the toggle to be painted before the figures are looked at: 2 of 3.00 is 66.67% and
    // 1 is 33.33%.
    ASSERT_TRUE(shows("By percent")) << pane();
    EXPECT_TRUE(shows("66.67")) << pane();
    EXPECT_TRUE(shows("33.33")) << pane();
    keys("F9");
    EXPECT_EQ(first_line(out), "-1") << pane();

    // Accepted by percent, the shares are stored as values again.
    const std::string saved_wdname = Get_wdname();
    // The company directory is a setting of this process, so it is pointed at the program's
    // company for the reads below.
    std::snprintf(Get_wdname(), 512, "%s", company.c_str());
    for (int share = 0; share < 2; ++share) {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "O%-22.22s%06d", "000900       1", share);
        PonlcodeRec r;
        ASSERT_TRUE(FileRead(TABLE_PONLCODE, 1, 'D', 1, key, 0, &r, 0)) << key;
        // 66.67% of 3.00 is 2.0001 and 33.33% is 0.9999; rounded to two decimals they are the
        // values the test began with.
        EXPECT_DOUBLE_EQ(r.value, share == 0 ? 2.0 : 1.0);
    }
    // The tables and the connection are closed while the name still points to this company, and
    // only then is the old directory put back.
    FileCloseAllSlots();
    dbi_disconnect();
    std::snprintf(Get_wdname(), 512, "%s", saved_wdname.c_str());
}

}  // namespace

// Purchase users' authorities and the checks of the price-expiry expense code
// and the project budget code.
#include <string>

#include "cwin.h"
#include "fxrecs.h"
#include "ponlcom.h"
#include "korel.h"
#include "po_fixture.h"
#include "porecs.h"
#include "prrecs.h"
#include "tables.h"

namespace {

// Seeds user, budget and expense rows straight into the tables, calls the purchase checks and
// compares their return values, output buffers and screen log. The fixture empties the tables and
// resets the checks' caches before a test, because these checks remember results between calls.
// Settings are system keys: a test sets or drops one, calls the check, then searches the log for
// the popup it expects. The log is cleared between two calls whose popups must be told apart.
constexpr int kPouser = 26;
constexpr int kPrbh = 333;
constexpr int kPrbd = 346;

class PoChecksTest : public pofix::Company {
protected:
    void SetUp() override
    {
        // These tables start empty, so a lookup finds nothing but the rows a test adds itself.
        for (int t : {kPouser, kPrbd, kPrbh}) pofix::clear_table(pofix::table_path(t));
        // The price-expiry check stays quiet about a code it has already reported, so a result
        // remembered from an earlier test would suppress a popup expected here.
        ResetPoCheckCaches();
        scr_log_clear();
    }
    void TearDown() override
    {
        ResetPoCheckCaches();
        pofix::Company::TearDown();
    }

    // The one project expense code on file.
    static void only_expense_code(const char *code, const char *description)
    {
        // Emptied first, so a code other than the one passed in is certain not to be on file.
        pofix::clear_table(pofix::table_path(TABLE_PRER));
        PrerRec expense;
        std::memset(&expense, 0, sizeof expense);
        // The key is stored blank-padded to twenty characters: "EXP02" is followed by fifteen
        // blanks, the same form the price-expiry check hands back.
        std::snprintf(expense.prerkey_string, sizeof expense.prerkey_string, "%-20s", code);
        std::snprintf(expense.exp_rev_ind, sizeof expense.exp_rev_ind, "E");
        std::snprintf(expense.description, sizeof expense.description, "%s", description);
        pofix::put_row(pofix::table_path(TABLE_PRER), &expense, sizeof expense, expense.prerkey_string);
    }

    // Takes flags as four characters, one per authority flag 1 to 4. A shorter string would be
    // read past its end.
    static void add_user(const char *code, const char *flags, double limit)
    {
        PouserRec u;
        std::memset(&u, 0, sizeof u);
        // Padded and cut to eight, so "BUYER1" is stored with two trailing blanks, and the read
        // test expects them back.
        std::snprintf(u.user_code, sizeof u.user_code, "%-8.8s", code);
        u.auth_flag_1[0] = flags[0];
        u.auth_flag_2[0] = flags[1];
        u.auth_flag_3[0] = flags[2];
        u.auth_flag_4[0] = flags[3];
        u.order_limit = limit;
        pofix::put_row(pofix::table_path(kPouser), &u, sizeof u, u.user_code);
    }

    // The header code is stored without looking for a header row, which lets a test set up a
    // budget code whose header is not on file.
    static void add_budget(const char *code, const char *header)
    {
        PrbdRec b;
        std::memset(&b, 0, sizeof b);
        std::snprintf(b.budget_code, sizeof b.budget_code, "%-4.4s", code);
        std::snprintf(b.header_code, sizeof b.header_code, "%-4.4s", header);
        pofix::put_row(pofix::table_path(kPrbd), &b, sizeof b, b.budget_code);
    }

    // flags: nine characters, one per flag 1..9, blank for an empty flag.
    static void add_header(const char *code, const char *flags)
    {
        PrbhRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.header_code, sizeof h.header_code, "%-4.4s", code);
        char *fields[] = {h.flag_1, h.flag_2, h.flag_3, h.flag_4, h.flag_5,
                          h.flag_6, h.flag_7, h.flag_8, h.flag_9};
        // A blank leaves the field as the empty string the memset made, not as a stored blank.
        // Nine characters are read, so the string must have them all.
        for (int i = 0; i < 9; ++i)
            if (flags[i] != ' ') fields[i][0] = flags[i];
        pofix::put_row(pofix::table_path(kPrbh), &h, sizeof h, h.header_code);
    }
};

// The two users have opposite flags, in mixed case, so an action that depends on them answers
// differently: '2' is granted to BUYER1 and refused to BUYER2, while '1' and '4' go the other way.
// '5' and 'X' are refused to a user on file, and NOBODY, who has no row, is refused even 'P',
// which BUYER2 may do.
TEST_F(PoChecksTest, UserAuthorityByAction)
{
    add_user("BUYER1", "YnyN", 250.0);
    add_user("BUYER2", "nYnY", 0.0);
    const struct { const char *user; char action; int may; } cases[] = {
        {"BUYER1", '0', 1}, {"BUYER1", '1', 0}, {"BUYER1", '3', 1}, {"BUYER1", '4', 0},
        {"BUYER1", '2', 1}, {"BUYER2", '2', 0}, {"BUYER2", '1', 1}, {"BUYER2", '4', 1},
        {"BUYER1", '5', 0}, {"BUYER1", 'E', 1}, {"BUYER2", 'P', 1}, {"BUYER2", 'R', 1},
        {"BUYER1", 'X', 0}, {"NOBODY", 'P', 0}, {"NOBODY", '0', 0},
    };
    for (auto c : cases) EXPECT_EQ(PoUserMay(c.user, c.action), c.may) << c.user << " " << c.action;
}

TEST_F(PoChecksTest, UserReadCopiesTheRow)
{
    add_user("BUYER1", "YYYY", 10.0);
    PouserRec u;
    PouserX extension;
    // Filled with junk so that the empty allow_contract below proves the read cleared it, rather
    // than finding it zero already.
    std::memset(&extension, 'x', sizeof extension);
    EXPECT_EQ(PoUserRead("BUYER1", &u, &extension), 1);
    EXPECT_STREQ(u.user_code, "BUYER1  ");
    EXPECT_DOUBLE_EQ(u.order_limit, 10.0);
    EXPECT_EQ(extension.allow_contract[0], '\0') << "no extension columns on file: cleared";
    // Existence can be asked with a null record when the caller does not want the row.
    EXPECT_EQ(PoUserExists("BUYER1", nullptr), 1);
    EXPECT_EQ(PoUserExists("BUYER9", nullptr), 0);
}

TEST_F(PoChecksTest, EmptyPriceExpiryCodeIsReportedOncePerCode)
{
    pofix::drop_key("STPREXPCOD");
    // Twenty characters of code and the terminator.
    char code[21];
    EXPECT_EQ(PoCheckPriceExpiryCode(code), 0);
    // The buffer is filled even when the check fails, with blanks over the full width.
    EXPECT_EQ(std::string(code), std::string(20, ' '));
    EXPECT_GE(scr_log_find("POPUP stprexpcod_empty", 0), 0);
    scr_log_clear();
    // The answer is still a failure; what the remembered code suppresses is the popup. The log was
    // cleared just before, so a popup found now could come from this call alone.
    EXPECT_EQ(PoCheckPriceExpiryCode(code), 0);
    EXPECT_EQ(scr_log_find("POPUP stprexpcod_empty", 0), -1) << "unchanged: not shown again";
}

// A filled code must be a project expense code on file; a changed code is
// checked again.
TEST_F(PoChecksTest, ChangedPriceExpiryCodeIsCheckedAgain)
{
    only_expense_code("EXP02", "Expired stock");

    pofix::drop_key("STPREXPCOD");
    char code[21];
    // This first call makes the check remember the empty code, so the calls that follow exercise a
    // change of code and not a first look.
    EXPECT_EQ(PoCheckPriceExpiryCode(code), 0);
    pofix::set_key("STPREXPCOD", "EXP01");
    scr_log_clear();
    EXPECT_EQ(PoCheckPriceExpiryCode(code), 0) << "not on file";
    EXPECT_GE(scr_log_find("POPUP stprexpcod_invalid", 0), 0);
    pofix::set_key("STPREXPCOD", "EXP02");
    scr_log_clear();
    // Success is -1 here and failure 0, so callers must not test for a positive result.
    EXPECT_EQ(PoCheckPriceExpiryCode(code), -1) << "on file";
    EXPECT_EQ(std::string(code), "EXP02" + std::string(15, ' '));
    // Searching for the bare word catches a popup of whatever name, not just the two used above.
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
    pofix::drop_key("STPREXPCOD");
}

// Reading an expense code: its description, or a blank one when it is not on
// file.
TEST_F(PoChecksTest, ExpenseCodeDescription)
{
    only_expense_code("EXP02", "Expired stock");
    PrerRec read;
    // Junk without a terminator: the description compares equal only if the call wrote and ended
    // it. It is laid down again before the second read, so the first description cannot linger.
    std::memset(&read, 'x', sizeof read);
    EXPECT_EQ(PrShowExpenseDesc(&read, "EXP02", 0, 0), 1);
    EXPECT_STREQ(read.description, "Expired stock");
    std::memset(&read, 'x', sizeof read);
    EXPECT_EQ(PrShowExpenseDesc(&read, "NOPE", 0, 0), 0);
    EXPECT_EQ(std::string(read.description), std::string(40, ' '));
}

// One setting of the budget key and header row with the outcome expected of it. The two leading
// nulls mean different things from an empty text: the key or the row does not exist at all.
struct BudgetCase {
    const char *prbudcode;    // null: no key
    const char *header_flags; // null: no header row
    int result;
    const char *popup;        // null: none
};

// Flags 1, 8 and 9 set to Y pass, with or without flag 2. Adding flag 3 to flag 2, setting 3 and 4
// without 2, or leaving out flag 1 or flag 9 is reported as a bad hierarchy, and so is a header
// that is not on file. "ZZ" has no budget row, so it fails earlier with a different popup.
TEST_F(PoChecksTest, BudgetCodeHierarchy)
{
    const BudgetCase cases[] = {
        {nullptr, nullptr, 0, "POPUP empty_prbud_code"},
        {"   ", nullptr, 0, "POPUP empty_prbud_code"},
        {"ZZ", nullptr, 0, "POPUP invalid_prbud_code"},
        {"B1", "Y      YY", -1, nullptr},
        {"B1", "YY     YY", -1, nullptr},
        {"B1", "YYY    YY", 0, "POPLIST Budget header H1 of budget code B1"},
        {"B1", "Y YY   YY", 0, "POPLIST Budget header H1 of budget code B1"},
        {"B1", "Y      Y ", 0, "POPLIST Budget header H1 of budget code B1"},
        {"B1", "       YY", 0, "POPLIST Budget header H1 of budget code B1"},
        {"B1", nullptr, 0, "POPLIST Budget header H1 of budget code B1"},
    };
    add_budget("B1", "H1");
    for (const BudgetCase &c : cases) {
        if (c.prbudcode) pofix::set_key("PRBUDCODE", c.prbudcode);
        else pofix::drop_key("PRBUDCODE");
        // The header from the previous case must go, or the case without a header would still find
        // one. The key is given in its stored width of four.
        pofix::erase_row(pofix::table_path(kPrbh), "H1  ");
        if (c.header_flags) add_header("H1", c.header_flags);
        scr_log_clear();
        // Queued before the call, so a list popup has a key to read and the test does not depend
        // on real input.
        scr_script_push("RETURN");
        std::string label = std::string(c.prbudcode ? c.prbudcode : "(none)") + " / " +
                            (c.header_flags ? c.header_flags : "(no header)");
        EXPECT_EQ(PoCheckBudgetCode(), c.result) << label;
        if (c.popup) {
            EXPECT_GE(scr_log_find(c.popup, 0), 0) << label;
        }
        else EXPECT_EQ(scr_log_find("POP", 0), -1) << label;
    }
    // The key belongs to the company's settings, not to the tables cleared in SetUp, so the test
    // drops it itself.
    pofix::drop_key("PRBUDCODE");
}

TEST_F(PoChecksTest, BudgetHierarchyPopupNamesBothCodes)
{
    pofix::set_key("PRBUDCODE", "B1");
    add_budget("B1", "H1");
    add_header("H1", "YYY    YY");
    scr_script_push("RETURN");
    EXPECT_EQ(PoCheckBudgetCode(), 0);
    EXPECT_GE(scr_log_find("Budget header H1 of budget code B1 has an invalid hierarchy", 0), 0);
    pofix::drop_key("PRBUDCODE");
}

}  // namespace

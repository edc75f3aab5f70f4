// Cheque dates and check digits, the small entry checks, minimum-unit
// rounding with the currency helpers, and the vote-ledger suspense mapping.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "dbihdr.h"
#include "fieldtext.h"
#include "defs.h"
#include "filea.h"
#include "gcrecs.h"
#include "general.h"
#include "korel.h"
#include "nlrecs.h"
#include "oprecs.h"
#include "porecs.h"
#include "slrecs.h"
#include "suite_company.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "table_rows.h"
#include "temp_company.h"

namespace {

// The tests here run against configuration keys held in memory, which this helper changes, and
// against a scripted screen: keystrokes are queued first, and pop-ups are then looked up in the
// log. Tests that need tables build on CompanyHelpers, whose company is made once per suite and
// filled with rows through the database layer. The code under test remembers some keys and
// decisions after their first use, so cases that change such a key call ResetRunState first. Calls
// that end the run are expected to exit with code 3 in a child process.
void set_key(const char *name, const char *value) { fakekeys::values()[name] = value; }

// The number is taken as six digits with leading zeros, weighted 7, 3, 1, 7, 3, 1 from the left,
// and the last digit of the sum is the answer. 123456 gives 7 + 6 + 3 + 28 + 15 + 6 = 65, so 5; 10
// is 000010 and gives 1 * 3 = 3.
TEST(CheckDigit, WeightsSevenThreeOne)
{
    const int cases[][2] = {{123456, 5}, {0, 0}, {1, 1}, {10, 3}, {999999, 8}};
    for (auto &c : cases) EXPECT_EQ(CheckDigit731(c[0]), c[1]) << c[0];
}

// Starts each test from the reset key values and puts the former ones back afterwards, so a key
// set in one test does not reach the next.
class ChequeDates : public ::testing::Test {
protected:
    void SetUp() override { fakekeys::reset_all(); }
    void TearDown() override { fakekeys::restore_all(); }
};

// Dates come in as day, month and two-digit year; four-digit layouts add the century, so 17 prints
// as 2017 and 99 as 1999. A layout that is not accepted answers 0, and the date is then printed as
// it was given.
TEST_F(ChequeDates, LayoutsAndTheirPrintedDates)
{
    const struct {
        const char *stored;
        int valid;
        const char *date;
        const char *printed;
    } cases[] = {
        {"", -1, "25/12/17", "25/12/17"},
        {"dd mm yyyy", -1, "25/12/17", "25 12 2017"},
        {"yyyymmdd", -1, "05/03/17", "20170305"},
        {"mmddyyyy", -1, "05/03/99", "03051999"},
        {"yyyy dd mm", -1, "05/03/17", "2017 05 03"},
        {"mm/dd/yy", 0, "05/03/17", "05/03/17"},
        {"yyyymmdd", -1, "31/02/17", "31/02/17"},   // refused by the calendar: as given
        {"yyyymmdd", -1, "junk", "junk"},
    };
    for (auto &c : cases) {
        // The layout is read once and remembered; without this reset every case would be judged by
        // the first layout.
        ResetRunState();
        set_key("CHEQDATE", c.stored);
        char layout[32];
        EXPECT_EQ(ChequeDateFormat(layout, 0), c.valid) << c.stored;
        EXPECT_STREQ(FormatChequeDate(c.date), c.printed) << c.stored << " " << c.date;
    }
}

TEST_F(ChequeDates, InvalidLayoutEndsTheRunOnlyWhenAskedAtTheFirstRead)
{
    // In this style the child process starts the program afresh and runs the test up to the
    // expected exit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    set_key("CHEQDATE", "mm/dd/yy");
    char layout[32];
    EXPECT_EXIT(ChequeDateFormat(layout, 1), ::testing::ExitedWithCode(3), "invalid_cheqdate");
    // The exit above happened in the child, so this is the first read in this process. It
    // remembers the refused layout and falls back to "dd/mm/yy", after which even a call that asks
    // for the end returns 0.
    EXPECT_EQ(ChequeDateFormat(layout, 0), 0);
    EXPECT_EQ(ChequeDateFormat(layout, 1), 0);   // read already: no end now
    EXPECT_STREQ(layout, "dd/mm/yy");
}

TEST_F(ChequeDates, AmountLinesEmptyWithoutChequeLanguages)
{
    char lines[10][TEXT_LINE_SIZE];
    // Old text in each line shows that the function clears all ten itself and does not just leave
    // them untouched.
    for (auto &line : lines) std::snprintf(line, sizeof line, "old");
    char amount[] = "12.00";
    ChequeAmountWords(lines, "GBP", "/nonexistent", amount, "cheque");
    for (auto &line : lines) EXPECT_STREQ(line, "");
}

using EntryChecks = ChequeDates;   // keys held in memory alike

// Each check reads the caller's text in place, whatever its length or bytes.
TEST_F(EntryChecks, BatchIbanAndDatabaseTexts)
{
    // Trailing blanks are ignored by all three checks, but a blank inside the text is not. Batch
    // numbers take letters, digits and underscores and may not be empty, whereas an empty IBAN
    // passes. The database check accepts an empty text or one whose last non-blank character is
    // '!': "db!  " passes and "d!b" does not.
    const std::string long_text(5000, 'A');
    const std::string long_blank = std::string(3000, 'B') + " " + std::string(3000, 'C');
    const struct {
        const char *text;
        int batch, iban, database;
    } cases[] = {
        {"AB_12", 1, 1, 0},
        {"AB-12", 0, 1, 0},
        {"AB 12", 0, 0, 0},
        {"AB12   ", 1, 1, 0},
        {"", 0, 1, -1},
        {"     ", 0, 1, -1},
        {"db!", 0, 1, -1},
        {"db!  ", 0, 1, -1},
        {"d!b", 0, 1, 0},
        {"Ab\xC3\xA9" "12", 0, 1, 0},         // é is no letter of a batch number
        {long_text.c_str(), 1, 1, 0},
        {long_blank.c_str(), 0, 0, 0},
    };
    for (auto &c : cases) {
        const std::string shown = std::string(c.text).substr(0, 12);
        EXPECT_EQ(IsValidBatchNo(c.text, 0), c.batch) << shown;
        EXPECT_EQ(IsValidIban(c.text, 0), c.iban) << shown;
        EXPECT_EQ(IsDatabaseUsable(c.text, 0), c.database) << shown;
    }
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);   // quiet without messages
}

// The same checks with the message argument on: the answer stays 0 and the matching pop-up is
// shown as well.
TEST_F(EntryChecks, RefusalsShowTheirPopUpWhenAsked)
{
    EXPECT_EQ(IsValidBatchNo("A-1", -1), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_batch_no"));
    EXPECT_EQ(IsValidIban("GB 12", -1), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_iban"));
    EXPECT_EQ(IsDatabaseUsable("main", -1), 0);
    EXPECT_TRUE(fakekeys::popped("bad_database"));
}

TEST_F(EntryChecks, DatabaseErrorsEndTheRunNamingTheirKind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Status 0 is no error and must return; if it ended the run, the test would stop here.
    AbortOnSqlError(0);
    const struct {
        int status;
        const char *text;
    } cases[] = {{-8, "locked by another"}, {-3, "integrity violation"}, {-2, "SQL syntax"}, {-4, "Unknown database"}};
    for (auto &c : cases)
        EXPECT_EXIT(AbortOnSqlError(c.status), ::testing::ExitedWithCode(3), c.text) << c.status;
}

class PostingMethod : public ::testing::Test {
protected:
    void SetUp() override { fakekeys::reset_all(); }
    void TearDown() override
    {
        scr_reset();
        fakekeys::restore_all();
    }
};

// 'I' answers 0 and 'B' answers -1. Each wrong letter costs a RETURN to close its pop-up before
// the next entry, so the third script has two refusals. With no keys at all the screen answers -1.
TEST_F(PostingMethod, AsksUntilBatchOrItem)
{
    const struct {
        const char *keys;
        int answer;
        int refusals;
    } cases[] = {{"=I,F9", 0, 0}, {"=B,F9", -1, 0}, {"=X,F9,RETURN,=Q,F9,RETURN,=I,F9", 0, 2}, {"", -1, 0}};
    for (auto &c : cases) {
        scr_reset();
        scr_log_clear();
        scr_script_push(c.keys);
        EXPECT_EQ(CbPostingMethodScreen("05/03/17", "03", "17"), c.answer) << c.keys;
        EXPECT_EQ(fakekeys::pop_count("must_be_B_or_I"), c.refusals) << c.keys;
        // An empty script afterwards proves that the screen read just the keys expected, neither
        // closing early nor asking again.
        EXPECT_EQ(scr_script_left(), 0) << c.keys;
    }
}

TEST_F(PostingMethod, ShowsTheDateAndEndsWhenNobodyAnswersAWrongEntry)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    scr_script_push("=X,F9");
    EXPECT_EXIT(CbPostingMethodScreen("05/03/17", "03", "17"), ::testing::ExitedWithCode(3), "nobody can answer");
    // The wrong entry was consumed in the child process only, so the screen is reset here before
    // the next script is queued.
    scr_reset();
    scr_script_push("=I,F9");
    CbPostingMethodScreen("05/03/17", "03", "17");
    EXPECT_GE(scr_log_find("05/03/17", 0), 0);
}

// Gives the tests a company on disk together with keys in memory. Rows written by one test stay
// for the later tests of the same suite, so tests use their own accounts and order numbers or
// allow for rows already there.
class CompanyHelpers : public testco::OwnCompanySuite {
protected:
    // Derived fixtures inherit this static function, so each suite built on this class makes its
    // own company once.
    static void SetUpTestSuite() { make_company("ordfeed-cheques"); }
    void SetUp() override
    {
        OwnCompanySuite::SetUp();
        FileCloseAllSlots();
        // The company's module folders, as the set-up names them ("op/").
        for (const char *dir : {"OPFILESDD", "SLFILESDD", "NLFILESDD", "GCFILESDD"})
            set_key(dir, (std::string{char(std::tolower(dir[0])), char(std::tolower(dir[1]))} + "/").c_str());
    }

    static std::string path(int file) { return std::string(FilePrefix(file)) + FileName(file); }
    // Opens and closes the table for each row, so no handle is left to interfere with the code
    // under test. The ASSERTs leave only this helper: a caller carries on after a failure.
    static void put(int file, const void *row, int length)
    {
        int h = dbi_open(path(file).c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0) << path(file);
        ASSERT_GE(dbi_write(h, row, length, 0), 0);
        dbi_close(h, 0);
    }
    static void put_customer(const char *account, const char *currency)
    {
        SlcustRec c;
        // The whole structure is written as raw bytes, so it is zeroed first to keep unset fields
        // and padding defined.
        std::memset(&c, 0, sizeof c);
        fieldtext::copy(c.account, account);
        fieldtext::copy(c.currency, currency);
        put(TABLE_SLCUST, &c, sizeof c);
    }
    // The account ties the order to its customer, which is how a test on an order number comes to
    // depend on that customer's currency.
    static void put_order(const char *order, const char *account)
    {
        OpheadRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.order_no, sizeof h.order_no, "%s", order);
        std::snprintf(h.account, sizeof h.account, "%s", account);
        put(TABLE_OPHEAD, &h, sizeof h);
    }
};

// Table 44 is looked up by order number and table 18 by customer account. With a unit of 0.05,
// 12.32 is 246.4 units and goes to 246, or 12.30; 12.33 is 246.6 units and goes to 247, or 12.35.
// Negative amounts mirror this. The USD customer's amounts are left alone. The last amount is
// about 2e13 units, far past a 32-bit integer.
TEST_F(CompanyHelpers, MinimumUnitRoundsBaseCurrencyCustomersOnly)
{
    put_customer("HOME", "");
    put_customer("AWAY", "USD");
    put_order("SO1", "HOME");
    put_order("SO2", "AWAY");
    set_key("CEMINUNIT", "0.05");
    const struct {
        int table;
        const char *key;
        double amount, expect;
    } cases[] = {
        {44, "SO1", 12.32, 12.30}, {44, "SO1", 12.33, 12.35}, {44, "SO1", -12.33, -12.35},
        {44, "SO2", 12.33, 12.33}, {18, "HOME", 0.024, 0.00},  {18, "AWAY", 7.01, 7.01},
        {18, "HOME", 1e12 + 0.03, 1e12 + 0.05},   // beyond 32-bit units
    };
    for (auto &c : cases) EXPECT_DOUBLE_EQ(RoundToMinimumUnit(c.amount, c.table, c.key), c.expect) << c.key;
}

// An order that is not on file says nothing about its customer: the decision
// taken for the order before must not round it.
TEST_F(CompanyHelpers, MissingOrderDoesNotInheritTheLastDecision)
{
    put_customer("HOME2", "");
    put_order("SO3", "HOME2");
    put_order("SO5", "HOME2");
    set_key("CEMINUNIT", "0.05");
    EXPECT_DOUBLE_EQ(RoundToMinimumUnit(12.33, 44, "SO3"), 12.35);
    EXPECT_DOUBLE_EQ(RoundToMinimumUnit(12.33, 44, "NOSUCH"), 12.33);
    EXPECT_DOUBLE_EQ(RoundToMinimumUnit(12.33, 44, "SO5"), 12.35);   // same customer read again
}

TEST_F(CompanyHelpers, MinimumUnitOffLeavesAmountsAndReadsNothing)
{
    // The casts give both list elements the same type, which the braced list needs. A null stands
    // for a key that is missing altogether, as opposed to one set to "0".
    for (const char *unit : {static_cast<const char *>("0"), static_cast<const char *>(nullptr)}) {
        ResetRunState();
        if (unit) set_key("CEMINUNIT", unit);
        else fakekeys::values().erase("CEMINUNIT");
        fakekeys::reads().clear();
        EXPECT_DOUBLE_EQ(RoundToMinimumUnit(12.33, 44, "SO1"), 12.33);
        EXPECT_DOUBLE_EQ(RoundToMinimumUnit(12.34, 44, "SO2"), 12.34);
        // Two calls but one read: the answer that rounding is off is remembered as well, so it
        // does not cost a key lookup per amount.
        EXPECT_EQ(fakekeys::reads_of("CEMINUNIT"), 1);
    }
}

// An empty or blank currency stands for the base currency, and longer codes are cut to three
// characters. The rate is applied before rounding: 10 * 1.23456 = 12.3456 becomes 12.35 at two
// decimals, and 10 / 3 becomes 3.333 at three.
TEST_F(CompanyHelpers, CurrencyHelpers)
{
    set_key("BASECURR", "GBP");
    EXPECT_EQ(IsBaseCurrency(""), 1);
    EXPECT_EQ(IsBaseCurrency("GBP"), 1);
    EXPECT_EQ(IsBaseCurrency("EUR"), 0);
    EXPECT_STREQ(CurrencyOrBase("  "), "GBP");
    EXPECT_STREQ(CurrencyOrBase("EURO"), "EUR");
    double result = 0;
    ApplyRateRounded(&result, 10, '*', 1.23456, 2);
    EXPECT_DOUBLE_EQ(result, 12.35);
    ApplyRateRounded(&result, 10, '/', 3, 3);
    EXPECT_DOUBLE_EQ(result, 3.333);
    // A rate never set (0) converts nothing, whichever way it is applied.
    for (char op : {'*', '/'}) {
        // The amount is still rounded although nothing is converted, so 10.004 becomes 10.00;
        // division by a zero rate must not happen.
        ApplyRateRounded(&result, 10.004, op, 0, 2);
        EXPECT_DOUBLE_EQ(result, 10.0) << op;
    }
}

// Adds three purchase-order users whose flags and limits differ, so that each refusal has a user
// who triggers it.
class Authorisers : public CompanyHelpers {
protected:
    void SetUp() override
    {
        CompanyHelpers::SetUp();
        // Stands before the early return so that each test gets the folder key, while the rows
        // below are written only once.
        set_key("POFILESDD", "po/");
        static bool made = false;
        if (made) return;
        made = true;
        const struct {
            const char *code;
            char first_flag, invoice_flag;
            double limit;
        } users[] = {{"BOSS", ' ', 'Y', 500.0}, {"SMALL", ' ', 'y', 99.9999999999}, {"CLERK", 'Y', 'N', 1e6}};
        // SMALL has a lower-case 'y', which must count as set, and a limit a hair under 100 to
        // exercise the rounding in the comparison.
        for (auto &u : users) {
            PouserRec r;
            std::memset(&r, 0, sizeof r);
            std::snprintf(r.user_code, sizeof r.user_code, "%s", u.code);
            r.auth_flag_1[0] = u.first_flag;
            r.auth_flag_5[0] = u.invoice_flag;
            r.inv_auth_limit = u.limit;
            put(TABLE_POUSER, &r, sizeof r);
        }
    }
};

TEST_F(Authorisers, InvoiceHoldRowIsErasedWhenThere)
{
    // Opens its own handle for each question, so the answer comes from the table and not from a
    // position left by an earlier read.
    const auto held = [](const char *key) {
        int h = dbi_open(path(TABLE_POINVHA).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        char k[DBI_KEY_SIZE] = {};
        std::snprintf(k, sizeof k, "%s", key);
        char row[39] = {};
        const bool found = dbi_read(h, DBI_READ_D, k, 1, 0, row, sizeof row) >= 0;
        dbi_close(h, 0);
        return found;
    };
    for (const char *key : {"HOLD-A", "HOLD-B"}) {
        PoinvhaRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.hold_key, sizeof r.hold_key, "%s", key);
        put(TABLE_POINVHA, &r, sizeof r);
    }
    EXPECT_EQ(ErasePoInvoiceHold("HOLD-A"), 1);
    // A key with no row also answers 1, so the result does not tell whether anything was erased;
    // the reads below do.
    EXPECT_EQ(ErasePoInvoiceHold("NO-SUCH"), 1);
    EXPECT_FALSE(held("HOLD-A"));
    EXPECT_TRUE(held("HOLD-B"));
    // A key of any length is cut to the table's key, not written past it.
    EXPECT_EQ(ErasePoInvoiceHold(std::string(500, 'K').c_str()), 1);
    EXPECT_TRUE(held("HOLD-B"));
}

// The first argument selects the action: 1 opens the shared table, 2 closes it and answers -1, 4
// stores the handle it is given, and 0 and 3 just answer the current one.
TEST_F(CompanyHelpers, SharedCustomerTableHandle)
{
    put_customer("SHARED1", "EUR");
    const int h = SlCustomerTable(1, DBI_MODE_ENQUIRY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(SlCustomerTable(3, 0), h);   // any other mode only answers
    char key[DBI_KEY_SIZE] = "SHARED1";
    SlcustRec c{};
    EXPECT_GE(dbi_read(h, DBI_READ_D, key, 1, 0, &c, sizeof c), 0);
    EXPECT_STREQ(c.account, "SHARED1");
    EXPECT_EQ(SlCustomerTable(2, 0), -1);
    EXPECT_LT(dbi_read(h, DBI_READ_D, key, 1, 0, &c, sizeof c), 0) << "closed";
    EXPECT_EQ(SlCustomerTable(4, 77), 77);
    EXPECT_EQ(SlCustomerTable(0, 0), 77);
    // 77 is not a handle opened here, so -1 is put back to keep later calls from using it.
    SlCustomerTable(4, -1);
}

// An answer of -1 means allowed and 0 refused. The limit itself is still allowed: 500.00 passes
// for BOSS and 500.01 does not. CLERK has a high limit but no invoice flag, so the flag alone
// refuses.
TEST_F(Authorisers, LimitsAndFlags)
{
    const struct {
        const char *ledger;
        const char *code;
        double amount;
        int answer;
        const char *popup;
    } cases[] = {
        {"po", "BOSS", 500.0, -1, nullptr},           {"po", "BOSS", 500.01, 0, "inv_limit_exceeded"},
        {"po", "SMALL", 100.0, -1, nullptr},          // equal after rounding to 9 decimals
        {"po", "CLERK", 1.0, 0, "not_allowed_invs"},  {"po", "NOBODY", 1.0, 0, "auth_not_on_file"},
        {"pl", "NOBODY", 1e9, -1, nullptr},           // not a purchase-order ledger: no check
    };
    for (auto &c : cases) {
        scr_log_clear();
        EXPECT_EQ(CheckAuthoriser(c.ledger, c.code, c.amount, 1, 0), c.answer) << c.code << " " << c.amount;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.code;
        }
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.code;
        // With checking switched off even the refused users and amounts pass.
        EXPECT_EQ(CheckAuthoriser(c.ledger, c.code, c.amount, 0, 1), -1) << "validation off";
    }
    // Setting this key extends the check to the "pl" ledger, where the same unknown user passed in
    // the table above.
    set_key("PO_INSTAL", "YES");
    EXPECT_EQ(CheckAuthoriser("pl", "NOBODY", 1.0, 1, 1), 0);
}

// Users in code order: BOSS, CLERK, SMALL; the invoice flag (bit 4) is set
// for BOSS and SMALL only, the first flag (bit 0) for CLERK only.
TEST_F(Authorisers, BrowseOffersTheUsersTheMaskSelects)
{
    // Mask 63 selects all six flags and shows all three users. Mask 16 leaves BOSS and SMALL, so
    // one DOWN reaches SMALL; mask 1 leaves CLERK; mask 0 filters nothing. The list opens at the
    // first code not below the start, so "C" begins at CLERK. F1 answers 0 and leaves the caller's
    // code as it was.
    const struct {
        const char *start;
        int mask;
        const char *keys;
        int answer;
        const char *code;
    } cases[] = {
        {"A", 63, "F9", 1, "BOSS"},  {"A", 63, "DOWN,F9", 1, "CLERK"}, {"A", 16, "DOWN,F9", 1, "SMALL"},
        {"A", 1, "F9", 1, "CLERK"},  {"A", 0, "DOWN,DOWN,F9", 1, "SMALL"}, {"A", 63, "F1", 0, "A"},
        {"C", 63, "F9", 1, "CLERK"},
    };
    for (auto &c : cases) {
        char code[16];
        std::snprintf(code, sizeof code, "%s", c.start);
        scr_reset();
        scr_script_push(c.keys);
        EXPECT_EQ(BrowseAuthorisers(code, c.mask), c.answer) << c.mask << " " << c.keys;
        EXPECT_STREQ(code, c.code) << c.mask << " " << c.keys;
    }
    char code[16] = "";
    scr_reset();
    scr_script_push("DOWN,DOWN,F9");
    EXPECT_EQ(BrowseAllAuthorisers(code), 1);
    EXPECT_STREQ(code, "SMALL");
}

// Mode 0 opens the window at once, mode 1 checks the code passed in before asking, and mode 2
// checks it without a window. In the second case F2 opens the browse, DOWN moves from BOSS to
// SMALL, the first F9 picks it and the second accepts the window.
TEST_F(Authorisers, WindowChecksTheEnteredCode)
{
    set_key("POPLAUTVAL", "YES");
    const struct {
        const char *ledger;
        int mode, mask;
        const char *keys;
        int answer;
        const char *code;
        const char *refusal;
    } cases[] = {
        {"po", 0, 0, "=NOBODY,F9,RETURN,=BOSS,F9", -1, "BOSS", "auth_not_on_file"},
        {"po", 0, 16, "F2,DOWN,F9,F9", -1, "SMALL", nullptr},       // browse of invoice authorisers
        {"po", 2, 0, "", 0, "OLD", "auth_not_on_file"},              // checked only: no window
        {"po", 1, 0, "RETURN,=BOSS,F9", -1, "BOSS", "auth_not_on_file"},   // checked, then asked
        {"po", 0, 0, "=BOSS,F1", 0, "OLD", nullptr},                 // F1 puts the old code back
        {"pl", 0, 0, "=ANYONE,F9", -1, "ANYONE", nullptr},           // no check outside purchase orders
    };
    for (auto &c : cases) {
        // The code starts as "OLD", which is no user on file, so it shows both the refusal of an
        // existing code and its return after F1.
        char code[11] = "OLD", date[9] = "01/02/17";
        scr_reset();
        scr_log_clear();
        scr_script_push(c.keys);
        EXPECT_EQ(ValidateAuthoriser(c.ledger, code, date, 100.0, 0, c.mode, c.mask), c.answer) << c.keys;
        EXPECT_STREQ(code, c.code) << c.keys;
        EXPECT_STREQ(date, "01/02/17") << c.keys;
        EXPECT_EQ(scr_script_left(), 0) << c.keys;
        if (c.refusal) {
            EXPECT_TRUE(fakekeys::popped(c.refusal)) << c.keys;
        }
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.keys;
    }
}

// Works on a table holding the two one-row lists AAA and BBB, with handles that stay open during
// the test.
class Lists : public CompanyHelpers {
protected:
    void SetUp() override
    {
        CompanyHelpers::SetUp();
        set_key("CEFILESDD", "ce/");
        for (const char *code : {"AAA", "BBB"}) {
            char row[20] = {};
            std::snprintf(row, sizeof row, "%s", code);
            int h = dbi_open(path(TABLE_CENATYPE).c_str(), DBI_MODE_UPDATE, 0, 1);
            char key[DBI_KEY_SIZE] = {};
            std::snprintf(key, sizeof key, "%s", code);
            // Set-up runs for each test while the table lasts for the suite, so a row is written
            // only when it is not there yet.
            if (dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0) < 0) dbi_write(h, row, sizeof row, 0);
            dbi_close(h, 0);
        }
        first = dbi_open(path(TABLE_CENATYPE).c_str(), DBI_MODE_UPDATE, 0, 1);
        second = dbi_open(path(TABLE_CENATYPE).c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
    }
    void TearDown() override
    {
        dbi_close(first, 0);
        dbi_close(second, 0);
    }
    // Whether this process can lock the row while another process has run
    // the exclusive check for code (and holds what the check kept).
    bool lockable_after_check_elsewhere(const char *code, const char *row_key)
    {
        // Handles and connection are given up before the fork; parent and child each open their
        // own, since a shared connection would not show one process locking out the other.
        dbi_close(first, 0);
        dbi_close(second, 0);
        dbi_disconnect();
        // Two pipes keep the processes in step: a byte on ready says that the child has run its
        // check, and a byte on done lets it finish. Until then the child holds whatever locks the
        // check kept.
        int ready[2], done[2];
        if (pipe(ready) != 0 || pipe(done) != 0) return false;
        pid_t pid = fork();
        if (pid == 0) {
            int h = dbi_open(path(TABLE_CENATYPE).c_str(), DBI_MODE_UPDATE, 0, 1);
            const int answer = CheckListExclusive(code, h, 0);
            char byte = answer == -1 ? 'Y' : 'N';
            if (write(ready[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1) _exit(2);
            // Leaves without the normal exit handling, so the forked copy of the test program does
            // not flush inherited output or run its clean-up.
            _exit(0);
        }
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1) return false;
        int h = dbi_open(path(TABLE_CENATYPE).c_str(), DBI_MODE_UPDATE, 0, 1);
        char key[DBI_KEY_SIZE] = {};
        std::snprintf(key, sizeof key, "%s", row_key);
        char row[20];
        // The fifth argument asks for a lock here, so success means that the other process does
        // not hold the row.
        const bool got = dbi_read(h, DBI_READ_D, key, 1, 1, row, sizeof row) >= 0;
        dbi_close(h, 0);
        // Must come before waitpid: the child waits for this byte, and the parent would otherwise
        // wait for the child without end.
        if (write(done[1], &byte, 1) != 1) return false;
        int status = 0;
        waitpid(pid, &status, 0);
        for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
        return got;
    }
    int first = -1, second = -1;
};

// "AB" sorts between the two rows, so a search from there meets BBB, which must not count as a row
// of "AB". "ZZZ" lies past the last row.
TEST_F(Lists, RowsOfAList)
{
    EXPECT_EQ(ListHasRows("AAA", first), -1);
    EXPECT_EQ(ListHasRows("AB", first), 0);
    EXPECT_EQ(ListHasRows("ZZZ", first), 0);
}

TEST_F(Lists, ExclusiveCheckKeepsOnlyItsOwnListLocked)
{
    EXPECT_EQ(CheckListExclusive("AAA", first, 0), -1);
    EXPECT_EQ(CheckListExclusive("ABC", first, 0), 0);
    EXPECT_TRUE(fakekeys::popped("not_exclusive"));
    // Lets go of the AAA row kept by the first check, so that the child process below can lock it.
    dbi_unlock(first, 0);
    // Held by the check of its own list; let go by a check that reached it
    // looking for another list.
    EXPECT_FALSE(lockable_after_check_elsewhere("AAA", "AAA"));
    // A check for ABC first meets BBB, which belongs to another list. Finding it lockable here
    // shows that the check did not keep it.
    EXPECT_TRUE(lockable_after_check_elsewhere("ABC", "BBB"));
}

// An empty or blank limit leaves that end of the range open. From "AB" drops AAA, and up to "AZZ"
// drops BBB.
TEST_F(Lists, ReadFiltersKeepTheRange)
{
    // Copied into a string that outlives the loop, because the cases keep only a pointer to its
    // characters.
    const std::string top = HighChar(3);
    const struct {
        const char *from, *to;
        std::vector<std::string> rows;
    } cases[] = {
        {"", "", {"AAA", "BBB"}}, {"AB", "", {"BBB"}}, {"", "AZZ", {"AAA"}}, {"   ", top.c_str(), {"AAA", "BBB"}},
    };
    for (auto &c : cases) {
        int h = dbi_open(path(TABLE_CENATYPE).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        EXPECT_EQ(SetReadFilters(h, 1, c.from, c.to), 0);
        std::vector<std::string> seen;
        // The stored code is the first three bytes of the 20-byte row, so just those are compared.
        testco::for_each_stored(h, 20, [&seen](const char *row) { seen.emplace_back(row, 3); });
        dbi_close(h, 0);
        EXPECT_EQ(seen, c.rows) << "[" << c.from << "] [" << c.to << "]";
    }
}

// The same failed check as above answered 0 with a last argument of 0; with 1 it ends the run.
TEST_F(Lists, ExclusiveCheckEndsTheRunWhenFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckListExclusive("ABC", first, 1), ::testing::ExitedWithCode(3), "List not locked");
}

// Switches the suspense check on and fixes the plan, code and company under which mappings are
// looked up; put_mapping has to use the same three values.
class Suspense : public CompanyHelpers {
protected:
    void SetUp() override
    {
        CompanyHelpers::SetUp();
        set_key("NLSUSPACT", "WARN");
        set_key("VLMAPPLAN", "P1");
        set_key("VLMAPCODE", "C1");
        set_key("VLMAPCOMP", "CO1");
    }
    static void put_mapping(const char *account, const char *mapped)
    {
        GclistRec m;
        std::memset(&m, 0, sizeof m);
        // The key is made of fixed, blank-padded columns of 4, 4, 8 and 16 characters, 32 in all.
        // The precisions cut longer values so that one column cannot push the next out of place.
        std::snprintf(m.map_key, sizeof m.map_key, "%-4.4s%-4.4s%-8.8s%-16.16s", "P1", "C1", "CO1", account);
        std::snprintf(m.mapped_account, sizeof m.mapped_account, "%s", mapped);
        put(TABLE_GCLIST, &m, sizeof m);
    }
    static void put_account(const char *code)
    {
        NlmastRec n;
        std::memset(&n, 0, sizeof n);
        std::snprintf(n.post_code, sizeof n.post_code, "%s", code);
        put(TABLE_NLMAST, &n, sizeof n);
    }
};

// V100 maps to 4000, which is on file, and answers 3 with no message. V200 maps to 4999, for which
// no account was written, and V300 has no mapping; both answer 2, and only the message id tells
// them apart.
TEST_F(Suspense, MappingAndMappedAccount)
{
    put_mapping("V100", "4000");
    put_mapping("V200", "4999");
    put_account("4000");
    const struct {
        const char *account;
        int answer;
        const char *id;
    } cases[] = {{"V100", 3, ""}, {"V200", 2, "no_code_susp"}, {"V300", 2, "no_map_susp"}};
    for (auto &c : cases) {
        // Starts empty for each case, so an id left from the one before cannot pass for a new one.
        char id[16] = "";
        EXPECT_EQ(NlSuspenseAccount(c.account, id), c.answer) << c.account;
        EXPECT_STREQ(id, c.id) << c.account;
        EXPECT_EQ(NlLastSuspenseAnswer(), c.answer);
    }
}

// The setting is compared exactly, so lower-case "warn" counts as off. V300 has no mapping, yet it
// answers 3 because nothing is looked up: the mapping folder points nowhere and the plan key is
// not read.
TEST_F(Suspense, OffUnlessStopOrWarn)
{
    for (const char *mode : {"", "warn", "NO"}) {
        set_key("NLSUSPACT", mode);
        set_key("GCFILESDD", "/nonexistent/");
        char id[16] = "";
        EXPECT_EQ(NlSuspenseAccount("V300", id), 3) << mode;
        EXPECT_EQ(fakekeys::reads_of("VLMAPPLAN"), 0) << mode;
    }
}

} // namespace

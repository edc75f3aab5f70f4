// Alternative currencies on both backends: an account's second currency
// from its extension row or the ledger's default, amounts converted into it,
// and the registered screen fields switched between the two displays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "altcurr.h"
#include "company_rows.h"
#include "currency.h"
#include "currency_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filex.h"
#include "form_home.h"
#include "korel.h"
#include "plrecs.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "xstructs.h"

namespace {

// Checks an account's second currency against a small seeded company: which currency it gets, what
// an amount becomes in it, and how registered screen fields change between the two displays. The
// fixture writes a form, installs the project switch, seeds these rows and opens the form; the
// tests then fill an argument block with args(), pass it through call() and compare the returned
// text, currency and state with the screen log. Registered entries and remembered account
// currencies outlive a single call, so the fixture clears both before each test. GBP to EUR has a
// rate in period 03 of year 24; GBP to USD has none.
const std::string kCurrencies = R"(
[sysdir.m]
key_name,key_value
LOCALDEC,2
BASECURR,GBP
)" + std::string(testco::kPoundEuroMaster) + R"(,,USD,,US dollar,,,,2
GBP,,EUR,,,*,,,0
GBP,,USD,,,*,,,0
GBP,24,EUR,01,Euro,*,Period rates,P,2
GBP,24,USD,01,US dollar,*,Period rates,P,2

[cerate.m]
rate_key,rate
"GBP24EUR01        03",1.2
)";

// Tests share one customer account, C1, in args(), so a test calls customer("C1", ...) first to
// decide which currency that account converts into.
class AltCurrency : public BackendCompany {
protected:
    // DA0659 among the installed names turns the feature on; with no names installed
    // AltCurrencyField leaves its outputs as they were.
    fakekeys::Projects projects;
    testco::FormHome home;

    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it is
        // tested here before anything uses the company.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(home.make());
        // The field names must match those args() uses: balance with its currency in balance_curr,
        // and the array line for rows above 0.
        home.form("sl/alt_test/amounts.frm",
                  "field balance 1 1 20 -S20\nfield balance_curr 1 22 3 -S3\narray line 3 1 20 -S20 5\n");
        switches({"DA0659"});
        testco::seed_rows(kCurrencies);
        // A currency remembered for C1 by an earlier test would otherwise answer in place of the
        // rows just seeded.
        AltCurrencyForget();
        remove_all();
        setapp("sl", "alt_test", 0);
        openform("amounts");
        // Opening the form may write to the log, and the tests search it for what their own calls
        // draw.
        scr_log_clear();
    }
    void TearDown() override
    {
        // Entries go while the form and company still exist; the base class takes the company down
        // last.
        remove_all();
        FXForgetTable(TABLE_SLCUST);
        FXForgetTable(TABLE_PLSUPP);
        BackendCompany::TearDown();
    }
    void switches(std::initializer_list<const char *> names)
    {
        // The names are installed before the resets, so that whatever is asked afterwards is
        // answered under the new switches and not from kept state.
        projects.install(names);
        ResetRunState();
        ResetPredicateCells();
        FileCloseAllSlots();
        FXForgetTable(TABLE_SLCUST);
        FXForgetTable(TABLE_PLSUPP);
    }
    static void remove_all()
    {
        // A block with neither form nor field removes all entries, whichever form they belong to.
        if (!AltCurrencyEntryCount()) return;
        AltCurrencyArgs a = {};
        a.operation = ALT_REMOVE;
        char text[32], currency[4];
        int state = 0;
        AltCurrencyField(&a, text, currency, &state);
    }
    static void customer(const char *account, const char *alt)
    {
        // Both records are zeroed, so apart from the account and its alternative currency the
        // fields are blank, also when an existing row is rewritten.
        SlcustRec base;
        SlcustX x;
        std::memset(&base, 0, sizeof base);
        std::memset(&x, 0, sizeof x);
        std::snprintf(base.account, sizeof base.account, "%s", account);
        std::snprintf(x.alt_currcode, sizeof x.alt_currcode, "%s", alt);
        SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTEU);
        if (testco::row_exists(testco::table_path(TABLE_SLCUST), account)) {
            char key[FILE_KEY_LEN + 1];
            // The key is padded to the eight places of the account: "C1" becomes C1 and six
            // blanks.
            std::snprintf(key, sizeof key, "%-8.8s", account);
            SlcustRec old;
            SlcustX oldx;
            SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTEU);
            // The rewrite is passed no key, so the existing row is read by its key first. The
            // extension is selected again before each of the two calls.
            ASSERT_EQ(FileReadX(TABLE_SLCUST, 2, -1, 'D', 1, key, 1, &old, &oldx, 0, sizeof old, sizeof oldx), 1);
            SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTEU);
            ASSERT_EQ(FileRewriteX(TABLE_SLCUST, 2, -1, &base, &x, nullptr, sizeof base, sizeof x), 1);
            return;
        }
        ASSERT_EQ(FileWriteX(TABLE_SLCUST, 2, -1, &base, &x, 0, sizeof base, sizeof x), 1) << account;
    }
    static AltCurrencyArgs args(int operation, const char *field, int row, double amount)
    {
        // A null field also leaves the form null, which addresses entries without naming one. Row
        // 0 means a single field with a currency field beside it; another row means an array line
        // without one.
        AltCurrencyArgs a = {};
        a.operation = operation;
        a.ledger = ALT_LEDGER_SALES;
        a.account = "C1";
        a.form = field ? "amounts" : nullptr;
        a.field = field;
        a.row = row;
        a.amount = amount;
        a.rounding = -1;
        a.source_currency = "GBP";
        a.currency_type = "01";
        a.year = "24";
        a.period = "03";
        a.date = "";
        a.show_base = 1;
        a.display_kind = row ? ALT_KIND_ARRAY : ALT_KIND_FIELD;
        a.currency_field = row ? "" : "balance_curr";
        return a;
    }
    struct Shown {
        std::string text, currency;
        int state = 0, result = 0;
    };
    static Shown call(const AltCurrencyArgs &a)
    {
        // The question marks show whether the call wrote its outputs: they are still there when it
        // did nothing.
        char text[32] = "?", currency[4] = "?";
        Shown s;
        s.result = AltCurrencyField(&a, text, currency, &s.state);
        // The text is stripped because amounts are laid out to the field's width; comparisons then
        // need just the digits.
        s.text = fieldtext::stripped(text);
        s.currency = currency;
        return s;
    }
};

TEST_P(AltCurrency, LedgerDefaultAndAccountsWithout)
{
    // C1 has a row but no currency of its own, so the sales default SLALTCURR decides: 100 / 1.2 =
    // 83.33.
    customer("C1", "");
    testco::set_key("SLALTCURR", "EUR");
    char alt[4];
    double converted = -1;
    EXPECT_EQ(AltCurrencyConvert(0, "C1", 100, "GBP", "01", "24", "", "03", -1, alt, &converted, 0), -1);
    EXPECT_STREQ(alt, "EUR");
    EXPECT_DOUBLE_EQ(converted, 83.33);   // euros are 1.2 pounds each
    EXPECT_EQ(AltCurrencyState(), ALT_CONVERTED);
    // The variable still holds 83.33 from the call before, so 0.0 proves that this call wrote it.
    EXPECT_EQ(AltCurrencyAmount(0, "GBP", "01", "24", "", "03", -1, "EUR", &converted, 0), -1);
    EXPECT_DOUBLE_EQ(converted, 0.0);

    // No currency of its own and none for the ledger: remembered as none,
    // and the next call for the account does not read it again.
    customer("C2", "");
    testco::set_key("SLALTCURR", "");
    EXPECT_EQ(AltCurrencyCode(0, "C2", alt, 0), 0);
    // The row now says USD, yet the answer stays none until AltCurrencyForget drops what was
    // remembered for C2.
    customer("C2", "USD");
    EXPECT_EQ(AltCurrencyCode(0, "C2", alt, 0), 0);
    EXPECT_STREQ(alt, "");
    AltCurrencyForget();
    EXPECT_EQ(AltCurrencyCode(0, "C2", alt, 0), -1);
    EXPECT_STREQ(alt, "USD");
    // Without a ledger there is no currency, although the same account has just answered USD for
    // sales.
    EXPECT_EQ(AltCurrencyCode(ALT_LEDGER_NONE, "C2", alt, 0), 0);

    // USD has no rate: the conversion fails.
    EXPECT_EQ(AltCurrencyConvert(0, "C2", 100, "GBP", "01", "24", "", "03", -1, alt, &converted, 0), 0);
    EXPECT_EQ(AltCurrencyState(), ALT_NO_RATE);
    EXPECT_STREQ(alt, "USD");
    EXPECT_DOUBLE_EQ(converted, 0.0);
    // An account without a row fails with another state than a missing rate, so a caller can tell
    // the two apart.
    EXPECT_EQ(AltCurrencyConvert(0, "NOSUCH", 100, "GBP", "01", "24", "", "03", -1, alt, &converted, 0), 0);
    EXPECT_EQ(AltCurrencyState(), ALT_NO_CURRENCY);
}

TEST_P(AltCurrency, SuppliersHaveTheirOwnDefault)
{
    switches({"DA0659"});
    testco::set_key("PLALTCURR", "EUR");
    PlsuppRec base;
    PlsuppX x;
    // The zeroed extension leaves the supplier without a currency, so EUR can come from PLALTCURR
    // alone; the sales key is not set in this test.
    std::memset(&base, 0, sizeof base);
    std::memset(&x, 0, sizeof x);
    std::snprintf(base.supplier, sizeof base.supplier, "S1");
    SelectExtensions(TABLE_PLSUPP, TABLE_PLSUPPEU);
    ASSERT_EQ(FileWriteX(TABLE_PLSUPP, 2, -1, &base, &x, 0, sizeof base, sizeof x), 1);
    char alt[4];
    EXPECT_EQ(AltCurrencyCode(ALT_LEDGER_PURCHASE, "S1", alt, 0), -1);
    EXPECT_STREQ(alt, "EUR");
}

TEST_P(AltCurrency, RegisteringAgainKeepsOneEntryAndItsDisplay)
{
    // State 1 is the account's amount in GBP, state 2 the converted one. The entry starts in state
    // 1.
    customer("C1", "EUR");
    Shown s = call(args(ALT_REGISTER, "balance", 0, 10));
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.text, "10.00");
    EXPECT_EQ(s.currency, "GBP");
    EXPECT_EQ(scr_log_find("FIELD amounts.balance=", 0), -1);   // registering draws nothing

    // The switch passes amount 0 but shows 8.33, which is the registered 10 / 1.2: the entry keeps
    // its own amount.
    s = call(args(ALT_SWITCH, "balance", 0, 0));
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.text, "8.33");
    EXPECT_EQ(s.currency, "EUR");
    EXPECT_GE(scr_log_find("FIELD amounts.balance=                8.33", 0), 0);
    EXPECT_GE(scr_log_find("FIELD amounts.balance_curr=EUR", 0), 0);

    // The same form, field and row update the entry instead of adding one. It stays in state 2, so
    // the new amount comes back converted at once: 20 / 1.2 = 16.67.
    s = call(args(ALT_REGISTER, "balance", 0, 20));
    EXPECT_EQ(AltCurrencyEntryCount(), 1);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.text, "16.67");

    // Two switches without an override come back to the own currency.
    call(args(ALT_SWITCH, "balance", 0, 0));
    s = call(args(ALT_SWITCH, "balance", 0, 0));
    EXPECT_EQ(s.state, 2);
    s = call(args(ALT_SWITCH, "balance", 0, 0));
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.text, "20.00");
    AltCurrencyArgs own = args(ALT_SWITCH, "balance", 0, 0);
    // An override names the display wanted instead of toggling: the entry is in state 1 already
    // and stays there, where a plain switch would go to 2.
    own.display_override = 1;
    EXPECT_EQ(call(own).state, 1);
}

// The current entry's form, field by field, as its display kind draws it;
// with no entry current nothing is drawn.
TEST_P(AltCurrency, FieldsOfTheCurrentEntryRedrawn)
{
    customer("C1", "EUR");
    scr_log_clear();
    ShowAltCurrencyField("balance", "1.00", 2);
    EXPECT_EQ(scr_log_find("FIELD amounts.balance=", 0), -1) << "no entry yet";
    call(args(ALT_REGISTER, "balance", 0, 10));
    call(args(ALT_REGISTER, "line", 3, 5));
    // Finding an entry also makes it the current one, which decides the form and row that
    // ShowAltCurrencyField draws on.
    ASSERT_EQ(FindAltCurrencyEntry("amounts", "balance", 0), 1);
    ShowAltCurrencyField("balance_curr", "USD", -1);
    EXPECT_GE(scr_log_find("FIELD amounts.balance_curr=USD", 0), 0);
    ASSERT_EQ(FindAltCurrencyEntry("amounts", "line", 3), 1);
    ShowAltCurrencyField("line", "4.17", 2);
    EXPECT_GE(scr_log_find("FIELD amounts.line[3]=4.17", 0), 0) << "an array entry draws its own row";
}

TEST_P(AltCurrency, OwnDisplayCanBeBlank)
{
    customer("C1", "EUR");
    AltCurrencyArgs a = args(ALT_REGISTER, "balance", 0, 10);
    a.show_base = 0;
    Shown s = call(a);
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(s.currency, "");
    // This block comes from args() with show_base 1, yet the field is blank on the way back: the
    // entry goes by the flag given at registration.
    AltCurrencyArgs back = args(ALT_SWITCH, "balance", 0, 0);
    back.display_override = 2;
    call(back);
    back.display_override = 1;
    // Cleared after the switch to EUR, so the line found below was drawn by the switch back.
    scr_log_clear();
    s = call(back);
    EXPECT_EQ(s.text, "");
    EXPECT_GE(scr_log_find("FIELD amounts.balance= ", 0), 0);
}

TEST_P(AltCurrency, RemovingByFormOrAll)
{
    customer("C1", "EUR");
    // Three rows of line, then balance and a field of another form, make five entries.
    for (int row = 1; row <= 3; ++row) call(args(ALT_REGISTER, "line", row, row));
    call(args(ALT_REGISTER, "balance", 0, 6));
    AltCurrencyArgs other = args(ALT_REGISTER, "total", 0, 1);
    other.form = "other";
    call(other);
    EXPECT_EQ(AltCurrencyEntryCount(), 5);
    // Row 0 with a field name takes rows 1 to 3 together: five entries become two.
    AltCurrencyArgs one_field = args(ALT_REMOVE, "line", 0, 0);
    call(one_field);
    EXPECT_EQ(AltCurrencyEntryCount(), 2);   // every row of the field
    AltCurrencyArgs form = args(ALT_REMOVE, nullptr, 0, 0);
    // A form without a field removes what is left of that form; the entry of "other" remains.
    form.form = "amounts";
    call(form);
    EXPECT_EQ(AltCurrencyEntryCount(), 1);
    EXPECT_EQ(AltCurrencyEntryState("other", "total", 0), 1);
    call(args(ALT_REMOVE, nullptr, 0, 0));
    EXPECT_EQ(AltCurrencyEntryCount(), 0);
    scr_log_clear();
    // With no entries left, a switch has nothing to act on and reports that.
    call(args(ALT_SWITCH, nullptr, 0, 0));
    EXPECT_TRUE(fakekeys::popped("missing_entry"));
}

TEST_P(AltCurrency, FailedConversionsStayOnTheOwnCurrency)
{
    customer("C1", "USD");   // no rate into USD
    scr_log_clear();
    Shown s = call(args(ALT_REGISTER, "balance", 0, 10));
    EXPECT_TRUE(fakekeys::popped("alt_curr_invalid"));   // reported for the first entry only
    EXPECT_EQ(s.state, 1);
    // The first registration's pop-up must leave the log, or the check after the second would find
    // it.
    scr_log_clear();
    call(args(ALT_REGISTER, "line", 1, 5));
    EXPECT_FALSE(fakekeys::popped("alt_curr_invalid"));
    scr_log_clear();
    // A switch that finds no rate reports it and changes nothing: state 1, the text 10.00 and no
    // drawing.
    s = call(args(ALT_SWITCH, "balance", 0, 0));
    EXPECT_TRUE(fakekeys::popped("no_rate_source_targ"));
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.text, "10.00");
    EXPECT_EQ(scr_log_find("FIELD amounts.balance=", 0), -1);
}

TEST_P(AltCurrency, ArgumentsAreChecked)
{
    const struct {
        int operation;
        const char *form, *field;
        int row, kind, override_;
        int valid;
    } cases[] = {
        {ALT_REGISTER, "amounts", "balance", 0, 0, 0, -1}, {ALT_REGISTER, "", "balance", 0, 0, 0, 0},
        {ALT_REGISTER, "amounts", "balance", -1, 0, 0, 0}, {ALT_REGISTER, "amounts", "balance", 0, 5, 0, 0},
        {ALT_REMOVE, nullptr, "balance", 0, 0, 0, 0},      {ALT_SWITCH, "amounts", nullptr, 0, 0, 3, 0},
        {ALT_SWITCH, "amounts", nullptr, 0, 0, 2, -1},     {ALT_LIST, nullptr, nullptr, 0, 0, 0, -1},
        {7, "amounts", "balance", 0, 0, 0, 0},
    };
    // Each case overwrites the fields under test in an otherwise complete block, so the verdict
    // turns on those values. Override 2 passes and 3 does not; a removal naming a field needs its
    // form too.
    for (const auto &c : cases) {
        AltCurrencyArgs a = args(c.operation, "balance", 0, 0);
        a.form = c.form;
        a.field = c.field;
        a.row = c.row;
        a.display_kind = c.kind;
        a.display_override = c.override_;
        EXPECT_EQ(AltCurrencyArgsValid(&a), c.valid) << c.operation << " " << c.kind;
    }
    // The same check guards the real call: a registration without a currency type answers 1, pops
    // up a message and adds no entry.
    AltCurrencyArgs bad = args(ALT_REGISTER, "balance", 0, 1);
    bad.currency_type = "";
    scr_log_clear();
    EXPECT_EQ(call(bad).result, 1);
    EXPECT_TRUE(fakekeys::popped("invalid_parameters"));
    EXPECT_EQ(AltCurrencyEntryCount(), 0);
}

TEST_P(AltCurrency, NothingWithoutDualCurrency)
{
    // Without the switch the call answers 0, the same as success, so the untouched question mark
    // and the zero count are what show it did nothing.
    switches({});
    customer("C1", "EUR");
    Shown s = call(args(ALT_REGISTER, "balance", 0, 10));
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.text, "?");
    EXPECT_EQ(AltCurrencyEntryCount(), 0);
}

TEST_P(AltCurrency, ListShowsEveryEntry)
{
    customer("C1", "EUR");
    call(args(ALT_REGISTER, "balance", 0, 10));
    scr_log_clear();
    // A listing needs neither form nor field. Each entry is written as form, field, row and
    // amount, the amount with six decimals.
    call(args(ALT_LIST, nullptr, 0, 0));
    EXPECT_GE(scr_log_find("amounts balance 0 10.000000", 0), 0);
    EXPECT_GE(scr_log_find("--------------------------------", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(AltCurrency);

}  // namespace

// The payment terms grid of a sales order, headless with scripted keys, on
// both backends: months and days stored as month x 32 + day, the checks of
// a page (month, count of terms, total of apportionments, a page with a
// gap), a save that replaces the order's terms, and an order whose terms lack
// the first left as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "letter_company.h"
#include "paydetails.h"
#include "paytermsgrid.h"
#include "tables.h"

namespace {

// Every test here starts with payment type PT1 seeded and DA0417 in use, and a test that wants the
// plain grid calls use({}) itself. grid() plays a key script into the screen log and database, and
// stored() reads the order's terms back as text, so one test can check both the popup and what was
// written.
class TermsGrid : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        // A skip or fatal failure in the base SetUp only ends that function, so without this
        // return the rows would be seeded into a company that was not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[cmpaytyp.m]\npay_type_code,description\nPT1,Sales bill\n");
        use({"DA0417"});
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test at once, possibly between an open and its close, so both
        // handles are closed here before the company goes.
        OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        LetterCompany::TearDown();
    }
    // The grid over order ORD1 with the keys given; its last key.
    int grid(const char *keys, char type, int terms, bool *shown = nullptr, const char *popup = nullptr)
    {
        // Screen and log are cleared before the script is pushed, so a popup found afterwards
        // belongs to this run even when a test calls grid() twice.
        scr_reset();
        scr_log_clear();
        scr_script_push(keys);
        OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
        PayDetailsRec details{};
        const int key = GetPaymentTerms(TABLE_OPLTTRM, "ORD1", &details, type, 0, terms);
        // Whoever passes shown must pass popup as well, because the search text is built from it.
        // The text may be a popup's name alone or run on into its message.
        if (shown) *shown = scr_log_find((std::string("POPUP ") + popup).c_str(), 0) >= 0;
        // The handle is let go before returning, since stored() opens it again for enquiry.
        OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
        return key;
    }
    // Gives one string a term, as number:terms:apportionment, so a whole order compares in one
    // line: term 001 at 30 days for 60 % reads 001:30:60.00.
    static std::vector<std::string> stored()
    {
        std::vector<std::string> out;
        OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
        OplttrmRec row{};
        OplttrmX ext{};
        while (OpPayTermsNext("ORD1", 0, &row, &ext))
            out.push_back(fieldtext::trimmed(row.term_no) + ":" + fieldtext::trimmed(row.terms) + ":" +
                          fieldtext::printed("%.2f", row.apport));
        OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
        return out;
    }
};

TEST_P(TermsGrid, MonthsAndDaysAreStoredAsOneNumber)
{
    // Month, day, apportionment, amount, balance, payment type, status.
    EXPECT_EQ(grid("=30,=31,=100,RETURN,RETURN,=PT1,=A,F9", 'D', 1), 9);
    // The number splits again without loss: 991 / 32 is 30 with 31 left over. The multiplier has
    // to be above 31 for a day of 31 to fit.
    EXPECT_EQ(stored(), (std::vector<std::string>{"001:991:100.00"})) << "30 x 32 + 31";
}

TEST_P(TermsGrid, APageIsCheckedAndTheGridsTermsSavedUntilTheListIsLetGo)
{
    // A grid left at once leaves the settings of payment details: five rows,
    // terms in days, two terms to a category.
    ASSERT_EQ(grid("F1", ' ', 2), 1);
    const auto row = [](const char *no, const char *terms, const char *apport) {
        TermsPageRow r{};
        fieldtext::copy(r.term_no, no);
        fieldtext::copy(r.terms, terms);
        fieldtext::copy(r.apport, apport);
        fieldtext::copy(r.pay_type, "PT1");
        fieldtext::copy(r.status, "A");
        return r;
    };
    // The order of the cases matters: the last one is accepted, and its terms 001 and 002 are what
    // SavePaymentTerms writes after the loop.
    const struct {
        const char *second_apport;
        bool two_rows;
        int result;
        const char *popup;
    } cases[] = {
        {"30", true, 0, "total_apport"},          // 60 + 30 is not 100
        {"40", false, 0, "wrong_number_terms"},   // one term of the two
        {"40", true, -1, nullptr},                // 60 + 40
    };
    for (const auto &c : cases) {
        TermsPageRow rows[5] = {row("001", "30", "60"), TermsPageRow{}, TermsPageRow{}, TermsPageRow{},
                                TermsPageRow{}};
        if (c.two_rows) rows[1] = row("002", "60", c.second_apport);
        // The list is emptied before the page with one row, so that nothing held from the case
        // before can make up the count of two.
        if (!c.two_rows) FreeTermsList();
        scr_log_clear();
        // Starts at 0 so that the 1 expected after a refusal can only have been set by the call.
        int field = 0;
        EXPECT_EQ(ValidateTermsPage(rows, &field, 0, 9), c.result) << c.second_apport << c.two_rows;
        if (c.popup) {
            EXPECT_GE(scr_log_find((std::string("POPUP ") + c.popup).c_str(), 0), 0) << c.popup;
            EXPECT_EQ(field, 1) << "back to the first row's days";
        }
    }
    OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    PayDetailsRec details{};
    EXPECT_EQ(SavePaymentTerms(TABLE_OPLTTRM, "ORD1", &details), 1);
    OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
    EXPECT_EQ(stored(), (std::vector<std::string>{"001:30:60.00", "002:60:40.00"}));

    // The order holds two terms at this point, so an empty result below shows that the save took
    // them away and did not merely skip writing.
    FreeTermsList();
    OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    EXPECT_EQ(SavePaymentTerms(TABLE_OPLTTRM, "ORD1", &details), 1);
    OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
    EXPECT_TRUE(stored().empty()) << "a list let go saves no terms: the order's are replaced by none";
}

TEST_P(TermsGrid, AMonthAbove30IsRefused)
{
    bool shown = false;
    EXPECT_EQ(grid("=31,=1,=100,RETURN,RETURN,=PT1,=A,F9,F1", 'D', 1, &shown, "bad_month"), 1);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(stored().empty()) << "F1 leaves without writing";
    // Only the month is typed again after the refusal. The day 1 and the other fields stand from
    // the first pass, which gives 30 x 32 + 1 = 961.
    EXPECT_EQ(grid("=31,=1,=100,RETURN,RETURN,=PT1,=A,F9,RETURN,=30,F9", 'D', 1), 9)
        << "input starts again on the month";
    EXPECT_EQ(stored(), (std::vector<std::string>{"001:961:100.00"}));
}

TEST_P(TermsGrid, TheCategorysNumberOfTermsMustBeFilled)
{
    bool shown = false;
    // The two rows of 50 total 100, so the total cannot be what refuses the page; only the count
    // of two against the category's three is wrong.
    EXPECT_EQ(grid("=30,=50,RETURN,RETURN,=PT1,=A,=60,=50,RETURN,RETURN,=PT1,=A,F9,F1", ' ', 3, &shown,
                   "wrong_number_terms: The payment category has 3 terms"),
              1);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(stored().empty());
}

TEST_P(TermsGrid, WithoutPaymentDetailsTheApportionmentsTotal100)
{
    use({});
    bool shown = false;
    // Without DA0417 a row takes just days and apportionment, which is why the scripts are
    // shorter. The 0 terms set no count to be met, so the total alone decides: 50 is refused, 50 +
    // 50 is saved.
    EXPECT_EQ(grid("=30,=50,F9,F1", ' ', 0, &shown, "total_apport: The apportionments total 50.00"), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(grid("=30,=50,=60,=50,F9", ' ', 0), 9);
    EXPECT_EQ(stored(), (std::vector<std::string>{"001:30:50.00", "002:60:50.00"}));
}

TEST_P(TermsGrid, APageWithAGapIsNotLeftForTheNext)
{
    use({});
    bool shown = false;
    // One row is filled when F6 asks to go on, and the rest of the page is empty. F1 then ends the
    // grid, which returns 1.
    EXPECT_EQ(grid("=30,=50,F6,F1", ' ', 0, &shown, "page_not_full"), 1);
    EXPECT_TRUE(shown);
}

TEST_P(TermsGrid, SavingReplacesTheTermsAndTermsWithoutTheFirstAreLeftAlone)
{
    use({});
    ASSERT_EQ(grid("=30,=50,=60,=50,F9", ' ', 0), 9);
    // The grid opens on the two stored terms, so the keys type over 30 and 50 in the first row,
    // and each bare = empties a field of the second.
    ASSERT_EQ(grid("=10,=100,=,=,F9", ' ', 0), 9) << "the first row over 30 days; the second emptied";
    EXPECT_EQ(stored(), (std::vector<std::string>{"001:10:100.00"}));

    // Term 001 erased by hand: the order keeps 002 only.
    OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    PayTermRec t{};
    fieldtext::copy(t.term_no, "002");
    fieldtext::copy(t.terms, "45");
    t.apport = 100;
    ASSERT_EQ(OpPayDetWrite("ORD1", &t), 1);
    // The find loads term 001 into t over the 002 just written, and the erase then takes the row
    // that t holds.
    ASSERT_TRUE(OpPayDetFind('D', "ORD1", "001", 1, &t));
    ASSERT_EQ(OpPayDetErase("ORD1", &t), 1);
    OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
    bool shown = false;
    // The result is 1, as for F1, although the script has only F9: the grid gives up before the
    // typed 20 days can replace anything.
    EXPECT_EQ(grid("=20,=100,F9", ' ', 0, &shown, "terms_without_first"), 1);
    EXPECT_TRUE(shown);
    EXPECT_EQ(stored(), (std::vector<std::string>{"002:45:100.00"})) << "nothing deleted";
}

} // namespace

// A TEST_P runs only once its suite is instantiated, so a test added above is picked up here
// without a line of its own.
ORDFEED_ON_BOTH_BACKENDS(TermsGrid);

// The VAT code browse on both backends, headless with scripted keys: which
// codes each filter shows (direction, zero rate rounded at three decimals,
// the allowed ledger indicators under VAT protocols, the codes a prepayment
// can use), the rate column, and what F9 and F1 answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cash_company.h"
#include "cash_line_rows.h"
#include "cwin.h"
#include "filea.h"
#include "tables.h"
#include "vatbrowse.h"
#include "vatrecs.h"

namespace {

// Drives the VAT code browse with scripted keys and reads what it offered from the screen log.
// SetUp writes seven codes, each built to pass or fail a particular filter, and leaves both
// projects off. The tests go through shown, which clears the screen state, queues the keys, runs
// the browse and picks the codes out of the logged rows. The project list and the prepayment flag
// are state outside the browse's arguments, so a test sets them before calling shown, and TearDown
// lowers the flag.
class VatBrowse : public CashCompany {
protected:
    void SetUp() override
    {
        CashCompany::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be asked about here before the company is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Z0 lacks the first account, NPA the last one, and SUB names I20 as its substitute, so
        // the prepayment filter has one code to reject for each reason. Z04 has a blank ledger
        // indicator.
        const cashrows::VatCode codes[] = {
            {"I20", 20, 'P', "PPCTRL", "VATPAY", "PPACC", 0, "", 'I'},
            {"O20", 20, 'R', "PPCTRL", "VATPAY", "PPACC", 0, "", 'O'},
            {"Z04", 0.0004, ' ', "PPCTRL", "VATPAY", "PPACC", 0, "", 'O'},
            {"Z1", 0.001, 'R', "PPCTRL", "VATPAY", "PPACC", 0, "", 'I'},
            {"Z0", 0, 'R', "", "VATPAY", "PPACC", 0, "", 'O'},
            {"SUB", 5, 'R', "PPCTRL", "VATPAY", "PPACC", 0, "I20", 'O'},
            {"NPA", 5, 'R', "PPCTRL", "VATPAY", "", 0, "", 'O'},
        };
        use({"DA0370", "DA1236"});
        for (const auto &c : codes) ASSERT_TRUE(cashrows::put_vat_code(c));
        use({});
    }
    void TearDown() override
    {
        PrepaymentBrowseFlag(2);
        CashCompany::TearDown();
    }
    // The codes the browse offered, leaving it with keys; its answer.
    static std::vector<std::string> shown(const char *direction, const char *zero, const char *ledgers,
                                          const char *keys = "F1", int *answer = nullptr, CevatRec *row = nullptr)
    {
        // Without the clearing, rows logged by an earlier browse in the same test would be
        // collected again.
        scr_reset();
        scr_log_clear();
        scr_script_push(keys);
        CevatRec own{};
        CevatRec &r = row ? *row : own;
        const int result = BrowseVatCode(FileHandle(TABLE_CEVAT, 1), &r, direction, zero, ledgers);
        if (answer) *answer = result;
        std::vector<std::string> codes;
        for (int i = 0; i < scr_log_count(); ++i) {
            const std::string l = scr_log_line(i);
            // The code is the word after "ROW ": for a line starting "ROW Z04 " the next blank is
            // at 7, so 7 - 4 = 3 characters are taken.
            if (l.compare(0, 4, "ROW ") == 0) codes.push_back(l.substr(4, l.find(' ', 4) - 4));
        }
        return codes;
    }
    using Codes = std::vector<std::string>;
};

TEST_P(VatBrowse, EachFilterShowsTheCodesThatSuit)
{
    const Codes all = {"I20", "NPA", "O20", "SUB", "Z0", "Z04", "Z1"};
    EXPECT_EQ(shown("", "", ""), all) << "blank texts and both switches off show every code";
    EXPECT_EQ(shown("", "", "R "), all) << "indicators count only under VAT protocols";
    EXPECT_EQ(shown("I", "", ""), (Codes{"I20", "Z1"}));
    EXPECT_EQ(shown("Output", "", ""), (Codes{"NPA", "O20", "SUB", "Z0", "Z04"})) << "the first character counts";
    EXPECT_EQ(shown("", "Z", ""), (Codes{"Z0", "Z04"})) << "0.0004 rounds to zero at three decimals, 0.001 not";
    EXPECT_EQ(shown("O", "Z", ""), (Codes{"Z0", "Z04"}));

    use({"DA0370"});
    // Z04 passes here and in the next check because both texts contain a blank, which matches its
    // blank indicator.
    EXPECT_EQ(shown("", "", "R "), (Codes{"NPA", "O20", "SUB", "Z0", "Z04", "Z1"}))
        << "indicator R and the blank one, not P";
    EXPECT_EQ(shown("", "", "P "), (Codes{"I20", "Z04"}));
    EXPECT_EQ(shown("", "", ""), all);

    // From a prepayment window under DA1236 (which stands on DA0370): both
    // accounts and no substitute.
    use({"DA0370", "DA1236"});
    EXPECT_EQ(shown("", "", ""), all) << "the flag is down";
    PrepaymentBrowseFlag(1);
    // NPA and Z0 go for a missing account, SUB for its substitute.
    EXPECT_EQ(shown("", "", ""), (Codes{"I20", "O20", "Z04", "Z1"}));
    EXPECT_EQ(PrepaymentBrowseFlag(2), 0);
    EXPECT_EQ(PrepaymentBrowseFlag(0), 0);
}

TEST_P(VatBrowse, F9TakesTheRowAnyOtherEndLeavesItAlone)
{
    int answer = -1;
    CevatRec row{};
    std::strcpy(row.code, "O20");
    shown("", "", "", "DOWN,F9", &answer, &row);
    EXPECT_EQ(answer, 1);
    EXPECT_STREQ(row.code, "SUB") << "started at the caller's code, one down";
    EXPECT_DOUBLE_EQ(row.rate, 5);
    EXPECT_EQ(row.direction[0], 'O');

    std::strcpy(row.code, "Z0");
    // No seeded code has rate 99, so any write to the row would show.
    row.rate = 99;
    shown("", "", "", "DOWN,F1", &answer, &row);
    EXPECT_EQ(answer, 0);
    EXPECT_STREQ(row.code, "Z0");
    EXPECT_DOUBLE_EQ(row.rate, 99) << "the caller's buffer is untouched";

    shown("", "", "", "", &answer, &row);
    EXPECT_EQ(answer, 0) << "no key left: abandoned";
}

TEST_P(VatBrowse, TheRateColumnAndHeadings)
{
    shown("", "Z", "");
    std::string log;
    for (int i = 0; i < scr_log_count(); ++i) log += std::string(scr_log_line(i)) + "\n";
    EXPECT_NE(log.find("Code"), std::string::npos) << log;
    EXPECT_NE(log.find("VAT rate"), std::string::npos) << log;
    EXPECT_NE(log.find("0.000400000"), std::string::npos) << "%20.9f\n" << log;
    char text[32];
    CevatRec r{};
    r.rate = 17.5;
    VatRateText(text, reinterpret_cast<const char *>(&r));
    // The number takes 12 characters, so a width of 20 puts eight blanks before it.
    EXPECT_STREQ(text, "        17.500000000");
}

ORDFEED_ON_BOTH_BACKENDS(VatBrowse);

}  // namespace

// VAT registration numbers of member states: the validator table, the
// Italian check digit and the states without a check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cwin.h"
#include "ectrade.h"
#include "korel.h"
#include "syskeys_fake.h"
#include "temp_dir.h"

namespace {

class VatNumber : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        scr_script_push("");
        scr_log_clear();
    }
};

TEST(VatNumberDigits, DoubledDigitsAboveNineCountTheirDigitSum)
{
    EXPECT_EQ(SumLuhnDoubles(0), 0);
    EXPECT_EQ(SumLuhnDoubles(3, 2, 4, 8), 14);
    EXPECT_EQ(SumLuhnDoubles(3, 10, 12, 18), 1 + 3 + 9);
    EXPECT_EQ(SumLuhnDoubles(5, 4, 8, 12, 16, 0), 22);
}

TEST(VatNumberDigits, ItalianNumbers)
{
    const struct {
        const char *number;
        int answer;
    } table[] = {
        {"12345678903", 1},     // X = 25, Y = 22, check 10 - 7
        {"12345678901", 0},     // the same ten digits, a wrong check digit
        {"00000000000", 1},     // T = 0 gives check digit 0
        {"00000000001", 0},
        {"12345678903   ", 1},  // trailing blanks are allowed
        {"1234567890", 0},      // ten digits
        {"123456789030", 0},    // twelve digits
        {"1234567890A", 0},     // a letter
        {"12345 78903", 0},     // an inner blank
        {" 12345678903", 0},    // a leading blank makes twelve characters
        {"", 0},
        {"07643520567", 1},     // 0+6+3+2+5 = 16; 14->5, 8, 10->1, 0, 12->3 = 17; T 3, check 7
        {"07643520568", 0},
    };
    for (const auto &c : table) EXPECT_EQ(ValidateVatIT(c.number), c.answer) << "'" << c.number << "'";
}

TEST(VatNumberDigits, FranceAcceptsEveryNumber)
{
    for (const char *n : {"", "X", "FR12345678901", "not a number"}) EXPECT_EQ(ValidateVatFR(n), -1) << n;
}

TEST(VatNumberDigits, ValidatorTableByName)
{
    EXPECT_EQ(FindVatValidator("VALIDVATIT"), 0);
    EXPECT_EQ(FindVatValidator("VALIDVATFR"), 1);
    EXPECT_EQ(FindVatValidator("VALIDVATDE"), -1);
    EXPECT_EQ(FindVatValidator(""), -1);   // the empty name closes the table, it is no row
    EXPECT_EQ(FindVatValidator("VALIDVATI"), -1);
}

TEST_F(VatNumber, StatesAndTheirAnswers)
{
    const struct {
        const char *state, *number;
        int answer;
        const char *popup;   // expected pop-up, or null for none
    } table[] = {
        {"IT", "12345678903", -1, nullptr},
        {"IT", "12345678901", 0, "VALIDVATIT_failed"},
        {"IT", "00000000000", -1, nullptr},
        {"IT", "1234567890", 0, "VALIDVATIT_failed"},
        {"FR", "", -1, nullptr},
        {"FR", "anything", -1, nullptr},
        {"DE", "123456789", 0, "no_function"},
        {"", "12345678903", 0, "no_function"},
    };
    for (const auto &c : table) {
        scr_log_clear();
        EXPECT_EQ(ValidateVatNumber(c.state, c.number), c.answer) << c.state << " " << c.number;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.state << " " << c.number;
        }
        else EXPECT_EQ(scr_log_find("POPUP ", 0), -1) << c.state << " " << c.number;
    }
    scr_log_clear();
    ValidateVatNumber("DE", "1");
    EXPECT_GE(scr_log_find("DE", 0), 0) << "the pop-up names the state";
}

// Without a text for the failure id in the message files, a wrong number
// answers 0 without a pop-up.
TEST_F(VatNumber, FailurePopUpOnlyWithAMessageText)
{
    testco::TempDir home;
    ASSERT_TRUE(home.make("ordfeed-vathome"));
    home.write("messages/common.msg", "no_function\tno check for %s\n");
    setenv("ORDFEED_HOME", home.path().c_str(), 1);
    EXPECT_EQ(ValidateVatNumber("IT", "12345678901"), 0);
    EXPECT_EQ(scr_log_find("POPUP ", 0), -1);
    EXPECT_EQ(ValidateVatNumber("IT", "12345678903"), -1);
    setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
}

} // namespace

// The date rules of letters (month-and-day steps, forbidden dates, due dates
// of terms, the enquiry date), the check of bank details and amounts in
// words; the tables and keys they read on both backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "letter_company.h"
#include "amountwords.h"
#include "bankcheck.h"
#include "cmrecs.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "letterdates.h"
#include "paycats.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

TEST(LetterMonthDayStep, MovesByMonthsOntoTheDay)
{
    const struct {
        const char *date;
        int n;
        const char *expected;
    } cases[] = {
        {"20/05/03", 15, "15/06/03"},      // an earlier day without months: next month
        {"20/05/03", 25, "25/05/03"},      // a later day: this month
        {"20/05/03", 64, "20/07/03"},      // two months, the day kept
        {"31/01/03", 32, "28/02/03"},      // a day the month lacks falls to its last
        {"15/12/03", 42, "10/01/04"},      // into the next year
        {"31/01/04", 32, "29/02/04"},      // a leap year's February
        {"30/11/99", 32 * 2, "30/01/00"},  // the year wraps to 00
        {"xx/05/03", 15, "xx/05/03"},      // an invalid date comes back as given
    };
    for (const auto &c : cases) EXPECT_STREQ(CmMonthDayStep(c.date, c.n), c.expected) << c.date << " " << c.n;
}

TEST(LetterAmountWords, GroupsTensAndCurrency)
{
    char out[AMOUNT_WORDS_MAX + 1];
    const struct {
        double amount;
        const char *expected;
    } cases[] = {
        {0.0, "pounds"},
        {21.0, " twenty-one  pounds"},
        {20.0, " twenty  pounds"},
        {115.0, "one hundred fifteen  pounds"},
        {1001.05, "thousand   one 05pounds"},
        {1000000.0, "one million pounds"},
        {2000000.0, "  two million pounds"},
        {345678.9, "three hundred forty five thousand six hundred seventy eight 90pounds"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LetterAmountInWords(c.amount, out), -1) << c.amount;
        EXPECT_STREQ(out, c.expected) << c.amount;
    }
    // The picture holds 999,999,999.99: beyond it, or below zero, nothing is
    // written rather than the words of another amount.
    EXPECT_EQ(LetterAmountInWords(1000000000.0, out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(LetterAmountInWords(-5.0, out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(LetterAmountInWords(999999999.99, out), -1);
    EXPECT_LE(std::strlen(out), (size_t)AMOUNT_WORDS_MAX);
}

TEST(LetterBankCheck, PaddingDigitsAndLetters)
{
    char out[16];
    EXPECT_STREQ(ZeroPadField(5, "42", out), "00042");
    EXPECT_STREQ(ZeroPadField(5, "1234567", out), "12345");
    EXPECT_STREQ(ZeroPadField(4, "", out), "0000");
    char account[] = "12ABJSZR9";
    EXPECT_EQ(AccountLettersToDigits(account), 1);
    EXPECT_STREQ(account, "121212999");
    char bad[] = "1A-B";
    EXPECT_EQ(AccountLettersToDigits(bad), 0);
    EXPECT_STREQ(bad, "11-B") << "converted up to the first bad character";
    // Weights 1, 2, 4, 8, 5, 10, 9, 7, 3, 6 from the left of ten digits.
    EXPECT_EQ(BankCheckDigit("0000000000"), 0);
    EXPECT_EQ(BankCheckDigit("1000000000"), 1) << "11 - 1 is 10, written 1";
    EXPECT_EQ(BankCheckDigit("0000000001"), 11 - 6);
    EXPECT_EQ(BankCheckDigit("0000000100"), 11 - 7);
}

// The sysdir keys, categories and calendars of a company on either backend.
class LetterDates : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_calendar("BK", "26", {{"24/12/26", "26/12/26"}, {"30/12/26", "31/12/26"}});
        put_calendar("BK", "27", {{"01/01/27", "02/01/27"}});
        // Two adjacent ranges listed in reverse order.
        put_calendar("RV", "26", {{"10/03/26", "12/03/26"}, {"05/03/26", "09/03/26"}});
        put_category("E30", 'E', 30);
        put_category("C30", 'C', 30);
        put_category("I10", 'I', 10);
        put_category("I00", 'I', 0);
        put_category("D42", 'D', 42);
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_DATE");
        LetterCompany::TearDown();
    }
    static void put_calendar(const char *code, const char *year,
                             std::initializer_list<std::pair<const char *, const char *>> ranges)
    {
        CmForbidRec r{};
        char key[CMFORBID_M_KEY1_LEN + 1];
        std::snprintf(key, sizeof key, "%-2.2s%-2.2s", code, year);
        std::memcpy(r.calendar_code, key, 2);
        fieldtext::copy(r.forbid_year, year);
        char *starts[] = {r.range_start_01, r.range_start_02, r.range_start_03};
        char *ends[] = {r.range_end_01, r.range_end_02, r.range_end_03};
        int i = 0;
        for (const auto &range : ranges) {
            fieldtext::copy(starts[i], 9, range.first);
            fieldtext::copy(ends[i], 9, range.second);
            ++i;
        }
        testco::put_row(testco::table_path(TABLE_CMFORBID), &r, sizeof r, key);
    }
    static void put_category(const char *code, char type, int days)
    {
        CmPayCategoryRec r{};
        fieldtext::copy(r.category_code, code);
        r.terms_type[0] = type;
        r.day_count = days;
        r.letter_indicator[0] = 'N';
        testco::put_row(testco::table_path(TABLE_CMPAYCAT), &r, sizeof r, code);
    }
    static std::string skip(const char *date, const char *c1, const char *c2, int expected)
    {
        char d[16];
        fieldtext::copy(d, date);
        EXPECT_EQ(CmSkipForbiddenDates(d, c1, c2), expected) << date;
        return d;
    }
};

TEST_P(LetterDates, ForbiddenRangesMoveTheDate)
{
    EXPECT_EQ(skip("24/12/26", "BK", "", -1), "27/12/26");
    EXPECT_EQ(skip("27/12/26", "BK", "", 0), "27/12/26") << "a second call finds nothing";
    EXPECT_EQ(skip("25/12/26", "", "BK", -1), "27/12/26") << "the second calendar counts as well";
    EXPECT_EQ(skip("23/12/26", "BK", "", 0), "23/12/26");
    // Reverse order: one call passes the later-listed range only.
    EXPECT_EQ(skip("06/03/26", "RV", "", -1), "10/03/26");
    EXPECT_EQ(skip("10/03/26", "RV", "", -1), "13/03/26");
    // A range ending on 31/12 moves into the next year, read on the next call.
    EXPECT_EQ(skip("31/12/26", "BK", "", -1), "01/01/27");
    EXPECT_EQ(skip("01/01/27", "BK", "", -1), "03/01/27");
    // Blank calendars, or no row for the year, read nothing.
    EXPECT_EQ(skip("24/12/26", "", "  ", 0), "24/12/26");
    EXPECT_EQ(skip("24/12/28", "BK", "", 0), "24/12/28");
    EXPECT_EQ(skip("", "BK", "", 0), "") << "a blank date stays blank";
    EXPECT_EQ(skip("32/12/26", "BK", "", 0), "32/12/26") << "an invalid date is not blanked";
}

TEST_P(LetterDates, CalendarCodesAreChecked)
{
    EXPECT_EQ(CmCheckForbidCalendar("BK", "", ""), 1);
    EXPECT_EQ(CmCheckForbidCalendar("RV", "", ""), 1);
    EXPECT_EQ(CmCheckForbidCalendar("ZZ", "", ""), 0);
    testco::set_key("SLYEAR", "27");
    testco::set_key("PLYEAR", "25");
    EXPECT_EQ(CmCheckForbidCalendar("BK", "SL", "Y"), 1) << "the sales ledger's year 27";
    EXPECT_EQ(CmCheckForbidCalendar("BK", "PL", "Y"), 0) << "no row for the purchase ledger's year 25";
}

TEST_P(LetterDates, TheCalendarChooserTakesTheCodeWithF9)
{
    scr_reset();
    scr_script_push("DOWN,F9");
    char code[3] = "";
    EXPECT_EQ(CmChooseForbidCalendar(code), 1);
    EXPECT_STREQ(code, "BK") << "the second row, BK27";
    EXPECT_GE(scr_log_find(fmsg("choose_forbiddate", 0), 0), 0);
    scr_reset();
    scr_script_push("F1");
    fieldtext::copy(code, "RV");
    EXPECT_EQ(CmChooseForbidCalendar(code), 0);
    EXPECT_STREQ(code, "RV");
    // A code without rows is named on the screen.
    scr_reset();
    scr_script_push("ENTER");
    EXPECT_EQ(CmCheckForbidCalendar("ZZ", "", ""), 0);
    EXPECT_GE(scr_log_find("No forbidden dates for calendar ZZ", 0), 0);
}

TEST_P(LetterDates, TermDueDatesByTermsType)
{
    // Type E adds the days, then ends the month; type C ends the month first.
    EXPECT_STREQ(CmTermDueDate(nullptr, "10/01/26", 30, "E30", 0, "", ""), "28/02/26");
    EXPECT_STREQ(CmTermDueDate(nullptr, "10/01/26", 30, "C30", 0, "", ""), "02/03/26");
    EXPECT_STREQ(CmTermDueDate(nullptr, "10/01/26", 10, "I10", 0, "", ""), "20/01/26");
    EXPECT_STREQ(CmTermDueDate(nullptr, "10/01/26", 10, "I10", 1, "", ""), "260120") << "compact";
    EXPECT_STREQ(CmTermDueDate(nullptr, "20/05/26", 42, "D42", 0, "", ""), "10/06/26") << "month and day";
    EXPECT_STREQ(CmTermDueDate(nullptr, "", 10, "I10", 0, "", ""), "") << "a blank date stays blank";

    // The forbidden days are skipped until none is met.
    EXPECT_STREQ(CmTermDueDate(nullptr, "14/12/26", 10, "I10", 0, "BK", ""), "27/12/26");
    EXPECT_STREQ(CmTermDueDate(nullptr, "20/12/26", 10, "I10", 0, "BK", ""), "03/01/27");
    EXPECT_STREQ(CmTermDueDate(nullptr, "26/02/26", 10, "I10", 0, "RV", ""), "13/03/26");
}

TEST_P(LetterDates, PaymentDaysOfTheCustomer)
{
    const struct {
        LetterPaymentDays days;
        const char *base;
        const char *expected;
    } cases[] = {
        {{"10", "25", ""}, "26/03/26", "10/04/26"},   // past the last slot: first slot next month
        {{"10", "25", ""}, "11/03/26", "25/03/26"},
        {{"10", "25", ""}, "10/03/26", "10/03/26"},
        {{"F ", "10", ""}, "02/03/26", "31/03/26"},   // "F" is the end of the month
        {{"05", "20", ""}, "21/12/26", "05/01/27"},   // into the next year
        // A day the month has not got is its last day, never a day of the
        // next month or an invalid date.
        {{"31", "", ""}, "05/02/26", "28/02/26"},
        {{"30", "", ""}, "05/04/26", "30/04/26"},
        {{"31", "", ""}, "05/01/26", "31/01/26"},
        {{"31", "", ""}, "05/02/28", "29/02/28"},
        {{"", "", ""}, "05/02/26", "05/02/26"},       // no payment days
    };
    for (const auto &c : cases)
        EXPECT_STREQ(CmTermDueDate(&c.days, c.base, 0, "I00", 0, "", ""), c.expected)
            << c.base << " days " << c.days[0] << "," << c.days[1];
}

TEST_P(LetterDates, DueDatesByRuleAndCategory)
{
    EXPECT_STREQ(CmDueDateByRule('E', nullptr, "10/01/26", 30, 0, "", ""), "02/03/26");
    EXPECT_STREQ(CmDueDateByRule(' ', nullptr, "10/01/26", 30, 0, "", ""), "09/02/26");
    // By rule the forbidden days are skipped once only.
    EXPECT_STREQ(CmDueDateByRule(' ', nullptr, "01/03/26", 5, 0, "RV", ""), "10/03/26");
    // The category's terms type and days make the rule; blank takes the default.
    EXPECT_STREQ(CmCategoryDueDate(nullptr, "E30", "", "10/01/26"), "02/03/26");
    EXPECT_STREQ(CmCategoryDueDate(nullptr, "", "I10", "10/01/26"), "20/01/26");
    char rule[8] = "x";
    EXPECT_STREQ(CmCustomerDueDate(nullptr, "CUST1", "", "I10", rule, "10/01/26"), "20/01/26");

    char date[16] = "unchanged";
    EXPECT_GT(CmCategoryTermDueDate("10/01/26", date, "E30", ""), 0);
    EXPECT_STREQ(date, "02/03/26");
    EXPECT_GT(CmCategoryTermDueDate("10/01/26", date, "", "C30"), 0);
    EXPECT_STREQ(date, "02/03/26");
    EXPECT_GT(CmCategoryTermDueDate("20/05/26", date, "D42", ""), 0);
    EXPECT_STREQ(date, "10/06/26");
    use({});
    fieldtext::copy(date, "unchanged");
    EXPECT_EQ(CmCategoryTermDueDate("10/01/26", date, "E30", ""), 0) << "DA0417 only";
    EXPECT_STREQ(date, "unchanged");
}

TEST_P(LetterDates, WithoutPaymentDetailsTheCreditCategoryKeyDecides)
{
    use({});
    testco::set_key("SLCREDCATE1", "E");
    EXPECT_STREQ(CmTermDueDate(nullptr, "10/01/26", 30, "E1", 0, "", ""), "02/03/26") << "end of month, then days";
    EXPECT_STREQ(CmTermDueDate(nullptr, "10/01/26", 30, "X1", 0, "", ""), "09/02/26");
    // Payment days only with the letters module, forbidden dates only with
    // payment details.
    LetterPaymentDays days = {"15", "", ""};
    EXPECT_STREQ(CmDueDateByRule(' ', &days, "10/01/26", 0, 0, "", ""), "10/01/26");
    testco::set_key("CM_INSTAL", "YES");
    EXPECT_STREQ(CmDueDateByRule(' ', &days, "10/01/26", 0, 0, "", ""), "15/01/26");
    EXPECT_STREQ(CmTermDueDate(nullptr, "14/12/26", 10, "X1", 0, "BK", ""), "24/12/26");
}

TEST_P(LetterDates, WithoutPaymentDetailsTheCustomersCreditReferenceNamesItsRule)
{
    use({});
    testco::set_key("SLCREDREF", "INVOICE");
    testco::set_key("SLCREDCATG1", "E030");
    testco::set_key("SLCREDCATI5", "I005");
    testco::seed_rows("[slcust.m]\naccount,credit_ref,invoice_account\n"
                      "C1,G1,\nC2,Z9,\nC3,Z9,C1\nC4,I5,C4\n");
    const struct {
        const char *account, *due, *rule;
    } cases[] = {
        {"C1", "02/03/26", "E030"},   // end of January, then 30 days
        {"C2", "20/01/26", ""},       // no key for its reference: the default I10
        {"NONE", "20/01/26", ""},     // not on file: the default
        {"C3", "02/03/26", "E030"},   // invoiced through C1: C1's reference
        {"C4", "15/01/26", "I005"},   // invoiced through itself: its own
    };
    for (const auto &c : cases) {
        char rule[5] = "xxxx";
        EXPECT_STREQ(CmCustomerDueDate(nullptr, c.account, "", "I10", rule, "10/01/26"), c.due) << c.account;
        EXPECT_STREQ(rule, c.rule) << c.account;
    }
}

TEST_P(LetterDates, EnquiryDateBySetting)
{
    setenv("ORDFEED_DATE", "17/06/26", 1);
    char date[16];
    EXPECT_EQ(SlEnquiryDate(date), 0) << "no key";
    EXPECT_STREQ(date, "17/06/26");
    const struct {
        const char *value;
        int result;
        const char *expected;
    } cases[] = {
        {"TODAY", -1, "17/06/26"},
        {"BEGINCAL", -1, "01/06/26"},
        {"ENDCAL", -1, "30/06/26"},
        {"OTHER", 0, "17/06/26"},
    };
    for (const auto &c : cases) {
        testco::set_key("SLENQDATE", c.value);
        EXPECT_EQ(SlEnquiryDate(date), c.result) << c.value;
        EXPECT_STREQ(date, c.expected) << c.value;
    }
}

TEST_P(LetterDates, BankDetailsByMethod)
{
    use({});
    // Method 1: bank and branch padded to four digits before the check.
    char bank[BANK_CODE_SIZE] = "12", branch[BANK_BRANCH_SIZE] = "34", account[BANK_ACCOUNT_SIZE] = "123456789";
    char control[4];
    std::snprintf(control, sizeof control, "%d%d", BankCheckDigit("00120034"), BankCheckDigit("0123456789"));
    EXPECT_EQ(CmCheckBankDetails(bank, branch, account, control, 1), BANK_OK);
    EXPECT_STREQ(bank, "0012    ");
    EXPECT_STREQ(branch, "0034    ");
    EXPECT_STREQ(account, "0123456789          ");

    const struct {
        const char *bank, *branch, *account, *control;
        int expected;
    } cases[] = {
        {"12", "34", "12345678901", control, BANK_BAD_ACCOUNT},  // eleven digits
        {"12", "34", "", control, BANK_BAD_ACCOUNT},
        {"12", "34", "12A", control, BANK_BAD_ACCOUNT},          // a letter without payment details
        {"12345", "34", "123456789", control, BANK_BAD_BANK_CODE},
        {"1X", "34", "123456789", control, BANK_BAD_BANK_CODE},
        {"12", "", "123456789", control, BANK_BAD_BRANCH},
        {"12", "34", "123456789", "1X", BANK_BAD_CONTROL},
        {"12", "34", "123456789", "", BANK_BAD_CONTROL},
        {"12", "34", "123456788", control, BANK_CHECK_FAILED},
    };
    for (const auto &c : cases) {
        char b[BANK_CODE_SIZE], br[BANK_BRANCH_SIZE], a[BANK_ACCOUNT_SIZE];
        fieldtext::copy(b, c.bank);
        fieldtext::copy(br, c.branch);
        fieldtext::copy(a, c.account);
        EXPECT_EQ(CmCheckBankDetails(b, br, a, c.control, 1), c.expected) << c.bank << "/" << c.branch << "/" << c.account
                                                                         << "/" << c.control;
    }
    // Method 0 of CMVALBANK "NO" accepts nothing.
    testco::set_key("CMVALBANK", "NO");
    fieldtext::copy(account, "1");
    EXPECT_EQ(CmCheckBankDetails(bank, branch, account, control, 0), BANK_BAD_ACCOUNT);
}

TEST_P(LetterDates, AccountLettersUnderMethodTwo)
{
    // 12AB is checked as 1212 and written back as entered, zero-padded.
    char bank[BANK_CODE_SIZE] = "1", branch[BANK_BRANCH_SIZE] = "2", account[BANK_ACCOUNT_SIZE] = "12AB";
    const std::string digits = "00001" "00002" "00000001212";
    int remainder = 0;
    for (char ch : digits) remainder = (remainder * 10 + (ch - '0')) % 97;
    char control[4];
    std::snprintf(control, sizeof control, "%02d", (97 - remainder * 100 % 97) % 97);
    EXPECT_EQ(CmCheckBankDetails(bank, branch, account, control, 2), BANK_OK) << control;
    EXPECT_STREQ(account, "000000012AB         ");
    EXPECT_STREQ(bank, "00001     ");
    char again[BANK_ACCOUNT_SIZE] = "12AB", b2[BANK_CODE_SIZE] = "1", br2[BANK_BRANCH_SIZE] = "2";
    char wrong[4];
    std::snprintf(wrong, sizeof wrong, "%02d", (std::atoi(control) + 1) % 100);
    EXPECT_EQ(CmCheckBankDetails(b2, br2, again, wrong, 2), BANK_CHECK_FAILED);
    char lower[BANK_ACCOUNT_SIZE] = "12ab";
    EXPECT_EQ(CmCheckBankDetails(b2, br2, lower, control, 2), BANK_NOT_ALPHANUMERIC);
}

TEST_P(LetterDates, CheckMethodPerCountry)
{
    int method = -1;
    EXPECT_EQ(CmBankCheckMethod("ES", &method), 0) << "no CMVALBANK";
    EXPECT_EQ(method, 0);
    testco::set_key("CMVALBANK", "1");
    ResetRunState();
    testco::set_key("CMVALBACO", "ES");
    testco::set_key("CMVALBACO1", "PT");
    testco::set_key("CMVALBANK1", "2");
    testco::set_key("CMVALBACO2", "FR");
    testco::set_key("CMVALBANK2", "NO");
    ResetRunState();
    EXPECT_EQ(CmBankCheckMethod("ES", &method), -1);
    EXPECT_EQ(method, 1);
    EXPECT_EQ(CmBankCheckMethod("PT", &method), -1);
    EXPECT_EQ(method, 2);
    EXPECT_EQ(CmBankCheckMethod("FR", &method), 0) << "the country's key says NO";
    EXPECT_EQ(CmBankCheckMethod("DE", &method), 0) << "another country than the default's has no method";
    use({});
    EXPECT_EQ(CmBankCheckMethod("DE", &method), -1) << "without payment details the default serves all";
    EXPECT_EQ(method, 1);
}

ORDFEED_ON_BOTH_BACKENDS(LetterDates);

} // namespace

// The settings of a fixed-asset run, whether the integration applies, the
// account match with its wildcard, the capital-allowance switch, the first
// depreciation period and the asset numbers, alone and taken by two
// processes at once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "fa_company.h"

namespace {

// Adds nothing to the base; the name of its own lets these tests be instantiated as a group. They
// change a key and then look at ctx or at what a function answers, with last numbers read back
// from the stored keys.
class FaSettings : public FaCompany {};

TEST_P(FaSettings, LoadsThePeriodSwitchesAndTitles)
{
    // The fixture's set_key also renews ctx, which is why the fields below can be read without
    // loading the settings again.
    set_key("FAIGLENT", "YES");
    set_key("FAANAL1", "A very long analysis title");
    set_key("FAANAL2", "Dept");
    EXPECT_EQ(ctx.periodNumber, 5);
    EXPECT_EQ(ctx.periodYear, 1);
    EXPECT_STREQ(ctx.period, "05/01");
    // The same period with the year first, so that as text 01/12 sorts before 02/01.
    EXPECT_STREQ(ctx.periodKey, "01/05");
    EXPECT_EQ(ctx.glPrompt, 1);           // 1, where the other switches give -1
    EXPECT_EQ(ctx.history, -1);
    EXPECT_EQ(ctx.nlInstalled, 0);
    // A title is cut to twelve characters and followed by one blank, thirteen in all: "A very long
    // analysis title" keeps "A very long " and gains a blank. Shorter titles are padded to the
    // same width.
    EXPECT_STREQ(ctx.analysisTitles[0], "A very long  ");
    EXPECT_STREQ(ctx.analysisTitles[1], "Dept         ");
    EXPECT_STREQ(ctx.valueFormat, "%20.2f");
    EXPECT_STREQ(ctx.valuePicture, "N20.2");
    EXPECT_STREQ(ctx.faDir, GetSysKey("FAFILESDD", "00"));
}

TEST_P(FaSettings, EnabledByLedgerAndStoppedByNoma)
{
    // Both switches are off first. The sales answer then turns to 1 merely by removing the
    // project, while the purchase answer has to wait for FAIPLINV.
    set_key("FAISLINV", "NO");
    set_key("FAIPLINV", "NO");
    EXPECT_EQ(FaIntegrationEnabled(&ctx, "sl"), 0);   // DA0476: FAISLINV decides
    EXPECT_EQ(FaIntegrationEnabled(&ctx, "pl"), 0);
    projects.install({});
    fresh();
    EXPECT_EQ(FaIntegrationEnabled(&ctx, "sl"), 1);   // without DA0476 whatever FAISLINV says
    set_key("FAIPLINV", "YES");
    EXPECT_EQ(FaIntegrationEnabled(&ctx, "pl"), 1);
    // The status outweighs both ledgers, although each answered 1 just before.
    set_key("FASTATUS", "NOMA");
    scr_log_clear();
    EXPECT_EQ(FaIntegrationEnabled(&ctx, "sl"), 0);
    EXPECT_EQ(FaIntegrationEnabled(&ctx, "pl"), 0);
    EXPECT_NE(fatest::screen_log().find("closed for 05/01"), std::string::npos) << fatest::screen_log();
}

TEST(FaCodeMatch, WildcardAndLengths)
{
    // 0 means a match and -1 none, unlike the functions that answer 1 for success. Only the posted
    // code's length is compared, with x taking any character: "412" fits "4xx0" and an empty code
    // fits any account, but "41200" is longer than the account and fails.
    struct Case {
        const char *posted, *account;
        int expected;
    } cases[] = {{"4120", "4xx0", 0}, {"4990", "4xx0", 0}, {"412", "4xx0", 0},   {"5120", "4xx0", -1},
                 {"41200", "4xx0", -1}, {"4000", "4000", 0}, {"4001", "4000", -1}, {"", "4000", 0}};
    for (const Case &c : cases) EXPECT_EQ(FaCodeMatches(c.posted, c.account), c.expected) << c.posted << " " << c.account;
}

TEST_P(FaSettings, CapitalAllowanceSwitchIsAskedOncePerRun)
{
    testco::drop_key("CCA_INSTAL");
    fresh();
    EXPECT_EQ(IsCcaInstalled(), 0);
    // This set_key changes only the stored key and leaves the run's state alone, so the call that
    // follows shows the remembered answer.
    testco::set_key("CCA_INSTAL", "YES");
    EXPECT_EQ(IsCcaInstalled(), 0);   // the answer of the run's first call stands
    ResetRunState();
    EXPECT_EQ(IsCcaInstalled(), 1);
}

TEST_P(FaSettings, FirstDepreciationPeriod)
{
    set_key("FAPERIOD", "11/01");
    char period[6] = "xx/xx";
    // Period 11 plus a delay of 3 is 14; less the year's 12 periods that is period 2 of the
    // following year, 02/02.
    ASSERT_EQ(FaFirstDepPeriod("SL5", period, &ctx), 1);   // delay 3 at period 11 of 12
    EXPECT_STREQ(period, "02/02");
    // Five characters fill the buffer up to its terminator. They must survive every refusal below.
    std::strcpy(period, "keep!");
    EXPECT_EQ(FaFirstDepPeriod("ZZZ", period, &ctx), 0);
    EXPECT_STREQ(period, "keep!");
    set_key("FAPERIODS", "0");
    EXPECT_EQ(FaFirstDepPeriod("SL5", period, &ctx), 0);   // a year of no periods is refused
    // Twelve periods are put back so that the next refusal can only come from the year, 99 plus 1.
    set_key("FAPERIODS", "12");
    set_key("FAPERIOD", "11/99");
    EXPECT_EQ(FaFirstDepPeriod("SL5", period, &ctx), 0);   // year 100 does not fit
    EXPECT_STREQ(period, "keep!");
}

TEST_P(FaSettings, NextNumberPassesNumbersOfPendingTemplates)
{
    char number[16] = "";
    ASSERT_EQ(FaNextAssetNumber(number, nullptr, &ctx), 1);
    EXPECT_STREQ(number, "0000000042");
    // The key is stored 30 characters wide: ten digits, then blanks.
    EXPECT_EQ(testco::key_value("FALASTNO"), "0000000042" + std::string(20, ' '));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"OTHER", 'N', "0000000043"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"DONE", 'N', "0000000044", 1000, 1000, 'A', '1'}));
    ASSERT_EQ(FaNextAssetNumber(number, nullptr, &ctx), 1);
    EXPECT_STREQ(number, "0000000044");   // 43 is promised; 44's template is applied
    // The asking template is passed in this time. 44 is the last number stored, so 45 follows.
    FatempRec own = fatest::template_row({"OTHER"});
    ASSERT_EQ(FaNextAssetNumber(number, &own, &ctx), 1);
    EXPECT_STREQ(number, "0000000045");
    ASSERT_EQ(FaPeekAssetNumber(number), 1);
    EXPECT_STREQ(number, "0000000046");
    EXPECT_EQ(testco::key_value("FALASTNO").substr(0, 10), "0000000045");   // a peek stores nothing
    // The peek before it left 45 stored, so this call arrives at the same 46.
    ASSERT_EQ(FaNextTemplateAssetNumber(number), 1);
    EXPECT_STREQ(number, "0000000046");
}

TEST_P(FaSettings, NegativeOrMissingLastNumberAllocatesNothing)
{
    // A negative last number is refused with a message, which the scripted F1 answers. Both the
    // caller's text and the stored key must stay as they were.
    set_key("FALASTNO", "-5");
    char number[16] = "none";
    scr_script_push("F1");
    EXPECT_EQ(FaNextAssetNumber(number, nullptr, &ctx), 0);
    EXPECT_STREQ(number, "none");
    EXPECT_EQ(testco::key_value("FALASTNO"), "-5");
    EXPECT_NE(fatest::screen_log().find("negative"), std::string::npos) << fatest::screen_log();
    testco::drop_key("FALASTNO");
    fresh();
    EXPECT_EQ(FaNextAssetNumber(number, nullptr, &ctx), 0);
    EXPECT_EQ(FaNextTemplateAssetNumber(number), 0);
    EXPECT_EQ(FaPeekAssetNumber(number), 0);
    EXPECT_STREQ(number, "none");
}

TEST_P(FaSettings, SubAssetNumbersFromTheParent)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000007")));
    char sub[5] = "";
    // The parent's next_sub holds the next number to give, where FALASTNO holds the last one
    // given: after 0001 and 0002 it stands at 3.
    ASSERT_EQ(FaNextSubAssetNumber("0000000007", sub, &ctx), 1);
    EXPECT_STREQ(sub, "0001");
    ASSERT_EQ(FaNextSubAssetNumber("0000000007", sub, &ctx), 1);
    EXPECT_STREQ(sub, "0002");
    FamastRec parent{};
    ASSERT_TRUE(fatest::read_asset("0000000007", parent));
    EXPECT_EQ(+parent.next_sub, 3);
    EXPECT_EQ(FaNextSubAssetNumber("0000000099", sub, &ctx), 0);
}

// Two processes taking numbers at once never take the same one, and the
// last number stored is the last one taken.
TEST_P(FaSettings, TwoProcessesNeverTakeTheSameNumber)
{
    constexpr int kEach = 15;
    FileCloseAllSlots();
    dbi_disconnect();
    const std::vector<std::string> numbers = fatest::taken_by_two(kEach, [](std::string &number) {
        // Each call loads its own settings, because the processes share nothing but the stored
        // keys.
        FaIntegrationCtx c{};
        FaLoadIntegrationKeys(&c);
        char text[16] = "";
        if (!FaNextAssetNumber(text, nullptr, &c)) return false;
        number = text;
        return true;
    });
    fresh();
    ASSERT_EQ(numbers.size(), 2u * kEach);
    const std::set<std::string> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), numbers.size());
    // The numbers are zero-padded, so the last in text order is the highest: 41 + 30 = 71. With no
    // duplicates this also proves that no number was skipped. The eight zeros suit a two-digit end
    // only, so kEach may not exceed 29.
    EXPECT_EQ(*distinct.rbegin(), "00000000" + std::to_string(41 + 2 * kEach));
    EXPECT_EQ(testco::key_value("FALASTNO").substr(0, 10), *distinct.rbegin());
}

// FaCodeMatch is a plain TEST and runs once without this line; it needs no company.
ORDFEED_ON_BOTH_BACKENDS(FaSettings);

}  // namespace

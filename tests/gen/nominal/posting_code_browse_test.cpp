// The pick lists of posting codes and accounts run headless with scripted
// keys: what each set of options offers, a prefix with a quote in it taken
// as text, the revenue lists with their VAT codes, the entry points with a
// caller's code structure; and the small code-structure helpers.
#include <cstring>
#include <string>
#include <vector>

#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "nlgeneral.h"
#include "nlutils.h"
#include "nominal_company.h"
#include "ponl.h"
#include "postcodes.h"
#include "syskeys_fake.h"

namespace {

using nominal_test::NominalCompany;
using testco::seed_rows;
using testco::set_key;

// Each test starts from a company whose posting codes have the structure 4-3 and whose accounts
// have one segment of 3. The two list helpers push the scripted keys, run the list and hand back
// the chosen code, while shown() searches the screen log of that same run, so a test can check
// both what was picked and what was offered.
class PostingCodeLists : public NominalCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({"DA1233"});
        // The layouts are dropped after the project is installed and before the rows are seeded,
        // so that the tables are described afresh with that project in force.
        forget_layouts();
        set_key("NLCODESTR", "4-3");
        set_key("NLACSTR", "3");
        // Each row stands for one rule. 1000-200 is not direct, 1000 has only the first segment
        // and so is no detail code under 4-3, 2000-100 is suspended, and 3000-100 has its type in
        // lower case and must still count as direct. Of the accounts, 200 is neither direct nor
        // open to creation and 300 is suspended.
        seed_rows("[nlmast.m]\npost_code,description,post_type,suspended\n"
                  "1000-100,Sales,Y,\n1000-200,Stock,N,\n1000,Head,Y,\n2000-100,Old,G,Y\n3000-100,Fees,g,\n"
                  "[nlmastr.m]\nkey_text,revenue_acc,vat_code\n1000-100,R,S1\n3000-100,R,Z\n1000-200,P,\n"
                  "[nlacc.m]\naccount,name,post_type,auto_create,suspended\n"
                  "100,Open,Y,Y,\n200,Closed,N,N,\n300,Gone,Y,Y,S\n");
    }
    void TearDown() override
    {
        // The layouts go before the company does, so that the next test does not start with a
        // description made for this one.
        forget_layouts();
        NominalCompany::TearDown();
    }
    static void forget_layouts()
    {
        FXForgetTable(TABLE_NLMAST);
    }
    // The code the list leaves in its record after the keys ("" when left).
    static std::string master_list(const char *keys, const char *detail, const char *direct, const char *status,
                                   const char *prefix)
    {
        // Screen and log are cleared before the keys are pushed, because shown() would otherwise
        // find rows of an earlier run.
        scr_reset();
        scr_log_clear();
        scr_script_push(keys);
        std::vector<char> record(1192, '\0');
        NlPostingCodeBrowse(FileHandle(TABLE_NLMAST, 1), record.data(), 0, detail, direct, status, prefix);
        // Only F9 counts as a choice. After another last key the helper returns an empty string,
        // whatever the record holds.
        return *Getfnkey() == 9 ? fieldtext::trimmed(record.data(), 16) : "";
    }
    static std::string account_list(const char *keys, const char *direct, const char *create, const char *status,
                                    const char *prefix)
    {
        scr_reset();
        scr_log_clear();
        scr_script_push(keys);
        std::vector<char> record(1190, '\0');
        NlAccountBrowse(FileHandle(TABLE_NLACC, 1), record.data(), 0, 3, "", direct, status, create, prefix);
        return *Getfnkey() == 9 ? fieldtext::trimmed(record.data(), 16) : "";
    }
    // The search is for the start of a row, so "1000" would also match 1000-100. Callers pass
    // "1000 " with a blank to mean the short code alone.
    static bool shown(const char *code) { return scr_log_find((std::string("ROW ") + code).c_str(), 0) >= 0; }
};

TEST_P(PostingCodeLists, EachOptionNarrowsThePostingCodes)
{
    // An empty option does not narrow the list, except that suspended codes stay out until the
    // status is "S". With "D" as detail the heading 1000 drops out, and with "D" as direct
    // 1000-200 goes as well.
    struct Case {
        const char *detail, *direct, *status, *prefix;
        std::vector<const char *> offered, not_offered;
    } cases[] = {
        {"", "", "", "", {"1000-100", "1000-200", "1000 ", "3000-100"}, {"2000-100"}},
        {"D", "", "", "", {"1000-100", "1000-200", "3000-100"}, {"1000 ", "2000-100"}},
        {"", "D", "", "", {"1000-100", "3000-100"}, {"1000-200", "1000 ", "2000-100"}},
        {"D", "", "S", "", {"2000-100"}, {"1000 "}},
        {"", "", "S", "2000", {"2000-100"}, {"1000-100", "3000-100"}},
    };
    for (const Case &c : cases) {
        // F1 leaves the list without a choice. The rows it drew stay in the log, and they are all
        // this loop looks at.
        master_list("F1", c.detail, c.direct, c.status, c.prefix);
        for (const char *code : c.offered) EXPECT_TRUE(shown(code)) << code << " " << c.detail << c.direct << c.status;
        for (const char *code : c.not_offered)
            EXPECT_FALSE(shown(code)) << code << " " << c.detail << c.direct << c.status;
    }
    // With headings left out the first row is 1000-100, so one step down lands on 1000-200.
    EXPECT_EQ(master_list("DOWN,F9", "D", "", "", ""), "1000-200");
}

TEST_P(PostingCodeLists, AQuoteInThePrefixIsTakenAsText)
{
    EXPECT_EQ(master_list("F9", "", "", "", "10'0"), "");
    EXPECT_TRUE(scr_log_find("BROWSE EMPTY", 0) >= 0) << "no code starts with the text";
    // Read as part of a condition this prefix would hold for every account. Taken as text it
    // begins no account number, so nothing can be chosen.
    EXPECT_EQ(account_list("F9", "", "", "", "1' OR '1'='1"), "");
    EXPECT_EQ(master_list("F9", "", "", "", "3000"), "3000-100") << "the list still works after";
}

TEST_P(PostingCodeLists, EachOptionNarrowsTheAccounts)
{
    account_list("F1", "", "", "", "");
    EXPECT_TRUE(shown("100"));
    EXPECT_TRUE(shown("200"));
    EXPECT_FALSE(shown("300")) << "suspended";
    account_list("F1", "D", "", "", "");
    EXPECT_TRUE(shown("100"));
    EXPECT_FALSE(shown("200")) << "not direct";
    // Creation is asked for and suspended accounts are let in. 300 may be created and appears
    // although suspended, while 200 has auto_create N and stays out.
    account_list("F1", "", "C", "S", "");
    EXPECT_TRUE(shown("300"));
    EXPECT_FALSE(shown("200")) << "creation not allowed";
    EXPECT_EQ(account_list("F9", "", "", "", "200"), "200") << "the prefix is the first segment";
    // The prefix is compared with the whole first segment, so "2" does not find 200 although the
    // account begins with it.
    EXPECT_EQ(account_list("F9", "", "", "", "2"), "");
}

TEST_P(PostingCodeLists, RevenueListsOfferCodesOfTheirKind)
{
    scr_reset();
    scr_log_clear();
    scr_script_push("DOWN,F9");
    char code[17] = "";
    // Two codes are direct and of kind R, 1000-100 and 3000-100, so one step down chooses the
    // second. A choice is reported as -1, and leaving the list as 0.
    EXPECT_EQ(NlBrowseRevenueCodes(code, "R"), -1);
    EXPECT_STREQ(code, "3000-100");
    EXPECT_TRUE(scr_log_find("Revenue posting codes", 0) >= 0);
    EXPECT_FALSE(shown("1000-200")) << "not direct";
    scr_reset();
    scr_log_clear();
    scr_script_push("F9");
    // VAT code Z leaves 3000-100 as the only row, so F9 takes it without a move.
    EXPECT_EQ(NlBrowseRevenueCodesVat(code, "R", "Z"), -1);
    EXPECT_STREQ(code, "3000-100");
    EXPECT_FALSE(shown("1000-100")) << "another VAT code";
    scr_reset();
    scr_log_clear();
    scr_script_push("F1");
    // A recognisable text is put in first to prove that leaving with F1 does not touch the
    // caller's code.
    std::strcpy(code, "KEEP");
    EXPECT_EQ(NlBrowseRevenueCodes(code, "P"), 0);
    EXPECT_STREQ(code, "KEEP");
    EXPECT_TRUE(scr_log_find("Non-revenue posting codes", 0) >= 0);
}

TEST_P(PostingCodeLists, TheEntryPointsTakeTheirStructure)
{
    // With a single segment of 4, "1000" is a complete code and 1000-100 does not fit, the reverse
    // of what NLCODESTR gives.
    const int one_segment[5] = {4, 0, 0, 0, 0};
    scr_reset();
    scr_log_clear();
    scr_script_push("F1");
    std::vector<char> record(1192, '\0');
    BrowsePostCode(FileHandle(TABLE_NLMAST, 1), record.data(), one_segment, 0, "D", "", "", "");
    EXPECT_TRUE(shown("1000 ")) << "complete by the structure given";
    EXPECT_FALSE(shown("1000-100"));
    scr_reset();
    scr_log_clear();
    scr_script_push("F9");
    // This entry point takes no structure and goes by NLCODESTR, 4-3, so the structure passed to
    // the call before must not linger. The first detail code is then 1000-100.
    EXPECT_EQ(BrowsePostCodeDefault(FileHandle(TABLE_NLMAST, 1), record.data(), 0, "D", "", "", ""), 1);
    EXPECT_EQ(fieldtext::trimmed(record.data(), 16), "1000-100") << "NLCODESTR again";
    // The shared context is asked for with 1 before it is used, and the call with 2 at the end of
    // the test closes the pair.
    NlValCtx *ctx = NlValShared(1);
    ASSERT_NE(ctx, nullptr);
    char code[17] = "3000-100";
    scr_reset();
    scr_script_push("F1");
    EXPECT_EQ(NlValBrowsePostCode(code, ctx), 0);
    EXPECT_STREQ(code, "3000-100") << "left with F1";
    scr_reset();
    scr_script_push("F9");
    EXPECT_EQ(NlValBrowsePostCode(code, ctx), 1);
    // A chosen code comes back padded with blanks to its 16 characters, whereas one left with F1
    // keeps the caller's own form.
    EXPECT_STREQ(code, "3000-100        ");
    NlValShared(2);
}

TEST_P(PostingCodeLists, CodeStructureHelpers)
{
    // Cost centre and account get structures of their own here. NLCODESTR is still 4-3 from the
    // set-up, which the posting-code lengths below rely on.
    set_key("NLCCSTR", "2");
    set_key("NLACSTR", "2-2");
    EXPECT_EQ(NlCodeSegmentLength(0), 4);
    EXPECT_EQ(NlCodeSegmentLength(1), 3);
    // Segments count from 0, and one past the last has length 0.
    EXPECT_EQ(NlCodeSegmentLength(2), 0);
    EXPECT_EQ(NlAccountSegmentLength(1), 2);
    EXPECT_EQ(NlCostCentreSegmentLength(0), 2);
    char account[17], cost_centre[17];
    // The cost centre is the first 2 characters by NLCCSTR. The hyphen after it is dropped and the
    // rest, with its own hyphen, is the account.
    NlSplitCostCentreAccount("AB-12-34", account, cost_centre);
    EXPECT_STREQ(cost_centre, "AB");
    EXPECT_STREQ(account, "12-34");
    char mask[32];
    const int lengths[5] = {4, 4, 2, 0, 0};
    CodeStructureMask(lengths, mask);
    EXPECT_STREQ(mask, "****-****-**");
    // A zero ends the structure, so the 3 behind it is ignored and the mask is empty.
    const int none[5] = {0, 3, 0, 0, 0};
    CodeStructureMask(none, mask);
    EXPECT_STREQ(mask, "");
    EXPECT_EQ(NlBaseCurrencyDecimals(0), 2);
    EXPECT_STREQ(DateFromYymmdd("260315"), "15/03/26");
    EXPECT_STREQ(DateToYymmdd(DateFromYymmdd("991231")), "991231");
}

TEST_P(PostingCodeLists, WithoutCostCentresAMissingAccountIsNotMade)
{
    // Without NLCCSTR the cost-centre width is 0, and then NLAUTO set to YES does not get the
    // missing code created.
    testco::drop_key("NLCCSTR");
    set_key("NLAUTO", "YES");
    NlValShared(1);
    EXPECT_EQ(NlValSharedCostCentreWidth(), 0);
    char currency[4] = "";
    EXPECT_EQ(NlValSharedAccountCurrency("9999-999", currency), -1);
    EXPECT_FALSE(testco::row_exists(testco::table_path(TABLE_NLMAST), "9999-999"));
    // Success is 0 here and failure -1, unlike the checks in which -1 means yes.
    EXPECT_EQ(NlValSharedAccountCurrency("1000-100", currency), 0);
    NlValShared(2);
}

// The cases above are parameterised and run only once they are instantiated, here for both
// backends.
ORDFEED_ON_BOTH_BACKENDS(PostingCodeLists);

}  // namespace

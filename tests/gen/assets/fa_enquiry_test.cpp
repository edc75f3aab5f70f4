// The asset enquiry headless with scripted keys: the browse by number from a
// typed number and add-on, by alpha code, F9 taking the row under the cursor
// and any other key putting the caller's key back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fa_company.h"

namespace {

class FaEnquiry : public FaCompany {
protected:
    int assets = -1;

    void SetUp() override
    {
        FaCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *key : {"0000000005", "0000000007", "00000000070003", "0000000009"}) {
            FamastRec a = fatest::asset_row(key);
            fieldtext::pad(a.alpha, (std::string("A") + (key + 8)).c_str());
            ASSERT_NO_FATAL_FAILURE(fatest::put_asset(a));
        }
        ASSERT_EQ(FaAssetFileOpen(&assets, 0, ctx.faDir, 1), 1);
    }
    void TearDown() override
    {
        FaCloseHandle(&assets);
        FaCompany::TearDown();
    }
    std::string chosen(const char *typed, const char *keys, int *answer = nullptr)
    {
        char key[16] = "";
        fieldtext::copy(key, typed);
        scr_script_push(keys);
        const int a = FaBrowseByAssetNumber(assets, key);
        if (answer) *answer = a;
        return key;
    }
};

TEST_P(FaEnquiry, BrowseByNumberStartsAtTheTypedNumber)
{
    set_key("FANUMBERS", "YES");
    int answer = 0;
    EXPECT_EQ(chosen("7", "F9", &answer), "0000000007    ");   // a number without add-on
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(chosen("0000000007   3", "F9"), "00000000070003");
    EXPECT_EQ(chosen("X7", "F9"), "0000000009    ");   // not a number: the text as typed
    EXPECT_EQ(chosen("7", "DOWN,F9"), "00000000070003");
    EXPECT_EQ(chosen("7", "F1", &answer), "7");   // no choice: the caller's key back
    EXPECT_EQ(answer, 0);
    set_key("FANUMBERS", "NO");
    EXPECT_EQ(chosen("7", "F9"), "0000000009    ");   // "7" sorts after every number
}

TEST_P(FaEnquiry, EnquiryOffersNumberOrAlpha)
{
    char key[16] = "A07";
    scr_script_push("DOWN,RETURN,F9");
    EXPECT_EQ(FaAssetEnquiry(assets, key), 2);
    EXPECT_STREQ(key, "0000000007    ");
    std::strcpy(key, "0000000009");
    scr_script_push("RETURN,F9");
    EXPECT_EQ(FaAssetEnquiry(assets, key), 1);
    EXPECT_STREQ(key, "0000000009    ");
    scr_script_push("F1");
    EXPECT_EQ(FaAssetEnquiry(assets, key), 0);
}

ORDFEED_ON_BOTH_BACKENDS(FaEnquiry);

}  // namespace

/*
 * Checks how fmsg finds a message text and fills in its arguments. Each fixture test writes small
 * message files into a scratch directory, points ORDFEED_HOME at it and starts with a blank
 * context; which file answers then depends on the module and application given to setapp. The last
 * test does without the fixture and reads the project's own files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "korel.h"
#include "scratch_dir.h"

namespace {

// The id shared stands in all three files with a different text in each, so the text that comes
// back tells which file was used.
class Messages : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.write("messages/common.msg",
                   "# comment\n"
                   "\n"
                   "greeting\tHello %s, you have %d orders\n"
                   "shared\tfrom common\n"
                   "escaped\tline one\\nline two\\tend\n"
                   "dangerous\tcount%n here %d\n"
                   "percent\t100%% done\n");
        home.write("messages/captions.msg", "c_supp_no\tSupplier\nshared\tfrom captions\n");
        home.write("messages/po/order_load_sql.msg", "shared\tfrom the order load\nonly_po\tpo text %s\n");
        home.write("forms/.keep", "");
        setenv("ORDFEED_HOME", home.path().c_str(), 1);
        setapp("", "", 0);
    }
    void TearDown() override
    {
        // The context and ORDFEED_HOME outlive a test, so both are cleared for the next one.
        setapp("", "", 0);
        unsetenv("ORDFEED_HOME");
    }
    ScratchDir home;
};

TEST_F(Messages, FormatsTheTextWithItsArguments)
{
    EXPECT_STREQ(fmsg("greeting", "Ann", 3, 0), "Hello Ann, you have 3 orders");
    EXPECT_STREQ(fmsg("percent", 0), "100% done");
    EXPECT_STREQ(fmsg("escaped", 0), "line one\nline two\tend");
    EXPECT_STREQ(fmsg("c_supp_no", 0), "Supplier");
}

TEST_F(Messages, UnknownIdGivesAMarkedTextNamingIt)
{
    std::string text = fmsg("no_such_message", 0);
    // rfind with position 0 tests only the start: the text must begin with two percent signs.
    EXPECT_EQ(text.rfind("%%", 0), 0u);
    EXPECT_NE(text.find("no_such_message"), std::string::npos);
    EXPECT_EQ(rt_has_message("no_such_message"), 0);
    EXPECT_EQ(rt_has_message("greeting"), 1);
}

TEST_F(Messages, ContextFileComesBeforeTheCommonFiles)
{
    // common.msg and captions.msg both hold this id, and common.msg wins.
    EXPECT_STREQ(fmsg("shared", 0), "from common");
    EXPECT_EQ(std::string(fmsg("only_po", "x", 0)).rfind("%%", 0), 0u);
    setapp("po", "order_load_sql", 10);
    EXPECT_STREQ(Get_module(), "po");
    EXPECT_STREQ(Getc_appid(), "order_load_sql");
    EXPECT_STREQ(fmsg("shared", 0), "from the order load");
    EXPECT_STREQ(fmsg("only_po", "x", 0), "po text x");
    EXPECT_STREQ(fmsg("greeting", "Bo", 1, 0), "Hello Bo, you have 1 orders");
}

TEST_F(Messages, SaveAndRestoreTheContext)
{
    setapp("po", "order_load_sql", 10);
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("ce", "currency", 10);
    // No file was written for ce/currency, so the common one answers.
    EXPECT_STREQ(fmsg("shared", 0), "from common");
    restapp(saved);
    EXPECT_STREQ(Get_module(), "po");
    EXPECT_STREQ(Getc_appid(), "order_load_sql");
    EXPECT_STREQ(fmsg("shared", 0), "from the order load");
}

TEST_F(Messages, ResultsLiveInSeparateBuffers)
{
    // first is compared only after the second call, which would have overwritten it in a shared
    // buffer.
    const char *first = fmsg("greeting", "One", 1, 0);
    const char *second = fmsg("greeting", "Two", 2, 0);
    EXPECT_STREQ(first, "Hello One, you have 1 orders");
    EXPECT_STREQ(second, "Hello Two, you have 2 orders");
}

TEST_F(Messages, AWritingConversionInATextIsShownNotExecuted)
{
    // In printf, %n writes through a pointer argument; here it stays as text and takes no
    // argument, so 7 goes to %d.
    EXPECT_STREQ(fmsg("dangerous", 7, 0), "count%n here 7");
}

TEST_F(Messages, HomeFilesResolveUnderTheInstallation)
{
    EXPECT_EQ(std::string(rt_home()), home.path());
    EXPECT_EQ(std::string(rt_home_file("forms/po")), home.path() + "/forms/po");
}

TEST(MessagesInstalled, CoreMessagesExistInTheProjectFiles)
{
    setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
    setapp("", "", 0);
    for (const char *id : {"call_nesting", "call_unnesting", "press_return", "f9_retry", "f1_abandon", "separator"})
        EXPECT_EQ(rt_has_message(id), 1) << id;
    EXPECT_STREQ(fmsg("out_of_memory", "AssociateHandle", 0), "Out of memory in AssociateHandle");
    unsetenv("ORDFEED_HOME");
}

}  // namespace

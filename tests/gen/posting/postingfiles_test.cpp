// The posting file set on both backends: the file of a line by year kind and
// period, made once with its header, refused for a period outside 1 to 18
// or a name too long, never written through a slot that holds no file; and
// the account check of a multi-company installation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "../core/backend_company.h"
#include "cashbook_rows.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "postingfiles.h"
#include "run_log.h"
#include "tables.h"

namespace {

// Drives the posting file set through open, write, close and post, and checks nominal account
// codes against a seeded table. An open turns a year and period into a kind and an index, and
// these two numbers are what a later write needs to find the slot. The fixture holds one set,
// cleared before each test and closed after it. Closing ends writing but keeps the file names,
// because posting comes after the close.
const char kHeaderT[] = "HEADER T\n";
const char kHeaderN[] = "HEADER N\n";

class PostingFiles : public BackendCompany {
protected:
    PostingFileSet set;
    void SetUp() override
    {
        BackendCompany::SetUp();
        PostingFileSetClear(&set);
    }
    void TearDown() override
    {
        // A test may have closed the set already, so a second close has to be harmless.
        PostingFileSetClose(&set);
        BackendCompany::TearDown();
    }
    int open(const char *year, const char *period, int &index, int &kind)
    {
        return PostingFileSetOpen(&set, "01", year, period, kHeaderT, kHeaderN, "sln00042", &index, &kind);
    }
};

TEST_P(PostingFiles, TheFileOfALineByYearKindAndPeriod)
{
    // Years "02" and "2002" both give kind 1, and "01" and "2001" kind 0. The index is the period
    // less one: period 3 is index 2 and file N03.
    const struct {
        const char *year, *period;
        int kind, index;
        const char *name, *header;
    } cases[] = {{"02", "3", 1, 2, "sln00042.N03", kHeaderN},   {"2001", "1", 0, 0, "sln00042.T01", kHeaderT},
                 {"01", "18", 0, 17, "sln00042.T18", kHeaderT}, {"2002", "03", 1, 2, "sln00042.N03", kHeaderN}};
    for (const auto &c : cases) {
        int index = -1, kind = -1;
        ASSERT_EQ(open(c.year, c.period, index, kind), 0) << c.year << "/" << c.period;
        EXPECT_EQ(kind, c.kind) << c.year;
        EXPECT_EQ(index, c.index) << c.period;
        EXPECT_STREQ(set.names[kind][index], c.name);
        // The first and last cases reach the same slot, so N03 collects two lines.
        EXPECT_EQ(PostingFileSetWrite(&set, kind, index, "line\n"), 0);
    }
    // Lines may still sit in a buffer, so the files are closed before they are read.
    PostingFileSetClose(&set);
    EXPECT_EQ(cbrows::file_text(rmc("sln00042.N03")), std::string(kHeaderN) + "line\nline\n")
        << "a second open of a slot writes no second header";
    EXPECT_EQ(cbrows::file_text(rmc("sln00042.T18")), std::string(kHeaderT) + "line\n");
}

TEST_P(PostingFiles, APeriodOutsideTheSetIsRefused)
{
    // 0 and 19 lie just outside the two ends of the range.
    for (const char *period : {"0", "19", "-1", "ab", "", "100"}) {
        int index = 99, kind = 99;
        // Taking the log's size first limits the count to messages from this one call.
        const long from = testco::run_log_size();
        EXPECT_EQ(open("01", period, index, kind), -1) << period;
        EXPECT_EQ(index, -1) << period;
        EXPECT_EQ(testco::run_log_count(from, "the period"), 1) << period;
    }
    int index = 0, kind = 0;
    // The base name alone has 20 characters, before ".T01" is added.
    EXPECT_EQ(PostingFileSetOpen(&set, "01", "01", "1", kHeaderT, kHeaderN, "a-base-name-too-long", &index, &kind),
              -1)
        << "a name that does not fit its 19 characters";
    EXPECT_FALSE(cbrows::exists(rmc("a-base-name-too-long.T01")));
}

TEST_P(PostingFiles, NoLineIsWrittenThroughASlotWithoutAnOpenFile)
{
    // Index 4 is a valid period 5 that was not opened; kind 2 and index 18 are each one past the
    // last.
    EXPECT_EQ(PostingFileSetWrite(&set, 0, 4, "line\n"), -1) << "never made";
    EXPECT_EQ(PostingFileSetWrite(&set, 2, 0, "line\n"), -1) << "no such kind";
    EXPECT_EQ(PostingFileSetWrite(&set, 0, 18, "line\n"), -1) << "no such period";
    int index = 0, kind = 0;
    ASSERT_EQ(PostingFileSetOpen(&set, "01", "01", "5", kHeaderT, kHeaderN, "nodir/x", &index, &kind), -1)
        << "a file that cannot be made";
    EXPECT_EQ(PostingFileSetWrite(&set, kind, index, "line\n"), -1);
    // The failed open must not block the slot: the same period opens once the name is good.
    ASSERT_EQ(open("01", "5", index, kind), 0);
    PostingFileSetClose(&set);
    EXPECT_EQ(PostingFileSetWrite(&set, kind, index, "line\n"), -1) << "closed";
    EXPECT_STREQ(set.names[kind][index], "sln00042.T05") << "still there for the posting";
}

// A file the disk could not take whole (its name leads to a full device) is
// named in the log and never posted: the nominal ledger would get part of it.
TEST_P(PostingFiles, AFileNotWrittenWholeIsNeverPosted)
{
    ASSERT_EQ(symlink("/dev/full", rmc("sln00042.T01")), 0);
    int index = -1, kind = -1;
    ASSERT_EQ(open("01", "1", index, kind), 0);
    EXPECT_EQ(PostingFileSetWrite(&set, kind, index, "line\n"), 0) << "held in the buffer";
    const long from = testco::run_log_size();
    // The short line fits the buffer, so the full device is noticed only when the close flushes
    // it.
    EXPECT_EQ(PostingFileSetClose(&set), 0);
    EXPECT_EQ(testco::run_log_count(from, "sln00042.T01 not written whole (No space left on device)"), 1)
        << testco::run_log_since(from);
    EXPECT_EQ(PostingFileSetPost(&set, ""), 0) << "reported as not posted";
    EXPECT_EQ(testco::run_log_count(from, "not written whole"), 1) << "closed once";
}

TEST_P(PostingFiles, AnAccountTakesTheCompanysLetterAndMustBeOnFile)
{
    // B100 is the only account seeded here, so B200 is the one that must be missing.
    testco::seed_rows("[nlmast.m]\npost_code\nB100\n");
    FileCloseAllSlots();
    const int nl = FileHandle(TABLE_NLMAST, 3);
    ASSERT_GE(nl, 0);
    // The letter replaces the first character only when both settings are YES: A100 becomes B100.
    // With either at NO the account stays as it was and the answer is -1 without a match among the
    // seeded rows.
    const struct {
        const char *post, *multi, *account;
        int exists;
        const char *after;
    } cases[] = {{"YES", "NO", "A100", -1, "A100"},  {"NO", "YES", "A100", -1, "A100"},
                 {"YES", "YES", "A100", -1, "B100"}, {"YES", "YES", "A200", 0, "B200"}};
    for (const auto &c : cases) {
        // The check rewrites the account in place, so each case gets its own buffer.
        char account[17];
        fieldtext::copy(account, c.account);
        EXPECT_EQ(CompanyAccountExists(nl, c.post, account, "B", c.multi), c.exists) << c.post << c.multi << c.account;
        EXPECT_STREQ(account, c.after);
    }
    char account[17] = "A200";
    const long from = testco::run_log_size();
    EXPECT_EQ(CheckAccountInCompany(nl, "YES", account, "B", "YES"), 0);
    EXPECT_EQ(testco::run_log_count(from, "Company B: account B200 is not on file"), 1);
}

TEST(EqualCodeSets, EachCodeAgainstItsCounterpart)
{
    // Trailing blanks do not count, and one differing code out of six makes the answer 0.
    const char *const a[6] = {"A", "B", "C", "D", "E", "F"};
    const char *const same[6] = {"A ", "B", "C", "D", "E", "F  "};
    const char *const other[6] = {"A", "B", "C", "D", "E", "G"};
    EXPECT_EQ(EqualCodeSets(a, same), -1);
    EXPECT_EQ(EqualCodeSets(a, other), 0);
}

ORDFEED_ON_BOTH_BACKENDS(PostingFiles);

}  // namespace

// Contract-billing keys: the extractors' places, their report of a table they
// do not know, and the builders' encodings and bounds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "cwin.h"
#include "gentables.h"
#include "korel.h"

namespace {

// Checks the contract-billing key functions by exact text: extractors cut one part out of a key at
// a place chosen by table number, and builders lay parts side by side at fixed widths. An
// extractor given a table it does not know must log a report and answer empty or zero. Builders
// answer a pointer into a buffer that their next call overwrites, so most results are copied into
// a std::string at once. Values a builder refuses end the process, which is why those checks run
// as death tests.
bool failed_exit(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

// Every character of the key tells its place: position p holds the p-th of them.
const std::string kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!$%&()*+-./:;<=>?@[]^_{|}~";

// Places count from 1 as in the tables below, hence the minus one: at(11, 15) is
// "KLMNOPQRSTUVWXY".
std::string at(int start, int width) { return kKey.substr(size_t(start - 1), size_t(width)); }

class ContractKeysTest : public ::testing::Test {
protected:
    // Runs before each TEST_F here; the death tests are a plain TEST suite and go without it.
    void SetUp() override { scr_script_push(""); }
};

TEST_F(ContractKeysTest, ExtractorsTakeTheirPartFromEachTablesPlace)
{
    // The same extractor appears with several tables because the place depends on the table: a
    // contract starts at 11 in table 161 but at 1 in table 109. Start counts from 1, and -1 stands
    // where the key is the price category itself.
    struct Case {
        const char *name;
        char *(*extract)(const char *, int);
        int table, start, width;
    } cases[] = {
        {"contract of an increase", ExtractContract, 161, 11, 15},
        {"contract of an activity", ExtractContract, 109, 1, 15},
        {"second contract", Extract2Contract, 126, 1, 15},
        {"coverage contract", ExtractCoverageContract, 119, 1, 15},
        {"group of a coverage", ExtractCoverageGroup, 108, 16, 10},
        {"group of equipment", ExtractCoverageGroup, 115, 24, 10},
        {"group of a band increase", ExtractCoverageGroup, 162, 26, 10},
        {"user of a history", ExtractUser, 129, 1, 8},
        {"user of a contract", ExtractUser, 106, 16, 8},
        {"activity", ExtractActivity, 109, 26, 20},
        {"charge of an actual", ExtractCharge, 126, 34, 10},
        {"price category alone", ExtractPriceCat, -1, 1, 10},
        {"price category of a band", ExtractPriceCat, 112, 36, 10},
        {"category and date", ExtractPriceCatAndDate, 111, 36, 16},
        {"band", ExtractPriceBand, 162, 62, 3},
        {"system of an actual", ExtractSystem, 126, 44, 10},
        {"second system", Extract2System, 126, 34, 10},
        {"component of a history", ExtractComponent, 148, 11, 10},
        {"equipment component", ExtractEquipComponent, 126, 54, 10},
        {"serial of a usage", ExtractSerial, 117, 1, 20},
        {"serial of a model", ExtractSerial, 147, 11, 20},
        {"usage sequence", ExtractUsageSequence, 117, 64, 6},
        {"warning sequence", ExtractWarnSequence, 146, 11, 6},
        {"charge run", ExtractChargeRunId, 146, 1, 10},
        {"item sequence", ExtractItemSequence, 123, 21, 5},
        {"meter card", ExtractMeterCardNumber, 118, 11, 10},
        {"actual number", ExtractActualNumber, 126, 74, 5},
        {"model", ExtractModel, 148, 1, 10},
        {"usage type of a meter", ExtractUsageType, 118, 27, 10},
        {"second usage type", Extract2UsageType, 126, 54, 10},
        {"history sequence", ExtractComponentHistorySequence, 148, 27, 6},
        {"set code", ExtractGLSetCode, 142, 1, 10},
        {"increase run", ExtractIncreaseRunId, 162, 1, 10},
    };
    // Each answer is compared before the next call, so extractors may reuse their buffers between
    // rows.
    for (const Case &c : cases) EXPECT_EQ(at(c.start, c.width), c.extract(kKey.c_str(), c.table)) << c.name;
}

TEST_F(ContractKeysTest, PartsKeepTheirBlanks)
{
    // Fifteen places of contract and eight of user, 23 in all, the layout RbcontuKey builds.
    const std::string key = std::string("C1") + std::string(13, ' ') + "U1      ";
    EXPECT_EQ("C1" + std::string(13, ' '), ExtractContract(key.c_str(), 106));
    EXPECT_EQ("U1      ", std::string(ExtractUser(key.c_str(), 106)));
}

TEST_F(ContractKeysTest, DateExtractorsAnswerNumbers)
{
    // The category takes places 1-10, so the date is read from 11-16 and answered as the number
    // 240615.
    const std::string key = std::string("CATEGORY01") + "240615";
    EXPECT_EQ(240615L, ExtractPriceCatDate(key.c_str(), -1));
    // The log count taken before the call makes the searches start at the entries this call adds.
    int before = scr_log_count();
    EXPECT_EQ(0L, ExtractPriceCatDate(key.c_str(), 110));
    EXPECT_GE(scr_log_find("ExtractPriceCatDate", before), 0);
    // The serial fills 1-20 and the date 21-26; the usage type that follows must not run into the
    // number.
    const std::string meter = std::string(20, 'S') + "991231" + "USAGE";
    EXPECT_EQ(991231L, ExtractEffectiveDate(meter.c_str(), 118));
}

TEST_F(ContractKeysTest, UnknownTableIsReportedAndAnswersEmpty)
{
    int before = scr_log_count();
    EXPECT_STREQ("", ExtractCharge(kKey.c_str(), 105));
    EXPECT_GE(scr_log_find("ExtractCharge", before), 0);
    EXPECT_GE(scr_log_find("File not defined", before), 0);
    EXPECT_GE(scr_log_find("105", before), 0);
    // The field is emptied, not left with an earlier answer.
    EXPECT_STREQ(at(26, 10).c_str(), ExtractCharge(kKey.c_str(), 110));
    // The call before left "Zabcdefghi" as the answer, so an empty string here proves the
    // clearing.
    EXPECT_STREQ("", ExtractCharge(kKey.c_str(), 999));
}

TEST_F(ContractKeysTest, EachFunctionKeepsItsOwnBuffer)
{
    char *first = RbcontuKey("CONTRACT1", "USER1");
    EXPECT_EQ("CONTRACT1      USER1   ", std::string(first));
    char *second = RbcontuKey("CONTRACT2", "USER2");
    // Both sides are char pointers, so this compares addresses: the second call reused the buffer,
    // and the text behind first changed with it.
    EXPECT_EQ(first, second);
    EXPECT_EQ("CONTRACT2      USER2   ", std::string(first));
    char *other = RbcontsKey("C", "U", "G");
    EXPECT_NE(first, other);
    EXPECT_EQ("CONTRACT2      USER2   ", std::string(first));
}

TEST_F(ContractKeysTest, BuildersEncodeDatesSequencesAndBands)
{
    // Widths 15, 10, 10 and 10 make a head of 45 characters, shared by the price keys below.
    const std::string head = std::string("CON") + std::string(12, ' ') + "GRP       CHG       CAT       ";
    EXPECT_EQ(head + "000415", std::string(RbprcatKey("CON", "GRP", "CHG", "CAT", 415)));
    // A band is right-aligned in three places, so "5" becomes two blanks and the digit, while the
    // high characters of the next check already fill them.
    EXPECT_EQ(head + "000415  5", std::string(RbprbanKey("CON", "GRP", "CHG", "CAT", 415, "5")));
    EXPECT_EQ(head + "000415" + HighChar(3), std::string(RbprbanKey("CON", "GRP", "CHG", "CAT", 415, HighChar(3))));
    EXPECT_EQ("        12" + head + "000415", std::string(RbpcincKey("12", "CON", "GRP", "CHG", "CAT", 415)));
    // The run number is right-aligned in ten places and loses its fraction: "12.2" gives the same
    // text as "12".
    EXPECT_EQ("        12" + head + "000415 17", std::string(RbpbincKey("12.2", "CON", "GRP", "CHG", "CAT", 415, "17")));

    const std::string comph = RbcomphKey("SYS", "COMP", -1, 3);
    // Ten, ten, six and six make 32. The check must stop the test on failure, since substr throws
    // when its start lies past the end.
    ASSERT_EQ(32u, comph.size());
    // A date of -1 is written as all nines, which sorts after every other six-digit date.
    EXPECT_EQ("999999", comph.substr(20, 6));
    EXPECT_EQ("     3", comph.substr(26));
    EXPECT_EQ("000101", std::string(RbcomphKey("SYS", "COMP", 101, 3)).substr(20, 6));

    EXPECT_EQ("RUN1      " + std::string("    12"), std::string(RbwlogKey("RUN1", 12)));
    EXPECT_EQ("         7      1234", std::string(RbKey20(7, 1234)));
    EXPECT_EQ("MODEL     USAGE        42", std::string(RbaismKey("MODEL", "USAGE", 42)));
    // The first part is not padded here, so the date follows directly after "ABC".
    EXPECT_EQ("ABC000042", std::string(RbKey26("ABC", 42)));
    const std::string long27 = RbKey27("first", std::string(90, 'x').c_str());
    EXPECT_EQ(100u, long27.size());
}

TEST_F(ContractKeysTest, EveryLayoutHasItsLength)
{
    // Holding the key as a std::string copies it out of the builder's buffer while the array is
    // being filled. Empty parts must still take their full width, as in 15 + 8 = 23 for
    // RbcontuKey.
    struct Case {
        const char *name;
        std::string key;
        size_t length;
    } cases[] = {
        {"RbcontuKey", RbcontuKey("", ""), 23},
        {"RbKey02", RbKey02("", ""), 25},
        {"RbKey03", RbKey03("", ""), 25},
        {"RbactKey", RbactKey("", "", ""), 45},
        {"RbKey06", RbKey06("", "", ""), 35},
        {"RbKey09", RbKey09("", "", ""), 35},
        {"RbacchgKey", RbacchgKey("", "", "", "", "", "", "", 1), 78},
        {"RbKey08", RbKey08("", "", "", "", "", "", 1), 69},
        {"RbKey18", RbKey18("", "", "", "", "", "", 1), 69},
        {"RbKey10", RbKey10("", ""), 20},
        {"RbKey15", RbKey15("", ""), 20},
        {"RbKey17", RbKey17("", ""), 20},
        {"RbcoveqKey", RbcoveqKey("", "", "", "", ""), 53},
        {"RbmeterKey", RbmeterKey("", "", 0, ""), 36},
        {"RbKey23", RbKey23("", ""), 30},
        {"RbKey24", RbKey24("", ""), 30},
    };
    for (const Case &c : cases) EXPECT_EQ(c.length, c.key.size()) << c.name;
}

TEST_F(ContractKeysTest, PartsLongerThanTheirWidthAreCutOnACharacterBoundary)
{
    // Fourteen letters and a two-byte character: the character does not fit fifteen.
    const std::string key = RbcontuKey("ABCDEFGHIJKLMN\xc3\x84XYZ", "USER");
    // The two-byte character would need places 15 and 16. Place 15 becomes a blank, and the X
    // behind the character does not move up into it.
    EXPECT_EQ("ABCDEFGHIJKLMN USER    ", key);
}

TEST(ContractKeysDeathTest, NumbersThatDoNotFitEndTheRun)
{
    // Each statement runs in a child process, which must exit by itself with a non-zero status,
    // not die by a signal. The text is a regular expression matched against its error output,
    // hence the escaped brackets further down.
    EXPECT_EXIT(RbwlogKey("RUN", 1234567), failed_exit, "EncodeSequenceNumber: 1234567 does not fit 6");
    EXPECT_EXIT(RbaismKey("M", "U", 100000), failed_exit, "does not fit 5");
    // Fourteen letters against thirteen places: this builder refuses a long part where RbcontuKey
    // cuts it.
    EXPECT_EXIT(RbKey26("ABCDEFGHIJKLMN", 1), failed_exit, "RbKey26: part 1 \\(ABCDEFGHIJKLMN\\) is longer than 13");
    EXPECT_EXIT(RbKey26("ABC", 1000000), failed_exit, "RbKey26: part 2 \\(1000000\\) is no date of six digits");
    // The -1 that RbcomphKey turns into nines is no licence for negative dates: -5 ends the run
    // here.
    EXPECT_EXIT(RbprcatKey("C", "G", "C", "P", -5), failed_exit, "RbprcatKey: part 5");
    EXPECT_EXIT(RbprbanKey("C", "G", "C", "P", 1, "1000"), failed_exit, "1000 does not fit 3");
}

} // namespace

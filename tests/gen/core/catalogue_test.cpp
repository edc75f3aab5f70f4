// The table catalogue: contents, first-use check, accessors and the checks
// on table numbers, without a database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cwin.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"

namespace {

// These tests compare the built-in table catalogue with figures written out here, reaching it
// through its accessors and, in places, through filedef directly. The first accessor call sorts
// and checks the array, so a test that reads filedef directly must follow such a call. The global
// environment sets the master path beforehand, because prefixes are derived from it. Faulty
// catalogues are tried on small arrays passed straight to FileDefSortAndCheck, which leaves the
// real one alone. Calls that end the run are made inside death tests, whose child process dies in
// place of the test program.
const char *const kMasterPath = "/srv/ordfeed/master";

// The master data path is taken when the catalogue is first used, so it is
// set before any test of this binary runs.
class MasterPathEnvironment : public ::testing::Environment {
public:
    void SetUp() override { std::strcpy(Get_mdpath(), kMasterPath); }
};
// The initialiser runs before main, which registers the environment ahead of RUN_ALL_TESTS.
// GoogleTest owns the object from then on, so nothing here may delete it.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new MasterPathEnvironment);

// Entries per directory key as the catalogue listing states them.
const std::map<std::string, int> kEntriesPerKey = {
    {"POFILESDD", 134}, {"STFILESDD", 133}, {"OPFILESDD", 129}, {"CEFILESDD", 120},
    {"SLFILESDD", 101}, {"NLFILESDD", 82},  {"ATFILESDD", 81},  {"PYFILESDD", 81},
    {"PRFILESDD", 80},  {"PLFILESDD", 78},  {"SBFILESDD", 73},  {"RBFILESDD", 58},
    {"DRFILESDD", 55},  {"EOFILESDD", 46},  {"WSFILESDD", 45},  {"RLFILESDD", 42},
    {"AQFILESDD", 40},  {"EIFILESDD", 39},  {"CBFILESDD", 34},  {"BMFILESDD", 31},
    {"WPFILESDD", 27},  {"CMFILESDD", 25},  {"AMFILESDD", 24},  {"AUFILESDD", 19},
    {"IEFILESDD", 19},  {"SCFILESDD", 18},  {"SOFILESDD", 15},  {"FAFILESDD", 14},
    {"BUFILESDD", 13},  {"MRFILESDD", 13},  {"OUFILESDD", 13},  {"CKFILESDD", 11},
    {"PBFILESDD", 11},  {"BCFILESDD", 10},  {"PDFILESDD", 10},  {"TCFILESDD", 10},
    {"REFILESDD", 9},   {"TEFILESDD", 8},   {"EEFILESDD", 7},   {"JCFILESDD", 7},
    {"MAFILESDD", 7},   {"GCFILESDD", 6},   {"BAFILESDD", 5},   {"BFFILESDD", 5},
    {"SIFILESDD", 5},   {"TLFILESDD", 4},   {"WSCPDD", 4},      {"ISFILESDD", 3},
    {"SEFILESDD", 3},   {"ABFILESDD", 2},   {"AWFILESDD", 2},   {"BSSNCHKDD", 2},
    {"ECFILESDD", 2},   {"GLOBALDD", 2},    {"MGFILESDD", 2},   {"NFFILESDD", 2},
    {"PGFILESDD", 2},   {"RCFILESDD", 2},   {"RWFILESDD", 2},   {"WPCONTRLDD", 2},
    {"CECONVDIR", 1},   {"CEGDSELDD", 1},   {"VLFILESDD", 1},
};

TEST(CatalogueContents, NumbersAreDenseAndEveryEntryHasADescriptor)
{
    FileName(0);   // first use sorts and checks
    for (int i = 0; i < FILEDEF_COUNT; ++i) {
        // ASSERT stops at the first bad entry. One missing number would otherwise shift all later
        // entries and report each of them.
        ASSERT_EQ(filedef[i].number, i);
        ASSERT_NE(filedef[i].descriptor, nullptr) << i;
        ASSERT_STREQ(FileName(i), filedef[i].descriptor);
    }
}

// Each entry falls into exactly one of three groups: directory named by a key, directory given
// directly, or no directory. The groups add up to the whole catalogue: 1832 + 6 + 1 = 1839, which
// agrees with 1838 being the last valid number.
TEST(CatalogueContents, DirectoryKeysCountAsListed)
{
    std::map<std::string, int> counted;
    std::vector<int> master, none;
    for (int i = 0; i < FILEDEF_COUNT; ++i) {
        if (const char *key = FileKeyDir(i)) ++counted[key];
        else if (filedef[i].directory) master.push_back(i);
        else none.push_back(i);
    }
    // Comparing whole maps also catches a key that is in the catalogue but not in the list, which
    // a lookup per listed key would miss.
    EXPECT_EQ(counted, kEntriesPerKey);
    int keyed = 0;
    for (const auto &kv : counted) keyed += kv.second;
    EXPECT_EQ(keyed, 1832);
    EXPECT_EQ(master, (std::vector<int>{25, 185, 186, 802, 1025, 1801}));
    EXPECT_EQ(none, std::vector<int>{0});
}

TEST(CatalogueContents, OpenVariantAndArchivePrefixes)
{
    int variants = 0;
    std::map<int, std::string> archives;
    for (int i = 0; i < FILEDEF_COUNT; ++i) {
        // Adding the field up counts the entries only while it holds 0 or 1.
        variants += filedef[i].open_variant;
        EXPECT_EQ(filedef[i].audit_ind, 0) << i;
        if (const char *p = ArchivePrefix(i)) archives[i] = p;
    }
    EXPECT_EQ(variants, 78);
    EXPECT_EQ(filedef[42].open_variant, 1);
    EXPECT_EQ(filedef[1796].open_variant, 1);
    EXPECT_EQ(filedef[48].open_variant, 0);
    const std::map<int, std::string> expected = {
        {126, "rbag"}, {127, "rbih"}, {128, "rbiv"}, {129, "rbrh"},  {144, "rbhg"},  {146, "rblg"},
        {159, "rbip"}, {909, "rbie"}, {1323, "rbir"}, {1819, "rbvt"}, {1820, "rbve"},
    };
    // ArchivePrefix gives null for a table without a prefix, so the map holds just the tables that
    // have one, and an unexpected extra entry fails as well.
    EXPECT_EQ(archives, expected);
}

// A file name does not identify a table: 339 and 596 are both prpj.m, and only their directory
// keys, PRFILESDD and GLOBALDD, tell them apart. Nor does each name end in ".m", as 1097 shows.
TEST(CatalogueContents, KnownTablesAndAnomaliesKeptAsListed)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "sysdir.m"},     {8, "stock.m"},     {47, "podet.m"},    {48, "pohead.m"},
        {66, "cencur.m"},    {164, "ceaueve.m"}, {1838, "pyeewp.m"}, {339, "prpj.m"},
        {596, "prpj.m"},     {578, "prpjx1.m"},  {597, "prpjx1.m"},  {1097, "wpfilesdd"},
        {686, "bcPLpay.m"},
    };
    for (const auto &[file, name] : cases) EXPECT_EQ(FileName(file), name) << file;
    EXPECT_STREQ(FileKeyDir(1838), "PYFILESDD");
    EXPECT_STREQ(FileKeyDir(339), "PRFILESDD");
    EXPECT_STREQ(FileKeyDir(596), "GLOBALDD");
    // Null has two meanings here: table 0 has no directory at all, while table 25 has one that is
    // not reached through a key.
    EXPECT_EQ(FileKeyDir(0), nullptr);
    EXPECT_EQ(FileKeyDir(25), nullptr);
}

// The slash is part of the prefix, so callers can join prefix and file name directly. Table 0
// gives an empty string, not null, and its name then stands alone.
TEST(CatalogueAccessors, PrefixWithoutDirectoryOrFromMasterPath)
{
    EXPECT_STREQ(FilePrefix(0), "");
    EXPECT_EQ(std::string(FilePrefix(25)), std::string(kMasterPath) + "/");
    EXPECT_EQ(std::string(FilePrefix(1801)), std::string(kMasterPath) + "/");
}

// Kind and descriptor share 15 characters, and the kind is served first. "longkind" takes 8 and
// leaves 7, which cuts "pohead.m" to "pohead."; a kind of 15 leaves nothing after the underscore.
// An empty or null kind drops its underscore too.
TEST(CatalogueAccessors, MessageIds)
{
    struct Case { int file; const char *kind; const char *id; };
    const Case cases[] = {
        {8, "key", "file_key_stock.m"},
        {48, "", "file_pohead.m"},
        {48, nullptr, "file_pohead.m"},
        {48, "longkind", "file_longkind_pohead."},       // 15 - 8 characters of the descriptor
        {1830, "", "file_opservsync.m"},
        {48, "fifteencharsxyz", "file_fifteencharsxyz_"},
    };
    for (const Case &c : cases) EXPECT_STREQ(FileMsgId(c.file, c.kind), c.id) << c.file << " " << (c.kind ? c.kind : "(null)");
}

// The returned text belongs to FileMsgId and is reused later, so a caller may hold at most the
// number of results proven here: the first plus four more. The status is set to MISSING beforehand
// to show that building an id does not overwrite an error still to be reported.
TEST(CatalogueAccessors, MessageIdsStayValidForFourFurtherCallsAndKeepStatus)
{
    Seterrcode(MISSING);
    const char *first = FileMsgId(8, "key");
    for (int i = 0; i < 4; ++i) FileMsgId(48, "");
    EXPECT_STREQ(first, "file_key_stock.m");
    EXPECT_EQ(*Geterrcode(), MISSING);
    Seterrcode(NOERROR);
}

TEST(CatalogueAccessors, NumberValidity)
{
    EXPECT_TRUE(FileNumberValid(0));
    EXPECT_TRUE(FileNumberValid(1838));
    EXPECT_FALSE(FileNumberValid(-1));
    EXPECT_FALSE(FileNumberValid(1839));
}

TEST(CatalogueDictionary, DescriptionsAndTableNames)
{
    EXPECT_EQ(FileRecordLength(8), 1734);
    EXPECT_EQ(FileRecordLength(0), 96);
    EXPECT_EQ(FileDbt(8), FileDbt(8));   // fetched once
    // The second argument decides what an unknown name does: with 0 the answer is -1, with 1 the
    // run ends, as the death test below shows. Trailing blanks in the name are ignored.
    EXPECT_EQ(TableFile("st_stock", 0), 8);
    EXPECT_EQ(TableFile("st_stock", 1), 8);
    EXPECT_EQ(TableFile("po_header  ", 0), 48);
    EXPECT_EQ(TableFile("no_such_table", 0), -1);
}

TEST(CatalogueDictionaryDeathTest, UnknownDictionaryTablesEndTheRun)
{
    // The first catalogued table the dictionary has no layout for.
    int unknown = -1;
    // Searching for a table without a layout avoids a fixed number that would go stale when the
    // dictionary gains one.
    for (int n = 0; n < FILEDEF_COUNT && unknown < 0; ++n)
        if (!db_layout_for(FileName(n))) unknown = n;
    ASSERT_GE(unknown, 0);
    // The expected text is a regular expression. The dot in the file name merely matches any
    // character, but the parentheses in the next check must be escaped to be taken literally.
    EXPECT_DEATH(FileDbt(unknown), std::string("FileDbt can't find table for ") + FileName(unknown));
    EXPECT_DEATH(TableFile("no_such_table", 1), "Invalid table name \\(no_such_table\\) passed to TableFile");
}

TEST(CatalogueHelpers, DottedFileNameAndAppendSlash)
{
    char out[32];
    // The dot goes in before the last character, so "poheadm" becomes "pohead.m".
    DottedFileName(out, "poheadm");
    EXPECT_STREQ(out, "pohead.m");
    char path[32] = "/data/po";
    AppendSlash(path);
    EXPECT_STREQ(path, "/data/po/");
    AppendSlash(path);
    EXPECT_STREQ(path, "/data/po/");
    char empty[4] = "";
    // An empty path must stay empty: with a slash added it would turn from "no directory" into the
    // root directory.
    AppendSlash(empty);
    EXPECT_STREQ(empty, "");
}

// The two functions are inverses over D, N, P, F, L and 1 to 5. Outside that range they answer 0
// and '?', and lower case counts as outside.
TEST(CatalogueHelpers, ModeLettersAndNumbers)
{
    const char letters[] = {'D', 'N', 'P', 'F', 'L'};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(ModeNumber(letters[n - 1]), n);
        EXPECT_EQ(ModeLetter(n), letters[n - 1]);
    }
    EXPECT_EQ(ModeNumber('X'), 0);
    EXPECT_EQ(ModeNumber('d'), 0);
    EXPECT_EQ(ModeLetter(0), '?');
    EXPECT_EQ(ModeLetter(6), '?');
}

using CatalogueDeathTest = ::testing::Test;

// 1839 is the first number past the end, so it guards the upper bound exactly. The messages name
// the accessor called, which is why each one is tried.
TEST_F(CatalogueDeathTest, BadTableNumbersEndTheRun)
{
    EXPECT_DEATH(FileName(-1), "Invalid call of FileName : file = -1");
    EXPECT_DEATH(FilePrefix(2000), "Invalid call of FilePrefix : file = 2000");
    EXPECT_DEATH(FileKeyDir(1839), "Invalid call of FileKeyDir : file = 1839");
    EXPECT_DEATH(FileMsgId(-5, "key"), "Invalid call of FileMsgId : file = -5");
}

TEST_F(CatalogueDeathTest, BadSlotsEndTheRunBeforeOpening)
{
    // The message text is fetched once and matched as a plain substring, so punctuation in it is
    // not read as a regular expression.
    const auto invalid_call = ::testing::HasSubstr(std::string(fmsg("invalid_call_file", 0)));
    EXPECT_DEATH(FileHandle(8, 5), invalid_call);
    EXPECT_DEATH(FileHandle(8, -1), invalid_call);
    EXPECT_DEATH(FileHandle(1839, 0), invalid_call);
    EXPECT_DEATH(FileCloseSlot(-1, 0), invalid_call);
}

TEST_F(CatalogueDeathTest, InvalidReadModeEndsTheRun)
{
    char key[FILE_KEY_LEN + 1] = "";
    char row[16];
    EXPECT_DEATH(FileReadDisk(8, 1, 'X', 1, key, 0, row, sizeof row, 0, 0), "FileReadDisk : Invalid Mode");
    EXPECT_DEATH(HandleFileFindKey(8, 1, 'x', 1, key), "HandleFileFindKey : Invalid Mode");
}

// A small catalogue of its own for the first-use check.
struct SmallCatalogue {
    // Each entry stores the address of this member, so the object must outlive its entries, and a
    // copy's entries would still point into the original.
    const char *const key = "POFILESDD";
    std::vector<FileDef> defs;
    explicit SmallCatalogue(std::vector<int> numbers)
    {
        // Entries are stored in the order given and are otherwise complete, so a test can
        // introduce one fault at a time.
        for (int n : numbers) {
            FileDef d{};
            d.descriptor = "t.m";
            d.number = n;
            d.directory = &key;
            d.dir_from_key = 1;
            defs.push_back(d);
        }
    }
};

TEST(CatalogueCheck, EntriesStoredOutOfOrderAreSorted)
{
    SmallCatalogue c({3, 0, 4, 2, 1});
    FileDefSortAndCheck(c.defs.data(), (int)c.defs.size());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.defs[i].number, i);
}

TEST_F(CatalogueDeathTest, FaultyCatalogueEndsTheRun)
{
    // After sorting, position 2 holds number 3, which breaks the rule that number equals position.
    // The other two cases have dense numbers and fail on a null descriptor, and on a null
    // directory in an entry marked as keyed.
    SmallCatalogue gap({0, 1, 3});
    EXPECT_DEATH(FileDefSortAndCheck(gap.defs.data(), 3), "filedef array is wrongly set up");
    SmallCatalogue nameless({1, 0});
    nameless.defs[0].descriptor = nullptr;
    EXPECT_DEATH(FileDefSortAndCheck(nameless.defs.data(), 2), "filedef array is wrongly set up");
    SmallCatalogue keyless({0, 1});
    keyless.defs[1].directory = nullptr;
    EXPECT_DEATH(FileDefSortAndCheck(keyless.defs.data(), 2), "filedef array is wrongly set up");
}

} // namespace

namespace {

TEST(CatalogueHelpers, PopNotDefinedShowsTheCallerAndNumberAndClearsTheFlag)
{
    // The key is queued first so that the pop-up has an answer waiting.
    scr_script_push("F1");
    int flag = 1;
    FilePopNotDefined("PoLineRead", 1234, &flag);
    EXPECT_EQ(flag, 0);
    int at = scr_log_find("PoLineRead", 0);
    ASSERT_GE(at, 0);
    // Searching from the caller's position shows that the message and number were logged with or
    // after it, not by something earlier.
    EXPECT_GE(scr_log_find("File not defined", at), 0);
    EXPECT_GE(scr_log_find("1234", at), 0);
    scr_reset();
}

} // namespace

// Year-period ordering, wrapping arithmetic, weekdays, cheque languages and the
// layout of words over the lines of a printed field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "temp_dir.h"

namespace {

// The sum is brought into 0 to 99 from either side, however many hundreds it is out. 1 - 3 = -2
// gives 98, and exact negative multiples such as 5 - 205 = -200 must give 0 and not 100. The C++
// remainder alone would leave -2 as it is.
TEST(Periods, WrapAdd100)
{
    const int cases[][3] = {{99, 1, 0}, {0, -1, 99}, {5, -205, 0}, {10, 5, 15}, {50, -150, 0}, {1, -3, 98}};
    for (auto &c : cases) EXPECT_EQ(WrapAdd100(c[0], c[1]), c[2]) << c[0] << "+" << c[1];
}

TEST(Periods, CompareYearPeriodsByFourDigitYear)
{
    EXPECT_LT(CompareYearPeriods("9912", "0001"), 0);   // 1999 before 2000
    EXPECT_GT(CompareYearPeriods("0001", "9912"), 0);
    EXPECT_EQ(CompareYearPeriods("1707", "1707"), 0);
    EXPECT_LT(CompareYearPeriods("1706", "1707"), 0);
    // A blank second argument ranks after every value tried here, another blank included. Two
    // blanks therefore do not compare equal, and swapping the arguments does not simply turn the
    // sign round.
    for (const char *a : {"1707", "4912", "5001", "    "}) EXPECT_LT(CompareYearPeriods(a, "    "), 0) << a;
    EXPECT_LT(CompareYearPeriods("", "1707"), 0);
}

// The two-digit year is widened with its century, so keys sort correctly as text across 2000. A
// missing period becomes two blanks, which keeps the key at six characters.
TEST(Periods, YearPeriodKey)
{
    EXPECT_STREQ(YearPeriodKey("1907"), "201907");
    EXPECT_STREQ(YearPeriodKey("9912"), "199912");
    EXPECT_STREQ(YearPeriodKey("05"), "2005  ");
}

// The comparison goes by calendar date and not by text: 31/12/99 comes before 01/01/00 although
// its text sorts later. Weekdays count from Sunday as 0 to Saturday as 6.
TEST(Periods, DatesAndWeekdays)
{
    EXPECT_EQ(CompareDates("01/01/17", "02/01/17"), -1);
    EXPECT_EQ(CompareDates("31/12/99", "01/01/00"), -1);
    EXPECT_EQ(CompareDates("05/03/17", "05/03/17"), 0);
    EXPECT_EQ(CompareDates("06/03/17", "05/03/17"), 1);
    EXPECT_EQ(DayOfWeek("05/03/17"), 0);   // a Sunday
    EXPECT_EQ(DayOfWeek("11/03/17"), 6);
}

// Cheque languages of the master data path. The company is set up by the
// set-up program; the run takes its master path as the program does (a fresh
// process: the catalogue takes the master path at its first use).
const char *kLanguageSeed = "[cheqlan.m]\ncheque_language,language_text\nFR,francs\n";

// Returns an empty string on success, otherwise the program's output, with its error stream merged
// in so that the failure can be read in the test's report.
std::string set_up_company(const std::string &master, const std::string &company, const std::string &seed)
{
    const std::string admin = std::string(ORDFEED_BINARY_DIR) + "/tools/company/ordfeed-company";
    const std::string command = admin + " create '" + master + "' '" + company + "' --seed '" + seed + "' 2>&1";
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        // The output is read to its end before closing, so the program is not held up by a full
        // pipe. Its exit status, not its output, decides whether the set-up worked.
        if (pclose(p) == 0) return "";
    }
    return "set-up failed: " + out;
}

// Problems are collected and not reported one at a time, because this runs in a death test's child
// and its one message is what the parent shows.
std::string cheque_languages_found(const std::string &company)
{
    setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
    scr_script_push("");
    scr_log_clear();
    std::snprintf(Get_wdname(), 512, "%s", company.c_str());
    std::snprintf(Get_mdpath(), 512, "%s", rt_master_path_of(company.c_str()));
    std::string problem;
    if (FindChequeLanguage("FR", 0, 0) != 1) problem += " FR not found;";
    if (FindChequeLanguage("FR ", 0, 0) != 1) problem += " trailing blank counts;";
    if (FindChequeLanguage("DE", 0, 0) != 0) problem += " DE found;";
    if (FindChequeLanguage("  ", 0, -1) != 1) problem += " blank refused where allowed;";
    if (FindChequeLanguage("  ", 0, 0) != 0) problem += " blank accepted;";
    // The log must still be empty at this point: the lookups above pass 0 as their second argument
    // and stay silent even when they fail. The calls below pass -1, so this check has to come
    // before them.
    if (scr_log_count() != 0) problem += " pop-up without being asked;";
    // The caller's missing-row behaviour is honoured: a pop-up when asked.
    if (FindChequeLanguage("DE", -1, 0) != 0) problem += " DE found when asked with pop-up;";
    if (scr_log_find("DE  not found", 0) < 0) problem += " no missing-row pop-up;";
    if (FindChequeLanguage("  ", -1, 0) != 0) problem += " blank accepted with pop-up;";
    if (scr_log_find("no key given", 0) < 0) problem += " no blank-key pop-up;";
    FileCloseAllSlots();
    dbi_close(-1, 0);
    return problem;
}

// company_dir: relative to the temp directory; the master is the temp
// directory itself, or the company's own directory when they are the same.
void expect_cheque_languages_found(const char *company_dir, bool master_is_company)
{
    // In this style the child runs the test binary again from its start, giving the fresh process
    // that the catalogue needs. The lines before EXPECT_EXIT therefore run in the parent and in
    // the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-cheqlan"));
    const std::string company = dir.file(company_dir);
    const std::string master = master_is_company ? company : dir.path();
    const std::string seed = dir.write("languages.seed", kLanguageSeed);
    auto run = [&] {
        // A value inherited from the environment must not decide where the master is, so it is
        // cleared first and set again just for a company that is its own master.
        unsetenv("ORDFEED_MASTER");
        if (master_is_company) setenv("ORDFEED_MASTER", company.c_str(), 1);
        std::string problem = set_up_company(master, company, seed);
        if (problem.empty()) problem = cheque_languages_found(company);
        // EXPECT_EXIT matches the error stream and the exit code, so success must print something
        // too. On failure the text lists what went wrong, and the exit keeps the child from
        // running on into the rest of the test.
        std::fprintf(stderr, "%s\n", problem.empty() ? "checked" : problem.c_str());
        std::exit(problem.empty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "checked");
}

TEST(ChequeLanguages, FoundInTheMasterDataPathOfACompanyTheSetUpMade)
{
    // The master is the directory above the company, so the language must be found by way of the
    // master path that the company was set up with.
    expect_cheque_languages_found("co", false);
}

TEST(ChequeLanguages, FoundByCodeInTheMasterCompanysTable)
{
    expect_cheque_languages_found("master", true);
}

// The rules are linked in place and stay owned by the array. The head can change with an
// insertion, as when 1 goes before 5, so the returned one must be kept. The mark "b" tells the
// second 5 from the first.
TEST(TextLimits, InsertKeepsKeysAscendingAndEqualKeysInOrder)
{
    TextLimitRec rules[4];
    const int keys[] = {5, 1, 3, 5};
    TextLimitRec *head = nullptr;
    for (int i = 0; i < 4; ++i) {
        std::memset(&rules[i], 0, sizeof rules[i]);
        rules[i].key = keys[i];
        head = InsertTextLimitSorted(&rules[i], head);
    }
    std::string order;
    for (TextLimitRec *r = head; r; r = r->next) order += std::to_string(r->key) + (r == &rules[3] ? "b" : "") + " ";
    EXPECT_EQ(order, "1 3 5 5b ");
}

TEST(TextLimits, ParseFixedColumns)
{
    std::string row(sizeof(LanguageRow), ' ');
    // Each text replaces as many characters as it has, so the row keeps its length and later
    // columns do not shift.
    auto put = [&](int column, const std::string &text) { row.replace(column, text.size(), text); };
    put(0, "12");
    put(8, "Y");
    put(12, "Z");
    put(14, "40");
    put(22, " 7");   // a column that begins with a blank gives 0
    put(30, "3");
    put(38, "first text");
    put(89, "A");
    put(93, "123");
    put(117, "second text");
    put(101, "9");
    put(109, "5");
    // The record is deliberately not cleared: every field checked below, the null link included,
    // has to be set by ParseTextLimit itself.
    TextLimitRec r;
    ParseTextLimit(&r, reinterpret_cast<const LanguageRow *>(row.data()));
    EXPECT_EQ(r.key, 12);
    EXPECT_STREQ(r.multiplier, "Y");
    EXPECT_STREQ(r.quotient.op1, " ");
    EXPECT_STREQ(r.quotient.op2, "Z");
    EXPECT_EQ(r.quotient.operand1, 40);
    EXPECT_EQ(r.quotient.operand2, 0);
    EXPECT_EQ(r.quotient.offset, 3);
    EXPECT_EQ(std::string(r.quotient.text).substr(0, 10), "first text");
    // The text is the full 50-character column with its trailing blanks kept, which is why the
    // words are compared by their first characters.
    EXPECT_EQ(std::strlen(r.quotient.text), 50u);
    EXPECT_STREQ(r.remainder.op1, "A");
    EXPECT_EQ(r.remainder.operand1, 123);
    EXPECT_EQ(r.remainder.operand2, 9);
    EXPECT_EQ(r.remainder.offset, 5);
    EXPECT_EQ(std::string(r.remainder.text).substr(0, 11), "second text");
    EXPECT_EQ(r.next, nullptr);
}

TEST(TextLimits, WordsGoWhereTheyFit)
{
    char lines[3][TEXT_LINE_SIZE] = {"ONE", "", "old"};
    const int limits[3] = {12, 5, 10};
    int current = 0;
    FitTextInLimits(" HUNDRED", 2, limits, lines, &current);
    EXPECT_STREQ(lines[0], "ONE HUNDRED");
    EXPECT_EQ(current, 0);
    FitTextInLimits("THOUSANDS ", 2, limits, lines, &current);
    EXPECT_EQ(current, 2);
    EXPECT_STREQ(lines[2], "THOUSANDS ");
    EXPECT_STREQ(lines[1], "");
}

TEST(TextLimits, WordWithoutItsBlankFitsAndMovesOn)
{
    char lines[2][TEXT_LINE_SIZE] = {"AB", ""};
    const int limits[2] = {6, 10};
    int current = 0;
    FitTextInLimits("CDEF ", 1, limits, lines, &current);
    EXPECT_STREQ(lines[0], "ABCDEF");
    EXPECT_EQ(current, 1);
}

TEST(TextLimits, WordThatFitsNowhereStarsTheField)
{
    setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
    char lines[2][TEXT_LINE_SIZE] = {"AB", ""};
    const int limits[2] = {4, 4};
    int current = 0;
    // Eleven characters fit neither line. The whole field is then starred, the "AB" already placed
    // included, so a printed field cannot show part of a text. The 100 stars ignore the limits, so
    // each line buffer needs at least 101 bytes.
    FitTextInLimits("TOOLONGWORD", 1, limits, lines, &current);
    EXPECT_EQ(std::string(lines[0]), std::string(100, '*'));
    EXPECT_EQ(std::string(lines[1]), std::string(100, '*'));
}

} // namespace

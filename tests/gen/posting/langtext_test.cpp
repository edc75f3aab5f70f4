// Amounts in words from language files of a temporary master data path,
// with the line widths of a form the test writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "form_home.h"
#include "korel.h"
#include "cerecs.h"
#include "general.h"
#include "langtext.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "temp_company.h"

namespace {

// Builds small language files rule by rule and checks the words that amounts turn into, on forms
// with different line widths. A Rule becomes the bytes of one LanguageRow in language_row(),
// write_language() stores the rows, and words() runs an amount through them and hands back the
// first line. The loaded language is kept between calls, so a file rewritten under the same code
// is seen only after LangForget() or after another language was loaded. SetUp() therefore forgets
// the language and writes a fresh English "LOC" before each test.
struct Rule {
    const char *value;
    const char *text;
    // 'Y' puts the count in words before the text, as in THREE HUNDRED. With a blank the text
    // stands alone, as in FORTY.
    char multiplier = ' ';
    // When the test holds, the count stays unspoken: with "=1" on the row for 1000, 1000 reads
    // THOUSAND while 2000 still reads TWO THOUSAND.
    const char *quotient_test = "";    // operator then operand, e.g. "=1"
    // Decides whether the connector is spoken: ">0" gives HUNDRED AND FORTY but a bare HUNDRED
    // when nothing is left over.
    const char *remainder_test = "";
    const char *connector = "";
    // Taken off the value to give the divisor, so value 1000 with offset 1000 would divide by 0.
    int divisor_offset = 0;
    int remainder_offset = 0;
};

// Pads with blanks or cuts to the width, then writes a terminator one byte further on. Each text
// field therefore needs a spare byte behind it: the value fills bytes 0 to 6, its terminator is
// byte 7 and the multiplier follows at 8.
void put_text(char *row, int offset, int width, const char *text)
{
    std::snprintf(row + offset, size_t(width) + 1, "%-*.*s", width, width, text);
}

// Zero is left as null bytes. The limit of 8 allows seven digits and a terminator, so the number
// at offset 30 ends before the text at 38.
void put_number(char *row, int offset, int value)
{
    if (value != 0) std::snprintf(row + offset, 8, "%d", value);
}

// A test group "<op><operand>" into its operator and operand fields.
void put_test(char *row, int op_offset, int operand_offset, const char *test)
{
    if (!*test) return;
    row[op_offset] = test[0];
    // "=1" stores '=' and 1. ">0" stores '>' and leaves the operand null, as put_number() skips
    // zero.
    put_number(row, operand_offset, std::atoi(test + 1));
}

// The offsets repeat the layout of LanguageRow by hand, so a change to that struct has to be
// carried over here. Bytes that no field sets stay null.
std::vector<char> language_row(const Rule &r)
{
    std::vector<char> row(sizeof(LanguageRow), '\0');
    put_text(row.data(), 0, 7, r.value);
    row[8] = r.multiplier;
    put_test(row.data(), 10, 14, r.quotient_test);
    put_number(row.data(), 30, r.divisor_offset);
    put_text(row.data(), 38, 50, r.text);
    put_test(row.data(), 89, 93, r.remainder_test);
    put_number(row.data(), 109, r.remainder_offset);
    put_text(row.data(), 117, 50, r.connector);
    return row;
}

// A full stop stands for a blank that must survive in the file, where fields are padded with
// blanks. LangCleanText() turns "ONE." into "ONE " so that words join with one space.
const char *kOnes[] = {"ONE.",     "TWO.",      "THREE.",    "FOUR.",     "FIVE.",
                       "SIX.",     "SEVEN.",    "EIGHT.",    "NINE.",     "TEN.",
                       "ELEVEN.",  "TWELVE.",   "THIRTEEN.", "FOURTEEN.", "FIFTEEN.",
                       "SIXTEEN.", "SEVENTEEN.", "EIGHTEEN.", "NINETEEN."};
const char *kTens[] = {"TWENTY.", "THIRTY.", "FORTY.", "FIFTY.", "SIXTY.", "SEVENTY.", "EIGHTY.", "NINETY."};

std::vector<Rule> english(const char *thousand_test = "")
{
    // Rules hold plain pointers into these strings, so they must outlive the call. A later call
    // rebuilds them, so finish with one returned vector before calling english() again.
    static std::vector<std::string> values;
    values.clear();
    // All values are added before the first c_str() is taken, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (int i = 1; i <= 19; ++i) values.push_back(std::to_string(i));
    for (int i = 20; i <= 90; i += 10) values.push_back(std::to_string(i));
    std::vector<Rule> rules;
    for (int i = 0; i < 19; ++i) rules.push_back({values[size_t(i)].c_str(), kOnes[i]});
    // The first 19 values are 1 to 19, so index 19 is 20 and index 26 is 90.
    for (int i = 0; i < 8; ++i) rules.push_back({values[size_t(19 + i)].c_str(), kTens[i]});
    rules.push_back({"100", "HUNDRED.", 'Y', "", ">0", "AND."});
    rules.push_back({"1000", "THOUSAND.", 'Y', thousand_test});
    // The W rows hold fixed words and no numbers: W1 and W2 are the plural and single sub-unit, W3
    // the decimal mark, W4 and W5 the plural and single main unit. The leading stop of PENCE
    // becomes the blank after the digits.
    rules.push_back({"W1", ".PENCE"});
    rules.push_back({"W2", ".PENNY"});
    rules.push_back({"W3", "."});
    rules.push_back({"W4", "POUNDS."});
    rules.push_back({"W5", "POUND."});
    return rules;
}

class AmountWords : public ::testing::Test {
protected:
    static inline testco::TempCompany co;
    static inline testco::FormHome home;

    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(co.create("ordfeed-langtext"));
        std::snprintf(Get_mdpath(), 512, "%s", co.root().c_str());
        ASSERT_NO_FATAL_FAILURE(home.make());
        std::string form = "# cheque amount lines\n";
        // The last number of a field is its width: 100 for the first line and 30 for the other
        // nine.
        for (int i = 1; i <= 10; ++i)
            form += "field line" + std::to_string(i) + " " + std::to_string(i) + " 1 " + (i == 1 ? "100" : "30") + " S\n";
        home.form("sl/cheques/cheque.frm", form);
        home.form("sl/cheques/narrow.frm", "field line1 1 1 20 S\nfield line2 2 1 20 S\nfield line3 3 1 20 S\n");
        home.form("sl/cheques/nolines.frm", "field amount 1 1 20 S\n");
    }
    static void TearDownTestSuite()
    {
        scr_reset();
        dbi_close(-1, 0);
        co.remove();
        fakekeys::restore_all();
    }
    void SetUp() override
    {
        // The faked settings are shared by the suite, so one test's CHEQDPTEXT or CHEQLANG would
        // otherwise reach the next.
        fakekeys::reset_all();
        fakekeys::values()["CHEQLAYOUT"] = "NO";
        setenv("ORDFEED_HOME", home.path().c_str(), 1);
        ResetRunState();
        LangForget();
        scr_reset();
        scr_script_push("");
        setapp("sl", "cheques", 0);
        for (const char *f : {"cheque", "narrow", "nolines"}) ASSERT_EQ(openform(f), NOERROR) << f;
        write_language("LOC", english());
    }

    static void write_language(const char *code, const std::vector<Rule> &rules)
    {
        const std::string path = LangFilePath(code);
        // Dropped and created again, so no rule of an earlier version remains. This does not touch
        // a language that is already loaded.
        dbi_drop(path.c_str(), 0, 0);
        ASSERT_EQ(dbi_create_layout(path.c_str(), db_layout("ce_language")), NOERROR) << path;
        int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0);
        for (const Rule &r : rules) {
            std::vector<char> row = language_row(r);
            ASSERT_GE(dbi_write(h, row.data(), int(row.size()), 0), 0) << r.value << " " << r.text;
        }
        dbi_close(h, 0);
    }

    // The first line of the words, and the amount text as it comes back.
    std::string words(const char *amount, std::string *returned = nullptr, const char *form = "cheque",
                      const char *language = "", int *result = nullptr)
    {
        char text[32];
        // A writable copy, because the call trims the amount and may change its decimal mark in
        // place.
        std::snprintf(text, sizeof text, "%s", amount);
        int r = LangAmountInWords(lines, language, text, form, 1);
        if (result) *result = r;
        if (returned) *returned = text;
        return lines[0];
    }

    // A failed amount gives 100 asterisks whatever the form, even on "narrow" with its lines of
    // 20.
    static std::string stars() { return std::string(100, '*'); }

    char lines[LANG_LINES][TEXT_LINE_SIZE] = {};
};

// 1345 is 1 x 1000 and 345, then 3 x 100 and 45, which is over 0 and so brings AND, then 40 and 5.
// The main unit is plural for 1345 and the sub-unit single for 01.
TEST_F(AmountWords, PoundsAndPenceAsDigitsOrWords)
{
    EXPECT_EQ(words("1345.01"), "ONE THOUSAND THREE HUNDRED AND FORTY FIVE POUNDS 01 PENNY");
    fakekeys::values()["CHEQDPTEXT"] = "YES";
    EXPECT_EQ(words("1345.01"), "ONE THOUSAND THREE HUNDRED AND FORTY FIVE POUNDS ONE PENNY");
}

TEST_F(AmountWords, UnitsConnectorsAndPlurals)
{
    const struct {
        const char *amount;
        const char *first_line;
    } cases[] = {
        {"1.00", "ONE POUND 00 PENCE"},
        {"100.50", "ONE HUNDRED POUNDS 50 PENCE"},       // no remainder: no AND
        {"2019.02", "TWO THOUSAND NINETEEN POUNDS 02 PENCE"},
        {"999", "NINE HUNDRED AND NINETY NINE POUNDS PENCE"},   // no decimals: plural sub-unit
    };
    for (auto &c : cases) EXPECT_EQ(words(c.amount), c.first_line) << c.amount;
}

TEST_F(AmountWords, NegativeAmountReadsAsItsAbsoluteValueAndKeepsItsSign)
{
    std::string back;
    EXPECT_EQ(words("   -12.30 ", &back), "TWELVE POUNDS 30 PENCE");
    // The blanks around the amount are gone, but the sign that the words leave out is still there.
    EXPECT_EQ(back, "-12.30");
}

TEST_F(AmountWords, QuotientTestLeavesTheCountUnspoken)
{
    write_language("LOC", english("=1"));
    EXPECT_EQ(words("1000.00"), "THOUSAND POUNDS 00 PENCE");
    EXPECT_EQ(words("2000.00"), "TWO THOUSAND POUNDS 00 PENCE");
}

TEST_F(AmountWords, DecimalMarkOfTheLanguageReplacesTheAmountsOwn)
{
    std::vector<Rule> rules = english();
    for (Rule &r : rules)
        if (std::string(r.value) == "W3") r.text = ",";
    write_language("FRA", rules);
    std::string back;
    EXPECT_EQ(words("12.30", &back, "cheque", "FRA"), "TWELVE POUNDS 30 PENCE");
    EXPECT_EQ(back, "12,30");
}

TEST_F(AmountWords, WordsFlowOverTheLinesOfTheForm)
{
    words("1345.01", nullptr, "narrow");
    // Lines break between words at 20 characters. This one has 19 with its closing blank, so
    // HUNDRED moves down, while the third line fills its 20 exactly.
    EXPECT_STREQ(lines[0], "ONE THOUSAND THREE ");
    EXPECT_STREQ(lines[1], "HUNDRED AND FORTY ");
    EXPECT_STREQ(lines[2], "FIVE POUNDS 01 PENNY");
    int result = 0;
    words("1345.01", nullptr, "nolines", "", &result);
    EXPECT_EQ(result, 0);
    for (auto &line : lines) EXPECT_STREQ(line, "");
}

TEST_F(AmountWords, WordsThatDoNotFitTurnTheLinesToAsterisks)
{
    int result = 0;
    // The words up to the second SEVENTY already need more than the 60 characters of three lines.
    // Nothing is cut short: the whole amount fails.
    EXPECT_EQ(words("777777.77", nullptr, "narrow", "", &result), stars());
    EXPECT_EQ(result, -1);
}

TEST_F(AmountWords, MissingOrEmptyFileGivesAsteriskLines)
{
    int result = 0;
    EXPECT_EQ(words("1.00", nullptr, "cheque", "XX", &result), stars());
    EXPECT_EQ(result, -1);
    write_language("EMP", {});
    scr_log_clear();
    EXPECT_EQ(words("1.00", nullptr, "cheque", "EMP"), stars());
    EXPECT_GE(scr_log_find("empty_language_file", 0), 0);
    // Cleared between the two calls, so the -1 below shows that the second call logged nothing.
    scr_log_clear();
    words("1.00", nullptr, "cheque", "EMP");
    EXPECT_EQ(scr_log_find("empty_language_file", 0), -1);   // told once per language
}

// A language file is outside data: rules that would divide by zero,
// recurse without end or reach a number no row covers fail the amount
// visibly and name the cause in the run log.
TEST_F(AmountWords, FaultyFilesFailTheAmountWithACause)
{
    const struct {
        const char *name;
        Rule bad;
        const char *amount;
        const char *cause;
    } cases[] = {
        {"divisor zero", {"1000", "THOUSAND.", 'Y', "", "", "", 1000}, "1000.00", "divisor 0"},
        {"quotient not smaller", {"1000", "THOUSAND.", 'Y', "", "", "", 999}, "1000.00", "makes"},
        {"remainder not smaller", {"1000", "THOUSAND.", ' ', "", "", "", 0, 2000}, "1000.00", "makes"},
        {"no entry", {"1000", "THOUSAND.", 'Y'}, "0.00", "no entry for 0"},
    };
    for (auto &c : cases) {
        std::vector<Rule> rules = english();
        for (Rule &r : rules)
            if (std::string(r.value) == "1000") r = c.bad;
        write_language("BAD", rules);
        // Each pass reuses the code "BAD", so without this the rules of the first pass would still
        // be loaded.
        LangForget();
        int result = 0;
        EXPECT_EQ(words(c.amount, nullptr, "cheque", "BAD", &result), stars()) << c.name;
        EXPECT_EQ(result, -1) << c.name;
        std::ifstream log(rt_runlog_path());
        std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(all.rfind(c.cause), std::string::npos) << c.name << ": " << all.substr(all.size() > 400 ? all.size() - 400 : 0);
    }
}

// The widths of the form's lines; a form without line fields keeps the
// widths given before.
TEST_F(AmountWords, LineWidthsFromTheForm)
{
    const struct {
        const char *form;
        int found, last, first_width, third_width;
    } cases[] = {{"cheque", 1, 9, 100, 30}, {"narrow", 1, 2, 20, 20}, {"nolines", 0, -1, 7, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.form);
        // The 7s and the 99 are values no form here gives, so whatever was not written shows up.
        // The last line is an index: 9 for ten lines, 2 for three and -1 for none.
        int widths[LANG_LINES] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
        int last = 99;
        EXPECT_EQ(LangLineLimits(widths, &last, c.form, 1), c.found);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(widths[0], c.first_width);
        EXPECT_EQ(widths[2], c.third_width);
        // "narrow" has no tenth line, so its width stays 7 although the form was found.
        EXPECT_EQ(widths[9], c.found && c.last == 9 ? 30 : 7);
    }
}

// A language loaded once writes any amount into lines of the caller's
// widths; another language loaded takes its place; none loaded stars.
TEST_F(AmountWords, LoadedLanguageWritesIntoTheGivenLines)
{
    char amount[32] = "21.50";
    EXPECT_EQ(LangAmountToLines(lines, amount, nullptr, -1, 1), -1) << "no language loaded";
    EXPECT_EQ(std::string(lines[0]), stars());
    LangLoadFile("LOC");
    // "TWENTY ONE " takes 11 of the 12 characters, which sends POUNDS to the second line.
    const int widths[LANG_LINES] = {12, 40, 40, 40, 40, 40, 40, 40, 40, 40};
    std::memset(lines, 0, sizeof lines);
    EXPECT_EQ(LangAmountToLines(lines, amount, widths, 1, 1), 1);
    EXPECT_EQ(std::string(lines[0]) + "|" + lines[1], "TWENTY ONE |POUNDS 50 PENCE");
    std::vector<Rule> french = english();
    french[0].text = "UN.";
    write_language("FRA", french);
    LangLoadFile("FRA");
    // Set again before each call, since the call may rewrite the amount it is given.
    std::snprintf(amount, sizeof amount, "21.50");
    std::memset(lines, 0, sizeof lines);
    EXPECT_EQ(LangAmountToLines(lines, amount, widths, 1, 1), 1);
    EXPECT_EQ(std::string(lines[0]) + "|" + lines[1], "TWENTY UN |POUNDS 50 PENCE");
    std::snprintf(amount, sizeof amount, "21.50");
    // The index 0 leaves a single line of 12 for words that need two.
    EXPECT_EQ(LangAmountToLines(lines, amount, widths, 0, 1), -1) << "words that do not fit the one line";
    EXPECT_EQ(std::string(lines[0]), stars());
}

TEST_F(AmountWords, ALanguageIsReadOnceUntilAnotherIsAsked)
{
    EXPECT_EQ(words("1.00"), "ONE POUND 00 PENCE");
    std::vector<Rule> changed = english();
    changed[0].text = "UN.";
    write_language("LOC", changed);
    // LOC on file already says UN here, but the same code is asked again, so the file is not read.
    // Asking for FRA below does read a file.
    EXPECT_EQ(words("1.00"), "ONE POUND 00 PENCE");   // still the loaded words
    write_language("FRA", changed);
    EXPECT_EQ(words("1.00", nullptr, "cheque", "FRA"), "UN POUND 00 PENCE");
}

// A cheque takes the language of its currency's row; a currency that is not
// on file takes the local language.
TEST_F(AmountWords, ChequeTakesTheLanguageOfItsCurrency)
{
    std::vector<Rule> french = english();
    french[0].text = "UN.";
    write_language("FRA", french);
    const std::string dir = co.company() + "/ce/";
    int h = dbi_open((dir + "cencur.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    CencurRow euro;
    std::memset(&euro, 0, sizeof euro);
    // Three characters without a terminator, which the cleared row around them makes harmless to
    // leave out.
    std::memcpy(euro.second_currency, "EUR", 3);
    std::memcpy(euro.cheque_language, "FRA", 3);
    ASSERT_GE(dbi_write(h, &euro, sizeof euro, 0), 0);
    dbi_close(h, 0);
    fakekeys::values()["CHEQLANG"] = "YES";
    const struct {
        const char *currency;
        const char *first_line;
    } cases[] = {{"EUR", "UN POUND 00 PENCE"}, {"USD", "ONE POUND 00 PENCE"}};
    for (auto &c : cases) {
        char amount[] = "1.00";
        ChequeAmountWords(lines, c.currency, dir.c_str(), amount, "cheque");
        EXPECT_STREQ(lines[0], c.first_line) << c.currency;
    }
}

TEST(LanguageText, CleanTextAndLimitTests)
{
    char out[LANG_WORD_SIZE];
    // Blanks at the end are cut while a stop at the end leaves one, so the trimming has to come
    // before the stops are turned into blanks.
    const char *cases[][2] = {{"ONE.", "ONE "}, {".AND.", " AND "}, {"POUNDS   ", "POUNDS"}, {"", ""}};
    for (auto &c : cases) {
        LangCleanText(out, c[0]);
        EXPECT_STREQ(out, c[1]) << c[0];
    }
    // 49 + 2 = 51 bytes. A cut at 50 would leave half a character, so the whole é is dropped.
    LangCleanText(out, (std::string(49, 'x') + "\xC3\xA9").c_str());   // an é across the 50th byte
    EXPECT_EQ(std::string(out), std::string(49, 'x'));
    // The limit comes first and the value second: 4 < 5 holds and 5 < 5 does not. Either case of x
    // means unequal, and an unknown operator never holds.
    EXPECT_TRUE(LangLimitTest("<", 5, 4));
    EXPECT_FALSE(LangLimitTest("<", 5, 5));
    EXPECT_TRUE(LangLimitTest("x", 5, 4));
    EXPECT_FALSE(LangLimitTest("X", 5, 5));
    EXPECT_FALSE(LangLimitTest("?", 5, 5));
}

} // namespace

// Column values by dictionary type, and columns and keys of descriptions
// built in memory.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbfuncs.h"
#include "defs.h"
#include "korel.h"

namespace {

// Builds a column description from zeroed memory, so a field not set here is zero. An overlong
// name is cut by snprintf rather than running past the field.
ColumnDescription column(int type, int width, const char *name = "c", int offset = 0, int terminated = 0)
{
    ColumnDescription c{};
    c.type = type;
    c.width = width;
    c.offset = offset;
    c.terminated = terminated;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    return c;
}

// Looks up a message so that expectations follow the installed wording instead of repeating it. A
// text starting with "%%" counts as a missing message; the check is not fatal, so the text is
// still returned and the test goes on.
std::string msg(const char *id)
{
    std::string text = fmsg(id, 0);
    EXPECT_NE(text.rfind("%%", 0), 0u) << "message " << id << " is missing";
    return text;
}

// Runs DbValToString on a buffer filled with '#', whose last byte is NUL. Output that lacks its
// own terminator then shows up as trailing '#' characters instead of being read past the end. A
// zero return becomes "<unhandled>", which cannot be mistaken for an empty result.
std::string to_string(const void *value, int type, int width, const char *decimals = "", int size = 120)
{
    char out[256];
    std::memset(out, '#', sizeof out);
    out[sizeof out - 1] = '\0';
    int handled = DbValToString(out, value, type, width, decimals, size);
    return handled ? std::string(out) : std::string("<unhandled>");
}

// Session pop-ups are recorded; a headless session answers them at once.
bool popped(const char *id)
{
    std::string text = std::string("POPUP ") + id;
    return scr_log_find(text.c_str(), 0) >= 0;
}

// Starts each test with a cleared log, so that a search for a pop-up finds only what the test
// itself caused, and resets the screen state afterwards.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scr_script_push("");
        scr_log_clear();
    }
    void TearDown() override { scr_reset(); }
};

// Type 11 counts seconds and type 58 minutes: 3725 is 1 * 3600 + 2 * 60 + 5, and 125 is 2 * 60 +
// 5.
TEST(DbValToString, DurationsUseTheUnitWords)
{
    int secs = 3725;
    EXPECT_EQ(to_string(&secs, 11, 4),
              "1 " + msg("hours_word") + " 2 " + msg("minutes_word") + " 5 " + msg("seconds_word"));
    int mins = 125;
    EXPECT_EQ(to_string(&mins, 58, 4), "2 " + msg("hours_word") + " 5 " + msg("minutes_word"));
}

TEST(DbValToString, NumbersDatesAndTimes)
{
    double d = 2.5;
    // For type 9, 37815 is seconds since midnight: 10 * 3600 + 30 * 60 + 15. For type 59, 630 is
    // minutes: 10 * 60 + 30, shown with zero seconds.
    int neg = -42, day = rt_dmy_to_day(15, 3, 2024), blank_day = 0, time = 37815, time_min = 630;
    short small = 7;
    char day_digits[] = "00045366";   // 15/03/2024 as a day number text
    // The digits are written from the computed day, so the initialiser above matters only for the
    // size of the array: eight digits and a NUL.
    std::snprintf(day_digits, sizeof day_digits, "%08d", day);
    // An empty or blank decimals text leaves the number in its shortest form; "2" fixes it at two
    // places.
    EXPECT_EQ(to_string(&d, 5, 8, ""), "2.5");
    EXPECT_EQ(to_string(&d, 5, 8, "  "), "2.5");
    EXPECT_EQ(to_string(&d, 5, 8, "2"), "2.50");
    EXPECT_EQ(to_string(&neg, 3, 4), "-42");
    EXPECT_EQ(to_string(&neg, 52, 4), "-42");
    EXPECT_EQ(to_string(&small, 51, 2), "7");
    EXPECT_EQ(to_string(&day, 7, 4), "15/03/24");
    // Day 0 stands for no date and gives an empty text, which still counts as handled.
    EXPECT_EQ(to_string(&blank_day, 7, 4), "");
    EXPECT_EQ(to_string(day_digits, 8, 8), "15/03/24");
    EXPECT_EQ(to_string(&time, 9, 4), "10:30:15");
    EXPECT_EQ(to_string(&time_min, 59, 4), "10:30:00");
    EXPECT_EQ(to_string("Y", 2, 1), "Y");
}

TEST(DbValToString, TextsAreCutToColumnAndOutput)
{
    const char text[] = "ABCDEFGHIJ";   // no NUL within a width-5 column
    // The width limits how much of the source is read: five characters here, although no NUL
    // follows them. Width 0 sets no such limit and the text runs to its NUL.
    EXPECT_EQ(to_string(text, 1, 5), "ABCDE");
    EXPECT_EQ(to_string(text, 1, 0), "ABCDEFGHIJ");
    EXPECT_EQ(to_string(text, 53, 8), "ABCDEFGH");
    // The output size includes the terminator, so a size of 5 leaves room for four characters.
    EXPECT_EQ(to_string(text, 1, 10, "", 5), "ABCD");
}

// Type 6 returns 0 and leaves the buffer as it was, so a caller must look at the result before
// using the text.
TEST(DbValToString, UnhandledTypesWriteNothing)
{
    double money = 12.5;
    char out[16] = "untouched";
    EXPECT_EQ(DbValToString(out, &money, 6, 8, "", sizeof out), 0);
    EXPECT_STREQ(out, "untouched");
}

// The result tells three cases apart: 1 when the value was replaced by its unit message, -1 for a
// blank unit or a plainly converted value, and 0 when the value is not known. In the last case the
// final argument decides between an empty text and the "unknown_value" message.
TEST_F(HeadlessTest, ExternalTextsOfUnitsAndUnknownValues)
{
    char out[40];
    EXPECT_EQ(DbValToExternal(out, "   ", 1, 1, 3, "", sizeof out, 1), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(DbValToExternal(out, "003", 1, 1, 3, "", sizeof out, 1), 1);
    EXPECT_EQ(std::string(out), msg("period_unit_003"));
    EXPECT_EQ(DbValToExternal(out, "009", 1, 1, 3, "", sizeof out, 0), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(DbValToExternal(out, "009", 1, 1, 3, "", sizeof out, 1), 0);
    EXPECT_EQ(std::string(out), msg("unknown_value"));
    double money = 3.0;
    EXPECT_EQ(DbValToExternal(out, &money, 6, 0, 8, "", sizeof out, 1), 0);
    EXPECT_EQ(std::string(out), msg("unknown_value"));
    EXPECT_EQ(DbValToExternal(out, "Y", 2, 0, 1, "", sizeof out, 0), -1);
    // Only the first letter is compared, as the expected text depends on the installed messages.
    EXPECT_EQ(out[0], msg("yes")[0]);
    int n = 1234567;
    EXPECT_EQ(DbValToExternal(out, &n, 52, 0, 4, "", sizeof out, 0), -1);
    EXPECT_STREQ(out, "1234567");
}

TEST(FormatDbValue, ByColumnType)
{
    char out[DBFMT_SIZE];
    double d = 1.23456;
    ColumnDescription dbl = column(5, 8);
    // Three decimals round 1.23456 up to 1.235.
    ASSERT_EQ(FormatDbValue(&dbl, out, &d, 3), -1);
    EXPECT_STREQ(out, "1.235");
    ColumnDescription date_text = column(53, 10);
    // A ten-character date loses its century: 2024 becomes 24.
    ASSERT_EQ(FormatDbValue(&date_text, out, "05/06/2024", 0), -1);
    EXPECT_STREQ(out, "05/06/24");
    std::string wide(300, 'x');
    ColumnDescription text = column(1, 300);
    ASSERT_EQ(FormatDbValue(&text, out, wide.c_str(), 0), -1);
    // A 300-character text is cut to 200, so a long column cannot fill the output without limit.
    EXPECT_EQ(std::strlen(out), 200u);
    int secs = 60;
    ColumnDescription duration = column(11, 4);
    // Durations are not formatted here and give 0, although DbValToString handles the same type.
    EXPECT_EQ(FormatDbValue(&duration, out, &secs, 0), 0);
}

// With the last argument 0, "Abc" and "aBC" are equal; with 1 they differ.
TEST(CompareDbValues, TextsFollowTheCaseFlag)
{
    ColumnDescription text = column(1, 6);
    EXPECT_EQ(CompareDbValues(&text, "Abc   ", "aBC   ", 0, 0), 0);
    EXPECT_NE(CompareDbValues(&text, "Abc   ", "aBC   ", 0, 1), 0);
    EXPECT_LT(CompareDbValues(&text, "abc   ", "abd   ", 0, 1), 0);
    ColumnDescription terminated = column(1, 6, "t", 0, 1);
    // The first value ends at its NUL after three characters and the second is padded with blanks
    // to the width of 6; they still compare equal.
    EXPECT_EQ(CompareDbValues(&terminated, "abc", "abc   ", 0, 1), 0);
}

TEST(CompareDbValues, DoublesAtTheGivenDecimals)
{
    ColumnDescription dbl = column(5, 8);
    // At two decimals both values round to 1.00 and compare equal. Decimals of -1 switch the
    // rounding off, and the difference of 0.003 decides.
    double a = 1.004, b = 1.001;
    EXPECT_EQ(CompareDbValues(&dbl, &a, &b, 2, 0), 0);
    EXPECT_EQ(CompareDbValues(&dbl, &a, &b, -1, 0), 1);
    EXPECT_EQ(CompareDbValues(&dbl, &b, &a, -1, 0), -1);
}

TEST(CompareDbValues, IntegersAndDates)
{
    ColumnDescription integer = column(52, 4);
    int big = 2147483647, small = -2;
    // Subtracting would give 2147483647 + 2, which does not fit an int, so the result has to come
    // from comparing the values.
    EXPECT_GT(CompareDbValues(&integer, &big, &small, 0, 0), 0);   // no overflow to a negative
    EXPECT_EQ(CompareDbValues(&integer, &small, &small, 0, 0), 0);
    ColumnDescription date_text = column(53, 8);
    // As text "01/01/00" would sort before "31/12/99". Compared as dates, year 00 falls after year
    // 99.
    EXPECT_GT(CompareDbValues(&date_text, "01/01/00", "31/12/99", 0, 0), 0);
}

// Money, number texts, durations and the like are not compared by value: two
// different values compare equal. A sort still orders them by value.
TEST(CompareDbValues, OtherTypesCompareEqualAndSortByValue)
{
    const double m1 = 1, m2 = 2, m3 = 10.5, m4 = 10.25;
    const int s1 = 100, s2 = 200;
    const short h1 = -3, h2 = 4;
    // Each row holds two values of one type in ascending order, reached through untyped pointers;
    // the type and width tell the functions how to read them.
    struct Case {
        int type, width;
        const void *smaller, *larger;
    } cases[] = {
        {6, 8, &m1, &m2},  {12, 8, &m4, &m3},         {60, 8, &m1, &m3},
        {4, 4, "   9", "  10"}, {11, 4, &s1, &s2},    {58, 4, &s1, &s2},
        {59, 4, &s1, &s2}, {51, 2, &h1, &h2},         {2, 1, "N", "Y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ColumnDescription col = column(c.type, c.width);
        // Both directions are checked: the plain comparison must give 0 either way, while the sort
        // comparison must change sign when its arguments are swapped.
        EXPECT_EQ(CompareDbValues(&col, c.smaller, c.larger, 2, 0), 0);
        EXPECT_EQ(CompareDbValues(&col, c.larger, c.smaller, 2, 0), 0);
        EXPECT_LT(DbSortCompare(&col, c.smaller, c.larger, 2, 0), 0);
        EXPECT_GT(DbSortCompare(&col, c.larger, c.smaller, 2, 0), 0);
        EXPECT_EQ(DbSortCompare(&col, c.smaller, c.smaller, 2, 0), 0);
    }
}

// A std::set drops an element whose comparison with a stored one is zero, so its size shows which
// values DbSortCompare treats as the same.
TEST(DbSortCompare, KeepsEveryDistinctValueInASortedSet)
{
    ColumnDescription dbl = column(5, 8);
    auto less = [&](double x, double y) { return DbSortCompare(&dbl, &x, &y, 2, 0) < 0; };
    std::set<double, decltype(less)> sorted(less);
    // At two decimals 1.004 and 1.001 are equal to CompareDbValues, but the sort keeps both. Only
    // the repeated 2.0 is dropped, which leaves four of the five values.
    for (double v : {1.004, 1.001, 2.0, 2.0, 0.5}) sorted.insert(v);
    EXPECT_EQ(sorted.size(), 4u);
    EXPECT_EQ(*sorted.begin(), 0.5);

    ColumnDescription text = column(1, 3);
    auto less_text = [&](const std::string &x, const std::string &y) {
        return DbSortCompare(&text, x.c_str(), y.c_str(), 0, 0) < 0;
    };
    std::set<std::string, decltype(less_text)> names(less_text);
    // The case flag is 0, yet "abc" and "ABC" stay separate entries: a tie is settled by the exact
    // text.
    for (const char *v : {"abc", "ABC", "abd"}) names.insert(v);
    EXPECT_EQ(names.size(), 3u);
}

TEST_F(HeadlessTest, ValidateDbEntryByType)
{
    // A null popup on a refused entry means that no particular pop-up is checked for it; on an
    // accepted entry the log must hold none at all.
    struct Case {
        int type, width;
        const char *text;
        int accepted;
        const char *popup;
    } cases[] = {
        {1, 10, "ABCDEFGHIJ   ", -1, nullptr},
        {1, 10, "ABCDEFGHIJK", 0, "too_many_characters"},
        {52, 4, " 12", -1, nullptr},
        {3, 4, "1.5", 0, "too_many_dec"},
        {5, 8, "12.75", -1, nullptr},
        {5, 8, "abc", 0, nullptr},
        {53, 8, "29/02/24", -1, nullptr},
        {7, 4, "31/02/24", 0, "invalid_date"},
        {6, 8, "1", 0, "cannot_valid_dbtype"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ColumnDescription col = column(c.type, c.width);
        // The verdict must not depend on the last argument. The log is cleared after this call, so
        // the pop-ups looked for below come from the second call alone.
        EXPECT_EQ(ValidateDbEntry(&col, c.text, 0), c.accepted);
        scr_log_clear();
        EXPECT_EQ(ValidateDbEntry(&col, c.text, 1), c.accepted);
        if (c.popup) {
            EXPECT_TRUE(popped(c.popup));
        }
        if (c.accepted) {
            EXPECT_EQ(scr_log_find("POP", 0), -1);
        }
    }
}

// Mode 'E' turns a stored value into the text shown to the user and 'I' turns typed text into the
// stored form. The result is -1 on success and 0 on refusal.
TEST_F(HeadlessTest, ConvertDbValueBothWays)
{
    char out[64];
    std::string yes = msg("yes"), no = msg("no");
    ASSERT_EQ(ConvertDbValue(out, "Y", 2, 'E', sizeof out), -1);
    EXPECT_EQ(std::string(out), yes.substr(0, 1));
    ASSERT_EQ(ConvertDbValue(out, "N", 2, 'E', sizeof out), -1);
    EXPECT_EQ(std::string(out), no.substr(0, 1));
    ASSERT_EQ(ConvertDbValue(out, yes.substr(0, 1).c_str(), 2, 'I', sizeof out), -1);
    EXPECT_STREQ(out, "Y");
    // The typed letter is lower case to show that case is ignored on input. The cast to unsigned
    // char is needed because tolower is undefined for negative values other than EOF.
    std::string typed_no(1, (char)std::tolower((unsigned char)no[0]));
    ASSERT_EQ(ConvertDbValue(out, typed_no.c_str(), 2, 'I', sizeof out), -1);
    EXPECT_STREQ(out, "N");
    // A letter that is neither yes nor no passes through unchanged and still counts as converted,
    // so this step does not validate the answer.
    ASSERT_EQ(ConvertDbValue(out, "?", 2, 'I', sizeof out), -1);
    EXPECT_STREQ(out, "?");

    // Single-digit days and months gain a leading zero on the way in, and a four-digit year is cut
    // to two digits on the way out.
    ASSERT_EQ(ConvertDbValue(out, "1/2/24", 53, 'I', sizeof out), -1);
    EXPECT_STREQ(out, "01/02/24");
    ASSERT_EQ(ConvertDbValue(out, "01/02/2024", 53, 'E', sizeof out), -1);
    EXPECT_STREQ(out, "01/02/24");
    EXPECT_EQ(ConvertDbValue(out, "32/01/24", 7, 'I', sizeof out), 0);
    EXPECT_TRUE(popped("invalid_date"));

    ASSERT_EQ(ConvertDbValue(out, "   12.5", 5, 'E', sizeof out), -1);
    EXPECT_STREQ(out, "12.5");
    EXPECT_EQ(ConvertDbValue(out, "12x", 5, 'I', sizeof out), 0);
    // A bad number is reported as a "POPLIST" entry, which popped() would not find, so the log is
    // searched directly.
    EXPECT_GE(scr_log_find("POPLIST", 0), 0);

    // The size of 5 includes the NUL, so only "some" fits.
    ASSERT_EQ(ConvertDbValue(out, "some text", 1, 'E', 5), -1);
    EXPECT_STREQ(out, "some");
    EXPECT_EQ(ConvertDbValue(out, "1", 6, 'E', sizeof out), 0);
    EXPECT_TRUE(popped("cannot_valid_dbtype"));
}

TEST(ColumnValuesDiffer, TrailingBlanksOfTextsDoNotCount)
{
    ColumnDescription text = column(1, 6);
    // Both arrays fill the column exactly and a has no terminator, so the comparison must stop at
    // the width. Padding with blanks and padding with NULs count as the same text.
    char a[6] = {'A', 'B', ' ', ' ', ' ', ' '};
    char b[6] = {'A', 'B', 0, 0, 0, 0};
    EXPECT_EQ(ColumnValuesDiffer(&text, a, b), 0);
    EXPECT_EQ(ColumnValuesDiffer(&text, "ABC   ", "ABD   "), 1);
    ColumnDescription integer = column(52, 4);
    int x = 1, y = 2;
    int d = ColumnValuesDiffer(&integer, &x, &y);
    // For an integer the result matches memcmp over the four bytes, so it tells only whether the
    // values differ. On a little-endian machine 256 would rank below 1.
    EXPECT_EQ(d, std::memcmp(&x, &y, 4));
    EXPECT_NE(d, 0);
}

// A row: text "name" (6 at 0), integer "qty" (4 at 8).
struct TwoColumnTable {
    ColumnDescription cols[2];
    TableDescription desc{};
    // Bytes 6 and 7 belong to no column, which puts qty on a four-byte boundary. desc points into
    // this object's own cols, so a copied table would still refer to the columns of the original.
    TwoColumnTable()
    {
        cols[0] = column(1, 6, "name", 0);
        cols[1] = column(52, 4, "qty", 8);
        desc.cols = cols;
        desc.ncols = 2;
        desc.reclen = 12;
    }
};

TEST(DbCompareRows, WholeRowsAndSingleColumns)
{
    TwoColumnTable t;
    char a[12] = {}, b[12] = {};
    std::memcpy(a, "AB    ", 6);
    std::memcpy(b, "AB", 2);
    // Index -1 compares every column; an index from 0 up compares that column alone.
    EXPECT_EQ(DbCompareRows(&t.desc, -1, a, a), 0);
    EXPECT_EQ(DbCompareRows(&t.desc, -1, a, b), 0);   // bytes differ, values do not
    int qty = 5;
    // Only qty changes, from 0 to 5, so the whole row and column 1 now differ while column 0 still
    // matches.
    std::memcpy(b + 8, &qty, 4);
    EXPECT_NE(DbCompareRows(&t.desc, -1, a, b), 0);
    EXPECT_EQ(DbCompareRows(&t.desc, 0, a, b), 0);
    EXPECT_NE(DbCompareRows(&t.desc, 1, a, b), 0);
}

TEST(DictionaryTypes, ClassWidthAndFill)
{
    // A text shows at most 78 characters; below that its own width counts.
    EXPECT_EQ(DictDisplayWidth(1, 120), 78);
    EXPECT_EQ(DictDisplayWidth(1, 30), 30);
    EXPECT_EQ(DictDisplayWidth(5, 8), 15);
    EXPECT_EQ(DictDisplayWidth(50, 1), 1);
    // Dates show as dd/mm/yy, eight characters, even when the column stores ten.
    EXPECT_EQ(DictDisplayWidth(53, 10), 8);
    EXPECT_EQ(DictFillChar(52, '*'), '0');
    // Type 6 keeps the fill character the caller passed, whereas integers and texts replace it
    // with their own.
    EXPECT_EQ(DictFillChar(6, '*'), '*');
    EXPECT_EQ(DictFillChar(1, '*'), ' ');
    EXPECT_EQ(DictTypeClass(6), 'M');
    EXPECT_EQ(DictTypeClass(57), 'D');
    EXPECT_EQ(DictTypeClass(2), 'Y');
    EXPECT_EQ(DictTypeClass(60), 'N');
    // A type number the function does not know falls into the text class.
    EXPECT_EQ(DictTypeClass(99), 'S');
}

TEST(DaySlashDate, BlankAndValidDays)
{
    // Eight characters of dd/mm/yy and the NUL. Zero and negative days both give an empty text.
    char out[9];
    EXPECT_STREQ(DaySlashDate(out, 0), "");
    EXPECT_STREQ(DaySlashDate(out, -1), "");
    EXPECT_STREQ(DaySlashDate(out, rt_dmy_to_day(9, 11, 2031)), "09/11/31");
}

TEST(TypeChecks, TableTypesAndColumnUsage)
{
    for (int type : {0, 4, 1}) EXPECT_EQ(TableTypeAllowed(type, "SAU"), 1) << type;
    for (int type : {2, 3, 5, -1}) EXPECT_EQ(TableTypeAllowed(type, "SAU"), 0) << type;
    // An empty list sets no restriction and returns -1, which is also true in a condition; type 2,
    // refused by "SAU" above, passes here.
    EXPECT_EQ(TableTypeAllowed(2, ""), -1);
    EXPECT_EQ(ColumnTypeFits(8, 'A'), 0);
    EXPECT_EQ(ColumnTypeFits(8, 'E'), 1);
    EXPECT_EQ(ColumnTypeFits(6, 'E'), 0);
    EXPECT_EQ(ColumnTypeFits(53, 'A'), 1);
    // A blank usage accepts type 6, which usage 'E' refuses, and returns -1 rather than 1.
    EXPECT_EQ(ColumnTypeFits(6, ' '), -1);
}

// Table and column must match together: "price_unit" counts for rb_equipment but not for
// rb_charge. Trailing blanks of the column name are ignored.
TEST(IsRbUnitColumn, OnlyTheListedPairs)
{
    EXPECT_EQ(IsRbUnitColumn("rb_charge", "price_unit"), 0);
    EXPECT_EQ(IsRbUnitColumn("rb_equipment", "price_unit"), 1);
    EXPECT_EQ(IsRbUnitColumn("rb_model", "warranty_term_unit   "), 1);
    EXPECT_EQ(IsRbUnitColumn("rb_meter_card", "charge_period_unit"), 1);
    EXPECT_EQ(IsRbUnitColumn("xb_charge", "charge_lag_unit"), 0);
    EXPECT_EQ(IsRbUnitColumn("rb_charge", "charge_lag"), 0);
}

// A description with numbered columns and keys, built in memory.
struct KeyedTable {
    std::vector<ColumnDescription> cols;
    std::vector<KeyDescription> keys;
    TableDescription desc{};
    // Lays out eight text columns of four bytes each, at offsets 0 to 28, for a record of 32
    // bytes. Key 1 is "code"; key 2 is "qty01" followed by "amt1". Neither is flagged primary or
    // allows duplicates, so each test sets what it needs.
    explicit KeyedTable(int kind)
    {
        int offset = 0;
        for (const char *name : {"code", "amt1", "amt2", "qty01", "qty09", "qty10", "a_much_longer_name", "other_long_name_x"}) {
            cols.push_back(column(1, 4, name, offset));
            offset += 4;
        }
        keys.resize(2);
        keys[0] = key_of({0}, 1, 0, 0);
        keys[1] = key_of({3, 1}, 2, 0, 0);
        desc.kind = kind;
        desc.reclen = offset;
        std::snprintf(desc.name, sizeof desc.name, "keyed");
        refresh();
    }
    // Parts are copied from cols in the order given, not by offset, and keylen adds up their
    // widths. Since they are copies, a later change to a column does not reach a key already
    // built.
    KeyDescription key_of(std::vector<int> parts, int number, int primary, int dups)
    {
        KeyDescription k{};
        k.number = number;
        k.primary = primary;
        k.dups = dups;
        for (int p : parts) {
            k.parts[k.nparts++] = cols[p];
            k.keylen += cols[p].width;
        }
        return k;
    }
    // desc borrows the storage of both vectors, so this must run again after either one is
    // resized. Changing an element in place needs no refresh.
    void refresh()
    {
        desc.cols = cols.data();
        desc.ncols = (int)cols.size();
        desc.keys = keys.data();
        desc.nkeys = (int)keys.size();
    }
};

TEST(Columns, FindAndCheckTypes)
{
    KeyedTable t(1);
    // Visible through desc at once, because desc.cols points at this same vector.
    t.cols[1].type = 8;
    ColumnDescription *c = nullptr;
    int index = -1;
    EXPECT_EQ(FindColumn(&t.desc, "qty09   ", &c, &index), 1);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(c, &t.desc.cols[4]);
    EXPECT_EQ(FindColumn(&t.desc, "nonesuch", &c, &index), 0);
    EXPECT_EQ(CheckColumnType(&t.desc, "amt1", 'A', 0, &c, &index), 0);
    EXPECT_EQ(CheckColumnType(&t.desc, "amt1", 'E', 0, &c, &index), 1);
    // A column found without regard to its type gives -1, not 1.
    EXPECT_EQ(FindColumnAnyType(&t.desc, "amt1", 0, &c), -1);
    EXPECT_EQ(FindColumnAnyType(&t.desc, "nonesuch", 0, &c), 0);
    EXPECT_EQ(ColumnOrAbort(&t.desc, "code"), &t.desc.cols[0]);
}

// The suffix buffer carries the position from call to call. FirstNumberedColumn sets it to "1" or
// "01", whichever the table uses, or to an empty text if there is no such column;
// NextNumberedColumn then counts up and reports whether that column exists.
TEST(Columns, NumberedColumnSuffixes)
{
    KeyedTable t(1);
    char suffix[4];
    FirstNumberedColumn(suffix, &t.desc, "amt  ");
    EXPECT_STREQ(suffix, "1");
    EXPECT_EQ(NextNumberedColumn(suffix, &t.desc, "amt"), -1);
    EXPECT_STREQ(suffix, "2");
    // The suffix moves on to "3" even though there is no "amt3", so only the return value tells
    // whether the column is there.
    EXPECT_EQ(NextNumberedColumn(suffix, &t.desc, "amt"), 0);
    EXPECT_STREQ(suffix, "3");
    FirstNumberedColumn(suffix, &t.desc, "qty");
    EXPECT_STREQ(suffix, "01");
    FirstNumberedColumn(suffix, &t.desc, "none");
    EXPECT_STREQ(suffix, "");
    std::strcpy(suffix, "9");
    // The suffix keeps its number of digits, so "9" and "99" cannot be raised: the result is 0 and
    // the text stays as it was. "09" can still become "10".
    EXPECT_EQ(NextNumberedColumn(suffix, &t.desc, "amt"), 0);
    EXPECT_STREQ(suffix, "9");
    std::strcpy(suffix, "09");
    EXPECT_EQ(NextNumberedColumn(suffix, &t.desc, "qty"), -1);
    EXPECT_STREQ(suffix, "10");
    std::strcpy(suffix, "99");
    EXPECT_EQ(NextNumberedColumn(suffix, &t.desc, "qty"), 0);
    EXPECT_STREQ(suffix, "99");
}

TEST(Columns, LongestName)
{
    KeyedTable t(1);
    char name[RT_NAME_LEN + 1];
    // The runner-up, "other_long_name_x", has 17 characters.
    EXPECT_EQ(LongestColumnName(&t.desc, name), 18);
    EXPECT_STREQ(name, "a_much_longer_name");
    TableDescription none{};
    EXPECT_EQ(LongestColumnName(&none, name), 0);
    EXPECT_STREQ(name, "");
}

// With kind 1 the first key without duplicates is the primary one; with kind 0 only the primary
// flag counts. A null caller name makes a failed search return null instead of ending the run.
TEST(PrimaryKey, ChosenByTheKindFlag)
{
    KeyedTable unique_first(1);
    EXPECT_EQ(FindPrimaryKey(&unique_first.desc, nullptr), &unique_first.desc.keys[0]);
    unique_first.keys[0].dups = 1;
    EXPECT_EQ(FindPrimaryKey(&unique_first.desc, nullptr), &unique_first.desc.keys[1]);
    unique_first.keys[1].dups = 1;
    EXPECT_EQ(FindPrimaryKey(&unique_first.desc, nullptr), nullptr);

    KeyedTable flagged(0);
    EXPECT_EQ(FindPrimaryKey(&flagged.desc, nullptr), nullptr);
    flagged.keys[1].primary = 1;
    EXPECT_EQ(FindPrimaryKey(&flagged.desc, nullptr), &flagged.desc.keys[1]);

    int offset = -1, length = -1, parts = -1;
    // The result and the length are both 8, two parts of four bytes. The offset belongs to the
    // first part in key order, not to the lowest one in the row: "amt1" lies earlier, at 4.
    EXPECT_EQ(PrimaryKeyProperties(&flagged.desc, &offset, &length, &parts), 8);
    EXPECT_EQ(offset, 12);   // "qty01", the key's first part
    EXPECT_EQ(length, 8);
    EXPECT_EQ(parts, 2);
    char row[32];
    // Each byte shows its own offset as a letter, so bytes 12 to 15 read "MNOP" and bytes 4 to 7
    // read "EFGH".
    for (int i = 0; i < 32; ++i) row[i] = (char)('A' + i % 26);
    EXPECT_STREQ(PrimaryKeyText(&flagged.desc, row), "MNOPEFGH");   // "qty01" then "amt1"
    EXPECT_EQ(KeyHasColumn("amt1  ", &flagged.desc.keys[1]), 1);
    EXPECT_EQ(KeyHasColumn("code", &flagged.desc.keys[1]), 0);
}

// Ending the run is observed in a child process. The "threadsafe" style starts the test program
// afresh for each such check instead of continuing from a bare fork.
class Aborts : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Aborts, MissingKeysAndColumnsEndTheRun)
{
    KeyedTable t(1);
    // With duplicates allowed on both keys none qualifies as primary, and a caller name turns that
    // into an abort that quotes the name.
    t.keys[0].dups = t.keys[1].dups = 1;
    EXPECT_EXIT(FindPrimaryKey(&t.desc, "Caller"), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "failed to find primary key in Caller");
    EXPECT_EXIT(ColumnOrAbort(&t.desc, "nonesuch"), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "nonesuch.*keyed");
    KeyedTable renamed(1);
    // Only the key's own copy of the column is renamed. The key is still chosen as primary, but
    // its first part no longer matches a column of the table.
    std::strcpy(renamed.keys[0].parts[0].name, "gone");
    EXPECT_EXIT(PrimaryKeyProperties(&renamed.desc, nullptr, nullptr, nullptr),
                ::testing::ExitedWithCode(RT_ABORT_STATUS), "PrimaryKeyProperties can't find column");
}

TEST_F(Aborts, SqlStatusesEndTheRunWithTheirMessage)
{
    SqlCheck(0);   // returns quietly
    std::string unknown = fmsg("sql_unknown", 0), duplicate = fmsg("integrity_violation", 0);
    std::string syntax = fmsg("syntax_error", 0), sql_syntax = fmsg("sql_syntax_error", 0);
    // The expected texts are used as regular expressions and searched for in the child's error
    // output, so a message may have other text around it.
    EXPECT_EXIT(SqlCheck(5), ::testing::ExitedWithCode(RT_ABORT_STATUS), unknown);
    EXPECT_EXIT(SqlCheck(-3), ::testing::ExitedWithCode(RT_ABORT_STATUS), duplicate);
    // The same status -2 gives different messages: "sql_syntax_error" from SqlCheck and
    // "syntax_error" from SqlAbort.
    EXPECT_EXIT(SqlCheck(-2), ::testing::ExitedWithCode(RT_ABORT_STATUS), sql_syntax);
    EXPECT_EXIT(SqlAbort(-2), ::testing::ExitedWithCode(RT_ABORT_STATUS), syntax);
    // SqlAbort ends the run even for status 0, where SqlCheck simply returns.
    EXPECT_EXIT(SqlAbort(0), ::testing::ExitedWithCode(RT_ABORT_STATUS), fmsg("unknown_error", 0));
}

}  // namespace

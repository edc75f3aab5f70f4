// The dictionary of a company: definition rows, name checks and the browses
// over tables, columns and keys, run headless with scripted keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "korel.h"
#include "temp_company.h"

namespace {

// One company serves the whole suite, so rows that a test adds, such as po_header_tmp or key k12,
// are still there for the tests that run after it.
testco::TempCompany g_co;

// The field ends at its first NUL or at its width, whichever comes first, then loses its trailing
// blanks: a name padded to 20 bytes comes back as "po_header".
std::string text_at(const char *row, int offset, int width)
{
    std::string s(row + offset, strnlen(row + offset, width));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The tables row of po_header with another name and type letter.
void add_definition_row(const char *name, char type_letter)
{
    // The row keeps po_header's descriptor, so a search for pohead.m meets it as well as the real
    // definition.
    int h = OpenDictTable(1, DBI_MODE_UPDATE);
    ASSERT_GE(h, 0);
    char row[DD_TABLE_ROW];
    dd_table_row(db_layout("po_header"), "POFILESDD", row);
    char field[21];
    std::snprintf(field, sizeof field, "%-20s", name);
    // Copies the 20 padded characters without the NUL that snprintf put in field[20]; the row's
    // next field starts there.
    std::memcpy(row, field, 20);
    row[83] = type_letter;
    ASSERT_GE(dbi_write(h, row, DD_TABLE_ROW, 0), 0);
    dbi_close(h, 0);
}

// Starts from the row made for index 0 of the table's keys, then overwrites the name at byte 20
// and the number at byte 43. The number is right-aligned in four places, so 12 is stored as "
// 12".
void add_key_row(const char *table, const char *key_name, int number)
{
    int h = OpenDictTable(3, DBI_MODE_UPDATE);
    ASSERT_GE(h, 0);
    char row[DD_KEY_ROW] = {};
    const RtTableLayout *layout = db_layout(table);
    dd_key_row(layout, 0, row);
    char field[21];
    std::snprintf(field, sizeof field, "%-20s", key_name);
    std::memcpy(row + 20, field, 20);
    char num[5];
    std::snprintf(num, sizeof num, "%4d", number);
    std::memcpy(row + 43, num, 4);
    ASSERT_GE(dbi_write(h, row, DD_KEY_ROW, 0), 0);
    dbi_close(h, 0);
}

// The company is created once for the suite, while the key script, the screen log and the error
// code are put back around each test.
class Dictionary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A fatal failure inside create would leave only create itself; the wrapper makes it end
        // the set-up too.
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-dbfuncs"));
    }
    static void TearDownTestSuite()
    {
        dbi_close(-1, 0);
        g_co.remove();
    }
    void SetUp() override
    {
        // In this style a death test's child process starts the program again and runs the test
        // from its beginning, suite set-up included. Googletest restores its flags after each
        // test, so the style is set here and not once for the suite.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        scr_script_push("");
        scr_log_clear();
    }
    void TearDown() override
    {
        scr_reset();
        Seterrcode(NOERROR);
    }
    // The search covers the log since it was last cleared, so a popup from an earlier call in the
    // same test also counts. Clear the log before reusing an id or checking that nothing popped
    // up.
    static bool popped(const char *id)
    {
        return scr_log_find((std::string("POPUP ") + id).c_str(), 0) >= 0;
    }
};

// A null dictionary name accepts the definition from any dictionary, while a given name must match
// as well.
TEST_F(Dictionary, DefinitionFoundByDescriptorWithoutItsDot)
{
    int h = OpenDictTable(1, DBI_MODE_ENQUIRY);
    ASSERT_GE(h, 0);
    char row[DD_TABLE_ROW] = {};
    EXPECT_EQ(FindTableDefinition(h, "pohead.m", nullptr, row), 1);
    EXPECT_EQ(text_at(row, 0, 20), "po_header");
    EXPECT_EQ(FindTableDefinition(h, "pohead.m", "POFILESDD", row), 1);
    // Cleared so that the check on row[0] can show that a miss leaves the caller's row alone.
    std::memset(row, 0, sizeof row);
    EXPECT_EQ(FindTableDefinition(h, "pohead.m", "STFILESDD", row), 0);
    EXPECT_EQ(row[0], '\0');
    EXPECT_EQ(FindTableDefinition(h, "nosuch.m", nullptr, row), 0);
    dbi_close(h, 0);
}

TEST_F(Dictionary, TemporaryTableRowsAreSkippedAndTwoDefinitionsEndTheRun)
{
    // This row shares the descriptor but has type 'T', so the search must still count one
    // definition, po_header.
    add_definition_row("po_header_tmp", 'T');
    int h = OpenDictTable(1, DBI_MODE_ENQUIRY);
    ASSERT_GE(h, 0);
    char row[DD_TABLE_ROW] = {};
    EXPECT_EQ(FindTableDefinition(h, "pohead.m", nullptr, row), 1);
    EXPECT_EQ(text_at(row, 0, 20), "po_header");
    dbi_close(h, 0);

    // Type 'A' is not skipped, so with po_header there are now two matches and the search ends the
    // process. It therefore runs in the child of EXPECT_EXIT.
    auto second_definition = [] {
        add_definition_row("po_header_all", 'A');
        int handle = OpenDictTable(1, DBI_MODE_ENQUIRY);
        char r[DD_TABLE_ROW];
        FindTableDefinition(handle, "pohead.m", nullptr, r);
    };
    EXPECT_EXIT(second_definition(), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "More than 1 table definition for poheadm");
}

TEST_F(Dictionary, OpenDictTableOpensEachDictionaryTable)
{
    for (int which = 1; which <= 4; ++which) {
        int h = OpenDictTable(which, DBI_MODE_ENQUIRY);
        EXPECT_GE(h, 0) << which;
        if (h >= 0) dbi_close(h, 0);
    }
    // Numbers outside 1 to 4 give a negative handle and do not end the process.
    EXPECT_LT(OpenDictTable(5, DBI_MODE_ENQUIRY), 0);
}

TEST_F(Dictionary, DescriptionsAndTitles)
{
    // The trailing blanks are dropped before the lookup, as the name in the description shows. The
    // caller owns the description and gives it back with db_undescribe.
    TableDescription *d = DescribeTable("po_header  ", "Caller");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "po_header");
    db_undescribe(d);
    EXPECT_STREQ(TableTitle("po_header"), "Purchase order header");
    EXPECT_STREQ(TableTitle("nonesuch"), "");
    // An unknown table ends the process here, whereas TableTitle answers an empty text. The
    // expected message is a regular expression, so the dots around Caller match any character.
    EXPECT_EXIT(DescribeTable("nonesuch", "Caller"), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "Table nonesuch is not in the data dictionary .Caller.");
}

TEST_F(Dictionary, TableNameChecks)
{
    TableDescription *d = nullptr;
    // The second argument lists the accepted type letters: po_header passes with "SAU" and is
    // refused with "TG".
    EXPECT_NE(ValidateTable("po_header", "SAU", 1, &d), 0);
    ASSERT_NE(d, nullptr);
    db_undescribe(d);
    EXPECT_EQ(ValidateTable("po_header", "TG", 1, &d), 0);
    // d still held the released pointer before the call, so a null here proves that a refusal
    // resets it.
    EXPECT_EQ(d, nullptr);
    EXPECT_TRUE(popped("invalid_table_type"));
    EXPECT_EQ(ValidateTable("nonesuch", "SAU", 1, &d), 0);
    EXPECT_TRUE(popped("table_missing"));

    scr_log_clear();
    // The last argument decides how a blank name is treated: with -1 the answer is -1 and nothing
    // pops up, with 0 the name is refused with table_blank.
    EXPECT_EQ(ValidateTableName("   ", "SAU", 1, -1), -1);
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
    EXPECT_EQ(ValidateTableName("", "SAU", 1, 0), 0);
    EXPECT_TRUE(popped("table_blank"));
    scr_log_clear();
    // With the third argument 0 the refusal is silent; only the return value tells.
    EXPECT_EQ(ValidateTableName("nonesuch", "SAU", 0, 0), 0);
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
}

TEST_F(Dictionary, ColumnNameChecks)
{
    EXPECT_EQ(ValidateColumn("order_no", "po_header", 'A', "SAU", 1, 0), 1);
    // The same valid column gives -1 once the third argument is blank, so callers must tell three
    // results apart: 1, 0 and -1.
    EXPECT_EQ(ValidateColumn("order_no", "po_header", ' ', "SAU", 1, 0), -1);
    EXPECT_EQ(ValidateColumn("nonesuch", "po_header", 'A', "SAU", 1, 0), 0);
    EXPECT_TRUE(popped("column_missing"));
    EXPECT_EQ(ValidateColumn(" ", "po_header", 'A', "SAU", 1, 0), 0);
    EXPECT_TRUE(popped("column_blank"));
    // An unknown table is refused with 0 here; it does not end the process as in DescribeTable.
    EXPECT_EQ(ValidateColumn("order_no", "nonesuch", 'A', "SAU", 1, 0), 0);
}

TEST_F(Dictionary, KeyNumberChecks)
{
    TableDescription *d = DescribeTable("po_header", nullptr);
    // The limits come from the description, so the test follows the table: with two keys, "2"
    // would pass and "3" would be refused. Zero is accepted too.
    std::string count = std::to_string(d->nkeys), beyond = std::to_string(d->nkeys + 1);
    db_undescribe(d);
    EXPECT_EQ(ValidateKeyNumber("0", "po_header", "SAU", 1), 1);
    EXPECT_EQ(ValidateKeyNumber(count.c_str(), "po_header", "SAU", 1), 1);
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
    EXPECT_EQ(ValidateKeyNumber(beyond.c_str(), "po_header", "SAU", 1), 0);
    EXPECT_TRUE(popped("keyno_missing"));
    EXPECT_EQ(ValidateKeyNumber("-1", "po_header", "SAU", 0), 0);
    EXPECT_EQ(ValidateKeyNumber("x", "po_header", "SAU", 0), 0);
}

TEST_F(Dictionary, BrowseTablesChoosesWithF9Only)
{
    char table[RT_NAME_LEN + 1] = "po_header";
    scr_script_push("F9");
    // The browse opens on the name passed in, so F9 without a move returns that same name.
    EXPECT_EQ(BrowseTables(table, "SAU"), 1);
    EXPECT_STREQ(table, "po_header");
    scr_script_push("DOWN,F9");
    EXPECT_EQ(BrowseTables(table, "SAU"), 1);
    EXPECT_STRNE(table, "po_header");
    std::string chosen = table;
    scr_script_push("DOWN,F1");
    // F1 leaves the browse with 0 and the name untouched, even though the cursor had moved.
    EXPECT_EQ(BrowseTables(table, "SAU"), 0);
    EXPECT_EQ(chosen, table);
    // No table of type 'G' exists: the browse is empty.
    EXPECT_EQ(BrowseTables(table, "G"), 0);
    EXPECT_GE(scr_log_find("BROWSE EMPTY", 0), 0);
}

TEST_F(Dictionary, BrowseTablesHidesRowsWithoutATypeLetter)
{
    // A NUL letter needs its own check: a search such as strchr finds NUL at the end of any list
    // of letters and would let this row through.
    add_definition_row("zz_no_type", '\0');
    char table[RT_NAME_LEN + 1] = "zz_no_type";
    // Had the row been shown, F9 would have chosen it and the browse would have answered 1.
    scr_script_push("F9");
    EXPECT_EQ(BrowseTables(table, "G"), 0);
    EXPECT_STREQ(table, "zz_no_type");
    EXPECT_GE(scr_log_find("BROWSE EMPTY", 0), 0);
}

TEST_F(Dictionary, BrowseColumnsStaysWithinItsTable)
{
    TableDescription *d = DescribeTable("po_header", nullptr);
    // "~" sorts after letters, digits and underscore, so the first real name replaces it. Both
    // results are copies and outlive the description.
    std::string first = "~", last;
    for (int i = 0; i < d->ncols; ++i) {
        std::string name = d->cols[i].name;
        if (name < first) first = name;
        if (name > last) last = name;
    }
    std::string downs;
    // Five more steps than there are columns: the cursor must stop on the last one and not run on
    // into another table's columns.
    for (int i = 0; i < d->ncols + 5; ++i) downs += "DOWN,";
    db_undescribe(d);

    char column[RT_NAME_LEN + 1] = "";
    scr_script_push("F9");
    EXPECT_EQ(BrowseColumns(column, "po_header"), 1);
    EXPECT_EQ(first, column);
    scr_script_push((downs + "F9").c_str());
    EXPECT_EQ(BrowseColumns(column, "po_header"), 1);
    EXPECT_EQ(last, column);
    // The "=" entry moves the cursor by a partial name; order_n lands on order_no.
    scr_script_push("=order_n,F9");
    EXPECT_EQ(BrowseColumns(column, "po_header"), 1);
    EXPECT_STREQ(column, "order_no");
    scr_script_push("F1");
    EXPECT_EQ(BrowseColumns(column, "po_header"), 0);
    EXPECT_STREQ(column, "order_no");
}

TEST_F(Dictionary, BrowseKeysWritesOnlyOneDigitNumbers)
{
    // Room for one digit and the NUL, which is why a number of two digits must not be written.
    char keyno[2] = "";
    scr_script_push("F9");
    EXPECT_EQ(BrowseKeys(keyno, "po_header"), 1);
    EXPECT_STREQ(keyno, "1");
    scr_script_push("DOWN,F9");
    EXPECT_EQ(BrowseKeysTitled(keyno, "po_header", "Keys of po_header"), 1);
    EXPECT_STREQ(keyno, "2");
    EXPECT_GE(scr_log_find("BROWSE Keys of po_header", 0), 0);

    add_key_row("po_header", "k12", 12);   // sorts between "k1" and "k2"
    // A marker that is no result of this browse: choosing key 12 still answers 1 but leaves "7" in
    // place.
    std::strcpy(keyno, "7");
    scr_script_push("DOWN,F9");
    EXPECT_EQ(BrowseKeys(keyno, "po_header"), 1);
    EXPECT_STREQ(keyno, "7");
    scr_script_push("F1");
    EXPECT_EQ(BrowseKeys(keyno, "po_header"), 0);
}

TEST_F(Dictionary, SqlIsAvailableAndColumnsBind)
{
    EXPECT_EQ(SqlAvailable(), 1);
    TableDescription *d = DescribeTable("po_header", nullptr);
    DBStmt stmt = 0;
    ASSERT_EQ(DBAllocStmt(&stmt), 0);
    ASSERT_EQ(DBPrepare(stmt, "SELECT order_no FROM po_header", 0), 0);
    char order_no[12] = "";
    SqlBindColumn(stmt, 1, d, "order_no", order_no);
    EXPECT_EQ(DBExecute(stmt), 0);
    DBFreeResults(stmt);
    // Works on a statement of its own, in the child process, because binding an unknown column
    // ends the run.
    auto bind_missing = [d] {
        DBStmt s = 0;
        DBAllocStmt(&s);
        DBPrepare(s, "SELECT order_no FROM po_header", 0);
        char buffer[32];
        SqlBindColumn(s, 1, d, "nonesuch", buffer);
    };
    EXPECT_EXIT(bind_missing(), ::testing::ExitedWithCode(RT_ABORT_STATUS), fmsg("sql_bad_column", 0));
    // Released only now, since the lambda above still uses the description.
    db_undescribe(d);
}

}  // namespace

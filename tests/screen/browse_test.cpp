/*
 * Runs browse windows against an ordered map in place of a database. The fixture fills the map
 * with 60 rows and installs mem_read as the row source; a test then declares its columns, adds
 * ranges, filters or callbacks, pushes a script of keys and calls browse. The results are read
 * from the returned key number, from the record buffer, which holds the row last under the cursor,
 * and from the screen log. Column set-up is used up by one browse, so it's repeated before the
 * next.
 */
#include "screen_fixture.h"

#include <cstring>
#include <map>

namespace {

// A keyed table in memory standing in for a database handle: rows ordered by
// their 8-character code.
struct Rec {
    char code[9];
    char name[21];
    double amount;
    int day;
};

std::map<std::string, Rec> g_rows;
// A single read position shared by all windows: an inner browse moves it, so an outer window can't
// count on finding it where it was.
std::map<std::string, Rec>::iterator g_pos;
int g_reads = 0;

// Mode 1 finds the first row at or after the key, 2 steps forward, 3 steps back, 4 and 5 go to the
// first and last row. Success copies out the row and its key; ENDFILE leaves both untouched.
int mem_read(void *, int, int mode, char *key, int, char *row, int rowlen)
{
    g_reads++;
    auto &t = g_rows;
    switch (mode) {
    case 1: g_pos = t.lower_bound(key); break;
    case 2: if (g_pos != t.end()) ++g_pos; break;
    case 3:
        // Stepping back from the first row parks the position at the end, as there is nothing
        // before begin. A further step back from there would give the last row.
        if (g_pos == t.begin()) { g_pos = t.end(); return ENDFILE; }
        --g_pos;
        break;
    case 4: g_pos = t.begin(); break;
    // An empty table has no last element to step back to, so it goes straight to the end position.
    case 5: g_pos = t.empty() ? t.end() : std::prev(t.end()); break;
    }
    if (g_pos == t.end()) return ENDFILE;
    // Never copies more than the caller's buffer or one record holds.
    std::memcpy(row, &g_pos->second, std::min<size_t>(rowlen, sizeof(Rec)));
    std::strcpy(key, g_pos->first.c_str());
    return 0;
}

void add(const char *code, const char *name, double amount)
{
    Rec r{};
    std::snprintf(r.code, sizeof r.code, "%s", code);
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.amount = amount;
    // The cast applies to the amount before the division: 10.0 adds one day and gives 29/02/2024,
    // 20.0 adds two and gives 01/03/2024. An existing code is overwritten.
    r.day = rt_dmy_to_day(28, 2, 2024) + (int)amount / 10;
    g_rows[code] = r;
}

class Browse : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        g_rows.clear();
        // Gives A001 to A020 for Adams, then B for Baker and C for Clark, with amounts from 10 to
        // 200 in each letter.
        const char *names[] = {"Adams", "Baker", "Clark"};
        for (int l = 0; l < 3; l++)
            for (int i = 1; i <= 20; i++) {
                char code[16];
                std::snprintf(code, sizeof code, "%c%03d", 'A' + l, i);
                add(code, names[l], i * 10.0);
            }
        ScrRowSource src = {nullptr, mem_read};
        scr_browse_source(&src);
        std::memset(&rec_, 0, sizeof rec_);
    }
    void columns()
    {
        BrTitle("Customers");
        BrFormat(1, "code", 'S', 8, 0, rec_.code, 0);
        brformat(2, "S", rec_.name, 10, "name", 0);
        BrFormat(3, "amount", 'N', 8, 2, &rec_.amount, 0);
    }
    // The handle 7 is arbitrary, since mem_read ignores that argument.
    int run(const char *start) { return browse(3, 7, start, 8, 1, (char *)&rec_, sizeof rec_); }
    Rec rec_;
};

TEST_F(Browse, StartsAtTheStartKeyAndLeavesTheRowUnderTheCursor)
{
    columns();
    scr_script_push("DOWN,F9");
    EXPECT_EQ(run("B005"), 9);
    EXPECT_STREQ(rec_.code, "B006");
    EXPECT_EQ(*Getfnkey(), 9);
    EXPECT_TRUE(logged("BROWSE Customers | code     name       amount"));
    EXPECT_TRUE(logged("ROW B005     Baker         50.00"));
}

TEST_F(Browse, AbandonAndDefault)
{
    columns();
    scr_script_push("F1");
    EXPECT_EQ(run(""), 1);
    columns();
    EXPECT_EQ(run(""), 1) << "nothing scripted abandons";
}

TEST_F(Browse, RangeLimitsTheRows)
{
    columns();
    brrange("B", "B\xff");
    // The two UPs at the first row must not leave the range, and the three page-downs must stop at
    // its last row.
    scr_script_push("UP,UP,PGDN,PGDN,PGDN,F9");
    EXPECT_EQ(run(""), 9);
    EXPECT_STREQ(rec_.code, "B020") << "paging stops at the end of the range";
    EXPECT_EQ(scr_log_find("ROW A", 0), -1);
    EXPECT_EQ(scr_log_find("ROW C", 0), -1);
    EXPECT_GE(scr_log_find("ROW B001", 0), 0);
}

int g_rich_calls = 0;
int rich(const char *row)
{
    g_rich_calls++;
    return reinterpret_cast<const Rec *>(row)->amount > 150.0;
}

TEST_F(Browse, FilterCallbackHidesRows)
{
    columns();
    // Amounts are ten times the row number, so A016 with 160 is the first above 150, although the
    // start key is A001.
    BrSelrec(rich, 0);
    g_rich_calls = 0;
    scr_script_push("F9");
    EXPECT_EQ(run("A001"), 9);
    EXPECT_STREQ(rec_.code, "A016");
    EXPECT_GT(g_rich_calls, 0);
    EXPECT_EQ(scr_log_find("ROW A015", 0), -1);
}

TEST_F(Browse, NoDuplicatesOfTheKeyPrefix)
{
    columns();
    // The 1 is the length of key prefix compared, so the 60 rows shrink to A001, B001 and C001.
    BrNodupl(1);
    scr_script_push("DOWN,DOWN,UP,F9");
    EXPECT_EQ(run(""), 9);
    EXPECT_STREQ(rec_.code, "B001");
    int n = 0;
    // Counts log lines, not rows, so it also shows that moving the cursor doesn't log a row again.
    for (int i = 0; i < scr_log_count(); i++) n += std::strncmp(scr_log_line(i), "ROW ", 4) == 0;
    EXPECT_EQ(n, 3) << "one row for each first letter";
}

TEST_F(Browse, NoDuplicatesWhenPagingBackwards)
{
    columns();
    BrNodupl(1);
    // Reading backwards meets B020 before B001, so the window has to go on to the start of the
    // group before showing it.
    scr_script_push("UP,UP,F9");
    EXPECT_EQ(run("C010"), 9);
    EXPECT_STREQ(rec_.code, "A001") << "the first row of each group is the one shown";
}

TEST_F(Browse, MultiSelectUpToTheMaximum)
{
    columns();
    // At most two marks: the third SPACE, on A003, rings the bell and stores nothing.
    BrSelect(0, 2, 0, 0);
    scr_script_push("SPACE,DOWN,SPACE,DOWN,SPACE,F9");
    EXPECT_EQ(run("A001"), 9);
    EXPECT_STREQ(brselkey(1), "A001");
    EXPECT_STREQ(brselkey(2), "A002");
    EXPECT_STREQ(brselkey(3), "");
    EXPECT_TRUE(logged("BELL"));
    columns();
    scr_script_push("F9");
    run("B001");
    EXPECT_STREQ(brselkey(1), "") << "set-up applies to one browse only";
}

int lookAtRow(char *) { return 1; }

TEST_F(Browse, SelectionsOutliveKeyFunctionsAndJumps)
{
    columns();
    BrSelect(0, 5, 0, 0);
    brfunc(5, lookAtRow);
    // The marks are made before and after a key function and a jump to another part of the table,
    // and must all survive in the order they were set.
    scr_script_push("SPACE,F5,DOWN,SPACE,=C003,SPACE,F9");
    EXPECT_EQ(run("A001"), 9);
    EXPECT_STREQ(brselkey(1), "A001");
    EXPECT_STREQ(brselkey(2), "A002");
    EXPECT_STREQ(brselkey(3), "C003");
    EXPECT_STREQ(brselkey(4), "");
}

TEST_F(Browse, HeldKeyEndsTheWindow)
{
    columns();
    brfunc(8, brhold);
    scr_script_push("DOWN,F8");
    EXPECT_EQ(run("A001"), 8);
    EXPECT_STREQ(rec_.code, "A002");
    columns();
    // Without the binding F8 no longer ends the window, so the script goes on to F1, which returns
    // 1.
    scr_script_push("F8,F1");
    EXPECT_EQ(run("A001"), 1) << "the held key is gone in the next browse";
}

int g_empty_calls = 0;
// Runs in place of the window when there are no rows. It clears the function key after its pop-up,
// and the browse is expected to return 0 instead of 1.
int nothingFound()
{
    g_empty_calls++;
    fpopmsg("no_records");
    *Getfnkey() = 0;
    return 0;
}

TEST_F(Browse, EmptyResultCallsTheEmptyFunction)
{
    columns();
    brrange("Z", "Z\xff");
    BrEmpres(nothingFound);
    g_empty_calls = 0;
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(g_empty_calls, 1);
    EXPECT_TRUE(logged("POPUP no_records: No records found"));
    columns();
    brrange("Z", "Z\xff");
    EXPECT_EQ(run(""), 1) << "without an empty function the window is abandoned";
}

TEST_F(Browse, StartBeyondTheEndShowsTheLastRow)
{
    columns();
    scr_script_push("F9");
    // No key is at or after "ZZZ", so the window falls back to the last row instead of counting as
    // empty.
    EXPECT_EQ(run("ZZZ"), 9);
    EXPECT_STREQ(rec_.code, "C020");
}

// A key function that opens another browse, a form and a pop-up, then asks
// the outer window to end.
Rec g_inner;
std::string g_inner_code;
// Copies the outer code first, so the decision at the end doesn't depend on what the inner browse
// does to the row buffer. Only on A003 does it ask the outer window to end.
int nested(char *row)
{
    std::string outer = reinterpret_cast<Rec *>(row)->code;
    BrFormat(1, "code", 'S', 8, 0, g_inner.code, 0);
    browse(1, 7, "C001", 8, 1, (char *)&g_inner, sizeof g_inner);
    g_inner_code = g_inner.code;
    fpopmsg("no_records");
    if (outer == "A003") BrEnsue(1);
    return 0;
}

TEST_F(Browse, CallbacksMayBrowseAgainAndEndTheWindow)
{
    columns();
    brfunc(5, nested);
    // Outer: down to A002, F5; inner browse: down, F9; pop-up: Return; outer: F9.
    scr_script_push("DOWN,F5,DOWN,F9,RETURN,DOWN,F9");
    EXPECT_EQ(run("A001"), 9);
    EXPECT_EQ(g_inner_code, "C002");
    EXPECT_STREQ(rec_.code, "A003") << "the outer window goes on with its own rows";
    // An empty script shows that the inner browse, the pop-up and the outer window took just the
    // keys meant for them.
    EXPECT_EQ(scr_script_left(), 0);
}

TEST_F(Browse, EnsueFromACallbackEndsTheWindow)
{
    columns();
    brfunc(5, nested);
    scr_script_push("DOWN,DOWN,F5,DOWN,F9,RETURN");
    // The window ends by itself after the callback and returns the number of the key that ran it.
    EXPECT_EQ(run("A001"), 5);
    EXPECT_STREQ(rec_.code, "A003");
    EXPECT_EQ(g_inner_code, "C002");
}

// Turns the typed text into a full key in place: "7" becomes "B007". The caller's buffer must have
// room for 120 characters.
void fullKey(char *text)
{
    std::string t = text;
    std::snprintf(text, 120, "B%03d", std::atoi(t.c_str()));
}

TEST_F(Browse, JumpTextRepositions)
{
    columns();
    WBrRepos(BrHbrowse(0), fullKey);
    scr_script_push("=7,F9");
    EXPECT_EQ(run("A001"), 9);
    EXPECT_STREQ(rec_.code, "B007");
    columns();
    // "C01" is no whole key; the first code at or after it is C010, because C001 to C009 sort
    // before it.
    scr_script_push("=C01,F9");
    EXPECT_EQ(run("A001"), 9);
    EXPECT_STREQ(rec_.code, "C010") << "without a jump function the text is the key";
}

void shout(char *target, const char *row)
{
    std::snprintf(target, 64, "<%s>", reinterpret_cast<const Rec *>(row)->name);
}

TEST_F(Browse, DayNumbersAndFormatterColumns)
{
    BrFormat(1, "code", 'S', 4, 0, rec_.code, 0);
    BrFmtJdate(2, "date", &rec_.day);
    // No field is bound to this column; its text comes from the formatter, which gets the whole
    // row.
    brformat(3, "S", nullptr, 7, "who", 0);
    brfmtfld(3, shout);
    scr_script_push("F9");
    EXPECT_EQ(browse(3, 7, "A001", 8, 1, (char *)&rec_, sizeof rec_), 9);
    EXPECT_TRUE(logged("ROW A001 29/02/24 <Adams>"));
    EXPECT_TRUE(logged("ROW A002 01/03/24 <Adams>"));
}

TEST_F(Browse, NumberColumnsRoundTheDecimalValue)
{
    g_rows.clear();
    // 2.675 is stored slightly below the half, yet must show as 2.68. The second row checks that a
    // small negative amount rounds to zero without a minus sign.
    add("R1", "half", 2.675);
    add("R2", "tiny", -0.004);
    columns();
    scr_script_push("F9");
    EXPECT_EQ(run(""), 9);
    EXPECT_TRUE(logged("ROW R1       half           2.68"));
    EXPECT_TRUE(logged("ROW R2       tiny           0.00"));
}

TEST_F(Browse, PagingBackBeforeTheStart)
{
    columns();
    scr_script_push("PGUP,F9");
    EXPECT_EQ(run("B010"), 9);
    // The exact row depends on the window's height, so only the bounds are checked: before B010,
    // and a real row, as "A000" sorts below them all.
    EXPECT_LT(std::strcmp(rec_.code, "B010"), 0);
    EXPECT_GT(std::strcmp(rec_.code, "A000"), 0);
}

} // namespace

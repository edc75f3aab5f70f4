// Browse windows over a real table of the database runtime.
#include "screen_fixture.h"

#include <cstring>

#include "dbihdr.h"

namespace {

// The two pad bytes bring the text part to 9 + 21 + 2 = 32, so on the usual 8-byte alignment the
// double follows without a hidden gap in the stored record.
struct Cust {
    char code[9];
    char name[21];
    char pad[2];
    double balance;
};

class BrowseDb : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Clears any in-memory row source, so that browse reads through the database handle.
        scr_browse_source(nullptr);
        path_ = home_ + "/slcust.m";
        ASSERT_GE(dbi_create(path_.c_str(), 0, (int)sizeof(Cust), 0, 0, 0, 8, 0, 0), 0);
        handle_ = dbi_open(path_.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(handle_, 0);
        const char *names[] = {"Smith", "Smithson", "Jones", "Brown", "Smart", "Green"};
        // Codes run A001 to A010, then B and C alike, while the names repeat every six rows. Row
        // 14 is B005 with a balance of 14 * 1.5 = 21.
        for (int i = 0; i < 30; i++) {
            Cust c{};
            std::snprintf(c.code, sizeof c.code, "%c%03d", 'A' + i / 10, i % 10 + 1);
            std::snprintf(c.name, sizeof c.name, "%s", names[i % 6]);
            c.balance = i * 1.5;
            ASSERT_EQ(dbi_write(handle_, &c, sizeof c, 0), 0);
        }
        std::memset(&row_, 0, sizeof row_);
    }
    void TearDown() override
    {
        dbi_close(-1, 0);
        ScreenTest::TearDown();
    }
    // Binds the columns to row_, the same buffer run() passes to browse. Called again before each
    // browse, because the set-up lasts for one window only.
    void columns()
    {
        BrFormat(1, "code", 'S', 8, 0, row_.code, 0);
        BrFormat(2, "name", 'S', 12, 0, row_.name, 0);
        BrFormat(3, "balance", 'N', 8, 2, &row_.balance, 0);
    }
    int run(const char *start) { return browse(3, handle_, start, 8, 1, (char *)&row_, sizeof row_); }

    std::string path_;
    int handle_ = -1;
    Cust row_;
};

int onlySm(const char *row) { return std::strncmp(reinterpret_cast<const Cust *>(row)->name, "Sm", 2) == 0; }

TEST_F(BrowseDb, StartRangeFilterAndSelection)
{
    columns();
    scr_script_push("DOWN,F9");
    EXPECT_EQ(run("B004"), 9);
    EXPECT_STREQ(row_.code, "B005");
    EXPECT_DOUBLE_EQ(row_.balance, 21.0);

    scr_log_clear();
    columns();
    // The byte 0xff sorts after the digits, so the upper limit takes in all codes starting with B.
    brrange("B", "B\xff");
    // Range and filter together leave B001, B003, B004, B007 and B009. Four marks with a step
    // between them therefore pick the first four.
    BrSelrec(onlySm, 0);
    BrSelect(0, 5, 0, 0);
    scr_script_push("SPACE,DOWN,SPACE,DOWN,SPACE,DOWN,SPACE,F9");
    EXPECT_EQ(run(""), 9);
    std::vector<std::string> keys;
    // Selections are numbered from 1, and an empty string marks the end of the list.
    for (int i = 1; *brselkey(i); i++) keys.push_back(brselkey(i));
    // Keys as the index holds them: the 8-character code, blank-padded.
    EXPECT_EQ(keys, (std::vector<std::string>{"B001    ", "B003    ", "B004    ", "B007    "}));
    EXPECT_EQ(scr_log_find("ROW A", 0), -1);
    EXPECT_EQ(scr_log_find("Jones", 0), -1);
}

TEST_F(BrowseDb, NoDuplicatesHeldKeyAndEmptyResult)
{
    columns();
    // One row remains per first letter, so two steps down from A001 land on C001.
    BrNodupl(1);
    brfunc(8, brhold);
    scr_script_push("DOWN,DOWN,F8");
    EXPECT_EQ(run(""), 8);
    EXPECT_STREQ(row_.code, "C001");

    columns();
    brrange("X", "X\xff");
    // No key is scripted: with no rows to show, the browse returns 1, the same as an abandoned
    // window.
    EXPECT_EQ(run(""), 1);
    EXPECT_TRUE(logged("BROWSE EMPTY"));
}

TEST_F(BrowseDb, PagesBothWaysFromTheMiddle)
{
    columns();
    // Three pages up after two down reach past the first row, where the cursor must stop at A001.
    scr_script_push("PGDN,PGDN,PGUP,PGUP,PGUP,F9");
    EXPECT_EQ(run("B005"), 9);
    EXPECT_STREQ(row_.code, "A001");
}

} // namespace

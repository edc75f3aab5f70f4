// Stock diagnostics switched by environment variables, and deletion of the
// MRP texts of planned orders.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "mrrecs.h"
#include "po_fixture.h"
#include "purchase.h"

namespace {

// Exercises the diagnostic switches and the lines they write, then the deletion of planned order
// texts. The writers append to files that lines_of reads back whole, giving an empty list when a
// file does not exist. The stock fixture fixes date and time through the environment and removes
// both files first, so whole lines can be compared. The text fixture seeds two tables with an
// overlapping key and checks which row a delete takes.
std::vector<std::string> lines_of(const char *file)
{
    std::vector<std::string> lines;
    std::ifstream in(rmc(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class StockDiagTest : public pofix::Company {
protected:
    void SetUp() override
    {
        // The written lines shorten these to 03/02/26 and 09:41, so the expected texts can spell
        // them out.
        setenv("ORDFEED_DATE", "03/02/2026", 1);
        setenv("ORDFEED_TIME", "09:41:07", 1);
        // Lines are appended, so a file left by an earlier test would upset the line counts.
        std::remove(rmc("onodiag"));
        std::remove(rmc("diagnost"));
        ResetDiagSwitches();
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_DATE");
        unsetenv("ORDFEED_TIME");
        unsetenv("ONO_DIAG");
        unsetenv("ALLOC_DIAG");
        // Reset after the variables are unset, so that no cached answer outlives the setting it
        // came from.
        ResetDiagSwitches();
        pofix::Company::TearDown();
    }
};

// Lower case, a trailing blank, an empty value and an unset variable all leave the switch off; the
// comparison is exact.
TEST_F(StockDiagTest, SwitchNeedsExactlyYESAndIsAskedOnce)
{
    const struct { const char *value; int on; } cases[] = {
        {"yes", 0}, {"YES", 1}, {"YES ", 0}, {"", 0}, {nullptr, 0},
    };
    for (auto c : cases) {
        if (c.value) setenv("ONO_DIAG", c.value, 1);
        else unsetenv("ONO_DIAG");
        // Without this the first answer would be kept and the later cases would never look at
        // their own value.
        ResetDiagSwitches();
        EXPECT_EQ(IsOnoDiagOn(), c.on) << (c.value ? c.value : "(unset)");
    }
    setenv("ALLOC_DIAG", "YES", 1);
    ResetDiagSwitches();
    EXPECT_EQ(IsAllocDiagOn(), 1);
    unsetenv("ALLOC_DIAG");
    EXPECT_EQ(IsAllocDiagOn(), 1) << "kept for the rest of the run";
    EXPECT_EQ(AllocDiagEnd(), 0);
    EXPECT_EQ(OnoDiagEnd(), 0);
}

TEST_F(StockDiagTest, OnOrderLineLayout)
{
    const char *stock = "W1WIDGET              ";
    OnoDiagWrite(stock, "000042       1extra", "optopo", "sales_orders", 1, 0, 2.0, -3.0);
    std::vector<std::string> lines = lines_of("onodiag");
    ASSERT_EQ(lines.size(), 1u);
    char expected[512];
    // The quantity 2 changed by -3 gives -1, hence the leading E. Stock and order are
    // right-aligned in 22 and 20 characters, and the trailing text after the order line's number
    // is written along with it.
    std::snprintf(expected, sizeof expected, "E %22.22s %20.20s 03/02/26 09:41 %25.18f %25.18f Mod %10.10s %20.20s  1",
                  stock, "000042       1extra", 2.0, -3.0, "optopo", "sales_orders");
    EXPECT_EQ(lines[0], expected);
}

// With set_flag 0 the change is added: 2 - 3 = -1 gives E, while 3 - 3 = 0 still gives =. With
// set_flag 1 the last number is itself the new quantity, so 5 and -1 give E, and -5 and 2 give =.
// The quantity before plays no part in the sign then.
TEST_F(StockDiagTest, SignFollowsTheResultingQuantity)
{
    const struct { int set_flag; double before, change; char sign; } cases[] = {
        {0, 2.0, -3.0, 'E'}, {0, 5.0, -3.0, '='}, {0, 3.0, -3.0, '='}, {1, 5.0, -1.0, 'E'}, {1, -5.0, 2.0, '='},
    };
    for (auto c : cases) OnoDiagWrite("W1A", "000001", "newtopo", "app", 2, c.set_flag, c.before, c.change);
    std::vector<std::string> lines = lines_of("onodiag");
    // Stops the test on a wrong count, because the loop below indexes the cases by line.
    ASSERT_EQ(lines.size(), std::size(cases)) << "lines are appended";
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i][0], cases[i].sign) << lines[i];
        EXPECT_NE(lines[i].find(cases[i].set_flag ? " Ass " : " Mod "), std::string::npos) << lines[i];
    }
}

TEST_F(StockDiagTest, AllocationLineHasNoOrderField)
{
    // The flag is 1, so 6 is the quantity assigned and not an addition to 4; it is not negative,
    // hence the leading =.
    AllocDiagWrite("W1WIDGET", "fifo", "alloc", 3, 1, 4.0, 6.0);
    std::vector<std::string> lines = lines_of("diagnost");
    ASSERT_EQ(lines.size(), 1u);
    char expected[512];
    std::snprintf(expected, sizeof expected, "= %22.22s 03/02/26 09:41 %25.18f %25.18f Ass %10.10s %20.20s  3",
                  "W1WIDGET", 4.0, 6.0, "fifo", "alloc");
    EXPECT_EQ(lines[0], expected);
    EXPECT_TRUE(lines_of("onodiag").empty());
}

// Both text tables get PLAN0001, which shows whether a delete strays into the other table, and the
// purchase one also gets PLAN0002, which shows whether it takes more than its key.
class MrpTextTest : public pofix::Company {
protected:
    void SetUp() override
    {
        dir_ = GetSysKey("MRFILESDD", "00");
        // The name is joined on with no separator, so the directory from the key must end in one.
        po_ = dir_ + "mrpotext.m";
        wo_ = dir_ + "mrwotext.m";
        pofix::clear_table(po_);
        pofix::clear_table(wo_);
        add(po_, "PLAN0001");
        add(po_, "PLAN0002");
        add(wo_, "PLAN0001");
    }
    static void add(const std::string &path, const char *key)
    {
        MrpotextRec r;
        std::memset(&r, 0, sizeof r);
        // Keys are blank-padded to twenty; has() pads the same way, or it would miss rows that are
        // there.
        std::snprintf(r.text_key, sizeof r.text_key, "%-20.20s", key);
        std::snprintf(r.text, sizeof r.text, "planned order text");
        pofix::put_row(path, &r, sizeof r, r.text_key);
    }
    static bool has(const std::string &path, const char *key)
    {
        char k[32];
        std::snprintf(k, sizeof k, "%-20.20s", key);
        return pofix::row_exists(path, k);
    }
    std::string dir_, po_, wo_;
};

TEST_F(MrpTextTest, KindChoosesTheTable)
{
    // "PO" reaches the purchase texts and "W" the work order texts, each leaving the same key in
    // the other table.
    MrpTextDelete(dir_.c_str(), "PLAN0001", "PO");
    EXPECT_FALSE(has(po_, "PLAN0001"));
    EXPECT_TRUE(has(po_, "PLAN0002"));
    EXPECT_TRUE(has(wo_, "PLAN0001"));
    MrpTextDelete(dir_.c_str(), "PLAN0001", "W");
    EXPECT_FALSE(has(wo_, "PLAN0001"));
}

TEST_F(MrpTextTest, MissingTextChangesNothing)
{
    MrpTextDelete(dir_.c_str(), "PLAN0009", "P");
    EXPECT_TRUE(has(po_, "PLAN0001"));
    EXPECT_TRUE(has(po_, "PLAN0002"));
    // A directory that cannot be opened ends the call quietly, as an unknown key does, and the
    // company's own tables keep their rows.
    MrpTextDelete("/nonexistent-dir/", "PLAN0001", "P");
    EXPECT_TRUE(has(po_, "PLAN0001"));
}

}  // namespace

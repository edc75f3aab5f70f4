// The works route and operation tables: which table a kind means (master
// or alternative route lines, own or caller-supplied operation tables), the
// pattern header found by code whatever its start date, and the file set's
// guard, on both backends.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstring>
#include <string>

#include "child_process.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "stock_company.h"
#include "stock_rows.h"
#include "tables.h"
#include "worksrecs.h"
#include "wsroutes.h"

namespace {

class WorksTables : public StockCompany {
protected:
    void TearDown() override
    {
        WsRouteAltOff();
        WsWoOpOwnHandles();
        StockCompany::TearDown();
    }
};

TEST_P(WorksTables, TheAlternativesModeChoosesTheAlternativeRouteLines)
{
    WsroutmRec line;
    std::memset(&line, 0, sizeof line);
    fieldtext::copy(line.line_key, "W1ASSY                0010M01");
    fieldtext::copy(line.text_1, "drill");
    WsRouteAltOn();
    ASSERT_EQ(WsRouteWrite(WS_KIND_M, &line), 1);
    WsRouteUnlock(WS_KIND_M);
    char key[FILE_KEY_LEN + 1];
    WsroutmRec back;
    std::strcpy(key, line.line_key);
    EXPECT_EQ(WsRouteReadM(key, 0, &back), 1);
    EXPECT_STREQ(back.text_1, "drill");
    WsRouteAltOff();
    std::strcpy(key, line.line_key);
    EXPECT_EQ(WsRouteReadM(key, 0, &back), 0) << "the master route lines do not hold it";
    EXPECT_EQ(stockrows::row_count(TABLE_WSALTRM), 1);
    EXPECT_EQ(stockrows::row_count(TABLE_WSROUTM), 0);
    EXPECT_EQ(WsRouteTable(7), -1);
}

TEST_P(WorksTables, CallerSuppliedHandlesReplaceTheOperationTables)
{
    const int other = FileHandle(TABLE_WSWOM, 2);
    ASSERT_GE(other, 0);
    WsWoOpUseHandles(-1, other, -1, -1);
    WswomRec op;
    std::memset(&op, 0, sizeof op);
    fieldtext::copy(op.op_key, "WO0000001 0010M");
    op.number_3 = 7;
    ASSERT_EQ(WsWoOpWrite(WS_KIND_M, &op), 1);
    dbi_unlock(other, 0);
    WsWoOpOwnHandles();
    char key[FILE_KEY_LEN + 1];
    std::strcpy(key, op.op_key);
    WswomRec back;
    EXPECT_EQ(WsWoOpRead(WS_KIND_M, key, 0, &back), 1) << "the caller's handle was on the same table here";
    EXPECT_EQ(+back.number_3, 7);
    WsWoOpUseHandles(-1, -1, -1, -1);
    std::strcpy(key, op.op_key);
    EXPECT_EQ(WsWoOpRead(WS_KIND_M, key, 0, &back), 0) << "no caller handle: nothing read";
}

TEST_P(WorksTables, APatternHeaderIsFoundByCodeWhateverItsStartDate)
{
    testco::seed_rows("[wspatth.m]\npattern_key,cycle,description\n"
                      "\"HXSHIFT     000123001\",7,Shifts\n\"HXSHOP      000000001\",5,Shop\n");
    WspatthRec row;
    EXPECT_EQ(WsPatternHeaderFind('X', "SHIFT", &row), -1);
    EXPECT_EQ(+row.cycle, 7);
    EXPECT_EQ(WsPatternHeaderFind('X', "SHIF", &row), 0) << "the next row is another code's header";
    EXPECT_EQ(WsPatternHeaderFind('Y', "SHIFT", &row), 0);
}

// The guard counts only the tables it opened; the eighth open ends the run.
TEST_P(WorksTables, TheFileSetGuardBoundsTheOpenTables)
{
    int missing = -1;
    WsFileCheck("+", "missing", "/nonexistent/dir/wsmc.m", 0, &missing);
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(WsFileSetOpenCount(), 0) << "a failed open uses up no place";
    WsFileSet(WsFilesDir());
    EXPECT_EQ(WsFileSetOpenCount(), 0);
    EXPECT_EQ(WsCostBasis("ESTIMATED"), 1);
    EXPECT_EQ(WsCostBasis("ACTUAL"), 2);
    EXPECT_EQ(WsCostBasis("actual"), 0);
    const std::string path = stockrows::path(TABLE_WSROUTM);
    FileCloseAllSlots();
    const int status = testco::status_of_forked([&] {
        int handles[8];
        for (int &h : handles) h = -1;
        for (int i = 0; i < 8; ++i) WsFileCheck("+", "route", path.c_str(), 0, &handles[i]);
        return 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

// A key read once keeps its first value for the caller however the key
// changes after; a missing key leaves the buffer as it was, still marked read.
TEST_P(WorksTables, AKeyIsReadOnceForItsCaller)
{
    testco::set_key("WSONCEKEY", "FIRST");
    char value[32] = "";
    int done = 0;
    EXPECT_STREQ(WsSysKeyOnce("WSONCEKEY", value, &done), "FIRST");
    EXPECT_EQ(done, -1);
    testco::set_key("WSONCEKEY", "SECOND");
    EXPECT_STREQ(WsSysKeyOnce("WSONCEKEY", value, &done), "FIRST");
    done = 0;
    EXPECT_STREQ(WsSysKeyOnce("WSONCEKEY", value, &done), "SECOND");
    char kept[32] = "KEPT";
    int missing_done = 0;
    EXPECT_STREQ(WsSysKeyOnce("WSNOSUCHKEY", kept, &missing_done), "KEPT");
    EXPECT_EQ(missing_done, -1);
}

ORDFEED_ON_BOTH_BACKENDS(WorksTables);

}  // namespace

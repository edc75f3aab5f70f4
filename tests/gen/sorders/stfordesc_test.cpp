// Descriptions of a stock item by language: the look-up, and the removal
// of all of an item's rows, whole, leaving other items alone.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "filea.h"
#include "stfordesc.h"
#include "stock_rows.h"
#include "tables.h"

namespace {

const char *kSeed = R"(
[stfdesc.m]
warehouse,product,language,short_desc,long_desc
01,LAMP,FR,Lampe,Lampe de bureau
01,LAMP,DE,Leuchte,Schreibtischleuchte
01,LAMP,ES,Lampara,Lampara de mesa
01,LAMPSHADE,FR,Abat-jour,Abat-jour en tissu
02,LAMP,FR,Lampe,Lampe du depot deux

[afdesc.m]
warehouse,product,language,short_desc,long_desc
01,LAMP,FR,Lampe A,Lampe (second table)
)";

class Descriptions : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
    }
};

TEST_P(Descriptions, LookUp)
{
    char language[11] = "FR", short_desc[21], long_desc[41];
    EXPECT_EQ(StForDescEntry("01", "LAMP", language, short_desc, long_desc, 0, 0), -1);
    EXPECT_STREQ(short_desc, "Lampe");
    EXPECT_STREQ(long_desc, "Lampe de bureau");
    EXPECT_EQ(StForDescEntry("01", "LAMP", language, short_desc, long_desc, 0, 1), -1);
    EXPECT_STREQ(long_desc, "Lampe (second table)");
    char missing[11] = "IT";
    EXPECT_EQ(StForDescEntry("01", "LAMP", missing, short_desc, long_desc, 0, 0), 0);
    EXPECT_STREQ(short_desc, "");
    EXPECT_STREQ(long_desc, "");
    char hostile[11] = "X' OR '1'";
    EXPECT_EQ(StForDescEntry("01", "LAMP", hostile, nullptr, nullptr, 0, 0), 0);
}

TEST_P(Descriptions, DeleteAllOfOneItem)
{
    EXPECT_EQ(StForDescDeleteAll("01", "LAMP", 0), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_STFDESC), 2);   // LAMPSHADE and warehouse 02 stay
    char language[11] = "FR", short_desc[21];
    EXPECT_EQ(StForDescEntry("01", "LAMPSHADE", language, short_desc, nullptr, 0, 0), -1);
    EXPECT_EQ(StForDescEntry("02", "LAMP", language, short_desc, nullptr, 0, 0), -1);
    EXPECT_EQ(StForDescEntry("01", "LAMP", language, short_desc, nullptr, 0, 1), -1);   // the other table
    EXPECT_EQ(StForDescDeleteAll("01", "LAMP", 1), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_AFDESC), 0);
    EXPECT_EQ(StForDescDeleteAll("01", "NOTHING", 0), -1);
}

// Killed after its first erase, the removal keeps nothing; run again it
// removes them all; two processes at once remove them once.
TEST_P(Descriptions, DeleteAllIsWholeAndRerunSafe)
{
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_DESC_DELETE", "1",
                                               [] { return StForDescDeleteAll("01", "LAMP", 0) == -1; });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(stockrows::row_count(TABLE_STFDESC), 5);
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([](int fd) {
            testco::write_text(fd, std::to_string(StForDescDeleteAll("01", "LAMP", 0)) + "\n");
            return 0;
        }));
    for (const std::string &line : testco::drain_all(writers)) EXPECT_EQ(line, "-1");
    EXPECT_EQ(stockrows::row_count(TABLE_STFDESC), 2);
}

ORDFEED_ON_BOTH_BACKENDS(Descriptions);

}  // namespace

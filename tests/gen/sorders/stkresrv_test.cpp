// Project reservations of stock layers: each change keeps the layer, the
// reservation row, the item's reserved total and the audit in step, or
// leaves all four as they were; locked rows are refused at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "korel.h"
#include "pbrecs.h"
#include "row_holder.h"
#include "stkresrv.h"
#include "stock_rows.h"
#include "tables.h"

namespace {

using stockrows::ReservationState;
using stockrows::reservation_state;

const char *kProject = "PROJ1";

// Item 01 WIDGET: a layer of 20 with 3 free, 5 of it reserved for PROJ1.
const char *kSeed = R"(
[sysdir.m]
key_name,key_value
STQTYDEC,2

[stock.m]
warehouse,product,batch_control,qty_in_stock
01,WIDGET,Y,20
01,NOBATCH,N,20

[stque.m]
warehouse,product,sequence_number,batch,total_quantity,quantity_free
01,WIDGET,000001,B1,20,3
01,NOBATCH,000001,B2,20,20

[stresrv.m]
warehouse,product,sequence_number,project_code,reserved_qty
01,WIDGET,000001,PROJ1,5

[stockrv.m]
key_text,proj_res_qty,po_review,so_review,wo_review
01WIDGET,5,N,N,N
)";

class Reservations : public BackendCompany {
protected:
    std::string layer_ = stockrows::layer_key("01", "WIDGET", "000001");

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
        unsetenv("SLEEP");
    }
    ReservationState state(const char *project = kProject) const { return reservation_state(layer_, project); }
    int reserve(double quantity, const char *project = kProject)
    {
        return StrsReserveStock(-1, layer_.c_str(), project, quantity);
    }
};

// Each case starts from the seeded 5 reserved and 3 free.
TEST_P(Reservations, ChangesAndRefusals)
{
    const struct Case {
        const char *why;
        double quantity;
        const char *project;
        int result;
        ReservationState after;   // PROJ1's, and the audit rows written
    } cases[] = {
        {"raised by the whole free quantity", 8, kProject, STRS_OK, {0, 8, 8, 1}},
        {"raised beyond it", 9, kProject, STRS_INSUFFICIENT_FREE, {3, 5, 5, 0}},
        {"the same quantity again", 5, kProject, STRS_OK, {3, 5, 5, 0}},
        {"released by a project that holds nothing", 0, "OTHER", STRS_DELETE_NO_RESERVATION, {3, 5, 5, 0}},
        {"a new project's reservation", 2, "OTHER", STRS_OK, {1, 5, 7, 1}},
        {"a new project's beyond the free quantity", 4, "OTHER", STRS_INSUFFICIENT_FREE, {3, 5, 5, 0}},
        {"a negative quantity", -1, kProject, STRS_INVALID_QTY, {3, 5, 5, 0}},
        {"lowered", 1, kProject, STRS_OK, {7, 1, 1, 1}},
        {"released", 0, kProject, STRS_OK, {8, -1, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        testco::clear_table(stockrows::path(TABLE_STRSVAUD));
        testco::clear_table(stockrows::path(TABLE_STRESRV));
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
        EXPECT_EQ(reserve(c.quantity, c.project), c.result);
        EXPECT_EQ(state(), c.after);
    }
}

TEST_P(Reservations, TheAuditRowTellsTheChange)
{
    ASSERT_EQ(reserve(7), STRS_OK);
    StrsvaudRec row;
    ASSERT_TRUE(stockrows::first_audit_row(row));
    EXPECT_EQ(std::string(row.audit_key, 48), std::string("PROJ1               ") + layer_);
    EXPECT_STREQ(row.batch, "B1        ");
    EXPECT_EQ(+row.qty_after, 7);
    EXPECT_EQ(+row.qty_before, 5);
    EXPECT_STREQ(row.program, getprog());
    EXPECT_EQ(+row.spare, 0);
}

TEST_P(Reservations, SumsOverLayersAndProjects)
{
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(R"(
[stque.m]
warehouse,product,sequence_number,batch,total_quantity,quantity_free
01,WIDGET,000002,B3,10,10
01,WIDGETS,000001,B4,10,10
)"));
    const std::string second = stockrows::layer_key("01", "WIDGET", "000002");
    ASSERT_EQ(StrsReserveStock(-1, second.c_str(), kProject, 4), STRS_OK);
    ASSERT_EQ(StrsReserveStock(-1, second.c_str(), "OTHER", 1), STRS_OK);
    const std::string other_item = stockrows::layer_key("01", "WIDGETS", "000001");
    ASSERT_EQ(StrsReserveStock(-1, other_item.c_str(), kProject, 6), STRS_OK);
    int status = 9;
    const std::string item = stockrows::stock_key("01", "WIDGET");
    EXPECT_EQ(StrsSumReserved(item.c_str(), kProject, &status), 9);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(StrsSumReservedOnItem(item.c_str(), &status), 10);
    EXPECT_EQ(StrsSumReservedOnLayer(second.c_str(), &status), 5);
    EXPECT_EQ(StrsReservedForProject(kProject, second.c_str(), &status), 4);
    EXPECT_EQ(StrsReservedForProject("NONE", second.c_str(), &status), 0);
    EXPECT_EQ(stockrows::reserved_total(item), 10);
}

TEST_P(Reservations, AnItemWithoutBatchesOrAnUnknownLayer)
{
    const std::string nobatch = stockrows::layer_key("01", "NOBATCH", "000001");
    for (double q : {0.0, 1.0, -1.0}) EXPECT_EQ(StrsReserveStock(-1, nobatch.c_str(), kProject, q), STRS_NO_ITEM_TRACK);
    const std::string missing = stockrows::layer_key("01", "WIDGET", "000099");
    EXPECT_EQ(StrsReserveStock(-1, missing.c_str(), kProject, 1), STRS_BATCH_NOT_FOUND);
    EXPECT_EQ(stockrows::row_count(TABLE_STRSVAUD), 0);
}

// Codes longer than their fields are refused, not cut to another key.
TEST_P(Reservations, CodesLongerThanTheirFields)
{
    EXPECT_EQ(reserve(6, "PROJ1_AND_MORE_THAN_20"), STRS_BAD_PROJECT);
    EXPECT_EQ(StrsReserveStock(-1, (layer_ + "9").c_str(), kProject, 6), STRS_BATCH_NOT_FOUND);
    EXPECT_EQ(state(), (ReservationState{3, 5, 5, 0}));
}

// Inside a caller's transaction a refusal leaves the caller's work intact;
// the change then made is kept by the caller's commit.
TEST_P(Reservations, InsideTheCallersTransaction)
{
    ASSERT_GE(dbi_beginx(), 0);
    EXPECT_EQ(reserve(9), STRS_INSUFFICIENT_FREE);
    EXPECT_EQ(reserve(0, "OTHER"), STRS_DELETE_NO_RESERVATION);
    EXPECT_EQ(dbi_txn_doomed(), 0);
    EXPECT_EQ(reserve(8), STRS_OK);
    EXPECT_EQ(dbi_in_transaction(), 1);
    ASSERT_GE(dbi_commitx(), 0);
    EXPECT_EQ(state(), (ReservationState{0, 8, 8, 1}));
}

// The caller's open layer handle is used and left open with the layer unlocked.
TEST_P(Reservations, TheCallersLayerHandle)
{
    setenv("ORDFEED_TIME", "10:00:00", 1);   // both changes in one second: one audit row
    const int h = dbi_open(stockrows::path(TABLE_STQUE).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    EXPECT_EQ(StrsReserveStock(h, layer_.c_str(), kProject, 6), STRS_OK);
    EXPECT_EQ(StrsReleaseReservation(h, layer_.c_str(), kProject), STRS_OK);
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", layer_.c_str());
    StqueRec layer;
    ASSERT_GE(dbi_read(h, DBI_READ_D, key, 1, 0, &layer, sizeof layer), 0);   // still open
    EXPECT_EQ(+layer.quantity_free, 8);
    dbi_close(h, 0);
    unsetenv("ORDFEED_TIME");
    EXPECT_EQ(state(), (ReservationState{8, -1, 0, 1}));
}

// A row another process holds is refused at once, and nothing changes.
TEST_P(Reservations, LockedRowsAreRefusedAtOnce)
{
    const ReservationState before = state();
    {
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(stockrows::path(TABLE_STQUE), layer_, sizeof(StqueRec)));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(reserve(6), STRS_STOCK_FILE_BUSY);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
    EXPECT_EQ(state(), before);
    {
        char key[STRESRV_M_KEY1_LEN + 1];
        StresrvRecKey1(key, "01", "WIDGET", "000001", kProject);
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(stockrows::path(TABLE_STRESRV), key, sizeof(StresrvRec)));
        EXPECT_EQ(reserve(6), STRS_RESERVATION_FILE_BUSY);
    }
    EXPECT_EQ(state(), before);
    EXPECT_EQ(reserve(6), STRS_OK);   // free again
}

// The audit table gone: the reservation row, the layer and the reserved
// total written before it are rolled back with it.
TEST_P(Reservations, AFailureAfterTheReservationRowLeavesAllFourTables)
{
    const ReservationState before = state();
    FileCloseAllSlots();
    ASSERT_EQ(dbi_drop(stockrows::path(TABLE_STRSVAUD).c_str(), 0, 1), 0);
    EXPECT_EQ(reserve(7), STRS_RESERVATION_FILE_BUSY);
    EXPECT_EQ(reserve(0), STRS_RESERVATION_FILE_BUSY);
    EXPECT_EQ(reserve(2, "NEWPROJ"), STRS_RESERVATION_FILE_BUSY);
    EXPECT_EQ(stockrows::layer_free(layer_), before.free);
    EXPECT_EQ(stockrows::reservation(layer_, kProject), before.reserved);
    EXPECT_EQ(stockrows::reservation(layer_, "NEWPROJ"), -1);
    EXPECT_EQ(stockrows::reserved_total(layer_.substr(0, 22)), +before.total);
    EXPECT_EQ(dbi_in_transaction(), 0);
}

// Lowering a reservation trims the project's committed lines of the item to
// what it still holds.
TEST_P(Reservations, LoweringTrimsTheCommittedLines)
{
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(R"(
[pbldet.m]
budget_line_key,line_status,project_code,budget_code,line_quantity
000001,C,PROJ1,01WIDGET,4
000002,C,PROJ1,01WIDGET,3
)"));
    ASSERT_EQ(reserve(2), STRS_OK);
    EXPECT_EQ(state(), (ReservationState{6, 2, 2, 1}));
    EXPECT_EQ(PbCommittedTotal(stockrows::stock_key("01", "WIDGET").c_str(), kProject), 2);
    ASSERT_EQ(reserve(8), STRS_OK);   // raising trims nothing
    EXPECT_EQ(PbCommittedTotal(stockrows::stock_key("01", "WIDGET").c_str(), kProject), 2);
}

TEST_P(Reservations, MessagesOfTheCodes)
{
    const struct {
        int code;
        const char *shown;
    } cases[] = {
        {STRS_OK, "The reservation was made"},
        {STRS_INSUFFICIENT_FREE, "The increase is more than the batch's free quantity"},
        {STRS_STOCK_FILE_BUSY, "The stock batch is in use by another user or cannot be opened"},
        {STRS_PROJECT_NOT_INSTALLED, "Project reservations are not in use"},
        {STRS_UNUSED, "No message!!!"},
        {42, "No message!!!"},
        {-1, "No message!!!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        scr_log_clear();
        StrsShowMessage(c.code);
        EXPECT_GE(scr_log_find(c.shown, 0), 0);
    }
    EXPECT_EQ(StrsMessageId(STRS_UNUSED), nullptr);
}

// Two processes raising their projects' reservations on one layer by one at
// a time, each until the layer has nothing free: together they take the
// layer's free quantity and no more, and the tables agree.
TEST_P(Reservations, TwoProcessesNeverTakeMoreThanIsFree)
{
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(R"(
[stque.m]
warehouse,product,sequence_number,batch,total_quantity,quantity_free
01,WIDGET,000003,B5,40,12
)"));
    const std::string layer = stockrows::layer_key("01", "WIDGET", "000003");
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (const char *project : {"PA", "PB"}) {
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            int held = 0;
            for (int attempts = 0; attempts < 2000; ++attempts) {
                const int result = StrsReserveStock(-1, layer.c_str(), project, held + 1);
                if (result == STRS_INSUFFICIENT_FREE) break;
                if (result == STRS_OK) ++held;
                else if (result == STRS_STOCK_FILE_BUSY || result == STRS_RESERVATION_FILE_BUSY) usleep(2000);
                else return 1;
            }
            testco::write_text(fd, std::string(project) + " " + std::to_string(held) + "\n");
            return 0;
        }));
    }
    const std::vector<std::string> lines = testco::drain_all(writers);
    ASSERT_EQ(lines.size(), 2u);
    const double a = stockrows::reservation(layer, "PA"), b = stockrows::reservation(layer, "PB");
    EXPECT_EQ(std::max(a, 0.0) + std::max(b, 0.0), 12);
    EXPECT_EQ(stockrows::layer_free(layer), 0);
    // The item's total: the seeded 5 on the first layer and these 12.
    EXPECT_EQ(stockrows::reserved_total(layer.substr(0, 22)), 17);
    int status = 0;
    EXPECT_EQ(StrsSumReservedOnItem(layer.substr(0, 22).c_str(), &status), 17);
}

// A process killed after each write of a change, before its commit, leaves
// the four tables as they were; the change made again gives the right result.
int g_told = -1;

void stop_after(const char *table)
{
    if (std::getenv("ORDFEED_TEST_STOP_AFTER") && std::strcmp(table, std::getenv("ORDFEED_TEST_STOP_AFTER")) == 0) {
        testco::write_text(g_told, std::string(table) + "\n");
        pause();
    }
}

TEST_P(Reservations, AProcessKilledHalfWayLeavesNothingWritten)
{
    const ReservationState before = state();
    for (const char *table : {"stresrv.m", "stque.m", "stockrv.m", "strsvaud.m"}) {
        SCOPED_TRACE(table);
        setenv("ORDFEED_TEST_STOP_AFTER", table, 1);
        FileCloseAllSlots();
        dbi_disconnect();
        testco::LineWriter child = testco::spawn_line_writer([&](int fd) {
            g_told = fd;
            StrsSetWriteHook(stop_after);
            StrsReserveStock(-1, layer_.c_str(), kProject, 7);
            return 1;   // not reached: stopped after the table's write
        });
        ASSERT_GT(child.pid, 0);
        std::string line;
        char c;
        while (read(child.from, &c, 1) == 1 && c != '\n') line += c;
        EXPECT_EQ(line, table);
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        close(child.from);
        unsetenv("ORDFEED_TEST_STOP_AFTER");
        EXPECT_EQ(state(), before);
    }
    ASSERT_EQ(reserve(7), STRS_OK);
    EXPECT_EQ(state(), (ReservationState{1, 7, 7, 1}));
}

ORDFEED_ON_BOTH_BACKENDS(Reservations);

}  // namespace

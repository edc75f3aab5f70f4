// Transfer orders from a sales order: one per transfer warehouse of its
// stock lines, reopened or deleted as the lines change, each change with its
// audit row and log line; a run killed part way leaves nothing and a rerun
// does the whole order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "oprecs.h"
#include "picklistrecs.h"
#include "runstate.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Runs TransferOrderCreation on a seeded sales order and compares the transfer orders, line links,
// audit rows, counter and log it leaves. SetUp gives the customer transfer warehouses 02 and 04
// flagged y and 03 flagged n, and adds five order lines spread over them. The run() helper makes
// one pass and returns its log text, while orders(), link() and audit_rows() read the result from
// the tables. Tests of a change make a first pass, alter the header or a transfer order, and run
// again, so the second pass depends on the rows of the first.
class TransferOrders : public BackendCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        projects_.install({"DA1429"});   // the customer's transfer warehouses
        ResetRunState();
        // Numbering starts from zero, so the first two transfer orders are 0000000001 and
        // 0000000002.
        testco::set_key("STLASTTORD", "0000000000");
        customer("CUST1", {{"02", "y"}, {"03", "n"}, {"04", "y"}});
        testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse,product,pick_list\n"
                          "S000000001,   1,P,02,WIDGET,\n"
                          "S000000001,   2,P,02,GADGET,\n"
                          "S000000001,   3,P,03,WIDGET,\n"
                          "S000000001,   4,C,04,,\n"
                          "S000000001,   5,P,04,WIDGET,\n");
        header('5', ' ');
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    // Seeding the same order number again changes the status and hold of the existing order, which
    // is how tests open, close or hold it between runs. A blank hold is written as an empty field.
    static void header(char status, char hold)
    {
        testco::seed_rows(std::string("[ophead.m]\norder_no,account,status,hold\nS000000001,CUST1,") + status + "," +
                          (hold == ' ' ? "" : std::string(1, hold)) + "\n");
    }
    static void customer(const char *code, std::vector<std::pair<const char *, const char *>> slots)
    {
        SlcustRec c{};
        SlcustX x{};
        fieldtext::copy(c.account, code);
        // Both arrays start as blanks so that the gaps between slots hold spaces instead of zero
        // bytes.
        std::memset(x.warehouse, ' ', sizeof x.warehouse);
        std::memset(x.transfer_ind, ' ', sizeof x.transfer_ind);
        for (size_t i = 0; i < slots.size(); ++i) {
            // Warehouses lie three bytes apart and their flags two, so the second slot is at
            // offset 3 in one array and 2 in the other. Both must be filled by the same index to
            // stay paired.
            std::memcpy(x.warehouse + 3 * i, slots[i].first, std::strlen(slots[i].first));
            std::memcpy(x.transfer_ind + 2 * i, slots[i].second, std::strlen(slots[i].second));
        }
        // The extension has to be selected before the write, because the warehouses and flags are
        // in x and not in the base record.
        SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTSC);
        ASSERT_TRUE(FileWriteX(TABLE_SLCUST, 2, -1, &c, &x, 0, sizeof c, sizeof x));
        FileCloseAllSlots();
    }
    // "warehouse:status" of each transfer order of the order, by number.
    static std::vector<std::string> orders()
    {
        // An entry reads like 02:N:0000000001. Other tests count on the status being at index 3
        // and the number starting at index 5.
        std::vector<std::string> out;
        TransferOrderRec r;
        char key[DBI_KEY_SIZE] = "";
        // The scan takes in every transfer order in the table, not just those of one sales order.
        for (bool st = FileReadRow(TABLE_STTORD, 1, 'F', 1, key, 0, r); st;
             st = FileReadRow(TABLE_STTORD, 1, 'N', 1, key, 0, r))
            out.push_back(std::string(r.warehouse, 2) + ":" + r.status[0] + ":" + r.number);
        Seterrcode(NOERROR);
        return out;
    }
    static std::string link(const char *line)
    {
        OpdetRec l;
        char key[DBI_KEY_SIZE];
        OpdetRecKey1(key, "S000000001", line);
        // A line that is not on file gives its own text, so it cannot pass for a line whose link
        // is empty.
        if (!FileReadRow(TABLE_OPDET, 1, 'D', 1, key, 0, l)) return "<missing>";
        return fieldtext::trimmed(l.transfer_order, 10);
    }
    static int audit_rows()
    {
        int count = 0;
        TransferOrderAuditRec r;
        char key[DBI_KEY_SIZE] = "";
        for (bool st = FileReadRow(TABLE_STTOAUD, 1, 'F', 1, key, 0, r); st;
             st = FileReadRow(TABLE_STTOAUD, 1, 'N', 1, key, 0, r))
            ++count;
        Seterrcode(NOERROR);
        return count;
    }
    static std::string run(bool with_file = true)
    {
        // With no file the creation gets a null log, which covers runs whose text the test does
        // not need.
        FILE *log = with_file ? std::tmpfile() : nullptr;
        EXPECT_EQ(TransferOrderCreation("S000000001", 0, log), 1);
        std::string text;
        if (log) {
            // The file was just written, so it has to be positioned at its start before it can be
            // read.
            std::rewind(log);
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, log)) text += buffer;
            std::fclose(log);
        }
        return text;
    }
};

TEST_P(TransferOrders, LinesOfOneTransferWarehouseShareOneTransferOrder)
{
    const std::string log = run();
    EXPECT_EQ(orders(), (std::vector<std::string>{"02:N:0000000001", "04:N:0000000002"}));
    EXPECT_EQ(link("   1"), "0000000001");
    EXPECT_EQ(link("   2"), "0000000001");
    EXPECT_EQ(link("   3"), "") << "warehouse 03 is not flagged y";
    EXPECT_EQ(link("   4"), "") << "a comment line";
    EXPECT_EQ(link("   5"), "0000000002");
    // One audit row belongs to each transfer order created, not to each of the three linked lines.
    EXPECT_EQ(audit_rows(), 2);
    EXPECT_EQ(testco::key_value("STLASTTORD"), "0000000002");
    // A search backwards that is limited to position 0 succeeds only if the log starts with this
    // text.
    EXPECT_EQ(log.rfind(" Transfer order 0000000001 created for warehouse 02\n", 0), 0u) << log;
    EXPECT_NE(log.find(" Transfer order 0000000002 created for warehouse 04\n"), std::string::npos) << log;

    // A rerun with nothing changed creates nothing and numbers nothing.
    const std::string again = run();
    EXPECT_EQ(orders().size(), 2u);
    EXPECT_EQ(audit_rows(), 2);
    EXPECT_EQ(testco::key_value("STLASTTORD"), "0000000002");
    EXPECT_NE(again.find("0000000001 of warehouse 02 is in use again"), std::string::npos) << again;
}

TEST_P(TransferOrders, AnOrderNotOpenOrHeldLosesItsLinksAndItsTransferOrders)
{
    // The H is a marker for this loop, not an order status: that pass keeps status 5 and sets the
    // hold instead.
    for (char status : {'4', 'H'}) {
        SCOPED_TRACE(status);
        // The second pass begins with the order closed and its links gone, so it is opened and run
        // again to have something to delete.
        header('5', ' ');
        run(false);
        if (status == 'H') header('5', 'H');
        else header('4', ' ');
        // Counted after the preparing run, so the difference of 2 below comes from the two
        // deletions alone.
        const int audits = audit_rows();
        const std::string log = run();
        EXPECT_EQ(link("   1"), "");
        EXPECT_EQ(link("   5"), "");
        // Deleted transfer orders stay in the table with status D; the row itself is not removed.
        for (const std::string &o : orders()) EXPECT_EQ(o[3], 'D') << o;
        EXPECT_EQ(audit_rows(), audits + 2);
        EXPECT_NE(log.find("deleted: no line refers to it"), std::string::npos) << log;
    }
}

TEST_P(TransferOrders, ADoneTransferOrderNeededAgainIsReopenedWithNoPickList)
{
    run(false);
    // This turns the transfer order of warehouse 02 into a finished one with a pick list, while
    // its lines still refer to it.
    testco::seed_rows("[sttord.m]\nto_type,warehouse,number,sales_order,status,pick_list\n"
                      "S,02,0000000001,S000000001,C,PL0001\n");
    const std::string log = run();
    TransferOrderRec r;
    char key[DBI_KEY_SIZE];
    TransferOrderRecKey1(key, "S", "02", "0000000001");
    ASSERT_TRUE(FileReadRow(TABLE_STTORD, 1, 'D', 1, key, 0, r));
    EXPECT_EQ(r.status[0], 'N');
    EXPECT_EQ(fieldtext::trimmed(r.pick_list, 6), "");
    EXPECT_NE(log.find("0000000001 of warehouse 02 is in use again"), std::string::npos) << log;
    // Two rows come from the first run and one from the reopening; the order for 04 was unchanged
    // and adds none.
    EXPECT_EQ(audit_rows(), 3);
}

TEST_P(TransferOrders, ARunKilledPartWayLeavesNothingAndARerunDoesTheWholeOrder)
{
    FileCloseAllSlots();
    // The parent drops its connection before the child starts, so the child's death cannot disturb
    // a shared one.
    dbi_disconnect();
    ASSERT_TRUE(testco::killed_at_hook("ORDFEED_TEST_KILL_IN_TRANSFERS", [] {
        ResetRunState();
        TransferOrderCreation("S000000001", 0, nullptr);
    }));
    ResetRunState();
    // Orders, audit rows, links and the counter must all be back where they were. A counter that
    // had moved would make the rerun below start past 0000000001.
    EXPECT_TRUE(orders().empty());
    EXPECT_EQ(audit_rows(), 0);
    EXPECT_EQ(link("   1"), "");
    EXPECT_EQ(testco::key_value("STLASTTORD"), "0000000000");
    run(false);
    EXPECT_EQ(orders(), (std::vector<std::string>{"02:N:0000000001", "04:N:0000000002"}));
    EXPECT_EQ(link("   2"), "0000000001");
}

TEST_P(TransferOrders, TwoProcessesOnTwoOrdersNeverShareANumber)
{
    // The second order also needs warehouses 02 and 04, so both processes draw two numbers from
    // the one counter.
    testco::seed_rows("[ophead.m]\norder_no,account,status,hold\nS000000002,CUST1,6,\n"
                      "[opdet.m]\norder_no,line_no,line_kind,warehouse,product,pick_list\n"
                      "S000000002,   1,P,02,WIDGET,\nS000000002,   2,P,04,WIDGET,\n");
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> children;
    // Both children are started before either is read, so that their runs can overlap.
    for (const char *order : {"S000000001", "S000000002"})
        children.push_back(testco::spawn_line_writer([order](int fd) {
            ResetRunState();
            const int kept = TransferOrderCreation(order, 0, nullptr);
            return testco::write_text(fd, std::to_string(kept) + "\n") ? 0 : 1;
        }));
    const std::vector<std::string> all = testco::drain_all(children);
    EXPECT_EQ(all, (std::vector<std::string>{"1", "1"}));
    ResetRunState();
    const auto o = orders();
    ASSERT_EQ(o.size(), 4u);
    std::set<std::string> numbers;
    // Skipping five characters removes the warehouse and status, leaving the number alone to be
    // compared.
    for (const std::string &x : o) numbers.insert(x.substr(5));
    EXPECT_EQ(numbers.size(), 4u) << "a number given twice";
}

ORDFEED_ON_BOTH_BACKENDS(TransferOrders);

}  // namespace

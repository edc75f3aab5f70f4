// Pick and despatch exceptions: the lists of the run, the report of a pick
// (nothing short, two short lines of one order), a despatch run's successes
// and exceptions, new pages between sections, and the listed orders with
// their open transfer orders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "sales_order_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "picking.h"
#include "runstate.h"
#include "spool_text.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using sorows::change_line;

// Runs the pick and despatch exception lists and checks the reports spooled from them. Orders or
// their short lines are first put on a list, which keeps them between calls, and a report or
// despatch run then prints from it. The tests make a line short by changing its quantities with
// change_line before collecting. Because the lists outlive a call, the fixture resets the run
// state before and after each test. Report text is searched for fragments, and this helper counts
// those that do not overlap.
int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class Exceptions : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ResetRunState();
        // Order 1 is picked in full and confirmed, with a note as its third line. Order 2 is
        // picked in full, 10, but has only 8 in qty_3. Order 3 is complete, but its line is not
        // confirmed. Line numbers are four characters, padded with blanks on the left, and later
        // lookups must use the same form.
        testco::seed_rows("[slcust.m]\naccount,name\nCUST1,First customer\n"
                          "[ophead.m]\norder_no,account,del_address_1,status\n"
                          "S000000001,CUST1,1 High Street,6\nS000000002,CUST1,2 Low Road,6\n"
                          "S000000003,CUST1,3 Mill Lane,6\n"
                          "[stock.m]\nwarehouse,product,stock_unit\n01,WIDGET,EACH\n01,GADGET,BOX\n"
                          "[opdet.m]\norder_no,line_no,line_kind,warehouse,product,description,quantity,qty_2,qty_3,"
                          "pick_qty,ent_order_qty,qty_decimals,pick_confirmed\n"
                          "S000000001,   1,P,01,WIDGET,Widget,10,10,10,10,10,0,C\n"
                          "S000000001,   2,P,01,GADGET,Gadget,5,5,5,5,5,0,C\n"
                          "S000000001,   3,C,dd,,note,0,0,0,0,0,0,\n"
                          "S000000002,   1,P,01,WIDGET,Widget,10,10,8,10,10,0,C\n"
                          "S000000003,   1,P,01,GADGET,Gadget,4,4,4,4,4,0,\n");
    }
    void TearDown() override
    {
        ResetRunState();
        BackendCompany::TearDown();
    }
    static OpheadRec header(const char *order)
    {
        OpheadRec h{};
        char key[DBI_KEY_SIZE];
        OpheadRecKey1(key, order);
        EXPECT_TRUE(FileReadRow(TABLE_OPHEAD, 1, 'D', 1, key, 0, h)) << order;
        return h;
    }
    // The flag picks both the report and the title under which its spool is looked up, so the two
    // have to stay in step.
    static std::string report(int pick)
    {
        const int id = OpPrintExceptionReport(pick);
        EXPECT_GT(id, 0);
        return testco::last_spool_titled(pick ? "Pick exceptions" : "Despatch exceptions");
    }
};

TEST_P(Exceptions, APickWithEverythingPickedReportsNoExceptions)
{
    const OpheadRec h = header("S000000001");
    OpCollectPickExceptions(&h);
    // With neither order nor line given, EXC_EXISTS asks whether the list holds anything at all.
    // The note line has zero quantities and must not count as short.
    EXPECT_EQ(OpExceptionList(EXC_EXISTS, 1, nullptr, nullptr, nullptr), 0);
    const std::string text = report(1);
    EXPECT_NE(text.find("No exceptions"), std::string::npos) << text;
    EXPECT_EQ(text.find("PICK EXCEPTION REPORT"), std::string::npos) << text;
}

TEST_P(Exceptions, TwoShortLinesOfOneOrderPrintOneOrderBlockAndTwoLines)
{
    // 7 picked of 10 on this line and 3 of 5 on the next: both short, in the same order.
    ASSERT_NO_FATAL_FAILURE(change_line("S000000001", "   1", [](OpdetRec &l) { l.pick_qty = 7; }));
    ASSERT_NO_FATAL_FAILURE(change_line("S000000001", "   2", [](OpdetRec &l) { l.pick_qty = 3; }));
    const OpheadRec h = header("S000000001");
    OpCollectPickExceptions(&h);
    OpCollectPickExceptions(&h);   // listed once only
    PickExceptionRec r{};
    // Puts the reading position back to the start; EXC_NEXT then hands out one entry per call and
    // returns 0 after the last. Two are expected although the order was collected twice.
    OpExceptionList(EXC_RESTART, 1, nullptr, nullptr, nullptr);
    int listed = 0;
    while (OpExceptionList(EXC_NEXT, 1, nullptr, nullptr, &r)) ++listed;
    EXPECT_EQ(listed, 2);
    OpdetRec l{};
    std::memcpy(l.order_no, "S000000001", sizeof l.order_no);
    fieldtext::copy(l.line_no, "   2");
    EXPECT_EQ(OpExceptionList(EXC_EXISTS, 1, &h, &l, nullptr), -1);
    fieldtext::copy(l.line_no, "   3");
    EXPECT_EQ(OpExceptionList(EXC_EXISTS, 1, &h, &l, nullptr), 0);

    const std::string text = report(1);
    // The order heading is printed once for both lines, not once for each.
    EXPECT_EQ(count_of(text, "Order S000000001"), 1) << text;
    EXPECT_NE(text.find("1 High Street"), std::string::npos) << text;
    EXPECT_NE(text.find("WIDGET"), std::string::npos);
    EXPECT_NE(text.find("GADGET"), std::string::npos);
    EXPECT_NE(text.find("EACH"), std::string::npos) << "the stock unit";
    EXPECT_EQ(text.find("No exceptions"), std::string::npos);
}

TEST_P(Exceptions, ADespatchRunPrintsItsSuccessesAndItsExceptions)
{
    // Order 1 despatched in full, order 2 short, order 3 had a pick exception.
    ASSERT_NO_FATAL_FAILURE(change_line("S000000003", "   1", [](OpdetRec &l) { l.pick_qty = 3; }));
    const OpheadRec three = header("S000000003");
    OpCollectPickExceptions(&three);
    // Despatched now equals picked, 3 and 3, so nothing in the despatch itself is wrong with order
    // 3. Only the pick exception collected above can keep it off the list of successes.
    ASSERT_NO_FATAL_FAILURE(change_line("S000000003", "   1", [](OpdetRec &l) { l.qty_3 = 3; }));
    for (const char *o : {"S000000001", "S000000002", "S000000003"}) {
        // Ten characters of order number and the terminator.
        char order[11];
        fieldtext::copy(order, o);
        OpDespatchOrderList(EXC_ADD, order);
    }
    OpDespatchRun();
    const std::string ok = testco::last_spool_titled("Orders despatched without exception");
    EXPECT_NE(ok.find("S000000001"), std::string::npos) << ok;
    EXPECT_EQ(ok.find("S000000002"), std::string::npos) << ok;
    EXPECT_EQ(ok.find("S000000003"), std::string::npos) << "a pick exception earlier in the run";
    EXPECT_NE(ok.find("First customer"), std::string::npos);

    const std::string text = testco::last_spool_titled("Despatch exceptions");
    EXPECT_NE(text.find("despatched other than picked"), std::string::npos) << text;
    const size_t section2 = text.find("despatched other than picked");
    // The search starts at the heading of section 2, so a mention of the order in an earlier
    // section cannot satisfy it.
    EXPECT_NE(text.find("Order S000000002", section2), std::string::npos) << text;
    // Looks backwards from the heading for a form feed, the character that starts a new page.
    EXPECT_NE(text.rfind('\f', section2), std::string::npos) << "section 2 after section 1 on a new page";
    // The run empties both lists when it has printed them, so a following run does not report
    // these orders again.
    EXPECT_EQ(OpDespatchOrderList(EXC_EXISTS, nullptr), 0) << "the lists are gone";
    EXPECT_EQ(OpExceptionList(EXC_EXISTS, 1, nullptr, nullptr, nullptr), 0);
}

TEST_P(Exceptions, ANoSuccessRunSaysSo)
{
    char order[11] = "S000000002";
    // The only order of the run is short, 8 against 10 picked, so the list of successes is empty;
    // its report is still printed and says so in words.
    OpDespatchOrderList(EXC_ADD, order);
    OpDespatchRun();
    const std::string ok = testco::last_spool_titled("Orders despatched without exception");
    EXPECT_NE(ok.find("No order was despatched without exception"), std::string::npos) << ok;
}

TEST_P(Exceptions, ListedOrdersShowTheirOpenTransferOrdersAndUnconfirmedLines)
{
    // Both transfer orders belong to order 3 and differ in status: N is still open, C is closed
    // and must not be printed.
    testco::seed_rows("[sttord.m]\nto_type,warehouse,number,sales_order,status,pick_list\n"
                      "S,01,0000000001,S000000003,N,PL0001\nS,02,0000000002,S000000003,C,PL0002\n");
    const OpheadRec one = header("S000000001"), three = header("S000000003");
    OpListedOrderList(EXC_ADD, &one, nullptr);
    OpListedOrderList(EXC_ADD, &three, nullptr);
    EXPECT_EQ(OpListedOrderList(EXC_EXISTS, &three, nullptr), -1);
    const std::string text = report(0);
    const size_t first = text.find("Order S000000001"), third = text.find("Order S000000003");
    // These have to be ASSERTs: substr throws when it is given npos as its start.
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(third, std::string::npos) << text;
    // Cuts the report into one block per order, so that a heading is checked for the right order.
    // This relies on order 1 being printed before order 3, as they were added.
    const std::string of_one = text.substr(first, third - first), of_three = text.substr(third);
    EXPECT_EQ(of_one.find("Open transfer orders"), std::string::npos) << "no open transfer orders";
    EXPECT_EQ(of_one.find("Unconfirmed stock lines"), std::string::npos) << "its lines are confirmed";
    EXPECT_NE(of_three.find("Open transfer orders"), std::string::npos) << text;
    EXPECT_NE(of_three.find("0000000001"), std::string::npos);
    EXPECT_EQ(of_three.find("0000000002"), std::string::npos) << "a closed transfer order";
    EXPECT_NE(of_three.find("Unconfirmed stock lines"), std::string::npos);
    EXPECT_EQ(text.find("No exceptions"), std::string::npos);
}

ORDFEED_ON_BOTH_BACKENDS(Exceptions);

}  // namespace

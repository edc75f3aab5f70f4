// Purchase orders raised for sales-order lines one line per order, on both
// storage backends: the orders and their cross-references, the stock
// items' quantities on order, an amendment of the sales order, and a line
// whose order cannot be completed leaving nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../gen/core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "opgenpo.h"
#include "oprecs.h"
#include "plrecs.h"
#include "porecs.h"
#include "row_holder.h"
#include "sales_po_rows.h"
#include "strecs.h"
#include "tables.h"

namespace {

// Runs the routines that raise and amend purchase orders for sales order SO1, then checks the rows
// they leave. A typical test seeds sales lines with sales_line, reads the header back through
// order(), hands it to an OpPo call, and looks up the cross-reference, the order and the stock
// quantity. The expected totals build on these rows: WIDGET starts with 5 on order, GADGET with 0,
// and NOSUPP has an empty supplier_1, which is what makes its order fail.
const std::string kCompany = std::string(testco::kSalesPoKeys) + testco::kSalesPoVatAndSupplier + R"(

[stock.m]
warehouse,product,description,long_desc,stock_unit,qty_decimals,supplier_1,standard_cost,on_order_qty
01,WIDGET,Widget,Standard widget,EA,2,S001,2.40,5
01,GADGET,Gadget,Gadget with case,EA,2,S001,7.00,0
01,NOSUPP,Orphan,No supplier,EA,2,,1.00,0

[ophead.m]
order_no,account,del_address_1,del_address_2,required_date
SO1,CUST01,Customer Ltd,2 Low Road,20/03/26
)";

class SalesRoute : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before rows are seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_headless(kCompany);
    }
    static void sales_line(const char *line_no, char kind, const char *product, double quantity,
                           double done = 0, char flag_b = ' ')
    {
        char text[512];
        // The line number is padded to four places to match the %4d in the lookup keys. The
        // quantity goes into both quantity and qty_ou, which agree because the unit factor is 1;
        // done goes into qty_2.
        std::snprintf(text, sizeof text,
                      "[opdet.m]\norder_no,line_no,line_kind,warehouse,product,unit,flag_b,quantity,qty_2,"
                      "qty_decimals,qty_ou_decimals,qty_ou,unit_operator,unit_factor\n"
                      "SO1,\"%4s\",%c,01,%s,EA,\"%c\",%g,%g,2,2,%g,*,1\n",
                      line_no, kind, product, flag_b, quantity, done, quantity);
        testco::seed_rows(text);
    }
    static OpheadRec order()
    {
        OpheadRec h;
        char key[FILE_KEY_LEN + 1] = "SO1";
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void; a failed read
        // is reported but the test carries on.
        EXPECT_TRUE(FileRead(TABLE_OPHEAD, 1, 'D', 1, key, 0, &h, 0));
        return h;
    }
    static double on_order(const char *product) { return testco::on_order(product); }
    // The purchase order named in the cross-reference of sales line n.
    static std::string xref_of(int line)
    {
        char key[32];
        std::snprintf(key, sizeof key, "%-10.10s%4d", "SO1", line);
        OpxrefRec r;
        if (!testco::row_exists(testco::table_path(TABLE_OPXREF), key, &r, sizeof r)) return "<none>";
        // The length is bounded by the field, which need not hold a terminator when it is full.
        std::string number(r.po_no, strnlen(r.po_no, sizeof r.po_no));
        while (!number.empty() && number.back() == ' ') number.pop_back();
        return number;
    }
    static bool po_line(const std::string &number, int line, PodetRec *out)
    {
        char key[32];
        std::snprintf(key, sizeof key, "%-10.10s%4d", number.c_str(), line);
        // The result says whether the row exists, so tests also use it to prove that an order line
        // was not written.
        return testco::row_exists(testco::table_path(TABLE_PODET), key, out, sizeof *out);
    }
    static bool po_header(const std::string &number, PoheadRec *out)
    {
        char key[32];
        std::snprintf(key, sizeof key, "%-10.10s", number.c_str());
        return testco::row_exists(testco::table_path(TABLE_POHEAD), key, out, sizeof *out);
    }
};

TEST_P(SalesRoute, EachBoughtLineGetsAnOrderOfItsOwn)
{
    sales_line("1", 'P', "WIDGET", 10);
    sales_line("2", 'P', "GADGET", 4);
    sales_line("3", 'S', "WIDGET", 7);        // sold from stock: not bought
    sales_line("4", 'P', "GADGET", 3, 1);     // already under way: not bought
    const OpheadRec so = order();
    EXPECT_EQ(OpPoCreateForOrder(&so, "Y"), 2);

    EXPECT_EQ(xref_of(1), "000101");
    EXPECT_EQ(xref_of(2), "000102");
    EXPECT_EQ(xref_of(3), "<none>");
    EXPECT_EQ(xref_of(4), "<none>");
    PodetRec line;
    ASSERT_TRUE(po_line("000101", 1, &line));
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 10);
    // Only the first six characters are compared, so padding after the product code does not
    // matter.
    EXPECT_EQ(std::string(line.product, 6), "WIDGET");
    EXPECT_FALSE(po_line("000101", 2, &line)) << "one line per order";
    ASSERT_TRUE(po_line("000102", 1, &line));
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 4);
    PoheadRec header;
    ASSERT_TRUE(po_header("000101", &header));
    EXPECT_STREQ(header.supplier, "S001");
    EXPECT_STREQ(header.yn_flag_1, "Y");
    EXPECT_STREQ(header.reqd_date, "20/03/26");
    EXPECT_STREQ(header.del_address_1, "Customer Ltd") << "the sales order's delivery address (OPPOADDR)";
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 15);
    EXPECT_DOUBLE_EQ(on_order("GADGET"), 4);

    // Run again: the linked lines are left alone.
    EXPECT_EQ(OpPoCreateForOrder(&so, "Y"), 0);
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 15);
}

// One sales line's own order: its number comes back and the line is
// linked to it; a line whose stock item names no supplier gets none and is
// recorded without a number.
TEST_P(SalesRoute, OneOrderForOneSalesLine)
{
    sales_line("1", 'P', "WIDGET", 10);
    sales_line("2", 'P', "NOSUPP", 5);
    const OpheadRec so = order();
    const struct {
        int line;
        const char *number;
    } cases[] = {{2, nullptr}, {1, "000101"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        OpdetRec line;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%-10.10s%4d", "SO1", c.line);
        ASSERT_TRUE(FileRead(TABLE_OPDET, 1, 'D', 1, key, 0, &line, 0));
        int group_flag = 0;
        const char *number = OpPoCreateOrder(&line, &so, "N", &group_flag);
        if (!c.number) {
            EXPECT_EQ(number, nullptr);
            EXPECT_EQ(xref_of(c.line), "");
            continue;
        }
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(std::string(number).substr(0, 6), c.number);
        EXPECT_EQ(xref_of(c.line), c.number);
        PodetRec po;
        EXPECT_TRUE(po_line(c.number, 1, &po));
    }
}

TEST_P(SalesRoute, AmendingTheSalesLineAmendsItsOpenOrderLine)
{
    sales_line("1", 'P', "WIDGET", 10);
    const OpheadRec so = order();
    ASSERT_EQ(OpPoCreateForOrder(&so, "N"), 1);
    // 3 have come in on the order line, which now stands at 13.
    PodetRec line;
    ASSERT_TRUE(po_line("000101", 1, &line));
    line.qty_received = 3;
    line.qty_outstanding = 13;
    // The key must match the one po_line builds: the order number padded to ten characters, then
    // the line in four places.
    testco::put_row(testco::table_path(TABLE_PODET), &line, sizeof line, "000101       1");
    // Taken just before the amendment, so the later checks measure only the change it makes.
    const double before = on_order("WIDGET");

    sales_line("1", 'P', "WIDGET", 12);
    EXPECT_EQ(OpPoUpdateForOrder(&so, "N"), 0) << "no new order";
    ASSERT_TRUE(po_line("000101", 1, &line));
    // The order line moves by the difference, not to the new sales quantity: 12 - 10 = 2, and 13 +
    // 2 = 15. The stock item's quantity on order rises by the same 2.
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 15);
    EXPECT_DOUBLE_EQ(line.qty_ordered, 15);
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), before + 2);

    // Unchanged: nothing moves.
    EXPECT_EQ(OpPoUpdateForOrder(&so, "N"), 0);
    ASSERT_TRUE(po_line("000101", 1, &line));
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 15);
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), before + 2);
}

TEST_P(SalesRoute, AmendmentBuysNewLinesFlaggedForIt)
{
    sales_line("1", 'P', "WIDGET", 10, 0, 'B');
    sales_line("2", 'P', "GADGET", 2, 0, ' ');
    const OpheadRec so = order();
    // Both lines are of kind P with nothing done, so the B in flag_b is what separates them.
    // OpPoCreateForOrder, by contrast, buys lines with a blank flag_b, as the first test shows.
    EXPECT_EQ(OpPoUpdateForOrder(&so, "N"), 1);
    EXPECT_EQ(xref_of(1), "000101");
    EXPECT_EQ(xref_of(2), "<none>") << "an unflagged line waits for the order's creation";
}

TEST_P(SalesRoute, LineWithoutSupplierLeavesNothingBehind)
{
    sales_line("1", 'P', "NOSUPP", 5);
    sales_line("2", 'P', "WIDGET", 1);
    const OpheadRec so = order();
    EXPECT_EQ(OpPoCreateForOrder(&so, "N"), 1);
    EXPECT_GE(scr_log_find("POPUP supplier_invalid:", 0), 0);
    EXPECT_EQ(xref_of(1), "") << "recorded without an order, to be tried again";
    PoheadRec header;
    EXPECT_FALSE(po_header("000102", &header)) << "the failed line's order was undone";
    EXPECT_EQ(xref_of(2), "000101") << "its number was not lost";
    EXPECT_DOUBLE_EQ(on_order("NOSUPP"), 0);
    // Its cross-reference holds no order: the next run tries it again.
    testco::seed_rows("[plsupp.m]\nsupplier,name\nS002,Second Ltd\n"
                      "[stock.m]\nwarehouse,product,supplier_1,stock_unit,qty_decimals\n01,NOSUPP,S002,EA,2\n");
    EXPECT_EQ(OpPoCreateForOrder(&so, "N"), 1);
    EXPECT_EQ(xref_of(1), "000102");
    EXPECT_DOUBLE_EQ(on_order("NOSUPP"), 5);
}

// The cross-reference cannot be written (another process holds its row):
// the order, its line and the stock change are undone with it.
TEST_P(SalesRoute, OrderAndCrossReferenceAreOneUnit)
{
    sales_line("1", 'P', "WIDGET", 10);
    // The row has to exist before it can be held. Its po_no is empty, so the line still counts as
    // not bought.
    testco::seed_rows("[opxref.m]\nso_key,po_no\n\"SO1          1\",\n");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_OPXREF), "SO1          1", sizeof(OpxrefRec)));
    const OpheadRec so = order();
    // The held row makes the whole unit fail, so the count is 0 and each part is then checked for
    // being undone.
    EXPECT_EQ(OpPoCreateForOrder(&so, "N"), 0);
    PoheadRec header;
    EXPECT_FALSE(po_header("000101", &header));
    PodetRec line;
    EXPECT_FALSE(po_line("000101", 1, &line));
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 5);
    // The last number used is rolled back too, which is why the retry below gets 000101 and not
    // 000102.
    EXPECT_EQ(testco::key_value("POLASTORD").substr(0, 6), "000100");
    // The row must be let go before the next run, which has to write the same cross-reference.
    holder.release();

    // Free again: the line is bought with its cross-reference.
    EXPECT_EQ(OpPoCreateForOrder(&so, "N"), 1);
    EXPECT_EQ(xref_of(1), "000101");
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 15);
}

TEST_P(SalesRoute, SupplierOfAStockItemBySetting)
{
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    std::snprintf(stock.supplier_1, sizeof stock.supplier_1, "S001");
    std::snprintf(stock.supplier_2, sizeof stock.supplier_2, "NOSUCH");
    PlsuppRec supplier;
    // The record exists only in memory. supplier_1 names a seeded supplier and supplier_2 one that
    // is not seeded, so finding Acme shows that supplier_1 was used.
    EXPECT_EQ(OpPoSupplierForStock(&stock, &supplier), 1);
    EXPECT_STREQ(supplier.name, "Acme Supplies Ltd");
    for (const char *select : {"L", "X"}) {
        testco::set_key("STSUPPSEL", select);
        ResetRunState();
        // The stock record is unchanged and still names S001 first, yet under either setting it
        // counts as having no supplier.
        EXPECT_EQ(OpPoStockHasSupplier(&stock), 0) << select;
    }
}

TEST_P(SalesRoute, LinesInProgress)
{
    sales_line("1", 'P', "WIDGET", 10);
    EXPECT_EQ(OpPoLinesInProgress("SO1"), 0);
    sales_line("2", 'P', "GADGET", 4, 1);
    EXPECT_EQ(OpPoLinesInProgress("SO1"), 1);
}

// TEST_P only defines the tests; without this instantiation none of them would run.
ORDFEED_ON_BOTH_BACKENDS(SalesRoute);

}  // namespace

// Back-to-back purchase orders on both storage backends: a sales order's
// bought lines gathered by supplier, their links, the comment lines copied,
// the common buyer, bundles, an order that cannot be completed leaving
// nothing behind, two processes buying one sales order at once, and the
// preparation of the lines' ship dates and suppliers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../gen/core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "newtopo.h"
#include "oprecs.h"
#include "plrecs.h"
#include "porecs.h"
#include "purchase.h"
#include "row_holder.h"
#include "runstate.h"
#include "sales_po_rows.h"
#include "strecs.h"
#include "tables.h"
#include "table_rows.h"

namespace {

// Runs back-to-back purchasing against a small seeded company and checks what it leaves in the
// tables: purchase order headers and lines, links from sales lines to purchase lines, on-order
// quantities and the last order number used. A test usually writes its sales lines, reads the
// header with order(), passes it to a B2b function, then follows link_of to the purchase line and
// compares. Keys are built by hand at fixed widths, so writers and readers here must keep to the
// same layout. Expected totals start from the stock rows below, where WIDGET already has 5 on
// order and the others none.
const std::string kCompany = std::string(testco::kSalesPoKeys) + R"(POBUYAUTH,A
OPPODCOPY,"AB di"
)" + testco::kSalesPoVatAndSupplier + R"(S002,Bolt Brothers,2 Mill Lane

[stock.m]
warehouse,product,description,long_desc,stock_unit,qty_decimals,supplier_1,standard_cost,on_order_qty,buyer
01,WIDGET,Widget,Standard widget,EA,2,S001,2.40,5,B1
01,GADGET,Gadget,Gadget with case,EA,2,S002,7.00,0,B2
01,SPROCKET,Sprocket,Sprocket,EA,2,S001,1.00,0,B2
01,NUT,Nut,Nut,EA,2,S001,0.10,0,

[ophead.m]
order_no,account,del_address_1,del_address_2,addr_text_1,addr_code,addr_text_4,required_date,supp_ref,route_code
SO1,CUST01,Customer Ltd,2 Low Road,Gate 3,GB,Dock 7,20/03/26,CUSTREF-9,c
)";

// Seeds the company for each test and holds the row helpers. The helpers write and read table rows
// without calling the B2b functions, so the checks do not lean on the code they test.
class B2bRoute : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A return from the base SetUp does not stop this one, so a skipped or failed set-up has
        // to be noticed here before anything is seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_headless(kCompany);
    }
    // A bought line of order so for supplier, shipped on ship_date.
    static void sales_line(const char *so, const char *line_no, char kind, const char *product,
                           const char *supplier, double quantity, const char *ship_date = "18/03/26",
                           char flag_b = ' ')
    {
        char text[768];
        // The line number is padded to four places and quoted so that its leading blanks stay part
        // of the key; the quoted flag keeps a blank in the same way. The one quantity fills both
        // quantity and qty_ou.
        std::snprintf(text, sizeof text,
                      "[opdet.m]\norder_no,line_no,line_kind,warehouse,product,unit,flag_b,quantity,qty_2,"
                      "qty_decimals,qty_ou_decimals,qty_ou,unit_operator,unit_factor,ship_date,supplier\n"
                      "%s,\"%4s\",%c,01,%s,EA,\"%c\",%g,0,2,2,%g,*,1,%s,%s\n",
                      so, line_no, kind, product, flag_b, quantity, quantity, ship_date, supplier);
        // Seeding the same order and line again replaces the row, which the amendment test uses to
        // change a quantity.
        testco::seed_rows(text);
    }
    // A comment line: its code where a stock line keeps its warehouse.
    static void comment_line(const char *line_no, const char *code, const char *text)
    {
        OpdetRec line;
        std::memset(&line, 0, sizeof line);
        char key[32];
        // Ten characters of order number, left-aligned, then four of line number, right-aligned.
        // Both parts fill their fields exactly, so they are copied below without a terminator.
        std::snprintf(key, sizeof key, "%-10.10s%4s", "SO1", line_no);
        std::memcpy(line.order_no, key, 10);
        std::memcpy(line.line_no, key + 10, 4);
        line.line_kind[0] = 'C';
        // Copies just the code's own bytes; the rest of the field stays zero from the memset
        // above.
        std::memcpy(reinterpret_cast<char *>(&line) + offsetof(OpdetRec, warehouse), code, std::strlen(code));
        std::snprintf(line.comment_text, sizeof line.comment_text, "%s", text);
        testco::put_row(testco::table_path(TABLE_OPDET), &line, sizeof line, key);
    }
    static OpheadRec order(const char *so = "SO1")
    {
        OpheadRec h;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", so);
        // GoogleTest's fatal ASSERT macros need a function returning void, so a helper that
        // returns a row can only use EXPECT. The test carries on after a failure here, so the
        // order must be on file.
        EXPECT_TRUE(FileRead(TABLE_OPHEAD, 1, 'D', 1, key, 0, &h, 0)) << so;
        return h;
    }
    static double on_order(const char *product) { return testco::on_order(product); }
    // The purchase-order line key the link of sales line n names, or "<none>".
    static std::string link_of(int line, OptopoRec *row = nullptr, const char *so = "SO1")
    {
        char key[32];
        std::snprintf(key, sizeof key, "%-10.10s%4d", so, line);
        OptopoRec r;
        // The caller's row is filled only when a link exists; otherwise it keeps its former
        // contents.
        if (!testco::row_exists(testco::table_path(TABLE_OPTOPO), key, &r, sizeof r)) return "<none>";
        if (row) *row = r;
        // The key may fill all 14 characters with no terminator, hence the bounded length.
        return std::string(r.po_key, strnlen(r.po_key, 14));
    }
    static std::string po_key(const char *number, int line)
    {
        char key[32];
        std::snprintf(key, sizeof key, "%-10.10s%4d", number, line);
        return key;
    }
    static bool po_line(const char *number, int line, PodetRec *out)
    {
        return testco::row_exists(testco::table_path(TABLE_PODET), po_key(number, line).c_str(), out, sizeof *out);
    }
    static bool po_header(const char *number, PoheadRec *out)
    {
        char key[32];
        // A header's key is the number padded to ten, as in the literal "000102    " that some
        // tests write back.
        std::snprintf(key, sizeof key, "%-10.10s", number);
        return testco::row_exists(testco::table_path(TABLE_POHEAD), key, out, sizeof *out);
    }
    static int rows_of(int file)
    {
        int h = dbi_open(testco::table_path(file).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        // A table that cannot be opened counts as -1, so a test expecting zero rows fails instead
        // of passing by accident.
        if (h < 0) return -1;
        int n = 0;
        testco::for_each_stored(h, 4096, [&n](const char *) { ++n; });
        dbi_close(h, 0);
        return n;
    }
    // Reads the row afresh at each call, so a copy taken earlier does not show later changes.
    static OpdetRec sales_row(int n)
    {
        char key[32];
        std::snprintf(key, sizeof key, "%-10.10s%4d", "SO1", n);
        OpdetRec l;
        EXPECT_TRUE(testco::row_exists(testco::table_path(TABLE_OPDET), key, &l, sizeof l)) << n;
        return l;
    }
    // Stops at the first zero byte or at the field's width, whichever comes first. Fields that are
    // filled with blanks to their full width can be compared this way without running into the
    // next field.
    static std::string text(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }
};

TEST_P(B2bRoute, LinesAreGatheredIntoOneOrderPerSupplier)
{
    sales_line("SO1", "1", 'P', "WIDGET", "S001", 10);
    sales_line("SO1", "2", 'P', "GADGET", "S002", 4, "19/03/26");
    sales_line("SO1", "3", 'S', "WIDGET", "S001", 7);     // sold from stock: not bought
    sales_line("SO1", "4", 'P', "SPROCKET", "S001", 3);
    const OpheadRec so = order();
    // The result counts orders, not lines: three bought lines from two suppliers give 2. The "Y"
    // passed here is found again in the header's yn_flag_1.
    EXPECT_EQ(B2bCreateForOrder(&so, "Y"), 2);
    EXPECT_EQ(rows_of(TABLE_POHEAD), 2);

    // Numbered in the order the suppliers are first met.
    EXPECT_EQ(link_of(1), po_key("000101", 1));
    EXPECT_EQ(link_of(4), po_key("000101", 2));
    OptopoRec link;
    EXPECT_EQ(link_of(2, &link), po_key("000102", 1));
    EXPECT_EQ(text(link.required_date, 8), "19/03/26") << "the sales line's ship date";
    EXPECT_EQ(text(link.received, 1), "N");
    // A date not yet known is stored as eight blanks, not as an empty string.
    EXPECT_EQ(text(link.ship_date, 8), "        ");
    EXPECT_EQ(link_of(3), "<none>");

    PoheadRec header;
    ASSERT_TRUE(po_header("000101", &header));
    EXPECT_STREQ(header.supplier, "S001");
    EXPECT_STREQ(header.yn_flag_1, "Y");
    EXPECT_STREQ(header.reqd_date, "20/03/26");
    EXPECT_STREQ(header.del_address_1, "Customer Ltd");
    EXPECT_STREQ(header.del_text_1, "Gate 3");
    EXPECT_STREQ(header.del_code, "GB");
    EXPECT_STREQ(header.del_text_4, "Dock 7");
    EXPECT_EQ(text(header.supp_ref, 21), std::string(21, ' ')) << "no switch: no reference from the sales order";
    PodetRec line;
    ASSERT_TRUE(po_line("000101", 1, &line));
    EXPECT_EQ(text(line.product, 6), "WIDGET");
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 10);
    ASSERT_TRUE(po_line("000101", 2, &line));
    EXPECT_EQ(text(line.product, 8), "SPROCKET");
    EXPECT_FALSE(po_line("000101", 3, &line)) << "no comment lines were marked for copying";
    ASSERT_TRUE(po_line("000102", 1, &line));
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 4);
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 15);
    EXPECT_DOUBLE_EQ(on_order("GADGET"), 4);
    EXPECT_DOUBLE_EQ(on_order("SPROCKET"), 3);
    // A result of zero or more means the message was shown.
    EXPECT_GE(scr_log_find("POPUP Looking for sales order lines to buy back to back", 0), 0);

    // Run again: every bought line is linked, nothing more is raised.
    EXPECT_EQ(B2bCreateForOrder(&so, "Y"), 0);
    EXPECT_EQ(rows_of(TABLE_POHEAD), 2);
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 15);
}

// The open orders of a sales order, one a supplier: a closed order is not
// open, and a supplier already listed keeps the order it has.
TEST_P(B2bRoute, OpenOrdersOfTheSalesOrderOneASupplier)
{
    sales_line("SO1", "1", 'P', "WIDGET", "S001", 10);
    sales_line("SO1", "2", 'P', "GADGET", "S002", 4);
    sales_line("SO1", "3", 'P', "SPROCKET", "S001", 3);
    const OpheadRec so = order();
    ASSERT_EQ(B2bCreateForOrder(&so, "N"), 2);

    std::vector<B2bOpenOrder> open;
    // The result is the number of entries added to the list, which comes in the order of the sales
    // lines.
    EXPECT_EQ(B2bLoadOpenOrders(open, "SO1"), 2);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].supplier + "=" + open[0].number, "S001=000101");
    EXPECT_EQ(open[1].supplier + "=" + open[1].number, "S002=000102");

    // S001 is already listed under another number, so only S002 is added: the result is 1 while
    // the list holds 2.
    std::vector<B2bOpenOrder> kept = {{"S001", "000777"}};
    EXPECT_EQ(B2bLoadOpenOrders(kept, "SO1"), 1);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].number, "000777");

    PoheadRec closed;
    ASSERT_TRUE(po_header("000102", &closed));
    // Closing the header alone is enough to drop the order from the list; its line and link are
    // untouched.
    std::snprintf(closed.order_status, sizeof closed.order_status, "C");
    ASSERT_NO_FATAL_FAILURE(testco::put_row(testco::table_path(TABLE_POHEAD), &closed, sizeof closed, "000102    "));
    std::vector<B2bOpenOrder> after_close;
    EXPECT_EQ(B2bLoadOpenOrders(after_close, "SO1"), 1);
    std::vector<B2bOpenOrder> none;
    EXPECT_EQ(B2bLoadOpenOrders(none, "SO2"), 0);
}

TEST_P(B2bRoute, MarkedCommentLinesGoToEveryOrder)
{
    // With this switch on, the sales order's supp_ref is carried to each purchase order, padded
    // with blanks to 21 characters as checked below.
    testco::set_key("OPB2BSREF", "Y");
    sales_line("SO1", "1", 'P', "WIDGET", "S001", 1);
    comment_line("2", "dd", "Deliver to the back door");
    comment_line("3", "XX", "For our eyes only");
    comment_line("4", "AB", "Quote our order");
    comment_line("5", "di", "Divider");
    // This line comes after the comments, yet its order must carry them too: comments are not tied
    // to the goods line they follow.
    sales_line("SO1", "6", 'P', "GADGET", "S002", 1);
    const OpheadRec so = order();
    ASSERT_EQ(B2bCreateForOrder(&so, "N"), 2);
    for (const char *number : {"000101", "000102"}) {
        PodetRec line;
        ASSERT_TRUE(po_line(number, 1, &line)) << number;
        EXPECT_EQ(text(line.line_type, 1), "P") << number << ": the sales line's kind";
        const struct {
            int no;
            const char *warehouse, *text;
        } comments[] = {{2, "dd", "Deliver to the back door"}, {3, "AB", "Quote our order"}, {4, "d  ", "Divider"}};
        for (const auto &c : comments) {
            ASSERT_TRUE(po_line(number, c.no, &line)) << number << " line " << c.no;
            EXPECT_EQ(text(line.line_type, 1), "C");
            EXPECT_EQ(text(line.warehouse, 3), c.warehouse);
            EXPECT_EQ(text(line.desc_2, 40), c.text);
            EXPECT_EQ(text(line.product, 20), std::string(20, ' '));
        }
        EXPECT_FALSE(po_line(number, 5, &line)) << "the comment not marked for copying stays behind";
        PoheadRec header;
        ASSERT_TRUE(po_header(number, &header));
        EXPECT_EQ(text(header.supp_ref, 21), "CUSTREF-9            ");
    }
}

TEST_P(B2bRoute, HeaderBuyerIsTheOneAllLinesAgreeOn)
{
    sales_line("SO1", "1", 'P', "WIDGET", "S001", 1);     // buyer B1
    sales_line("SO1", "2", 'P', "SPROCKET", "S001", 1);   // buyer B2
    // The supplier on the sales line decides, not the stock item's: NUT and WIDGET both have S001
    // in stock but are bought from S002 here. The empty buyer comes first, so B1 has to be taken
    // up from the later line.
    sales_line("SO1", "3", 'P', "NUT", "S002", 1);        // no buyer
    sales_line("SO1", "4", 'P', "WIDGET", "S002", 1);     // buyer B1
    const OpheadRec so = order();
    ASSERT_EQ(B2bCreateForOrder(&so, "N"), 2);
    PoheadRec header;
    ASSERT_TRUE(po_header("000101", &header));
    EXPECT_EQ(text(header.buyer, 8), std::string(8, ' ')) << "B1 and B2 disagree";
    ASSERT_TRUE(po_header("000102", &header));
    EXPECT_EQ(text(header.buyer, 8), "B1      ") << "an empty buyer agrees with B1";
}

TEST_P(B2bRoute, BundlesByTheSetting)
{
    sales_line("SO1", "1", 'B', "WIDGET", "S001", 6);
    sales_line("SO1", "2", 'b', "GADGET", "S002", 2);
    // With YES neither 'B' nor 'b' lines are bought, so no header is written at all.
    testco::set_key("OPBCKBUNHD", "YES");
    OpheadRec so = order();
    EXPECT_EQ(B2bCreateForOrder(&so, "N"), 0);
    EXPECT_EQ(link_of(1), "<none>");
    EXPECT_EQ(rows_of(TABLE_POHEAD), 0);

    testco::set_key("OPBCKBUNHD", "NO");
    // The setting changes between two calls in the same process, so run state is cleared before
    // the second one.
    ResetRunState();
    EXPECT_EQ(B2bCreateForOrder(&so, "N"), 2);
    EXPECT_EQ(link_of(1), po_key("000101", 1));
    EXPECT_EQ(link_of(2), po_key("000102", 1));
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 5) << "a bundle does not count on order";
    EXPECT_DOUBLE_EQ(on_order("GADGET"), 0) << "nor does a 'b' line";
    PodetRec line;
    ASSERT_TRUE(po_line("000102", 1, &line));
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 2) << "but it is bought";
}

TEST_P(B2bRoute, SupplierNotOnFileBuysNothing)
{
    // S009 is not among the seeded suppliers. It is met first, so a number lost to it would show
    // up as 000102 on the good order.
    sales_line("SO1", "1", 'P', "WIDGET", "S009", 5);
    sales_line("SO1", "2", 'P', "GADGET", "S002", 1);
    const OpheadRec so = order();
    EXPECT_EQ(B2bCreateForOrder(&so, "N"), 1);
    EXPECT_GE(scr_log_find("POPUP supplier_invalid:", 0), 0);
    EXPECT_EQ(link_of(1), "<none>") << "left for a later run";
    EXPECT_EQ(link_of(2), po_key("000101", 1)) << "the number the failed supplier took was given back";
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 5);
}

TEST_P(B2bRoute, LineWithoutStockRecordIsLeftOut)
{
    sales_line("SO1", "1", 'P', "NOSUCH", "S001", 5);
    sales_line("SO1", "2", 'P', "WIDGET", "S001", 1);
    // This is S002's only line, and without a stock record it leaves that supplier with nothing to
    // order.
    sales_line("SO1", "3", 'P', "NOSUCH", "S002", 1);
    const OpheadRec so = order();
    EXPECT_EQ(B2bCreateForOrder(&so, "N"), 1) << "an order with no line is not raised";
    EXPECT_GE(scr_log_find("POPUP stock_missing:", 0), 0);
    EXPECT_EQ(link_of(1), "<none>");
    EXPECT_EQ(link_of(2), po_key("000101", 1));
    EXPECT_EQ(link_of(3), "<none>");
    EXPECT_EQ(rows_of(TABLE_POHEAD), 1);
    // The last number used is still 000101, so the S002 order that was not raised consumed none.
    EXPECT_EQ(testco::key_value("POLASTORD").substr(0, 6), "000101");
}

// A link cannot be written (another process holds its row): the supplier's
// order, its lines and stock changes are undone with it; the other
// supplier's order stands.
TEST_P(B2bRoute, OrderAndLinksAreOneUnit)
{
    sales_line("SO1", "1", 'P', "WIDGET", "S001", 10);
    sales_line("SO1", "2", 'P', "SPROCKET", "S001", 2);
    sales_line("SO1", "3", 'P', "GADGET", "S002", 4);
    testco::seed_rows("[optopo.m]\nso_key,po_key\n\"SO1          2\",\n");
    testco::RowHolder holder;
    // The held row belongs to S001's second line, so the failure comes when part of that
    // supplier's work is already done and has to be undone.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_OPTOPO), "SO1          2", sizeof(OptopoRec)));
    const OpheadRec so = order();
    EXPECT_EQ(B2bCreateForOrder(&so, "N"), 1);
    EXPECT_GE(scr_log_find("POPUP po_create_error:", 0), 0);
    EXPECT_EQ(link_of(1), "<none>");
    EXPECT_EQ(link_of(3), po_key("000101", 1)) << "the failed order's number was not used";
    EXPECT_EQ(rows_of(TABLE_POHEAD), 1);
    EXPECT_EQ(rows_of(TABLE_PODET), 1);
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 5);
    EXPECT_DOUBLE_EQ(on_order("SPROCKET"), 0);
    EXPECT_DOUBLE_EQ(on_order("GADGET"), 4);
    holder.release();

    EXPECT_EQ(B2bCreateForOrder(&so, "N"), 1);
    EXPECT_EQ(link_of(1), po_key("000102", 1));
    EXPECT_EQ(link_of(2), po_key("000102", 2));
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 15);
    EXPECT_DOUBLE_EQ(on_order("SPROCKET"), 2);
}

// Two processes buy the same sales orders at the same moment: every line is
// bought once, by one of them.
TEST_P(B2bRoute, TwoProcessesNeverBuyALineTwice)
{
    const std::vector<std::string> orders = {"SO1", "SO2", "SO3", "SO4", "SO5", "SO6"};
    for (const std::string &so : orders) {
        // The company seeds SO1 alone, so each sales order gets a header here before its lines.
        testco::seed_rows("[ophead.m]\norder_no,account,required_date\n" + so + ",CUST01,20/03/26\n");
        sales_line(so.c_str(), "1", 'P', "WIDGET", "S001", 1);
        sales_line(so.c_str(), "2", 'P', "GADGET", "S002", 2);
        sales_line(so.c_str(), "3", 'P', "SPROCKET", "S001", 3);
    }
    setenv("SLEEP", "1", 1);   // waits for rows the other holds retry at once
    // Open slots and the database connection are dropped before the fork so that each child opens
    // its own instead of sharing an inherited one.
    FileCloseAllSlots();
    dbi_disconnect();
    // The first pipe is a starting gate, the second brings back how many orders each child raised.
    int go[2], results[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        pid_t &child = children[c];
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(go[1]);
            char c;
            // Waits here until the parent has forked both children and writes one byte for each.
            // End of file instead of a byte gives exit status 2.
            if (read(go[0], &c, 1) != 1) std::_Exit(2);
            // One walks the orders forwards, the other backwards: they meet
            // on the same order at the same time somewhere on the way.
            int created = 0;
            for (size_t i = 0; i < orders.size(); ++i) {
                const OpheadRec h = order(orders[c == 0 ? i : orders.size() - 1 - i].c_str());
                created += B2bCreateForOrder(&h, "N");
            }
            // _Exit below runs no destructors or exit handlers, so files and connection are closed
            // by hand first.
            FileCloseAllSlots();
            dbi_disconnect();
            if (write(results[1], &created, sizeof created) != sizeof created) std::_Exit(3);
            // Leaves without returning into the test framework; otherwise the child would go on to
            // tear down the company the parent still uses.
            std::_Exit(0);
        }
    }
    close(go[0]);
    // The parent gives up its write end, so a read below sees end of file if the children die
    // without answering, instead of waiting for ever.
    close(results[1]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    int total = 0;
    for (pid_t child : children) {
        int created = 0;
        // Counts arrive in the order the children finish, not matched to the pid of this loop;
        // only their sum is used.
        EXPECT_EQ(read(results[0], &created, sizeof created), (ssize_t)sizeof created);
        total += created;
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(results[0]);
    unsetenv("SLEEP");
    // 6 sales orders with 2 suppliers each. A line bought twice would also push the 18 purchase
    // lines and the quantities below too high.
    EXPECT_EQ(total, 12);
    EXPECT_EQ(rows_of(TABLE_POHEAD), 12);
    EXPECT_EQ(rows_of(TABLE_PODET), 18);
    EXPECT_EQ(rows_of(TABLE_OPTOPO), 18);
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), 5 + 6);
    // 6 orders of 2 each; SPROCKET likewise reaches 18 with 6 orders of 3.
    EXPECT_DOUBLE_EQ(on_order("GADGET"), 12);
    EXPECT_DOUBLE_EQ(on_order("SPROCKET"), 18);
    // Twelve orders from 000101 end at 000112, so the two processes left no gap and shared no
    // number.
    EXPECT_EQ(testco::key_value("POLASTORD").substr(0, 6), "000112");
}

// Amending the sales order: an open linked line follows its sales line
// (received quantities count), lines flagged "B" are bought onto their
// supplier's open order or a new one, and the comment lines that follow
// them go to every order of the sales order.
TEST_P(B2bRoute, AmendmentFollowsTheSalesOrder)
{
    sales_line("SO1", "1", 'P', "WIDGET", "S001", 10);
    const OpheadRec so = order();
    ASSERT_EQ(B2bCreateForOrder(&so, "N"), 1);
    PodetRec line;
    ASSERT_TRUE(po_line("000101", 1, &line));
    line.qty_received = 3;
    // In this row qty_outstanding includes what has been received: 10 wanted and 3 in make 13.
    line.qty_outstanding = 13;
    testco::put_row(testco::table_path(TABLE_PODET), &line, sizeof line, po_key("000101", 1).c_str());
    // Taken after the row was rewritten directly, which leaves stock alone, so it is still 5 + 10
    // = 15.
    const double widgets = on_order("WIDGET");

    sales_line("SO1", "1", 'P', "WIDGET", "S001", 12);
    sales_line("SO1", "2", 'P', "SPROCKET", "S001", 4, "18/03/26", 'B');
    comment_line("3", "dd", "Second delivery");
    sales_line("SO1", "4", 'P', "GADGET", "S002", 5, "18/03/26", 'B');
    sales_line("SO1", "5", 'P', "NUT", "S002", 6);                       // not flagged: waits
    testco::seed_rows("[opdet.m]\norder_no,line_no,line_kind,warehouse,product,unit,flag_b,quantity,qty_decimals,"
                      "supplier,route_code\nSO1,\"   6\",P,01,NUT,EA,B,7,2,S001,Y\n");   // the other route's
    EXPECT_EQ(B2bUpdateForOrder(&so, "N"), 1) << "one new order, for S002";

    ASSERT_TRUE(po_line("000101", 1, &line));
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 15) << "12 wanted and 3 already in";
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), widgets + 2);
    EXPECT_EQ(link_of(2), po_key("000101", 2)) << "onto the supplier's open order";
    ASSERT_TRUE(po_line("000101", 2, &line));
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 4);
    EXPECT_DOUBLE_EQ(on_order("SPROCKET"), 4);
    EXPECT_EQ(link_of(4), po_key("000102", 1));
    EXPECT_DOUBLE_EQ(on_order("GADGET"), 5);
    EXPECT_EQ(link_of(5), "<none>");
    EXPECT_EQ(link_of(6), "<none>");
    // The comment follows the goods lines of each order: third on 000101, which has two of them,
    // second on 000102, which has one.
    for (const auto &c : {std::make_pair("000101", 3), std::make_pair("000102", 2)}) {
        ASSERT_TRUE(po_line(c.first, c.second, &line)) << c.first;
        EXPECT_EQ(text(line.line_type, 1), "C");
        EXPECT_EQ(text(line.desc_2, 40), "Second delivery");
    }

    // Nothing changed since: nothing moves, nothing is added.
    EXPECT_EQ(B2bUpdateForOrder(&so, "N"), 0);
    ASSERT_TRUE(po_line("000101", 1, &line));
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 15);
    EXPECT_DOUBLE_EQ(on_order("WIDGET"), widgets + 2);
    EXPECT_FALSE(po_line("000101", 4, &line)) << "no comment line twice";
    EXPECT_EQ(rows_of(TABLE_POHEAD), 2);
}

TEST_P(B2bRoute, LinkedLineOpenOrClosed)
{
    sales_line("SO1", "1", 'P', "WIDGET", "S001", 10);
    sales_line("SO1", "2", 'P', "GADGET", "S002", 1);
    const OpheadRec so = order();
    ASSERT_EQ(B2bCreateForOrder(&so, "N"), 2);
    PodetRec found;
    // Neither 0 nor -1, so the check below proves that the call sets it.
    int closed = 7;
    OpdetRec l1 = sales_row(1);
    // The result and closed together tell three states apart: -1 with 0 is an open link, 0 with -1
    // a link whose purchase line is closed, and 0 with 0 no link that counts.
    EXPECT_EQ(B2bLinkedLineOpen(&l1, &found, &closed), -1);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(text(found.product, 6), "WIDGET");

    PodetRec line;
    ASSERT_TRUE(po_line("000101", 1, &line));
    std::snprintf(line.line_status, sizeof line.line_status, "C");
    testco::put_row(testco::table_path(TABLE_PODET), &line, sizeof line, po_key("000101", 1).c_str());
    EXPECT_EQ(B2bLinkedLineOpen(&l1, &found, &closed), 0);
    EXPECT_EQ(closed, -1) << "linked, but no longer open";

    PoheadRec header;
    ASSERT_TRUE(po_header("000102", &header));
    // Closes the header while the purchase line itself stays open, so the order's status must be
    // looked at as well as the line's.
    std::snprintf(header.order_status, sizeof header.order_status, "C");
    testco::put_row(testco::table_path(TABLE_POHEAD), &header, sizeof header, "000102    ");
    OpdetRec l2 = sales_row(2);
    EXPECT_EQ(B2bLinkedLineOpen(&l2, &found, &closed), 0);
    EXPECT_EQ(closed, 0) << "a closed order counts as no link";
    // Never bought, so it has no link row; it answers the same as the closed order above.
    sales_line("SO1", "3", 'P', "NUT", "S001", 1);
    OpdetRec l3 = sales_row(3);
    EXPECT_EQ(B2bLinkedLineOpen(&l3, &found, &closed), 0);
    EXPECT_EQ(closed, 0);
}

TEST_P(B2bRoute, PreparingTheLinesShipDatesAndSuppliers)
{
    sales_line("SO1", "1", 'P', "WIDGET", "", 1, "");
    // S009 is not on file, yet it stays: a supplier already on the line is not replaced by the
    // stock item's S002.
    sales_line("SO1", "2", 'b', "GADGET", "S009", 1, "01/04/26");
    sales_line("SO1", "3", 'S', "WIDGET", "", 1, "02/04/26");
    auto line = [](int n) { return sales_row(n); };
    testco::set_key("OPSHIPDATE", "YES");
    B2bPrepareOrderLines("SO1", "25/03/26");
    EXPECT_EQ(text(line(1).ship_date, 8), "25/03/26") << "an empty ship date is filled";
    EXPECT_EQ(text(line(1).supplier, 8), "S001    ") << "the stock item's supplier";
    EXPECT_EQ(text(line(2).ship_date, 8), "01/04/26") << "a filled one stays";
    EXPECT_EQ(text(line(2).supplier, 8), "S009") << "so does a supplier";
    EXPECT_EQ(text(line(3).ship_date, 8), "02/04/26") << "a line sold from stock is left alone";

    testco::set_key("OPSHIPDATE", "NO");
    B2bPrepareOrderLines("SO1", "25/03/26");
    EXPECT_EQ(text(line(1).ship_date, 8), "        ");
    EXPECT_EQ(text(line(2).ship_date, 8), "        ");
    EXPECT_EQ(text(line(3).ship_date, 8), "02/04/26");
}

TEST_P(B2bRoute, WordsRoutesAndSuppliers)
{
    // Words are parted by blanks or commas and must match whole, so "AB" is not in "ABC". "XAB AB"
    // shows that the search goes on after a match inside a longer word. An empty token or a null
    // list gives 0.
    const struct {
        const char *list, *token;
        int in;
    } words[] = {{"AB di", "di", 1}, {"AB,CD", "CD", 1}, {"AB, CD", "AB", 1}, {"ABC", "AB", 0},
                 {"AB", "", 0},      {"", "AB", 0},      {nullptr, "AB", 0}, {"XAB AB", "AB", 1}};
    for (const auto &w : words)
        EXPECT_EQ(IsTokenInList(w.list, w.token), w.in) << (w.list ? w.list : "(null)") << " / " << w.token;
    // The first code wins unless it is blank or empty, then the second is used. The answer is in
    // capitals, or a blank when neither has a code.
    const struct {
        const char *own, *order;
        char route;
    } routes[] = {{"c", "Y", 'C'}, {" ", "w", 'W'}, {"", "p", 'P'}, {"", "", ' '}, {"y", "C", 'Y'}};
    for (const auto &r : routes) EXPECT_EQ(B2bRouteCode(r.own, r.order), r.route) << r.own << "/" << r.order;
    PlsuppRec supplier;
    EXPECT_EQ(B2bSupplierExists("S002", &supplier), 1);
    EXPECT_STREQ(supplier.name, "Bolt Brothers");
    // The row pointer may be null when only the existence of the supplier matters.
    EXPECT_EQ(B2bSupplierExists("S009", nullptr), 0);
    EXPECT_EQ(B2bSupplierExists("", nullptr), 0);

    PoheadRec header;
    // Filled with 'x' so that the first call, with 0, must really empty the delivery fields; the
    // second, with 1, copies them from the sales order.
    std::memset(&header, 'x', sizeof header);
    const OpheadRec so = order();
    B2bCopyDeliveryAddress(0, &header, &so);
    EXPECT_STREQ(header.del_address_1, "");
    EXPECT_STREQ(header.del_text_4, "");
    B2bCopyDeliveryAddress(1, &header, &so);
    EXPECT_STREQ(header.del_address_2, "2 Low Road");
    EXPECT_STREQ(header.del_code, "GB");
}

// TEST_P only defines the cases; this gives them their backends so that they run.
ORDFEED_ON_BOTH_BACKENDS(B2bRoute);

}  // namespace

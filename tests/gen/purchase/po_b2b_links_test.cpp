// Links between sales lines bought back to back and their purchase-order
// lines: reads both ways, writes, deletes, ship dates, browse, lock waits.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "run_log.h"
#include "cwin.h"
#include "korel.h"
#include "oprecs.h"
#include "po_fixture.h"
#include "po_rows.h"
#include "porecs.h"
#include "purchase.h"
#include "strecs.h"

namespace {

// Exercises the link rows that tie a sales order line to the purchase order line bought for it.
// Tests put link, order header and order line rows straight into the tables, call the B2b
// functions, then read the rows back or search the screen log for what the operator would have
// seen. In those calls 1 means the key given is a sales order's and 2 a purchase order's. The two
// lock tests fork a second process that holds a link row while this one tries to write it.
constexpr int kLinks = 62;
constexpr int kOphead = 44;
constexpr int kPodet = 47;
constexpr int kPohead = 48;

std::string so(const char *order, int line) { return porows::order_line_key(order, line); }

// Both sides use the same key layout; the two names just show in a test which side a key stands
// for.
std::string po(const char *order, int line) { return so(order, line); }

class B2bLinksTest : public pofix::Company {
protected:
    void SetUp() override
    {
        for (int t : {kLinks, kPohead, kPodet, kOphead}) pofix::clear_table(pofix::table_path(t));
        // Pop-ups and browse rows are looked up in this log, so entries from an earlier test must
        // be gone.
        scr_log_clear();
    }

    // An empty po_key is stored as 14 blanks, which stands for a purchase order not raised yet. An
    // empty ship date likewise becomes eight blanks, not an empty string. The row is stored under
    // its sales key.
    static void add_link(const std::string &so_key, const std::string &po_key, const char *ship = "")
    {
        OptopoRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.so_key, sizeof r.so_key, "%-14.14s", so_key.c_str());
        std::snprintf(r.po_key, sizeof r.po_key, "%-14.14s", po_key.c_str());
        std::snprintf(r.received, sizeof r.received, "N");
        std::snprintf(r.required_date, sizeof r.required_date, "01/02/26");
        std::snprintf(r.ship_date, sizeof r.ship_date, "%-8.8s", ship);
        pofix::put_row(pofix::table_path(kLinks), &r, sizeof r, r.so_key);
    }

    // A row that is not there fails the test but still returns a zeroed record, so the comparisons
    // that follow remain well defined.
    static OptopoRec link_of(const std::string &so_key)
    {
        OptopoRec r;
        std::memset(&r, 0, sizeof r);
        EXPECT_TRUE(pofix::row_exists(pofix::table_path(kLinks), so_key.c_str(), &r, sizeof r)) << so_key;
        return r;
    }

    static bool has_link(const std::string &so_key)
    {
        return pofix::row_exists(pofix::table_path(kLinks), so_key.c_str());
    }

    static void add_po(const char *number, double qty, double received)
    {
        PoheadRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.order_no, sizeof h.order_no, "%-10.10s", number);
        std::snprintf(h.supplier, sizeof h.supplier, "SUPP01");
        pofix::put_row(pofix::table_path(kPohead), &h, sizeof h, h.order_no);
        PodetRec d;
        std::memset(&d, 0, sizeof d);
        std::memcpy(d.order_no, po(number, 1).c_str(), 14);   // order and line, no NUL between
        std::snprintf(d.warehouse, sizeof d.warehouse, "W1");
        std::snprintf(d.product, sizeof d.product, "%-20.20s", "WIDGET");
        d.qty_outstanding = qty;
        d.qty_received = received;
        pofix::put_row(pofix::table_path(kPodet), &d, sizeof d, po(number, 1).c_str());
    }
};

TEST_F(B2bLinksTest, SalesOrderSuffix)
{
    // The suffix is the number after the slash, with no slash giving 0. It may have two digits
    // (12), and it counts as 0 when no order number stands before the slash or when letters follow
    // it.
    const struct { const char *key; int value; } cases[] = {
        {"100001/1     1", 1}, {"100001/2     1", 2}, {"100001       1", 0}, {"12345678/9   1", 9},
        {"/5           1", 0}, {"1000/ab      1", 0}, {"1000/12      3", 12}, {"", 0},
    };
    for (auto c : cases) EXPECT_EQ(B2bSoKeySuffix(c.key), c.value) << c.key;
}

TEST_F(B2bLinksTest, LatestSalesLineIsTheHighestSuffix)
{
    // Three links share this purchase line, with suffixes 1, 2 and none, so /2 wins over the
    // unsuffixed order although that one has the higher line number. The /9 belongs to another
    // purchase line and must not be picked.
    std::string line = po("000042", 1);
    add_link(so("100001/1", 1), line);
    add_link(so("100001/2", 1), line);
    add_link(so("100001", 3), line);
    add_link(so("100002/9", 1), po("000043", 1));
    // Stops the test on a null result, since the next line builds a std::string from the pointer.
    ASSERT_NE(B2bLinkLatestSoLine(line.c_str()), nullptr);
    EXPECT_EQ(std::string(B2bLinkLatestSoLine(line.c_str())), so("100001/2", 1));
    EXPECT_EQ(std::string(B2bLinkRead(line.c_str(), 2)), so("100001/2", 1));
    EXPECT_EQ(B2bLinkLatestSoLine(po("000044", 1).c_str()), nullptr);

    // Without suffixes the first row read wins.
    add_link(so("100005", 1), po("000050", 1));
    add_link(so("100005", 2), po("000050", 1));
    EXPECT_EQ(std::string(B2bLinkLatestSoLine(po("000050", 1).c_str())), so("100005", 1));
}

TEST_F(B2bLinksTest, ReadFromTheSalesLine)
{
    add_link(so("100001", 1), po("000042", 1));
    add_link(so("100001", 2), "");
    OptopoRec row;
    EXPECT_EQ(B2bLinkReadRow(so("100001", 1).c_str(), 1, &row), -1);
    EXPECT_STREQ(row.po_key, po("000042", 1).c_str());
    EXPECT_EQ(B2bLinkReadRow(so("100001", 9).c_str(), 1, &row), 0);
    EXPECT_EQ(std::string(B2bLinkRead(so("100001", 1).c_str(), 1)), po("000042", 1));
    EXPECT_EQ(B2bLinkRead(so("100001", 2).c_str(), 1), nullptr);
    EXPECT_EQ(B2bLinkRead(so("100001", 3).c_str(), 1), nullptr);
}

TEST_F(B2bLinksTest, ExistsByOrderNumberOrFullKey)
{
    add_link(so("100001", 1), "");
    add_link(so("100002", 1), "");
    add_link(so("100002", 2), po("000042", 1));
    // Order 100001 has a link row but a blank purchase side, so the answer is 0 by order number
    // and by full key alike. Order 100002 has one blank and one filled row.
    EXPECT_EQ(B2bLinkExists("100001", 1), 0) << "a row without a purchase-order side does not count";
    EXPECT_EQ(B2bLinkExists(so("100001", 1).c_str(), 1), 0);
    EXPECT_EQ(B2bLinkExists(so("100002", 2).c_str(), 1), -1);
    EXPECT_EQ(B2bLinkExists("100003", 1), 0);
    EXPECT_EQ(B2bLinkExists(po("000042", 1).c_str(), 2), -1);
    EXPECT_EQ(B2bLinkExists("000042", 2), -1);
    EXPECT_EQ(B2bLinkExists("000041", 2), 0);
}

TEST_F(B2bLinksTest, WriteCreatesThenChangesOnlyTheFieldsGiven)
{
    std::string s = so("100001", 1);
    std::string p = po("000042", 1);
    // The row does not exist yet, so this call creates it. The null ship date leaves that field
    // empty, whereas the helper above would have stored blanks.
    B2bLinkWrite(s.c_str(), 1, s.c_str(), p.c_str(), "05/03/26", nullptr, "N");
    OptopoRec r = link_of(s);
    EXPECT_STREQ(r.po_key, p.c_str());
    EXPECT_STREQ(r.required_date, "05/03/26");
    EXPECT_STREQ(r.ship_date, "");
    EXPECT_STREQ(r.received, "N");

    // Null means leave the field alone: of the whole row just the ship date changes, and the keys,
    // required date and received flag are passed as null.
    B2bLinkWrite(s.c_str(), 1, nullptr, nullptr, nullptr, "09/03/26", nullptr);
    r = link_of(s);
    EXPECT_STREQ(r.so_key, s.c_str());
    EXPECT_STREQ(r.po_key, p.c_str());
    EXPECT_STREQ(r.required_date, "05/03/26");
    EXPECT_STREQ(r.ship_date, "09/03/26");

    // A row that is not there yet keeps the key it was asked for.
    std::string t = so("100001", 2);
    B2bLinkWrite(t.c_str(), 1, nullptr, nullptr, nullptr, "10/03/26", nullptr);
    EXPECT_STREQ(link_of(t).so_key, t.c_str());
}

TEST_F(B2bLinksTest, DeleteByOrderNumberOrByPurchaseLine)
{
    add_link(so("100001", 1), po("000042", 1));
    add_link(so("100001", 2), "");
    add_link(so("100002", 1), po("000042", 1));
    add_link(so("100003", 1), po("000043", 1));
    B2bLinkDelete("100001", 1);
    EXPECT_FALSE(has_link(so("100001", 1)));
    EXPECT_FALSE(has_link(so("100001", 2)));
    EXPECT_TRUE(has_link(so("100002", 1)));

    // Puts back the link just deleted, so that the delete by purchase line has links from two
    // different sales orders to remove, while 100003 on another purchase line stays.
    add_link(so("100001", 1), po("000042", 1));
    B2bLinkDelete(po("000042", 1).c_str(), 2);
    EXPECT_FALSE(has_link(so("100001", 1)));
    EXPECT_FALSE(has_link(so("100002", 1)));
    EXPECT_TRUE(has_link(so("100003", 1)));

    B2bLinkDelete(so("100003", 1).c_str(), 1);
    EXPECT_FALSE(has_link(so("100003", 1)));
    B2bLinkDelete(so("100009", 1).c_str(), 1);   // nothing there: nothing happens
}

TEST_F(B2bLinksTest, ShipDateGoesToTheLineAndTheNewestLink)
{
    add_po("000042", 5, 0);
    std::string line = po("000042", 1);
    add_link(so("100001/1", 1), line);
    add_link(so("100001/2", 1), line);
    // The last argument, 1, has the date written to the purchase line as well; with 0 below just
    // the link gets it. The link changed is that of the highest suffix, /2, and the older /1 keeps
    // the eight blanks it was stored with.
    EXPECT_EQ(B2bSetShipDate(line.c_str(), "12/04/26", 0, 1), -1);
    PodetRec d;
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPodet), line.c_str(), &d, sizeof d));
    EXPECT_STREQ(d.ship_date, "12/04/26");
    EXPECT_STREQ(link_of(so("100001/2", 1)).ship_date, "12/04/26");
    EXPECT_STREQ(link_of(so("100001/1", 1)).ship_date, "        ");

    // Only the link: the line keeps its date.
    EXPECT_EQ(B2bSetShipDate(line.c_str(), "13/04/26", 0, 0), -1);
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPodet), line.c_str(), &d, sizeof d));
    EXPECT_STREQ(d.ship_date, "12/04/26");
    EXPECT_STREQ(link_of(so("100001/2", 1)).ship_date, "13/04/26");
}

TEST_F(B2bLinksTest, ShipDateFailures)
{
    // The key that answers the pop-up has to be queued before the call that shows it.
    scr_script_push("RETURN");
    EXPECT_EQ(B2bSetShipDate(po("000077", 1).c_str(), "12/04/26", 0, 1), 0);
    EXPECT_GE(scr_log_find("POPUP pohead_missing", 0), 0);

    add_po("000042", 5, 0);
    // Leaves the header without its line, so the failure moves on from the header to the line.
    pofix::erase_row(pofix::table_path(kPodet), po("000042", 1).c_str());
    scr_script_push("RETURN");
    EXPECT_EQ(B2bSetShipDate(po("000042", 1).c_str(), "12/04/26", 0, 1), 0);
    EXPECT_GE(scr_log_find("POPUP poline_missing", 0), 0);

    // No sales line linked to the purchase line.
    add_po("000042", 5, 0);
    EXPECT_EQ(B2bSetShipDate(po("000042", 1).c_str(), "12/04/26", 0, 1), 0);

    // The sales order itself is gone.
    add_link(so("100001", 1), po("000042", 1));
    scr_script_push("RETURN");
    // The third argument, 1, makes the sales order header part of the check. The fixture emptied
    // that table and nothing was put in it, so the call stops there although the link exists.
    EXPECT_EQ(B2bSetShipDate(po("000042", 1).c_str(), "12/04/26", 1, 0), 0);
    EXPECT_GE(scr_log_find("POPUP ophead_missing", 0), 0);
}

TEST_F(B2bLinksTest, BrowseOfASalesOrderShowsNotRaised)
{
    add_po("000042", 5, 2);
    add_link(so("100001", 1), po("000042", 1), "07/04/26");
    add_link(so("100001", 2), "");
    // This sales order shares the purchase line but is not the one browsed, so it must not appear
    // in the list.
    add_link(so("100002", 1), po("000042", 1));
    scr_script_push("F1");
    EXPECT_EQ(B2bLinkBrowse("100001", 1, 0), 0);
    int row1 = scr_log_find("ROW 000042", 0);
    ASSERT_GE(row1, 0);
    std::string text = scr_log_line(row1);
    EXPECT_NE(text.find("SUPP01"), std::string::npos) << text;
    EXPECT_NE(text.find("W1WIDGET"), std::string::npos) << text;
    EXPECT_NE(text.find("     5.00"), std::string::npos) << text;
    EXPECT_NE(text.find("     2.00"), std::string::npos) << text;
    EXPECT_NE(text.find("07/04/26"), std::string::npos) << text;
    EXPECT_GE(scr_log_find("ROW Not raised", 0), 0);
    EXPECT_GE(scr_log_find("Purchase orders of sales order 100001", 0), 0);
    EXPECT_EQ(scr_log_find("ROW 100002", 0), -1);

    // Leaving with F9 gives -1, where F1 above gave 0.
    scr_script_push("F9");
    EXPECT_EQ(B2bLinkBrowse("100001", 1, 1), -1);
}

TEST_F(B2bLinksTest, BrowseOfAPurchaseOrderShowsHeldSalesOrders)
{
    add_po("000042", 5, 0);
    OpheadRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.order_no, sizeof h.order_no, "100001");
    std::snprintf(h.account, sizeof h.account, "CUST01");
    // The browse turns this flag into the word Held, which is looked for in the row's text along
    // with the customer's account.
    std::snprintf(h.hold_flag, sizeof h.hold_flag, "H");
    pofix::put_row(pofix::table_path(kOphead), &h, sizeof h, "100001");
    add_link(so("100001", 1), po("000042", 1));
    scr_script_push("F1");
    EXPECT_EQ(B2bLinkBrowse("000042", 2, 0), 0);
    int row = scr_log_find("ROW 100001", 0);
    ASSERT_GE(row, 0);
    std::string text = scr_log_line(row);
    EXPECT_NE(text.find("Held"), std::string::npos) << text;
    EXPECT_NE(text.find("CUST01"), std::string::npos) << text;
    // The mode still tells the side last browsed after the browse has returned.
    EXPECT_EQ(B2bBrowseMode(), 2);
}

TEST_F(B2bLinksTest, SupplierOfAStockItemBySTSUPPSEL)
{
    StockRec s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.supplier_1, sizeof s.supplier_1, "PRIME");
    std::snprintf(s.supplier_2, sizeof s.supplier_2, "LATEST");
    // P takes the first supplier and L the second; another letter or no key at all gives eight
    // blanks. Names come back padded to eight characters, so LATEST is followed by two blanks.
    const struct { const char *sel; const char *supplier; } cases[] = {
        {"P", "PRIME   "}, {"L", "LATEST  "}, {"X", "        "}, {nullptr, "        "},
    };
    for (auto c : cases) {
        if (c.sel) pofix::set_key("STSUPPSEL", c.sel);
        else pofix::drop_key("STSUPPSEL");
        EXPECT_STREQ(PoSupplierFromStock(&s), c.supplier) << (c.sel ? c.sel : "(none)");
    }
    // The key is set back to P, which did find a supplier, so the blanks below are due to the null
    // record.
    pofix::set_key("STSUPPSEL", "P");
    EXPECT_STREQ(PoSupplierFromStock(nullptr), "        ");
}

// Another process takes the link row and holds it for the time given; its
// pid once it holds it.
pid_t hold_link(const std::string &so_key, int millis)
{
    std::string path = pofix::table_path(kLinks);
    // The connection is dropped before the fork because an open SQLite connection must not be
    // carried into a child process. Each side opens its own afterwards.
    FileCloseAllSlots();
    dbi_disconnect();
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        char key[DBI_KEY_SIZE + 1];
        std::snprintf(key, sizeof key, "%s", so_key.c_str());
        OptopoRec r;
        // The second 1 in the read asks for the lock, where plain reads pass 0. If it fails the
        // child exits without writing, the pipe closes, and the parent returns -1.
        if (h < 0 || dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r) < 0) std::_Exit(2);
        if (write(ready[1], "L", 1) != 1) std::_Exit(3);
        usleep(millis * 1000);
        // Disconnecting gives the row up; a waiting writer can go on from here.
        dbi_disconnect();
        // Ends the child without running the exit handlers and static destructors it inherited
        // from the test program.
        std::_Exit(0);
    }
    // The parent's copy of the write end has to be closed first; otherwise the read below would
    // wait forever if the child died before sending its byte.
    close(ready[1]);
    char c;
    if (child < 0 || read(ready[0], &c, 1) != 1) child = -1;
    close(ready[0]);
    return child;
}

// Waits for the child, so it also ensures that the row is no longer held when the caller goes on.
// A child that could not lock the row or signal exits with 2 or 3 and gives false.
bool ended_well(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another process holds the link: an unattended run logs the wait, sleeps
// between attempts and writes once the row is free.
TEST_F(B2bLinksTest, LockedLinkIsWaitedForWithoutOperator)
{
    std::string s = so("100001", 1);
    add_link(s, po("000042", 1));
    // The child holds the row for a second and a half, so the write below meets the lock and has
    // to try again.
    pid_t child = hold_link(s, 1500);
    ASSERT_GT(child, 0);
    unsetenv("SLEEP");
    // With an operator present the wait would go through a pop-up, so the test makes sense just in
    // a run without a screen.
    ASSERT_TRUE(scr_headless());
    B2bLinkWrite(s.c_str(), 1, nullptr, nullptr, nullptr, "20/05/26", nullptr);
    EXPECT_TRUE(ended_well(child));
    EXPECT_STREQ(link_of(s).ship_date, "20/05/26");
    EXPECT_EQ(scr_log_find("POPUP b2b_locked", 0), -1) << "no pop-up without an operator";
    EXPECT_NE(testco::run_log().find("Link " + s + " is in use"), std::string::npos);
}

// Once this process's transaction has written, the link's holder could not
// commit while it waited: the write gives up at once, leaving the row as it is.
TEST_F(B2bLinksTest, LockedLinkIsNotWaitedForOnceTheTransactionHasWritten)
{
    std::string s = so("100002", 1);
    add_link(s, po("000043", 1), "01/01/26");
    pid_t child = hold_link(s, 3000);
    ASSERT_GT(child, 0);
    unsetenv("SLEEP");
    dbi_beginx();
    // Makes the transaction count as having written before the link is touched, which is the
    // condition that forbids waiting. Without it the write would take the waiting path of the test
    // above.
    ASSERT_EQ(dbi_write_lock(FileHandle(kLinks, 2)), NOERROR);
    const auto start = std::chrono::steady_clock::now();
    B2bLinkWrite(s.c_str(), 1, nullptr, nullptr, nullptr, "20/05/26", nullptr);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The code is read before the abort, which may set one of its own.
    EXPECT_EQ(*Geterrcode(), LOCKED);
    dbi_abortx();
    // One second is well short of the three for which the child holds the row, so a write that
    // waited for it would break this limit.
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_TRUE(ended_well(child));
    EXPECT_STREQ(link_of(s).ship_date, "01/01/26");
}

}  // namespace

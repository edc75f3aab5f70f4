// Cross-references of the one-order-per-line route: which purchase order was
// raised for which sales line, read from either side.
#include <cstring>
#include <string>

#include "cwin.h"
#include "oprecs.h"
#include "po_fixture.h"
#include "po_rows.h"
#include "porecs.h"
#include "purchase.h"

namespace {

// Table numbers as pofix::table_path takes them: the cross-references, the purchase order lines
// and the purchase order headers.
constexpr int kXref = 804;
constexpr int kPodet = 47;
constexpr int kPohead = 48;

// The key of a sales line is the order number padded to ten characters and the line number right
// aligned in four, as in "200001       1".
std::string so(const char *order, int line) { return porows::order_line_key(order, line); }

class OpXrefTest : public pofix::Company {
protected:
    void SetUp() override
    {
        // The tables are emptied for each test, because several of them use the same order numbers
        // and also check that rows are absent.
        for (int t : {kXref, kPohead, kPodet}) pofix::clear_table(pofix::table_path(t));
        dir_ = GetSysKey("OPFILESDD", "00");
        // The browse test searches the whole screen log, so nothing from an earlier screen may be
        // left in it.
        scr_log_clear();
    }

    // A sales line record: only its order and line numbers are read.
    void write(const char *order, int line, const char *number)
    {
        OpdetRec sales_line{};
        const std::string key = so(order, line);
        // The key is cut into the record's two fields, neither of them terminated here: the order
        // number first, then the four characters of the line.
        std::memcpy(sales_line.order_no, key.data(), sizeof sales_line.order_no);
        std::memcpy(sales_line.line_no, key.data() + sizeof sales_line.order_no, 4);
        OpXrefWrite(dir_.c_str(), &sales_line, number);
    }

    OpxrefRec row(const std::string &key)
    {
        OpxrefRec r;
        std::memset(&r, 0, sizeof r);
        // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. A
        // missing row comes back as zeros.
        EXPECT_TRUE(pofix::row_exists(pofix::table_path(kXref), key.c_str(), &r, sizeof r)) << key;
        return r;
    }

    bool has_row(const std::string &key) { return pofix::row_exists(pofix::table_path(kXref), key.c_str()); }

    std::string dir_;
};

// The sales line is the key, so the second write overwrites the row. The number is stored padded
// to ten, and the old one can no longer be found from the purchase side.
TEST_F(OpXrefTest, SecondWriteReplacesTheNumber)
{
    write("200001", 1, "000042");
    write("200001", 1, "000043");
    OpxrefRec r = row(so("200001", 1));
    EXPECT_STREQ(r.po_no, "000043    ");
    EXPECT_EQ(std::string(r.spare), std::string(39, ' '));
    EXPECT_EQ(OpXrefFind(dir_.c_str(), 2, "000042    "), nullptr);
}

// Side 1 takes a sales line key and gives the purchase order number; side 2 takes the number and
// gives the sales line key.
TEST_F(OpXrefTest, FindReturnsTheOtherSide)
{
    write("200001", 1, "000042");
    ASSERT_NE(OpXrefFind(dir_.c_str(), 1, so("200001", 1).c_str()), nullptr);
    EXPECT_STREQ(OpXrefFind(dir_.c_str(), 1, so("200001", 1).c_str()), "000042    ");
    EXPECT_EQ(std::string(OpXrefFind(dir_.c_str(), 2, "000042    ")), so("200001", 1));
    EXPECT_EQ(OpXrefFind(dir_.c_str(), 1, so("200001", 2).c_str()), nullptr);
}

TEST_F(OpXrefTest, EmptyNumberDoesNotCountAsRaised)
{
    write("200001", 1, "");
    EXPECT_TRUE(has_row(so("200001", 1)));
    EXPECT_EQ(OpXrefExists(dir_.c_str(), 1, so("200001", 1).c_str()), 0);
    EXPECT_EQ(OpXrefExists(dir_.c_str(), 1, "200001"), 0);

    write("200001", 2, "000042");
    EXPECT_EQ(OpXrefExists(dir_.c_str(), 1, "200001"), 1) << "any line of the order";
    EXPECT_EQ(OpXrefExists(dir_.c_str(), 1, so("200001", 2).c_str()), 1);
    EXPECT_EQ(OpXrefExists(dir_.c_str(), 1, "200002"), 0);
    EXPECT_EQ(OpXrefExists(dir_.c_str(), 2, "000042"), 1);
    EXPECT_EQ(OpXrefExists(dir_.c_str(), 2, "000099"), 0);
}

// A full line key deletes that line only, a padded order number deletes the lines left under it,
// and side 2 deletes by purchase order number.
TEST_F(OpXrefTest, DeleteByOrderNumberOrSalesLine)
{
    write("200001", 1, "000042");
    write("200001", 2, "");
    write("200001", 3, "000043");
    write("200002", 1, "000044");
    OpXrefDelete(dir_.c_str(), so("200001", 2).c_str(), 1);
    EXPECT_FALSE(has_row(so("200001", 2)));
    EXPECT_TRUE(has_row(so("200001", 1)));
    EXPECT_TRUE(has_row(so("200001", 3)));

    OpXrefDelete(dir_.c_str(), "200001    ", 1);
    EXPECT_FALSE(has_row(so("200001", 1)));
    EXPECT_FALSE(has_row(so("200001", 3)));
    EXPECT_TRUE(has_row(so("200002", 1)));

    OpXrefDelete(dir_.c_str(), "000044", 2);
    EXPECT_FALSE(has_row(so("200002", 1)));
}

TEST_F(OpXrefTest, TableThatDoesNotOpenAnswersNone)
{
    write("200001", 1, "000042");
    EXPECT_EQ(OpXrefFind("/nonexistent-dir/", 1, so("200001", 1).c_str()), nullptr);
    EXPECT_EQ(OpXrefExists("/nonexistent-dir/", 1, "200001"), 0);
}

TEST_F(OpXrefTest, BrowseShowsLineOneOfEachOrder)
{
    PoheadRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.order_no, sizeof h.order_no, "000042    ");
    std::snprintf(h.supplier, sizeof h.supplier, "SUPP07");
    pofix::put_row(pofix::table_path(kPohead), &h, sizeof h, h.order_no);
    PodetRec d;
    std::memset(&d, 0, sizeof d);
    std::memcpy(d.order_no, "000042       1", 14);
    std::snprintf(d.warehouse, sizeof d.warehouse, "W2");
    std::snprintf(d.product, sizeof d.product, "%-20.20s", "BOLT");
    d.qty_outstanding = 8;
    d.qty_received = 3;
    std::snprintf(d.due_date, sizeof d.due_date, "02/06/26");
    std::snprintf(d.ship_date, sizeof d.ship_date, "30/05/26");
    pofix::put_row(pofix::table_path(kPodet), &d, sizeof d, "000042       1");
    write("200001", 1, "000042");
    write("200001", 2, "");
    // Belongs to another sales order, so its number must not turn up in the browse of 200001.
    write("200003", 1, "000050");

    // The key press is queued before the browse starts, because the call returns only once the
    // operator leaves the screen.
    scr_script_push("F1");
    OpXrefBrowse("200001");
    int at = scr_log_find("ROW 000042", 0);
    ASSERT_GE(at, 0);
    std::string text = scr_log_line(at);
    for (const char *part : {"SUPP07", "W2BOLT", "     8.00", "     3.00", " Y ", "02/06/26", "30/05/26"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_GE(scr_log_find("Purchase orders of sales order 200001", 0), 0);
    EXPECT_EQ(scr_log_find("ROW 000050", 0), -1);
    // The line without a number shows empty columns.
    int empty = scr_log_find("ROW      ", 0);
    ASSERT_GE(empty, 0);
    // Position 4 is just past "ROW ", so this asks for nothing but blanks in all the columns.
    EXPECT_EQ(std::string(scr_log_line(empty)).find_first_not_of(' ', 4), std::string::npos);
}

}  // namespace

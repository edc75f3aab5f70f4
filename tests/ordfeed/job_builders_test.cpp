// The order builders of the load on a company of their own: the header from
// supplier and load header, and comment lines under the first free number.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "plrecs.h"
#include "pogenord1.h"
#include "porecs.h"
#include "posettings.h"
#include "temp_company.h"

namespace {

// All tests share one company, created once for the suite and not cleared in between. They stay
// apart by using order numbers of their own: H1, NAME1, DUPH, U1 and C1. A new test needs a number
// that none of these uses.
class LoadBuilders : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(co_.create("ordfeed-job", "co"));
        ASSERT_NO_FATAL_FAILURE(co_.seed("[sysdir.m]\nkey_name,key_value\nCO,UNIT\nSTVALDEC,2\nSTQTYDEC,2\n"
                                         "POBUYIDOFF,YES\n"
                                         "[podet.m]\norder_no,line_no,line_type\nC1,\"   1\",P\nC1,\"   3\",P\n",
                                         "t.seed"));
    }
    static void TearDownTestSuite()
    {
        dbi_close(-1, 0);
        co_.remove();
    }

    // The SUP codes differ from the LOAD codes used in the header test, so each code in a header
    // tells which side it came from.
    static PlsuppRec supplier()
    {
        PlsuppRec s{};
        std::strcpy(s.supplier, "S001");
        std::strcpy(s.supp_code2, "ACME");
        std::strcpy(s.name, "Acme Supplies Ltd");
        std::strcpy(s.address_1, "1 High Street");
        std::strcpy(s.trans_code_1, "SUP1");
        std::strcpy(s.trans_code_2, "SUP2");
        std::strcpy(s.trans_code_3, "SUP3");
        std::strcpy(s.tax_class, "STD");
        std::strcpy(s.code_3ch, "ACM");
        return s;
    }

    // The row of "po/podet.m" under key; false when missing.
    static bool read_line(const char *key, PodetRec *line)
    {
        int h = dbi_open("po/podet.m", DBI_MODE_ENQUIRY, 0, 1);
        char k[DBI_KEY_SIZE];
        std::snprintf(k, sizeof k, "%s", key);
        // A negative result means there is no such row. The outcome is kept in a variable so that
        // the table is closed either way.
        bool found = dbi_read(h, DBI_READ_D, k, 1, 0, line, sizeof *line) >= 0;
        dbi_close(h, 0);
        return found;
    }

    // Static because the suite's set-up and tear-down are static functions; inline lets the member
    // be defined here, without a separate definition outside the class.
    static inline testco::TempCompany co_;
};

TEST_F(LoadBuilders, HeaderTakesTheLoadsCodesAndTheSuppliersWhereTheLoadHasNone)
{
    OrdfeedhRec load{};
    std::strcpy(load.order_id, "H1");
    std::strcpy(load.supp_no, "S001");
    std::strcpy(load.order_date, "15/01/25");
    std::strcpy(load.reqd_date, "22/01/25");
    std::strcpy(load.supp_ref, "REF");
    std::strcpy(load.anal_1, "LOAD1");
    std::strcpy(load.anal_2, "   ");   // blank counts as empty
    std::strcpy(load.anal_3, "LOAD3");
    std::strcpy(load.memo_1, "MEMO");
    PlsuppRec s = supplier();
    PoheadRec h;
    // The order number is passed padded to ten characters, while the row is read back below under
    // plain "H1".
    ASSERT_EQ(PoCreateHeader(&h, &s, "H1        ", &load), 0);

    PoheadRec back{};
    int handle = dbi_open("po/pohead.m", DBI_MODE_ENQUIRY, 0, 1);
    char key[DBI_KEY_SIZE] = "H1";
    ASSERT_GE(dbi_read(handle, DBI_READ_D, key, 1, 0, &back, sizeof back), 0);
    dbi_close(handle, 0);
    // Comparing the whole record first means that the field checks below, made on the row read
    // back, hold for the header in memory too.
    EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0) << "the row on file is the header built";
    EXPECT_STREQ(back.trans_code_1, "LOAD1");
    // The load's second code is three blanks, so the supplier's SUP2 stands in for it, while the
    // first and third keep the load's own.
    EXPECT_STREQ(back.trans_code_2, "SUP2");
    EXPECT_STREQ(back.trans_code_3, "LOAD3");
    EXPECT_STREQ(back.supplier_name, "Acme Supplies Ltd");
    EXPECT_STREQ(back.supp_code2, "ACME");
    EXPECT_STREQ(back.order_date, "15/01/25");
    EXPECT_STREQ(back.reqd_date, "22/01/25");
    EXPECT_STREQ(back.memo_1, "MEMO");
    EXPECT_STREQ(back.buyer, "        ");  // buyer ids off
    EXPECT_STREQ(back.yn_flag_1, "N");
    EXPECT_STREQ(back.yn_flag_2, "N");
    EXPECT_STREQ(back.req_no, "          ");
    EXPECT_STREQ(back.supp_code_3ch, "ACM");
}

// A name that fills its field to the last byte (no terminator) is cut at
// the field: the address beside it never joins the name.
TEST_F(LoadBuilders, HeaderTakesTheSupplierNameNoFurtherThanItsField)
{
    OrdfeedhRec load{};
    std::strcpy(load.supp_no, "S001");
    std::strcpy(load.order_date, "15/01/25");
    PlsuppRec s = supplier();
    // Every byte is an N, so nothing inside the field ends the text, and a plain string copy would
    // read on into the fields behind it.
    std::memset(s.name, 'N', sizeof s.name);
    PoheadRec h;
    ASSERT_EQ(PoCreateHeader(&h, &s, "NAME1", &load), 0);
    // One character fewer than the field holds, since the last byte is needed for the terminator.
    EXPECT_EQ(std::string(h.supplier_name), std::string(sizeof s.name - 1, 'N'));
    EXPECT_STREQ(h.address_1, "1 High Street");
}

TEST_F(LoadBuilders, HeaderOfANumberOnFileIsNotWritten)
{
    OrdfeedhRec load{};
    std::strcpy(load.supp_no, "S001");
    std::strcpy(load.order_date, "15/01/25");
    PlsuppRec s = supplier();
    PoheadRec h;
    ASSERT_EQ(PoCreateHeader(&h, &s, "DUPH", &load), 0);
    // The second header has another supplier name but the same order number, so it is the number
    // that gets it refused.
    std::strcpy(s.name, "Someone Else");
    EXPECT_EQ(PoCreateHeader(&h, &s, "DUPH", &load), -1);
    EXPECT_LT(*Geterrcode(), 0);
}

// An item stocked in EA and bought in BOX: the loaded line is ordered in the
// stock unit its quantity is given in, at factor one, under POMULTUNIT too.
TEST_F(LoadBuilders, StockLineIsOrderedInTheItemsStockUnit)
{
    ASSERT_NO_FATAL_FAILURE(co_.seed("[sysdir.m]\nkey_name,key_value\nPOMULTUNIT,YES\nST_INSTAL,YES\n"
                                     "[stock.m]\nwarehouse,product,description,stock_unit,purchase_unit,"
                                     "qty_decimals,standard_cost\n"
                                     "01,CRATE,Crate,EA,BOX,0,4.00\n",
                                     "units.seed"));
    // Settings loaded earlier in the run would not know the keys just seeded; the reset makes the
    // next load read them.
    ResetPoSettings();
    // The assertion takes its arguments by reference, and a reference cannot bind to a packed
    // field; the cast makes a plain int first.
    ASSERT_EQ(static_cast<int>(LoadPoSettings()->purchase_unit_mode), 1);   // a packed field, copied out
    OrdfeeddRec detail{};
    std::strcpy(detail.wh, "01");
    std::strcpy(detail.prod, "CRATE");
    std::strcpy(detail.qty_s, "12");
    std::strcpy(detail.price_s, "4.00");
    PlsuppRec s = supplier();
    PoheadRec h{};
    std::strcpy(h.order_no, "U1");
    std::strcpy(h.supplier, "S001");
    std::strcpy(h.reqd_date, "22/01/25");
    PodetRec made{};
    ASSERT_EQ(PoCreateStockLine("U1", &detail, &s, &h, &made, 2), 0) << ErrcodeName(*Geterrcode());
    PodetRec line{};
    // The key is "U1" padded to ten characters plus "1" right-aligned in four: the first line of a
    // new order gets number 1.
    ASSERT_TRUE(read_line("U1           1", &line));
    // The three fields are joined so that one comparison covers them all and a failure prints them
    // together. BOX, the purchase unit, must appear in neither unit field.
    EXPECT_EQ(std::string(line.order_unit) + "|" + line.order_unit_2 + "|" + line.unit_operator, "EA|EA|*");
    EXPECT_DOUBLE_EQ(line.unit_factor, 1.0);
    // At factor 1 the order-unit figures equal the loaded ones: 12 pieces at 4.00 each.
    EXPECT_DOUBLE_EQ(line.qty_outstand_ou, 12.0);
    EXPECT_DOUBLE_EQ(line.order_price_ou, 4.0);
    // Forgets the loaded settings only; the keys seeded above are not taken out of the company
    // here.
    ResetPoSettings();
}

TEST_F(LoadBuilders, CommentLineTakesTheFirstFreeNumber)
{
    const std::string comment(50, 'x');
    ASSERT_EQ(PoWriteCommentLine("C1", "d5", comment.c_str()), 0);
    PodetRec line{};
    ASSERT_TRUE(read_line("C1           2", &line));
    EXPECT_STREQ(line.line_type, "C");
    EXPECT_STREQ(line.warehouse, "d5");
    EXPECT_STREQ(line.product, std::string(20, ' ').c_str());
    // desc_2 takes 40 characters, so the last 10 of the 50 passed in are cut off.
    EXPECT_STREQ(line.desc_2, std::string(40, 'x').c_str());
    ASSERT_EQ(PoWriteCommentLine("C1", "d", "next"), 0);
    ASSERT_TRUE(read_line("C1           4", &line));
    EXPECT_STREQ(line.desc_2, "next");
}

} // namespace

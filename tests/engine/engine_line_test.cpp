// The line engine: line numbers, the supplier-price key, and a stock line
// written with everything that belongs to it, read back field for field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "pcpocreate.h"
#include "ponlvar.h"
#include "tables.h"
#include "traced_reads.h"
#include "vatrecs.h"

namespace {

using engine::header_in;
using fieldtext::copy;

class LineEngine : public engine::Company {
protected:
    void SetUp() override
    {
        engine::Company::SetUp();
        pofix::clear_table(pofix::table_path(TABLE_PODET));
        pofix::clear_table(pofix::table_path(27));
        pofix::clear_table(pofix::table_path(TABLE_POVHST));
    }
};

void put_line(const char *order, int number)
{
    PodetRec l;
    std::memset(&l, 0, sizeof l);
    char key[16];
    std::snprintf(key, sizeof key, "%-10s%4d", order, number);
    std::memcpy(l.order_no, key, 14);
    std::strcpy(l.line_type, "C");
    pofix::put_row(pofix::table_path(TABLE_PODET), &l, sizeof l, key);
}

TEST_F(LineEngine, FirstFreeLineNumberFillsAGap)
{
    put_line("000300", 1);
    put_line("000300", 3);
    char key[16] = "";
    EXPECT_EQ(PoFirstFreeLine(FileHandle(TABLE_PODET, 2), "000300", key), 2);
    EXPECT_STREQ(key, "000300       2");
    EXPECT_EQ(PoFirstFreeLine(FileHandle(TABLE_PODET, 2), "000301", key), 1);
}

// The order being built goes on from its last number; a line already there
// is still skipped, a number whose line was not written is given again,
// another order still starts from 1, and once the order is done a gap is
// filled again.
TEST_F(LineEngine, AnOrderBeingBuiltNumbersOnFromItsLastLine)
{
    const int podet = FileHandle(TABLE_PODET, 2);
    put_line("000310", 1);
    put_line("000310", 3);
    char key[16] = "";
    PoBuildOrderLines("000310");
    const struct {
        const char *order;
        int number;
        bool written;
    } steps[] = {{"000310", 2, true},  {"000310", 4, false}, {"000310", 4, true}, {"000311", 1, true},
                 {"000310", 5, true},  {"000311", 2, true},  {"000310", 6, true}};
    for (const auto &step : steps) {
        EXPECT_EQ(PoFirstFreeLine(podet, step.order, key), step.number) << step.order;
        if (step.written) put_line(step.order, step.number);
    }
    EXPECT_STREQ(key, "000310       6");
    PoEndOrderLines();
    pofix::erase_row(pofix::table_path(TABLE_PODET), "000310       2");
    EXPECT_EQ(PoFirstFreeLine(podet, "000310", key), 2);
    PoBuildOrderLines("000310");
    EXPECT_EQ(PoFirstFreeLine(podet, "000310", key), 2) << "a new build starts from 1";
    PoEndOrderLines();
}

// A line written while its order is built is behind the search for good:
// the next number is looked for after it, and another order's line moves
// nothing.
TEST_F(LineEngine, AWrittenLineMovesTheSearchPastIt)
{
    const int podet = FileHandle(TABLE_PODET, 2);
    char key[16] = "";
    PoBuildOrderLines("000320");
    ASSERT_EQ(PoFirstFreeLine(podet, "000320", key), 1);
    put_line("000320", 1);
    PoOrderLineWritten("000320", 1);
    PoOrderLineWritten("000321", 7);
    EXPECT_EQ(PoFirstFreeLine(podet, "000320", key), 2);
    EXPECT_STREQ(key, "000320       2");
    PoEndOrderLines();
    PoOrderLineWritten("000320", 5);
    pofix::erase_row(pofix::table_path(TABLE_PODET), "000320       1");
    EXPECT_EQ(PoFirstFreeLine(podet, "000320", key), 1) << "no order being built: from 1";
}

// Once the table shows no line of the order after a free number, the
// numbers after it are given without a look, but for one given out before,
// which may have been written without notice; a line on file further on is
// still skipped, and another order's lines after the order count for nothing.
TEST_F(LineEngine, NumbersAfterTheOrdersLastLineNeedNoLook)
{
    const int podet = FileHandle(TABLE_PODET, 2);
    put_line("000330", 4);
    put_line("000333", 1);
    const struct {
        const char *order;
        int number;
        bool written, noted;
    } steps[] = {{"000330", 1, true, false}, {"000330", 2, true, true},   {"000330", 3, true, false},
                 {"000330", 5, true, true},  {"000332", 1, true, false}, {"000332", 2, true, true},
                 {"000332", 3, false, false}, {"000332", 3, true, false}, {"000332", 4, true, false},
                 {"000332", 5, true, false}};
    char key[16] = "";
    const char *building = "";
    for (const auto &step : steps) {
        if (std::strcmp(building, step.order) != 0) PoBuildOrderLines(building = step.order);
        ASSERT_EQ(PoFirstFreeLine(podet, step.order, key), step.number) << step.order;
        if (step.written) put_line(step.order, step.number);
        if (step.noted) PoOrderLineWritten(step.order, step.number);
    }
    PoEndOrderLines();
}

// An order whose header was just added has no line: its numbers are given
// from 1 without a look at the table, but for a number given out before,
// which may have been written without notice. A line already there under a
// number never given (left by an order removed without it) is not looked
// for: its number is given again, and the line's write refuses it.
TEST_F(LineEngine, ANewOrdersNumbersNeedNoLookButForOnesGivenBefore)
{
    const int podet = FileHandle(TABLE_PODET, 2);
    put_line("000340", 4);
    const struct {
        int number;
        bool written, noted;
        int reads;  // of the table (the only reads of the call), for this number
    } steps[] = {{1, true, true, 0}, {2, true, false, 0}, {3, false, false, 1},
                 {3, true, true, 1}, {4, false, false, 0}};
    char key[16] = "";
    PoBuildNewOrderLines("000340");
    for (const auto &step : steps) {
        TracedReads traced;
        ASSERT_EQ(PoFirstFreeLine(podet, "000340", key), step.number);
        traced.stop();
        EXPECT_EQ(traced.reads(), step.reads) << step.number;
        if (step.written) put_line("000340", step.number);
        if (step.noted) PoOrderLineWritten("000340", step.number);
    }
    PoEndOrderLines();
    EXPECT_EQ(PoFirstFreeLine(podet, "000340", key), 5) << "the look again once the build is over";
}

TEST_F(LineEngine, SupplierPriceKeyIsOneShapeForEveryReader)
{
    char key[POSINF_KEY_SIZE];
    EXPECT_STREQ(PosinfKey(key, "ABC", "01", "WIDGET"), "     ABC01WIDGET              ");
    EXPECT_STREQ(PosinfKey(key, "ABC     ", "01", "WIDGET"), "     ABC01WIDGET              ");
    EXPECT_STREQ(PosinfKey(key, "SUPPLIER9", "1", "P"), "SUPPLIER1 P                   ");
}

StockRec stock_item()
{
    StockRec s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.warehouse, "01", 2);
    std::strcpy(s.product, "WIDGET");
    std::strcpy(s.description, "Widget, blue");
    std::strcpy(s.long_desc, "Blue widget, long text");
    std::strcpy(s.stock_unit, "EACH");
    std::strcpy(s.purchase_unit, "CASE");   // another unit: never the line's
    std::strcpy(s.nominal_cat_1, "N01");
    std::strcpy(s.nominal_cat_2, "N02");
    s.stock_flag[0] = 'Y';
    std::strcpy(s.anal_a, "ANA");
    std::strcpy(s.anal_b, "ANB");
    std::strcpy(s.anal_c, "ANC");
    std::strcpy(s.stock_code, "STK123");
    s.weight = 2.5;
    s.standard_cost = 1.2;
    return s;
}

PlsuppRec supplier_row()
{
    PlsuppRec p;
    std::memset(&p, 0, sizeof p);
    std::snprintf(p.supplier, sizeof p.supplier, "SUP1");
    return p;
}

struct LineInput {
    const char *order_unit = "BOX";
    double qty_stock = 60;
    double qty_order = 5;
    double factor = 12;
    const char *oper = "*";
    double price = 1.5;
    const char *line_type = "P";
    const char *comment = "";
    double source_discount = 0;   // a sales-order source line's discount, in percent
    const char *discount_text = "";
};

int create(PoheadRec &h, StockRec &s, PlsuppRec &p, const LineInput &in, int *group = nullptr)
{
    StockX stock_ext{};
    copy(stock_ext.stanald, "AND");
    copy(stock_ext.stanale, "ANE");
    copy(stock_ext.stanalf, "ANF");
    CurrConversion conv{};
    PoschedX work{};
    PoscheddRec disc{};
    PoscheddX text{};
    if (in.source_discount != 0) {
        copy(conv.target_currency, "GBP");   // a source conversion was given
        disc.discount_pct = in.source_discount;
        copy(disc.discount_text, in.discount_text);
        copy(text.delivery_qty_tol, "Note 1");
        copy(text.invoice_price_tol, "Note 2");
        copy(text.invoice_quantity_tol, "Note 3");
        copy(text.invoice_value_tol, "Note 4");
    }
    return PoCreateLine('M', h.order_no, "31/03/24", &s, &p, &h, in.order_unit, in.qty_stock, "2",
                        in.qty_order, "0", in.factor, in.oper, "po/", 0, 2, 1, 0, 0, 0, 'S', 'S',
                        in.price, in.price, -1, "", -1, 0, "REF01", in.line_type, "", &stock_ext,
                        &conv, &work, &disc, &text, group, in.comment);
}

TEST_F(LineEngine, StockLineIsWrittenWithItsCompanionsAndReadsBack)
{
    engine::use_projects("DA0403\nDA0512\n");
    PoheadRec h = header_in("000400", "");
    StockRec s = stock_item();
    PlsuppRec p = supplier_row();
    put_line("000400", 1);
    ASSERT_EQ(create(h, s, p, LineInput{}), 0) << ErrcodeName(*Geterrcode());
    const PodetRec *made = PoCreatedLine();
    EXPECT_EQ(std::string(made->order_no, 14), "000400       2");

    PodetRec line;
    char x[PODET_X_SIZE];
    std::memset(&line, 0, sizeof line);
    std::memset(x, 0, sizeof x);
    char key[FILE_KEY_LEN + 1] = "000400       2";
    SelectExtensions(TABLE_PODET, -1);
    ASSERT_TRUE(FileReadX(TABLE_PODET, 1, -1, 'D', 1, key, 0, &line, x, 0, sizeof line, sizeof x));
    EXPECT_EQ(std::memcmp(&line, made, sizeof line), 0) << "stored line equals the one returned";
    EXPECT_STREQ(line.line_type, "P");
    EXPECT_STREQ(line.warehouse, "01");
    EXPECT_STREQ(line.product, "WIDGET");
    EXPECT_STREQ(line.desc_1, "Widget, blue");
    EXPECT_STREQ(line.desc_2, "Blue widget, long text");
    EXPECT_STREQ(line.nominal_cat, "N02");
    EXPECT_STREQ(line.due_date, "31/03/24");
    EXPECT_STREQ(line.loaded_flag, "Y");
    EXPECT_STREQ(line.order_unit, "BOX");
    EXPECT_STREQ(line.unit_operator, "*");
    EXPECT_DOUBLE_EQ(line.unit_factor, 12.0);
    EXPECT_DOUBLE_EQ(line.qty_outstanding, 60.0);
    EXPECT_DOUBLE_EQ(line.qty_ordered, 60.0);
    EXPECT_DOUBLE_EQ(line.qty_outstand_ou, 5.0);
    EXPECT_DOUBLE_EQ(line.order_price, 1.5);
    EXPECT_DOUBLE_EQ(line.order_price_ou, 18.0);
    EXPECT_DOUBLE_EQ(line.base_price_ou, 18.0);
    EXPECT_DOUBLE_EQ(line.weight, 2.5);
    EXPECT_STREQ(line.stock_code, "STK123");
    EXPECT_STREQ(line.ref_code, "REF01");
    EXPECT_STREQ(line.flag_5, "G");
    // Analysis columns of the extension: three from the item, three from its extension.
    const char *expected[] = {"ANA", "ANB", "ANC", "AND", "ANE", "ANF"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(x + 83 + 11 * i, expected[i]) << i;

    // The code share carries the line value in one unit: 5 × 18, not 5 × 1.5.
    PonlcodeRec code;
    std::memset(&code, 0, sizeof code);
    int hc = dbi_open(pofix::table_path(27).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(hc, 0);
    char ck[DBI_KEY_SIZE + 1] = "";
    ASSERT_GE(dbi_read(hc, DBI_READ_F, ck, 1, 0, &code, sizeof code), 0);
    dbi_close(hc, 0);
    EXPECT_EQ(std::string(code.nl_key, 15), "O000400       2");
    EXPECT_DOUBLE_EQ(code.value, 90.0);

    // The order row of the variance history.
    PovhstRec row;
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(TABLE_POVHST),
                                  PoVarianceKey("000400", "   2", 1), &row, sizeof row));
    EXPECT_STREQ(row.row_type, "ORD");
    EXPECT_STREQ(row.product, "WIDGET");
    EXPECT_STREQ(row.unit, "BOX");
    EXPECT_DOUBLE_EQ(row.order_price, 18.0);
    EXPECT_DOUBLE_EQ(row.order_cost, 14.4);   // standard cost 1.2 a unit, 12 to the box
    EXPECT_STREQ(row.anal_4, "AND");
}

TEST_F(LineEngine, VatExtensionIsRewrittenOnTheStoredLine)
{
    engine::use_projects("DA0361\nDA0370\n");
    PodetRec line;
    std::memset(&line, 0, sizeof line);
    std::memcpy(line.order_no, "000404       1", 14);
    std::strcpy(line.line_type, "P");
    char x[PODET_X_SIZE] = {};
    ASSERT_TRUE(FileWriteX(TABLE_PODET, 2, -1, &line, x, 0, sizeof line, sizeof x));
    ASSERT_EQ(PoWriteLineVatExtension("000404       1", "", 90.0, 1.234, 2), 0);

    PodetRec back;
    char bx[PODET_X_SIZE] = {};
    char key[FILE_KEY_LEN + 1] = "000404       1";
    SelectExtensions(TABLE_PODET, -1);
    ASSERT_TRUE(FileReadX(TABLE_PODET, 1, -1, 'D', 1, key, 0, &back, bx, 0, sizeof back, sizeof bx));
    double rate, vat, nonrec;
    std::memcpy(&rate, bx + 51, 8);
    std::memcpy(&vat, bx + 67, 8);
    std::memcpy(&nonrec, bx + 75, 8);
    EXPECT_STREQ(bx, "VAT-IN") << "the code's account, from POVATCODE's code S";
    EXPECT_DOUBLE_EQ(rate, 20.0);
    EXPECT_DOUBLE_EQ(vat, 18.0);
    EXPECT_DOUBLE_EQ(nonrec, 1.23);
}

TEST_F(LineEngine, VatExtensionOfAMissingLineFails)
{
    engine::use_projects("DA0361\nDA0370\n");
    EXPECT_EQ(PoWriteLineVatExtension("000405       9", "S", 10.0, 0, 2), -1);
}

TEST_F(LineEngine, CommentReplacesDescriptionsAndTypeBSkipsPricingAndWeight)
{
    PoheadRec h = header_in("000401", "");
    StockRec s = stock_item();
    PlsuppRec p = supplier_row();
    LineInput in;
    in.comment = "Rush order, deliver to gate 4 before noon";
    in.line_type = "b";
    ASSERT_EQ(create(h, s, p, in), 0);
    const PodetRec *l = PoCreatedLine();
    EXPECT_STREQ(l->desc_1, "Rush order, deliver ");
    EXPECT_STREQ(l->desc_2, "Rush order, deliver to gate 4 before noo");
    EXPECT_DOUBLE_EQ(l->weight, 0.0);
    EXPECT_DOUBLE_EQ(l->order_price, 0.0);
}

TEST_F(LineEngine, OrderUnitEqualToTheStockUnitTakesFactorOne)
{
    PoheadRec h = header_in("000402", "");
    StockRec s = stock_item();
    PlsuppRec p = supplier_row();
    LineInput in;
    in.order_unit = "EACH";
    in.oper = "/";
    in.qty_stock = 7;
    ASSERT_EQ(create(h, s, p, in), 0);
    const PodetRec *l = PoCreatedLine();
    EXPECT_DOUBLE_EQ(l->unit_factor, 1.0);
    EXPECT_STREQ(l->unit_operator, "*");
    EXPECT_DOUBLE_EQ(l->qty_outstand_ou, 7.0);
    EXPECT_DOUBLE_EQ(l->order_price_ou, 1.5);
}

TEST_F(LineEngine, FailedLineWriteIsReportedAndNothingFollowsIt)
{
    engine::use_projects("DA0403\n");
    PoheadRec h = header_in("000403", "");
    StockRec s = stock_item();
    PlsuppRec p = supplier_row();
    // A handle opened for enquiry only: the line write is refused.
    int enquiry = dbi_open(pofix::table_path(TABLE_PODET).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(enquiry, 0);
    StockX stock_ext{};
    CurrConversion conv{};
    PoschedX work{};
    PoscheddRec disc{};
    PoscheddX text{};
    int result = PoCreateLine('M', h.order_no, "31/03/24", &s, &p, &h, "EACH", 1, "2", 1, "2",
                              1.0, "*", "po/", 0, 2, 0, 0, 0, 0, 'S', 'S', 1.0, 1.0, enquiry, "",
                              -1, 0, "", "P", "", &stock_ext, &conv, &work, &disc, &text, nullptr, "");
    int status = *Geterrcode();
    dbi_close(enquiry, 0);
    EXPECT_EQ(result, -1);
    EXPECT_LT(status, 0);
    PovhstRec row;
    EXPECT_FALSE(pofix::row_exists(pofix::table_path(TABLE_POVHST),
                                   PoVarianceKey("000403", "   1", 1), &row, sizeof row));
}


TEST_F(LineEngine, SourceDiscountLowersTheFourPricesAndCarriesTheTexts)
{
    engine::use_projects("DA0534\n");
    PoheadRec h = header_in("000406", "");
    StockRec s = stock_item();
    PlsuppRec p = supplier_row();
    LineInput in;
    in.source_discount = 10;
    ASSERT_EQ(create(h, s, p, in), 0) << ErrcodeName(*Geterrcode());
    const PodetRec *l = PoCreatedLine();
    EXPECT_DOUBLE_EQ(l->discount_pct, -10.0);
    EXPECT_DOUBLE_EQ(l->disc_pct_copy, -10.0);
    EXPECT_DOUBLE_EQ(l->disc_pct_copy_2, -10.0);
    EXPECT_DOUBLE_EQ(l->order_price, 1.35);
    EXPECT_DOUBLE_EQ(l->base_price, 1.35);
    EXPECT_DOUBLE_EQ(l->order_price_ou, 16.2);
    EXPECT_DOUBLE_EQ(l->base_price_ou, 16.2);
    EXPECT_STREQ(l->flag_6, " ");
    EXPECT_STREQ(l->stock_code, " ");
    const PodetX *x = PoCreatedLineExt();
    EXPECT_STREQ(x->delivery_qty_tol, "Note 1");
    EXPECT_STREQ(x->invoice_price_tol, "Note 2");
    EXPECT_STREQ(x->invoice_qty_tol, "Note 3");
    EXPECT_STREQ(x->invoice_value_tol, "Note 4");
    // The discount text goes over only where discount texts are kept.
    EXPECT_STREQ(l->discount_text, "");

    // Discount texts are kept with DA1326, which needs DA0403 and DA0533.
    engine::use_projects("DA0534\nDA1326\nDA0403\nDA0533\n");
    in.discount_text = "Spring price cut";
    ASSERT_EQ(create(h, s, p, in), 0) << ErrcodeName(*Geterrcode());
    EXPECT_STREQ(PoCreatedLine()->discount_text, "Spring price cut");

    // Without a source conversion the line keeps its prices.
    LineInput plain;
    ASSERT_EQ(create(h, s, p, plain), 0);
    EXPECT_DOUBLE_EQ(PoCreatedLine()->order_price, 1.5);
    EXPECT_DOUBLE_EQ(PoCreatedLine()->discount_pct, 0.0);
}

}  // namespace

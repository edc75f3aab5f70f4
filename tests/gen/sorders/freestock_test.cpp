// Free stock of a product: from the stock record's quantities, from its
// usable queue layers under free batches, over all its warehouses, and the
// quantity its layers have given out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filex.h"
#include "freestock.h"
#include "korel.h"
#include "po_rows.h"
#include "stock_rows.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using testco::set_key;

// Checks free stock worked out in two ways: from the quantities of the stock record, or, once
// STFREEBAT is YES, from the queue layers. The tests start from the rows below, set the system
// keys a case needs, and pass a stock record, read back by stock_of or filled by hand, to the
// function under test. Results are compared as padded text or as plain numbers. BATCHX begins with
// the same letters as BATCH, so its 50 free and 40 allocated would show in BATCH's figures if keys
// were matched by prefix.
const char *kSeed = R"(
[sysdir.m]
key_name,key_value
STQTYDEC,2
STINSPECT,NONE
STFREEBAT,NO

[stock.m]
warehouse,product,stock_unit,qty_decimals,qty_in_stock,allocated_qty,inspect_qty,shelf_life
01,PLAIN,EACH,,10,4,2,0
01,DEC3,EACH,3,10,4,0,0
01,BATCH,EACH,,20,5,0,0
01,TWOWH,EACH,,10,4,0,0
02,TWOWH,EACH,,5,2,0,0

[stque.m]
warehouse,product,sequence_number,total_quantity,quantity_free,passed_inspection
01,BATCH,000001,9,7,Y
01,BATCH,000002,6,5,N
01,BATCHX,000001,50,50,Y

[stalloc.m]
warehouse,product,sequence_number,source,order_no,line_number,qty_allocated
01,BATCH,000001,S,ORD1,0001,2
01,BATCH,000002,S,ORD2,0001,1
01,BATCHX,000001,S,ORD3,0001,40
)";

// A missing row fails the test through EXPECT but does not stop it, because the ASSERT macros
// cannot be used in a function that returns a value. The key in the failure message tells which
// seed row was not found.
StockRec stock_of(const char *warehouse, const char *product)
{
    StockRec r;
    std::memset(&r, 0, sizeof r);
    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, warehouse, product);
    EXPECT_TRUE(testco::row_exists(stockrows::path(TABLE_STOCK), key, &r, sizeof r)) << key;
    return r;
}

// The string keeps the trailing blanks, so the expected texts check the padding to 20 characters
// as well as the figure.
std::string free_text(const char *warehouse, const char *product)
{
    const StockRec r = stock_of(warehouse, product);
    char text[OP_QTY_TEXT];
    OpFreeStockText(text, &r);
    return text;
}

class FreeStock : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before rows are written to a company that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
    }
};

// PLAIN has 10 in stock, 4 allocated and 2 awaiting inspection: 10 - 4 = 6, and 6 - 2 = 4 only
// when STINSPECT is FULL. PLAIN leaves qty_decimals blank, while DEC3 carries its own 3, which
// gives 6.000.
TEST_P(FreeStock, FromTheStockRecord)
{
    const struct {
        const char *why;
        const char *inspection;
        const char *product;
        const char *text;
    } cases[] = {
        {"in stock less allocated, the unit's decimals", "NONE", "PLAIN", "6.00                "},
        {"the record's own decimals", "NONE", "DEC3", "6.000               "},
        {"awaiting inspection deducted under full inspection", "FULL", "PLAIN", "4.00                "},
        {"inspection other than full deducts nothing", "WARNING", "PLAIN", "6.00                "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        set_key("STINSPECT", c.inspection);
        EXPECT_EQ(free_text("01", c.product), c.text);
    }
    const StockRec plain = stock_of("01", "PLAIN");
    char text[OP_QTY_TEXT];
    // OpQtyText takes the quantity from its caller and only the format from the record, so 2.5
    // prints as 2.50 whatever PLAIN has in stock.
    OpQtyText(text, &plain, 2.5);
    EXPECT_STREQ(text, "2.50                ");
}

// Free layers 12, allocated 5 of which 3 tied to layers: 12 - (5 - 3).
TEST_P(FreeStock, FromTheQueueLayersUnderFreeBatches)
{
    set_key("STFREEBAT", "YES");
    EXPECT_EQ(free_text("01", "BATCH"), "10.00               ");
    const StockRec batch = stock_of("01", "BATCH");
    EXPECT_EQ(StFreeBatchQty(&batch, nullptr, "NONE"), 10);
    // Under FULL only the passed layer counts: 7 - (5 - 3) = 5.
    EXPECT_EQ(StFreeBatchQty(&batch, nullptr, "FULL"), 5);   // the uninspected layer's 5 left out
    // 2 + 1 from the two BATCH allocations; the 40 tied to BATCHX must stay out. A product with no
    // allocation rows gives 0, as the next line checks.
    EXPECT_EQ(StQueueUsedQty(stockrows::stock_key("01", "BATCH").c_str()), 3);
    EXPECT_EQ(StQueueUsedQty(stockrows::stock_key("01", "NONE").c_str()), 0);
}

// Values reach the SQL escaped: a quote in a product code is a character.
TEST_P(FreeStock, ValuesInTheSqlAreEscaped)
{
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(R"(
[stque.m]
warehouse,product,sequence_number,total_quantity,quantity_free,passed_inspection
01,"O'BRIEN",000001,4,4,Y
01,"O' or '1'='1",000001,9,9,Y
)"));
    // No stock row exists for these products, so the record is built by hand. Its allocated
    // quantity stays zero and the result is the sum of the matching layers alone.
    StockRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.warehouse, "01", 2);
    std::snprintf(r.product, sizeof r.product, "%s", "O'BRIEN");
    EXPECT_EQ(StFreeBatchQty(&r, nullptr, "NONE"), 4);
    // If the quote ended the SQL string, the rest would become a condition that is true for other
    // rows and their quantities would be added. As a plain product code it matches no layer, hence
    // 0.
    std::snprintf(r.product, sizeof r.product, "%s", "X' or '1'='1");
    EXPECT_EQ(StFreeBatchQty(&r, nullptr, "NONE"), 0);
}

TEST_P(FreeStock, ExpiringLayersUnderTheExpiryWarning)
{
    gettime();
    // The expiry dates are counted from the system date as day numbers, so the layers keep their
    // distance from today whenever the test runs.
    const int today = datchk(Getsysdate());
    auto date = [](int day) {
        char text[10];
        datconv(text, day);
        return std::string(text);
    };
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(
        "[stock.m]\nwarehouse,product,stock_unit,qty_in_stock,allocated_qty,shelf_life\n"
        "01,EXPIRY,EACH,16,0,30\n01,NOEXPIRY,EACH,16,0,0\n"
        "[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free,expiry_date\n"
        "01,EXPIRY,000001,4,4," + date(today + 10) + "\n01,EXPIRY,000002,2,2," + date(today - 1) +
        "\n01,EXPIRY,000003,6,6," + date(today + 100) + "\n01,EXPIRY,000004,1,1,\n01,EXPIRY,000005,3,3," +
        date(today) + "\n01,NOEXPIRY,000001,16,16," + date(today - 1) + "\n"));
    // The EXPIRY layers hold 4 (in 10 days), 2 (yesterday), 6 (in 100 days), 1 (no date) and 3
    // (today), 16 together. A 30 day warning drops 4, 2 and 3 and leaves 7; the warning Y drops
    // only 2 and 3 and leaves 11. The layer without a date counts in each case.
    set_key("STFREEBAT", "YES");
    set_key("STEXPIRY", "YES");
    set_key("STWARNDAYS", "30");
    const struct {
        const char *why;
        const char *warn;
        const char *product;
        double free;
    } cases[] = {
        {"warned 30 days ahead: those expiring within them left out", "YES", "EXPIRY", 6 + 1},
        {"another warning: those expired by today left out", "Y", "EXPIRY", 4 + 6 + 1},
        {"no warning: every layer", "", "EXPIRY", 16},
        {"a product without expiry: every layer", "YES", "NOEXPIRY", 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        set_key("STEXPWARN", c.warn);
        const StockRec r = stock_of("01", c.product);
        EXPECT_EQ(StFreeBatchQty(&r, nullptr, "NONE"), c.free);
    }
    // STEXPWARN is still YES from the last case of the loop, so STEXPIRY alone now brings back all
    // 16.
    set_key("STEXPIRY", "NO");
    const StockRec r = stock_of("01", "EXPIRY");
    EXPECT_EQ(StFreeBatchQty(&r, nullptr, "NONE"), 16);
}

// A layer held under DA0545 (its attribute row written with the layer)
// leaves the free layers.
TEST_P(FreeStock, HeldLayersLeaveTheFreeLayers)
{
    porows::Switches switches({TABLE_STQUE});
    switches.install({"DA0545"});
    set_key("STFREEBAT", "YES");
    // Two passed layers of 4 that differ only in the held flag, so a change in the result can come
    // from nothing but that flag.
    for (const char *sequence : {"000003", "000004"}) {
        StqueRec layer;
        std::memset(&layer, 0, sizeof layer);
        std::memcpy(layer.warehouse, "01", 2);
        fieldtext::fill(layer.product, "BATCH");
        fieldtext::pad(layer.sequence_number, sequence);
        layer.total_quantity = layer.quantity_free = 4;
        fieldtext::copy(layer.passed_inspection, "Y");
        StqueX x;
        std::memset(&x, 0, sizeof x);
        fieldtext::copy(x.stock_held_flag, std::strcmp(sequence, "000003") == 0 ? "y" : "n");
        SelectExtensions(TABLE_STQUE, TABLE_STQUEA);
        ASSERT_TRUE(FileWriteX(TABLE_STQUE, 2, -1, &layer, &x, 0, sizeof layer, sizeof x)) << sequence;
    }
    const StockRec batch = stock_of("01", "BATCH");
    // Layers 7 + 5 + 4 = 16, less the 5 - 3 allocated outside the layers, gives 14; counting the
    // held layer too would give 18.
    EXPECT_EQ(StFreeBatchQty(&batch, nullptr, "NONE"), 10 + 4);   // the held layer's 4 left out
    switches.install({});
}

// Held stock under DA0545 on the record's path: the quantity held under
// held-reason codes is not free; status codes ("062") hold nothing back.
TEST_P(FreeStock, HeldStockOfTheRecordIsNotFree)
{
    porows::Switches switches({TABLE_STOCK});
    switches.install({"DA0545"});
    set_key("STINSPECT", "NONE");
    testco::seed_rows("[ststcode.m]\nwarehouse,product,code_type,code,status_qty\n"
                      "01,PLAIN,063,QC,1.5\n01,PLAIN,063,,0.5\n01,PLAIN,062,GOOD,3\n01,DEC3,063,QC,9\n");
    // The 063 rows of PLAIN hold 1.5 + 0.5 = 2, the row with a blank code included, so 6 - 2 = 4.
    // The 9 held for DEC3 must not be taken from PLAIN.
    EXPECT_EQ(free_text("01", "PLAIN"), "4.00                ");
    switches.install({});
    EXPECT_EQ(free_text("01", "PLAIN"), "6.00                ") << "without held stock";
}

TEST_P(FreeStock, ForAnOrderLine)
{
    OpStockContext context;
    std::memset(&context, 0, sizeof context);
    context.stock = stock_of("01", "PLAIN");
    // Set in memory only: the function works from the context it is given, and the back order
    // counts just in the cases with committed set, 10 - 4 - 1 = 5.
    context.stock.back_order_qty = 1;
    fieldtext::copy(context.stock_key, stockrows::stock_key("01", "PLAIN").c_str());
    // A named string, because the case table keeps pointers into it that must stay valid through
    // the loop.
    const std::string own = stockrows::stock_key("01", "PLAIN");
    const struct {
        const char *why;
        const char *inspection;
        int committed, add_back;
        char type;
        const char *line_key, *unit;
        double free;
    } cases[] = {
        {"in stock less allocated", "NONE", 0, 0, 'P', own.c_str(), "EACH", 6},
        {"less back orders", "NONE", 1, 0, 'P', own.c_str(), "EACH", 5},
        {"less awaiting inspection", "FULL", 0, 0, 'P', own.c_str(), "EACH", 4},
        {"the line's own quantity added back", "NONE", 0, 1, 'P', own.c_str(), "EACH", 6 + 3},
        {"and its second quantity with back orders", "NONE", 1, 1, 'P', own.c_str(), "EACH", 5 + 3 + 2},
        {"not for another item", "NONE", 0, 1, 'P', "01OTHER", "EACH", 6},
        {"not for a value unit", "NONE", 0, 1, 'P', own.c_str(), "*value", 6},
        {"not for another line type", "NONE", 0, 1, 'S', own.c_str(), "EACH", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        OpFreeStockForLine(c.inspection, c.committed, 2, c.add_back, c.type, c.line_key, 3, 2, c.unit, &context);
        // The unary plus hands the macro a copy of the value instead of a reference to the
        // record's member.
        EXPECT_EQ(+context.free_qty, c.free);
    }
    // A line of more than the stock keeps its own quantity.
    context.stock.qty_in_stock = 0;
    // Here 0 - 4 - 1 = -5, and adding the line's 8 would give 3. The expected 8 shows that the
    // shortage is not taken out of the line's own quantity.
    OpFreeStockForLine("NONE", 1, 2, 1, 'P', own.c_str(), 8, 0, "EACH", &context);
    EXPECT_EQ(+context.free_qty, 8);
}

// Under multiple units: the same unit adds up as it is, another unit is
// converted into the first warehouse's unit before it is added.
TEST_P(FreeStock, OverAllWarehousesOfAProduct)
{
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(R"(
[sysdir.m]
key_name,key_value
ST_INSTAL,YES
OPMULTUNIT,YES

[stunitd.m]
unit_code,description,long_description,no_of_decs
EACH,Each,Single items,2
DOZ,Dozen,Twelve items,0

[stunitc.m]
from_unit,to_unit,qualifier,factor,method
DOZ,EACH,,12,*
EACH,DOZ,,12,/

[stock.m]
warehouse,product,stock_unit,qty_in_stock,allocated_qty
01,MIXED,DOZ,3,1
02,MIXED,EACH,30,6
)"));
    setenv("ORDFEED_AUTO", "1", 1);   // a missing conversion must not open its entry screen
    const struct {
        const char *product;
        const char *text;
    } cases[] = {
        {"TWOWH", "9.00                "},   // 6 + 3 each
        {"MIXED", "4                   "},   // 2 dozen + 24 each
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        const StockRec first = stock_of("01", c.product);
        char text[OP_QTY_TEXT];
        // The result is in the unit and decimals of the record passed in. For MIXED that is DOZ
        // with none: 3 - 1 = 2 dozen, plus 30 - 6 = 24 each, which is 24 / 12 = 2 dozen, so 4.
        OpProductFreeStockText(text, &first);
        EXPECT_STREQ(text, c.text);
    }
    // The variable belongs to the whole process and would otherwise reach later tests. The checks
    // above are EXPECTs, so a wrong text does not skip this line.
    unsetenv("ORDFEED_AUTO");
}

ORDFEED_ON_BOTH_BACKENDS(FreeStock);

}  // namespace

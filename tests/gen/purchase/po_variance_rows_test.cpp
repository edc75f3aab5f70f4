// Receipt and invoice rows of a line's variance history: appended as copies
// of the order row, brought up to date, adjusted and removed, and the rate a
// receipt recorded; on both storage backends.
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "currency.h"
#include "filex.h"
#include "korel.h"
#include "ponlvar.h"
#include "porecs.h"
#include "row_holder.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// The order number is shorter than its field of 10, so it is padded wherever a record needs it.
// The line numbers are already right-justified to the full four characters, because the helpers
// copy exactly 4 bytes of them without looking for a terminator.
constexpr const char *kOrder = "000950";
constexpr const char *kLine = "   1";
constexpr const char *kOtherLine = "   2";

// The order number as a blank-padded field of 10.
std::string order_field()
{
    // Ten characters and the terminator. Callers copy sizeof the record's order field out of the
    // returned string, so that field may not be wider than these 11 bytes.
    char text[11];
    std::snprintf(text, sizeof text, "%-10.10s", kOrder);
    return text;
}

// A receipt line as the stock module passes it.
struct ReceiptLine {
    // The layout is given by offsets: receipt number at 0, order at 5, line at 15, quantity at 22
    // and price at 54. The number may have at most 5 characters, or the order number written after
    // it overwrites its end. The two doubles lie at offsets that are not multiples of 8, so they
    // are put in with memcpy and not through a double pointer.
    char bytes[80] = {};
    ReceiptLine(const char *number, const char *line, double quantity, double price)
    {
        std::memset(bytes, ' ', sizeof bytes);
        std::memcpy(bytes, number, std::strlen(number));
        char order[11];
        std::snprintf(order, sizeof order, "%-10.10s", kOrder);
        std::memcpy(bytes + 5, order, 10);
        std::memcpy(bytes + 15, line, 4);
        std::memcpy(bytes + 22, &quantity, sizeof quantity);
        std::memcpy(bytes + 54, &price, sizeof price);
    }
};

// Only the date at offset 36 is filled. It is copied without a terminator, and the blanks around
// it end the field.
struct ReceiptHeader {
    char bytes[60] = {};
    explicit ReceiptHeader(const char *date)
    {
        std::memset(bytes, ' ', sizeof bytes);
        std::memcpy(bytes + 36, date, std::strlen(date));
    }
};

// A receipt control record: '1' at 53 takes the rate of the receipt's period.
struct Control {
    char bytes[64] = {};
    explicit Control(char period_rate = ' ') { std::memset(bytes, ' ', sizeof bytes), bytes[53] = period_rate; }
};

// Each test stores rows through put() or the module's own writers, calls the function under test
// and reads the chain back with rows_of(). The header and line members are what the writers
// receive, so a test changes them before the call to get a different currency, rate or order line.
class VarianceRows : public BackendCompany {
protected:
    fakekeys::Projects projects;
    PoheadRec header{};
    PodetRec line{};
    CurrConversion none{};

    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before the company is used.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        projects.install({});
        // Comes after the install, so that answers about installed projects kept from an earlier
        // test do not carry over.
        ResetPredicateCells();
        scr_script_push(nullptr);
        std::snprintf(header.order_no, sizeof header.order_no, "%s", kOrder);
        std::snprintf(header.supplier, sizeof header.supplier, "SUP1");
        std::snprintf(header.currency, sizeof header.currency, "USD");
        // The working company by its name.
        std::snprintf(header.company, sizeof header.company, "%.8s", company_.substr(company_.rfind('/') + 1).c_str());
        // Differs from the valuation rate of 2.0 in base_row and from the rates the tests pass, so
        // a row showing 1.6 can only have taken it from the header.
        header.exch_rate = 1.6;
        std::memcpy(line.order_no, order_field().c_str(), sizeof line.order_no);
        std::memcpy(line.line_no, kLine, 4);
        // The same -1 that the tests pass as a rate when none is given. A zeroed conversion would
        // hold 0 instead.
        none.exchange_rate1 = -1;
    }
    // Runs even when SetUp returned early, so it relies on nothing that SetUp did after its check.
    // The projects are taken out before the base class ends the company.
    void TearDown() override
    {
        projects.install({});
        ResetPredicateCells();
        BackendCompany::TearDown();
    }
    // Changes the projects in the middle of a test. The open files are closed and the variance
    // table forgotten last, so that its next use opens it under the new set. Call it before the
    // test's rows are written.
    void install(std::initializer_list<const char *> names)
    {
        projects.install(names);
        ResetPredicateCells();
        FileCloseAllSlots();
        FXForgetTable(TABLE_POVHST);
    }
    static PovhstRec base_row(const char *line_no, int sequence, const char *type)
    {
        PovhstRec r;
        std::memset(&r, 0, sizeof r);
        // The key is order number (10), line (4) and sequence (4) in one string. Copying it to
        // order_no deliberately runs on into the fields behind it, so one copy sets all three.
        const char *key = PoVarianceKey(kOrder, line_no, sequence);
        std::memcpy(r.order_no, key, std::strlen(key) + 1);
        std::snprintf(r.row_type, sizeof r.row_type, "%s", type);
        std::snprintf(r.supplier, sizeof r.supplier, "SUP1");
        std::snprintf(r.currency, sizeof r.currency, "USD");
        std::snprintf(r.qty_decimals, sizeof r.qty_decimals, "2");
        // With the valuation rate of 2.0 below, a price of 100 is 50 in the company's currency, 5
        // above the cost of 45. The variance test builds its expected values on these numbers.
        r.order_price = 100;
        r.order_cost = 45;
        r.valuation_rate = 2.0;
        return r;
    }
    // Returns void because ASSERT_TRUE needs that. A failed write ends only this helper and marks
    // the test failed; the test itself goes on. The extension is stored zeroed, so a test that
    // needs rate sets there has to write its row itself.
    static void put(const PovhstRec &r)
    {
        PovhstExt x;
        std::memset(&x, 0, sizeof x);
        SelectExtensions(TABLE_POVHST, -1);
        ASSERT_TRUE(FileWriteX(TABLE_POVHST, 2, -1, &r, &x, 0, sizeof r, sizeof x));
    }
    // The order row has sequence 1, so the first row a writer appends gets 2 and stands at index 1
    // of rows_of().
    static void add_order_row(const char *line_no = kLine) { put(base_row(line_no, 1, "ORD")); }
    // The rows of a line in sequence order.
    static std::vector<PovhstRec> rows_of(const char *line_no = kLine)
    {
        std::vector<PovhstRec> out;
        // Set once and passed by address: the first call starts at the line's first row and later
        // calls go on from there. The rows are copies, so a test has to call rows_of() again to
        // see a change.
        int restart = 1;
        PovhstRec r;
        while (PoVarNextOfLine(1, kOrder, line_no, &r, &restart)) out.push_back(r);
        return out;
    }
    static std::string type_of(const PovhstRec &r) { return r.row_type; }
    // The sequence is taken as exactly four characters because the field is not relied on to have
    // a terminator, unlike the row type above.
    static std::string seq_of(const PovhstRec &r) { return std::string(r.sequence, 4); }

    // The first six characters of the text become the receipt number and the next six its
    // reference. A rate of -1 means none is given, and then the control and the header decide. The
    // result is 1 when a row was written and 0 when the line has no order row.
    int write_receipt(const char *text, double quantity, double rate, const Control &control = Control())
    {
        double value = 250;
        return PoWriteReceiptHistory(&header, &line, text, "05/12/26", &quantity, control.bytes, &value, &rate,
                                     &none, "");
    }
    static PoinvdRec invoice_line(const char *invoice, const char *invoice_line_no, double quantity, double price,
                                  char flag = ' ')
    {
        PoinvdRec r;
        // The text fields below are copied without terminators, so they end properly only because
        // the record is zeroed first.
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.supplier, sizeof r.supplier, "SUP1");
        std::memcpy(r.invoice_no, invoice, std::strlen(invoice));
        std::memcpy(r.invoice_line, invoice_line_no, 4);
        std::memcpy(r.order_no, order_field().c_str(), sizeof r.order_no);
        std::memcpy(r.order_line, kLine, 4);
        r.quantity = quantity;
        r.price = price;
        // One more than quantity times price on purpose, so a test can tell a value that was
        // carried over from one that was worked out again.
        r.value = quantity * price + 1;
        r.value_flag[0] = flag;
        return r;
    }
    static PoinvhRec invoice_header(const char *date, double rate)
    {
        PoinvhRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.doc_date, sizeof h.doc_date, "%s", date);
        h.exch_rate = rate;
        return h;
    }
};

TEST_P(VarianceRows, AReceiptRowCopiesTheOrderRowUnderTheNextSequence)
{
    add_order_row();
    add_order_row(kOtherLine);
    EXPECT_EQ(write_receipt("123456ABCDEF", 10, 1.5), 1);
    std::vector<PovhstRec> rows = rows_of();
    ASSERT_EQ(rows.size(), 2u);
    const PovhstRec &r = rows[1];
    EXPECT_EQ(type_of(r), "REC");
    // The sequence starts at 14 in the key, after 10 characters of order number and 4 of line.
    EXPECT_EQ(seq_of(r), std::string(PoVarianceKey(kOrder, kLine, 2) + 14, 4));
    EXPECT_STREQ(r.receipt_no, "123456");
    EXPECT_STREQ(r.receipt_ref, "ABCDEF");
    EXPECT_DOUBLE_EQ(r.received_qty, 10);
    EXPECT_DOUBLE_EQ(r.receipt_value, 250);
    EXPECT_DOUBLE_EQ(r.receipt_rate, 1.5);
    // The unary plus hands over a plain value. EXPECT_EQ takes its arguments by reference and
    // would otherwise bind to the field itself.
    EXPECT_EQ(+r.row_date, datchk("05/12/26"));
    EXPECT_STREQ(r.supplier, "SUP1") << "copied from the order row";
    EXPECT_DOUBLE_EQ(r.order_price, 100);
    EXPECT_EQ(rows_of(kOtherLine).size(), 1u) << "another line's chain is not touched";
    EXPECT_EQ(write_receipt("123457", 1, 1.5), 1);
    EXPECT_EQ(rows_of().size(), 3u);
}

TEST_P(VarianceRows, WithoutAnOrderRowNothingIsWritten)
{
    EXPECT_EQ(write_receipt("123456ABCDEF", 10, 1.5), 0);
    ReceiptLine receipt("R0001", kLine, 4, 90);
    EXPECT_EQ(PoWriteReceiptLineHistory(nullptr, receipt.bytes, &header, &line, "05/12/26", "", Control().bytes, &none), 0);
    PoinvdRec invoice = invoice_line("INV0000001", "   1", 2, 99);
    PoinvhRec ih = invoice_header("06/12/26", 1.7);
    // No result is looked at here, so the empty chain below is what shows that the invoice writer
    // also did nothing.
    PoWriteInvoiceHistory(&invoice, &ih);
    EXPECT_TRUE(rows_of().empty());
}

TEST_P(VarianceRows, NoRateGivenTakesTheHeadersRate)
{
    add_order_row();
    ASSERT_EQ(write_receipt("123456", 10, -1), 1);
    EXPECT_DOUBLE_EQ(rows_of()[1].receipt_rate, 1.6);
}

TEST_P(VarianceRows, PeriodRateOfTheReceiptWhenTheControlAsksForIt)
{
    // A rate key is made of base currency, year, currency, type and period, so the rates must
    // agree with the system keys: GBP, 26, 01 and 12 lead to "GBP26USD01        12". USD is set up
    // with a dividing rate and CAD with a multiplying one to cover both directions.
    testco::seed_rows(R"([sysdir.m]
key_name,key_value
BASECURR,GBP
PLYEAR,26
PLCURRTYPE,01
PLPERIOD,12
POCURRRAT,YES

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,USD,,US dollar,,,,2
,,CAD,,Canadian dollar,,,,2
,,,01,,,Period rates,P,0
GBP,26,USD,01,US dollar,/,Period rates,P,2
GBP,26,CAD,01,Canadian dollar,*,Period rates,P,2

[cerate.m]
rate_key,rate
"GBP26USD01        12",2.5
"GBP26CAD01        12",3
)");
    // Currency data may have been kept before the rows were seeded; without this the lookups could
    // miss them.
    CurrClearCaches();
    add_order_row();
    ASSERT_EQ(write_receipt("000001", 1, -1, Control('1')), 1);
    EXPECT_DOUBLE_EQ(rows_of()[2 - 1].receipt_rate, 2.5) << "a dividing rate as it stands";
    ASSERT_EQ(write_receipt("000002", 1, -1, Control(' ')), 1);
    EXPECT_DOUBLE_EQ(rows_of()[2].receipt_rate, 1.6) << "not asked for: the header's rate";

    std::snprintf(header.currency, sizeof header.currency, "CAD");
    ASSERT_EQ(write_receipt("000003", 1, -1, Control('1')), 1);
    EXPECT_DOUBLE_EQ(rows_of()[3].receipt_rate, 0.333333) << "a multiplying rate turned round, to 6 places";
    // Rounding is switched off by key. EXPECT_DOUBLE_EQ is strict enough to tell 0.333333 from 1.0
    // / 3, so the two checks cannot pass for each other.
    testco::set_key("EXCHROUND", "NO");
    ASSERT_EQ(write_receipt("000004", 1, -1, Control('1')), 1);
    EXPECT_DOUBLE_EQ(rows_of()[4].receipt_rate, 1.0 / 3);

    // No rate for the currency: the message, and the order row's rate stays.
    std::snprintf(header.currency, sizeof header.currency, "JPY");
    // Emptied first so that only this call's message can be found. scr_log_find gives an index, or
    // a negative number when nothing matches.
    scr_log_clear();
    ASSERT_EQ(write_receipt("000005", 1, -1, Control('1')), 1);
    EXPECT_GE(scr_log_find("rate_missing", 0), 0);
    EXPECT_DOUBLE_EQ(rows_of()[5].receipt_rate, rows_of()[0].receipt_rate);
}

TEST_P(VarianceRows, AReceiptLineRowIsNumberedAfterTheLine)
{
    add_order_row();
    ReceiptLine receipt("R0001", kLine, 4, 90);
    ASSERT_EQ(PoWriteReceiptLineHistory(nullptr, receipt.bytes, &header, &line, "05/12/26", "", Control().bytes, &none), 1);
    const PovhstRec r = rows_of()[1];
    // The receipt line's number is recorded with a Q in front, so R0001 becomes QR0001, and the
    // reference is filled with zeros.
    EXPECT_STREQ(r.receipt_no, "QR0001");
    EXPECT_STREQ(r.receipt_ref, "000000");
    EXPECT_DOUBLE_EQ(r.received_qty, 4);
    EXPECT_DOUBLE_EQ(r.receipt_rate, 1.6);
    // The line's price of 90 is not turned into a receipt value: 4 x 90 is not recorded here.
    EXPECT_DOUBLE_EQ(r.receipt_value, 0);
}

TEST_P(VarianceRows, AReceiptLineRowFollowsItsReceiptLine)
{
    add_order_row();
    ReceiptLine first("R0001", kLine, 4, 90);
    ReceiptLine second("R0002", kLine, 6, 95);
    PoWriteReceiptLineHistory(nullptr, first.bytes, &header, &line, "05/12/26", "", Control().bytes, &none);
    PoWriteReceiptLineHistory(nullptr, second.bytes, &header, &line, "05/12/26", "", Control().bytes, &none);

    ReceiptLine changed("R0001", kLine, 5, 92);
    ReceiptHeader receipt_header("07/12/26");
    // Changed between writing and updating, so the 1.7 expected below shows that the update takes
    // the rate from the header again.
    header.exch_rate = 1.7;
    PoUpdateReceiptLineHistory(receipt_header.bytes, changed.bytes, &header, Control().bytes, &line, "");
    std::vector<PovhstRec> rows = rows_of();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[1].received_qty, 5);
    // The receipt line's price goes into order_price, replacing the value copied from the order
    // row.
    EXPECT_DOUBLE_EQ(rows[1].order_price, 92);
    EXPECT_DOUBLE_EQ(rows[1].receipt_rate, 1.7);
    EXPECT_EQ(+rows[1].row_date, datchk("07/12/26"));
    EXPECT_DOUBLE_EQ(rows[2].received_qty, 6) << "the other receipt's row stays";

    PovhstRec now = rows[1];
    PovhstExt ext{};
    EXPECT_EQ(PoReceiptLineChanged(&now, &ext, receipt_header.bytes, changed.bytes, &header, Control().bytes, &line, ""), 0)
        << "an up-to-date row is not changed";

    // The line passed still has quantity 4 and price 90 while its row now has 5 and 92, so the row
    // is found by receipt and order line and not by its amounts.
    PoDeleteReceiptLineHistory(first.bytes);
    rows = rows_of();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(type_of(rows[0]), "ORD");
    EXPECT_STREQ(rows[1].receipt_no, "QR0002");
}

TEST_P(VarianceRows, InvoiceRowsAreWrittenUpdatedAndRemoved)
{
    add_order_row();
    // A receipt row that already carries the same invoice. Removing the invoice must delete the
    // INV row but keep this one and only clear its invoice fields.
    PovhstRec receipt = base_row(kLine, 2, "REC");
    std::memcpy(receipt.invoice_no, "INV0000001", 10);
    std::memcpy(receipt.invoice_line, "   1", 4);
    receipt.invoiced_qty = 2;
    put(receipt);

    PoinvdRec invoice = invoice_line("INV0000001", "   1", 2, 99);
    PoinvhRec ih = invoice_header("06/12/26", 1.7);
    PoWriteInvoiceHistory(&invoice, &ih);
    std::vector<PovhstRec> rows = rows_of();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(type_of(rows[2]), "INV");
    EXPECT_STREQ(rows[2].invoice_no, "INV0000001");
    EXPECT_STREQ(rows[2].invoice_line, "   1");
    EXPECT_DOUBLE_EQ(rows[2].invoiced_qty, 2);
    EXPECT_DOUBLE_EQ(rows[2].invoice_price, 99);
    EXPECT_DOUBLE_EQ(rows[2].invoice_rate, 1.7);
    EXPECT_EQ(+rows[2].row_date, datchk("06/12/26"));

    invoice.price = 98;
    ih.exch_rate = 1.8;
    PoUpdateInvoiceHistory(&invoice, &ih);
    rows = rows_of();
    EXPECT_DOUBLE_EQ(rows[2].invoice_price, 98);
    EXPECT_DOUBLE_EQ(rows[2].invoice_rate, 1.8);
    PovhstRec now = rows[2];
    PovhstExt ext{};
    EXPECT_EQ(PoInvoiceHistoryChanged(&now, &ext, &invoice, &ih), 0);

    EXPECT_EQ(PoDeleteInvoiceHistory(&invoice), 0);
    rows = rows_of();
    ASSERT_EQ(rows.size(), 2u) << "the invoice row is gone";
    EXPECT_EQ(type_of(rows[1]), "REC");
    EXPECT_STREQ(rows[1].invoice_no, "") << "the receipt row no longer carries the invoice";
    EXPECT_STREQ(rows[1].invoice_line, "");
    EXPECT_DOUBLE_EQ(rows[1].invoiced_qty, 0);
}

// With receipt pricing recorded, an invoice line without quantity ('V')
// records none, and a value that is not quantity x price is kept.
TEST_P(VarianceRows, AnInvoiceLineWithoutQuantityRecordsNone)
{
    // Installed before the first row is written, because install() closes the files.
    install({"DA1326", "DA0403", "DA0533"});
    ASSERT_NE(IsDa1326Installed(), 0);
    add_order_row();
    PoinvdRec invoice = invoice_line("INV0000002", "   1", 3, 10, 'V');
    PoinvhRec ih = invoice_header("06/12/26", 1.7);
    PoWriteInvoiceHistory(&invoice, &ih);
    std::vector<PovhstRec> rows = rows_of();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[1].invoiced_qty, 0);
    // 31 is the line's own value, 3 x 10 + 1; a recalculated one would be 30 and one from the
    // recorded quantity 0.
    EXPECT_DOUBLE_EQ(rows[1].receipt_value_3, 31);
    EXPECT_STREQ(rows[1].receipt_flag_2, "V");
}

// The browse shows the receipt rows of the line asked for, the quantity at
// the row's decimals; a warehouse or product given keeps only its rows and
// drops its column; without an order every receipt row, and no supplier.
TEST_P(VarianceRows, ReceiptHistoryBrowse)
{
    add_order_row();
    // Receipt rows are copies of their order row, so the receipt written on this line below
    // inherits the warehouse, the product and the three decimals.
    PovhstRec other = base_row(kOtherLine, 1, "ORD");
    std::snprintf(other.warehouse, sizeof other.warehouse, "02");
    std::snprintf(other.product, sizeof other.product, "WIDGET");
    std::snprintf(other.qty_decimals, sizeof other.qty_decimals, "3");
    put(other);
    ASSERT_EQ(write_receipt("123456", 10, 1.5), 1);
    // write_receipt takes its line from the fixture, so this sends the second receipt to the other
    // line.
    std::memcpy(line.line_no, kOtherLine, 4);
    ASSERT_EQ(write_receipt("654321", 3, 1.5), 1);

    PovhstRec row;
    scr_log_clear();
    scr_script_push("F1");
    PoReceiptHistoryBrowse(kOrder, kLine, "", "", &row);
    const int shown = scr_log_find("ROW ", 0);
    ASSERT_GE(shown, 0);
    const std::string text = scr_log_line(shown);
    for (const char *part : {"000950", "SUP1", "123456", "10.00", "05/12/26"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    // The search goes on behind the row already found, and a negative result means there is no
    // second one.
    EXPECT_LT(scr_log_find("ROW ", shown + 1), 0) << "one receipt row on the line; order rows are not shown";
    EXPECT_GE(scr_log_find("Receipt history 000950", 0), 0);

    scr_log_clear();
    scr_script_push("F1");
    PoReceiptHistoryBrowse("", "", "", "", &row);
    const int first = scr_log_find("ROW ", 0);
    ASSERT_GE(first, 0);
    const int second = scr_log_find("ROW ", first + 1);
    ASSERT_GE(second, 0) << "both lines' receipts";
    EXPECT_EQ(std::string(scr_log_line(first)).find("SUP1"), std::string::npos) << "no supplier column";
    EXPECT_NE(std::string(scr_log_line(second)).find("654321"), std::string::npos);
    EXPECT_NE(std::string(scr_log_line(second)).find("3.000"), std::string::npos) << "three decimals";
    EXPECT_NE(std::string(scr_log_line(second)).find("WIDGET"), std::string::npos);

    scr_log_clear();
    scr_script_push("F1");
    PoReceiptHistoryBrowse(kOrder, "", "", "WIDGET", &row);
    const int only = scr_log_find("ROW ", 0);
    ASSERT_GE(only, 0);
    EXPECT_NE(std::string(scr_log_line(only)).find("654321"), std::string::npos);
    // WIDGET was asked for, so it is the same in each row shown and its column is left out.
    EXPECT_EQ(std::string(scr_log_line(only)).find("WIDGET"), std::string::npos) << "no product column";
    EXPECT_LT(scr_log_find("ROW ", only + 1), 0) << "the other product's receipt is not shown";
}

// Under dual currency a row is valued with the rate sets of its extension,
// read again by its key, and the shared conversion is left as it was.
TEST_P(VarianceRows, DualCurrencyValuesWithTheRowsRateSets)
{
    testco::seed_rows("[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\n\n"
                      "[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv,"
                      "type_description,frequency,decimals\n,,GBP,,Pound,,,,2\n,,USD,,Dollar,,,,2\n,,EUR,,Euro,,,,2\n"
                      "GBP,,USD,,,/,,,0\nGBP,,EUR,,,/,,,0\n");
    install({"DA0659"});
    ASSERT_NE(IsDa0659Installed(), 0);
    // PoPriceVariance is given only this record and not its extension. The row therefore has to be
    // stored under the same key before the calls, or the rate sets could not be read.
    PovhstRec r = base_row(kLine, 2, "REC");
    r.received_qty = 2;
    r.receipt_rate = 0;   // the single-currency rates play no part
    PovhstExt x;
    std::memset(&x, 0, sizeof x);
    x.order_valuation.rate1 = 2.0;
    std::strcpy(x.order_valuation.op1, "/");
    x.receipt.rate1 = 2.5;
    std::strcpy(x.receipt.op1, "/");
    SelectExtensions(TABLE_POVHST, -1);
    ASSERT_TRUE(FileWriteX(TABLE_POVHST, 2, -1, &r, &x, 0, sizeof r, sizeof x));

    CurrConversion before;
    // Zeroed whole before the fields are set, because the last check compares it byte by byte.
    std::memset(&before, 0, sizeof before);
    std::snprintf(before.target_currency, sizeof before.target_currency, "GBP");
    std::snprintf(before.source_currency, sizeof before.source_currency, "EUR");
    // A different currency, rate and operator from the row's, so a calculation that used the
    // shared conversion by mistake would give 100 x 3 and not 100 / 2.
    before.exchange_rate1 = 3.0;
    std::strcpy(before.operator1, "*");
    *CurrSharedConversion() = before;
    double amount = 0;
    EXPECT_DOUBLE_EQ(PoPriceVariance(PO_VARIANCE_PRICE, 0, 1, &r, &amount), 10.00);   // (100 / 2 - 45) x 2
    EXPECT_DOUBLE_EQ(amount, 10.00);
    EXPECT_DOUBLE_EQ(r.receipt_price_var, 10.00);
    // The receipt's rate set gives 100 / 2.5 = 40 against 50 at the order's valuation, so -10 on
    // each of 2 units. No amount is asked for, which a null pointer allows.
    EXPECT_DOUBLE_EQ(PoPriceVariance(PO_VARIANCE_EXCHANGE, 0, 1, &r, nullptr), -20.00);   // (40 - 50) x 2
    // With 0 as third argument the result is turned back at the receipt's rate, -20 x 2.5 = -50,
    // while the amount stays at -20.
    EXPECT_DOUBLE_EQ(PoPriceVariance(PO_VARIANCE_EXCHANGE, 0, 0, &r, &amount), -50.00) << "-20 back at 2.5";
    EXPECT_DOUBLE_EQ(amount, -20.00);
    EXPECT_EQ(std::memcmp(&before, CurrSharedConversion(), sizeof before), 0) << "the shared conversion as it was";
}

TEST_P(VarianceRows, AdjustingScalesOrRemovesTheLastRow)
{
    add_order_row();
    PovhstRec receipt = base_row(kLine, 2, "REC");
    receipt.received_qty = 10;
    put(receipt);
    add_order_row(kOtherLine);
    // The new quantity comes before the old one, and the row is scaled by their ratio: 10 x 4 / 10
    // = 4, then 4 x 3 / 4 = 3. In the last call 3 x 0.001 / 3 = 0.001 is 0.00 at two decimals.
    PoAdjustReceiptHistory(kOrder, kLine, 4, 10);
    EXPECT_DOUBLE_EQ(rows_of()[1].received_qty, 4);
    PoAdjustReceiptHistory(kOrder, kLine, 3, 4);
    EXPECT_DOUBLE_EQ(rows_of()[1].received_qty, 3);
    PoAdjustReceiptHistory(kOrder, kLine, 0.001, 3);
    ASSERT_EQ(rows_of().size(), 1u) << "nothing at the row's two decimals: the row goes";
    EXPECT_EQ(rows_of(kOtherLine).size(), 1u);
}

// A receipt row that recorded nothing cannot be scaled: it takes the new
// quantity rather than a division by zero.
TEST_P(VarianceRows, AdjustingFromNothingTakesTheNewQuantity)
{
    add_order_row();
    put(base_row(kLine, 2, "REC"));
    PoAdjustReceiptHistory(kOrder, kLine, 5, 0);
    EXPECT_DOUBLE_EQ(rows_of()[1].received_qty, 5);
}

TEST_P(VarianceRows, AdjustingALineWithoutRowsFindsAnotherLinesRow)
{
    add_order_row();
    scr_log_clear();
    PoAdjustReceiptHistory(kOrder, kOtherLine, 4, 10);
    EXPECT_GE(scr_log_find("receipt_error", 0), 0);
    EXPECT_EQ(rows_of().size(), 1u);
    EXPECT_DOUBLE_EQ(rows_of()[0].received_qty, 0) << "the other line's row is not changed";
}

TEST_P(VarianceRows, FindingTheRateOfAReceipt)
{
    char line_key[16];
    std::snprintf(line_key, sizeof line_key, "%-10.10s%s", kOrder, kLine);
    double rate = -1;
    // 7 is neither of the two answers, 0 for no order row and -1 for one, so the checks show that
    // the function sets it in each case.
    int has_order = 7;
    EXPECT_EQ(PoFindReceiptRate("123456", line_key, nullptr, nullptr, &rate, &has_order, nullptr), 0);
    EXPECT_EQ(has_order, 0);
    add_order_row();
    write_receipt("123456", 1, 1.25);
    write_receipt("123457", 1, 1.5);
    // The second receipt is asked for, so the search has to pass the first one and its rate of
    // 1.25.
    EXPECT_EQ(PoFindReceiptRate("123457", line_key, nullptr, nullptr, &rate, &has_order, nullptr), -1);
    EXPECT_DOUBLE_EQ(rate, 1.5);
    EXPECT_EQ(has_order, -1);
    rate = -1;
    EXPECT_EQ(PoFindReceiptRate("999999", line_key, nullptr, nullptr, &rate, &has_order, nullptr), 0);
    EXPECT_DOUBLE_EQ(rate, -1) << "no such receipt: the rate is not touched";
    EXPECT_EQ(has_order, -1);
}

// Another process holds one of the invoice's rows for a moment: the removal
// waits for it and then removes the invoice whole.
TEST_P(VarianceRows, RemovingAnInvoiceWaitsForAHeldRow)
{
    setenv("SLEEP", "1", 1);
    add_order_row();
    PoinvdRec invoice = invoice_line("INV0000003", "   1", 1, 10);
    PoinvhRec ih = invoice_header("06/12/26", 1.7);
    PoWriteInvoiceHistory(&invoice, &ih);
    // The same invoice written twice gives sequences 2 and 3, so the removal has more than one row
    // to delete.
    PoWriteInvoiceHistory(&invoice, &ih);
    ASSERT_EQ(rows_of().size(), 3u);
    testco::RowHolder holder;
    // Holds the later of the two invoice rows. The removal is called before release(), so its wait
    // has to end by the hold running out.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_POVHST), PoVarianceKey(kOrder, kLine, 3), sizeof(PovhstRec), 700));
    PoDeleteInvoiceHistory(&invoice);
    holder.release();
    unsetenv("SLEEP");
    ASSERT_EQ(rows_of().size(), 1u);
    EXPECT_EQ(type_of(rows_of()[0]), "ORD");
}

// A plain TEST, run once and without a company, since only text is worked on.
TEST(FillMask, QuestionMarksOfTheFirstSegmentTakeTheText)
{
    struct Case {
        const char *mask, *text, *expected;
    } cases[] = {
        {"4??0-?\?", "12", "42?0-?\?"},     // positions face each other; the second segment is left
        {"????", "A B", "A?B?"},          // a blank leaves its place
        {"?4??", "7777", "7477"},
        {"?\?-?\?", "123456", "12-?\?"},
        {"", "12", ""},
        {"??", "", "??"},
    };
    for (const Case &c : cases) {
        char mask[16];
        std::snprintf(mask, sizeof mask, "%s", c.mask);
        EXPECT_STREQ(FillMaskPositions(mask, c.text), c.expected) << c.mask << " / " << c.text;
    }
}

// The TEST_P tests above run only through this instantiation, once for each backend.
ORDFEED_ON_BOTH_BACKENDS(VarianceRows);

}  // namespace

// Trade statistics rows of order lines and stock transfers: which lines are
// declared, the signs and conversions of credits, the nature of a credit, the
// numbered rows under ISUK2001 with a counter that only moves for a row
// written, and the summaries of an order's EC lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ecstats.h"
#include "ec_trade_company.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "oprecs.h"
#include "porecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "table_rows.h"

namespace {

// Puts EC order, credit, invoice and item rows into a test company's tables, has the trade
// statistics code record or summarise them, and reads back the rows and system keys it leaves. The
// fixture starts a run with two sales headers for a DE customer; a test that sets ISUK2001 calls
// new_run() before it records anything. Without that key the rows land in TABLE_ISSTAT and the
// counter stands still; with it they land in TABLE_ISSTATU, numbered from ISUNIQUENO. EcStatsRules
// works on plain numbers and needs no company.
std::string path(int file) { return testco::table_path(file); }

// Ten characters of order number, then four of line number; the first ten must match a header that
// SetUp puts.
const char kOrderLine[] = "ORD00000010001";
const char kCreditLine[] = "CN000000010001";
const char kInvoiceLine[] = "SUPP0001PIN00000010001";

// An EC line row carrying its item fields.
EcLineExtRec line_row(const char *key, const char *stat, const char *client_state = "")
{
    EcLineExtRec l;
    std::memset(&l, 0, sizeof l);
    std::snprintf(l.line_key, sizeof l.line_key, "%s", key);
    std::snprintf(l.ec_stat_ind, sizeof l.ec_stat_ind, "%s", stat);
    std::snprintf(l.ec_client_ssd_state, sizeof l.ec_client_ssd_state, "%s", client_state);
    std::snprintf(l.ec_delivery_terms, sizeof l.ec_delivery_terms, "EXW");
    std::snprintf(l.ec_nat_of_tranac, sizeof l.ec_nat_of_tranac, "10");
    std::snprintf(l.ec_mode_of_transp, sizeof l.ec_mode_of_transp, "3");
    l.item_filled[0] = '1';
    l.weight = 2.5;
    l.supplementary_units = 1;
    l.ec_process_value = 6;
    // Differs from 6 at any rate used here: a sales row at 1.25 gives 4.8 and a purchase row gives
    // this 4, so the two sources can be told apart.
    l.process_value_base = 4;
    std::snprintf(l.commodity_code, sizeof l.commodity_code, "84719000");
    std::snprintf(l.ec_our_ssd_state, sizeof l.ec_our_ssd_state, "FR");
    std::snprintf(l.country_of_origin, sizeof l.country_of_origin, "CN");
    return l;
}

void put_line(int table, const EcLineExtRec &l) { testco::put_row(path(table), &l, sizeof l, l.line_key); }

// Sales lines that carry no client state take their partner from this row. Putting the same order
// again with another state changes what the next call sees, which two tests depend on.
void put_order_head(const char *order, const char *client_state)
{
    EcHeadExtRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.doc_key, sizeof h.doc_key, "%s", order);
    std::snprintf(h.ec_client_ssd_state, sizeof h.ec_client_ssd_state, "%s", client_state);
    testco::put_row(path(TABLE_OPHEADE), &h, sizeof h, order);
}

// The company's own state is FR and its counter stands at 7, so the next number handed out is
// 0000000008. The expected values rest on these keys.
class EcStats : public EcTradeCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base leaves that function and not this one; without the
        // check the keys and headers below would go to a company that was not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        start_trading({}, {{"ST_INSTAL", "YES"}, {"ECSTATE", "FR"}, {"NONECSTATE", "XX"}, {"STECKGDEC", "3"},
                           {"STECSUDEC", "2"}, {"ISSUMMRUN", "YES"}, {"ISUNIQUENO", "0000000007"}});
        put_order_head("ORD0000001", "DE");
        put_order_head("CN00000001", "DE");
        scr_script_push("");
    }
    // Runs after an early return from SetUp as well. The environment belongs to the whole process,
    // so later tests would inherit SLEEP.
    void TearDown() override
    {
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    // The value is the whole line's, not a unit price: 400 with a quantity of 4 is recorded as
    // 400. The quantity scales the weight and units of the EC line row, and a blank currency
    // leaves the rate unused.
    int sales_line(const char *key, double value, const char *currency = "GBP", double rate = 1.25,
                   const char *value_marker = "")
    {
        return EcRecordOrderLineStats("OP", 4, "01", "WIDGET", key, "", 'D', "INV1", "10/02/26", 2, 2, value, rate,
                                      currency, "REF2", ' ', 0, "", "12/02/26", 0, value_marker);
    }
    // Here the amount is a unit price, so -2 at 50 is recorded as -100. The sign of the quantity
    // decides between a credit and a plain purchase.
    int purchase_credit(double quantity, double price)
    {
        return EcRecordOrderLineStats("PO", quantity, "", "SERV1", "", kInvoiceLine, 'A', "PCN1", "10/02/26", 2, 2,
                                      price, 0, "", "", ' ', 0, "", "12/02/26", 0, "");
    }
};

TEST_P(EcStats, SalesOrderLineGivesADespatchRow)
{
    put_line(TABLE_OPDETE, line_row(kOrderLine, "Y"));
    EXPECT_EQ(sales_line(kOrderLine, 400.0), -1);
    const auto rows = testco::stored_rows<IsstatRec>(TABLE_ISSTAT);
    ASSERT_EQ(rows.size(), 1u);
    const IsstatRec &r = rows[0];
    EXPECT_STREQ(r.state_commodity, "FR 84719000    ");
    EXPECT_EQ(r.flow[0], 'D');
    EXPECT_STREQ(r.move_type, "OP");
    EXPECT_STREQ(r.deliv_terms, "EXW");
    EXPECT_STREQ(r.transport_mode, "3");
    EXPECT_STREQ(r.nature, "10");
    EXPECT_STREQ(r.partner_state, "DE");
    EXPECT_STREQ(r.reference, "INV1");
    EXPECT_STREQ(r.reference_2, "REF2");
    EXPECT_STREQ(r.warehouse, "01");
    EXPECT_STREQ(r.product, "WIDGET");
    EXPECT_STREQ(r.currency, "GBP");
    EXPECT_EQ(r.row_mark[0], '1');
    // The line row holds figures per unit: weight 2.5 x 4 = 10 and units 1 x 4 = 4. The base value
    // further down is 400 / 1.25 = 320.
    EXPECT_DOUBLE_EQ(r.weight, 10.0);
    EXPECT_DOUBLE_EQ(r.sup_units, 4.0);
    EXPECT_DOUBLE_EQ(r.value, 400.0);
    EXPECT_DOUBLE_EQ(r.base_value, 320.0);
    EXPECT_DOUBLE_EQ(r.process_value, 6.0);
    // 6 / 1.25; the base of 4 held on the line is not used for a sale.
    EXPECT_DOUBLE_EQ(r.base_process_value, 4.8);
    EXPECT_STREQ(r.country_origin, "CN");
    EXPECT_EQ(testco::key_value("ISUNIQUENO"), "0000000007") << "no number without ISUK2001";
    EXPECT_EQ(testco::key_value("ISSUMMRUN"), "YES");
}

// A zero rate must not divide: 400 stays 400 in the base currency.
TEST_P(EcStats, ARateOfZeroConvertsAtOne)
{
    put_line(TABLE_OPDETE, line_row(kOrderLine, "Y"));
    EXPECT_EQ(sales_line(kOrderLine, 400.0, "GBP", 0.0), -1);
    const auto rows = testco::stored_rows<IsstatRec>(TABLE_ISSTAT);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].base_value, 400.0);
}

// The first two cases fail by the line's indicator, the last two by the header's state, FR being
// our own and XX the one outside the EC. The call answers 0 when nothing is written and -1 for a
// row.
TEST_P(EcStats, LinesThatAreNotDeclaredWriteNothing)
{
    const struct {
        const char *why, *stat, *client;
    } cases[] = {{"not declared", "N", "DE"}, {"exempt", "E", "DE"}, {"partner in our state", "Y", "FR"},
                 {"partner outside the EC", "Y", "XX"}};
    for (const auto &c : cases) {
        put_order_head("ORD0000001", c.client);
        put_line(TABLE_OPDETE, line_row(kOrderLine, c.stat));
        EXPECT_EQ(sales_line(kOrderLine, 100.0), 0) << c.why;
        EXPECT_TRUE(testco::stored_rows<IsstatRec>(TABLE_ISSTAT).empty()) << c.why;
    }
}

// A credit note of a sales order gives negative values; under ISUK2001 its
// row is numbered and marked a stock movement when OPCNSTOCK says so.
TEST_P(EcStats, CreditNoteLineIsNegativeAndAStockMovement)
{
    testco::set_key("ISUK2001", "YES");
    testco::set_key("OPCNSTOCK", "YES");
    new_run();
    put_line(TABLE_OPDETE, line_row(kCreditLine, "Y"));
    // The default rate of 1.25 is passed but the currency is blank, so the base value stays at
    // -400 and does not become -320.
    EXPECT_EQ(sales_line(kCreditLine, 400.0, ""), -1);
    EXPECT_EQ(sales_line(kCreditLine, 100.0, "", 1.0, "*value"), -1);
    EXPECT_TRUE(testco::stored_rows<IsstatRec>(TABLE_ISSTAT).empty());
    const auto rows = testco::stored_rows<IsstatuRec>(TABLE_ISSTATU);
    ASSERT_EQ(rows.size(), 2u);
    const IsstatuRec &r = rows[0];
    EXPECT_DOUBLE_EQ(r.value, -400.0);
    EXPECT_DOUBLE_EQ(r.base_value, -400.0);
    EXPECT_DOUBLE_EQ(r.process_value, -6.0);
    EXPECT_DOUBLE_EQ(r.weight, 10.0) << "weights stay positive";
    // The counter held 7: it is raised by one and kept at ten digits with leading zeros, and the
    // second row gets 9.
    EXPECT_STREQ(r.seq_no, "0000000008");
    EXPECT_STREQ(r.stock_movement, "Y");
    EXPECT_STREQ(r.flag_n, "N");
    EXPECT_STREQ(r.decl_date, "12/02/26");
    EXPECT_STREQ(r.commodity_8, "84719000");
    // State in three characters, the number from datchk in eight digits, commodity in twelve. The
    // two keys differ in their date: the document's, then the declaration's.
    char expected[32];
    std::snprintf(expected, sizeof expected, "FR %08d84719000    ", datchk("10/02/26"));
    EXPECT_STREQ(r.doc_date_key, expected);
    std::snprintf(expected, sizeof expected, "FR %08d84719000    ", datchk("12/02/26"));
    EXPECT_STREQ(r.decl_date_key, expected);
    EXPECT_STREQ(rows[1].seq_no, "0000000009");
    EXPECT_STREQ(rows[1].stock_movement, "N") << "a value marker of *value is no stock movement";
    EXPECT_EQ(testco::key_value("ISUNIQUENO"), "0000000009");
    EXPECT_EQ(testco::key_value("ISSUMMRUN"), "NO");

    // Changed with no new run: OPCNSTOCK is taken as it stands when the line is recorded.
    testco::set_key("OPCNSTOCK", "NO");
    EXPECT_EQ(sales_line(kCreditLine, 50.0, ""), -1);
    EXPECT_STREQ(testco::stored_rows<IsstatuRec>(TABLE_ISSTATU)[2].stock_movement, "N");
}

// Three calls on one invoice line. With POECCRED10 unset the credit keeps the line's nature 10;
// set to 16, the key replaces it on the credit; the positive quantity keeps 10 although the key is
// still set.
TEST_P(EcStats, PurchaseCreditTakesTheCreditNature)
{
    put_line(TABLE_POIDE, line_row(kInvoiceLine, "Y", "DE"));
    EXPECT_EQ(purchase_credit(-2, 50.0), -1);
    testco::set_key("POECCRED10", "16");
    EXPECT_EQ(purchase_credit(-2, 50.0), -1);
    EXPECT_EQ(purchase_credit(2, 50.0), -1);
    const auto rows = testco::stored_rows<IsstatRec>(TABLE_ISSTAT);
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> natures;
    // Joined as text and sorted, so the order of the stored rows does not matter. A minus sign
    // sorts before a digit, which puts 10/-100 ahead of 10/100.
    for (const IsstatRec &r : rows) natures.push_back(std::string(r.nature) + "/" + std::to_string((int)r.value));
    std::sort(natures.begin(), natures.end());
    EXPECT_EQ(natures, (std::vector<std::string>{"10/-100", "10/100", "16/-100"}));
    EXPECT_EQ(rows[0].flow[0], 'A');
    EXPECT_STREQ(rows[0].partner_state, "DE");
    EXPECT_DOUBLE_EQ(rows[0].base_process_value, 4.0) << "a purchase line's base process value as it stands";
}

// A line whose commodity equals ISADDSERV is left out when additional services are in use: the
// call answers 0, no row is written and no number is used up.
TEST_P(EcStats, AdditionalServicesAreNotDeclaredLineByLine)
{
    for (const auto &k : {std::pair{"IS_INSTAL", "YES"}, {"ISUK2001", "YES"}, {"ISADDSERV", "99999999"}})
        testco::set_key(k.first, k.second);
    new_run();
    ASSERT_EQ(IsEcAddServInUse(), 1);
    EcLineExtRec l = line_row(kInvoiceLine, "Y", "DE");
    std::snprintf(l.commodity_code, sizeof l.commodity_code, "99999999");
    put_line(TABLE_POIDE, l);
    EXPECT_EQ(purchase_credit(1, 50.0), 0);
    EXPECT_EQ(EcLineStatKind(&l, "PO", "DE", -1, "", "SERV1"), 1);
    EXPECT_TRUE(testco::stored_rows<IsstatuRec>(TABLE_ISSTATU).empty());
    EXPECT_EQ(testco::key_value("ISUNIQUENO"), "0000000007");
}

// Under ISUK2001 a row needs both the counter and the summary flag. With either one gone a popup
// is shown and the line is not recorded.
TEST_P(EcStats, MissingCounterKeysWriteNothing)
{
    testco::set_key("ISUK2001", "YES");
    new_run();
    put_line(TABLE_OPDETE, line_row(kOrderLine, "Y"));
    for (const char *missing : {"ISUNIQUENO", "ISSUMMRUN"}) {
        // Both keys are put back before one is dropped, or the second pass would run with both
        // missing.
        testco::set_key("ISSUMMRUN", "YES");
        testco::set_key("ISUNIQUENO", "0000000007");
        testco::drop_key(missing);
        scr_log_clear();
        EXPECT_EQ(sales_line(kOrderLine, 100.0), 0) << missing;
        EXPECT_TRUE(fakekeys::popped("system_key_missing")) << missing;
        EXPECT_TRUE(testco::stored_rows<IsstatuRec>(TABLE_ISSTATU).empty()) << missing;
        EXPECT_EQ(testco::key_value("ISSUMMRUN"), std::string(std::strcmp(missing, "ISSUMMRUN") ? "YES" : "<missing>"))
            << "the summary flag is not touched without a number";
    }
}

// A number already on file is refused before anything moves.
TEST_P(EcStats, ANumberOnFileConsumesNothing)
{
    testco::set_key("ISUK2001", "YES");
    new_run();
    // Takes the number that follows the counter's 7, so the first attempt collides.
    IsstatuRec taken;
    std::memset(&taken, 0, sizeof taken);
    std::snprintf(taken.seq_no, sizeof taken.seq_no, "0000000008");
    testco::put_row(path(TABLE_ISSTATU), &taken, sizeof taken, "");
    put_line(TABLE_OPDETE, line_row(kOrderLine, "Y"));
    EXPECT_EQ(sales_line(kOrderLine, 100.0), 0);
    EXPECT_TRUE(fakekeys::popped("seqno_duplicate"));
    EXPECT_EQ(testco::stored_rows<IsstatuRec>(TABLE_ISSTATU).size(), 1u);
    EXPECT_EQ(testco::key_value("ISUNIQUENO"), "0000000007");
    EXPECT_EQ(testco::key_value("ISSUMMRUN"), "YES");
}

// Warehouse 01 has no state of its own and falls back to ECSTATE, FR; 02 is in DE and 03 in FR. So
// 01 to 02 is a despatch, 02 to 03 an arrival, and 01 to 03 crosses no border.
TEST_P(EcStats, TransfersAcrossABorderGiveDespatchAndArrivalRows)
{
    put_warehouse("01", "");
    put_warehouse("02", "DE");
    put_warehouse("03", "FR");
    EcItemExtRec item;
    std::memset(&item, 0, sizeof item);
    std::snprintf(item.item_key, sizeof item.item_key, "%-2.2s%-20.20s", "01", "WIDGET");
    std::snprintf(item.ec_commodity, sizeof item.ec_commodity, "73181500");
    item.ec_weight = 0.5;
    item.ec_sup_unit_scalor = 2;
    testco::put_row(path(TABLE_STOCKE), &item, sizeof item, item.item_key);
    std::snprintf(item.item_key, sizeof item.item_key, "%-2.2s%-20.20s", "02", "WIDGET");
    testco::put_row(path(TABLE_STOCKE), &item, sizeof item, item.item_key);
    // These rows carry weight 2.5 and commodity 84719000, yet the results show 0.5 per unit and
    // 73181500: for a transfer the item's row supplies them.
    for (const char *key : {"T000000001", "T000000002", "T000000003"})
        put_line(TABLE_STKAUDE, line_row(key, "Y"));

    int despatch = 0, movement = 0;
    // The answer is 0 even though a row is written; the outcome comes back through the two flags.
    // A quantity of -3 gives positive amounts, 0.5 x 3 = 1.5 in weight and 2 x 3 = 6 units, and
    // 30.004 is the whole value, rounded to 30.00.
    EXPECT_EQ(EcRecordTransferStats("T000000001", "01", "02", "WIDGET", 2, "TR1", "10/02/26", -3, 30.004, &despatch,
                                    &movement, 0),
              0);
    EXPECT_EQ(despatch, -1);
    EXPECT_EQ(movement, -1);
    despatch = movement = 0;
    EcRecordTransferStats("T000000002", "02", "03", "WIDGET", 2, "TR2", "10/02/26", 1, 10, &despatch, &movement, 0);
    EXPECT_EQ(despatch, 0) << "an arrival is no despatch";
    EXPECT_EQ(movement, -1);
    despatch = movement = 0;
    EcRecordTransferStats("T000000003", "01", "03", "WIDGET", 2, "TR3", "10/02/26", 1, 10, &despatch, &movement, 0);
    EXPECT_EQ(movement, 0) << "both warehouses in our state";

    const auto rows = testco::stored_rows<IsstatRec>(TABLE_ISSTAT);
    ASSERT_EQ(rows.size(), 2u);
    for (const IsstatRec &r : rows) {
        EXPECT_STREQ(r.state_commodity, "FR 73181500    ");
        EXPECT_STREQ(r.partner_state, "DE");
        EXPECT_STREQ(r.move_type, "IN");
        EXPECT_STREQ(r.currency, "");
    }
    const IsstatRec &out = rows[0].flow[0] == 'D' ? rows[0] : rows[1];
    const IsstatRec &in = rows[0].flow[0] == 'D' ? rows[1] : rows[0];
    EXPECT_EQ(out.flow[0], 'D');
    EXPECT_STREQ(out.reference, "TR1");
    EXPECT_DOUBLE_EQ(out.weight, 1.5);
    EXPECT_DOUBLE_EQ(out.sup_units, 6);
    EXPECT_DOUBLE_EQ(out.value, 30.0);
    EXPECT_DOUBLE_EQ(out.base_value, 30.0);
    EXPECT_EQ(in.flow[0], 'A');
    EXPECT_STREQ(in.reference, "TR2");
    EXPECT_STREQ(in.warehouse, "02");
}

TEST_P(EcStats, SalesOrderSummaryOfItsEcLines)
{
    const struct {
        const char *line, *kind;
        double value;
    } lines[] = {{"0001", "P", 100}, {"0002", "P", -30}, {"0003", "C", 999}, {"0004", "b", 999}, {"0005", "P", 50}};
    for (const auto &l : lines) {
        OpdetRec d;
        std::memset(&d, 0, sizeof d);
        std::memcpy(d.order_no, "ORD0000001", 10);
        std::snprintf(d.line_no, sizeof d.line_no, "%s", l.line);
        std::snprintf(d.line_kind, sizeof d.line_kind, "%s", l.kind);
        std::memcpy(d.warehouse, "01", 2);
        std::snprintf(d.product, sizeof d.product, "WIDGET");
        d.net_value = l.value;
        char key[20];
        std::snprintf(key, sizeof key, "ORD0000001%s", l.line);
        testco::put_row(path(TABLE_OPDET), &d, sizeof d, key);
        EcLineExtRec ec = line_row(key, "Y");
        ec.ec_process_value = 0;
        put_line(TABLE_OPDETE, ec);
    }
    // Start values that the call has to overwrite, so the checks show that it resets its results
    // itself.
    double positive = -1, negative = -1;
    char largest[EC_STAT_KEY_SIZE] = "x", smallest[EC_STAT_KEY_SIZE] = "x";
    EcSalesOrderLineTotals("ORD0000001", 0, 0, &positive, &negative, largest, smallest);
    EXPECT_DOUBLE_EQ(positive, 0) << "kind 2 lines keep the largest and smallest, not totals";
    EXPECT_STREQ(largest, "ORD00000010001");
    EXPECT_STREQ(smallest, "ORD00000010002");
    put_order_head("ORD0000001", "XX");
    EcSalesOrderLineTotals("ORD0000001", 0, 0, &positive, &negative, largest, smallest);
    EXPECT_STREQ(largest, "") << "a customer outside the EC has no EC lines";
}

// Purchase-invoice lines: the quantity rounded to its order line's decimals
// (or STQTYDEC), times the price, plus the process value.
TEST_P(EcStats, PurchaseInvoiceSummaryOfItsEcLines)
{
    testco::set_key("STQTYDEC", "0");
    PodetRec po;
    std::memset(&po, 0, sizeof po);
    std::memcpy(po.order_no, "PO00000001", 10);
    std::memcpy(po.line_no, "0001", 4);
    std::snprintf(po.qty_decimals, sizeof po.qty_decimals, "1");
    testco::put_row(path(TABLE_PODET), &po, sizeof po, "PO000000010001");
    // With the process value the lines come to 29, 26 and -14; the VAT line would come to 816 and
    // be the largest if it were counted.
    const struct {
        const char *line, *order_line, *vat_kind;
        double quantity, price;
    } lines[] = {{"0001", "PO000000010001", "", 2.26, 10},   // 2.3 by its order line: 23 + 6
                 {"0002", "", "", 2.34, 10},                 // 2 by STQTYDEC: 20 + 6
                 {"0003", "", "", 1, -20},                   // -20 + 6
                 {"0004", "", "V", 9, 90}};                  // a VAT line: not an EC line
    for (const auto &l : lines) {
        PoinvdRec d;
        std::memset(&d, 0, sizeof d);
        char key[24];
        std::snprintf(key, sizeof key, "SUPP0001PIN0000001%s", l.line);
        std::memcpy(&d, key, 22);
        // An empty order line copies nothing and leaves both fields zero; otherwise the first ten
        // characters are the order and the next four its line.
        std::memcpy(d.order_no, l.order_line, std::strlen(l.order_line) > 10 ? 10 : std::strlen(l.order_line));
        if (*l.order_line) std::memcpy(d.order_line, l.order_line + 10, 4);
        std::snprintf(d.product, sizeof d.product, "SERV1");
        std::snprintf(d.vat_kind, sizeof d.vat_kind, "%s", l.vat_kind);
        d.qty_invoiced = l.quantity;
        d.unit_value = l.price;
        testco::put_row(path(TABLE_POINVD), &d, sizeof d, key);
        char ec_key[40];
        // This table's key puts four characters of company before the invoice line key, which is
        // padded to 24. That padding is why the results are trimmed before they are compared.
        std::snprintf(ec_key, sizeof ec_key, "%-4.4s%-24.24s", "CO01", key);
        put_line(TABLE_POIDE, line_row(ec_key, "Y", "DE"));
    }
    double positive = 0, negative = 0;
    char largest[EC_STAT_KEY_SIZE] = "", smallest[EC_STAT_KEY_SIZE] = "";
    EcPurchaseInvoiceLineTotals("SUPP0001PIN0000001", "CO01", 2, &positive, &negative, largest, smallest);
    EXPECT_EQ(fieldtext::trimmed(largest), "CO01SUPP0001PIN00000010001");
    EXPECT_EQ(fieldtext::trimmed(smallest), "CO01SUPP0001PIN00000010003");
    // Unrounded, the second line (23.4 + 6) would pass the first (22.6 + 6).
}

// EcProRataValue takes off the share that the third figure has of the second: 100 less 100 x 40 /
// 400 = 90. The sign of the third is ignored, and a zero in either leaves the value as it is.
TEST(EcStatsRules, ProRataValueAndAccumulation)
{
    EXPECT_DOUBLE_EQ(EcProRataValue(100, 400, 40), 90);
    EXPECT_DOUBLE_EQ(EcProRataValue(100, 400, -40), 90);
    for (const auto &zero : {std::pair{0.0, 40.0}, {400.0, 0.0}})
        EXPECT_DOUBLE_EQ(EcProRataValue(100, zero.first, zero.second), 100);
    double largest = 0, smallest = 0, positive = 0, negative = 0;
    char big[EC_STAT_KEY_SIZE] = "", small[EC_STAT_KEY_SIZE] = "";
    EcAccumulateLine(1, "A", 10, &largest, &smallest, &positive, &negative, big, small);
    EcAccumulateLine(1, "B", -4, &largest, &smallest, &positive, &negative, big, small);
    EXPECT_DOUBLE_EQ(positive, 10);
    EXPECT_DOUBLE_EQ(negative, -4);
    EXPECT_STREQ(big, "");
    EcAccumulateLine(2, "C", 0, &largest, &smallest, &positive, &negative, big, small);
    EXPECT_STREQ(big, "C") << "the first value of zero or more is kept";
    // 7 replaces 0 and 3 does not replace 7; -2 becomes the smallest and -9 replaces it. Values
    // below zero leave the largest alone.
    EcAccumulateLine(2, "D", 7, &largest, &smallest, &positive, &negative, big, small);
    EcAccumulateLine(2, "E", 3, &largest, &smallest, &positive, &negative, big, small);
    EcAccumulateLine(2, "F", -2, &largest, &smallest, &positive, &negative, big, small);
    EcAccumulateLine(2, "G", -9, &largest, &smallest, &positive, &negative, big, small);
    EXPECT_STREQ(big, "D");
    EXPECT_DOUBLE_EQ(largest, 7);
    EXPECT_STREQ(small, "G");
    EXPECT_DOUBLE_EQ(smallest, -9);
}

// TEST_P cases do not run until their suite is instantiated, so this must name the fixture.
ORDFEED_ON_BOTH_BACKENDS(EcStats);

} // namespace

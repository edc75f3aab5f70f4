// Order cost sources: a warehouse checked for company and currency, its
// transfer-price look-up record, and the transfer price from the price
// lists of the company the record names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "day_text.h"
#include "cwin.h"
#include "fieldtext.h"
#include "korel.h"
#include "oprates.h"
#include "ordcost.h"
#include "other_company.h"
#include "po_rows.h"
#include "tables.h"

namespace {

using testco::day_text;
using testco::set_key;

// Checks where an order's cost comes from: the warehouse is tested for company and currency, its
// look-up record names price lists in a second company, and the price found there, or else an
// uplift, ends in the cost-of-sales block. SetUp therefore builds two companies, the current one
// with warehouses and look-up records, and another with the lists. Most helpers here answer -1 for
// success and 0 for refusal, with the reason in a message buffer. The keys set in a case decide
// which checks apply.
class OrderCosts : public BackendCompany {
protected:
    porows::Switches switches_{{TABLE_STKWH}};
    // make_other_company fills in the schema name. TearDown also runs after a SetUp that stopped
    // early, and the name is then still empty.
    std::string other_, other_schema_;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        switches_.install({"DA0398"});
        // W1 passes the checks and has two lists and an uplift. W2 belongs to the company nobody
        // and names no list. W3 has no currency, and its list NOL does not exist in the other
        // company. The wrapper is needed because a fatal failure inside seed_rows returns only
        // from seed_rows.
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(
            "[stkwh.m]\nwarehouse,description\nW1,Home\nW2,Other company's\nW3,No currency\n"
            "[stkwhmt.m]\nkey_text,currency,company,central_local\nW1,GBP,,C\nW2,EUR,nobody,\nW3,,,C\n"
            "[opwhlup.m]\nwarehouse,list_1,list_2,company,band,uplift_pct\n"
            "W1,L1,L2,other,BAND,12.5\nW2,,,other,,3\nW3,NOL,,other,,0\n"));
        other_ = root_.file("other");
        // The validity dates are counted from today, so the price windows hold on whatever day the
        // tests run. NUT costs 5 undated, 6 from last week up to today, and 7 from tomorrow.
        const std::string today = day_text(0), tomorrow = day_text(1), last_week = day_text(-7);
        const std::string seed = root_.write(
            "other.seed", "[sysdir.m]\nkey_name,key_value\nOPFILESDD,op/\nOP_INSTAL,YES\n"
                          "[oplist.m]\nprice_list,product,sequence,customer,price,price_unit,valid_from,valid_to\n"
                          "L1,BOLT,,BAND,11,EACH,,\nL1,BOLT,,,10,EACH,,\nL2,BOLT,,,20,EACH,,\n"
                          "L1,NUT,,,5,EACH,,\n"
                          "L1,NUT,01,,6,EACH," + last_week + "," + today + "\n"
                          "L1,NUT,02,,7,EACH," + tomorrow + "," + day_text(30) + "\n");
        testco::make_other_company(root_.path(), other_, pg(), "ocst", seed, &other_schema_);
    }
    void TearDown() override
    {
        // The second company is dropped and the switches are cleared while the base fixture's own
        // company still stands. The base goes last.
        testco::drop_other_company(other_schema_);
        switches_.install({});
        BackendCompany::TearDown();
    }
};

TEST_P(OrderCosts, WarehouseChecks)
{
    set_key("STMULTCOMP", "NO");
    set_key("STMULTCURR", "NO");
    StkwhX x{};
    char message[80] = "";
    EXPECT_EQ(OpReadWarehouse("W2", &x, 0, message), -1);   // another company's, without STMULTCOMP
    // W2 has EUR stored, so the empty currency shows that the record is not filled in while both
    // keys are off.
    EXPECT_STREQ(x.currency, "");
    set_key("STMULTCOMP", "YES");
    EXPECT_EQ(OpReadWarehouse("W1", &x, 0, message), -1);
    // W2 names another company and has no central mark, so STMULTCOMP turns the earlier pass into
    // a refusal.
    EXPECT_EQ(OpReadWarehouse("W2", &x, 0, message), 0);
    EXPECT_NE(std::string(message).find("another company"), std::string::npos) << message;
    set_key("STMULTCURR", "YES");
    // W3 is refused for its missing currency once STMULTCURR is on.
    EXPECT_EQ(OpReadWarehouse("W3", &x, 0, message), 0);
    EXPECT_NE(std::string(message).find("no currency"), std::string::npos) << message;
    EXPECT_EQ(OpReadWarehouse("W1", &x, 0, message), -1);
    EXPECT_STREQ(x.currency, "GBP");
    EXPECT_EQ(OpReadWarehouse("ZZ", &x, 0, message), 0);
    // In mode 2 only F9 closes the prompt: the check repeats until given up.
    scr_log_clear();
    scr_script_push("F9,F9");
    EXPECT_EQ(OpReadWarehouse("W3", &x, 2, message), 0);
    // An empty script shows that both F9 keys were taken, so the prompt came back after the first.
    EXPECT_EQ(scr_script_left(), 0);
}

TEST_P(OrderCosts, LookUpRecord)
{
    set_key("OPTRCOST", "NO");
    OpwhlupRec lookup;
    // The x filling shows that the helper blanks the record itself when OPTRCOST is off, instead
    // of leaving the caller's old contents.
    std::memset(&lookup, 'x', sizeof lookup);
    EXPECT_EQ(OpWarehouseLookup("W1", &lookup, 0, nullptr), -1);
    EXPECT_TRUE(fieldtext::blank(lookup.warehouse));
    set_key("OPTRCOST", "YES");
    EXPECT_EQ(OpWarehouseLookup("W1", &lookup, 0, nullptr), -1);
    EXPECT_DOUBLE_EQ(lookup.uplift_pct, 12.5);
    char message[80] = "";
    // W3 does have a look-up record, but it names a list the other company lacks, and the message
    // gives that list. ZZ below fails as well, having no record.
    EXPECT_EQ(OpWarehouseLookup("W3", &lookup, 0, message), 0);
    EXPECT_NE(std::string(message).find("NOL"), std::string::npos) << message;
    EXPECT_EQ(OpWarehouseLookup("ZZ", &lookup, 0, message), 0);
    set_key("OPAMENDCST", "YES");
    // Here -1 means that the two keys clash, OPTRCOST and OPAMENDCST both being YES. It is not the
    // pass that -1 stands for in the look-up calls above.
    EXPECT_EQ(OpCostKeysConflict(), -1);
    set_key("OPAMENDCST", "NO");
    EXPECT_EQ(OpCostKeysConflict(), 0);
}

// The cost context of a warehouse: its currency (the base when blank),
// the rate to the document's currency, and the look-up record of a
// warehouse another company keeps; each failure gives 0.
TEST_P(OrderCosts, WarehouseCostContext)
{
    set_key("STMULTCOMP", "YES");
    set_key("STMULTCURR", "NO");
    set_key("OPTRCOST", "YES");
    // W4 and W5 name another company as W2 does, but carry the central mark C, and W4 passes.
    // Their look-up records then decide: L1 exists in the other company, NOL does not.
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(
        "[stkwh.m]\nwarehouse,description\nW4,Central of another\nW5,No lists\n"
        "[stkwhmt.m]\nkey_text,currency,company,central_local\nW4,,nobody,C\nW5,,nobody,C\n"
        "[opwhlup.m]\nwarehouse,list_1,list_2,company,band,uplift_pct\nW4,L1,,other,,7\nW5,NOL,,other,,0\n"));
    PeriodRateRec rate{};
    OpwhlupRec lookup{};
    StkwhX x{};
    char currency[4] = "", message[80] = "";
    EXPECT_EQ(OpWarehouseCostContext("W1", "GBP", "GBP", &rate, "01", "01", "01", "", &lookup, &x, currency, 0,
                                     message, nullptr),
              -1);
    EXPECT_STREQ(currency, "GBP") << "no currency of its own: the base";
    EXPECT_DOUBLE_EQ(rate.rate, 1.0);
    EXPECT_TRUE(fieldtext::blank(lookup.warehouse)) << "the company's own warehouse needs no look-up";
    EXPECT_EQ(OpWarehouseCostContext("W4", "GBP", "GBP", &rate, "01", "01", "01", "", &lookup, nullptr, nullptr, 0,
                                     message, nullptr),
              -1);
    EXPECT_DOUBLE_EQ(lookup.uplift_pct, 7);
    // Null outputs do not skip the checks: the look-up record is still read and its unknown list
    // refused.
    EXPECT_EQ(OpWarehouseCostContext("W5", "GBP", "GBP", nullptr, "01", "01", "01", "", nullptr, nullptr, nullptr, 0,
                                     message, nullptr),
              0);
    EXPECT_NE(std::string(message).find("NOL"), std::string::npos) << message;
    EXPECT_EQ(OpWarehouseCostContext("ZZ", "GBP", "GBP", nullptr, "01", "01", "01", "", nullptr, nullptr, nullptr, 0,
                                     message, nullptr),
              0);
    // W1 passed above with GBP, so this 0 comes from the missing rate alone.
    EXPECT_EQ(OpWarehouseCostContext("W1", "GBP", "XYZ", &rate, "01", "01", "01", "", nullptr, nullptr, nullptr, 0,
                                     message, nullptr),
              0)
        << "no rate from GBP to XYZ";
}

// The same look-up record is stripped step by step, so the order of the steps matters. With both
// lists, BOLT costs 20 from L2; without L2, the BAND row of L1 gives 11; without the band, its
// general row gives 10.
TEST_P(OrderCosts, TransferPrices)
{
    set_key("OPTRCOST", "YES");
    OpwhlupRec lookup{};
    ASSERT_EQ(OpWarehouseLookup("W1", &lookup, 0, nullptr), -1);
    StockRec bolt{};
    // The record starts zeroed, and the two characters are copied without a terminator.
    std::memcpy(bolt.warehouse, "W1", 2);
    fieldtext::fill(bolt.product, "BOLT");
    fieldtext::copy(bolt.stock_unit, "EACH");
    // The second list with a blank band wins over the first with the band.
    EXPECT_DOUBLE_EQ(OpTransferListPrice(&lookup, &bolt, "", 0), 20);
    fieldtext::copy(lookup.list_2, "");
    EXPECT_DOUBLE_EQ(OpTransferListPrice(&lookup, &bolt, "", 0), 11);
    fieldtext::copy(lookup.band, "");
    EXPECT_DOUBLE_EQ(OpTransferListPrice(&lookup, &bolt, "", 0), 10);
    StockRec nut = bolt;
    fieldtext::fill(nut.product, "NUT");
    EXPECT_DOUBLE_EQ(OpTransferListPrice(&lookup, &nut, day_text(0).c_str(), 0), 6);   // ends today: taken
    // The day after, the row at 6 has ended and the one at 7 begins, so both ends of a window
    // count as inside it. A dated row that fits wins over the undated 5.
    EXPECT_DOUBLE_EQ(OpTransferListPrice(&lookup, &nut, day_text(1).c_str(), 0), 7);
    EXPECT_DOUBLE_EQ(OpTransferListPrice(&lookup, &nut, day_text(-30).c_str(), 0), 5);   // undated
    // A record without lists gives 0, which stands for no price found.
    OpwhlupRec none{};
    EXPECT_DOUBLE_EQ(OpTransferListPrice(&none, &nut, "", 0), 0);
}

// The dates are filled in from the weakest to the strongest and the earlier ones stay in place.
// Each new result therefore shows precedence: status7_date before cost_date before required_date.
TEST_P(OrderCosts, OrderCostDate)
{
    OpheadRec h{};
    fieldtext::copy(h.required_date, "03/03/26");
    EXPECT_STREQ(OpOrderCostDate(&h), "03/03/26");
    fieldtext::copy(h.cost_date, "02/02/26");
    EXPECT_STREQ(OpOrderCostDate(&h), "02/02/26");
    fieldtext::copy(h.status7_date, "01/01/26");
    EXPECT_STREQ(OpOrderCostDate(&h), "01/01/26");
}

// The cost of sales of goods leaving W1 (in the base currency): rate 1 in
// LOCALDEC decimals, the transfer price, else the look-up's uplift.
TEST_P(OrderCosts, StockHistoryCostOfSales)
{
    set_key("BASECURR", "GBP");
    set_key("LOCALDEC", "2");
    set_key("OPTRCOST", "YES");
    set_key("STMULTCURR", "YES");
    OpwhlupRec lookup{};
    ASSERT_EQ(OpWarehouseLookup("W1", &lookup, 0, nullptr), -1);
    StockRec bolt{}, screw{};
    std::memcpy(bolt.warehouse, "W1", 2);
    fieldtext::fill(bolt.product, "BOLT");
    screw = bolt;
    // SCREW is on none of the seeded lists, so its cost has to fall back on the uplift.
    fieldtext::fill(screw.product, "SCREW");
    OPStockHistoryCOS("", "W1", nullptr, &lookup, &bolt, "", "EUR", 0, 0);
    // A reference to the shared block, not a copy: the calls further down change what c shows.
    const OpCosContext &c = *OpCosContextBlock();
    EXPECT_EQ(c.set, -1);
    EXPECT_DOUBLE_EQ(c.rate, 1.0);
    EXPECT_STREQ(c.rate_op, "*");
    EXPECT_EQ(c.decimals, 2);
    EXPECT_STREQ(c.base_currency, "GBP");
    EXPECT_STREQ(c.doc_currency, "EUR");
    EXPECT_DOUBLE_EQ(c.list_cost, 20);
    // A list price was found, so the 12.5 percent of W1 is not applied on top of it.
    EXPECT_DOUBLE_EQ(c.uplift_pct, 0);
    OPStockHistoryCOS("", "W1", nullptr, &lookup, &screw, "", "EUR", 0, 0);
    // The 20 left by BOLT must be reset, or SCREW would take another product's cost. With no list
    // price, the uplift of 12.5 is used instead.
    EXPECT_DOUBLE_EQ(c.list_cost, 0);
    EXPECT_DOUBLE_EQ(c.uplift_pct, 12.5);
    // A cost given by the caller takes the place of the uplift, which goes back to 0 although
    // SCREW still has no list price.
    OPStockHistoryCOS("", "W1", nullptr, &lookup, &screw, "", "EUR", 1, 4.5);
    EXPECT_EQ(c.cost_given, -1);
    EXPECT_DOUBLE_EQ(c.given_cost, 4.5);
    EXPECT_DOUBLE_EQ(c.uplift_pct, 0);
    // The stock history's conversions use the rate prepared.
    EXPECT_DOUBLE_EQ(OpConvertUnitPrice(nullptr, 12.345, 0, 0, 1, 2, nullptr), 12.35);
}

ORDFEED_ON_BOTH_BACKENDS(OrderCosts);

}  // namespace

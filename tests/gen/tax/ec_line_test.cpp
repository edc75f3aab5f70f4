// The starting values of a document line's EC row: the item's row and our
// state by item kind, the unit weight by line kind and purchase-order line,
// the party's codes, and goods sent for processing looked up where they live.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "company_rows.h"
#include "ecline.h"
#include "ec_trade_company.h"
#include "porecs.h"
#include "strecs.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

std::string path(int file) { return testco::table_path(file); }

// Both parts are padded and cut to fixed widths, so a key is 22 characters long: "01" and "WIDGET"
// give "01WIDGET" followed by 14 blanks. A lookup with an unpadded key would ask for a different
// key.
std::string stock_key(const char *warehouse, const char *product)
{
    char key[32];
    std::snprintf(key, sizeof key, "%-2.2s%-20.20s", warehouse, product);
    return key;
}

// Clearing the whole row first leaves the fields not named here empty and gives the stored bytes a
// known value. State and weight are parameters because the tests tell by them which source a
// result came from.
EcItemExtRec item_row(const char *key, const char *state, double weight)
{
    EcItemExtRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.item_key, sizeof r.item_key, "%s", key);
    std::snprintf(r.ec_commodity, sizeof r.ec_commodity, "84719000");
    std::snprintf(r.ec_country_origin, sizeof r.ec_country_origin, "CN");
    std::snprintf(r.ec_our_ssd_state, sizeof r.ec_our_ssd_state, "%s", state);
    std::snprintf(r.ec_statistic_ind, sizeof r.ec_statistic_ind, "Y");
    std::snprintf(r.ec_process_ind, sizeof r.ec_process_ind, "2");
    r.ec_weight = weight;
    r.ec_sup_unit_scalor = 3;
    return r;
}

// The warehouse says GB, the stock item's own row IE and the service's row DE. Three different
// states show which of them was read; keep them distinct when changing the data.
class EcLine : public EcTradeCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or a fatal failure inside a called function ends that function alone, so it has
        // to be asked for here before rows are written.
        if (IsSkipped() || HasFatalFailure()) return;
        start_trading({}, {{"ST_INSTAL", "YES"}, {"ECSTATE", "FR"}, {"STECKGDEC", "2"}});
        if (HasFatalFailure()) return;
        put_warehouse("01", "GB");
        const EcItemExtRec stock = item_row(stock_key("01", "WIDGET").c_str(), "IE", 2.5);
        testco::put_row(path(TABLE_STOCKE), &stock, sizeof stock, stock.item_key);
        const EcItemExtRec service = item_row("FITTING", "DE", 0.5);
        testco::put_row(path(TABLE_OPSERVE), &service, sizeof service, "FITTING");
    }
};

TEST_P(EcLine, OurStateOfAStockItemIsItsWarehousesAndOfAServiceItsOwn)
{
    EcItemExtRec item;
    char state[EC_STATE_SIZE];
    // The row found carries IE, yet the state returned is GB: for kind 4 the warehouse's state
    // wins over the item's.
    EXPECT_EQ(EcItemDefaults(&item, state, stock_key("01", "WIDGET").c_str(), 4), -1);
    EXPECT_STREQ(state, "GB");
    EXPECT_STREQ(item.ec_commodity, "84719000");
    EXPECT_EQ(EcItemDefaults(&item, state, "FITTING", 3), -1);
    EXPECT_STREQ(state, "DE");
    // The item still holds FITTING's fields from the call before, so the blank commodity proves
    // that a failed lookup wipes them.
    EXPECT_EQ(EcItemDefaults(&item, state, "NOSUCH", 3), 0);
    EXPECT_STREQ(item.ec_commodity, "") << "a missing item row is cleared";
}

TEST_P(EcLine, UnitWeightByLineKindAndPurchaseOrderLine)
{
    const EcItemExtRec item = item_row("X", "", 2.5);
    double weight, units;
    // With the fifth argument 1 the item's 2.5 and 3 are used and the given 1.237 is ignored; with
    // 0 the given weight counts, rounded to the two decimals of STECKGDEC, and there are no units.
    EcLineWeight(&weight, &units, 1.237, &item, 1, EC_OP_LINE, "");
    EXPECT_DOUBLE_EQ(weight, 2.5);
    EXPECT_DOUBLE_EQ(units, 3);
    EcLineWeight(&weight, &units, 1.237, &item, 0, EC_OP_LINE, "");
    EXPECT_DOUBLE_EQ(weight, 1.24) << "the weight given, rounded";
    EXPECT_DOUBLE_EQ(units, 0);

    PodeteRec po;
    std::memset(&po, 0, sizeof po);
    std::snprintf(po.line_key, sizeof po.line_key, "PO000000010001");
    // 7 and 8 differ from the item's 2.5 and 3, so the results can only have come from this
    // purchase-order row.
    po.weight = 7;
    po.sup_units = 8;
    testco::put_row(path(TABLE_PODETE), &po, sizeof po, po.line_key);
    EcLineWeight(&weight, &units, 0, &item, 1, EC_PO_INV_LINE, "PO000000010001");
    EXPECT_DOUBLE_EQ(weight, 7);
    EXPECT_DOUBLE_EQ(units, 8);

    PodetRec line;
    std::memset(&line, 0, sizeof line);
    // The number fields are filled to their widths without a terminator; joined, they make the key
    // PO000000010002 under which the row is stored.
    std::memcpy(line.order_no, "PO00000001", 10);
    std::memcpy(line.line_no, "0002", 4);
    line.weight = 4.444;
    testco::put_row(path(TABLE_PODET), &line, sizeof line, "PO000000010002");
    // This order line has a main row but no EC row. The result is 0 and not the item's 2.5: once
    // an order line is named, the item is no fallback.
    EcLineWeight(&weight, &units, 0, &item, 1, EC_PO_INV_LINE, "PO000000010002");
    EXPECT_DOUBLE_EQ(weight, 0) << "without STECWEIGHT no EC row means no weight";
    testco::set_key("STECWEIGHT", "YES");
    EcLineWeight(&weight, &units, 0, &item, 1, EC_PO_INV_LINE, "PO000000010002");
    EXPECT_DOUBLE_EQ(weight, 4.44) << "the order line's own weight, rounded";
    EXPECT_DOUBLE_EQ(units, 0);
    // With no order line named, the purchase line takes the item's weight again, even with
    // STECWEIGHT on.
    EcLineWeight(&weight, &units, 0, &item, 1, EC_PO_INV_LINE, "");
    EXPECT_DOUBLE_EQ(weight, 2.5);
}

TEST_P(EcLine, ANewLineRowTakesThePartysCodesAndTheItemsFields)
{
    const EcItemExtRec item = item_row("X", "", 2.5);
    EcPartyExtRec party;
    std::memset(&party, 0, sizeof party);
    std::snprintf(party.ec_state, sizeof party.ec_state, "DE");
    std::snprintf(party.ec_deliv_terms, sizeof party.ec_deliv_terms, "EXW");
    std::snprintf(party.ec_nat_of_tranac, sizeof party.ec_nat_of_tranac, "10");
    std::snprintf(party.ec_mode_of_transp, sizeof party.ec_mode_of_transp, "3");
    // Both kinds share the codes and the item's fields. They part in three places: process
    // indicator and weight are filled for the order line, the client's state for the
    // purchase-invoice line.
    for (int kind : {EC_OP_LINE, EC_PO_INV_LINE}) {
        EcLineExtRec line;
        // Zeroing inside the loop keeps values of the first kind from passing for results of the
        // second.
        std::memset(&line, 0, sizeof line);
        EcLineFromDefaults(&line, &item, &party, "GB", 2.5, 3, kind);
        EXPECT_STREQ(line.ec_stat_ind, "Y");
        EXPECT_STREQ(line.ec_process_ind, kind == EC_OP_LINE ? "2" : "");
        EXPECT_STREQ(line.ec_delivery_terms, "EXW");
        EXPECT_STREQ(line.ec_nat_of_tranac, "10");
        EXPECT_STREQ(line.ec_mode_of_transp, "3");
        EXPECT_STREQ(line.ec_client_ssd_state, kind == EC_PO_INV_LINE ? "DE" : "");
        EXPECT_DOUBLE_EQ(line.weight, kind == EC_OP_LINE ? 2.5 : 0);
        EXPECT_STREQ(line.commodity_code, "84719000");
        EXPECT_STREQ(line.country_of_origin, "CN");
        EXPECT_STREQ(line.ec_our_ssd_state, "GB");
        // The flag is the character '1' in the first byte, not the number 1.
        EXPECT_EQ(line.item_filled[0], '1');
    }
}

TEST_P(EcLine, GoodsForProcessingAreLookedUpWhereTheyLive)
{
    StockRec s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.warehouse, "01", 2);
    std::snprintf(s.product, sizeof s.product, "WIDGET");
    s.weight = 1.006;
    testco::put_row(path(TABLE_STOCK), &s, sizeof s, stock_key("01", "WIDGET").c_str());
    OpservRec o;
    std::memset(&o, 0, sizeof o);
    std::snprintf(o.service_code, sizeof o.service_code, "FITTING");
    o.weight = 2;
    testco::put_row(path(TABLE_OPSERV), &o, sizeof o, "FITTING");
    // Starting from -1 shows that the call itself writes the 0 when no weight applies.
    double weight = -1;
    EXPECT_EQ(EcCheckGoodsForProcessing("01", "WIDGET", EC_OP_LINE, &weight, 0), -1);
    EXPECT_DOUBLE_EQ(weight, 0) << "no weight without STECWEIGHT";
    testco::set_key("STECWEIGHT", "YES");
    // The stock row's 1.006 comes back as 1.01, rounded to two decimals.
    EXPECT_EQ(EcCheckGoodsForProcessing("01", "WIDGET", EC_OP_LINE, &weight, 0), -1);
    EXPECT_DOUBLE_EQ(weight, 1.01);
    // The warehouse is part of the key, so the same product under 02 is not found; a blank
    // warehouse, as below, turns the search to the services.
    EXPECT_EQ(EcCheckGoodsForProcessing("02", "WIDGET", EC_OP_LINE, &weight, 0), 0);
    EXPECT_EQ(EcCheckGoodsForProcessing("", "FITTING", EC_OP_LINE, &weight, 0), -1);
    EXPECT_DOUBLE_EQ(weight, 2);
    EXPECT_EQ(EcCheckGoodsForProcessing("", "FITTING", EC_PO_INV_LINE, &weight, 0), 0)
        << "a purchase line looks among the purchase services";
    // With neither warehouse nor item given, the last argument decides: 1 lets the blank pair
    // pass, 0 refuses it.
    EXPECT_EQ(EcCheckGoodsForProcessing("", "", EC_OP_LINE, &weight, 1), -1);
    EXPECT_EQ(EcCheckGoodsForProcessing("", "", EC_OP_LINE, &weight, 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(EcLine);

} // namespace

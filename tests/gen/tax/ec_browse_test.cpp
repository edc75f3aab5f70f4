// Browse windows of stock items and services with their EC columns, driven
// by scripted keys: what each row shows, what key 9 hands back, and the EC
// row of an item read again only when another item's row was asked between.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "company_rows.h"
#include "cwin.h"
#include "ecbrowse.h"
#include "ec_trade_company.h"
#include "porecs.h"
#include "strecs.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// Rows are put straight into the stock, service and EC tables, then a key script is set, a browse
// is opened and the screen log is searched for what its rows showed. The browse answers -1 when F9
// picks a row, whose codes land in the caller's buffers, and 0 when F1 leaves. The fixture seeds
// BOLT without an EC row and NUT with one, so a single window shows both the fallback and the EC
// values.
std::string path(int file) { return testco::table_path(file); }

void put_stock(const char *warehouse, const char *product, const char *alpha, double weight)
{
    StockRec s;
    std::memset(&s, 0, sizeof s);
    // Copies two bytes whatever the text, so the caller's warehouse must hold at least two; the
    // memset before it leaves the rest of the row zero.
    std::memcpy(s.warehouse, warehouse, 2);
    std::snprintf(s.product, sizeof s.product, "%s", product);
    std::snprintf(s.alpha, sizeof s.alpha, "%s", alpha);
    std::snprintf(s.description, sizeof s.description, "%s item", product);
    s.weight = weight;
    char key[32];
    // Both parts are padded and cut to width, giving 22 characters: "01", then "NUT" and 17
    // blanks.
    std::snprintf(key, sizeof key, "%-2.2s%-20.20s", warehouse, product);
    testco::put_row(path(TABLE_STOCK), &s, sizeof s, key);
}

// Serves the EC tables of stock and of services alike. The origin CN and the factor 2 are the same
// in each row, so the tests can look for "CN" and "2.00"; the state is blank unless given.
void put_item_ec(int table, const char *key, const char *commodity, double weight, const char *state = "")
{
    EcItemExtRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.item_key, sizeof r.item_key, "%s", key);
    std::snprintf(r.ec_commodity, sizeof r.ec_commodity, "%s", commodity);
    std::snprintf(r.ec_our_ssd_state, sizeof r.ec_our_ssd_state, "%s", state);
    std::snprintf(r.ec_country_origin, sizeof r.ec_country_origin, "CN");
    r.ec_weight = weight;
    r.ec_sup_unit_scalor = 2;
    testco::put_row(path(table), &r, sizeof r, key);
}

// Must build the same key as put_stock, since an item's EC row is found under its stock key.
std::string padded_key(const char *warehouse, const char *product)
{
    char key[32];
    std::snprintf(key, sizeof key, "%-2.2s%-20.20s", warehouse, product);
    return key;
}

// The logged row of the browse that begins with text.
std::string row_shown(const char *text)
{
    for (int i = 0; i < scr_log_count(); ++i) {
        const std::string line = scr_log_line(i);
        // Finding the text at position 0 makes this a prefix test. The first match wins, so a row
        // logged twice is answered as it was first shown.
        if (line.rfind(std::string("ROW ") + text, 0) == 0) return line;
    }
    // An empty answer passes a check that some text is absent, so a test of that sort must first
    // assert that the row was shown.
    return "";
}

class EcBrowses : public EcTradeCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base only returns from the base's own function, so it has
        // to be asked for again here before tables are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        start_trading({}, {{"ST_INSTAL", "YES"}, {"ECSTATE", "FR"}, {"STECKGDEC", "3"}, {"STECSUDEC", "2"},
                           {"STECWEIGHT", "YES"}});
        if (HasFatalFailure()) return;
        put_warehouse("01", "GB");
        // The alpha codes run against the product codes: BOLT comes before NUT, but AANUT before
        // ZZBOLT, so the two browses start on different items.
        put_stock("01", "BOLT", "ZZBOLT", 0.75);
        put_stock("01", "NUT", "AANUT", 0.25);
        put_item_ec(TABLE_STOCKE, padded_key("01", "NUT").c_str(), "73181600", 0.125);
    }
};

TEST_P(EcBrowses, StockByProductShowsTheEcColumns)
{
    char warehouse[3] = "01", product[21] = "";
    // The window opens on BOLT, the lower product code; one DOWN reaches NUT and F9 picks it.
    keys("DOWN,F9");
    EXPECT_EQ(EcBrowseStockByProduct(warehouse, product, EC_OP_LINE, 0), -1);
    EXPECT_STREQ(warehouse, "01");
    EXPECT_STREQ(product, "NUT");
    const std::string bolt = row_shown("01BOLT");
    ASSERT_FALSE(bolt.empty());
    // No EC row: blank EC columns, and the stock weight under STECWEIGHT.
    EXPECT_NE(bolt.find("0.750"), std::string::npos) << bolt;
    // Every row from put_item_ec has origin CN, so finding it here would mean that NUT's EC values
    // had leaked into BOLT's row.
    EXPECT_EQ(bolt.find("CN"), std::string::npos) << bolt;
    const std::string nut = row_shown("01NUT");
    EXPECT_NE(nut.find("73181600"), std::string::npos) << nut;
    EXPECT_NE(nut.find("GB"), std::string::npos) << "the warehouse's state: " << nut;
    // The EC row's weight goes before the stock row's, which is 0.25 for NUT.
    EXPECT_NE(nut.find("0.125"), std::string::npos) << nut;
    EXPECT_NE(nut.find("2.00"), std::string::npos) << nut;
    EXPECT_GE(scr_log_find(" Des ", 0), 0) << "a sales-order line's window shows despatch states";

    testco::set_key("STECWEIGHT", "NO");
    // Clears the NUT handed back by the first browse.
    product[0] = '\0';
    keys("F1");
    EXPECT_EQ(EcBrowseStockByProduct(warehouse, product, EC_PO_INV_LINE, 1), 0);
    // With STECWEIGHT off, an item without an EC row no longer borrows the stock weight of 0.750.
    EXPECT_NE(row_shown("01BOLT").find("0.000"), std::string::npos) << row_shown("01BOLT");
    EXPECT_GE(scr_log_find(" Arr ", 0), 0);
}

TEST_P(EcBrowses, StockByAlphaCodeInAlphaOrder)
{
    char warehouse[3] = "", product[21] = "";
    keys("F9");
    EXPECT_EQ(EcBrowseStockByAlpha(warehouse, product, EC_OP_LINE, 0), -1);
    EXPECT_STREQ(product, "NUT") << "AANUT comes before ZZBOLT";
    EXPECT_STREQ(warehouse, "01");
}

TEST_P(EcBrowses, ChoosingAServiceGivesABlankWarehouse)
{
    PoservRec s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.service_code, sizeof s.service_code, "FREIGHT");
    std::snprintf(s.desc_1, sizeof s.desc_1, "Freight");
    testco::put_row(path(TABLE_POSERV), &s, sizeof s, "FREIGHT");
    // The state is given here, as a service has no warehouse to take one from.
    put_item_ec(TABLE_POSERVE, "FREIGHT", "99999999", 3, "DE");
    OpservRec o;
    std::memset(&o, 0, sizeof o);
    std::snprintf(o.service_code, sizeof o.service_code, "FITTING");
    // FITTING gets no EC row, so its weight can only come from the service row itself.
    o.weight = 1.5;
    testco::put_row(path(TABLE_OPSERV), &o, sizeof o, "FITTING");
    char warehouse[3] = "01", service[22] = "";
    keys("F9");
    EXPECT_EQ(EcBrowsePurchaseServices(warehouse, service), -1);
    EXPECT_STREQ(warehouse, "");
    EXPECT_STREQ(service, "FREIGHT");
    const std::string freight = row_shown("FREIGHT");
    EXPECT_NE(freight.find("DE"), std::string::npos) << "a service's own state: " << freight;
    EXPECT_NE(freight.find("3.000"), std::string::npos) << freight;
    // The first browse blanked the warehouse; it is filled again so that the second check cannot
    // pass on what was left over.
    std::snprintf(warehouse, sizeof warehouse, "01");
    keys("F9");
    EXPECT_EQ(EcBrowseSalesServices(warehouse, service, 0), -1);
    EXPECT_STREQ(warehouse, "");
    EXPECT_STREQ(service, "FITTING");
    EXPECT_NE(row_shown("FITTING").find("1.500"), std::string::npos) << "the service's own weight";
}

// The EC row kept is used again for the same item (scrolling back to it);
// asking another item's reads afresh.
TEST_P(EcBrowses, AnItemsEcRowIsReadOncePerItem)
{
    char warehouse[3] = "01", product[21] = "";
    keys("F1");
    EcBrowseStockByProduct(warehouse, product, EC_OP_LINE, 0);
    StockRec nut, bolt;
    std::memset(&nut, 0, sizeof nut);
    std::memcpy(nut.warehouse, "01", 2);
    std::snprintf(nut.product, sizeof nut.product, "NUT");
    bolt = nut;
    std::snprintf(bolt.product, sizeof bolt.product, "BOLT");
    const char *n = reinterpret_cast<const char *>(&nut), *b = reinterpret_cast<const char *>(&bolt);
    EXPECT_EQ(EcBrowseItemRow(n), -1);
    // Erasing the row behind the browse tells a kept copy from a fresh read: NUT still answers -1,
    // BOLT's lookup replaces the copy, and NUT then answers 0.
    testco::erase_row(path(TABLE_STOCKE), padded_key("01", "NUT").c_str());
    EXPECT_EQ(EcBrowseItemRow(n), -1) << "kept: not read again";
    EXPECT_EQ(EcBrowseItemRow(b), 0);
    EXPECT_EQ(EcBrowseItemRow(n), 0) << "read again after another item";
}

ORDFEED_ON_BOTH_BACKENDS(EcBrowses);

} // namespace

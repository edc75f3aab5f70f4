// EC trade entry screens run headless with scripted keys: the checks of each
// screen refuse what does not go together and nothing is written until they
// pass; accepted rows are stored, display modes wait for one key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ecscreens.h"
#include "ec_trade_company.h"
#include "filea.h"
#include "strecs.h"
#include "vatrecs.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

std::string path(int file) { return testco::table_path(file); }

// The log is searched from its start, and the colon ends the name, so a popup whose name merely
// begins with this id does not match. Tests that expect no popup count on keys() having begun a
// fresh log.
bool popped(const char *id) { return scr_log_find((std::string("POPUP ") + id + ":").c_str(), 0) >= 0; }

// Clearing the row before the lookup keeps an earlier read from being taken for this one's result,
// which matters because tests reuse one variable for several keys. Row has to be a plain record,
// since it is cleared and read as bytes.
template <typename Row>
bool stored(int table, const char *key, Row *row)
{
    std::memset(row, 0, sizeof *row);
    return testco::row_exists(path(table), key, row, sizeof *row);
}

// Customers and suppliers share one row layout, so the table number alone decides which of them is
// stored. Terms, nature and mode stay blank.
void put_party(int table, const char *account, const char *vat_state, const char *regno, const char *state)
{
    EcPartyExtRec p;
    std::memset(&p, 0, sizeof p);
    std::snprintf(p.account, sizeof p.account, "%s", account);
    std::snprintf(p.ec_vatreg_state, sizeof p.ec_vatreg_state, "%s", vat_state);
    std::snprintf(p.ec_vatreg, sizeof p.ec_vatreg, "%s", regno);
    std::snprintf(p.ec_state, sizeof p.ec_state, "%s", state);
    testco::put_row(path(table), &p, sizeof p, account);
}

// The keys set here are the ground the expectations stand on: FR is our own state, XX stands for a
// state outside the EC, and weights have three decimals. STECWEIGHT and the stock module's key are
// not among them; tests that need those set them themselves.
class EcScreens : public EcTradeCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // Without this check a skipped or failed base set-up would go on to start trading on a
        // company that is not there.
        if (IsSkipped() || HasFatalFailure()) return;
        start_trading({}, {{"SL_INSTAL", "YES"}, {"ECSTATE", "FR"}, {"NONECSTATE", "XX"}, {"STECKGDEC", "3"},
                           {"STECSUDEC", "2"}});
    }
};

// Customer fields in order: VAT state, VAT number, arrival state, terms,
// nature, mode.
TEST_P(EcScreens, CustomerVatStateWithoutItsNumberIsRefused)
{
    // A script is read from left to right: "=DE" types into the current field and moves to the
    // next, F9 tries to accept, RETURN closes the popup, and F1 abandons the screen, which then
    // answers 0.
    keys("=DE,F9,RETURN,F1");
    EXPECT_EQ(EcTradeCustSuppScreen("CUST1", 0, 0, ""), 0);
    EXPECT_TRUE(popped("ec_both_vatreg_flds"));
    EcPartyExtRec row;
    EXPECT_FALSE(stored(TABLE_SLCUSTE, "CUST1", &row)) << "nothing is written before the checks pass";

    // After a refusal the cursor stands on the field at fault, here the VAT state, so the six
    // values that follow fill the six fields from the first one on. The answer -1 means accepted.
    keys("=DE,F9,RETURN,=DE,=DE123456789,=DE,=EXW,=10,=3,F9");
    EXPECT_EQ(EcTradeCustSuppScreen("CUST1", 0, 0, ""), -1);
    ASSERT_TRUE(stored(TABLE_SLCUSTE, "CUST1", &row));
    EXPECT_STREQ(row.ec_vatreg_state, "DE");
    EXPECT_STREQ(row.ec_vatreg, "DE123456789");
    EXPECT_STREQ(row.ec_state, "DE");
    EXPECT_STREQ(row.ec_deliv_terms, "EXW");
    EXPECT_STREQ(row.ec_nat_of_tranac, "10");
    EXPECT_STREQ(row.ec_mode_of_transp, "3");
    EXPECT_FALSE(popped("arrival_state_diff"));
}

TEST_P(EcScreens, CustomerChecksOfStatesAndCodes)
{
    // A row holds the keys, the popup expected and the screen's answer. A lone "=" leaves its
    // field blank and steps on, so "=,=,=,=ZZZ" puts ZZZ into the fourth field, the delivery
    // terms. A null popup means that no popup is looked for.
    const struct {
        const char *script, *popup;
        int answer;
    } cases[] = {
        {"F9", nullptr, -1},                                        // both blank: accepted
        {"=XX,=N1,F9,RETURN,F1", "ec_not_vatreg_nonec", 0},         // a number outside the EC
        {"=XX,F9", nullptr, -1},                                    // outside the EC without a number
        {"=IT,=IT1,=DE,F9", "arrival_state_diff", -1},              // warned, then stored
        {"=QQ,F9,RETURN,F1", "miss_nacode_095", 0},                 // not a VAT state
        {"=,=,=,=ZZZ,F9,RETURN,F1", "miss_nacode_094", 0},          // not a delivery term
        {"=,=,=,=,=99,F9,RETURN,F1", "miss_nacode_092", 0},         // not a nature
    };
    int n = 0;
    for (const auto &c : cases) {
        // A fresh account for each case, C1 to C7, so a row stored by one case cannot satisfy or
        // spoil the check of another.
        const std::string account = "C" + std::to_string(++n);
        keys(c.script);
        EXPECT_EQ(EcTradeCustSuppScreen(account.c_str(), 0, 0, ""), c.answer) << c.script;
        if (c.popup) {
            EXPECT_TRUE(popped(c.popup)) << c.script;
        }
        EcPartyExtRec row;
        // Ties the two results together: a row exists exactly when the screen answered -1, so a
        // refusal that wrote something fails as surely as an acceptance that wrote nothing.
        EXPECT_EQ(stored(TABLE_SLCUSTE, account.c_str(), &row), c.answer == -1) << c.script;
    }
}

// Deleting from a supplier's screen removes the supplier's row only.
TEST_P(EcScreens, SupplierRowDeletedWithKeyFive)
{
    // Both tables get a row under the same account, so a deletion that reached the customer's
    // table would show.
    put_party(TABLE_PLSUPPE, "ACC1", "", "", "DE");
    put_party(TABLE_SLCUSTE, "ACC1", "DE", "DE1", "DE");
    // F5 asks before it deletes: the first F1 declines, the second leaves the screen.
    keys("F5,F1,F1");
    EXPECT_EQ(EcTradeCustSuppScreen("ACC1", 1, 0, company_.c_str()), 0);
    EcPartyExtRec row;
    EXPECT_TRUE(stored(TABLE_PLSUPPE, "ACC1", &row)) << "not confirmed";
    // F9 confirms the deletion and the screen ends at once. It answers 0, as it does when
    // abandoned, so a caller cannot tell the two apart by the answer.
    keys("F5,F9");
    EXPECT_EQ(EcTradeCustSuppScreen("ACC1", 1, 0, company_.c_str()), 0);
    EXPECT_FALSE(stored(TABLE_PLSUPPE, "ACC1", &row));
    EXPECT_TRUE(stored(TABLE_SLCUSTE, "ACC1", &row));
    // A supplier's screen has no VAT registration fields: the first field is
    // its despatch state.
    keys("=DE,F9");
    EXPECT_EQ(EcTradeCustSuppScreen("ACC2", 1, 0, company_.c_str()), -1);
    ASSERT_TRUE(stored(TABLE_PLSUPPE, "ACC2", &row));
    EXPECT_STREQ(row.ec_state, "DE");
    EXPECT_STREQ(row.ec_vatreg_state, "");
}

TEST_P(EcScreens, DisplayModeWaitsForOneKeyAndWritesNothing)
{
    put_party(TABLE_SLCUSTE, "CUST2", "DE", "DE9", "DE");
    // F9 is refused and logged, the first F1 ends the display, and the second is there to be left
    // over: one key remaining proves that the display took no more than it needed. The answer is
    // -1 although nothing was entered.
    keys("F9,F1,F1");
    EXPECT_EQ(EcTradeCustSuppScreen("CUST2", 0, 1, ""), -1);
    EXPECT_EQ(scr_script_left(), 1) << "key 1 alone ends the display";
    EXPECT_GE(scr_log_find("FIELD ec_trade_cust_supp.EC_vatreg=DE9", 0), 0);
    EXPECT_GE(scr_log_find("REFUSED F9", 0), 0);
    // CUST3 has no row at all. The display still answers -1, and looking at a missing party must
    // not create its row.
    keys("F9");
    EXPECT_EQ(EcTradeCustSuppScreen("CUST3", 0, 1, ""), -1);
    EcPartyExtRec row;
    EXPECT_FALSE(stored(TABLE_SLCUSTE, "CUST3", &row)) << "a display writes nothing";
}

TEST_P(EcScreens, WarehouseStatesAreCheckedAndMarkedSaved)
{
    // QQ is refused as a state, so even the valid FR beside it is not stored.
    keys("=QQ,=FR,F9,RETURN,F1");
    EXPECT_EQ(EcTradeWarehouseScreen("01", 0), 0);
    EXPECT_TRUE(popped("miss_nacode_093"));
    EcWarehouseExtRec row;
    EXPECT_FALSE(stored(TABLE_STKWHE, "01", &row));
    // FR and DE are both valid but differ, which brings a warning and not a refusal: RETURN closes
    // it and both states are kept as typed.
    keys("=FR,=DE,F9,RETURN");
    EXPECT_EQ(EcTradeWarehouseScreen("01", 0), -1);
    EXPECT_TRUE(popped("intrastat_state_diff"));
    ASSERT_TRUE(stored(TABLE_STKWHE, "01", &row));
    EXPECT_STREQ(row.ec_our_ssd_state, "FR");
    EXPECT_STREQ(row.ec_our_vat_state, "DE");
    // The stored row carries the character '1' as its mark, although no field of the script sets
    // it.
    EXPECT_EQ(row.saved[0], '1');
}

// Stock item fields with STECWEIGHT: indicator, process indicator,
// commodity, units, country; the weight is the stock weight, shown only.
TEST_P(EcScreens, StockItemTakesTheStockWeight)
{
    testco::set_key("STECWEIGHT", "YES");
    keys("=Q,F9,RETURN,F1");
    EXPECT_EQ(EcTradeItemScreen("01WIDGET", 4, 1.23456, 0), 0);
    EXPECT_TRUE(popped("invalid_stats_ind"));
    // The weight is not a field to enter here, so the fourth value goes to the supplementary
    // units, and -2 is refused there.
    keys("=Y,=1,=84719000,=-2,F9,RETURN,F1");
    EXPECT_EQ(EcTradeItemScreen("01WIDGET", 4, 1.23456, 0), 0);
    EXPECT_TRUE(popped("invalid_scalor"));
    EcItemExtRec row;
    // Two abandoned entries have gone before; neither may have left a row.
    EXPECT_FALSE(stored(TABLE_STOCKE, "01WIDGET", &row));
    keys("=Y,=1,=84719000,=2,=CN,F9");
    EXPECT_EQ(EcTradeItemScreen("01WIDGET", 4, 1.23456, 0), -1);
    // The line is found by its field name and the number is then searched for within it, so the
    // padding of the shown value does not matter. The assertion has to come before the line is
    // fetched, because a failed search gives a negative index.
    const int shown = scr_log_find("FIELD ec_trade_item.EC_weight=", 0);
    ASSERT_GE(shown, 0) << "the stock weight is shown";
    EXPECT_NE(std::string(scr_log_line(shown)).find("1.235"), std::string::npos) << scr_log_line(shown);
    ASSERT_TRUE(stored(TABLE_STOCKE, "01WIDGET", &row));
    // What is stored is the rounded weight: 1.23456 becomes 1.235 with three decimals.
    EXPECT_DOUBLE_EQ(row.ec_weight, 1.235);
    EXPECT_DOUBLE_EQ(row.ec_sup_unit_scalor, 2);
    EXPECT_STREQ(row.ec_commodity, "84719000");
    EXPECT_STREQ(row.ec_country_origin, "CN");
    EXPECT_STREQ(row.ec_statistic_ind, "Y");
}

// A purchase service: indicator, commodity, weight, units, country, state.
TEST_P(EcScreens, PurchaseServiceEntersItsWeightAndState)
{
    testco::set_key("STECWEIGHT", "YES");
    // Unlike the stock item, a service has the weight as its third field, and a negative one is
    // refused.
    keys("=Y,=99,=-1,F9,RETURN,F1");
    EXPECT_EQ(EcTradeItemScreen("FREIGHT", 2, 5, 0), 0);
    EXPECT_TRUE(popped("invalid_weight"));
    // ZZ in the last field is refused and the cursor stays there, so the single "=DE" corrects the
    // state and the values typed before it are kept. Were the cursor sent back to the first field,
    // DE would land in the indicator.
    keys("=Y,=99,=0.5,=1,=DE,=ZZ,F9,RETURN,=DE,F9");
    EXPECT_EQ(EcTradeItemScreen("FREIGHT", 2, 5, 0), -1);
    EXPECT_TRUE(popped("miss_nacode_093"));
    EcItemExtRec row;
    ASSERT_TRUE(stored(TABLE_POSERVE, "FREIGHT", &row));
    // The 5 passed in by the caller loses against the 0.5 typed, even with STECWEIGHT on.
    EXPECT_DOUBLE_EQ(row.ec_weight, 0.5) << "services enter their own weight";
    EXPECT_STREQ(row.ec_our_ssd_state, "DE");
}

// A sales-invoice header: our VAT state, the client's VAT state and number.
TEST_P(EcScreens, InvoiceHeaderStartsFromTheCustomerAndChecksItsFields)
{
    put_party(TABLE_SLCUSTE, "CUST3", "IT", "IT123", "IT");
    // The key is made of fixed-width parts, so CUST3 is padded with three blanks to eight
    // characters before the invoice number.
    const char key[] = "SI0001CUST3   INV0000001";
    // With the fifth argument 1 the row is written from the defaults and no keys are scripted. The
    // calls below pass 0 and take their input from the script.
    EXPECT_EQ(EcTransactionHeadScreen(key, "CUST3", "", 9, 1, -1, 0, "", 0), -1);
    EcHeadExtRec row;
    ASSERT_TRUE(stored(TABLE_SLINVHE, key, &row));
    // FR comes from ECSTATE, while the client's state and number come from the customer's row.
    EXPECT_STREQ(row.ec_our_vat_state, "FR");
    EXPECT_STREQ(row.ec_client_vat_state, "IT");
    EXPECT_STREQ(row.ec_client_regno, "IT123");
    EXPECT_STREQ(row.ec_client_ssd_state, "") << "no despatch/arrival state on invoices";

    // DE is given with a blank number, and the two go together. The row stored by the first call
    // must survive the refused entry, which is why IT is still expected.
    keys("=FR,=DE,=,F9,RETURN,F1");
    EXPECT_EQ(EcTransactionHeadScreen(key, "CUST3", "", 9, 0, -1, 0, "", 0), 0);
    EXPECT_TRUE(popped("ec_both_vatreg_flds"));
    ASSERT_TRUE(stored(TABLE_SLINVHE, key, &row));
    EXPECT_STREQ(row.ec_client_vat_state, "IT") << "refused input is not kept";
    // Number N1 is refused for XX, a state outside the EC. The cursor returns to the client's
    // state, so "=XX,=" enters the state again and blanks the number, and that pair passes.
    keys("=,=XX,=N1,F9,RETURN,=XX,=,F9");
    EXPECT_EQ(EcTransactionHeadScreen(key, "CUST3", "", 9, 0, -1, 0, "", 0), -1);
    EXPECT_TRUE(popped("ec_not_vatreg_nonec"));
    ASSERT_TRUE(stored(TABLE_SLINVHE, key, &row));
    EXPECT_STREQ(row.ec_our_vat_state, "FR") << "a blank state of ours is our own";
    EXPECT_STREQ(row.ec_client_vat_state, "XX");
    EXPECT_STREQ(row.ec_client_regno, "");
}

TEST_P(EcScreens, CustomersVatStateAndNumberOfferedOnce)
{
    put_party(TABLE_SLCUSTE, "CUST4", "DE", "DE777", "DE");
    EcHeadExtRec row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.ec_our_vat_state, sizeof row.ec_our_vat_state, "FR");
    // An arrival or despatch state alone does not hold back the offer: it is made below although
    // this field is filled.
    std::snprintf(row.ec_client_ssd_state, sizeof row.ec_client_ssd_state, "DE");
    // Declining leaves the record as it was, so the next call can make the same offer again.
    keys("F1");
    EcOfferPartyDefaults(&row, "CUST4");
    EXPECT_TRUE(popped("ec_defaults"));
    EXPECT_STREQ(row.ec_client_vat_state, "");
    // Accepting copies state and number into the caller's record. The function works on the record
    // in memory; no header row is stored or read back in this test.
    keys("F9");
    EcOfferPartyDefaults(&row, "CUST4");
    EXPECT_STREQ(row.ec_client_vat_state, "DE");
    EXPECT_STREQ(row.ec_client_regno, "DE777");
    // F9 is at hand should the offer appear, so an unwanted popup would be accepted and then
    // caught by the check of the log.
    keys("F9");
    EcOfferPartyDefaults(&row, "CUST4");
    EXPECT_FALSE(popped("ec_defaults")) << "client fields given: nothing is offered";
}

TEST_P(EcScreens, TransferHeaderCodesAreCheckedAndCopiedBackOnAccept)
{
    // The block holds three terminated codes at fixed places: terms at 0, nature at 4 and mode at
    // 7. Each place leaves room for the code before it and its terminator, as "EXW" takes bytes 0
    // to 3.
    char block[21] = {};
    // The screen works on its own values until they are accepted: after the refusal and F1 the
    // caller's block is still empty.
    keys("=ZZZ,F9,RETURN,F1");
    EXPECT_EQ(EcTransferHeaderScreen(block), 0);
    EXPECT_TRUE(popped("miss_nacode_094"));
    EXPECT_STREQ(block, "");
    keys("=EXW,=10,=3,F9");
    EXPECT_EQ(EcTransferHeaderScreen(block), -1);
    EXPECT_STREQ(block, "EXW");
    EXPECT_STREQ(block + 4, "10");
    EXPECT_STREQ(block + 7, "3");
}

// A transfer line's row starts from the item's indicator and the header's
// codes; entry checks the indicator and the codes before writing.
TEST_P(EcScreens, TransferLineStartsFromTheHeaderAndIsChecked)
{
    EcItemExtRec item;
    std::memset(&item, 0, sizeof item);
    std::snprintf(item.item_key, sizeof item.item_key, "%-2.2s%-20.20s", "01", "WIDGET");
    // S differs from the Y and N used elsewhere, so finding it in the line's row shows that it was
    // taken from the item.
    std::snprintf(item.ec_statistic_ind, sizeof item.ec_statistic_ind, "S");
    testco::put_row(path(TABLE_STOCKE), &item, sizeof item, item.item_key);
    char item_key[32];
    std::snprintf(item_key, sizeof item_key, "%-2.2s%-20.20s", "01", "WIDGET");
    // The line's block begins with its 11-character key, and the header's three codes follow from
    // byte 12 at the same distances: 12, 16 and 19. The copies below write no terminators, so the
    // zeroes set here are what ends the key and the codes.
    char block[24] = {};
    std::memcpy(block, "TRANSFER011", 11);
    std::memcpy(block + 12, "EXW", 3);
    std::memcpy(block + 16, "10", 2);
    std::memcpy(block + 19, "3", 1);
    // The second argument 1 stores the line from its defaults without any keys, as with the
    // invoice header.
    EXPECT_EQ(EcTransferDetailScreen(block, 1, -1, 0, item_key), -1);
    EcLineExtRec row;
    ASSERT_TRUE(stored(TABLE_STKAUDE, "TRANSFER011", &row));
    EXPECT_STREQ(row.ec_stat_ind, "S");
    EXPECT_STREQ(row.ec_delivery_terms, "EXW");
    EXPECT_STREQ(row.ec_nat_of_tranac, "10");
    EXPECT_STREQ(row.ec_mode_of_transp, "3");

    // Only the key part changes; the header's codes stay in the block and serve the second line as
    // well.
    std::memcpy(block, "TRANSFER012", 11);
    // Two refusals in one entry: the indicator Q first, then the terms ZZZ after the indicator has
    // been put right. F1 abandons the line, so nothing of it may be stored.
    keys("=Q,F9,RETURN,=Y,=ZZZ,F9,RETURN,F1");
    EXPECT_EQ(EcTransferDetailScreen(block, 0, -1, 0, item_key), 0);
    EXPECT_TRUE(popped("invalid_stats_ind"));
    EXPECT_TRUE(popped("miss_nacode_094"));
    EXPECT_FALSE(stored(TABLE_STKAUDE, "TRANSFER012", &row));
    EXPECT_GE(scr_log_find("FIELD st_transfer_details.delivery_terms[2]=EXW", 0), 0) << "the other line is shown";
    // CIF replaces the terms offered from the header, while the nature is not typed and keeps the
    // header's 10.
    keys("=Y,=CIF,F9");
    EXPECT_EQ(EcTransferDetailScreen(block, 0, -1, 0, item_key), -1);
    ASSERT_TRUE(stored(TABLE_STKAUDE, "TRANSFER012", &row));
    EXPECT_STREQ(row.ec_stat_ind, "Y");
    EXPECT_STREQ(row.ec_delivery_terms, "CIF");
    EXPECT_STREQ(row.ec_nat_of_tranac, "10");
}

// ---- document lines ----

// A stock item WIDGET in warehouse 01 (state GB) with its EC row, and a
// customer and supplier with their codes.
void put_line_world()
{
    // The fixture starts without the stock module's key, so it is set here.
    testco::set_key("ST_INSTAL", "YES");
    EcWarehouseExtRec wh;
    std::memset(&wh, 0, sizeof wh);
    std::snprintf(wh.warehouse, sizeof wh.warehouse, "01");
    std::snprintf(wh.ec_our_ssd_state, sizeof wh.ec_our_ssd_state, "GB");
    testco::put_row(path(TABLE_STKWHE), &wh, sizeof wh, "01");
    EcItemExtRec item;
    std::memset(&item, 0, sizeof item);
    std::snprintf(item.item_key, sizeof item.item_key, "%-2.2s%-20.20s", "01", "WIDGET");
    std::snprintf(item.ec_commodity, sizeof item.ec_commodity, "84719000");
    std::snprintf(item.ec_country_origin, sizeof item.ec_country_origin, "CN");
    std::snprintf(item.ec_statistic_ind, sizeof item.ec_statistic_ind, "Y");
    item.ec_weight = 2.5;
    item.ec_sup_unit_scalor = 3;
    testco::put_row(path(TABLE_STOCKE), &item, sizeof item, item.item_key);
    // The main stock row has a weight of 0, so a weight of 2.5 in a line can only come from the
    // item's EC row.
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    std::memcpy(stock.warehouse, "01", 2);
    std::snprintf(stock.product, sizeof stock.product, "WIDGET");
    testco::put_row(path(TABLE_STOCK), &stock, sizeof stock, item.item_key);
    EcPartyExtRec party;
    std::memset(&party, 0, sizeof party);
    std::snprintf(party.account, sizeof party.account, "ACC1");
    std::snprintf(party.ec_state, sizeof party.ec_state, "DE");
    std::snprintf(party.ec_deliv_terms, sizeof party.ec_deliv_terms, "EXW");
    std::snprintf(party.ec_nat_of_tranac, sizeof party.ec_nat_of_tranac, "10");
    std::snprintf(party.ec_mode_of_transp, sizeof party.ec_mode_of_transp, "3");
    // One account goes into both tables, so the same ACC1 serves sales and purchase lines.
    testco::put_row(path(TABLE_SLCUSTE), &party, sizeof party, "ACC1");
    testco::put_row(path(TABLE_PLSUPPE), &party, sizeof party, "ACC1");
    CevatRec code;
    std::memset(&code, 0, sizeof code);
    // S is the one VAT code stored here. The purchase-invoice test enters it after ZZ has been
    // refused.
    std::snprintf(code.code, sizeof code.code, "S");
    testco::put_row(path(TABLE_CEVAT), &code, sizeof code, "S");
}

// Has to match the padded key put_line_world stores under: two characters of warehouse and the
// product filled with blanks to twenty.
std::string item_key() { return "01WIDGET              "; }

TEST_P(EcScreens, NewSalesOrderLineStartsFromItsItemAndCustomer)
{
    put_line_world();
    // No keys are scripted: the 1 after the line kind has the row stored from its defaults. The
    // 9.75 passed in is left aside here and the item's 2.5 is taken.
    EXPECT_EQ(EcTransactionDetailScreen("ORD00000010001", "ACC1", item_key().c_str(), 4, nullptr, EC_OP_LINE, 1, 2,
                                        2, 1, 9.75, -1, 0, "", 0, ""),
              -1);
    EcLineExtRec row;
    ASSERT_TRUE(stored(TABLE_OPDETE, "ORD00000010001", &row));
    EXPECT_STREQ(row.ec_stat_ind, "Y");
    EXPECT_STREQ(row.ec_delivery_terms, "EXW");
    EXPECT_STREQ(row.ec_our_ssd_state, "GB");
    EXPECT_STREQ(row.commodity_code, "84719000");
    EXPECT_DOUBLE_EQ(row.weight, 2.5);
    EXPECT_DOUBLE_EQ(row.supplementary_units, 3);
    EXPECT_EQ(row.item_filled[0], '1');

    // A second line number is used so that the row is built anew under the changed key; the first
    // line already has its stored row.
    testco::set_key("STECWEIGHT", "YES");
    EXPECT_EQ(EcTransactionDetailScreen("ORD00000010002", "ACC1", item_key().c_str(), 4, nullptr, EC_OP_LINE, 1, 2,
                                        2, 1, 9.75, -1, 0, "", 0, ""),
              -1);
    ASSERT_TRUE(stored(TABLE_OPDETE, "ORD00000010002", &row));
    EXPECT_DOUBLE_EQ(row.weight, 9.75) << "the line's own weight under STECWEIGHT";
}

// Purchase-invoice line fields: indicator, VAT code, client state, our state,
// commodity, weight, units, terms, nature, mode, country, process value,
// goods for processing (warehouse, item).
TEST_P(EcScreens, PurchaseInvoiceLineIsCheckedAndItsProcessValueConverted)
{
    put_line_world();
    // The VAT code belongs to the caller and not to the EC row, so it travels in this buffer and
    // comes back as S.
    char vat[4] = "";
    // Three refusals come first, on indicator Q, VAT code ZZ and client state XX. After each
    // RETURN the cursor is on the refused field, so the next value corrects it and entry goes on
    // from there. The last value, 30, is the process value; the goods fields after it stay blank,
    // which is accepted.
    keys("=Q,F9,RETURN,=Y,=ZZ,F9,RETURN,=S,=XX,F9,RETURN,=DE,=GB,=84719000,=1.5,=2,=EXW,=10,=3,=CN,=30,F9");
    EXPECT_EQ(EcTransactionDetailScreen("CO01SUPP0001PIN00000010001", "ACC1", item_key().c_str(), 4, vat,
                                        EC_PO_INV_LINE, 0, 2, 2, 1.5, 0, -1, 0, company_.c_str(), 1, ""),
              -1);
    EXPECT_TRUE(popped("invalid_stats_ind"));
    EXPECT_TRUE(popped("not_ecstate")) << "the client's state must be an EC state";
    EXPECT_STREQ(vat, "S");
    EcLineExtRec row;
    ASSERT_TRUE(stored(TABLE_POIDE, "CO01SUPP0001PIN00000010001", &row));
    EXPECT_STREQ(row.ec_client_ssd_state, "DE");
    EXPECT_DOUBLE_EQ(row.weight, 1.5);
    EXPECT_DOUBLE_EQ(row.ec_process_value, 30);
    // The rate passed in is 1.5, so 30 becomes 30 / 1.5 = 20. The value as entered is kept beside
    // it.
    EXPECT_DOUBLE_EQ(row.process_value_base, 20) << "process value divided by the rate";
}

TEST_P(EcScreens, SalesInvoiceLineOffersNoBrowse)
{
    keys("F2,=N,F9");
    char key[40];
    // The invoice part is 24 characters, padded with blanks to 28, and the line's digit follows as
    // the 29th. That digit 3 puts the line on screen row 4, which the last check looks for.
    std::snprintf(key, sizeof key, "%-28.28s%1d", "SI0001CUST0001INV0000009", 3);
    EXPECT_EQ(EcTransactionDetailScreen(key, "", "", 4, nullptr, EC_SL_INV_LINE, 0, 2, 2, 1, 0, -1, 0, "", 0, ""), -1);
    EXPECT_GE(scr_log_find("REFUSED F2", 0), 0);
    EcLineExtRec row;
    ASSERT_TRUE(stored(TABLE_SLINVDE, key, &row));
    EXPECT_STREQ(row.ec_stat_ind, "N");
    EXPECT_GE(scr_log_find("EC_stat_ind[4]", 0), 0) << "the row of the line's digit";
}

// The browse of a line's field by its name: a chosen code lands in the
// line's own field; a field without a browse says so.
TEST_P(EcScreens, LineFieldsBrowsedByName)
{
    // Each case pairs a field's name with a way to read that field and the check that belongs to
    // its list. A code put into the wrong field leaves the expected one empty, and a code from the
    // wrong list is put to the right list's check.
    const struct {
        const char *field;
        std::function<const char *(const EcLineExtRec &)> value;
        std::function<bool(const char *)> valid;
    } cases[] = {
        {"EC_delivery_terms", [](const EcLineExtRec &r) { return r.ec_delivery_terms; },
         [](const char *c) { return EcCheckDeliveryTerms(c) != 0; }},
        {"EC_nat_of_tranac", [](const EcLineExtRec &r) { return r.ec_nat_of_tranac; },
         [](const char *c) { return EcCheckTransactionNature(c) != 0; }},
        {"EC_mode_of_transp", [](const EcLineExtRec &r) { return r.ec_mode_of_transp; },
         [](const char *c) { return EcCheckTransportMode(c) != 0; }},
        {"EC_client_ssd_state", [](const EcLineExtRec &r) { return r.ec_client_ssd_state; },
         [](const char *c) { return EcCheckState(c) != 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        EcLineExtRec row;
        std::memset(&row, 0, sizeof row);
        char vat[4] = "";
        keys("F9");
        EcLineBrowse(&row, vat, EC_OP_LINE, 0, c.field, 2);
        EXPECT_STRNE(c.value(row), "") << "the first code of its list was chosen";
        EXPECT_TRUE(c.valid(c.value(row)));
    }
    EcLineExtRec row;
    std::memset(&row, 0, sizeof row);
    // The copy lets the whole row be compared, so a change to any field would show and not just
    // one to the indicator.
    const EcLineExtRec before = row;
    char vat[4] = "";
    keys("");
    EcLineBrowse(&row, vat, EC_PO_INV_LINE, 1, "EC_stat_ind", 2);
    EXPECT_TRUE(popped("no_browse"));
    EXPECT_EQ(std::memcmp(&row, &before, sizeof row), 0);
}

// Key 8 copies the EC data of the goods sent for processing into the line.
TEST_P(EcScreens, GoodsForProcessingCopiedWithKeyEight)
{
    put_line_world();
    EcLineExtRec row;
    std::memset(&row, 0, sizeof row);
    // A stored line with state FR, no commodity and no weight: each value the copy brings differs
    // from what the row had before.
    std::snprintf(row.line_key, sizeof row.line_key, "ORD00000010003");
    std::snprintf(row.ec_stat_ind, sizeof row.ec_stat_ind, "Y");
    row.item_filled[0] = '1';
    std::snprintf(row.ec_our_ssd_state, sizeof row.ec_our_ssd_state, "FR");
    testco::put_row(path(TABLE_OPDETE), &row, sizeof row, row.line_key);
    // Two steps up from the first field wrap round to the end of the form and reach the goods
    // warehouse, the last field but one. The warehouse and item typed there are what F8 looks up;
    // F9 then accepts the line.
    keys("UP,UP,=01,=WIDGET,F8,F9,F9");
    EXPECT_EQ(EcTransactionDetailScreen("ORD00000010003", "ACC1", "", 3, nullptr, EC_OP_LINE, 0, 2, 2, 1, 0, -1, 0,
                                        "", 0, ""),
              -1);
    ASSERT_TRUE(stored(TABLE_OPDETE, "ORD00000010003", &row));
    EXPECT_STREQ(row.goods_for_proc_wh, "01");
    EXPECT_STREQ(row.goods_for_proc_item, "WIDGET");
    EXPECT_STREQ(row.commodity_code, "84719000");
    // The state is replaced too: the line's FR gives way to GB, the state of the warehouse the
    // goods lie in.
    EXPECT_STREQ(row.ec_our_ssd_state, "GB");
    EXPECT_DOUBLE_EQ(row.weight, 2.5);
    // The same two fields are now given goods that do not exist. F9 refuses them, and F1 leaves
    // with 0.
    keys("UP,UP,=02,=NOSUCH,F9,RETURN,F1");
    EXPECT_EQ(EcTransactionDetailScreen("ORD00000010003", "ACC1", "", 3, nullptr, EC_OP_LINE, 0, 2, 2, 1, 0, -1, 0,
                                        "", 0, ""),
              0);
    EXPECT_TRUE(popped("invalid_goods_proc"));
}

TEST_P(EcScreens, NothingShowsWhenEcStatisticsAreOff)
{
    testco::set_key("SL_INSTAL", "NO");
    // The run state is reset after the key has changed and before the switch is asked for. The
    // assertion stops the test if the change did not take, since the screens would then open and
    // read keys.
    ResetRunState();
    ASSERT_EQ(IsEcTradeInUse(), 0);
    keys("F9");
    EXPECT_EQ(EcTradeCustSuppScreen("CUST1", 0, 0, ""), 0);
    EXPECT_EQ(EcTradeWarehouseScreen("01", 0), 0);
    // The one scripted F9 is still unread after two calls, so neither screen opened; the answer 0
    // alone would not show that, as an abandoned screen gives it too.
    EXPECT_EQ(scr_script_left(), 1);
}

// The VAT code of a line browsed: the code accepted with F9 replaces the
// line's, one abandoned leaves it.
TEST_P(EcScreens, LineVatCodeFromTheVatCodeBrowse)
{
    // Three codes are seeded so that there is a neighbour to move to: from V1 one step down
    // reaches V2.
    testco::seed_rows("[cevat.m]\ncode,description,rate\nV1,Standard,20\nV2,Reduced,5\nV3,Zero,0\n");
    ResetRunState();
    EcLineExtRec row;
    std::memset(&row, 0, sizeof row);
    char vat[4] = "V1";
    keys("DOWN,F9");
    // The chosen code lands in the caller's buffer, as in the line's screen, and not in the EC row
    // passed beside it.
    EcLineBrowse(&row, vat, EC_OP_LINE, 0, "EC_vat_code", 2);
    EXPECT_STREQ(vat, "V2");
    // The bar is moved before F1, so the test shows that moving alone does not change the code.
    keys("DOWN,F1");
    EcLineBrowse(&row, vat, EC_OP_LINE, 0, "EC_vat_code", 2);
    EXPECT_STREQ(vat, "V2") << "abandoned";
}

// TEST_P only describes the tests; without an instantiation of the suite none of them would run.
ORDFEED_ON_BOTH_BACKENDS(EcScreens);

} // namespace

// What goods in asks and writes besides the layer itself: a receipt spread
// over pallets (one layer, companion row and history row a pallet, kept
// whole under a kill), the lot chosen at receipt, the labels spooled once
// the receipt is kept, the organisational units told of each new layer; the
// lot and status-code browses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "dbihdr.h"
#include "filea.h"
#include "korprint.h"
#include "runstate.h"
#include "spool_text.h"
#include "stengine.h"
#include "stgoodsout.h"
#include "fxrecs.h"
#include "stlabels.h"
#include "stlot.h"
#include "stock_company.h"
#include "stock_receipt.h"
#include "stock_rows.h"
#include "stpallet.h"
#include "stqueue.h"
#include "ststatus.h"
#include "syskeys_fake.h"
#include "table_rows.h"

namespace {

using stockreceipt::receive;

constexpr const char *kLabelDef = "674e8761-8735-4a87-b413-d5533272d94e";

class ReceiptDetails : public StockCompany {
protected:
    fakekeys::Projects switches_;

    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StQueueDateCodedReset();
        // A numeric layer of another item: the numeric scheme.
        testco::seed_rows(stocklayers::layer_rows({{"99", "OTHER", "000005"}}));
        configure();
    }
    void TearDown() override
    {
        StPalletWorkFile(3, 0);
        StLabelSpool(2);
        StQueueDateCodedReset();
        StockCompany::TearDown();
    }
    // FIFO layers, no inspection form; switches as given.
    void configure(std::initializer_list<const char *> switches = {})
    {
        switches_.install(switches);
        ResetRunState();
        stocklayers::use_settings('F');
        StockSettings &s = *StockSettingsBlock();
        s.value_decimals = 2;
        s.inspection = 'W';
        s.cost_type = 'C';
        s.run_mode = 1;
    }
    static void item(const char *product)
    {
        testco::seed_rows(std::string("[stock.m]\nwarehouse,product,qty_in_stock,batch_control,stock_unit\n01,") +
                          product + ",0,Y,EACH\n");
    }
    static double in_stock(const char *product) { return stockreceipt::stored_item("01", product).qty_in_stock; }
    static StqueRec layer(const char *product, const char *sequence)
    {
        StqueRec row;
        std::memset(&row, 0, sizeof row);
        if (!testco::row_exists(stockrows::path(TABLE_STQUE), stockrows::layer_key("01", product, sequence).c_str(),
                                &row, sizeof row))
            row.total_quantity = -1;
        return row;
    }
    static std::string pallet_of(const char *product, const char *sequence)
    {
        StqueaRec row;
        std::memset(&row, 0, sizeof row);
        if (!testco::row_exists(stockrows::path(TABLE_STQUEA), stockrows::layer_key("01", product, sequence).c_str(),
                                &row, sizeof row))
            return "(none)";
        return fieldtext::trimmed(row.pallet_number);
    }
    static int count_of(const std::string &text, const std::string &part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

// 10 received on pallets: P1 with 6, then F4 for P2 with the 4 left (the form
// starts at what is still to receive). Each pallet its own layer, companion
// row and history row; the work table dropped at the end.
TEST_P(ReceiptDetails, APalletisedReceiptWritesALayerAPallet)
{
    testco::set_key("STPALINFO", "YES");
    configure({"DA0405"});
    item("PAL");
    scr_script_push("=P1,=6,F9,F4,=P2,F9,F1");
    EXPECT_EQ(receive('G', "po", "01", "PAL", 10, 20), 10);
    EXPECT_GE(scr_log_find("Pallets for 01 PAL", 0), 0);
    EXPECT_EQ(+layer("PAL", "000000").total_quantity, 6);
    EXPECT_EQ(+layer("PAL", "000001").total_quantity, 4);
    EXPECT_EQ(+layer("PAL", "000001").unit_cost, 2) << "20 over the 10 asked";
    EXPECT_EQ(pallet_of("PAL", "000000"), "P1");
    EXPECT_EQ(pallet_of("PAL", "000001"), "P2");
    EXPECT_EQ(stockrows::row_count(TABLE_STKHST), 2) << "a history row a pallet";
    EXPECT_EQ(in_stock("PAL"), 10);
    EXPECT_STREQ(StockSettingsBlock()->movement.receipt.pallet_number, "") << "no pallet left for the next receipt";
    EXPECT_EQ(DBCountRows(StPalletWorkFile(0, 0), ""), 0) << "the next receipt starts with no pallets";
}

// Leaving the pallets short is asked; pallets left empty receive the whole
// quantity as one layer without a pallet number.
TEST_P(ReceiptDetails, ShortOrEmptyPalletsAreReceivedAsTheOperatorSays)
{
    testco::set_key("STPALINFO", "YES");
    configure({"DA0405"});
    const struct {
        const char *product, *keys;
        double received;
        const char *pallet;   // of the first layer
        bool asked_short;
    } cases[] = {
        {"SHORT", "=P1,=6,F9,F1,F9", 6, "P1", true},    // F9: receive what is on pallets
        {"BACK", "=P1,=6,F9,F1,F1,F4,=P2,F9,F1", 10, "P1", true},   // F1: back to the pallets
        {"EMPTY", "F1,F1", 10, "", false},              // the form abandoned, then leave empty
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        item(c.product);
        scr_log_clear();
        scr_script_push(c.keys);
        EXPECT_EQ(receive('G', "po", "01", c.product, 10, 20), c.received);
        EXPECT_EQ(in_stock(c.product), c.received);
        EXPECT_EQ(pallet_of(c.product, "000000"), c.pallet);
        EXPECT_EQ(scr_log_find("Only 6.00 of 10.00 is on pallets", 0) >= 0, c.asked_short);
    }
    EXPECT_GE(scr_log_find("No quantity is on pallets", 0), 0) << "an empty table met again is asked";
}

// Killed with the pallets' layers written and not kept: nothing of the
// receipt stays, and the rerun receives it once.
TEST_P(ReceiptDetails, AKilledPalletReceiptLeavesNothingAndRunsAgain)
{
    testco::set_key("STPALINFO", "YES");
    configure({"DA0405"});
    item("KPAL");
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_RECEIPT", "1", [&] {
        scr_script_push("=P1,=6,F9,F4,=P2,F9,F1");
        return receive('G', "po", "01", "KPAL", 10, 20) == 10;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(in_stock("KPAL"), 0);
    EXPECT_EQ(+layer("KPAL", "000000").total_quantity, -1);
    EXPECT_EQ(pallet_of("KPAL", "000000"), "(none)");
    EXPECT_EQ(stockrows::row_count(TABLE_STKHST), 0);
    scr_script_push("=P1,=6,F9,F4,=P2,F9,F1");
    EXPECT_EQ(receive('G', "po", "01", "KPAL", 10, 20), 10);
    EXPECT_EQ(in_stock("KPAL"), 10);
    EXPECT_EQ(+layer("KPAL", "000002").total_quantity, -1) << "two layers, once";
    EXPECT_EQ(stockrows::row_count(TABLE_STKHST), 2);
}

// Under lot information a purchase receipt names its lot on "choose_lot";
// abandoning it receives nothing.
TEST_P(ReceiptDetails, APurchaseReceiptNamesItsLot)
{
    testco::set_key("STLOTINFO", "YES");
    testco::set_key("STLOTGROUP", "A");
    configure({"DA0405"});
    item("LOT");
    std::string lot;
    scr_script_push("=L7,F9");
    EXPECT_EQ(receive('G', "po", "01", "LOT", 4, 8, "", &lot), 4);
    EXPECT_EQ(fieldtext::trimmed(layer("LOT", "000000").lotno), "L7");
    EXPECT_EQ(fieldtext::trimmed(lot.c_str()), "L7") << "the lot goes back to the caller";
    scr_script_push("F1");
    EXPECT_EQ(receive('G', "po", "01", "LOT", 4, 8), 0);
    EXPECT_EQ(in_stock("LOT"), 4);
    EXPECT_DOUBLE_EQ(StockSettingsBlock()->movement.value, 0) << "nothing taken in";
    // A stock receipt ('G' from "st") names no lot.
    scr_log_clear();
    EXPECT_EQ(receive('G', "st", "01", "LOT", 1, 2), 1);
    EXPECT_LT(scr_log_find("choose_lot", 0), 0);
}

// Two box labels and one a pallet, spooled once the receipt is kept.
TEST_P(ReceiptDetails, LabelsOfAPalletisedReceiptAreSpooled)
{
    testco::set_key("STPALINFO", "YES");
    configure({"DA0405", "DA1272"});
    item("LBL");
    char print[2] = "y", own[2] = "y", third[2] = "", name[21] = "GRN";
    StLabelOptions(print, own, third, name);
    scr_script_push("=P1,=6,F9,F4,=P2,F9,F1,=2,F9");
    EXPECT_EQ(receive('G', "po", "01", "LBL", 10, 20), 10);
    const std::string text = testco::last_spool_of(kLabelDef);
    EXPECT_EQ(count_of(text, "Box "), 2) << text;
    EXPECT_NE(text.find("Box    2 of    2"), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "Pallet P"), 2) << text;
    EXPECT_NE(text.find("Pallet P2                   Qty 4.00"), std::string::npos) << text;
    EXPECT_NE(text.find("                 LBL"), std::string::npos) << "the code right-aligned in 20";
    EXPECT_NE(text.find("Qty 10.00"), std::string::npos) << "the quantity received";
    EXPECT_STREQ(StLabelSpool(3), "") << "an own spool is closed after the receipt";
}

// A shared spool takes the labels of receipts under one name; another name
// opens another spool. Options left blank keep what is stored.
TEST_P(ReceiptDetails, ASharedSpoolIsKeptWhileItsNameStays)
{
    configure({"DA1272"});
    item("SHR");
    char print[2] = "y", own[2] = "n", third[2] = "", name[21] = "RUN1";
    StLabelOptions(print, own, third, name);
    char blank_print[2] = "", blank_own[2] = "", blank_third[2] = "", blank_name[21] = "";
    StLabelOptions(blank_print, blank_own, blank_third, blank_name);
    EXPECT_STREQ(blank_print, "y");
    EXPECT_STREQ(blank_name, "RUN1");
    for (int i = 0; i < 2; ++i) {
        scr_script_push("=1,F9");
        EXPECT_EQ(receive('G', "st", "01", "SHR", 1, 2), 1);
    }
    const int first = StLabelSpoolId();
    EXPECT_NE(first, 0);
    std::snprintf(name, sizeof name, "RUN2");
    StLabelOptions(print, own, third, name);
    scr_script_push("=1,F9");
    EXPECT_EQ(receive('G', "st", "01", "SHR", 1, 2), 1);
    EXPECT_NE(StLabelSpoolId(), first) << "a new name, a new spool";
    StLabelSpool(2);
    std::vector<SpoolEntry> spools(16);
    int labels = 0;
    for (int i = 0, n = spool_list(spools.data(), 16); i < n; ++i) labels += std::strcmp(spools[i].report_def, kLabelDef) == 0;
    EXPECT_EQ(labels, 2);
    EXPECT_EQ(count_of(testco::all_spools_of(kLabelDef), "Box    1 of    1"), 3);
}

// A service line's label: the service's texts, no layer inspection or dates;
// labels never offered while the options are unset.
TEST_P(ReceiptDetails, AServiceLabelCarriesNoInspection)
{
    configure({"DA1272"});
    StqueRec l = stocklayers::new_layer(3, "31/12/26");
    fieldtext::copy(l.inspector, "INS1");
    fieldtext::copy(l.date_received, "15/12/26");
    StReceiptExt ext{};
    StGoodsInLabels("po", 'G', 0, "SERV1", 3, &l, &ext);
    EXPECT_LT(scr_log_find("print_labels", 0), 0) << "options never set: no dialogue";
    testco::seed_rows("[poserv.m]\nservice_code,desc_1,unit\nSERV1,Fitting,HOUR\n");
    char print[2] = "y", own[2] = "y", third[2] = "", name[21] = "SRV";
    StLabelOptions(print, own, third, name);
    scr_script_push("=1,F9");
    StGoodsInLabels("po", 'G', 0, "SERV1", 3, &l, &ext);
    const std::string text = testco::last_spool_of(kLabelDef);
    EXPECT_NE(text.find("SERV1                Fitting"), std::string::npos) << "the service key as it is";
    EXPECT_NE(text.find("HOUR"), std::string::npos) << text;
    EXPECT_EQ(text.find("INS1"), std::string::npos) << "no inspector on a service label";
    EXPECT_NE(text.find("Sell by          Best before"), std::string::npos) << "no dates of a stock layer";
}

// Each new layer of a warehouse in the organisational units' interface is
// recorded with the receipt, in its transaction.
TEST_P(ReceiptDetails, OrganisationalUnitsHearOfEachNewLayer)
{
    testco::set_key("OU_INSTAL", "YES");
    testco::seed_rows("[oupwhb.m]\nwarehouse,bin_code\n01,\n");
    item("OUI");
    testco::seed_rows("[stock.m]\nwarehouse,product,qty_in_stock,batch_control\n02,OUI,0,Y\n");
    EXPECT_EQ(receive('G', "st", "01", "OUI", 5, 10), 5);
    EXPECT_EQ(receive('G', "st", "02", "OUI", 2, 4), 2) << "a warehouse outside the interface";
    const auto rows = testco::stored_rows<OupsteRec>(TABLE_OUPSTE);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(+rows[0].quantity, 5);
    EXPECT_EQ(fieldtext::trimmed(rows[0].warehouse, 2), "01");
}

// The lot browse shows the item's lots only; by lot number the lot leads.
TEST_P(ReceiptDetails, TheLotBrowseOffersTheItemsLots)
{
    testco::seed_rows("[stlot.m]\nwarehouse,product,lot_number,description\n01,LOTS,B2,second\n01,LOTS,A1,first\n"
                      "01,OTHER,A0,another item\n");
    const StockRec stock = stocklayers::stock_item("01", "LOTS", 'Y');
    const struct {
        int order;
        const char *keys, *chosen;
    } cases[] = {
        {2, "DOWN,F9", "B2"},   // by lot: A1, B2
        {1, "F9", "A1"},        // by stock key
        {2, "F1", ""},
    };
    for (const auto &c : cases) {
        scr_log_clear();
        scr_script_push(c.keys);
        char key[STLOT_M_KEY1_LEN + 1] = "";
        EXPECT_EQ(StLotBrowse(&stock, c.order, key), *c.chosen ? 1 : 0) << c.keys;
        if (*c.chosen) {
            EXPECT_EQ(std::string(key), stockrows::stock_key("01", "LOTS") + fieldtext::printed("%-10s", c.chosen));
        }
        EXPECT_LT(scr_log_find("another item", 0), 0) << "another item's lot is not offered";
    }
}

// The status-code browse: the item's totals of one code type, a held total
// without a reason shown as HELD.
TEST_P(ReceiptDetails, TheStatusBrowseShowsOneCodeTypeOfTheItem)
{
    testco::seed_rows("[ststcode.m]\nwarehouse,product,code_type,code,status_qty\n01,ST1,062,GOOD,5\n01,ST1,063,,3\n"
                      "01,ST1,063,DAMP,2\n01,ST2,063,WET,1\n");
    scr_script_push("F1");
    StStatusCodeBrowse(stockrows::stock_key("01", "ST1").c_str(), "063");
    std::string log;
    for (int i = 0; i < scr_log_count(); ++i) log += std::string(scr_log_line(i)) + "\n";
    EXPECT_GE(scr_log_find("| Reason", 0), 0) << log;
    const int held = scr_log_find("ROW HELD", 0), damp = scr_log_find("ROW DAMP", 0);
    EXPECT_GE(held, 0) << log;
    EXPECT_GT(damp, held) << "in key order: the blank code first";
    EXPECT_NE(std::string(scr_log_line(held)).find(" 3"), std::string::npos) << log;
    EXPECT_LT(scr_log_find("GOOD", 0), 0) << "a status total";
    EXPECT_LT(scr_log_find("WET", 0), 0) << "another item's";
}

// An item's works text: its works row's rule, pick control and bins in
// their widths; nothing for an item without one, or no item.
TEST_P(ReceiptDetails, AnItemsWorksTextComesFromItsWorksRow)
{
    item("WRK");
    item("NOWRK");
    StockwoRec works;
    std::memset(&works, 0, sizeof works);
    const std::string key = stockrows::stock_key("01", "WRK");
    fieldtext::copy(works.key_text, key.c_str());
    fieldtext::copy(works.bflush_rule, "B");
    fieldtext::copy(works.pick_control, "P");
    fieldtext::copy(works.bflush_bin, "BF1");
    fieldtext::copy(works.receipt_bin, "RC2");
    testco::put_row(stockrows::path(TABLE_STOCKWO), &works, sizeof works, key.c_str());
    EXPECT_STREQ(StItemWorksText(key.c_str()), "B P BF1       RC2");
    EXPECT_STREQ(StItemWorksText(stockrows::stock_key("01", "NOWRK").c_str()), "");
    EXPECT_STREQ(StItemWorksText(stockrows::stock_key("01", "GONE").c_str()), "");
}

// A layer read with its companion: the pallet row's texts under pallet
// information, all blank without a row; the next layer read in key order.
TEST_P(ReceiptDetails, ALayerIsReadWithItsCompanion)
{
    configure({"DA0405"});
    testco::seed_rows(stocklayers::layer_rows({{"01", "CMP", "000001"}, {"01", "CMP", "000002"}}));
    testco::seed_rows("[stquea.m]\nkey_text,lotno,pallet_number,status_code,stock_held_flag\n" +
                      testco::seed_value(stockrows::layer_key("01", "CMP", "000001")) + ",L1,PAL9,OK,n\n");
    const int h = FileHandle(TABLE_STQUE, 3);
    ASSERT_GE(h, 0);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, stockrows::layer_key("01", "CMP", "000001").c_str());
    StqueRec row;
    PcLayerCompanion companion;
    ASSERT_EQ(PcReadLayer(h, key, 0, &row, &companion), 1);
    EXPECT_STREQ(companion.lotno, "L1");
    EXPECT_EQ(fieldtext::trimmed(companion.pallet_number), "PAL9");
    EXPECT_EQ(fieldtext::trimmed(companion.status_code), "OK");
    ASSERT_EQ(PcReadNextLayer(h, key, 0, &row, &companion), 1);
    EXPECT_EQ(std::string(row.sequence_number, 6), "000002");
    EXPECT_STREQ(companion.pallet_number, "") << "no companion row";
    ASSERT_EQ(PcReadPrevLayer(h, key, 0, &row, &companion), 1);
    EXPECT_EQ(std::string(row.sequence_number, 6), "000001");
    fieldtext::copy(key, stockrows::layer_key("01", "CMP", "000009").c_str());
    EXPECT_EQ(PcReadLayer(h, key, 0, &row, &companion), 0);
}

ORDFEED_ON_BOTH_BACKENDS(ReceiptDetails);

}  // namespace

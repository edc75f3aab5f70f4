// The operator's choice of layers in goods out, headless with scripted keys:
// stock allocated to the order line and stock reserved for the project are
// offered and issued from what holds them (the allocation first, then the
// reservation, then the free stock); a serial-numbered item's choice on one
// page is confirmed as serial numbers; the second stock set's layers and
// allocations are the ones read when the issue is from it. On both backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "runstate.h"
#include "stengine.h"
#include "stgoodsout.h"
#include "stock_company.h"
#include "stock_issue.h"
#include "stock_rows.h"
#include "stselect.h"
#include "stsettings.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// A layer as seeded: sequence, total, free, serial number.
struct Layer {
    const char *sequence;
    double total, free;
    const char *serial;
};

// What a layer holds after the issue: total and free (-1, -1 when gone).
struct Held {
    double total, free;
    bool operator==(const Held &o) const { return total == o.total && free == o.free; }
};

std::ostream &operator<<(std::ostream &os, const Held &h) { return os << "{" << h.total << ", " << h.free << "}"; }

class BatchChoice : public StockCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Batch details on: the operator is asked, and F8 chooses by hand.
        testco::set_key("STBATINFO", "YES");
        configure();
    }
    void configure()
    {
        stocklayers::use_settings('F');
        StockSettings &s = *StockSettingsBlock();
        s.value_decimals = 2;
        s.inspection = 'N';
        s.cost_type = 'C';
        PcIssueState()->interaction = 2;
    }
    // Project reservations in use (PR_INSTAL and DA0558).
    void use_project_reservations()
    {
        testco::set_key("PR_INSTAL", "YES");
        projects_.install({"DA0558"});
        ResetRunState();
        configure();
        ASSERT_TRUE(IsPrDa0558InUse());
    }
    // A batch-traced item of warehouse W1 (serial-numbered with flag 'S'),
    // its layers at unit cost 2 and its stock the sum of them.
    void item(const char *product, const std::vector<Layer> &layers, double allocated = 0, char flag = ' ')
    {
        double total = 0;
        std::string rows = "[stque.m]\nwarehouse,product,sequence_number,total_quantity,quantity_free,unit_cost,"
                           "passed_inspection,serial_number\n";
        for (const Layer &l : layers) {
            rows += std::string("W1,") + product + "," + l.sequence + "," + std::to_string(l.total) + "," +
                    std::to_string(l.free) + ",2,Y," + testco::seed_value(l.serial) + "\n";
            total += l.total;
        }
        testco::seed_rows(std::string("[stock.m]\nwarehouse,product,qty_in_stock,allocated_qty,batch_control,"
                                      "stock_flag\nW1,") +
                          product + "," + std::to_string(total) + "," + std::to_string(allocated) + ",Y," +
                          std::string(1, flag) + "\n");
        testco::seed_rows(rows);
    }
    StockRec stock(const char *product)
    {
        StockRec rec = stocklayers::stock_item("W1", product);
        testco::row_exists(stockrows::path(TABLE_STOCK), stockrows::stock_key("W1", product).c_str(), &rec,
                           sizeof rec);
        return rec;
    }
    // Goods out of q with the keys given: what it issued.
    double out(char movement, const char *product, double q, const char *keys, const char *reference = "REF1",
               const char *project = "")
    {
        StockRec rec = stock(product);
        StIssueRequest r = stockissue::request(movement, &rec, q, reference, "goods out");
        std::snprintf(r.project, sizeof r.project, "%s", project);
        scr_log_clear();
        scr_script_push(keys);
        return StIssueStock(&r);
    }
    Held layer(const char *product, const char *sequence, int table = TABLE_STQUE)
    {
        StqueRec r;
        std::memset(&r, 0, sizeof r);
        if (!testco::row_exists(testco::table_path(table), stockrows::layer_key("W1", product, sequence).c_str(), &r,
                                sizeof r))
            return {-1, -1};
        return {r.total_quantity, r.quantity_free};
    }
    static bool told(const char *text) { return scr_log_find(text, 0) >= 0; }
};

// Layer 000001 holds 10, of which 6 are allocated to order ORD1 line 0001
// and 4 are free; layer 000002 holds 5, all free. Choosing layer 1 for the
// line offers its 6 allocated; the amended quantities take the allocation
// first, then the free stock.
TEST_P(BatchChoice, StockAllocatedToTheLineIsChosenAndIssuedFromItsAllocation)
{
    const std::string line = "ORD1      0001";
    struct Case {
        const char *name;
        const char *reference;
        double wanted;
        const char *keys;
        double issued;
        Held first, second;
        double allocation_left;   // -1: the row is used up
        const char *asked;
    } cases[] = {
        // 6 chosen, 6 wanted: "confirm", F9 issues the allocation.
        {"all of it", "ORD1      0001", 6, "F8,SPACE,F9,F9", 6, {4, 4}, {5, 5}, -1, "Take the quantities chosen?"},
        // One layer holding more than the 4 wanted gives only 4, of its allocation.
        {"part of it", "ORD1      0001", 4, "F8,SPACE,F9,F9", 4, {6, 4}, {5, 5}, 2, "Take the quantities chosen?"},
        // 6 and 5 chosen for 9: "reduce_qtys", amended to 6 and 3.
        {"and free stock", "ORD1      0001", 9, "F8,SPACE,DOWN,SPACE,F9,F9,=6,=3,F9", 9, {4, 4}, {2, 2}, -1,
         "More is chosen than is needed"},
        // Amended to 8 from layer 1: its 6 allocated, then 2 of its 4 free.
        {"beyond it", "ORD1      0001", 8, "F8,SPACE,DOWN,SPACE,F9,F9,=8,=0,F9", 8, {2, 2}, {5, 5}, -1,
         "More is chosen than is needed"},
        // Another line has no allocation there: layer 1 offers its 4 free,
        // "amend_qtys" F9 issues them, F1 and F1 stop with 2 short.
        {"another line", "ORD2      0001", 6, "F8,SPACE,F9,F9,F1,F1", 4, {6, 0}, {5, 5}, 6,
         "Less is chosen than is needed"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string product = "AL" + std::to_string(++n);
        item(product.c_str(), {{"000001", 10, 4, ""}, {"000002", 5, 5, ""}}, 6);
        testco::seed_rows("[stalloc.m]\nwarehouse,product,sequence_number,source,order_no,line_number,qty_allocated\n"
                          "W1," + product + ",000001,S,ORD1,0001,6\n");
        EXPECT_EQ(out('S', product.c_str(), c.wanted, c.keys, c.reference), c.issued);
        EXPECT_TRUE(told(c.asked)) << c.asked;
        EXPECT_EQ(layer(product.c_str(), "000001"), c.first);
        EXPECT_EQ(layer(product.c_str(), "000002"), c.second);
        EXPECT_EQ(stockrows::allocation(stockrows::layer_key("W1", product.c_str(), "000001"), "S" + line),
                  c.allocation_left);
        EXPECT_EQ(+stock(product.c_str()).qty_in_stock, 15 - c.issued);
        EXPECT_FALSE(told("holds less than was chosen")) << "nothing was cut back";
    }
}

// Layer 000001 holds 10: 6 reserved for project PROJ1 and 4 free; layer
// 000002 holds 5 free. The choice of layer 1 asks which stock to take.
TEST_P(BatchChoice, StockReservedForTheProjectIsTakenAtTheOperatorsWord)
{
    ASSERT_NO_FATAL_FAILURE(use_project_reservations());
    struct Case {
        const char *name;
        double wanted;
        const char *keys;
        double issued;
        Held first, second;
        double reservation_left, reserved_total;   // -1: the row is used up
        long audit_rows;
    } cases[] = {
        // F9 at "ask_free_res": the 6 reserved, confirmed with F9.
        {"the reservation", 6, "F8,SPACE,F9,F9,F9", 6, {4, 4}, {5, 5}, -1, 0, 1},
        // F1 there: the 4 free, "amend_qtys" F9 issues them; F1, F1 stop.
        {"the free stock", 6, "F8,SPACE,F9,F1,F9,F1,F1", 4, {6, 0}, {5, 5}, 6, 6, 0},
        // The reservation and 5 free for 8: amended to 6 reserved and 2 free.
        {"both layers", 8, "F8,SPACE,DOWN,SPACE,F9,F9,F9,=6,=2,F9", 8, {4, 4}, {3, 3}, -1, 0, 1},
        // Amended to 4 of the reservation: 2 stay reserved.
        {"part of it", 4, "F8,SPACE,DOWN,SPACE,F9,F9,F9,=4,=0,F9", 4, {6, 4}, {5, 5}, 2, 2, 1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string product = "RS" + std::to_string(++n);
        item(product.c_str(), {{"000001", 10, 4, ""}, {"000002", 5, 5, ""}});
        testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\nW1," + product +
                          ",000001,PROJ1,6\n");
        testco::seed_rows("[stockrv.m]\nkey_text,proj_res_qty\nW1" + product + ",6\n");
        const long audits = stockrows::row_count(TABLE_STRSVAUD);
        EXPECT_EQ(out('D', product.c_str(), c.wanted, c.keys, "REF1", "PROJ1"), c.issued);
        EXPECT_TRUE(told("holds stock reserved for the project")) << "the question names the layer";
        const std::string first = stockrows::layer_key("W1", product.c_str(), "000001");
        EXPECT_EQ(layer(product.c_str(), "000001"), c.first);
        EXPECT_EQ(layer(product.c_str(), "000002"), c.second);
        EXPECT_EQ(stockrows::reservation(first, "PROJ1"), c.reservation_left);
        EXPECT_EQ(stockrows::reserved_total(first.substr(0, 22)), c.reserved_total);
        EXPECT_EQ(stockrows::row_count(TABLE_STRSVAUD) - audits, c.audit_rows);
        EXPECT_EQ(+stock(product.c_str()).qty_in_stock, 15 - c.issued);
        EXPECT_EQ(stockrows::invariant_fault(first.substr(0, 22)), "");
    }
}

// A serial-numbered item of three units (SN1, SN2, SN3): on one page
// (STMAXBATCH 0) the choice is confirmed with "ser_confirm" whether it
// reaches the need or not; more than the need is "reduce_qtys" first; with
// pages it is the plain "confirm".
TEST_P(BatchChoice, ASerialNumberedChoiceOnOnePageIsConfirmedAsSerialNumbers)
{
    struct Case {
        const char *name, *max_batch;
        double wanted;
        const char *keys;
        double issued;
        double left[3];
        const char *asked, *not_asked;
    } cases[] = {
        {"both chosen", "0", 2, "F8,SPACE,DOWN,SPACE,F9,F9", 2, {0, 0, 1}, "Issue the serial numbers chosen?",
         "Take the quantities chosen?"},
        // One of the two: "ser_confirm", not "amend_qtys"; then SN2, the
        // first offered, for the rest.
        {"one at a time", "0", 2, "F8,SPACE,F9,F9,SPACE,F9,F9", 2, {0, 0, 1}, "Issue the serial numbers chosen?",
         "Less is chosen than is needed"},
        // F1 chooses again: SN2 instead of SN1.
        {"chosen again", "0", 1, "F8,SPACE,F9,F1,DOWN,SPACE,F9,F9", 1, {1, 0, 1}, "Issue the serial numbers chosen?",
         "Take the quantities chosen?"},
        // Two for one: "reduce_qtys" before anything else; F1, then F1 and F1 stop.
        {"too many", "0", 1, "F8,SPACE,DOWN,SPACE,F9,F1,F1,F1", 0, {1, 1, 1}, "More is chosen than is needed",
         "Issue the serial numbers chosen?"},
        {"on pages", "5", 2, "F8,SPACE,DOWN,SPACE,F9,F9", 2, {0, 0, 1}, "Take the quantities chosen?",
         "Issue the serial numbers chosen?"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string product = "SN" + std::to_string(++n);
        testco::set_key("STMAXBATCH", c.max_batch);
        item(product.c_str(), {{"000001", 1, 1, "SN1"}, {"000002", 1, 1, "SN2"}, {"000003", 1, 1, "SN3"}}, 0, 'S');
        EXPECT_EQ(out('D', product.c_str(), c.wanted, c.keys), c.issued);
        EXPECT_TRUE(told(c.asked)) << c.asked;
        EXPECT_FALSE(told(c.not_asked)) << c.not_asked;
        const char *sequences[] = {"000001", "000002", "000003"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(layer(product.c_str(), sequences[i]).free, c.left[i]) << sequences[i];
        EXPECT_EQ(+stock(product.c_str()).qty_in_stock, 3 - c.issued);
    }
}

// The issue of chosen rows on its own: each row no more than the layer's
// free stock and what the line and the project hold on it; a reservation
// chosen but gone passes its layer over; a layer showing more free than it
// holds is put right.
TEST_P(BatchChoice, ChosenRowsAreIssuedFromWhatHoldsThem)
{
    ASSERT_NO_FATAL_FAILURE(use_project_reservations());
    item("CR1", {{"000001", 10, 4, ""}});
    item("CR2", {{"000001", 3, 5, ""}});
    testco::seed_rows("[stresrv.m]\nwarehouse,product,sequence_number,project_code,reserved_qty\n"
                      "W1,CR1,000001,PROJ1,3\n");
    struct Case {
        const char *name, *product;
        double quantity, reserved, issued;
        Held after;
        const char *told;
    } cases[] = {
        // 4 free and 3 reserved: 9 chosen gives 7.
        {"capped", "CR1", 9, 9, 7, {3, 0}, "holds less than was chosen"},
        // Its reservation is used up now: passed over.
        {"reservation gone", "CR1", 2, 2, 0, {3, 0}, "no longer exists: its layer is passed over"},
        // Free 5 of a layer of 3: 2 issued leaves 1, and free becomes 1.
        {"free above total", "CR2", 2, 0, 2, {1, 1}, "showed more free than it holds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scr_log_clear();
        StockRec rec = stock(c.product);
        StIssueRequest r = stockissue::request('D', &rec, c.quantity, "REF1");
        std::snprintf(r.project, sizeof r.project, "PROJ1");
        StChosenLayer row{};
        fieldtext::copy(row.layer_key, stockrows::layer_key("W1", c.product, "000001").c_str());
        row.quantity = c.quantity;
        row.reserved = c.reserved;
        EXPECT_EQ(PcIssueChosenLayers(&r, &row, 1), c.issued);
        EXPECT_EQ(layer(c.product, "000001"), c.after);
        EXPECT_TRUE(told(c.told)) << c.told;
    }
}

// The second stock set keeps its own layers and allocations: with its flag
// on, the line's allocation is read from the second set's table; an 'x'
// chosen by hand browses and issues the second set's layers only.
TEST_P(BatchChoice, TheSecondStockSetsLayersAndAllocationsAreTheOnesRead)
{
    projects_.install({"DA0553"});
    ResetRunState();
    configure();
    item("SC", {{"000001", 10, 10, ""}, {"000002", 10, 10, ""}});
    testco::seed_rows("[stalloc.m]\nwarehouse,product,sequence_number,source,order_no,line_number,qty_allocated\n"
                      "W1,SC,000001,S,ORD1,0001,7\n");
    StockSettings &s = *StockSettingsBlock();
    s.second_stock_set = 1;
    ASSERT_GE(PcOpenQueueTable(0), 0);   // made on first use, with the first set's layouts
    ASSERT_GE(PcOpenAllocTable(), 0);
    s.second_stock_set = 0;
    FileCloseAllSlots();
    const std::string key = stockrows::layer_key("W1", "SC", "000001");
    StqueRec second;
    std::memset(&second, 0, sizeof second);
    fieldtext::fill(second.warehouse, "W1");
    fieldtext::fill(second.product, "SC");
    fieldtext::copy(second.sequence_number, "000001");
    fieldtext::copy(second.passed_inspection, "Y");
    second.total_quantity = second.quantity_free = 4;
    second.unit_cost = 5;
    testco::put_row(testco::table_path(TABLE_SCQUE), &second, sizeof second, key.c_str());
    StallocRec alloc;
    std::memset(&alloc, 0, sizeof alloc);
    char alloc_key[STALLOC_M_KEY1_LEN + 1];
    fieldtext::fill(alloc.warehouse, "W1");
    fieldtext::fill(alloc.product, "SC");
    fieldtext::fill(alloc.sequence_number, "000001");
    fieldtext::fill(alloc.source, "S");
    fieldtext::fill(alloc.order_no, "ORD1");
    fieldtext::copy(alloc.line_number, "0001");
    alloc.qty_allocated = 2;
    StallocRecKey1(alloc_key, "W1", "SC", "000001", "S", "ORD1", "0001");
    testco::put_row(testco::table_path(TABLE_SCALLOC), &alloc, sizeof alloc, alloc_key);

    fieldtext::copy(StSelectStateGet()->allocation_ref, "SORD1      0001");
    EXPECT_EQ(PcLayerAllocatedToLine(key.c_str()), 7) << "the first set's";
    s.second_stock_set = 1;
    EXPECT_EQ(PcLayerAllocatedToLine(key.c_str()), 2) << "the second set's";
    s.second_stock_set = 0;
    fieldtext::copy(StSelectStateGet()->allocation_ref, "");

    // The second set has one layer: DOWN finds no other, and the 3 wanted
    // come from its 4.
    EXPECT_EQ(out('x', "SC", 3, "F8,DOWN,SPACE,F9,F9"), 3);
    FileCloseAllSlots();
    EXPECT_EQ(layer("SC", "000001", TABLE_SCQUE), (Held{1, 1}));
    EXPECT_EQ(layer("SC", "000001"), (Held{10, 10}));
    EXPECT_EQ(layer("SC", "000002"), (Held{10, 10}));
    EXPECT_EQ(stockrows::row_count(TABLE_SCHST), 1);
    EXPECT_EQ(s.second_stock_set, 0);
}

ORDFEED_ON_BOTH_BACKENDS(BatchChoice);

}  // namespace

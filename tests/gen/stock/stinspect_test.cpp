// Batch inspection: every n-th receipt by the item's frequency, the sample
// plan's counters, the memo of a transfer's details, the unattended check
// and the checks of the form's fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "stinspect.h"
#include "stock_layers.h"
#include "stqueue.h"
#include "stsettings.h"

namespace {

// Shared fixture for the inspection tests. It puts the global settings block into a state where no
// form opens, so a test that wants one switches it on itself and scripts the keys first.
class Inspection : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        scr_reset();
        scr_script_push("");
        stocklayers::use_settings('F');
        // The block is shared by the whole process, so a value changed in one test would leak into
        // the next without these assignments.
        StockSettings &s = *StockSettingsBlock();
        // Nothing to enter: no bins, no batch details, no inspection form.
        s.bin_control[0] = 'N';
        s.batch_info = 'N';
        s.inspection = 'N';
        s.movement.ai = StAiContext{};
    }
};

// The same stock record goes into each call because the count is carried in its inspect_counter.
// Receipts 1 and 2 pass, receipt 3 is marked N and the count starts again, so after the ninth
// receipt it stands at 0.
TEST_F(Inspection, EveryThirdReceiptIsInspected)
{
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'F');
    stock.inspect_frequency = 3;
    std::vector<int> inspected;
    for (int receipt = 1; receipt <= 9; ++receipt) {
        // A fresh layer for each receipt keeps the flag and date set for the previous one out of
        // the check.
        StqueRec layer = stocklayers::new_layer(1, "");
        std::strcpy(layer.date_received, "15/12/26");
        ASSERT_EQ(StInspectByFrequency("st", &stock, nullptr, &layer, 'J', 0, "st"), -1);
        if (layer.passed_inspection[0] == 'N') inspected.push_back(receipt);
        else EXPECT_STREQ(layer.inspection_date, "15/12/26") << "passed on the day received";
    }
    EXPECT_EQ(inspected, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(+stock.inspect_counter, 0);
    stock.inspect_frequency = 0;
    StqueRec layer = stocklayers::new_layer(1, "");
    StInspectByFrequency("st", &stock, nullptr, &layer, 'J', 0, "st");
    EXPECT_STREQ(layer.passed_inspection, "Y") << "a frequency of 0 inspects nothing";
}

// F1 abandons the form, and the call then has to undo what the caller had already added for this
// receipt. Receipts go from 4 to 3, the quantity from 40 to 30 for the layer of 10, and since_last
// stays at 1.
TEST_F(Inspection, AnAbandonedSampleReceiptTakesThePlanBack)
{
    StockSettingsBlock()->inspection = 'F';
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'F');
    StPoSamplePlan plan{};
    std::strcpy(plan.code, "P1");
    plan.frequency = 2;
    plan.since_last = 1;
    plan.receipts = 4;
    plan.quantity = 40;
    StqueRec layer = stocklayers::new_layer(10, "");
    scr_script_push("F1");
    EXPECT_EQ(StInspectBySamplePlan("P1", &plan, &layer, 'G', "po", &stock, nullptr, 0, "po"), 0);
    EXPECT_EQ(plan.since_last, 1);
    EXPECT_EQ(plan.receipts, 3) << "the caller had counted the receipt";
    EXPECT_EQ(+plan.quantity, 30);
    EXPECT_DOUBLE_EQ(StInspectSampleQuantity(12.5, 2.341, 2), 0.3) << "12.5% of 2.341 is 0.292..., rounded up";
}

// The first argument picks the action: 1 stores the details, 2 compares and answers -1 on a match,
// 0 empties the memo. A changed warehouse still matches, while a changed bin does not.
TEST_F(Inspection, TheMemoComparesFromTheStockKeyOn)
{
    InspectDetails a{};
    std::strcpy(a.warehouse, "01");
    std::strcpy(a.stock_key, "01WIDGET");
    std::strcpy(a.bin, "B1");
    EXPECT_EQ(StInspectMemo(2, &a), 0) << "an empty memo matches nothing";
    StInspectMemo(1, &a);
    InspectDetails b = a;
    std::strcpy(b.warehouse, "99");
    EXPECT_EQ(StInspectMemo(2, &b), -1);
    std::strcpy(b.bin, "B2");
    EXPECT_EQ(StInspectMemo(2, &b), 0);
    StInspectMemo(0, nullptr);
    EXPECT_EQ(StInspectMemo(2, &a), 0);
}

// Code 5 is a flag other than y or n in either case, 6 a pass lacking its inspector or date, 7 a
// date after today. A failed item needs neither inspector nor date.
TEST_F(Inspection, TheUnattendedCheckReportsByCode)
{
    const struct {
        const char *passed, *inspector, *date;
        int code;
    } cases[] = {
        {"x", "", "", 5}, {"y", "", "01/01/20", 6}, {"Y", "JB", "", 6}, {"y", "JB", "31/12/49", 7},
        {"y", "JB", "01/01/20", 0}, {"n", "", "", 0},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so that the first entry of the error list belongs to the case
        // just checked.
        StockSettingsBlock()->movement.ai = StAiContext{};
        InspectDetails d{};
        std::strcpy(d.passed, c.passed);
        std::strcpy(d.inspector, c.inspector);
        std::strcpy(d.inspection_date, c.date);
        StInspectCheckAi(&d);
        EXPECT_EQ(AiErrorList()[0], c.code) << c.passed << " " << c.inspector << " " << c.date;
    }
}

// The result is 0 or the number of the field to go back to. The numbering shifts with the third
// argument: 7 is the held flag when it is 1, but the inspector when it is 0.
TEST_F(Inspection, FieldChecksOfTheForm)
{
    StkbinRec bin{};
    int on_file = 0;
    InspectDetails d{};
    std::strcpy(d.held_flag, "n");
    std::strcpy(d.held_reason, "QC");
    std::strcpy(d.passed, "n");
    EXPECT_EQ(StInspectFieldCheck(&d, 0, 1, 0, &on_file, &bin), 0);
    EXPECT_STREQ(d.held_reason, "") << "a reason without the held flag is cleared";
    std::strcpy(d.held_flag, "x");
    EXPECT_EQ(StInspectFieldCheck(&d, 0, 1, 0, &on_file, &bin), 7) << "the held flag";
    std::strcpy(d.held_flag, "N");
    std::strcpy(d.passed, "q");
    EXPECT_EQ(StInspectFieldCheck(&d, 0, 1, 0, &on_file, &bin), 9) << "passed must be y or n";
    EXPECT_EQ(StInspectFieldCheck(&d, -1, 1, 0, &on_file, &bin), 0) << "hidden inspection fields are not checked";
    std::strcpy(d.passed, "y");
    EXPECT_EQ(StInspectFieldCheck(&d, 0, 0, 0, &on_file, &bin), 7) << "passed needs the inspector";
    std::strcpy(d.inspector, "JB");
    std::strcpy(d.inspection_date, "31/12/49");
    // The key must be queued before the call, since a late date asks for confirmation. F9 accepts
    // the date, while F1 refuses it and returns to field 8.
    scr_script_push("F9");
    EXPECT_EQ(StInspectFieldCheck(&d, 0, 0, 0, &on_file, &bin), 0) << "a date after today is confirmed";
    scr_script_push("F1");
    EXPECT_EQ(StInspectFieldCheck(&d, 0, 0, 0, &on_file, &bin), 8);
}

}  // namespace

// Stock by bin, headless with scripted keys: the entries per bin and their
// order, the column texts, the choice of bins with F9, F8, F4, F1 and F5 and
// the automatic fill of what is left open; the inspection bin memo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "korel.h"
#include "stbinsel.h"
#include "sorders.h"
#include "stock_layers.h"
#include "stsettings.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Runs the bin selection against a small seeded stock and compares the bins it chose, with their
// quantities, to expected pairs. SetUp puts the settings and rows in place before each test, so a
// test may change either freely. The choice tests go through choose(), which scripts the keys,
// runs the selection and turns its list into Chosen pairs. The others call the bin list, the
// column texts, the enquiry and the inspection memo directly.
struct Chosen {
    std::string bin;
    double quantity;
    bool operator==(const Chosen &o) const { return bin == o.bin && quantity == o.quantity; }
};

// gtest finds this when a comparison fails and prints pairs such as FOUR:4 instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Chosen &c) { return os << c.bin << ":" << c.quantity; }

class BinSelection : public BackendCompany {
protected:
    StockRec stock_ = stocklayers::stock_item("01", "WIDGET", 'Y');

    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before anything is seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        stocklayers::use_settings('F');
        StockSettingsBlock()->inspection = 'N';
        // FOUR holds 3+1+0 = 4 free of 3+2+2 = 7 physical, EIGHT 8 of 8. FOUR has the better
        // priority although EIGHT comes first both by name and by sequence, so a wrong sort order
        // shows up in the results.
        testco::seed_rows("[stkbin.m]\nwarehouse,bin_number,status_priority,description\n"
                          "01,FOUR,A1,Four bin\n01,EIGHT,A2,Eight bin\n"
                          "[stque.m]\nwarehouse,product,sequence_number,bin,total_quantity,quantity_free,"
                          "passed_inspection\n"
                          "01,WIDGET,000001,EIGHT,8,8,Y\n01,WIDGET,000002,FOUR,3,3,Y\n01,WIDGET,000003,FOUR,2,1,Y\n"
                          "01,WIDGET,000004,FOUR,2,0,Y\n01,OTHER,000001,FOUR,9,9,Y\n");
    }
    // The bins chosen for required with the keys (none: not interactive).
    std::vector<Chosen> choose(double required, const char *keys, int *done = nullptr, char movement = ' ')
    {
        LinkedList list;
        char bin[11];
        double quantity = 0;
        if (keys) scr_script_push(keys);
        const int result = StSelectBatchesForMove(movement, nullptr, nullptr, -1, &stock_, required, 2, &list,
                                                  keys != nullptr, bin, &quantity);
        if (done) *done = result;
        std::vector<Chosen> out;
        // The selection itself hands back the first bin and quantity; the list supplies the ones
        // after it. On a result of 0 the bin is not looked at, since nothing may have been written
        // to it.
        for (int more = result && bin[0]; more; more = StAllocListNextPositive(&list, bin, &quantity))
            out.push_back({fieldtext::trimmed(bin), quantity});
        ListDestroy(&list);
        return out;
    }
};

TEST_P(BinSelection, EntriesPerBinInPriorityOrder)
{
    LinkedList list;
    StBinListCreate(&list);
    BinListEntry e;
    // A layer with no bin, to show that blank gets an entry of its own.
    testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,bin,total_quantity,quantity_free\n"
                      "01,WIDGET,000005,,1,1\n");
    const char *sequences[] = {"000001", "000002", "000003", "000004", "000005"};
    for (const char *s : sequences) {
        StqueRec layer;
        char key[FILE_KEY_LEN + 1];
        StqueRecKey1(key, "01", "WIDGET", s);
        ASSERT_TRUE(FileReadRow(TABLE_STQUE, 1, 'D', 1, key, 0, layer)) << s;
        // Layers of the same bin add up in one entry: sequences 2, 3 and 4 end as FOUR 4/7. The
        // entry carries priority 1 for a seeded A1.
        StBinListAdd(1, &layer, &e, &list);
    }
    std::vector<std::string> order;
    for (int ok = ListRead(&list, 'F', 0, nullptr, &e); ok; ok = ListRead(&list, 'N', 0, nullptr, &e))
        order.push_back(fieldtext::trimmed(e.bin) + " " + std::to_string(int(e.free_qty)) + "/" +
                        std::to_string(int(e.second_qty)) + " " + fieldtext::trimmed(e.priority));
    // A bin without a record has blank priority and sorts first.
    EXPECT_EQ(order, (std::vector<std::string>{" 1/1 ", "FOUR 4/7 1", "EIGHT 8/8 2"}));
    ListDestroy(&list);
}

TEST_P(BinSelection, ColumnTexts)
{
    setapp("st", "st_stbin_enq", 0);
    EXPECT_STREQ(StBinKeyText("          ", 10), "(no data)");
    EXPECT_STREQ(StBinKeyText("A01       ", 10), "A01       ");
    EXPECT_STREQ(StBinKeyText("", 6), "(no d)");   // cut to the width
    LinkedList list;
    char bin[11];
    double q;
    // Run for its effect on the text below: StBinQtyText receives only the value, and 3.5 is
    // expected with the 2 decimals passed here, right-aligned in 12 characters.
    StSelectBatchesForMove(' ', nullptr, nullptr, -1, &stock_, 1, 2, &list, 0, bin, &q);
    ListDestroy(&list);
    const double value = 3.5;
    EXPECT_STREQ(StBinQtyText(&value), "        3.50");
}

TEST_P(BinSelection, ChoicesByKeys)
{
    // Results come in bin order, not in the order picked: with DOWN,F9,F4 for 10, EIGHT gives 8
    // first and F4 takes the open 2 from FOUR, yet FOUR is listed first. F9 takes no more than is
    // still open, so EIGHT gives 5 of its 8 when 5 are needed.
    const struct Case {
        const char *why;
        double required;
        const char *keys;
        int done;
        std::vector<Chosen> chosen;
    } cases[] = {
        {"not interactive: the first bin, then the next", 10, nullptr, 1, {{"FOUR", 4}, {"EIGHT", 6}}},
        {"F9 on the eight bin, F4 fills the rest", 10, "DOWN,F9,F4", 1, {{"FOUR", 2}, {"EIGHT", 8}}},
        {"F8 gives back", 5, "F9,F8,DOWN,F9,F4", 1, {{"EIGHT", 5}}},
        {"F1 with all chosen finishes", 3, "F9,F1", 1, {{"FOUR", 3}}},
        {"F1 short: go on, then finish", 10, "F1,RETURN,F9,F9,F4", 1, {{"FOUR", 4}, {"EIGHT", 6}}},
        {"F1 short: abandon", 10, "F1,RETURN,F1", 0, {}},
        {"F5 asked: go on", 3, "F5,F9,F9,F4", 1, {{"FOUR", 3}}},
        {"F5 answered F1 abandons", 3, "F5,F1", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        int done = -1;
        EXPECT_EQ(choose(c.required, c.keys, &done), c.chosen);
        // Checked apart from the pairs, because an empty list alone does not tell that the
        // operator abandoned.
        EXPECT_EQ(done, c.done);
    }
}

TEST_P(BinSelection, UninspectedStockUnderForbidden)
{
    // Same key as the layer from SetUp, so EIGHT's only layer becomes uninspected. Under F the
    // need of 10 gets just FOUR's 4 and stays 6 short; under W EIGHT supplies those 6.
    testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,bin,total_quantity,quantity_free,"
                      "passed_inspection\n01,WIDGET,000001,EIGHT,8,8,N\n");
    StockSettingsBlock()->inspection = 'F';
    EXPECT_EQ(choose(10, nullptr), (std::vector<Chosen>{{"FOUR", 4}}));
    StockSettingsBlock()->inspection = 'W';
    EXPECT_EQ(choose(10, nullptr), (std::vector<Chosen>{{"FOUR", 4}, {"EIGHT", 6}}));
}

TEST_P(BinSelection, TheEnquiryShowsFreeAndPhysicalPerBin)
{
    scr_script_push("F1");
    StBinEnquiry(-1, &stock_, 0, 2);
    std::string screen;
    // The screen is read after the enquiry has returned; its last contents are still there.
    for (int r = 0; r < 24; ++r) screen += std::string(scr_screen_row(r)) + "\n";
    EXPECT_NE(screen.find("FOUR       Four bin"), std::string::npos) << screen;
    EXPECT_NE(screen.find("4.00         7.00"), std::string::npos) << screen;
    EXPECT_NE(screen.find("8.00         8.00"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("9.00"), std::string::npos) << screen;   // another item's layer
}

TEST_P(BinSelection, InspectionBinMemo)
{
    char bin[11] = "";
    testco::set_key("STBININSPA", "NO");
    EXPECT_EQ(StInspBinMemo(1, "BATCH1", "WIDGET", bin), 0);
    EXPECT_EQ(StInspBinIsNew("BATCH1", "WIDGET"), 1);
    testco::set_key("STBININSPA", "YES");
    fieldtext::copy(bin, "INSP01");
    // Mode 0 stores the bin and returns 0 even so; mode 1 looks it up and returns 1 when found.
    // The bin is blanked in between so that INSP01 can only come from the memo.
    EXPECT_EQ(StInspBinMemo(0, "BATCH1", "WIDGET", bin), 0);
    fieldtext::copy(bin, "");
    EXPECT_EQ(StInspBinMemo(1, "BATCH1", "WIDGET", bin), 1);
    EXPECT_STREQ(bin, "INSP01");
    EXPECT_EQ(StInspBinMemo(1, "BATCH2", "WIDGET", bin), 0);
    EXPECT_EQ(StInspBinIsNew("BATCH1", "WIDGET"), 0);
    // Asking is enough to make a batch known: the first call for BATCH3 answers 1, the second 0.
    EXPECT_EQ(StInspBinIsNew("BATCH3", "WIDGET"), 1);
    EXPECT_EQ(StInspBinIsNew("BATCH3", "WIDGET"), 0);
}

ORDFEED_ON_BOTH_BACKENDS(BinSelection);

}  // namespace

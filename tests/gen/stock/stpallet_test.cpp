// Pallets: the spread of a receipt over pallets (never an empty or negative
// last pallet), pallet numbers under their picture, and the generation into
// the run's work table, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "stock_layers.h"
#include "stpallet.h"
#include "tables.h"
#include "typedrow.h"

namespace {

std::vector<double> spread(double quantity, int decimals, int count)
{
    double each = 0, last = 0;
    if (!StPalletSplit(quantity, decimals, count, &each, &last)) return {};
    std::vector<double> pallets(static_cast<size_t>(count - 1), each);
    pallets.push_back(last);
    return pallets;
}

TEST(PalletSpread, NoPalletIsEmptyOrNegative)
{
    const struct {
        double quantity;
        int decimals, count;
        std::vector<double> pallets;
    } cases[] = {
        {10, 0, 6, {1, 1, 1, 1, 1, 5}},
        {3, 0, 2, {2, 1}},
        {15, 0, 10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 6}},   // per pallet 2 would leave the last at -3
        {12, 0, 4, {3, 3, 3, 3}},
        {7, 0, 7, {1, 1, 1, 1, 1, 1, 1}},
        {1.5, 1, 4, {0.4, 0.4, 0.4, 0.3}},
        {0.05, 2, 5, {0.01, 0.01, 0.01, 0.01, 0.01}},
    };
    for (const auto &c : cases) {
        const std::vector<double> got = spread(c.quantity, c.decimals, c.count);
        EXPECT_EQ(got, c.pallets) << c.quantity << " over " << c.count;
        double sum = 0;
        for (double p : got) {
            EXPECT_GT(p, 0);
            sum += p;
        }
        EXPECT_NEAR(sum, c.quantity, 1e-9);
    }
    EXPECT_TRUE(spread(3, 0, 4).empty()) << "more pallets than units of the last decimal";
    EXPECT_TRUE(spread(3, 0, 0).empty());
    EXPECT_EQ(spread(0.3, 1, 3), (std::vector<double>{0.1, 0.1, 0.1}));
}

TEST(PalletNumbers, FieldsOfTheMask)
{
    const struct {
        const char *mask;
        char field;
        int zero;
        const char *value;
        int result;
        const char *number;
    } cases[] = {
        {"PLLLLL####", 'L', 1, "42", 5, "P00042####"},
        {"PLLLLL####", 'L', 0, " 42 ", 5, "P   42####"},
        {"PLLL######", 'L', 1, "ABCDEF", 3, "PABC######"},   // a longer value is cut to its first characters
        {"PLL#LL####", 'L', 1, "1", -1, "PLL#LL####"},       // two runs of one field
        {"P#########", 'L', 1, "1", 0, "P#########"},
    };
    for (const auto &c : cases) {
        char number[21];
        std::strcpy(number, c.mask);
        EXPECT_EQ(StPalletFillField(c.mask, c.field, c.zero, c.value, number), c.result) << c.mask;
        EXPECT_STREQ(number, c.number) << c.mask;
    }
}

class Pallets : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("STFORMPAL", "P@@##LLLL");
        testco::set_key("STCHARPAL", "@#LON");
        stocklayers::use_settings('F');
    }
    void TearDown() override
    {
        StPalletWorkFile(3, 0);
        BackendCompany::TearDown();
    }
    static std::vector<std::pair<std::string, double>> work_rows()
    {
        std::vector<std::pair<std::string, double>> rows;
        const int h = StPalletWorkFile(0, 0);
        char key[FILE_KEY_LEN + 1] = "";
        PalletWorkRow row;
        for (int mode = DBI_READ_F; ARead(h, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N)
            rows.emplace_back(fieldtext::trimmed(row.pallet_number), +row.quantity);
        return rows;
    }
};

TEST_P(Pallets, NumbersStepUnderTheMaskAndSkipThoseOfTheLot)
{
    char current[21] = "";
    char next[21];
    ASSERT_EQ(StPalletNextNumber("77", "", "", current, next), -1);
    EXPECT_EQ(fieldtext::trimmed(next), "PAA010077") << "the first after the mask's start, the lot in its field";
    ASSERT_EQ(StPalletNextNumber("77", "", "", current, next), -1);
    EXPECT_EQ(fieldtext::trimmed(next), "PAA020077");
    // A layer of lot 77 already on pallet PAA030077: that number is skipped.
    StqueaRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.key_text, "01WIDGET              000001");
    fieldtext::fill(row.lotno, "77");
    fieldtext::copy(row.pallet_number, "PAA030077");
    char key[STQUEA_M_KEY1_LEN + 1];
    testco::put_row(testco::table_path(TABLE_STQUEA), &row, sizeof row, StqueaRecKey1(key, row.key_text));
    EXPECT_EQ(StPalletExists("77", "PAA030077"), 1);
    EXPECT_EQ(StPalletExists("", "PAA030077"), 0) << "a blank lot never clashes";
    EXPECT_EQ(StPalletExists("7'7", "PAA030077"), 0) << "a quote in the lot is only text";
    ASSERT_EQ(StPalletNextNumber("77", "", "", current, next), -1);
    EXPECT_EQ(fieldtext::trimmed(next), "PAA040077");
}

TEST_P(Pallets, GenerationWritesEveryPalletOfTheSpread)
{
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
    char next[21] = "";
    EXPECT_EQ(StPalletGenerateCount(&stock, "5", "", "", next, 15, 0, 10), 15);
    const auto rows = work_rows();
    ASSERT_EQ(rows.size(), 10u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(rows[i].second, 1) << rows[i].first;
    EXPECT_EQ(rows[9].second, 6);
    EXPECT_EQ(rows[9].first, "PAA100005");
    EXPECT_EQ(fieldtext::trimmed(next), "PAA100005") << "the next generation goes on from there";
    // More pallets than units: nothing placed, nothing written.
    StPalletWorkFile(2, 0);
    EXPECT_EQ(StPalletGenerateCount(&stock, "5", "", "", next, 3, 0, 4), 0);
    EXPECT_TRUE(work_rows().empty());
}

TEST_P(Pallets, TheCountFormRefusesMorePalletsThanUnits)
{
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
    scr_script_push("=11,F9,=0,F9,=4,F9");
    scr_log_clear();
    // "=n" enters the number and Return; F9 then offers what is in the field.
    EXPECT_EQ(StPalletCountForm(&stock, 10, 0), 4);
    EXPECT_GE(scr_log_find("Enter a number of pallets from 1 to 10", 0), 0);
    scr_script_push("F1");
    EXPECT_EQ(StPalletCountForm(&stock, 10, 0), -1);
}

// A pallet entered or amended in the form is checked before it is stored:
// the first failure names its field; 10 to receive, 4 on pallets already.
TEST_P(Pallets, APalletIsCheckedBeforeItIsStored)
{
    const struct {
        const char *number;
        double previous, entered, generated;
        int is_new;
        int valid;
        const char *field;
    } cases[] = {
        {"", 0, 2, 0, 1, 0, "pallet_number"},            // a new pallet needs a number
        {"P1", 0, 0, 0, 1, 0, "quantity"},               // nothing on it
        {"P1", 0, -1, 0, 1, 0, "quantity"},
        {"P1", 0, 7, 0, 1, 0, "quantity"},               // 4 + 7 is above 10
        {"P1", 0, 5, 2, 1, 0, "quantity"},               // 4 + 5 + 2 generated
        {"P1", 0, 6, 0, 1, -1, ""},                      // exactly 10
        {"P1", 0, 1, 0, 1, 0, "pallet_number"},          // already in the work table
        {"P1", 6, 7, 0, 0, -1, ""},                      // amended: 4 - 6 + 7 is 5
        {"P1", 6, 13, 0, 0, 0, "quantity"},              // amended: 4 - 6 + 13 is 11
        {"P9", 0, 1, 0, 0, 0, ""},                       // amending a pallet that is not there
    };
    for (const auto &c : cases) {
        PalletWorkRow row;
        std::memset(&row, 0, sizeof row);
        fieldtext::pad(row.pallet_number, c.number, 20);
        char field[16] = "";
        EXPECT_EQ(StPalletValidateRow(&row, 10, 4, c.previous, c.entered, c.generated, field, "", c.is_new), c.valid)
            << c.number << " " << c.entered;
        EXPECT_STREQ(field, c.field) << c.number << " " << c.entered;
    }
    const auto rows = work_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second, 7) << "stored as amended";
    // A lot's pallet already on a layer is refused, unless the browse skips the check.
    StqueaRec layer;
    std::memset(&layer, 0, sizeof layer);
    fieldtext::copy(layer.key_text, "01WIDGET              000001");
    fieldtext::fill(layer.lotno, "L1");
    fieldtext::copy(layer.pallet_number, "PX");
    char key[STQUEA_M_KEY1_LEN + 1];
    testco::put_row(testco::table_path(TABLE_STQUEA), &layer, sizeof layer, StqueaRecKey1(key, layer.key_text));
    PalletWorkRow px;
    std::memset(&px, 0, sizeof px);
    fieldtext::pad(px.pallet_number, "PX", 20);
    char field[16] = "";
    EXPECT_EQ(StPalletValidateRow(&px, 10, 0, 0, 1, 0, field, "L1", 1), 0);
    EXPECT_STREQ(field, "pallet_number");
    EXPECT_EQ(StPalletValidateRow(&px, 10, 0, 0, 1, 0, field, "L2", 1), -1) << "another lot";
    // Deleting gives back the pallet's quantity; a pallet not there gives 0.
    EXPECT_EQ(StPalletDeleteRow(&px), 1);
    EXPECT_EQ(StPalletDeleteRow(&px), 0);
    EXPECT_EQ(work_rows().size(), 1u);
}

// The empty-table action ends the pallet browse as F3.
TEST(PalletBrowse, AnEmptyTableEndsTheBrowseWithF3)
{
    *Getfnkey() = 1;
    EXPECT_EQ(StPalletEmptyAction(), 3);
    EXPECT_EQ(*Getfnkey(), 3);
    EXPECT_EQ(*Getgotkey(), 3);
}

ORDFEED_ON_BOTH_BACKENDS(Pallets);

}  // namespace

// Tax reports of order lines and the sums of a tax form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oprecs.h"
#include "tables.h"
#include "taxreport.h"
#include "../core/backend_company.h"
#include "vat_fixture.h"

namespace {

// Checks the rows written for tax reports and the totals and form area built from order lines. A
// report has one header row, replaced when written again, and detail rows numbered within its type
// and period. Excise totals and use counts are collected in small fixed tables, which must be
// cleared before the first addition and are then laid out at fixed offsets in a form. The fixture
// starts with fresh caches and, after a run, closes the file slots and restores the keys.
class TaxReport : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        vatfix::fresh_caches();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        FileCloseAllSlots();
        fakekeys::restore_all();
        BackendCompany::TearDown();
    }
    // The amounts are those of the whole line; the report divides them by the quantity it is
    // given.
    static OpdetRec line(double vat, double net)
    {
        OpdetRec l;
        std::memset(&l, 0, sizeof l);
        std::memcpy(l.warehouse, "01", 2);
        std::snprintf(l.product, sizeof l.product, "WIDGET");
        std::snprintf(l.vat_code, sizeof l.vat_code, "V10");
        std::snprintf(l.vat_inclusive, sizeof l.vat_inclusive, "N");
        l.vat_amount = vat;
        l.vat_rate = 10;
        l.net_value = net;
        return l;
    }
    static OpdetX item(double excise)
    {
        OpdetX x;
        std::memset(&x, 0, sizeof x);
        std::snprintf(x.use_code, sizeof x.use_code, "RESALE");
        std::snprintf(x.excise_code, sizeof x.excise_code, "X10");
        std::snprintf(x.excise_included, sizeof x.excise_included, "Y");
        x.excise_amount = excise;
        x.excise_rate = 10;
        return x;
    }
};

TEST_P(TaxReport, HeaderWrittenThenUpdated)
{
    ASSERT_EQ(CeTaxReportHeaderWrite(10, "SALE", "2026-12", "REF1", "REF2"), -1);
    // Same type and period, so the same row: its amount and references are replaced, not added up.
    ASSERT_EQ(CeTaxReportHeaderWrite(25, "SALE", "2026-12", "REF3", "REF4"), -1);
    CetaxrphRec row;
    char key[16];
    // The type is padded to 4 characters and the period to 10, so "2026-12" is followed by three
    // blanks.
    std::snprintf(key, sizeof key, "%-4.4s%-10.10s", "SALE", "2026-12");
    ASSERT_TRUE(vatfix::read_row(TABLE_CETAXRPH, key, &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.amount, 25);
    EXPECT_STREQ(row.first_ref, "REF3");
    EXPECT_STREQ(row.second_ref, "REF4");
}

TEST_P(TaxReport, LinesNumberedFromOnePerReport)
{
    // Room for 14 characters of report key, 3 digits of line number and the terminator.
    char key[18];
    CeTaxReportNextLine(key, "RPT1", "A");
    EXPECT_EQ(std::string(key).substr(14), "001");
    const OpdetRec l = line(12, 120);
    const OpdetX x = item(6);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(CeTaxReportLineWrite("RPT1", "A", &l, &x, "C1", "K2", 3, 2), -1);
    ASSERT_EQ(CeTaxReportLineWrite("RPT2", "A", &l, &x, "C1", "K2", 0, 2), -1);
    CeTaxReportNextLine(key, "RPT1", "A");
    EXPECT_EQ(std::string(key).substr(14), "005");
    CeTaxReportNextLine(key, "RPT2", "A");
    EXPECT_EQ(std::string(key).substr(14), "002");
    // RPT0 sorts before the stored reports, so a search by key could land on a row of RPT1; that
    // row must not be counted as its own.
    CeTaxReportNextLine(key, "RPT0", "A");
    EXPECT_EQ(std::string(key).substr(14), "001") << "a report before the others";

    CetaxrpdRec row;
    char rowkey[18];
    std::snprintf(rowkey, sizeof rowkey, "%-4.4s%-10.10s%03d", "RPT1", "A", 2);
    ASSERT_TRUE(vatfix::read_row(TABLE_CETAXRPD, rowkey, &row, sizeof row));
    // Per unit, for a quantity of 3: VAT 12 / 3 = 4 and excise 6 / 3 = 2. The net value stays that
    // of the line.
    EXPECT_DOUBLE_EQ(row.unit_vat, 4);
    EXPECT_DOUBLE_EQ(row.unit_excise, 2);
    EXPECT_STREQ(row.use_code, "RESALE");
    EXPECT_STREQ(row.excise_code, "X10");
    EXPECT_STREQ(row.code, "C1");
    EXPECT_STREQ(row.code_2, "K2");
    EXPECT_DOUBLE_EQ(row.net_value, 120);
    std::snprintf(rowkey, sizeof rowkey, "%-4.4s%-10.10s%03d", "RPT2", "A", 1);
    ASSERT_TRUE(vatfix::read_row(TABLE_CETAXRPD, rowkey, &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.unit_vat, 12) << "quantity 0: the amounts themselves";
    EXPECT_DOUBLE_EQ(row.unit_excise, 6);
}

TEST_P(TaxReport, SumsByCodeWithoutMixingAFifthCode)
{
    CeExciseTotal totals[CE_TOTAL_ENTRIES];
    CeExciseTotalsClear(totals);
    const char *codes[] = {"E1", "E2", "E3", "E4"};
    for (const char *c : codes) EXPECT_EQ(CeExciseTotalsAdd(totals, c, 10, 5, 1), -1);
    // A known code adds to its own entry: 10 + 2.5 = 12.5 and 1 + 0.5 = 1.5. The rate 99 is
    // ignored.
    EXPECT_EQ(CeExciseTotalsAdd(totals, "E2", 2.5, 99, 0.5), -1);
    EXPECT_DOUBLE_EQ(totals[1].amount_a, 12.5);
    EXPECT_DOUBLE_EQ(totals[1].amount_b, 1.5);
    EXPECT_DOUBLE_EQ(totals[1].rate, 5) << "the rate is the first one's";
    EXPECT_FALSE(fakekeys::popped("tax_form_full"));
    // With the four entries taken, a new code returns 0 and raises a message, and its amounts go
    // nowhere.
    EXPECT_EQ(CeExciseTotalsAdd(totals, "E5", 7, 5, 7), 0);
    EXPECT_TRUE(fakekeys::popped("tax_form_full"));
    EXPECT_DOUBLE_EQ(totals[0].amount_a, 10) << "the first code's totals stay its own";
    EXPECT_STREQ(totals[0].code, "E1");

    CeUseCount counts[CE_TOTAL_ENTRIES];
    CeUseCountsClear(counts);
    EXPECT_EQ(CeUseCountAdd(counts, "RESALE", 2), -1);
    EXPECT_EQ(CeUseCountAdd(counts, "RESALE", 3), -1);
    EXPECT_EQ(counts[0].count, 5);
    // A '}' as the first character of the code marks a free entry.
    EXPECT_EQ(counts[1].code[0], '}');
}

TEST_P(TaxReport, FormFilledWithTotalsCountsAndTexts)
{
    // The filler byte shows which places were left alone, and the 16 extra bytes show a write past
    // the end of the area.
    std::vector<char> area(CE_FORM_AREA_END + 16, '\x7f');
    CeExciseTotal totals[CE_TOTAL_ENTRIES];
    CeExciseTotalsClear(totals);
    CeExciseTotalsAdd(totals, "X10", 100, 10, 10);
    CeExciseTotalsAdd(totals, "X05", 40, 5, 2);
    CeUseCount counts[CE_TOTAL_ENTRIES];
    CeUseCountsClear(counts);
    CeUseCountAdd(counts, "RESALE", 3);
    const char *texts[6] = {"First", "Second", nullptr, "", "Fifth", ""};
    const std::string long_text(40, 'x');
    // The array holds only a pointer, so the string must live until the form is filled.
    texts[5] = long_text.c_str();
    CeTaxFormFill(area.data(), totals, counts, 1234.5, 99999999999999999999.0, "%20.2f", "", nullptr, texts, "GBP");
    const auto at = [&](int offset) { return std::string(area.data() + offset); };
    // An entry takes 21 bytes, 20 characters and a terminator. Four entries make a column of 84
    // bytes: rates first, then amounts A, then amounts B. The second code's amount A is therefore
    // at 84 + 21.
    EXPECT_EQ(at(CE_FORM_EXCISE), "               10.00") << "rate of the first code";
    EXPECT_EQ(at(CE_FORM_EXCISE + 84), "              100.00") << "its amount A";
    EXPECT_EQ(at(CE_FORM_EXCISE + 168), "               10.00") << "its amount B";
    EXPECT_EQ(at(CE_FORM_EXCISE + 21 + 84), "               40.00") << "the second code's amount A";
    EXPECT_EQ(area[CE_FORM_EXCISE + 42], '\x7f') << "a free entry is left alone";
    EXPECT_EQ(at(CE_FORM_FIRST), "             1234.50");
    // The number needs 24 characters with its two decimals and the place holds 20, so stars fill
    // it instead of a shortened amount that could be misread.
    EXPECT_EQ(at(CE_FORM_SECOND), std::string(20, '*')) << "too wide for its place: never cut";
    EXPECT_EQ(area[CE_FORM_WORDS_1], '\x7f') << "no words asked for";
    EXPECT_EQ(at(CE_FORM_TEXTS), "First");
    EXPECT_EQ(at(CE_FORM_TEXTS + 32), "Second");
    // A null text gives an empty place, just as an empty one does.
    EXPECT_EQ(at(CE_FORM_TEXTS + 64), "");
    EXPECT_EQ(at(CE_FORM_TEXTS + 128), "Fifth");
    // Texts are 32 bytes apart, with 31 characters of room; the 40 characters are replaced by
    // stars.
    EXPECT_EQ(at(CE_FORM_TEXTS + 160), std::string(31, '*'));
    EXPECT_EQ(at(CE_FORM_USE_CODES), "RESALE");
    EXPECT_EQ(at(CE_FORM_USE_COUNTS), "3");
    // Use codes are 11 bytes apart, and the second entry has no code to print.
    EXPECT_EQ(area[CE_FORM_USE_CODES + 11], '\x7f');
    EXPECT_EQ(area[CE_FORM_AREA_END], '\x7f') << "nothing past the area";

    std::vector<char> bare(CE_FORM_AREA_END, '\x7f');
    // Totals, counts and texts may be null; the two amounts are printed all the same.
    CeTaxFormFill(bare.data(), nullptr, nullptr, 1, 2, "%20.2f", nullptr, nullptr, nullptr, "GBP");
    EXPECT_EQ(bare[CE_FORM_EXCISE], '\x7f') << "no totals given";
    EXPECT_EQ(std::string(bare.data() + CE_FORM_FIRST), "                1.00");
}

ORDFEED_ON_BOTH_BACKENDS(TaxReport);

} // namespace

// Assets made, disposed of and adjusted from templates: the asset and
// template rows, the history and change rows, the audit lines, and the
// failures that leave every row as it was.
#include <gtest/gtest.h>

#include <string>

#include "fa_company.h"

namespace {

// Runs the create, dispose and adjust calls on a test company and judges them by what the tables,
// audit files, system log and session log hold afterwards. A case puts in its template and asset
// rows, makes the call with the ctx loaded by the base fixture, and reads the rows back. A result
// of 1 goes with a template status moved from 0 to 1; a result of 0 is a refusal, and a template
// on file keeps status 0. Settings are changed through set_key, because ctx has to be loaded again
// after them.
class FaAssets : public FaCompany {
protected:
    // ctx.faDir and the name are joined with no separator between them. A file that does not exist
    // reads as empty text, so comparing with "" covers both no file and an empty one.
    std::string audit_file(const char *name) { return fatest::read_file(company_ + "/" + ctx.faDir + name); }
    static std::vector<FahistRec> history() { return testco::all_rows<FahistRec>(TABLE_FAHIST); }
    static std::vector<FaaudcRec> changes() { return testco::all_rows<FaaudcRec>(TABLE_FAAUDC); }
};

TEST_P(FaAssets, NewAssetTakesTheNextNumberAndConvertsAtTheRate)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"T1"}));
    // The template names no asset, so the number comes from FALASTNO: seeded at 41, it gives 42.
    // The document is fixed-width text: batch in six characters, customer in eight, then the
    // invoice number.
    ASSERT_EQ(FaCreateAssetFromTemplate("T1", "BATCH1CUST1   INV1", 2, &ctx, 0), 1);
    FamastRec a{};
    ASSERT_TRUE(fatest::read_asset("0000000042", a));
    // The key is fourteen wide: ten digits of asset number, then four characters that stay blank
    // for a main asset and hold the counter for a sub-asset.
    EXPECT_EQ(std::string(a.asset_key, 14), "0000000042    ");
    EXPECT_DOUBLE_EQ(a.capital_cost, 500);   // 1000 at rate 2
    EXPECT_DOUBLE_EQ(a.wdv, 500);
    EXPECT_EQ(+a.next_sub, 1);
    EXPECT_STREQ(a.period_added, "05/01");
    EXPECT_STREQ(a.nl_category, "EQP1");
    EXPECT_STREQ(a.first_nl_category, "EQP1");
    const FatempRec t = fatest::read_template("T1");
    EXPECT_STREQ(t.status, "1");
    EXPECT_STREQ(t.asset_no, "0000000042    ");
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    // The history key holds the period year first, 01/05, where the asset row has 05/01; as text
    // it therefore sorts by year before period.
    EXPECT_EQ(std::string(rows[0].asset_key, 14) + std::string(rows[0].period_key, 5), "0000000042    01/05");
    EXPECT_STREQ(rows[0].kind, "a");
    EXPECT_EQ(fieldtext::trimmed(rows[0].narrative), "FAI - Asset of T1");
    EXPECT_DOUBLE_EQ(rows[0].amount, 500);
    EXPECT_EQ(audit_file("faauda.m"), "0000000042\n");
    const std::string log = system_log();
    EXPECT_NE(log.find("FA  Asset 0000000042 created from template T1"), std::string::npos) << log;
    EXPECT_NE(log.find("FA  for document BATCH1CUST1   INV1"), std::string::npos) << log;
}

TEST_P(FaAssets, RateOneOrZeroLeavesValuesAndNoHistoryWithoutFahistory)
{
    // set_key does more than store the value: it closes the table slots, resets the run state and
    // reloads ctx, so nothing read during SetUp outlives the change.
    set_key("FAHISTORY", "NO");
    // Cost and written-down value differ here so that the checks can tell which one the new asset
    // starts from: 1234.5, not 1000.
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"T1", 'N', "", 1234.5, 1000}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"T2", 'N', "", 99, 99}));
    ASSERT_EQ(FaCreateAssetFromTemplate("T1", "", 1, &ctx, 0), 1);
    // A rate of 0 has to act like 1, since dividing by it would give no usable cost; 99 stays 99.
    ASSERT_EQ(FaCreateAssetFromTemplate("T2", "", 0, &ctx, 0), 1);
    FamastRec a{};
    ASSERT_TRUE(fatest::read_asset("0000000042", a));
    EXPECT_DOUBLE_EQ(a.capital_cost, 1234.5);
    EXPECT_DOUBLE_EQ(a.wdv, 1234.5);   // the written-down value starts at the cost
    ASSERT_TRUE(fatest::read_asset("0000000043", a));
    EXPECT_DOUBLE_EQ(a.capital_cost, 99);
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(audit_file("faauda.m"), "0000000042\n0000000043\n");
}

TEST_P(FaAssets, FailuresLeaveTheTemplatePendingAndNothingWritten)
{
    // This asset makes GIVEN fail, because a new asset may not take a number already on file. It
    // is also the single row counted at the end.
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000099")));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"GIVEN", 'N', "0000000099"}));
    // The final 1 is add_to_existing: the asset number then names a parent, and 77 is not on file.
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"SUB", 'N', "0000000077", 1000, 1000, 'A', '0', 1}));
    EXPECT_EQ(FaCreateAssetFromTemplate("GIVEN", "", 1, &ctx, 0), 0);
    EXPECT_NE(fatest::screen_log().find("already on file"), std::string::npos) << fatest::screen_log();
    EXPECT_EQ(FaCreateAssetFromTemplate("SUB", "", 1, &ctx, 0), 0);
    EXPECT_NE(fatest::screen_log().find("Parent asset 0000000077"), std::string::npos) << fatest::screen_log();
    EXPECT_EQ(FaCreateAssetFromTemplate("NOSUCH", "", 1, &ctx, 0), 0);
    EXPECT_STREQ(fatest::read_template("GIVEN").status, "0");
    EXPECT_STREQ(fatest::read_template("SUB").status, "0");
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 1);
    EXPECT_TRUE(history().empty());
    // Still 41, so none of the three refusals used up a number.
    EXPECT_EQ(testco::key_value("FALASTNO").substr(0, 10), "0000000041");
    EXPECT_EQ(audit_file("faauda.m"), "");
}

TEST_P(FaAssets, SubAssetsTakeTheParentsCounter)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"MAIN"}));
    // MAIN has to be created first: it becomes asset 42 with its counter at 1, and PART below
    // names it as parent.
    ASSERT_EQ(FaCreateAssetFromTemplate("MAIN", "", 1, &ctx, 0), 1);
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"PART", 'N', "0000000042", 300, 300, 'A', '0', 1}));
    ASSERT_EQ(FaCreateAssetFromTemplate("PART", "", 1, &ctx, 0), 1);
    FamastRec sub{}, parent{};
    // The sub-asset's key is the parent's ten digits plus the parent's counter in four: 0000000042
    // and 1 give 00000000420001. The parent's counter then moves to 2, while the sub-asset's own
    // stays 0.
    ASSERT_TRUE(fatest::read_asset("00000000420001", sub));
    EXPECT_EQ(+sub.next_sub, 0);
    EXPECT_DOUBLE_EQ(sub.capital_cost, 300);
    ASSERT_TRUE(fatest::read_asset("0000000042", parent));
    EXPECT_EQ(+parent.next_sub, 2);
    EXPECT_STREQ(fatest::read_template("PART").asset_no, "00000000420001");
}

TEST_P(FaAssets, DisposalRecordsPeriodProceedsAndFadspost)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000050", 1000, 600)));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"D1", 'D', "0000000050"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"D2", 'D', "0000000050"}));
    ASSERT_EQ(FaDisposeAssetFromTemplate("D1", "BATCH1CUST1   INV7", &ctx, "sl", 0), 1);
    FamastRec a{};
    ASSERT_TRUE(fatest::read_asset("0000000050", a));
    EXPECT_STREQ(a.disp_period, "05/01");
    EXPECT_STREQ(a.last_period, "05/01");
    EXPECT_STREQ(a.disp_date, "20/05/01");
    // The proceeds come from the template's extension fields, which put_template fills with 250
    // and the disposal date 20/05/01.
    EXPECT_DOUBLE_EQ(a.acc_6, 250);
    // The fixture seeds this key with NO, so YES can only come from the disposal.
    EXPECT_EQ(testco::key_value("FADSPOST"), "YES");
    EXPECT_STREQ(fatest::read_template("D1").status, "1");
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].kind, "d");
    EXPECT_EQ(fieldtext::trimmed(rows[0].narrative), "Proceeds 250.00");
    // The history amount is the written-down value given up, 600; the proceeds of 250 appear only
    // in the narrative.
    EXPECT_DOUBLE_EQ(rows[0].amount, 600);
    EXPECT_EQ(audit_file("faaudd.m"), "0000000050\n");
    // A second disposal of the same asset is refused, as is an adjustment.
    scr_log_clear();
    // With module "sl" the message carries the invoice number from the document, padded to ten;
    // with "op" below it says Order and the whole reference.
    EXPECT_EQ(FaDisposeAssetFromTemplate("D2", "BATCH1CUST1   INV8", &ctx, "sl", 0), 0);
    EXPECT_NE(fatest::screen_log().find("INV8      : template D2 names asset 0000000050, which is disposed of"),
              std::string::npos)
        << fatest::screen_log();
    EXPECT_EQ(FaAdjustAssetFromTemplate("D2", "ORDER00001", &ctx, "op", 0), 0);
    EXPECT_NE(fatest::screen_log().find("Order ORDER00001: template D2"), std::string::npos) << fatest::screen_log();
    EXPECT_STREQ(fatest::read_template("D2").status, "0");
}

TEST_P(FaAssets, DisposalOfAMissingAssetChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"D1", 'D', "0000000051"}));
    EXPECT_EQ(FaDisposeAssetFromTemplate("D1", "BATCH1CUST1   INV7", &ctx, "sl", 0), 0);
    EXPECT_NE(fatest::screen_log().find("names asset 0000000051, which is not on file"), std::string::npos);
    // The flag is raised only by a disposal that goes through, so a refusal has to come before it
    // is set.
    EXPECT_EQ(testco::key_value("FADSPOST"), "NO");
    EXPECT_STREQ(fatest::read_template("D1").status, "0");
}

TEST_P(FaAssets, AdjustmentOfEqualValuesWritesNoRowsButApplies)
{
    FamastRec a = fatest::asset_row("0000000060", 1000, 1000);
    // Description and alpha are set to what template_row builds for A1, leaving only fractions of
    // a penny between asset and template.
    fieldtext::pad(a.description, "Asset of A1");
    fieldtext::pad(a.alpha, "A1");
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(a));
    // Both values round to 1000.00 at the two decimals of the fixture, so neither counts as a
    // change, yet the template is still marked as applied.
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"A1", 'A', "0000000060", 1000.001, 1000.004}));
    ASSERT_EQ(FaAdjustAssetFromTemplate("A1", "", &ctx, "sl", 0), 1);
    EXPECT_TRUE(history().empty());
    EXPECT_TRUE(changes().empty());
    EXPECT_STREQ(fatest::read_template("A1").status, "1");
}

TEST_P(FaAssets, AdjustmentMovesAccumulatorsAndRecordsEachChange)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000061", 1000, 800)));
    // Cost up by 100, written-down value down by 40.
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"A2", 'A', "0000000061", 1100, 760}));
    ASSERT_EQ(FaAdjustAssetFromTemplate("A2", "BATCH1CUST1   INV9", &ctx, "sl", 0), 1);
    FamastRec a{};
    ASSERT_TRUE(fatest::read_asset("0000000061", a));
    // Written-down value goes from 800 to 760, so these three accumulators take -40; cost goes
    // from 1000 to 1100, so acc_1 to acc_3 take +100.
    EXPECT_DOUBLE_EQ(a.acc_13, -40);
    EXPECT_DOUBLE_EQ(a.acc_14, -40);
    EXPECT_DOUBLE_EQ(a.acc_15, -40);
    EXPECT_DOUBLE_EQ(a.acc_1, 100);
    EXPECT_DOUBLE_EQ(a.acc_2, 100);
    EXPECT_DOUBLE_EQ(a.acc_3, 100);
    EXPECT_DOUBLE_EQ(a.capital_cost, 1100);
    EXPECT_DOUBLE_EQ(a.wdv, 860);   // the template's value plus the added cost
    EXPECT_EQ(fieldtext::trimmed(a.description), "Asset of A2");
    std::string codes;
    // Joining the rows into one text checks their number and order together: written-down value
    // (code 1) before cost (code 2). The new value recorded is the template's 760, not the 860
    // that ends up on the asset.
    for (const auto &c : changes()) codes += fieldtext::trimmed(c.change_code) + ":" + fieldtext::stripped(c.old_value) + ">" + fieldtext::stripped(c.new_value) + " ";
    EXPECT_EQ(codes, "1:800.00>760.00 2:1000.00>1100.00 ");
    std::string narratives;
    for (const auto &h : history()) narratives += fieldtext::trimmed(h.narrative) + "|";
    EXPECT_EQ(narratives, "WDV change -40.00|Cost change +100.00|");
}

TEST_P(FaAssets, WrittenDownValueToZeroClearsTheCapitalAllowance)
{
    set_key("CCA_INSTAL", "YES");
    FaccaRec allowance{};
    fieldtext::fill(allowance.asset_key, "0000000062");
    allowance.amount = 321;
    ASSERT_TRUE(FileWriteRow(TABLE_FACCA, 2, allowance));
    fieldtext::fill(allowance.asset_key, "0000000063");
    ASSERT_TRUE(FileWriteRow(TABLE_FACCA, 2, allowance));
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000062", 1000, 800)));
    // This asset starts at a written-down value of 0, so Z2 brings no change, whereas Z1 takes
    // asset 62 from 800 to 0.
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000063", 1000, 0)));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"Z1", 'A', "0000000062", 1000, 0}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"Z2", 'A', "0000000063", 1000, 0}));
    ASSERT_EQ(FaAdjustAssetFromTemplate("Z1", "", &ctx, "sl", 0), 1);
    ASSERT_EQ(FaAdjustAssetFromTemplate("Z2", "", &ctx, "sl", 0), 1);
    // The checks by position rely on the rows coming back with asset 62 ahead of 63.
    const auto rows = testco::all_rows<FaccaRec>(TABLE_FACCA);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].amount, 0);     // changed to 0
    EXPECT_DOUBLE_EQ(rows[1].amount, 321);   // already 0: left alone
}

// TEST_P cases run only once they are instantiated; this does it for both backends.
ORDFEED_ON_BOTH_BACKENDS(FaAssets);

}  // namespace

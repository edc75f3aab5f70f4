// Cancelling a purchase-order line: what the line keeps, what it loses, and
// the companions that go with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "company_rows.h"
#include "filea.h"
#include "nlrecs.h"
#include "pbrecs.h"
#include "oprecs.h"
#include "pcpocreate.h"
#include "purchase.h"
#include "tables.h"

namespace {

std::string po_key(const char *order, int line)
{
    char key[16];
    std::snprintf(key, sizeof key, "%-10s%4d", order, line);
    return key;
}

// Builds a line in which the fields that cancelling should clear hold something else first; a
// field left at zero or blank here would pass the checks even if PoCancelLine never touched it.
PodetRec priced_line(const char *order, int line_no)
{
    PodetRec line;
    std::memset(&line, 0, sizeof line);
    std::string key = po_key(order, line_no);
    // The two key fields are filled to their full width without a terminating null, so they are
    // copied as bytes rather than printed.
    std::memcpy(line.order_no, key.data(), 10);
    std::memcpy(line.line_no, key.data() + 10, 4);
    std::snprintf(line.line_type, sizeof line.line_type, "P");
    std::snprintf(line.warehouse, sizeof line.warehouse, "01");
    std::snprintf(line.product, sizeof line.product, "WIDGET");
    std::snprintf(line.desc_1, sizeof line.desc_1, "Blue widget");
    std::snprintf(line.desc_2, sizeof line.desc_2, "Boxed");
    std::snprintf(line.due_date, sizeof line.due_date, "01/04/24");
    std::snprintf(line.trans_code_1, sizeof line.trans_code_1, "T1");
    std::snprintf(line.trans_code_2, sizeof line.trans_code_2, "T2");
    std::snprintf(line.trans_code_3, sizeof line.trans_code_3, "T3");
    std::snprintf(line.stock_code, sizeof line.stock_code, "SC");
    std::snprintf(line.order_unit_2, sizeof line.order_unit_2, "BOX");
    std::snprintf(line.unit_operator_2, sizeof line.unit_operator_2, "/");
    std::snprintf(line.flag_6, sizeof line.flag_6, "Y");
    std::snprintf(line.vat_code, sizeof line.vat_code, "S");
    line.unit_factor_3 = 12.0;
    line.weight = 2.5;
    // Kept out of the amounts below because the ordered quantity must survive the cancellation.
    line.qty_ordered = 24.0;
    // Fields of a packed record: set byte-wise, they may lie at any alignment.
    void *amounts[] = {&line.qty_outstanding, &line.qty_received,   &line.quantity,
                         &line.base_price,      &line.amount_1,       &line.amount_2,
                         &line.order_price,     &line.amount_3,       &line.amount_4,
                         &line.amount_5,        &line.amount_6,       &line.qty_outstand_ou,
                         &line.qty_ordered_ou,  &line.qty_3,          &line.qty_4,
                         &line.base_price_ou,   &line.order_price_ou, &line.disc_pct_copy,
                         &line.price_su_copy,   &line.price_ou_copy_1, &line.price_ou_copy_2,
                         &line.price_ou_copy_3, &line.disc_pct_copy_2, &line.amount_11,
                         &line.amount_12};
    double v = 1.5;
    for (void *a : amounts) {
        // The step comes before the copy, so the fields receive 2.5, 3.5 and so on up to 26.5: all
        // different and none zero.
        v += 1.0;
        std::memcpy(a, &v, sizeof v);
    }
    return line;
}

class CancelLine : public engine::Company {
protected:
    void TearDown() override
    {
        // Price rows are written straight into the table by put_price_row, so they are cleared
        // here; otherwise one test's rows could be found by the next. This happens before the base
        // class takes its own part down.
        pofix::clear_table(pofix::table_path(TABLE_PODETC));
        engine::Company::TearDown();
    }
    // Stores a price row directly, without going through the engine, so a test decides exactly
    // which rows exist before the cancellation. The marker goes four bytes into filler_1; an empty
    // one leaves that area zeroed.
    void put_price_row(const std::string &key, const char *marker)
    {
        PodetcRec row;
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.line_key, sizeof row.line_key, "%s", key.c_str());
        std::snprintf(row.filler_1 + 4, sizeof row.filler_1 - 4, "%s", marker);
        row.unit_price = 3.0;
        pofix::put_row(pofix::table_path(TABLE_PODETC), &row, sizeof row, key.c_str());
    }
    bool price_row(const std::string &key)
    {
        return pofix::row_exists(pofix::table_path(TABLE_PODETC), key.c_str());
    }
};

TEST_F(CancelLine, LineLosesQuantitiesAndPricesButKeepsWhatItIs)
{
    PodetRec line = priced_line("000500", 1);
    // PoCancelLine changes the record in place, so a copy is needed to compare the key afterwards.
    const PodetRec before = line;
    ASSERT_EQ(PoCancelLine(0, &line), 0);

    EXPECT_STREQ(line.line_type, "D");
    const double cleared[] = {line.qty_outstanding, line.qty_received,   line.quantity,
                              line.base_price,      line.amount_1,       line.amount_2,
                              line.order_price,     line.amount_3,       line.amount_4,
                              line.amount_5,        line.amount_6,       line.qty_outstand_ou,
                              line.qty_ordered_ou,  line.qty_3,          line.qty_4,
                              line.base_price_ou,   line.order_price_ou, line.disc_pct_copy,
                              line.price_su_copy,   line.price_ou_copy_1, line.price_ou_copy_2,
                              line.price_ou_copy_3, line.disc_pct_copy_2, line.amount_11,
                              line.amount_12};
    // The list follows the order of the amounts in priced_line, so the index in a failure message
    // points at the field: 0 is qty_outstanding, 24 is amount_12.
    for (size_t i = 0; i < sizeof cleared / sizeof cleared[0]; ++i)
        EXPECT_EQ(cleared[i], 0.0) << "amount " << i;
    EXPECT_STREQ(line.flag_6, " ");
    EXPECT_STREQ(line.stock_code, "");
    EXPECT_STREQ(line.order_unit_2, "");
    // The second unit goes back to a neutral conversion, multiply by 1, instead of being blanked;
    // a factor of 0 would wipe out any quantity converted with it.
    EXPECT_STREQ(line.unit_operator_2, "*");
    EXPECT_EQ(static_cast<double>(line.unit_factor_3), 1.0);   // packed fields, copied out
    EXPECT_STREQ(line.due_date, "");
    EXPECT_STREQ(line.trans_code_1, "");
    EXPECT_STREQ(line.trans_code_2, "");
    EXPECT_STREQ(line.trans_code_3, "");

    // Fourteen bytes from order_no take in line_no as well, which relies on the two fields lying
    // next to each other in the record.
    EXPECT_EQ(0, std::memcmp(line.order_no, before.order_no, 14)) << "the key stays";
    EXPECT_STREQ(line.warehouse, "01");
    EXPECT_STREQ(line.product, "WIDGET");
    EXPECT_STREQ(line.desc_1, "Blue widget");
    EXPECT_STREQ(line.desc_2, "Boxed");
    EXPECT_EQ(static_cast<double>(line.weight), 2.5);
    EXPECT_EQ(static_cast<double>(line.qty_ordered), 24.0);
    EXPECT_STREQ(line.vat_code, "S");
}

// The default is stored padded to three characters, "S  ", and the comparison counts those spaces.
// A line that already has a code keeps it as it was, as the previous test shows with its unpadded
// "S".
TEST_F(CancelLine, BlankVatCodeTakesTheCompanyDefaultWithNonRecoverableVat)
{
    engine::use_projects("DA0361\nDA0370\n");
    PodetRec line = priced_line("000501", 1);
    line.vat_code[0] = '\0';
    ASSERT_EQ(PoCancelLine(0, &line), 0);
    EXPECT_STREQ(line.vat_code, "S  ");
}

TEST_F(CancelLine, BackToBackLinkOfTheLineGoesOthersStay)
{
    std::string mine = po_key("000502", 1), other = po_key("000502", 2);
    std::string so_1 = po_key("900001", 1), so_2 = po_key("900001", 2);
    B2bLinkWrite(so_1.c_str(), 1, so_1.c_str(), mine.c_str(), "05/03/26", nullptr, "N");
    B2bLinkWrite(so_2.c_str(), 1, so_2.c_str(), other.c_str(), "05/03/26", nullptr, "N");
    // B2bLinkExists answers -1 for a link that is there and 0 for none. Checking first proves that
    // the link was written, so the 0 after the cancellation means it was removed.
    ASSERT_EQ(B2bLinkExists(mine.c_str(), 2), -1);

    PodetRec line = priced_line("000502", 1);
    ASSERT_EQ(PoCancelLine(0, &line), 0);
    EXPECT_EQ(B2bLinkExists(mine.c_str(), 2), 0);
    EXPECT_EQ(B2bLinkExists(other.c_str(), 2), -1);
    // The surviving link is deleted by hand so that it does not stay behind for later tests.
    B2bLinkDelete(other.c_str(), 2);
}

TEST_F(CancelLine, CrossReferenceOfTheOrderGoes)
{
    // One purchase order per sales line: its only line is line 1.
    OpdetRec so{};
    std::memcpy(so.order_no, "900009    ", sizeof so.order_no);
    std::memcpy(so.line_no, "   3", 4);
    OpXrefWrite(OpFilesDir(), &so, "000503");
    // Unlike B2bLinkExists, this lookup answers 1 when it finds something. The purchase order
    // number is padded to ten characters for it.
    ASSERT_EQ(OpXrefExists(OpFilesDir(), 2, "000503    "), 1);

    PodetRec line = priced_line("000503", 1);
    ASSERT_EQ(PoCancelLine(0, &line), 0);
    EXPECT_EQ(OpXrefExists(OpFilesDir(), 2, "000503    "), 0);
}

TEST_F(CancelLine, PriceRowGoesOnlyWithItsSwitch)
{
    std::string mine = po_key("000503", 1), other = po_key("000503", 2);
    put_price_row(mine, "");
    put_price_row(other, "");

    PodetRec line = priced_line("000503", 1);
    ASSERT_EQ(PoCancelLine(0, &line), 0);
    EXPECT_TRUE(price_row(mine)) << "without DA0269 price rows are not kept apart";

    engine::use_projects("DA0269\n");
    // The first call has already turned the record into a cancelled line, so it is built afresh.
    line = priced_line("000503", 1);
    ASSERT_EQ(PoCancelLine(0, &line), 0) << ErrcodeName(*Geterrcode());
    EXPECT_FALSE(price_row(mine));
    EXPECT_TRUE(price_row(other));
}

TEST_F(CancelLine, UnderCommitmentAccountingTheLinesCommitmentsGoWithItsPriceRow)
{
    std::string mine = po_key("000504", 1), other = po_key("000504", 2);
    put_price_row(mine, "REQ");   // a priced row that came with a commitment
    // The line's raised commitment and one of the order's other line.
    for (const std::string &line : {mine, other}) {
        NlcohisRec e;
        std::memset(&e, 0, sizeof e);
        // The record's leading key is printed across its first fields in one go: 16 + 1 + 14 + 6 +
        // 6 makes 43 characters, and the null takes the 44th byte. order_key holds the same parts
        // with the line first, so a commitment can be found from its order line.
        std::snprintf(reinterpret_cast<char *>(&e), 44, "%-16.16s2%-14.14s%6d%6d", "4000-0100", line.c_str(), 1, 1);
        std::snprintf(e.order_key, sizeof e.order_key, "%-14.14s%-16.16s%6d%6d", line.c_str(), "4000-0100", 1, 1);
        e.commit_type[0] = 'C';
        e.amount = 36;
        ASSERT_TRUE(FileWrite(TABLE_NLCOHIS, 2, &e, 0)) << ErrcodeName(*Geterrcode());
    }
    pofix::set_key("POCOMMST", "NLCODE");
    pofix::set_key("NL_INSTAL", "YES");
    engine::use_projects("DA0269\n");
    PodetRec line = priced_line("000504", 1);
    ASSERT_EQ(PoCancelLine(0, &line), 0) << ErrcodeName(*Geterrcode());
    pofix::drop_key("POCOMMST");
    pofix::drop_key("NL_INSTAL");
    EXPECT_FALSE(price_row(mine));
    // Rebuilds the leading key in the same format as the rows written above; the two formats must
    // change together, or the check for a removed row would pass for the wrong reason.
    auto committed = [](const std::string &line) {
        char key[64];
        std::snprintf(key, sizeof key, "%-16.16s2%-14.14s%6d%6d", "4000-0100", line.c_str(), 1, 1);
        return pofix::row_exists(pofix::table_path(TABLE_NLCOHIS), key);
    };
    EXPECT_FALSE(committed(mine));
    EXPECT_TRUE(committed(other));
    pofix::clear_table(pofix::table_path(TABLE_NLCOHIS));
}

TEST_F(CancelLine, WithBudgetLinksTheLinesLinkGoesAndItsQuantityLeavesTheBudgetLine)
{
    testco::seed_rows("[pbldet.m]\nbudget_line_key,budget_qty,committed_qty\n000000001001,100,30\n"
                      "[pborder.m]\nbudget_line_key,document_no,link_type,line_no\n"
                      "000000001001,000505,P,\"   1\"\n000000001001,000505,P,\"   2\"\n");
    engine::use_projects("DA0552\n");
    PodetRec line = priced_line("000505", 1);
    line.qty_ordered = 24;
    ASSERT_EQ(PoCancelLine(0, &line), 0) << ErrcodeName(*Geterrcode());
    PbldetRec budget;
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(TABLE_PBLDET), "000000001001", &budget, sizeof budget));
    EXPECT_DOUBLE_EQ(budget.committed_qty, 6);
    EXPECT_STREQ(budget.release_mark, "n");
    // The link's key is the budget line key, the order number padded to ten characters, the link
    // type P, and the line number in four. Only the last part differs between the two rows, so
    // this shows that the line number is respected.
    EXPECT_FALSE(pofix::row_exists(pofix::table_path(TABLE_PBORDER), "000000001001000505    P   1"));
    EXPECT_TRUE(pofix::row_exists(pofix::table_path(TABLE_PBORDER), "000000001001000505    P   2"));
    pofix::clear_table(pofix::table_path(TABLE_PBORDER));
    pofix::clear_table(pofix::table_path(TABLE_PBLDET));
}

}  // namespace

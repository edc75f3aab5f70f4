// Taxes of fiscal documents: tax situations from their three sources, the
// change test of a line's tax keys, charge codes, an order's fiscal totals
// and its second document moved in front and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "legalpap.h"
#include "lptaxes.h"
#include "oprecs.h"
#include "tables.h"
#include "../core/backend_company.h"
#include "vat_fixture.h"

namespace {

// Checks the tax rules of fiscal documents from small decisions up to whole orders. Tax flags from
// the state, the operation and the item are resolved into one situation each for ICMS and IPI,
// first from blocks made here and later from rows on file. FiscalTotals writes order lines with
// their fiscal companion records and lets the totals calls walk them through an open handle. It
// also swaps an order's second document to the front and back, where the caller holds the saved
// record between the two calls.
LpTaxBlock block_of(const char *flags)   // six flags: IPI state, op, item, ICMS state, op, item
{
    LpTaxBlock b;
    std::memset(&b, 0, sizeof b);
    const char *names[] = {"IPI-S", "IPI-O", "IPI-I", "ICM-S", "ICM-O", "ICM-I"};
    for (int i = 0; i < 6; ++i) {
        b.slot[i].flag[0] = flags[i];
        std::snprintf(b.slot[i].exemption, sizeof b.slot[i].exemption, "%s", names[i]);
    }
    return b;
}

TEST(TaxSituation, LowestPriorityAmongTheSourcesWins)
{
    // The object is the winner's place (1 state, 2 operation, 3 item) and the type its flag. A
    // flag of 1 yields to any other, and the lowest of the others wins: ICMS flags 1, 3, 2 give
    // object 3, type 2 and the item's exemption. If all three are 1, the result is object 1, type
    // 1 and no exemption.
    const struct {
        const char *flags;
        int result;
        const char *icms_object, *icms_type, *icms_exemption, *ipi_object, *ipi_type, *ipi_exemption;
    } cases[] = {
        {"111132", -1, "3", "2", "ICM-I", "1", "1", ""},
        {"111111", -1, "1", "1", "", "1", "1", ""},
        {"321411", -1, "1", "4", "ICM-S", "2", "2", "IPI-O"},
        {"113323", -1, "2", "2", "ICM-O", "3", "3", "IPI-I"},
        {"211311", -1, "1", "3", "ICM-S", "1", "2", "IPI-S"},
    };
    for (auto &c : cases) {
        const LpTaxBlock b = block_of(c.flags);
        LpTaxSituation r;
        std::memset(&r, 0, sizeof r);
        ASSERT_EQ(LpResolveTaxSituation(&b, &r), c.result) << c.flags;
        EXPECT_STREQ(r.icms_object, c.icms_object) << c.flags;
        EXPECT_STREQ(r.icms_type, c.icms_type) << c.flags;
        EXPECT_STREQ(r.icms_exemption, c.icms_exemption) << c.flags;
        EXPECT_STREQ(r.ipi_object, c.ipi_object) << c.flags;
        EXPECT_STREQ(r.ipi_type, c.ipi_type) << c.flags;
        EXPECT_STREQ(r.ipi_exemption, c.ipi_exemption) << c.flags;
    }
}

TEST(TaxSituation, FlagsOutsideTheirRangeFail)
{
    // Only the ICMS flag of the state may be 4: it passes in "321411" above, while a 4 from the
    // operation or the item, or anywhere for IPI, fails. So do 5 and a blank.
    for (const char *flags : {"111511", "111141", "111114", "111 11", "411111", "141111"}) {
        const LpTaxBlock b = block_of(flags);
        LpTaxSituation r;
        std::memset(&r, 'x', sizeof r);
        EXPECT_EQ(LpResolveTaxSituation(&b, &r), 0) << flags;
    }
    // ICMS resolves and is written even though IPI then fails.
    const LpTaxBlock b = block_of("411112");
    // Zeroed, so that the empty IPI object below shows that half was not reached. After a result
    // of 0 the record may thus be half filled.
    LpTaxSituation r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(LpResolveTaxSituation(&b, &r), 0);
    EXPECT_STREQ(r.icms_object, "3");
    EXPECT_STREQ(r.ipi_object, "");
}

TEST(TaxKeys, ChangeOfAnyKeyOrAmount)
{
    LpTaxKeys last;
    // An empty record differs from any real keys, so the first call reports a change. Each
    // reported change is also stored, which is why the same call repeated gives 0.
    std::memset(&last, 0, sizeof last);
    EXPECT_EQ(LpTaxKeyChanged("1", "2", "3", "4", "5", 10, 20, &last), -1);
    EXPECT_EQ(LpTaxKeyChanged("1", "2", "3", "4", "5", 10, 20, &last), 0);
    EXPECT_EQ(LpTaxKeyChanged("1", "2", "3", "4", "5", 10.0000001, 20, &last), 0) << "alike to 6 decimals";
    // Differs from the stored 10 in the fifth decimal, so it counts as a change, where the seventh
    // above did not.
    EXPECT_EQ(LpTaxKeyChanged("1", "2", "3", "4", "5", 10.00001, 20, &last), -1);
    // From here one argument changes at a time: the third key, the fifth key, then the second
    // amount.
    EXPECT_EQ(LpTaxKeyChanged("1", "2", "9", "4", "5", 10.00001, 20, &last), -1);
    EXPECT_EQ(LpTaxKeyChanged("1", "2", "9", "4", "6", 10.00001, 20, &last), -1);
    EXPECT_EQ(LpTaxKeyChanged("1", "2", "9", "4", "6", 10.00001, 21, &last), -1);
    EXPECT_EQ(LpTaxKeyChanged("1", "2", "9", "4", "6", 10.00001, 21, &last), 0);
    EXPECT_STREQ(last.key[2], "9");
    EXPECT_DOUBLE_EQ(last.amount_2, 21);
}

TEST(GrossFlags, ChoiceKeepsTheOtherBits)
{
    EXPECT_EQ(LpGrossFlagsChoose1(0), 1);
    // 1, 2 and 4 exclude each other: 13 loses its 4 and 1, takes 2 and keeps 8, giving 10.
    EXPECT_EQ(LpGrossFlagsChoose2(8 | 4 | 1), 8 | 2);
    // 16 and 32 stay and 2 gives way to 4, but 64 is dropped as well: 114 becomes 52.
    EXPECT_EQ(LpGrossFlagsChoose4(16 | 32 | 2 | 64), 16 | 32 | 4);
}

TEST(ChargeLines, ByProductAndOnlyWithoutWarehouse)
{
    double freight = 0, insurance = 0, other = 0;
    // Value and tax are rounded to two decimals before they are added: 10.00 + 1.00 = 11.00.
    // Rounding the sum, 11.008, would give 11.01.
    LpAddChargeLine("", "FRT", 10.004, 1.004, &freight, &insurance, &other, "FRT", "INS", 2);
    LpAddChargeLine("", "INS", 5, 0.5, &freight, &insurance, &other, "FRT", "INS", 2);
    LpAddChargeLine("", "PACK", 2, 0, &freight, &insurance, &other, "FRT", "INS", 2);
    // A line with a warehouse is goods and not a charge, so its 99 goes nowhere, although the
    // product is the freight code.
    LpAddChargeLine("01", "FRT", 99, 0, &freight, &insurance, &other, "FRT", "INS", 2);
    EXPECT_DOUBLE_EQ(freight, 11.00);
    EXPECT_DOUBLE_EQ(insurance, 5.50);
    EXPECT_DOUBLE_EQ(other, 2);
}

class FiscalTotals : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // Without a company from the base class there is nothing to set keys for.
        if (IsSkipped() || HasFatalFailure()) return;
        vatfix::fresh_caches();
        vatfix::put_key("LEGALPAPER", "INVOICE");
        // The products that stand for freight and insurance. The totals calls copy them into the
        // caller's code fields when those are empty.
        vatfix::put_key("LPFREIGHT", "FRT");
        vatfix::put_key("LPINSURE", "INS");
        ResetPredicateCells();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        FileCloseAllSlots();
        for (const char *k : {"LEGALPAPER", "LPFREIGHT", "LPINSURE"}) vatfix::drop_key(k);
        ResetPredicateCells();
        BackendCompany::TearDown();
    }
    // Writes an order line and, unless with_fiscal is false, its companion record under the same
    // key. Leaving the companion out is how the tests make a totals run end early.
    static void put_line(const char *order, const char *number, const char *kind, const char *warehouse,
                         const char *product, double net, double tax, const char *situation, double state_tax,
                         double second, bool with_fiscal = true)
    {
        OpdetRec l;
        std::memset(&l, 0, sizeof l);
        char padded[11];
        std::snprintf(padded, sizeof padded, "%-10.10s", order);
        std::memcpy(l.order_no, padded, 10);   // ten characters, no terminator
        std::memcpy(l.line_no, number, 4);
        std::snprintf(l.line_kind, sizeof l.line_kind, "%s", kind);
        // An empty warehouse leaves both bytes zero, which marks a charge line; "01" fills both.
        std::memset(l.warehouse, 0, 2);   // two characters, no terminator
        std::memcpy(l.warehouse, warehouse, strnlen(warehouse, 2));
        std::snprintf(l.product, sizeof l.product, "%s", product);
        l.net_value = net;
        l.vat_amount = tax;
        // The length is given because order_no has no terminator to stop at.
        const std::string key = std::string(l.order_no, 10) + number;
        vatfix::put_row(TABLE_OPDET, &l, sizeof l, key.c_str());
        if (!with_fiscal) return;
        OpdetlRec f;
        std::memset(&f, 0, sizeof f);
        std::snprintf(f.line_key, sizeof f.line_key, "%s", key.c_str());
        std::snprintf(f.tax_situation, sizeof f.tax_situation, "%s", situation);
        f.state_tax_amount = state_tax;
        f.second_tax_amount = second;
        vatfix::put_row(TABLE_OPDETL, &f, sizeof f, key.c_str());
    }
    // Writes the header, its companion and the state it delivers to. The state's rate of 50 counts
    // only when state_rate_flag asks for it.
    static void put_header(const char *order, const char *state_rate_flag)
    {
        OpheadRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.order_no, sizeof h.order_no, "%s", order);
        vatfix::put_row(TABLE_OPHEAD, &h, sizeof h, order);
        OpheadlRec f;
        std::memset(&f, 0, sizeof f);
        std::snprintf(f.order_no, sizeof f.order_no, "%-10.10s", order);
        std::snprintf(f.del_state, sizeof f.del_state, "MG");
        std::snprintf(f.state_rate_flag, sizeof f.state_rate_flag, "%s", state_rate_flag);
        vatfix::put_row(TABLE_OPHEADL, &f, sizeof f, f.order_no);
        CestateRec s;
        std::memset(&s, 0, sizeof s);
        std::snprintf(s.state_code, sizeof s.state_code, "MG");
        s.state_rate = 50;
        vatfix::put_row(TABLE_CESTATE, &s, sizeof s, "MG");
    }
    static void totals_of(const char *order, double t[LP_TOT_COUNT], char *freight, char *insurance)
    {
        // Every total is asked for; the selector array has one switch for each group of totals.
        const int all[LP_SEL_COUNT] = {1, 1, 1, 1, 1};
        for (int i = 0; i < LP_TOT_COUNT; ++i) t[i] = 0;
        const int h = dbi_open(vatfix::path(TABLE_OPDET).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        // On failure this leaves only the helper: the test goes on with totals of zero, and its
        // own checks then fail.
        ASSERT_GE(h, 0);
        LpOrderTaxTotals(t, all, order, h, freight, insurance, 2);
        dbi_close(h, 0);
    }
};

TEST_P(FiscalTotals, LinesAddUpByWhatTheSelectorAsks)
{
    put_header("FT1", "N");
    put_line("FT1", "0001", "P", "01", "WIDGET", 100, 18, "1", 18, 0);
    // Situation 4 stays in the base, and the second amount is added to the value: 200 + 10 = 210.
    put_line("FT1", "0002", "P", "01", "GADGET", 200, 36, "4", 36, 10);
    put_line("FT1", "0003", "P", "01", "FREE", 50, 0, "2", 0, 0);        // out of the base
    // The 999s would show in any total that took in a comment line.
    put_line("FT1", "0004", "C", "", "", 999, 999, "1", 999, 999);        // a comment line
    put_line("FT1", "0005", "P", "", "FRT", 20, 2, "1", 0, 0);
    put_line("FT1", "0006", "P", "", "INS", 5, 0, "1", 0, 0);
    put_line("FT1", "0007", "P", "", "PACK", 3, 0, "1", 0, 0);
    put_line("FT2", "0001", "P", "01", "OTHER", 7777, 7, "1", 7, 7);     // another order
    char freight[9] = "", insurance[9] = "";
    double t[LP_TOT_COUNT];
    totals_of("FT1", t, freight, insurance);
    EXPECT_STREQ(freight, "FRT");
    EXPECT_STREQ(insurance, "INS");
    EXPECT_DOUBLE_EQ(t[LP_TOT_FREIGHT], 22);
    EXPECT_DOUBLE_EQ(t[LP_TOT_INSURANCE], 5);
    EXPECT_DOUBLE_EQ(t[LP_TOT_OTHER], 3);
    EXPECT_DOUBLE_EQ(t[LP_TOT_STATE_TAX], 54);
    EXPECT_DOUBLE_EQ(t[LP_TOT_SECOND], 10);
    // 338 in all. Charge lines enter the base at their net value, so freight adds 20 here,
    // although its own total is 22 with the tax.
    EXPECT_DOUBLE_EQ(t[LP_TOT_BASE], 100 + 210 + 20 + 5 + 3);
    EXPECT_DOUBLE_EQ(t[LP_TOT_LINE_TAX], 18 + 36 + 2);

    // Only the state tax is switched on. The other totals must stay 0 and the code field empty.
    const int only_state[LP_SEL_COUNT] = {0, 1, 0, 0, 0};
    double s[LP_TOT_COUNT] = {};
    char none[9] = "";
    const int h = dbi_open(vatfix::path(TABLE_OPDET).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    LpOrderTaxTotals(s, only_state, "FT1", h, none, none, 2);
    dbi_close(h, 0);
    EXPECT_DOUBLE_EQ(s[LP_TOT_STATE_TAX], 54);
    EXPECT_DOUBLE_EQ(s[LP_TOT_FREIGHT] + s[LP_TOT_BASE] + s[LP_TOT_LINE_TAX], 0);
    EXPECT_STREQ(none, "") << "codes are filled only when charges are asked for";
}

TEST_P(FiscalTotals, StateRateReducesTheBaseAndAMissingLineRecordEnds)
{
    // A lower-case flag turns the state's rate on too.
    put_header("FT3", "y");
    put_line("FT3", "0001", "P", "01", "WIDGET", 100, 18, "1", 18, 10);
    // Has no companion record, so the walk stops here and the 400 of the third line is never
    // reached.
    put_line("FT3", "0002", "P", "01", "GADGET", 200, 36, "1", 36, 0, false);
    put_line("FT3", "0003", "P", "01", "LATER", 400, 72, "1", 72, 0);
    char freight[9] = "OWN", insurance[9] = "";
    double t[LP_TOT_COUNT];
    totals_of("FT3", t, freight, insurance);
    // (100 + 10) at 50 percent is 55. The state tax of 18 is not reduced.
    EXPECT_DOUBLE_EQ(t[LP_TOT_BASE], 55) << "half of 110 at the state's rate; the second line ends it";
    EXPECT_DOUBLE_EQ(t[LP_TOT_STATE_TAX], 18);
    EXPECT_STREQ(freight, "OWN") << "a given freight code stays";
    EXPECT_STREQ(insurance, "INS");
}

TEST_P(FiscalTotals, SecondDocumentInFrontAndBack)
{
    OpheadlRec f;
    std::memset(&f, 0, sizeof f);
    std::snprintf(f.order_no, sizeof f.order_no, "%-10.10s", "FT4");
    // First and second document differ in each field checked, so a field left behind by the swap
    // shows up.
    std::snprintf(f.transit_code, sizeof f.transit_code, "5");
    std::snprintf(f.doc_type, sizeof f.doc_type, "NF");
    std::snprintf(f.ship_hour, sizeof f.ship_hour, "08");
    std::snprintf(f.doc2_transit_code, sizeof f.doc2_transit_code, "6");
    std::snprintf(f.doc2_type, sizeof f.doc2_type, "NF2");
    std::snprintf(f.doc2_ship_hour, sizeof f.doc2_ship_hour, "17");
    std::snprintf(f.doc2_label_name, sizeof f.doc2_label_name, "SECOND");
    // The second document has no such amounts of its own: they must read 0 while it is in front
    // and come back with the first.
    f.state_tax_rate = 18;
    f.icms_total = 54;
    f.ipi_total = 9;
    vatfix::put_row(TABLE_OPHEADL, &f, sizeof f, f.order_no);

    // Filled by the first call with the record as it was and needed unchanged by the second, so
    // the caller must keep it for as long as the second document is in front.
    OpheadlRec saved;
    ASSERT_EQ(LpSecondDocumentToFront("FT4", &saved), -1);
    OpheadlRec now;
    ASSERT_TRUE(vatfix::read_row(TABLE_OPHEADL, f.order_no, &now, sizeof now));
    EXPECT_STREQ(now.transit_code, "6");
    EXPECT_STREQ(now.doc_type, "NF2");
    EXPECT_STREQ(now.ship_hour, "17");
    EXPECT_STREQ(now.label_name, "SECOND");
    EXPECT_DOUBLE_EQ(now.state_tax_rate + now.icms_total + now.ipi_total, 0);
    EXPECT_EQ(+now.doc2_in_front, 1);
    EXPECT_STREQ(saved.doc_type, "NF");

    // Takes the first document's fields and amounts back from saved and clears the mark
    // doc2_in_front.
    LpRestoreFirstDocument("FT4", &saved);
    ASSERT_TRUE(vatfix::read_row(TABLE_OPHEADL, f.order_no, &now, sizeof now));
    EXPECT_STREQ(now.transit_code, "5");
    EXPECT_STREQ(now.doc_type, "NF");
    EXPECT_STREQ(now.ship_hour, "08");
    EXPECT_DOUBLE_EQ(now.state_tax_rate, 18);
    EXPECT_DOUBLE_EQ(now.icms_total, 54);
    EXPECT_DOUBLE_EQ(now.ipi_total, 9);
    EXPECT_EQ(+now.doc2_in_front, 0);
    EXPECT_STREQ(now.doc2_type, "NF2") << "the second document keeps its own data";

    // An order without a companion record gives 0.
    EXPECT_EQ(LpSecondDocumentToFront("NOSUCH", &saved), 0);
}

TEST_P(FiscalTotals, TaxDetailsFromTheStateTheOperationAndTheItem)
{
    const struct {
        const char *code, *ipi, *icms, *exemption;
    } ops[] = {{"S01", "1", "1", "ST-EX"}, {"O01", "1", "3", "OP-EX"}, {"I01", "2", "2", "IT-EX"}};
    // One tax operation for each source, with flags and exemptions that differ, so the result
    // tells which source won.
    for (auto &o : ops) {
        CetaxopRec t;
        std::memset(&t, 0, sizeof t);
        std::snprintf(t.taxop_code, sizeof t.taxop_code, "%s", o.code);
        std::snprintf(t.ipi_situation, sizeof t.ipi_situation, "%s", o.ipi);
        std::snprintf(t.icms_situation, sizeof t.icms_situation, "%s", o.icms);
        std::snprintf(t.exemption, sizeof t.exemption, "%s", o.exemption);
        vatfix::put_row(TABLE_CETAXOP, &t, sizeof t, o.code);
    }
    CestateRec s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.state_code, sizeof s.state_code, "RJ");
    std::snprintf(s.ipi_taxop, sizeof s.ipi_taxop, "S01");
    std::snprintf(s.icms_taxop, sizeof s.icms_taxop, "S01");
    vatfix::put_row(TABLE_CESTATE, &s, sizeof s, "RJ");
    StocklRec st;
    std::memset(&st, 0, sizeof st);
    // Warehouse and product make one 22-character key, the product padded to 20.
    std::snprintf(st.rec_key, sizeof st.rec_key, "%-2.2s%-20.20s", "01", "WIDGET");
    std::snprintf(st.ipi_taxop, sizeof st.ipi_taxop, "I01");
    std::snprintf(st.icms_taxop, sizeof st.icms_taxop, "I01");
    vatfix::put_row(TABLE_STOCKL, &st, sizeof st, st.rec_key);

    LpTaxBlock b;
    LpTaxSituation r;
    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(LpDetermineTaxDetails("O01", "O01", &b, &r, "RJ", 'P', "01", "WIDGET"), -1);
    EXPECT_STREQ(r.icms_object, "3");   // ICMS: state 1, operation 3, item 2
    EXPECT_STREQ(r.icms_type, "2");
    EXPECT_STREQ(r.icms_exemption, "IT-EX");
    // The IPI flags are 1, 1 and 2, so the item wins here as well.
    EXPECT_STREQ(r.ipi_object, "3");
    // The block keeps the flags as read, before the choice: the operation's 3 is there although it
    // lost.
    EXPECT_STREQ(b.slot[LP_ICMS_OPERATION].flag, "3");

    // Three failures, one source at a time: an unknown state, an item without a companion stock
    // record and an unknown operation. Each has its own message.
    EXPECT_EQ(LpDetermineTaxDetails("O01", "O01", &b, &r, "ZZ", 'P', "01", "WIDGET"), 0);
    EXPECT_TRUE(fakekeys::popped("missing_state"));
    EXPECT_EQ(LpDetermineTaxDetails("O01", "O01", &b, &r, "RJ", 'P', "01", "NOLP"), 0);
    EXPECT_TRUE(fakekeys::popped("no_stock_lp"));
    EXPECT_EQ(LpDetermineTaxDetails("X99", "O01", &b, &r, "RJ", 'P', "01", "WIDGET"), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_tax_op"));
    char flag[2] = "x";
    EXPECT_EQ(LpTaxOpFlag("X99", flag, LP_TAX_IPI), 0);
    // An unknown code overwrites the flag with a blank, which LpResolveTaxSituation refuses,
    // rather than leaving an old value to be used.
    EXPECT_STREQ(flag, " ");
    EXPECT_EQ(LpTaxOpFlag("O01", flag, LP_TAX_ICMS), -1);
    EXPECT_STREQ(flag, "3");
}

TEST_P(FiscalTotals, SalesOrderModuleLinesAddUpWithoutAHeader)
{
    const struct {
        const char *order, *line, *type, *warehouse, *product, *situation;
        double net, tax, state_tax, second;
        bool fiscal;
    } lines[] = {
        {"SO-000000000001", "00001", "P", "01", "WIDGET", "1", 100, 18, 18, 10, true},
        {"SO-000000000001", "00002", "P", "01", "FREE", "3", 50, 0, 0, 0, true},     // out of the base
        {"SO-000000000001", "00003", "c", "", "", "1", 999, 999, 999, 999, true},    // a comment line
        {"SO-000000000001", "00004", "P", "", "FRT", "1", 20, 2, 0, 0, true},
        {"SO-000000000001", "00005", "P", "01", "LATER", "1", 400, 72, 72, 0, false},
        {"SO-000000000001", "00006", "P", "01", "AFTER", "1", 800, 1, 1, 1, true},  // after the missing record
        {"SO-000000000002", "00001", "P", "01", "OTHER", "1", 7777, 7, 7, 7, true},
    };
    for (auto &l : lines) {
        SodetRec d;
        std::memset(&d, 0, sizeof d);
        // Fifteen characters of order and five of line number, both without terminator, form the
        // 20-character key.
        std::memcpy(d.order_key, l.order, 15);
        std::memcpy(d.line_no, l.line, 5);
        std::snprintf(d.line_type, sizeof d.line_type, "%s", l.type);
        std::memset(d.warehouse, 0, 2);
        std::memcpy(d.warehouse, l.warehouse, strnlen(l.warehouse, 2));
        std::snprintf(d.product, sizeof d.product, "%s", l.product);
        d.net_value = l.net;
        d.vat_amount = l.tax;
        const std::string key = std::string(l.order) + l.line;
        vatfix::put_row(TABLE_SODET, &d, sizeof d, key.c_str());
        // Leaves the order line on file without its companion record.
        if (!l.fiscal) continue;
        SodetlRec f;
        std::memset(&f, 0, sizeof f);
        std::snprintf(f.rec_key, sizeof f.rec_key, "%s", key.c_str());
        std::snprintf(f.tax_situation, sizeof f.tax_situation, "%s", l.situation);
        f.state_tax_amount = l.state_tax;
        f.second_tax_amount = l.second;
        vatfix::put_row(TABLE_SODETL, &f, sizeof f, key.c_str());
    }
    // A header that asks for the state rate does not count here.
    put_header("SO-00000000", "Y");
    const int all[LP_SEL_COUNT] = {1, 1, 1, 1, 1};
    double t[LP_TOT_COUNT] = {};
    char freight[9] = "", insurance[9] = "";
    // This handle belongs to a file slot, so it is not closed here; TearDown closes the slots.
    const int h = FileHandle(TABLE_SODET, 1);
    ASSERT_GE(h, 0);
    LpSoOrderTaxTotals(t, all, "SO-000000000001", h, freight, insurance, 2);
    EXPECT_STREQ(freight, "FRT");
    EXPECT_DOUBLE_EQ(t[LP_TOT_FREIGHT], 22);
    EXPECT_DOUBLE_EQ(t[LP_TOT_STATE_TAX], 18);
    EXPECT_DOUBLE_EQ(t[LP_TOT_SECOND], 10);
    // 100 + 10 from the first line and 20 from the freight line. At the state's rate of 50 the 130
    // would have been halved.
    EXPECT_DOUBLE_EQ(t[LP_TOT_BASE], 110 + 20) << "value plus second amount, the untaxed line left out";
    EXPECT_DOUBLE_EQ(t[LP_TOT_LINE_TAX], 18 + 2);
}

// Runs each TEST_P of FiscalTotals on both backends; the plain TESTs above need no company and run
// once.
ORDFEED_ON_BOTH_BACKENDS(FiscalTotals);

} // namespace

// VAT rounding rules over a company on both backends: each method and
// direction, the unit from the transaction decimals, the plain path, and the
// rule a VAT code names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cwin.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

constexpr double kUnset = 99.0;

class Rounding : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_rule("UP", '0', 0.25);
        put_rule("DN", '1', 0.25);
        put_rule("HU", '2', 0.25);
        put_rule("HD", '3', 0.25);
        put_rule("N05", '2', 0.05);
        put_rule("T05", '2', 0.05, 'T');
        put_rule("Z", '2', 0.0);
        put_rule("BAD", '7', 0.05);
    }
};

TEST_P(Rounding, RulesByMethodAndDirection)
{
    const struct {
        const char *rule, *method, *currency;
        double rate, tran;
        int base_decimals, tran_decimals;
        double want_tran, want_base;
    } table[] = {
        {"N05", "TRANSACTION", "EUR", 2, 1.23, 2, 2, 1.25, 0.63},     // b = 0.625 to two decimals
        {"N05", "TRANSACTION", "EUR", 2, -1.23, 2, 2, -1.25, -0.63},  // the magnitude is rounded
        {"N05", "TRANSACTION", "", 2, 1.23, 2, 2, 1.25, 1.25},        // no currency: rate 1
        {"UP", "TRANSACTION", "", 1, 0.1, 2, 2, 0.25, 0.25},
        {"DN", "TRANSACTION", "", 1, 0.1, 2, 2, 0.0, 0.0},
        {"HU", "TRANSACTION", "", 1, 0.125, 2, 3, 0.25, 0.25},
        {"HD", "TRANSACTION", "", 1, 0.125, 2, 3, 0.0, 0.0},
        {"UP", "TRANSACTION", "", 1, -0.1, 2, 2, -0.25, -0.25},       // "up" is away from zero
        {"DN", "TRANSACTION", "", 1, 0.5, 2, 2, 0.5, 0.5},            // a whole number of units stays
        {"T05", "TRANSACTION", "", 1, 1.2345, 4, 3, 1.235, 1.235},    // unit 0.001 from the decimals
        {"HU", "BASE", "EUR", 2, 3.20, 2, 2, 3.00, 1.50},             // x = 1.60 rounds to 1.50
        {"UP", "BASE", "EUR", 2, 3.20, 2, 2, 3.50, 1.75},
        {"N05", "NONE", "EUR", 2, 1.234, 2, 2, 1.23, 0.62},           // only rounded to the decimals
        {"", "TRANSACTION", "EUR", 2, 1.234, 2, 2, 1.23, 0.62},       // no rule: the plain path
        {"NOT", "BASE", "EUR", 2, 1.234, 2, 2, 1.23, 0.62},           // a rule not on file: plain too
    };
    for (const auto &c : table) {
        double t = c.tran, b = kUnset;
        VatApplyRoundRule(&t, &b, c.rule, c.rate, c.base_decimals, c.tran_decimals, c.method, c.currency);
        EXPECT_NEAR(t, c.want_tran, 1e-9) << c.rule << " " << c.method << " " << c.tran;
        EXPECT_NEAR(b, c.want_base, 1e-9) << c.rule << " " << c.method << " " << c.tran;
    }
}

TEST_P(Rounding, RulesThatCannotApplyLeaveBothAmounts)
{
    const struct {
        const char *rule, *method;
    } table[] = {
        {"Z", "BASE"},           // a zero unit
        {"BAD", "TRANSACTION"},  // a method character outside 0-3
        {"N05", "ROUND"},        // a method text outside the three
    };
    for (const auto &c : table) {
        double t = 1.234, b = kUnset;
        VatApplyRoundRule(&t, &b, c.rule, 2, 2, 2, c.method, "EUR");
        EXPECT_DOUBLE_EQ(t, 1.234) << c.rule;
        EXPECT_DOUBLE_EQ(b, kUnset) << c.rule;
    }
}

TEST_P(Rounding, VatInclusiveAmountsAreOnlyRounded)
{
    install({"DA0370", "DA0940"});
    double t = 1.23, b = kUnset;
    VatApplyRoundRule(&t, &b, "N05", 2, 2, 2, "TRANSACTION", "EUR");
    EXPECT_DOUBLE_EQ(t, 1.23);
    EXPECT_NEAR(b, 0.62, 1e-9);
}

TEST_P(Rounding, RuleLookups)
{
    CerruleRec r;
    EXPECT_EQ(CeRoundRuleRead("N05", &r, 0, 0), 1);
    EXPECT_DOUBLE_EQ(r.smallest_unit, 0.05);
    EXPECT_EQ(CeRoundRuleRead("N05", nullptr, 0, 0), 1);
    EXPECT_EQ(CeRoundRuleRead("", nullptr, 0, 1), 1);
    scr_log_clear();
    EXPECT_EQ(CeRoundRuleRead("", nullptr, -1, 0), 0);
    EXPECT_TRUE(fakekeys::popped("blank_round_rule"));
    EXPECT_EQ(CeRoundRuleRead("NOT", nullptr, -1, 0), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_round_rule"));
    scr_log_clear();
    EXPECT_EQ(CeRoundRuleRead("NOT", nullptr, 0, 0), 0);
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
    disconnect();
    EXPECT_EXIT(CeRoundRuleRead("NOT", nullptr, 1, 0), ::testing::ExitedWithCode(3), "");
}

TEST_P(Rounding, TheRuleOfAVatCode)
{
    put_rule("7", '0', 0.5);
    put_vat_code("R", 20);
    put_vat_ledger("R", 7, "", "");
    put_vat_code("S", 20);
    put_vat_ledger("S", 0, "", "");
    put_vat_code("M", 20);
    put_vat_ledger("M", 8, "", "");   // names a rule that is not on file
    CerruleRec r;
    ASSERT_EQ(VatCodeRoundRule("R", &r, 0), 1);
    EXPECT_DOUBLE_EQ(r.smallest_unit, 0.5);
    EXPECT_EQ(VatCodeRoundRule("S", &r, 0), 0);
    EXPECT_EQ(VatCodeRoundRule("S", &r, 1), 1);
    EXPECT_EQ(VatCodeRoundRule("M", &r, 1), 0);
    EXPECT_EQ(VatCodeRoundRule("Q", &r, 1), 0);   // no such VAT code
}

ORDFEED_ON_BOTH_BACKENDS(Rounding);

} // namespace

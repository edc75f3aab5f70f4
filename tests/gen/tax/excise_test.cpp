// Excise codes and the excise of a value; the state-tax amounts of a
// fiscal-document line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "excise.h"
#include "tables.h"
#include "vat_fixture.h"

namespace {

// Checks the excise code reader, the excise worked out of a value, and the state tax of a line,
// mostly against small tables of expected amounts. The fixture starts a fresh run for each test
// and stores one code, X10 at 10 percent, so that NOP is missing from the table. The state-tax
// tests use no fixture: StateTaxLine owns the amounts and the remembered last line that
// LpCalcTaxAmount works on, so a second run on the same object sees what the first one left.
class Excise : public ::testing::Test {
protected:
    void SetUp() override
    {
        vatfix::fresh_run();
        put_code("X10", 10);
    }
    void TearDown() override { fakekeys::restore_all(); }
    static void put_code(const char *code, double rate)
    {
        CeexcodRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.excise_code, sizeof r.excise_code, "%s", code);
        std::snprintf(r.description, sizeof r.description, "Excise %s", code);
        r.rate = rate;
        vatfix::put_row(TABLE_CEEXCOD, &r, sizeof r, code);
    }
    static LineExcise excise(const char *code, const char *included, const char *exempt)
    {
        LineExcise e{};
        std::snprintf(e.code, sizeof e.code, "%s", code);
        std::snprintf(e.included, sizeof e.included, "%s", included);
        std::snprintf(e.exempt, sizeof e.exempt, "%s", exempt);
        return e;
    }
};

TEST_F(Excise, CodesAndTheirRates)
{
    CeexcodRec row{};
    EXPECT_EQ(CeReadExciseCode("X10", &row, 1), 1);
    EXPECT_STREQ(row.description, "Excise X10");
    EXPECT_DOUBLE_EQ(CeExciseCodeRate("X10"), 10);
    EXPECT_DOUBLE_EQ(CeExciseCodeRate("NOP"), 0);
    EXPECT_DOUBLE_EQ(CeExciseCodeRate("   "), 0);
    // A found code, and a rate asked for a missing or blank code, must both stay silent.
    EXPECT_FALSE(fakekeys::popped("exc_code_missing"));
    // The last argument decides whether a miss is shown: 0 keeps it quiet, 1 pops the message.
    EXPECT_EQ(CeReadExciseCode("NOP", nullptr, 0), 0);
    EXPECT_FALSE(fakekeys::popped("exc_code_missing"));
    EXPECT_EQ(CeReadExciseCode("NOP", nullptr, 1), 0);
    EXPECT_TRUE(fakekeys::popped("exc_code_missing"));
    EXPECT_EQ(CeReadExciseCode("", nullptr, 1), 0);
    EXPECT_EQ(fakekeys::pop_count("exc_code_missing"), 1);   // a blank code is no read
}

TEST_F(Excise, AmountOfAValue)
{
    // The value is 110 at 10 percent. Included, the excise is inside it: 110 * 10 / 110 = 10.00.
    // Not included, it comes on top: 110 * 10 / 100 = 11.00.
    const struct {
        const char *code, *included, *exempt;
        double expect;
    } cases[] = {
        {"X10", "Y", " ", 10.00}, {"X10", "y", " ", 10.00}, {"X10", "N", " ", 11.00},
        // Only an upper-case exempt flag exempts here.
        {"X10", "N", "y", 11.00}, {"X10", "N", "Y", 0},      {"NOP", "N", " ", 0},
    };
    for (auto &c : cases) {
        const LineExcise e = excise(c.code, c.included, c.exempt);
        EXPECT_DOUBLE_EQ(CeExciseTaxAmount(110, &e, 2), c.expect) << c.code << c.included << c.exempt;
    }
}

struct StateTaxLine {
    // The amounts start at -1 so that an expected 0 proves the call wrote it.
    double state = -1, second = -1, net = 100;
    double last_net = 0, last_qty = 0;
    char last_wh[3] = "", last_prod[21] = "";
    // Points into this same object; a copied StateTaxLine would still point at the first one's
    // members.
    LpLastValues last{&last_net, last_wh, last_prod, &last_qty};

    void run(const char *situation, double rate, double second_rate, double addition, const char *flag)
    {
        LpCalcTaxAmount(situation, rate, second_rate, &state, &second, 100, addition, flag, &net, "01", "WIDGET", 4,
                        &last, 2);
    }
};

TEST(StateTax, UntaxedSituationsBearNothing)
{
    for (const char *s : {"2", "3", " ", ""}) {
        StateTaxLine l;
        l.run(s, 18, 5, 0, "");
        EXPECT_DOUBLE_EQ(l.state, 0) << s;
        EXPECT_DOUBLE_EQ(l.second, 0) << s;
        EXPECT_DOUBLE_EQ(l.net, 100) << s;
    }
}

TEST(StateTax, AdditionJoinsTheBaseOnlyWhenFlagged)
{
    // Flagged, the base is 100 + 10 and 18 percent of it 19.80; otherwise 18 percent of 100 is
    // 18.00.
    const struct {
        const char *flag;
        double expect;
    } cases[] = {{"y", 19.80}, {"Y", 19.80}, {"N", 18.00}, {"", 18.00}};
    for (auto &c : cases) {
        StateTaxLine l;
        l.run("1", 18, 5, 10, c.flag);
        EXPECT_DOUBLE_EQ(l.state, c.expect) << c.flag;
        EXPECT_DOUBLE_EQ(l.second, 0) << "situation 1 has no second amount";
    }
    StateTaxLine zero;
    // The raw amount is 0.0000001, yet exactly 0 is expected.
    zero.run("1", 0.0000001, 0, 0, "");
    EXPECT_DOUBLE_EQ(zero.state, 0);
}

TEST(StateTax, SubstitutionComesOffTheNetValueOnceForTheSameLine)
{
    StateTaxLine l;
    l.run("4", 18, 5, 0, "");
    EXPECT_DOUBLE_EQ(l.state, 18.00);
    EXPECT_DOUBLE_EQ(l.second, 5.00);
    EXPECT_DOUBLE_EQ(l.net, 95);
    EXPECT_DOUBLE_EQ(l.last_net, 95);
    EXPECT_STREQ(l.last_wh, "01");
    EXPECT_STREQ(l.last_prod, "WIDGET");
    l.run("4", 18, 5, 0, "");   // the same line again
    EXPECT_DOUBLE_EQ(l.net, 95);
    // Another line (a changed product) takes its own amount off.
    std::snprintf(l.last_prod, sizeof l.last_prod, "OTHER");
    // The remembered product no longer matches WIDGET, so the second amount of 5 comes off again:
    // 95 - 5 = 90.
    l.run("4", 18, 5, 0, "");
    EXPECT_DOUBLE_EQ(l.net, 90);
    StateTaxLine no_second;
    no_second.run("4", 18, 0, 0, "");
    EXPECT_DOUBLE_EQ(no_second.second, 0);
    EXPECT_DOUBLE_EQ(no_second.net, 100);
}

} // namespace

// Checks of fiscal-document data: registration numbers, shipment times,
// transit codes and reference codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "lpchecks.h"
#include "tables.h"
#include "vat_fixture.h"

namespace {

// Runs the checks of fiscal data over tables of inputs, where -1 means accepted and 0 refused.
// Registration numbers and shipment times are judged from the text alone and need no set-up.
// Transit and reference codes also depend on system keys and on rows on file, so FiscalCodes
// installs a key reader with its own values first. For those codes the tests look at the message
// as well as the result, since a refusal may be silent or shown.
TEST(RegistrationNumber, CheckDigitsOfFourteenDigits)
{
    // 82 spoils the second check digit and 91 the first; 13 and 15 digits fail by their count. In
    // the last case the blank is the eighteenth character and the closing 1 the nineteenth, so
    // only 13 digits are seen.
    const struct {
        const char *text;
        int valid;
    } cases[] = {
        {"11.222.333/0001-81", -1}, {"11222333000181", -1},    {"11.222.333/0001-82", 0},
        {"11.222.333/0001-91", 0},  {"1122233300018", 0},      {"112223330001811", 0},
        {"", 0},                    {"11.222.333/0001-8", 0},  {"  11222333000181", -1},
        // Digits past the eighteenth character are not looked at.
        {"11.222.333/0001-8 1", 0},
    };
    for (auto &c : cases) EXPECT_EQ(LpValidCnpj(c.text), c.valid) << "'" << c.text << "'";
}

TEST(ShipmentTime, HoursOfTheDayAndMinutesOfTheHour)
{
    // Hours end at 23 and minutes at 59, so "24" to "59" pass only as minutes. One digit or a
    // leading blank is accepted; empty, blank, signed, lettered and three-digit texts fail both.
    const struct {
        const char *text;
        int hour, minute;
    } cases[] = {
        {"0", -1, -1},  {"00", -1, -1}, {"23", -1, -1}, {"24", 0, -1}, {"25", 0, -1}, {"59", 0, -1},
        {"60", 0, 0},   {"61", 0, 0},   {" 7", -1, -1}, {"", 0, 0},    {"  ", 0, 0},  {"1a", 0, 0},
        {"-1", 0, 0},   {"100", 0, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(LpValidHour(c.text), c.hour) << "'" << c.text << "'";
        EXPECT_EQ(LpValidMinute(c.text), c.minute) << "'" << c.text << "'";
    }
}

class FiscalCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        vatfix::fresh_run();
        SetSysKeyReader(fakekeys::reader);
        // The reader now answers from these values, so the directory keys are copied in beside the
        // state keys set below.
        for (const DdDirKey *k = dd_dir_keys(); k && k->name; ++k) fakekeys::values()[k->name] = k->value;
        fakekeys::values()["LPLOCSTATE"] = "SP";
        fakekeys::values()["LPEXPORT"] = "EX";
        fakekeys::values()["LPIMPORT"] = "IM";
    }
    void TearDown() override { fakekeys::restore_all(); }
};

TEST_F(FiscalCodes, TransitCodeByPlaceAndDirection)
{
    // Directed documents get 5, 6 or 7 going out and 1, 2 or 3 coming in, for own state, other
    // state and the LPEXPORT state. Undirected ones take the incoming codes, with LPIMPORT as the
    // foreign state: "IM" gives 3 undirected but 6 directed.
    const struct {
        const char *state;
        int directed, incoming;
        char expect;
    } cases[] = {
        {"SP", 1, 0, '5'}, {"SP", 1, 1, '1'}, {"EX", 1, 0, '7'}, {"EX", 1, 1, '3'}, {"RJ", 1, 0, '6'},
        {"RJ", 1, 1, '2'}, {"SP", 0, 0, '1'}, {"IM", 0, 0, '3'}, {"EX", 0, 0, '2'}, {"IM", 1, 0, '6'},
    };
    for (auto &c : cases) {
        EXPECT_EQ(LpExpectedTransitCode(c.state, c.directed, c.incoming), c.expect)
            << c.state << c.directed << c.incoming;
        const char right[2] = {c.expect, '\0'};
        EXPECT_EQ(LpCheckTransitCode(right, c.state, c.directed, c.incoming), -1);
    }
    EXPECT_FALSE(fakekeys::popped("invalid_transit_code"));
    EXPECT_EQ(LpCheckTransitCode("1", "SP", 1, 0), 0) << "an outgoing document to the own state is '5'";
    EXPECT_TRUE(fakekeys::popped("invalid_transit_code"));
    EXPECT_GE(scr_log_find("local", 0), 0);
    EXPECT_EQ(LpCheckTransitCode("2", "RJ", 1, 0), 0);
    EXPECT_GE(scr_log_find("OTHER", 0), 0);

    // The default is worked out as for a directed document, from the delivery state in the header.
    OpheadlRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.del_state, sizeof h.del_state, "EX");
    LpDefaultTransitCode(&h, 0);
    EXPECT_STREQ(h.transit_code, "7");
    LpDefaultTransitCode(&h, 1);
    EXPECT_STREQ(h.transit_code, "3");
}

TEST_F(FiscalCodes, ReferenceCodesOnFile)
{
    CestateRec s;
    std::memset(&s, 0, sizeof s);
    std::snprintf(s.state_code, sizeof s.state_code, "MG");
    vatfix::put_row(TABLE_CESTATE, &s, sizeof s, "MG");
    CeopcodRec o;
    std::memset(&o, 0, sizeof o);
    o.transit_code[0] = '5';
    std::snprintf(o.use_code, sizeof o.use_code, "12");
    // The key is the transit code followed by the use code: "5" and "12" give "512".
    vatfix::put_row(TABLE_CEOPCOD, &o, sizeof o, "512");
    CetaxopRec t;
    std::memset(&t, 0, sizeof t);
    std::snprintf(t.taxop_code, sizeof t.taxop_code, "T01");
    vatfix::put_row(TABLE_CETAXOP, &t, sizeof t, "T01");

    EXPECT_EQ(LpValidateState("MG", 1), -1);
    EXPECT_EQ(LpValidateOpCode("512", 1), -1);
    EXPECT_EQ(LpValidateTaxOp("T01", 1), -1);
    // An empty log and a log without a popup both come out as -1.
    EXPECT_EQ(scr_log_count() > 0 ? scr_log_find("POPUP", 0) : -1, -1) << "nothing to say for codes on file";
    // A second argument of 0 keeps the refusal silent; the result is the same.
    EXPECT_EQ(LpValidateState("XX", 0), 0);
    EXPECT_FALSE(fakekeys::popped("invalid_state_code"));
    EXPECT_EQ(LpValidateState("XX", 1), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_state_code"));
    EXPECT_EQ(LpValidateOpCode("599", 1), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_op_code"));
    EXPECT_EQ(LpValidateTaxOp("T99", 1), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_tax_op_code"));
}

} // namespace

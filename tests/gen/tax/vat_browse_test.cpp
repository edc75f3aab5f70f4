// The browses of VAT registers and rounding rules, with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cwin.h"
#include "filea.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

class VatBrowses : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_register("VB2", 'N', "");
        put_rule("1", '2', 0.05);
        put_rule("2", '0', 0.25);
    }
};

// Registers in code order: VA1 (normal), VB2 (normal), VC1 (contra), VP1 (pending).
TEST_P(VatBrowses, RegistersChosenWithF9)
{
    const struct {
        char kind;
        const char *start, *keys;
        int answer;
        const char *code;
    } table[] = {
        {'P', "", "F9", -1, "VA1"},          {'P', "", "DOWN,DOWN,F9", -1, "VC1"},
        {'P', "VC", "DOWN,F9", -1, "VP1"},   {'N', "", "DOWN,F9", -1, "VB2"},
        {'N', "", "DOWN,DOWN,DOWN,F9", -1, "VB2"},   // only the normal registers are offered
        {'P', "VA1", "DOWN,F1", 0, "VA1"},
    };
    for (const auto &c : table) {
        char code[4];
        std::snprintf(code, sizeof code, "%s", c.start);
        scr_reset();
        scr_script_push(c.keys);
        EXPECT_EQ(CeVatRegisterBrowse(code, c.kind), c.answer) << c.kind << " " << c.keys;
        EXPECT_STREQ(code, c.code) << c.kind << " " << c.keys;
        EXPECT_EQ(*Getfnkey(), 0) << "the last function key is forgotten";
    }
}

TEST_P(VatBrowses, RoundingRulesChosenWithTheirRecord)
{
    char code[4] = "";
    CerruleRec record;
    std::memset(&record, 0, sizeof record);
    scr_reset();
    scr_script_push("DOWN,F9");
    EXPECT_EQ(CeRoundRuleBrowse(FileHandle(TABLE_CERRULE, 1), code, &record), -1);
    EXPECT_STREQ(code, "2");
    EXPECT_STREQ(record.round_rule, "2");
    EXPECT_DOUBLE_EQ(record.smallest_unit, 0.25);
    EXPECT_EQ(record.round_method[0], '0');
    code[0] = '\0';
    scr_reset();
    scr_script_push("F9");
    EXPECT_EQ(CeRoundRuleBrowse(FileHandle(TABLE_CERRULE, 1), code, nullptr), -1);
    EXPECT_STREQ(code, "1");
    scr_reset();
    scr_script_push("F1");
    EXPECT_EQ(CeRoundRuleBrowse(FileHandle(TABLE_CERRULE, 1), code, &record), 0);
    EXPECT_STREQ(code, "1");
}

ORDFEED_ON_BOTH_BACKENDS(VatBrowses);

} // namespace

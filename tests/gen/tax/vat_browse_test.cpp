// The browses of VAT registers and rounding rules, with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cwin.h"
#include "filea.h"
#include "form_home.h"
#include "korel.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// Runs the browse functions on scripted keys and checks the answer, the code and the record they
// hand back, then binds one register line to a form and edits it through the screen. The fixture
// adds a register and two rounding rules to what its base sets up, and the DOWN counts in the
// scripts depend on the resulting row order. Each browse starts from a screen reset followed by
// its key script, in that order.
class VatBrowses : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        // A skip or fatal failure in the base only returns from the base's own SetUp, so it is
        // tested here before any row is written.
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
        // The browse takes its starting place from this buffer and puts the choice back in it, so
        // each case needs a fresh copy. Starting at "VC", the list opens on VC1 and one DOWN
        // reaches VP1.
        std::snprintf(code, sizeof code, "%s", c.start);
        scr_reset();
        scr_script_push(c.keys);
        // F9 answers -1 with the chosen code; F1 answers 0 and leaves the starting code as it was,
        // even after a DOWN.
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
    // With the code emptied, the next browse opens on the first rule, so F9 alone gives "1". That
    // call also shows that the record pointer may be null.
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

// A register line on a form of its own: every column shows, and typed
// numbers and dates go back into the line.
TEST_P(VatBrowses, RegisterLineColumnsOnAScreen)
{
    testco::set_key("LOCALDEC", "2");
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    const char *columns[] = {"year", "period", "company", "wdname", "vatcode", "source", "trantype", "tranno",
                             "corscode", "tcurrcode", "defer", "protno", "trannoind", "trandate", "trandate_s",
                             "regdate", "regdate_s", "batno", "vatrate", "netbase", "vatbase", "nettran",
                             "vattran", "vattype"};
    std::string text;
    int r = 1;
    // Row numbers follow the order of the names, starting at 1, so netbase, the twentieth, is on
    // row 20. The rows checked below and the starting field number rely on this.
    for (const char *c : columns) text += std::string("field ") + c + " " + std::to_string(r++) + " 1 20 S20\n";
    home.form("vat/register/line.frm", text);
    setapp("vat", "register", 0);
    ASSERT_EQ(openform("line"), NOERROR);
    CevatrgRec line;
    std::memset(&line, 0, sizeof line);
    std::snprintf(line.vatcode, sizeof line.vatcode, "S");
    std::snprintf(line.tranno, sizeof line.tranno, "INV0000077");
    line.trandate = datchk("05/02/26");
    line.vatrate = 17.5;
    line.netbase = 100.125;
    line.vattran = 17.521875;
    EXPECT_EQ(VatRegisterColumns(&line), 24);
    newput();
    const struct {
        int row;
        const char *shown;
    } shown[] = {{5, "S"}, {8, "INV0000077"}, {14, "05/02/26"}, {19, "17.500"}, {20, "100.13"}, {23, "17.521875"}};
    for (const auto &s : shown)
        EXPECT_NE(std::string(scr_screen_row(s.row)).find(s.shown), std::string::npos) << scr_screen_row(s.row);
    *Getfieldnum() = 20;
    // Entry starts on netbase: 250.5 goes there, the two bare "=" pass over vatbase and nettran,
    // -3.25 goes into vattran and "n" into vattype, which stores it as "N".
    scr_script_push("=250.5,=,=,=-3.25,=n,F9");
    EXPECT_EQ(newget(), 9);
    EXPECT_DOUBLE_EQ(line.netbase, 250.5);
    EXPECT_DOUBLE_EQ(line.vattran, -3.25);
    EXPECT_STREQ(line.vattype, "N");
    closform("line");
}

} // namespace


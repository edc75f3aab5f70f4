// Units of measure: factor arithmetic, pack multiples, unit descriptions and
// conversions through the conversion table with the rounding check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "convunit.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "pcunits.h"
#include "predicates.h"
#include "suite_company.h"
#include "temp_company.h"
#include "unit_rows.h"

namespace {

namespace fs = std::filesystem;

// One company shared by the Units tests and the suites built on them. It is created and seeded in
// Units::SetUpTestSuite and dropped in TearDownTestSuite, and googletest runs both again for the
// derived UnitEntryScreen suite, so rows stored there do not reach the Units tests.
testco::TempCompany g_co;

// Writes a projects file into the company's directory and points the program at it, so g_co must
// exist first. The generated predicates are reset after the variable changes, or answers taken
// from the previous file could still be in use.
void use_projects(const std::string &name, const std::string &lines)
{
    setenv("ORDFEED_PROJECTS", g_co.write(name, lines).c_str(), 1);
    ResetGeneratedPredicateCells();
}

// The gaps in these rows matter as much as the rows. BOX is no unit, CRATE and PACK have no
// standard conversion between them, DOZ to KG has no row of its own, and no conversion starts from
// KG. EACH to KG divides by 3, which gives the rounding check something inexact.
const char *kSeed = R"(
[sysdir.m]
key_name,key_value
LOCALDEC,2
STVALDEC,3
STQTYDEC,2
STCHECKDEC,Y
STUNITDEF,EACH
STPRODCONV,NO

[stunitd.m]
unit_code,description,long_description,no_of_decs
EACH,Each,Single items,0
DOZ,Dozen,Twelve items,0
KG,Kilo,Kilogram,2
CRATE,Crate,Crate of packs,0
PACK,Pack,Pack,0

[stunitc.m]
from_unit,to_unit,qualifier,factor,method
EACH,DOZ,,12,/
EACH,KG,,3,/
DOZ,EACH,,12,*
PACK,KG,,2,*

[stunitp.m]
stock_key,from_unit,to_unit,qualifier,method,factor
ITEM-DIRECT,CRATE,PACK,,*,4
ITEM-STAGE1,CRATE,EACH,,*,10
ITEM-STAGE2,EACH,PACK,,/,6
)";

const auto unit = &testco::unit_named;

// ---- factor arithmetic (no tables) ----

TEST(UnitFactors, SinglePairs)
{
    // With multiply false the same operator is applied the other way round: 3 "/" 12 gives 36. "R"
    // is the reciprocal of the value, 4 giving 0.25, and a zero value gives 0 instead of a
    // division by zero. An unknown operator such as "x" also gives 0.
    struct Case { bool multiply; double value; int decimals; double factor; const char *op; double expected; } cases[] = {
        {true, 5, 2, 0, "*", 0},
        {true, 4, 2, 10, "R", 0.25},      // the factor is not used
        {true, 0, 2, 10, "R", 0},
        {true, 10, 2, 3, "/", 3.33},
        {true, 2, 0, 12, "*", 24},
        {true, 2, 0, 12, "x", 0},
        {false, 3, 2, 12, "/", 36},
        {false, 36, 2, 12, "*", 3},
        {false, 4, 3, 7, "R", 0.25},
    };
    for (const Case &c : cases) {
        double got = c.multiply ? MultiplyByUnitFactor(c.value, c.decimals, c.factor, c.op)
                                : DivideByUnitFactor(c.value, c.decimals, c.factor, c.op);
        EXPECT_DOUBLE_EQ(got, c.expected) << (c.multiply ? "multiply " : "divide ") << c.value << c.op << c.factor;
    }
}

TEST(UnitFactors, TwoStepsRoundAfterEachStepUnlessTheyCancel)
{
    // The value has three decimals and the rounding two, so getting 100.123 back shows that a
    // cancelling pair skips the arithmetic. Rounding each step would give 1201.48 and then 100.12.
    EXPECT_DOUBLE_EQ(MultiplyByUnitFactors(100.123, 2, 12, "*", 12, "/"), 100.123);
    EXPECT_DOUBLE_EQ(DivideByUnitFactors(100.123, 2, 12, "/", 12, "*"), 100.123);
    // 1 / 6 = 0.17 (rounded) then x 12 = 2.04, not the unrounded 2.
    EXPECT_DOUBLE_EQ(MultiplyByUnitFactors(1, 2, 6, "/", 12, "*"), 2.04);
    // Rebasing undoes the first pair before applying the second: 1 / 6 rounds to 0.17, and 0.17 x
    // 12 is 2.04.
    EXPECT_DOUBLE_EQ(RebaseByUnitFactors(1, 2, 6, "*", 12, "*"), 2.04);
    // The operator is passed in a writable two-byte buffer, not as a literal. "R" is its own
    // inverse, because the reciprocal of a reciprocal is the value again.
    char op[2] = "*";
    EXPECT_STREQ(InvertUnitOperator(op), "/");
    std::strcpy(op, "R");
    EXPECT_STREQ(InvertUnitOperator(op), "R");
}

TEST(UnitFactors, WholeMultiples)
{
    // The test allows for floating-point noise: 0.3 / 0.1 falls just under 3 in binary and still
    // counts as whole. A pack of 0 and the negative quantity -5 are answered with 1 as well, so
    // callers get no refusal for them.
    struct Case { double quantity, pack; int whole; } cases[] = {
        {24, 12, 1}, {25, 12, 0}, {23.99999999995, 12, 1}, {-5, 12, 1}, {7, 0, 1}, {0.3, 0.1, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(IsWholeMultiple(c.quantity, c.pack), c.whole) << c.quantity << "/" << c.pack;
}

class PackRounding : public ::testing::Test {
protected:
    // Pack rounding reads no tables, so a bare temporary directory for the projects files is
    // enough and no company is created.
    static void SetUpTestSuite() { ASSERT_TRUE(dir_.make("ordfeed-packs")); }
    static void TearDownTestSuite()
    {
        dir_.remove();
        unsetenv("ORDFEED_PROJECTS");
        ResetGeneratedPredicateCells();
    }
    // The setting lives in the process environment, so it holds until the next call or the end of
    // the suite. A test that depends on the rounding direction has to call this first.
    void projects(const std::string &name, const std::string &lines)
    {
        setenv("ORDFEED_PROJECTS", dir_.write(name, lines).c_str(), 1);
        ResetGeneratedPredicateCells();
    }
    static testco::TempDir dir_;
};
testco::TempDir PackRounding::dir_;

TEST_F(PackRounding, UpWithoutTheSwitchDownWithIt)
{
    // An empty projects file leaves the switch off. With a pack of 12, 25 lies nearer to 24 and 31
    // nearer to 36, yet both go to 36, so the direction is up and not to the nearest.
    projects("none.conf", "");
    struct Case { double quantity; double up; } ups[] = {{25, 36}, {31, 36}};
    for (const Case &c : ups) {
        double q = c.quantity;
        // The return value tells whether the quantity was changed: -1 when it was rounded, 0 when
        // it was a multiple already, as with 24 below.
        EXPECT_EQ(RoundQtyToMultiple(&q, 12, 0), -1);
        EXPECT_DOUBLE_EQ(q, c.up);
    }
    double exact = 24;
    EXPECT_EQ(RoundQtyToMultiple(&exact, 12, 0), 0);
    EXPECT_DOUBLE_EQ(exact, 24);

    projects("da1282.conf", "DA1282\n");
    // Checks that the switch is really seen before anything is rounded. Otherwise a projects file
    // that was not read would look like an arithmetic error.
    ASSERT_EQ(OpQtyRoundMode(0), -1);
    for (double start : {25.0, 31.0}) {
        double q = start;
        EXPECT_EQ(RoundQtyToMultiple(&q, 12, 0), -1);
        EXPECT_DOUBLE_EQ(q, 24);
    }
    double q = 25;
    // Asking whether 25 is a multiple of 12 also rounds it through the pointer. The answer is 0
    // for the quantity passed in, and q is left at 24 because the switch is still on.
    EXPECT_EQ(IsPackMultiple(&q, 12), 0);
    EXPECT_DOUBLE_EQ(q, 24);
}

// ---- units on file ----

class Units : public ::testing::Test {
protected:
    // The order counts: the company must exist before use_projects writes into it and before the
    // rows are seeded. ORDFEED_HOME is set without overwriting, so a value given from outside the
    // test run is kept.
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-units"));
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 0);
        use_projects("none.conf", "");
        ASSERT_NO_FATAL_FAILURE(g_co.seed(kSeed, "units.seed"));
        scr_script_push(nullptr);
    }
    static void TearDownTestSuite()
    {
        testco::drop_suite_company(g_co);
        unsetenv("ORDFEED_PROJECTS");
    }
    void SetUp() override
    {
        setenv("ORDFEED_AUTO", "1", 1);   // a missing conversion must not open the entry screen
        // The searches in the screen log must find only what the running test caused, not a
        // message left by an earlier one.
        scr_log_clear();
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_AUTO");
        // Table slots stay open across calls, so they are closed here and the next test opens its
        // own.
        FileCloseAllSlots();
    }
};

TEST_F(Units, DescriptionsAndDecimals)
{
    StunitdRec r;
    char qf[32], ff[32];
    int decimals = -1;
    EXPECT_EQ(StGetUnitDesc("KG", &r, "", qf, ff, &decimals), 1);
    EXPECT_STREQ(r.description, "Kilo");
    EXPECT_EQ(decimals, 2);
    // Both format strings are built from the decimals found. KG has 2, hence the .2 in each.
    EXPECT_STREQ(qf, "%-20.2f");
    EXPECT_STREQ(ff, "N20.2f");
    // A number in the third argument overrides the decimals of the unit, here 4 instead of the 2
    // stored for KG.
    EXPECT_EQ(StGetUnitDesc("KG", &r, "4", qf, ff, &decimals), 1);
    EXPECT_EQ(decimals, 4);
    EXPECT_EQ(StGetUnitDesc("", &r, "", qf, ff, &decimals), 1);
    EXPECT_EQ(decimals, 2);   // STQTYDEC
    // An unknown unit returns 0 but still fills the record: the code asked for, and the "not
    // found" message, cut to 30 characters, as the long description. A caller that prints the
    // record therefore shows the message.
    EXPECT_EQ(StGetUnitDesc("BOX", &r, "", qf, ff, &decimals), 0);
    EXPECT_STREQ(r.unit_code, "BOX");
    EXPECT_EQ(std::string(r.long_description), std::string(fmsg("unit_not_found", 0)).substr(0, 30));
    // The first argument switches the check on. With 0 any code is accepted, even BOX, which has
    // no row.
    EXPECT_EQ(IsUnitOnFile(1, "BOX"), 0);
    EXPECT_EQ(IsUnitOnFile(0, "BOX"), 1);
    // A leading "*" is skipped before the unit is looked up. What follows it in "*value" is no
    // unit, so the description is empty.
    EXPECT_STREQ(UnitDescription(1, "*DOZ"), "Dozen");
    EXPECT_STREQ(UnitDescription(1, "*value"), "");
}

TEST_F(Units, ConversionThroughTheTable)
{
    StunitdRec from = unit("EACH"), to = unit("DOZ");
    StunitcRow conv;
    double result = 0;
    // One each is not a whole dozen: only the unchecked conversion goes through.
    EXPECT_EQ(StConvertUnitQty(&from, &to, "", "", " ", 24, &conv, "", 'b', &result, 1), 0);
    // 24 each divided by the stored factor 12 gives 2 dozen.
    ASSERT_EQ(StConvertUnitQty(&from, &to, "", "", " ", 24, &conv, "", 'b', &result, 0), -1);
    EXPECT_DOUBLE_EQ(result, 2);
    EXPECT_DOUBLE_EQ(conv.factor, 12);
    EXPECT_STREQ(to.description, "Dozen");

    StunitdRec same = unit("KG"), same2 = unit("KG");
    // There is no KG to KG row. Equal units are answered with factor 1 and "*", and that passes
    // even with the rounding check on.
    ASSERT_EQ(StConvertUnitQty(&same, &same2, "", "", " ", 5, &conv, "", 'b', &result, 1), -1);
    EXPECT_DOUBLE_EQ(conv.factor, 1);
    EXPECT_STREQ(conv.method, "*");
    EXPECT_DOUBLE_EQ(result, 5);

    // A unit that is not on file stops the conversion even with the check off, and the message
    // names it.
    StunitdRec missing = unit("BOX");
    EXPECT_EQ(StConvertUnitQty(&from, &missing, "", "", " ", 1, &conv, "", 'b', &result, 0), 0);
    EXPECT_GE(scr_log_find(fmsg("to_unit_noexist", "BOX", 0), 0), 0);
}

// An item's own conversion, read directly or derived through one standard
// conversion before or after it; the result names the units asked for.
TEST_F(Units, ItemConversionsReadOrDerivedThroughTheStandardOnes)
{
    // Derived factors are folded into one multiplier, so the method is "*" in each case. For DOZ
    // to PACK, 12 each per dozen divided by 6 gives 2; going on to KG doubles that to 4.
    struct Case {
        const char *item, *from, *to;
        double factor;
        char method;
    } cases[] = {
        {"ITEM-DIRECT", "CRATE", "PACK", 4, '*'},
        {"ITEM-STAGE1", "CRATE", "DOZ", 10.0 / 12.0, '*'},   // item CRATE>EACH, then EACH>DOZ
        {"ITEM-STAGE2", "DOZ", "PACK", 2, '*'},              // DOZ>EACH, then the item's EACH>PACK
        {"ITEM-STAGE2", "DOZ", "KG", 4, '*'},                // DOZ>EACH, the item's EACH>PACK, PACK>KG
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        StunitcRow conv;
        // The row is filled with a visible character first, so a name, factor or method that the
        // reader failed to set cannot pass by accident.
        std::memset(&conv, '#', sizeof conv);
        ASSERT_EQ(StReadProductUnitConv(c.item, c.from, c.to, "", &conv, StOpenUnitConv()), -1);
        // Unit codes in the row are six wide and padded with blanks, so the expected code is
        // padded the same way before comparing.
        EXPECT_EQ(std::string(conv.from_unit, 6), (c.from + std::string(6, ' ')).substr(0, 6));
        EXPECT_EQ(std::string(conv.to_unit, 6), (c.to + std::string(6, ' ')).substr(0, 6));
        EXPECT_NEAR(conv.factor, c.factor, 1e-12);
        EXPECT_EQ(conv.method[0], c.method);
    }
    StunitcRow conv;
    // The item has only CRATE to PACK, and no standard row starts from KG, so there is nothing to
    // derive from and the read answers 0.
    EXPECT_EQ(StReadProductUnitConv("ITEM-DIRECT", "KG", "PACK", "", &conv, StOpenUnitConv()), 0);
}

TEST_F(Units, RoundingCheckRefusesAnInexactConversion)
{
    StunitdRec from = unit("EACH"), to = unit("KG");
    StunitcRow conv;
    // Starting from -1 shows that a refused conversion leaves the caller's result alone.
    double result = -1;
    EXPECT_EQ(StConvertUnitQty(&from, &to, "", "", " ", 1, &conv, "", 'b', &result, 1), 0);
    EXPECT_DOUBLE_EQ(result, -1);
    EXPECT_GE(scr_log_find(fmsg("round_error", "EACH", 0), 0), 0);
    // Without the check the same conversion goes through.
    EXPECT_EQ(StConvertUnitQty(&from, &to, "", "", " ", 1, &conv, "", 'b', &result, 0), -1);
    // The tolerance is tight on purpose: a result rounded to 0.33 would fail, so an unchecked
    // conversion returns the full quotient.
    EXPECT_NEAR(result, 1.0 / 3.0, 1e-12);
    // A dozen is always a whole number of each.
    StunitdRec doz = unit("DOZ"), each = unit("EACH");
    EXPECT_EQ(StConvertUnitQty(&doz, &each, "", "", " ", 2, &conv, "", 'b', &result, 1), -1);
    EXPECT_DOUBLE_EQ(result, 24);
}

TEST_F(Units, FactorPairBetweenTwoUnits)
{
    double factor = 0;
    char op[2] = "";
    char from[8] = "DOZ";
    // The "*" in front of DOZ is dropped, which makes both units the same and the pair 1 "*". The
    // pair 5 "*" passed in is the fallback and is not used here.
    EXPECT_EQ(ConvertUnitQty("P1", from, "EACH", "*DOZ", &factor, op, 5, "*", nullptr, 0, 0), -1);
    EXPECT_DOUBLE_EQ(factor, 1);
    EXPECT_STREQ(op, "*");
    EXPECT_EQ(ConvertUnitQty("P1", from, "EACH", "*value", &factor, op, 5, "*", nullptr, 0, 0), -1);
    EXPECT_DOUBLE_EQ(factor, 1);

    // An empty from-unit is filled in by the call, six characters wide, so the buffer must be
    // writable and hold at least seven bytes. The pair is then that of EACH to DOZ, 12 "/".
    char blank[8] = "";
    ConvertUnitQty("P1", blank, "EACH", "DOZ", &factor, op, 5, "*", nullptr, 0, 0);
    EXPECT_STREQ(blank, "EACH  ");
    EXPECT_DOUBLE_EQ(factor, 12);
    EXPECT_STREQ(op, "/");

    // No KG to DOZ conversion is stored, so the call answers 0 and falls back on the pair passed
    // in.
    char kg[8] = "KG";
    EXPECT_EQ(ConvertUnitQty("P1", kg, "EACH", "DOZ", &factor, op, 5, "*", nullptr, 0, 0), 0);
    EXPECT_DOUBLE_EQ(factor, 5);   // the caller's pair, inverted
    EXPECT_STREQ(op, "/");

    char def[8];
    DefaultUnitCode(def);
    EXPECT_STREQ(def, "EACH");
    EXPECT_EQ(UnitConversionExists("EACH", "DOZ", ""), 1);
    // Only a direct row counts. DOZ to EACH and EACH to KG are both on file, but they are not
    // chained here.
    EXPECT_EQ(UnitConversionExists("DOZ", "KG", ""), 0);
}

TEST_F(Units, StockRecordFactorsIgnoreOneAndZero)
{
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    std::strcpy(stock.stock_unit, "EACH");
    std::strcpy(stock.purchase_unit, "DOZ");
    stock.purchase_factor = 12;
    std::strcpy(stock.selling_unit, "KG");
    stock.selling_factor = 1;
    // Selector 2 reads the purchase unit and its factor, selector 1 the selling pair. A factor of
    // 1 converts nothing, so KG is answered with 0 although the unit matches.
    EXPECT_EQ(StockRecordUnitFactor(&stock, 2, "DOZ"), 1);
    EXPECT_EQ(StockRecordUnitFactor(&stock, 1, "KG"), 0);
    EXPECT_EQ(StockRecordUnitFactor(&stock, 2, "DOZ   "), 0);   // exactly six characters count
    char unit[8];
    StockUnitCode(unit, &stock, 2);
    EXPECT_STREQ(unit, "DOZ");
    // With no purchase unit on the record, the stock unit is returned in its place.
    stock.purchase_unit[0] = '\0';
    StockUnitCode(unit, &stock, 2);
    EXPECT_STREQ(unit, "EACH");
}

// The conversion-entry screen, over a form whose store field has no initial value.
class UnitEntryScreen : public Units {
protected:
    // Units::SetUp runs first because it sets ORDFEED_AUTO, which has to be removed again for the
    // screen to open. The test then gets a home directory of its own holding just this form.
    void SetUp() override
    {
        Units::SetUp();
        unsetenv("ORDFEED_AUTO");   // interactive: a missing conversion is asked for
        ASSERT_TRUE(home_dir_.make("ordfeed-unitform"));
        home_ = home_dir_.path();
        fs::create_directories(home_ / "forms/st/st_unit_conv");
        // Message texts are found through the home directory too, so the real ones are linked into
        // the temporary one.
        fs::create_directory_symlink(fs::path(ORDFEED_SOURCE_DIR) / "messages", home_ / "messages");
        // The order of the fields decides where scripted keys land: "=12,=M,F9" fills conv_factor,
        // then conv_method, and accepts the form. The stream is a temporary, so the file is closed
        // and complete when this statement ends.
        std::ofstream(home_ / "forms/st/st_unit_conv/main.frm") << "field from_unit 1 2 6 -S6\n"
                                                                    "field to_unit 1 10 6 -S6\n"
                                                                    "field prod_msg 2 2 10 -S10\n"
                                                                    "field prod_code 2 14 22 -S22\n"
                                                                    "field conv_factor 3 2 20 N20.\n"
                                                                    "field conv_method 4 2 1 S1\n"
                                                                    "field from_to_to_break 5 2 20 N20.\n"
                                                                    "field to_to_from_break 6 2 20 N20.\n"
                                                                    "field write_to_file 7 2 1 U1\n";
        // The old value is copied into a string, because the pointer from getenv may no longer be
        // valid once setenv has replaced the variable.
        const char *old = std::getenv("ORDFEED_HOME");
        old_home_ = old ? old : "";
        setenv("ORDFEED_HOME", home_.c_str(), 1);
    }
    // The home directory is put back before the temporary one is removed, so the variable does not
    // point at a deleted directory. SetUpTestSuite made sure there was a value to restore.
    void TearDown() override
    {
        scr_reset();
        setenv("ORDFEED_HOME", old_home_.c_str(), 1);
        home_dir_.remove();
        Units::TearDown();
    }
    testco::TempDir home_dir_;
    fs::path home_;
    std::string old_home_;
};

TEST_F(UnitEntryScreen, EnteredConversionIsStoredBothWays)
{
    StunitdRec crate = unit("CRATE"), pack = unit("PACK");
    StunitcRow conv;
    double result = 0;
    scr_script_push("=12,=M,F9");
    // No CRATE to PACK conversion is on file and no item is named, so the form opens and takes the
    // keys pushed above. 2 crates x 12 gives 24 packs.
    ASSERT_EQ(StConvertUnitQty(&crate, &pack, "", "", " ", 2, &conv, "", 0, &result, 0), -1);
    EXPECT_DOUBLE_EQ(result, 24);
    EXPECT_GE(scr_log_find("SOURCE GET pc/convunit:710", 0), 0);

    // Stored without being asked: the screen offered "Y" to store it.
    ASSERT_EQ(StConvertUnitQty(&pack, &crate, "", "", " ", 36, &conv, "", 'b', &result, 0), -1);
    // The reverse row keeps the factor and swaps the operator: 36 packs / 12 gives 3 crates.
    EXPECT_STREQ(conv.method, "/");
    EXPECT_DOUBLE_EQ(conv.factor, 12);
    EXPECT_DOUBLE_EQ(result, 3);
    StunitdRec crate2 = unit("CRATE"), pack2 = unit("PACK");
    ASSERT_EQ(StConvertUnitQty(&crate2, &pack2, "", "", " ", 1, &conv, "", 'b', &result, 0), -1);
    EXPECT_STREQ(conv.method, "*");
    EXPECT_DOUBLE_EQ(conv.factor, 12);
}

}  // namespace

// ---- choosing a unit ----

int g_choices = 0;
// Stands in for a caller's choice handler. It gets the chosen row as raw bytes, counts the call,
// and compares three characters so that padding after the code does not matter.
int count_choice(char *row)
{
    ++g_choices;
    EXPECT_EQ(std::string(reinterpret_cast<StunitdRec *>(row)->unit_code).substr(0, 3), "DOZ");
    return 0;
}

TEST_F(Units, UnitChosenFromTheListOrLeftAsItWas)
{
    // Six characters and the terminator: the browse writes the code back padded to its full width,
    // so a shorter buffer would be overrun.
    char unit[7] = "EACH";
    scr_script_push("DOWN,F9");
    UnitBrowse(unit, nullptr);
    EXPECT_STREQ(unit, "KG    ");   // the list starts at EACH; written back six wide
    EXPECT_GE(scr_log_find("Kilo", 0), 0);

    // Moving to another line and leaving with F1 keeps the caller's text as it was, without even
    // padding it to six.
    std::strcpy(unit, "KG");
    scr_script_push("DOWN,F1");
    UnitBrowse(unit, nullptr);
    EXPECT_STREQ(unit, "KG");

    // A choice handler takes the chosen row: the caller's unit is left alone,
    // and leaving with F1 chooses nothing.
    g_choices = 0;
    std::strcpy(unit, "DOZ");
    scr_script_push("F9");
    UnitBrowse(unit, count_choice);
    EXPECT_EQ(g_choices, 1);
    EXPECT_STREQ(unit, "DOZ");
    // The counter still stands at 1 afterwards, so the handler was not called for F1.
    scr_script_push("F1");
    UnitBrowse(unit, count_choice);
    EXPECT_EQ(g_choices, 1);
}

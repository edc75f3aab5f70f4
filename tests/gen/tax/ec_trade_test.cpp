// EC trade statistics: the run-wide switch, the EC rows of purchase-order
// lines and headers, the code lists and the member-state questions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "ectrade.h"
#include "narrative.h"
#include "tables.h"
#include "vat_fixture.h"

namespace {

// Calls the EC trade routines on rows and system keys put straight into the tables, then checks
// their answers, the rows they leave and the popups they raise. SetUp leaves EC trade unasked and
// its ledger keys dropped; ec_on() sets one and asks IsEcTradeInUse(), which the row routines need
// before they read or write. The code lists and state questions work without it. Several answers
// are held for a run, so the order of key changes, resets and calls matters.
constexpr int kStockExt = 30;      // "stocke.m"
constexpr int kServiceExt = 33;    // "poserve.m"
constexpr int kPoLineExt = 36;     // "podete.m"
constexpr int kPoHeadExt = 35;     // "poheade.m"
constexpr int kStateFile = 101;    // "ecvreg.m"
constexpr int kWarehouseExt = 34;  // "stkwhe.m"

// Stock and service items share one record layout and differ in table and key: warehouse and
// product together, as 01WIDGET, for stock, and the product alone, as FREIGHT, for a service.
void put_item(int file, const char *key, double weight, double units)
{
    EcItemExtRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.item_key, sizeof r.item_key, "%s", key);
    r.ec_weight = weight;
    r.ec_sup_unit_scalor = units;
    vatfix::put_row(file, &r, sizeof r, key);
}

bool po_line(const char *key, PodeteRec *row)
{
    return vatfix::read_row(kPoLineExt, key, row, sizeof *row);
}

// With the DA0370 switch on, this file answers for VAT numbers in place of the VATREG keys. A
// state marked 'N' has its number held back, as CH shows.
void put_state(const char *state, const char *country, char ec, const char *regno)
{
    EcStateFileRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.state, sizeof r.state, "%s", state);
    std::snprintf(r.intra_country, sizeof r.intra_country, "%s", country);
    r.ec_country[0] = ec;
    std::snprintf(r.vat_reg_no, sizeof r.vat_reg_no, "%s", regno);
    vatfix::put_row(kStateFile, &r, sizeof r, state);
}

class EcTrade : public ::testing::Test {
protected:
    fakekeys::Projects projects;

    // The ledger keys and VAT numbers are dropped, so a test sets those it needs itself. FR is our
    // own state and XX the one outside the EC.
    void SetUp() override
    {
        vatfix::fresh_run();
        for (const char *k : {"SL_INSTAL", "ST_INSTAL", "PL_INSTAL", "STECWEIGHT", "VATREGFR", "VATREGDE"})
            vatfix::drop_key(k);
        vatfix::put_key("ECSTATE", "FR");
        vatfix::put_key("NONECSTATE", "XX");
        vatfix::put_key("STECKGDEC", "3");
        vatfix::put_key("STECSUDEC", "2");
    }
    void TearDown() override { FileCloseAllSlots(); }
    // EC statistics on for this run.
    void ec_on()
    {
        vatfix::put_key("ST_INSTAL", "  YES ");
        // A failed ASSERT ends this helper and not the test that called it, which would then run
        // on with EC statistics off.
        ASSERT_EQ(IsEcTradeInUse(), -1);
    }
};

// The ledger key already says YES, yet the first three calls do nothing: asking the question opens
// the row routines, not the key. The same read that gave 0 gives -1 afterwards, so a run has to
// ask before it relies on them.
TEST_F(EcTrade, NothingHappensBeforeTheQuestionIsAsked)
{
    vatfix::put_key("ST_INSTAL", "YES");
    put_item(kStockExt, "01WIDGET", 2, 3);
    EcWritePoLineExt("ASKED0001", "01", "WIDGET", "P", 1.5);
    EXPECT_EQ(EcPoHeaderScreen("ASKED", 1), 0);
    EXPECT_EQ(EcReadItemExt("01WIDGET", nullptr, nullptr, nullptr, EC_STOCK), 0);
    EXPECT_FALSE(vatfix::read_row(kPoLineExt, "ASKED0001"));
    EXPECT_FALSE(vatfix::read_row(kPoHeadExt, "ASKED"));
    EXPECT_EQ(IsEcTradeInUse(), -1);
    EXPECT_EQ(EcReadItemExt("01WIDGET", nullptr, nullptr, nullptr, EC_STOCK), -1);
}

// The code lists and the state questions are not EC rows: they answer
// before the run-wide question is asked and when EC statistics are off.
TEST_F(EcTrade, CodeListsAndStatesAnswerWithoutTheRunWideQuestion)
{
    projects.install({"DA0370"});
    // Reset after the install, so that no answer held from before the switch was set can stand.
    ResetPredicateCells();
    put_state("FR", "FR", 'Y', "FR111");
    put_state("CH", "CH", 'N', "CH222");
    EcWarehouseExtRec saved;
    std::memset(&saved, 0, sizeof saved);
    std::snprintf(saved.warehouse, sizeof saved.warehouse, "01");
    std::snprintf(saved.ec_our_ssd_state, sizeof saved.ec_our_ssd_state, "GB");
    vatfix::put_row(kWarehouseExt, &saved, sizeof saved, "01");

    EXPECT_EQ(EcCheckVatState("AT"), -1) << "the list is seeded on first use";
    EXPECT_TRUE(vatfix::read_row(TABLE_CENACODE, "095AT        "));
    EXPECT_EQ(EcCheckStateFileState("FR", 0, 1), -1);
    EXPECT_EQ(EcCheckStateFileCountry("CH", 0, 0), -1);
    EXPECT_STREQ(EcVatRegNumber("FR"), "FR111");
    char state[EC_STATE_SIZE] = "CH";
    // A row in the state file is enough here, even for CH marked 'N'; ZZ, which has no row, gives
    // 0.
    EXPECT_EQ(IsEcState(state), 1);
    int field = 0;
    std::strcpy(state, "FR");
    EXPECT_EQ(EcCheckOurState(state, &field), -1);
    LinkedList cache;
    EcWarehouseStateCacheCreate(&cache);
    EcWarehouseState(state, "01", FileHandle(kWarehouseExt, 2), &cache);
    EXPECT_STREQ(state, "GB");
    ListDestroy(&cache);

    ASSERT_EQ(IsEcTradeInUse(), 0) << "no ledger installed: EC statistics are off";
    EXPECT_EQ(EcCheckTransportMode("3"), -1);
    EXPECT_STREQ(EcVatRegNumber("CH"), "");
    std::strcpy(state, "ZZ");
    EXPECT_EQ(IsEcState(state), 0);
}

TEST_F(EcTrade, AnswerIsFixedForTheRun)
{
    // Neither NO nor YESS switches it on, and the 0 is then held: ST_INSTAL set to YES has no
    // effect until EcTradeResetRun() drops the answer.
    vatfix::put_key("SL_INSTAL", "NO");
    vatfix::put_key("PL_INSTAL", "YESS");
    EXPECT_EQ(IsEcTradeInUse(), 0);
    vatfix::put_key("ST_INSTAL", "YES");
    EXPECT_EQ(IsEcTradeInUse(), 0);
    EcWritePoLineExt("FIXED0001", "01", "WIDGET", "P", 1.5);
    EXPECT_FALSE(vatfix::read_row(kPoLineExt, "FIXED0001"));
    EcTradeResetRun();
    EXPECT_EQ(IsEcTradeInUse(), -1);
    EXPECT_STREQ(EcOurState(), "FR");
    EXPECT_STREQ(EcNonEcState(), "XX");
}

// Items are looked up once while their rows stay as they are, but a line
// always takes its item's row as it stands now: changed, added or removed
// since the last line that named it.
TEST_F(EcTrade, ALineTakesItsItemsRowAsItNowStands)
{
    ec_on();
    vatfix::put_key("STECWEIGHT", "NO");
    put_item(kStockExt, "01WIDGET", 2.5, 4);
    // The cases share one run and their order matters. K2 finds no GADGET row and K5 must still
    // see the one added since; K4 sees the changed WIDGET; K6, its row erased, falls back to the
    // line's 1.5 with no units.
    const struct {
        const char *line, *product;
        double weight, units;
        void (*before)();
    } cases[] = {
        {"K1", "WIDGET", 2.5, 4, nullptr},
        {"K2", "GADGET", 1.5, 0, nullptr},   // no row: the line's own weight
        {"K3", "WIDGET", 2.5, 4, nullptr},
        {"K4", "WIDGET", 3.5, 6, [] { put_item(kStockExt, "01WIDGET", 3.5, 6); }},
        {"K5", "GADGET", 8, 2, [] { put_item(kStockExt, "01GADGET", 8, 2); }},
        {"K6", "WIDGET", 1.5, 0, [] { vatfix::erase_row(kStockExt, "01WIDGET"); }},
    };
    for (const auto &c : cases) {
        if (c.before) c.before();
        EcWritePoLineExt(c.line, "01", c.product, "P", 1.5);
        PodeteRec row;
        ASSERT_TRUE(po_line(c.line, &row)) << c.line;
        EXPECT_DOUBLE_EQ(row.weight, c.weight) << c.line;
        EXPECT_DOUBLE_EQ(row.sup_units, c.units) << c.line;
    }
}

TEST_F(EcTrade, PurchaseLineTakesWeightAndUnitsByItsItem)
{
    ec_on();
    put_item(kStockExt, "01WIDGET", 2.5, 4);
    put_item(kServiceExt, "FREIGHT", 7, 9);
    // STECWEIGHT set to YES keeps the line's own weight for a stock item but still takes the
    // item's units. The key is set per case with no new run in between, so it is read when the
    // line is written.
    const struct {
        const char *line;
        const char *product;
        const char *type;
        const char *stecweight;
        double weight_in;
        double weight;
        double units;
    } cases[] = {
        {"L1", "NOEC", "P", "NO", 1.5, 1.5, 0},      // no item row: weight passed, no units
        {"L2", "WIDGET", "P", "NO", 1.5, 2.5, 4},    // item's values
        {"L3", "WIDGET", "p", "YES", 1.5, 1.5, 4},   // line weight, item's units
        {"L4", "FREIGHT", "S", "YES", 1.5, 7, 9},    // services ignore STECWEIGHT
        {"L5", "NOSERV", "S", "NO", 0.25, 0.25, 0},
    };
    for (const auto &c : cases) {
        vatfix::put_key("STECWEIGHT", c.stecweight);
        EcWritePoLineExt(c.line, "01", c.product, c.type, c.weight_in);
        PodeteRec row;
        ASSERT_TRUE(po_line(c.line, &row)) << c.line;
        EXPECT_STREQ(row.line_key, c.line);
        EXPECT_DOUBLE_EQ(row.weight, c.weight) << c.line;
        EXPECT_DOUBLE_EQ(row.sup_units, c.units) << c.line;
    }
    // Written again: replaced as a whole.
    vatfix::put_key("STECWEIGHT", "NO");
    EcWritePoLineExt("L1", "01", "WIDGET", "P", 9);
    PodeteRec row;
    ASSERT_TRUE(po_line("L1", &row));
    EXPECT_DOUBLE_EQ(row.weight, 2.5);
    EXPECT_DOUBLE_EQ(row.sup_units, 4);

    // The texts are padded with blanks to 13 characters, the weight with the 3 decimals of
    // STECKGDEC and the units with the 2 of STECSUDEC. For a line not found the weight text is
    // emptied and the record's weight is 0.
    char weight[EC_NUMTEXT_SIZE], units[EC_NUMTEXT_SIZE];
    EXPECT_EQ(EcReadPoLineExt("L1", weight, units, nullptr), -1);
    EXPECT_STREQ(weight, "2.500        ");
    EXPECT_STREQ(units, "4.00         ");
    EXPECT_EQ(EcReadPoLineExt("NOLINE", weight, units, &row), 0);
    EXPECT_STREQ(weight, "");
    EXPECT_DOUBLE_EQ(row.weight, 0);
}

// Type C removes a row that is there, while type B changes nothing: B1 keeps the weight 1 of its
// first write and does not take the 5.
TEST_F(EcTrade, CommentLineLosesItsRowAndBLineIsLeftAlone)
{
    ec_on();
    EcWritePoLineExt("C1", "01", "NOEC", "P", 1);
    EcWritePoLineExt("B1", "01", "NOEC", "P", 1);
    ASSERT_TRUE(vatfix::read_row(kPoLineExt, "C1"));
    EcWritePoLineExt("C1", "d1", "", "C", 0);
    EXPECT_FALSE(vatfix::read_row(kPoLineExt, "C1"));
    EcWritePoLineExt("B1", "01", "NOEC", "B", 5);
    PodeteRec row;
    ASSERT_TRUE(po_line("B1", &row));
    EXPECT_DOUBLE_EQ(row.weight, 1);
    // These kinds must delete nothing, even with a key that exists in the line table.
    for (int kind : {(int)EC_NO_TABLE, 15, -1}) EcDeleteExtRecord("B1", kind, -1, 0, "");
    EXPECT_TRUE(vatfix::read_row(kPoLineExt, "B1"));
    EcDeleteExtRecord("B1", EC_PO_LINE, -1, 0, "");
    EXPECT_FALSE(vatfix::read_row(kPoLineExt, "B1"));
}

TEST_F(EcTrade, SupplierRowIsReadAndDeletedThroughTheCompanysOwnOpen)
{
    constexpr int kSupplierExt = 31;   // "plsuppe.m"
    ec_on();
    PlsuppeRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.account, sizeof r.account, "SUP1");
    std::snprintf(r.ec_state, sizeof r.ec_state, "DE");
    vatfix::put_row(kSupplierExt, &r, sizeof r, "SUP1");
    const char *company = vatfix::company().c_str();
    EcPartyExtRec row;
    // Filled with x, so an untouched buffer cannot pass for a loaded or a cleared one.
    std::memset(&row, 'x', sizeof row);
    EXPECT_EQ(EcReadPartyExt("SUP1", &row, 1, company), -1);
    EXPECT_STREQ(row.ec_state, "DE");
    EXPECT_EQ(EcReadPartyExt("NONE", &row, 1, company), 0);
    EXPECT_STREQ(row.account, "") << "a missing row clears the buffer";
    EcDeleteExtRecord("SUP1", EC_SUPPLIER, -1, 0, company);
    EXPECT_FALSE(vatfix::read_row(kSupplierExt, "SUP1"));
}

// With 1 as the second argument the header is stored without any keys typed. A new row takes our
// state, FR; a row already there, changed to DE in between, is kept, and the call still answers
// -1.
TEST_F(EcTrade, NewOrderHeaderGetsOurStateAndAnOldOneIsKept)
{
    ec_on();
    EXPECT_EQ(EcPoHeaderScreen("PO1", 1), -1);
    PoheadeRec row;
    ASSERT_TRUE(vatfix::read_row(kPoHeadExt, "PO1", &row, sizeof row));
    EXPECT_STREQ(row.ec_our_state, "FR");
    std::snprintf(row.ec_our_state, sizeof row.ec_our_state, "DE");
    vatfix::put_row(kPoHeadExt, &row, sizeof row, "PO1");
    EXPECT_EQ(EcPoHeaderScreen("PO1", 1), -1);
    ASSERT_TRUE(vatfix::read_row(kPoHeadExt, "PO1", &row, sizeof row));
    EXPECT_STREQ(row.ec_our_state, "DE");
}

TEST_F(EcTrade, HeaderEnteredOnItsFormIsStored)
{
    ec_on();
    vatfix::put_key("VATREGDE", "DE123456789");
    scr_script_push("=QQ,F9,RETURN,=DE,F9");   // a state not on the list is refused first
    EXPECT_EQ(EcPoHeaderScreen("PO2", 0), -1);
    EXPECT_TRUE(fakekeys::popped("miss_nacode_095"));
    PoheadeRec row;
    ASSERT_TRUE(vatfix::read_row(kPoHeadExt, "PO2", &row, sizeof row));
    EXPECT_STREQ(row.ec_our_state, "DE");
    // F1 leaves the form: the answer is 0 and the GB typed before it is dropped, so the row keeps
    // DE.
    scr_script_push("=GB,F1");
    EXPECT_EQ(EcPoHeaderScreen("PO2", 0), 0);
    ASSERT_TRUE(vatfix::read_row(kPoHeadExt, "PO2", &row, sizeof row));
    EXPECT_STREQ(row.ec_our_state, "DE");
}

// The first EcCheckState() fills the list: no codes exist before it and 28 after, 27 states and XX
// for outside the EC.
TEST_F(EcTrade, FirstUseOfAListSeedsItsDefaultsOnce)
{
    ec_on();
    EXPECT_EQ(HasNarrativeCodes("093"), 0);
    EXPECT_EQ(EcCheckState("AT"), -1);
    NarrativeTypeRec type;
    ASSERT_TRUE(vatfix::read_row(TABLE_CENATYPE, "093", &type, sizeof type));
    EXPECT_EQ(type.validate[0], 'y');
    EXPECT_STREQ(type.code_format, "U2");
    EXPECT_STREQ(type.desc_format, "S60");
    int count = 0;
    for (const char *code : {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI", "FR", "GB", "GR", "HU",
                             "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "SE", "XX"}) {
        char key[16];
        std::snprintf(key, sizeof key, "%-3.3s%-10.10s", "093", code);
        count += vatfix::read_row(TABLE_CENACODE, key);
    }
    EXPECT_EQ(count, 28);
    NarrativeCodeRec at;
    ASSERT_TRUE(vatfix::read_row(TABLE_CENACODE, "093AT        ", &at, sizeof at));
    EXPECT_STREQ(at.description, "Austria");
    EXPECT_EQ(EcCheckState("EL"), 0);      // Greece is GR among these states
    EXPECT_EQ(EcCheckVatState("EL"), -1);  // and EL among the VAT states
    // Seeded once: a code removed afterwards is not put back in this run.
    vatfix::erase_row(TABLE_CENACODE, "093AT        ");
    vatfix::erase_row(TABLE_CENACODE, "093BE        ");
    // Without this, cached codes could hide what the table now holds.
    ResetNarrativeCaches();
    EcSeedStates();
    EXPECT_FALSE(vatfix::read_row(TABLE_CENACODE, "093AT        "));
}

// One code of the company's own is enough to stop the seeding: OWN passes and EXW stays unknown.
TEST_F(EcTrade, ListWithACodeOfItsOwnGetsNoDefaults)
{
    ec_on();
    NarrativeTypeRec type;
    std::memset(&type, 0, sizeof type);
    std::snprintf(type.type, sizeof type.type, "094");
    type.validate[0] = 'y';
    vatfix::put_row(TABLE_CENATYPE, &type, sizeof type, "094");
    NarrativeCodeRec own;
    std::memset(&own, 0, sizeof own);
    std::snprintf(own.key, sizeof own.key, "%-3.3s%-10.10s", "094", "OWN");
    vatfix::put_row(TABLE_CENACODE, &own, sizeof own, own.key);
    EXPECT_EQ(EcCheckDeliveryTerms("OWN"), -1);
    EXPECT_EQ(EcCheckDeliveryTerms("EXW"), 0);
    EXPECT_FALSE(vatfix::read_row(TABLE_CENACODE, "094EXW       "));
}

// An empty state is filled with ECSTATE in the caller's buffer, so the buffer needs room for it.
// FR then fails as our state because SetUp dropped VATREGFR, while XX passes without a number.
TEST_F(EcTrade, StatesFromSystemKeys)
{
    ec_on();
    char state[EC_STATE_SIZE] = "";
    EXPECT_EQ(IsEcState(state), 1);
    EXPECT_STREQ(state, "FR");
    std::strcpy(state, "XX");
    EXPECT_EQ(IsEcState(state), 0);

    std::strcpy(state, "XX");
    int field = 0;
    EXPECT_EQ(EcCheckOurState(state, &field), -1);   // outside the EC: no number needed
    std::strcpy(state, "");
    EXPECT_EQ(EcCheckOurState(state, &field), 0);
    EXPECT_TRUE(fakekeys::popped("no_reg_no"));
    EXPECT_STREQ(state, "FR");

    vatfix::put_key("VATREGDE", "DE999");
    EXPECT_STREQ(EcVatRegNumber("DE"), "DE999");
    // One answer is held at a time. Asking for DE again gives the old number; asking for FR
    // replaces what is held, so the next question for DE reads the changed key.
    vatfix::put_key("VATREGDE", "DE000");
    EXPECT_STREQ(EcVatRegNumber("DE"), "DE999");     // the last answer is kept
    EXPECT_STREQ(EcVatRegNumber("FR"), "");
    EXPECT_STREQ(EcVatRegNumber("DE"), "DE000");
}

TEST_F(EcTrade, StatesFromTheStateFile)
{
    projects.install({"DA0370"});
    ResetPredicateCells();
    ec_on();
    put_state("FR", "FR", 'Y', "FR111");
    put_state("CH", "CH", 'N', "CH222");
    EXPECT_STREQ(EcVatRegNumber("FR"), "FR111");
    EXPECT_STREQ(EcVatRegNumber("CH"), "");
    // CH is on file but outside the EC: refused with both arguments 1, accepted with both 0. ZZ
    // has no row and gets a different popup.
    EXPECT_EQ(EcCheckStateFileState("CH", 1, 1), 0);
    EXPECT_TRUE(fakekeys::popped("not_ecstate"));
    EXPECT_EQ(EcCheckStateFileState("CH", 0, 0), -1);
    EXPECT_EQ(EcCheckStateFileState("ZZ", 1, 0), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_state"));
    char state[EC_STATE_SIZE] = "CH";
    EXPECT_EQ(IsEcState(state), 1);
    std::strcpy(state, "ZZ");
    EXPECT_EQ(IsEcState(state), 0);
    int field = 0;
    std::strcpy(state, "CH");
    // CH, for which IsEcState() answers 1, is still refused as our own state, and field comes back
    // as 1.
    EXPECT_EQ(EcCheckOurState(state, &field), 0);
    EXPECT_EQ(field, 1);
    std::strcpy(state, "FR");
    EXPECT_EQ(EcCheckOurState(state, &field), -1);
}

TEST_F(EcTrade, WarehouseStateComesFromItsCachedRow)
{
    ec_on();
    EcWarehouseExtRec saved;
    std::memset(&saved, 0, sizeof saved);
    std::snprintf(saved.warehouse, sizeof saved.warehouse, "01");
    std::snprintf(saved.ec_our_ssd_state, sizeof saved.ec_our_ssd_state, "GB");
    std::snprintf(saved.ec_our_vat_state, sizeof saved.ec_our_vat_state, "IE");
    // This mark decides which state is taken: with it the VAT state, IE; without it, as in
    // warehouse 02, the SSD state, GB.
    saved.saved[0] = '1';
    vatfix::put_row(kWarehouseExt, &saved, sizeof saved, "01");
    EcWarehouseExtRec plain = saved;
    std::snprintf(plain.warehouse, sizeof plain.warehouse, "02");
    plain.saved[0] = '\0';
    vatfix::put_row(kWarehouseExt, &plain, sizeof plain, "02");

    LinkedList cache;
    EcWarehouseStateCacheCreate(&cache);
    const int handle = FileHandle(kWarehouseExt, 2);
    char state[EC_STATE_SIZE];
    EcWarehouseState(state, "01", handle, &cache);
    EXPECT_STREQ(state, "IE");
    EcWarehouseState(state, "02", handle, &cache);
    EXPECT_STREQ(state, "GB");
    EcWarehouseState(state, "09", handle, &cache);
    EXPECT_STREQ(state, "");
    EXPECT_EQ(cache.count, 3);   // the missing warehouse is cached too
    // The row is gone but the cached copy still answers, so a caller that must see warehouse
    // changes needs a new cache.
    vatfix::erase_row(kWarehouseExt, "01");
    EcWarehouseState(state, "01", handle, &cache);
    EXPECT_STREQ(state, "IE");
    ListDestroy(&cache);
}

} // namespace

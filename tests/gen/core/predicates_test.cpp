// Feature predicates: switches through the runtime's list of installed
// projects, cells and their refresh rules, conflicts between switches, and
// options over keys and the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbihdr.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "suite_company.h"
#include "temp_company.h"

namespace {

using fakekeys::values;

// Each test starts with an empty project list and the module po, then sets projects and key values
// before it asks. Many predicates keep an answer in a cell, so a test that changes the inputs
// halfway calls ResetPredicateCells() where a fresh answer is wanted, and leaves the call out
// where keeping or asking again is the thing under test.
class Predicates : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakekeys::reset_all();
        projects.install({});
        Set_module("po");
    }
    // The key reader is global to the process, so it is taken out here and does not carry over to
    // the next fixture.
    void TearDown() override { SetSysKeyReader(nullptr); }
    static void Set_module(const char *module) { std::snprintf(Get_module(), 8, "%s", module); }
    // install() replaces the whole list instead of adding to it: install({}) switches everything
    // off.
    fakekeys::Projects projects;
};

TEST_F(Predicates, SwitchNameGivesTheProjectNumber)
{
    // DA1000 is on the list so that the DA0100 question below has a near match: the names give
    // 1000 and 100, and a comparison of part of the digits would take one for the other.
    projects.install({"DA0370", "DA1000"});
    EXPECT_NE(IsDaSwitchOn("DA0370", 0), 0);
    EXPECT_NE(IsDaSwitchOn("DA1000", -1), 0);
    EXPECT_EQ(IsDaSwitchOn("DA0371", 0), 0);
    EXPECT_EQ(IsDaSwitchOn("DA0100", 0), 0);   // 1000 is not 100
}

TEST_F(Predicates, StatusWordSurvivesSwitchQuestions)
{
    projects.install({"DA0370"});
    // The status word is set to a known value before each question, once for an installed project
    // and once for one that is not, because callers may ask a switch between a file call and the
    // test of its result.
    Seterrcode(MISSING);
    EXPECT_NE(IsDa0370Installed(), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    Seterrcode(LOCKED);
    EXPECT_EQ(IsDa0199Installed(), 0);
    EXPECT_EQ(*Geterrcode(), LOCKED);
}

TEST_F(Predicates, RefreshRulesOfTheCells)
{
    // Asked at every call: follows the list.
    projects.install({"DA0659"});
    EXPECT_NE(IsDa0659Installed(), 0);
    projects.install({});
    EXPECT_EQ(IsDa0659Installed(), 0);

    // Marker 1: a positive answer is asked again, a false one is kept.
    projects.install({"DA0370"});
    EXPECT_NE(IsDa0370Installed(), 0);
    projects.install({});
    EXPECT_EQ(IsDa0370Installed(), 0);
    projects.install({"DA0370"});
    // DA0370 is on the list again, yet the 0 from the step before still stands. DA0659 above would
    // follow the list here.
    EXPECT_EQ(IsDa0370Installed(), 0);

    // Markers -99, -1 (equal) and -3: the first answer stays.
    projects.install({"DA0326", "DA0536", "DA0235"});
    // These three calls fill the cells. Without them the questions after install({}) would be the
    // first ones asked and would answer off.
    EXPECT_NE(IsDa0326Installed(), 0);
    EXPECT_NE(IsDa0536Installed(), 0);
    EXPECT_NE(IsDa0235Installed(), 0);
    projects.install({});
    EXPECT_NE(IsDa0326Installed(), 0);
    EXPECT_NE(IsDa0536Installed(), 0);
    EXPECT_NE(IsDa0235Installed(), 0);
}

// Both cells go through three steps: all projects present gives 1, one of each pair removed gives
// 0, and all present again still gives 0. DA0417 and DA0370 stay installed throughout, so the
// change comes from DA0477 and DA1233 alone.
TEST_F(Predicates, CombinedWithTrueValueOneAskAgainWhileTrue)
{
    projects.install({"DA0417", "DA0477", "DA1233", "DA0370"});
    EXPECT_EQ(IsDa0477WithDa0417(), 1);
    EXPECT_EQ(IsDa1233WithDa0370(), 1);
    projects.install({"DA0417", "DA0370"});
    EXPECT_EQ(IsDa0477WithDa0417(), 0);
    EXPECT_EQ(IsDa1233WithDa0370(), 0);
    projects.install({"DA0417", "DA0477", "DA1233", "DA0370"});
    EXPECT_EQ(IsDa0477WithDa0417(), 0);   // false is kept for the run
    EXPECT_EQ(IsDa1233WithDa0370(), 0);
}

TEST_F(Predicates, Da0417HidesDa0460AndDa0525)
{
    projects.install({"DA0417", "DA0460", "DA0525"});
    EXPECT_EQ(IsDa0460Installed(), 0);
    EXPECT_EQ(IsDa0525Installed(), 0);
    projects.install({"DA0460", "DA0525"});
    // The zeros of the first half must not answer for the second, so the cells are cleared once
    // DA0417 is off the list.
    ResetPredicateCells();
    EXPECT_NE(IsDa0460Installed(), 0);
    EXPECT_NE(IsDa0525Installed(), 0);
}

TEST_F(Predicates, Da0331IsOffInTheVoteLedger)
{
    projects.install({"DA0331"});
    Set_module("vl");
    EXPECT_EQ(IsDa0331InstalledForVl(), 0);
    // The module changes without a reset of the cells, so the off answer given for vl must not be
    // kept for po.
    Set_module("po");
    EXPECT_NE(IsDa0331InstalledForVl(), 0);
}

TEST_F(Predicates, FirstOfSeveralSwitchesIsKept)
{
    // One project of the three is enough for a true answer, and that answer outlives the list it
    // came from.
    projects.install({"DA0615"});
    EXPECT_NE(IsDa0262Or0526Or0615(), 0);
    projects.install({});
    EXPECT_NE(IsDa0262Or0526Or0615(), 0);
}

TEST_F(Predicates, FixedAndForwardingAnswers)
{
    EXPECT_EQ(IsGaModuleOn(), -1);
    EXPECT_EQ(IsGpModuleOn(), -1);
    EXPECT_EQ(IsGmModuleOn(), -1);
    EXPECT_EQ(IsDiscreteTransactionOn(), -1);
    EXPECT_EQ(IsFixedOffSwitch(), 0);
    EXPECT_EQ(IsFixedOneSwitch(), 1);
    projects.install({"DA0848"});
    // The answer asked with an argument must not stay behind for the question without one, which
    // follows the emptied list two lines on.
    EXPECT_NE(IsDa0848ActiveFor("anything"), 0);
    projects.install({});
    EXPECT_EQ(IsDa0848Active(), 0);
}

TEST_F(Predicates, MutuallyExclusiveSwitchesEndTheRun)
{
    projects.install({"DA0514", "DA1197"});
    // EXPECT_EXIT runs the call in a child process. The run that ends is the child's, and whatever
    // the child puts in its cells is lost, so this process can go on asking.
    EXPECT_EXIT(IsDa0514Installed(), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "DA0514 and DA1197 cannot be installed together");
    EXPECT_EXIT(IsDa1197Installed(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "DA0514 and DA1197");
    EXPECT_EQ(IsDa0282Installed(), 0);   // off: the check is not reached
    // The 0 just given for DA0282 must not be kept: with the project now installed, the same
    // question has to get as far as the check of the conflicting pair.
    projects.install({"DA0514", "DA1197", "DA0282", "DA0619"});
    EXPECT_EXIT(IsDa0282Installed(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "DA0514 and DA1197");
    EXPECT_EXIT(IsDa0619Installed(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "DA0514 and DA1197");
    // With DA1197 gone the pair no longer conflicts, so the same predicates return normally in
    // this process.
    projects.install({"DA0514"});
    EXPECT_EQ(IsDa0514Installed(), 1);
    EXPECT_EQ(IsDa1197Installed(), 0);
}

TEST_F(Predicates, NeededSwitchMissingShowsOnePopupAndCountsAsOff)
{
    projects.install({"DA1326"});
    EXPECT_EQ(IsDa1326Installed(), 0);
    EXPECT_EQ(IsDa1326Installed(), 0);
    // Two questions but one popup: the second answer comes from the cell. The check also stops at
    // the first project it misses, so the DA0533 message does not follow, although that project is
    // not installed either.
    EXPECT_EQ(fakekeys::pop_count("need_0403_for_1326"), 1);
    EXPECT_FALSE(fakekeys::popped("need_0533_for_1326"));
}

TEST_F(Predicates, UncachedConflictShowsAtEveryCall)
{
    projects.install({"DA0277"});
    EXPECT_EQ(IsDa0277Installed(), 0);
    EXPECT_EQ(IsDa0277Installed(), 0);
    // In contrast to DA1326 nothing is kept here, so two questions give two popups, and installing
    // DA0282 changes the answer below without a reset.
    EXPECT_EQ(fakekeys::pop_count("need_282_for_277"), 2);
    projects.install({"DA0277", "DA0282"});
    EXPECT_EQ(IsDa0277Installed(), -1);
}

TEST_F(Predicates, Da1308NeedsItsOptionsInOrder)
{
    projects.install({"DA1308", "DA1313"});
    values()["CK_INSTAL"] = "YES";
    EXPECT_EQ(IsDa1308Installed(), 0);
    EXPECT_TRUE(fakekeys::popped("need_slcredgen"));
    EXPECT_FALSE(fakekeys::popped("need_ck"));
    // DA1313 depends on the answer for DA1308, not on its place in the list: DA1308 is installed
    // but counts as off, so DA1313 is off too and shows its own message.
    EXPECT_EQ(IsDa1313Installed(), 0);
    EXPECT_TRUE(fakekeys::popped("need_1308"));
}

TEST_F(Predicates, SingleKeyPredicates)
{
    // This key works in reverse: YES switches the predicate off.
    values()["POBUYIDOFF"] = "YES";
    EXPECT_EQ(IsPoBuyerIdOn(), 0);
    values()["PLBACSREF"] = "NAME";
    EXPECT_EQ(IsPlBacsRefIrOrName(), 1);
    // The key changes without a reset and the answer changes with it, so this predicate must read
    // the key at each of these calls. The same holds for OPECVATLN below, where blanks count as
    // not set.
    values()["PLBACSREF"] = "REF";
    EXPECT_EQ(IsPlBacsRefIrOrName(), 0);
    values()["OPECVATLN"] = "  ";
    EXPECT_EQ(IsOpEcVatLineSet(), 0);
    values()["OPECVATLN"] = "A1";
    EXPECT_EQ(IsOpEcVatLineSet(), -1);
    EXPECT_EQ(IsMrIncLibtOn(), 1);   // missing key
    // A code that a successful key read would not leave behind, so the check below shows that the
    // status word was put back or not touched.
    Seterrcode(DUPLICATE);
    values()["RB_INSTAL"] = "YES";
    EXPECT_EQ(IsRbInstalled(), -1);
    EXPECT_EQ(*Geterrcode(), DUPLICATE);
    values()["SAM_INSTAL"] = "YES";
    EXPECT_EQ(IsSamInstalled(), -1);
    EXPECT_EQ(fakekeys::reads().back().second, 5);   // read option "10"
}

TEST_F(Predicates, StockMaxBatchKeepsWithinRange)
{
    // The accepted range is 0 to 230, and a value outside it falls back to 230, not to the nearest
    // limit: -5 gives 230, not 0. 231 and 230 test the upper edge, and 0 is a valid setting of its
    // own.
    const struct {
        const char *value;
        int answer;
    } cases[] = {{nullptr, 230}, {"-5", 230}, {"231", 230}, {"0", 0}, {"230", 230}, {"100", 100}};
    for (auto &c : cases) {
        ResetPredicateCells();
        // A nullptr row removes the key altogether; otherwise the value of an earlier row would
        // still be there.
        if (c.value) values()["STMAXBATCH"] = c.value;
        else values().erase("STMAXBATCH");
        Seterrcode(LOCKED);
        EXPECT_EQ(StockMaxBatch(), c.answer) << (c.value ? c.value : "missing");
        EXPECT_EQ(*Geterrcode(), LOCKED);
    }
}

TEST_F(Predicates, NlDocumentKeyIsReadPerKind)
{
    projects.install({"DA1169"});
    values()["NL_INSTAL"] = "YES";
    values()["NLDOCSI"] = "YES";
    EXPECT_EQ(IsNlDocumentKeyOn("SI"), -1);
    EXPECT_EQ(IsNlDocumentKeyOn("SC"), 0);
    // SC is asked twice but read once, as the counts below show. Its 0 is kept apart from the
    // answer for SI, so one kind does not answer for another.
    EXPECT_EQ(IsNlDocumentKeyOn("SC"), 0);
    EXPECT_EQ(fakekeys::reads_of("NLDOCSI"), 1);
    EXPECT_EQ(fakekeys::reads_of("NLDOCSC"), 1);
}

TEST_F(Predicates, SupplierTotalsDependOnDa1174)
{
    values()["PLSUPPTOTM"] = "YES";
    EXPECT_EQ(IsPlSupplierTotalOn("X"), 1);
    EXPECT_EQ(IsPlFactorTotalOn("M"), 0);
    // PLSUPPTOTM stays YES, so the cells must be cleared for DA1174 to make a difference: X then
    // goes from 1 to 0, and M answers 1.
    ResetPredicateCells();
    projects.install({"DA1174"});
    *Getfnkey() = 7;
    EXPECT_EQ(IsPlSupplierTotalOn("X"), 0);
    EXPECT_EQ(IsPlSupplierTotalOn("M"), 1);
    // The question must leave the function key as the caller had it.
    EXPECT_EQ(*Getfnkey(), 7);
}

TEST_F(Predicates, EnvironmentSwitches)
{
    // The variables may be inherited from the shell that runs the tests, so they are removed first
    // to see the defaults: order hold is on when unset, bill perform is off.
    unsetenv("OPORDHOLD");
    unsetenv("SBBILLPERFORM");
    EXPECT_EQ(IsOpOrderHoldOn(), 1);
    EXPECT_EQ(IsSbBillPerformOn(), 0);
    ResetPredicateCells();
    setenv("OPORDHOLD", "NO", 1);
    setenv("SBBILLPERFORM", "YES", 1);
    EXPECT_EQ(IsOpOrderHoldOn(), 0);
    EXPECT_EQ(IsSbBillPerformOn(), 1);
    unsetenv("OPORDHOLD");
    unsetenv("SBBILLPERFORM");
    values()["SLGENFORM"] = "YES";
    // SLGENFORM says YES, but this environment setting overrules the key and leaves a line on the
    // log.
    setenv("FORMACCESS", "ISAMONLY", 1);
    EXPECT_EQ(IsSlGenFormOn(), 0);
    EXPECT_GE(scr_log_find("FORMACCESS ISAMONLY", 0), 0);
    // The environment belongs to the whole process, so the setting is removed before other tests
    // run.
    unsetenv("FORMACCESS");
}

TEST_F(Predicates, ChequeNameKeyMustBeANumberUpTo80)
{
    // One value above the limit, one below zero and one that is no number. Each is asked twice and
    // may show one popup, so the 0 for a bad value has to be kept.
    for (const char *bad : {"81", "-1", "ABC"}) {
        ResetPredicateCells();
        scr_log_clear();
        values()["PLCHEQNAME"] = bad;
        EXPECT_EQ(PlChequeNameLines(), 0) << bad;
        EXPECT_EQ(PlChequeNameLines(), 0) << bad;
        EXPECT_EQ(fakekeys::pop_count("invalid_syskey"), 1) << bad;
    }
    ResetPredicateCells();
    scr_log_clear();
    // Blanks and "0" are valid ways to have no cheque name, so they answer 0 without the popup
    // that a bad value brings. The -1 from scr_log_find means that the text was not found.
    values()["PLCHEQNAME"] = "  ";
    EXPECT_EQ(PlChequeNameLines(), 0);
    values()["SLCHEQNAME"] = "0";
    EXPECT_EQ(SlChequeNameLines(), 0);
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
}

TEST_F(Predicates, VatAmendTableIsOffWithSplitVat)
{
    // With the first three keys at YES and OPSPLITVAT at NO the answer is 1, as
    // VatAmendMakesTheDiscountVatTable shows. Here the fourth key alone turns it to 0.
    for (const char *k : {"OPDISCVDIF", "OPVATAMEND", "OPORDDISC", "OPSPLITVAT"}) values()[k] = "YES";
    EXPECT_EQ(OpVatAmendTable(), 0);
}

TEST_F(Predicates, BudgetCheckNeedsItsSwitchAndKeys)
{
    values()["POUSERBUDG"] = "YES";
    EXPECT_EQ(IsPoBudgetCheckInUse(), 0);
    // The key alone gave 0; the cells are cleared so that the question is put again with the
    // project installed.
    ResetPredicateCells();
    projects.install({"DA0246"});
    EXPECT_EQ(IsPoBudgetCheckInUse(), -1);
}

TEST_F(Predicates, InvoiceLockNeedsNoSequenceWithoutDa0687)
{
    values()["OPINVLOCKX"] = "NO";
    // This predicate is true for the value NO, not for YES.
    EXPECT_EQ(IsOpInvLockXNo(), 1);
    EXPECT_EQ(IsOpInvLockOrHold(), 1);
}

// Predicates over a company made by the dictionary: tables an option makes
// the first time it is asked (dropped first, so the predicate has to make them
// again with the dictionary's layout) and tables a predicate reads.
class CompanyTables : public Predicates {
protected:
    // One company serves the whole suite, so tables and rows left by one test are there for the
    // next. Each test drops or clears the tables whose state it depends on.
    static inline testco::TempCompany co;
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(co.create("ordfeed-ondemand")); }
    static void TearDownTestSuite() { testco::drop_suite_company(co); }
    void SetUp() override
    {
        // The base set-up comes first because it resets the fake keys; CEFILESDD set before it
        // could be lost.
        Predicates::SetUp();
        co.use();
        FileCloseAllSlots();
        values()["CEFILESDD"] = "ce/";
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        Predicates::TearDown();
    }
    // Writes one row through a handle of its own. A failed ASSERT_GE leaves this helper and not
    // the calling test, which then goes on without the row.
    static void put(const std::string &p, const void *row, int length)
    {
        int h = dbi_open(p.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0) << p;
        EXPECT_GE(dbi_write(h, row, length, 0), 0) << p;
        dbi_close(h, 0);
    }
    // Passes -1 to dbi_drop, where the tests that want the table itself gone pass 0; its callers
    // write new rows with put() straight afterwards.
    static void clear(const std::string &p) { ASSERT_EQ(dbi_drop(p.c_str(), -1, 0), NOERROR) << p; }
    static std::string path(const char *dir, const char *file) { return co.company() + "/" + dir + file; }
    static bool exists(const std::string &p)
    {
        char db[1024], table[128];
        return dbi_physical_name(p.c_str(), db, sizeof db, table, sizeof table) == NOERROR;
    }
    // The open table's layout names the column and has the row length.
    static void expect_layout(const std::string &p, const char *dicttable, int reclen, const char *column)
    {
        int h = dbi_open(p.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0) << p;
        const RtTableLayout *layout = nullptr;
        ASSERT_GE(dbi_layout_of(h, &layout), 0);
        ASSERT_NE(layout, nullptr);
        EXPECT_STREQ(layout->name, dicttable);
        EXPECT_EQ(layout->reclen, reclen);
        bool found = false;
        for (int c = 0; c < layout->ncols; ++c) found = found || std::string(layout->cols[c].name) == column;
        EXPECT_TRUE(found) << column;
        dbi_close(h, 0);
    }
};

TEST_F(CompanyTables, ChequeNameAbove0MakesTheTableOfTheDictionary)
{
    // Each dir ends in a slash because path() joins it directly to the file name: pl/ and
    // plsuppcn.m give pl/plsuppcn.m under the company.
    const struct {
        const char *key, *dirkey, *dir, *file, *dicttable;
        int reclen;
        int (*lines)(void);
    } cases[] = {
        {"PLCHEQNAME", "PLFILESDD", "pl/", "plsuppcn.m", "purchase_supp_cn", 172, PlChequeNameLines},
        {"SLCHEQNAME", "SLFILESDD", "sl/", "slcustcn.m", "sales_customer_cn", 172, SlChequeNameLines},
        {"CBCHEQNAME", "CBFILESDD", "cb/", "cbbatchcn.m", "cash_batch_cn", 196, CbChequeNameLines},
    };
    for (auto &c : cases) {
        const std::string table = path(c.dir, c.file);
        // The company already has this table from the dictionary. It has to go first, or the
        // existence check further down would pass without the predicate doing anything.
        ASSERT_EQ(dbi_drop(table.c_str(), 0, 0), NOERROR) << c.file;
        ASSERT_FALSE(exists(table)) << c.file;
        values()[c.dirkey] = c.dir;
        values()[c.key] = "0";
        ResetPredicateCells();
        EXPECT_EQ(c.lines(), 0) << c.key;
        EXPECT_FALSE(exists(table)) << "0 makes nothing: " << c.file;
        values()[c.key] = "2";
        ResetPredicateCells();
        // The answer is 1 for the value 2, and also for 80 in the next test: it says that the name
        // is in use, not how many characters it has.
        EXPECT_EQ(c.lines(), 1) << c.key;
        ASSERT_TRUE(exists(table)) << c.file;
        expect_layout(table, c.dicttable, c.reclen, "cheque_name2");
        EXPECT_EQ(c.lines(), 1) << "kept: " << c.key;
        EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.key;
    }
}

TEST_F(CompanyTables, ExistingChequeNameRowsAreKept)
{
    values()["PLFILESDD"] = "pl/";
    values()["PLCHEQNAME"] = "80";
    const std::string table = path("pl/", "plsuppcn.m");
    ResetPredicateCells();
    ASSERT_EQ(PlChequeNameLines(), 1);
    // The row is as long as the 172 bytes the layout gives. The supplier key takes the first 10
    // bytes and the cheque name starts at byte 10, with room for 80 characters and the end mark.
    char row[172] = {};
    std::snprintf(row, 10, "%s", "S001");
    std::snprintf(row + 10, 81, "%s", "Pay to the order of");
    int h = dbi_open(table.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    ASSERT_GE(dbi_write(h, row, sizeof row, 0), 0);
    dbi_close(h, 0);
    // Without this reset the next answer would come from the cell and the table would not be
    // opened at all, so the row's survival would prove nothing.
    ResetPredicateCells();
    ASSERT_EQ(PlChequeNameLines(), 1);   // opens: the table is not made again
    h = dbi_open(table.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    char key[DBI_KEY_SIZE + 1] = "S001";
    char back[172] = {};
    EXPECT_GE(dbi_read(h, DBI_READ_D, key, 1, 0, back, sizeof back), 0);
    EXPECT_STREQ(back + 10, "Pay to the order of");
    dbi_close(h, 0);
}

TEST_F(CompanyTables, VatAmendMakesTheDiscountVatTable)
{
    const std::string table = path("op/", "opheadvt.m");
    ASSERT_EQ(dbi_drop(table.c_str(), 0, 0), NOERROR);
    for (const char *k : {"OPDISCVDIF", "OPVATAMEND", "OPORDDISC"}) values()[k] = "YES";
    values()["OPSPLITVAT"] = "NO";
    EXPECT_EQ(OpVatAmendTable(), 1);
    ASSERT_TRUE(exists(table));
    expect_layout(table, "sop_order_heade_vt", 20, "discount_vat_code");
}

TEST_F(CompanyTables, BankAuditNarrativeNeedsACodeOfType079)
{
    const std::string types = path("ce/", "cenatype.m"), codes = path("ce/", "cenacode.m");
    // Codes that came with the company could satisfy the predicate, so both tables start empty.
    clear(types);
    clear(codes);
    NarrativeTypeRec type = {};
    std::snprintf(type.type, sizeof type.type, "079");
    put(types, &type, sizeof type);
    NarrativeCodeRec other = {};
    // The key is the type in 3 characters followed by the code padded to 10. With no 079 row on
    // file, a search from 079 would land on this 080 row, so the type found has to be compared.
    std::snprintf(other.key, sizeof other.key, "%-3.3s%-10.10s", "080", "X");
    put(codes, &other, sizeof other);
    EXPECT_EQ(IsBcAuditNarrative(), 0);   // a code of the next type is not one of 079

    NarrativeCodeRec code = {};
    std::snprintf(code.key, sizeof code.key, "%-3.3s%-10.10s", "079", "CHQ");
    std::snprintf(code.description, sizeof code.description, "Cheque");
    put(codes, &code, sizeof code);
    EXPECT_EQ(IsBcAuditNarrative(), 0);   // kept for the run
    ResetPredicateCells();
    EXPECT_EQ(IsBcAuditNarrative(), -1);
}

TEST_F(CompanyTables, InvoiceNumberSequenceByRangeType)
{
    const std::string types = path("ce/", "cestype.m");
    clear(types);
    // The range name fills 10 characters and its type follows at byte 10. INVRANGE2 therefore
    // differs from the stored name at its ninth character, where the row has a blank.
    char row[36] = {};
    std::snprintf(row, sizeof row, "%-10.10s%s", "INVRANGE", "SOP");
    put(types, row, sizeof row);
    projects.install({"DA0687"});
    // Either key may name the range: the first row matches through the credit note key alone, the
    // second through the invoice key alone.
    const struct {
        const char *crn, *inv;
        int answer;
    } cases[] = {
        {"INVRANGE", "OTHER", 1},
        {"INVOICE", "INVRANGE", 1},
        {"INVOICE", "INVRANGE2", 0},   // the first ten characters must match
        {"INVOICE", "OTHER", 0},
    };
    for (auto &c : cases) {
        values()["OPLASTCRN"] = c.crn;
        values()["OPLASTINV"] = c.inv;
        ResetPredicateCells();
        EXPECT_EQ(IsOpNumberSequenceType(), c.answer) << c.crn << " " << c.inv;
    }
}

// The master data path's database against the company's: the same directory,
// a company without a database of its own under the master, and a company
// with its own.
TEST(MasterDatabase, CompanyInTheMasterPathsDatabase)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-masterdb"));
    const std::string master = dir.file("master"), own = dir.file("master/own"), bare = dir.file("master/bare"),
                      apart = dir.file("apart");
    // Making master/own also makes master, which has to exist before the database file is written
    // into it. The directory apart lies beside master, not under it.
    for (const std::string &d : {own, bare, apart}) std::filesystem::create_directories(d);
    dir.write("master/ordfeed.db", "");
    dir.write("master/own/ordfeed.db", "");
    // Both paths are copied before the loop overwrites the runtime's buffers, and are put back at
    // the end because later tests use the same buffers.
    const std::string saved_wd = Get_wdname(), saved_md = Get_mdpath();
    const struct {
        std::string company, masterpath;
        int answer;
    } cases[] = {
        {master, master, 1},
        {master + "/", master, 1},
        {bare, master, 1},           // its tables go to the master's database
        {bare, "..", 1},             // relative: from the company
        {own, master, 0},
        {apart, master, 0},
        {apart, apart, 1},           // no database yet: the first table makes one there
        {"", master, 0},
        {master, "  ", 0},
    };
    for (auto &c : cases) {
        std::snprintf(Get_wdname(), 512, "%s", c.company.c_str());
        std::snprintf(Get_mdpath(), 512, "%s", c.masterpath.c_str());
        EXPECT_EQ(ismasterdb(), c.answer) << c.company << " / " << c.masterpath;
        // The two functions must agree on each row.
        EXPECT_EQ(IsMasterDatabase(), c.answer) << c.company << " / " << c.masterpath;
    }
    std::snprintf(Get_wdname(), 512, "%s", saved_wd.c_str());
    std::snprintf(Get_mdpath(), 512, "%s", saved_md.c_str());
}

} // namespace

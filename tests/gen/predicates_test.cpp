// Feature predicates: switches through the runtime's list of installed
// projects, cells and their refresh rules, conflicts between switches, and
// options over keys and the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "korel.h"
#include "syskeys.h"
#include "syskeys_fake.h"

namespace {

using fakekeys::values;

// Asks feature predicates under a fake list of installed projects, fake system keys and real
// environment variables, and checks the answers and their side effects. Many predicates keep an
// answer in a cell between calls, so tests either change the settings and ask again to show what
// is kept, or call ResetPredicateCells first to get a fresh answer. A true answer is 1 or -1
// depending on the predicate, which is why some checks only ask for non-zero. Popups, key reads
// and the status word are watched alongside the answers.
class Predicates : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakekeys::reset_all();
        projects.install({});
        Set_module("po");
    }
    // The key reader is shared by the whole process, so the one used here must not stay for later
    // tests.
    void TearDown() override { SetSysKeyReader(nullptr); }
    // Writes straight into the runtime's module buffer; the size 8 leaves room for seven
    // characters and the terminator.
    static void Set_module(const char *module) { std::snprintf(Get_module(), 8, "%s", module); }
    fakekeys::Projects projects;
};

TEST_F(Predicates, SwitchNameGivesTheProjectNumber)
{
    projects.install({"DA0370", "DA1000"});
    EXPECT_NE(IsDaSwitchOn("DA0370", 0), 0);
    EXPECT_NE(IsDaSwitchOn("DA1000", -1), 0);
    EXPECT_EQ(IsDaSwitchOn("DA0371", 0), 0);
    EXPECT_EQ(IsDaSwitchOn("DA0100", 0), 0);   // 1000 is not 100
}

TEST_F(Predicates, StatusWordSurvivesSwitchQuestions)
{
    // One question answered yes and one answered no, each with a different status beforehand, so
    // both outcomes are shown to leave the word alone.
    projects.install({"DA0370"});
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
    // Putting the project back does not help: the 0 from the previous question is now kept, so
    // such a cell can go from true to false but not back.
    projects.install({"DA0370"});
    EXPECT_EQ(IsDa0370Installed(), 0);

    // Markers -99, -1 (equal) and -3: the first answer stays.
    projects.install({"DA0326", "DA0536", "DA0235"});
    EXPECT_NE(IsDa0326Installed(), 0);
    EXPECT_NE(IsDa0536Installed(), 0);
    EXPECT_NE(IsDa0235Installed(), 0);
    projects.install({});
    EXPECT_NE(IsDa0326Installed(), 0);
    EXPECT_NE(IsDa0536Installed(), 0);
    EXPECT_NE(IsDa0235Installed(), 0);
}

TEST_F(Predicates, CombinedWithTrueValueOneAskAgainWhileTrue)
{
    projects.install({"DA0417", "DA0477", "DA1233", "DA0370"});
    EXPECT_EQ(IsDa0477WithDa0417(), 1);
    EXPECT_EQ(IsDa1233WithDa0370(), 1);
    // Drops one half of each pair, DA0477 and DA1233, and leaves the other installed.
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
    // Without this the zeros given above could be repeated from the cells instead of being worked
    // out from the new list.
    ResetPredicateCells();
    EXPECT_NE(IsDa0460Installed(), 0);
    EXPECT_NE(IsDa0525Installed(), 0);
}

TEST_F(Predicates, Da0331IsOffInTheVoteLedger)
{
    projects.install({"DA0331"});
    Set_module("vl");
    EXPECT_EQ(IsDa0331InstalledForVl(), 0);
    // The module changes with no reset between the questions, so the 0 given for "vl" must not be
    // kept.
    Set_module("po");
    EXPECT_NE(IsDa0331InstalledForVl(), 0);
}

TEST_F(Predicates, FirstOfSeveralSwitchesIsKept)
{
    // DA0615 is the last of the three, so the answer is reached with the other two absent.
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
    EXPECT_NE(IsDa0848ActiveFor("anything"), 0);
    projects.install({});
    // The project is gone and the earlier yes does not carry over.
    EXPECT_EQ(IsDa0848Active(), 0);
}

TEST_F(Predicates, MutuallyExclusiveSwitchesEndTheRun)
{
    projects.install({"DA0514", "DA1197"});
    // EXPECT_EXIT runs the question in a child process, so the abort ends that child and this test
    // goes on with its own cells unchanged.
    EXPECT_EXIT(IsDa0514Installed(), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "DA0514 and DA1197 cannot be installed together");
    EXPECT_EXIT(IsDa1197Installed(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "DA0514 and DA1197");
    EXPECT_EQ(IsDa0282Installed(), 0);   // off: the check is not reached
    // The 0 just given for DA0282 is not kept: once it is installed, the same question gets as far
    // as the conflict.
    projects.install({"DA0514", "DA1197", "DA0282", "DA0619"});
    EXPECT_EXIT(IsDa0282Installed(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "DA0514 and DA1197");
    EXPECT_EXIT(IsDa0619Installed(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "DA0514 and DA1197");
    projects.install({"DA0514"});
    EXPECT_EQ(IsDa0514Installed(), 1);
    EXPECT_EQ(IsDa1197Installed(), 0);
}

TEST_F(Predicates, NeededSwitchMissingShowsOnePopupAndCountsAsOff)
{
    projects.install({"DA1326"});
    EXPECT_EQ(IsDa1326Installed(), 0);
    EXPECT_EQ(IsDa1326Installed(), 0);
    // Two questions but one popup, because the refusal is kept. DA0533 is not installed either,
    // yet the check stops at the first missing project, so its popup does not appear.
    EXPECT_EQ(fakekeys::pop_count("need_0403_for_1326"), 1);
    EXPECT_FALSE(fakekeys::popped("need_0533_for_1326"));
}

TEST_F(Predicates, UncachedConflictShowsAtEveryCall)
{
    projects.install({"DA0277"});
    EXPECT_EQ(IsDa0277Installed(), 0);
    EXPECT_EQ(IsDa0277Installed(), 0);
    EXPECT_EQ(fakekeys::pop_count("need_282_for_277"), 2);
    // No reset is needed here, since the refusals above were not kept.
    projects.install({"DA0277", "DA0282"});
    EXPECT_EQ(IsDa0277Installed(), -1);
}

TEST_F(Predicates, Da1308NeedsItsOptionsInOrder)
{
    projects.install({"DA1308", "DA1313"});
    // With this key set, the check for CK passes and the refusal comes from the credit generation
    // option instead.
    values()["CK_INSTAL"] = "YES";
    EXPECT_EQ(IsDa1308Installed(), 0);
    EXPECT_TRUE(fakekeys::popped("need_slcredgen"));
    EXPECT_FALSE(fakekeys::popped("need_ck"));
    // DA1308 is in the list but answers 0 for want of its option, and DA1313 goes by that answer,
    // not by the list.
    EXPECT_EQ(IsDa1313Installed(), 0);
    EXPECT_TRUE(fakekeys::popped("need_1308"));
}

TEST_F(Predicates, SingleKeyPredicates)
{
    values()["POBUYIDOFF"] = "YES";
    // The key works in reverse: YES switches the predicate off.
    EXPECT_EQ(IsPoBuyerIdOn(), 0);
    values()["PLBACSREF"] = "NAME";
    EXPECT_EQ(IsPlBacsRefIrOrName(), 1);
    // Changed without a reset, so this predicate has to read its key again at the second call.
    values()["PLBACSREF"] = "REF";
    EXPECT_EQ(IsPlBacsRefIrOrName(), 0);
    // A value of blanks counts as not set.
    values()["OPECVATLN"] = "  ";
    EXPECT_EQ(IsOpEcVatLineSet(), 0);
    values()["OPECVATLN"] = "A1";
    EXPECT_EQ(IsOpEcVatLineSet(), -1);
    EXPECT_EQ(IsMrIncLibtOn(), 1);   // missing key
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
    const struct {
        const char *value;
        // Values from 0 to 230 are returned as they are; a missing key, -5 and 231 all give 230.
        // Zero is a valid limit and is not replaced by the default.
        int answer;
    } cases[] = {{nullptr, 230}, {"-5", 230}, {"231", 230}, {"0", 0}, {"230", 230}, {"100", 100}};
    for (auto &c : cases) {
        // Each case needs a fresh read, or the first answer could serve for all of them.
        ResetPredicateCells();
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
    EXPECT_EQ(IsNlDocumentKeyOn("SC"), 0);
    // The kind is the end of the key's name, SI giving NLDOCSI. SC was asked twice but read once,
    // so a 0 is kept for each kind separately.
    EXPECT_EQ(fakekeys::reads_of("NLDOCSI"), 1);
    EXPECT_EQ(fakekeys::reads_of("NLDOCSC"), 1);
}

TEST_F(Predicates, SupplierTotalsDependOnDa1174)
{
    values()["PLSUPPTOTM"] = "YES";
    EXPECT_EQ(IsPlSupplierTotalOn("X"), 1);
    EXPECT_EQ(IsPlFactorTotalOn("M"), 0);
    ResetPredicateCells();
    // The same key with DA1174 installed turns the answers round: "X" goes from 1 to 0, and "M" is
    // on.
    projects.install({"DA1174"});
    *Getfnkey() = 7;
    EXPECT_EQ(IsPlSupplierTotalOn("X"), 0);
    EXPECT_EQ(IsPlSupplierTotalOn("M"), 1);
    EXPECT_EQ(*Getfnkey(), 7);
}

TEST_F(Predicates, EnvironmentSwitches)
{
    unsetenv("OPORDHOLD");
    unsetenv("SBBILLPERFORM");
    // With the variables unset the two defaults differ: order hold is on, bill perform is off.
    EXPECT_EQ(IsOpOrderHoldOn(), 1);
    EXPECT_EQ(IsSbBillPerformOn(), 0);
    ResetPredicateCells();
    setenv("OPORDHOLD", "NO", 1);
    setenv("SBBILLPERFORM", "YES", 1);
    EXPECT_EQ(IsOpOrderHoldOn(), 0);
    EXPECT_EQ(IsSbBillPerformOn(), 1);
    // The environment belongs to the process, so what is set here would reach later tests.
    unsetenv("OPORDHOLD");
    unsetenv("SBBILLPERFORM");
    values()["SLGENFORM"] = "YES";
    setenv("FORMACCESS", "ISAMONLY", 1);
    // FORMACCESS=ISAMONLY overrides the key's YES, and the refusal leaves a line in the screen
    // log.
    EXPECT_EQ(IsSlGenFormOn(), 0);
    EXPECT_GE(scr_log_find("FORMACCESS ISAMONLY", 0), 0);
    unsetenv("FORMACCESS");
}

TEST_F(Predicates, ChequeNameKeyMustBeANumberUpTo80)
{
    for (const char *bad : {"81", "-1", "ABC"}) {
        ResetPredicateCells();
        // The popup count is expected to be 1 for each bad value, so popups from the previous
        // value must be gone.
        scr_log_clear();
        values()["PLCHEQNAME"] = bad;
        EXPECT_EQ(PlChequeNameLines(), 0) << bad;
        EXPECT_EQ(PlChequeNameLines(), 0) << bad;
        // The second call answers 0 from the cell, without a second popup.
        EXPECT_EQ(fakekeys::pop_count("invalid_syskey"), 1) << bad;
    }
    ResetPredicateCells();
    scr_log_clear();
    values()["PLCHEQNAME"] = "  ";
    EXPECT_EQ(PlChequeNameLines(), 0);
    values()["SLCHEQNAME"] = "0";
    EXPECT_EQ(SlChequeNameLines(), 0);
    // Blanks and "0" are both accepted quietly as no lines; scr_log_find answers -1 when nothing
    // matches.
    EXPECT_EQ(scr_log_find("POPUP", 0), -1);
}

TEST_F(Predicates, ChequeNameTableUnknownToTheDictionaryEndsTheRun)
{
    // 80 is the highest number accepted, so the value passes and the run ends at the table
    // instead.
    values()["PLCHEQNAME"] = "80";
    EXPECT_EXIT(PlChequeNameLines(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "purchase_supp_cn");
}

TEST_F(Predicates, VatAmendTableIsOffWithSplitVat)
{
    // The first three keys alone would not show the rule; OPSPLITVAT set beside them is what must
    // force 0.
    for (const char *k : {"OPDISCVDIF", "OPVATAMEND", "OPORDDISC", "OPSPLITVAT"}) values()[k] = "YES";
    EXPECT_EQ(OpVatAmendTable(), 0);
}

TEST_F(Predicates, BudgetCheckNeedsItsSwitchAndKeys)
{
    values()["POUSERBUDG"] = "YES";
    EXPECT_EQ(IsPoBudgetCheckInUse(), 0);
    // The 0 given without the project might be kept, so the cells are cleared before asking with
    // DA0246 installed.
    ResetPredicateCells();
    projects.install({"DA0246"});
    EXPECT_EQ(IsPoBudgetCheckInUse(), -1);
}

TEST_F(Predicates, InvoiceLockNeedsNoSequenceWithoutDa0687)
{
    // DA0687 is not installed, and the value NO is what makes both predicates answer 1.
    values()["OPINVLOCKX"] = "NO";
    EXPECT_EQ(IsOpInvLockXNo(), 1);
    EXPECT_EQ(IsOpInvLockOrHold(), 1);
}

} // namespace

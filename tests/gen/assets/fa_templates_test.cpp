// Asset templates while invoices are entered: template numbering (wrapping,
// every code taken, two processes), the department of a nominal code, the
// purchase line's check against its template, copies kept in a holding table
// and put back after a batch's templates are deleted, the simple template
// form and the main form's checks, headless with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "dbihdr.h"
#include "file_text.h"
#include "scopes.h"
#include "fa_company.h"
#include "fatemplates.h"
#include "plrecs.h"
#include "predicates.h"
#include "filelock.h"
#include "row_holder.h"

namespace {

using fatest::mark;
using fatest::screen_log;
using fatest::since;
using fatest::template_on_file;

// Fixture with the template counter at 41 and the template file open. The tests take codes, put
// templates and purchase invoices on file, answer the forms by scripted keys, and compare what is
// on file and in the logs afterwards. Scripted keys have to be pushed before the call that reads
// them.
class FaTemplates : public FaCompany {
protected:
    int templates = -1;

    void SetUp() override
    {
        FaCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // With the counter at 41 the first code given out is T00042, which the tests below count
        // on.
        set_key("FATEMPLATE", "00041");
        ASSERT_EQ(FaTemplateFileOpen(&templates, 1, ctx.faDir, 1), 1);
    }
    void TearDown() override
    {
        FaCloseHandle(&templates);
        FaCompany::TearDown();
    }
    // Turns a refusal into "none", so that one comparison covers both code and failure. It takes a
    // number from the counter but writes no template, so a code given out here is not yet on file.
    std::string next_code()
    {
        char code[9] = "";
        if (!FaNextTemplateNumber(code, templates)) return "none";
        return code;
    }
    // The popups shown since the mark.
    static void execute(const std::string &statement)
    {
        // Runs SQL directly on the connection, past the file functions. A failed ASSERT returns
        // only from this helper, so a caller that cannot go on wraps it in
        // ASSERT_NO_FATAL_FAILURE.
        DBStmt stmt = 0;
        ASSERT_EQ(DBAllocStmt(&stmt), 0);
        ASSERT_EQ(DBPrepare(stmt, statement.c_str(), 0), 0) << statement;
        ASSERT_EQ(DBExecute(stmt), 0) << statement << " " << *Geterrcode();
        DBFreeResults(stmt);
    }
    // A purchase invoice of batch B1 with a template code on its first lines
    // and the given line flags.
    static void put_pl_invoice(const char *number, std::vector<const char *> codes, const char *flags, char posting = 'N')
    {
        // The flags are read by the position of the code, so the text needs at least one character
        // for each code. Batch and supplier are fixed and must agree with pl_key below, or the key
        // finds no invoice.
        PlinvRec inv{};
        fieldtext::fill(inv.batch_no, "B1");
        fieldtext::fill(inv.supplier, "SUPP1");
        fieldtext::fill(inv.invoice_no, number);
        inv.posting_ind[0] = posting;
        inv.foreign_value_0 = 700;
        inv.foreign_value_1 = 800;
        PlinvX x{};
        for (size_t i = 0; i < codes.size(); ++i) {
            fieldtext::copy(x.det_fa_tempno[i], codes[i]);
            x.det_fa_flag[i][0] = flags[i];
        }
        // The template codes and line flags lie in the extension and not in the main record, so
        // the extensions are selected before the row is written.
        SelectExtensions(TABLE_PLINV, -1);
        ASSERT_TRUE(FileWriteX(TABLE_PLINV, 2, -1, &inv, &x, 0, 0, 0)) << number << " " << *Geterrcode();
    }
    static std::string pl_key(const char *number)
    {
        char key[FILE_KEY_LEN + 1];
        PlinvRecKey1(key, "B1", "SUPP1", number);
        return key;
    }
};

TEST_P(FaTemplates, CodesStepFromTheCounterAndPassOverTakenOnes)
{
    // The counter is stored at once, although no template T00042 exists yet.
    EXPECT_EQ(next_code(), "T00042");
    EXPECT_EQ(testco::key_value("FATEMPLATE").substr(0, 5), "00042");
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"T00043"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"T00044"}));
    EXPECT_EQ(next_code(), "T00045");   // a run of taken codes passed over
    // After the wrap the counter stands at 1. T00002 is then put on file, so the next code is
    // T00003: passing over taken codes works after the wrap as before it.
    set_key("FATEMPLATE", "99999");
    EXPECT_EQ(next_code(), "T00001");   // past the last code: the first
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"T00002"}));
    EXPECT_EQ(next_code(), "T00003");
    EXPECT_EQ(testco::key_value("FATEMPLATE").substr(0, 5), "00003");
}

TEST_P(FaTemplates, AMissingCounterGivesNoCode)
{
    testco::drop_key("FATEMPLATE");
    fresh();
    // Marks the place in the log, so that since(from) shows only what this call adds.
    const size_t from = mark();
    EXPECT_EQ(next_code(), "none");
    EXPECT_NE(since(from).find("FATEMPLATE is not set up"), std::string::npos) << since(from);
}

// Every code taken: the numbering ends with an error instead of looping, and
// the counter is left as it was.
TEST_P(FaTemplates, EveryCodeTakenEndsWithAnError)
{
    // Fills the file with all 99999 codes. Adding 100000 and dropping the first digit pads the
    // number: 7 becomes 100007, then 00007, and the code is T00007.
    ASSERT_NO_FATAL_FAILURE(execute(
        "INSERT INTO fa_template (template_code, status) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
        "SELECT 'T' || substr(CAST(100000 + i AS TEXT), 2, 5), '0' FROM n"));
    // The rows were written past the file functions, so the state is renewed and the template file
    // opened again before the search.
    fresh();
    FaCloseHandle(&templates);
    ASSERT_EQ(FaTemplateFileOpen(&templates, 1, ctx.faDir, 1), 1);
    ASSERT_TRUE(template_on_file("T99999"));
    const size_t from = mark();
    EXPECT_EQ(next_code(), "none");
    EXPECT_NE(since(from).find("Every template code"), std::string::npos) << since(from);
    EXPECT_EQ(testco::key_value("FATEMPLATE").substr(0, 5), "00041");
    // One code freed: it is found however far it lies from the counter.
    execute("DELETE FROM fa_template WHERE template_code = 'T00007'");
    // From 42 the search goes up to 99999, wraps to 1 and passes six more taken codes before it
    // reaches the free one.
    EXPECT_EQ(next_code(), "T00007");
}

TEST_P(FaTemplates, TwoProcessesNeverTakeTheSameCode)
{
    constexpr int kEach = 12;
    // Handle, slots and connection are given up before the two processes start; each of them opens
    // the template file for itself.
    FaCloseHandle(&templates);
    FileCloseAllSlots();
    dbi_disconnect();
    const std::vector<std::string> codes = fatest::taken_by_two(kEach, [](std::string &code) {
        int handle = -1;
        // The file is opened and closed for each code, so nothing but the stored counter carries
        // over from one code to the next.
        if (!FaTemplateFileOpen(&handle, 1, GetSysKey("FAFILESDD", "10"), 1)) return false;
        char text[9] = "";
        const bool taken = FaNextTemplateNumber(text, handle) != 0;
        FaCloseHandle(&handle);
        code = text;
        return taken;
    });
    fresh();
    ASSERT_EQ(codes.size(), 2u * kEach);
    const std::set<std::string> distinct(codes.begin(), codes.end());
    EXPECT_EQ(distinct.size(), codes.size());
    // 41 + 24 = 65, so the highest code is T00065 and the counter ends at 00065. The fixed "000"
    // holds for two-digit ends only, which limits kEach to 29.
    EXPECT_EQ(*distinct.rbegin(), "T000" + std::to_string(41 + 2 * kEach));
    EXPECT_EQ(testco::key_value("FATEMPLATE").substr(0, 5), "000" + std::to_string(41 + 2 * kEach));
}

TEST_P(FaTemplates, TheDepartmentComesFromTheAnalysisCodeAfterFadeptno)
{
    FatempRec t = fatest::template_row({"DEPT"});
    fieldtext::pad(t.anal_2, "ZZ");
    fieldtext::pad(t.anal_3, "AB");
    ASSERT_TRUE(FileWriteRow(TABLE_FATEMP, 2, t));
    // FADEPTNO counts from 0, so 2 picks anal_3. The code's characters replace the x's from the
    // left: AB turns 4xx into 4AB, and ZZ in xxx leaves the third x standing. The result 1 says
    // that a code was looked up, not that the text changed: the blank ninth code also gives 1.
    struct Case {
        const char *fadeptno, *nominal, *expected;
        int changed;
    };
    const Case cases[] = {
        {"2", "4xx-00", "4AB-00", 1},   // FADEPTNO 2: the third code
        {"0", "4xx-00", "4xx-00", 0},
        {"8", "4xx-00", "4xx-00", 1},   // the ninth code, blank: nothing to put in
        {"9", "4xx-00", "4xx-00", 0},   // past the nine codes: refused
        {"12", "4xx-00", "4xx-00", 0},
        {"1", "xxx-00", "ZZx-00", 1},
    };
    for (const Case &c : cases) {
        set_key("FADEPTNO", c.fadeptno);
        // The nominal is changed in place, so each case starts from a new copy.
        char nominal[16];
        fieldtext::copy(nominal, c.nominal);
        EXPECT_EQ(FaDepartmentNominal("DEPT", nominal), c.changed) << c.fadeptno;
        EXPECT_STREQ(nominal, c.expected) << c.fadeptno;
    }
    EXPECT_NE(testco::file_text(rt_runlog_path()).find("FADEPTNO 9 names no analysis code"), std::string::npos);
}

TEST_P(FaTemplates, APurchaseLineMatchingOnlyThroughTheParentCategoryIsAccepted)
{
    // 4150 fits the account 41xx of the two-character category EQ. Value and template cost are
    // both 500, so nothing is left to ask and no popup may appear.
    ASSERT_NO_FATAL_FAILURE(fatest::put_category("EQ", "0030-100", "41xx"));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"PL1", 'N', "", 500}));
    double value = 500;
    size_t from = mark();
    EXPECT_EQ(FaCheckPlLineTemplate(&ctx, "PL1", "4150", &value, 500, 0, '*'), 1);
    EXPECT_EQ(since(from).find("POP"), std::string::npos) << since(from);

    // No account matches: refused (no prompt without FAIGLENT), template untouched.
    from = mark();
    // The value also differs from the template's 500. That the cost stays 500 shows that the
    // refused account ends the check before the value is taken over.
    value = 650;
    EXPECT_EQ(FaCheckPlLineTemplate(&ctx, "PL1", "5000", &value, 650, 0, '*'), 0);
    EXPECT_NE(since(from).find("does not match the category's account"), std::string::npos) << since(from);
    EXPECT_EQ(+fatest::read_template("PL1").capital_cost, 500);
}

TEST_P(FaTemplates, ADifferentLineValueIsTakenOrPutBack)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"PL2", 'N', "", 500}));
    // The value is passed by address because the answer can go either way: F1 writes the
    // template's 500 back into it, F9 writes its 650 into the template. Both answers accept the
    // line.
    double value = 650;
    scr_script_push("F1");   // keep the template's cost
    EXPECT_EQ(FaCheckPlLineTemplate(&ctx, "PL2", "4000", &value, 650, 0, '*'), 1);
    EXPECT_EQ(value, 500);
    value = 650;
    scr_script_push("F9");   // take the line's value
    EXPECT_EQ(FaCheckPlLineTemplate(&ctx, "PL2", "4000", &value, 650, 0, '*'), 1);
    EXPECT_EQ(+fatest::read_template("PL2").capital_cost, 650);
    value = -5;
    // F9 tries to take the -5 and RETURN closes the error. The line is still accepted, and the
    // template keeps its 650.
    scr_script_push("F9,RETURN");   // a value of 0 or less is never a cost
    EXPECT_EQ(FaCheckPlLineTemplate(&ctx, "PL2", "4000", &value, -5, 0, '*'), 1);
    EXPECT_EQ(+fatest::read_template("PL2").capital_cost, 650);
    EXPECT_NE(screen_log().find("capital cost must be more than zero"), std::string::npos);

    // With the purchase-invoice interface the line is copied into the template.
    set_key("PLINVFAINT", "YES");
    // No key is scripted, as the line is copied without a question. The amounts lose their sign,
    // -120 becoming 120 and -96 becoming 96, and the kind is stored as C. The insure field
    // receives the rate: 96 times 1.25 is 120.
    value = -120;
    EXPECT_EQ(FaCheckPlLineTemplate(&ctx, "PL2", "4000", &value, -96, 1.25, '*'), 1);
    const FatempRec t = fatest::read_template("PL2");
    EXPECT_EQ(+t.capital_cost, 120);
    EXPECT_EQ(+t.line_value, 96);
    EXPECT_STREQ(t.line_kind, "C");
    EXPECT_EQ(+t.insure, 1.25);
}

TEST_P(FaTemplates, ABatchDeletedWithModeMinusOnePutsTheKeptCopiesBack)
{
    set_key("PLINVFAINT", "YES");   // purchase invoices carry their template codes
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"C1", 'N', "", 700}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"C2", 'N', "", 800}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"P1"}));
    // C1 stands on a line flagged 'c' and C2 on one flagged 'y'. This difference decides which of
    // the two comes back below.
    ASSERT_NO_FATAL_FAILURE(put_pl_invoice("INV1", {"C1", "C2"}, "cy"));
    ASSERT_NO_FATAL_FAILURE(put_pl_invoice("INV2", {"P1"}, "y", 'Y'));   // posted: never touched
    const int holding = wk_create(534, 0, 32);
    ASSERT_GE(holding, 0);
    int invoices = -1;
    AOpen((std::string(GetSysKey("PLFILESDD", "10")) + "plinv.m").c_str(), nullptr, DBI_MODE_UPDATE, 0, &invoices, 0,
          0);
    ASSERT_GE(invoices, 0) << *Geterrcode();

    const std::string key = pl_key("INV1");
    // Both templates are copied before the change, so the holding table has C1 at 700 while the
    // file will show 1.
    FaSavePlTemplates(ctx.faDir, invoices, holding, key.c_str());
    FatempRec changed{};
    char c1[FATEMP_M_KEY1_LEN + 1];
    FatempRecKey1(c1, "C1");
    // The row is read for update, rewritten and then unlocked; left locked, it would stand in the
    // way of the deletion below.
    ASSERT_TRUE(FileReadRow(TABLE_FATEMP, 2, 'D', 1, c1, 1, changed));
    changed.capital_cost = 1;   // changed during the entry, then abandoned
    ASSERT_TRUE(FileRewriteRow(TABLE_FATEMP, 2, changed));
    FileUnlock(TABLE_FATEMP, 2);

    // Mode 1: the templates of lines flagged 'y' go; mode -1 then puts the
    // kept copies of the capital lines ('c') back.
    PlinvRec inv{};
    // C1 returns with its old 700, which proves that it came from the copy. C2 had been copied too
    // but stays deleted, and P1 is untouched because INV2 is posted.
    FaDeletePlBatchTemplates(invoices, &inv, "B1", ctx.faDir, 2, -1, holding, invoices);
    EXPECT_TRUE(template_on_file("C1"));
    EXPECT_EQ(+fatest::read_template("C1").capital_cost, 700);   // the kept copy
    EXPECT_FALSE(template_on_file("C2"));
    EXPECT_TRUE(template_on_file("P1"));

    // Mode 0: every template of an unposted invoice goes; kept by code, one
    // comes back through the refresh.
    FaSaveTemplateByCode(ctx.faDir, "C1", holding);
    FaDeletePlBatchTemplates(invoices, &inv, "B1", ctx.faDir, 2, 0, -1, invoices);
    EXPECT_FALSE(template_on_file("C1"));
    FaRefreshPlTemplateValues(ctx.faDir, invoices, holding, key.c_str());
    ASSERT_TRUE(template_on_file("C1"));
    dbi_close(invoices, 0);
    // The holding table is closed to the test by its removal, after the last call that reads
    // copies from it.
    wk_remove(holding);
}

// An invoice's kept copies go back whole: killed after the first of two,
// neither is back; the rerun puts both back.
TEST_P(FaTemplates, ARestoreKilledHalfWayIsUndoneAndARerunFinishesIt)
{
    set_key("PLINVFAINT", "YES");
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"C1", 'N', "", 700}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"C3", 'N', "", 800}));
    ASSERT_NO_FATAL_FAILURE(put_pl_invoice("INV1", {"C1", "C3"}, "cc"));
    // A named table in the company's directory, so that the child and the later rerun can each
    // open it by its path.
    const std::string holding_path = company_ + "/faholdpl.m";
    ASSERT_EQ(dbi_create(holding_path.c_str(), 0, 534, 0, 0, 0, 32, 0, 0), 0) << *Geterrcode();
    const std::string key = pl_key("INV1");
    // Opens both tables, does the work and closes them again, so no handle is left open between
    // the steps or carried into the child. It returns false without doing the work when either
    // table cannot be opened.
    auto with_tables = [&](auto work) {
        int invoices = -1, holding = -1;
        AOpen((std::string(GetSysKey("PLFILESDD", "10")) + "plinv.m").c_str(), nullptr, DBI_MODE_UPDATE, 0,
              &invoices, 0, 0);
        AOpen(holding_path.c_str(), nullptr, DBI_MODE_UPDATE, 0, &holding, 0, 0);
        if (invoices < 0 || holding < 0) return false;
        work(invoices, holding);
        dbi_close(invoices, 0);
        dbi_close(holding, 0);
        return true;
    };
    ASSERT_TRUE(with_tables([&](int invoices, int holding) {
        FaSavePlTemplates(ctx.faDir, invoices, holding, key.c_str());
    }));
    // Both costs are set to 1 after the copies were made. On file, 1 then means not restored,
    // while 700 and 800 mean restored.
    for (const char *code : {"C1", "C3"}) {
        FatempRec t{};
        char k[FATEMP_M_KEY1_LEN + 1];
        FatempRecKey1(k, code);
        ASSERT_TRUE(FileReadRow(TABLE_FATEMP, 2, 'D', 1, k, 1, t));
        t.capital_cost = 1;
        ASSERT_TRUE(FileRewriteRow(TABLE_FATEMP, 2, t));
        FileUnlock(TABLE_FATEMP, 2);
    }
    FaCloseHandle(&templates);
    FileCloseAllSlots();
    // The hook's value 1 ends the child after the first template is put back, in the middle of the
    // invoice.
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_FA_AFTER_RESTORE", "1", [&] {
        ResetRunState();
        return with_tables([&](int invoices, int holding) {
            FaRestorePlTemplates(GetSysKey("FAFILESDD", "10"), key.c_str(), holding, invoices);
        });
    });
    // The child must have died by SIGKILL. Had it ended normally, the restore would be complete
    // and the checks below would prove nothing about an interruption.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    fresh();
    EXPECT_EQ(+fatest::read_template("C1").capital_cost, 1);
    EXPECT_EQ(+fatest::read_template("C3").capital_cost, 1);
    // The rerun needs no new copies: those in the holding table outlived the killed process.
    ASSERT_TRUE(with_tables([&](int invoices, int holding) {
        FaRestorePlTemplates(ctx.faDir, key.c_str(), holding, invoices);
    }));
    EXPECT_EQ(+fatest::read_template("C1").capital_cost, 700);
    EXPECT_EQ(+fatest::read_template("C3").capital_cost, 800);
}

int g_sleeps = 0;
// Stands in for the real sleep, so waits are counted and cost no time. The counter is at file
// scope because a plain function can capture nothing.
void count_sleep(int) { ++g_sleeps; }

// A template another process holds: unattended the wait is bounded and
// logged, nothing is erased; once it is let go the deletion goes through.
TEST_P(FaTemplates, AHeldTemplateIsWaitedForBoundedThenLeft)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"HELD"}));
    // The test's own handle is closed first, so that the holder is the one in the way.
    FaCloseHandle(&templates);
    // SLEEP is taken out of the environment for the unattended wait and set to 1 again at the end
    // of the test.
    unsetenv("SLEEP");
    char key[FATEMP_M_KEY1_LEN + 1];
    FatempRecKey1(key, "HELD");
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_FATEMP), key, sizeof(FatempRec)));
    g_sleeps = 0;
    FileLockSetSleep(count_sleep);
    // A limit of 2 means two sleeps before the deletion gives up with 0, which the counter
    // confirms.
    FileLockSetWaitLimit(2);
    EXPECT_EQ(FaDeleteTemplate("HELD", ctx.faDir, 0), 0);
    EXPECT_EQ(g_sleeps, 2);
    EXPECT_NE(testco::file_text(rt_runlog_path()).find("HELD"), std::string::npos);
    // The sleep function and the limit apply to the whole process, so they are put back before the
    // second deletion and for the tests that follow.
    FileLockSetSleep(nullptr);
    FileLockSetWaitLimit(0);
    holder.release();
    EXPECT_TRUE(template_on_file("HELD"));
    EXPECT_EQ(FaDeleteTemplate("HELD", ctx.faDir, 0), 1);
    EXPECT_FALSE(template_on_file("HELD"));
    setenv("SLEEP", "1", 1);
}

TEST_P(FaTemplates, DeletingNeedsACodeAndAConfirmation)
{
    scr_script_push("RETURN");
    EXPECT_EQ(FaDeleteTemplate("", ctx.faDir, 0), 0);
    EXPECT_NE(screen_log().find("No template to delete"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"GONE"}));
    // The last argument decides whether there is a question: -1 asks, and F1 refuses; 0 deletes
    // without asking.
    scr_script_push("F1");
    EXPECT_EQ(FaDeleteTemplate("GONE", ctx.faDir, -1), 0);   // refused
    EXPECT_TRUE(template_on_file("GONE"));
    EXPECT_EQ(FaDeleteTemplate("GONE", ctx.faDir, 0), 1);
    EXPECT_FALSE(template_on_file("GONE"));
}

TEST_P(FaTemplates, ARememberedValueFillsABlankText)
{
    // While nothing is remembered, a blank text stays blank. A filled text is remembered, and the
    // next blank one receives it: "D" goes in, and " " comes back as "D".
    char text[4] = "";
    FaRememberValue(text, sizeof text);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "D");
    FaRememberValue(text, sizeof text);
    std::strcpy(text, " ");
    FaRememberValue(text, sizeof text);
    EXPECT_STREQ(text, "D");
}

TEST_P(FaTemplates, TheSimpleFormWritesANewTemplate)
{
    // With no projects installed, this key is what lets the entry open a form at all; the test
    // after this one shows the entry without it.
    set_key("PLINVFAINT", "YES");
    projects.install({});
    fresh();
    FaSourceLine line{};
    fieldtext::copy(line.batch, "B1");
    fieldtext::copy(line.invoice, "INV9");
    fieldtext::copy(line.account, "SUPP1");
    fieldtext::copy(line.sourceKind, "1");
    fieldtext::copy(line.description, "Lathe");
    // A negative line still gives a positive cost: the template is stored with 300.
    line.lineValue = -300;
    line.capitalCost = -300;
    char code[9] = "";
    // A two-character category is refused, then a full one is taken.
    scr_script_push("=EQ,F9,RETURN,=EQP1,=first memo,F9");
    EXPECT_EQ(FaTemplateEntry(code, &line, 0), 1) << screen_log();
    // The code comes back padded with blanks to eight characters, and the chosen category is
    // written back into the line.
    EXPECT_STREQ(code, "T00042  ");
    EXPECT_EQ(std::string(line.nlCategory, 4), "EQP1");
    const FatempRec t = fatest::read_template("T00042");
    EXPECT_EQ(fieldtext::trimmed(t.nl_category), "EQP1");
    EXPECT_EQ(fieldtext::trimmed(t.memo_3), "first memo");
    EXPECT_EQ(fieldtext::trimmed(t.description), "Lathe");
    EXPECT_EQ(+t.capital_cost, 300);
    EXPECT_STREQ(t.status, "0");
    EXPECT_NE(screen_log().find("three or four characters"), std::string::npos) << screen_log();
    EXPECT_NE(system_log().find("Template T00042 added"), std::string::npos) << system_log();

    // F1 on a new template: nothing written, the number is gone all the same.
    char other[9] = "";
    // The number is taken before the form is answered, so leaving with F1 uses up 43, and the next
    // template will be T00044.
    scr_script_push("F1");
    EXPECT_EQ(FaTemplateEntry(other, &line, 0), 0);
    EXPECT_FALSE(template_on_file("T00043"));
    EXPECT_EQ(testco::key_value("FATEMPLATE").substr(0, 5), "00043");
}

TEST_P(FaTemplates, WithoutAnyTemplateSwitchTheEntryAnswersAtOnce)
{
    projects.install({});
    fresh();
    FaSourceLine line{};
    char code[9] = "";
    EXPECT_EQ(FaTemplateEntry(code, &line, 0), 0);
    // The entry returns before it takes a number, so the counter has not moved.
    EXPECT_EQ(testco::key_value("FATEMPLATE").substr(0, 5), "00041");
}

// The main form's checks with automatic numbers: a typed 12 becomes ten
// digits, a cost below the revalued amount warns, letters are refused.
TEST_P(FaTemplates, TheMainFormChecksTheAssetNumberAndAmounts)
{
    projects.install({});
    set_key("FANUMBERS", "YES");
    // One set of open asset files serves all the checks of this test and is closed after the last
    // of them.
    FaAssetFileSet set{};
    ASSERT_EQ(FaOpenAssetFiles(&set, &ctx), 1);
    // The cost of 100 lies below the revalued 150. That gives only a warning, so the check still
    // answers 0, its value for a good form; a refusal answers above zero.
    FatempRec t = fatest::template_row({"NEW1", 'N', "12", 100});
    t.revalued = 150;
    char date[9] = "15/05/01";
    size_t from = mark();
    EXPECT_EQ(FaFat1Check("fa_fat1", &t, &ctx, 0, &set, nullptr, date, 0), 0) << since(from);
    // The typed 12 is rewritten in the record itself: ten digits, followed by four blanks to fill
    // the field.
    EXPECT_EQ(std::string(t.asset_no), "0000000012    ");
    EXPECT_NE(since(from).find("below the revalued amount"), std::string::npos) << since(from);

    fieldtext::pad(t.asset_no, "AB");
    from = mark();
    EXPECT_EQ(FaFat1Check("fa_fat1", &t, &ctx, 0, &set, nullptr, date, 0), 1);
    EXPECT_NE(since(from).find("must be a number above zero"), std::string::npos) << since(from);

    // Each case spoils one field of a row that is otherwise good, so the message can only come
    // from that field. The lambdas capture nothing and therefore convert to the plain function
    // pointer.
    struct Case {
        const char *field;
        void (*spoil)(FatempRec &);
        const char *message;
    };
    const Case cases[] = {
        {"code", [](FatempRec &r) { fieldtext::pad(r.dep_category, "ZZZ"); }, "depreciation category is not on file"},
        {"description", [](FatempRec &r) { fieldtext::pad(r.description, ""); }, "Enter a description"},
        {"insure", [](FatempRec &r) { r.insure = -1; }, "insured value cannot be negative"},
        {"cap", [](FatempRec &r) { r.capital_cost = 0; }, "capital cost must be more than zero"},
    };
    for (const Case &c : cases) {
        FatempRec bad = fatest::template_row({"NEW2", 'N', "", 100});
        c.spoil(bad);
        from = mark();
        EXPECT_GT(FaFat1Check("fa_fat1", &bad, &ctx, 0, &set, nullptr, date, 0), 0) << c.field;
        EXPECT_NE(since(from).find(c.message), std::string::npos) << c.field << "\n" << since(from);
    }
    FaCloseAssetFiles(&set);
}

TEST_P(FaTemplates, ThePeriodConfirmationRefusesBadAndBackdatedPeriods)
{
    AppContextScope app("fa", "fa_integration");
    // The confirmation works on a form that is already open, so the test opens it first and closes
    // it at the end.
    ASSERT_GE(openform("fa_fat1"), 0);
    FatempRec t = fatest::template_row({"PER"});
    // 13 of 12 periods, then a period before 05/01 on an addition, then 06/01.
    scr_script_push("=13/01,F9,RETURN,=04/01,F9,RETURN,=06/01,F9");
    size_t from = mark();
    EXPECT_EQ(FaConfirmTemplatePeriod(&t, &ctx, "fa_fat1", 'N'), 1);
    EXPECT_EQ(std::string(t.tran_period), "06/01");
    EXPECT_NE(since(from).find("tper_invalid"), std::string::npos) << since(from);
    EXPECT_NE(since(from).find("tper_backdated"), std::string::npos) << since(from);
    // An adjustment may be backdated; F1 leaves the period as it was.
    scr_script_push("=04/01,F9");
    EXPECT_EQ(FaConfirmTemplatePeriod(&t, &ctx, "fa_fat1", 'A'), 1);
    EXPECT_EQ(std::string(t.tran_period), "04/01");
    // The typed 07/01 is dropped by F1: the answer is 0 and the template keeps 04/01 from the step
    // before.
    scr_script_push("=07/01,F1");
    EXPECT_EQ(FaConfirmTemplatePeriod(&t, &ctx, "fa_fat1", 'N'), 0);
    EXPECT_EQ(std::string(t.tran_period), "04/01");
    closform("fa_fat1");
}

TEST_P(FaTemplates, AnAssetOnAnotherPendingTemplateIsSeen)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"OWN", 'N', "0000000050"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"DONE", 'D', "0000000051", 1000, 1000, 'A', '1'}));
    // These two rows are not written to file. A template is told from the others by its code, so
    // OWN does not count as another template for its own asset.
    const FatempRec own = fatest::template_row({"OWN"});
    const FatempRec other = fatest::template_row({"OTHER"});
    EXPECT_EQ(FaAssetOnOtherTemplate(&own, 1, "0000000050", ctx.faDir), 0);   // only itself
    EXPECT_EQ(FaAssetOnOtherTemplate(&other, 1, "0000000050", ctx.faDir), 1);
    EXPECT_EQ(FaAssetOnOtherTemplate(&other, 1, "0000000051", ctx.faDir), 0);   // applied
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"DISP", 'D', "0000000052"}));
    // An existing disposal answers -1 here, not 1. The template asking about itself gets 0, and so
    // does asset 0000000051, whose disposal is already applied.
    EXPECT_EQ(FaDisposalTemplateExists(&other, "0000000052"), -1);
    const FatempRec disp = fatest::template_row({"DISP"});
    EXPECT_EQ(FaDisposalTemplateExists(&disp, "0000000052"), 0);
    EXPECT_EQ(FaDisposalTemplateExists(&other, "0000000051"), 0);
}

// Instantiates the fixture for each backend; without it none of the TEST_P bodies above would run.
ORDFEED_ON_BOTH_BACKENDS(FaTemplates);

}  // namespace

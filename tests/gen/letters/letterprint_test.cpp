// The printing of a run's letters on both backends: each job on its own
// spool and form (the page compared with a stored one), jobs without rows
// left out, missing letters passed over, the caller's channel with
// CMSEPLETT "NO", the work file dropped; the spool work file's rows; the
// operator's choice for a charge invoice with scripted keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "file_text.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "letter_company.h"
#include "letter_rows.h"
#include "letterprint.h"
#include "run_log.h"
#include "runstate.h"
#include "spool_text.h"
#include "tables.h"

namespace {

// Fixture for printing letters from a spool work file. SetUp stores the letters and keys,
// spool_rows() writes the work file that says which job prints which letter, and CmSpoolLetters
// turns it into print spools that the tests find again by title. A finished run drops the work
// file, so a test that prints twice writes it twice. After a key is changed, fresh() must come
// before the next run.
class LetterPrinting : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        // A skipped or failed base SetUp returns normally to this point, so the seeding below has
        // to be held back here.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\nCMLCSRCLOC,Leeds\n"
                          "COMPADDR1,Acme Trading Ltd\nCOMPADDR2,1 Mill Lane\nCOMPADDR3,Leeds\n"
                          "\n[slcust.m]\naccount,name,address_1,address_2,town_city\n"
                          "CUST1,Brown and Sons,4 High Street,Market Square,York\n");
        letterrows::put_sales_letter(TABLE_CMLETTS, "000001", "CUST1", "INV1", 1234.5, 'A');
        letterrows::put_sales_letter(TABLE_CMLETTS, "000002", "CUST1", "INV1", 250.0, 'A');
        letterrows::put_sales_letter(TABLE_CMLETTS, "000003", "CUST1", "INV2", 99.99, 'U');
        // This letter belongs to CUST2, for whom the rows above hold no customer record; it is
        // used to print job 00.
        letterrows::put_sales_letter(TABLE_CMLETTS, "000004", "CUST2", "INV7", 10.0, 'A');
        fresh();
        scr_reset();
    }
    static void fresh()
    {
        // The letter tables and customer handle are closed ahead of the file slots and the run
        // state, so that nothing opened before a key change is used after it.
        close_letter_tables();
        LetterCustomerHandle(LETTER_HANDLE_CLOSE, 0);
        FileCloseAllSlots();
        ResetRunState();
    }
    // The spool work file of a run: rows of job, letter and indicator.
    static void spool_rows(const std::vector<std::vector<std::string>> &rows)
    {
        // A failing ASSERT only leaves this helper, which is why the tests call it inside
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(SpoolCreate("lettspool"), 0);
        ASSERT_GE(SpoolFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
        for (const auto &r : rows) {
            LetterSpoolRec row{};
            // Job and letter number are fixed-width fields read back by length, without a
            // terminator, whereas the indicator is read as an ordinary string.
            fieldtext::fill(row.job_code, r[0].c_str());
            fieldtext::fill(row.letter_no, r[1].c_str());
            fieldtext::copy(row.pay_ind, r[2].c_str());
            ASSERT_EQ(SpoolWrite(&row, '1'), 1) << r[1];
        }
        // Closed here so that the run under test opens the work file itself.
        SpoolFileHandle(LETTER_HANDLE_CLOSE, 0);
    }
    static std::vector<std::string> spool_titles()
    {
        std::vector<SpoolEntry> spools(64);
        // The list returns how many entries it filled, and only those are read; the vector limits
        // it to 64 spools.
        const int n = spool_list(spools.data(), (int)spools.size());
        std::vector<std::string> titles;
        for (int i = 0; i < n; ++i) titles.push_back(spools[i].title);
        return titles;
    }
};

TEST_P(LetterPrinting, EachJobPrintsOnItsOwnSpoolAndForm)
{
    // Letter 000009 has no row in the letter table and stands between two that do, so the page of
    // job 07 shows that printing carries on after it.
    ASSERT_NO_FATAL_FAILURE(spool_rows({{"00", "000004", ""},
                                        {"07", "000001", "R"},
                                        {"07", "000009", ""},
                                        {"07", "000002", ""},
                                        {"13", "000003", ""}}));
    // -1 is the result of a run that printed its letters. 0 comes back when there was nothing to
    // print or when the letters were kept for a rerun.
    EXPECT_EQ(CmSpoolLetters("lettspool", 'S', 0), -1);
    EXPECT_EQ(spool_titles(), (std::vector<std::string>{"Payment letters, job 00", "Payment letters, job 07",
                                                        "Payment letters, job 13"}))
        << "jobs without rows open no spool";
    const std::string job07 = testco::last_spool_titled("Payment letters, job 07");
    const std::string expected =
        testco::file_text(std::string(ORDFEED_SOURCE_DIR) + "/tests/gen/letters/expected/letters_job07.txt");
    EXPECT_EQ(job07, expected) << "the missing letter 000009 is passed over";
    // Each form has its own heading, so the text of the page proves which form a job was given.
    EXPECT_NE(testco::last_spool_titled("Payment letters, job 00").find("BILL OF EXCHANGE"), std::string::npos);
    EXPECT_NE(testco::last_spool_titled("Payment letters, job 13").find("PAYMENT LETTER (JOB 13)"),
              std::string::npos);
    EXPECT_GE(scr_log_find("Job 13 printed", 0), 0);
    // A negative result means that the work file can no longer be opened by name.
    EXPECT_LT(SpoolOpenNamed('S', "lettspool", DBI_MODE_ENQUIRY), 0) << "the work file is dropped";
}

TEST_P(LetterPrinting, AllLettersOnTheCallersChannelWithCmseplettNo)
{
    testco::set_key("CMSEPLETT", "NO");
    fresh();
    ASSERT_NO_FATAL_FAILURE(spool_rows({{"00", "000004", ""}, {"07", "000001", ""}}));
    int channel = 0, id = 0;
    ASSERT_EQ(spoolopn(4, "Caller's report", &channel, &id, ""), 0);
    EXPECT_EQ(CmSpoolLetters("lettspool", 'S', channel), -1);
    // The caller opened this spool and closes it too; CmSpoolLetters only writes to the channel.
    // It is closed before its text is read back.
    ASSERT_EQ(spoolcl(channel, id), 0);
    // A single title shows that jobs 00 and 07 both went to the caller's spool and opened none of
    // their own.
    EXPECT_EQ(spool_titles(), (std::vector<std::string>{"Caller's report"}));
    const std::string text = testco::last_spool_titled("Caller's report");
    EXPECT_NE(text.find("No. 000004"), std::string::npos) << text;
    EXPECT_NE(text.find("No. 000001"), std::string::npos) << text;

    testco::set_key("CMSEPLETT", "YES");
    fresh();
    // The first run dropped the work file, so it is written again before the second.
    ASSERT_NO_FATAL_FAILURE(spool_rows({{"07", "000001", ""}}));
    ASSERT_EQ(spoolopn(4, "Second report", &channel, &id, ""), 0);
    // A channel is passed as before, but with "YES" the job still opens its own spool, which is
    // the last title in the list.
    EXPECT_EQ(CmSpoolLetters("lettspool", 'S', channel), -1);
    spoolcl(channel, id);
    EXPECT_EQ(spool_titles().back(), "Payment letters, job 07") << "CMSEPLETT YES: a spool of the job's own";
}

TEST_P(LetterPrinting, FiscalFieldsAndAFormattedAddressNoLongerStopTheRun)
{
    // Under fiscal documents and formatted addresses a letter whose records
    // are missing prints with those fields empty.
    use({"DA0417", "DA0954"});
    testco::set_key("LEGALPAPER", "INVOICE");
    fresh();
    ASSERT_NO_FATAL_FAILURE(spool_rows({{"07", "000001", ""}, {"07", "000002", ""}}));
    EXPECT_EQ(CmSpoolLetters("lettspool", 'S', 0), -1);
    const std::string text = testco::last_spool_titled("Payment letters, job 07");
    EXPECT_NE(text.find("No. 000001"), std::string::npos) << text;
    EXPECT_NE(text.find("No. 000002"), std::string::npos) << text;
}

TEST_P(LetterPrinting, ASpoolThatCannotBeWrittenKeepsTheLettersForARerun)
{
    ASSERT_NO_FATAL_FAILURE(spool_rows({{"07", "000001", ""}}));
    // A file where the spool directory belongs.
    const std::filesystem::path spool = std::filesystem::path(Get_wdname()) / "spool";
    std::filesystem::remove_all(spool);
    // With a plain file under the directory's name no spool can be created inside it. The
    // temporary stream closes at the end of the statement, so the file is in place before the run.
    std::ofstream(spool.string()) << "not a directory";
    const long from = testco::run_log_size();
    EXPECT_EQ(CmSpoolLetters("lettspool", 'S', 0), 0);
    EXPECT_EQ(testco::run_log_count(from, "could not be printed whole; they are kept to be printed again"), 1)
        << testco::run_log_since(from);
    EXPECT_GE(SpoolOpenNamed('S', "lettspool", DBI_MODE_ENQUIRY), 0) << "the work file is kept";
    // The check above left the work file open; it is closed so that the rerun starts without a
    // handle on it.
    SpoolFileHandle(LETTER_HANDLE_CLOSE, 0);
    // Removing the blocking file clears the way for the rerun, which then prints from the work
    // file that was kept.
    std::filesystem::remove(spool);
    EXPECT_EQ(CmSpoolLetters("lettspool", 'S', 0), -1) << "the rerun prints them";
    EXPECT_NE(testco::last_spool_titled("Payment letters, job 07").find("No. 000001"), std::string::npos);
}

TEST_P(LetterPrinting, NoNameOrNoFilePrintsNothing)
{
    // No name and an unknown name both give 0, the same result as a run that could not print, and
    // no spool is opened.
    EXPECT_EQ(CmSpoolLetters("", 'S', 0), 0);
    EXPECT_EQ(CmSpoolLetters("nosuchfile", 'S', 0), 0);
    EXPECT_TRUE(spool_titles().empty());
}

TEST_P(LetterPrinting, SpoolRowsAreWrittenReadAndErasedByMode)
{
    ASSERT_NO_FATAL_FAILURE(spool_rows({{"03", "000001", ""}, {"03", "000002", ""}, {"04", "000003", ""}}));
    ASSERT_GE(SpoolFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
    LetterSpoolRec row{};
    fieldtext::fill(row.job_code, "03");
    fieldtext::fill(row.letter_no, "000002");
    fieldtext::copy(row.pay_ind, "R");
    // Mode '2' rewrites the row already stored under this job and letter, '1' adds a row and '3'
    // erases one. The same row added again with '1' is therefore refused with 0.
    EXPECT_EQ(SpoolWrite(&row, '2'), 1);
    EXPECT_EQ(SpoolWrite(&row, '1'), 0) << "a second row under one key";
    std::vector<std::string> seen;
    LetterSpoolRec next{};
    while (SpoolReadNext("03", &next)) seen.push_back(std::string(next.letter_no, 10) + next.pay_ind);
    // Letter 000003 is missing because it belongs to job 04: reading stops at the end of the job
    // asked for. The "R" shows that the rewrite was stored.
    EXPECT_EQ(seen, (std::vector<std::string>{"000001    ", "000002    R"}));
    EXPECT_EQ(SpoolWrite(&row, '3'), 1);
    // The record is blanked so that the second pass begins at the first row of the job, as the
    // first pass did.
    next = LetterSpoolRec{};
    seen.clear();
    while (SpoolReadNext("03", &next)) seen.push_back(std::string(next.letter_no, 10));
    EXPECT_EQ(seen, (std::vector<std::string>{"000001    "}));
    EXPECT_EQ(SpoolDrop("lettspool"), 0);
    EXPECT_LT(SpoolFileHandle(LETTER_HANDLE_GET, 0), 0) << "the drop closed the handle";
}

// A plain TEST, since the choice depends only on the job code and needs neither a company nor a
// backend.
TEST(LetterForms, JobsChooseTheirForms)
{
    const struct {
        const char *job, *form;
    } cases[] = {{"00", "print_letter0"}, {"01", "print_letter1"}, {"07", "print_letter1"},
                 {"12", "print_letter1"}, {"13", "print_letter2"}, {"14", "print_letter3"}};
    // The cases take both ends of the middle range: 01 and 12 share a form, while 00, 13 and 14
    // each have their own.
    for (const auto &c : cases) EXPECT_STREQ(LetterFormOfJob(c.job), c.form) << c.job;
}

TEST_P(LetterPrinting, TheChargeInvoiceQuestionAnswersByKey)
{
    // In the last case F2 is not one of the question's keys. It is passed over and the F4 after it
    // gives the answer 2.
    const struct {
        const char *keys;
        int answer;
    } cases[] = {{"F1", 1}, {"F4", 2}, {"F9", 3}, {"F2,F4", 2}};
    for (const auto &c : cases) {
        scr_reset();
        scr_script_push(c.keys);
        EXPECT_EQ(AskChargeInvoice("CHG001"), c.answer) << c.keys;
        EXPECT_GE(scr_log_find("Charge invoice of batch CHG001", 0), 0);
        EXPECT_GE(scr_log_find("F4 Print and post it now", 0), 0);
    }
    // Leaves no scripted keys or screen text behind for the next test.
    scr_reset();
}

// The parameterised tests run only through this instantiation; LetterForms above does not depend
// on it.
ORDFEED_ON_BOTH_BACKENDS(LetterPrinting);

} // namespace

// Asking for a ledger document on both backends: a typed number checked and
// zero-filled, the window over the headers of one company or of all driven
// headless with scripted keys, and the archives of headers opened by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "docbrowse.h"
#include "document_company.h"
#include "docheader.h"
#include "filea.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using namespace document_test;

TEST(DocumentNumberCheck, ZeroFilledAfterTheOffset)
{
    const struct {
        const char *typed;
        int blank_allowed, offset, result;
        const char *after;
    } cases[] = {
        {"42", 0, 0, 1, "000000000000042"},
        {"42", 0, 1, 1, "000000000000043"},
        {" 000042 ", 0, 0, 1, "000000000000042"},
        {"", 1, 0, 1, ""},
        {"", 0, 0, 0, ""},
        {"0", 0, 0, 0, "0"},
        {"-5", 0, 0, 0, "-5"},
        {"abc", 0, 0, 0, "abc"},
        {"42.5", 0, 0, 0, "42.5"},
        {"999999999999999", 0, 0, 1, "999999999999999"},
        {"999999999999999", 0, 1, 0, "999999999999999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + "'");
        char number[NL_DOC_NUMBER + 1];
        std::snprintf(number, sizeof number, "%s", c.typed);
        EXPECT_EQ(NlDocNumberCheck(number, 0, c.blank_allowed, c.offset), c.result);
        EXPECT_STREQ(number, c.after);
    }
}

class DocumentBrowse : public DocumentCompany {
protected:
    void SetUp() override
    {
        DocumentCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        company_ = NlDocCurrentCompany();
        for (int n : {1, 2, 3}) ASSERT_NO_FATAL_FAILURE(put_header(company_, number_of(n), "0001"));
        ASSERT_NO_FATAL_FAILURE(put_header("OTHERCO", number_of(2), "0001"));
        scr_log_clear();
    }
    std::string company_;
};

// One company's window starts after the number given and shows only its
// headers; F9 hands back the number under the cursor, F1 nothing.
TEST_P(DocumentBrowse, OneCompanysHeaders)
{
    const struct {
        const char *number, *keys;
        int result;
        const char *chosen;
    } cases[] = {
        {"", "F9", 1, "000000000000001"},
        {"1", "F9", 1, "000000000000002"},
        {"1", "DOWN,F9", 1, "000000000000003"},
        {"1", "DOWN,DOWN,F9", 1, "000000000000003"},
        {"2", "F1", 0, "000000000000002"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.keys);
        char company[9], number[NL_DOC_NUMBER + 1];
        std::snprintf(company, sizeof company, "%s", company_.c_str());
        std::snprintf(number, sizeof number, "%s", c.number);
        scr_script_push(c.keys);
        EXPECT_EQ(NlDocBrowse(company, number, 0, "", ""), c.result);
        EXPECT_STREQ(number, c.result || *c.number ? c.chosen : "");
        EXPECT_EQ(std::string(company), company_) << "the company is kept";
    }
    EXPECT_GE(scr_log_find("BROWSE", 0), 0);
}

// All companies: by number, with the company handed back.
TEST_P(DocumentBrowse, AllCompaniesByNumber)
{
    char company[9] = "", number[NL_DOC_NUMBER + 1] = "1";
    scr_script_push("DOWN,F9");
    ASSERT_EQ(NlDocBrowse(company, number, 0, "", ""), 1);
    EXPECT_STREQ(number, "000000000000002");
    EXPECT_TRUE(std::string(company) == company_ || std::string(company) == "OTHERCO") << company;
    const std::string first = company;
    std::snprintf(number, sizeof number, "1");
    company[0] = '\0';
    scr_script_push("F9");
    ASSERT_EQ(NlDocBrowse(company, number, 0, "", ""), 1);
    EXPECT_STREQ(number, "000000000000002") << "both companies' number 2 follow one another";
    EXPECT_NE(std::string(company), first);
    std::snprintf(number, sizeof number, "1");
    scr_script_push("DOWN,DOWN,F9");
    ASSERT_EQ(NlDocBrowse(company, number, 0, "", ""), 1);
    EXPECT_STREQ(number, "000000000000003");
}

// A company without headers: the pop-up and no window.
TEST_P(DocumentBrowse, CompanyWithoutDocuments)
{
    char company[9] = "NODOCS", number[NL_DOC_NUMBER + 1] = "";
    scr_script_push("F9");
    EXPECT_EQ(NlDocBrowse(company, number, 0, "", ""), 0);
    EXPECT_GE(scr_log_find("no_documents_for", 0), 0);
    EXPECT_LT(scr_log_find("BROWSE", 0), 0);
}

// Archives by name: the live table for no names, the refusals for a blank
// second name, a name that is not a table's and an archive not there, and
// the archive itself once made.
TEST_P(DocumentBrowse, ArchivesOpenedByName)
{
    int locked = 9, failed = 9;
    EXPECT_EQ(NlDocArchiveOpen("", " ", -1, 1, &locked, &failed), FileHandle(TABLE_NLDOCH, 1));
    EXPECT_EQ(locked + failed, 0);
    EXPECT_EQ(NlDocArchiveOpen("", "", -1, 0, &locked, &failed), -1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(locked, 0);
    EXPECT_GE(scr_log_find("doc_arc_blank", 0), 0);

    for (const char *name : {"../etc", "a b", "x;DROP"}) {
        SCOPED_TRACE(name);
        scr_log_clear();
        EXPECT_EQ(NlDocArchiveOpen("ARC", name, -1, 1, &locked, &failed), -1);
        EXPECT_EQ(failed, 1);
        EXPECT_GE(scr_log_find("doc_arc_missing", 0), 0);
    }
    scr_log_clear();
    EXPECT_EQ(NlDocArchiveOpen("ARC", "2025", 0, 1, &locked, &failed), -1);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_LT(scr_log_find("doc_arc_missing", 0), 0) << "silent unless asked";

    const std::string path = evalpath(GetSysKey("NLFILESDD", "00"), "ARC2025Ad");
    ASSERT_GE(dbi_gencreate(path.c_str(), "nl_doc_header", 0, (int)sizeof(NldochRec), 0, 0, 0,
                            NLDOCH_M_KEY1_LEN + 1, 0, 0),
              0);
    const int handle = NlDocArchiveOpen(" ARC ", "2025", -1, 1, &locked, &failed);
    EXPECT_GE(handle, 0);
    EXPECT_NE(handle, FileHandle(TABLE_NLDOCH, 1));
    EXPECT_EQ(locked + failed, 0);
    if (handle >= 0) dbi_close(handle, 0);

    EXPECT_EQ(NlTranLinkArchiveOpen("ARC", "", -1, 1, &locked, &failed), -1);
    EXPECT_GE(scr_log_find("nltranlk_arc_blank", 0), 0);
}

ORDFEED_ON_BOTH_BACKENDS(DocumentBrowse);

}  // namespace

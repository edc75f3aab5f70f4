// Ledger documents on both backends: numbers taken from NLLASTDOC (zero
// filled, skipping numbers whose header exists), headers stamped and filed
// under their company, the document of a journal made from its first record
// and marked on every record of it, and whether a journal posts to projects.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document_company.h"
#include "doccreate.h"
#include "docheader.h"
#include "filea.h"
#include "filex.h"
#include "journalpage.h"
#include "korel.h"
#include "nljrnread.h"
#include "pbrecs.h"
#include "prjournal.h"
#include "prpost.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "tables.h"
#include "xstructs.h"

namespace {

using namespace document_test;

// The journal's records, page by page, with ext and the first record's
// totals and date.
void put_records(const std::string &number, int pages, const NljrnX &ext)
{
    for (int p = 0; p < pages; ++p) {
        NlJournalPage page;
        NlJournalClearPage(&page);
        NlJournalPageKey(page.head.journal_key, number.c_str(), p);
        std::strcpy(page.head.hold_indicator, "H");
        std::strcpy(page.head.journal_date, "10/03/26");
        if (p == 0) {
            page.head.debit_total = 125.5;
            page.head.credit_total = 125.5;
        }
        const int slot = NlJournalSlotRange().first;
        std::snprintf(page.account[slot], sizeof page.account[slot], "1000-100");
        ASSERT_TRUE(NljrnWriteX(&page, &ext, 2)) << number << " page " << p;
    }
}

NljrnX record_ext(const std::string &number, int page)
{
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    NlJournalPage row;
    char key[16];
    NlJournalPageKey(key, number.c_str(), page);
    EXPECT_TRUE(NljrnReadX(&row, &ext, 0, 3, 'D', 1, key)) << number << " page " << page;
    return ext;
}

class JournalDocument : public DocumentCompany {
protected:
    NljrnX journal_ext()
    {
        NljrnX ext;
        std::memset(&ext, 0, sizeof ext);
        std::strcpy(ext.journal_type, "JNL");
        std::strcpy(ext.source_ledger, "806");
        std::strcpy(ext.h_transaction_type, "JRN");
        std::strcpy(ext.h_transaction_code, "062");
        std::strcpy(ext.orig_journal, "ORIGINAL01");
        std::strcpy(ext.vat_register, "R1");
        return ext;
    }
};

// NLLASTDOC counted on, right-aligned in fifteen zero-filled digits; a
// number whose header the company has already is passed over, another
// company's is not; 99 turns over to 00.
TEST_P(JournalDocument, NumbersFromTheCounter)
{
    const struct {
        const char *company, *stored;
        std::vector<std::pair<std::string, int>> headers;   // company and number
        int taken;
        const char *stored_after;
    } cases[] = {
        {"CO1", "000000000000041", {}, 42, "000000000000042"},
        {"CO2", "000000000000041", {{"CO2", 42}}, 43, "000000000000043"},
        {"CO3", "000000000000041", {{"OTHERCO", 42}}, 42, "000000000000042"},
        {"CO4", "99", {}, 0, "00"},
        {"CO5", "99", {{"CO5", 0}, {"CO5", 1}}, 2, "02"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.company) + " " + c.stored);
        testco::set_key("NLLASTDOC", c.stored);
        for (const auto &h : c.headers) ASSERT_NO_FATAL_FAILURE(put_header(h.first, number_of(h.second)));
        char number[NL_DOC_NUMBER + 1] = "x";
        ASSERT_EQ(NlDocNextNumber(c.company, number), 1);
        EXPECT_EQ(std::string(number), number_of(c.taken));
        EXPECT_EQ(key("NLLASTDOC"), c.stored_after);
    }
}

// Nothing to count: no number, the number blank, no header.
TEST_P(JournalDocument, CounterMissingOrWithoutDigitsGivesNoNumber)
{
    for (const char *stored : {"", "---"}) {
        SCOPED_TRACE(stored);
        if (*stored) testco::set_key("NLLASTDOC", stored);
        else testco::drop_key("NLLASTDOC");
        FileCloseAllSlots();
        char number[NL_DOC_NUMBER + 1] = "x";
        EXPECT_EQ(NlDocNextNumber("", number), 0);
        EXPECT_STREQ(number, "");
        NldochRec h;
        std::memset(&h, 0, sizeof h);
        std::strcpy(number, "x");
        EXPECT_EQ(NlDocWriteHeader(&h, number), 0);
        EXPECT_STREQ(number, "");
    }
}

// A header without company or number is filed under the working company
// with the next number; nobody named as creator or poster makes both the
// current user today; a user named without a name takes his name, or his
// code when the user file has none. The reporting period is the one of
// the header's date.
TEST_P(JournalDocument, HeaderStampedAndFiledUnderTheWorkingCompany)
{
    testco::set_key("NLLASTDOC", "000000000000007");
    testco::seed_rows("[nluact.m]\nuser,name\nCAROL,Carol Clerk\n");
    gettime();
    const std::string user = fieldtext::trimmed(ch_getuser()), today = Getsysdate();
    NldochRec h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.date_1, "15/03/26");
    std::strcpy(h.authorised_by, "CAROL");
    std::strcpy(h.authoriser, "DAVE");
    char number[NL_DOC_NUMBER + 1];
    ASSERT_EQ(NlDocWriteHeader(&h, number), 1);
    EXPECT_EQ(std::string(number), number_of(8));
    Header stored;
    ASSERT_TRUE(read_header(NlDocCurrentCompany(), number, &stored));
    EXPECT_EQ(fieldtext::trimmed(stored.row.company, 8), NlDocCurrentCompany());
    EXPECT_EQ(text(stored.row.creator), user);
    EXPECT_EQ(text(stored.row.creator_name), user) << "no name on file: the code";
    EXPECT_EQ(text(stored.row.create_date), today);
    EXPECT_EQ(text(stored.row.poster), user);
    EXPECT_EQ(text(stored.row.post_date), today);
    EXPECT_EQ(text(stored.row.authorised_name), "Carol Clerk");
    EXPECT_EQ(text(stored.row.authoriser_name), "DAVE");
    EXPECT_EQ(text(stored.x.orig_effective_date), "15/03/26");
    EXPECT_EQ(text(stored.x.system_date), today);
    EXPECT_EQ(text(stored.x.year), "26");
    EXPECT_EQ(text(stored.x.period), "03");

    std::memset(&h, 0, sizeof h);
    std::memcpy(h.company, "OTHERCO ", 8);
    std::strcpy(h.creator, "ALICE");
    std::strcpy(h.creator_name, "Alice Author");
    std::strcpy(h.create_date, "01/02/26");
    std::strcpy(h.poster, "BOB");
    std::strcpy(h.post_date, "02/02/26");
    ASSERT_EQ(NlDocWriteHeader(&h, number), 1);
    ASSERT_TRUE(read_header("OTHERCO", number, &stored));
    EXPECT_EQ(text(stored.row.creator), "ALICE");
    EXPECT_EQ(text(stored.row.creator_name), "Alice Author");
    EXPECT_EQ(text(stored.row.create_date), "01/02/26");
    EXPECT_EQ(text(stored.row.poster), "BOB");
    EXPECT_EQ(text(stored.row.poster_name), "") << "a named poster is left as he is";
    EXPECT_EQ(text(stored.row.post_date), "02/02/26");
}

// A number given with the header is that header's or none: a second header
// of it is refused, and the counter is not touched.
TEST_P(JournalDocument, GivenNumberAlreadyFiledIsRefused)
{
    testco::set_key("NLLASTDOC", "000000000000007");
    NldochRec h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.company, NlDocKey("", "GIVEN1"), NL_DOC_HEADER_KEY);
    char number[NL_DOC_NUMBER + 1];
    ASSERT_EQ(NlDocWriteHeader(&h, number), 1);
    EXPECT_EQ(text(number), "GIVEN1");
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.company, NlDocKey("", "GIVEN1"), NL_DOC_HEADER_KEY);
    EXPECT_EQ(NlDocWriteHeader(&h, number), 0);
    EXPECT_STREQ(number, "");
    EXPECT_EQ(key("NLLASTDOC"), "000000000000007");
}

// The document of a journal of three records: its header from the first
// record, and all three records (not the next journal's) name it with
// line 0001; a blank source company is the working company. Without the
// update flag the records are left alone.
TEST_P(JournalDocument, JournalOfThreeRecordsAllMarkedTheNextJournalUntouched)
{
    use({"DA1169", "DA0370", "DA0583"});
    testco::set_key("NLLASTDOC", "000000000000041");
    NljrnX ext = journal_ext();
    ASSERT_NO_FATAL_FAILURE(put_records("J000000001", 3, ext));
    ASSERT_NO_FATAL_FAILURE(put_records("J000000002", 1, ext));
    ASSERT_EQ(NlDocCreateForJournal("J000000001", 2, 1, 1), 1);
    const std::string number = number_of(42), company = NlDocCurrentCompany();
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const NljrnX marked = record_ext("J000000001", p);
        EXPECT_EQ(std::string(marked.h_document_number), number);
        EXPECT_STREQ(marked.h_document_suffix, "0001");
        EXPECT_EQ(text(marked.source_company), company);
        EXPECT_STREQ(marked.journal_type, "JNL");
    }
    const NljrnX next = record_ext("J000000002", 0);
    EXPECT_STREQ(next.h_document_number, "");
    EXPECT_STREQ(next.source_company, "");
    Header h;
    ASSERT_TRUE(read_header(company, number, &h));
    EXPECT_STREQ(h.row.line_counter, "0001");
    EXPECT_EQ(text(h.row.source_item), "J000000001");
    EXPECT_EQ(text(h.row.source_batch), "J000000001");
    EXPECT_EQ(text(h.row.source_item_2), "ORIGINAL01");
    EXPECT_STREQ(h.row.source_ledger, "806");
    EXPECT_STREQ(h.row.actual_ledger, "806");
    EXPECT_STREQ(h.row.transaction_type, "JRN");
    EXPECT_STREQ(h.row.transaction_code, "062");
    EXPECT_DOUBLE_EQ(h.row.base_debit, 125.5);
    EXPECT_DOUBLE_EQ(h.row.base_credit, 125.5);
    EXPECT_STREQ(h.row.project_flag, "Y");
    EXPECT_STREQ(h.row.date_1, "10/03/26");
    EXPECT_STREQ(h.row.vat_register, "R1");
    EXPECT_EQ(std::string(h.row.text_key), fieldtext::printed("%-6.6s%-40.40s", "NL001", "J000000001"));

    ASSERT_EQ(NlDocCreateForJournal("J000000002", 2, 0, 0), 1);
    ASSERT_TRUE(read_header(company, number_of(43), &h));
    EXPECT_STREQ(h.row.project_flag, "N");
    EXPECT_STREQ(record_ext("J000000002", 0).h_document_number, "") << "no update asked";
}

// A journal of another company's source files its document there.
TEST_P(JournalDocument, DocumentFiledUnderTheJournalsSourceCompany)
{
    testco::set_key("NLLASTDOC", "000000000000041");
    NljrnX ext = journal_ext();
    std::strcpy(ext.source_company, "OTHERCO");
    ASSERT_NO_FATAL_FAILURE(put_records("J000000003", 1, ext));
    ASSERT_EQ(NlDocCreateForJournal("J000000003", 2, 0, 1), 1);
    Header h;
    EXPECT_TRUE(read_header("OTHERCO", number_of(42), &h));
    EXPECT_FALSE(read_header("", number_of(42), &h));
    EXPECT_EQ(text(record_ext("J000000003", 0).source_company), "OTHERCO");
}

// A journal that cannot be read makes no document and takes no number,
// and posts to no project.
TEST_P(JournalDocument, JournalThatCannotBeReadMakesNothing)
{
    testco::set_key("NLLASTDOC", "000000000000041");
    testco::set_key("PR_INSTAL", "YES");
    ResetRunState();
    EXPECT_EQ(NlDocCreateForJournal("J000000404", 2, 0, 1), 0);
    EXPECT_EQ(key("NLLASTDOC"), "000000000000041");
    Header h;
    EXPECT_FALSE(read_header("", number_of(42), &h));
    EXPECT_EQ(NlJournalHasProjectLines("J000000404", 2), 0);
}

// Project codes of a journal page ("prjx.m"): slot, project and expense.
void put_codes(const std::string &number, int page, int slot, const char *project, const char *expense)
{
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    PrJournalExtKey(number.c_str(), page, codes.page_key);
    std::snprintf(codes.project[slot], sizeof codes.project[0], "%s", project);
    std::snprintf(codes.expense_code[slot], sizeof codes.expense_code[0], "%s", expense);
    ASSERT_TRUE(FileWrite(TABLE_PRJX, 2, &codes, 0));
}

void put_accrual(const std::string &number)
{
    PraccrRec row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.accrual_key, sizeof row.accrual_key, "ACCRUAL %s", number.c_str());
    std::snprintf(row.journal_line_key, sizeof row.journal_line_key, "%-10.10s00001", number.c_str());
    ASSERT_TRUE(FileWrite(TABLE_PRACCR, 2, &row, 0));
}

// A journal posts to projects when projects are installed, a line of any
// of its records carries a project, and no accrual takes its lines (DA1218).
TEST_P(JournalDocument, ProjectLinesOfAJournal)
{
    const int first = NlJournalSlotRange().first;
    const struct {
        const char *number;
        bool installed, codes_on_second_record, deleted_line, accrual, accrual_switch;
        int expected;
    } cases[] = {
        {"K000000001", true, true, false, false, false, 1},
        {"K000000002", false, true, false, false, false, 0},
        {"K000000003", true, false, false, false, false, 0},
        {"K000000004", true, true, true, false, false, 0},
        {"K000000005", true, true, false, true, true, 0},
        {"K000000006", true, true, false, true, false, 1},   // an accrual counts only under its switch
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        use(c.accrual_switch ? std::initializer_list<const char *>{"DA1169", "DA1218"}
                             : std::initializer_list<const char *>{"DA1169"});
        testco::set_key("PR_INSTAL", c.installed ? "YES" : "NO");
        ResetRunState();
        ASSERT_NO_FATAL_FAILURE(put_records(c.number, 2, journal_ext()));
        if (c.codes_on_second_record) {
            ASSERT_NO_FATAL_FAILURE(put_codes(c.number, 1, first, "PROJ1", "LAB-01"));
        }
        if (c.deleted_line) {
            NlJournalPage page;
            char key[16];
            NlJournalPageKey(key, c.number, 1);
            ASSERT_TRUE(NljrnRead(&page, 1, 2, 'D', 1, key));
            std::memset(page.account[first], 0, sizeof page.account[first]);
            ASSERT_TRUE(NljrnRewrite(&page, 2));
        }
        if (c.accrual) {
            ASSERT_NO_FATAL_FAILURE(put_accrual(c.number));
        }
        EXPECT_EQ(NlJournalHasProjectLines(c.number, 2), c.expected);
    }
}

// Ledger 806's marks: every record of the journal names the document (its
// project status blanked, its original journal kept), the next journal's
// records do not; cleared again, the number and line are gone.
TEST_P(JournalDocument, JournalMarkedForLedger806AndCleared)
{
    NljrnX ext = journal_ext();
    std::strcpy(ext.h_project_status, "PSTAT");
    ASSERT_NO_FATAL_FAILURE(put_records("J000000005", 2, ext));
    ASSERT_NO_FATAL_FAILURE(put_records("J000000006", 1, ext));
    const std::string number = number_of(900), company = NlDocCurrentCompany();
    ASSERT_EQ(NlJrnSetDocLink(2, "J000000005", number.c_str(), "STD", "JRN", "063"), 1);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const NljrnX marked = record_ext("J000000005", p);
        EXPECT_EQ(std::string(marked.h_document_number), number);
        EXPECT_STREQ(marked.h_document_suffix, "0001");
        EXPECT_EQ(text(marked.source_company), company);
        EXPECT_STREQ(marked.source_ledger, "806");
        EXPECT_STREQ(marked.journal_type, "STD");
        EXPECT_STREQ(marked.h_transaction_code, "063");
        EXPECT_STREQ(marked.h_project_status, "");
        EXPECT_STREQ(marked.orig_journal, "ORIGINAL01");
    }
    EXPECT_STREQ(record_ext("J000000006", 0).h_document_number, "");
    ASSERT_EQ(NlJrnClearDocLink(2, "J000000005"), 1);
    for (int p = 0; p < 2; ++p) {
        const NljrnX cleared = record_ext("J000000005", p);
        EXPECT_STREQ(cleared.h_document_number, "");
        EXPECT_STREQ(cleared.h_document_suffix, "");
        EXPECT_STREQ(cleared.journal_type, "STD") << "the rest of the mark stays";
    }

    NljrnX block = journal_ext();
    NlJrnSetDocBlock(&block, number.c_str(), "REV", "JRN", "064");
    EXPECT_STREQ(block.orig_journal, "");
    EXPECT_STREQ(block.journal_type, "REV");
    EXPECT_EQ(std::string(block.h_document_number), number);
}

// A journal's transaction names line 0001 of the document on ledger 806,
// with provisional project references from its own sequence number; the
// journal-audit link row carries the same document.
TEST_P(JournalDocument, TransactionAndAuditLinksOfLedger806)
{
    NltranRec tran;
    std::memset(&tran, ' ', sizeof tran);
    std::memcpy(tran.sequence, "0000000123", 10);
    NltranX link;
    std::memset(&link, 0, sizeof link);
    std::strcpy(link.project_code, "PROJ");
    NlTranSetJrnDocLink(&tran, &link, number_of(7).c_str(), "JRN", "062", "A");
    const std::string company = NlDocCurrentCompany();
    char expected[NL_DOC_KEY + 1];
    NlDocLineKey(company.c_str(), number_of(7).c_str(), "0001", expected);
    EXPECT_STREQ(link.link_key, expected);
    EXPECT_STREQ(link.source_ledger, "806");
    EXPECT_EQ(std::string(link.project_code), std::string(20, ' '));
    EXPECT_EQ(std::string(link.pr_period), std::string(6, ' '));
    EXPECT_STREQ(link.pr_sequence_number, "T000000123");
    EXPECT_STREQ(link.orig_pr_sequence, "T000000123");
    EXPECT_STREQ(link.pr_trans_status, " ");
    EXPECT_STREQ(link.posting_type, "A");

    ASSERT_EQ(NlJrnAuditLinkWrite("AUDIT0000000001", "STD J000000009", number_of(7).c_str(), "JRN", "062"), 1);
    const auto rows = testco::stored_rows<NljaudlkRec>(TABLE_NLJAUDLK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].key_text, "AUDIT0000000001");
    EXPECT_STREQ(rows[0].journal_type, "STD");
    EXPECT_STREQ(rows[0].orig_journal, "J000000009");
    EXPECT_EQ(text(rows[0].source_company), company);
    EXPECT_STREQ(rows[0].source_ledger, "806");
    EXPECT_EQ(std::string(rows[0].h_document_number), number_of(7));
    EXPECT_STREQ(rows[0].h_document_suffix, "0001");
    EXPECT_STREQ(rows[0].h_transaction_code, "062");
}

ORDFEED_ON_BOTH_BACKENDS(JournalDocument);

}  // namespace

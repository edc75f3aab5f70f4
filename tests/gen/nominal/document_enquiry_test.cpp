// The document enquiry run headless with scripted keys: the transactions of
// one ledger document under its header, the documents of a group's lines,
// the numbers that name no document and the printed copy; on both backends.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browse_services.h"
#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "korprint.h"
#include "nlenquiry.h"
#include "nominal_company.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace {

using fieldtext::printed;
using nominal_test::NominalCompany;
using testco::seed_rows;
using testco::seed_value;
using testco::set_key;

class DocumentEnquiry : public NominalCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        set_key("NLBASECURR", "GBP");
        set_key("NLYEAR", "26");
        // DA1169 gives the enquiry its document links; tests that need other switches call this
        // again.
        switches({"DA1169"});
    }
    // The ledgers installed with the switches named.
    void switches(std::initializer_list<const char *> names)
    {
        set_key("NL_INSTAL", "YES");
        set_key("PR_INSTAL", "YES");
        projects_.install(names);
        // The reset comes after the keys and switches are in place, as a test may replace those of
        // SetUp midway.
        ResetRunState();
    }
    // Transaction n of group G1 (reference J1, base amount n, odd ones
    // debits), linked to line suffix of company's document number.
    static void linked(int n, const char *company, const char *number, const char *suffix,
                       const char *project = "", const char *sequence = "")
    {
        // This is the transaction's own key, 2+16+2+10+10 = 40 characters, and it must agree with
        // the row seeded below, or the link would belong to no transaction. The sequence is
        // zero-filled to ten, so 7 becomes 0000000007.
        const std::string key = printed("%-2.2s%-16.16s%-2.2s%-10.10s%010d", "26", "1000", "03", "G1", n);
        // The sign of the base amount makes the side: n = 1 is a debit of 1, n = 2 a credit of 2.
        // The transaction amount is n * 10 and stays positive.
        seed_rows(printed("[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,"
                          "origin,base_amount,transaction_amount,currency_code\n"
                          "26,1000,03,G1,%010d,J1,NJ,%d,%d,USD\n",
                          n, n % 2 ? n : -n, n * 10) +
                  "[nltranlk.m]\nkey_text,link_key,source_ledger,transaction_type,project_code,expense_code,"
                  "pr_sequence_number,pr_trans_status\n" +
                  seed_value(key) + "," + seed_value(printed("%-8.8s%-15.15s%-4.4s", company, number, suffix)) +
                  ",NL,JRN," + project + ",LAB-01," + sequence + ",C\n");
    }
    // The base and currency totals differ from each other and from the lines' amounts, so a test
    // can tell which total is shown. No reporting totals are given.
    static void header(const char *company, const char *number)
    {
        seed_rows(std::string("[nldoch.m]\ncompany,document_number,source_account,source_item,source_ledger,"
                              "transaction_code,actual_ledger,source_batch,base_debit,base_credit,currency_debit,"
                              "currency_credit,currency\n") +
                  company + "," + number + ",ACC-77,ITEM-5,NL,JRN,SL,BATCH-3,12.5,7.25,15.1,8,USD\n");
    }
    static void start(const char *keys)
    {
        // Screen and log are cleared before the keys are queued, so a second run within one test
        // sees neither the forms nor the popups of the first.
        scr_reset();
        scr_log_clear();
        scr_script_push(keys);
    }
    static void document(const char *keys, const char *company, const char *number, int detail = 0)
    {
        start(keys);
        NlDocumentEnquiry(company, number, detail, NL_ENQ_BASE, -1);
    }
    static bool logged(const std::string &text, int from = 0) { return scr_log_find(text.c_str(), from) >= 0; }
    // The last value put into a field of a form.
    static std::string last(const std::string &field)
    {
        std::string value;
        // The equals sign ends the field name, so a longer name with the same beginning does not
        // match. A field that was never written gives an empty string, just like one written
        // blank.
        const std::string prefix = "FIELD " + field + "=";
        for (int i = 0; i < scr_log_count(); ++i) {
            const std::string line = scr_log_line(i);
            if (line.rfind(prefix, 0) == 0) value = line.substr(prefix.size());
        }
        return fieldtext::stripped(value.c_str());
    }
};

TEST_P(DocumentEnquiry, ABlankOrProvisionalNumberNamesNoDocument)
{
    // The T number is a provisional one and is treated like a blank. RETURN answers the popup, and
    // no form may open behind it.
    for (const char *number : {"", "   ", "T000000012"}) {
        document("RETURN", "CO1", number);
        EXPECT_TRUE(logged("POPUP no_document")) << "'" << number << "'";
        EXPECT_FALSE(logged("FORM OPEN")) << number;
    }
}

TEST_P(DocumentEnquiry, ADocumentWithoutHeaderOrTransactionsSaysSo)
{
    // The link is for CO1 while the enquiry asks for CO2, so the number alone must not find it.
    linked(1, "CO1", "DOC1", "0001");
    document("RETURN", "CO2", "DOC1");
    EXPECT_TRUE(logged("POPUP no_info_for_doc")) << "another company's document of that number";
    EXPECT_FALSE(logged("FORM OPEN"));
    header("CO2", "DOC1");
    // With a header but no lines the form opens all the same, with a count of zero, and F1 leaves
    // it.
    document("F1", "CO2", "DOC1");
    EXPECT_TRUE(logged("FORM OPEN nl/transaction_enquiry/document_enquiry")) << "a header alone is shown";
    EXPECT_EQ(last("document_enquiry.nitems"), "000000");
    EXPECT_EQ(last("document_enquiry.h_source_account"), "ACC-77");
}

// Only the document's own lines, in the order of their link, under its
// header; another document and another company's document of the same
// number stay out.
TEST_P(DocumentEnquiry, ShowsTheDocumentsLinesUnderItsHeader)
{
    // Transaction 1 gets suffix 0002 and transaction 2 suffix 0001, so the order of the links is
    // the reverse of the order of the sequences. Row 1 must therefore show the credit of 2.00.
    linked(1, "CO1", "DOC1", "0002");
    linked(2, "CO1", "DOC1", "0001");
    linked(3, "CO1", "DOC2", "0001");
    linked(4, "CO2", "DOC1", "0001");
    header("CO1", "DOC1");
    document("F1", "CO1", "DOC1");
    ASSERT_TRUE(logged("FORM OPEN nl/transaction_enquiry/document_enquiry"));
    EXPECT_EQ(last("document_enquiry.nitems"), "000002");
    EXPECT_EQ(last("document_enquiry.total_pages"), "00001");
    EXPECT_EQ(last("document_enquiry.h_document_number"), "DOC1");
    EXPECT_EQ(last("document_enquiry.h_source_company"), "CO1");
    EXPECT_EQ(last("document_enquiry.h_source_item1"), "ITEM-5");
    EXPECT_EQ(last("document_enquiry.h_source_ledger"), "NL");
    EXPECT_EQ(last("document_enquiry.h_source_ledg_sdesc"), "Nominal ledger");
    EXPECT_EQ(last("document_enquiry.h_transaction_code"), "JRN");
    EXPECT_TRUE(logged("FIELD document_enquiry.credit[1]=2.00")) << "line 0001 first";
    EXPECT_TRUE(logged("FIELD document_enquiry.document_suffix[1]=0001"));
    EXPECT_TRUE(logged("FIELD document_enquiry.debit[2]=1.00"));
    EXPECT_TRUE(logged("FIELD document_enquiry.document_suffix[2]=0002"));
    // Row 3 must never have been written, since two of the four transactions belong to this
    // document.
    EXPECT_FALSE(logged("FIELD document_enquiry.posting_code[3]=")) << "DOC2 and CO2's DOC1 are not listed";
    EXPECT_EQ(last("document_enquiry.group"), "G1");
}

// The header's totals follow the currency mode: base, none kept in
// reporting currency, the document's own currency; each with its decimals.
TEST_P(DocumentEnquiry, TheHeadersTotalsFollowTheCurrencyMode)
{
    // The dollar gets three decimals and the pound two, so the decimals shown tell which
    // currency's row was used.
    seed_rows("[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,decimals\n"
              ",,GBP,,Pound sterling,2\n,,USD,,Dollar,3\n");
    linked(1, "CO1", "DOC1", "0001");
    header("CO1", "DOC1");
    start("F11,F11,F11,F1");
    NlDocumentTransactionEnquiry("CO1", "DOC1", 0);
    // Each search starts from the previous hit, so the four positions cut the log into one stretch
    // for each mode, and a mode shown out of turn fails the checks.
    const int base = scr_log_find("FIELD document_enquiry.currency=Base", 0);
    const int reporting = scr_log_find("FIELD document_enquiry.currency=Reporting", base);
    const int transaction = scr_log_find("FIELD document_enquiry.currency=Transaction", reporting);
    ASSERT_GE(base, 0);
    ASSERT_GT(reporting, base);
    ASSERT_GT(transaction, reporting);
    const int back = scr_log_find("FIELD document_enquiry.currency=Base", transaction);
    ASSERT_GT(back, transaction) << "F11 three times comes back to base";
    const auto total_between = [](int from, int to, const char *field) {
        std::string value = "<none>";
        const std::string prefix = std::string("FIELD document_enquiry.") + field + "=";
        for (int i = from; i < to; ++i)
            if (std::string(scr_log_line(i)).rfind(prefix, 0) == 0)
                value = fieldtext::stripped(scr_log_line(i) + prefix.size());
        return value;
    };
    EXPECT_EQ(total_between(base, reporting, "h_total_db"), "12.50");
    EXPECT_EQ(total_between(base, reporting, "h_total_cr"), "7.25");
    EXPECT_EQ(total_between(reporting, transaction, "h_total_db"), "") << "no reporting totals kept";
    EXPECT_EQ(total_between(transaction, back, "h_total_db"), "15.100") << "the dollar's 3 decimals";
    EXPECT_EQ(total_between(transaction, back, "h_total_cr"), "8.000");
    // Transaction 1 was seeded with 1 * 10 in its own currency, shown with the dollar's three
    // decimals.
    EXPECT_EQ(total_between(transaction, back, "debit[1]"), "10.000");
    EXPECT_EQ(total_between(back, scr_log_count(), "h_total_db"), "12.50");
}

// A blank company is the working one (its directory's name).
TEST_P(DocumentEnquiry, ABlankCompanyIsTheWorkingOne)
{
    const std::string own = NlDocCurrentCompany();
    ASSERT_EQ(own, "company");
    // The same number is linked under CO1 as well, so a blank company read as "every company"
    // would count two lines and not one.
    linked(1, own.c_str(), "DOC9", "0001");
    linked(2, "CO1", "DOC9", "0001");
    document("F1", "", "DOC9");
    EXPECT_EQ(last("document_enquiry.nitems"), "000001");
    EXPECT_TRUE(logged("FIELD document_enquiry.debit[1]=1.00"));
}

// Twelve lines of a document: two pages of ten, the last page says so.
TEST_P(DocumentEnquiry, ADocumentsLinesComeAPageAtATime)
{
    for (int n = 1; n <= 12; ++n) linked(n, "CO1", "DOC1", printed("%04d", n).c_str());
    // The first F6 turns to page 2; the second finds no further page and brings the popup, which
    // RETURN answers before F1 leaves.
    document("F6,F6,RETURN,F1", "CO1", "DOC1");
    EXPECT_EQ(last("document_enquiry.total_pages"), "00002");
    EXPECT_EQ(last("document_enquiry.page"), "00002");
    EXPECT_TRUE(logged("POPUP last_page"));
    EXPECT_TRUE(logged("FIELD document_enquiry.document_suffix[2]=0012")) << "the second page holds lines 11-12";
}

// F2 (the document itself) is offered only when the document's detail was
// asked for; F13 only in a group's enquiry.
TEST_P(DocumentEnquiry, TheDocumentsOwnKeysAreOfferedWhereTheyApply)
{
    linked(1, "CO1", "DOC1", "0001");
    document("F1", "CO1", "DOC1", 0);
    EXPECT_FALSE(logged("F2 Document"));
    EXPECT_FALSE(logged("F13 Document"));
    // The same document with the detail argument at 1: F2 now appears, while F13 stays away.
    document("F1", "CO1", "DOC1", 1);
    EXPECT_TRUE(logged("F2 Document"));
    EXPECT_FALSE(logged("F13 Document")) << "not in the document's own enquiry";
}

// In a group's enquiry F13 opens the document of the line picked; the
// document view shows each line's document; a line whose document has only
// a provisional number names none.
TEST_P(DocumentEnquiry, F13OpensTheDocumentOfTheLinePicked)
{
    // Both lines fall into group G1, which linked() gives to every transaction, so the group's
    // enquiry lists them together although their documents differ.
    linked(1, "CO1", "DOC1", "0001");
    linked(2, "CO1", "T000000002", "0001");
    header("CO1", "DOC1");
    // F13 opens the first line's document, the first F1 closes it and the second leaves the group.
    start("F13,F1,F1");
    NlTransactionGroupEnquiry("G1", -1);
    EXPECT_TRUE(logged("F13 Document"));
    const int inner = scr_log_find("FORM OPEN nl/transaction_enquiry/document_enquiry", 0);
    ASSERT_GE(inner, 0) << "F13 on the first line";
    EXPECT_TRUE(logged("FIELD document_enquiry.h_document_number=DOC1", inner));
    // The search begins at the inner form, so only a page written after it counts as a return to
    // the group.
    EXPECT_GE(scr_log_find("FIELD group_enquiry.page=", inner), 0) << "the group's page is shown again";
    // DOWN moves to the line with the T number; RETURN is there for the popup that takes the place
    // of the form.
    start("DOWN,F13,RETURN,F1");
    NlTransactionGroupEnquiry("G1", -1);
    EXPECT_TRUE(logged("POPUP no_document"));
    EXPECT_FALSE(logged("FORM OPEN nl/transaction_enquiry/document_enquiry"));
    start("F5,F1");
    NlTransactionGroupEnquiry("G1", -1);
    const int view = scr_log_find("FORM OPEN nl/transaction_enquiry/group_document", 0);
    ASSERT_GE(view, 0) << "F5 shows the document view";
    EXPECT_TRUE(logged("FIELD group_document.document_number[1]=DOC1", view));
    EXPECT_TRUE(logged("FIELD group_document.source_company[1]=CO1", view));
    EXPECT_TRUE(logged("FIELD group_document.source_ledger_sdesc[1]=Nominal ledger", view));
    EXPECT_TRUE(logged("FIELD group_document.transaction_type[1]=JRN", view));
}

// Without document links a group's enquiry has neither the document view
// nor F13.
TEST_P(DocumentEnquiry, WithoutDocumentLinksAGroupHasNoDocuments)
{
    // This replaces the switches of SetUp. The link row is still seeded, so the missing view and
    // key come from the switches and not from missing data.
    switches({});
    linked(1, "CO1", "DOC1", "0001");
    start("F5,F13,F1");
    NlTransactionGroupEnquiry("G1", -1);
    EXPECT_FALSE(logged("F13 Document"));
    EXPECT_FALSE(logged("FORM OPEN nl/transaction_enquiry/group_document"));
    EXPECT_FALSE(logged("FORM OPEN nl/transaction_enquiry/document_enquiry"));
}

// Under project links F5 shows the document's projects.
TEST_P(DocumentEnquiry, UnderProjectLinksF5ShowsTheDocumentsProjects)
{
    switches({"DA1169", "DA1170"});
    // The two lines differ in project and in the first letter of their project reference: S is a
    // final one, T a provisional one.
    linked(1, "CO1", "DOC1", "0001", "P1", "S000000001");
    linked(2, "CO1", "DOC1", "0002", "P2", "T000000002");
    // The first F5 changes to the projects and the second comes back to the document.
    document("F5,F5,F1", "CO1", "DOC1");
    const int view = scr_log_find("FORM OPEN nl/transaction_enquiry/document_project", 0);
    ASSERT_GE(view, 0);
    EXPECT_TRUE(logged("FIELD document_project.project[1]=P1", view));
    // The line itself stays in the document, but its project P2 is left out because the reference
    // begins with T.
    EXPECT_FALSE(logged("FIELD document_project.project[2]=P2", view)) << "a provisional project reference";
    EXPECT_GE(scr_log_find("FORM OPEN nl/transaction_enquiry/document_enquiry", view), 0) << "F5 comes round";
}

TEST_P(DocumentEnquiry, ThePrintCarriesTheDocumentsHeaderAndLines)
{
    linked(1, "CO1", "DOC1", "0001");
    linked(2, "CO1", "DOC1", "0002");
    header("CO1", "DOC1");
    // F10 prints from the open enquiry, F1 then leaves it; the spooled text is looked up by its
    // title afterwards.
    document("F10,F1", "CO1", "DOC1");
    const std::string text = testco::last_spool_titled("Document Enquiry");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("Document Enquiry DOC1"), std::string::npos) << text;
    EXPECT_NE(text.find("ACC-77"), std::string::npos) << "the header's account: " << text;
    EXPECT_NE(text.find("BATCH-3"), std::string::npos) << text;
    EXPECT_NE(text.find("Total debits"), std::string::npos) << text;
    EXPECT_NE(text.find("12.50"), std::string::npos) << text;
    EXPECT_NE(text.find("15.10"), std::string::npos) << "document currency total, 2 decimals without a handle: " << text;
    EXPECT_NE(text.find("DOC1            0002"), std::string::npos) << "each line's document: " << text;
    EXPECT_NE(text.find("2.00"), std::string::npos) << text;
}

// The services the enquiry reads a document through.
TEST_P(DocumentEnquiry, LinksAndLedgerTextsReadBack)
{
    struct Number {
        const char *text;
        int assigned;
    } numbers[] = {{"DOC1", 1}, {"", 0}, {" ", 0}, {"T0001", 0}, {"X0001", 1}};
    // Both sides are compared as true or false, since the function need not return exactly 1. Only
    // the leading T makes a number provisional: X0001 counts as assigned.
    for (const Number &n : numbers) EXPECT_EQ(IsDocNumberAssigned(n.text) != 0, n.assigned != 0) << n.text;
    // The application context is saved and put back around the ledger texts, so the change made by
    // setapp does not reach the rest of the test.
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("nl", "transaction_enquiry", 0);
    EXPECT_STREQ(LedgerDescription("NL"), "Nominal ledger");
    EXPECT_STREQ(LedgerDescription("  "), "");
    EXPECT_STREQ(LedgerDescription("QQ"), "") << "no text for a ledger without a message";
    restapp(app);
    linked(7, "CO1", "DOC1", "0003", "P1", "S1");
    NltranRec tran;
    // The record is filled with blanks, not zeros, because its key fields are fixed widths without
    // terminators.
    std::memset(&tran, ' ', sizeof tran);
    // One copy of twenty bytes fills year, posting code and period, 2+16+2, which relies on the
    // three fields lying next to each other in the record.
    std::memcpy(tran.tran_year, printed("%-2.2s%-16.16s%-2.2s", "26", "1000", "03").c_str(), 20);
    std::memcpy(tran.transaction_group, "G1        ", 10);
    std::memcpy(tran.sequence, "0000000007", 10);
    NltranX x{};
    ASSERT_EQ(NlTranLinkLoad(&tran, &x), 1);
    // The link key is company in 8, number in 15 and suffix in 4, so CO1 is followed by five
    // blanks and DOC1 by eleven.
    EXPECT_STREQ(x.link_key, "CO1     DOC1           0003");
    EXPECT_STREQ(x.source_ledger, "NL");
    EXPECT_STREQ(x.project_code, "P1");
    EXPECT_STREQ(x.pr_sequence_number, "S1");
    // Sequence 8 was never linked: the load returns 0 and leaves the caller's structure as it was.
    std::memcpy(tran.sequence, "0000000008", 10);
    NltranX untouched{};
    EXPECT_EQ(NlTranLinkLoad(&tran, &untouched), 0);
    EXPECT_STREQ(untouched.link_key, "");
}

ORDFEED_ON_BOTH_BACKENDS(DocumentEnquiry);

}  // namespace

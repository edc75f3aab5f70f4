// The transaction enquiry at a real terminal: its pages, the last page's
// pop-up and a page outside the enquiry refused; the project history of a
// linked line; a ledger document's lines under its header.
#include <filesystem>
#include <fstream>
#include <string>

#include "ddict.h"
#include "fieldtext.h"
#include "tmux_session.h"

namespace {

using tmuxs::Tmux;

// Each maker builds its own company under the test's directory and leaves the path in company_, so
// it has to run before start_program uses that path.
class TransactionEnquiryTerminal : public Tmux {
protected:
    std::string company_;

    void make_company()
    {
        company_ = dir_ + "/company";
        char err[256] = "";
        // A failed ASSERT leaves only this function, not the test that called it. The tests
        // therefore wrap the makers in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(dd_create_company(dir_.c_str(), company_.c_str(), err, sizeof err), 0) << err;
        const std::string seed = company_ + "/enquiry.seed";
        std::ofstream rows(seed);
        rows << "[sysdir.m]\nkey_name,key_value\n\"NLBASECURR\",\"GBP\"\n"
             << "[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,origin,"
                "base_amount\n";
        // Twenty-five rows at ten a page give the three pages the test walks through, the last one
        // half full.
        for (int i = 1; i <= 25; ++i) rows << "26,1000,03,G1," << i << ",J1,NJ," << i << "\n";
        // Closing writes out what is still buffered; without it the seeding could read a file cut
        // short.
        rows.close();
        ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
    }
    // Two transactions of G1 under project links, the first linked to a
    // project transaction.
    void make_linked_company()
    {
        company_ = dir_ + "/linked";
        char err[256] = "";
        ASSERT_EQ(dd_create_company(dir_.c_str(), company_.c_str(), err, sizeof err), 0) << err;
        const std::string seed = company_ + "/linked.seed";
        std::ofstream rows(seed);
        // Both ledgers are marked as installed because project links need that as well as the
        // entry in projects.conf. Only the first of the two transactions gets a link row, so the
        // second serves as the line without one.
        rows << "[sysdir.m]\nkey_name,key_value\n\"NLBASECURR\",\"GBP\"\n\"NL_INSTAL\",\"YES\"\n\"PR_INSTAL\",\"YES\"\n"
             << "[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,origin,"
                "base_amount,description\n26,1000,03,G1,1,JLINK01,NJ,5,Fitting\n26,1000,03,G1,2,JLINK01,NJ,-5,Other\n"
             << "[nltranlk.m]\nkey_text,project_code,expense_group,expense_code,pr_period,pr_sequence_number,"
                "prev_pr_sequence\n\""
             << fieldtext::printed("%-2.2s%-16.16s%-2.2s%-10.10s%-10.10s", "26", "1000", "03", "G1", "1")
             << "\",PROJ77,GRP,LAB-01,202603,S000000001,T00000001\n";
        rows.close();
        ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
        // The list only takes effect when its path is handed to the program as the third argument.
        std::ofstream(dir_ + "/projects.conf") << "DA1170\n";
    }
    // Three transactions of G1 under document links, two of them lines of
    // document DOC1 of company CO1, which has a header.
    void make_document_company()
    {
        company_ = dir_ + "/documents";
        char err[256] = "";
        ASSERT_EQ(dd_create_company(dir_.c_str(), company_.c_str(), err, sizeof err), 0) << err;
        const std::string seed = company_ + "/documents.seed";
        std::ofstream rows(seed);
        rows << "[sysdir.m]\nkey_name,key_value\n\"NLBASECURR\",\"GBP\"\n\"NL_INSTAL\",\"YES\"\n\"LOCALDEC\",\"2\"\n"
             << "[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,origin,"
                "base_amount,transaction_amount\n26,1000,03,G1,1,JDOC01,NJ,7,70\n26,2000,03,G1,2,JDOC01,NJ,-7,-70\n"
                "26,3000,03,G1,3,JDOC01,NJ,9,90\n"
             << "[nltranlk.m]\nkey_text,link_key,source_ledger\n";
        // The endings 0001 and 0002 tell the two lines of DOC1 apart; the third belongs to DOC2
        // and has a blank ending.
        const char *suffixes[3] = {"0001", "0002", ""};
        for (int n = 1; n <= 3; ++n)
            rows << "\"" << fieldtext::printed("%-2.2s%-16.16s%-2.2s%-10.10s%-10d", "26", printed_code(n), "03", "G1", n)
                 << "\",\"" << fieldtext::printed("%-8.8s%-15.15s%-4.4s", "CO1", n < 3 ? "DOC1" : "DOC2", suffixes[n - 1])
                 << "\",NL\n";
        // The header's totals agree with its lines: 7 and -7 make 7 on each side in base, 70 and
        // -70 make 70 in currency.
        rows << "[nldoch.m]\ncompany,document_number,source_account,base_debit,base_credit,currency_debit,"
                "currency_credit\nCO1,DOC1,SUPPLIER-42,7,7,70,70\n";
        rows.close();
        ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
        std::ofstream(dir_ + "/projects.conf") << "DA1169\n";
    }
    // The seeded rows and their link keys have to name the same account, or the links would not
    // find their transactions.
    static const char *printed_code(int n) { return n == 1 ? "1000" : n == 2 ? "2000" : "3000"; }
};

TEST_F(TransactionEnquiryTerminal, PagesAndAPageOutsideTheEnquiry)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    const std::string out = dir_ + "/left.txt";
    start_program("enquiry_tmuxprog", out + " " + company_, 100);
    // This is an ASSERT because keys sent to a screen that never appeared would only add
    // misleading failures.
    ASSERT_TRUE(shows("Transaction Enquiry")) << pane();
    EXPECT_TRUE(shows("00001 of 00003")) << pane();
    EXPECT_TRUE(shows("000025")) << pane();
    keys("F6");
    EXPECT_TRUE(shows("00002 of 00003")) << pane();
    keys("F6");
    EXPECT_TRUE(shows("00003 of 00003")) << pane();
    keys("F6");
    EXPECT_TRUE(shows("This is the last page")) << pane();
    keys("Enter");
    keys("F7");
    EXPECT_TRUE(shows("Go to page")) << pane();
    // BSpace rubs out a character in the prompt before 4 is typed, and 4 is the first page past
    // the end.
    keys("BSpace 4 F9");
    EXPECT_TRUE(shows("No such page")) << pane();
    keys("Enter");
    // Enter has closed the pop-up, so the first F1 closes the prompt and the second leaves the
    // enquiry.
    keys("F1");
    keys("F1");
    EXPECT_EQ(first_line(out), "left");
}

TEST_F(TransactionEnquiryTerminal, F14ShowsTheProjectHistoryOfALinkedLine)
{
    ASSERT_NO_FATAL_FAILURE(make_linked_company());
    const std::string out = dir_ + "/left.txt";
    start_program("enquiry_tmuxprog", out + " " + company_ + " " + dir_ + "/projects.conf", 140);
    ASSERT_TRUE(shows("Transaction Enquiry")) << pane();
    EXPECT_TRUE(shows("F14 Project history")) << pane();
    keys("S-F2");   // F14 at the terminal
    ASSERT_TRUE(shows("Project Transaction History")) << pane();
    EXPECT_TRUE(shows("PROJ77")) << pane();
    EXPECT_TRUE(shows("JLINK01")) << pane();
    keys("F1");
    // Waiting for the enquiry to return keeps the next Down from being sent to the history screen.
    EXPECT_TRUE(shows("Transaction Enquiry")) << pane();
    // The second line has no link row, so the same key now gives a message instead of the history.
    keys("Down");
    keys("S-F2");   // F14 at the terminal
    EXPECT_TRUE(shows("This line has no project transaction")) << pane();
    keys("Enter");
    keys("F1");
    EXPECT_EQ(first_line(out), "left");
}

TEST_F(TransactionEnquiryTerminal, ADocumentsLinesUnderItsHeader)
{
    ASSERT_NO_FATAL_FAILURE(make_document_company());
    const std::string out = dir_ + "/left.txt";
    // The extra argument names company and document, and the program opens that document instead
    // of the whole group.
    start_program("enquiry_tmuxprog", out + " " + company_ + " " + dir_ + "/projects.conf CO1/DOC1", 120);
    ASSERT_TRUE(shows("Document Enquiry")) << pane();
    EXPECT_TRUE(shows("SUPPLIER-42")) << pane();
    EXPECT_TRUE(shows("000002")) << "two lines of DOC1: " << pane();
    EXPECT_TRUE(shows("JDOC01")) << pane();
    EXPECT_TRUE(shows("2000      ")) << "the second line's posting code: " << pane();
    // Absence is checked on the pane as it stands, which means something only after the checks
    // above have seen the document's lines drawn.
    EXPECT_EQ(pane().find("3000"), std::string::npos) << "DOC2's line is not listed: " << pane();
    keys("F11");
    EXPECT_TRUE(shows("Reporting")) << pane();
    // The second F11 moves from reporting to the transaction currency, where the header's 7
    // becomes 70.
    keys("F11");
    EXPECT_TRUE(shows("70.00")) << "the document's totals in its own currency: " << pane();
    keys("F1");
    EXPECT_EQ(first_line(out), "left");
}

}  // namespace

// The transaction enquiry at a real terminal: its pages, the last page's
// pop-up and a page outside the enquiry refused; the project history of a
// linked line.
#include <filesystem>
#include <fstream>
#include <string>

#include "ddict.h"
#include "fieldtext.h"
#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

class TransactionEnquiryTerminal : public Tmux {
protected:
    std::string company_;

    void make_company()
    {
        company_ = dir_ + "/company";
        char err[256] = "";
        ASSERT_EQ(dd_create_company(dir_.c_str(), company_.c_str(), err, sizeof err), 0) << err;
        const std::string seed = company_ + "/enquiry.seed";
        std::ofstream rows(seed);
        rows << "[sysdir.m]\nkey_name,key_value\n\"NLBASECURR\",\"GBP\"\n"
             << "[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,origin,"
                "base_amount\n";
        for (int i = 1; i <= 25; ++i) rows << "26,1000,03,G1," << i << ",J1,NJ," << i << "\n";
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
        rows << "[sysdir.m]\nkey_name,key_value\n\"NLBASECURR\",\"GBP\"\n\"NL_INSTAL\",\"YES\"\n\"PR_INSTAL\",\"YES\"\n"
             << "[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,origin,"
                "base_amount,description\n26,1000,03,G1,1,JLINK01,NJ,5,Fitting\n26,1000,03,G1,2,JLINK01,NJ,-5,Other\n"
             << "[nltranlk.m]\nkey_text,project_code,expense_group,expense_code,pr_period,pr_sequence_number,"
                "prev_pr_sequence\n\""
             << fieldtext::printed("%-2.2s%-16.16s%-2.2s%-10.10s%-10.10s", "26", "1000", "03", "G1", "1")
             << "\",PROJ77,GRP,LAB-01,202603,S000000001,T00000001\n";
        rows.close();
        ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
        std::ofstream(dir_ + "/projects.conf") << "DA1170\n";
    }
    void send(const char *keys) { run(tmux("send-keys -t scr ") + keys); }
};

TEST_F(TransactionEnquiryTerminal, PagesAndAPageOutsideTheEnquiry)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    const std::string out = dir_ + "/left.txt";
    start_program("enquiry_tmuxprog", out + " " + company_, 100);
    ASSERT_TRUE(shows("Transaction Enquiry")) << pane();
    EXPECT_TRUE(shows("00001 of 00003")) << pane();
    EXPECT_TRUE(shows("000025")) << pane();
    send("F6");
    EXPECT_TRUE(shows("00002 of 00003")) << pane();
    send("F6");
    EXPECT_TRUE(shows("00003 of 00003")) << pane();
    send("F6");
    EXPECT_TRUE(shows("This is the last page")) << pane();
    send("Enter");
    send("F7");
    EXPECT_TRUE(shows("Go to page")) << pane();
    send("BSpace 4 F9");
    EXPECT_TRUE(shows("No such page")) << pane();
    send("Enter");
    send("F1");
    send("F1");
    EXPECT_EQ(first_line(out), "left");
}

TEST_F(TransactionEnquiryTerminal, F14ShowsTheProjectHistoryOfALinkedLine)
{
    ASSERT_NO_FATAL_FAILURE(make_linked_company());
    const std::string out = dir_ + "/left.txt";
    start_program("enquiry_tmuxprog", out + " " + company_ + " " + dir_ + "/projects.conf", 140);
    ASSERT_TRUE(shows("Transaction Enquiry")) << pane();
    EXPECT_TRUE(shows("F14 Project history")) << pane();
    send("S-F2");   // F14 at the terminal
    ASSERT_TRUE(shows("Project Transaction History")) << pane();
    EXPECT_TRUE(shows("PROJ77")) << pane();
    EXPECT_TRUE(shows("JLINK01")) << pane();
    send("F1");
    EXPECT_TRUE(shows("Transaction Enquiry")) << pane();
    send("Down");
    send("S-F2");   // F14 at the terminal
    EXPECT_TRUE(shows("This line has no project transaction")) << pane();
    send("Enter");
    send("F1");
    EXPECT_EQ(first_line(out), "left");
}

}  // namespace

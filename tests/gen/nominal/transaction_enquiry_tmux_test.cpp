// The transaction enquiry at a real terminal: its pages, the last page's
// pop-up and a page outside the enquiry refused.
#include <filesystem>
#include <fstream>
#include <string>

#include "ddict.h"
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

}  // namespace

// The ledger document enquiry at a real terminal: a bank transfer's general
// page, its bank page on F6 and back, then leaving it.
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

// Adds nothing to its base; it only gives the case a name of its own.
class DocumentDetailTerminal : public tmuxs::TmuxCompany {};

TEST_F(DocumentDetailTerminal, TransferWithItsBankPage)
{
    // The enquiry runs as a separate program, so its rows must be on file before it starts.
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\n"
                          "[cbbank.m]\nbank_account,bank_name,currency\nBANK1,First Bank,EUR\nBANK2,Second Bank,GBP\n"
                          "[nldoch.m]\ncompany,document_number,line_counter,source_account,source_ledger,"
                          "transaction_type,text_1,currency,base_debit,base_credit,creator\n"
                          "company,000000000000042,0001,BANK1,800,TFR,BANK2,GBP,25,25,ALICE\n");
    }));
    const std::string out = dir_ + "/left.txt";
    start_program("docenq_tmuxprog", out + " " + company_ + " 000000000000042", 100);
    // The page titles are asserted because the next key would otherwise go to the wrong page.
    // Field contents are only expected, so one wrong value does not hide the others.
    ASSERT_TRUE(shows("Ledger Document")) << pane();
    EXPECT_TRUE(shows("000000000000042")) << pane();
    EXPECT_TRUE(shows("ALICE")) << pane();
    EXPECT_TRUE(shows("F6 Page 2")) << pane();
    keys("F6");
    ASSERT_TRUE(shows("Cash-book Document")) << pane();
    EXPECT_TRUE(shows("First Bank")) << pane();
    EXPECT_TRUE(shows("Second Bank")) << pane();
    keys("F6");
    EXPECT_TRUE(shows("Ledger Document")) << pane();
    keys("F1");
    // The program was given this path and the test never writes it, so "left" shows that F1 ended
    // the enquiry and control came back to the program.
    EXPECT_EQ(first_line(out), "left");
}

}  // namespace

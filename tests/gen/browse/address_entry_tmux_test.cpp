// A customer's flexible address entered at a real terminal: the country's
// prompts shown, the lines typed and accepted with F9, and what was written
// read back.
#include <cstring>
#include <string>

#include "address_rows.h"
#include "company_rows.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

// Runs the entry program in a tmux pane and drives it by key presses, then reads the database from
// the test's own process.
class AddressEntryTerminal : public tmuxs::TmuxCompany {
protected:
    // The keys go onto the command line unquoted, so that names such as F9 reach tmux as keys.
    void send(const std::string &keys) { run(tmux("send-keys -t scr ") + keys); }
    // The quotes keep text with blanks, such as 9 New St, as one argument; the text itself must
    // hold no single quote.
    void type(const std::string &text) { send("'" + text + "' Enter"); }
    fakekeys::Projects projects_;
};

TEST_F(AddressEntryTerminal, ACustomersFirstAddress)
{
    projects_.install({"DA0954"});
    ResetRunState();
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        addrrows::put_country(addrrows::layout("TL"));
        addrrows::put_mapping("TL", "sales_customer", {{"sales_customer", "name", 0}, {"sales_customer", "address_1", 0}});
        addrrows::put_mapping("TL", "ce_address", {{"ce_address", "name", 0}, {"ce_address", "address_1", 0}});
        testco::seed_rows("[slcust.m]\naccount,name\nC001,Acme Ltd\n");
        FileCloseAllSlots();
    }));
    // The program runs in another process, where the fake project list does not reach, so it is
    // given the list as a file.
    const std::string projects = dir_ + "/projects", out = dir_ + "/left.txt";
    FILE *f = std::fopen(projects.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("DA0954\n", f);
    std::fclose(f);
    start_program("addrentry_tmuxprog", out + " " + company_ + " " + projects + " C001", 100);
    // Nothing is typed until the form is seen, hence the fatal check.
    ASSERT_TRUE(shows("Post code")) << pane();
    EXPECT_TRUE(shows("Testland")) << pane();
    EXPECT_TRUE(shows("F9 Accept")) << pane();
    type("New Name");
    type("9 New St");
    ASSERT_TRUE(shows("9 New St")) << pane();
    send("F9");
    // The program writes this word after the entry has returned, so the rows read below are final.
    ASSERT_EQ(first_line(out), "accepted") << pane();

    // The working company is changed for the reads and put back at the end.
    const std::string saved = Get_wdname();
    std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
    ResetRunState();
    CeflexadRec flex;
    EXPECT_TRUE(CeFlexRead("C001", &flex, 1, 0));
    EXPECT_EQ(fieldtext::trimmed(flex.line_1), "New Name");
    EXPECT_EQ(fieldtext::trimmed(flex.line_2), "9 New St");
    // One row is the general address's own, the other the customer's.
    EXPECT_EQ(addrrows::xrefs().size(), 2u);
    FileCloseAllSlots();
    dbi_disconnect();
    std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
}

}  // namespace

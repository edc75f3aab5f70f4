// The fiscal data of an invoice at a real terminal: an hour of 24 is
// refused with its reason and the corrected hour taken.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "ddict.h"
#include "seeded_terminal.h"

namespace {

class FiscalEntryTerminal : public tmuxs::SeededTerminal {
protected:
    std::string projects_;

    void make_company()
    {
        make_seeded_company("fiscal", "[sysdir.m]\nkey_name,key_value\n\"LPLOCSTATE\",\"SP\"\n\"LEGALPAPER\",\"INVOICE\"\n"
                                      "[cestate.m]\nstate_code,state_name\n\"SP\",\"Sao Paulo\"\n"
                                      "[ceopcod.m]\ntransit_code,use_code,nature\n\"5\",\"01\",\"Sale within the state\"\n"
                                      "\"6\",\"01\",\"Sale to another state\"\n\"5\",\"02\",\"Transfer\"\n"
                                      "\"1\",\"03\",\"Purchase\"\n"
                                      "[plsupp.m]\nsupplier,name\n\"FRT1\",\"Fast Freight\"\n");
        if (HasFatalFailure()) return;
        projects_ = dir_ + "/projects";
        std::ofstream(projects_) << "\n";
    }

    // Polls the pane until it no longer shows text.
    bool gone(const std::string &text)
    {
        for (int i = 0; i < 100; i++) {
            if (pane().find(text) == std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_F(FiscalEntryTerminal, Hour24IsRefusedAndTheCorrectionTaken)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    const std::string out = dir_ + "/fiscal.txt";
    start_program("vatreg_tmuxprog", out + " " + company_ + " " + projects_ + " fiscal");
    ASSERT_TRUE(shows("Fiscal data of the invoice")) << pane();
    EXPECT_TRUE(shows("Sale within the state")) << pane();
    EXPECT_TRUE(shows("Fast Freight")) << pane();
    // The hour is the ninth field.
    keys("Enter Enter Enter Enter Enter Enter Enter Enter 2 4 F9");
    ASSERT_TRUE(shows("The hour of shipment must be 0 to 23")) << pane();
    keys("Enter");
    ASSERT_TRUE(gone("The hour of shipment must be 0 to 23")) << pane();
    // The cursor is back on the hour, which is full: rub out, then type.
    keys("BSpace BSpace 2 3 F9");
    EXPECT_EQ(first_line(out), "fiscal 0 hour 23 transit 5 layout STANDARD") << pane();
}

// The use codes in use-code order, each once, at a real terminal.
TEST_F(FiscalEntryTerminal, UseCodesBrowsedOnceEach)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    const std::string out = dir_ + "/usecodes.txt";
    start_program("vatreg_tmuxprog", out + " " + company_ + " " + projects_ + " usecodes");
    ASSERT_TRUE(shows("Use codes")) << pane();
    ASSERT_TRUE(shows("03")) << pane();
    keys("Down Down F9");
    EXPECT_EQ(first_line(out), "usecodes -1 03") << pane();
}

} // namespace

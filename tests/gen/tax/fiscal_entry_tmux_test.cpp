// The fiscal data of an invoice at a real terminal: an hour of 24 is
// refused with its reason and the corrected hour taken.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "ddict.h"
#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

class FiscalEntryTerminal : public Tmux {
protected:
    std::string company_, projects_;

    void make_company()
    {
        company_ = dir_ + "/company";
        char err[256] = "";
        ASSERT_EQ(dd_create_company(dir_.c_str(), company_.c_str(), err, sizeof err), 0) << err;
        const std::string seed = company_ + "/fiscal.seed";
        std::ofstream(seed) << "[sysdir.m]\nkey_name,key_value\n\"LPLOCSTATE\",\"SP\"\n\"LEGALPAPER\",\"INVOICE\"\n"
                            << "[cestate.m]\nstate_code,state_name\n\"SP\",\"Sao Paulo\"\n"
                            << "[ceopcod.m]\nop_code,nature\n\"501\",\"Sale within the state\"\n"
                            << "[plsupp.m]\nsupplier,name\n\"FRT1\",\"Fast Freight\"\n";
        ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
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
    run(tmux("send-keys -t scr Enter Enter Enter Enter Enter Enter Enter Enter 2 4 F9"));
    ASSERT_TRUE(shows("The hour of shipment must be 0 to 23")) << pane();
    run(tmux("send-keys -t scr Enter"));
    ASSERT_TRUE(gone("The hour of shipment must be 0 to 23")) << pane();
    // The cursor is back on the hour, which is full: rub out, then type.
    run(tmux("send-keys -t scr BSpace BSpace 2 3 F9"));
    EXPECT_EQ(first_line(out), "fiscal 0 hour 23 transit 5 layout STANDARD") << pane();
}

} // namespace

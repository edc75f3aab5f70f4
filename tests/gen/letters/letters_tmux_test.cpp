// The letter screens at a real terminal: the letter browse with the text of
// their states and F9 on the second one, the calendar chooser, and the
// charge-invoice question answered with F4.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cmrecs.h"
#include "company_rows.h"
#include "tables.h"

#include "letter_rows.h"
#include "syskeys_fake.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

class LettersTmux : public tmuxs::TmuxCompany {
protected:
    fakekeys::Projects projects;
};

TEST_F(LettersTmux, TheLetterBrowseShowsStatesAndChoosesWithF9)
{
    // Payment details on for the program too: the terminal's server takes
    // this environment.
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        letterrows::put_sales_letter(TABLE_CMLETTS, "000001", "CUST1", "INV1", 60.0, 'A');
        letterrows::put_sales_letter(TABLE_CMLETTS, "000002", "CUST1", "INV1", 40.0, 'd');
        letterrows::put_sales_letter(TABLE_CMLETTS, "000003", "CUST2", "INV9", 10.0, 'D');
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_, 120));
    ASSERT_TRUE(shows("Payment letters")) << pane();
    EXPECT_TRUE(shows("Discounted")) << pane();
    EXPECT_TRUE(shows("Dishonoured")) << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "letter 1 000002");
}

TEST_F(LettersTmux, TheCalendarChooserShowsCalendarsAndChoosesWithF9)
{
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        for (const char *key : {"BK26", "BK27", "RV26"}) {
            CmForbidRec r{};
            std::memcpy(r.calendar_code, key, 2);
            std::memcpy(r.forbid_year, key + 2, 2);
            testco::put_row(testco::table_path(TABLE_CMFORBID), &r, sizeof r, key);
        }
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_ + " forbid", 120));
    ASSERT_TRUE(shows("Forbidden date calendars")) << pane();
    EXPECT_TRUE(shows("RV26")) << pane();
    run(tmux("send-keys -t scr Down Down F9"));
    EXPECT_EQ(first_line(out), "calendar 1 RV");
}

TEST_F(LettersTmux, TheChargeInvoiceQuestionTakesF4)
{
    projects.install({"DA0417"});
    ASSERT_NO_FATAL_FAILURE(make_company([] {}));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("letters_tmuxprog", out + " " + company_ + " charge", 120));
    ASSERT_TRUE(shows("Charge invoice of batch CHG001")) << pane();
    EXPECT_TRUE(shows("F9 Keep it for the batch posting")) << pane();
    run(tmux("send-keys -t scr F2 F4"));
    EXPECT_EQ(first_line(out), "charge 2") << "F2 is not one of its keys";
}

}  // namespace

// Table maintenance at a real terminal: a new record takes today's date from
// its form and is written.
#include <filesystem>
#include <string>

#include "company_rows.h"
#include "form_home.h"
#include "genmnt_forms.h"
#include "rbrecs.h"
#include "tables.h"
#include "tmux_session.h"

namespace {

using tmuxs::Tmux;

// Runs the maintenance program in a real terminal on the shared company, types a new key, waits
// for the form's date to appear, and then reads the written row back from this process. T7 is
// erased first, since an existing record would not take the initial value.
TEST_F(Tmux, MaintenanceWritesANewRecordWithItsInitialValue)
{
    std::string prog = std::string(ORDFEED_BINARY_DIR) + "/tests/genmnt_tmuxprog";
    ASSERT_TRUE(std::filesystem::exists(prog)) << prog;
    ASSERT_NO_FATAL_FAILURE(testco::use_shared_company());
    FileCloseAllSlots();
    dbi_close(-1, 0);
    testco::erase_row(testco::table_path(TABLE_RBIHIST), "T7");
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    home.form("rw/rb_inv_history/main.frm", kMainForm);
    // The program opens the same company from its own process, so this one gives up its connection
    // first.
    dbi_disconnect();

    std::string out = dir_ + "/done.txt";
    std::string cmd = "env ORDFEED_HOME=" + home.path() + " ORDFEED_DATE=05/06/26 " + prog + " " +
                      testco::shared_company().company() + " " + out;
    ASSERT_NO_FATAL_FAILURE(open_terminal(cmd));

    ASSERT_TRUE(shows("Invoice")) << pane();
    keys("T7 Enter F9");
    ASSERT_TRUE(shows("05/06/26")) << pane();
    keys("F9");
    keys("F1");
    // The program writes this line after its loop and close have ended, so the row can be read
    // now.
    ASSERT_EQ(first_line(out), "done") << pane();

    RbihistRec r{};
    ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_RBIHIST), "T7", &r, sizeof r));
    EXPECT_STREQ(r.description, "05/06/26");
}

} // namespace

// The nominal-ledger login at a real terminal: the typed password is masked,
// a wrong one is refused and the right one accepted.
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "nluactfns.h"
#include "company_rows.h"
#include "tables.h"
#include "tmux_company.h"

namespace {

using tmuxs::TmuxCompany;

// The rows the program under test finds in the terminal's company.
void seed_rows()
{
    NluactRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.user, sizeof r.user, "%s", "clerk");
    std::snprintf(r.name, sizeof r.name, "%s", "Clerk");
    testco::put_row(testco::table_path(TABLE_NLUACT), &r, sizeof r, r.user);
    EXPECT_EQ(NlSetUserPassword("clerk", "Pa55-word"), 0);
    testco::set_key("ENVUSER", "YES");   // the program runs as "operator"
}

class LoginTerminal : public TmuxCompany {};

TEST_F(LoginTerminal, WrongPasswordRefusedThenTheRightOneAccepted)
{
    ASSERT_NO_FATAL_FAILURE(make_company(seed_rows));
    const std::string out = dir_ + "/login.txt";
    start_program("login_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("Nominal ledger login")) << pane();
    keys("BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace c l e r k F9");
    ASSERT_TRUE(shows("Password")) << pane();
    keys("-l nope-nope");
    keys("Enter");
    ASSERT_TRUE(shows("The password is wrong")) << pane();
    EXPECT_EQ(pane().find("nope-nope"), std::string::npos) << "typed text is masked";
    keys("Enter F9");
    ASSERT_TRUE(shows("Password")) << pane();
    keys("-l Pa55-word");
    keys("Enter");
    EXPECT_EQ(first_line(out), "login clerk") << pane();
}

}  // namespace

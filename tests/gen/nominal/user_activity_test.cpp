// The nominal ledger's users: who may authorise what, the default authoriser,
// the passwords and the login, on both backends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "acting_user.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "nluactfns.h"
#include "nominal_company.h"
#include "workdirrecs.h"

namespace {

using namespace nominal_test;

// One line of the test register. A limit of -1 means no limit, 0 means nothing may be authorised,
// and an empty expiry date means the user does not expire.
struct User {
    const char *id, *manager;
    char allow;
    double limit;
    const char *expiry;
};

void put_user(const User &u)
{
    // Zeroed, so both password fields start blank and a user has no password until a test sets
    // one.
    NluactRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.user, sizeof r.user, "%s", u.id);
    std::snprintf(r.manager, sizeof r.manager, "%s", u.manager);
    std::snprintf(r.name, sizeof r.name, "Name of %s", u.id);
    r.allow_authorise[0] = u.allow;
    r.authorise_limit = u.limit;
    std::snprintf(r.expiry_date, sizeof r.expiry_date, "%s", u.expiry);
    testco::put_row(path(TABLE_NLUACT), &r, sizeof r, r.user);
}

// A missing user fails the test by name and gives back a zeroed record, because a function with a
// return value cannot use the ASSERT macros.
NluactRec user_row(const char *id)
{
    NluactRec r;
    std::memset(&r, 0, sizeof r);
    EXPECT_TRUE(testco::row_exists(path(TABLE_NLUACT), id, &r, sizeof r)) << id;
    return r;
}

// clerk -> super -> boss (his own manager); outsider apart; a pair of
// managers that point at each other, neither allowed.
void put_register()
{
    // Each user stands for one reason to be accepted or refused: gone has an expiry date in the
    // past, zero is allowed but has no amount, noauth has no limit but is not allowed. looper is
    // outside the loop and leads into it, so a walk that only watches for its starting point would
    // never end.
    const User users[] = {
        {"clerk", "super", 'y', 100, ""},   {"super", "boss", 'y', 1000, ""},
        {"boss", "boss", 'y', -1, ""},      {"outsider", "outsider", 'y', -1, ""},
        {"gone", "boss", 'y', -1, "01/01/20"}, {"zero", "boss", 'y', 0, ""},
        {"noauth", "boss", 'n', -1, ""},    {"loopa", "loopb", 'n', 0, ""},
        {"loopb", "loopa", 'n', 0, ""},     {"looper", "loopa", 'n', 0, ""},
    };
    for (const User &u : users) put_user(u);
}

class UserActivity : public NominalCompany {
protected:
    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The signed-on user is not in the register; the login test that needs him on file adds
        // him.
        testco::act_as("operator");
        // The check is a global setting, so it is cleared before each test and again in TearDown;
        // one test must not inherit the check installed by another.
        NlSetLegacyPasswordCheck(nullptr);
        put_register();
    }
    void TearDown() override
    {
        NlSetLegacyPasswordCheck(nullptr);
        NominalCompany::TearDown();
    }
};

TEST_P(UserActivity, WhoMayAuthoriseAJournal)
{
    // The walk goes from the named authoriser up through the managers until it meets the user,
    // whose own limit then counts, the limit itself included. For super under clerk, 1000 passes
    // and 1000.5 does not. An answer of -1 means yes. The named authoriser must be on file: boss
    // is refused under "nobody" although he has no limit.
    const struct {
        const char *user, *authoriser;
        double value;
        int answer;
        const char *why;
    } cases[] = {
        {"clerk", "clerk", 100, -1, "the named authoriser up to his limit"},
        {"clerk", "clerk", 100.01, 0, "above his limit"},
        {"super", "clerk", 1000, -1, "his manager within the manager's limit"},
        {"super", "clerk", 1000.5, 0, "above the manager's limit"},
        {"boss", "clerk", 1e9, -1, "the top of the chain without a limit"},
        {"outsider", "clerk", 10, 0, "outside the chain"},
        {"gone", "gone", 10, 0, "expired"},
        {"noauth", "noauth", 10, 0, "not allowed to authorise"},
        {"boss", "nobody", 10, 0, "a named authoriser not on file"},
        {"nobody", "nobody", 10, 0, "a user not on file"},
        {"boss", "looper", 10, 0, "a chain that turns back on itself"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NlUserMayAuthorise(c.user, c.authoriser, c.value), c.answer) << c.why;
}

TEST_P(UserActivity, LimitsOfTheAuthoriserChecks)
{
    // No chain is involved here, only the user's own row; a value equal to the limit is accepted.
    EXPECT_EQ(NlUserCanAuthoriseValue("clerk", 100), -1);
    EXPECT_EQ(NlUserCanAuthoriseValue("clerk", 101), 0);
    EXPECT_EQ(NlUserCanAuthoriseValue("boss", 1e12), -1);
    EXPECT_EQ(NlUserCanAuthoriseValue("gone", 1), 0);
    EXPECT_EQ(NlUserCanAuthoriseValue("nobody", 1), 0);
    EXPECT_EQ(NlUserIsAuthoriser("clerk"), -1);
    // zero is allowed to authorise, but a limit of 0 makes him no authoriser.
    EXPECT_EQ(NlUserIsAuthoriser("zero"), 0);
    EXPECT_EQ(NlUserIsAuthoriser("noauth"), 0);
    EXPECT_EQ(NlUserIsAuthoriser("nobody"), 0);
    NluactRec zero = user_row("zero"), clerk = user_row("clerk");
    // The filter takes the raw record and says yes with 1, not with -1 as the checks above do.
    EXPECT_EQ(NlAuthoriserFilter((const char *)&zero), 0);
    EXPECT_EQ(NlAuthoriserFilter((const char *)&clerk), 1);
}

TEST_P(UserActivity, DefaultAuthoriserIsTheFirstAboveTheValue)
{
    EXPECT_STREQ(NlDefaultAuthoriser("clerk", 50), "clerk");
    // Stricter than NlUserCanAuthoriseValue, which accepts clerk for exactly 100. Here the limit
    // must be above the value, so the walk goes on to super with 1000.
    EXPECT_STREQ(NlDefaultAuthoriser("clerk", 100), "super") << "a limit equal to the value is passed over";
    EXPECT_STREQ(NlDefaultAuthoriser("clerk", 5000), "boss");
    EXPECT_STREQ(NlDefaultAuthoriser("noauth", 5), "boss");
    EXPECT_STREQ(NlDefaultAuthoriser("nobody", 5), "");
    // The walk goes looper, loopa, loopb and would return to loopa. It stops with loopb, the last
    // one reached, although loopb may not authorise; a name given back is therefore no proof of
    // permission.
    EXPECT_STREQ(NlDefaultAuthoriser("looper", 5), "loopb") << "the walk ends where the chain turns back";
    EXPECT_STREQ(NlUserName("clerk"), "Name of clerk");
    EXPECT_STREQ(NlUserName("nobody"), "");
}

TEST_P(UserActivity, PasswordsAreKeptAsSaltedHashes)
{
    // Both users get the same password, so a difference between the hashes can only come from the
    // salt.
    ASSERT_EQ(NlSetUserPassword("clerk", "Tr1cky-pass"), 0);
    ASSERT_EQ(NlSetUserPassword("super", "Tr1cky-pass"), 0);
    NluactRec clerk = user_row("clerk"), super = user_row("super");
    const std::string hash = clerk.password_hash;
    // $y$ marks a yescrypt hash and $6$ a SHA-512 one; which of them is made is left open.
    EXPECT_TRUE(hash.rfind("$y$", 0) == 0 || hash.rfind("$6$", 0) == 0) << hash;
    EXPECT_EQ(hash.find("Tr1cky"), std::string::npos);
    EXPECT_NE(hash, std::string(super.password_hash)) << "each hash has its own salt";
    EXPECT_TRUE(fieldtext::blank(clerk.password));
    EXPECT_EQ(NlCheckUserPassword("clerk", "Tr1cky-pass"), 1);
    EXPECT_EQ(NlCheckUserPassword("clerk", "Tr1cky-pasS"), 0);
    EXPECT_EQ(NlCheckUserPassword("clerk", ""), 0);
    EXPECT_EQ(NlCheckUserPassword("nobody", "Tr1cky-pass"), 0);
    // Setting a password does not create a user: the answer is -1.
    EXPECT_EQ(NlSetUserPassword("nobody", "x"), -1);
    ASSERT_EQ(NlSetUserPassword("clerk", ""), 0);
    EXPECT_TRUE(fieldtext::blank(user_row("clerk").password_hash)) << "a blank password removes it";
}

// A simple old form for the tests: the stored text is the password backwards, so "terces" matches
// "secret". The stored value is trimmed because it comes from a fixed-width field.
int legacy_reversed(const char *typed, const char *stored)
{
    std::string r(typed);
    return std::string(r.rbegin(), r.rend()) == fieldtext::trimmed(stored) ? 1 : 0;
}

TEST_P(UserActivity, OldEntryIsStoredAgainAsAHashAtItsFirstGoodLogin)
{
    NluactRec r = user_row("clerk");
    // The old entry is put straight into the password field with the hash left blank, since
    // NlSetUserPassword would write a hash.
    std::snprintf(r.password, sizeof r.password, "%s", "terces");
    testco::put_row(path(TABLE_NLUACT), &r, sizeof r, r.user);
    // -2 keeps an entry that cannot be checked apart from a wrong password, which answers 0.
    EXPECT_EQ(NlCheckUserPassword("clerk", "secret"), -2) << "no way to check an old entry";
    NlSetLegacyPasswordCheck(legacy_reversed);
    EXPECT_EQ(NlCheckUserPassword("clerk", "wrong"), 0);
    EXPECT_TRUE(fieldtext::blank(user_row("clerk").password_hash)) << "a wrong password changes nothing";
    EXPECT_EQ(NlCheckUserPassword("clerk", "secret"), 1);
    NluactRec after = user_row("clerk");
    EXPECT_TRUE(fieldtext::blank(after.password));
    EXPECT_FALSE(fieldtext::blank(after.password_hash));
    // Without the check an old entry would answer -2 again, so the 1 below can only come from the
    // hash.
    NlSetLegacyPasswordCheck(nullptr);
    EXPECT_EQ(NlCheckUserPassword("clerk", "secret"), 1) << "the hash answers from now on";
}

bool logged(const char *text) { return scr_log_find(text, 0) >= 0; }

TEST_P(UserActivity, FourthWrongPasswordEndsTheLogin)
{
    ASSERT_EQ(NlSetUserPassword("clerk", "Right-0ne"), 0);
    // After each wrong password Return answers the message and F9 enters the same user again. The
    // second Return at the end answers the message that closes the login.
    scr_script_push("=clerk,F9,=Wrong-1,Return,F9,=Wrong-2,Return,F9,=Wrong-3,Return,F9,=Wrong-4,Return,Return");
    EXPECT_STREQ(NlUserLogin(0), "");
    // No keys left over: the login did not end before the fourth attempt.
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_TRUE(logged("Too many wrong passwords"));
    // What is typed into the password field must not reach the screen log, neither through a
    // search for each text nor in the log as a whole.
    for (const char *typed : {"Wrong-1", "Wrong-2", "Wrong-3", "Wrong-4"}) EXPECT_FALSE(logged(typed)) << typed;
    EXPECT_FALSE(std::string(nominal_test::log_since(0)).find("Wrong-") != std::string::npos);
}

TEST_P(UserActivity, RightPasswordAfterThreeWrongOnes)
{
    ASSERT_EQ(NlSetUserPassword("clerk", "Right-0ne"), 0);
    // Three wrong entries still leave the fourth attempt open, and the right password ends the
    // login without another key.
    scr_script_push("=clerk,F9,=Wrong-1,Return,F9,=Wrong-2,Return,F9,=Wrong-3,Return,F9,=Right-0ne");
    EXPECT_STREQ(NlUserLogin(0), "clerk");
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_FALSE(logged("Too many wrong passwords"));
}

TEST_P(UserActivity, SignedOnUserAndUsersWithoutPasswordAreNotAsked)
{
    // operator has a password and is still not asked, because he is the user already signed on.
    // super is not asked because his row has no password.
    put_user({"operator", "boss", 'y', -1, ""});
    ASSERT_EQ(NlSetUserPassword("operator", "Op-pass"), 0);
    scr_script_push("=operator,F9");
    EXPECT_STREQ(NlUserLogin(0), "operator");
    EXPECT_FALSE(logged("masked input"));
    scr_log_clear();
    scr_script_push("=super,F9");
    EXPECT_STREQ(NlUserLogin(0), "super");
    EXPECT_FALSE(logged("masked input"));
    scr_log_clear();
    // The quiet form takes no keys and must leave the screen log empty.
    EXPECT_STREQ(NlUserLogin(1), "operator") << "quiet: the signed-on user on file";
    EXPECT_EQ(scr_log_count(), 0);
}

TEST_P(UserActivity, UnknownUserIsRefusedAndTheBrowseChoosesAnother)
{
    // Return answers the refusal. Then "loo" is typed and F2 opens the browse there, on loopa, the
    // first of the three that begin so; one F9 picks him and the other enters him.
    scr_script_push("=nobody,F9,Return,=loo,F2,F9,F9");
    EXPECT_STREQ(NlUserLogin(0), "loopa");
    EXPECT_TRUE(logged("User nobody is not a nominal-ledger user"));
    EXPECT_EQ(scr_script_left(), 0);
}

TEST_P(UserActivity, OldEntryWithoutItsCheckEndsTheLoginSayingSo)
{
    NluactRec r = user_row("clerk");
    std::snprintf(r.password, sizeof r.password, "%s", "terces");
    testco::put_row(path(TABLE_NLUACT), &r, sizeof r, r.user);
    // No check is installed, so the right password cannot be confirmed; the login ends with an
    // empty name and does not let the user in.
    scr_script_push("=clerk,F9,=secret,Return");
    EXPECT_STREQ(NlUserLogin(0), "");
    EXPECT_TRUE(logged("kept in an old form"));
}

TEST_P(UserActivity, AuthoriserBrowseOffersOnlyThoseWhoMayAuthoriseTheValue)
{
    // Eight characters and the terminator. The buffer works both ways: its text is where the
    // browse starts, and the chosen user replaces it. The browses answer with the number of the
    // key that ended them, 9 for F9 and 1 for F1.
    char chosen[9] = "";
    scr_script_push("F9");
    EXPECT_EQ(NlBrowseAuthorisers(chosen, 500), 9);
    EXPECT_STREQ(chosen, "boss") << "clerk's limit is below the value";
    std::snprintf(chosen, sizeof chosen, "%s", "g");
    scr_script_push("F9");
    EXPECT_EQ(NlBrowseAuthorisers(chosen, 500), 9);
    EXPECT_STREQ(chosen, "outsider") << "gone is expired, loopa and loopb may not authorise";
    std::snprintf(chosen, sizeof chosen, "%s", "z");
    scr_script_push("F9");
    // This browse is not limited to authorisers, so it offers zero, whom the other one would leave
    // out.
    EXPECT_EQ(NlBrowseUserActivity(chosen, 0), 9);
    EXPECT_STREQ(chosen, "zero");
    std::snprintf(chosen, sizeof chosen, "%s", "z");
    scr_script_push("F1");
    EXPECT_EQ(NlBrowseUserActivity(chosen, 1), 1);
    EXPECT_STREQ(chosen, "z") << "abandoned: the id is left alone";
}

TEST_P(UserActivity, SystemUsersBrowsedOrTheLedgersAsTheUserPicks)
{
    // The system's users live under the master data path, which the
    // company set-up of these tests leaves without them.
    const std::string users = path(TABLE_USERMAST);
    // A table left from an earlier run is dropped first, and the new one is dropped again at the
    // end, because it does not belong to the company data of the test.
    dbi_drop(users.c_str(), 0, 0);
    ASSERT_GE(dbi_gencreate(users.c_str(), "usermast.m", 0, (int)sizeof(UsermastRec), 0, 0, 0, 10, 0, 0), 0) << users;
    for (const char *id : {"anna", "oskar"}) {
        UsermastRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.user, sizeof r.user, "%s", id);
        testco::put_row(path(TABLE_USERMAST), &r, sizeof r, r.user);
    }
    char chosen[9] = "o";
    scr_script_push("F9");
    EXPECT_EQ(NlBrowseSystemUsers(chosen), 9);
    EXPECT_STREQ(chosen, "oskar");
    EXPECT_GE(scr_log_find("BROWSE", 0), 0);

    std::snprintf(chosen, sizeof chosen, "%s", "a");
    // DOWN and RETURN pick the second line of the menu, and F9 then takes the user the browse
    // stands on.
    scr_script_push("DOWN,RETURN,F9");
    EXPECT_EQ(NlChooseUser(chosen), 9);
    EXPECT_STREQ(chosen, "anna") << "the second choice: the system's users";
    std::snprintf(chosen, sizeof chosen, "%s", "z");
    scr_script_push("RETURN,F9");
    EXPECT_EQ(NlChooseUser(chosen), 9);
    EXPECT_STREQ(chosen, "zero") << "the first choice: the ledger's users";
    std::snprintf(chosen, sizeof chosen, "%s", "z");
    // F1 leaves the menu itself, so no browse opens and the id stays as it was.
    scr_script_push("F1");
    EXPECT_EQ(NlChooseUser(chosen), 1);
    EXPECT_STREQ(chosen, "z") << "nothing picked";
    dbi_drop(users.c_str(), 0, 0);
}

TEST_P(UserActivity, AuthoriserEntryOffersTheDefaultAndTakesAChoice)
{
    // The entry starts with the default for the user and value: for 500, clerk's 100 is too little
    // and super with 1000 is offered. F1 drops even a name already typed and gives back the
    // fallback. In the last case the browse is limited by the same value, so from "g" it comes to
    // outsider.
    const struct {
        const char *keys;
        double value;
        const char *answer;
        const char *why;
    } cases[] = {
        {"F9", 50, "clerk", "the user's own default"},
        {"F9", 500, "super", "the first manager above the value"},
        {"=boss,F9", 50, "boss", "typed"},
        {"=boss,F1", 50, "KEPT", "abandoned: the fallback"},
        {"=g,F2,F9,F9", 500, "outsider", "chosen in the browse of those who may"},
    };
    for (const auto &c : cases) {
        scr_log_clear();
        scr_script_push(c.keys);
        EXPECT_STREQ(NlEnterAuthoriser("KEPT", "clerk", c.value), c.answer) << c.why;
        // Checked for each case, because keys left over would run into the next script.
        EXPECT_EQ(scr_script_left(), 0) << c.why;
    }
}

ORDFEED_ON_BOTH_BACKENDS(UserActivity);

}  // namespace

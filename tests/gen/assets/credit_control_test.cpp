// The credit-control module's services on both backends: controller
// look-ups and checks, templates, event names, the nested-run flag and hooks,
// the credit-limit texts, the change history (two changes in one second, two
// processes at once) and the windows run headless with scripted keys.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "credit.h"
#include "credit_company.h"
#include "syskeys_fake.h"
#include "workdirrecs.h"

namespace {

using browse_test::shown_rows;
using credit_test::Customer;
using credit_test::put_customer;

// Runs the credit-control services against a small company seeded afresh for each case and
// compares their answers, popups and stored rows with values fixed here. The fixture puts in the
// controllers and templates that the look-up, validation and window cases share. Two helpers drive
// the change history: one logs a change, the other reads the whole history back in key order. The
// windows take their keys from a script pushed just before the call, so the script has to come
// first. Cases that need a known second set the time themselves, and the base fixture clears it
// afterwards.
class CreditControl : public credit_test::CreditCompany {
protected:
    void SetUp() override
    {
        CreditCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns to here, so it is tested again
        // before any row is seeded into a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        // The teams matter to later cases: BBB's team is ALL, which lets bob see everything, while
        // AAA belongs to NORTH alone.
        testco::seed_rows("[ckccont.m]\ncontroller,login_id,name,department,team\n"
                          "AAA,alice,Alice Archer,Accounts,NORTH\nBBB,bob,Bob Baker,Accounts,ALL\n"
                          "CCC,carol,Carol Cole,Sales,SOUTH\n");
        // One template of each kind of owner: TC has a controller, TT and TS have a team, and TX
        // has neither.
        testco::seed_rows("[ckdeft.m]\ntemplate_code,for_type,team,controller,description\n"
                          "TC,C,,AAA,Alice's template\nTT,T,NORTH,,North team\nTX,,,,No owner\n"
                          "TS,T,SOUTH,,South team\n");
    }
    // Starts with mode 'F' and an empty key, then goes on with 'N' until a read gives 0, so the
    // rows come back in the order of key 1.
    static std::vector<CkcrchghstRec> changes()
    {
        std::vector<CkcrchghstRec> rows;
        char k[FILE_KEY_LEN + 1] = "";
        CkcrchghstRec row;
        for (char mode = 'F'; FileReadRow(TABLE_CKCRCHGHST, 1, mode, 1, k, 0, row); mode = 'N') rows.push_back(row);
        return rows;
    }
    // Logs one change for CUST1 from records built in memory, so no customer row has to be on
    // file. The ASSERT leaves only this helper; the calling case carries on.
    static void change(double from, double to, char old_status = 'C', char new_status = 'U')
    {
        SlcustRec before{}, after{};
        SlcustX before_x{}, after_x{};
        fieldtext::copy(before.account, "CUST1");
        fieldtext::copy(after.account, "CUST1");
        before.credit_limit = from;
        after.credit_limit = to;
        before_x.credit_check_status[0] = old_status;
        after_x.credit_check_status[0] = new_status;
        ASSERT_EQ(CkLogCreditChange(&before, &before_x, &after, &after_x), 1);
    }
};

TEST_P(CreditControl, ControllerLookUps)
{
    EXPECT_STREQ(CkControllerOfUser("alice"), "AAA");
    EXPECT_STREQ(CkControllerOfUser("nobody"), "");
    EXPECT_STREQ(CkControllerName("BBB"), "Bob Baker");
    EXPECT_STREQ(CkControllerLogin("CCC"), "carol");
    EXPECT_STREQ(CkControllerTeam("AAA"), "NORTH");
    EXPECT_STREQ(CkControllerTeam("ZZZ"), "");
    EXPECT_STREQ(CkAllText(), "ALL");
    EXPECT_EQ(CkIsAll("ALL"), 1);
    EXPECT_EQ(CkIsAll("NORTH"), 0);
    // The answer follows the team of the user's controller: bob has ALL, alice has NORTH, and a
    // user without a controller sees less than all.
    EXPECT_EQ(CkUserSeesAll("bob"), 1);
    EXPECT_EQ(CkUserSeesAll("alice"), 0);
    EXPECT_EQ(CkUserSeesAll("nobody"), 0);
    EXPECT_EQ(CkControllerValid("AAA"), 1);
    EXPECT_FALSE(fakekeys::popped("invalid_controller"));
    EXPECT_EQ(CkControllerValid("ZZZ"), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_controller"));
}

// A valid template answers 1 or 2 and a refused one 0. In the table the team templates answer 2,
// and the controller's and the ownerless one answer 1.
TEST_P(CreditControl, Templates)
{
    struct Case {
        const char *code, *controller, *team;
        int expected;
        const char *popup;
    };
    // Asking for CCC refuses TC, which belongs to AAA, unless the team asked for is ALL. With
    // neither controller nor team asked, even the ownerless TX passes.
    const Case cases[] = {
        {"TC", "CCC", "ALL", 1, nullptr},             // all: a controller's template whoever asks
        {"TT", "", "ALL", 2, nullptr},
        {"TC", "", "", 1, nullptr},                   // nothing asked: any template
        {"TX", "", "", 1, nullptr},
        {"TC", "AAA", "", 1, nullptr},
        {"TC", "CCC", "", 0, "template_wrong_cont"},
        {"TT", "", "NORTH", 2, nullptr},
        {"TT", "", "SOUTH", 0, "template_wrong_team"},
        {"NONE", "", "", 0, "no_such_template"},
    };
    for (const Case &c : cases) {
        scr_log_clear();
        EXPECT_EQ(CkTemplateValid(c.code, c.controller, c.team, 1), c.expected) << c.code << "/" << c.controller << "/" << c.team;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.code;
        }
        // The log is emptied again because the flagged call above may have left a popup in it,
        // which the search below would find.
        scr_log_clear();
        CkTemplateValid(c.code, c.controller, c.team, 0);
        EXPECT_EQ(scr_log_find("POPUP", 0), -1) << "no message without the flag";
    }
}

TEST_P(CreditControl, EventsRangesFlagsAndHooks)
{
    EXPECT_STREQ(CkEventName(0), "Held: over credit limit");
    EXPECT_STREQ(CkEventName(6), "Released: stop lifted");
    // Event names run from 0 to 6 here; a number on either side gives an empty text, not a null
    // pointer.
    EXPECT_STREQ(CkEventName(7), "");
    EXPECT_STREQ(CkEventName(-1), "");

    // A range of one day is valid, and a blank end leaves that side open.
    EXPECT_EQ(CkDateRangeValid("01/02/26", "01/02/26"), 1);
    EXPECT_EQ(CkDateRangeValid("02/02/26", "01/02/26"), 0);
    EXPECT_EQ(CkDateRangeValid("", "01/02/26"), 1);
    // The limits are compared as numbers: as text "10" sorts before "9", and both this answer and
    // the next would be reversed.
    EXPECT_EQ(CkNumberRangeValid("10", "9"), 0);
    EXPECT_EQ(CkNumberRangeValid("9", "10"), 1);
    EXPECT_EQ(CkNumberRangeValid("9", ""), 1);

    // 1 turns the flag on and 2 turns it off, each call answering with the resulting state. A 5
    // while the flag is on still answers 1.
    EXPECT_EQ(CkNestedRunFlag(), 0);
    EXPECT_EQ(CkNestedRun(1), 1);
    EXPECT_EQ(CkNestedRunFlag(), 1);
    EXPECT_EQ(CkNestedRun(5), 1);
    EXPECT_EQ(CkNestedRun(2), 0);
    EXPECT_EQ(CkNestedRunFlag(), 0);

    // A null function means "call what is registered", and with nothing registered the answer is
    // 1. Passing a function registers it, also answering 1, so the next null call with 4 gives 4 *
    // 10 = 40.
    EXPECT_EQ(CkHookA(4, nullptr), 1) << "nothing registered";
    EXPECT_EQ(CkHookB(4, 5, nullptr), 1);
    EXPECT_EQ(CkHookA(0, [](int v) { return v * 10; }), 1);
    EXPECT_EQ(CkHookA(4, nullptr), 40);
    EXPECT_EQ(CkHookB(0, 0, [](int a, int b) { return a - b; }), 1);
    EXPECT_EQ(CkHookB(9, 4, nullptr), 5);
    EXPECT_EQ(CkHookC(3, nullptr), 1) << "each hook its own";
}

TEST_P(CreditControl, CategoriesAndTheOwnStatementAccount)
{
    testco::set_key("SLCREDCAT01", "Good payers");
    ResetRunState();
    // Category 01 is valid because its key SLCREDCAT01 holds a text. A blank category passes too,
    // while 02 has no key and is refused with a message.
    EXPECT_EQ(CkCreditCategoryValid("01"), 1);
    EXPECT_EQ(CkCreditCategoryValid(""), 1);
    EXPECT_EQ(CkCreditCategoryValid("02"), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_crcat"));

    // The three cases of a statement account: blank and the customer's own code both count as its
    // own, and another account's code does not.
    put_customer({"OWN1", 0});
    put_customer({"SELF", 0, ' ', "SELF"});
    put_customer({"BR1", 0, ' ', "HQ"});
    EXPECT_EQ(CkIsOwnStatementAccount("OWN1"), 1);
    EXPECT_EQ(CkIsOwnStatementAccount("SELF"), 1);
    EXPECT_EQ(CkIsOwnStatementAccount("BR1"), 0);
}

TEST_P(CreditControl, CreditLimitTexts)
{
    keys({{"BASECURR", "GBP"}, {"LOCALDEC", "2"}, {"SLCREDCCY", "CUSTOMER"}});
    char texts[3][CK_LIMIT_TEXT], captions[3][CK_LIMIT_TEXT], codes[3][CK_LIMIT_CODE];
    SlcustRec c{};
    SlcustX x{};
    fieldtext::copy(c.account, "C1");
    // A limit of -1 stands for stopped credit, and the same words then fill all three texts in
    // place of an amount.
    c.credit_limit = -1;
    CkCreditLimitTexts(&c, &x, texts, captions, codes);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(texts[i], "Credit stopped") << i;
        EXPECT_NE(captions[i][0], '\0') << i;
    }
    EXPECT_STREQ(captions[0], "Credit limit (local)");

    c.credit_limit = 1500;
    // The customer's currency equals the base currency, so the first two texts and codes agree and
    // the third stays empty, caption included.
    std::memcpy(c.currency, "GBP", 3);
    CkCreditLimitTexts(&c, &x, texts, captions, codes);
    EXPECT_EQ(fieldtext::trimmed(texts[0]), "1500.00");
    EXPECT_STREQ(texts[0], texts[1]);
    EXPECT_STREQ(codes[0], "GBP");
    EXPECT_STREQ(codes[1], "GBP");
    EXPECT_STREQ(texts[2], "");
    EXPECT_STREQ(captions[2], "") << "no caption for an empty text";

    // A currency that is not known brings a message, but the texts are still filled: the limit is
    // shown as stored and the unknown code is kept.
    std::memcpy(c.currency, "XYZ", 3);
    CkCreditLimitTexts(&c, &x, texts, captions, codes);
    EXPECT_TRUE(fakekeys::popped("currency_invalid"));
    EXPECT_EQ(fieldtext::trimmed(texts[0]), "1500.00") << "the stored limit";
    EXPECT_STREQ(codes[1], "XYZ");

    EXPECT_EQ(CkLimitDecimals(""), 2);
}

TEST_P(CreditControl, ChangeHistoryKeyAndTwoChangesInOneSecond)
{
    // The clock is held still, so both changes ask for the same second and the second one has to
    // find another key.
    setenv("ORDFEED_TIME", "00:00:05", 1);
    change(100, 200);
    change(200, 300, 'U', 'S');
    const std::vector<CkcrchghstRec> rows = changes();
    ASSERT_EQ(rows.size(), 2u);
    // The key is the customer padded to 8, the day number in five digits and the second of the day
    // in five digits, so 00:00:05 gives 00005. The next change finds that taken and is stored
    // under 00006.
    const std::string day = fieldtext::printed("%05d", datchk(credit_test::kToday));
    EXPECT_EQ(std::string(rows[0].key_customer, 8) + std::string(rows[0].key_day, 5) + rows[0].key_second,
              "CUST1   " + day + "00005");
    EXPECT_STREQ(rows[1].key_second, "00006") << "the second change in the same second is kept";
    EXPECT_STREQ(rows[0].customer, "CUST1");
    EXPECT_STREQ(rows[0].old_status, "C");
    EXPECT_STREQ(rows[0].new_status, "U");
    EXPECT_DOUBLE_EQ(rows[0].old_limit, 100);
    EXPECT_DOUBLE_EQ(rows[1].new_limit, 300);
    EXPECT_STREQ(rows[0].user_name, fieldtext::trimmed(ch_getuser()).substr(0, 8).c_str());
    // The filler has to be written as zero bytes, not as blanks or left-over memory.
    EXPECT_EQ(std::string(rows[0].filler_1, sizeof rows[0].filler_1), std::string(24, '\0'));
}

TEST_P(CreditControl, TwoProcessesLogChangesInTheSameSecond)
{
    setenv("ORDFEED_TIME", "10:00:00", 1);
    // Files and connection are closed before the fork, so that each child opens its own. A
    // connection inherited by both would mix their traffic.
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int written = 0;
            for (int i = 0; i < 5; ++i) {
                SlcustRec before{}, after{};
                SlcustX x{};
                fieldtext::copy(before.account, "CUST1");
                fieldtext::copy(after.account, "CUST1");
                // Each change has a limit of its own, 0 to 4 from the first child and 100 to 104
                // from the second, so a lost or doubled row can be told by its value.
                after.credit_limit = p * 100 + i;
                written += CkLogCreditChange(&before, &x, &after, &x);
            }
            // A failed EXPECT in a child would not reach the parent, so the count travels in the
            // exit status. _exit also keeps the child from running the parent's exit handlers.
            _exit(written == 5 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Both children are waited for before the history is read, or rows still being written would
    // be missed.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<CkcrchghstRec> rows = changes();
    ASSERT_EQ(rows.size(), 10u) << "no change lost";
    std::vector<double> limits;
    // The unary plus makes a plain value, so push_back takes no reference into the record. The
    // limits are sorted below because the order in which the children get their seconds is not
    // fixed.
    for (const auto &r : rows) limits.push_back(+r.new_limit);
    std::sort(limits.begin(), limits.end());
    EXPECT_EQ(limits, (std::vector<double>{0, 1, 2, 3, 4, 100, 101, 102, 103, 104}));
}

TEST_P(CreditControl, CallHistory)
{
    // CUST10 begins with CUST1, so its row would show up if codes were compared by prefix.
    testco::seed_rows("[ckcallh.m]\ncustomer,reference,call_date,main_text\n"
                      "CUST1,R1,01/06/26,Promised a cheque\nCUST1,R2,03/06/26,Cheque arrived\n"
                      "CUST2,R1,02/06/26,Other customer\nCUST10,R1,02/06/26,Not CUST1 either\n");
    EXPECT_EQ(CkHasCallHistory("CUST1", 0), -1);
    EXPECT_EQ(CkHasCallHistory("CUST2", 3), -1);
    EXPECT_EQ(CkHasCallHistory("CUST3", 0), 0);
    EXPECT_EQ(CkHasCallHistory("CUST", 0), 0) << "a shorter code is not a prefix match";

    CkcallhRec row{};
    scr_log_clear();
    // Three steps down over two rows: the cursor has to stop at CUST1's last row, R2, and not run
    // on into the next customer.
    scr_script_push("DOWN,DOWN,DOWN,F9");
    EXPECT_EQ(CkCallHistoryBrowse("CUST1", &row), -1);
    const std::vector<std::string> rows = shown_rows();
    // The text "ther" occurs in "Other customer" and in "either", the rows of CUST2 and CUST10,
    // but in neither of CUST1's.
    for (const std::string &r : rows) EXPECT_EQ(r.find("ther"), std::string::npos) << r;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(fieldtext::trimmed(row.customer), "CUST1") << "scrolled past the end: still CUST1's";
    EXPECT_EQ(fieldtext::trimmed(row.reference), "R2");

    scr_script_push("F1");
    EXPECT_EQ(CkCallHistoryBrowse("CUST1", &row), 0);
    EXPECT_EQ(fieldtext::trimmed(row.customer), "") << "left without F9: emptied";
}

TEST_P(CreditControl, ControllerAndTemplateWindows)
{
    char controller[4] = "";
    scr_script_push("DOWN,F9");
    EXPECT_EQ(CkControllerBrowse(controller), 1);
    EXPECT_STREQ(controller, "BBB");
    // The window is moved off its row and then left with F1. The caller's code has to survive
    // that, unlike the call-history window, which empties its record.
    scr_script_push("DOWN,F1");
    EXPECT_EQ(CkControllerBrowse(controller), 0);
    EXPECT_STREQ(controller, "BBB") << "left without F9: unchanged";

    char code[9] = "";
    scr_log_clear();
    scr_script_push("F1");
    // Asked for AAA and NORTH, the list joins the controller's TC and the team's TT, leaving out
    // SOUTH's TS and the ownerless TX.
    CkTemplateBrowse(code, "AAA", "NORTH");
    std::string shown;
    for (const std::string &r : shown_rows()) shown += r.substr(0, 2) + ",";
    EXPECT_EQ(shown, "TC,TT,") << "the controller's and the team's, no ownerless one";
    scr_log_clear();
    // ALL lists the four templates in code order, TC, TS, TT, TX, so two steps down land on TT.
    scr_script_push("DOWN,DOWN,F9");
    EXPECT_EQ(CkTemplateBrowse(code, "", "ALL"), 1);
    EXPECT_EQ(shown_rows().size(), 4u);
    EXPECT_STREQ(code, "TT");
}

TEST_P(CreditControl, ListRowsPackAndUnpack)
{
    credit_control();
    put_customer({"CUST1", 0, 'S'});
    credit_test::put_item({"CUST1", "I1"});
    credit_test::put_item({"CUST1", "I2"});
    credit_test::put_unallocated("CUST1", "I1", 12.5, 30);
    credit_test::put_unallocated("CUST1", "I2", 0.25, 1);
    char row[CK_LIST_ROW], packed[CK_PACKED_ROW], back[CK_LIST_ROW];
    // The letters differ from one position to the next, so a field copied from the wrong offset
    // shows up.
    for (int i = 0; i < CK_LIST_ROW; ++i) row[i] = static_cast<char>('A' + i % 26);
    // The customer has to stand in the row before packing: unpacking fetches the unallocated
    // totals from the tables by this code.
    std::memcpy(row + 82, "CUST1   ", 8);
    std::memset(packed, '.', sizeof packed);
    CkPackListRow(packed, row);
    EXPECT_EQ(std::string(packed + 11, 8), "CUST1   ");
    EXPECT_EQ(std::string(packed + 216, 2), std::string(row + 270, 2));
    // No letter of the pattern is a dash, so a dash left after unpacking marks a byte that was not
    // written.
    std::memset(back, '-', sizeof back);
    CkUnpackListRow(back, packed);
    EXPECT_EQ(std::string(back + 71, 20), std::string(row + 71, 20));
    EXPECT_EQ(std::string(back + 404, 10), std::string(row + 404, 10));
    EXPECT_EQ(back[0], '-') << "what the record does not hold is left";
    // The customer's unallocated totals, 17 wide in the decimals of the home
    // currency, which the test company gives none.
    EXPECT_EQ(std::string(back + 195, 17), "               13");
    // The item currency gives 30 + 1 = 31. In the home currency above, 12.5 + 0.25 = 12.75 is
    // rounded to 13.
    EXPECT_EQ(std::string(back + 215, 17), "               31");
}

TEST_P(CreditControl, UserWindowReplacesTheRecordOnlyOnF9)
{
    // The users live under the master data path, where the test company has none.
    const std::string path = testco::table_path(TABLE_USERMAST);
    ASSERT_GE(dbi_gencreate(path.c_str(), "usermast.m", 0, sizeof(UsermastRec), 0, 0, 0, USERMAST_M_KEY1_LEN + 1, 0, 0), 0);
    for (const char *name : {"anna", "bert", "carl"}) {
        UsermastRec u{};
        fieldtext::copy(u.user, name);
        ASSERT_NO_FATAL_FAILURE(testco::put_row(path, &u, sizeof u, u.user));
    }
    UsermastRec user{};
    fieldtext::copy(user.user, "bert");
    // The window opens on the user passed in, so one step down from bert reaches carl; opened on
    // anna it would reach bert. F1 drops the move, F9 keeps it.
    scr_script_push("DOWN,F1");
    EXPECT_EQ(CkUserBrowse(&user), 0);
    EXPECT_STREQ(user.user, "bert");
    scr_script_push("DOWN,F9");
    EXPECT_NE(CkUserBrowse(&user), 0);
    EXPECT_STREQ(user.user, "carl");
}

TEST_P(CreditControl, AChangeThatCannotBeStoredIsNotReportedStored)
{
    // Open slots are let go before the table is dropped, so that the logging call has to open it
    // anew and meets the failure.
    FileCloseAllSlots();
    ASSERT_GE(dbi_drop(testco::table_path(TABLE_CKCRCHGHST).c_str(), 0, 0), 0);
    SlcustRec before{}, after{};
    SlcustX x{};
    fieldtext::copy(before.account, "CUST1");
    fieldtext::copy(after.account, "CUST1");
    // The answer has to be 0, not the 1 of a stored change, with a negative status left for the
    // caller to read.
    EXPECT_EQ(CkLogCreditChange(&before, &x, &after, &x), 0);
    EXPECT_LT(*Geterrcode(), 0) << "the status word says why";
}

ORDFEED_ON_BOTH_BACKENDS(CreditControl);

}  // namespace

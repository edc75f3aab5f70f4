// Group and sequence numbers of transaction rows by the type of their
// account, a counter that cannot be read, and one posted transaction found
// by its period key and group, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dbihdr.h"
#include "filea.h"
#include "filex.h"
#include "nlgeneral.h"
#include "nominal_company.h"

namespace {

using namespace nominal_test;

// The row is blank except for its period key; group and sequence stay blank for the numbering or
// the caller to fill.
NltranRec row_for(const char *code)
{
    NltranRec t;
    std::memset(&t, ' ', sizeof t);
    char key[24];
    std::snprintf(key, sizeof key, "26%-16.16s03", code);
    // The 20 characters cover year 2, account 16 and period 2 in one copy, which relies on these
    // fields lying side by side in the record. The terminator is left out.
    std::memcpy(t.tran_year, key, 20);
    // Filling with blanks also touched the numeric fields, and blank bytes are not a zero in a
    // double, so each one is set here.
    t.base_amount = t.transaction_amount = t.reporting_amount = 0;
    t.exchange_rate = t.prev_base_amount = t.prev_rep_amount = 0;
    return t;
}

class Numbers : public NominalCompany {
protected:
    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The four counters start far apart, at 10, 500, 99 and 900, so a number assigned later
        // shows which counter it came from.
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nNLGROUPNO,0000000010\nNLGGROUPNO,0000000500\n"
                          "NLSEQUENCE,0000000099\nNLSEQGROUP,0000000900\n");
        put_master("5000", "", 'G');
        put_master("1000-100");
    }
};

TEST_P(Numbers, GroupAccountsNumberedFromTheirOwnCounters)
{
    int master = dbi_open(path(TABLE_NLMAST).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(master, 0);
    // A blank buffer means that no group has been taken yet. The calls share both buffers, so the
    // first row of a kind draws a number and later rows reuse it.
    char group[11] = "          ", group_account[11] = "          ";
    NltranRec a = row_for("5000"), b = row_for("5000"), c = row_for("1000-100");
    // Here -1 means success and 0 failure.
    ASSERT_EQ(NlAssignTransactionNumbers(master, group, group_account, &a, ' '), -1);
    ASSERT_EQ(NlAssignTransactionNumbers(master, group, group_account, &b, ' '), -1);
    ASSERT_EQ(NlAssignTransactionNumbers(master, group, group_account, &c, ' '), -1);
    dbi_close(master, 0);
    EXPECT_EQ(std::string(a.transaction_group, 10), "0000000501");
    EXPECT_EQ(std::string(b.transaction_group, 10), "0000000501");   // one group for the posting
    EXPECT_EQ(std::string(a.sequence, 10), "0000000901");
    EXPECT_EQ(std::string(b.sequence, 10), "0000000902");
    EXPECT_EQ(std::string(c.transaction_group, 10), "0000000011");
    EXPECT_EQ(std::string(c.sequence, 10), "0000000100");
    EXPECT_EQ(std::string(c.batch_reference, 10), std::string(10, ' '));
    // The counter holds the last number given out: one group for two rows, but two sequence
    // numbers.
    EXPECT_EQ(key("NLGGROUPNO"), "0000000501");
    EXPECT_EQ(key("NLSEQGROUP"), "0000000902");
    // Without a handle the given type decides.
    NltranRec d = row_for("1000-100");
    // The account is an ordinary one on file, yet the sequence follows 902 in the group accounts'
    // counter, because type G is given and there is no master to look in.
    ASSERT_EQ(NlAssignTransactionNumbers(-1, group, group_account, &d, 'G'), -1);
    EXPECT_EQ(std::string(d.sequence, 10), "0000000903");
}

TEST_P(Numbers, CounterThatCannotBeReadLeavesTheRowAlone)
{
    testco::drop_key("NLSEQUENCE");
    // The ordinary group is already filled in, so the missing sequence counter is the only thing
    // that can fail.
    char group[11] = "0000000001", group_account[11] = "          ";
    NltranRec c = row_for("1000-100");
    EXPECT_EQ(NlAssignTransactionNumbers(-1, group, group_account, &c, ' '), 0);
    EXPECT_EQ(std::string(c.sequence, 10), std::string(10, ' '));
}

TEST_P(Numbers, TransactionFoundByPeriodKeyAndGroup)
{
    for (const char *code : {"1000-100", "5000"}) {
        NltranRec t = row_for(code);
        std::memcpy(t.transaction_group, "0000000077", 10);
        // Both rows share group 77, so only the account in the key can tell them apart; the
        // amounts 12.5 and 7 show which one was found.
        std::memcpy(t.sequence, code[0] == '1' ? "0000000001" : "0000000002", 10);
        t.base_amount = code[0] == '1' ? 12.5 : 7;
        char x[212] = {};
        SelectExtensions(TABLE_NLTRAN, -1);
        ASSERT_EQ(FileWriteX(TABLE_NLTRAN, 2, -1, &t, x, 0, sizeof t, 0), 1);
    }
    NltranRec found;
    char x[212];
    char key[41];
    // The key is 40 characters plus the terminator: 20 for the period key, 10 for the group and 10
    // blanks in place of the sequence, which the caller need not know.
    std::snprintf(key, sizeof key, "26%-16.16s03%-10.10s%10s", "5000", "0000000077", "");
    ASSERT_EQ(NlFindTransaction(key, &found, x), -1);
    EXPECT_DOUBLE_EQ(found.base_amount, 7);
    // One part is changed at a time, here period 04 and below group 78, to show that both have to
    // match.
    std::snprintf(key, sizeof key, "26%-16.16s04%-10.10s%10s", "5000", "0000000077", "");
    EXPECT_EQ(NlFindTransaction(key, &found, x), 0);
    std::snprintf(key, sizeof key, "26%-16.16s03%-10.10s%10s", "5000", "0000000078", "");
    EXPECT_EQ(NlFindTransaction(key, &found, x), 0);
}

ORDFEED_ON_BOTH_BACKENDS(Numbers);

}  // namespace

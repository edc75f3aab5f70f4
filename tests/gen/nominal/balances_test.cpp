// Balances added up per level and applied to the nominal and account masters
// once, on both backends: the columns each kind of amount reaches, rows that
// are missing reported while the others are applied, flagged periods
// without amounts leaving no assignment, and the sequence counters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dbihdr.h"
#include "filea.h"
#include "korel.h"
#include "nominal_company.h"
#include "fileaudit.h"
#include "filelock.h"
#include "postsupport.h"
#include "row_holder.h"
#include "lock_sleeps.h"
#include "scopes.h"
#include "syskeys.h"
#include "table_rows.h"

namespace {

using namespace nominal_test;

class Balances : public NominalCompany {
protected:
    NlBalances *list = nullptr;
    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        list = NlBalancesCreate();
    }
    void TearDown() override
    {
        if (list) NlBalancesDestroy(list);
        NominalCompany::TearDown();
    }
    int apply()
    {
        TransactionScope tx;
        tx.begin();
        int result = NlApplyBalanceLists(list);
        tx.end(result != -2);
        return result;
    }
};

TEST_P(Balances, EveryColumnOfAMasterAndAnAccount)
{
    put_master("1000-200");
    put_account("200");
    NlBalanceEntry *n = NlBalanceEntryFor(list, 'N', "1000-200");
    n->current_balance = 10.5;
    n->current_bal_rep = 12.25;
    n->opening_year_bal = 1;
    n->open_year_bal_rep = 2;
    n->prev_year_adj = 3;
    n->prev_adj_rep = 4;
    n->open_per_bal = 5;
    n->open_per_bal_rep = 6;
    n->period_actual[2] = 7;
    n->period_actual_re[2] = 8;
    n->futr_year_moveme[4] = 9;
    n->futr_year_rep[4] = 11;
    NlBalancesFlagPeriod(list, 3);
    NlBalancesFlagPeriod(list, 5);
    NlBalanceEntry *a = NlBalanceEntryFor(list, 'A', "200");
    a->current_balance = -4;
    a->period_actual[2] = -4;
    EXPECT_EQ(NlBalanceEntryFor(list, 'N', "1000-200"), n);   // found, not added twice
    EXPECT_EQ(NlBalancesCount(list), 2);
    ASSERT_EQ(apply(), -1);
    ASSERT_EQ(apply(), -1);   // a second run adds again
    NlmastRec m = master("1000-200");
    EXPECT_DOUBLE_EQ(m.current_balance, 21);
    EXPECT_DOUBLE_EQ(m.current_bal_rep, 24.5);
    EXPECT_DOUBLE_EQ(m.opening_year_bal, 2);
    EXPECT_DOUBLE_EQ(m.open_year_bal_rep, 4);
    EXPECT_DOUBLE_EQ(m.prev_year_adj, 6);
    EXPECT_DOUBLE_EQ(m.prev_adj_rep, 8);
    EXPECT_DOUBLE_EQ(m.open_per_bal, 10);
    EXPECT_DOUBLE_EQ(m.open_per_bal_rep, 12);
    EXPECT_DOUBLE_EQ(m.movement_2, 14);
    EXPECT_DOUBLE_EQ(m.period_actual_re_2, 16);
    EXPECT_DOUBLE_EQ(m.next_move_4, 18);
    EXPECT_DOUBLE_EQ(m.futr_year_rep_4, 22);
    EXPECT_DOUBLE_EQ(m.movement_4, 0);
    NlaccRec acc = account("200");
    EXPECT_DOUBLE_EQ(acc.current_balance, -8);
    EXPECT_DOUBLE_EQ(acc.movement_2, -8);
}

// A master row whose balance columns are NULL (inserted with plain SQL)
// takes the amounts as added to zero: NULL kept through the update would
// read back as zero.
TEST_P(Balances, NullBalanceColumnsAreAddedToAsZero)
{
    put_master("1000");
    const int handle = dbi_open(path(TABLE_NLMAST).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(handle, 0);
    ASSERT_GE(DBUpdate(handle, 0, "current_balance = NULL, open_per_bal = NULL", "rtrim(post_code) = '1000'"), 0);
    dbi_close(handle, 0);
    NlBalanceEntry *n = NlBalanceEntryFor(list, 'N', "1000");
    n->current_balance = 12.5;
    n->open_per_bal = -3;
    ASSERT_EQ(apply(), -1);
    EXPECT_DOUBLE_EQ(master("1000").current_balance, 12.5);
    EXPECT_DOUBLE_EQ(master("1000").open_per_bal, -3);
}

TEST_P(Balances, UnflaggedPeriodIsNotApplied)
{
    put_master("1000");
    NlBalanceEntry *n = NlBalanceEntryFor(list, 'N', "1000");
    n->period_actual[6] = 50;   // period 7 never flagged
    ASSERT_EQ(apply(), -1);
    EXPECT_DOUBLE_EQ(master("1000").movement_6, 0);
}

TEST_P(Balances, MissingRowReportedOthersApplied)
{
    put_master("1000");
    put_master("3000");
    NlBalanceEntryFor(list, 'N', "1000")->current_balance = 1;
    NlBalanceEntryFor(list, 'N', "2000")->current_balance = 2;   // no such master
    NlBalanceEntryFor(list, 'N', "3000")->current_balance = 3;
    NlBalanceEntryFor(list, 'A', "999")->current_balance = 3;    // no such account
    const long log_before = log_size();
    EXPECT_EQ(apply(), 0);
    EXPECT_DOUBLE_EQ(master("1000").current_balance, 1);
    EXPECT_DOUBLE_EQ(master("3000").current_balance, 3);
    std::string log = log_since(log_before);
    EXPECT_NE(log.find("Nominal code 2000"), std::string::npos) << log;
    EXPECT_NE(log.find("Account 999"), std::string::npos) << log;
}

TEST_P(Balances, QuoteInACodeStaysInsideItsLiteral)
{
    put_master("1000");
    put_master("1000' OR 'a'='a");
    NlBalanceEntryFor(list, 'N', "1000' OR 'a'='a")->current_balance = 5;
    EXPECT_EQ(apply(), -1);
    EXPECT_DOUBLE_EQ(master("1000").current_balance, 0);
    EXPECT_DOUBLE_EQ(master("1000' OR 'a'='a").current_balance, 5);
}

TEST_P(Balances, FlaggedPeriodWithoutAmountsAddsNoAssignment)
{
    put_master("1000");
    NlBalanceEntry *n = NlBalanceEntryFor(list, 'N', "1000");
    n->current_balance = 1;
    n->period_actual[3] = 1;
    NlBalancesFlagPeriod(list, 13);
    NlBalancesFlagPeriod(list, 4);
    testco::TempDir here;
    ASSERT_TRUE(here.make("ordfeed-dbcheck"));
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    setenv("NLDBCHECK", "YES", 1);
    ResetRunState();
    int result = apply();
    ResetRunState();   // closes the check log
    unsetenv("NLDBCHECK");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(result, -1);
    std::ifstream in(here.file("dbcheck.tmp"));
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("movement_3 = coalesce(movement_3, 0) + 1"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("_12"), std::string::npos) << text.str();
}

TEST_P(Balances, SequenceNumbersReserved)
{
    testco::set_key("NLSEQUENCE", "0000000099");
    testco::set_key("NLSEQGROUP", "00000000A9");
    char normal[16], group[16];
    ASSERT_EQ(NlReserveSequenceNumbers(normal, group, 0, 3), -1);
    EXPECT_STREQ(normal, "0000000099");
    EXPECT_STREQ(group, "unused");
    EXPECT_EQ(key("NLSEQUENCE"), "0000000102");
    EXPECT_EQ(key("NLSEQGROUP"), "00000000A9");
    NlNextSequenceNumber(normal);
    EXPECT_STREQ(normal, "0000000100");
    ASSERT_EQ(NlReserveSequenceNumbers(normal, group, 2, 0), -1);
    EXPECT_STREQ(normal, "unused");
    EXPECT_STREQ(group, "00000000A9");
    EXPECT_EQ(key("NLSEQGROUP"), "00000000B1");
}

TEST_P(Balances, UnreadableCounterFails)
{
    testco::drop_key("NLSEQUENCE");
    char normal[16], group[16];
    EXPECT_EQ(NlReserveSequenceNumbers(normal, group, 0, 2), 0);
    EXPECT_EQ(key("NLSEQUENCE"), "<missing>");
}

TEST_P(Balances, YesNoKeyWrittenOnlyWhenItDiffers)
{
    testco::set_key("NLYDETBAL", "YES");
    EXPECT_EQ(SetSysKeyYesNo("NLYDETBAL", 0), NOERROR);
    EXPECT_EQ(key("NLYDETBAL"), "NO");
    EXPECT_EQ(SetSysKeyYesNo("NLYDETBAL", 0), NOERROR);
    EXPECT_EQ(key("NLYDETBAL"), "NO");
    EXPECT_EQ(SetSysKeyYesNo("NLYDETBAL", 1), NOERROR);
    EXPECT_EQ(key("NLYDETBAL"), "YES");
    EXPECT_LT(SetSysKeyYesNo("NLNOSUCHKEY", 1), 0);
}

// Rows of the audit event table, as stored.
int audit_events()
{
    int h = dbi_open(buildpath("AUFILESDD", "ceaueve.m"), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return 0;
    int count = 0;
    testco::for_each_stored(h, 4096, [&count](const char *) { ++count; });
    dbi_close(h, 0);
    return count;
}

class AuditedBalances : public Balances {
protected:
    void SetUp() override
    {
        Balances::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("AU_ON", "YES");
        testco::set_key("AUALL", "YES");
        ResetRunState();
    }
};

// Audited masters are read and rewritten one row at a time, each change
// leaving its audit event, in the caller's transaction.
TEST_P(AuditedBalances, RowsReadAndRewrittenWithTheirAudit)
{
    put_master("1000-200");
    put_account("200");
    ASSERT_EQ(IsSqlUpdatable(FileHandle(TABLE_NLMAST, 2)), 0);
    NlBalanceEntry *n = NlBalanceEntryFor(list, 'N', "1000-200");
    n->current_balance = 10.5;
    n->open_per_bal = 2;
    n->period_actual[2] = 7;
    n->futr_year_rep[2] = 0;   // a zero amount of a flagged period stays as it is
    NlBalancesFlagPeriod(list, 3);
    NlBalanceEntryFor(list, 'A', "200")->current_balance = -4;
    NlBalanceEntryFor(list, 'N', "2000")->current_balance = 1;   // missing: reported, others applied
    const int events_before = audit_events();
    ASSERT_EQ(apply(), 0);
    ASSERT_EQ(apply(), 0);
    NlmastRec m = master("1000-200");
    EXPECT_DOUBLE_EQ(m.current_balance, 21);
    EXPECT_DOUBLE_EQ(m.open_per_bal, 4);
    EXPECT_DOUBLE_EQ(m.movement_2, 14);
    EXPECT_EQ(std::string(m.description, strnlen(m.description, sizeof m.description)), "master 1000-200");
    EXPECT_DOUBLE_EQ(account("200").current_balance, -8);
    EXPECT_EQ(audit_events(), events_before + 4);   // two rows, two runs
}

// A rolled-back posting leaves neither the new balances nor their audit.
TEST_P(AuditedBalances, RolledBackLeavesNoAudit)
{
    put_master("1000");
    NlBalanceEntryFor(list, 'N', "1000")->current_balance = 3;
    const int events_before = audit_events();
    {
        TransactionScope tx;
        tx.begin();
        ASSERT_EQ(NlApplyBalanceLists(list), -1);
        tx.end(false);
    }
    EXPECT_DOUBLE_EQ(master("1000").current_balance, 0);
    EXPECT_EQ(audit_events(), events_before);
}

// A master row that another process holds is not waited for inside the
// transaction, even before anything was written there: the call gives up at
// once with the row held, for the caller to roll back and wait outside.
TEST_P(AuditedBalances, HeldRowGivesUpAtOnce)
{
    put_master("1000");
    put_master("3000");
    NlBalanceEntryFor(list, 'N', "3000")->current_balance = 3;
    ASSERT_EQ(apply(), -1);   // the audit row table is there before the transaction
    NlBalanceEntryFor(list, 'N', "1000")->current_balance = 1;   // the first row applied
    const int events_before = audit_events();
    testco::RowHolder holder;
    char held[17];
    std::snprintf(held, sizeof held, "%-16.16s", "1000");
    ASSERT_TRUE(holder.hold(path(TABLE_NLMAST), held, sizeof(NlmastRec), 3000));
    int result, status, slept;
    {
        testco::LockSleeps sleeps;
        TransactionScope tx;
        tx.begin();
        result = NlApplyBalanceLists(list);
        status = *Geterrcode();
        tx.end(false);
        slept = sleeps.seconds();
    }
    holder.release();
    EXPECT_EQ(result, -2);
    EXPECT_EQ(status, LOCKED);
    EXPECT_EQ(slept, 0);
    EXPECT_DOUBLE_EQ(master("3000").current_balance, 3);
    EXPECT_EQ(audit_events(), events_before);
    // Let go, and with every handle closed and opened again in between (as
    // around a fork): applied whole, each change with its audit.
    ASSERT_EQ(apply(), -1);
    EXPECT_DOUBLE_EQ(master("1000").current_balance, 1);
    EXPECT_DOUBLE_EQ(master("3000").current_balance, 6);
    EXPECT_EQ(audit_events(), events_before + 2);
}

ORDFEED_ON_BOTH_BACKENDS(Balances);
ORDFEED_ON_BOTH_BACKENDS(AuditedBalances);

}  // namespace

// The end of a transaction scope tells whether its writes were kept: a commit
// the database refuses is no success, for the scope and for work run whole.
#include <gtest/gtest.h>

#include <cstring>

#include "backend_company.h"
#include "company_rows.h"
#include "scopes.h"
#include "sysrecs.h"

namespace {

class TransactionEnd : public BackendCompany {
protected:
    static void write_key(const char *name)
    {
        SysdirRec row;
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.key_name, sizeof row.key_name, "%s", name);
        std::snprintf(row.key_value, sizeof row.key_value, "%s", "probe");
        char key[SYSDIR_M_KEY1_LEN + 1];
        testco::put_row("sysdir.m", &row, sizeof row, SysdirRecKey1(key, name));
    }
    static bool stored(const char *name) { return testco::key_value(name) == "probe"; }
};

TEST_P(TransactionEnd, AnswersWhetherTheWritesWereKept)
{
    const struct {
        const char *key;
        bool keep;
    } cases[] = {{"TXNKEEP", true}, {"TXNDROP", false}};
    for (const auto &c : cases) {
        TransactionScope tx;
        tx.begin();
        write_key(c.key);
        EXPECT_EQ(tx.end(c.keep), c.keep) << c.key;
        EXPECT_EQ(stored(c.key), c.keep) << c.key;
        EXPECT_EQ(dbi_in_transaction(), 0) << c.key;
    }
}

// An inner scope that rolled back dooms the whole transaction: its commit
// keeps nothing, and neither the scope nor the work run whole may say it did.
TEST_P(TransactionEnd, ACommitThatKeepsNothingIsNoSuccess)
{
    {
        TransactionScope outer;
        outer.begin();
        write_key("TXNOUTER");
        TransactionScope inner;
        inner.begin();
        inner.end(false);
        EXPECT_FALSE(outer.end(true));
    }
    EXPECT_FALSE(stored("TXNOUTER"));

    int waits = 0;
    const bool kept = RunWholeOrWait(
        [] {
            write_key("TXNWHOLE");
            TransactionScope inner;
            inner.begin();
            inner.end(false);
            return true;
        },
        [&] {
            ++waits;
            return false;
        });
    EXPECT_FALSE(kept);
    EXPECT_EQ(waits, 1);
    EXPECT_FALSE(stored("TXNWHOLE"));
    EXPECT_EQ(dbi_in_transaction(), 0);
}

// A scope never begun, inside the caller's transaction, leaves the decision
// to the caller: its end answers what the work said.
TEST_P(TransactionEnd, InsideTheCallersTransactionTheCallerDecides)
{
    ASSERT_EQ(dbi_beginx(), NOERROR);
    write_key("TXNCALLER");
    TransactionScope unopened;
    EXPECT_TRUE(unopened.end(true));
    EXPECT_FALSE(unopened.end(false));
    EXPECT_EQ(dbi_in_transaction(), 1);
    EXPECT_EQ(dbi_commitx(), NOERROR);
    EXPECT_TRUE(stored("TXNCALLER"));
}

ORDFEED_ON_BOTH_BACKENDS(TransactionEnd);

}  // namespace

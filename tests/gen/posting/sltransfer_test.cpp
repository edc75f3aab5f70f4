// The numbers of the transfer journals on both backends: after 9999 comes
// 0001, a number whose batch is on file is passed over, and when every
// number is in use or the key cannot be had there is no number, at once.
#include <gtest/gtest.h>

#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "journal_rows.h"
#include "run_log.h"
#include "runstate.h"
#include "scopes.h"
#include "sljournal.h"

namespace {

// Every case starts with the last number given at 9999, the point where numbering has to wrap.
// Batches are put on file directly, and next() asks for a number and then starts afresh, so each
// request has to find its place from the stored key.
class SlTransferNumbers : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSLLASTJRN,9999\n");
        fresh();
    }
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    static std::string next()
    {
        char number[5] = "x";
        const int given = SlNextJournalNumber(number);
        fresh();
        return given ? number : "none";
    }
    static void batch(int n)
    {
        // The journal batch is SJ and the number in four digits, so 2 becomes "SJ0002".
        const std::string name = fieldtext::printed("SJ%04d", n);
        ASSERT_TRUE(jrnrows::put({.batch = name.c_str(), .amount = -1}));
    }
};

TEST_P(SlTransferNumbers, AfterTheLastComesTheFirstAndBatchesOnFileArePassedOver)
{
    EXPECT_EQ(next(), "0001");
    EXPECT_EQ(testco::key_value("SLLASTJRN").substr(0, 4), "0001");
    // The key stands at 0001 and batches 2 and 3 are on file, so the search ends at 4. The key
    // must then hold 0004, the number given, and not the first one tried.
    batch(2);
    batch(3);
    fresh();
    EXPECT_EQ(next(), "0004");
    EXPECT_EQ(testco::key_value("SLLASTJRN").substr(0, 4), "0004");
}

TEST_P(SlTransferNumbers, NoNumberWhenAllAreInUseOrTheKeyIsMissing)
{
    {
        // All 9999 batches go in under one transaction, which is committed before fresh() closes
        // the slots.
        TransactionScope tx;
        tx.begin();
        // An ASSERT inside batch() only leaves batch() itself, so the loop needs this wrapper to
        // stop at the first failure.
        for (int n = 1; n <= 9999; ++n) ASSERT_NO_FATAL_FAILURE(batch(n));
        ASSERT_TRUE(tx.end(true));
    }
    fresh();
    // Messages are counted from this point in the log, leaving out earlier ones.
    const long from = testco::run_log_size();
    EXPECT_EQ(next(), "none") << "a search with an end";
    EXPECT_EQ(testco::key_value("SLLASTJRN").substr(0, 4), "9999") << "the key left as it was";
    EXPECT_EQ(testco::run_log_count(from, "Every journal number after SLLASTJRN is in use"), 1)
        << testco::run_log_since(from);
    testco::drop_key("SLLASTJRN");
    fresh();
    EXPECT_EQ(next(), "none");
    EXPECT_EQ(testco::run_log_count(from, "System key SLLASTJRN is missing or in use"), 1)
        << testco::run_log_since(from);
}

ORDFEED_ON_BOTH_BACKENDS(SlTransferNumbers);

}  // namespace

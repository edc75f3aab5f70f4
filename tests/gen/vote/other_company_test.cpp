// A vote-ledger company kept in another directory, on both backends: a vote
// batch of this company posts into that company's ledger with its keys and
// sequence numbers, the batch's entries marked here in the same transaction;
// a posting that fails there leaves both companies as they were; a run
// killed while it commits the two databases leaves both or neither.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "child_process.h"
#include "fieldtext.h"
#include "filea.h"
#include "fileslots.h"
#include "other_company.h"
#include "runstate.h"
#include "tables.h"
#include "vote_company.h"
#include "vote_services.h"

namespace {

using namespace vote_test;

class OtherVoteCompany : public VoteCompany {
protected:
    std::string other_, other_schema_;

    void SetUp() override
    {
        VoteCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        other_ = root_.file("votes");
        // Its own counter (700) and no master of 5000-100.
        const std::string seed = root_.write(
            "votes.seed", ledger_keys("NLYDETBAL,YES\nNLPDETBAL,YES\nNLADJOPEN,NO\n") + testco::kPoundEuroMaster +
                              "[sysdir.m]\nkey_name,key_value\nNLSEQUENCE,0000000700\n");
        ASSERT_NO_FATAL_FAILURE(testco::make_other_company(root_.path(), other_, pg(), "ovl", seed, &other_schema_));
        in_other_company([] {
            for (const char *code : {"4000", "4000-100", "4000-200", "5000", "8000", "8000-100", "9999", "9999-999"})
                put_master(code);
        });
        testco::set_key("VLFILESDD", other_.c_str());
        FileCloseAllSlots();
        ResetRunState();
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_TEST_KILL_AT_COMMIT");
        testco::drop_other_company(other_schema_);
        VoteCompany::TearDown();
    }

    // Rows written as the other company's, its tables through the slots.
    template <typename Body>
    void in_other_company(Body body)
    {
        const std::string working = Get_wdname();
        FileSlotsAside *aside = FileSetSlotsAside();
        std::snprintf(Get_wdname(), 512, "%s", other_.c_str());
        body();
        std::snprintf(Get_wdname(), 512, "%s", working.c_str());
        FileBringSlotsBack(aside);
    }

    std::string other_table(int table) const { return other_ + "/" + FilePrefix(table) + FileName(table); }

    // The other company's transactions as (code, base amount, sequence).
    std::vector<std::tuple<std::string, double, std::string>> other_transactions() const
    {
        std::vector<std::tuple<std::string, double, std::string>> out;
        for (const NltranRec &t : testco::stored_rows<NltranRec>(other_table(TABLE_NLTRAN)))
            out.push_back({fieldtext::trimmed(t.posting_code, 16), +t.base_amount, std::string(t.sequence, 10)});
        std::sort(out.begin(), out.end());
        return out;
    }
    double other_balance(const char *code) const
    {
        for (const NlmastRec &m : testco::stored_rows<NlmastRec>(other_table(TABLE_NLMAST)))
            if (fieldtext::trimmed(m.post_code, 16) == code) return m.current_balance;
        return NAN;
    }
};

TEST_P(OtherVoteCompany, ABatchPostsIntoTheOtherCompanysLedgerWithItsKeys)
{
    put_entry(Entry{"SR", "B1", "0001", "REF00001", {{"4000-100", 100}, {"4000-200", 20}}});
    const long from = log_size();
    ASSERT_EQ(VlPostBatch("SR", "B1", "01"), 1) << testco::system_log();
    // Receipts: the votes take the negated amounts, the bank the total; the
    // other company numbers them from its own counter.
    using Row = std::tuple<std::string, double, std::string>;
    EXPECT_EQ(other_transactions(), (std::vector<Row>{{"4000-100", -100, "0000000701"},
                                                      {"4000-200", -20, "0000000702"},
                                                      {"8000-100", 120, "0000000703"}}));
    EXPECT_DOUBLE_EQ(other_balance("4000-100"), -100) << log_since(from);
    EXPECT_DOUBLE_EQ(other_balance("8000"), 120);
    // This company: its entries marked, its own ledger and counter untouched,
    // and its tables its own again.
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(key("NLSEQUENCE"), "0000000099");
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, 0);
    EXPECT_EQ(posted_flags(), (std::map<std::string, std::string>{{"SRB1        0001REF00001", "Y"}}));
    EXPECT_EQ(std::string(Get_wdname()).find(other_), std::string::npos);
}

TEST_P(OtherVoteCompany, AVoteTheOtherCompanyLacksLeavesBothCompaniesAsTheyWere)
{
    // 5000-100 is a master here but not in the vote-ledger company.
    put_entry(Entry{"SR", "B1", "0001", "REF00001", {{"4000-100", 100}, {"5000-100", 20}}});
    const long from = log_size();
    EXPECT_EQ(VlPostBatch("SR", "B1", "01"), -1);
    EXPECT_TRUE(other_transactions().empty());
    EXPECT_DOUBLE_EQ(other_balance("4000-100"), 0);
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(posted_flags(), (std::map<std::string, std::string>{{"SRB1        0001REF00001", ""}}));
    EXPECT_NE(log_since(from).find("vote ledger: batch SRB1 group not posted"), std::string::npos) << log_since(from);
}

TEST_P(OtherVoteCompany, KilledWhileBothDatabasesCommitThenRerunPostsTheBatchOnce)
{
    struct Case {
        const char *at;
        bool kept;   // the posting and the marks survive the kill
    } cases[] = {{"before-first", false}, {"after-first", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        testco::clear_table(other_table(TABLE_NLTRAN));
        testco::clear_table(batch_path());
        put_entry(Entry{"SR", "B1", "0001", "REF00001", {{"4000-100", 100}}});
        const int status = testco::status_of_child("ORDFEED_TEST_KILL_AT_COMMIT", c.at, [] {
            ResetRunState();
            return VlPostBatch("SR", "B1", "01") == 1;
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        ResetRunState();
        // Opening the databases completes a commit cut short after the first
        // (the one that keeps the decision, whichever company's it is).
        other_transactions();
        posted_flags();
        EXPECT_EQ(posted_flags().begin()->second, c.kept ? "Y" : "");
        EXPECT_EQ(other_transactions().size(), c.kept ? 2u : 0u);
        // The rerun posts what is left, once.
        ASSERT_EQ(VlPostBatch("SR", "B1", "01"), 1) << testco::system_log();
        EXPECT_EQ(posted_flags().begin()->second, "Y");
        const auto rows = other_transactions();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(std::get<0>(rows[0]), "4000-100");
        EXPECT_DOUBLE_EQ(std::get<1>(rows[0]), -100);
        EXPECT_EQ(std::get<0>(rows[1]), "8000-100");
        EXPECT_DOUBLE_EQ(std::get<1>(rows[1]), 100);
    }
}

ORDFEED_ON_BOTH_BACKENDS(OtherVoteCompany);

}  // namespace

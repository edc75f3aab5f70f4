// Vote-batch posting on both backends: one file per currency and period,
// each balanced on the bank's vote; entries marked posted with their
// posting and never posted twice (a group that fails, a kill half way and a
// rerun, two processes at once); nothing posted without a vote-ledger
// company.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "lock_sleeps.h"
#include "nlpost.h"
#include "runstate.h"
#include "scopes.h"
#include "tables.h"
#include "vlbatchpost.h"
#include "vote_company.h"
#include "vote_services.h"

namespace {

using namespace vote_test;

class BatchPosting : public VoteCompany {
protected:
    static Entry entry(const char *reference, std::vector<std::pair<std::string, double>> votes,
                       const char *currency = "GBP", const char *period = "05")
    {
        Entry e;
        e.sequence = std::string(reference).substr(4, 4);
        e.reference = reference;
        e.votes = std::move(votes);
        e.currency = currency;
        e.period = period;
        return e;
    }

    // How many transactions carry each reference.
    static std::map<std::string, int> per_reference()
    {
        std::map<std::string, int> count;
        for (const Tran &t : transactions()) count[t.reference]++;
        return count;
    }
};

TEST_P(BatchPosting, TwoCurrenciesOnePeriodGiveTwoFilesEachWithItsBankLine)
{
    put_entry(entry("REF00001", {{"4000-100", 100}}));
    put_entry(entry("REF00002", {{"4000-200", 50}}, "EUR"));
    put_entry(entry("REF00003", {{"5000-100", 20}, {"4000-100", 10}}));
    ASSERT_EQ(VlPostBatch("SR", "B1", "01"), 1);
    std::vector<double> bank, votes;
    std::map<std::string, std::string> bank_currency;
    for (const Tran &t : transactions()) {
        if (t.code == "8000-100") {
            bank.push_back(+t.base);
            bank_currency[t.currency] = t.reference;
        } else {
            votes.push_back(+t.base);
        }
    }
    // Receipts: the votes take the negated amounts, each group's bank line
    // the group's total.
    std::sort(bank.begin(), bank.end());
    EXPECT_EQ(bank, (std::vector<double>{50, 130}));
    EXPECT_EQ(bank_currency.size(), 2u) << "one bank line per currency";
    std::sort(votes.begin(), votes.end());
    EXPECT_EQ(votes, (std::vector<double>{-100, -50, -20, -10}));
    for (const auto &[key, flag] : posted_flags()) EXPECT_EQ(flag, "Y") << key;
    EXPECT_NEAR(master("8000-100").current_balance, 180, 1e-9);
}

TEST_P(BatchPosting, PostedEntriesAreLeftAloneAndOtherBatchesUntouched)
{
    Entry done = entry("REF00001", {{"4000-100", 100}});
    done.posted = "Y";
    put_entry(done);
    Entry other = entry("REF00002", {{"4000-100", 40}});
    other.batch = "B2";
    put_entry(other);
    EXPECT_EQ(VlPostBatch("SR", "B1", "01"), 1) << "nothing left to post is no failure";
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(posted_flags()[other.key()], "");
}

TEST_P(BatchPosting, WithoutTheVoteLedgerOrABankVoteNothingIsTouched)
{
    put_entry(entry("REF00001", {{"4000-100", 100}}));
    EXPECT_EQ(VlPostBatch("SR", "B1", "02"), 0) << "bank 02 has no vote";
    testco::set_key("VL_INSTAL", "NO");
    ResetRunState();
    EXPECT_EQ(VlPostBatch("SR", "B1", "01"), 0);
    testco::drop_key("VL_INSTAL");
    ResetRunState();
    EXPECT_EQ(VlPostBatch("SR", "B1", "01"), 0);
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(posted_flags().begin()->second, "");
}

// The vote lines of an entry carry its reference: characters 17-24 of a
// sales entry's key, 11-20 of a cash-book entry's (its batch is eight).
TEST_P(BatchPosting, EachKindOfEntryGivesItsLinesItsReference)
{
    const struct {
        const char *type, *batch, *key, *reference;
    } cases[] = {
        {"SR", "B1", "SRB1        0001REF00001", "REF00001"},
        {"CR", "CBB00001", "CRCBB00001CHQ00000420001", "CHQ0000042"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        Entry e = entry("REF00001", {{"4000-100", 10}});
        e.type = c.type;
        e.whole_key = c.key;
        put_entry(e);
        ASSERT_EQ(VlPostBatch(c.type, c.batch, "01"), 1);
        const std::map<std::string, int> count = per_reference();
        EXPECT_EQ(count.count(c.reference), 1u) << "the vote's line";
        EXPECT_EQ(posted_flags()[c.key], "Y");
    }
}

TEST_P(BatchPosting, PostingTypeOfTheHeaderByPeriodAndYearFlag)
{
    struct Case {
        const char *period, *year_flag;
        char type;
    } cases[] = {{"03", "", 'P'}, {"05", "", ' '}, {"07", "", ' '}, {"03", "NY", 'N'}, {"03", "LY", 'L'}};
    for (const Case &c : cases) {
        VlBatchRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.period, sizeof r.period, "%s", c.period);
        std::snprintf(r.year_flag, sizeof r.year_flag, "%s", c.year_flag);
        EXPECT_EQ(VlBatchPostingType(&r, "05"), c.type) << c.period << " " << c.year_flag;
    }
    // An entry of an earlier period posts with its own period.
    put_entry(entry("REF00001", {{"4000-100", 25}}, "GBP", "03"));
    ASSERT_EQ(VlPostBatch("SP", "B1", "01"), 1) << "another type: nothing of SR is selected";
    EXPECT_TRUE(transactions().empty());
    Entry sp = entry("REF00001", {{"4000-100", 25}}, "GBP", "03");
    sp.type = "SP";
    put_entry(sp);
    ASSERT_EQ(VlPostBatch("SP", "B1", "01"), 1);
    const std::vector<Tran> t = transactions();
    ASSERT_EQ(t.size(), 2u);
    for (const Tran &x : t) EXPECT_EQ(x.period, "03");
    EXPECT_EQ(posted_flags()[sp.key()], "Y");
    // A prior period of this year: its movement, the year's total and
    // brought forward into the current period.
    const NlmastRec vote = master("4000-100");
    EXPECT_DOUBLE_EQ(vote.current_balance, 25);
    EXPECT_DOUBLE_EQ(vote.movement_2, 25);
    EXPECT_DOUBLE_EQ(vote.open_per_bal, 25);
    EXPECT_DOUBLE_EQ(master("8000-100").current_balance, -25) << "a refund: the bank pays";
}

TEST_P(BatchPosting, GroupThatFailsStaysUnpostedWithoutAJournal)
{
    put_entry(entry("REF00001", {{"7777-777", 100}}));            // no such vote
    put_entry(entry("REF00002", {{"4000-100", 40}}, "EUR"));      // a group of its own
    const long before = testco::count_rows(TABLE_NLJRN);
    EXPECT_EQ(VlPostBatch("SR", "B1", "01"), -1);
    std::map<std::string, std::string> flags = posted_flags();
    EXPECT_EQ(flags[entry("REF00001", {}).key()], "");
    EXPECT_EQ(flags[entry("REF00002", {}).key()], "Y");
    for (const Tran &t : transactions()) EXPECT_NE(t.reference, "REF00001");
    EXPECT_EQ(testco::count_rows(TABLE_NLJRN), before) << "a failed group is no journal";
    // Once its vote is on file a rerun posts it, and only it.
    put_master("7777-777");
    put_master("7777");
    EXPECT_EQ(VlPostBatch("SR", "B1", "01"), 1);
    std::map<std::string, int> count = per_reference();
    EXPECT_EQ(count["REF00001"], 1);
    EXPECT_EQ(count["REF00002"], 1);
}

TEST_P(BatchPosting, NoVoteLedgerCompanyPostsNothing)
{
    put_entry(entry("REF00001", {{"4000-100", 100}}));
    testco::drop_key("VLFILESDD");
    ResetRunState();
    EXPECT_EQ(VlPostBatch("SR", "B1", "01"), 0);
    EXPECT_EQ(posted_flags().begin()->second, "");
    // The posting routine itself, and the nominal engine asked for source
    // "V": refused, never posted into the company's own ledger.
    const std::string file = root_.file("vote.t");
    const std::string text = "HEADER" + std::string(52, ' ') + "\n";
    for (int engine = 0; engine < 2; ++engine) {
        std::ofstream(file) << text;
        char source[4] = "V";
        const int result = engine ? NlPostingRoutine(file.c_str(), "", source) : VlPostingRoutine(file.c_str(), "", source);
        EXPECT_EQ(result, -1) << engine;
    }
    EXPECT_TRUE(transactions().empty());
}

// A batch of entries over three periods and two currencies.
std::vector<Entry> big_batch(int count)
{
    std::vector<Entry> out;
    const char *periods[] = {"03", "04", "05"};
    for (int i = 0; i < count; ++i) {
        Entry e;
        char reference[9];
        std::snprintf(reference, sizeof reference, "R%07u", static_cast<unsigned>(i) % 10000000u);   // seven digits
        e.reference = reference;
        std::snprintf(reference, sizeof reference, "%04u", static_cast<unsigned>(i) % 10000u);
        e.sequence = reference;
        e.votes = {{"4000-100", 1.0 + i}, {"5000-100", 0.5}};
        e.currency = i % 2 ? "EUR" : "GBP";
        e.period = periods[i % 3];
        out.push_back(e);
    }
    return out;
}

void expect_each_entry_at_most_once(const std::map<std::string, int> &count, bool all)
{
    for (const auto &[reference, n] : count)
        if (reference[0] == 'R') {
            EXPECT_EQ(n, 2) << reference << ": each of its two votes once";
        }
    const std::map<std::string, std::string> flags = posted_flags();
    size_t posted = 0;
    for (const auto &[key, flag] : flags) {
        const std::string reference = key.substr(16, 8);
        const bool has_lines = count.count(reference) > 0;
        EXPECT_EQ(flag == "Y", has_lines) << key << ": marked posted exactly when its lines are in";
        posted += flag == "Y";
    }
    if (all) {
        EXPECT_EQ(posted, flags.size());
    }
}

int post_in_child(const char *batch = "B1")
{
    FileCloseAllSlots();
    dbi_disconnect();
    pid_t pid = fork();
    if (pid == 0) {
        ResetRunState();
        _exit(VlPostBatch("SR", batch, "01") == 1 ? 0 : 1);
    }
    return pid;
}

TEST_P(BatchPosting, KilledHalfWayThenRerunPostsEachEntryOnce)
{
    for (const Entry &e : big_batch(60)) put_entry(e);
    for (int delay_ms : {40, 150, 400}) {
        const pid_t pid = post_in_child();
        usleep(delay_ms * 1000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        expect_each_entry_at_most_once(per_reference(), false);
    }
    ResetRunState();
    ASSERT_EQ(VlPostBatch("SR", "B1", "01"), 1);
    expect_each_entry_at_most_once(per_reference(), true);
    double total = 0;
    for (const Entry &e : big_batch(60)) total += e.votes[0].second + e.votes[1].second;
    EXPECT_NEAR(master("8000-100").current_balance, total, 1e-6);
}

TEST_P(BatchPosting, TwoProcessesAtOncePostEachEntryOnce)
{
    for (const Entry &e : big_batch(40)) put_entry(e);
    const pid_t first = post_in_child();
    const pid_t second = post_in_child();
    for (pid_t pid : {first, second}) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ResetRunState();
    expect_each_entry_at_most_once(per_reference(), true);
    double total = 0;
    for (const Entry &e : big_batch(40)) total += e.votes[0].second + e.votes[1].second;
    EXPECT_NEAR(master("8000-100").current_balance, total, 1e-6);
}

// One large group (one currency and period) that several processes post
// at once: whoever answers 1 has seen every entry posted, and between them
// each entry is posted once, the posting kept after they end.
TEST_P(BatchPosting, ProcessesAtOnceOnOneLargeGroupAnswerPostedOnlyWhenItIs)
{
    // 3,000 entries make SQLite's posting overflow its page cache, the size
    // at which a commit could be lost; PostgreSQL keeps the case small.
    const int kEntries = GetParam() == "sqlite" ? 3000 : 300;
    testco::ShortLockWaits short_waits;
    double bank = 0;
    for (int processes : {2, 4}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        const std::string batch = "B" + std::to_string(processes), prefix = "G" + std::to_string(processes);
        {
            TransactionScope tx;
            tx.begin();
            for (int i = 0; i < kEntries; ++i) {
                Entry e = entry(fieldtext::printed("%s%06d", prefix.c_str(), i).c_str(), {{"4000-100", 2.0}});
                e.batch = batch;
                e.sequence = fieldtext::printed("%04d", i);
                put_entry(e);
            }
            ASSERT_TRUE(tx.end(true));
        }
        std::vector<pid_t> pids;
        for (int i = 0; i < processes; ++i) pids.push_back(post_in_child(batch.c_str()));
        int answered_posted = 0;
        for (pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            answered_posted += WEXITSTATUS(status) == 0;
        }
        ResetRunState();
        long unposted = 0;
        for (const auto &[key, flag] : posted_flags()) unposted += key.compare(2, batch.size(), batch) == 0 && flag != "Y";
        if (answered_posted > 0) {
            EXPECT_EQ(unposted, 0) << answered_posted << " of the processes answered posted";
        }
        // A rerun finishes what the processes left; nothing is posted twice.
        ASSERT_EQ(VlPostBatch("SR", batch.c_str(), "01"), 1);
        long lines = 0;
        for (const auto &[reference, n] : per_reference())
            if (reference.compare(0, prefix.size(), prefix) == 0) {
                lines += n;
                EXPECT_EQ(n, 1) << reference;
            }
        EXPECT_EQ(lines, kEntries);
        bank += kEntries * 2.0;
        EXPECT_NEAR(master("8000-100").current_balance, bank, 1e-6);
    }
}

ORDFEED_ON_BOTH_BACKENDS(BatchPosting);

}  // namespace

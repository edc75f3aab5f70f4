// Vote posting from the ledgers on both backends: the HEADER of the vote
// transfer file by source and period, a nominal journal's lines onto votes
// with its VAT split out (each line followed by its EMU line under DA0659),
// and a posting killed part way then run again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../nominal/journal_company.h"
#include "child_process.h"
#include "dbihdr.h"
#include "filea.h"
#include "gcrecs.h"
#include "nljrnread.h"
#include "syskeys_fake.h"
#include "vatrecs.h"
#include "runstate.h"
#include "tables.h"
#include "vlledger.h"
#include "vote_company.h"

namespace {

using namespace vote_test;

// Fixture of a vote company whose nominal accounts map to votes. A test either posts a journal
// whole through VlPostFromLedger, or builds only the transfer text in a VlLedgerRun. For the
// second way the order matters: open the ledger files, set run.batch, then open the transfer
// files, which puts the HEADER into run.text.
class LedgerPosting : public VoteCompany {
protected:
    void SetUp() override
    {
        VoteCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before rows are seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nVLMAPPLAN,P1\nVLMAPCODE,C1\nVLMAPCOMP,CO1\n"
                          "NLLASTJRN,000000100\n");
        vote_test::put_vote_map({{"1000-100", "4000-100"}, {"2000-100", "4000-200"}, {"2200", "5000-100"}});
        // Code S is 20 percent on account 2200, which the map above sends to vote 5000-100; split
        // VAT is therefore expected on that vote.
        CevatRec vat{};
        std::snprintf(vat.code, sizeof vat.code, "S");
        vat.rate = 20;
        std::snprintf(vat.vat_account, sizeof vat.vat_account, "2200");
        testco::put_row(testco::table_path(TABLE_CEVAT), &vat, sizeof vat, "S  ");
        ResetRunState();
    }

    // An empty journal serves the sources whose HEADER needs none. The batch is set between the
    // two opens because a journal's type is looked up by its number when the transfer files are
    // opened.
    static std::string header_of(const char *source, const char *period, const char *journal = "")
    {
        VlLedgerRun run;
        EXPECT_TRUE(VlOpenLedgerFiles(run, source, period)) << source;
        run.batch = journal;
        VlOpenTransferFiles(run);
        return run.text.substr(0, run.text.find('\n'));
    }

    // The journal's vote lines as (vote, amount), in posting order.
    static std::vector<std::pair<std::string, double>> posted()
    {
        // Sorted by vote, then amount, so expected lists must be written in that order; two
        // postings on one vote stay two entries.
        std::vector<std::pair<std::string, double>> out;
        for (const Tran &t : transactions()) out.push_back({t.code, t.base});
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(LedgerPosting, HeaderFlagAndTextBySourceAndPeriod)
{
    // PP appears with period 03 (flag N) and period 05 (blank), which shows that the flag follows
    // the period and not only the source.
    struct Case {
        const char *source, *period;
        char flag;
        const char *text;
    } cases[] = {{"PP", "03", 'N', "A/P Period 03"}, {"PP", "05", ' ', "A/P Period 05"},
                 {"SR", "04", 'N', "A/R Period 04"}, {"CP", "07", ' ', "C/M Period 07"},
                 {"PI", "10", ' ', "A/P Period 10"}};
    for (const Case &c : cases) {
        const std::string header = header_of(c.source, c.period);
        // Asserted first, since the fixed columns read below reach up to 46 and a shorter HEADER
        // would be read past its end.
        ASSERT_GE(header.size(), 58u) << c.source;
        EXPECT_EQ(header.substr(0, 6), "HEADER");
        // The text fills 20 places from column 24: "A/P Period 03" has 13 characters, so seven
        // blanks follow.
        EXPECT_EQ(header.substr(24, 20), fieldtext::printed("%-20.20s", c.text)) << c.source << c.period;
        EXPECT_EQ(header[44], 'N') << "no summarising";
        EXPECT_EQ(header[45], c.flag) << c.source << " " << c.period;
        EXPECT_EQ(header[46], 'Y') << "a failed posting becomes a journal";
    }
    VlLedgerRun none;
    EXPECT_FALSE(VlOpenLedgerFiles(none, "X", "05"));
}

TEST_P(LedgerPosting, AJournalsTypeGivesItsFlagAndPeriod)
{
    // Every run is opened with period 05. Kind A turns it into 19 and kind O into 00, while a
    // blank kind keeps 05.
    struct Case {
        const char *number, *kind, *period;
        char flag;
    } cases[] = {{"J1", "A", "19", 'A'}, {"J2", "O", "00", 'O'}, {"J3", "", "05", ' '}};
    for (const Case &c : cases) {
        journal_test::put_journal(c.number, {{"1000-100", 10}, {"2000-100", -10}},
                                  [&](NlJournalPage &p) { std::snprintf(p.journal_kind, sizeof p.journal_kind, "%s", c.kind); });
        VlLedgerRun run;
        ASSERT_TRUE(VlOpenLedgerFiles(run, "N", "05"));
        run.batch = c.number;
        VlOpenTransferFiles(run);
        // The HEADER is the first line of run.text, so its column 45 can be read without cutting
        // the line out.
        EXPECT_EQ(run.text[45], c.flag) << c.number;
        EXPECT_EQ(run.period, c.period) << c.number;
    }
    EXPECT_EQ(header_of("N", "05", "NOSUCH")[45], ' ') << "a journal not on file: blank, the period kept";
}

TEST_P(LedgerPosting, AJournalsLinesPostOntoVotesWithTheirVatSplitOut)
{
    // 120 is gross at 20 percent: 120 x 20 / 120 = 20 goes to the VAT account's vote and 100 to
    // the line's own. The second line has no VAT code and stays whole, so the three postings still
    // sum to 0.
    journal_test::put_journal("J1", {{"1000-100", 120, "S"}, {"2000-100", -120}});
    VlPostFromLedger("N", "J1", "05");
    EXPECT_EQ(posted(), (std::vector<std::pair<std::string, double>>{
                            {"4000-100", 100}, {"4000-200", -120}, {"5000-100", 20}}))
        << testco::system_log();
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, 100);
    const VlVatSplit split = VlSplitGross(120, 20, 2);
    EXPECT_DOUBLE_EQ(split.vat, 20);
    EXPECT_DOUBLE_EQ(split.net, 100);
    // At rate -100 the divisor, 100 plus the rate, is 0; the split must then give no VAT.
    EXPECT_DOUBLE_EQ(VlSplitGross(50, -100, 2).vat, 0) << "no division by zero";
}

TEST_P(LedgerPosting, AJournalLineIsSplitByTheRateOfItsVatCode)
{
    VlLedgerRun run;
    ASSERT_TRUE(VlOpenLedgerFiles(run, "N", "05"));
    struct Case {
        const char *vat_code;
        double amount, txn_amount;
        bool split;
        double vat, net, txn_vat, txn_net;
    } cases[] = {{"S", 120, 60, true, 20, 100, 10, 50},           // 20% of a gross 120: 120 x 20 / 120
                 {"S", 100, 100, true, 16.67, 83.33, 16.67, 83.33},  // 16.666.. at two decimals
                 {"", 120, 120, false, 0, 0, 0, 0},                // no VAT code
                 {"Q", 120, 120, false, 0, 0, 0, 0}};              // a code not on file
    for (const Case &c : cases) {
        NlJournalPage page{};
        // Index 3 is used while the rest of the page stays zeroed, so a split that read another
        // line of the page would find no VAT code and fail the test.
        std::snprintf(page.vat_code[3], sizeof page.vat_code[3], "%s", c.vat_code);
        std::snprintf(page.account[3], sizeof page.account[3], "1000-100");
        page.amount[3] = c.amount;
        page.txn_amount[3] = c.txn_amount;
        VlJournalVatSplit split;
        ASSERT_EQ(VlSplitJournalVat(run, page, 3, split), c.split) << c.vat_code;
        // The zeros of the cases without a split are placeholders and are not compared.
        if (!c.split) continue;
        EXPECT_EQ(split.vat_account, "2200");
        EXPECT_DOUBLE_EQ(split.amount.vat, c.vat) << c.amount;
        EXPECT_DOUBLE_EQ(split.amount.net, c.net) << c.amount;
        EXPECT_DOUBLE_EQ(split.currency.vat, c.txn_vat) << c.txn_amount;
        EXPECT_DOUBLE_EQ(split.currency.net, c.txn_net) << c.txn_amount;
        // Its two lines: the VAT line on the VAT account's vote, then the net.
        run.text.clear();
        // The text was cleared just before, so it starts with the VAT line and the columns below
        // count from there.
        VlWriteJournalVatLines(run, page, NljrnX{}, split, "J1", 3);
        const std::string first = run.text.substr(0, run.text.find('\n'));
        const std::string second = run.text.substr(run.text.find('\n') + 1);
        // The vote takes 16 places, eight characters and eight blanks; column 197 tells a VAT line
        // (V) from a goods line (G).
        EXPECT_EQ(first.substr(0, 16), "5000-100        ");
        EXPECT_EQ(first.substr(197, 1), "V");
        EXPECT_EQ(second.substr(0, 16), "4000-100        ");
        EXPECT_EQ(second.substr(197, 1), "G");
    }
}

TEST_P(LedgerPosting, UnderDa0659EachJournalVoteLineIsFollowedByItsEmuLine)
{
    journal_test::put_journal("J1", {{"1000-100", 120, "S"}, {"2000-100", -120}});
    // Builds the transfer text and stops there. It makes no vote postings, so the journal can be
    // built twice here and still be posted once at the end.
    auto transfer_lines = [] {
        VlLedgerRun run;
        EXPECT_TRUE(VlOpenLedgerFiles(run, "N", "05"));
        run.batch = "J1";
        VlOpenTransferFiles(run);
        VlPostJournal(run, "J1");
        std::vector<std::string> lines;
        // Each line must end in a newline to be counted; text after the last newline is dropped.
        for (size_t at = 0, end; (end = run.text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(run.text.substr(at, end - at));
        return lines;
    };
    EXPECT_EQ(transfer_lines().size(), 4u) << "without the switch: the HEADER and three vote lines";

    fakekeys::Projects projects;
    projects.install({"DA0659"});
    ResetRunState();
    // Only the first journal line gets rates. The second keeps none, which gives the zero EMU line
    // checked at the end.
    journal_test::change_first_page_ext("J1", [](NljrnX &ext, int first) {
        ext.txn_rate1[first] = 1.5;
        ext.txn_rate2[first] = 2;
        std::strcpy(ext.txn_op1[first], "*");
        std::strcpy(ext.txn_op2[first], "/");
    });
    FileCloseAllSlots();

    const std::vector<std::string> lines = transfer_lines();
    // The HEADER and three pairs: vote lines at 1, 3 and 5, their EMU lines at 2, 4 and 6.
    ASSERT_EQ(lines.size(), 7u);
    // After " EMU" come two rates of 20 places with nine decimals and their two operators, then a
    // second such group, here zero with blank operators.
    const std::string first_rates = " EMU         1.500000000         2.000000000*/         0.000000000         0.000000000  ";
    EXPECT_EQ(lines[1].substr(197, 1), "V");
    EXPECT_EQ(lines[2], first_rates) << "the VAT line's";
    EXPECT_EQ(lines[3].substr(197, 1), "G");
    EXPECT_EQ(lines[4], first_rates) << "the net line's: the same journal line";
    EXPECT_EQ(lines[6], " EMU         0.000000000         0.000000000           0.000000000         0.000000000  ")
        << "a line without rates on file";
    // The amounts equal those posted without the switch: the EMU lines add no postings, and the
    // rate 1.5 leaves the base values alone.
    VlPostFromLedger("N", "J1", "05");
    EXPECT_EQ(posted(), (std::vector<std::pair<std::string, double>>{
                            {"4000-100", 100}, {"4000-200", -120}, {"5000-100", 20}}))
        << testco::system_log();
}

TEST_P(LedgerPosting, WithoutTheVoteCompanyNothingIsPosted)
{
    journal_test::put_journal("J1", {{"1000-100", 30}, {"2000-100", -30}});
    // The journal itself is good and on file, so the empty result can only come from the dropped
    // key.
    testco::drop_key("VLFILESDD");
    ResetRunState();
    VlPostFromLedger("N", "J1", "05");
    EXPECT_TRUE(transactions().empty());
}

TEST_P(LedgerPosting, AFileThatCannotBeWrittenPostsNothingAndSaysWhy)
{
    journal_test::put_journal("J1", {{"1000-100", 30}, {"2000-100", -30}});
    testco::set_key("WORKDD", "/no-such-vl-dir/");
    ResetRunState();
    // The log's size is taken before posting, so only text added by this posting is searched for
    // the path.
    const long from = log_size();
    VlPostFromLedger("N", "J1", "05");
    EXPECT_TRUE(transactions().empty());
    EXPECT_NE(log_since(from).find("/no-such-vl-dir/vlp"), std::string::npos) << log_since(from);
}

TEST_P(LedgerPosting, KilledPartWayPostsTheJournalWholeOrNotAtAll)
{
    std::vector<journal_test::JournalLine> lines;
    // Eight lines alternate 12.5 and -12.5, so the journal balances and 4000-100 receives 4 x 12.5
    // = 50, the total handed to the kill test. Without VAT codes each line makes one posting,
    // hence lines.size().
    for (int i = 0; i < 8; ++i) lines.push_back({i % 2 ? "2000-100" : "1000-100", i % 2 ? -12.5 : 12.5});
    journal_test::put_journal("J1", lines);
    kill_part_way_then_rerun("N", "J1", lines.size(), "4000-100", 50);
}

// The TEST_P cases above run only once they are instantiated, which this does for each backend.
ORDFEED_ON_BOTH_BACKENDS(LedgerPosting);

}  // namespace

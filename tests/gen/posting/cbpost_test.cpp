// The cash-book batch posting on both backends: sequences of the bank's
// counter, the period flag and the bank totals it chooses, the amounts of
// banks with and without a currency and of files with currency lines,
// refused lines kept in a reject file, runs that post nothing and keep the
// file, the history of each transaction, a run killed part way and after
// its commit, and two processes posting to one bank at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "cashbook_rows.h"
#include "cbhistory.h"
#include "cbpost.h"
#include "child_process.h"
#include "cwin.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "row_holder.h"
#include "run_log.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "transfer_file_company.h"

namespace {

using cbrows::Detail;

TEST(CbSequence, TheCounterEncodedInFiveCharacters)
{
    // The boundaries follow from the form. One letter and four digits give 10000 numbers a letter,
    // so 100000 to 359999 are A to Z and 360000 to 619999 are a to z. Two letters and three digits
    // follow, 52 * 52 * 1000 of them, ending at 3323999. For 672000, (672000 - 620000) / 1000 is
    // 52, which is one full turn of the second letter: BA000.
    const struct {
        long number;
        const char *text;
    } cases[] = {{0, "    0"},       {42, "   42"},      {99999, "99999"},     {100000, "A0000"},
                 {110001, "B0001"}, {359999, "Z9999"},  {360000, "a0000"},    {619999, "z9999"},
                 {620000, "AA000"}, {620999, "AA999"},  {621000, "AB000"},    {672000, "BA000"},
                 {3323999, "zz999"}, {3324000, ""},     {-1, ""}};
    for (const auto &c : cases) {
        // Starts non-empty so that the two cases outside the range prove the encoder clears the
        // buffer rather than leaving it alone.
        char text[CB_SEQUENCE_SIZE] = "x";
        EncodeTransactionSequence(c.number, text);
        EXPECT_STREQ(text, c.text) << c.number;
    }
}

TEST(CbSequence, HistorySequencesRunThroughDigitsThenBothAlphabets)
{
    // The text is advanced in place: -1 means it moved on, 0 means the sequences are used up and
    // the text is emptied. Empty input starts at 1. Unlike the bank's counter, which goes on from
    // z9999 to AA000, this sequence ends at z9999.
    const struct {
        const char *before, *after;
        int advanced;
    } cases[] = {{"", "    1", -1},        {"    7", "    8", -1}, {"   12", "   13", -1},
                 {"99999", "A0000", -1},   {"A0009", "A0010", -1}, {"A9999", "B0000", -1},
                 {"Z9999", "a0000", -1},   {"y9999", "z0000", -1}, {"z9999", "", 0}};
    for (const auto &c : cases) {
        char text[CB_SEQUENCE_SIZE];
        std::snprintf(text, sizeof text, "%s", c.before);
        EXPECT_EQ(NextHistorySequence(text), c.advanced) << c.before;
        EXPECT_STREQ(text, c.after) << c.before;
    }
}

TEST(CbPeriodFlag, AgainstTheCashBooksYearAndPeriod)
{
    // The year decides before the period does: 2000/12 is prior although 12 is above 6, and 2002/1
    // is future although 1 is below it. Within the cash book's own year an earlier period still
    // counts as current, so only 2001/7 gets F.
    const struct {
        int year, period;
        char flag;
    } cases[] = {{2001, 6, 'C'}, {2001, 1, 'C'}, {2001, 7, 'F'}, {2000, 12, 'P'}, {2002, 1, 'F'}};
    for (const auto &c : cases) EXPECT_EQ(CbPeriodFlag(c.year, c.period, 2001, 6), c.flag) << c.year << "/" << c.period;
}

TEST(CbHistoryEntryLetter, CashBookEntriesKeepTheirLetter)
{
    // The letter depends on the type as well: under C/B, R and M come back unchanged and B becomes
    // R, while the same M under P/L becomes C.
    EXPECT_EQ(CbHistoryEntryLetter("C/B", 'B'), 'R');
    EXPECT_EQ(CbHistoryEntryLetter("C/B", 'R'), 'R');
    EXPECT_EQ(CbHistoryEntryLetter("C/B", 'M'), 'M');
    EXPECT_EQ(CbHistoryEntryLetter("P/L", 'M'), 'C');
}

class CbPosting : public TransferFileCompany {
protected:
    int run_posting(const char *name) override { return CbBatchPosting(name); }
    // The kill tests choose the stopping point through post_in_child: "2" for a run cut off among
    // its lines, "commit" for one cut off after its commit.
    const char *kill_variable() const override { return "ORDFEED_TEST_KILL_CB_AFTER_LINE"; }
    void SetUp() override
    {
        TransferFileCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before rows are seeded into a company that may not be ready.
        if (IsSkipped() || HasFatalFailure()) return;
        // The cash book stands at 2001/06. BANK1 has no currency and starts at 1; BANK2 has one
        // and starts at 99999, so its second line crosses into the lettered sequences.
        seed(cbrows::calendar_seed(2001, 6) + "\n" + cbrows::bank_seed("BANK1", "", 1) + "\n" +
             cbrows::bank_seed("BANK2", "USD", 99999));
    }
    static std::vector<std::string> keys()
    {
        // Each key is the bank account right-aligned in 16 characters, a slash and the
        // five-character sequence.
        std::vector<std::string> out;
        for (const CbtranRec &t : cbrows::transactions()) out.push_back(t.tran_key);
        return out;
    }
};

TEST_P(CbPosting, ThePeriodFlagChoosesTheBanksTotals)
{
    // The amounts are distinct powers of two, so a total shows exactly which lines went into it: a
    // balance of 5 can only be 1 + 4, the current and the prior line.
    Detail current, later, prior, next_year;
    current.base = 1;
    later.period = "07", later.date = "15/07/01", later.base = 2;
    prior.year = "00", prior.period = "03", prior.date = "15/03/00", prior.base = 4;
    next_year.year = "02", next_year.period = "02", next_year.date = "15/02/02", next_year.base = 8;
    ASSERT_EQ(post("cm1.t", {cbrows::line(current), cbrows::line(later), cbrows::line(prior),
                             cbrows::line(next_year)}),
              0);
    // A period key is two digits of year, two of period and the flag. The four lines take rising
    // sequences of one bank, so the rows come back in the order of the file.
    std::vector<std::string> flags;
    for (const CbtranRec &t : cbrows::transactions()) flags.push_back(t.period_key);
    EXPECT_EQ(flags, (std::vector<std::string>{"0106C", "0107F", "0003P", "0202F"}));
    const CbbankRec b = cbrows::bank("BANK1");
    EXPECT_DOUBLE_EQ(b.balance, 5) << "current and prior lines";
    EXPECT_DOUBLE_EQ(b.prior_adjustment, 4);
    EXPECT_DOUBLE_EQ(cbrows::period_amount(b, &CbbankRec::current_period_0, 6), 1);
    EXPECT_DOUBLE_EQ(cbrows::period_amount(b, &CbbankRec::current_period_0, 7), 2) << "later this year";
    EXPECT_DOUBLE_EQ(cbrows::period_amount(b, &CbbankRec::prior_period_0, 3), 4);
    EXPECT_DOUBLE_EQ(cbrows::period_amount(b, &CbbankRec::next_period_0, 2), 8) << "next year's array";
    // Next year's line is also for a period 02, so a zero here shows that it did not land in this
    // year's array.
    EXPECT_DOUBLE_EQ(cbrows::period_amount(b, &CbbankRec::current_period_0, 2), 0);
    // Four lines move the counter from 1 to 5. The unary plus makes a temporary value, so the
    // macro does not bind a reference to the record's field.
    EXPECT_EQ(+b.next_sequence, 5);
    EXPECT_FALSE(cbrows::exists(path("cm1.t"))) << "a posted file is removed";
    EXPECT_EQ(testco::key_value("CBCSHPOST").substr(0, 3), "YES");
}

TEST_P(CbPosting, SequencesFromTheBanksCounterPastATakenKey)
{
    Detail d;
    d.bank = "BANK2";
    // The counter stands at 99999, so the two lines take 99999 and 100000, the latter written as
    // A0000.
    ASSERT_EQ(post("cm1.t", {cbrows::line(d), cbrows::line(d)}), 0);
    EXPECT_EQ(keys(), (std::vector<std::string>{"           BANK2/99999", "           BANK2/A0000"}));
    // A key already taken: the line takes the next one.
    seed("[cbbank.m]\nbank_account,currency,next_sequence\nBANK2,USD,99999\n");
    // With the counter put back to 99999, both 99999 and A0000 are taken, so the line has to step
    // over two keys, not one. It lands on 100001, and the counter is left one past that, at
    // 100002.
    ASSERT_EQ(post("cm2.t", {cbrows::line(d)}), 0);
    EXPECT_EQ(keys().back(), "           BANK2/A0001");
    EXPECT_EQ(+cbrows::bank("BANK2").next_sequence, 100002);
}

TEST_P(CbPosting, TheAmountOfTheBanksCurrencyOrOfTheCurrencyLine)
{
    Detail base_bank, foreign_bank;
    // Both lines carry the same two differing amounts, so the amount stored shows which column was
    // read, and only the bank can account for the difference.
    base_bank.base = 10, base_bank.bank_amount = 12;
    foreign_bank.bank = "BANK2", foreign_bank.base = 10, foreign_bank.bank_amount = 12;
    ASSERT_EQ(post("cm1.t", {cbrows::line(base_bank), cbrows::line(foreign_bank)}), 0);
    std::vector<CbtranRec> t = cbrows::transactions();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_DOUBLE_EQ(t[0].amount, 10) << "a bank in the base currency takes columns 50-69";
    EXPECT_DOUBLE_EQ(t[1].amount, 12) << "a bank with a currency takes columns 70-89";

    // After the header each detail line is followed by a currency line. Its 11.5 differs from both
    // 10 and 12, so it cannot be mistaken for either column of the detail.
    ASSERT_EQ(post("cm2.t", {" EMUHEADER", cbrows::line(base_bank), cbrows::currency_line("EUR", 11.5)}), 0);
    t = cbrows::transactions();
    ASSERT_EQ(t.size(), 3u);
    // The new row stands between the two older ones: rows come back by key, not by time of
    // posting, so BANK1's second row precedes BANK2's first.
    EXPECT_EQ(std::string(t[1].tran_key), "           BANK1/    2");
    EXPECT_DOUBLE_EQ(t[1].amount, 11.5) << "the currency line's amount";
}

TEST_P(CbPosting, RefusedLinesGoToTheRejectFileAndTheRestIsPosted)
{
    Detail good, no_bank, bad_period, bad_amount;
    no_bank.bank = "NOBANK";
    bad_period.period = "19";
    good.base = 3;
    const std::string bad_amount_line = [&] {
        std::string l = cbrows::line(bad_amount);
        // Offset 49 for 20 characters is columns 50-69, the amount BANK1 is posted with. The
        // replacement is also 20 characters long, so the later columns stay in place and only the
        // amount is wrong.
        l.replace(49, 20, "        twelve      ");
        return l;
    }();
    // The result is -1 although both good lines are posted: a refused line makes the run report
    // failure without undoing the rest. The good lines stand around the refused ones, which shows
    // that posting goes on after a refusal.
    ASSERT_EQ(post("cm1.t", {cbrows::line(good), cbrows::line(no_bank), cbrows::line(bad_period), bad_amount_line,
                             cbrows::line(good)}),
              -1);
    EXPECT_EQ(cbrows::transactions().size(), 2u);
    EXPECT_DOUBLE_EQ(cbrows::bank("BANK1").balance, 6);
    EXPECT_FALSE(cbrows::exists(path("cm1.t")));
    char reject[512];
    CbRejectFileName("cm1.t", reject, sizeof reject);
    // Refused lines are kept unchanged and in file order, one to a line. That is what lets the
    // reject file be posted again as it is.
    EXPECT_EQ(cbrows::file_text(reject),
              cbrows::line(no_bank) + "\n" + cbrows::line(bad_period) + "\n" + bad_amount_line + "\n");

    // Posted again once the bank exists: only the refused line of it.
    seed(cbrows::bank_seed("NOBANK", "", 1));
    // The reject file becomes the next input under a new name, so what is refused this time goes
    // to the reject file named after cm2.t.
    ASSERT_EQ(rename(reject, path("cm2.t").c_str()), 0);
    EXPECT_EQ(post_again("cm2.t"), -1) << "the period and amount stay refused";
    // Two rows from the first file and one for NOBANK, whose line is accepted now that the bank
    // exists.
    EXPECT_EQ(cbrows::transactions().size(), 3u);
    CbRejectFileName("cm2.t", reject, sizeof reject);
    EXPECT_EQ(cbrows::file_text(reject), cbrows::line(bad_period) + "\n" + bad_amount_line + "\n");
}

// Refused lines whose reject file cannot be written (here its name is taken
// by a directory) are not lost: the posted file stays with its marker, so a
// rerun stores them without posting the file again; and a later run does not
// overwrite them before they are stored.
TEST_P(CbPosting, RejectsThatCannotBeStoredAreKeptForTheRerun)
{
    Detail good, no_bank;
    no_bank.bank = "NOBANK";
    char reject[512];
    CbRejectFileName("cm1.t", reject, sizeof reject);
    // A directory under that name makes opening it for writing fail even for root, whom file
    // permissions would not stop.
    ASSERT_EQ(mkdir(reject, 0755), 0);
    // The log size before the run, so that the count below sees only messages written after this
    // point.
    const long from = testco::run_log_size();
    EXPECT_EQ(post("cm1.t", {cbrows::line(good), cbrows::line(no_bank)}), -1);
    EXPECT_EQ(cbrows::transactions().size(), 1u) << "the good line is posted";
    EXPECT_TRUE(cbrows::exists(path("cm1.t"))) << "the file stays until its rejects are stored";
    EXPECT_EQ(testco::run_log_count(from, std::string("cannot be stored in ") + reject + " (Is a directory)"), 1)
        << testco::run_log_since(from);

    // The directory is still there, so this run must neither lose the refused line nor post the
    // good one again.
    EXPECT_EQ(post_again("cm1.t"), -1) << "still no room for the rejects";
    EXPECT_EQ(cbrows::transactions().size(), 1u) << "a rerun never posts the file twice";

    ASSERT_EQ(rmdir(reject), 0);
    // Storing the refused line now succeeds, yet the result is still -1, because a line of the
    // file remains unposted. Only now is the file removed.
    EXPECT_EQ(post_again("cm1.t"), -1) << "the rerun reports the refused line";
    EXPECT_EQ(cbrows::transactions().size(), 1u);
    EXPECT_FALSE(cbrows::exists(path("cm1.t")));
    EXPECT_EQ(cbrows::file_text(reject), cbrows::line(no_bank) + "\n");
}

TEST_P(CbPosting, ARunThatCannotFinishPostsNothingAndKeepsTheFile)
{
    Detail good, no_start;
    // Unlike period 19 above, which only has its own line refused, a period without a start date
    // stops the whole file.
    no_start.year = "05";   // the calendar has no 2005
    // Each case puts a good line before the fault, so the empty transaction list shows that work
    // already done is taken back. In the second case the first detail has its currency line and
    // the last has none; in the third a detail stands where a currency line is due.
    const struct {
        const char *what;
        std::vector<std::string> lines;
    } cases[] = {{"a period without a start date", {cbrows::line(good), cbrows::line(no_start)}},
                 {"a currency line missing", {" EMUHEADER", cbrows::line(good), cbrows::currency_line("EUR", 1),
                                              cbrows::line(good)}},
                 {"a currency line of another kind", {" EMUHEADER", cbrows::line(good), cbrows::line(good)}}};
    for (const auto &c : cases) {
        EXPECT_EQ(post("cm1.t", c.lines), -1) << c.what;
        EXPECT_TRUE(cbrows::transactions().empty()) << c.what;
        EXPECT_DOUBLE_EQ(cbrows::bank("BANK1").balance, 0) << c.what;
        EXPECT_TRUE(cbrows::exists(path("cm1.t"))) << c.what;
    }
    EXPECT_EQ(post_again("no-such-file.t"), -1);
    EXPECT_EQ(post_again(std::string(50, 'x').c_str()), -1) << "a name longer than the posting takes";
}

TEST_P(CbPosting, AFileWithOnlyItsHeaderPostsNothingAndIsRemoved)
{
    // A file with nothing to post is a success and is removed, whereas a missing file gives -1.
    EXPECT_EQ(post("cm1.t", {" EMUHEADER"}), 0);
    EXPECT_TRUE(cbrows::transactions().empty());
    EXPECT_FALSE(cbrows::exists(path("cm1.t")));
    EXPECT_EQ(testco::key_value("CBCSHPOST").substr(0, 3), "YES");
}

TEST_P(CbPosting, HistoryUnderTheTransactionsSequenceOrTheNextFreeOne)
{
    // History rows are written for the postings of this test because this key is set to YES.
    seed("[sysdir.m]\nkey_name,key_value\nCBTRHIST,YES\n");
    Detail d;
    d.group = "UNDEFGROUP";
    d.letter = 'M';
    d.type = "S/L";
    ASSERT_EQ(post("cm1.t", {cbrows::line(d)}), 0);
    std::vector<CbtranhRec> h = cbrows::history();
    ASSERT_EQ(h.size(), 1u);
    // The history key is the account in 16 characters, then year, period and sequence. The
    // explicit lengths take just that many characters from each of the first three parts.
    EXPECT_EQ(std::string(h[0].key_part_1, 16) + std::string(h[0].key_part_2, 2) + std::string(h[0].key_part_3, 2) +
                  h[0].key_part_4,
              "           BANK10106    1");
    // Entry letter M under type S/L is stored as C, as CbHistoryEntryLetter does for M under P/L.
    EXPECT_EQ(cbrows::text(h[0].entry_letter), "C");
    std::vector<CbtranRec> t = cbrows::transactions();
    // The reference is the five-character history sequence padded with blanks to ten characters.
    EXPECT_EQ(std::string(t[0].history_ref), "    1     ");
    EXPECT_EQ(std::string(t[0].group_ref), "    1     ") << "UNDEFGROUP keeps the history reference";

    // Sequences 7 and 12 of the month taken, and the transaction's own too.
    for (const char *seq : {"    2", "    7", "   12"}) {
        // The next transaction has sequence 2, which these rows make unavailable in the history.
        // The free sequence is then the one after the highest taken, 12 + 1 = 13, and not the
        // first gap, 3.
        testco::seed_rows(std::string("[cbtranh.m]\nkey_part_1,key_part_2,key_part_3,key_part_4\n") +
                          "           BANK1,01,06,\"" + seq + "\"\n");
    }
    fresh();
    d.group = "";
    ASSERT_EQ(post("cm2.t", {cbrows::line(d)}), 0);
    t = cbrows::transactions();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(std::string(t[1].history_ref), "   13     ");
    // An empty group stays empty; only UNDEFGROUP is replaced by the history reference.
    EXPECT_EQ(cbrows::text(t[1].group_ref), "");
}

TEST_P(CbPosting, ARunKilledPartWayPostsNothingAndTheRerunPostsOnce)
{
    Detail d;
    d.base = 5;
    cbrows::write_file(path("cm1.t"), {cbrows::line(d), cbrows::line(d), cbrows::line(d)});
    const int status = post_in_child("cm1.t", "2");
    // Checks that the child really died of SIGKILL. Had it finished or failed by itself, the empty
    // tables below would prove nothing about an interrupted run.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(cbrows::transactions().empty());
    EXPECT_DOUBLE_EQ(cbrows::bank("BANK1").balance, 0);
    ASSERT_TRUE(cbrows::exists(path("cm1.t")));

    // The killed run left neither rows nor totals, so the rerun posts the whole file from its
    // first line: 3 * 5 = 15.
    EXPECT_EQ(post_again("cm1.t"), 0);
    EXPECT_EQ(cbrows::transactions().size(), 3u);
    EXPECT_DOUBLE_EQ(cbrows::bank("BANK1").balance, 15);
    EXPECT_EQ(post_again("cm1.t"), -1) << "the file is gone";
    EXPECT_EQ(cbrows::transactions().size(), 3u);
}

TEST_P(CbPosting, ARunKilledAfterItsCommitIsNotPostedAgain)
{
    Detail d, no_bank;
    d.base = 5;
    no_bank.bank = "NOBANK";
    // The refused line gives the rerun something left to do: the kill comes after the good line is
    // committed but before the reject is stored and the file removed.
    cbrows::write_file(path("cm1.t"), {cbrows::line(d), cbrows::line(no_bank)});
    const int status = post_in_child("cm1.t", "commit");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(cbrows::transactions().size(), 1u);
    ASSERT_TRUE(cbrows::exists(path("cm1.t"))) << "killed before the file was removed";

    // The rerun recognises the file as already posted: it stores the refused line and removes the
    // file, while the row count and balance stay as the killed run left them.
    EXPECT_EQ(post_again("cm1.t"), -1) << "its refused line is still to see";
    EXPECT_EQ(cbrows::transactions().size(), 1u);
    EXPECT_DOUBLE_EQ(cbrows::bank("BANK1").balance, 5);
    EXPECT_FALSE(cbrows::exists(path("cm1.t")));
    char reject[512];
    CbRejectFileName("cm1.t", reject, sizeof reject);
    EXPECT_EQ(cbrows::file_text(reject), cbrows::line(no_bank) + "\n");
}

TEST_P(CbPosting, TwoProcessesPostingToOneBankAtOnce)
{
    constexpr int kLines = 6;
    std::vector<std::string> names = {"cmA.t", "cmB.t"};
    for (size_t f = 0; f < names.size(); ++f) {
        std::vector<std::string> lines;
        for (int i = 0; i < kLines; ++i) {
            Detail d;
            // The files hold 100 to 105 and 200 to 205, so no two lines share an amount.
            d.base = (f + 1) * 100 + i;
            lines.push_back(cbrows::line(d));
        }
        cbrows::write_file(path(names[f].c_str()), lines);
    }
    EXPECT_EQ(post_at_once(names), (std::vector<std::string>{"0", "0"}));
    const std::vector<std::string> taken = keys();
    EXPECT_EQ(taken.size(), 2u * kLines);
    // A set drops duplicates, so equal sizes mean that the two processes never took the same
    // sequence.
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), taken.size()) << "sequences distinct";
    const CbbankRec b = cbrows::bank("BANK1");
    // 600 + 1200 + 2 * 15 = 1830. An update lost between the two processes would leave the balance
    // or the period total short of this.
    const double expected = kLines * 100 + kLines * 200 + 2 * (kLines * (kLines - 1) / 2);
    EXPECT_DOUBLE_EQ(b.balance, expected);
    EXPECT_DOUBLE_EQ(cbrows::period_amount(b, &CbbankRec::current_period_0, 6), expected);
    // Twelve lines take the counter from 1 to 13, so no number is lost or skipped between the
    // processes.
    EXPECT_EQ(+b.next_sequence, 1 + 2 * kLines);
}

TEST_P(CbPosting, ABankHeldElsewhereIsWaitedForOutsideTheRun)
{
    Detail d;
    d.base = 7;
    cbrows::write_file(path("cm1.t"), {cbrows::line(d), cbrows::line(d)});
    {
        // Unattended: logged, and waited for while the other process works.
        testco::RowHolder holder;
        // The bank's row is held for a limited time, shorter than the run is willing to wait, so
        // the posting succeeds once the row is let go.
        ASSERT_TRUE(holder.hold(testco::table_path(TABLE_CBBANK), "BANK1", sizeof(CbbankRec), 1500));
        ResetRunState();
        EXPECT_EQ(post_again("cm1.t"), 0);
    }
    EXPECT_EQ(cbrows::transactions().size(), 2u);
    EXPECT_DOUBLE_EQ(cbrows::bank("BANK1").balance, 14);

    // Held past the unattended limit: the file is kept whole for a later run.
    cbrows::write_file(path("cm2.t"), {cbrows::line(d)});
    // A short limit lets the run give up while the row is still held. The old value is put back
    // below, since the limit would otherwise carry over to whatever runs next in this process.
    const int saved = FileLockSetWaitLimit(1);
    unsetenv("SLEEP");
    {
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(testco::table_path(TABLE_CBBANK), "BANK1", sizeof(CbbankRec)));
        ResetRunState();
        const long from = testco::run_log_size();
        // Giving up on the bank leaves no rows and keeps the file, so the same name can be posted
        // once the holder's scope has ended.
        EXPECT_EQ(post_again("cm2.t"), -1);
        EXPECT_EQ(testco::run_log_count(from, "cm2.t not posted, kept for a later run"), 1);
    }
    FileLockSetWaitLimit(saved);
    EXPECT_TRUE(cbrows::exists(path("cm2.t")));
    EXPECT_EQ(cbrows::transactions().size(), 2u);
    EXPECT_EQ(post_again("cm2.t"), 0) << "the bank free again";
    EXPECT_EQ(cbrows::transactions().size(), 3u);
}

// A company keeping nominal-ledger documents: the headers seeded, the
// cash-book links each header holds after a posting.
class CbDocumentLinks : public CbPosting {
protected:
    fakekeys::Projects projects;
    void SetUp() override
    {
        CbPosting::SetUp();
        // The same check as in CbPosting, needed again because a return there does not stop this
        // function.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NL_INSTAL", "YES");
        projects.install({"DA1169"});
        std::string rows = "[nldoch.m]\ncompany,document_number\n";
        // Only documents 1 and 2 get headers, which leaves 9 free to stand for a document without
        // one.
        for (const char *number : {"000000000000001", "000000000000002"})
            rows += std::string(NlDocCurrentCompany()) + "," + number + "\n";
        seed(rows);
    }
    // "sequence|history" of each link of the document's header.
    static std::vector<std::string> links(const char *number)
    {
        // A header without links gives two "|" entries, while a missing header gives an empty
        // vector, so the tests can tell the two apart.
        for (const NldochRec &h : testco::all_rows<NldochRec>(TABLE_NLDOCH))
            if (fieldtext::trimmed(h.document_number) == number)
                return {std::string(h.cb_sequence_1) + "|" + h.cb_history_1,
                        std::string(h.cb_sequence_2) + "|" + h.cb_history_2};
        return {};
    }
    static Detail line_of(const char *document, const char *type)
    {
        Detail d;
        d.document = document;
        d.type = type;
        return d;
    }
};

TEST_P(CbDocumentLinks, TheFirstFreeLinkTakesTheSequenceATransferTheSecond)
{
    // Sequences 1 to 5 in line order: the first line of a document links it;
    // a later line links the second only as a transfer.
    ASSERT_EQ(post("cm1.t", {cbrows::line(line_of("000000000000001", "C/B")),
                             cbrows::line(line_of("000000000000001", "C/B")),
                             cbrows::line(line_of("000000000000001", "TFR")),
                             cbrows::line(line_of("000000000000001", "TFR")),
                             cbrows::line(line_of("000000000000002", "TFR")),
                             cbrows::line(line_of("000000000000009", "C/B")),
                             cbrows::line(line_of("", "C/B"))}),
              0);
    EXPECT_EQ(links("000000000000001"), (std::vector<std::string>{"    1|", "    3|"}));
    EXPECT_EQ(links("000000000000002"), (std::vector<std::string>{"    5|", "|"}))
        << "a transfer finding the first link free takes the first";
    EXPECT_EQ(cbrows::transactions().size(), 7u) << "a document without a header is posted unlinked";
}

TEST_P(CbDocumentLinks, AHistoryRowAddsItsPeriodAndReference)
{
    // With history kept, each link gains a second part, which the test above expects to be empty.
    seed("[sysdir.m]\nkey_name,key_value\nCBTRHIST,YES\n");
    ASSERT_EQ(post("cm1.t", {cbrows::line(line_of("000000000000001", "C/B")),
                             cbrows::line(line_of("000000000000001", "TFR"))}),
              0);
    // Period key "0106C": its first four characters, then the history
    // reference's first five.
    EXPECT_EQ(links("000000000000001"), (std::vector<std::string>{"    1|0106    1", "    2|0106    2"}));
}

TEST_P(CbDocumentLinks, AHeaderHeldElsewhereIsWaitedForOutsideTheRun)
{
    cbrows::write_file(path("cm1.t"), {cbrows::line(line_of("000000000000002", "C/B"))});
    {
        testco::RowHolder holder;
        // Here the document's header is held rather than the bank, so the wait arises from linking
        // the line and not from the bank's totals.
        ASSERT_TRUE(holder.hold(testco::table_path(TABLE_NLDOCH), NlDocKey("", "000000000000002"),
                                sizeof(NldochRec), 1500));
        ResetRunState();
        EXPECT_EQ(post_again("cm1.t"), 0);
    }
    EXPECT_EQ(cbrows::transactions().size(), 1u);
    // Sequence 1 shows that waiting for the header used up no numbers, and the single link that
    // the line was not linked twice.
    EXPECT_EQ(links("000000000000002"), (std::vector<std::string>{"    1|", "|"}));
}

// Parameterised tests run only for suites that are instantiated. CbDocumentLinks derives from
// CbPosting but does not take over its tests, so each needs its own line.
ORDFEED_ON_BOTH_BACKENDS(CbPosting);
ORDFEED_ON_BOTH_BACKENDS(CbDocumentLinks);

}  // namespace

// The cash-book source of the vote posting on both backends: an entry's
// goods and VAT onto votes by the VAT method, the signs of payments and
// receipts, the bank's line of the batch total, an entry of VAT lines only,
// a bank without a vote, and a posting killed part way then run again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "cbrecs.h"
#include "child_process.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "gcrecs.h"
#include "numbered.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vlledger.h"
#include "vote_company.h"

namespace {

using namespace vote_test;

// One line of an entry: code, amount, "G" or "V", VAT code.
struct CbLine {
    // A nominal code from the left side of the vote map set up below, not a vote.
    const char *code;
    double amount;
    const char *indicator;
    const char *vat_code;
};

// A vote line of the transfer file: vote, amount, indicator.
using VoteLine = std::tuple<std::string, double, std::string>;

// The tests look at two stages. vote_lines stops at the transfer text and shows what the source
// writes; posted reads the transactions after a full VlPostFromLedger.
class CashBookSource : public VoteCompany {
protected:
    void SetUp() override
    {
        VoteCompany::SetUp();
        // A skip or a fatal failure in the base SetUp only ends that function, so it has to be
        // asked for here before anything is seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        // The keys tie bank numbers 01 and 02 to their accounts and name 5000-100 as the VAT
        // control vote, which is where method 3 is expected to put VAT.
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nVLMAPPLAN,P1\nVLMAPCODE,C1\nVLMAPCOMP,CO1\n"
                          "CBBANK01,BANKACC1\nCBBANK02,BANKACC2\nVLVATCONT,5000-100\nCBCURRTYPE,01\n");
        // The goods code maps to 4000-100 and the usual VAT code to 4000-200, so a line's vote
        // tells whether the VAT followed the goods or kept its own code.
        vote_test::put_vote_map({{"1000-100", "4000-100"}, {"2000-100", "4000-200"}});
        for (const char *account : {"BANKACC1", "BANKACC2"}) {
            // The bank rows start without a currency; the currency tests replace the row of
            // BANKACC1 under the same padded 16-character key.
            CbbankRec bank{};
            std::snprintf(bank.bank_account, sizeof bank.bank_account, "%-16.16s", account);
            testco::put_row(testco::table_path(TABLE_CBBANK), &bank, sizeof bank, bank.bank_account);
        }
        methods("22");
    }

    // The run state is reset after the key is written, so that the next call works from the new
    // setting. The tests pass the same letter twice.
    static void methods(const char *letters)
    {
        testco::set_key("VLVATMETH", letters);
        ResetRunState();
    }

    // Row number of an entry of batch (one row of up to ten lines).
    static void put_entry_row(const char *batch, const char *entry, int number, char letter, double total,
                              const std::vector<CbLine> &lines, const char *bank = "BANKACC1")
    {
        CbbatchRec r{};
        char key[FILE_KEY_LEN + 1];
        CbbatchRecKey1(key, batch, entry, "", fieldtext::printed("%6d", number).c_str());
        // The front of the key text is copied straight over the front of the record: batch code,
        // two key parts and the six characters of the row number. This relies on the record
        // starting with those fields in that order, and it keeps record and key in step.
        std::memcpy(&r, key, sizeof r.batch_code + sizeof r.key_part_2 + sizeof r.key_part_3 + 6);
        r.entry_letter[0] = letter;
        std::snprintf(r.bank_account, sizeof r.bank_account, "%-16.16s", bank);
        std::snprintf(r.batch_date, sizeof r.batch_date, "12/03/26");
        std::snprintf(r.tran_date, sizeof r.tran_date, "12/03/26");
        // This is the total of the whole entry, not of the row: an entry spread over two rows of
        // 30 carries 60 on both.
        r.entry_total = total;
        // A row holds ten lines; further ones are dropped without a word, so a longer entry needs
        // a second row.
        for (size_t i = 0; i < lines.size() && i < 10; ++i) {
            // The numbered fields are reached from the first one by index. Their sizes are given
            // by hand, 18, 22, 2 and 4, and each text can be at most one character shorter.
            std::snprintf(numbered::text(r, &CbbatchRec::line_code_0, (int)i), 18, "%s", lines[i].code);
            std::snprintf(numbered::text(r, &CbbatchRec::line_text_0, (int)i), 22, "line %d", (int)i);
            numbered::set_number(r, &CbbatchRec::line_amount_0, (int)i, lines[i].amount);
            std::snprintf(numbered::text(r, &CbbatchRec::line_indicator_0, (int)i), 2, "%s", lines[i].indicator);
            std::snprintf(numbered::text(r, &CbbatchRec::line_vat_code_0, (int)i), 4, "%s", lines[i].vat_code);
        }
        testco::put_row(testco::table_path(TABLE_CBBATCH), &r, sizeof r, key);
    }

    // The vote lines the source writes for the batch (HEADER left out).
    static std::vector<VoteLine> vote_lines(const char *source, const char *batch)
    {
        // The steps run in this order because each needs the one before: the run is opened, the
        // bank check fills in the bank, the transfer files are opened, and only then does the
        // source write into run.text. EXPECT is used because ASSERT cannot leave a function that
        // returns a value.
        VlLedgerRun run;
        EXPECT_TRUE(VlOpenLedgerFiles(run, source, "05"));
        run.batch = batch;
        std::string bank;
        EXPECT_TRUE(VlBatchBankCheck(source, batch, bank));
        VlOpenTransferFiles(run);
        // The second letter of the source tells payments from receipts: P for "CP", R for "CR".
        EXPECT_TRUE(VlPostCashBookBatch(run, batch, bank.c_str(), source[1]));
        std::vector<VoteLine> out;
        // Reading starts after the first newline, which skips the HEADER line. The walk counts on
        // a newline after every line, the last one included.
        size_t at = run.text.find('\n') + 1;
        while (at < run.text.size()) {
            const size_t end = run.text.find('\n', at);
            const std::string line = run.text.substr(at, end - at);
            at = end + 1;
            // Lines that start with " EMU" carry no vote, so they are left out of the result and
            // of the counts the tests make.
            if (line.rfind(" EMU", 0) == 0) continue;
            // 207 is where the last field read below ends: 197 + 10.
            EXPECT_GE(line.size(), 207u);
            // Fixed columns: the vote in the first 16 characters, the amount in 20 from 54, the
            // indicator in 10 from 197. Trimming turns the blank indicator of a bank line into an
            // empty string.
            out.emplace_back(fieldtext::trimmed(line.substr(0, 16).c_str()), std::atof(line.substr(54, 20).c_str()),
                             fieldtext::trimmed(line.substr(197, 10).c_str()));
            EXPECT_EQ(line.substr(93, 2), "CB");
            EXPECT_EQ(line.substr(16, 2), "CB") << "the reference of a cash-book line";
        }
        return out;
    }

    static std::vector<std::pair<std::string, double>> posted()
    {
        std::vector<std::pair<std::string, double>> out;
        for (const Tran &t : transactions()) out.push_back({t.code, t.base});
        // Sorted by code and then amount, so a comparison does not depend on the order the backend
        // returns the rows in.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Both lines have VAT code S, which ties the 20 of VAT to the 100 of goods; the entry comes to
// 120.
const std::vector<CbLine> kGoodsAndVat = {{"1000-100", 100, "G", "S"}, {"2000-100", 20, "V", "S"}};

TEST_P(CashBookSource, TheVatMethodPlacesAnEntrysVat)
{
    struct Case {
        const char *methods;
        std::vector<VoteLine> lines;
    } cases[] = {
        {"22", {{"4000-100", 100, "G"}, {"4000-100", 20, "V"}, {"8000-100", -120, ""}}},
        {"33", {{"4000-100", 100, "G"}, {"5000-100", 20, "V"}, {"8000-100", -120, ""}}},
        {"11", {{"4000-100", 120, "G"}, {"8000-100", -120, ""}}},
    };
    put_entry_row("B1", "E1", 1, 'P', 120, kGoodsAndVat);
    for (const Case &c : cases) {
        // Method 2 leaves the VAT as its own line on the goods' vote, 3 moves it to the control
        // vote, and 1 adds it to the goods line as 120. The bank line is -120 each time.
        methods(c.methods);
        // The same batch can be read again under each method because vote_lines stops before
        // anything is posted.
        EXPECT_EQ(vote_lines("CP", "B1"), c.lines) << "methods " << c.methods;
    }
}

TEST_P(CashBookSource, AReceiptNegatesEveryLineAndTheBankTakesThePositiveTotal)
{
    put_entry_row("B1", "E1", 1, 'R', 120, kGoodsAndVat);
    // The amounts are those of the payment under method 2 with the signs turned; the batch row
    // itself still holds positive amounts.
    EXPECT_EQ(vote_lines("CR", "B1"),
              (std::vector<VoteLine>{{"4000-100", -100, "G"}, {"4000-100", -20, "V"}, {"8000-100", 120, ""}}));
}

TEST_P(CashBookSource, VatIsSpreadOverTheGoodsOfItsCodeByCumulativeRounding)
{
    // 10 VAT over three goods lines of 1/3 each: 3.33, 3.34, 3.33; a line
    // of a VAT code that carries no VAT gives no VAT line.
    put_entry_row("B1", "E1", 1, 'P', 41,
                  {{"1000-100", 10, "G", "S"}, {"1000-100", 10, "G", "S"}, {"1000-100", 10, "G", "S"},
                   {"2000-100", 1, "G", "Z"}, {"2000-100", 10, "V", "S"}});
    const std::vector<VoteLine> lines = vote_lines("CP", "B1");
    std::vector<double> vat;
    for (const VoteLine &l : lines)
        if (std::get<2>(l) == "V") vat.push_back(std::get<1>(l));
    EXPECT_EQ(vat, (std::vector<double>{3.33, 3.34, 3.33}));
    // Four goods lines, three VAT lines and the bank's line. The goods of code Z add no VAT line,
    // not even one of zero.
    EXPECT_EQ(lines.size(), 4u + 3u + 1u);
}

TEST_P(CashBookSource, AnEntryOfVatLinesOnlyKeepsItsVat)
{
    put_entry_row("B1", "E1", 1, 'P', 15, {{"2000-100", 15, "V", "S"}});
    // With no goods to follow, the VAT goes to the vote of its own code, 4000-200. Method 1 gives
    // the same vote but marks the line G, while method 3 still uses the control vote.
    EXPECT_EQ(vote_lines("CP", "B1"), (std::vector<VoteLine>{{"4000-200", 15, "V"}, {"8000-100", -15, ""}}));
    methods("33");
    EXPECT_EQ(vote_lines("CP", "B1"), (std::vector<VoteLine>{{"5000-100", 15, "V"}, {"8000-100", -15, ""}}));
    methods("11");
    EXPECT_EQ(vote_lines("CP", "B1"), (std::vector<VoteLine>{{"4000-200", 15, "G"}, {"8000-100", -15, ""}}));
}

TEST_P(CashBookSource, EntriesOverSeveralRowsAndAZeroBatchStillWriteTheBankLine)
{
    // E1 spreads over two rows; E2 cancels it; B2 of another bank is not read.
    put_entry_row("B1", "E1", 1, 'P', 60, {{"1000-100", 30, "G", ""}});
    // The second row repeats the entry total of 60; adding the totals row by row would count E1
    // twice.
    put_entry_row("B1", "E1", 2, 'P', 60, {{"2000-100", 30, "G", ""}});
    put_entry_row("B1", "E2", 1, 'P', -60, {{"1000-100", -60, "G", ""}});
    put_entry_row("B2", "E1", 1, 'P', 99, {{"1000-100", 99, "G", ""}}, "BANKACC2");
    // Lines on the same vote from different entries are not merged: 30 and -60 stay apart on
    // 4000-100. The bank line is written even though 30 + 30 - 60 is 0.
    EXPECT_EQ(vote_lines("CP", "B1"), (std::vector<VoteLine>{{"4000-100", 30, "G"},
                                                              {"4000-200", 30, "G"},
                                                              {"4000-100", -60, "G"},
                                                              {"8000-100", 0, ""}}));
}

TEST_P(CashBookSource, ABatchPostsOntoVotesAndABankWithoutAVotePostsNothing)
{
    put_entry_row("B1", "E1", 1, 'P', 120, kGoodsAndVat);
    VlPostFromLedger("CP", "B1", "05");
    // The smaller amount comes first because posted sorts by amount within a code. Goods and VAT
    // share the vote, so its balance is 100 + 20 = 120.
    EXPECT_EQ(posted(), (std::vector<std::pair<std::string, double>>{
                            {"4000-100", 20}, {"4000-100", 100}, {"8000-100", -120}}))
        << testco::system_log();
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, 120);

    put_entry_row("B3", "E1", 1, 'P', 50, {{"1000-100", 50, "G", ""}}, "BANKACC2");
    // The lines of B1 are still on file, so the check is that the count does not move, not that it
    // is zero.
    const size_t before = transactions().size();
    VlPostFromLedger("CP", "B3", "05");
    EXPECT_EQ(transactions().size(), before) << "bank 02 has no vote";
    std::string bank;
    EXPECT_FALSE(VlBatchBankCheck("CP", "NOSUCH", bank)) << "a batch without rows has no bank";
}

TEST_P(CashBookSource, ABankInACurrencyWithoutARatePostsNothingAndSaysWhy)
{
    CbbankRec bank{};
    std::snprintf(bank.bank_account, sizeof bank.bank_account, "%-16.16s", "BANKACC1");
    std::snprintf(bank.currency, sizeof bank.currency, "EUR");
    // This replaces the row seeded in SetUp: the key is the same account, now with a currency.
    testco::put_row(testco::table_path(TABLE_CBBANK), &bank, sizeof bank, bank.bank_account);
    put_entry_row("B1", "E1", 1, 'P', 120, kGoodsAndVat);
    // The log position is taken just before the posting, so a message written earlier cannot
    // satisfy the check.
    const long from = log_size();
    VlPostFromLedger("CP", "B1", "05");
    EXPECT_TRUE(transactions().empty());
    EXPECT_NE(log_since(from).find("no exchange rate for the bank of cash-book batch B1 BANKACC1"), std::string::npos)
        << log_since(from);
}

// A bank in EUR under EMU (DA0659): the batch's amounts converted by the
// rates of its first row's extension ("cbbatche.m"); goods 101 and VAT 20
// under method 2.
TEST_P(CashBookSource, UnderEmuABanksAmountsAreConvertedByTheBatchsRates)
{
    CbbankRec bank{};
    std::snprintf(bank.bank_account, sizeof bank.bank_account, "%-16.16s", "BANKACC1");
    std::snprintf(bank.currency, sizeof bank.currency, "EUR");
    testco::put_row(testco::table_path(TABLE_CBBANK), &bank, sizeof bank, bank.bank_account);
    fakekeys::Projects projects;
    projects.install({"DA0659"});
    // The run state is reset after the project is switched on, so that the calls below see it.
    ResetRunState();
    struct Case {
        const char *batch;
        double rate1;
        const char *op1;
        double rate2;
        const char *op2;
        // Goods and VAT are converted one by one and the bank line is their sum: for B1, 101 x 0.5
        // = 50.5 and 20 x 0.5 = 10 give -60.5. For B3, 101 / 2 x 0.8 = 40.4 and 20 / 2 x 0.8 = 8
        // give -48.4. A second rate of 0 means that only the first step applies.
        std::vector<VoteLine> lines;
    } cases[] = {
        {"B1", 0.5, "*", 0, "", {{"4000-100", 50.5, "G"}, {"4000-100", 10, "V"}, {"8000-100", -60.5, ""}}},
        // Not whole units: 101 / 4 = 25.25.
        {"B2", 4, "/", 0, "", {{"4000-100", 25.25, "G"}, {"4000-100", 5, "V"}, {"8000-100", -30.25, ""}}},
        // Through the cross currency: / 2 then x 0.8.
        {"B3", 2, "/", 0.8, "*", {{"4000-100", 40.4, "G"}, {"4000-100", 8, "V"}, {"8000-100", -48.4, ""}}},
    };
    for (const Case &c : cases) {
        put_entry_row(c.batch, "E1", 1, 'P', 121, {{"1000-100", 101, "G", "S"}, {"2000-100", 20, "V", "S"}});
        CbbatcheRec x{};
        // The extension row is found by the same key text as the batch row, here row 1 of entry
        // E1, so the two keys must be built from the same parts.
        CbbatchRecKey1(x.key_text, c.batch, "E1", "", fieldtext::printed("%6d", 1).c_str());
        x.exrate1 = c.rate1;
        x.exrate2 = c.rate2;
        fieldtext::copy(x.exop1, c.op1);
        fieldtext::copy(x.exop2, c.op2);
        testco::put_row(testco::table_path(TABLE_CBBATCHE), &x, sizeof x, x.key_text);
        EXPECT_EQ(vote_lines("CP", c.batch), c.lines) << c.batch;
    }
    // A batch without its extension row has only the bank's period rate,
    // and there is none for EUR: nothing is posted, as without EMU.
    put_entry_row("B4", "E1", 1, 'P', 121, {{"1000-100", 101, "G", "S"}, {"2000-100", 20, "V", "S"}});
    VlPostFromLedger("CP", "B4", "05");
    // The earlier cases only wrote transfer text, so an empty ledger here speaks for the whole
    // test.
    EXPECT_TRUE(transactions().empty());
    // The project is taken off again and the state reset, so that what runs next does not start
    // under EMU.
    projects.install({});
    ResetRunState();
}

TEST_P(CashBookSource, KilledPartWayPostsTheBatchWholeOrNotAtAll)
{
    for (int i = 0; i < 6; ++i)
        put_entry_row("B1", fieldtext::printed("E%d", i).c_str(), 1, 'P', 12,
                      {{"1000-100", 10, "G", "S"}, {"2000-100", 2, "V", "S"}});
    // Two lines for each of the six entries and one bank line for the whole batch: 13.
    const size_t lines = 6 * 2 + 1;
    // 72 is 6 x 12, since method 2 puts the VAT on the goods' vote as well.
    kill_part_way_then_rerun("CP", "B1", lines, "4000-100", 72);
}

TEST_P(CashBookSource, TwoProcessesPostingTheirBatchesAtOnceKeepTheBalancesRight)
{
    // The batches are separate but share the vote and the bank, so both processes update the same
    // two balances; an update lost between them would show in the totals.
    for (const char *batch : {"B1", "B2"})
        for (int i = 0; i < 4; ++i)
            put_entry_row(batch, fieldtext::printed("E%d", i).c_str(), 1, 'P', 12,
                          {{"1000-100", 10, "G", "S"}, {"2000-100", 2, "V", "S"}});
    // Files and the database connection are closed before the children start, so that no child
    // goes on using a handle or session opened by the parent.
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> children;
    for (const char *batch : {"B1", "B2"})
        children.push_back(testco::spawn_line_writer([batch](int) {
            // The child begins with the parent's run state and drops it before posting.
            ResetRunState();
            VlPostFromLedger("CP", batch, "05");
            return 0;
        }));
    for (const testco::LineWriter &child : children) {
        // The pid is checked first because waitpid with -1 would wait for any child instead of
        // this one.
        ASSERT_GT(child.pid, 0);
        close(child.from);
        int status = 0;
        waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ResetRunState();
    // Each batch gives 4 x 2 entry lines and one bank line, 18 for both. Each adds 4 x 12 = 48, so
    // the vote ends at 96 and the bank at -96.
    EXPECT_EQ(transactions().size(), 2u * (4 * 2 + 1)) << testco::system_log();
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, 96);
    EXPECT_DOUBLE_EQ(master("8000-100").current_balance, -96);
}

// A TEST_P body runs only for the parameters it is instantiated with, so without this line none of
// the tests above would run.
ORDFEED_ON_BOTH_BACKENDS(CashBookSource);

}  // namespace

// The posting routine on both backends: a balanced file posted with its
// sequence numbers and the balances of every level of its codes; rounding
// within the tolerance and out of balance beyond it; posting codes spread
// over their targets; a file that fails at any point leaving nothing; two
// processes posting at once; a posting killed half way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "filex.h"
#include "killed_posting.h"
#include "linkedlist.h"
#include "listreg.h"
#include "nlgeneral.h"
#include "nlpost.h"
#include "xstructs.h"
#include "doclinks.h"
#include "cerecs.h"
#include "currency_rows.h"
#include "nominal_company.h"
#include "row_holder.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "table_rows.h"

namespace {

using namespace nominal_test;

// The flags start at YES so that a test can see which ones a posting turns to NO. NLADJOPEN is NO,
// which keeps previous-year adjustments out.
const std::string kSetup = ledger_keys(R"(
NLYDETBAL,YES
NLPDETBAL,YES
NLADETBAL,YES
NLADJPRINT,YES
NLADJOPEN,NO
)") + testco::kPoundEuroMaster;

// One detail line of a posting file before it is laid out. Tests give the code and the base
// amount, and sometimes the fields after them in this order, so moving a member changes what their
// braces mean.
struct Line {
    std::string code;
    double base;
    std::string period = "03";
    std::string ledger = "NJ";
    std::string currency = "GBP";
    double transaction = NAN;   // the base amount unless given
    std::string reference = "REF1";
};

// Lays out the header by position. After 44 characters of tag, reference, date and text come four
// flags in the order summarise, kind, error journal and early, which differs from the order of the
// parameters. The group takes columns 49-58, and the link fields after it stay blank.
std::string header(char kind = ' ', char error_journal = 'N', char summarise = 'N', const char *reference = "BATCH1",
                   char early = 'N')
{
    char text[128];
    std::snprintf(text, sizeof text, "%-6.6s%-10.10s%-8.8s%-20.20s%c%c%c%c%-*.*s%-4.4s%-8.8s%-3.3s\n", "HEADER",
                  reference, "10/03/26", "Batch text", summarise, kind, error_journal, early, 10, 10, "GROUP1", "", "",
                  "");
    return text;
}

// Builds a line of 177 characters and a newline. Tests lean on the positions: the period is in
// columns 96-97, the transaction amount in 100-119 and the reporting amount in 120-139, left at
// zero. A change of one width moves everything behind it.
std::string detail(const Line &l)
{
    char text[400];
    // NAN means not given. It compares unequal even to itself, so only isnan can tell.
    const double transaction = std::isnan(l.transaction) ? l.base : l.transaction;
    std::snprintf(text, sizeof text,
                  "%-16.16s%-10.10s%-8.8s%-20.20s%-20.5f%-16.16s%-2.2s%1.1s%-2.2s%-2.2s%-2.2s%20.5f%20.5f%-8.8s%-3.3s%-2.2s"
                  "%20.6f%1.1s%1.1s%-3.3s\n",
                  l.code.c_str(), l.reference.c_str(), "10/03/26", "a posting", l.base, "", "", "", l.ledger.c_str(),
                  l.period.c_str(), l.period.c_str(), transaction, 0.0, "10/03/26", l.currency.c_str(), "01", 1.0,
                  "O", "*", "V1");
    return text;
}

struct Tran {
    std::string period_key, sequence, transaction, description;
    double base, reporting;
};

// The lengths are spelled out because the record's fields are read as fixed-width text. Twenty
// characters from tran_year run on through the year, the posting code padded to 16 and the period,
// as in "261000-100        03".
std::vector<Tran> transactions()
{
    std::vector<Tran> out;
    for (const NltranRec &t : testco::stored_rows<NltranRec>(TABLE_NLTRAN))
        out.push_back({std::string(t.tran_year, 20), std::string(t.sequence, 10), std::string(t.transaction, 10),
                       std::string(t.description, 20), t.base_amount, t.reporting_amount});
    return out;
}

// Gives every test the same ledger: two codes under 1000, one under 2000, the rounding account
// 9999-999, and a master for the first level of each. A test writes a transfer file through post()
// and then reads back transactions, balances, keys and the log.
class Posting : public NominalCompany {
protected:
    std::string file;

    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kSetup);
        // The first levels are needed as masters too, since a balance is added at every level of a
        // code.
        for (const char *code : {"1000", "1000-100", "1000-200", "2000", "2000-100", "9999", "9999-999"})
            put_master(code);
        file = root_.file("post1.t");
    }

    int post(const std::string &text, const std::string &name = "")
    {
        const std::string at = name.empty() ? file : root_.file(name);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the posting opens it.
        std::ofstream(at) << text;
        return NlPostTransferFile(at.c_str(), "");
    }
    bool file_left(const std::string &name = "") const
    {
        return std::ifstream(name.empty() ? file : root_.file(name)).good();
    }
};

TEST_P(Posting, BalancedFileWithItsNumbersAndBalances)
{
    // The last number used is 0000000099, so the two lines get 100 and 101 and the counter is left
    // at 101.
    ASSERT_EQ(post(header() + detail({"1000-100", 100.0}) + detail({"2000-100", -100.0})), 0);
    std::vector<Tran> t = transactions();
    ASSERT_EQ(t.size(), 2u);
    // The numbers are compared as a set, so it does not matter which line got which.
    std::set<std::string> numbers = {t[0].sequence, t[1].sequence};
    EXPECT_EQ(numbers, (std::set<std::string>{"0000000100", "0000000101"}));
    EXPECT_EQ(key("NLSEQUENCE"), "0000000101");
    EXPECT_EQ(t[0].period_key, "261000-100        03");
    NlmastRec m = master("1000-100");
    EXPECT_DOUBLE_EQ(m.current_balance, 100);
    EXPECT_DOUBLE_EQ(m.current_bal_rep, 100);
    // Movements count from 0, so period 3 is movement_2.
    EXPECT_DOUBLE_EQ(m.movement_2, 100);
    EXPECT_DOUBLE_EQ(m.open_per_bal, 100);   // period 3 is before the current period 5
    EXPECT_DOUBLE_EQ(master("1000").current_balance, 100);   // the code's first level
    EXPECT_DOUBLE_EQ(master("2000").current_balance, -100);
    EXPECT_DOUBLE_EQ(master("2000-100").movement_2, -100);
    EXPECT_EQ(key("NLYDETBAL"), "NO");
    EXPECT_EQ(key("NLPDETBAL"), "YES");   // nothing posted to period 5
    EXPECT_EQ(key("NLADJPRINT"), "NO");
    // A file posted in full is removed, and this is how a caller can tell it is done.
    EXPECT_FALSE(file_left());
    EXPECT_NE(testco::system_log().find("Posting ended"), std::string::npos);
}

TEST_P(Posting, CurrentPeriodAndOpeningBalanceKinds)
{
    // Period 5 is the current one. Its posting turns NLPDETBAL to NO and leaves the period's
    // opening balance alone, unlike the period 3 posting in the test above.
    ASSERT_EQ(post(header() + detail({"1000-100", 5.0, "05"}) + detail({"2000-100", -5.0, "05"})), 0);
    EXPECT_EQ(key("NLPDETBAL"), "NO");
    EXPECT_DOUBLE_EQ(master("1000-100").open_per_bal, 0);
    ASSERT_EQ(post(header('O') + detail({"1000-100", 7.0}) + detail({"2000-100", -7.0})), 0);
    NlmastRec m = master("1000-100");
    EXPECT_DOUBLE_EQ(m.opening_year_bal, 7);
    // The 5 posted to the current period and the opening 7 add up to 12.
    EXPECT_DOUBLE_EQ(m.current_balance, 12);
    // Another kind posts its transactions and changes no balance: the vote
    // ledger's prior-period and last-year kinds too, outside its own run.
    size_t posted = 4;
    for (char kind : {'X', 'P', 'L'}) {
        ASSERT_EQ(post(header(kind) + detail({"1000-100", 3.0}) + detail({"2000-100", -3.0})), 0) << kind;
        posted += 2;
        m = master("1000-100");
        EXPECT_DOUBLE_EQ(m.current_balance, 12) << kind;
        EXPECT_DOUBLE_EQ(m.open_per_bal, 7) << kind;
        EXPECT_DOUBLE_EQ(m.movement_2, 0) << kind;
        EXPECT_DOUBLE_EQ(m.last_move_2, 0) << kind;
        EXPECT_EQ(transactions().size(), posted) << kind;
    }
}

TEST_P(Posting, EarlyPeriodLineGoesToNextYearOnItsCodeLevels)
{
    // With these two keys 1000-100 also splits into cost centre 1000 and account 100, so
    // cost-centre and account rows have to exist beside the masters.
    testco::seed_rows("[sysdir.m]\nkey_name,key_value\nNLCCSTR,4\nNLACSTR,3\n");
    put_account("100");
    for (const char *cc : {"1000", "2000"}) {
        NlcostRec c;
        std::memset(&c, 0, sizeof c);
        std::snprintf(c.cost_centre, sizeof c.cost_centre, "%s", cc);
        testco::put_row(path(TABLE_NLCOST), &c, sizeof c, cc);
    }
    // The last header flag allows early periods. Period 2 then counts as next year's and lands in
    // next_move_1, while period 6 stays in this year as movement_5.
    ASSERT_EQ(post(header(' ', 'N', 'N', "BATCH1", 'Y') + detail({"1000-100", 8.0, "02"}) +
                   detail({"2000-100", -8.0, "06"})),
              0)
        << testco::system_log();
    NlmastRec m = master("1000-100");
    EXPECT_DOUBLE_EQ(m.next_move_1, 8);
    EXPECT_DOUBLE_EQ(m.movement_1, 0);
    EXPECT_DOUBLE_EQ(m.current_balance, 0);
    EXPECT_DOUBLE_EQ(master("1000").next_move_1, 8);
    EXPECT_DOUBLE_EQ(master("2000-100").movement_5, -8);   // period 6 is not early
    // The account part takes it as this year's posting.
    NlaccRec a = account("100");
    EXPECT_DOUBLE_EQ(a.current_balance, 0);   // 8 from 1000-100, -8 from 2000-100
    EXPECT_DOUBLE_EQ(a.movement_1, 8);
    EXPECT_DOUBLE_EQ(a.movement_5, -8);
    bool next_year = false;
    // The transaction itself carries the later year as well, 27 instead of 26.
    for (const Tran &t : transactions()) next_year = next_year || t.period_key == "271000-100        02";
    EXPECT_TRUE(next_year);
}

TEST_P(Posting, EveryLevelOfTheCodeStructure)
{
    // With three segments one line reaches three masters: 9.00 on 3000-100-10 is also added to
    // 3000-100 and to 3000.
    testco::set_key("NLCODESTR", "4-3-2");
    for (const char *code : {"3000-100-10", "3000-100", "3000", "4000-100-10", "4000-100", "4000"}) put_master(code);
    ASSERT_EQ(post(header() + detail({"3000-100-10", 9.0}) + detail({"4000-100-10", -9.0})), 0);
    for (const char *level : {"3000", "3000-100", "3000-100-10"}) EXPECT_DOUBLE_EQ(master(level).current_balance, 9) << level;
    EXPECT_DOUBLE_EQ(master("4000").current_balance, -9);
    EXPECT_DOUBLE_EQ(master("3000-100-10").movement_2, 9);
}

TEST_P(Posting, LevelCheckRefusesACodeWithoutItsParents)
{
    testco::set_key("NLCODESTR", "4-3-2");
    // 3000-100 is left out on purpose, so the middle level of the first code has no master.
    for (const char *code : {"3000-100-10", "3000", "4000-100-10", "4000-100", "4000"}) put_master(code);
    const std::string text = header() + detail({"3000-100-10", 9.0}) + detail({"4000-100-10", -9.0});
    // With the check on, the missing parent stops the file before anything is written. With it
    // off, the same text posts and the levels that exist still get their balance.
    testco::set_key("NLCHECKLEV", "YES");
    EXPECT_EQ(post(text), -1);
    EXPECT_NE(testco::system_log().find("Nominal code 3000-100 is not on file"), std::string::npos) << testco::system_log();
    EXPECT_TRUE(transactions().empty());
    testco::set_key("NLCHECKLEV", "NO");
    ASSERT_EQ(post(text), 0);   // the missing level is reported after posting
    EXPECT_DOUBLE_EQ(master("3000").current_balance, 9);
    EXPECT_GE(scr_log_find("POPUP accounts_missing_log:", 0), 0);
}

TEST_P(Posting, UnreadableSequenceCounterPostsNothing)
{
    // Without the counter no line can be numbered, so the file has to fail before its first
    // transaction.
    testco::drop_key("NLSEQUENCE");
    EXPECT_EQ(post(header() + detail({"1000-100", 1.0}) + detail({"2000-100", -1.0})), -1);
    EXPECT_TRUE(transactions().empty());
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0);
    EXPECT_NE(testco::system_log().find("sequence counters NLSEQUENCE and NLSEQGROUP cannot be read"), std::string::npos);
}

TEST_P(Posting, ReportingAmountWithoutARateIsTheBaseAndSaidSo)
{
    // The account is kept in euros and no rate is on file. The reporting amount falls back to the
    // base amount, and the log has to name the code.
    put_master("7000-100", "EUR");
    ASSERT_EQ(post(header() + detail({"7000-100", 20.0}) + detail({"2000-100", -20.0})), 0);
    for (const Tran &t : transactions())
        if (t.period_key.substr(2, 8) == "7000-100") {
            EXPECT_DOUBLE_EQ(t.reporting, 20.0);
        }
    EXPECT_DOUBLE_EQ(master("7000-100").current_bal_rep, 20.0);
    EXPECT_NE(testco::system_log().find("No rate into the currency of 7000-100"), std::string::npos) << testco::system_log();
}

TEST_P(Posting, CompanionLinesInTheirOrder)
{
    // The installed projects decide which companion lines must follow a detail line, and LINK in
    // the header asks for one more. The reader takes them strictly in the order dual-currency,
    // 0838, document link.
    fakekeys::Projects projects;
    projects.install({"DA0659", "DA0838"});
    FXForgetTable(TABLE_NLTRAN);   // its extension groups asked again
    const std::string emu = " EMU         1.000000000         0.000000000* " + std::string(40, ' ') + "**\n";
    const std::string l0838 = "0838REF0838   01/03/26\n";
    const std::string link = " LINK" + std::string(76, ' ') + "\n";
    char h[128];
    std::snprintf(h, sizeof h, "%-6.6s%-10.10s%-8.8s%-20.20s%c%c%c%c%-10.10s%-4.4s%-8.8s%-3.3s\n", "HEADER", "B1",
                  "10/03/26", "", 'N', ' ', 'N', 'N', "", "LINK", "CO", "808");
    Line pi{"1000-100", 3.0, "03", "PI"};
    Line back{"2000-100", -3.0};
    // The purchase-invoice line takes all three, the other line two.
    const std::string pi_emu = " EMU         1.500000000         0.250000000*/" + std::string(19, ' ') + "2" +
                               std::string(20, ' ') + "*/\n";
    ASSERT_EQ(post(h + detail(pi) + pi_emu + l0838 + link + detail(back) + emu + link), 0) << testco::system_log();
    EXPECT_EQ(transactions().size(), 2u);
    // Its rates and 0838 fields are kept in the transaction's extension rows.
    NltranRec found;
    NltranX x;
    char k[41];
    // The key stops after the blank group, before the sequence number, so the test need not know
    // which number the line was given.
    std::snprintf(k, sizeof k, "26%-16.16s03%-10.10s", "1000-100", "");   // the header names no group
    ASSERT_EQ(NlFindTransaction(k, &found, &x), -1);
    EXPECT_DOUBLE_EQ(x.txn_rate1, 1.5);
    EXPECT_DOUBLE_EQ(x.txn_rate2, 0.25);
    EXPECT_DOUBLE_EQ(x.rep_rate1, 2.0);
    EXPECT_STREQ(x.txn_op2, "/");
    EXPECT_STREQ(x.rep_op2, "/");
    EXPECT_STREQ(x.second_ref, "REF0838   ");
    EXPECT_STREQ(x.account, "01/03/26");
    // Slots and layout are dropped again before the refusals, so these start without anything left
    // open by the lookup above.
    FileCloseAllSlots();
    FXForgetTable(TABLE_NLTRAN);
    struct Case {
        std::string text;
        const char *logged;
    } cases[] = {
        {h + detail(pi) + l0838 + emu + link + detail(back) + emu + link, "no dual-currency line"},
        {h + detail(pi) + emu + link + detail(back) + emu + link, "no 0838 line"},
        {h + detail(pi) + emu + l0838 + link + detail(back) + emu, "no document-link line"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(post(c.text), -1) << c.logged;
        EXPECT_NE(testco::system_log().find(c.logged), std::string::npos) << c.logged;
    }
    EXPECT_EQ(transactions().size(), 2u);
}

TEST_P(Posting, AdjustmentRefusedWhileTheYearIsClosed)
{
    // Kind A is a previous-year adjustment, and NLADJOPEN is NO in the set-up. The file balances,
    // so the refusal can come only from its kind.
    EXPECT_EQ(post(header('A') + detail({"1000-100", 1.0}) + detail({"2000-100", -1.0})), -1);
    EXPECT_TRUE(transactions().empty());
    EXPECT_NE(testco::system_log().find("Previous-year adjustments cannot be posted"), std::string::npos);
}

TEST_P(Posting, SumThatFormatsToZeroNeedsNoRounding)
{
    // The lines sum to 0.004, which is 0.00 at two decimals. The balance is judged on the rounded
    // sum, so no third transaction appears.
    ASSERT_EQ(post(header() + detail({"1000-100", 10.004}) + detail({"2000-100", -10.0})), 0);
    EXPECT_EQ(transactions().size(), 2u);
}

TEST_P(Posting, OutOfBalanceByTheToleranceGetsARoundingLine)
{
    // A difference of exactly 0.01 is still within the tolerance. The lines sum to 0.01, so -0.01
    // goes to 9999-999 as a third transaction and the batch ends at zero.
    ASSERT_EQ(post(header() + detail({"1000-100", 10.01}) + detail({"2000-100", -10.0})), 0);
    std::vector<Tran> t = transactions();
    ASSERT_EQ(t.size(), 3u);
    bool rounded = false;
    for (const Tran &x : t)
        if (x.period_key == "269999-999        03") {
            rounded = true;
            EXPECT_NEAR(x.base, -0.01, 1e-9);
            EXPECT_EQ(x.description.substr(0, 19), "Rounding difference");
        }
    EXPECT_TRUE(rounded);
    EXPECT_NEAR(master("9999-999").current_balance, -0.01, 1e-9);
    EXPECT_NE(testco::system_log().find("Rounding difference 0.01 posted to 9999-999"), std::string::npos);
}

TEST_P(Posting, OneCentMoreIsUnbalancedAndPostsNothing)
{
    EXPECT_EQ(post(header() + detail({"1000-100", 10.02}) + detail({"2000-100", -10.0})), -1);
    EXPECT_TRUE(transactions().empty());
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0);
    // A refused file uses up no sequence numbers, so the counter still shows its starting value.
    EXPECT_EQ(key("NLSEQUENCE"), "0000000099");
    EXPECT_NE(testco::system_log().find("out of balance by 0.02"), std::string::npos);
}

TEST_P(Posting, LineThatFailsLeavesNothingOfTheFile)
{
    // The amounts sum to zero, 1 + 1 - 2, so the file does not fail on its balance. It fails
    // because 3000-100 has no master, and the two good lines before it must leave nothing behind.
    EXPECT_EQ(post(header() + detail({"1000-100", 1.0}) + detail({"2000-100", 1.0}) + detail({"3000-100", -2.0})), -1);
    EXPECT_TRUE(transactions().empty());
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0);
    EXPECT_NE(testco::system_log().find("3000-100"), std::string::npos) << testco::system_log();
    EXPECT_GE(scr_log_find("POPUP nl_posting_failed:", 0), 0);
}

TEST_P(Posting, FileRefusals)
{
    // The second text has an amount of 21 characters in a field of 20. The format never cuts a
    // number, so the columns behind it are pushed along. The third has a letter in its period and
    // is reported with the column range.
    struct Case {
        std::string text;
        const char *logged;
    } cases[] = {
        {header() + detail({"1000-100", 1.0, "03", "NJ", "XYZ"}) + detail({"2000-100", -1.0}), "Currency XYZ is not on file"},
        {header() + detail({"1000-100", 123456789012345.0}) + detail({"2000-100", -1.0}), "no decimal point"},
        {header() + detail({"1000-100", 1.0, "3x"}) + detail({"2000-100", -1.0}), "in its field period 96-97"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(post(c.text), -1) << c.logged;
        EXPECT_NE(testco::system_log().find(c.logged), std::string::npos) << c.logged;
    }
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(NlPostTransferFile(root_.file("none.t").c_str(), ""), -1);
    EXPECT_NE(testco::system_log().find("cannot be opened"), std::string::npos);
}

TEST_P(Posting, SubLedgerLineInAnotherCurrencyIsRebasedAtItsRateOrAtOneWithAWarning)
{
    // The sub-ledgers keep euros, the nominal ledger pounds: a sales line of
    // 50.00 euros takes the rate of its year and period; without one it posts
    // 50.00 at rate 1 and the run says so.
    struct Case {
        const char *rate;   // "" none on file
        double base, exchange_rate;
        char op;
        bool warned;
    } cases[] = {
        {"", 50.0, 1.0, '*', true},
        {"0.8", 40.0, 0.8, '*', false},
    };
    // With a rate of 0.8 the 50.00 euros become a base of 40.00, and without a rate they stay at
    // 50.00. The opposite line takes c.base, so the file balances in both passes.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("rate '") + c.rate + "'");
        testco::clear_table(path(TABLE_NLTRAN));
        testco::set_key("BASECURR", "EUR");
        if (*c.rate) testco::seed_rows(testco::pound_period_rate("EUR", c.rate));
        // Keys have changed since the pass before, so what the run remembers of them is dropped.
        ResetRunState();
        // The log grows across the passes. Remembering its length lets the search below look only
        // at what this pass wrote.
        const size_t logged = testco::system_log().size();
        // The base amount is left at zero and only the transaction amount is given, so the stored
        // base has to come from the conversion.
        Line l{"1000-100", 0.0, "01", "SL", "EUR"};
        l.transaction = 50.0;
        ASSERT_EQ(post(header() + detail(l) + detail({"2000-100", -c.base, "01"})), 0) << testco::system_log();
        bool found = false;
        for (const NltranRec &t : testco::stored_rows<NltranRec>(TABLE_NLTRAN)) {
            if (std::string(t.posting_code, 8) != "1000-100") continue;
            found = true;
            EXPECT_DOUBLE_EQ(t.base_amount, c.base);
            EXPECT_DOUBLE_EQ(t.transaction_amount, 50.0);
            EXPECT_DOUBLE_EQ(t.exchange_rate, c.exchange_rate);
            EXPECT_EQ(t.rate_operator[0], c.op);
        }
        EXPECT_TRUE(found);
        const bool warned = testco::system_log().substr(logged).find("No exchange rate for year 26, currency EUR, type 01") !=
                            std::string::npos;
        EXPECT_EQ(warned, c.warned) << testco::system_log().substr(logged);
    }
}

TEST_P(Posting, PostingCodeSplitsByPercentagesWithTheRemainderLast)
{
    // 60 percent of 10.01 is 6.006, which needs a third decimal. The second target gets the
    // remaining 4.004, and the parts add up to the line again.
    testco::set_key("LOCALDEC", "3");
    NlcodeRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.short_code, "SPLIT     ", 10);
    std::snprintf(r.seq_no, sizeof r.seq_no, "%4d", 1);
    // The accounts of a short code lie 18 bytes apart in the record and the percentages are an
    // array of doubles, so both are filled by offset from their first member.
    std::snprintf(reinterpret_cast<char *>(&r) + offsetof(NlcodeRec, account_0), 18, "%s", "1000-100");
    std::snprintf(reinterpret_cast<char *>(&r) + offsetof(NlcodeRec, account_0) + 18, 18, "%s", "1000-200");
    double pct[2] = {60, 40};
    std::memcpy(reinterpret_cast<char *>(&r) + offsetof(NlcodeRec, percent_0), pct, sizeof pct);
    // The row's key is the short code padded to 10 characters and the line number right-aligned in
    // 4, the same two values set in the record above.
    testco::put_row(path(TABLE_NLCODE), &r, sizeof r, "SPLIT        1");
    ASSERT_EQ(post(header() + detail({"SPLIT", 10.01}) + detail({"2000-100", -10.01})), 0);
    EXPECT_NEAR(master("1000-100").current_balance, 6.006, 1e-9);
    EXPECT_NEAR(master("1000-200").current_balance, 4.004, 1e-9);
    EXPECT_EQ(transactions().size(), 3u);
}

TEST_P(Posting, SummarisedLinesBecomeOneTransaction)
{
    NlmastRec m = master("1000-100");
    // Summarising takes two consents, this mark on the master and the flag in the header. 2000-100
    // lacks the mark and keeps its own transaction.
    m.summary_post[0] = 'Y';
    testco::put_row(path(TABLE_NLMAST), &m, sizeof m, m.post_code);
    Line a{"1000-100", 4.0};
    Line b{"1000-100", 6.0};
    b.reference = "REF2";
    ASSERT_EQ(post(header(' ', 'N', 'Y') + detail(a) + detail(b) + detail({"2000-100", -10.0})), 0);
    std::vector<Tran> t = transactions();
    ASSERT_EQ(t.size(), 2u);
    for (const Tran &x : t)
        if (x.period_key.substr(2, 8) == "1000-100") {
            EXPECT_DOUBLE_EQ(x.base, 10.0);
            // Two lines with different references have become one, so the transaction takes the
            // batch reference and text from the header.
            EXPECT_EQ(x.transaction, "BATCH1    ");
            EXPECT_EQ(x.description, "Batch text          ");
        }
}

TEST_P(Posting, FailureInThePostingPhaseRollsEverythingBack)
{
    // A transaction already holds the second number: its write fails after
    // the first was written and balances were added up.
    NltranRec t;
    // Filling with blanks suits the text fields but leaves the amounts as meaningless numbers, so
    // the amounts are set to zero one by one below.
    std::memset(&t, ' ', sizeof t);
    std::memcpy(t.tran_year, "262000-100        03", 20);
    std::memcpy(t.transaction_group, "GROUP1    ", 10);
    std::memcpy(t.sequence, "0000000101", 10);
    t.base_amount = t.transaction_amount = t.reporting_amount = t.exchange_rate = 0;
    t.prev_base_amount = t.prev_rep_amount = 0;
    char k[64];
    // The key is year, code and period in 20 characters, then the group in 10 and the sequence in
    // 10. It has to equal the key that the second line of the file will get, or its write would
    // not collide.
    std::snprintf(k, sizeof k, "%.20s%.10s%.10s", t.tran_year, t.transaction_group, t.sequence);
    testco::put_row(path(TABLE_NLTRAN), &t, sizeof t, k);
    EXPECT_EQ(post(header() + detail({"1000-100", 100.0}) + detail({"2000-100", -100.0})), -1);
    EXPECT_EQ(transactions().size(), 1u);   // only the row that was there
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0);
    // The counter is part of the same transaction as the rows, so it goes back to its old value
    // with them.
    EXPECT_EQ(key("NLSEQUENCE"), "0000000099");
    EXPECT_EQ(key("NLYDETBAL"), "YES");
}

// The balance of every master equals the sum of its transactions.
void expect_balances_match_transactions()
{
    std::map<std::string, double> sums;
    for (const Tran &t : transactions()) sums[t.period_key.substr(2, 16)] += t.base;
    for (const char *code : {"1000-100", "2000-100"}) {
        char padded[17];
        // The sums are filed under the code padded to 16 characters, as it stands in the
        // transaction key. An unpadded code would find nothing and compare with zero.
        std::snprintf(padded, sizeof padded, "%-16.16s", code);
        EXPECT_NEAR(master(code).current_balance, sums[padded], 1e-6) << code;
    }
}

// Each round writes a line and its opposite, so the file balances for any count and has twice as
// many lines as the count.
std::string many_lines(int count, double amount)
{
    std::string text = header();
    for (int i = 0; i < count; ++i) {
        text += detail({"1000-100", amount});
        text += detail({"2000-100", -amount});
    }
    return text;
}

TEST_P(Posting, MasterHeldByAnotherProcessIsWaitedFor)
{
    testco::RowHolder holder;
    char key[17];
    std::snprintf(key, sizeof key, "%-16.16s", "2000-100");
    // The other process lets the row go after a second and a half: the
    // posting rolls back, waits outside its transaction and posts whole.
    ASSERT_TRUE(holder.hold(path(TABLE_NLMAST), key, sizeof(NlmastRec), 1500));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(post(header() + detail({"1000-100", 4.0}) + detail({"2000-100", -4.0})), 0) << testco::system_log();
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.release();
    // The hold runs 1500 ms, but the clock starts only after hold() has returned, so a little less
    // is asked for.
    EXPECT_GE(waited, std::chrono::milliseconds(1400));   // not written while the row was held
    EXPECT_EQ(transactions().size(), 2u);
    EXPECT_DOUBLE_EQ(master("2000-100").current_balance, -4);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 4);
    // The local array hides the function of the same name, hence the qualified call.
    EXPECT_EQ(nominal_test::key("NLSEQUENCE"), "0000000101");
}

// With audited masters each balance is read and rewritten: a master held by
// another process is still waited for outside the posting's transaction,
// and every level's change is posted with its audit once it is let go.
TEST_P(Posting, AuditedMasterHeldByAnotherProcessIsWaitedFor)
{
    // Auditing is switched on before the run state is reset, so that the posting reads the new
    // settings.
    testco::set_key("AU_ON", "YES");
    testco::set_key("AUALL", "YES");
    ResetRunState();
    // The catalogue's audit marks as a run that starts under AUALL has them.
    std::vector<char> marks;
    for (const FileDef &d : filedef) marks.push_back(d.audit_ind);
    SetDupAuditKeyTables();
    // The audit marks belong to a global catalogue that other tests share. A destructor puts them
    // back, because a failed ASSERT leaves the test at once and would skip a plain statement at
    // its end.
    struct Restore {
        std::vector<char> &marks;
        ~Restore()
        {
            for (size_t i = 0; i < marks.size(); ++i) filedef[i].audit_ind = marks[i];
        }
    } restore{marks};
    // A first posting goes through with nothing held. It accounts for 1 of the final balance of 5
    // and for two of the four transactions.
    ASSERT_EQ(post(header() + detail({"1000-100", 1.0}) + detail({"2000-100", -1.0})), 0) << testco::system_log();
    testco::RowHolder holder;
    char key[17];
    std::snprintf(key, sizeof key, "%-16.16s", "1000");   // the first level the balances reach
    ASSERT_TRUE(holder.hold(path(TABLE_NLMAST), key, sizeof(NlmastRec), 1500));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(post(header() + detail({"1000-100", 4.0}) + detail({"2000-100", -4.0})), 0) << testco::system_log();
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.release();
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    EXPECT_EQ(transactions().size(), 4u);
    EXPECT_DOUBLE_EQ(master("1000").current_balance, 5);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 5);
    EXPECT_DOUBLE_EQ(master("2000-100").current_balance, -5);
    EXPECT_EQ(nominal_test::key("NLSEQUENCE"), "0000000103");
}

TEST_P(Posting, TwoProcessesAtOnceNeverShareANumber)
{
    std::ofstream(root_.file("a.t")) << many_lines(40, 1.0);
    std::ofstream(root_.file("b.t")) << many_lines(40, 2.0);
    // Slots and connection are closed before the fork, because two children using one inherited
    // connection would mix up their traffic. Each child opens its own.
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<pid_t> children;
    for (const char *name : {"a.t", "b.t"}) {
        const std::string at = root_.file(name);
        pid_t pid = fork();
        if (pid == 0) {
            ResetRunState();
            // The child leaves with _exit, so it does not run the exit handlers or flush the
            // output buffers it inherited from the test program. Its exit status is all the parent
            // learns.
            _exit(NlPostTransferFile(at.c_str(), "") == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // The parent waits for both children before it reads any table, so the counts below are
        // final.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<Tran> t = transactions();
    // Two files of 40 pairs make 160 lines, and the counter goes from 99 to 259. Fewer distinct
    // numbers than rows would mean that one was handed out twice.
    ASSERT_EQ(t.size(), 160u);
    std::set<std::string> numbers;
    for (const Tran &x : t) numbers.insert(x.sequence);
    EXPECT_EQ(numbers.size(), 160u);
    EXPECT_EQ(key("NLSEQUENCE"), "0000000259");
    // Forty lines of 1.00 and forty of 2.00 make 120.00. An update lost between the two processes
    // would leave less.
    EXPECT_NEAR(master("1000-100").current_balance, 120.0, 1e-6);
    expect_balances_match_transactions();
}

TEST_P(Posting, KilledHalfWayLeavesBalancesEqualToTransactions)
{
    std::ofstream(root_.file("big.t")) << many_lines(500, 1.5);
    // The delays differ so that the kill can land at different stages of the run. None of them is
    // tied to an exact point, and the checks must hold wherever it lands.
    for (int delay_ms : {30, 120, 400}) {
        // The file is written again each time, since a run that finished before the kill has
        // removed it.
        std::ofstream(root_.file("big.t")) << many_lines(500, 1.5);
        post_killed_after(root_.file("big.t"), delay_ms);
        const size_t count = transactions().size();
        // The file has 1000 lines, so with every file posted whole or not at all the count can be
        // only a multiple of 1000.
        EXPECT_TRUE(count % 1000 == 0) << count << " after " << delay_ms << " ms";
        expect_balances_match_transactions();
    }
}

// ---- lines kept in memory by their writer, the debug file, the listing ----

// The file's lines as a writer keeps them in memory under the file's name
// (a short name: the registry keeps names of up to 19 characters).
LinkedList *cache_lines(LinkedList *list, const std::string &name, const std::string &text)
{
    int active = 0;
    // The list belongs to the caller and is registered under the file's name, by which the posting
    // finds it later. It must therefore outlive the posting.
    LinkedList *kept = ConLinkedListCache(LISTREG_REGISTER, 1, 1, list, name.c_str(), &active);
    if (!kept) return nullptr;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Each record has the fixed length of the registry and starts as zeros. At most one byte
        // less is copied, so the text is always terminated and an overlong line is cut.
        std::vector<char> record(LISTREG_LINE, '\0');
        // getline drops the newline, but the kept lines must look like those of the file, so it is
        // put back.
        line += '\n';
        std::memcpy(record.data(), line.data(), std::min(line.size(), record.size() - 1));
        if (!ListWrite(kept, record.data())) return nullptr;
    }
    return kept;
}

// Runs in the test's directory while it lives, as a writer that names its
// file without a path.
class InDirectory {
public:
    explicit InDirectory(const std::string &dir)
    {
        // An empty saved_ means that the change of directory failed, and the destructor then has
        // nothing to undo. A constructor returns no result, so tests assert entered() before they
        // go on.
        if (!getcwd(saved_, sizeof saved_) || chdir(dir.c_str()) != 0) saved_[0] = '\0';
    }
    ~InDirectory()
    {
        if (saved_[0] && chdir(saved_) != 0) std::perror("chdir");
    }
    bool entered() const { return saved_[0] != '\0'; }

private:
    char saved_[4096];
};

// Adds to the posting tests a second source of lines, the copy that a writer keeps in memory. The
// file on disk and the copy are given separately, so a test can make them differ and see which one
// was posted.
class CachedPosting : public Posting {
protected:
    void SetUp() override
    {
        Posting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("CONLINKEDL", "YES");
        // The run state is reset after CONLINKEDL is set, so that the new value is read.
        ResetRunState();
    }
    void TearDown() override
    {
        // A posting frees the list itself. It is destroyed here only when still marked as created,
        // for instance after a test that stopped early, so it is never freed twice.
        if (list.created == LIST_CREATED) ListDestroy(&list);
        Posting::TearDown();
    }
    // The file on disk and its writer's copy of the lines.
    void write(const std::string &on_disk, const std::string &kept)
    {
        std::ofstream(file) << on_disk;
        // The lines are registered under the bare name. A test must then post "post1.t" from
        // within the directory, as the full path is a different name.
        ASSERT_NE(cache_lines(&list, "post1.t", kept), nullptr);
    }
    LinkedList list{};
};

TEST_P(CachedPosting, LinesAreTakenFromTheWritersCopyInMemory)
{
    InDirectory here(root_.path());
    ASSERT_TRUE(here.entered());
    // The file names 1000-100 and the copy 1000-200, so the balances show which of the two was
    // read.
    write(header() + detail({"1000-100", 100.0}) + detail({"2000-100", -100.0}),
          header() + detail({"1000-200", 25.0}) + detail({"2000-100", -25.0}));
    ASSERT_EQ(NlPostTransferFile("post1.t", ""), 0) << testco::system_log();
    EXPECT_EQ(transactions().size(), 2u);
    EXPECT_DOUBLE_EQ(master("1000-200").current_balance, 25.0);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0.0) << "the file's own lines are not read";
    // The copy goes with the run.
    int active = 0;
    EXPECT_EQ(ConLinkedListCache(LISTREG_FIND, 1, 0, nullptr, "post1.t", &active), nullptr);
    // The posting has destroyed the list in place, and the fixture's own object shows it.
    EXPECT_NE(list.created, LIST_CREATED);
}

TEST_P(CachedPosting, WithoutItsHeaderTheCopyIsReadFromItsFirstLine)
{
    InDirectory here(root_.path());
    ASSERT_TRUE(here.entered());
    // The disk file is empty and the copy starts straight with a detail line. The posting must not
    // skip that first line as if it were a header, or the batch would be out of balance.
    write("", detail({"1000-200", 7.0}) + detail({"2000-100", -7.0}));
    ASSERT_EQ(NlPostTransferFile("post1.t", ""), 0) << testco::system_log();
    EXPECT_EQ(transactions().size(), 2u);
    EXPECT_DOUBLE_EQ(master("1000-200").current_balance, 7.0);
}

TEST_P(CachedPosting, DistributionOfAFailedFileShowsItsLinesAndPostingKind)
{
    InDirectory here(root_.path());
    ASSERT_TRUE(here.entered());
    // The copy is off by 1.00, 5 against 4, which makes the posting fail and list its lines. The
    // file on disk would have balanced, so the failure shows that the copy was used.
    write(header() + detail({"1000-100", 1.0}) + detail({"2000-100", -1.0}),
          header('N') + detail({"1000-200", 5.0}) + detail({"2000-100", -4.0}));
    EXPECT_EQ(NlPostTransferFile("post1.t", ""), -1);
    const std::string log = testco::system_log();
    // The listed lines are the ones that were posted, each marked with the
    // batch's posting kind (N: next year) before its ledger.
    const size_t listed = log.find("1000-200         REF1");
    ASSERT_NE(listed, std::string::npos) << log;
    // The row is cut out up to its line end, so the search for kind and ledger cannot match some
    // other line of the log.
    const std::string row = log.substr(listed, log.find('\n', listed) - listed);
    EXPECT_NE(row.find(" NNJ   03  03"), std::string::npos) << row;
    EXPECT_EQ(log.find("1000-100         REF1"), std::string::npos) << "the file's own lines were not posted";
    EXPECT_TRUE(transactions().empty());
}

TEST_P(CachedPosting, DebugDumpsTheWritersCopyBeforeItIsFreed)
{
    InDirectory here(root_.path());
    ASSERT_TRUE(here.entered());
    const std::string lines = header() + detail({"1000-200", 3.0}) + detail({"2000-100", -3.0});
    write("", lines);
    setenv("DEBUG", "YES", 1);
    const int result = NlPostTransferFile("post1.t", "");
    // The variable goes back before the first check, so that a failing check cannot leave debug on
    // for the tests that follow.
    unsetenv("DEBUG");
    std::stringstream dump;
    dump << std::ifstream("workll.tmp").rdbuf();
    EXPECT_EQ(result, 0) << testco::system_log();
    // The dump has to equal the writer's lines byte for byte. It can do so only if it is written
    // before the posting frees the list, which the next check shows has happened.
    EXPECT_EQ(dump.str(), lines);
    EXPECT_NE(list.created, LIST_CREATED);
    EXPECT_TRUE(file_left()) << "debug keeps the posting file";
}

TEST_P(Posting, DebugKeepsTheFileAndWritesTheBaseOfEveryLine)
{
    InDirectory here(root_.path());
    ASSERT_TRUE(here.entered());
    setenv("DEBUG", "Y", 1);
    const int result = post(header() + detail({"1000-100", 12.5}) + detail({"2000-100", -12.5}));
    unsetenv("DEBUG");
    std::stringstream debug;
    // The debug file is written to the working directory under a relative name, which is why the
    // test moves into its own directory first.
    debug << std::ifstream("NL.debug").rdbuf();
    EXPECT_EQ(result, 0) << testco::system_log();
    EXPECT_EQ(debug.str(), "base is            12.500000\nbase is           -12.500000\n");
    EXPECT_TRUE(file_left()) << "debug keeps the posting file";
}

// ---- the reporting-currency balance ----

// A detail line whose reporting amount (columns 120-139) is given.
std::string detail_reporting(const Line &l, double reporting)
{
    std::string text = detail(l);
    char amount[32];
    std::snprintf(amount, sizeof amount, "%20.5f", reporting);
    // Offset 119 is column 120. The new text has the same 20 characters as the old, so the columns
    // behind it stay where they are.
    return text.replace(119, 20, amount);
}

// NLREPTBAL asks for the reporting amounts to be balanced too. The rounding account and its
// tolerance come from the two further fields of the reporting currency's row, here 9999-998 and
// 0.05.
const char kReportingRounding[] = R"(
[sysdir.m]
key_name,key_value
NLREPTBAL,YES

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals,further_text,further_amount
,,GBP,,Pound sterling,,,,2,9999-998,0.05
)";

TEST_P(Posting, ReportingDifferenceWithinItsToleranceIsRounded)
{
    testco::seed_rows(kReportingRounding);
    put_master("9999-998");
    // The base amounts balance. The second line gives no reporting amount and takes its base, so
    // the reporting side is off by 10.03 - 10.00 = 0.03, which is within 0.05.
    ASSERT_EQ(post(header() + detail_reporting({"1000-100", 10.0}, 10.03) + detail({"2000-100", -10.0})), 0)
        << testco::system_log();
    std::vector<Tran> t = transactions();
    ASSERT_EQ(t.size(), 3u);
    const Tran *rounding = nullptr;
    for (const Tran &x : t)
        if (x.period_key.substr(2, 8) == "9999-998") rounding = &x;
    ASSERT_NE(rounding, nullptr);
    // The rounding transaction corrects the reporting side only. A base amount in it would upset
    // the base balance that already held.
    EXPECT_DOUBLE_EQ(rounding->base, 0.0);
    EXPECT_NEAR(rounding->reporting, -0.03, 1e-9);
    EXPECT_EQ(rounding->description, "Reporting rounding  ");
    EXPECT_NEAR(master("9999-998").current_bal_rep, -0.03, 1e-9);
    EXPECT_DOUBLE_EQ(master("9999-998").current_balance, 0.0);
    EXPECT_NE(testco::system_log().find("Rounding difference 0.03 posted to 9999-998"), std::string::npos) << testco::system_log();
    EXPECT_GE(scr_log_find("POPUP diff_to_rept_round:", 0), 0);
}

TEST_P(Posting, ReportingDifferenceBeyondItsToleranceFailsTheFile)
{
    testco::seed_rows(kReportingRounding);
    put_master("9999-998");
    // 0.06 is just over the tolerance of 0.05, so the whole file is refused even though its base
    // amounts balance.
    EXPECT_EQ(post(header() + detail_reporting({"1000-100", 10.0}, 10.06) + detail({"2000-100", -10.0})), -1);
    EXPECT_TRUE(transactions().empty());
    EXPECT_NE(testco::system_log().find("The reporting amounts in GBP are out of balance by 0.06"), std::string::npos)
        << testco::system_log();
    // Without its account on file the difference cannot be rounded at all.
    testco::erase_row(path(TABLE_NLMAST), "9999-998        ");
    // A difference of 0.01 would be within the tolerance. Only the missing account makes this file
    // fail.
    EXPECT_EQ(post(header() + detail_reporting({"1000-100", 10.0}, 10.01) + detail({"2000-100", -10.0})), -1);
    EXPECT_NE(testco::system_log().find("reporting rounding account 9999-998 is not on file"), std::string::npos)
        << testco::system_log();
    EXPECT_TRUE(transactions().empty());
}

TEST_P(Posting, ReportingAmountsAreNotBalancedUnlessAsked)
{
    put_master("9999-998");
    // This is the same difference of 0.06 that is refused above. Without NLREPTBAL it is not
    // looked at, and no rounding line is added.
    ASSERT_EQ(post(header() + detail_reporting({"1000-100", 10.0}, 10.06) + detail({"2000-100", -10.0})), 0)
        << testco::system_log();
    EXPECT_EQ(transactions().size(), 2u);
}

// ---- document links ----

std::string linked_header(char summarise = 'N', const char *ledger = "999")
{
    char text[128];
    std::snprintf(text, sizeof text, "%-6.6s%-10.10s%-8.8s%-20.20s%c%c%c%c%-10.10s%-4.4s%-8.8s%-3.3s\n", "HEADER",
                  "BATCH1", "10/03/26", "Batch text", summarise, ' ', 'N', 'N', "GROUP1", "LINK", "CO", ledger);
    return text;
}

// Lays out the companion line of 81 characters, with the document number in columns 6-20, its line
// in 21-24 and the previous sequence in 51-60. An empty number means that the document has none
// yet.
std::string link_line(const char *number, const char *previous_sequence = "", const char *line = "0001")
{
    char text[128];
    std::snprintf(text, sizeof text,
                  " LINK%-15.15s%-4.4s%-3.3s%-3.3s%-10.10s%-10.10s%-10.10s%-10.10s%-10.10s%-1.1s\n", number, line,
                  "INV", "081", "", "", previous_sequence, "", "", "P");
    return text;
}

// A document header of the company named, its currency and source account
// given, its totals zero.
void put_document(const char *company, const char *number, const char *currency = "GBP")
{
    NldochRec h;
    std::memset(&h, 0, sizeof h);
    char key[24];
    std::snprintf(key, sizeof key, "%-8.8s%-15.15s", company, number);
    // The company is copied from the key built just above, so field and key have the same blank
    // padding.
    std::memcpy(h.company, key, 8);
    std::snprintf(h.document_number, sizeof h.document_number, "%-15.15s", number);
    std::snprintf(h.line_counter, sizeof h.line_counter, "0001");
    std::snprintf(h.source_account, sizeof h.source_account, "CUST01");
    std::snprintf(h.currency, sizeof h.currency, "%s", currency);
    // The flag starts at Y so that a test can see the totals turn it to N.
    std::snprintf(h.project_flag, sizeof h.project_flag, "Y");
    testco::put_row(path(TABLE_NLDOCH), &h, sizeof h, key);
}

NldochRec document(const char *company, const char *number)
{
    NldochRec h;
    // The record is cleared first, so when the row is missing the caller gets zeros beside the
    // failed check and not leftovers.
    std::memset(&h, 0, sizeof h);
    char key[24];
    std::snprintf(key, sizeof key, "%-8.8s%-15.15s", company, number);
    EXPECT_TRUE(testco::row_exists(path(TABLE_NLDOCH), key, &h, sizeof h)) << key;
    return h;
}

// Document links in use: the transactions' link rows are written.
class LinkedPosting : public Posting {
protected:
    void SetUp() override
    {
        Posting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NL_INSTAL", "YES");
        projects_.install({"DA1169"});
        ResetRunState();
        FXForgetTable(TABLE_NLTRAN);   // its extension groups asked again
    }
    void TearDown() override
    {
        // Slots are closed and the layout forgotten while the project is still installed, so that
        // the link fields do not carry over into tests without them.
        FileCloseAllSlots();
        FXForgetTable(TABLE_NLTRAN);
        Posting::TearDown();
    }
    NltranX link_of(const char *code, const char *group = "GROUP1")
    {
        NltranRec found;
        NltranX x;
        std::memset(&x, 0, sizeof x);
        char k[41];
        // The year is fixed at 26 and the period at 03, the defaults of the detail lines. The
        // sequence number is left off, so the helper suits codes with one transaction in the
        // group.
        std::snprintf(k, sizeof k, "26%-16.16s03%-10.10s", code, group);
        EXPECT_EQ(NlFindTransaction(k, &found, &x), -1) << code;
        return x;
    }
    fakekeys::Projects projects_;
};

TEST_P(LinkedPosting, TransactionsCarryTheirDocumentLink)
{
    ASSERT_EQ(post(linked_header() + detail({"1000-100", 3.0}) + link_line("DOC1") + detail({"2000-100", -3.0}) +
                   link_line("", "PREV1")),
              0)
        << testco::system_log();
    NltranX linked = link_of("1000-100");
    // The link key is the company in 8 characters, the document number in 15 and the line in 4, so
    // the blanks in the middle are part of it.
    EXPECT_STREQ(linked.link_key, "CO      DOC1           0001");
    EXPECT_STREQ(linked.source_ledger, "999") << "the header's link ledger";
    EXPECT_STREQ(linked.transaction_type, "INV");
    EXPECT_STREQ(linked.posting_type, "P");
    // A line whose document has no number yet takes a provisional one from
    // its own sequence number (the second transaction written), and so do
    // its blank project sequences; the project period is stamped.
    NltranX provisional = link_of("2000-100");
    EXPECT_STREQ(provisional.link_key, "CO      T0000000101    0001");
    // The project sequence holds 10 characters, so after the T only nine digits fit, one fewer
    // than in the document number above.
    EXPECT_STREQ(provisional.pr_sequence_number, "T000000101");
    EXPECT_STREQ(provisional.prev_pr_sequence, "PREV1     ");
    EXPECT_STREQ(provisional.pr_period, "202603");
}

TEST_P(LinkedPosting, ASummaryBelongsToNoDocumentUnlessLinesAreKeptApart)
{
    NlmastRec m = master("1000-100");
    // The master must agree to summaries, or the two lines would stay apart even with the header's
    // Y.
    m.summary_post[0] = 'Y';
    testco::put_row(path(TABLE_NLMAST), &m, sizeof m, m.post_code);
    Line b{"1000-100", 6.0};
    b.reference = "REF2";
    const std::string text = linked_header('Y') + detail({"1000-100", 4.0}) + link_line("DOC1") + detail(b) +
                             link_line("DOC2") + detail({"2000-100", -10.0}) + link_line("DOC3");
    ASSERT_EQ(post(text), 0) << testco::system_log();
    EXPECT_EQ(transactions().size(), 2u);
    const std::string cleared = link_of("1000-100").link_key;
    // The summary stands for lines of DOC1 and DOC2, so neither link would be true of it. The key
    // is blanked and not set to the first one met.
    EXPECT_EQ(cleared.find_first_not_of(' '), std::string::npos) << "the summary's link is cleared: " << cleared;
    // With NLOVERSUMM "YES" each line with a document stays a transaction of
    // its own, with its link.
    testco::set_key("NLOVERSUMM", "YES");
    FileCloseAllSlots();
    ASSERT_EQ(post(text), 0) << testco::system_log();
    std::vector<Tran> t = transactions();
    // The first posting left two transactions, the summary and its opposite. The second adds
    // three, one for each line.
    EXPECT_EQ(t.size(), 5u);
}

// The company the working directory names, as the documents keep it.
const char kCompany[] = "company";

// Lines of a sales-ledger batch add up per document and write its totals
// in the posting's transaction; a document without a header is left alone.
TEST_P(LinkedPosting, DocumentTotalsWrittenToTheirHeaders)
{
    put_document(kCompany, "DOC1");
    Line euro{"2000-100", -1.0};
    // Base and transaction amounts differ on this line, so the currency totals cannot pass by
    // being copied from the base ones.
    euro.transaction = -1.25;
    const std::string text = linked_header('N', "814") + detail({"1000-100", 3.0}) + link_line("DOC1") +
                             detail({"2000-100", -2.0}) + link_line("DOC1") + detail(euro) + link_line("DOC1") +
                             detail({"1000-100", 7.0}) + link_line("NOHEADER") + detail({"2000-100", -7.0}) +
                             link_line("");
    ASSERT_EQ(post(text), 0) << testco::system_log();
    NldochRec h = document(kCompany, "DOC1");
    EXPECT_DOUBLE_EQ(h.base_debit, 3.0);
    // The credits of DOC1 are 2.00 and 1.00 in base, but 2.00 and 1.25 in currency. They are held
    // without a sign, and the debits stay at 3.00 in both.
    EXPECT_DOUBLE_EQ(h.base_credit, 3.0);
    EXPECT_DOUBLE_EQ(h.currency_debit, 3.0);
    EXPECT_DOUBLE_EQ(h.currency_credit, 3.25);
    EXPECT_STREQ(h.project_flag, "N");
    EXPECT_STREQ(h.source_account, "CUST01") << "the rest of the header kept";
    EXPECT_STREQ(h.line_counter, "0001");
    // Totals are written only to headers that exist. The posting succeeds without one and must not
    // create it.
    EXPECT_FALSE(testco::row_exists(path(TABLE_NLDOCH), "company NOHEADER       "));
}

// Totals are rounded: the base ones to the local decimals, the others to
// the decimals of the header's own currency.
TEST_P(LinkedPosting, DocumentTotalsRoundedToTheirDecimals)
{
    testco::seed_rows("[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv,"
                      "type_description,frequency,decimals\n,,JPY,,Yen,,,,0\n");
    put_document(kCompany, "DOC7", "JPY");
    // The base amounts go to two decimals, 10.006 to 10.01 and 0.004 to 0.00. The yen has none, so
    // 1234.5 becomes 1235 and 99.4 becomes 99.
    ASSERT_EQ(NlDocSetAmounts("DOC7", 10.006, 0.004, 1234.5, 99.4, 1), 1);
    NldochRec h = document(kCompany, "DOC7");
    EXPECT_DOUBLE_EQ(h.base_debit, 10.01);
    EXPECT_DOUBLE_EQ(h.base_credit, 0.0);
    EXPECT_DOUBLE_EQ(h.currency_debit, 1235.0);
    EXPECT_DOUBLE_EQ(h.currency_credit, 99.0);
    EXPECT_STREQ(h.project_flag, "Y");
    // A document without a header is not an error: the result is the same 1 as for a written
    // total.
    EXPECT_EQ(NlDocSetAmounts("NOHEADER", 1, 1, 1, 1, 0), 1) << "nothing to total";
}

// The register and authoriser a reversal copies come from the header filed
// under the company named; a document without one gives nothing.
TEST_P(LinkedPosting, DocumentRegisterAndAuthoriserReadFromItsHeader)
{
    put_document(kCompany, "DOC9");
    NldochRec h = document(kCompany, "DOC9");
    std::snprintf(h.vat_register, sizeof h.vat_register, "R2");
    std::snprintf(h.authoriser, sizeof h.authoriser, "ANNA");
    char key[24];
    std::snprintf(key, sizeof key, "%-8.8s%-15.15s", kCompany, "DOC9");
    // The row is filed again under the same key, now with the two fields that the plain helper
    // leaves empty.
    testco::put_row(path(TABLE_NLDOCH), &h, sizeof h, key);
    char vat_register[4] = "x", authoriser[9] = "x";
    ASSERT_EQ(NlDocHeaderRegisterAndAuthoriser(kCompany, "DOC9", vat_register, authoriser), 1);
    EXPECT_STREQ(vat_register, "R2");
    EXPECT_STREQ(authoriser, "ANNA");
    // The same number under another company is another document, so 0 comes back although DOC9
    // exists.
    EXPECT_EQ(NlDocHeaderRegisterAndAuthoriser("other", "DOC9", vat_register, authoriser), 0);
    EXPECT_EQ(NlDocHeaderRegisterAndAuthoriser(kCompany, "NOHEADER", vat_register, authoriser), 0);
}

// A header another process holds: the posting rolls back, waits outside its
// transaction and posts whole once it is let go.
TEST_P(LinkedPosting, HeldDocumentIsWaitedForOutsideTheTransaction)
{
    put_document(kCompany, "DOC1");
    testco::RowHolder holder;
    // The key is the company padded to 8 and the number padded to 15. It has to be exact, or
    // another row would be held and the posting would not wait.
    ASSERT_TRUE(holder.hold(path(TABLE_NLDOCH), "company DOC1           ", sizeof(NldochRec), 1500));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(post(linked_header('N', "814") + detail({"1000-100", 4.0}) + link_line("DOC1") +
                   detail({"2000-100", -4.0}) + link_line("")),
              0)
        << testco::system_log();
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.release();
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    EXPECT_EQ(transactions().size(), 2u);
    // A total of 4.00 and not 8.00 shows that the attempt that was rolled back is not counted
    // again when the file is posted anew.
    EXPECT_DOUBLE_EQ(document(kCompany, "DOC1").base_debit, 4.0);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 4.0);
}

// A later line of a document filed under another company links to that
// company's header; the first line, and a document filed where the line
// says, keep the link's company.
TEST_P(LinkedPosting, LaterLineLinksToTheCompanyItsDocumentIsFiledUnder)
{
    // DOC8 is filed only under OTHERCO, DOC9 under both companies. The links all name CO, so the
    // first document has to be looked for elsewhere and the second is found where the line says.
    put_document("OTHERCO", "DOC8");
    put_document("CO", "DOC9");
    put_document("OTHERCO", "DOC9");
    ASSERT_EQ(post(linked_header() + detail({"1000-100", 1.0}) + link_line("DOC8", "", "0002") +
                   detail({"1000-200", 1.0}) + link_line("DOC8") + detail({"2000-100", -2.0}) +
                   link_line("DOC9", "", "0003")),
              0)
        << testco::system_log();
    EXPECT_STREQ(link_of("1000-100").link_key, "OTHERCO DOC8           0002");
    EXPECT_STREQ(link_of("1000-200").link_key, "CO      DOC8           0001");
    EXPECT_STREQ(link_of("2000-100").link_key, "CO      DOC9           0003");
}

// ---- journal-line texts ----

TEST_P(Posting, JournalLineTextsLearnTheirTransactions)
{
    fakekeys::Projects projects;
    projects.install({"DA0583"});
    ResetRunState();
    // The journal's lines name their texts in columns 248-255 (page part and
    // line); a line shorter than 249 characters names none.
    auto with_text = [](const Line &l, const char *text_key) {
        std::string text = detail(l);
        text.pop_back();
        return text + std::string(70, ' ') + text_key + "\n";
    };
    char line_text[64], other_text[64], journal_text[64];
    // The key has the journal's reference, then page and line, so "0001" and "0002" are what the
    // posted line names as "00010002". The second text differs only in its line number, and the
    // third has neither page nor line.
    std::snprintf(line_text, sizeof line_text, "NL001 %-10.10s%-10.10s%-4.4s%-16.16s", "REF1", "0001", "0002", "");
    std::snprintf(other_text, sizeof other_text, "NL001 %-10.10s%-10.10s%-4.4s%-16.16s", "REF1", "0001", "0003", "");
    std::snprintf(journal_text, sizeof journal_text, "NL001 %-10.10s%-30.30s", "REF1", "");
    for (const char *key : {line_text, other_text, journal_text}) {
        CegtextRow row;
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.key_text, sizeof row.key_text, "%s", key);
        testco::put_row(path(TABLE_CEGTEXT), &row, sizeof row, row.key_text);
    }
    ASSERT_EQ(post(header() + with_text({"1000-100", 5.0}, "00010002") + detail({"2000-100", -5.0})), 0)
        << testco::system_log();
    auto linked = [](const char *key) {
        // The row is read into a cleared record, so an empty second key really means that nothing
        // was written to it.
        CegtextRow row;
        std::memset(&row, 0, sizeof row);
        EXPECT_TRUE(testco::row_exists(path(TABLE_CEGTEXT), key, &row, sizeof row)) << key;
        return std::string(row.key2_text);
    };
    std::string sequence;
    for (const Tran &t : transactions())
        if (t.period_key.substr(2, 8) == "1000-100") sequence = t.sequence;
    // If no transaction had been found the text would be empty, and the comparison below would be
    // against a key without a number.
    ASSERT_EQ(sequence.size(), 10u);
    EXPECT_EQ(linked(line_text), "NL001 REF1      " + sequence);
    EXPECT_EQ(linked(other_text), "") << "a text no posted line names";
    EXPECT_EQ(linked(journal_text), "NL001 REF1                ") << "the journal's own text, without a number";
}

TEST_P(Posting, EveryTransactionKeepsItsReference)
{
    Line a{"1000-100", 2.0};
    a.reference = "INV0042";
    // Neither the header nor the masters ask for a summary, so each transaction keeps the
    // reference of its own line, padded to 10 characters, and not the batch's.
    ASSERT_EQ(post(header() + detail(a) + detail({"2000-100", -2.0})), 0) << testco::system_log();
    std::set<std::string> references;
    for (const Tran &t : transactions()) references.insert(t.transaction);
    EXPECT_EQ(references, (std::set<std::string>{"INV0042   ", "REF1      "}));
}

// Each fixture is instantiated by itself. The tests of a derived fixture are not covered by the
// line for its base.
ORDFEED_ON_BOTH_BACKENDS(Posting);
ORDFEED_ON_BOTH_BACKENDS(CachedPosting);
ORDFEED_ON_BOTH_BACKENDS(LinkedPosting);

}  // namespace

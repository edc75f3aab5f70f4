// Posting totals by currency: postings of equal key add up, totals come back
// in key order with their signs reversed, effective dates split totals only
// where the ledger asks, and dual-currency totals keep their conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "currency.h"
#include "fieldtext.h"
#include "linkedlist.h"
#include "sumcurr.h"
#include "syskeys_fake.h"

namespace {

// One total as SumCurrNext hands it out, copied into strings because the next call writes into the
// same character buffers. The account, reference and key3 are trimmed of padding; the other texts
// are kept exactly as returned.
struct Total {
    std::string type, currency, date, account, reference, key1, key3, key4, analysis1;
    double amount1, amount2, value;
    std::string flag;
};

class SumCurr : public ::testing::Test {
protected:
    // Zeroed, so TearDown can test its created mark even when a test stops before starting the
    // list.
    LinkedList list{};
    fakekeys::Projects projects;

    void SetUp() override
    {
        fakekeys::reset_all();
        projects.install({});
    }
    void TearDown() override
    {
        // Some tests destroy the list between rounds and start it again, so only one still marked
        // as created is destroyed here.
        if (list.created == LIST_CREATED) ListDestroy(&list);
        fakekeys::restore_all();
    }
    // Adds one posting with a fixed type, posting date, reference and first three key texts. Two
    // calls therefore differ only in what the test passes, and anything that keeps their totals
    // apart must be among those arguments.
    void add(const char *currency, double a1, double a2, double value, const char *flag,
             const char *account = "4000", const char *effective = "", const char *key4 = nullptr)
    {
        SumCurrTexts t = {};
        t.key_text1 = "2026";
        t.key_text2 = "02";
        t.key_text3 = "CUST1";
        t.key_text4 = key4;
        t.analysis[0] = "AN1";
        SumCurrAdd(&list, "1", currency, a1, a2, value, flag, "10/02/26", account, "REF", &t, effective);
    }
    // Reads the list from its first total to the end. The restart flag is 1 on the first call
    // only, then 0 to continue, and a zero result from SumCurrNext ends the loop. Reading does not
    // use the totals up, so it can be repeated on the same list.
    std::vector<Total> totals(const char *selector = "ITEM")
    {
        std::vector<Total> all;
        char type[2], currency[4], date[9], account[17], reference[11], flag[2];
        // key4 starts as an empty string so that it can be read even if no call fills it.
        char key1[5], key2[3], key3[9], key4[4] = "", text1[11], an[3][11];
        double a1, a2, value;
        for (int restart = 1;; restart = 0) {
            // Set again before each call: if the selector makes SumCurrNext leave the analysis
            // outputs alone, this marker shows up in analysis1 instead of a text from the previous
            // total.
            std::strcpy(an[0], "kept");
            SumCurrOutputs out = {};
            out.key_text1 = key1;
            out.key_text2 = key2;
            out.key_text3 = key3;
            out.key_text4 = key4;
            out.text1 = text1;
            for (int i = 0; i < 3; ++i) out.analysis[i] = an[i];
            if (!SumCurrNext(&list, restart, type, currency, &a1, &a2, &value, flag, date, account,
                             reference, selector, &out))
                break;
            all.push_back({type, currency, date, fieldtext::trimmed(account), fieldtext::trimmed(reference),
                           key1, fieldtext::trimmed(key3), key4, an[0], a1, a2, value, flag});
        }
        return all;
    }
};

TEST_F(SumCurr, EqualKeysAddUpAndComeBackReversed)
{
    SumCurrReset(&list, "SL");
    add("GBP", 100, 10, 1.5, "A");
    add("GBP", 50, 5, 2.5, "B");
    const auto t = totals();
    ASSERT_EQ(t.size(), 1u);
    // 100 + 50 = 150, handed back with its sign reversed.
    EXPECT_DOUBLE_EQ(t[0].amount1, -150);
    EXPECT_DOUBLE_EQ(t[0].amount2, -15);
    EXPECT_DOUBLE_EQ(t[0].value, 2.5);   // the later posting's value and flag
    EXPECT_EQ(t[0].flag, "B");
    EXPECT_EQ(t[0].currency, "GBP");
    EXPECT_EQ(t[0].account, "4000");
    EXPECT_EQ(t[0].reference, "REF");
    EXPECT_EQ(t[0].key1, "2026");
    EXPECT_EQ(t[0].key3, "CUST1");
    EXPECT_EQ(t[0].date, "10/02/26");
    EXPECT_EQ(t[0].analysis1, "AN1");
    // At the end nothing more comes and a restart reads from the first again.
    EXPECT_EQ(totals().size(), 1u);
}

TEST_F(SumCurr, CurrenciesAndAccountsNeverMerge)
{
    SumCurrInit(&list);
    add("USD", 1, 0, 0, "");
    add("EUR", 2, 0, 0, "");
    add("EUR", 4, 0, 0, "", "3000");
    const auto t = totals();
    ASSERT_EQ(t.size(), 3u);
    // Currency sorts before account, so both EUR totals precede USD although the USD posting was
    // added first.
    EXPECT_EQ(t[0].currency + t[0].account, "EUR3000");
    EXPECT_EQ(t[1].currency + t[1].account, "EUR4000");
    EXPECT_EQ(t[2].currency + t[2].account, "USD4000");
    EXPECT_DOUBLE_EQ(t[2].amount1, -1);
}

TEST_F(SumCurr, EffectiveDatesSplitTotalsOnlyWhenTheLedgerAsks)
{
    // Set before the reset, which names the ledger; the mode is then -1 for splitting and 0 for
    // not splitting.
    fakekeys::values()["SLCONTEFF"] = "YES";
    SumCurrReset(&list, "SL");
    EXPECT_EQ(SumCurrEffectiveDateMode(), -1);
    add("GBP", 1, 0, 0, "", "4000", "01/03/26");
    add("GBP", 2, 0, 0, "", "4000", "02/03/26");
    add("GBP", 4, 0, 0, "", "4000", "");
    auto t = totals();
    ASSERT_EQ(t.size(), 3u);
    // The posting without an effective date was added last but comes first. The others report
    // their effective date in place of the posting date.
    EXPECT_EQ(t[0].date, "10/02/26");   // no effective date: the posting date
    EXPECT_EQ(t[1].date, "01/03/26");
    EXPECT_EQ(t[2].date, "02/03/26");
    ListDestroy(&list);

    // SLCONTEFF is still YES here, so these rounds also show that one ledger's setting does not
    // carry over to another. PL is set to NO, while this test gives NL and the empty ledger no
    // setting.
    for (const char *ledger : {"PL", "NL", ""}) {
        fakekeys::values()["PLCONTEFF"] = "NO";
        SumCurrReset(&list, ledger);
        EXPECT_EQ(SumCurrEffectiveDateMode(), 0) << ledger;
        add("GBP", 1, 0, 0, "", "4000", "01/03/26");
        add("GBP", 2, 0, 0, "", "4000", "02/03/26");
        t = totals();
        ASSERT_EQ(t.size(), 1u) << ledger;
        EXPECT_EQ(t[0].date, "10/02/26") << ledger;
        EXPECT_DOUBLE_EQ(t[0].amount1, -3) << ledger;
        ListDestroy(&list);
    }
}

TEST_F(SumCurr, BatchSelectorLeavesTheAnalysisOutputs)
{
    SumCurrInit(&list);
    add("GBP", 1, 0, 0, "");
    const auto t = totals("BATCH");
    ASSERT_EQ(t.size(), 1u);
    // The posting carried AN1, yet the marker set by totals() is still in the buffer.
    EXPECT_EQ(t[0].analysis1, "kept");
}

TEST_F(SumCurr, FourthKeyTextOnlyWithItsSwitch)
{
    SumCurrInit(&list);
    add("GBP", 1, 0, 0, "", "4000", "", "P01");
    add("GBP", 2, 0, 0, "", "4000", "", "P02");
    auto t = totals();
    // P01 and P02 differ only in the fourth key text, which does not split totals without the
    // switch.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].key4, "");
    ListDestroy(&list);

    projects.install({"DA1236", "DA0370"});   // the one needs the other
    // The switches have changed in mid-test, so the run state is reset before the list is started
    // again.
    ResetRunState();
    SumCurrInit(&list);
    add("GBP", 1, 0, 0, "", "4000", "", "P01");
    add("GBP", 2, 0, 0, "", "4000", "", "P02");
    t = totals();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].key4, "P01");
    EXPECT_EQ(t[1].key4, "P02");
}

TEST_F(SumCurr, DualCurrencyTotalsKeepTheirConversionAndTheLastValue)
{
    projects.install({"DA0659"});
    ResetRunState();
    CurrConversion *shared = CurrSharedConversion();
    // The conversion is one shared object that outlives the test: the adds take their rate from it
    // and SumCurrNext writes into it. Its contents are copied here to be put back at the end.
    const CurrConversion saved = *shared;
    SumCurrInit(&list);
    shared->exchange_rate1 = 1.1;
    add("EUR", 10, 11, 1.1, "*");
    shared->exchange_rate1 = 1.2;
    add("EUR", 10, 12, 1.2, "/");   // adds into the EUR total, whose conversion stays
    add("USD", 5, 6, 1.3, "*");     // one posting alone keeps its own value too
    // A rate no posting used, so reading 1.1 or 1.2 below proves that SumCurrNext put the total's
    // own conversion back.
    shared->exchange_rate1 = 9.9;
    char type[2], currency[4], date[9], account[17], reference[11], flag[2];
    double a1, a2, value;
    // Returns -1 for each total and 0 at the end; a null outputs pointer is accepted.
    ASSERT_EQ(SumCurrNext(&list, 1, type, currency, &a1, &a2, &value, flag, date, account, reference, "", nullptr), -1);
    EXPECT_STREQ(currency, "EUR");
    // The rate is from the first EUR posting, while the value and flag below are from the second.
    EXPECT_DOUBLE_EQ(shared->exchange_rate1, 1.1);
    EXPECT_DOUBLE_EQ(value, 1.2);
    EXPECT_STREQ(flag, "/");
    ASSERT_EQ(SumCurrNext(&list, 0, type, currency, &a1, &a2, &value, flag, date, account, reference, "", nullptr), -1);
    EXPECT_STREQ(currency, "USD");
    // USD was added while the shared rate was still 1.2; its 1.3 is the posting's value, not the
    // rate.
    EXPECT_DOUBLE_EQ(shared->exchange_rate1, 1.2);
    EXPECT_DOUBLE_EQ(value, 1.3);
    EXPECT_STREQ(flag, "*");
    EXPECT_EQ(SumCurrNext(&list, 0, type, currency, &a1, &a2, &value, flag, date, account, reference, "", nullptr), 0);
    EXPECT_STREQ(currency, "USD");   // the end changes no output
    *shared = saved;
}

TEST_F(SumCurr, ShortFormsPassTheirArgumentsOn)
{
    SumCurrInit(&list);
    // Nearly every argument is distinct, so texts passed on in the wrong order would show in the
    // checks below.
    SumCurrAddShort(&list, "2", "GBP", 3, 4, 0, "F", "K1", "K2", "05/01/26", "5000", "R1", "K3", "T1", "X", "Y", "Z");
    char type[2], currency[4], date[9], account[17], reference[11], flag[2], k1[5], k2[3], k3[9], t1[11];
    char a[11], b[11], c[11];
    double a1, a2, value;
    ASSERT_EQ(SumCurrNextShort(&list, 1, type, currency, &a1, &a2, &value, flag, k1, k2, date, account, reference,
                               k3, t1, a, b, c, ""),
              -1);
    EXPECT_STREQ(type, "2");
    // The key texts can come back padded to their field width, hence the trimming.
    EXPECT_EQ(fieldtext::trimmed(k1), "K1");
    EXPECT_EQ(fieldtext::trimmed(k2), "K2");
    EXPECT_EQ(fieldtext::trimmed(k3), "K3");
    EXPECT_STREQ(t1, "T1");
    EXPECT_STREQ(c, "Z");
    EXPECT_STREQ(date, "05/01/26");
    EXPECT_DOUBLE_EQ(a2, -4);
}

}  // namespace

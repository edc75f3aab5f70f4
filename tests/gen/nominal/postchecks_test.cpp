// Checks of the posting routine on both backends: reporting amounts added
// up per company and currency, the account and tolerance a reporting
// difference may be rounded to, the dual-currency rates of a transaction,
// and the rate records and display formats of currencies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "linkedlist.h"
#include "syskeys.h"
#include "postchecks.h"
#include "nominal_company.h"

namespace {

using namespace nominal_test;

// Seeds currencies, rate pairs and rounding masters, then checks the posting routine's currency
// helpers against them. A row with just a second currency describes that currency with its
// rounding account and tolerance, a row with just a type describes the type, and a row with both
// currencies is a rate pair. Reporting amounts go into a linked list and are read back in key
// order, while the other helpers fill buffers or records of the caller. Many expected values below
// come straight from these rows, so a change here has to be followed through the tests.
const std::string kCurrencies = std::string(kPoundKeys) + R"(

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals,further_text,further_amount
,,GBP,,Pound sterling,,,,2,9999-998,0.05
,,USD,,Dollar,,,,3,9999-USD,0.5
,,CHF,,Franc,,,,2,,0
,,NOK,,Krone,,,,2,9999-NOK,0.5
,,,01,,,Period rates,P,0,,0
GBP,26,USD,01,Dollar,/,Period rates,P,2,,0
EUR,26,CHF,01,Franc,*,Period rates,P,2,,0
)";

// Gives each test a company with the currency rows and the masters that rounding accounts are
// looked up in. The list starts zeroed, so TearDown can tell whether a test created it.
class PostChecks : public NominalCompany {
protected:
    void SetUp() override
    {
        NominalCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns to here and does not stop this
        // function, so it has to be checked before rows are put into a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kCurrencies);
        put_master("9999-998", "");
        put_master("9999-USD", "USD");
        put_master("9999-NOK", "GBP");   // not in the currency it rounds
        // The rounding account of company C2: the same ending as 9999-USD under another first
        // segment.
        put_master("C2-USD", "USD");
    }
    void TearDown() override
    {
        // The list goes first, while the company it was used in is still there.
        if (list_.created == LIST_CREATED) ListDestroy(&list_);
        NominalCompany::TearDown();
    }
    std::vector<NlReptEntry> entries()
    {
        std::vector<NlReptEntry> out;
        NlReptEntry e;
        for (int mode = 'F'; ListRead(&list_, mode, 0, nullptr, &e); mode = 'N') out.push_back(e);
        return out;
    }
    LinkedList list_{};
};

// Builds a master in memory without storing it; the list functions are handed the record itself.
NlmastRec code(const char *post_code, const char *currency)
{
    NlmastRec m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.post_code, sizeof m.post_code, "%-16.16s", post_code);
    std::snprintf(m.currency, sizeof m.currency, "%s", currency);
    return m;
}

TEST_P(PostChecks, ReportingAmountsAddUpByCurrency)
{
    ASSERT_TRUE(NlReptListCreate(&list_));
    NlmastRec usd = code("C1-100", "USD"), home = code("C2-200", "");
    ASSERT_TRUE(NlReptListAdd(10.5, &usd, &list_, 0));
    // Amounts of one currency are netted with their signs: 10.5 - 4.25 = 6.25 in a single entry.
    ASSERT_TRUE(NlReptListAdd(-4.25, &usd, &list_, 0));
    ASSERT_TRUE(NlReptListAdd(3.0, &home, &list_, 0));
    std::vector<NlReptEntry> got = entries();
    ASSERT_EQ(got.size(), 2u);
    // With the company flag at 0 the company part of the key is sixteen blanks. GBP was added last
    // but is read first, as the entries come back in key order.
    EXPECT_EQ(std::string(got[0].key), std::string(16, ' ') + "GBP") << "no currency: the base currency";
    EXPECT_DOUBLE_EQ(got[0].amount, 3.0);
    EXPECT_EQ(std::string(got[1].key), std::string(16, ' ') + "USD");
    EXPECT_DOUBLE_EQ(got[1].amount, 6.25);
}

TEST_P(PostChecks, ReportingAmountsOfSeveralCompaniesAreKeptApart)
{
    ASSERT_TRUE(NlReptListCreate(&list_));
    NlmastRec a = code("C1-100", "USD"), b = code("C2-100", "USD"), c = code("C1-200", "USD");
    // With the flag at 1 the part of the code before the dash becomes the company, so C1-100 and
    // C1-200 share an entry of 1 + 4 = 5 and C2 keeps its own 2.
    NlReptListAdd(1.0, &a, &list_, 1);
    NlReptListAdd(2.0, &b, &list_, 1);
    NlReptListAdd(4.0, &c, &list_, 1);
    std::vector<NlReptEntry> got = entries();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::string(got[0].key), "C1              USD");
    EXPECT_DOUBLE_EQ(got[0].amount, 5.0);
    EXPECT_EQ(std::string(got[1].key), "C2              USD");
    EXPECT_DOUBLE_EQ(got[1].amount, 2.0);
}

TEST_P(PostChecks, ReportingRoundingAccountOfACurrency)
{
    char error[256], account[17], tolerance[11];
    // Success is -1 and refusal 0. Account and tolerance come from the currency's own row:
    // 9999-USD and 0.5, the latter as text right-aligned in ten characters.
    ASSERT_EQ(NlReptRoundAccount("USD", error, account, tolerance, "", 0), -1) << error;
    EXPECT_STREQ(account, "9999-USD");
    EXPECT_STREQ(tolerance, "  0.500000");
    ASSERT_EQ(NlReptRoundAccount("GBP", error, account, tolerance, "", 0), -1) << error;
    EXPECT_STREQ(account, "9999-998") << "a master without a currency keeps the base currency";
    // Under several companies the account is the entry's company's.
    ASSERT_EQ(NlReptRoundAccount("USD", error, account, tolerance, "C2", 1), -1) << error;
    // C2 takes the place of the leading 9999 in the account named by the USD row.
    EXPECT_STREQ(account, "C2-USD");
    struct Case {
        const char *currency, *company;
        int multi;
        const char *refused;
    } cases[] = {
        {"XYZ", "", 0, "invalid_currcode"},
        {"CHF", "", 0, "invalid_rept_rnd"},   // no account given
        {"NOK", "", 0, "invalid_rept_rnd"},   // the account is in another currency
        {"USD", "C3", 1, "invalid_rept_rnd"}, // the company has no such account
    };
    for (const Case &c : cases) {
        // Put back for each case, so that the empty account checked below proves a refusal clears
        // what was there.
        std::strcpy(account, "old");
        EXPECT_EQ(NlReptRoundAccount(c.currency, error, account, tolerance, c.company, c.multi), 0) << c.currency;
        EXPECT_NE(std::string(error).find(c.refused), std::string::npos) << c.currency << ": " << error;
        EXPECT_STREQ(account, "") << c.currency;
    }
}

TEST_P(PostChecks, DualCurrencyRatesOfATransaction)
{
    NltranX x;
    std::memset(&x, 'z', sizeof x);
    NlEmuSetBaseRates(&x, 1.5, 0.25, "*", "/");
    // Called after the base rates and before any check, so the checks also show that setting one
    // pair leaves the other alone.
    NlEmuSetReptRates(&x, 2.0, 0.0, "/", "");
    EXPECT_DOUBLE_EQ(x.txn_rate1, 1.5);
    EXPECT_DOUBLE_EQ(x.txn_rate2, 0.25);
    EXPECT_STREQ(x.txn_op1, "*");
    EXPECT_STREQ(x.txn_op2, "/");
    EXPECT_DOUBLE_EQ(x.rep_rate1, 2.0);
    EXPECT_DOUBLE_EQ(x.rep_rate2, 0.0);
    EXPECT_STREQ(x.rep_op1, "/");
    EXPECT_STREQ(x.rep_op2, "");
    EXPECT_EQ(x.second_ref[0], 'z') << "the rest of the extension is left alone";
}

TEST_P(PostChecks, RateRecordAgainstTheBaseCurrency)
{
    CencurRow r;
    // An array with room for three letters, not a literal, because a blank currency is overwritten
    // with the base currency.
    char currency[4] = "USD";
    ASSERT_EQ(NlCurrencyRateRecord(currency, &r), 1);
    EXPECT_EQ(std::string(r.first_currency, 3), "GBP");
    // USD also has a descriptive row with no year; the year 26 shows that the pair with GBP was
    // chosen.
    EXPECT_EQ(std::string(r.rate_year, 2), "26") << "the pair's own row";
    EXPECT_STREQ(r.currconv, "/");
    char none[4] = "";
    ASSERT_EQ(NlCurrencyRateRecord(none, &r), 1);
    EXPECT_STREQ(none, "GBP") << "a blank currency is the base currency";
    EXPECT_STREQ(r.currconv, "*");
    EXPECT_EQ(std::string(r.first_currency, 3), "GBP");
    // A currency paired only with another currency, and one not on file.
    for (const char *code : {"CHF", "XYZ"}) {
        // A fresh writable copy, since the function may change its argument.
        char c[4];
        std::snprintf(c, sizeof c, "%s", code);
        // Filled with z so that the zeros checked below must come from the call, even though no
        // record was found.
        std::memset(&r, 'z', sizeof r);
        EXPECT_EQ(NlCurrencyRateRecord(c, &r), 0) << code;
        EXPECT_EQ(+r.decimals, 0) << code << ": the record is cleared";
        EXPECT_EQ(r.first_currency[0], '\0') << code;
    }
}

TEST_P(PostChecks, DisplayFormatOfACurrency)
{
    NlCurrencyDisplay d;
    NlCurrencyDisplayFormat("USD", "01", 12.5, &d);
    // The descriptive row of USD says 3 decimals and its pair with GBP says 2; the pair wins, and
    // both formats follow from it.
    EXPECT_EQ(+d.decimals, 2) << "the decimals of the pair's record";
    EXPECT_STREQ(d.print_format, "%20.2f");
    EXPECT_STREQ(d.input_format, "N20.2");
    EXPECT_STREQ(d.operator_text, "/");
    EXPECT_STREQ(d.type_text, "Period rates");
    EXPECT_DOUBLE_EQ(d.amount, 12.5);
    NlCurrencyDisplayFormat("GBP", "99", 1.0, &d);
    EXPECT_STREQ(d.print_format, "%20.2f");
    EXPECT_STREQ(d.operator_text, "*");
    EXPECT_STREQ(d.type_text, "") << "a type not on file has no text";
}

TEST_P(PostChecks, SystemDirectoryOfTheVoteLedgerCompany)
{
    char company[9];
    testco::drop_key("VLFILESDD");
    testco::drop_key("VLCOMPANY");
    EXPECT_EQ(NlVoteLedgerSysDir(DBI_MODE_ENQUIRY, company), -1) << "no directory named";
    // The company is filled with eight blanks even when no handle is returned, so the caller never
    // reads an unset buffer.
    EXPECT_STREQ(company, "        ");
    // The vote ledger kept in this company's own directory: its keys are
    // read through the handle.
    testco::set_key("VLFILESDD", Get_wdname());
    testco::set_key("VLCOMPANY", "VL");
    testco::set_key("VLMARKER", "found through the handle");
    const int handle = NlVoteLedgerSysDir(DBI_MODE_ENQUIRY, company);
    ASSERT_GE(handle, 0);
    EXPECT_STREQ(company, "VL      ");
    const char *value = SysdirRowValue(handle, "VLMARKER");
    ASSERT_NE(value, nullptr);
    // Compares the 24 characters of the marker and leaves out any padding after them.
    EXPECT_EQ(std::string(value).substr(0, 24), "found through the handle");
    // The handle is handed over open, so closing it is up to the caller, once the values are read.
    dbi_close(handle, 0);
}

ORDFEED_ON_BOTH_BACKENDS(PostChecks);

}  // namespace

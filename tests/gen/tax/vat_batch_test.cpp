// The VAT register batch and its protocol sample numbers, over a company on
// both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "korel.h"
#include "letter_rows.h"
#include "linkedlist.h"
#include "listreg.h"
#include "nominal_services.h"
#include "sorders_services.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// Fields shared by the whole batch: period, ledger, document, account and batch number. The third
// character of the batch number, X, is what CompanyPartOfAGroup expects back for the sales ledger.
CevatrgRec batch_template(const char *source)
{
    CevatrgRec t;
    std::memset(&t, 0, sizeof t);
    std::snprintf(t.year, sizeof t.year, "26");
    std::snprintf(t.period, sizeof t.period, "02");
    std::snprintf(t.source, sizeof t.source, "%s", source);
    std::snprintf(t.tranno, sizeof t.tranno, "INV0000077");
    std::snprintf(t.corscode, sizeof t.corscode, "CUST01");
    std::snprintf(t.batno, sizeof t.batno, "B1X004");
    std::snprintf(t.trandate_s, sizeof t.trandate_s, "05/02/26");
    t.defer[0] = 'N';
    return t;
}

// A line as a posting would hand it over, with base and transaction amounts alike. The sample
// number stays blank, since VatRegisterAddLine fills it in and the tests read it back from this
// record.
CevatrgRec batch_line(const char *code, const char *type, double net, double vat)
{
    CevatrgRec l;
    std::memset(&l, 0, sizeof l);
    std::snprintf(l.vatcode, sizeof l.vatcode, "%s", code);
    std::snprintf(l.trantype, sizeof l.trantype, "%s", type);
    std::snprintf(l.tcurrcode, sizeof l.tcurrcode, "EUR");
    std::snprintf(l.tranno, sizeof l.tranno, "INV0000077");   // a register line's own document number
    l.netbase = net;
    l.vatbase = vat;
    l.nettran = net;
    l.vattran = vat;
    l.vattype[0] = 'N';
    std::snprintf(l.protdate, sizeof l.protdate, "06/02/26");
    std::snprintf(l.reg_code, sizeof l.reg_code, "VA1");
    l.line_kind[0] = 'N';
    return l;
}

// Builds the first key of a register row: year, period, company, VAT code, ledger, type, document,
// account, currency, register and ten blanks. Every part is padded and cut to a fixed width, 54
// characters in all, so a blank part still takes its place.
std::string key1(const char *company, const char *code, const char *type, const char *source = "SL")
{
    char k[64];
    std::snprintf(k, sizeof k, "%-2.2s%-2.2s%-8.8s%-3.3s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s%-10.10s", "26", "02",
                  company, code, source, type, "INV0000077", "CUST01", "EUR", "VA1", "");
    return k;
}

// The open batch and the kept list pointer outlive a single test, so the fixture clears both
// afterwards. The counters start at different values, which lets a test see from a sample number
// which counter was used.
class Batch : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_vat_code("S", 20);
        put_vat_code("R", 5);
        testco::set_key("SLLASTVPI", "000041");
        testco::set_key("SLLASTVPC", "000007");
        testco::set_key("NLLASTVPP", "000001");
        testco::set_key("NLLASTVPR", "000002");
        testco::set_key("PLLASTVPI", "000001");
    }
    void TearDown() override
    {
        // Lines left in an open batch would make the next VatRegisterBegin end the run, so a test
        // that stopped early is flushed here.
        if (VatRegisterBatchOpen()) VatRegisterFlush();
        // Takes back a pointer to a list that was local to a test and is gone by now.
        KeepListPointer(nullptr, 3);
        VatRegFixture::TearDown();
    }
    // The company is the last part of the path. Without a slash, npos + 1 wraps to 0 and the whole
    // text is returned.
    std::string company() const
    {
        const size_t slash = company_.find_last_of('/');
        return company_.substr(slash + 1);
    }
};

// Lines that agree in code, type, currency and register are summed, and one row is written at the
// flush. Adding a line gives it its sample number at once; the amounts reach the table only with
// the flush.
TEST_P(Batch, LinesOfOneGroupBecomeOneRegisterLine)
{
    CevatrgRec t = batch_template("SL");
    VatRegisterBegin(&t, 0);
    CevatrgRec a = batch_line("S", "INV", 10.1234561, 2.0000004);
    CevatrgRec b = batch_line("S", "INV", 5.0000001, 1.0000001);
    VatRegisterAddLine(&a, "", "N");
    VatRegisterAddLine(&b, "", "N");
    EXPECT_STREQ(a.protno, "000042");
    EXPECT_STREQ(b.protno, "000042");   // one type, one sample number
    ASSERT_EQ(VatRegisterFlush(), -1);
    EXPECT_EQ(VatRegisterBatchOpen(), 0);
    CevatrgRow row;
    std::memset(&row, 0, sizeof row);
    ASSERT_TRUE(testco::row_exists(path(TABLE_CEVATRG), key1(company().c_str(), "S", "INV").c_str(), &row, sizeof row));
    // 10.1234561 + 5.0000001 = 15.1234562, which is stored as 15.123456. The VAT, 3.0000005, goes
    // up to 3.000001, while the full VAT beside it keeps the seventh decimal.
    EXPECT_DOUBLE_EQ(row.netbase, 15.123456);   // summed, then rounded to six decimals
    EXPECT_DOUBLE_EQ(row.vatbase, 3.000001);
    EXPECT_DOUBLE_EQ(row.vatrate, 20);
    EXPECT_NEAR(row.fullvatbase, 3.0000005, 1e-12);   // the full VAT is kept as summed
    EXPECT_STREQ(row.batno, "B1X004");
    // The unary plus hands the macro the date's value; without it the macro would take a reference
    // to the field.
    EXPECT_EQ(+row.trandate, datchk("05/02/26"));
    const std::string key2 = row.key2_text;
    // In the second key the company takes eight characters from position 4, and the sample number
    // six from position 18.
    EXPECT_EQ(key2.substr(4, 8), company() + std::string(8 - company().size(), ' '));
    EXPECT_EQ(key2.substr(18, 6), "000042");
    EXPECT_EQ(testco::key_value("SLLASTVPI"), "000042");
}

// The counter depends on the type and not on the VAT code. INV moves SLLASTVPI from 41 to 42, CRN
// moves SLLASTVPC from 7 to 8, and the second INV line takes 42 again although its code is R.
TEST_P(Batch, EachTransactionTypeHasItsOwnCounter)
{
    CevatrgRec t = batch_template("SL");
    VatRegisterBegin(&t, 0);
    CevatrgRec inv = batch_line("S", "INV", 10, 2);
    CevatrgRec crn = batch_line("S", "CRN", -4, -0.8);
    CevatrgRec inv2 = batch_line("R", "INV", 10, 0.5);
    VatRegisterAddLine(&inv, "", "N");
    VatRegisterAddLine(&crn, "", "N");
    VatRegisterAddLine(&inv2, "", "N");
    EXPECT_STREQ(inv.protno, "000042");
    EXPECT_STREQ(crn.protno, "000008");
    EXPECT_STREQ(inv2.protno, "000042");
    ASSERT_EQ(VatRegisterFlush(), -1);
    CevatrgRow row;
    EXPECT_TRUE(testco::row_exists(path(TABLE_CEVATRG), key1(company().c_str(), "S", "CRN").c_str(), &row, sizeof row));
    EXPECT_TRUE(testco::row_exists(path(TABLE_CEVATRG), key1(company().c_str(), "R", "INV").c_str(), &row, sizeof row));
    // The row was last filled by the lookup of code R, whose rate is 5.
    EXPECT_DOUBLE_EQ(row.vatrate, 5);
}

TEST_P(Batch, ACorrelationListNumbersFromTheRunAndLearnsEachGroupsRow)
{
    LinkedList correlation;
    VatCorrelationListCreate(&correlation);
    // The batch is not given the list as an argument; it finds it through this kept pointer, which
    // is therefore set before the first line is added.
    KeepListPointer(&correlation, 3);
    // Sets the run's own count back to zero, so that the first type of this test gets 000001.
    VatProtSampleCounter(0);
    CevatrgRec t = batch_template("SL");
    VatRegisterBegin(&t, 0);
    CevatrgRec inv = batch_line("S", "INV", 10, 2);
    CevatrgRec crn = batch_line("S", "CRN", -4, -0.8);
    CevatrgRec inv2 = batch_line("R", "INV", 10, 0.5);
    // Same code and type as the first line, so it joins that group: four lines make three entries.
    CevatrgRec inv3 = batch_line("S", "INV", 1, 0.2);
    VatRegisterAddLine(&inv, "", "N");
    VatRegisterAddLine(&crn, "", "N");
    VatRegisterAddLine(&inv2, "", "N");
    VatRegisterAddLine(&inv3, "", "N");
    EXPECT_STREQ(inv.protno, "000001");
    EXPECT_STREQ(crn.protno, "000002");
    EXPECT_STREQ(inv2.protno, "000001");
    EXPECT_EQ(testco::key_value("SLLASTVPI"), "000041") << "the ledger's counter is left alone";
    EXPECT_EQ(correlation.count, 3) << "one entry a group";
    ASSERT_EQ(VatRegisterFlush(), -1);
    const std::string co = company() + std::string(8 - company().size(), ' ');
    // Until the flush a group is known by a shorter key: the company padded to eight, the line
    // kind N, the code padded to three, the type and the currency. After the flush the entry also
    // holds the key of the row written, which is looked up here.
    const struct {
        const char *pending, *code, *type;
    } groups[] = {{"NS  INVEUR", "S", "INV"}, {"NS  CRNEUR", "S", "CRN"}, {"NR  INVEUR", "R", "INV"}};
    for (const auto &g : groups) {
        VatCorrelationEntry entry;
        char key[sizeof entry.pending_key];
        std::snprintf(key, sizeof key, "%s%s", co.c_str(), g.pending);
        ASSERT_TRUE(ListRead(&correlation, 'D', 0, key, &entry)) << key;
        EXPECT_EQ(std::string(entry.row_key), key1(company().c_str(), g.code, g.type)) << key;
        CevatrgRow row;
        EXPECT_TRUE(testco::row_exists(path(TABLE_CEVATRG), entry.row_key, &row, sizeof row)) << entry.row_key;
    }
    // The pointer is withdrawn before the list is destroyed, so that the register code is not left
    // holding a dead list.
    KeepListPointer(nullptr, 3);
    ListDestroy(&correlation);
}

// With VATPROTSAM at YES the number of the first line serves for the whole batch. The credit note
// takes 42 as well, and its own counter stays at 7.
TEST_P(Batch, OneSampleNumberForTheWholeBatchUnderVatProtSam)
{
    testco::set_key("VATPROTSAM", "YES");
    CevatrgRec t = batch_template("SL");
    VatRegisterBegin(&t, 0);
    CevatrgRec inv = batch_line("S", "INV", 10, 2);
    CevatrgRec crn = batch_line("R", "CRN", -4, -0.2);
    VatRegisterAddLine(&inv, "", "N");
    VatRegisterAddLine(&crn, "", "N");
    EXPECT_STREQ(inv.protno, "000042");
    EXPECT_STREQ(crn.protno, "000042");
    EXPECT_EQ(testco::key_value("SLLASTVPC"), "000007");
    ASSERT_EQ(VatRegisterFlush(), -1);
}

TEST_P(Batch, SampleCounters)
{
    char out[7] = "";
    // The highest six-digit number is followed by 000001; zero is not given out.
    testco::set_key("SLLASTVPI", "999999");
    ASSERT_EQ(VatProtSampleNext(out, "SL", "INV", 1), -1);
    EXPECT_STREQ(out, "000001");
    EXPECT_EQ(testco::key_value("SLLASTVPI"), "000001");
    // The last letter of the setting comes from the type: R on the nominal ledger reads NLLASTVPR,
    // which goes from 2 to 3.
    ASSERT_EQ(VatProtSampleNext(out, "NL", "R", 1), -1);
    EXPECT_STREQ(out, "000003");
    ASSERT_EQ(VatProtSampleCheck("NL"), -1);
    EXPECT_STREQ(out, "000003");
    // Puts both sales counters to zero and leaves those of the nominal ledger alone.
    ASSERT_EQ(VatProtSampleReset("SL", 1), -1);
    EXPECT_EQ(testco::key_value("SLLASTVPI"), "000000");
    EXPECT_EQ(testco::key_value("SLLASTVPC"), "000000");
    EXPECT_EQ(testco::key_value("NLLASTVPP"), "000001");
    // A missing counter: silently, with a pop-up, or the end of the run.
    testco::drop_key("SLLASTVPC");
    EXPECT_EQ(VatProtSampleReset("SL", 0), 0);
    EXPECT_EQ(testco::key_value("SLLASTVPI"), "000000");
    scr_log_clear();
    EXPECT_EQ(VatProtSampleNext(out, "SL", "C", -1), 0);
    EXPECT_TRUE(fakekeys::popped("system_key_missing"));
    // EXPECT_EXIT runs its statement in a child process. Disconnecting first keeps parent and
    // child from sharing one open backend connection.
    disconnect();
    // SLLASTVPC is still missing, and this check ends the run with exit code 3 where the calls
    // above only answered 0.
    EXPECT_EXIT(VatProtSampleCheck("SL"), ::testing::ExitedWithCode(3), "");
}

TEST_P(Batch, CompanyPartOfAGroup)
{
    CevatrgRec t = batch_template("NL");
    char out[9] = "";
    // With a second argument of 1 the company comes from the posting, in a way that depends on the
    // ledger: for NL it is the part of the account before the dash, or the first eight characters
    // where there is none.
    VatRegisterBegin(&t, 1);
    VatRegisterCompany(out, "AB12-3000");
    EXPECT_STREQ(out, "AB12");
    VatRegisterCompany(out, "ABCDEFGHIJ");
    EXPECT_STREQ(out, "ABCDEFGH");
    // Each change of ledger needs a batch of its own. No lines were added, so this only closes the
    // one before.
    VatRegisterFlush();
    t = batch_template("SL");
    VatRegisterBegin(&t, 1);
    VatRegisterCompany(out, "AB12-3000");
    EXPECT_STREQ(out, "X");   // the third character of the batch
    VatRegisterFlush();
    t = batch_template("XX");
    VatRegisterBegin(&t, 1);
    VatRegisterCompany(out, "");
    // A ledger that the grouping does not know gives this marker text in place of a company.
    EXPECT_STREQ(out, "badmodul");
    VatRegisterFlush();
    t = batch_template("NL");
    // With 0 the account is ignored and the company is the one being run.
    VatRegisterBegin(&t, 0);
    VatRegisterCompany(out, "AB12-3000");
    EXPECT_EQ(std::string(out), company());
    VatRegisterFlush();
}

// The two lines agree in code and type but belong to accounts of different companies, so they stay
// two rows of 10 and 20. The sample number still follows the type alone, and both carry 000003.
TEST_P(Batch, NominalGroupsOfEachCompany)
{
    testco::set_key("NLLASTVPI", "000002");   // the counter of the type's first letter
    CevatrgRec t = batch_template("NL");
    VatRegisterBegin(&t, 1);
    CevatrgRec a = batch_line("S", "INV", 10, 2);
    CevatrgRec b = batch_line("S", "INV", 20, 4);
    VatRegisterAddLine(&a, "AB12-3000", "N");
    VatRegisterAddLine(&b, "CD34-3000", "N");
    EXPECT_STREQ(a.protno, "000003");
    EXPECT_STREQ(b.protno, "000003");
    ASSERT_EQ(VatRegisterFlush(), -1);
    CevatrgRow row;
    ASSERT_TRUE(testco::row_exists(path(TABLE_CEVATRG), key1("AB12", "S", "INV", "NL").c_str(), &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.netbase, 10);
    ASSERT_TRUE(testco::row_exists(path(TABLE_CEVATRG), key1("CD34", "S", "INV", "NL").c_str(), &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.netbase, 20);
}

TEST_P(Batch, BeginningAgainOverUnwrittenLinesEndsTheRun)
{
    CevatrgRec t = batch_template("SL");
    VatRegisterBegin(&t, 0);
    CevatrgRec a = batch_line("S", "INV", 10, 2);
    VatRegisterAddLine(&a, "", "N");
    disconnect();
    // Only the child process ends. The batch in this process still holds its line, and the flush
    // below writes it.
    EXPECT_EXIT(VatRegisterBegin(&t, 0), ::testing::ExitedWithCode(3), "");
    // An empty batch may be begun again.
    ASSERT_EQ(VatRegisterFlush(), -1);
    VatRegisterBegin(&t, 0);
    // Beginning twice is accepted as long as no line has been added in between; otherwise this
    // call would end the test program.
    VatRegisterBegin(&t, 0);
    EXPECT_EQ(VatRegisterBatchOpen(), 1);
}

// Sets up a clash of keys: the second batch repeats code, type and sample number of a row already
// written. The flush answers 0 and shows a pop-up for that group, yet the group of code R after it
// must still reach the table.
TEST_P(Batch, AFailedWriteIsCountedAndTheOtherGroupsWritten)
{
    CevatrgRec t = batch_template("SL");
    VatRegisterBegin(&t, 0);
    CevatrgRec a = batch_line("S", "INV", 10, 2);
    VatRegisterAddLine(&a, "", "N");
    ASSERT_EQ(VatRegisterFlush(), -1);
    testco::set_key("SLLASTVPI", "000041");   // the same sample number again: the same keys
    VatRegisterBegin(&t, 0);
    CevatrgRec again = batch_line("S", "INV", 10, 2);
    CevatrgRec other = batch_line("R", "INV", 10, 2);
    VatRegisterAddLine(&again, "", "N");
    VatRegisterAddLine(&other, "", "N");
    // Cleared so that the pop-up checked below can only come from the second flush.
    scr_log_clear();
    EXPECT_EQ(VatRegisterFlush(), 0);
    EXPECT_TRUE(fakekeys::popped("vat_reg_not_updated"));
    CevatrgRow row;
    EXPECT_TRUE(testco::row_exists(path(TABLE_CEVATRG), key1(company().c_str(), "R", "INV").c_str(), &row, sizeof row));
}

TEST_P(Batch, AnUnknownVatCodeEndsTheRun)
{
    CevatrgRec t = batch_template("SL");
    VatRegisterBegin(&t, 0);
    CevatrgRec a = batch_line("Q", "INV", 10, 2);
    disconnect();
    // Code Q was not put on file. The run ends when the line is added, before anything is written
    // for the batch.
    EXPECT_EXIT(VatRegisterAddLine(&a, "", "N"), ::testing::ExitedWithCode(3), "");
}

// ---- the batch of a purchase document spread over its payment letters ----

CecpvatRow letter_share(const char *letter, const char *code)
{
    // The key is "CP", the letter padded to eight, the code padded to three and "PL", which with
    // the terminator fills the sixteen bytes. The check is an EXPECT because ASSERT cannot be used
    // in a function that returns a value; a missing row comes back zeroed.
    CecpvatRow row;
    std::memset(&row, 0, sizeof row);
    char key[16];
    std::snprintf(key, sizeof key, "CP%-8.8s%-3.3sPL", letter, code);
    EXPECT_TRUE(testco::row_exists(path(TABLE_CECPVAT), key, &row, sizeof row)) << key;
    return row;
}

TEST_P(Batch, EachLetterOfADocumentTakesItsShareAndTheLastWhatIsLeft)
{
    // The three letters of this document add up to 100, so their amounts can be read as
    // percentages in the sums below.
    letterrows::put_pl_letter("000001", "SUPP1", "PINV1", 40.0, 'A');
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 30.0, 'A');
    letterrows::put_pl_letter("000003", "SUPP1", "PINV1", 30.0, 'A');
    letterrows::put_pl_letter("000004", "SUPP1", "PINV2", 99.0, 'A');   // another document's
    // A share of an earlier posting of the document is written over.
    letterrows::put_pl_letter("000009", "SUPP2", "PINV1", 1.0, 'A');
    CevatrgRec t = batch_template("PL");
    VatRegisterBegin(&t, 0);
    CevatrgRec a = batch_line("S", "INV", 50.05, 10.01);
    VatRegisterAddLine(&a, "", "N");
    // Called while the batch is open and holds its lines, since the shares are taken from them.
    // The call then flushes the batch itself, so no VatRegisterFlush follows.
    ASSERT_EQ(VatRegisterLetterShares("SUPP1", "PINV1", 2, 2), -1);
    EXPECT_EQ(VatRegisterBatchOpen(), 0) << "the batch is flushed";
    EXPECT_TRUE(testco::row_exists(path(TABLE_CEVATRG), key1(company().c_str(), "S", "INV", "PL").c_str()));

    const CecpvatRow first = letter_share("000001", "S");
    const CecpvatRow second = letter_share("000002", "S");
    const CecpvatRow last = letter_share("000003", "S");
    EXPECT_DOUBLE_EQ(first.vat_tran, 4.0);     // 10.01 x 40 / 100 = 4.004
    EXPECT_DOUBLE_EQ(second.vat_tran, 3.0);    // 3.003
    // 10.01 - 4.00 - 3.00 = 3.01, where a share of its own would be 3.003 and give 3.00. Taking
    // the rest is what keeps the shares equal to the document's VAT.
    EXPECT_DOUBLE_EQ(last.vat_tran, 3.01) << "the last letter takes what is left";
    EXPECT_DOUBLE_EQ(first.net_tran, 20.02);
    // The same rule holds for all four amounts: however the single shares are rounded, their sum
    // is the document's figure.
    EXPECT_NEAR(first.net_tran + second.net_tran + last.net_tran, 50.05, 1e-9);
    EXPECT_NEAR(first.net_base + second.net_base + last.net_base, 50.05, 1e-9);
    EXPECT_NEAR(first.vat_base + second.vat_base + last.vat_base, 10.01, 1e-9);
    for (const CecpvatRow &r : {first, second, last}) {
        EXPECT_STREQ(r.document, "PINV1");
        EXPECT_STREQ(r.trantype, "INV");
        // A new share has its full VAT still to be moved, in both currencies.
        EXPECT_DOUBLE_EQ(r.left_tran, r.vat_tran) << "nothing moved yet";
        EXPECT_DOUBLE_EQ(r.left_base, r.vat_base);
    }
    CecpvatRow none;
    EXPECT_FALSE(testco::row_exists(path(TABLE_CECPVAT), "CP000004  S  PL", &none, sizeof none));
    EXPECT_FALSE(testco::row_exists(path(TABLE_CECPVAT), "CP000009  S  PL", &none, sizeof none))
        << "another supplier's document of the same number";

    // Posting the document again (in another period) writes its shares over
    // the old ones.
    std::snprintf(t.period, sizeof t.period, "03");
    VatRegisterBegin(&t, 0);
    CevatrgRec b = batch_line("S", "INV", 100.0, 20.0);
    VatRegisterAddLine(&b, "", "N");
    ASSERT_EQ(VatRegisterLetterShares("SUPP1", "PINV1", 2, 2), -1);
    EXPECT_DOUBLE_EQ(letter_share("000001", "S").vat_tran, 8.0);
    EXPECT_DOUBLE_EQ(letter_share("000003", "S").vat_tran, 6.0);
}

TEST_P(Batch, ACodeWithARoundingRuleRoundsTheLettersShares)
{
    // Ties code R to rounding rule 7. Code S has no such tie here and shows that the rule stays
    // with its own code.
    put_vat_ledger("R", 7, "", "");
    put_rule("7", '0', 0.25);   // up to a quarter
    letterrows::put_pl_letter("000001", "SUPP1", "PINV1", 50.0, 'A');
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 50.0, 'A');
    CevatrgRec t = batch_template("PL");
    VatRegisterBegin(&t, 0);
    CevatrgRec a = batch_line("R", "INV", 100.0, 10.10);
    CevatrgRec s = batch_line("S", "INV", 10.0, 2.0);
    VatRegisterAddLine(&a, "", "N");
    VatRegisterAddLine(&s, "", "N");
    ASSERT_EQ(VatRegisterLetterShares("SUPP1", "PINV1", 2, 2), -1);
    EXPECT_DOUBLE_EQ(letter_share("000001", "R").vat_tran, 5.25);   // 5.05 rounded up
    // The last letter is not rounded by the rule but takes the rest, 10.10 - 5.25 = 4.85, so the
    // two still add up to 10.10.
    EXPECT_DOUBLE_EQ(letter_share("000002", "R").vat_tran, 4.85);
    EXPECT_DOUBLE_EQ(letter_share("000001", "S").vat_tran, 1.0);    // each code its own share
    EXPECT_DOUBLE_EQ(letter_share("000002", "S").vat_tran, 1.0);
}

// Having no letters is not an error: the answer is -1, the register row is written as by a plain
// flush, and no share is stored.
TEST_P(Batch, ADocumentWithoutLettersIsOnlyFlushed)
{
    CevatrgRec t = batch_template("PL");
    VatRegisterBegin(&t, 0);
    CevatrgRec a = batch_line("S", "INV", 50.0, 10.0);
    VatRegisterAddLine(&a, "", "N");
    ASSERT_EQ(VatRegisterLetterShares("SUPP1", "PINV1", 2, 2), -1);
    EXPECT_EQ(VatRegisterBatchOpen(), 0);
    EXPECT_TRUE(testco::row_exists(path(TABLE_CEVATRG), key1(company().c_str(), "S", "INV", "PL").c_str()));
    CecpvatRow none;
    EXPECT_FALSE(testco::row_exists(path(TABLE_CECPVAT), "CP000001  S  PL", &none, sizeof none));
}

ORDFEED_ON_BOTH_BACKENDS(Batch);

// ---- contra lines and the slot signs of a posting run ----

TEST(SlotSigns, RecordedSignOrTheTransactionTypeDecides)
{
    // The recorded signs are kept outside the test, so both tests here begin by clearing them.
    VatSlotSignReset();
    // With nothing recorded the type decides: an INV is expected to be positive and a CRN
    // negative, and -1 reports the opposite. PMT has no expected sign in this table, and a zero
    // amount does not differ.
    const struct {
        const char *type;
        int slot;
        double vat;
        int answer;
    } without_list[] = {
        {"INV", 1, -5, -1}, {"INV", 1, 5, 0}, {"CRN", 1, 5, -1}, {"CRN", 1, -5, 0}, {"PMT", 1, -5, 0}, {"INV", 1, 0, 0},
    };
    for (const auto &c : without_list)
        EXPECT_EQ(VatContraSignDiffers(c.type, "DOC1", c.slot, c.vat), c.answer) << c.type << " " << c.vat;
    // Recorded for one document and slot together; the lookups below miss as soon as either is
    // different.
    EXPECT_EQ(VatSlotSignAdd("DOC1", 2, -8), 1);
    double amount = 0;
    ASSERT_EQ(VatSlotSignFind("DOC1", 2, &amount), -1);
    EXPECT_DOUBLE_EQ(amount, -8);
    EXPECT_EQ(VatSlotSignFind("DOC1", 3, &amount), 0);
    EXPECT_EQ(VatSlotSignFind("DOC2", 2, &amount), 0);
    // The recorded sign rules over the type's.
    EXPECT_EQ(VatContraSignDiffers("INV", "DOC1", 2, -5), 0);
    EXPECT_EQ(VatContraSignDiffers("INV", "DOC1", 2, 5), -1);
    // A reversal turns the recorded sign round.
    EXPECT_EQ(VatContraSignDiffers("RI1", "DOC1", 2, 5), 0);
    // For a reversal the recorded -8 counts as positive, so -5 differs here while +5 agreed just
    // before.
    EXPECT_EQ(VatContraSignDiffers("RC1", "DOC1", 2, -5), -1);
    EXPECT_EQ(VatSlotSignReset(), 1);
    EXPECT_EQ(VatSlotSignFind("DOC1", 2, &amount), 0);
}

// DOC9 has no recorded sign, so the type decides, and -3 on an invoice makes a contra line in
// register VC1 paired with VA1. Note the argument order: the registers are given normal first, the
// numbers contra first.
TEST(SlotSigns, ContraLineTakesItsRegisterFromTheSign)
{
    VatSlotSignReset();
    CevatrgRec l;
    std::memset(&l, 0, sizeof l);
    std::snprintf(l.trantype, sizeof l.trantype, "COP");   // read as an invoice
    l.vattran = -3;
    VatContraLine(&l, "VA1", "VC1", "0000000011", "0000000022", "DOC9", 0);
    EXPECT_STREQ(l.line_kind, "C");
    EXPECT_STREQ(l.reg_code, "VC1");
    EXPECT_STREQ(l.pair_register, "VA1");
    EXPECT_STREQ(l.reg_protno, "0000000011");
    EXPECT_STREQ(l.pair_protno, "0000000022");
    // The same record is used again with the sign turned, so every field checked below must be
    // overwritten: registers and numbers change places and the kind goes back to N.
    l.vattran = 3;
    VatContraLine(&l, "VA1", "VC1", "0000000011", "0000000022", "DOC9", 0);
    EXPECT_STREQ(l.line_kind, "N");
    EXPECT_STREQ(l.reg_code, "VA1");
    EXPECT_STREQ(l.pair_register, "VC1");
    EXPECT_STREQ(l.reg_protno, "0000000022");
    EXPECT_STREQ(l.pair_protno, "0000000011");
}

} // namespace

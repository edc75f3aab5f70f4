// VAT on settlement discount: the run's list of discount net and VAT per
// document and VAT code, with the account each code's discount VAT goes to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

void put_discount_account(const char *code, const char *account)
{
    // The row is laid out by hand: three characters of code and a terminator in bytes 0 to 3, then
    // sixteen of account and a terminator in bytes 4 to 20. The sizes 4 and 17 count the
    // terminators.
    char row[21] = {};
    std::snprintf(row, 4, "%s", code);
    std::snprintf(row + 4, 17, "%s", account);
    testco::put_row(path(TABLE_CEVATSD), row, sizeof row, code);
}

class SettlementDiscount : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so the rest
        // is left out here.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("CESPLITSD", "YES");
        testco::set_key("POCLAWVAT", "YES");
        // An amount in GBP is filed under a blank currency because of this key; other currencies
        // keep their code in the list key.
        testco::set_key("BASECURR", "GBP");
        install({"DA0370"});
        put_vat_code("S", 20);
        put_discount_account("S", "SDISC-S");
        put_vat_code("R", 5);
        put_discount_account("R", "SDISC-R");
        put_vat_code("N", 0);
        // This code has a row but a blank account, for the test of refused codes.
        put_discount_account("N", "");
        VatSettDiscList(VSD_CREATE, nullptr);
    }
    void TearDown() override
    {
        // The list goes first, before the company it was filled from is taken down.
        VatSettDiscList(VSD_DESTROY, nullptr);
        VatRegFixture::TearDown();
    }

    // Every entry of one document, in key order.
    static std::vector<VatSettDiscEntry> document(const char *currency, const char *account, const char *reference)
    {
        // The seek key is 3 + 8 + 10 = 21 characters and leaves out the VAT code that follows, so
        // it lands before the document's first code. The same entry carries the position in and
        // each result out, and reading must start with the seek.
        VatSettDiscEntry e;
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.key, sizeof e.key, "%-3.3s%-8.8s%-10.10s", currency, account, reference);
        VatSettDiscList(VSD_SEEK, &e);
        std::vector<VatSettDiscEntry> found;
        while (VatSettDiscList(VSD_NEXT, &e)) found.push_back(e);
        return found;
    }
};

TEST_P(SettlementDiscount, PaymentsOfOneDocumentAndCodeAreSummed)
{
    // Blank and GBP lead to the same key, so the result is one entry with 10 + 5 net and 2 + 1
    // VAT.
    ASSERT_EQ(VatSettDiscAdd("CUST01", "INV001", "", "S", 10, 10, 2, 2), 1);
    ASSERT_EQ(VatSettDiscAdd("CUST01", "INV001", "GBP", "S", 5, 5, 1, 1), 1);   // the base currency is blank
    const auto entries = document("", "CUST01", "INV001");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].account, "SDISC-S");
    EXPECT_DOUBLE_EQ(entries[0].netbase, 15);
    EXPECT_DOUBLE_EQ(entries[0].net, 15);
    EXPECT_DOUBLE_EQ(entries[0].paybase, 3);
    EXPECT_DOUBLE_EQ(entries[0].pay, 3);
}

TEST_P(SettlementDiscount, NothingIsAddedForANetOfZero)
{
    // A net this small counts as zero, even with a VAT of 3 beside it. The call still reports
    // success, because there was nothing to refuse.
    ASSERT_EQ(VatSettDiscAdd("CUST01", "INV001", "", "S", 0.0000000001, 7, 3, 3), 1);
    EXPECT_TRUE(document("", "CUST01", "INV001").empty());
}

TEST_P(SettlementDiscount, ReadingStopsAtTheNextDocument)
{
    ASSERT_EQ(VatSettDiscAdd("CUST01", "INV001", "", "S", 10, 10, 2, 2), 1);
    ASSERT_EQ(VatSettDiscAdd("CUST01", "INV001", "", "R", 4, 4, 0.2, 0.2), 1);
    ASSERT_EQ(VatSettDiscAdd("CUST01", "INV002", "", "S", 1, 1, 0.2, 0.2), 1);
    // Base and transaction net differ here, 8 and 9, so the check below shows that net holds the
    // transaction amount. The other three entries lie around it in the list and must not be
    // returned with it.
    ASSERT_EQ(VatSettDiscAdd("CUST01", "INV001", "EUR", "S", 8, 9, 1, 1), 1);
    const auto entries = document("", "CUST01", "INV001");
    ASSERT_EQ(entries.size(), 2u);
    // Offset 21 is the VAT code. R comes before S although it was added later, as entries are kept
    // in key order.
    EXPECT_EQ(std::string(entries[0].key).substr(21), "R  ");
    EXPECT_EQ(std::string(entries[1].key).substr(21), "S  ");
    const auto euro = document("EUR", "CUST01", "INV001");
    ASSERT_EQ(euro.size(), 1u);
    EXPECT_DOUBLE_EQ(euro[0].net, 9);
}

// A discount whose VAT has no account to go to is refused, not posted to
// an account named by a message text.
TEST_P(SettlementDiscount, ACodeWithoutAnAccountIsRefused)
{
    scr_log_clear();
    // N has a blank account and Q no row at all; both return 0 and leave the list as it was.
    EXPECT_EQ(VatSettDiscAdd("CUST01", "INV001", "", "N", 10, 10, 2, 2), 0);
    EXPECT_TRUE(fakekeys::popped("no_vat_sett_disc"));
    EXPECT_EQ(VatSettDiscAdd("CUST01", "INV001", "", "Q", 10, 10, 2, 2), 0);   // no such code
    EXPECT_TRUE(document("", "CUST01", "INV001").empty());
}

TEST_P(SettlementDiscount, TheListLivesFromCreationToDestruction)
{
    ASSERT_EQ(VatSettDiscAdd("CUST01", "INV001", "", "S", 10, 10, 2, 2), 1);
    EXPECT_EQ(VatSettDiscListOpen(), 1);
    VatSettDiscList(VSD_DESTROY, nullptr);
    EXPECT_EQ(VatSettDiscListOpen(), 0);
    // Reading after destruction finds nothing instead of failing, and a list created again starts
    // empty, without the entry added before.
    EXPECT_TRUE(document("", "CUST01", "INV001").empty());
    VatSettDiscList(VSD_CREATE, nullptr);
    EXPECT_TRUE(document("", "CUST01", "INV001").empty());
}

// A list of the caller's own: entries of one key add up, their account
// the first one's; entries of other keys stand apart, in key order.
TEST_P(SettlementDiscount, OwnListAccumulatesByKey)
{
    // This list is separate from the one the fixture creates, so it is set up and destroyed here.
    LinkedList list;
    VatSettDiscListInit(&list);
    const struct {
        const char *key, *account;
        double amount;
    } adds[] = {{"   CUST01  INV001    S  ", "DISC1", 10},
                {"   CUST01  INV001    S  ", "DISC2", 2.5},
                {"   CUST01  INV001    A  ", "DISC3", 4}};
    // The second entry has the key of the first: 10 + 2.5 gives 12.5 and 1 + 0.25 gives 1.25,
    // while DISC2 is dropped in favour of DISC1. The third differs only in its code, A, and so
    // comes out first.
    for (const auto &a : adds) {
        VatSettDiscEntry e;
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.key, sizeof e.key, "%s", a.key);
        std::snprintf(e.account, sizeof e.account, "%s", a.account);
        e.netbase = e.net = a.amount;
        e.paybase = e.pay = a.amount / 10;
        VatSettDiscAccumulate(&list, &e);
    }
    std::vector<std::string> seen;
    char key[LIST_MAX_KEYLEN + 1] = "";
    VatSettDiscEntry e;
    // F reads the first entry and N the one after; key carries the position from call to call.
    for (int mode = 'F'; ListRead(&list, mode, 0, key, &e); mode = 'N')
        seen.push_back(std::string(e.key).substr(21) + "/" + e.account + "/" + std::to_string(e.netbase) + "/" +
                       std::to_string(e.pay));
    ListDestroy(&list);
    EXPECT_EQ(seen, (std::vector<std::string>{"A  /DISC3/4.000000/0.400000", "S  /DISC1/12.500000/1.250000"}));
}

ORDFEED_ON_BOTH_BACKENDS(SettlementDiscount);

} // namespace

// The cash posting's record services on both backends: payment promises a
// receipt keeps, rate records, the largest cheque number, the transaction's
// item, advance rows, and the state and audit of a letter a receipt settles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cash_company.h"
#include "cash_line_rows.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "runstate.h"
#include "slcashrecs.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Selected for the customer table before both the write in customer() and the read in
// promises_left(), so the two sides work on the same extension fields. Change it for both or
// neither.
constexpr int kPromiseGroup = 1181;

// The date is kept as text exactly as it will be stored, which lets a test pass an empty or
// impossible one. An amount of zero would not show up in promises_left().
struct PromiseRow {
    const char *date;
    double amount;
};

// Each test stores its own rows, calls one record service directly and then reads the tables back,
// so both the return value and the stored result are checked.
class SlCashRecords : public CashCompany {
protected:
    void SetUp() override
    {
        CashCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the keys would be set although the company was not prepared.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("CK_INSTAL", "YES");
        use({});
    }
    // Promise p takes ten bytes of chq_promised from p * 10 and eight bytes of chq_value from p *
    // 8. The amounts are copied as raw bytes because the field is addressed by byte offset. Pass
    // no more than three, the number promises_left() reads back.
    static void customer(std::vector<PromiseRow> promises)
    {
        SlcustRec c{};
        SlcustX x{};
        fieldtext::copy(c.account, "CUST1");
        for (size_t p = 0; p < promises.size(); ++p) {
            fieldtext::copy(x.chq_promised + p * 10, 10, promises[p].date);
            std::memcpy(x.chq_value + p * sizeof(double), &promises[p].amount, sizeof(double));
        }
        SelectExtensions(TABLE_SLCUST, kPromiseGroup);
        ASSERT_TRUE(FileWriteX(TABLE_SLCUST, 2, -1, &c, &x, 0, sizeof c, sizeof x));
        FileCloseAllSlots();
    }
    // "date=amount" of each promise still held.
    static std::string promises_left()
    {
        SlcustRec c{};
        SlcustX x{};
        char key[FILE_KEY_LEN + 1];
        SlcustRecKey1(key, "CUST1");
        SelectExtensions(TABLE_SLCUST, kPromiseGroup);
        // A distinct text, because an empty result already means that no promise is left.
        if (!FileReadX(TABLE_SLCUST, 1, -1, 'D', 1, key, 0, &c, &x, 0, sizeof c, sizeof x)) return "<no customer>";
        std::string seen;
        for (int p = 0; p < 3; ++p) {
            double amount;
            std::memcpy(&amount, x.chq_value + p * sizeof amount, sizeof amount);
            // Only the amount decides whether a slot is still held, so a promise with no date
            // appears as "=10". Every entry ends in a space, which the expected strings must
            // include.
            if (amount != 0.0) seen += fieldtext::printed("%s=%.0f ", fieldtext::trimmed(x.chq_promised + p * 10, 9).c_str(), amount);
        }
        return seen;
    }
    // Base and document value start equal and the currency is GBP. Tests that need a foreign or
    // empty item change the fields afterwards.
    static SlitemRec receipt_item(double value)
    {
        SlitemRec item{};
        fieldtext::copy(item.account, "CUST1");
        fieldtext::copy(item.item_ref, "REC1");
        fieldtext::copy(item.doc_type, "CSH");
        fieldtext::copy(item.currency, "GBP");
        fieldtext::copy(item.item_date, "10/03/26");
        item.base_value = item.doc_value = value;
        return item;
    }
};

TEST_P(SlCashRecords, AReceiptKeepsTheEarliestPromisesItCovers)
{
    // Stored out of date order on purpose. By date, 75 covers 30 and then 40, leaving 5; taken in
    // stored order it would cover 50 first and leave 25, too little for either of the others.
    customer({{"10/03/26", 50}, {"01/03/26", 30}, {"05/03/26", 40}});
    const SlitemRec item = receipt_item(75);
    const SlitemX ext{};
    ASSERT_EQ(SlCashClearPromises(&item, &ext), 1);
    EXPECT_EQ(promises_left(), "10/03/26=50 ") << "30 then 40 kept; 75 - 70 does not cover 50";
}

TEST_P(SlCashRecords, APromiseWithoutAValidDateIsNeverChosen)
{
    // The three promises add up to 70, well within the receipt of 100, so the two that stay are
    // passed over for their dates and not for lack of money.
    customer({{"", 10}, {"99/99/26", 20}, {"05/03/26", 40}});
    const SlitemRec item = receipt_item(100);
    const SlitemX ext{};
    ASSERT_EQ(SlCashClearPromises(&item, &ext), 1);
    EXPECT_EQ(promises_left(), "=10 99/99/26=20 ");
    int position = -1;
    double value = 0;
    SlcustX x{};
    fieldtext::copy(x.chq_promised, 10, "05/03/26");
    const double forty = 40;
    std::memcpy(x.chq_value, &forty, sizeof forty);
    // The fourth argument is the part of the receipt already used. With 70 used 30 remains and 40
    // is not covered; with 60 used exactly 40 remains, and an exact match counts as covered.
    EXPECT_EQ(SlFindCoveredPromise(&item, &ext, &x, 70, &position, &value), 0) << "100 - 70 is less than 40";
    ASSERT_EQ(SlFindCoveredPromise(&item, &ext, &x, 60, &position, &value), 1);
    EXPECT_EQ(position, 0);
    EXPECT_DOUBLE_EQ(value, 40);
}

TEST_P(SlCashRecords, RateRecordsOfEqualCurrenciesAndZeroValues)
{
    SlitemRec item = receipt_item(100);
    const SlitemX ext{};
    CurrConversion rate;
    // Filled with a non-zero pattern so that a field the service fails to clear cannot pass for
    // zero.
    std::memset(&rate, 0x55, sizeof rate);
    SlItemRateRecord(&item, &ext, &rate, "GBP");
    EXPECT_DOUBLE_EQ(rate.exchange_rate1, 1.0);
    EXPECT_STREQ(rate.operator1, "*");
    EXPECT_EQ(+rate.exchange_rate2, 0.0) << "cleared first";

    fieldtext::copy(item.currency, "EUR");
    // No rate can be worked out from a zero base value. The same record is reused, so the 1.0 and
    // "*" of the first call must also be gone.
    item.base_value = 0;
    item.doc_value = 250;
    SlItemRateRecord(&item, &ext, &rate, "GBP");
    EXPECT_EQ(+rate.exchange_rate1, 0.0);
    EXPECT_STREQ(rate.operator1, "");

    item.base_value = 100;
    SlItemRateRecord(&item, &ext, &rate, "GBP");
    EXPECT_GT(+rate.exchange_rate1, 0.0);
    // 250 EUR against 100 GBP is either 0.4 to multiply by or 2.5 with the other operator. Both
    // are accepted, but the figure must agree with its operator.
    EXPECT_TRUE(std::string(rate.operator1) == "*" ? rate.exchange_rate1 == 0.4 : rate.exchange_rate1 == 2.5)
        << rate.operator1 << " " << rate.exchange_rate1;
}

TEST_P(SlCashRecords, TheLargestChequeNumberHasTheConfiguredDigits)
{
    EXPECT_DOUBLE_EQ(MaxChequeNumber(), 999999.0);
    testco::set_key("CECHEQNUM", "4");
    // Reset after the key changes, so that the second answer cannot rest on state kept from the
    // first call. Four digits give 9999.
    ResetRunState();
    EXPECT_DOUBLE_EQ(MaxChequeNumber(), 9999.0);
}

TEST_P(SlCashRecords, TheTransactionsItemIsWrittenOnlyWithAnAmount)
{
    const SlcashX line_ext{};
    SlitemRec item = receipt_item(0);
    SlitemX ext{};
    // The return value is 1 although no row is written, so it means "no failure" and not "item
    // stored".
    ASSERT_EQ(SlCashWriteItem(0.004, 2, "NO", &line_ext, &item, &ext, FileHandle(TABLE_SLITEM, 2)), 1);
    EXPECT_EQ(testco::count_rows(TABLE_SLITEM), 0) << "rounds to nothing: no item";
    ASSERT_EQ(SlCashWriteItem(12.345, 2, "NO", &line_ext, &item, &ext, FileHandle(TABLE_SLITEM, 2)), 1);
    const auto items = testco::all_rows<SlitemRec>(TABLE_SLITEM);
    ASSERT_EQ(items.size(), 1u);
    // The item was built with a value of 0, so the stored figure comes from the amount argument,
    // rounded to two decimals.
    EXPECT_DOUBLE_EQ(items[0].base_value, 12.35);
    EXPECT_EQ(SlCashWriteItem(5, 2, "NO", &line_ext, &item, &ext, FileHandle(TABLE_SLITEM, 2)), 0)
        << "the item exists: the write fails and says so";
}

TEST_P(SlCashRecords, TheAdvanceRowIsMinusTheAmount)
{
    const SlitemRec item = receipt_item(80);
    // Success is -1 here, unlike the 1 of SlCashWriteItem, so a caller must test for non-zero.
    EXPECT_EQ(SlAdvanceWrite(&item, 80), -1);
    const auto rows = testco::all_rows<OpadvhRec>(TABLE_OPADVH);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].amount, -80);
    EXPECT_EQ(fieldtext::trimmed(rows[0].item_ref), "REC1");
    EXPECT_EQ(SlAdvanceWrite(&item, 80), 0) << "a second row for the item is refused";
}

TEST_P(SlCashRecords, ALetterItemSetsItsLettersStateAndAudit)
{
    testco::set_key("CMLETTPOST", "NO");
    LetterRec letter{};
    fieldtext::copy(letter.letter_no, "000123");
    fieldtext::copy(letter.status, "AAA");
    fieldtext::copy(letter.customer_inv, "CUST1   INV1");
    letter.base_value = 75;
    ASSERT_TRUE(FileWriteRow(TABLE_SLLETT, 2, letter, 0));
    SlitemRec item = receipt_item(75);
    // The letter is found by the digits after "CP" in the item reference, here 000123.
    fieldtext::copy(item.item_ref, "CP000123  ");
    ResetRunState();
    ASSERT_EQ(SlCashSetLetterState(&item, "H", "BANK", "DEBTORS", "GROUP1"), 1);
    const auto letters = testco::all_rows<LetterRec>(TABLE_SLLETT);
    ASSERT_EQ(letters.size(), 1u);
    // Only the third character of the status takes the new state; the first two keep their values.
    EXPECT_EQ(std::string(letters[0].status, 3), "AAH");
    EXPECT_EQ(fieldtext::trimmed(letters[0].posting_group), "GROUP1");
    const auto audits = testco::all_rows<LetterAuditRec>(TABLE_SLLETAUD);
    ASSERT_EQ(audits.size(), 1u);
    // The audit key is the letter number padded to ten characters, followed by the state.
    EXPECT_EQ(fieldtext::trimmed(audits[0].audit_key), "000123    H");
    EXPECT_EQ(fieldtext::trimmed(audits[0].account_1), "BANK");
    EXPECT_DOUBLE_EQ(audits[0].amount_1, -75);
    EXPECT_DOUBLE_EQ(audits[0].amount_2, 75);
    EXPECT_EQ(testco::key_value("CMLETTPOST"), "YES");

    fieldtext::copy(item.item_ref, "CP000999  ");
    // The call still returns 1 when no letter matches, so the result does not tell whether one was
    // found. The single audit row is the one from the first call.
    EXPECT_EQ(SlCashSetLetterState(&item, "H", "BANK", "DEBTORS", "GROUP1"), 1);
    EXPECT_EQ(testco::all_rows<LetterAuditRec>(TABLE_SLLETAUD).size(), 1u) << "no letter: no audit";
}

TEST_P(SlCashRecords, TheDocumentHeaderOfACashOrRefundTransaction)
{
    NldochRec header{};
    // Room for the fifteen digits of a document number and the terminator.
    char number[16] = "";
    cashrows::Line l = cashrows::line("SR0001", "CUST1", "REF1", 1, "EUR", 10);
    SlCashLine view = l.view();
    fieldtext::copy(view.bank_code, "B1");
    l.set(view);
    EXPECT_EQ(SlCashDocumentHeader(&header, "YES", number, "R", &l.rec, &l.ext, "BANKKEY"), 0)
        << "without NL document keys nothing is written";
    EXPECT_EQ(testco::count_rows(TABLE_NLDOCH), 0);

    testco::set_key("NLLASTDOC", "000000000000100");
    testco::set_key("NLDOCSL", "YES");
    testco::set_key("NL_INSTAL", "YES");
    use({"DA1169"});
    EXPECT_EQ(SlCashDocumentHeader(&header, "NO", number, "R", &l.rec, &l.ext, "BANKKEY"), 0)
        << "not while the ledger does not post to the nominal ledger";
    // The number is the last one plus one, with its leading zeros kept. Getting 101 also shows
    // that the refused call before it used up no number.
    ASSERT_EQ(SlCashDocumentHeader(&header, "YES", number, "R", &l.rec, &l.ext, "BANKKEY"), 1);
    EXPECT_EQ(fieldtext::trimmed(number), "000000000000101");
    const auto rows = testco::all_rows<NldochRec>(TABLE_NLDOCH);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(rows[0].transaction_type), "REF");
    EXPECT_EQ(fieldtext::trimmed(rows[0].transaction_code), "151");
    EXPECT_EQ(fieldtext::trimmed(rows[0].source_account), "CUST1");
    EXPECT_EQ(fieldtext::trimmed(rows[0].source_item), "REF1");
    EXPECT_EQ(fieldtext::trimmed(rows[0].source_batch), "SR0001");
    EXPECT_EQ(fieldtext::trimmed(rows[0].currency), "EUR");
    EXPECT_EQ(fieldtext::trimmed(rows[0].text_1), "BANKKEY");
    EXPECT_EQ(fieldtext::trimmed(rows[0].reference_1), "B1");
    EXPECT_EQ(fieldtext::trimmed(rows[0].status), "L");
}

// TEST_P cases run only once the suite is instantiated, so this line has to stay for any of the
// tests above to run.
ORDFEED_ON_BOTH_BACKENDS(SlCashRecords);

} // namespace

// The documents of ledger postings on both backends: what each creator
// files (amounts made positive for credits, the currency chosen by the
// multi-currency switches, a cash-book statement's balances), the next line
// of an item's document, and the later changes to a header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "document_company.h"
#include "docheader.h"
#include "docledger.h"
#include "doclinks.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "runstate.h"
#include "typedrow.h"
#include "tables.h"
#include "xstructs.h"

namespace {

using namespace document_test;

// A ledger item in its two parts, the base row and the extension row, kept together because
// SlDocCreateForItem and FileWriteX take them as separate pointers.
struct SalesItem {
    SlitemRec row;
    SlitemX x;
};

// Builds an item that carries three amounts: base and account go to the base row, trn with its own
// currency to the extension row. Giving the three different values lets a test tell from the filed
// header which one the creator took.
SalesItem sales_item(double base, double account, const char *account_currency, double trn,
                     const char *trn_currency)
{
    SalesItem item;
    // Everything not set below stays zero or empty. The extension's document_number is one such
    // field, so an item from here belongs to no document until a test fills it in.
    std::memset(&item, 0, sizeof item);
    std::strcpy(item.row.account, "CUST01  ");
    std::strcpy(item.row.item_ref, "0000000042");
    std::strcpy(item.row.reference, "INV-42");
    std::strcpy(item.row.effective_date, "12/03/26");
    item.row.base_value = base;
    item.row.doc_value = account;
    std::strcpy(item.row.currency, account_currency);
    item.x.trn_amount = trn;
    std::strcpy(item.x.trn_currency, trn_currency);
    return item;
}

// Fixture for the document tests. It sets the last number used, NLLASTDOC, to 100, so the first
// document that draws its own number gets number_of(101).
class LedgerDocument : public DocumentCompany {
protected:
    void SetUp() override
    {
        DocumentCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked about here before the key is written to a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NLLASTDOC", "000000000000100");
    }
    // Reads a header back from the current company. The check is an EXPECT because ASSERT needs a
    // function returning void; after a failed read the test goes on, and the checks that follow
    // fail as well.
    Header filed(const char *number)
    {
        Header h;
        EXPECT_TRUE(read_header(NlDocCurrentCompany(), number, &h)) << number;
        return h;
    }
};

// A credit (negative in the account's currency) gives positive totals on
// both sides, the base ones rounded to the local decimals; the type is an
// invoice only for the ledger's invoice code.
TEST_P(LedgerDocument, SalesItemCreditMadePositive)
{
    SalesItem item = sales_item(-80.004, -100.0, "EUR", -120.0, "USD");
    // The number goes in and comes out through the same buffer: empty asks the creator to draw the
    // next one, and the buffer then holds what was drawn.
    char number[NL_DOC_NUMBER + 1] = "";
    // Ledger 817 is kept as the actual ledger while the source ledger is filed as 814. With code
    // 022 the type comes out as COP; the call further down with 146 gives INV. The base amount
    // -80.004 loses its sign and is rounded to 80.00.
    ASSERT_EQ(SlDocCreateForItem("817", number, "022", "BATCH1", &item.row, &item.x), 1);
    EXPECT_EQ(std::string(number), number_of(101));
    const Header h = filed(number);
    EXPECT_DOUBLE_EQ(h.row.base_debit, 80.0);
    EXPECT_DOUBLE_EQ(h.row.base_credit, 80.0);
    EXPECT_DOUBLE_EQ(h.row.currency_debit, 100.0);
    EXPECT_DOUBLE_EQ(h.row.currency_credit, 100.0);
    EXPECT_EQ(text(h.row.currency), "EUR") << "a switch is off: the account's currency";
    EXPECT_EQ(text(h.row.transaction_type), "COP");
    EXPECT_EQ(text(h.row.transaction_code), "022");
    EXPECT_EQ(text(h.row.source_account), "CUST01");
    EXPECT_EQ(text(h.row.source_item), "0000000042");
    EXPECT_EQ(text(h.row.source_item_2), "INV-42");
    EXPECT_EQ(text(h.row.source_ledger), "814");
    EXPECT_EQ(text(h.row.actual_ledger), "817");
    EXPECT_EQ(text(h.row.source_batch), "BATCH1");
    EXPECT_EQ(text(h.row.line_counter), "0001");
    EXPECT_EQ(text(h.row.project_flag), "N");
    EXPECT_EQ(text(h.row.status), "L");
    EXPECT_EQ(text(h.row.date_1), "12/03/26");

    // Every multi-currency switch on: the transaction currency's amount.
    use(std::initializer_list<const char *>{"DA1169", "DA0417", "DA0659", "DA0766", "DA0814", "DA0918"});
    // The switches have just changed, so what the run remembers from the first call is dropped
    // before the same item is filed again.
    ResetRunState();
    // The buffer still holds the number of the first document, and a number that is given is used
    // as it stands. Without this the second call would not draw its own.
    number[0] = '\0';
    ASSERT_EQ(SlDocCreateForItem("814", number, "146", "BATCH1", &item.row, &item.x), 1);
    const Header t = filed(number);
    EXPECT_DOUBLE_EQ(t.row.currency_debit, 120.0);
    EXPECT_EQ(text(t.row.currency), "USD");
    EXPECT_EQ(text(t.row.transaction_type), "INV");

    // A blank currency is the base currency; a debit is taken as it is.
    SalesItem debit = sales_item(50.0, 50.0, "", 50.0, "");
    number[0] = '\0';
    // The same code as the call above but positive amounts: 50.0 stays 50.0, and the empty
    // currency is filed as GBP.
    ASSERT_EQ(SlDocCreateForItem("814", number, "146", "B", &debit.row, &debit.x), 1);
    const Header d = filed(number);
    EXPECT_DOUBLE_EQ(d.row.base_debit, 50.0);
    EXPECT_EQ(text(d.row.currency), "GBP");
}

// A purchase item's invoice code is "084"; a number given is used.
TEST_P(LedgerDocument, PurchaseItemWithItsOwnNumber)
{
    PlitemRec row;
    PlitemX x;
    std::memset(&row, 0, sizeof row);
    std::memset(&x, 0, sizeof x);
    std::strcpy(row.account, "SUPP01  ");
    std::strcpy(row.item_ref, "0000000007");
    row.base_value = 10.0;
    row.doc_value = 10.0;
    std::strcpy(row.currency, "GBP");
    char number[NL_DOC_NUMBER + 1] = "000000000000555";
    // As on the sales side, the ledger passed is kept as the actual one, 809, and the source
    // ledger is filed as 808.
    ASSERT_EQ(PlDocCreateForItem("809", number, "084", "B", &row, &x), 1);
    EXPECT_EQ(std::string(number), "000000000000555");
    const Header h = filed(number);
    EXPECT_EQ(text(h.row.transaction_type), "INV");
    EXPECT_EQ(text(h.row.source_ledger), "808");
    EXPECT_EQ(text(h.row.actual_ledger), "809");
    EXPECT_EQ(key("NLLASTDOC"), "000000000000100") << "the counter is not touched";
}

// Summaries, discounts, cash-book and journal documents: what each puts in.
TEST_P(LedgerDocument, SummaryDiscountCashAndJournalDocuments)
{
    char number[NL_DOC_NUMBER + 1] = "";
    gettime();
    // A summary is given no amounts, so its totals stay zero, and no date, so date_1 is the system
    // date. Its one reference is filed both as source item and as source batch.
    ASSERT_EQ(PlDocCreateSummary("808", number, "090", "SUMREF"), 1);
    Header h = filed(number);
    EXPECT_EQ(text(h.row.transaction_type), "SUM");
    EXPECT_EQ(text(h.row.source_ledger), "808");
    EXPECT_EQ(text(h.row.source_item), "SUMREF");
    EXPECT_EQ(text(h.row.source_batch), "SUMREF");
    EXPECT_EQ(text(h.row.date_1), Getsysdate());
    EXPECT_DOUBLE_EQ(h.row.base_debit, 0.0);

    number[0] = '\0';
    // The single amount, -12.5, is made positive and put on both base sides. The currency sides
    // stay zero.
    ASSERT_EQ(SlDocCreateDiscount("814", number, "012", "DISC1", -12.5, "14/03/26"), 1);
    h = filed(number);
    EXPECT_EQ(text(h.row.transaction_type), "DSC");
    EXPECT_DOUBLE_EQ(h.row.base_debit, 12.5);
    EXPECT_DOUBLE_EQ(h.row.base_credit, 12.5);
    EXPECT_DOUBLE_EQ(h.row.currency_debit, 0.0);

    // From here on the buffer is not emptied between calls, so each goes in with the previous
    // document's number, and the header checked is the one under the number the call leaves. The
    // batch is the first eight characters of the item: ITEM000001 gives ITEM0000.
    ASSERT_EQ(CbDocCreate(number, "TFR", "031", "BANK1", "ITEM000001", "", "", "", "14/03/26", "BANK2"), 1);
    h = filed(number);
    EXPECT_EQ(text(h.row.currency), "") << "a transfer names no currency";
    EXPECT_EQ(text(h.row.text_1), "BANK2");
    EXPECT_EQ(text(h.row.source_batch), "ITEM0000");
    EXPECT_EQ(text(h.row.actual_ledger), "800");

    // The two balances arrive as text and keep their signs, so -20.25 stays negative, unlike the
    // credits above. No currency is named here either, yet a statement is filed in GBP where the
    // transfer was left blank.
    ASSERT_EQ(CbDocCreate(number, "STA", "030", "BANK1", "P12", "1000.50", "-20.25", "", "14/03/26", ""), 1);
    h = filed(number);
    EXPECT_EQ(text(h.row.currency), "GBP");
    EXPECT_DOUBLE_EQ(h.row.amount_1, 1000.5);
    EXPECT_DOUBLE_EQ(h.row.amount_2, -20.25);
    EXPECT_EQ(text(h.row.text_1), "");

    // Debit and credit are rounded separately and need not agree: 10.005 becomes 10.01 and 10.004
    // becomes 10.00. With the reference empty, the text stands in for it in source_item_2.
    ASSERT_EQ(NlJrnDocCreate("J000000001", number, "JRN", "062", 10.005, 10.004, 1, "14/03/26", "Month end", ""), 1);
    h = filed(number);
    EXPECT_EQ(text(h.row.source_item_2), "Month end") << "no reference: the text";
    EXPECT_EQ(text(h.row.reference_1), "Month end");
    EXPECT_DOUBLE_EQ(h.row.base_debit, 10.01);
    EXPECT_DOUBLE_EQ(h.row.base_credit, 10.0);
    EXPECT_EQ(text(h.row.project_flag), "Y");
    EXPECT_EQ(text(h.row.source_ledger), "806");
    // The same call with a reference: REF1 now goes to source_item_2 in place of the text.
    ASSERT_EQ(NlJrnDocCreate("J000000002", number, "JRN", "062", 0, 0, 0, "14/03/26", "Text", "REF1"), 1);
    EXPECT_EQ(text(filed(number).row.source_item_2), "REF1");
}

// An item's document takes its next line; an item without a document, or
// no item at all, takes none.
TEST_P(LedgerDocument, NextLineOfAnItemsDocument)
{
    testco::set_key("NLDOCSL", "YES");
    // Reset after NLDOCSL is set, so that the calls below work from the new setting.
    ResetRunState();
    // The header's counter stands at 0003, so the next line handed out must be 0004.
    ASSERT_NO_FATAL_FAILURE(put_header(NlDocCurrentCompany(), number_of(77), "0003"));
    SalesItem item = sales_item(1, 1, "GBP", 1, "GBP");
    // This field of the extension row is what ties the item to its document; the item written
    // after it leaves the field empty.
    std::strcpy(item.x.document_number, number_of(77).c_str());
    SelectExtensions(TABLE_SLITEM, -1);
    ASSERT_TRUE(FileWriteX(TABLE_SLITEM, 2, -1, &item.row, &item.x, 0, sizeof item.row, sizeof item.x));
    SalesItem bare = sales_item(1, 1, "GBP", 1, "GBP");
    std::strcpy(bare.row.item_ref, "0000000043");
    SelectExtensions(TABLE_SLITEM, -1);
    ASSERT_TRUE(FileWriteX(TABLE_SLITEM, 2, -1, &bare.row, &bare.x, 0, sizeof bare.row, sizeof bare.x));

    char number[NL_DOC_NUMBER + 1], line[5];
    // The item is named by its account padded to eight characters followed by its ten-digit
    // reference, which is how sales_item fills the two fields.
    ASSERT_EQ(SlItemDocNextLine("CUST01  0000000042", number, line, ""), 1);
    EXPECT_EQ(std::string(number), number_of(77));
    EXPECT_STREQ(line, "0004");
    EXPECT_EQ(SlItemDocNextLine("CUST01  0000000043", number, line, ""), 0) << "no document";
    EXPECT_EQ(SlItemDocNextLine("CUST01  0000000099", number, line, ""), 0) << "no item";
    // A refused call empties the number, so the 77 from the first call cannot be taken for an
    // answer.
    EXPECT_STREQ(number, "");
}

// Header updates change only their fields; a reference is replaced where
// reference 1, else reference 3, holds the old one.
TEST_P(LedgerDocument, HeaderUpdates)
{
    const std::string company = NlDocCurrentCompany();
    // The counter 0002 is there to be left alone: it is read again after the totals have been
    // changed.
    ASSERT_NO_FATAL_FAILURE(put_header(company, number_of(3), "0002", "01/03/26"));
    // Both totals are rounded to two decimals, 10.005 to 10.01 and 3.333 to 3.33.
    ASSERT_EQ(NlDocSetTotals(number_of(3).c_str(), 10.005, 3.333), 1);
    Header h = filed(number_of(3).c_str());
    EXPECT_DOUBLE_EQ(h.row.base_debit, 10.01);
    EXPECT_DOUBLE_EQ(h.row.base_credit, 3.33);
    EXPECT_EQ(text(h.row.line_counter), "0002");
    ASSERT_EQ(NlDocSetAllTotals(number_of(3).c_str(), 1, 2, 3.456, 4.444), 1);
    h = filed(number_of(3).c_str());
    EXPECT_DOUBLE_EQ(h.row.currency_debit, 3.46);
    EXPECT_DOUBLE_EQ(h.row.currency_credit, 4.44);
    // Only the first letter of the word is stored, M for Merged. The empty company stands for the
    // current one, under which the header was put.
    ASSERT_EQ(NlDocSetStatus("", number_of(3).c_str(), "Merged"), 1);
    EXPECT_EQ(text(filed(number_of(3).c_str()).row.status), "M");
    EXPECT_EQ(NlDocSetTotals(number_of(4).c_str(), 1, 1), 0) << "no header";

    // The reference sits behind leading filler in both records, while the headers below hold the
    // bare OLD01. The replacement therefore has to look past the start of the record to find it.
    const std::string old_record = "xxxxxxxxxxxxxxxxxOLD01", new_record = "xxxxxxxxxxxxxxxxxNEW01";
    const struct {
        const char *reference_1, *reference_3, *expected_1, *expected_3;
    } cases[] = {
        {"OLD01", "OLD01", "NEW01", "OLD01"},
        {"OTHER", "OLD01", "OTHER", "NEW01"},
        {"OTHER", "OTHER3", "OTHER", "OTHER3"},
    };
    // Each case gets a header of its own, from number 20 up, clear of number 3 used above and of
    // number 4, which must have none.
    int n = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reference_1 + std::string(" ") + c.reference_3);
        const std::string number = number_of(n++);
        ASSERT_NO_FATAL_FAILURE(put_header(company, number, "0001"));
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", NlDocKey("", number.c_str()));
        NldochRec row;
        ASSERT_TRUE(FileReadRow(TABLE_NLDOCH, 2, 'D', 1, key, 1, row));
        std::strcpy(row.reference_1, c.reference_1);
        std::strcpy(row.reference_3, c.reference_3);
        ASSERT_TRUE(FileRewriteRow(TABLE_NLDOCH, 2, row));
        // The row is let go before NlDocReplaceReference is called, since that call has to change
        // the same row itself.
        FileUnlock(TABLE_NLDOCH, 2);
        // The result is 1 even in the third case, where neither reference matches and the header
        // keeps both. It tells that the header was found, not that something was replaced.
        ASSERT_EQ(NlDocReplaceReference("", number.c_str(), old_record.c_str(), new_record.c_str()), 1);
        h = filed(number.c_str());
        EXPECT_EQ(text(h.row.reference_1), c.expected_1);
        EXPECT_EQ(text(h.row.reference_3), c.expected_3);
    }
    EXPECT_EQ(NlDocReplaceReference("", "", old_record.c_str(), new_record.c_str()), 0);
}

// Builds a transaction with year 26 and period 03 fixed. The posting code comes between them in
// the key, so it decides the order in which the rows of this test are read.
NltranRec transaction(const char *code, const char *group, const char *sequence)
{
    NltranRec t;
    std::memset(&t, 0, sizeof t);
    fieldtext::fill(t.tran_year, "26");
    fieldtext::fill(t.posting_code, code);
    fieldtext::fill(t.tran_period, "03");
    fieldtext::fill(t.transaction_group, group);
    fieldtext::fill(t.sequence, sequence);
    return t;
}

NltranlkRec link_row(const NltranRec &t, const char *number)
{
    NltranlkRec row;
    std::memset(&row, 0, sizeof row);
    // Twenty characters taken from tran_year on cover the year (2), the posting code (16) and the
    // period (2), so this needs the three fields side by side in that order. Group and sequence
    // add ten each, forty in all.
    const std::string key = std::string(t.tran_year, 20) + std::string(t.transaction_group, 10) +
                            std::string(t.sequence, 10);
    fieldtext::copy(row.key_text, key.c_str());
    NlDocLineKey(NlDocCurrentCompany(), number, "0002", row.link_key);
    fieldtext::copy(row.source_ledger, "814");
    fieldtext::copy(row.pr_sequence_number, "0000000009");
    return row;
}

// Link rows read in order with their transactions; a link whose
// transaction is missing, or a mode not known, reads nothing.
TEST_P(LedgerDocument, LinkRowsReadWithTheirTransactions)
{
    const NltranRec first = transaction("1000-100", "0000000001", "0000000011");
    const NltranRec second = transaction("2000-100", "0000000002", "0000000012");
    ASSERT_TRUE(FileWriteRow(TABLE_NLTRAN, 2, first));
    ASSERT_TRUE(FileWriteRow(TABLE_NLTRAN, 2, second));
    ASSERT_TRUE(FileWriteRow(TABLE_NLTRANLK, 2, link_row(first, number_of(1).c_str())));
    ASSERT_TRUE(FileWriteRow(TABLE_NLTRANLK, 2, link_row(second, number_of(2).c_str())));
    // This transaction is never written to its table; only its link is, to give the reads below a
    // link that leads nowhere.
    const NltranRec lost = transaction("3000-100", "0000000003", "0000000013");
    ASSERT_TRUE(FileWriteRow(TABLE_NLTRANLK, 2, link_row(lost, number_of(3).c_str())));

    const int tran_handle = FileHandle(TABLE_NLTRAN, 1), link_handle = FileHandle(TABLE_NLTRANLK, 1);
    char key[FILE_KEY_LEN + 1] = "";
    NltranRec tran;
    NltranX x;
    std::memset(&x, 0, sizeof x);
    // F gives the first link in key order and each N the one after it. The posting codes 1000-100,
    // 2000-100 and 3000-100 fix that order.
    ASSERT_EQ(NlTranLinkRead(tran_handle, link_handle, 'F', 1, key, &tran, &x), 1);
    EXPECT_EQ(fieldtext::trimmed(tran.posting_code, 16), "1000-100");
    EXPECT_EQ(fieldtext::trimmed(NlDocKeyNumber(x.link_key)), number_of(1));
    EXPECT_STREQ(x.source_ledger, "814");
    EXPECT_EQ(NlTranHasPrRef(&x), 1);
    ASSERT_EQ(NlTranLinkRead(tran_handle, link_handle, 'N', 1, key, &tran, &x), 1);
    EXPECT_EQ(fieldtext::trimmed(tran.posting_code, 16), "2000-100");
    // Year 26, then 2000-100 padded to sixteen characters, then period 03: the first twenty
    // characters of the key.
    EXPECT_EQ(std::string(key, 20), "262000-100        03") << "the key read handed back";
    EXPECT_EQ(NlTranLinkRead(tran_handle, link_handle, 'N', 1, key, &tran, &x), 0) << "its transaction is missing";
    EXPECT_EQ(NlTranLinkRead(tran_handle, link_handle, 'X', 1, key, &tran, &x), 0);

    NltranlkRec row;
    ASSERT_EQ(NlTranLinkReadByTran(link_handle, &second, 0, &row), 1);
    EXPECT_EQ(fieldtext::trimmed(NlDocKeyNumber(row.link_key)), number_of(2));
    // This lookup goes by the link row alone, so the link of the missing transaction is found here
    // although the paired read above refused it.
    EXPECT_EQ(NlTranLinkReadByTran(link_handle, &lost, 0, &row), 1);
    const NltranRec none = transaction("9999-999", "0000000009", "0000000019");
    EXPECT_EQ(NlTranLinkReadByTran(link_handle, &none, 0, &row), 0);
}

// Gives the tests above their backends; a TEST_P without such a line has no parameter to run with.
ORDFEED_ON_BOTH_BACKENDS(LedgerDocument);

}  // namespace

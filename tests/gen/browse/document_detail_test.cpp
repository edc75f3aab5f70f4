// The ledger document enquiry on both backends, headless with scripted keys:
// the general form with its bank and authorisation pages and a journal's
// text, the sales and purchase item pages behind a document, and the bank
// and customer look-ups they hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "docenquiry.h"
#include "document_company.h"
#include "docheader.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "runstate.h"
#include "tables.h"
#include "company_rows.h"
#include "typedrow.h"

namespace {

using namespace document_test;

// Cases follow one pattern: header() stores a document row, enquire() runs the screen on scripted
// keys, and logged() and last() read the outcome from the screen log. ItemDetail below builds on
// the same helpers.
class DocumentDetail : public DocumentCompany {
protected:
    void SetUp() override
    {
        DocumentCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it is
        // checked here. Otherwise the lines below would seed tables for a company that was never
        // set up.
        if (IsSkipped() || HasFatalFailure()) return;
        company_ = NlDocCurrentCompany();
        setapp("nl", "transaction_enquiry", 0);
        // The bank look-up keeps the last bank it read in memory, so a bank held from an earlier
        // case could answer in place of the rows seeded here.
        CbBankForget();
        DocItemForget();
        // BANK2 has no currency on purpose: the transfer case expects the base currency in its
        // place.
        testco::seed_rows("[cbbank.m]\nbank_account,bank_name,currency\nBANK1,First Bank,EUR\nBANK2,Second Bank,\n");
    }
    // A header of number: ledger, type and the fields the case sets.
    template <class Fill>
    void header(int number, const char *ledger, const char *type, Fill fill)
    {
        NldochRec h;
        std::memset(&h, 0, sizeof h);
        // Company and document number are written in one copy. The key is longer than the company
        // field and runs on into the number behind it, so those two fields must stay adjacent in
        // the record. The zeroed record supplies the terminators.
        std::memcpy(h.company, NlDocKey(company_.c_str(), number_of(number).c_str()), NL_DOC_HEADER_KEY);
        std::strcpy(h.line_counter, "0001");
        std::strcpy(h.source_ledger, ledger);
        std::strcpy(h.actual_ledger, ledger);
        std::strcpy(h.transaction_type, type);
        std::strcpy(h.currency, "GBP");
        // Equal debit and credit totals; the general page shows them as 12.50.
        h.base_debit = h.base_credit = 12.5;
        // The case's own values go in last, so a fill can also replace any of the defaults above.
        fill(h);
        NldochX x;
        std::memset(&x, 0, sizeof x);
        SelectExtensions(TABLE_NLDOCH, -1);
        // A failed ASSERT leaves only this helper, not the test. Callers therefore wrap header()
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(FileWriteX(TABLE_NLDOCH, 2, -1, &h, &x, 0, sizeof h, sizeof x)) << number;
    }
    void enquire(int number, const char *keys)
    {
        scr_reset();
        setapp("nl", "transaction_enquiry", 0);
        // Clearing the log for each run keeps logged() and last() from finding lines of an earlier
        // enquiry. The keys are queued before the call because DocEnquiry reads them while it
        // runs.
        scr_log_clear();
        scr_script_push(keys);
        DocEnquiry(company_.c_str(), number_of(number).c_str());
    }
    // The search gives a line index, so 0 is a hit and only a negative result means absent. Part
    // of a line is enough to match.
    static bool logged(const std::string &text) { return scr_log_find(text.c_str(), 0) >= 0; }
    // The last value put into form.field, blanks around it dropped.
    static std::string last(const std::string &field)
    {
        std::string value = "<none>";
        // The "=" closes the field name. Without it, "document_detail_cm1.account" would also
        // match the lines of account_name.
        const std::string prefix = "FIELD " + field + "=";
        for (int i = 0; i < scr_log_count(); ++i) {
            const std::string line = scr_log_line(i);
            // The prefix must stand at the start of the line. Later matches overwrite earlier
            // ones, so after a redraw the newest value counts.
            if (line.rfind(prefix, 0) == 0) value = fieldtext::stripped(line.substr(prefix.size()).c_str());
        }
        return value;
    }
    std::string company_;
};

TEST_P(DocumentDetail, NoNumberOrNoHeader)
{
    // These go to DocEnquiry directly because enquire() builds its number from an integer. A
    // number starting with T is answered like an empty one.
    for (const char *number : {"", "T000000000012"}) {
        scr_log_clear();
        scr_script_push("RETURN");
        DocEnquiry(company_.c_str(), number);
        EXPECT_TRUE(logged("POPUP no_document")) << number;
    }
    // 99 is a well-formed number with no header stored, which gives a different popup and still
    // opens no form.
    enquire(99, "RETURN");
    EXPECT_TRUE(logged("POPUP document_missing"));
    EXPECT_FALSE(logged("FORM OPEN"));
}

// A journal without an authoriser has no second page; with DA0583 and a
// text key F8 opens the text, and the general page comes back after it.
TEST_P(DocumentDetail, JournalPagesAndText)
{
    ASSERT_NO_FATAL_FAILURE(header(1, "806", "JRN", [](NldochRec &h) {
        // The text key is a six-character prefix, "NL001" and a blank, followed by the journal
        // number.
        std::strcpy(h.text_key, "NL001 J000000001");
        std::strcpy(h.creator, "ALICE");
    }));
    // With no authoriser in the header, F6 is refused and the general page stays up until F9
    // leaves it.
    enquire(1, "F6,F9");
    EXPECT_TRUE(logged("REFUSED F6")) << "no authoriser: no page 2";
    EXPECT_FALSE(logged("FORM OPEN nl/transaction_enquiry/document_detail_auth"));
    EXPECT_EQ(last("document_detail_gen.creator"), "ALICE");
    EXPECT_EQ(last("document_detail_gen.total_db_base"), "12.50");

    use({"DA1169", "DA0583"});
    // F8 opens the text, F1 leaves it, and F9 then ends the enquiry from the general page.
    enquire(1, "F8,F1,F9");
    EXPECT_TRUE(logged("FORM OPEN nl/journal_entry/text_entry"));
    // The position of the text form is the starting point of the next search, so only a general
    // page drawn after the text can satisfy it.
    const int text = scr_log_find("FORM OPEN nl/journal_entry/text_entry", 0);
    EXPECT_GE(scr_log_find("FIELD document_detail_gen.document_number", text), 0) << "the general page again";

    // An authoriser in the header is what gives this journal its second page.
    ASSERT_NO_FATAL_FAILURE(header(2, "806", "JRN", [](NldochRec &h) {
        std::strcpy(h.authoriser, "BOB");
        std::strcpy(h.authoriser_name, "Bob Boss");
        std::strcpy(h.poster, "CAROL");
    }));
    enquire(2, "F6,F6,F9");
    EXPECT_EQ(last("document_detail_auth.authoriser_name"), "Bob Boss");
    EXPECT_EQ(last("document_detail_auth.poster"), "CAROL");
    // The search starts where page 2 closed; the first drawing of page 1 lies before that and
    // cannot count.
    EXPECT_GE(scr_log_find("FIELD document_detail_gen.document_number",
                           scr_log_find("FORM CLOSE document_detail_auth", 0)),
              0)
        << "F6 on page 2 goes back to page 1";
}

// A transfer's bank page names the receiving bank and no account name; a
// statement shows its page and balances. Each bank is read once.
TEST_P(DocumentDetail, BankPages)
{
    ASSERT_NO_FATAL_FAILURE(header(3, "800", "TFR", [](NldochRec &h) {
        std::strcpy(h.source_account, "BANK1");
        // For a transfer text_1 holds the receiving bank. For the statement below the same field
        // holds the account name, so its meaning depends on the transaction type.
        std::strcpy(h.text_1, "BANK2");
        std::strcpy(h.text_2, "OTHER ACCOUNT");
    }));
    enquire(3, "F6,F9");
    EXPECT_EQ(last("document_detail_cm1.bank_name"), "First Bank");
    EXPECT_EQ(last("document_detail_cm1.bank_currency"), "EUR");
    EXPECT_EQ(last("document_detail_cm1.to_bank_account"), "BANK2");
    EXPECT_EQ(last("document_detail_cm1.to_bank_name"), "Second Bank");
    EXPECT_EQ(last("document_detail_cm1.to_bank_currency"), "GBP") << "a bank without currency: the base one";
    EXPECT_EQ(last("document_detail_cm1.account_name"), "<none>");
    EXPECT_EQ(last("document_detail_cm1.account"), "OTHER ACCOUNT");

    ASSERT_NO_FATAL_FAILURE(header(4, "800", "STA", [](NldochRec &h) {
        std::strcpy(h.source_account, "BANK1");
        // On a statement the source batch is shown as the page number, and amount_1 and amount_2
        // as the opening and closing balances.
        std::strcpy(h.source_batch, "PAGE7");
        std::strcpy(h.text_1, "Account name");
        h.amount_1 = 100.0;
        h.amount_2 = -5.5;
    }));
    enquire(4, "F6,F9");
    EXPECT_EQ(last("document_detail_cm1.page_number"), "PAGE7");
    EXPECT_EQ(last("document_detail_cm1.opening_balance"), "100.00");
    EXPECT_EQ(last("document_detail_cm1.closing_balance"), "-5.50");
    EXPECT_EQ(last("document_detail_cm1.account_name"), "Account name");

    // Held: the last bank asked answers from memory, even gone from the
    // table; another bank is read again.
    testco::clear_table(testco::table_path(TABLE_CBBANK));
    // BANK1 has to be asked first: the statement just shown used it, so it is the bank still held.
    // BANK2 then needs a read, which finds the emptied table.
    EXPECT_STREQ(CbBankName("BANK1"), "First Bank");
    EXPECT_STREQ(CbBankCurrency("BANK1"), "EUR");
    EXPECT_STREQ(CbBankName("BANK2"), "");
    EXPECT_STREQ(CbBankCurrency("BANK2"), "") << "a bank not on file has no currency";
}

// Adds customers and a writer for sales items, so that a header can point at an item and open the
// item pages instead of the general form.
class ItemDetail : public DocumentDetail {
protected:
    void SetUp() override
    {
        DocumentDetail::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[slcust.m]\naccount,name,address_1,postcode,account_type\n"
                          "CUST01,Cust One Ltd,1 Main Street,AB1 2CD,TRD\n"
                          "CUST02,Cust Two Ltd,2 Side Street,EF3 4GH,TRD\n");
    }
    void item(const char *account, const char *number, const char *type, bool filled)
    {
        SlitemRec row;
        SlitemX x;
        std::memset(&row, 0, sizeof row);
        std::memset(&x, 0, sizeof x);
        // The account is padded to its eight-character width, so "CUST01" is stored with two
        // blanks behind it. The headers below give the account without padding.
        fieldtext::fill(row.account, fieldtext::printed("%-8.8s", account).c_str());
        std::strcpy(row.item_ref, number);
        std::strcpy(row.doc_type, type);
        std::strcpy(row.currency, "GBP");
        // The base and document values differ so that a case can tell which of them a page shows.
        row.base_value = 40.0;
        row.doc_value = 50.0;
        std::strcpy(row.transaction_day, "0");
        std::strcpy(row.origin_year, "2026");
        // An unfilled item keeps a zeroed extension, and the page then falls back on the currency
        // GBP. A filled one brings its own currency and amount.
        if (filled) {
            std::strcpy(x.mc_extension, "Y");
            std::strcpy(x.trn_currency, "USD");
            x.trn_amount = 66.0;
        }
        SelectExtensions(TABLE_SLITEM, -1);
        ASSERT_TRUE(FileWriteX(TABLE_SLITEM, 2, -1, &row, &x, 0, sizeof row, sizeof x)) << number;
    }
};

// A sales cash item without a bank shows the header's bank; F6 turns the
// page each way; the customer is read once for two documents in a row and
// a missing one after another shows blank.
TEST_P(ItemDetail, SalesItemPages)
{
    testco::set_key("NLDOCSL", "YES");
    use({"DA1169", "DA0659", "DA0814"});   // the item's multi-currency columns kept
    ASSERT_NO_FATAL_FAILURE(item("CUST01", "0000000001", "CSH", false));
    ASSERT_NO_FATAL_FAILURE(item("CUST01", "0000000002", "INV", true));
    ASSERT_NO_FATAL_FAILURE(item("GONE", "0000000003", "INV", false));
    // Ties a header to its item through account and item number. The bank in text_1 and its code
    // in reference_1 are what the second page shows for a cash item.
    const auto sales = [&](int number, const char *account, const char *item_no, const char *type) {
        return header(number, "814", type, [&](NldochRec &h) {
            std::strcpy(h.source_account, account);
            std::strcpy(h.source_item, item_no);
            std::strcpy(h.text_1, "BANK2");
            std::strcpy(h.reference_1, "B2");
        });
    };
    ASSERT_NO_FATAL_FAILURE(sales(10, "CUST01", "0000000001", "CSH"));
    enquire(10, "F6,F6,F9");
    EXPECT_EQ(last("document_detail_ar1.customer"), "CUST01");
    EXPECT_EQ(last("document_detail_ar2.bank_account"), "BANK2");
    EXPECT_EQ(last("document_detail_ar2.bank_code"), "B2");
    EXPECT_EQ(last("document_detail_ar2.bank_currency"), "GBP");
    // BANK2 has no currency and so counts as GBP, which selects the base value 40.00 and not the
    // document value 50.00.
    EXPECT_EQ(last("document_detail_ar2.bank_amount"), "40.00") << "a base-currency bank: the base amount";
    EXPECT_EQ(last("document_detail_ar2.transaction_date"), "") << "day 0 shows blank";
    EXPECT_EQ(last("document_detail_ar2.name"), "Cust One Ltd");
    // The item's origin year 2026 is shown by its last two digits.
    EXPECT_EQ(last("document_detail_ar2.year"), "26");
    EXPECT_EQ(last("document_detail_ar1.trn_currency"), "GBP") << "not filled: the account's currency";
    const int second_page = scr_log_find("FORM OPEN nl/transaction_enquiry/document_detail_ar2", 0);
    EXPECT_GE(second_page, 0);
    // Searching from the opening of page 2 proves that the second F6 opened page 1 again.
    EXPECT_GE(scr_log_find("FORM OPEN nl/transaction_enquiry/document_detail_ar1", second_page), 0);
    EXPECT_FALSE(logged("FORM OPEN nl/transaction_enquiry/document_detail_gen"));

    ASSERT_NO_FATAL_FAILURE(sales(11, "CUST01", "0000000002", "INV"));
    // The customer's row is replaced between two enquiries, so the old name on page 2 can only
    // come from memory.
    testco::clear_table(testco::table_path(TABLE_SLCUST));
    testco::seed_rows("[slcust.m]\naccount,name\nCUST01,Renamed\n");
    enquire(11, "F9");
    EXPECT_EQ(last("document_detail_ar1.trn_currency"), "USD") << "filled: its own values";
    EXPECT_EQ(last("document_detail_ar1.full_trn"), "66.00");
    // A second run is needed to reach page 2, since the run before left from page 1.
    enquire(11, "F6,F9");
    EXPECT_EQ(last("document_detail_ar2.name"), "Cust One Ltd") << "the same customer is not read again";

    // GONE has an item but no customer row. Blank fields show that the customer held before,
    // CUST01, does not leak into this page.
    ASSERT_NO_FATAL_FAILURE(sales(12, "GONE", "0000000003", "INV"));
    enquire(12, "F6,F9");
    EXPECT_EQ(last("document_detail_ar2.name"), "");
    EXPECT_EQ(last("document_detail_ar2.postcode"), "");
}

// Archived, merged and deleted documents, and an item not on file, show the
// general form with the item's state.
TEST_P(ItemDetail, ItemsThatCannotBeShown)
{
    // All four headers name an item that is not on file. Only the status differs, and "L" has no
    // message of its own, so its item status is blank.
    const struct {
        int number;
        const char *status, *message;
    } cases[] = {{20, "A", "item_archived"}, {21, "M", "item_merged"}, {22, "D", "item_deleted"}, {23, "L", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_NO_FATAL_FAILURE(header(c.number, "814", "INV", [&](NldochRec &h) {
            std::strcpy(h.status, c.status);
            std::strcpy(h.source_account, "CUST01");
            std::strcpy(h.source_item, "0000000099");
            std::strcpy(h.archive_reference, "ARC1");
        }));
        enquire(c.number, "F9");
        EXPECT_TRUE(logged("FORM OPEN nl/transaction_enquiry/document_detail_gen"));
        EXPECT_FALSE(logged("document_detail_ar1"));
        // The expected text is built from the message with the header's archive reference, then
        // stripped because last() strips what it returns.
        const std::string expected = *c.message ? fmsg(c.message, "ARC1", "", (const char *)nullptr) : "";
        EXPECT_EQ(last("document_detail_gen.item_status"), fieldtext::stripped(expected.c_str()));
    }
}

// A purchase item of type REG shows its registered flag, a payment none;
// its payment letter's status shows for a copy item.
TEST_P(ItemDetail, PurchaseItemFlags)
{
    // Both items are stored with the flag set to Y, so the blank for PMT comes from the type and
    // not from the data.
    const struct {
        const char *type, *registered;
    } cases[] = {{"REG", "Y"}, {"PMT", ""}};
    // One number serves as document number and item reference: 30 gives the item "0000000030". It
    // moves on after each enquiry so the second case gets rows of its own.
    int number = 30;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        PlitemRec row;
        PlitemX x;
        std::memset(&row, 0, sizeof row);
        std::memset(&x, 0, sizeof x);
        fieldtext::fill(row.account, "SUPP01  ");
        std::snprintf(row.item_ref, sizeof row.item_ref, "%010d", number);
        std::strcpy(row.doc_type, c.type);
        row.registered[0] = 'Y';
        SelectExtensions(TABLE_PLITEM, -1);
        ASSERT_TRUE(FileWriteX(TABLE_PLITEM, 2, -1, &row, &x, 0, sizeof row, sizeof x));
        ASSERT_NO_FATAL_FAILURE(header(number, "808", c.type, [&](NldochRec &h) {
            std::strcpy(h.source_account, "SUPP01");
            std::memcpy(h.source_item, row.item_ref, sizeof row.item_ref);
        }));
        enquire(number++, "F9");
        EXPECT_EQ(last("document_detail_ap1.registered"), c.registered);
    }
    // This item is never stored; the look-up works from the record passed to it.
    PlitemRec copy;
    std::memset(&copy, 0, sizeof copy);
    std::strcpy(copy.doc_type, "COP");
    // The six digits after "CP" are the letter number: "CP00004711" leads to letter 000047, whose
    // state is 3.
    std::strcpy(copy.item_ref, "CP00004711");
    testco::seed_rows("[cmpllet.m]\nletter_no,state\n000047,3\n");
    EXPECT_STREQ(PlLetterCopStatus(&copy), "3");
    // With the same reference but another type the status is blank, so the type decides whether
    // the letter counts.
    std::strcpy(copy.doc_type, "INV");
    EXPECT_STREQ(PlLetterCopStatus(&copy), "");
}

// Each fixture needs its own line here. Parameterised cases run only for the fixture they are
// written against, so ItemDetail does not repeat those of DocumentDetail.
ORDFEED_ON_BOTH_BACKENDS(DocumentDetail);
ORDFEED_ON_BOTH_BACKENDS(ItemDetail);

}  // namespace

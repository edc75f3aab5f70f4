// An invoice's letters into sales-ledger items on both backends: the items,
// letters, audit rows and cross-references of one invoice kept whole or not
// at all (a duplicate, a kill, two processes at once), the euro remainder,
// and the purchase-letter numbers that stop when every number is taken.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "letter_company.h"
#include "child_process.h"
#include "cmrecs.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "letter_rows.h"
#include "letteritems.h"
#include "letterio.h"
#include "paycats.h"
#include "run_log.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "nlrecs.h"
#include "table_rows.h"
#include "tables.h"

namespace {

// Posts the customer letters of one invoice into the sales ledger and checks the stored rows field
// by field. A test puts letters with put_letter(), runs post(), and reads items, audit rows,
// cross-references and the letters themselves back from the tables. The tables are the state the
// steps share, and fresh() stands between steps so that a check does not lean on files or run
// state the posting left open. The later tests kill a posting halfway, run two at once, and cover
// the reduced posting, an item's standing and the numbering of purchase letters.
class LetterItems : public LetterCompany {
protected:
    void SetUp() override
    {
        LetterCompany::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be asked for here before any table is seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        // The three payment types differ in one point each from PT1: PTU carries acceptance U
        // instead of A, PTC is a credit type instead of a debit one. CMPLLETTNO at 000000 is where
        // the purchase-letter numbering test starts counting.
        testco::seed_rows(std::string("[sysdir.m]\nkey_name,key_value\nBASECURR,GBP\nLOCALDEC,2\nCMPLLETTNO,000000\n") +
                          "\n[cmpaytyp.m]\npay_type_code,acceptance,debit_credit\nPT1,A,D\nPTU,U,D\nPTC,A,C\n" +
                          testco::kPoundEuroMaster);
        fresh();
    }
    void TearDown() override
    {
        // The kill variable is removed so that a later test in the same process cannot inherit it.
        unsetenv("ORDFEED_TEST_KILL_LETTER_ITEMS_AFTER");
        LetterCompany::TearDown();
    }
    // Brings the process back to the start of a run: letter tables closed first, then every file
    // slot, then the run state. Call it after changing system keys or rows directly and before the
    // next posting or check.
    static void fresh()
    {
        close_letter_tables();
        FileCloseAllSlots();
        ResetRunState();
    }
    // Writes one open letter for CUST1. The ASSERT checks return from this helper only, so a
    // caller goes on after a failed write and fails at its own checks.
    static void put_letter(const char *number, double amount, const char *pay_type = "PT1",
                           const char *document = "INV1")
    {
        LetterRec l{};
        CmlettsX x{};
        fieldtext::copy(l.letter_no, number);
        // The customer is padded to eight characters and the document to ten, giving "CUST1   INV1
        // ". The posting finds an invoice's letters by this pair, so the padding must stay exact.
        std::snprintf(l.customer_inv, sizeof l.customer_inv, "%-8.8s%-10.10s", "CUST1", document);
        fieldtext::copy(l.reference, "ORD1");
        fieldtext::copy(l.invoice_date, "10/01/26");
        fieldtext::copy(l.due_date, "28/02/26");
        fieldtext::copy(l.bank_code, "B1");
        // The third character is the letter's state; the reduced posting rewrites it, for example
        // from CPA to CPU.
        fieldtext::copy(l.status, "CPA");
        // All three amounts start equal, so a base value that differs afterwards can only have
        // been written by the posting.
        l.letter_value = l.currency_value = l.base_value = amount;
        fieldtext::copy(l.vat_date, "10/01/26");
        fieldtext::copy(l.vat_period, "01");
        fieldtext::copy(l.vat_year, "2026");
        fieldtext::copy(x.pay_type, pay_type);
        ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
        ASSERT_EQ(WriteLetter(&l, &x, '1'), 1) << number;
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
    }
    // The invoice posting's call for CUST1's invoice INV1.
    static int post(double invoice_base = 0, const char *currency = "", double rate = 0, const char *op = "")
    {
        LetterItemsCall call{};
        call.customer = "CUST1";
        call.invoice_no = "INV1";
        call.currency = currency;
        call.decimals = 2;
        call.letter_code = "L1E2T3";
        call.analysis[0] = "AN1";
        call.default_account = "1100-100";
        call.pay_category = "CAT1";
        // The caller's item is a pattern: its group GRP1 ends up on every item written and on the
        // letters as their posting group.
        SlitemRec item{};
        SlitemX ext{};
        fieldtext::copy(item.transaction_group, "GRP1");
        fieldtext::copy(item.effective_date, "10/01/26");
        // The invoice's total in base currency, from which the last letter's share is worked out
        // when amounts are converted.
        item.base_value = invoice_base;
        ext.exrate1 = rate;
        fieldtext::copy(ext.exop1, op);
        // The result is kept before fresh() resets the run state, and the caller then reads the
        // tables with nothing left open.
        const int result = CmPostLetterItems(&call, &item, &ext);
        fresh();
        return result;
    }
    // The tests index these rows directly, so they rely on the items coming back in letter-number
    // order.
    static std::vector<SlitemRec> items() { return testco::all_rows<SlitemRec>(TABLE_SLITEM); }
    static std::vector<LetterAuditRec> audits() { return testco::all_rows<LetterAuditRec>(TABLE_CMLETAUD); }
    static std::vector<SlxrefRec> xrefs() { return testco::all_rows<SlxrefRec>(TABLE_SLXREF); }
    // The check is an EXPECT because a function that returns a value cannot use ASSERT. A missing
    // letter is reported and the record still goes back to the caller.
    static LetterRec letter(const char *number)
    {
        LetterRec l{};
        EXPECT_TRUE(testco::row_exists(testco::table_path(TABLE_CMLETTS), number, &l, sizeof l)) << number;
        return l;
    }
    // Places a COP item under CUST1 by hand, so that a posting about to write the same reference
    // meets it as a duplicate.
    static void put_item(const char *reference)
    {
        letterrows::put_sl_item({"CUST1", reference, "COP", 1.0});
        fresh();
    }
    // Nothing of the invoice's letters written: no items, audit rows or
    // references, the letters without the item's group.
    static void expect_nothing_written()
    {
        // Callers must have put letters 000001 to 000003, since the loop below reports a missing
        // one as a failure.
        EXPECT_TRUE(items().empty());
        EXPECT_TRUE(audits().empty());
        EXPECT_TRUE(xrefs().empty());
        for (const char *n : {"000001", "000002", "000003"})
            EXPECT_EQ(fieldtext::trimmed(letter(n).posting_group), "") << n;
    }
};

// The three letters cover an accepting type, a type with acceptance U, and an amount with a third
// decimal, 25.555, which must be stored as 25.56.
TEST_P(LetterItems, EachLetterBecomesAnItemWithAuditRowAndReferences)
{
    put_letter("000001", 100.0);
    put_letter("000002", 50.0, "PTU");
    put_letter("000003", 25.555);
    ASSERT_EQ(post(), LETTER_ITEMS_DONE);
    const std::vector<SlitemRec> rows = items();
    ASSERT_EQ(rows.size(), 3u);
    const SlitemRec &first = rows[0];
    // The raw eight characters are compared, so the blank padding of the account is checked as
    // well as its text.
    EXPECT_EQ(std::string(first.account, 8), "CUST1   ");
    EXPECT_EQ(fieldtext::trimmed(first.item_ref), "CP000001");
    EXPECT_EQ(fieldtext::trimmed(first.reference), "INV1");
    EXPECT_EQ(fieldtext::trimmed(first.doc_type), "COP");
    EXPECT_EQ(fieldtext::trimmed(first.due_date), "28/02/26");
    EXPECT_DOUBLE_EQ(first.base_value, 100.0);
    EXPECT_DOUBLE_EQ(first.outstanding, 100.0);
    EXPECT_EQ(first.status[0], 'O');
    EXPECT_EQ(first.cop_status[0], 'A') << "the payment type accepts";
    EXPECT_EQ(rows[1].cop_status[0], 'U');
    EXPECT_DOUBLE_EQ(rows[2].doc_value, 25.56) << "rounded to the invoice's decimals";
    EXPECT_EQ(fieldtext::trimmed(first.letter_ref), "LET");
    EXPECT_EQ(fieldtext::trimmed(first.transaction_group), "GRP1");
    EXPECT_EQ(fieldtext::trimmed(first.control_account), "1100-100") << "no matrix row: the default account";
    EXPECT_EQ(fieldtext::trimmed(first.analysis_1), "AN1");
    EXPECT_EQ(fieldtext::trimmed(letter("000002").posting_group), "GRP1");

    const std::vector<LetterAuditRec> audit = audits();
    ASSERT_EQ(audit.size(), 3u);
    // The audit row holds the letter's value twice, negated in the first amount and as it is in
    // the second.
    EXPECT_DOUBLE_EQ(audit[0].amount_1, -100.0);
    EXPECT_DOUBLE_EQ(audit[0].amount_2, 100.0);
    // Two references a letter: invoice to letter item and back.
    const std::vector<SlxrefRec> refs = xrefs();
    ASSERT_EQ(refs.size(), 6u);
    int to_letter = 0, to_invoice = 0;
    // Only the first letter's pair is counted, one row in each direction; the size check above
    // covers the other four rows.
    for (const SlxrefRec &r : refs) {
        if (fieldtext::trimmed(r.batch_item_no) == "INV1" && fieldtext::trimmed(r.other_ref) == "CP000001") ++to_letter;
        if (fieldtext::trimmed(r.batch_item_no) == "CP000001" && fieldtext::trimmed(r.other_ref) == "INV1") ++to_invoice;
    }
    EXPECT_EQ(to_letter, 1);
    EXPECT_EQ(to_invoice, 1);
}

// The document counter starts at 100 and two letters are posted, so the documents take 101 and
// 102.
TEST_P(LetterItems, UnderNominalDocumentsEachItemGetsADocumentOfItsOwn)
{
    testco::seed_rows("[sysdir.m]\nkey_name,key_value\nNLLASTDOC,000000000000100\nNLDOCSL,YES\nNL_INSTAL,YES\n"
                      "SLNLPOST,YES\n");
    use({"DA0417", "DA1169"});
    put_letter("000001", 100.0);
    put_letter("000002", 50.0);
    ASSERT_EQ(post(), LETTER_ITEMS_DONE);
    const auto docs = testco::all_rows<NldochRec>(TABLE_NLDOCH);
    ASSERT_EQ(docs.size(), 2u) << "a document a letter's item";
    for (const NldochRec &d : docs) {
        EXPECT_EQ(fieldtext::trimmed(d.transaction_code), "022");
        EXPECT_EQ(fieldtext::trimmed(d.source_account), "CUST1");
    }
    EXPECT_EQ(fieldtext::trimmed(docs[0].source_item), "CP000001");
    EXPECT_EQ(fieldtext::trimmed(docs[1].source_item), "CP000002");
    // The counter must move by exactly one per item, 100 + 2 = 102, and keep its fifteen digits.
    EXPECT_EQ(testco::key_value("NLLASTDOC"), "000000000000102");
}

// The only letter belongs to the same customer but to INV2, so the document number must take part
// in the selection, not the customer alone.
TEST_P(LetterItems, AnInvoiceWithoutLettersWritesNothing)
{
    put_letter("000001", 100.0, "PT1", "INV2");
    EXPECT_EQ(post(), LETTER_ITEMS_NO_LETTERS);
    EXPECT_TRUE(items().empty());
}

// The clash is placed on the second of three letters, so the first has already been handled when
// it is met and has to be taken back.
TEST_P(LetterItems, ADuplicateItemLeavesNoneOfTheInvoice)
{
    put_letter("000001", 100.0);
    put_letter("000002", 50.0);
    put_letter("000003", 25.0);
    put_item("CP000002");
    EXPECT_EQ(post(), LETTER_ITEMS_DUPLICATE);
    const std::vector<SlitemRec> rows = items();
    ASSERT_EQ(rows.size(), 1u) << "only the item that was there";
    EXPECT_EQ(fieldtext::trimmed(rows[0].item_ref), "CP000002");
    EXPECT_TRUE(audits().empty());
    EXPECT_TRUE(xrefs().empty());
    EXPECT_EQ(fieldtext::trimmed(letter("000001").posting_group), "") << "the first letter's rewrite undone";

    // The item taken away with its extension rows, the invoice runs again.
    char key[FILE_KEY_LEN + 1] = "CUST1   CP000002";
    SlitemRec held{};
    SlitemX held_ext{};
    // The extensions are selected before the read, so that the read and the erase by the same key
    // deal with the item together with its extension rows.
    SelectExtensions(TABLE_SLITEM, -1);
    FileReadX(TABLE_SLITEM, 2, -1, 'D', 1, key, 1, &held, &held_ext, 0, sizeof held, sizeof held_ext);
    FileEraseX(TABLE_SLITEM, 2, -1, key, 1);
    fresh();
    ASSERT_TRUE(items().empty());
    // All three letters post once CP000002 is gone, which would fail with a duplicate had the
    // refused run left CP000001 behind.
    EXPECT_EQ(post(), LETTER_ITEMS_DONE);
    EXPECT_EQ(items().size(), 3u);
    EXPECT_EQ(post(), LETTER_ITEMS_DUPLICATE) << "a second run writes nothing twice";
    EXPECT_EQ(items().size(), 3u);
    EXPECT_EQ(audits().size(), 3u);
}

// Rounded one by one, three letters of 100 euros give 33.33 each and only 99.99 in all. The last
// letter therefore takes the invoice's base value less what went before: 100.00 - 66.66 = 33.34.
TEST_P(LetterItems, ThreeEuroLettersAddUpToTheInvoice)
{
    use({"DA0417", "DA0659", "DA0766"});
    put_letter("000001", 100.0);
    put_letter("000002", 100.0);
    put_letter("000003", 100.0);
    // 300 euros at 3 to the pound are 100.00: 33.33, 33.33 and the rest.
    ASSERT_EQ(post(100.0, "EUR", 3.0, "/"), LETTER_ITEMS_DONE);
    const std::vector<SlitemRec> rows = items();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].base_value, 33.33);
    EXPECT_DOUBLE_EQ(rows[1].base_value, 33.33);
    EXPECT_DOUBLE_EQ(rows[2].base_value, 33.34);
    EXPECT_DOUBLE_EQ(rows[0].base_value + rows[1].base_value + rows[2].base_value, 100.0);
    EXPECT_DOUBLE_EQ(rows[2].doc_value, 100.0) << "the invoice currency's amount as it is";
    EXPECT_EQ(fieldtext::trimmed(rows[0].currency), "EUR");
    // The letter is rewritten with the same share as its item; put_letter() had stored 100.00
    // here.
    EXPECT_DOUBLE_EQ(letter("000003").base_value, 33.34);
}

// Pound letters are posted to a customer who keeps euros, so base, account and invoice currency
// amounts all have to be kept apart. Converted alone the last letter would be 33.34 / 1.25 =
// 26.672, so 26.67; as the remainder of 80.00 it is 26.68.
TEST_P(LetterItems, InTheAccountCurrencyTheItemsCarryTheCustomersAmounts)
{
    use({"DA0417", "DA0659", "DA0766", "DA0814", "DA0918"});
    // A euro is 1.25 pounds at the sales ledger's period; CUST1 keeps euros.
    testco::seed_rows(testco::pound_period_rate("EUR", "1.25") +
                      "\n[slcust.m]\naccount,name,currency\nCUST1,First,EUR\nCUST2,Second,USD\n");
    fresh();
    put_letter("000001", 33.33);
    // The credit letter's item is -26.66, yet the remainder still counts it as 26.66: 80.00 -
    // 26.66 - 26.66 = 26.68.
    put_letter("000002", 33.33, "PTC");
    put_letter("000003", 33.34);
    // A pound invoice of 100.00 is 80 euros: 33.33 pounds are 26.6640, so
    // 26.66 twice and the last 80 - 53.32 = 26.68.
    ASSERT_EQ(post(100.0, "GBP"), LETTER_ITEMS_DONE);
    const std::vector<SlitemRec> rows = items();
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        double base, value, account, outstanding, trn_amount, trn_open;
    } expected[] = {
        {33.33, 33.33, 26.66, 26.66, 33.33, 33.33},
        {-33.33, 0, -26.66, 0, -33.33, 0},  // a credit payment type
        {33.34, 33.34, 26.68, 26.68, 33.34, 33.34},
    };
    // The rows read above hold only the main record, so each item's extension is fetched by its
    // own key.
    std::vector<SlitemX> exts(3);
    for (size_t i = 0; i < 3; ++i) {
        SlitemRec back{};
        char k[FILE_KEY_LEN + 1];
        SlitemRecKey1(k, "CUST1", fieldtext::trimmed(rows[i].item_ref).c_str());
        SelectExtensions(TABLE_SLITEM, -1);
        ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, k, 0, &back, &exts[i], 0, sizeof back, sizeof exts[i]))
            << k;
    }
    fresh();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(rows[i].base_value, expected[i].base) << i;
        EXPECT_DOUBLE_EQ(rows[i].value, expected[i].value) << i;
        EXPECT_DOUBLE_EQ(rows[i].doc_value, expected[i].account) << i;
        EXPECT_DOUBLE_EQ(rows[i].outstanding, expected[i].outstanding) << i;
        EXPECT_EQ(fieldtext::trimmed(rows[i].currency), "EUR") << "the customer's own currency";
        EXPECT_EQ(std::string(exts[i].mc_extension), "Y");
        EXPECT_EQ(fieldtext::trimmed(exts[i].trn_currency), "GBP") << "the invoice's currency";
        EXPECT_DOUBLE_EQ(exts[i].trn_amount, expected[i].trn_amount) << i;
        EXPECT_DOUBLE_EQ(exts[i].trn_uamount, expected[i].trn_open) << i;
    }
    CmlettsX ext{};
    LetterRec l{};
    ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    char key[FILE_KEY_LEN + 1];
    // The letter is looked up with its extension, because the account currency and account value
    // are kept there.
    LetterRecKey1(key, "000003");
    ASSERT_TRUE(FindLetter(key, 1, 0, &l, &ext));
    fresh();
    EXPECT_EQ(fieldtext::trimmed(ext.account_currency), "EUR");
    EXPECT_DOUBLE_EQ(ext.account_value, 26.68);
    double referenced = 0;
    for (const SlxrefRec &r : xrefs()) referenced += r.amount;
    // The six references add up to 2 x 80.00 = 160.00, so the credit letter's pair is carried as a
    // positive amount although its item is negative. The tolerance absorbs the error of adding
    // decimals in binary.
    EXPECT_NEAR(referenced, 2 * (26.66 + 26.66 + 26.68), 1e-9) << "each pair carries the letter's account amount";

    // CUST2 keeps dollars, for which no rate is set up: nothing is written.
    LetterItemsCall call{};
    // put_letter() writes letters for CUST1 only, so this answer also shows that the rate is
    // settled before the letters are looked for. The currency is left out of the call and is
    // reported as the base currency, GBP.
    call.customer = "CUST2";
    call.invoice_no = "INV1";
    call.decimals = 2;
    SlitemRec item{};
    SlitemX x{};
    fieldtext::copy(item.effective_date, "10/01/26");
    // The size of the log is taken first, so that only lines written by this call are counted.
    const long from = testco::run_log_size();
    EXPECT_EQ(CmPostLetterItems(&call, &item, &x), LETTER_ITEMS_NO_RATE);
    fresh();
    EXPECT_EQ(items().size(), 3u);
    EXPECT_EQ(testco::run_log_count(from, "No rate from GBP into USD: the letter items of CUST2   INV1"), 1)
        << testco::run_log_since(from);
}

// Unlike the full posting, this one numbers a group for each letter from NLGROUPNO, so a counter
// at 41 gives 42, 43 and 44. The call names EUR without a rate, and the amounts are still taken at
// rate one.
TEST_P(LetterItems, TheReducedFormWritesPlainItemsAndTheLettersStates)
{
    testco::set_key("NLGROUPNO", "0000000041");
    fresh();
    put_letter("000001", 100.0);
    put_letter("000002", 50.0, "PTU");
    put_letter("000003", 25.555, "PTC");
    LetterItemsCall call{};
    call.customer = "CUST1";
    call.invoice_no = "INV1";
    call.currency = "EUR";
    call.decimals = 2;
    call.default_account = "1100-100";
    // The item is left empty, so the group found on the rows cannot have come from the caller.
    SlitemRec item{};
    SlitemX ext{};
    ASSERT_EQ(PostLetterItemsSimple(&call, &item, &ext), LETTER_ITEMS_DONE);
    fresh();
    const std::vector<SlitemRec> rows = items();
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const char *reference;
        char state;
        double base, value;
        const char *group;
    } expected[] = {
        {"CP000001", 'A', 100.0, 100.0, "0000000042"},
        {"CP000002", 'U', 50.0, 50.0, "0000000043"},
        {"CP000003", 'A', -25.56, 0.0, "0000000044"},  // a credit payment type
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(fieldtext::trimmed(rows[i].item_ref), expected[i].reference);
        EXPECT_EQ(fieldtext::trimmed(rows[i].doc_type), "COP") << "always COP";
        EXPECT_EQ(rows[i].cop_status[0], expected[i].state) << i;
        EXPECT_DOUBLE_EQ(rows[i].base_value, expected[i].base) << "rate one: " << i;
        EXPECT_DOUBLE_EQ(rows[i].doc_value, expected[i].base) << i;
        // The last item is a credit, so its base value is -25.56 while nothing is outstanding on
        // it.
        EXPECT_DOUBLE_EQ(rows[i].outstanding, expected[i].value) << i;
        EXPECT_EQ(fieldtext::trimmed(rows[i].transaction_group), expected[i].group) << "the ledger's next group";
        // Skipping the two characters "CP" turns the item reference into the letter number,
        // CP000001 into 000001.
        const LetterRec l = letter(expected[i].reference + 2);
        EXPECT_EQ(l.status[2], expected[i].state) << "the letter takes the item's state";
        EXPECT_EQ(fieldtext::trimmed(l.posting_group), expected[i].group);
    }
    EXPECT_TRUE(audits().empty()) << "no audit rows";
    EXPECT_TRUE(xrefs().empty()) << "no references";

    // A second posting meets the items: none of its letters change.
    EXPECT_EQ(PostLetterItemsSimple(&call, &item, &ext), LETTER_ITEMS_DUPLICATE);
    fresh();
    EXPECT_EQ(items().size(), 3u);
    // The first letter still has group 42; a refused run that had rewritten it would show a later
    // number.
    EXPECT_EQ(fieldtext::trimmed(letter("000001").posting_group), "0000000042");
}

// The pair of references is not symmetrical: the row from the document carries the document item's
// amount if there is one, and the row back carries the letter's currency value.
TEST_P(LetterItems, ReferencesFromTheDocumentsItem)
{
    put_letter("000001", 100.0);
    LetterRec l = letter("000001");
    // Only the record in memory is changed; the stored letter stays at 100.00, so 120.00 in a
    // reference must come from the record passed in.
    l.currency_value = 120.0;
    letterrows::put_sl_item({"CUST1", "INV1", "INV", 250.0});
    fresh();
    const struct {
        const char *document;
        double first, second;
    } cases[] = {
        {"CUST1   INV1", 250.0, 120.0},  // the document's item is on file: its amount
        {"CUST1   INV9", 120.0, 120.0},  // no item: the letter's currency value
    };
    for (const auto &c : cases) {
        ASSERT_EQ(SlLetterXrefFromItem(&l, c.document, "COP"), 1) << c.document;
        fresh();
        // The first eight characters are the padded customer, so the document number starts after
        // them.
        const std::string number = fieldtext::trimmed(c.document + 8);
        int seen = 0;
        // The second case also meets the INV1 rows of the first. They match neither branch, so the
        // count stays at two for each document.
        for (const SlxrefRec &r : xrefs()) {
            if (fieldtext::trimmed(r.batch_item_no) == number) {
                EXPECT_DOUBLE_EQ(r.amount, c.first) << c.document;
                EXPECT_EQ(fieldtext::trimmed(r.other_ref), "CP000001");
                ++seen;
            } else if (fieldtext::trimmed(r.other_ref) == number) {
                EXPECT_EQ(fieldtext::trimmed(r.batch_item_no), "CP000001");
                EXPECT_DOUBLE_EQ(r.amount, c.second) << c.document;
                EXPECT_EQ(std::string(r.tran_date), "28/02/26") << "the letter's due date";
                ++seen;
            }
        }
        EXPECT_EQ(seen, 2) << c.document;
    }
}

// post() hands over a rate of 0 here, yet the letter keeps its base value of 60.00 because the
// invoice is already in the base currency.
TEST_P(LetterItems, ABaseCurrencyInvoiceUnderEuroTakesRateOne)
{
    use({"DA0417", "DA0659", "DA0766"});
    put_letter("000001", 60.0);
    ASSERT_EQ(post(60.0, "GBP"), LETTER_ITEMS_DONE);
    const std::vector<SlitemRec> rows = items();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(rows[0].currency), "") << "the base currency is written blank";
    EXPECT_DOUBLE_EQ(letter("000001").base_value, 60.0);
}

// A credit letter of 40.00 becomes an item of -40.00 with both its value and its outstanding
// amount at zero.
TEST_P(LetterItems, ACreditPaymentTypeNegatesTheItem)
{
    put_letter("000001", 40.0, "PTC");
    ASSERT_EQ(post(), LETTER_ITEMS_DONE);
    const std::vector<SlitemRec> rows = items();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].base_value, -40.0);
    EXPECT_DOUBLE_EQ(rows[0].doc_value, -40.0);
    EXPECT_DOUBLE_EQ(rows[0].value, 0.0);
    EXPECT_DOUBLE_EQ(rows[0].outstanding, 0.0);
}

TEST_P(LetterItems, LegalPaperInvoicesTypeTheItemsInv)
{
    testco::set_key("LEGALPAPER", "INVOICE");
    // The changed key is followed by a reset, so that the posting starts its run with the new
    // setting.
    fresh();
    put_letter("000001", 40.0);
    ASSERT_EQ(post(), LETTER_ITEMS_DONE);
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(items()[0].doc_type), "INV");
}

// SIGKILL cannot be caught, so the killed process gets no chance to tidy up after itself. The
// tables must nevertheless show no part of the invoice, and the same call must then succeed.
TEST_P(LetterItems, KilledMidInvoiceThenRunAgain)
{
    put_letter("000001", 100.0);
    put_letter("000002", 50.0);
    put_letter("000003", 25.0);
    // Tables are closed before the child is started, so that parent and child do not work through
    // the same open files.
    fresh();
    const int killed = testco::status_of_child("ORDFEED_TEST_KILL_LETTER_ITEMS_AFTER", "2", [] {
        ResetRunState();
        return post() == LETTER_ITEMS_DONE;
    });
    fresh();
    // A child that ran to its end would leave a normal exit status, so the signal is checked to
    // prove that the posting really was cut short.
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    expect_nothing_written();

    ASSERT_EQ(post(), LETTER_ITEMS_DONE) << "the rerun writes the invoice once";
    EXPECT_EQ(items().size(), 3u);
    EXPECT_EQ(audits().size(), 3u);
    EXPECT_EQ(xrefs().size(), 6u);
}

TEST_P(LetterItems, TwoProcessesPostingOneInvoiceWriteItOnce)
{
    put_letter("000001", 100.0);
    put_letter("000002", 50.0);
    put_letter("000003", 25.0);
    fresh();
    // The connection is dropped before the children are started, so that they do not share one
    // inherited from the parent.
    dbi_disconnect();
    std::vector<testco::LineWriter> children;
    for (int n = 0; n < 2; ++n)
        children.push_back(testco::spawn_line_writer([](int fd) {
            // Each child begins with its own clean run state and sends its result back as one line
            // of text.
            ResetRunState();
            const int result = post();
            testco::write_text(fd, std::to_string(result) + "\n");
            return 0;
        }));
    // Both children are running before either is waited for, which lets their postings overlap.
    std::vector<std::string> results = testco::drain_all(children);
    // Which process wins is not fixed, so the results are sorted before they are compared.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<std::string>{"0", "1"})) << "one posts, the other meets its items";
    fresh();
    EXPECT_EQ(items().size(), 3u);
    EXPECT_EQ(audits().size(), 3u);
    EXPECT_EQ(xrefs().size(), 6u);
}

// An item that is not a letter's, or whose letter is missing, stands at 1; otherwise its own state
// decides.
TEST_P(LetterItems, AnItemStandsByItsLetter)
{
    put_letter("000001", 100.0);
    SlitemRec item{};
    fieldtext::copy(item.doc_type, "INV");
    EXPECT_EQ(LetterItemStanding(&item), 1) << "not a letter's item";
    fieldtext::copy(item.doc_type, "COP");
    fieldtext::copy(item.item_ref, "CP000009");
    EXPECT_EQ(LetterItemStanding(&item), 1) << "its letter missing";
    ASSERT_GE(LetterFileHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    fieldtext::copy(item.item_ref, "CP000001");
    const struct {
        char state;
        int standing;
    } cases[] = {{'D', 2}, {'A', 4}, {'L', 4}, {'P', 4}, {'U', 4}, {'d', 4}, {'H', 3}, {'C', 3}};
    for (const auto &c : cases) {
        // Only the item's state changes while the letter stays at CPA, so the standing follows the
        // item. Case matters: 'D' gives 2 and 'd' gives 4.
        item.cop_status[0] = c.state;
        EXPECT_EQ(LetterItemStanding(&item), c.standing) << c.state;
    }
}

// The counter starts at 000000 with 000001 and 000002 taken, so the first free number is 000003.
// The search is bounded, and running out of tries must be an error rather than an endless loop.
TEST_P(LetterItems, PurchaseLetterNumbersPassTakenOnesButNotForEver)
{
    letterrows::put_pl_letter("000001", "SUPP1", "PINV1", 10.0, 'A');
    letterrows::put_pl_letter("000002", "SUPP1", "PINV1", 10.0, 'A');
    fresh();
    PlLetterRec l{};
    CmplletX x{};
    std::snprintf(l.supplier_inv, sizeof l.supplier_inv, "%-8.8s%-10.10s", "SUPP1", "PINV2");
    ASSERT_EQ(WritePlLetterNumbered(&l, &x), 1);
    EXPECT_EQ(fieldtext::trimmed(l.letter_no), "000003") << "the two taken numbers passed";
    fresh();

    // A counter behind every number it gives refuses the letter.
    for (int n = 4; n < 4 + PL_LETTER_NUMBER_TRIES; ++n)
        letterrows::put_pl_letter(fieldtext::printed("%06d", n).c_str(), "SUPP1", "PINV1", 1.0, 'A');
    fresh();
    // The loop filled exactly PL_LETTER_NUMBER_TRIES numbers from 000004 on, so every number tried
    // is taken and the write gives up.
    EXPECT_EQ(WritePlLetterNumbered(&l, &x), 0);
    EXPECT_EQ(*Geterrcode(), DUPLICATE);
}

// TEST_P bodies do not run until they are instantiated, so this line is what runs them on the two
// backends.
ORDFEED_ON_BOTH_BACKENDS(LetterItems);

} // namespace

// EC supplies of posted sales invoices: which invoices and lines become EC
// transactions, their sequence numbers and fields, service invoices judged by
// the customer's EC row, the done marks, and an invoice kept whole or not at
// all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ecinvoice.h"
#include "ec_trade_company.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "sales_invoice_rows.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "tables.h"

namespace {

// Each test writes one sales invoice under this key, with or without EC header and line rows, runs
// EcRecordSlInvoice on it and reads back the transactions, the line rows and the invoice's source
// letter. The answer is 1 when transactions were written and 0 otherwise. The source letter
// doubles as the done mark: lower case or blank before, upper case once dealt with. As the key is
// shared, a test needing a second invoice must remove the first.
const char kInvoice[] = "SI0001CUST0001INV0000009";

std::string path(int file) { return testco::table_path(file); }

using Line = testco::InvoiceSlot;

void put_invoice(const char *source, const char *date, const char *currency, const std::vector<Line> &lines)
{
    SlinvRec base = testco::sales_invoice(kInvoice, lines);
    // Eleven characters, one more than a transaction's reference holds, so that the cut to ten is
    // seen.
    std::snprintf(base.reference, sizeof base.reference, "REF12345678");
    std::snprintf(base.invoice_date, sizeof base.invoice_date, "%s", date);
    // Differs from the invoice dates the tests pass, so a mix-up of the two dates would show.
    std::snprintf(base.eff_date, sizeof base.eff_date, "28/02/26");
    std::snprintf(base.currency, sizeof base.currency, "%s", currency);
    base.exchange_rate = 1.5;
    std::snprintf(base.year, sizeof base.year, "2026");
    std::snprintf(base.period, sizeof base.period, "02");
    base.source[0] = source[0];
    SlinvX x{};
    std::snprintf(x.chargekey, sizeof x.chargekey, "CHARGE-1");
    // A fatal failure leaves only this helper; the macro marks the test as failed, but the caller
    // runs on.
    ASSERT_NO_FATAL_FAILURE(testco::write_sales_invoice(base, x));
}

// The invoice row with its extension rows.
void remove_invoice()
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", kInvoice);
    // The extensions have to be selected before the erase for their rows to go too. The EC header
    // and line rows stay, and LinesMarkedNotDeclaredAreLeftOut counts on that when it writes the
    // invoice again.
    SelectExtensions(TABLE_SLINV, -1);
    FileEraseX(TABLE_SLINV, 2, -1, key, 1);
    ASSERT_FALSE(testco::row_exists(path(TABLE_SLINV), kInvoice));
}

SlinvRec stored_invoice()
{
    SlinvRec r;
    // Whether the row was found is not reported: a missing invoice comes back all zero, and its
    // source then matches none of the expected letters.
    std::memset(&r, 0, sizeof r);
    testco::row_exists(path(TABLE_SLINV), kInvoice, &r, sizeof r);
    return r;
}

// An invoice with this row is judged by the states in it; the service tests leave it out so that
// the customer's EC row decides.
void put_head(const char *our, const char *client, const char *regno)
{
    EcHeadExtRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.doc_key, sizeof h.doc_key, "%s", kInvoice);
    std::snprintf(h.ec_our_vat_state, sizeof h.ec_our_vat_state, "%s", our);
    std::snprintf(h.ec_client_vat_state, sizeof h.ec_client_vat_state, "%s", client);
    std::snprintf(h.ec_client_regno, sizeof h.ec_client_regno, "%s", regno);
    testco::put_row(path(TABLE_SLINVHE), &h, sizeof h, kInvoice);
}

std::string line_key(int line)
{
    char key[40];
    std::snprintf(key, sizeof key, "%-28.28s%1d", kInvoice, line);
    return key;
}

void put_line_row(int line, const char *stat_ind)
{
    EcLineExtRec l;
    std::memset(&l, 0, sizeof l);
    std::snprintf(l.line_key, sizeof l.line_key, "%s", line_key(line).c_str());
    std::snprintf(l.ec_stat_ind, sizeof l.ec_stat_ind, "%s", stat_ind);
    testco::put_row(path(TABLE_SLINVDE), &l, sizeof l, l.line_key);
}

// The tests index the result and count on ascending sequence numbers within the invoice.
std::vector<EctranRec> transactions() { return testco::stored_rows<EctranRec>(TABLE_ECTRAN); }

// Only SV is set up as a service VAT code, so the first line can become a service transaction and
// the second cannot.
const std::vector<Line> kServiceLines = {{'G', "4000", "SV", 10, 10}, {'G', "4001", "S", 20, 20}};

// The sequence follows 39 characters: 6 of year and period, 8 of company, 1 of ledger and 24 of
// invoice key.
std::string sequence_of(const EctranRec &t) { return std::string(t.key1 + 39, 5); }

class EcInvoice : public EcTradeCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        FXForgetTable(TABLE_SLINV);
        // The charge key's extension group is stored.
        start_trading({"DA0417", "DA0477"}, {{"SL_INSTAL", "YES"}, {"ECSTATE", "FR"}, {"NONECSTATE", "XX"},
                                             {"ECCENTRAL", "YES"}, {"BASECURR", "EUR"}});
        scr_script_push("");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process and would carry over into later tests.
        // TearDown also runs after a skipped SetUp, where unsetting a missing name does no harm.
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    // A service VAT code and customer CUST0001 registered in Italy.
    void services_customer()
    {
        CevatRec code;
        std::memset(&code, 0, sizeof code);
        std::snprintf(code.code, sizeof code.code, "SV");
        // This flag, not the code's name, is what makes SV a service code.
        code.service_flag[0] = 'Y';
        testco::put_row(path(TABLE_CEVAT), &code, sizeof code, "SV");
        EcPartyExtRec customer;
        std::memset(&customer, 0, sizeof customer);
        std::snprintf(customer.account, sizeof customer.account, "CUST0001");
        std::snprintf(customer.ec_vatreg_state, sizeof customer.ec_vatreg_state, "IT");
        std::snprintf(customer.ec_vatreg, sizeof customer.ec_vatreg, "IT00000000000");
        testco::put_row(path(TABLE_SLCUSTE), &customer, sizeof customer, "CUST0001");
    }
    void goods_invoice(const char *source = "o")
    {
        // Of the four slots only the first and last qualify: the second is of type V and the third
        // has no line code. This is why the tests expect 4000 and 4010.
        put_invoice(source, "10/02/26", "",
                    {{'G', "4000", "S", 100.0, 150.0}, {'V', "2200", "S", 20.0, 30.0}, {'G', "", "S", 5, 5},
                     {'G', "4010", "S", 40.0, 60.0}});
    }
};

TEST_P(EcInvoice, TwoGoodsLinesGetSequencesOneAndTwo)
{
    put_head("FR", "DE", "DE123456789");
    goods_invoice();
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 1);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(sequence_of(rows[0]), "00001");
    EXPECT_EQ(sequence_of(rows[1]), "00002");
    const EctranRec &t = rows[0];
    EXPECT_EQ(std::string(t.key1, 39), "202602company S" "SI0001CUST0001INV0000009");
    EXPECT_EQ(std::string(t.key2),
              std::string(7, ' ') + "DE DE123456789" + std::string(19, ' ') + " " + "SI0001CUST0001INV0000009");
    EXPECT_STREQ(t.our_vat_state, "FR");
    EXPECT_STREQ(t.company, "company");
    EXPECT_STREQ(t.ledger, "sl");
    EXPECT_STREQ(t.source, "op");
    EXPECT_STREQ(t.invoice_date, "10/02/26");
    EXPECT_STREQ(t.eff_date, "28/02/26");
    EXPECT_STREQ(t.reference, "REF1234567");   // ten characters of the row's reference
    EXPECT_STREQ(t.charge_key, "CHARGE-1");
    EXPECT_STREQ(t.line_code, "4000");
    EXPECT_STREQ(t.vat_code, "S");
    EXPECT_STREQ(t.goods_or_service, "G");
    EXPECT_STREQ(t.currency, "EUR") << "an invoice without a currency carries the base currency";
    // The amounts agree with the rate and its operator: 150 / 1.5 = 100.
    EXPECT_DOUBLE_EQ(t.value, 100.0);
    EXPECT_DOUBLE_EQ(t.foreign_value, 150.0);
    EXPECT_DOUBLE_EQ(t.exchange_rate, 1.5);
    EXPECT_STREQ(t.rate_operator, "/");
    EXPECT_STREQ(rows[1].line_code, "4010");
    EXPECT_DOUBLE_EQ(rows[1].value, 40.0);
    // The mark is the source letter put in at the start, 'o', raised to upper case.
    EXPECT_EQ(stored_invoice().source[0], 'O');
}

TEST_P(EcInvoice, WithoutEcCentralNothingIsWrittenOrMarked)
{
    testco::set_key("ECCENTRAL", "NO");
    // A setting changed after the fixture has started trading is followed by a new run before the
    // invoice is recorded; the service tests keep the same order.
    new_run();
    put_head("FR", "DE", "DE1");
    goods_invoice("r");
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 0);
    EXPECT_TRUE(transactions().empty());
    // The letter stays lower case, so the invoice does not count as dealt with.
    EXPECT_EQ(stored_invoice().source[0], 'r');
}

TEST_P(EcInvoice, DomesticOrUnregisteredSuppliesAreOnlyMarked)
{
    // Three reasons for no transaction: the client's state is our own, there is none, or it is the
    // NONECSTATE value. The invoice is marked all the same, and a blank source becomes S.
    const struct {
        const char *client, *source;
        char marked;
    } cases[] = {{"FR", "t", 'T'}, {"", " ", 'S'}, {"XX", "b", 'B'}};
    for (const auto &c : cases) {
        put_head("FR", c.client, "NUMBER");
        goods_invoice(c.source);
        EXPECT_EQ(EcRecordSlInvoice(kInvoice), 0) << c.client;
        EXPECT_TRUE(transactions().empty()) << c.client;
        EXPECT_EQ(stored_invoice().source[0], c.marked) << c.client;
        remove_invoice();
    }
}

TEST_P(EcInvoice, LinesMarkedNotDeclaredAreLeftOut)
{
    put_head("FR", "DE", "DE1");
    goods_invoice();
    put_line_row(0, "N");
    put_line_row(3, "S");
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 0);
    EXPECT_TRUE(transactions().empty());
    put_line_row(3, "Y");
    remove_invoice();
    goods_invoice();
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 1);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].line_code, "4010");
    EXPECT_STREQ(rows[0].stat_ind, "Y");
}

TEST_P(EcInvoice, ASequenceNumberOnFileIsPassedOver)
{
    EctranRec taken;
    std::memset(&taken, 0, sizeof taken);
    // Takes sequence 1 under the very key the invoice's first line would get, so its two lines
    // must move on to 2 and 3 and leave this row as it was.
    EctranKey1(taken.key1, "2026", "02", "company", "S", "SI0001", "CUST0001", "INV0000009", 1);
    std::snprintf(taken.reference, sizeof taken.reference, "EARLIER");
    testco::put_row(path(TABLE_ECTRAN), &taken, sizeof taken, taken.key1);
    put_head("FR", "DE", "DE1");
    goods_invoice();
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 1);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_STREQ(rows[0].reference, "EARLIER");
    EXPECT_EQ(sequence_of(rows[1]), "00002");
    EXPECT_EQ(sequence_of(rows[2]), "00003");
}

// A recurring-billing invoice without an EC header row is an EC supply of
// services by the customer's EC row, from the services' start date on.
TEST_P(EcInvoice, ServiceInvoiceJudgedByTheCustomersRow)
{
    services_customer();
    // Without ECRBSERV the invoice is not an EC supply.
    put_invoice("r", "10/02/26", "GBP", kServiceLines);
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 0);
    EXPECT_EQ(stored_invoice().source[0], 'R');
    remove_invoice();

    testco::set_key("ECRBSERV", "YES");
    testco::set_key("ECSERVST", "01/03/26");
    new_run();
    put_invoice("r", "10/02/26", "GBP", kServiceLines);
    // The invoice of 10/02/26 lies before the start of 01/03/26, although the customer and the VAT
    // code would both qualify.
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 0) << "invoiced before the services' start date";
    EXPECT_TRUE(transactions().empty());
    remove_invoice();

    testco::set_key("ECSERVST", "");
    new_run();
    put_invoice("r", "10/02/26", "GBP", kServiceLines);
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 1);
    const auto rows = transactions();
    ASSERT_EQ(rows.size(), 1u) << "only the line of a service VAT code";
    EXPECT_STREQ(rows[0].source, "rb");
    EXPECT_STREQ(rows[0].goods_or_service, "S");
    EXPECT_STREQ(rows[0].currency, "GBP");
    // With no EC header row to name it, our state comes from the ECSTATE setting.
    EXPECT_STREQ(rows[0].our_vat_state, "FR");
    EXPECT_EQ(std::string(rows[0].key2).substr(7, 16), "IT IT00000000000");
    EcLineExtRec made;
    // Recording a service line also makes its EC line row, which no one had put there; the line
    // with the ordinary VAT code gets none.
    ASSERT_TRUE(testco::row_exists(path(TABLE_SLINVDE), line_key(0).c_str(), &made, sizeof made));
    EXPECT_STREQ(made.ec_stat_ind, "Y");
    EXPECT_STREQ(made.ec_process_ind, "3");
    EXPECT_FALSE(testco::row_exists(path(TABLE_SLINVDE), line_key(1).c_str()));
}

// A transaction that cannot be written takes the whole invoice back: no
// transaction, no service-line row and no done mark is kept.
TEST_P(EcInvoice, AFailedWriteKeepsNothingOfTheInvoice)
{
    services_customer();
    testco::set_key("ECRBSERV", "YES");
    new_run();
    put_invoice("r", "10/02/26", "", kServiceLines);
    const SlinvRec first = stored_invoice();
    EcHeadExtRec head;
    // Shows first that the invoice does count as an EC supply, so the 0 answered below comes from
    // the failed write and not from an invoice that was passed over.
    ASSERT_EQ(EcSlInvoiceState(kInvoice, &first, &head), -1);
    EXPECT_STREQ(head.ec_client_vat_state, "IT");
    // Uses up the making of the file on first use, so that it is not made again after the drop;
    // MissingTransactionFileIsMadeOnFirstUse drops it without this call and gets it back.
    EctranCreate();
    FileCloseAllSlots();
    ASSERT_GE(dbi_drop(path(TABLE_ECTRAN).c_str(), 0, 0), 0);
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 0);
    // The answer 0 is also given for an invoice with nothing to record; the negative error code is
    // what tells a failure apart.
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_FALSE(testco::row_exists(path(TABLE_SLINVDE), line_key(0).c_str()));
    EXPECT_EQ(stored_invoice().source[0], 'r');
}

TEST_P(EcInvoice, MissingTransactionFileIsMadeOnFirstUse)
{
    // The fixture's file is dropped before anything is recorded, so recording has to make it and
    // then write both goods lines.
    ASSERT_GE(dbi_drop(path(TABLE_ECTRAN).c_str(), 0, 0), 0);
    put_head("FR", "DE", "DE1");
    goods_invoice();
    EXPECT_EQ(EcRecordSlInvoice(kInvoice), 1);
    EXPECT_EQ(transactions().size(), 2u);
}

TEST_P(EcInvoice, ControlSettingsGetTheirDefaults)
{
    char value[51];
    EXPECT_EQ(EccontGet("REPORT_DATE", value), 1);
    EXPECT_STREQ(value, "INVOICE");
    EXPECT_EQ(EccontGet("SUPPLIED_SERVICES_START", value), 1);
    EXPECT_STREQ(value, "01/01/10");
    // An unknown name is answered with 1 as well and an empty value, so the answer does not tell
    // whether the setting has a default.
    EXPECT_EQ(EccontGet("ANYTHING_ELSE", value), 1);
    EXPECT_STREQ(value, "");
    EccontRec row;
    char key[40];
    std::snprintf(key, sizeof key, "%-30.30s", "REPORT_DATE");
    // Asking for a setting not on file also stores its default, under the name padded to 30
    // characters.
    ASSERT_TRUE(testco::row_exists(path(TABLE_ECCONT), key, &row, sizeof row));
    EXPECT_STREQ(row.value, "INVOICE");
    // Reporting is by invoice date in this system; the start date by ECSERVST.
    EXPECT_EQ(IsEcReportDateEffective(), 0);
    testco::set_key("ECSERVST", "01/06/25");
    // ECSERVST goes before the 01/01/10 that the first part of the test left as the default.
    EXPECT_EQ(EcServicesStartDate(), datchk("01/06/25"));
}

ORDFEED_ON_BOTH_BACKENDS(EcInvoice);

} // namespace

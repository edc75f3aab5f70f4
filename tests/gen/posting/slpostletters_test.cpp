// The sales invoice posting with payment letters, customers in their own
// currency and fixed assets, on both backends. An invoice at or above its
// customer's letter threshold takes its payment category from its sales
// order; a category that letters settle, for a customer who does not take
// letters himself, settles the invoice by its letters: their items stand in
// for the invoice's own. A customer with a currency of his own has the
// invoice in that currency. A batch naming fixed-asset templates while the
// ledger is not integrated posts nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../assets/fa_company.h"
#include "../nominal/nominal_company.h"
#include "cmrecs.h"
#include "currency_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "fxrecs.h"
#include "invoice_letters.h"
#include "letterio.h"
#include "linkedlist.h"
#include "numbered.h"
#include "run_log.h"
#include "sl_posting_company.h"
#include "slpost.h"
#include "syskeys_fake.h"
#include "typedrow.h"

namespace {

using nominal_test::master;
using slrows::invoice;

class SlPostLetters : public SlPostingCompany {
protected:
    fakekeys::Projects switches;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("VATREG", "NO", 1);
        SetUpLedger("SLCONTPOST,ITEM\nBASECURR,GBP\n", {"4000-100", "2200-100"});
        slrows::control_account(kControl);
        // Order ORD1 pays by method L1, which letters settle; ORD2 by PLAIN,
        // which they do not.
        testco::seed_rows("[slpaym.m]\nmethod_code,description,letter_indicator\nL1,Letters,Y\nPL,Plain,N\n"
                          "[ophead.m]\norder_no,account,pay_method,pay_terms_desc\nORD1,C1,L1,60 DAYS\n"
                          "ORD2,C1,PL,30 DAYS\n");
        fresh();
    }
    void TearDown() override
    {
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        unsetenv("VATREG");
        SlPostingCompany::TearDown();
    }
    void use(std::initializer_list<const char *> names)
    {
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        switches.install(names);
        fresh();
    }
    static int post(const char *batch)
    {
        const int result = SlPostChargeInvoices(batch, "", 0, "sl", 1);
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        fresh();
        return result;
    }
    static std::string logs() { return system_log() + testco::run_log(); }
    static SlinvRec page_of(const char *number)
    {
        for (const SlinvRec &p : testco::stored_rows<SlinvRec>(TABLE_SLINV))
            if (fieldtext::trimmed(p.invoice_no) == number) return p;
        ADD_FAILURE() << "no page of " << number;
        return SlinvRec{};
    }
    // A letter of the customer's document, in the letters file.
    static void put_letter(const char *number, const char *customer, const char *document, double amount)
    {
        ASSERT_NO_FATAL_FAILURE(letterrows::put_posting_letter(number, customer, document, amount));
        fresh();
    }
    static void invoice_for_order(const char *customer, const char *number, const char *order, double goods)
    {
        SlinvRec r = slrows::invoice_row("B00001", customer, number, 1, {{"4000-100", goods}, {"2200-100", 20, 'V'}});
        fieldtext::copy(r.reference, order);
        char key[SLINV_M_KEY1_LEN + 1];
        SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
        testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
    }
};

// Which letter result each source gives (without payment details): the
// order's method decides; a credit note, or a credit of another kind that
// takes money back, is never settled by a letter; a customer who takes his
// letters himself ("Y") is not either; without an order a credit takes the
// customer's own category.
TEST_P(SlPostLetters, TheLetterResultOfEachSource)
{
    slrows::customer_with_letters("C1", "N", 0, "D1", "DEFAULT TERMS");
    slrows::customer_with_letters("C2", "Y", 0, "D1", "DEFAULT TERMS");
    testco::seed_rows("[ophead.m]\norder_no,account,pay_method,pay_terms_desc\nCN0001,C1,L1,60 DAYS\n"
                      "CR0001,C1,L1,60 DAYS\n");
    fresh();
    const struct {
        const char *customer, *reference;
        double gross;
        int result;
        const char *category, *terms;
    } cases[] = {
        {"C1", "ORD1", 120, 1, "L1", "60 DAYS"},
        {"C2", "ORD1", 120, 0, "L1", "60 DAYS"},      // the customer takes letters himself
        {"C1", "ORD2", 120, 0, "PL", "30 DAYS"},      // a method without letters
        {"C1", "CN0001", 120, 0, "L1", "60 DAYS"},    // a credit note
        {"C1", "CR0001", -50, 0, "L1", "60 DAYS"},    // a credit that pays back
        {"C1", "CR0001", 50, 1, "L1", "60 DAYS"},
        {"C1", "NOORDER", -20, 0, "D1", "DEFAULT TERMS"},  // a credit takes the customer's category
        {"C1", "NOORDER", 20, 0, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.customer) + " " + c.reference + " " + std::to_string(c.gross));
        SlinvRec page = slrows::invoice_row("B00001", c.customer, "INV1", 1, {{"4000-100", c.gross}});
        fieldtext::copy(page.reference, c.reference);
        SlinvX ext{};
        SlcustRec customer{};
        char k[FILE_KEY_LEN + 1];
        SlcustRecKey1(k, c.customer);
        ASSERT_TRUE(FileReadRow(TABLE_SLCUST, 1, 'D', 1, k, 0, customer));
        char letter_ref[9] = "";
        LinkedList vat{};
        EXPECT_EQ(SlLetterDecision(&page, c.customer, letter_ref, &ext, &customer, nullptr, "sl", &vat), c.result);
        EXPECT_EQ(fieldtext::trimmed(page.pay_category), c.category);
        EXPECT_EQ(fieldtext::trimmed(page.pay_terms), c.terms);
        fresh();
    }
}

// The goods and VAT lines of every page added up per line code, each
// amount kept in the invoice's currency (twice) and in base.
TEST_P(SlPostLetters, TheLetterVatOfAnInvoiceByLineCode)
{
    SlinvRec p1 = slrows::invoice_row("B00001", "C1", "INV1", 1,
                                      {{"4000-100", 100}, {"2200-100", 20, 'V'}, {"4000-100", 50}, {"9999", 7, 'T'}});
    fieldtext::copy(p1.vat_code_0, "S1");
    fieldtext::copy(p1.vat_code_1, "S1");
    fieldtext::copy(p1.vat_code_2, "Z0");
    fieldtext::copy(p1.vat_code_3, "S1");
    p1.foreign_value_0 = 125;  // the invoice in its own currency
    SlinvRec p2 = slrows::invoice_row("B00001", "C1", "INV1", 2, {{"4000-100", 10}, {"2200-100", 2, 'V'}});
    fieldtext::copy(p2.vat_code_0, "S1");
    fieldtext::copy(p2.vat_code_1, "S1");
    for (const SlinvRec *r : {&p1, &p2}) {
        char key[SLINV_M_KEY1_LEN + 1];
        SlinvRecKey1(key, r->batch_no, r->customer, r->invoice_no, r->page_no);
        testco::put_row(testco::table_path(TABLE_SLINV), r, sizeof *r, key);
    }
    fresh();
    LinkedList list{};
    const std::string key = fieldtext::printed("%-6.6s%-8.8s%-10.10s", "B00001", "C1", "INV1");
    ASSERT_EQ(SlLetterVatByCode(key.c_str(), &list), 2);
    const struct {
        const char *code;
        double goods_currency, goods_base, vat_currency, vat_base;
    } expected[] = {
        {"S1 ", 135, 110, 22, 22},  // 125 + 10 in the currency, 100 + 10 in base; the 'T' line is neither
        {"Z0 ", 50, 50, 0, 0},
    };
    EXPECT_EQ(list.count, 2);
    for (const auto &e : expected) {
        SCOPED_TRACE(e.code);
        char code[SL_LETTER_VAT_KEY + 1];
        fieldtext::copy(code, e.code);
        SlLetterVatEntry entry{};
        ASSERT_EQ(ListRead(&list, 'D', 0, code, &entry), -1);
        EXPECT_DOUBLE_EQ(entry.goods_currency, e.goods_currency);
        EXPECT_DOUBLE_EQ(entry.goods_currency_2, e.goods_currency);
        EXPECT_DOUBLE_EQ(entry.goods_base, e.goods_base);
        EXPECT_DOUBLE_EQ(entry.vat_currency, e.vat_currency);
        EXPECT_DOUBLE_EQ(entry.vat_currency_2, e.vat_currency);
        EXPECT_DOUBLE_EQ(entry.vat_base, e.vat_base);
    }
    ListDestroy(&list);
}

// An agreement row and a standing-agreement row are found by the invoice's
// first page; another invoice has neither.
TEST_P(SlPostLetters, AnInvoicesAgreements)
{
    char page_key[SLINV_M_KEY1_LEN + 1];
    SlinvRecKey1(page_key, "B00001", "C1", "INV1", "/001");
    SlinvagRec agreement{};
    fieldtext::copy(agreement.key_text, page_key);
    fieldtext::copy(agreement.chargekey, "AGREEMENT-1");
    char key[FILE_KEY_LEN + 1];
    SlinvagRecKey1(key, page_key);
    testco::put_row(testco::table_path(TABLE_SLINVAG), &agreement, sizeof agreement, key);
    SlinvsagRec standing{};
    fieldtext::copy(standing.key_text, page_key);
    fieldtext::copy(standing.chargekey, "STANDING-1");
    SlinvsagRecKey1(key, page_key);
    testco::put_row(testco::table_path(TABLE_SLINVSAG), &standing, sizeof standing, key);
    fresh();
    const std::string inv1 = fieldtext::printed("%-6.6s%-8.8s%-10.10s", "B00001", "C1", "INV1");
    const std::string inv2 = fieldtext::printed("%-6.6s%-8.8s%-10.10s", "B00001", "C1", "INV2");
    EXPECT_EQ(SlInvoiceHasAgreement(inv1.c_str()), 1);
    EXPECT_EQ(SlInvoiceHasAgreement(inv2.c_str()), 0);
    EXPECT_EQ(SlInvoiceHasStandingAgreement(inv1.c_str()), -1);
    EXPECT_EQ(SlInvoiceHasStandingAgreement(inv2.c_str()), 0);
}

// A batch of three invoices of order ORD1: C1's settled by its two letters
// (their items stand in for the invoice's), C2's an ordinary item (C2 takes
// letters himself), and C1's INV3 without letters stays unposted. The
// nominal lines are the invoices' either way.
TEST_P(SlPostLetters, AnInvoiceSettledByLettersBecomesTheirItems)
{
    slrows::customer_with_letters("C1", "N", 100);
    slrows::customer_with_letters("C2", "Y", 100);
    invoice_for_order("C1", "INV1", "ORD1", 100);
    invoice_for_order("C2", "INV2", "ORD1", 100);
    invoice_for_order("C1", "INV3", "ORD1", 100);
    put_letter("000001", "C1", "INV1", 70);
    put_letter("000002", "C1", "INV1", 50);
    testco::set_key("CM_INSTAL", "YES");
    fresh();
    ASSERT_EQ(post("B00001"), 0) << logs();

    const auto all = items();
    EXPECT_EQ(all.count("C1/INV1"), 0u) << "the letters' items stand in for the invoice's";
    EXPECT_EQ(all.count("C1/INV3"), 0u);
    ASSERT_EQ(all.count("C2/INV2"), 1u);
    EXPECT_DOUBLE_EQ(all.at("C2/INV2").outstanding, 120);
    EXPECT_EQ(fieldtext::trimmed(all.at("C2/INV2").pay_category), "L1");
    double letters = 0;
    int letter_items = 0;
    for (const auto &[key, item] : all) {
        if (key.rfind("C1/", 0) != 0) continue;
        ++letter_items;
        letters += item.base_value;
        EXPECT_EQ(fieldtext::trimmed(item.reference), "INV1") << key;
    }
    EXPECT_EQ(letter_items, 2);
    EXPECT_DOUBLE_EQ(letters, 120);

    EXPECT_EQ(page_of("INV1").posting_ind[0], 'Y');
    EXPECT_EQ(fieldtext::trimmed(page_of("INV1").pay_category), "L1");
    EXPECT_EQ(fieldtext::trimmed(page_of("INV1").pay_terms), "60 DAYS");
    EXPECT_EQ(page_of("INV3").posting_ind[0], 'N');
    EXPECT_NE(logs().find("INV3"), std::string::npos) << logs();
    // Two invoices posted: 100 goods and 20 VAT each.
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, -200);
    EXPECT_DOUBLE_EQ(master("2200-100").current_balance, -40);
    EXPECT_DOUBLE_EQ(master(kControl).current_balance, 240);
}

// With payment details each letter that settles an invoice moves its
// amount off the control account onto the account the letter matrix gives
// its payment type in its state: letters of 70 and 50 (type PT1, state A,
// row to 4050-100) leave the control account the invoice's 120 less 120,
// and 120 on 4050-100; the sales and VAT lines are the invoice's.
TEST_P(SlPostLetters, EachLettersControlPostingGoesToItsMatrixAccount)
{
    use({"DA0417"});
    nominal_test::put_master("4050-100");
    // Under payment details the order names a payment category in its
    // extension.
    testco::seed_rows("[cmpaycat.m]\ncategory_code,description,letter_indicator\nL1,Letters,Y\n"
                      "[opheadc.m]\nkey_text,payment_category\nORD1,L1\n"
                      "[cmmatrix.m]\nmatrix_pay_type,matrix_state,posting_account,post_flag\nPT1,A,4050-100,\n");
    slrows::customer_with_letters("C1", "N", 100);
    invoice_for_order("C1", "INV1", "ORD1", 100);
    put_letter("000001", "C1", "INV1", 70);
    put_letter("000002", "C1", "INV1", 50);
    testco::set_key("CM_INSTAL", "YES");
    fresh();
    ASSERT_EQ(post("B00001"), 0) << logs();
    EXPECT_EQ(page_of("INV1").posting_ind[0], 'Y');
    const auto all = items();
    ASSERT_EQ(all.count("C1/INV1"), 1u);
    EXPECT_EQ(fieldtext::trimmed(all.at("C1/INV1").status), "C") << "settled by its letters";
    EXPECT_NEAR(master("4050-100").current_balance, 120, 1e-9);
    EXPECT_NEAR(master(kControl).current_balance, 0, 1e-9);
    EXPECT_NEAR(master("4000-100").current_balance, -100, 1e-9);
    EXPECT_NEAR(master("2200-100").current_balance, -20, 1e-9);
}

// Below the customer's letter threshold no letter settles the invoice.
TEST_P(SlPostLetters, AnInvoiceBelowTheThresholdIsAnItemOfItsOwn)
{
    slrows::customer_with_letters("C1", "N", 500);
    invoice_for_order("C1", "INV1", "ORD1", 100);
    put_letter("000001", "C1", "INV1", 120);
    testco::set_key("CM_INSTAL", "YES");
    fresh();
    ASSERT_EQ(post("B00001"), 0) << logs();
    const auto all = items();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_DOUBLE_EQ(all.at("C1/INV1").outstanding, 120);
    EXPECT_EQ(fieldtext::trimmed(page_of("INV1").pay_category), "") << "the order's category is not taken";
}

// A customer in euros has a pound invoice in euros: 120 pounds at 1.25
// pounds a euro are 96 euros; the extension keeps the invoice's pounds. A
// customer without a currency of his own keeps the base amount.
TEST_P(SlPostLetters, ACustomerInHisOwnCurrencyHasTheInvoiceInIt)
{
    use({"DA0659", "DA0814", "DA0918"});
    testco::seed_rows(testco::pound_period_rate("EUR", "1.25") +
                      "\n[slcust.m]\naccount,name,currency\nC1,First,EUR\nC2,Second,\n");
    fresh();
    for (const char *customer : {"C1", "C2"}) {
        SlinvRec r = slrows::invoice_row("B00001", customer, customer[1] == '1' ? "INV1" : "INV2");
        fieldtext::copy(r.period, "01");
        char key[SLINV_M_KEY1_LEN + 1];
        SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
        testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
    }
    fresh();
    ASSERT_EQ(post("B00001"), 0) << logs();
    const struct {
        const char *account, *reference, *currency;
        double value, base;
    } expected[] = {{"C1", "INV1", "EUR", 96, 120}, {"C2", "INV2", "", 120, 120}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.account);
        SlitemRec item{};
        SlitemX x{};
        char k[FILE_KEY_LEN + 1];
        SlitemRecKey1(k, e.account, e.reference);
        SelectExtensions(TABLE_SLITEM, -1);
        ASSERT_TRUE(FileReadX(TABLE_SLITEM, 1, -1, 'D', 1, k, 0, &item, &x, 0, sizeof item, sizeof x));
        fresh();
        EXPECT_EQ(fieldtext::trimmed(item.currency), e.currency);
        EXPECT_DOUBLE_EQ(item.doc_value, e.value);
        EXPECT_DOUBLE_EQ(item.outstanding, e.value);
        EXPECT_DOUBLE_EQ(item.base_value, e.base);
        EXPECT_DOUBLE_EQ(item.value, e.base);
        EXPECT_EQ(std::string(x.mc_extension), "Y");
        EXPECT_EQ(fieldtext::trimmed(x.trn_currency), "GBP");
        EXPECT_DOUBLE_EQ(x.trn_amount, 120);
        EXPECT_DOUBLE_EQ(x.trn_uamount, 120);
    }
}

// The credit check counts a customer's outstanding orders, kept in his own
// currency, in pounds through the customer's conversion (customers in their
// own currency). At 1.25 pounds a euro, orders of 44 euros are 55 pounds:
// with the invoice's 100 that is over a limit of 150 (44 taken as pounds, or
// converted the wrong way, would not be); orders of 36 euros (45 pounds)
// are not.
TEST_P(SlPostLetters, TheCreditCheckCountsOrdersInTheCustomersCurrency)
{
    use({"DA0659", "DA0814", "DA0918"});
    testco::set_key("SLNLPOST", "NO");
    testco::set_key("SLCREDDAYS", "30");
    testco::set_key("OP_INSTAL", "YES");
    testco::set_key("OPOUTORD", "YES");
    testco::seed_rows(testco::pound_period_rate("EUR", "1.25"));
    const struct {
        const char *batch, *customer;
        double orders;
        bool over;
    } cases[] = {{"B00001", "C3", 44, true}, {"B00002", "C4", 36, false}};
    for (const auto &c : cases) {
        SlcustRec customer{};
        fieldtext::fill(customer.account, c.customer);
        fieldtext::fill(customer.currency, "EUR");
        customer.credit_limit = 150;
        customer.order_total = c.orders;
        testco::put_row(testco::table_path(TABLE_SLCUST), &customer, sizeof customer, customer.account);
        SlinvRec r = slrows::invoice_row(c.batch, c.customer, "INV1", 1, {{"4000-100", 100}});
        fieldtext::copy(r.period, "01");
        char key[SLINV_M_KEY1_LEN + 1];
        SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
        testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
    }
    fresh();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.customer);
        ASSERT_EQ(post(c.batch), 0) << logs();
        EXPECT_EQ(items().count(std::string(c.customer) + "/INV1"), 1u);
        const std::string line = "customer " + std::string(c.customer) + "       over its credit limit: batch ";
        EXPECT_EQ(system_log().find(line + c.batch) != std::string::npos, c.over) << system_log();
    }
}

// Under the euro rates alone (DA0659) the outstanding orders of a customer
// in euros are converted back through the invoice's own rates: its
// extension says pounds / 1.25 are euros, so orders of 44 euros are 55
// pounds and with the invoice's 100 over a limit of 150; orders of 36 euros
// (45 pounds) are not. The invoice's exchange rate of 1 would take 44 as
// 44 pounds, and converting the wrong way would give 35.20: neither is over.
// The pair EUR/GBP is on file with its euro extension, which the invoice's
// rates need to be used.
TEST_P(SlPostLetters, TheCreditCheckCountsOrdersThroughTheInvoicesEuroRates)
{
    use({"DA0659"});
    testco::set_key("SLNLPOST", "NO");
    testco::set_key("SLCREDDAYS", "30");
    testco::set_key("OP_INSTAL", "YES");
    testco::set_key("OPOUTORD", "YES");
    testco::seed_rows("[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv\n"
                      "GBP,,EUR,,,/\n"
                      "[cencure.m]\nbase_key,currency_pair_key,fixed_indicator\nGBP  EUR,GBPEUR,\n");
    const struct {
        const char *batch, *customer;
        double orders;
        bool over;
    } cases[] = {{"B00001", "C3", 44, true}, {"B00002", "C4", 36, false}};
    for (const auto &c : cases) {
        SlcustRec customer{};
        fieldtext::fill(customer.account, c.customer);
        fieldtext::fill(customer.currency, "EUR");
        customer.credit_limit = 150;
        customer.order_total = c.orders;
        testco::put_row(testco::table_path(TABLE_SLCUST), &customer, sizeof customer, customer.account);
        SlinvRec r = slrows::invoice_row(c.batch, c.customer, "INV1", 1, {{"4000-100", 100}});
        fieldtext::copy(r.currency, "EUR");
        SlinvX x{};
        x.exrate1 = 1.25;
        fieldtext::copy(x.exop1, "/");
        ASSERT_TRUE(slrows::invoice_with_extension(r, x));
    }
    fresh();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.customer);
        ASSERT_EQ(post(c.batch), 0) << logs();
        EXPECT_EQ(items().count(std::string(c.customer) + "/INV1"), 1u) << logs();
        const std::string line = "customer " + std::string(c.customer) + "       over its credit limit: batch ";
        EXPECT_EQ(system_log().find(line + c.batch) != std::string::npos, c.over) << system_log();
    }
}

// A customer in a currency without a rate for the invoice's period: the
// invoice is not posted and the log says why; the batch's other invoice is.
TEST_P(SlPostLetters, AnInvoiceWithoutARateForItsCustomersCurrencyStaysOut)
{
    use({"DA0659", "DA0814", "DA0918"});
    testco::seed_rows(testco::pound_period_rate("EUR", "1.25"));
    SlcustRec dollars{};
    fieldtext::fill(dollars.account, "C3");
    fieldtext::fill(dollars.currency, "USD");
    testco::put_row(testco::table_path(TABLE_SLCUST), &dollars, sizeof dollars, dollars.account);
    for (const char *customer : {"C2", "C3"}) {
        SlinvRec r = slrows::invoice_row("B00001", customer, customer[1] == '2' ? "INV2" : "INV3");
        fieldtext::copy(r.period, "01");
        char key[SLINV_M_KEY1_LEN + 1];
        SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
        testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
    }
    fresh();
    ASSERT_EQ(post("B00001"), 0) << logs();
    const auto all = items();
    EXPECT_EQ(all.count("C2/INV2"), 1u);
    EXPECT_EQ(all.count("C3/INV3"), 0u);
    EXPECT_EQ(page_of("INV3").posting_ind[0], 'N');
    EXPECT_NE(logs().find("The customer's currency of invoice"), std::string::npos) << logs();
    EXPECT_NEAR(master(kControl).current_balance, 120, 1e-9) << "INV2 alone";
}

// Fixed assets on but not integrated for the sales ledger: a batch whose
// invoice names a template posts nothing; one that names none posts.
TEST_P(SlPostLetters, TemplatesWithoutIntegrationStopTheBatch)
{
    use({"DA0476"});
    testco::set_key("FA_INSTAL", "YES");
    testco::set_key("FAISLINV", "NO");
    invoice("B00001", "C1", "INV1");
    invoice("B00002", "C1", "INV2");
    SlinvX x{};
    fieldtext::copy(x.det_fa_tempno, "TEMPLATE1");
    SlinvRec page = slrows::invoice_row("B00001", "C2", "INV3");
    SelectExtensions(TABLE_SLINV, -1);
    ASSERT_TRUE(FileWriteX(TABLE_SLINV, 2, -1, &page, &x, 0, sizeof page, sizeof x));
    fresh();
    EXPECT_NE(post("B00001"), 0);
    EXPECT_EQ(page_of("INV1").posting_ind[0], 'N');
    EXPECT_EQ(page_of("INV3").posting_ind[0], 'N');
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(post("B00002"), 0) << logs();
    EXPECT_EQ(page_of("INV2").posting_ind[0], 'Y');
}

// Fixed assets integrated for the sales ledger: the template an invoice
// names becomes an asset under the register's next number (0000000042
// after 0000000041) as the invoice posts; a second run posts and makes
// nothing again.
TEST_P(SlPostLetters, AnIntegratedTemplateBecomesAnAssetAsTheInvoicePosts)
{
    use({"DA0476"});
    testco::seed_rows(fatest::kKeys);
    testco::set_key("FA_INSTAL", "YES");
    fresh();
    ASSERT_NO_FATAL_FAILURE(fatest::put_dep("SL5", 3));
    ASSERT_NO_FATAL_FAILURE(fatest::put_category("EQP1", "0030-100", "4000"));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"NEW1"}));
    SlinvX x{};
    fieldtext::copy(x.det_fa_tempno, "NEW1");
    SlinvRec page = slrows::invoice_row("B00001", "C1", "INV1");
    SelectExtensions(TABLE_SLINV, -1);
    ASSERT_TRUE(FileWriteX(TABLE_SLINV, 2, -1, &page, &x, 0, sizeof page, sizeof x));
    fresh();
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(post("B00001"), 0) << logs();
        EXPECT_EQ(page_of("INV1").posting_ind[0], 'Y');
        EXPECT_EQ(items().size(), 1u);
        EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 1);
        FamastRec asset{};
        EXPECT_TRUE(fatest::read_asset("0000000042", asset));
        fresh();
    }
    EXPECT_NE(logs().find("Asset 0000000042 Asset of NEW1 invoice INV1"), std::string::npos) << logs();
}

ORDFEED_ON_BOTH_BACKENDS(SlPostLetters);

}  // namespace

// The sales-tax fields of an order header with their checks, a line's tax
// on a form, and the sales-tax rows of posted lines, on both storage
// backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "cwin.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"
#include "syskeys_fake.h"
#include "sysrecs.h"
#include "tables.h"
#include "taxbasis.h"

namespace {

class SalesTaxEntry : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fakekeys::reset_all();
        for (const DdDirKey *k = dd_dir_keys(); k && k->name; ++k) fakekeys::values()[k->name] = k->value;
        ResetRunState();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        fakekeys::restore_all();
        BackendCompany::TearDown();
    }
    static void put(int table, const void *row)
    {
        ASSERT_TRUE(FileWrite(table, 2, row, 0)) << "table " << table << " status " << *Geterrcode();
        FileUnlock(table, 2);
    }
    static OpheadRec order(const char *number, const char *tax_type, const char *sale_type)
    {
        OpheadRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.order_no, sizeof h.order_no, "%s", number);
        std::snprintf(h.tax_type, sizeof h.tax_type, "%s", tax_type);
        std::snprintf(h.sale_type, sizeof h.sale_type, "%s", sale_type);
        return h;
    }
    static OpdetRec order_line(const char *number, double tax)
    {
        OpdetRec l;
        std::memset(&l, 0, sizeof l);
        std::memset(l.order_no, ' ', sizeof l.order_no);
        std::memcpy(l.order_no, number, std::strlen(number));
        std::snprintf(l.line_no, sizeof l.line_no, "0001");
        std::snprintf(l.vat_code, sizeof l.vat_code, "V10");
        std::snprintf(l.vat_inclusive, sizeof l.vat_inclusive, "N");
        l.vat_rate = 10;
        l.vat_amount = tax;
        l.net_value = 110;
        l.second_tax_amount = 2;
        l.second_tax_rate = 1.5;
        return l;
    }
    static AusPostedLine posted(const char *reference)
    {
        AusPostedLine p;
        std::memset(&p, 0, sizeof p);
        std::snprintf(p.text_0, sizeof p.text_0, "BATCH01");
        std::snprintf(p.text_10, sizeof p.text_10, "INV");
        std::snprintf(p.text_14, sizeof p.text_14, "First invoice");
        std::snprintf(p.reference, sizeof p.reference, "%s", reference);
        std::snprintf(p.text_48, sizeof p.text_48, "CUST01");
        p.amount = 121;
        p.line_amount = 110;
        return p;
    }
    static std::string key_value(const char *name)
    {
        SysdirRec r;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", name);
        if (!FileRead(TABLE_SYSDIR, 1, 'D', 1, key, 0, &r, 0)) return "<missing>";
        return fieldtext_value(r.key_value);
    }
    static std::string fieldtext_value(const char *text)
    {
        std::string s = text;
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

TEST_P(SalesTaxEntry, PostedLinesLeaveTheirSalesTaxRows)
{
    const OpheadRec sale = order("SO1", "STD", " ");
    OpdetRec l = order_line("SO1", 11);
    AusLineTaxable("SO1       0001", AUS_SET, 100);
    const AusPostedLine posted_1 = posted("T0001");
    ASSERT_EQ(AusWriteSalesTaxRow(&posted_1, &sale, &l), -1);
    OpsataxRec row;
    char key[FILE_KEY_LEN + 1] = "T0001";
    ASSERT_TRUE(FileRead(TABLE_OPSATAX, 1, 'D', 1, key, 0, &row, 0));
    EXPECT_STREQ(row.text_12, "BATCH01");
    EXPECT_STREQ(row.text_22, "CUST01");
    EXPECT_STREQ(row.text_36, "INVFirst invoice");
    EXPECT_STREQ(row.vat_code, "V10");
    EXPECT_STREQ(row.order_ref, "SO1");
    EXPECT_STREQ(row.tax_type, "STD");
    EXPECT_DOUBLE_EQ(row.amount, 121);
    EXPECT_DOUBLE_EQ(row.taxable_value, 100);
    EXPECT_DOUBLE_EQ(row.tax_rate, 10);
    EXPECT_DOUBLE_EQ(row.tax_amount, 11);
    EXPECT_DOUBLE_EQ(row.total, 121);
    EXPECT_EQ(key_value("OPSTAXPRT"), "NO") << "the report is marked as not printed, the key made";

    // A credit note's tax counts against the sale.
    const OpheadRec credit = order("CN1", "STD", " ");
    l = order_line("CN1", 11);
    const AusPostedLine posted_2 = posted("T0002");
    ASSERT_EQ(AusWriteSalesTaxRow(&posted_2, &credit, &l), -1);
    std::snprintf(key, sizeof key, "T0002");
    ASSERT_TRUE(FileRead(TABLE_OPSATAX, 1, 'D', 1, key, 0, &row, 0));
    EXPECT_DOUBLE_EQ(row.tax_amount, -11);
    EXPECT_DOUBLE_EQ(row.total, 99);

    // Back-to-back lines are reported by their own order.
    l = order_line("SO1", 11);
    l.b2b_flag[0] = 'b';
    const AusPostedLine posted_3 = posted("T0003");
    ASSERT_EQ(AusWriteSalesTaxRow(&posted_3, &sale, &l), -1);
    std::snprintf(key, sizeof key, "T0003");
    EXPECT_FALSE(FileRead(TABLE_OPSATAX, 1, 'D', 1, key, 0, &row, 0));

    // The same posted line twice: the second insert fails and says so.
    l = order_line("SO1", 11);
    const AusPostedLine posted_4 = posted("T0001");
    EXPECT_EQ(AusWriteSalesTaxRow(&posted_4, &sale, &l), 0);
}

TEST_P(SalesTaxEntry, PrintedFlagIsResetOncePerRun)
{
    SysdirRec k;
    std::memset(&k, 0, sizeof k);
    std::snprintf(k.key_name, sizeof k.key_name, "OPSTAXPRT");
    std::snprintf(k.key_value, sizeof k.key_value, "YES");
    put(TABLE_SYSDIR, &k);
    AusResetTaxPrinted();
    EXPECT_EQ(key_value("OPSTAXPRT"), "NO");
    char key[FILE_KEY_LEN + 1] = "OPSTAXPRT";
    ASSERT_TRUE(FileRead(TABLE_SYSDIR, 2, 'D', 1, key, 1, &k, 0));
    std::snprintf(k.key_value, sizeof k.key_value, "YES");
    ASSERT_TRUE(FileRewrite(TABLE_SYSDIR, 2, &k));
    FileUnlock(TABLE_SYSDIR, 2);
    AusResetTaxPrinted();
    EXPECT_EQ(key_value("OPSTAXPRT"), "YES") << "once per run";
    ResetRunState();
    AusResetTaxPrinted();
    EXPECT_EQ(key_value("OPSTAXPRT"), "NO") << "a new run resets it again";
}

TEST_P(SalesTaxEntry, SaleTypeTaxTypeAndRegistrationGoTogether)
{
    int field = 0;
    const struct {
        const char *tax_type, *sale_type, *registration;
        int result, field;
        const char *message;
    } cases[] = {
        {"STD", " ", "", -1, 0, nullptr},
        {"STD", "i", "", -1, 0, nullptr},           // upper-cased
        {"STD", "X", "", 0, 2, "sale_type_invalid"},
        {"E1", "I", "", 0, 2, "sale_type_invalid"},
        {"Q1", "I", "R1", 0, 2, "sale_type_invalid"},
        {"Q1", " ", "", 0, 3, "tax_reg_blank"},
    };
    for (auto &c : cases) {
        OpheadRec h = order("SO5", c.tax_type, c.sale_type);
        AusOrderHeaderTax("SO5", AUS_SET, c.registration, 0, nullptr);
        scr_log_clear();
        field = 0;
        EXPECT_EQ(AusValidateTaxFields(&h, &field, 2, 1, 3), c.result) << c.tax_type << "/" << c.sale_type;
        EXPECT_EQ(field, c.field) << c.tax_type << "/" << c.sale_type;
        if (c.message) {
            EXPECT_TRUE(fakekeys::popped(c.message)) << c.message;
        }
    }
    OpheadRec h = order("SO5", "STD", "i");
    AusValidateTaxFields(&h, &field, 2, 1, 3);
    EXPECT_STREQ(h.sale_type, "I");
}

TEST_P(SalesTaxEntry, ExemptSalesAskForTheHardCopy)
{
    int field = 0;
    OpheadRec h = order("SO6", "Q1", " ");
    AusOrderHeaderTax("SO6", AUS_SET, "REG-77", 0, nullptr);
    scr_script_push("=Y,F9");
    EXPECT_EQ(AusValidateTaxFields(&h, &field, 2, 1, 3), -1);
    EXPECT_STREQ(h.tax_type, "Q1") << "the hard copy is at hand";
    EXPECT_STREQ(AusOrderHeaderTax("SO6", AUS_READ, nullptr, 0, nullptr), "REG-77");

    scr_script_push("=X,F9,=n,F9");   // only Y or N is taken
    EXPECT_EQ(AusValidateTaxFields(&h, &field, 2, 1, 3), -1);
    EXPECT_STREQ(h.tax_type, "") << "no hard copy: taxed as any other sale";
    EXPECT_STREQ(AusOrderHeaderTax("SO6", AUS_READ, nullptr, 0, nullptr), "");

    h = order("SO6", "E1", " ");
    *Getfnkey() = 5;
    scr_script_push("F1");
    EXPECT_EQ(AusValidateTaxFields(&h, &field, 2, 1, 3), 0);
    EXPECT_EQ(field, 1) << "back to the tax type";
    EXPECT_STREQ(h.tax_type, "E1");
    EXPECT_EQ(*Getfnkey(), 5) << "the key pressed before the question is kept";
}

TEST_P(SalesTaxEntry, LineTaxShownOnTheForm)
{
    char context[APPCTX_SIZE];
    saveapp(context);
    setapp("op", "order_entry", 2);
    ASSERT_EQ(openform("line_tax"), NOERROR);
    useform("line_tax");
    OpdetRec l = order_line("SO7", 11);
    AusLineTaxable("SO7       0001", AUS_SET, 100);
    AusShowLineTax(&l, 0, 2, "line_tax");
    EXPECT_EQ(std::string(scr_screen_row(3)).find("11.00"), std::string::npos) << "nothing unless asked";
    AusShowLineTax(&l, 1, 2, "line_tax");
    const struct {
        int row;
        const char *shown;
    } fields[] = {{2, "N"},      {3, "11.00"},  {4, "123.00"}, {5, "10.000"},
                  {6, "2.00"},   {7, "1.500"},  {8, "100.00"}};
    for (auto &f : fields) {
        const std::string row = scr_screen_row(f.row);
        EXPECT_NE(row.substr(19).find(f.shown), std::string::npos) << row;
    }
    closform("line_tax");
    restapp(context);
}

TEST_P(SalesTaxEntry, TaxFieldsEnteredOnTheOrdersForm)
{
    char context[APPCTX_SIZE];
    saveapp(context);
    setapp("op", "order_entry", 2);
    ASSERT_EQ(openform("order_tax"), NOERROR);
    useform("order_tax");
    OpheadRec h = order("SO8", "", " ");
    int counter = 4, tax_type = 0, sale_type = 0, registration = 0;
    AusTaxScreenFields("order_tax", &h, &counter, &tax_type, &sale_type, &registration);
    EXPECT_EQ(tax_type, 5);
    EXPECT_EQ(sale_type, 6);
    EXPECT_EQ(registration, 7);
    EXPECT_EQ(counter, 7);
    newput();
    EXPECT_NE(std::string(scr_screen_row(2)).find("Tax type"), std::string::npos) << scr_screen_row(2);
    EXPECT_NE(std::string(scr_screen_row(4)).find("Tax registration"), std::string::npos) << scr_screen_row(4);
    // The three fields take what is typed: a registered sale without its
    // number is refused, then the number typed and the hard copy confirmed.
    *Getfieldnum() = tax_type;
    scr_script_push("=Q1,=i,F9");   // a typed value moves on to the next field
    EXPECT_EQ(newget(), 9);
    int field = 0;
    EXPECT_EQ(AusValidateTaxFields(&h, &field, sale_type, tax_type, registration), 0);
    EXPECT_EQ(field, sale_type) << "sale type I with tax type Q";
    *Getfieldnum() = sale_type;
    scr_script_push("= ,F9");
    newget();
    EXPECT_EQ(AusValidateTaxFields(&h, &field, sale_type, tax_type, registration), 0);
    EXPECT_EQ(field, registration);
    *Getfieldnum() = registration;
    scr_script_push("=REG-1,F9");
    newget();
    scr_script_push("=Y,F9");
    EXPECT_EQ(AusValidateTaxFields(&h, &field, sale_type, tax_type, registration), -1);
    EXPECT_STREQ(h.tax_type, "Q1");
    EXPECT_STREQ(AusOrderHeaderTax("SO8", AUS_READ, nullptr, 0, nullptr), "REG-1");
    closform("order_tax");
    restapp(context);
}

ORDFEED_ON_BOTH_BACKENDS(SalesTaxEntry);

} // namespace

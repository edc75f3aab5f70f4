// Register lines of a posted sales invoice: goods and VAT slots gathered by
// code into the batch, credit notes negated, substitute codes giving a second
// line, and an invoice that is not there.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "sales_invoice_rows.h"
#include "slrecs.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// Six characters of batch, eight of customer and ten of invoice number, which come back as batno,
// corscode and tranno of the register line.
const char kInvoice[] = "SI0001CUST0001INV0000009";

// The type G marks goods and V their VAT; T is used for a withholding slot. The transaction amount
// comes before the base one here.
struct Slot {
    char type;
    const char *code;
    double tran, base;
};

void put_sales_invoice(double total, const std::vector<Slot> &slots)
{
    std::vector<testco::InvoiceSlot> analysis;
    // InvoiceSlot takes the base amount first, so the two are swapped on the way. Goods get
    // account 4000, all other types 2200.
    for (const Slot &s : slots) analysis.push_back({s.type, s.type == 'G' ? "4000" : "2200", s.code, s.base, s.tran});
    SlinvRec base = testco::sales_invoice(kInvoice, analysis);
    std::snprintf(base.invoice_date, sizeof base.invoice_date, "05/02/26");
    std::snprintf(base.eff_date, sizeof base.eff_date, "06/02/26");
    // The sign of this total, not of the slots, makes the invoice a credit note: the credit note
    // test gives -60 with positive slots.
    base.foreign_amount = total;
    ASSERT_NO_FATAL_FAILURE(testco::write_sales_invoice(base));
}

// The register lines of the single register by VAT code and type.
std::map<std::string, CevatrgRec> register_lines()
{
    std::map<std::string, CevatrgRec> lines;
    char key[FILE_KEY_LEN + 1] = "";
    // The blank key and F start at the first row, and N goes on from the key the last read left.
    // Lines alike in code, type and VAT type would replace each other in the map, so the tests'
    // line counts are of distinct ones.
    for (char mode = 'F';; mode = 'N') {
        CevatregRow row{};
        if (!FileRead(TABLE_CEVATREG, 1, mode, 1, key, 0, &row, 0)) break;
        CevatrgRec l;
        CevatregRowToLine(&l, &row);
        lines[fieldtext::trimmed(l.vatcode) + "/" + fieldtext::trimmed(l.trantype) + "/" + fieldtext::trimmed(l.vattype)] = l;
    }
    return lines;
}

void put_code_with_substitute(const char *code, double rate, const char *substitute)
{
    CevatRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.code, sizeof r.code, "%s", code);
    r.rate = rate;
    std::snprintf(r.vat_account, sizeof r.vat_account, "VAT%s", code);
    std::snprintf(r.substitute_code, sizeof r.substitute_code, "%s", substitute);
    testco::put_row(path(TABLE_CEVAT), &r, sizeof r, code);
}

class SalesInvoiceRegister : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // With nothing installed the lines go to the single-register table, the one register_lines
        // reads. What is held of the invoice table is forgotten after each install, before an
        // invoice is written.
        install({});
        FXForgetTable(TABLE_SLINV);
        put_vat_code("S", 20);
        put_vat_code("R", 5);
        // Last numbers used, one counter for invoices and one for credit notes: the next invoice
        // gets 000042 and the next credit note 000008.
        testco::set_key("SLLASTVPI", "000041");
        testco::set_key("SLLASTVPC", "000007");
        scr_script_push("");
        scr_log_clear();
    }
    // Posts the one test invoice into period 02 of year 26. The result is -1 when its lines were
    // written and 0 when the invoice was not found.
    int post(int handle_slot = 1)
    {
        return VatRegisterSlInvoice(kInvoice, "26", "02", 0, FileHandle(TABLE_SLINV, handle_slot), 0, "", "");
    }
};

TEST_P(SalesInvoiceRegister, GoodsAndVatOfACodeMakeOneLine)
{
    // Slots are joined by VAT code: 100 + 25 of goods and the VAT slot of 25 end up in one line.
    // The batch must be closed again afterwards.
    put_sales_invoice(150.0, {{'G', "S", 100.0, 100.0}, {'G', "S", 25.0, 25.0}, {'V', "S", 25.0, 25.0}});
    EXPECT_EQ(post(), -1);
    const auto lines = register_lines();
    ASSERT_EQ(lines.size(), 1u);
    const CevatrgRec &l = lines.at("S/INV/N");
    EXPECT_DOUBLE_EQ(l.nettran, 125.0);
    EXPECT_DOUBLE_EQ(l.vattran, 25.0);
    EXPECT_STREQ(l.tranno, "INV0000009");
    EXPECT_STREQ(l.corscode, "CUST0001");
    EXPECT_STREQ(l.batno, "SI0001");
    EXPECT_STREQ(l.protno, "000042");
    EXPECT_EQ(VatRegisterBatchOpen(), 0);
}

TEST_P(SalesInvoiceRegister, CreditNotesStoreNegatedAmounts)
{
    // Positive slots of 50 and 2.5 are stored as -50 and -2.5 under type CRN.
    put_sales_invoice(-60.0, {{'G', "R", 50.0, 50.0}, {'V', "R", 2.5, 2.5}});
    EXPECT_EQ(post(), -1);
    const auto lines = register_lines();
    ASSERT_EQ(lines.size(), 1u);
    const CevatrgRec &l = lines.at("R/CRN/N");
    EXPECT_DOUBLE_EQ(l.nettran, -50.0);
    EXPECT_DOUBLE_EQ(l.vattran, -2.5);
    EXPECT_STREQ(l.protno, "000008");   // the credit-note counter
}

TEST_P(SalesInvoiceRegister, ASubstituteCodeGivesASecondLine)
{
    // Code X names R as its substitute, so its goods of 100 are written twice: under X with VAT
    // type S, and under R with N. There is no VAT slot, so the line for R has a VAT of 0.
    put_code_with_substitute("X", 20, "R");
    put_sales_invoice(100.0, {{'G', "X", 100.0, 100.0}});
    EXPECT_EQ(post(), -1);
    const auto lines = register_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines.at("X/INV/S").nettran, 100.0);
    EXPECT_DOUBLE_EQ(lines.at("R/INV/N").nettran, 100.0);
    EXPECT_DOUBLE_EQ(lines.at("R/INV/N").vattran, 0.0);
}

TEST_P(SalesInvoiceRegister, BlankAccountsAndWithholdingSlotsAreLeftOut)
{
    install({"DA0460"});
    FXForgetTable(TABLE_SLINV);
    // R is a valid code, so only the slot's type T can keep it from getting a line.
    put_sales_invoice(100.0, {{'G', "S", 100.0, 100.0}, {'T', "R", 7.0, 7.0}});
    EXPECT_EQ(post(), -1);
    const auto lines = register_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.count("S/INV/N"), 1u);
}

TEST_P(SalesInvoiceRegister, AnInvoiceNotThereBeginsNoBatch)
{
    // No invoice was written in this test; the check comes before the batch is begun, so none is
    // left open for a later posting.
    EXPECT_EQ(post(), 0);
    EXPECT_EQ(VatRegisterBatchOpen(), 0);
    EXPECT_TRUE(register_lines().empty());
}

ORDFEED_ON_BOTH_BACKENDS(SalesInvoiceRegister);

} // namespace

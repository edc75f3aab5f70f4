// Sales tax on a tax basis and the value and tax of a sales-order line, on
// both storage backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "dbihdr.h"
#include "filea.h"
#include "korel.h"
#include "linetax.h"
#include "ordertax.h"
#include "strecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "taxbasis.h"

namespace {

// Checks how the tax basis of a stock item, a letter C, S or W with an optional signed percentage,
// becomes a taxable value, and how that value leads to the tax, net value and margin of an order
// line. The tests on the backends write rows to the company's files, set keys in a shared fake key
// table and compare what the tax functions return, leave in the line or keep in a cache. Keys,
// installed projects and cached records outlast a single call, so the order of changes, resets and
// calls matters. The parsing test and the last excise test need no backend.
TEST(TaxBasisText, LettersSignsAndDigits)
{
    // Blanks around the text are accepted, blanks inside it are not. A letter alone means an
    // uplift of 0, but a sign must have digits after it and digits must have a sign before them.
    // Valid is -1, not 1.
    const struct {
        const char *text;
        int valid;
        char letter;
        double uplift;
    } cases[] = {
        {"C+10", -1, 'C', 10}, {"W-5", -1, 'W', -5},  {"S", -1, 'S', 0},      {"C+10  ", -1, 'C', 10},
        {"S+0", -1, 'S', 0},   {"C10", 0, ' ', 0},    {"C+1 0", 0, ' ', 0},   {"C+", 0, ' ', 0},
        {"X+10", 0, ' ', 0},   {"c+10", 0, ' ', 0},   {"", 0, ' ', 0},        {"     ", 0, ' ', 0},
        {"C-+1", 0, ' ', 0},   {" C+1", -1, 'C', 1},
    };
    for (auto &c : cases) {
        // The odd starting values show that a failed parse overwrites both fields, with a blank
        // letter and an uplift of 0.
        TaxBasis b = {'?', 99};
        EXPECT_EQ(AusParseTaxBasis(&b, c.text), c.valid) << "'" << c.text << "'";
        EXPECT_EQ(AusValidateTaxBasis(c.text), c.valid) << "'" << c.text << "'";
        EXPECT_EQ(b.letter, c.letter) << "'" << c.text << "'";
        EXPECT_DOUBLE_EQ(b.uplift, c.uplift) << "'" << c.text << "'";
    }
}

class TaxBasisOnBackends : public BackendCompany {
protected:
    fakekeys::Projects projects;

    // The company is set up first, then the keys, then the run state is reset, and the two VAT
    // codes that the lines refer to are written last.
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base class only ends its own SetUp, so it has to be
        // tested here before anything is written.
        if (IsSkipped() || HasFatalFailure()) return;
        fakekeys::reset_all();
        // The table ends at an entry without a name; a null table is passed over.
        for (const DdDirKey *k = dd_dir_keys(); k && k->name; ++k) key(k->name, k->value);
        projects.install({});
        key("ST_INSTAL", "YES");
        key("CEMINUNIT", "0");
        ResetRunState();
        put_vat("V10", 10);
        put_vat("V20", 20);
    }
    void TearDown() override
    {
        fakekeys::restore_all();
        BackendCompany::TearDown();
    }

    static void key(const char *name, const char *value) { fakekeys::values()[name] = value; }

    // ASSERT_TRUE needs a void function and leaves only this one: after a failed write the calling
    // test goes on, already marked as failed.
    static void put(int table, const void *row)
    {
        ASSERT_TRUE(FileWrite(table, 2, row, 0)) << "table " << table << " status " << *Geterrcode();
        FileUnlock(table, 2);
    }
    static void put_vat(const char *code, double rate)
    {
        CevatRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.code, sizeof r.code, "%s", code);
        r.rate = rate;
        put(TABLE_CEVAT, &r);
    }
    // A null basis writes the stock row alone, so the item has a value but no basis of its own.
    // The value is what a W basis taxes.
    static void put_stock(const char *warehouse, const char *product, const char *basis, double value = 0)
    {
        StockRec s;
        std::memset(&s, 0, sizeof s);
        std::memcpy(s.warehouse, warehouse, 2);   // two characters, no terminator
        std::snprintf(s.product, sizeof s.product, "%s", product);
        s.tax_basis_value = value;
        put(TABLE_STOCK, &s);
        if (!basis) return;
        StockausRec a;
        std::memset(&a, 0, sizeof a);
        // The key is the warehouse padded to 2 characters and the product padded to 20: "01" and
        // "COSTED" give "01COSTED" and 14 blanks.
        std::snprintf(a.stock_key, sizeof a.stock_key, "%-2.2s%-20.20s", warehouse, product);
        std::snprintf(a.tax_basis, sizeof a.tax_basis, "%s", basis);
        put(TABLE_STOCKAUS, &a);
    }
    // Builds a line in memory only. The order number is padded with blanks and has no terminator,
    // so it must not be longer than its field. An empty warehouse leaves zero bytes. The unit
    // factor 1 makes quantity and pricing units equal until a test changes it.
    static OpdetRec line(const char *order, const char *warehouse, const char *product, double net, double cost)
    {
        OpdetRec l;
        std::memset(&l, 0, sizeof l);
        std::memset(l.order_no, ' ', sizeof l.order_no);
        std::memcpy(l.order_no, order, std::strlen(order));
        std::snprintf(l.line_no, sizeof l.line_no, "0001");
        std::memcpy(l.warehouse, warehouse, strnlen(warehouse, 2));   // two characters, no terminator
        std::snprintf(l.product, sizeof l.product, "%s", product);
        std::snprintf(l.vat_code, sizeof l.vat_code, "V10");
        std::snprintf(l.unit_operator, sizeof l.unit_operator, "*");
        std::snprintf(l.qty_decimals, sizeof l.qty_decimals, "2");
        l.unit_factor = 1;
        l.net_value = net;
        l.cost_value = cost;
        return l;
    }
    static OpheadRec header(const char *order, const char *sale_type)
    {
        OpheadRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.order_no, sizeof h.order_no, "%s", order);
        std::snprintf(h.sale_type, sizeof h.sale_type, "%s", sale_type);
        return h;
    }
    // The stored taxable value of a line, read past the cache.
    static bool stored_taxable(const char *key, double *value)
    {
        OpdtausRec r;
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key);
        if (!FileRead(TABLE_OPDTAUS, 1, 'D', 1, k, 0, &r, 0)) return false;
        *value = r.taxable_value;
        return true;
    }
};

TEST_P(TaxBasisOnBackends, TaxableValueFollowsTheItemsBasis)
{
    put_stock("01", "COSTED", "C+10");
    put_stock("01", "SOLD", "S-5");
    put_stock("01", "HELD", "W+10", 7);
    put_stock("01", "NOSIGN", "C10");
    put_stock("01", "GAPPED", "C+1 0");
    const OpheadRec h = header("SO1", " ");
    // The lines have a net value of 200 and a unit cost of 50. C multiplies the cost by the
    // quantity (50 x 2 x 1.10 = 110), S takes the net value of the whole line (200 x 0.95 = 190),
    // W multiplies the item's value by the quantity (7 x 3 x 1.10 = 23.1).
    const struct {
        const char *product;
        double quantity, expect;
    } cases[] = {
        {"COSTED", 2, 110},   // cost 50 raised by 10 % for two
        {"SOLD", 2, 190},     // the net value, whatever the quantity
        {"SOLD", 7, 190},
        {"HELD", 3, 23.1},    // the item's own value
        {"NOSIGN", 2, 200},   // invalid bases tax the net value
        {"GAPPED", 2, 200},
        {"ABSENT", 2, 200},   // no stock item
    };
    for (auto &c : cases) {
        const OpdetRec l = line("SO1", "01", c.product, 200, 50);
        EXPECT_NEAR(AusTaxableValue(&h, &l, c.quantity), c.expect, 1e-9) << c.product << " x " << c.quantity;
    }
    // COSTED has a valid basis in warehouse 01, but without a warehouse on the line it is not used
    // and the net value is taxed.
    const OpdetRec no_warehouse = line("SO1", "", "COSTED", 200, 50);
    EXPECT_DOUBLE_EQ(AusTaxableValue(&h, &no_warehouse, 2), 200);
    key("ST_INSTAL", "NO");
    ResetRunState();
    const OpdetRec l = line("SO1", "01", "COSTED", 200, 50);
    EXPECT_DOUBLE_EQ(AusTaxableValue(&h, &l, 2), 200) << "without the stock module";
}

// The kind tells where the basis came from: 1 the company default, 2 the item itself, 3 the
// setting for tax-inclusive sales. The keys change between calls without a reset of the run state,
// and each change must show in the next result.
TEST_P(TaxBasisOnBackends, CompanyDefaultAndTaxInclusiveSales)
{
    put_stock("01", "PLAIN", nullptr, 4);
    put_stock("01", "OWNED", "C+10", 4);
    key("OPTAXBASIS", "S+20");
    TaxBasis b;
    const OpheadRec normal = header("SO2", " ");
    const OpdetRec l = line("SO2", "01", "PLAIN", 100, 30);
    EXPECT_EQ(AusStockBasisKind(&l, &b, &normal), 1);
    EXPECT_DOUBLE_EQ(b.uplift, 20);
    // The default S+20 raises the net value: 100 x 1.20 = 120.
    EXPECT_DOUBLE_EQ(AusTaxableValue(&normal, &l, 2), 120);

    const OpheadRec inclusive = header("SO2", "I");
    key("OPTXINCBAS", "W");
    key("OPTXINCUPL", "NO");
    EXPECT_EQ(AusStockBasisKind(&l, &b, &inclusive), 3);
    EXPECT_EQ(b.letter, 'W');
    EXPECT_DOUBLE_EQ(b.uplift, 0) << "the uplift is dropped";
    EXPECT_DOUBLE_EQ(AusTaxableValue(&inclusive, &l, 2), 8);
    key("OPTXINCUPL", "YES");
    EXPECT_EQ(AusStockBasisKind(&l, &b, &inclusive), 3);
    EXPECT_DOUBLE_EQ(b.uplift, 20) << "the uplift is kept";
    key("OPTXINCBAS", "X");
    EXPECT_EQ(AusStockBasisKind(&l, &b, &inclusive), 1) << "not a basis letter: the default stands";

    const OpdetRec owned = line("SO2", "01", "OWNED", 100, 30);
    EXPECT_EQ(AusStockBasisKind(&owned, &b, &normal), 2) << "the item's own basis before the default";
}

TEST_P(TaxBasisOnBackends, LineTaxOnTheBasisStoresTheTaxableValue)
{
    put_stock("01", "COSTED", "C+10");
    OpheadRec h = header("SO3", " ");
    OpdetRec l = line("SO3", "01", "COSTED", 0, 50);
    std::snprintf(l.vat_inclusive, sizeof l.vat_inclusive, "Y");
    // The taxable value is 50 x 1.10 x 2 = 110 and the tax 10 % of it, 11. The net value is 121 -
    // 11, which equals the taxable value only because of the numbers chosen.
    EXPECT_DOUBLE_EQ(AusLineTax(121, &l, 2, &h, 2), 11.00);
    EXPECT_DOUBLE_EQ(l.vat_amount, 11.00);
    EXPECT_DOUBLE_EQ(l.vat_rate, 10);
    EXPECT_DOUBLE_EQ(l.net_value, 110.00) << "tax-inclusive: the value less the tax";
    // The key is the order number padded to 10 characters, followed by the line number. AusLineTax
    // left the value in the cache, and the file gets it only with AUS_STORE.
    EXPECT_DOUBLE_EQ(AusLineTaxable("SO3       0001", AUS_READ, 0), 110);
    double stored = 0;
    EXPECT_FALSE(stored_taxable("SO3       0001", &stored)) << "set only in the cache";
    AusLineTaxable("SO3       0001", AUS_STORE, 0);
    ASSERT_TRUE(stored_taxable("SO3       0001", &stored));
    EXPECT_DOUBLE_EQ(stored, 110);

    std::snprintf(l.vat_inclusive, sizeof l.vat_inclusive, "N");
    std::snprintf(l.unit_operator, sizeof l.unit_operator, "*");
    l.unit_factor = 2;   // two pricing units per quantity unit
    // Two units at a factor of 2 are four pricing units: 55 x 4 = 220 taxable, 22 tax.
    EXPECT_DOUBLE_EQ(AusLineTax(121, &l, 2, &h, 2), 22.00);
    EXPECT_DOUBLE_EQ(l.net_value, 121) << "not inclusive: the value itself";
}

// AUS_SET changes the cached record, AUS_ADD writes it if none is stored yet, AUS_STORE also
// replaces a stored one and AUS_ERASE removes it. The cache reset before a read matters: without
// it the read could return the cached text and prove nothing about the file.
TEST_P(TaxBasisOnBackends, CachedRecordsStoreOnlyWhenAsked)
{
    EXPECT_STREQ(AusOrderHeaderTax("SO4", AUS_READ, nullptr, 0, nullptr), "");
    AusOrderHeaderTax("SO4", AUS_SET, "REG-1", 0, nullptr);
    AusOrderHeaderTax("SO4", AUS_ADD, nullptr, 0, nullptr);
    AusOrderHeaderTax("SO4", AUS_SET, "REG-2", 0, nullptr);
    AusOrderHeaderTax("SO4", AUS_ADD, nullptr, 0, nullptr);   // stored already: left as it is
    AusResetCaches();
    EXPECT_STREQ(AusOrderHeaderTax("SO4", AUS_READ, nullptr, 0, nullptr), "REG-1");
    AusOrderHeaderTax("SO4", AUS_SET, "REG-3", 0, nullptr);
    AusOrderHeaderTax("SO4", AUS_STORE, nullptr, 0, nullptr);
    AusResetCaches();
    EXPECT_STREQ(AusOrderHeaderTax("SO4", AUS_READ, nullptr, 0, nullptr), "REG-3");
    EXPECT_STREQ(AusOrderHeaderTax("SO5", AUS_READ, nullptr, 0, nullptr), "") << "another key is read afresh";
    AusOrderHeaderTax("SO4", AUS_ERASE, nullptr, 0, nullptr);
    AusResetCaches();
    EXPECT_STREQ(AusOrderHeaderTax("SO4", AUS_READ, nullptr, 0, nullptr), "");

    AusStockTaxBasis("01ITEM", AUS_SET, "W-5", 0);
    AusStockTaxBasis("01ITEM", AUS_STORE, nullptr, 0);
    AusResetCaches();
    EXPECT_STREQ(AusStockTaxBasis("01ITEM", AUS_READ, nullptr, 0), "W-5");
}

TEST_P(TaxBasisOnBackends, TaxOfOneUnitWhateverTheValue)
{
    put_stock("01", "COSTED", "C+10");
    const OpheadRec h = header("SO6", " ");
    const OpdetRec l = line("SO6", "01", "COSTED", 999, 50);
    // One unit is taxed: 50 x 1.10 = 55, of which 10 % is 5.50. Neither the value passed nor the
    // net value of 999 counts.
    EXPECT_DOUBLE_EQ(AusTaxOnBasis(0, &l, 2, &h), 5.50);
    // This call depends on the one before it, which supplied the header of the same order.
    EXPECT_DOUBLE_EQ(AusTaxOnBasis(1000, &l, 2, nullptr), 5.50) << "the cached header serves";

    // A tax-inclusive line's margin takes this tax off its value.
    projects.install({"DA0418"});
    ResetRunState();
    OpdetRec priced = line("SO6", "01", "COSTED", 0, 50);
    std::snprintf(priced.vat_inclusive, sizeof priced.vat_inclusive, "Y");
    priced.list_price = 105.50;
    // The tax of one unit comes off the list price first: 105.50 - 5.50 = 100.
    OrderLineMargin(&priced, 2, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(priced.margin, 50);   // (100 - 50) / 100
}

TEST_P(TaxBasisOnBackends, LineValueRoundsThePriceOnlyWhenAsked)
{
    const struct {
        const char *opcurecdec;
        // Rounding the price first gives 1.02 x 3 = 3.06; otherwise 1.016 x 3 = 3.048 is rounded
        // to 3.05. The VAT is 0.61 in both cases, so only the net value tells them apart.
        double expect;
    } cases[] = {{"YES", 3.06}, {"NO", 3.05}};
    for (auto &c : cases) {
        key("OPCURECDEC", c.opcurecdec);
        OpdetRec l = line("SO7", "", "", 0, 0);
        std::snprintf(l.vat_code, sizeof l.vat_code, "V20");
        OpCalcLineValueAndTax(&l.net_value, 3, 1.016, &l, 2, nullptr, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(l.net_value, c.expect) << c.opcurecdec;
        EXPECT_DOUBLE_EQ(l.vat_amount, voskround(c.expect * 0.2, 2)) << "VAT of the line";
    }
}

TEST_P(TaxBasisOnBackends, LineValueGoesToTheTaxBasisUnderItsSwitch)
{
    projects.install({"DA0418"});
    ResetRunState();
    put_stock("01", "COSTED", "C+10");
    const OpheadRec h = header("SO8", " ");
    // The calculation below is given no header, so the order's header is cached beforehand.
    AusCachedOrderHeader(&h);
    OpdetRec l = line("SO8", "01", "COSTED", 0, 50);
    // The net value is still quantity times price, 2 x 60. Tax on that value would be 12, so 11
    // shows that the cost basis was used.
    OpCalcLineValueAndTax(&l.net_value, 2, 60, &l, 2, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(l.net_value, 120);
    EXPECT_DOUBLE_EQ(l.vat_amount, 11.00) << "10 % of the cost basis 110";
}

TEST_P(TaxBasisOnBackends, OrderTaxCalculationByModeOfTheStoredHeader)
{
    projects.install({"DA0263"});
    ResetRunState();
    // The mode depends on more than the order number: CN0001 with type 7 is a credit and its VAT
    // turns negative, while CN0002 with type 1 is taxed as usual.
    const struct {
        const char *order;
        const char *type;
        int mode;
        double vat;
    } cases[] = {
        {"CN0001", "7", ORDER_TAX_CREDIT, -20},
        {"SO0001", "8", ORDER_TAX_TYPE_7_8, 20},
        {"CN0002", "1", ORDER_TAX_STANDARD, 20},
    };
    for (auto &c : cases) {
        OpheadRec h = header(c.order, " ");
        std::snprintf(h.status, sizeof h.status, "%s", c.type);
        EXPECT_EQ(OrderTaxMode(&h), c.mode) << c.order;
        // The header must be stored before the calculation, which receives only the line.
        put(TABLE_OPHEAD, &h);
        OpdetRec l = line(c.order, "", "", 0, 0);
        std::snprintf(l.vat_code, sizeof l.vat_code, "V20");
        OpCalcLineValueAndTax(&l.net_value, 4, 25, &l, 2, nullptr, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(l.net_value, 100) << c.order;
        EXPECT_DOUBLE_EQ(l.vat_amount, c.vat) << c.order;
    }
    // Checked before the bad line, so that the message found afterwards can only come from the
    // unknown VAT code.
    EXPECT_FALSE(fakekeys::popped("vst_bad_calctax"));
    OpdetRec bad = line("SO0001", "", "", 0, 0);
    std::snprintf(bad.vat_code, sizeof bad.vat_code, "NOP");
    bad.vat_amount = 7;
    OpCalcLineValueAndTax(&bad.net_value, 4, 25, &bad, 2, nullptr, nullptr, nullptr);
    EXPECT_TRUE(fakekeys::popped("vst_bad_calctax"));
    EXPECT_DOUBLE_EQ(bad.net_value, 100) << "the value stays";
    EXPECT_DOUBLE_EQ(bad.vat_amount, 7) << "the tax is not touched";
}

TEST_P(TaxBasisOnBackends, ExciseFirstUnderTheIndiaRules)
{
    key("LEGALPAPER", "INDIA");
    ResetRunState();
    CeexcodRec e;
    std::memset(&e, 0, sizeof e);
    std::snprintf(e.excise_code, sizeof e.excise_code, "X10");
    e.rate = 10;
    put(TABLE_CEEXCOD, &e);
    const struct {
        const char *included;
        double vat;
    } cases[] = {{"y", 20}, {"N", 22}};   // VAT on the value, or on the value and its excise
    // The excise rate starts at 0 and is filled in from the code X10. With excise included, VAT is
    // 20 % of 100; otherwise 10 of excise is added first and VAT is 20 % of 110.
    for (auto &c : cases) {
        OpdetRec l = line("SO9", "", "", 0, 0);
        std::snprintf(l.vat_code, sizeof l.vat_code, "V20");
        OpdetX x;
        std::memset(&x, 0, sizeof x);
        std::snprintf(x.excise_code, sizeof x.excise_code, "X10");
        std::snprintf(x.excise_included, sizeof x.excise_included, "%s", c.included);
        OpCalcLineValueAndTax(&l.net_value, 1, 100, &l, 2, nullptr, nullptr, &x);
        EXPECT_DOUBLE_EQ(x.excise_rate, 10) << c.included;
        EXPECT_DOUBLE_EQ(l.vat_amount, c.vat) << c.included;
    }
}

ORDFEED_ON_BOTH_BACKENDS(TaxBasisOnBackends);

TEST(ExciseOfALine, ExemptInEitherCaseStoresNothing)
{
    // Excise included in 110 at 10 % is 110 x 10 / 110 = 10; on top of it, 11. The exempt flag
    // wins over both.
    const struct {
        const char *included, *exempt;
        double expect;
    } cases[] = {{"Y", " ", 10.00}, {"y", " ", 10.00}, {"N", " ", 11.00}, {"N", "y", 0}, {"Y", "Y", 0}};
    for (auto &c : cases) {
        OpdetX x;
        std::memset(&x, 0, sizeof x);
        std::snprintf(x.excise_included, sizeof x.excise_included, "%s", c.included);
        std::snprintf(x.excise_exempt, sizeof x.excise_exempt, "%s", c.exempt);
        x.excise_rate = 10;
        // The -1 shows that an exempt line has 0 written to it and is not just passed over.
        x.excise_amount = -1;
        CeExciseLineAmount(&x, 110, 2);
        EXPECT_DOUBLE_EQ(x.excise_amount, c.expect) << c.included << c.exempt;
    }
}

} // namespace

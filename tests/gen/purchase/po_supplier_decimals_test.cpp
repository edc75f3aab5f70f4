// The decimals of a supplier's currency, as the line builders round values
// of it: the rate's, or under dual currency the company's currency table's.
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "posettings.h"
#include "syskeys_fake.h"

namespace {

// The yen's own row keeps one decimal; the rate header of the period none.
const char *kCompany = R"(
[sysdir.m]
key_name,key_value
LOCALDEC,2
BASECURR,GBP
PLYEAR,24
PLCURRTYPE,01
PLPERIOD,03

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,JPY,,Yen,,,,1
,,,01,,,Period rates,P,0
GBP,24,JPY,01,Yen,*,Period rates,P,0

[cerate.m]
rate_key,rate
"GBP24JPY01        03",3

[plsupp.m]
supplier,name,currency
SUPJ,Yen supplier,JPY
SUPH,Home supplier,
SUPX,Franc supplier,CHF
)";

class SupplierDecimals : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kCompany);
        projects.install({});
        ResetRunState();
        ResetPoCheckCaches();
        scr_script_push(nullptr);
    }
    void TearDown() override
    {
        projects.install({});
        ResetRunState();
        ResetPoCheckCaches();
        BackendCompany::TearDown();
    }
};

TEST_P(SupplierDecimals, TheRatesDecimalsOrLocalOnes)
{
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPJ"), 0) << "the period rate's";
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPH"), 2) << "no currency: LOCALDEC";
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPX"), 2) << "no rate for the currency: LOCALDEC";
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "NOBODY"), 2) << "not on file: LOCALDEC";
}

// The answer is kept for the same company and supplier.
TEST_P(SupplierDecimals, AskedAgainTheSupplierIsNotReadAgain)
{
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPJ"), 0);
    testco::seed_rows("[plsupp.m]\nsupplier,name,currency\nSUPJ,Yen supplier,\n");
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPJ"), 0) << "kept";
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPH"), 2);
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPJ"), 2) << "another supplier asked in between: read again";
}

TEST_P(SupplierDecimals, DualCurrencyTakesTheCurrencyTablesDecimals)
{
    projects.install({"DA0659"});
    ResetRunState();
    ResetPoCheckCaches();
    ASSERT_NE(IsDa0659Installed(), 0);
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPJ"), 1);
    EXPECT_EQ(PoSupplierCurrencyDecimals("", "SUPH"), 2);
}

ORDFEED_ON_BOTH_BACKENDS(SupplierDecimals);

}  // namespace

// The report interpreter's money and unit values on a company: `rsl -e` run
// with the company's currency and stock unit tables, on both backends.
#include <gtest/gtest.h>

#include <string>

#include "e2e_company.h"

namespace {

// Units EA, BOX (12 EA) and PK (4 EA, or 6 EA with the alternative letter
// A); pounds the base currency, dollars at 2 pounds each from the first of
// January (3 from the first of February, still to come on the 20th of
// January), euros converted by division at 4; a period-type rate of 1.5 for
// dollars in period 01. Day 45657 is 01/01/2025.
const char *kMoneyUnitSeed = R"(
[sysdir.m]
key_name,key_value
NLPERIOD,01

[stunitd.m]
unit_code,description,long_description,no_of_decs
EA,Each,Single item,0
BOX,Box,Box of twelve,2
PK,Pack,Pack of four,1
KG,Kilo,Kilogram,3

[stunitc.m]
from_unit,to_unit,qualifier,factor,method
EA,BOX," ",12,/
BOX,EA," ",12,*
EA,PK," ",4,/
EA,PK,A,6,/
PK,EA," ",4,*

[rwcurtyp.m]
currency_type,description,frequency
SP,Spot,S
PR,Period end,P

[rwcurdef.m]
module,transaction_type,currency_type
sy,,SP
po,INV,PR

[rwcurcod.m]
currency_code,base_currency,description,conversion_method,display_precision,smallest_unit,rounding_method
GBP,GBP,Sterling,*,2,0.01,2
USD,GBP,US dollar,*,2,0.01,2
EUR,GBP,Euro,/,2,0.05,2
JPY,GBP,Yen,*,0,1,1

[rwcurrat.m]
year,currency_code,currency_type,base_currency,from_date,period,rate
25,USD,SP,GBP,00045657,,2
25,USD,SP,GBP,00045688,,3
24,EUR,SP,GBP,00045443,,4
25,JPY,SP,GBP,00045657,,0.005
25,USD,PR,GBP,,01,1.5
)";

E2E_SUITE(ReportValues);

using e2e::rsl_bin;

// What `rsl -e program` prints on the company (standard output and error),
// with its exit status.
std::string run_rsl(const e2e::Company &co, const std::string &program, int *status)
{
    // The date is pinned to the 20th of January so the seeded rates give the same answers on any
    // day: the dollar rate from day 45688 is then still to come, and 2 applies. The paths and the
    // program are quoted because a shell reads this line and the programs hold double quotes and
    // newlines. Standard input is empty, so the run cannot sit waiting for a terminal, and 2>&1
    // puts error text into the string the tests search.
    return e2e::shell("env ORDFEED_HOME=" + e2e::quote(ORDFEED_SOURCE_DIR) + " ORDFEED_DATE=20/01/2025 ORDFEED_COMPANY=" +
                          e2e::quote(co.co().string()) + " " + e2e::quote(rsl_bin()) + " -l -e " + e2e::quote(program) +
                          " </dev/null 2>&1",
                      status);
}

// The start is 24 EA: divided by 12 it is 2.00 BOX, by 4 it is 6.0 PK, and by 6, with the letter
// A, 4.0 PK. KG has a unit record but no conversion row from EA, and NOUNIT has neither; both give
// null and the run goes on. A sum of mixed units comes out in EA, 12 + 6 = 18, where boxes would
// have shown 1.50. A quotient is a plain number, 12 / 6, printed with six decimals.
TEST_P(ReportValues, UnitsConvertByTheirTablesAndKeepTheirDecimals)
{
    e2e::Company co(kMoneyUnitSeed);
    int status = -1;
    const std::string out = run_rsl(co, R"(
define q := unitvalue(24, "EA") unit
program
print unitvalue(q, "BOX")
print unitvalue(q, "BOX") using "###.##"
print unitname(unitvalue(q, "BOX"), 2)
print unitname(unitvalue(q, "BOX"), 5)
print unitvalue(q, "PK")
print unitvalue(q, "PK", "A")
print unitvalue(q, "KG") is null
print unitvalue(q, "NOUNIT") is null
print unitvalue(q, "SEVENCH") is null
print unitvalue(1, "BOX") + unitvalue(6, "EA")
print unitvalue(1, "BOX") = unitvalue(12, "EA")
print unitvalue(1, "BOX") / unitvalue(6, "EA")
print (unitvalue(1, "BOX") + unitvalue(1, "KG")) is null
print -unitvalue(3, "PK")
print round(unitvalue(2.46, "PK"), "0.1")
end program
)",
                                    &status);
    EXPECT_EQ(status, 0) << out;
    // The whole output is compared, so a stray warning on standard error would fail the test as
    // well. True conditions print as 1, and text prints in quotes with its padding.
    EXPECT_EQ(out, "2.00\n"
                   "\"  2.00\"\n"
                   "\"Box\"\n"
                   "\"BOX\"\n"
                   "6.0\n"
                   "4.0\n"
                   "1\n"
                   "1\n"
                   "1\n"
                   "18\n"
                   "1\n"
                   "2.000000\n"
                   "1\n"
                   "-3.0\n"
                   "2.5\n");
}

// Conversions go through the base currency: 100 USD is 200 GBP, and from there 800 EUR, since
// euros divide by 4 on the way in and multiply on the way out. The euro rate is dated in year 24
// but still holds in January 2025, as no later row replaces it. Naming PR picks the period rate of
// 1.5 instead, giving 150. An unknown currency gives null.
TEST_P(ReportValues, MoneyConvertsAtTheRateInForceAndRoundsToItsSmallestUnit)
{
    e2e::Company co(kMoneyUnitSeed);
    int status = -1;
    const std::string out = run_rsl(co, R"(
define m money, d := moneyvalue(10, "USD") money
program
print moneybase()
print moneybase(2)
print moneyvalue(100, "USD")
print moneyname(moneyvalue(100, "USD"), 2)
print moneytype(moneyvalue(100, "USD"))
print moneyvalue(moneyvalue(100, "USD"), "GBP")
print moneyvalue(moneyvalue(200, "GBP"), "USD")
print moneyvalue(moneyvalue(100, "EUR"), "GBP")
print moneyvalue(moneyvalue(100, "USD"), "EUR")
print moneyvalue(moneyvalue(100, "USD"), "GBP", "PR")
print moneyvalue(moneyvalue(100, "USD"), "XXX") is null
print d + moneyvalue(5, "USD")
print moneyname(d + moneyvalue(5, "USD"))
print d + moneyvalue(10, "GBP")
print moneyname(d + moneyvalue(10, "GBP"))
print moneyvalue(10, "GBP") = moneyvalue(5, "USD")
print moneyvalue(10, "GBP") * moneyvalue(20, "USD")
print -d
print moneyname(-d)
m := moneyvalue("1.234", "EUR")
print m
print moneyunit(m)
print m using "####.###"
print round(moneyvalue("2.5", "JPY"))
print moneyname(round(moneyvalue("2.5", "JPY")))
end program
)",
                                    &status);
    EXPECT_EQ(status, 0) << out;
    // Two dollar amounts add up in dollars, 10 + 5 = 15, but dollars and pounds meet in the base
    // currency, 20 + 10 = 30 GBP. The product likewise takes 20 USD as 40, hence 400. 1.234 EUR is
    // nearest to 25 steps of 0.05 and becomes 1.25; the picture with three decimals leaves the
    // third one blank.
    EXPECT_EQ(out, "\"GBP\"\n"
                   "\"Sterling\"\n"
                   "100.00\n"
                   "\"US dollar\"\n"
                   "\"SP\"\n"
                   "200.00\n"
                   "100.00\n"
                   "25.00\n"
                   "800.00\n"
                   "150.00\n"
                   "1\n"
                   "15.00\n"
                   "\"USD\"\n"
                   "30.00\n"
                   "\"GBP\"\n"
                   "1\n"
                   "400.000000\n"
                   "-10.00\n"
                   "\"USD\"\n"
                   "1.25\n"
                   "0.050000\n"
                   "\"   1.25 \"\n"
                   "3\n"
                   "\"JPY\"\n");
}

TEST_P(ReportValues, AMoneyValueWithoutADefaultCurrencyTypeEndsTheRun)
{
    e2e::Company co;
    int status = -1;
    // Nothing is ever assigned to m: declaring a money variable is enough to need the default
    // currency type, which this company, created with no seed, does not have.
    const std::string out = run_rsl(co, "define m money program print 1 end program", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("money error: missing default currency type record"), std::string::npos) << out;
}

TEST_P(ReportValues, ABadRoundingMethodEndsTheRunNamingItAndTheCurrency)
{
    // The franc row comes in a second section for the same table, with its own header line, added
    // after the shared seed. That keeps the bad method 4 out of the other tests.
    e2e::Company co(std::string(kMoneyUnitSeed) + "\n[rwcurcod.m]\ncurrency_code,base_currency,description,"
                                                  "conversion_method,display_precision,smallest_unit,rounding_method\n"
                                                  "CHF,GBP,Franc,*,2,0.05,4\n");
    int status = -1;
    // CHF has no rate row either, so the expected message also shows that the rounding method is
    // reported rather than a lack of rates.
    const std::string out = run_rsl(co, "program print moneyvalue(1, \"CHF\") end program", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("money error: bad rounding method `4' for money `CHF'"), std::string::npos) << out;
}

TEST_P(ReportValues, ACompanyWithoutACurrencyTableEndsTheRunNamingIt)
{
    e2e::Company co(kMoneyUnitSeed);
    int sql_status = -1;
    const std::string dropped = co.sql("DROP TABLE rwdict_rwcurdef_m", 10000, &sql_status);
    // If the drop failed, the run below would find its table and the later checks would mislead,
    // so the test stops here.
    ASSERT_EQ(sql_status, 0) << dropped;
    int status = -1;
    const std::string out = run_rsl(co, "program print moneyvalue(1, \"USD\") end program", &status);
    EXPECT_EQ(status, 1) << out;
    // The message has to carry both names, the record type and the table, so that the user can
    // tell what to restore.
    EXPECT_NE(out.find("table currency_def_type"), std::string::npos) << out;
    EXPECT_NE(out.find("rwcurdef.m"), std::string::npos) << out;
}

} // namespace

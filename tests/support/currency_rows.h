// Currency rows in the seeding program's text form.
#ifndef TESTS_SUPPORT_CURRENCY_ROWS_H
#define TESTS_SUPPORT_CURRENCY_ROWS_H

#include <string>

namespace testco {

// The keys of a sterling company that keeps two decimals on amounts, stock
// values and quantities (more keys may follow them).
inline constexpr const char kSterlingTwoDecimals[] = R"(
[sysdir.m]
key_name,key_value
LOCALDEC,2
STVALDEC,2
STQTYDEC,2
BASECURR,GBP
)";

// Pound, euro and dollar with two decimals, and the period rates type (more
// rate types may follow it).
inline constexpr const char kCurrencyCodes[] = R"(
[cecucod.m]
currency_code,description,decimals
GBP,Pound sterling,2
EUR,Euro,2
USD,US dollar,2

[cecutyp.m]
currency_type,description,frequency
01,Period rates,P
)";

// The currency master's pound and euro with two decimals and the period
// rates type (more rows may follow it).
inline constexpr const char kPoundEuroMaster[] = R"(
[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,EUR,,Euro,,,,2
,,,01,,,Period rates,P,0
)";

// The sales ledger at year 26, period 01 of rate type 01, with one period
// rate against the pound: an amount in `currency` `op` `rate` gives pounds
// (more rows may follow it).
inline std::string pound_period_rate(const char *currency, const char *rate, const char *op = "*")
{
    const std::string c = currency;
    return std::string("\n[sysdir.m]\nkey_name,key_value\nSLCURRTYPE,01\nSLYEAR,26\nSLPERIOD,01\n") +
           "\n[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv,"
           "type_description,frequency,decimals\nGBP,," + c + ",,,/,,,0\nGBP,26," + c + ",01," + c + "," + op +
           ",Period rates,P,2\n" + "\n[cerate.m]\nrate_key,rate\n\"GBP26" + c + "01        01\"," + rate + "\n";
}

}  // namespace testco

#endif

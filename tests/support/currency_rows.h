// Currency rows in the seeding program's text form.
#ifndef TESTS_SUPPORT_CURRENCY_ROWS_H
#define TESTS_SUPPORT_CURRENCY_ROWS_H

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

}  // namespace testco

#endif

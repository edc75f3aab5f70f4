// The rows of a company that raises purchase orders from its sales orders,
// in the seeding program's text form: its switches, and the standard VAT
// code and the supplier S001 its orders use. A case adds its own switches
// after the first and its own suppliers after the second.
#ifndef TESTS_SUPPORT_SALES_PO_ROWS_H
#define TESTS_SUPPORT_SALES_PO_ROWS_H

#include <gtest/gtest.h>

#include <string>

#include "company_rows.h"
#include "currency_rows.h"
#include "cwin.h"
#include "strecs.h"
#include "tables.h"

namespace testco {

// What stock of product in warehouse 01 has on order.
inline double on_order(const char *product)
{
    StockRec s;
    char key[STOCK_M_KEY1_LEN + 1];
    StockRecKey1(key, "01", product);
    EXPECT_TRUE(row_exists(table_path(TABLE_STOCK), key, &s, sizeof s)) << product;
    return s.on_order_qty;
}

// Seeds the company's rows with the screen headless: pop-ups are recorded,
// not waited for.
inline void seed_headless(const std::string &rows)
{
    scr_script_push(nullptr);
    seed_rows(rows);
}

inline const std::string kSalesPoKeys = std::string(kSterlingTwoDecimals) + R"(STSUPPSEL,P
POLASTORD,000100
OPPOADDR,YES
POVATCODE,S
)";

inline constexpr const char kSalesPoVatAndSupplier[] = R"(
[cevat.m]
code,description,rate,vat_account
S,Standard,20,VAT-IN

[plsupp.m]
supplier,name,address_1
S001,Acme Supplies Ltd,1 High Street
)";

}  // namespace testco

#endif

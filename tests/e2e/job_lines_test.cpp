// Loaded lines through the real binary: the unit a stock line is ordered in
// and the base-currency price of lines of a supplier with a currency.
#include "e2e_company.h"

namespace {

using e2e::Company;

// An item stocked in EA and bought in BOX, and one with no purchase unit
// (as the demo company's items are); POMULTUNIT allows other units.
const std::string kTwoUnitItems = R"(
[sysdir.m]
key_name,key_value
POMULTUNIT,YES

[stock.m]
warehouse,product,description,stock_unit,purchase_unit,qty_decimals,supplier_1,standard_cost,on_order_qty
01,CRATE,Crate,EA,BOX,0,S001,4.00,0
01,PLAIN,Plain item,EA,,0,S001,1.00,0

)" + e2e::load_seed({"U1,S001,15/01/25,,"}, {"U1,01,CRATE,12,4.00,", "U1,01,PLAIN,3,1.00,"});

E2E_SUITE(OrderLoadLines);

TEST_P(OrderLoadLines, StockLinesAreOrderedInTheItemsStockUnitAtFactorOne)
{
    Company c(kTwoUnitItems);
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT rtrim(product)||':'||rtrim(order_unit)||':'||rtrim(order_unit_2)||':'||"
                    "unit_operator FROM po_podet_m ORDER BY line_no"),
              "CRATE:EA:EA:*\nPLAIN:EA:EA:*");
    EXPECT_EQ(c.numbers("SELECT unit_factor, qty_ordered, qty_outstand_ou FROM po_podet_m ORDER BY line_no"),
              (std::vector<double>{1, 12, 12, 1, 3, 3}));
    EXPECT_EQ(c.numbers("SELECT on_order_qty FROM st_stock_m WHERE rtrim(product) IN ('CRATE','PLAIN') "
                        "ORDER BY product"),
              (std::vector<double>{12, 3}));
}

// Suppliers in the base currency and in US dollars ("/" 2 for the period).
const std::string kCurrencySuppliers = R"(
[sysdir.m]
key_name,key_value
PLCURRTYPE,01

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,USD,,US dollar,,,,2
,,,01,,,Period rates,P,0
GBP,25,USD,01,US dollar,/,Period rates,P,2

[cerate.m]
rate_key,rate
"GBP25USD01        01",2

[plsupp.m]
supplier,supp_code2,name,address_1,currency,trans_code_1,trans_code_2,trans_code_3,tax_class,code_3ch
S004,HOME,Home Supplies,1 Base Street,GBP,PURCH,STOCK,UK,STD,HOM
S005,YANK,Dollar Supplies,2 Away Street,USD,PURCH,STOCK,US,STD,DOL

)" + e2e::load_seed({"C1,S004,15/01/25,,", "C2,S005,15/01/25,,"},
                    {"C1,,DELIVERY,1,15.00,", "C2,01,WIDGET,1,2.50,", "C2,,DELIVERY,1,15.00,"});

TEST_P(OrderLoadLines, ServiceLinesTakeTheBasePriceByTheOrdersRateAsStockLinesDo)
{
    Company c(kCurrencySuppliers);
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT rtrim(order_no)||line_type FROM po_podet_m ORDER BY order_no, line_no"),
              "C1S\nC2P\nC2S");
    EXPECT_EQ(c.numbers("SELECT order_price, base_price, base_price_ou FROM po_podet_m ORDER BY order_no, line_no"),
              (std::vector<double>{15.0, 15.0, 15.0,     // the base currency: its price
                                   2.5, 1.25, 1.25,      // dollars divided by 2
                                   15.0, 7.5, 7.5}));
}

} // namespace

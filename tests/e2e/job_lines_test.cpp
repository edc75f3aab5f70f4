// Loaded lines through the real binary: the unit a stock line is ordered in
// and the base-currency price of lines of a supplier with a currency; the
// numbers of a new order's lines and what the table layer reads for them.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// Two orders of two stock lines each.
const std::string kTwoOrders = e2e::load_seed({"T1,S001,15/01/25,,", "T2,S001,15/01/25,,"},
                                              {"T1,01,WIDGET,1,2.50,", "T1,01,GADGET,2,1.00,",
                                               "T2,01,WIDGET,3,2.50,", "T2,01,GADGET,4,1.00,"});

// The job run to its end in the company's directory with the table layer's
// trace on (POP_FILE 2): the trace's lines, from the debug log it writes there.
std::vector<std::string> traced_run(Company &c)
{
    char before[4096];
    if (!getcwd(before, sizeof before)) return {};
    if (chdir(c.dir().c_str()) != 0) return {};
    const int rc = c.run("F9", "POP_FILE=2");
    const bool back = chdir(before) == 0;
    EXPECT_EQ(rc, 0) << c.output();
    EXPECT_TRUE(back);
    std::vector<std::string> lines;
    for (const auto &entry : std::filesystem::directory_iterator(c.dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("deb", 0) != 0 || entry.path().extension() != ".log") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
}

// Reads and key look-ups of the trace: their count, and how many of them
// asked for the order's header (its ten characters) or for one of its lines
// (those and a four-digit line number). Handles opened plainly are traced
// by their number alone, so the rows are told by their keys.
struct Looks {
    int all = 0, at_header = 0, at_lines = 0;
};
Looks looks_at(const std::vector<std::string> &trace, const std::string &order_no)
{
    Looks n;
    for (size_t i = 0; i + 1 < trace.size(); ++i) {
        if (trace[i].rfind("Read  ", 0) != 0 && trace[i].rfind("FindKey  ", 0) != 0) continue;
        n.all++;
        const std::string &k = trace[i + 1];
        const size_t end = k.find('<');
        if (k.rfind("Key >", 0) != 0 || end == std::string::npos) continue;
        const std::string key = k.substr(5, end - 5);
        n.at_header += key == order_no;
        n.at_lines += key.size() == order_no.size() + 4 && key.rfind(order_no, 0) == 0;
    }
    return n;
}

// An order the job creates has nothing on file under its number yet: its
// header is written without a look for one, whether the number is the
// load's or the counter's; on a server, where a look costs a round trip, its
// lines too without a look for line numbers in use.
TEST_P(OrderLoadLines, ANewOrdersHeaderAndLinesAreWrittenWithoutALookFirst)
{
    for (const char *numbered : {"NO", "YES"}) {
        Company c("\n[sysdir.m]\nkey_name,key_value\nPOOLGENONO," + std::string(numbered) + "\n" + kTwoOrders);
        const std::vector<std::string> trace = traced_run(c);
        ASSERT_GT(looks_at(trace, "").all, 0) << "no trace written";
        std::stringstream orders(c.sql("SELECT order_no FROM po_pohead_m ORDER BY order_no"));
        for (std::string order_no; std::getline(orders, order_no);) {
            order_no.resize(10, ' ');  // as keyed
            const Looks looks = looks_at(trace, order_no);
            EXPECT_EQ(looks.at_header, 0) << numbered << " order " << order_no;
            if (c.on_server()) EXPECT_EQ(looks.at_lines, 0) << numbered << " order " << order_no;
            else EXPECT_GT(looks.at_lines, 0) << numbered << " order " << order_no;
        }
        EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m"), "2") << numbered;
        EXPECT_EQ(c.sql("SELECT line_no FROM po_podet_m ORDER BY order_no, line_no"),
                  "   1\n   2\n   1\n   2") << numbered;
    }
}

// Lines left under a number that no header holds are still passed over:
// the order's own lines follow them, and the run reports no error.
TEST_P(OrderLoadLines, LinesOfNoOrderUnderTheNumberArePassedOver)
{
    Company c(kTwoOrders + "\n[podet.m]\norder_no,line_no,line_type\nT1,\"   1\",P\n");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT order_id||'|'||status FROM ordfeedh_m ORDER BY order_id"), "T1|T1    \nT2|T2    ");
    EXPECT_EQ(c.sql("SELECT rtrim(order_no)||line_no||rtrim(product) FROM po_podet_m ORDER BY order_no, line_no"),
              "T1   1\nT1   2WIDGET\nT1   3GADGET\nT2   1WIDGET\nT2   2GADGET");
    EXPECT_EQ(c.report().find("could not"), std::string::npos) << c.report();
}

} // namespace

// Texts as a feeder writes them with plain SQL reach the run report and the
// order's lines without control characters or half characters.
#include <cstring>

#include "e2e_company.h"

namespace {

using e2e::Company;

// DEL is a control character like the others: it prints as a blank.
TEST(OrderLoadValues, DelPrintsAsABlankOnTheRunReport)
{
    Company c;
    ASSERT_EQ(c.sql("INSERT INTO ordfeedh_m (order_id, supp_no, order_date) VALUES ('DEL1', 'S001', '15/01/25');"
                    "INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s, comment) VALUES"
                    " ('DEL1', 'd1', '', '', '', 'Door\x7f" "3'),"
                    " ('DEL1', '01', 'WIDGET', '1\x7f', '1.00', '')"),
              "");
    ASSERT_EQ(c.run(), 0) << c.output();
    const std::string report = c.report();
    EXPECT_EQ(report.find('\x7f'), std::string::npos) << report;
    EXPECT_NE(report.find("Door 3"), std::string::npos) << report;
    EXPECT_NE(report.find("** Order No. DEL1      , W/H 01, Product WIDGET Qty 1  invalid."), std::string::npos)
        << report;
}

bool valid_utf8(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A text cut to a narrower field loses the character the cut would split,
// in a stored line as on the run report.
TEST(OrderLoadValues, TextsCutToTheirFieldKeepWholeCharacters)
{
    const std::string x31(31, 'x'), x39(39, 'x');
    Company c("[plsupp.m]\nsupplier,name,currency,tax_class\nS004," + x31 + "\xC3\xA9,,STD\n");
    // The comment is 41 bytes; a comment line keeps its first 40.
    ASSERT_EQ(c.sql("INSERT INTO ordfeedh_m (order_id, supp_no, order_date) VALUES ('U1', 'S004', '15/01/25');"
                    "INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s, comment) VALUES"
                    " ('U1', 'd1', '', '', '', '" + x39 + "\xC3\xA9')"),
              "");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT desc_2||'|' FROM po_podet_m"), x39 + "|");
    const std::string report = c.report();
    EXPECT_TRUE(valid_utf8(report)) << report;
    EXPECT_NE(report.find(x31 + "  "), std::string::npos) << "the supplier's name in its 32 columns\n" << report;
}

}  // namespace

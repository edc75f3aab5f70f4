// Values as a feeder writes them with plain SQL: ones too long for their
// fields are refused by name and never loaded cut, the feeder's rows keep
// every value but the header's mark, and texts reach the run report and the
// order's lines without control characters or half characters.
#include <cstring>

#include "e2e_company.h"

namespace {

using e2e::Company;

E2E_SUITE(OrderLoadValues);

// Every value of the load rows but the header's mark, each exactly as stored
// (NULL and '' apart), in an order of their own.
std::string feeder_values(const Company &c)
{
    const char *quote = c.on_server() ? "quote_nullable" : "quote";
    auto stored = [&](const char *table, std::initializer_list<const char *> columns) {
        std::string list;
        for (const char *column : columns) list += std::string(list.empty() ? "" : "||'|'||") + quote + "(" + column + ")";
        return c.sql("SELECT " + list + " FROM " + table + " ORDER BY 1");
    };
    return stored("ordfeedh_m", {"order_id", "supp_no", "order_date", "reqd_date", "supp_ref", "anal_1", "anal_2",
                                 "anal_3", "memo_1", "memo_2", "reserved", "_rest"}) +
           "\n" + stored("ordfeedd_m", {"order_id", "wh", "prod", "qty_s", "price_s", "comment", "_rest"});
}

struct Refusal {
    std::string columns, values;  // of the feeder's row, status left blank
    std::string order_id;         // as stored
    std::string message;          // of the mark and of the error line
};

TEST_P(OrderLoadValues, ValuesTooLongForTheirFieldsAreRefusedAndTheFeedersRowsKept)
{
    const Refusal headers[] = {
        {"order_id, supp_no, order_date", "'ORD-2025-00001', 'S001', '15/01/25'", "ORD-2025-00001",
         "Order id longer than 11 bytes (field order_id)."},
        // Six characters of two bytes each: the field's width is in bytes.
        {"order_id, supp_no, order_date", "'\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89', 'S001', '15/01/25'",
         "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89", "Order id longer than 11 bytes (field order_id)."},
        {"order_id, supp_no, order_date", "'DATE10', 'S001', '20/01/2025'", "DATE10",
         "Order DATE10, order date not in the company's date format dd/mm/yy."},
        {"order_id, supp_no, order_date, supp_ref", "'REF30', 'S001', '15/01/25', '" + std::string(30, 'R') + "'",
         "REF30", "Order REF30, field supp_ref longer than 21 bytes."},
        {"order_id, supp_no, order_date, memo_1", "'MEMO', 'S001', '15/01/25', 'MEMO-1234567'", "MEMO",
         "Order MEMO, field memo_1 longer than 11 bytes."},
        {"order_id, supp_no, order_date, message", "'MSG', 'S001', '15/01/25', '" + std::string(90, 'm') + "'", "MSG",
         "Order MSG, field message longer than 81 bytes."},
    };
    // After the order's number.
    const char *line_errors[] = {
        ", W/H 01, Product WIDGET, field qty_s longer than 11 bytes.",
        ", W/H 01, Product WIDGET, field price_s longer than 11 bytes.",
        ", W/H 01, Product , field prod longer than 21 bytes.",
        ", W/H d1, Product , field comment longer than 41 bytes.",
    };
    std::string feed;
    for (const Refusal &r : headers)
        feed += "INSERT INTO ordfeedh_m (" + r.columns + ", status) VALUES (" + r.values + ", '');";
    // A waiting header with a good line among oversized ones; a detail whose
    // longer id begins with a header's id belongs to no order; a status too
    // long for its field still says the row is not waiting.
    feed += "INSERT INTO ordfeedh_m (order_id, supp_no, order_date) VALUES ('Q1', 'S001', '15/01/25'),"
            " ('PREFIX12345', 'S001', '15/01/25');"
            "INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s, comment) VALUES"
            " ('Q1', '01', 'WIDGET', '" + std::string(300, '9') + "', '1.00', ''),"
            " ('Q1', '01', 'WIDGET', '1', '1.0000000000', ''),"
            " ('Q1', '01', '" + std::string(30, 'P') + "', '1', '1.00', ''),"
            " ('Q1', 'd1', '', '', '', '" + std::string(50, 'c') + "'),"
            " ('Q1', '01', 'GADGET', '2', '1.50', ''),"
            " ('PREFIX12345XYZ', '01', 'WIDGET', '5', '1.00', ''),"
            " ('PREFIX12345', '01', 'GADGET', '1', '7.00', '');"
            "INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) VALUES"
            " ('DONE', 'S001', '15/01/25', '" + std::string(20, 's') + "', 'theirs');";
    // Numbers from the counter or from the load: a refused row takes none.
    for (const char *numbered_here : {"NO", "YES"}) {
        SCOPED_TRACE(std::string("POOLGENONO ") + numbered_here);
        Company c(std::string("[sysdir.m]\nkey_name,key_value\nPOOLGENONO,") + numbered_here + "\n");
        ASSERT_EQ(c.sql(feed), "");
        const std::string before = feeder_values(c);
        const std::string done = "SELECT status||'|'||message FROM ordfeedh_m WHERE order_id='DONE'";
        const std::string done_before = c.sql(done);

        ASSERT_EQ(c.run(), 0) << c.output();
        const std::string report = c.report();
        for (const Refusal &r : headers) {
            SCOPED_TRACE(r.order_id);
            EXPECT_EQ(c.sql("SELECT status||'|'||message FROM ordfeedh_m WHERE order_id='" + r.order_id + "'"),
                      "******|" + r.message);
            EXPECT_NE(report.find("** " + r.message), std::string::npos) << report;
        }
        const std::string q1 = numbered_here[0] == 'N' ? "Q1        " : "000102    ";
        for (const char *text : line_errors)
            EXPECT_NE(report.find("** Order No. " + q1 + text), std::string::npos) << text << "\n" << report;
        EXPECT_EQ(feeder_values(c), before) << "only status and message are the job's to write";
        EXPECT_EQ(c.sql(done), done_before);

        EXPECT_EQ(c.sql("SELECT rtrim(order_no)||':'||rtrim(product) FROM po_podet_m ORDER BY order_no"),
                  numbered_here[0] == 'N' ? "PREFIX1234:GADGET\nQ1:GADGET" : "000101:GADGET\n000102:GADGET");
        EXPECT_EQ(c.numbers("SELECT qty_ordered FROM po_podet_m ORDER BY order_no"), (std::vector<double>{1, 2}));
        EXPECT_EQ(c.number("SELECT on_order_qty FROM st_stock_m WHERE rtrim(product)='WIDGET' AND warehouse='01'"),
                  0.0);
        EXPECT_EQ(c.syskey("POLASTORD"), numbered_here[0] == 'N' ? "000100" : "000102");
        EXPECT_TRUE(e2e::reports_counts(report, 2, 2, 10));
    }
}

// DEL is a control character like the others: it prints as a blank.
TEST_P(OrderLoadValues, DelPrintsAsABlankOnTheRunReport)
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

// A date written as other systems write it (ISO 8601) is refused saying
// that it is not in the company's date format, and which that is.
TEST_P(OrderLoadValues, AnIsoDateIsRefusedNamingTheCompanysDateFormat)
{
    Company c;
    ASSERT_EQ(c.sql("INSERT INTO ordfeedh_m (order_id, supp_no, order_date, reqd_date) VALUES"
                    " ('ISO1', 'S001', '2025-01-23', ''), ('ISO2', 'S001', '23/01/25', '2025-02-01');"
                    "INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s, comment) VALUES"
                    " ('ISO1', '01', 'WIDGET', '1', '1.00', ''), ('ISO2', '01', 'WIDGET', '1', '1.00', '')"),
              "");
    ASSERT_EQ(c.run(), 0) << c.output();
    const std::string iso1 = "Order ISO1, order date not in the company's date format dd/mm/yy.",
                      iso2 = "Order ISO2, required date not in the company's date format dd/mm/yy.";
    EXPECT_EQ(c.sql("SELECT status||'|'||rtrim(message) FROM ordfeedh_m ORDER BY order_id"),
              "******|" + iso1 + "\n******|" + iso2);
    const std::string report = c.report();
    EXPECT_NE(report.find("** " + iso1), std::string::npos) << report;
    EXPECT_NE(report.find("** " + iso2), std::string::npos) << report;
    EXPECT_TRUE(e2e::reports_counts(report, 0, 0, 2));
}

// An order number whose bytes are no UTF-8 marks its load header with all
// of its first six: the sixth, 0xFE, starts no character and is no cut one.
TEST_P(OrderLoadValues, AStatusKeepsEveryByteThatStartsNoCharacter)
{
    Company c;
    const std::string id =
        c.on_server() ? "convert_from('\\xff30303530fe'::bytea, 'SQL_ASCII')" : "CAST(X'FF30303530FE' AS TEXT)";
    ASSERT_EQ(c.sql("INSERT INTO ordfeedh_m (order_id, supp_no, order_date) VALUES (" + id + ", 'S001', '15/01/25');"
                    "INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s, comment) VALUES"
                    " (" + id + ", '01', 'WIDGET', '1', '1.00', '')"),
              "");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT CASE WHEN status = " + id + " THEN 'whole' ELSE 'cut' END FROM ordfeedh_m"), "whole");
    EXPECT_EQ(c.sql("SELECT CASE WHEN rtrim(order_no) = " + id + " THEN 'same' ELSE 'other' END FROM po_pohead_m"),
              "same");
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
TEST_P(OrderLoadValues, TextsCutToTheirFieldKeepWholeCharacters)
{
    const std::string x31(31, 'x'), x39(39, 'x');
    Company c("[plsupp.m]\nsupplier,name,currency,tax_class\nS004," + x31 + "\xC3\xA9,,STD\n");
    // The comment is 41 bytes; a comment line keeps its first 40. An order
    // id of 11 bytes gives an order number of its first 10.
    ASSERT_EQ(c.sql("INSERT INTO ordfeedh_m (order_id, supp_no, order_date) VALUES ('U1', 'S004', '15/01/25'),"
                    " ('ABCDEFGHI\xC3\x89', 'S001', '15/01/25');"
                    "INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s, comment) VALUES"
                    " ('U1', 'd1', '', '', '', '" + x39 + "\xC3\xA9')"),
              "");
    ASSERT_EQ(c.run(), 0) << c.output();
    EXPECT_EQ(c.sql("SELECT desc_2||'|' FROM po_podet_m"), x39 + "|");
    EXPECT_EQ(c.sql("SELECT '['||order_no||']' FROM po_pohead_m WHERE supplier='S001'"), "[ABCDEFGHI ]");
    const std::string report = c.report();
    EXPECT_TRUE(valid_utf8(report)) << report;
    // 31 letters and an accented one: 32 columns, the name's field whole.
    EXPECT_NE(report.find(x31 + "\xC3\xA9  15/01/25"), std::string::npos)
        << "the supplier's name in its 32 columns\n" << report;
}

}  // namespace

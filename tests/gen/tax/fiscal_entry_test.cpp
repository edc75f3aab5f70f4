// The fiscal data of a document: its checks and its screen, headless, on
// both storage backends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "../core/backend_company.h"
#include "filea.h"
#include "legalpap.h"
#include "lpchecks.h"
#include "lpentry.h"
#include "oprecs.h"
#include "plrecs.h"
#include "slrecs.h"
#include "sysrecs.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vatrecs.h"

namespace {

// Runs the checks, entry screens and browses of a fiscal document against a company whose tables
// hold real rows. SetUp stores the rows that the codes refer to, then fills header and doc with an
// invoice that passes. The tests of the document checks and screens spoil or edit those two
// records and look at the result, the field named, the popped message or the screen log. A screen
// takes its keys from a script, which has to be pushed before the call. Loops over document cases
// refill the records first, because one test's cases share them.
class FiscalEntry : public BackendCompany {
protected:
    OpheadRec header{};
    OpheadlRec doc{};

    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before rows are written.
        if (IsSkipped() || HasFatalFailure()) return;
        fakekeys::reset_all();
        // The stock directory keys go in first and the test's own values after them; the other way
        // round, a stock value could overwrite SP, EX or INVOICE.
        for (const DdDirKey *k = dd_dir_keys(); k && k->name; ++k) fakekeys::values()[k->name] = k->value;
        fakekeys::values()["LPLOCSTATE"] = "SP";
        fakekeys::values()["LPEXPORT"] = "EX";
        fakekeys::values()["LEGALPAPER"] = "INVOICE";
        SysdirRec legal{};   // read from the table itself, past the key reader
        std::snprintf(legal.key_name, sizeof legal.key_name, "LEGALPAPER");
        std::snprintf(legal.key_value, sizeof legal.key_value, "INVOICE");
        put(TABLE_SYSDIR, &legal);
        ResetRunState();
        ResetPredicateCells();
        put_state("SP", "Sao Paulo");
        put_state("RJ", "Rio de Janeiro");
        // With SP as the local state, 5 is the outgoing transit code within the state, 6 the one
        // for another state, and 1 an incoming one.
        for (const char *op : {"501", "601", "101"}) put_op(op);
        PlsuppRec s{};
        std::snprintf(s.supplier, sizeof s.supplier, "FRT1");
        std::snprintf(s.name, sizeof s.name, "Fast Freight");
        put(TABLE_PLSUPP, &s);
        SlcustRec c{};
        std::snprintf(c.account, sizeof c.account, "CUST01");
        put(TABLE_SLCUST, &c);
        OpcommRec m{};
        std::snprintf(m.comment_code, sizeof m.comment_code, "C1");
        put(TABLE_OPCOMM, &m);
        valid_invoice();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is nothing of this fixture to put
        // back.
        if (IsSkipped()) return;
        fakekeys::restore_all();
        ResetPredicateCells();
        BackendCompany::TearDown();
    }

    static void put(int table, const void *row)
    {
        // A failed ASSERT leaves only this helper: the test is marked as failed, but the caller
        // goes on with its next row.
        ASSERT_TRUE(FileWrite(table, 2, row, 0)) << "table " << table << " status " << *Geterrcode();
        FileUnlock(table, 2);
    }
    static void put_state(const char *code, const char *name)
    {
        CestateRec r{};
        std::snprintf(r.state_code, sizeof r.state_code, "%s", code);
        std::snprintf(r.state_name, sizeof r.state_name, "%s", name);
        put(TABLE_CESTATE, &r);
    }
    // Splits a three-character code: "501" gives transit code 5 and use code 01. Only the first
    // byte of transit_code is written; the zeroed record supplies the rest.
    static void put_op(const char *code)
    {
        CeopcodRec r{};
        r.transit_code[0] = code[0];
        std::snprintf(r.use_code, sizeof r.use_code, "%.2s", code + 1);
        std::snprintf(r.nature, sizeof r.nature, "Nature %s", code);
        put(TABLE_CEOPCOD, &r);
    }
    // N comes from the array itself, so a pointer does not compile here. The whole field is zeroed
    // first, leaving no tail of a longer earlier text, and text that is too long is cut to N - 1
    // characters.
    template <size_t N>
    static void set(char (&field)[N], const char *text)
    {
        std::memset(field, 0, N);
        std::snprintf(field, N, "%s", text);
    }

    // An outgoing invoice to the company's own state with every field right.
    void valid_invoice()
    {
        // Both records are wiped because the tests call this again after spoiling them; a field
        // not set below would otherwise carry over from the case before.
        std::memset(&header, 0, sizeof header);
        std::memset(&doc, 0, sizeof doc);
        set(header.order_no, "SO1");
        set(header.licence, "ABC1234");
        set(header.freight_company, "FRT1");
        set(doc.order_no, "SO1");
        set(doc.del_state, "SP");
        set(doc.transit_code, "5");
        set(doc.use_code, "01");
        set(doc.doc_layout, "STD");
        set(doc.surcharge, "1");
        set(doc.ship_hour, "23");
        set(doc.ship_minute, "59");
        set(doc.vehicle_state, "SP");
        set(doc.third_party, "CUST01");
        set(doc.doc2_del_state, "RJ");
        set(doc.doc2_transit_code, "6");
        set(doc.doc2_use_code, "01");
        set(doc.doc2_layout, "STD");
        set(doc.doc2_surcharge, "2");
        set(doc.doc2_ship_hour, "8");
        set(doc.doc2_ship_minute, "0");
        set(doc.doc2_vehicle_state, "RJ");
        set(doc.doc2_licence, "XYZ9876");
        set(doc.doc2_freight_co, "FRT1");
    }

    // Folds the check into one comparable text: "pass" for any nonzero result, otherwise the field
    // name the check wrote. The text is copied into the returned string before the local buffer
    // goes.
    std::string check(int kind, const char *mode = LP_MODE_FIRST, int *result = nullptr)
    {
        char field[LP_FIELD_NAME_SIZE] = "";
        const int r = LpValidateDocumentDetails(&header, &doc, field, mode, kind);
        if (result) *result = r;
        return r ? "pass" : field;
    }
};

TEST_P(FiscalEntry, ShipmentTimeOfDayAndTheOtherChecksInTheirOrder)
{
    const struct {
        const char *what;
        int kind;
        // Takes both records because the first document's licence and freight company are in the
        // header, while the other fields changed here are in doc.
        std::function<void(OpheadRec &, OpheadlRec &)> change;
        const char *expect;
    } cases[] = {
        {"as it is", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &) {}, "pass"},
        {"hour 24", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &d) { set(d.ship_hour, "24"); }, "hour_of_ship"},
        {"hour 25", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &d) { set(d.ship_hour, "25"); }, "hour_of_ship"},
        {"blank hour", LP_KIND_DESPATCH, [](OpheadRec &, OpheadlRec &d) { set(d.ship_hour, ""); }, "hour_of_ship"},
        {"minute 60", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &d) { set(d.ship_minute, "60"); }, "min_of_ship"},
        {"minute 61", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &d) { set(d.ship_minute, "61"); }, "min_of_ship"},
        {"surcharge 3", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &d) { set(d.surcharge, "3"); }, "surcharge"},
        {"unknown vehicle state", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &d) { set(d.vehicle_state, "ZZ"); },
         "vehicle_state"},
        {"no such operation", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &d) { set(d.use_code, "99"); },
         "transit_code"},
        {"incoming code on an outgoing document", LP_KIND_INVOICE,
         [](OpheadRec &, OpheadlRec &d) { set(d.transit_code, "1"); }, "transit_code"},
        {"no vehicle", LP_KIND_INVOICE, [](OpheadRec &h, OpheadlRec &) { set(h.licence, ""); }, "licence"},
        {"no layout", LP_KIND_INVOICE, [](OpheadRec &, OpheadlRec &d) { set(d.doc_layout, ""); }, "doc_layout"},
        {"freight company not a supplier", LP_KIND_INVOICE,
         [](OpheadRec &h, OpheadlRec &) { set(h.freight_company, "NOBODY"); }, "freight_comp"},
        // Hour before minute: the first failure names the field.
        {"hour and minute", LP_KIND_INVOICE,
         [](OpheadRec &, OpheadlRec &d) {
             set(d.ship_hour, "24");
             set(d.ship_minute, "60");
         },
         "hour_of_ship"},
        // An incoming document may leave its transport data blank.
        {"incoming with blanks", LP_KIND_INCOMING,
         [](OpheadRec &h, OpheadlRec &d) {
             set(d.transit_code, "1");
             // The list holds plain pointers, which set() cannot take; a zero first byte is enough
             // to make each field an empty string.
             for (char *f : {d.ship_hour, d.ship_minute, d.surcharge, d.vehicle_state, d.doc_type, d.transport_mode,
                             d.doc_layout})
                 f[0] = '\0';
             set(h.licence, "");
             set(h.freight_company, "");
         },
         "pass"},
        {"incoming with hour 24", LP_KIND_INCOMING,
         [](OpheadRec &, OpheadlRec &d) {
             set(d.transit_code, "1");
             set(d.ship_hour, "24");
         },
         "hour_of_ship"},
        // A quotation carries no transport data but needs its layout.
        {"quotation without transport", LP_KIND_QUOTATION,
         [](OpheadRec &h, OpheadlRec &d) {
             // The unknown freight company set below would fail an invoice with freight_comp; on a
             // quotation it must pass, which shows that the field is not looked at.
             for (char *f : {d.ship_hour, d.ship_minute, d.vehicle_state}) f[0] = '\0';
             set(h.licence, "");
             set(h.freight_company, "NOBODY");
         },
         "pass"},
        {"quotation without layout", LP_KIND_QUOTATION, [](OpheadRec &, OpheadlRec &d) { set(d.doc_layout, ""); },
         "doc_layout"},
    };
    for (auto &c : cases) {
        // Each case has to start from a valid invoice: a fault left by an earlier case could fail
        // first and name the wrong field.
        valid_invoice();
        c.change(header, doc);
        EXPECT_EQ(check(c.kind), c.expect) << c.what;
    }
    valid_invoice();
    set(doc.ship_hour, "24");
    // The loop above has already popped hour_invalid in several cases, so the log is emptied to
    // let only the next call count.
    scr_log_clear();
    check(LP_KIND_INVOICE);
    EXPECT_TRUE(fakekeys::popped("hour_invalid"));
}

TEST_P(FiscalEntry, SecondDocumentChecksItsOwnFieldsFirst)
{
    // The second document goes to RJ, outside the local state, so it is valid with transit code 6
    // where the first needs 5.
    EXPECT_EQ(check(LP_KIND_INVOICE, LP_MODE_SECOND), "pass");
    const struct {
        const char *what;
        // Only doc is needed: the second document keeps its own licence and freight company there,
        // not in the header.
        std::function<void(OpheadlRec &)> change;
        const char *expect;
    } cases[] = {
        {"third party not a customer", [](OpheadlRec &d) { set(d.third_party, "NOBODY"); }, "third_party"},
        {"second comment missing", [](OpheadlRec &d) { set(d.comment_2, "ZZ"); }, "comment2"},
        {"first comment on file", [](OpheadlRec &d) { set(d.comment_1, "C1"); }, "pass"},
        // Every failure is shown; the cursor goes to the last one found.
        {"third party and comment", [](OpheadlRec &d) {
             set(d.third_party, "NOBODY");
             set(d.comment_1, "ZZ");
         }, "comment1"},
        {"second state unknown", [](OpheadlRec &d) { set(d.doc2_del_state, "ZZ"); }, "del_state2"},
        // Its own fields then take the first document's checks.
        {"second hour 24", [](OpheadlRec &d) { set(d.doc2_ship_hour, "24"); }, "hour_of_ship"},
        {"second transit code for the local state", [](OpheadlRec &d) { set(d.doc2_transit_code, "5"); },
         "transit_code"},
        {"second vehicle blank", [](OpheadlRec &d) { set(d.doc2_licence, ""); }, "licence"},
        {"first document's hour is not the second's", [](OpheadlRec &d) { set(d.ship_hour, "99"); }, "pass"},
    };
    for (auto &c : cases) {
        valid_invoice();
        c.change(doc);
        // Copied after the change, so that the comparison below catches only what the check itself
        // wrote. All bytes count, including those of the first document's fields.
        const OpheadlRec before = doc;
        EXPECT_EQ(check(LP_KIND_INVOICE, LP_MODE_SECOND), c.expect) << c.what;
        EXPECT_EQ(std::memcmp(&before, &doc, sizeof doc), 0) << c.what << ": the record is left as it was";
    }
}

TEST_P(FiscalEntry, ScreenRefusesHour24AndTakesTheCorrection)
{
    set(doc.ship_hour, "");
    // Return to the hour (the ninth field), 24 refused, 23 taken.
    scr_script_push("RETURN,RETURN,RETURN,RETURN,RETURN,RETURN,RETURN,RETURN,=24,F9,RETURN,=23,F9");
    // The RETURN after the first F9 answers the message. The cursor is then back on the hour, so
    // 23 is typed without moving. The -1 and the two nulls stand in for the order lines, which
    // only the recalculation of charges uses in these tests.
    EXPECT_EQ(LpEditDocumentDetails(LP_MODE_FIRST, &header, &doc, 2, -1, nullptr, nullptr, LP_KIND_INVOICE), 0);
    EXPECT_TRUE(fakekeys::popped("hour_invalid"));
    EXPECT_STREQ(doc.ship_hour, "23");
    // The log search gives a position, and a hit at 0 is still a hit, hence the comparison with >=
    // 0.
    EXPECT_GE(scr_log_find("Nature 501", 0), 0) << "the operation's nature is shown";
    EXPECT_GE(scr_log_find("Fast Freight", 0), 0) << "the freight company's name is shown";
}

TEST_P(FiscalEntry, ScreenAbandonedPutsBothRecordsBack)
{
    // Whole copies are kept because F1 must undo every field, not just the two typed into. The
    // return value cannot show this: it is 0 both for F1 and for a finished screen.
    const OpheadRec header_before = header;
    const OpheadlRec doc_before = doc;
    scr_script_push("=6,UP,=2.5,F1");   // a transit code and the gross weight typed, then abandoned
    EXPECT_EQ(LpEditDocumentDetails(LP_MODE_FIRST, &header, &doc, 2, -1, nullptr, nullptr, LP_KIND_INVOICE), 0);
    EXPECT_EQ(std::memcmp(&header_before, &header, sizeof header), 0);
    EXPECT_EQ(std::memcmp(&doc_before, &doc, sizeof doc), 0);
    // UP from the first field wraps round to the last, the gross weight. Unlike F1, leaving with
    // F7 keeps what was typed.
    scr_script_push("UP,=2.5,F7");
    EXPECT_EQ(LpEditDocumentDetails(LP_MODE_FIRST, &header, &doc, 2, -1, nullptr, nullptr, LP_KIND_INVOICE), -1)
        << "F7 goes on to the second document";
    EXPECT_DOUBLE_EQ(doc.gross_weight, 2.5);
    // If F7 ended this screen, the result would be -1 and the F9 would stay unread in the script.
    scr_script_push("F7,F9");
    EXPECT_EQ(LpEditDocumentDetails(LP_MODE_SECOND, &header, &doc, 2, -1, nullptr, nullptr, LP_KIND_INVOICE), 0)
        << "F7 does not end the second document's screen";
    scr_script_push("F9");
    // The weight of 2.5 kept by F7 must also survive a run in display mode.
    EXPECT_EQ(LpEditDocumentDetails("DISPLAY", &header, &doc, 2, -1, nullptr, nullptr, LP_KIND_INVOICE), 0);
    EXPECT_DOUBLE_EQ(doc.gross_weight, 2.5);
}

TEST_P(FiscalEntry, SecondDocumentKeepsItsOwnCharges)
{
    // Up from the first field: gross weight, other expenses, insurance, freight.
    scr_script_push("UP,UP,UP,UP,=7.5,F9");
    EXPECT_EQ(LpEditDocumentDetails(LP_MODE_SECOND, &header, &doc, 2, -1, nullptr, nullptr, LP_KIND_INVOICE), 0);
    // The same screen position writes to a different member in second mode, so both freight values
    // are checked: one must change and the other stay at 0.
    EXPECT_DOUBLE_EQ(doc.doc2_freight_value, 7.5);
    EXPECT_DOUBLE_EQ(doc.freight_value, 0) << "the first document's freight stays";
    EXPECT_GE(scr_log_find("Delivery state of the second document", 0), 0);
}

TEST_P(FiscalEntry, ChargesWorkedOutAgainFromTheOrdersLines)
{
    const struct {
        const char *line, *product;
        double net, tax;
    } lines[] = {{"0001", "FRETE", 10, 1}, {"0002", "SEGURO", 5, 0}, {"0003", "PACKING", 2, 0.5}};
    for (auto &l : lines) {
        OpdetRec d{};
        // The order number is padded with blanks over its full width and has no terminator; the
        // zeroes of the fresh record would make a different key.
        std::memset(d.order_no, ' ', sizeof d.order_no);
        std::memcpy(d.order_no, "SO1", 3);
        std::memcpy(d.line_no, l.line, 4);
        set(d.product, l.product);
        d.net_value = l.net;
        d.vat_amount = l.tax;
        put(TABLE_OPDET, &d);
        OpdetlRec f{};
        // The fiscal line's key joins the order number, padded to ten characters, and the line
        // number: "SO1", seven blanks, then "0001". It has to agree with the order number and line
        // number of the row written above.
        std::snprintf(f.line_key, sizeof f.line_key, "%-10.10s%s", "SO1", l.line);
        put(TABLE_OPDETL, &f);
    }
    // These product codes tell which lines are freight and which insurance. They are passed along
    // with an open handle on the order lines in place of the -1 used elsewhere.
    char freight[10] = "FRETE", insurance[10] = "SEGURO";
    // F4 asks for the recalculation, RETURN answers its message and F9 ends the screen.
    scr_script_push("F4,RETURN,F9");
    EXPECT_EQ(LpEditDocumentDetails(LP_MODE_FIRST, &header, &doc, 2, FileHandle(TABLE_OPDET, 1), freight, insurance,
                                    LP_KIND_INVOICE),
              0);
    EXPECT_TRUE(fakekeys::popped("freight_re_calc"));
    // Each charge is net plus tax: freight 10 + 1 = 11, insurance 5 + 0 = 5. PACKING matches
    // neither code, so its 2 + 0.5 = 2.5 goes to other expenses.
    EXPECT_DOUBLE_EQ(doc.freight_value, 11);
    EXPECT_DOUBLE_EQ(doc.insurance_value, 5);
    EXPECT_DOUBLE_EQ(doc.other_expenses, 2.5);
}

TEST_P(FiscalEntry, LookupsFillTheFieldUnderTheCursor)
{
    // Operation codes 101, 501, 601: from 501 down to 601, then back up.
    // Then on to the vehicle state (the eleventh field): from SP up to RJ.
    scr_script_push("F2,DOWN,F9,F2,UP,F9,RETURN,RETURN,RETURN,RETURN,RETURN,RETURN,RETURN,RETURN,RETURN,RETURN,"
                    "F2,UP,F9,F9");
    EXPECT_EQ(LpEditDocumentDetails(LP_MODE_FIRST, &header, &doc, 2, -1, nullptr, nullptr, LP_KIND_INVOICE), 0);
    // One operation lookup fills two fields, the transit code and the use code.
    EXPECT_STREQ(doc.transit_code, "5");
    EXPECT_STREQ(doc.use_code, "01");
    EXPECT_STREQ(doc.vehicle_state, "RJ");
    // The code ends where it began, at 501, so the fields alone could not tell two browses from
    // none; the 601 row in the log does.
    EXPECT_GE(scr_log_find("601", 0), 0) << "the operation codes were browsed";
}

TEST_P(FiscalEntry, ReferenceBrowsesCopyTheChosenCode)
{
    // Puts a second row under transit code 5, so that the DOWN below has something to pass over on
    // its way to 6.
    put_op("502");
    CetaxopRec t{};
    for (const char *code : {"T01", "T02"}) {
        set(t.taxop_code, code);
        set(t.description, code);
        put(TABLE_CETAXOP, &t);
    }
    char transit[2] = "5";
    scr_script_push("DOWN,F9");
    // The browse starts at the code already in the buffer and writes the chosen one over it. It
    // gives -1 when a row is taken, and the buffer needs room for the code and its terminator.
    EXPECT_EQ(LpTransitCodeBrowse(transit), -1);
    EXPECT_STREQ(transit, "6") << "one row per transit code: 502 is passed over";
    char tax_op[4] = "T01";
    scr_script_push("DOWN,F9");
    EXPECT_EQ(LpTaxOpBrowse(tax_op), -1);
    EXPECT_STREQ(tax_op, "T02");
    scr_script_push("DOWN,F1");
    // The DOWN has no further row to reach, and F1 gives 0 without touching the buffer.
    EXPECT_EQ(LpTaxOpBrowse(tax_op), 0);
    EXPECT_STREQ(tax_op, "T02") << "abandoned: the code stays";
    char use[3] = "01";
    put_op("503");
    scr_script_push("DOWN,F9");
    EXPECT_EQ(LpUseCodeBrowseForTransit(use, "5"), -1);
    EXPECT_STREQ(use, "02") << "the next use code of transit code 5";
    // Three DOWNs are one step to 03 and two more that must not leave transit code 5.
    scr_script_push("DOWN,DOWN,DOWN,F9");
    EXPECT_EQ(LpUseCodeBrowseForTransit(use, "5"), -1);
    EXPECT_STREQ(use, "03") << "the last of transit code 5: 601 is not offered";
    char comment[7] = "";
    scr_script_push("F9");
    // This browse reports a taken row as 1, where the three above report -1. From a blank code the
    // cursor starts on the first row, so F9 alone takes C1.
    EXPECT_EQ(LpCommentBrowse(comment), 1);
    EXPECT_STREQ(comment, "C1");
}

// Index 2 of the operation codes orders them by use code: the browse shows
// each use code once, and the check finds a use code of any transit code.
TEST_P(FiscalEntry, UseCodesInUseCodeOrderOnceEach)
{
    // The table now holds 101, 103, 501, 502, 601 and 602: six operations but only three use
    // codes, 01, 02 and 03.
    for (const char *op : {"502", "602", "103"}) put_op(op);
    char use[3] = "";
    scr_script_push("DOWN,F9");
    EXPECT_EQ(LpUseCodeBrowse(use), -1);
    EXPECT_STREQ(use, "02") << "01 of 101, 501 and 601 is one row";
    // From 02 a single DOWN reaches 03, which exists only as 103; the other two must stay on that
    // last row.
    scr_script_push("DOWN,DOWN,DOWN,F9");
    EXPECT_EQ(LpUseCodeBrowse(use), -1);
    EXPECT_STREQ(use, "03") << "the last use code, whatever its transit code";
    scr_script_push("UP,F1");
    EXPECT_EQ(LpUseCodeBrowse(use), 0);
    EXPECT_STREQ(use, "03") << "abandoned: the code stays";

    // A use code on file gives -1 and an unknown one 0. The second argument only decides whether
    // the failure pops its message, so 09 is tried both ways.
    EXPECT_EQ(LpValidateUseCode("03", 1), -1);
    EXPECT_FALSE(fakekeys::popped("invalid_use_code"));
    EXPECT_EQ(LpValidateUseCode("09", 0), 0);
    EXPECT_FALSE(fakekeys::popped("invalid_use_code"));
    EXPECT_EQ(LpValidateUseCode("09", 1), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_use_code"));
}

TEST_P(FiscalEntry, SalesDescriptionsBrowsedBySalesType)
{
    const struct {
        const char *type, *warehouse, *product;
    } rows[] = {{"RETAIL", "01", "P1"}, {"RETAIL", "02", "P1"}, {"WHOLESALE", "01", "P2"}};
    for (const auto &r : rows) {
        StsdesclRec d{};
        set(d.lp_sales_type, r.type);
        set(d.lp_warehouse, r.warehouse);
        set(d.lp_product_code, r.product);
        put(TABLE_STSDESCL, &d);
    }
    char type[21] = "RETAIL";
    // Here rows are not merged by type: the first DOWN goes to RETAIL in warehouse 02 and the
    // second to WHOLESALE. With one row per type, the second would have nowhere to go.
    scr_script_push("DOWN,DOWN,F9");
    EXPECT_EQ(LpSalesDescBrowse(type), 1);
    EXPECT_STREQ(type, "WHOLESALE");
    EXPECT_GE(scr_log_find("P2", 0), 0) << "the product column is shown";
    scr_script_push("UP,F1");
    EXPECT_EQ(LpSalesDescBrowse(type), 0);
    EXPECT_STREQ(type, "WHOLESALE") << "abandoned: the type stays";
}

// The F2 lookups by the screen's field numbers, of either document, as the
// screen numbers its fields.
TEST_P(FiscalEntry, FieldLookupsByFieldNumber)
{
    // Gives the second document's code 601 a neighbour below it; with 601 as the last row, DOWN
    // would change nothing.
    put_op("602");
    const struct {
        const char *what;
        bool second;
        // The two screens number their fields differently: the transit code is 1 on the first
        // document and 3 on the second.
        int item;
        // Blank where no lookup is expected, since no browse opens to read any keys.
        const char *keys;
        int result;
        // Reads the field back after the lookup. For an operation it joins transit code and use
        // code, so that one text shows both were filled.
        std::function<std::string(const OpheadRec &, const OpheadlRec &)> field;
        const char *expect;
    } cases[] = {
        {"transit code: the operation codes", false, 1, "DOWN,F9", 1,
         [](const OpheadRec &, const OpheadlRec &d) { return std::string(d.transit_code) + d.use_code; }, "601"},
        {"vehicle state: the states", false, 11, "UP,F9", 1,
         [](const OpheadRec &, const OpheadlRec &d) { return std::string(d.vehicle_state); }, "RJ"},
        {"layout: no lookup", false, 5, "", 0,
         [](const OpheadRec &, const OpheadlRec &d) { return std::string(d.doc_layout); }, "STD"},
        {"past the last field", false, 21, "", 0,
         [](const OpheadRec &, const OpheadlRec &d) { return std::string(d.doc_layout); }, "STD"},
        {"second state", true, 2, "DOWN,F9", 1,
         [](const OpheadRec &, const OpheadlRec &d) { return std::string(d.doc2_del_state); }, "SP"},
        {"second transit code", true, 3, "DOWN,F9", 1,
         [](const OpheadRec &, const OpheadlRec &d) { return std::string(d.doc2_transit_code) + d.doc2_use_code; },
         "602"},
        {"second comment", true, 18, "F9", 1,
         [](const OpheadRec &, const OpheadlRec &d) { return std::string(d.comment_2); }, "C1"},
        {"second document's first comment", true, 17, "F9", 1,
         [](const OpheadRec &, const OpheadlRec &d) { return std::string(d.comment_1); }, "C1"},
    };
    for (const auto &c : cases) {
        // Adds the case's name to a failure of either expectation below.
        SCOPED_TRACE(c.what);
        valid_invoice();
        scr_script_push(c.keys);
        const int result = c.second ? LpSecondDocFieldLookup(c.item, &header, &doc)
                                    : LpFieldLookup(c.item, &header, &doc);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(c.field(header, doc), c.expect);
    }
}

TEST_P(FiscalEntry, CommentKeysCheckedAndTurnedBackIntoNumbers)
{
    // A good set gives -1 and leaves the field number at 0. A refusal gives 0, the position of the
    // failing text counted from 1, and its message. Comment codes may be blank; the other four
    // texts have to come from their lists, so "Never" fails as the sixth.
    const struct {
        LpCommentKeyTexts texts;
        int result, field;
        const char *message;
    } cases[] = {
        {{"C1", "", "Products", "Taxed", "Services", "Deferred"}, -1, 0, nullptr},
        {{"ZZ", "", "Products", "Taxed", "Services", "Deferred"}, 0, 1, "invalid_ipitaxcomm"},
        {{"", "ZZ", "Products", "Taxed", "Services", "Deferred"}, 0, 2, "invalid_icmstaxcomm"},
        {{"", "", "Gadgets", "Taxed", "Services", "Deferred"}, 0, 3, "invalid_ipi_obj"},
        {{"", "", "Products", "Taxed", "Services", "Never"}, 0, 6, "invalid_icms_tax"},
    };
    for (auto &c : cases) {
        int field = 0;
        // Messages of earlier cases are dropped, so that popped() answers for this call alone.
        scr_log_clear();
        EXPECT_EQ(LpValidateCommentKeys(&c.texts, &field), c.result) << c.texts.ipi_object;
        EXPECT_EQ(field, c.field) << c.texts.ipi_object;
        if (c.message) {
            EXPECT_TRUE(fakekeys::popped(c.message)) << c.message;
        }
    }

    // The four starting numbers 1, 1, 2, 4 all differ from the defaults 3, 2, 3, 3, so a default
    // found afterwards can only have come from F4.
    LpCommentKeys keys{"", "", 1, 1, 2, 4};
    const LpCommentKeys defaults{"C1", "C1", 3, 2, 3, 3};
    // An object that is none of the list is refused; then F4 puts the defaults back.
    scr_script_push("RETURN,RETURN,=Gadgets,F9,RETURN,F4,RETURN,F9");
    // Two RETURNs reach the object, the third field. F9 is refused, RETURN answers that message,
    // F4 loads the defaults, RETURN answers the notice and the last F9 accepts, which gives -1.
    EXPECT_EQ(LpCommentKeysScreen("ENTRY", &keys, &defaults), -1);
    EXPECT_TRUE(fakekeys::popped("invalid_ipi_obj"));
    EXPECT_TRUE(fakekeys::popped("comments_updated"));
    EXPECT_STREQ(keys.ipi_comment, "C1");
    EXPECT_EQ(keys.ipi_object, 3);
    EXPECT_EQ(keys.ipi_tax_type, 2);
    EXPECT_EQ(keys.icms_tax_type, 3);

    // The copy holds the defaults just accepted. ZZ is no comment on file, but F1 leaves without
    // storing it.
    const LpCommentKeys before = keys;
    scr_script_push("=ZZ,F1");
    EXPECT_EQ(LpCommentKeysScreen("ENTRY", &keys, &defaults), 0);
    EXPECT_STREQ(keys.ipi_comment, before.ipi_comment) << "F1 keeps the keys as they were";
    scr_script_push("F9");
    // In display mode F9 gives 0, not the -1 of an accepted entry.
    EXPECT_EQ(LpCommentKeysScreen("DISPLAY", &keys, &defaults), 0);
    EXPECT_GE(scr_log_find("Goods and services", 0), 0) << "object 3 shown as its text";
}

// Parameterised tests run only once their suite is instantiated. This line does that for the whole
// fixture, so a TEST_P added above needs no further registration.
ORDFEED_ON_BOTH_BACKENDS(FiscalEntry);

} // namespace

// The payment details and terms screen, headless with scripted keys, on both
// backends: blank details remove a document's terms, a category without
// terms leaves one term on the rows that carry details and none on a sales
// order, only a change of method, class or sales type (or defaults taken,
// or an order of another customer) brings the set's terms, an abandoned grid
// puts the previous terms back, the enquiry writes nothing, and the charge is
// checked; the copies of details between customer, order header and
// document; a terms table renamed into the order terms' place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "korel.h"
#include "letterio.h"
#include "linkedlist.h"
#include "letter_company.h"
#include "paydetails.h"
#include "paydetscreen.h"
#include "tables.h"

namespace {

// Fixture that runs the whole screen from a string of keys. The customer and its extension are
// plain records in memory, handed to the screen by pointer, so a test changes a customer default
// by setting a field before it calls screen().
class PayDetScreen : public LetterCompany {
protected:
    SlcustRec customer{};
    SlcustX customer_ext{};

    void SetUp() override
    {
        LetterCompany::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it has to
        // be asked for here before rows are seeded into a company that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        // CAT1 and CAT2 differ in their days, 30 and 90, so the days of a stored term tell which
        // set it came from. NONE has a terms row, so its key is on file, but its category declares
        // 0 terms.
        testco::seed_rows(
            "[cmpaytyp.m]\npay_type_code,description\nPT1,Sales bill\n"
            "\n[cmpaycat.m]\ncategory_code,description,letter_indicator,terms_type,number_of_terms\n"
            "CAT1,One term,Y,,1\nCAT2,Ninety days,Y,,1\nNONE,No letters,n,,0\n"
            "\n[cmpayt.m]\nmethod,pay_class,sales_type,term_number,terms,apportionment,description,amount,"
            "balance_indicator,payment_type,status\n"
            "CAT1,CL1,S1,001,30,100,Thirty days,0,,PT1,A\n"
            "CAT2,CL1,S1,001,90,100,Ninety days,0,,PT1,A\n"
            "NONE,CL1,S1,001,0,100,None,0,,PT1,A\n");
        fieldtext::copy(customer.account, "CUST1");
        fieldtext::copy(customer_ext.payment_category, "CAT1");
        fieldtext::copy(customer.pay_class, "CL1");
        fieldtext::copy(customer.pay_sales_type, "S1");
        fieldtext::copy(customer.pay_day_1, "10");
        customer.pay_minimum = 25;
    }
    void TearDown() override
    {
        for (int file : {TABLE_SOHEADC, TABLE_OPLTTRM}) PayDetTableClose(file);
        PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
        LetterCompany::TearDown();
    }
    static PayDetailsRec details(const char *method, const char *description = "")
    {
        PayDetailsRec d{};
        fieldtext::copy(d.method, method);
        fieldtext::copy(d.pay_class, "CL1");
        fieldtext::copy(d.sales_type, "S1");
        fieldtext::copy(d.description, description);
        return d;
    }
    // A document's term written as it would be stored.
    static void put_term(int file, const char *document, const PayDetailsRec &d, const char *terms)
    {
        // The table is opened and closed within the helper, so the screen starts with it closed.
        // If the write fails, the ASSERT returns from this helper only and the close is left to
        // TearDown.
        PayDetTableOpen(file);
        PayTermRec t{};
        fieldtext::copy(t.term_no, "001");
        fieldtext::copy(t.terms, terms);
        t.apport = 100;
        fieldtext::copy(t.payment_type, "PT1");
        fieldtext::copy(t.status_ind, "A");
        ASSERT_EQ(PayDetWrite(file, document, &d, &t), 1);
        PayDetTableClose(file);
    }
    // "term:days" of each term, and the method its row carries.
    static std::string terms_of(int file, const char *document)
    {
        std::string out;
        PayDetTableOpen(file);
        PayTermRec t{};
        PayDetailsRec d{};
        PayDetFind(file, 'D', document, "", 0, &d, &t);
        std::string after;
        // The term number must grow with each read, as in blank, 001, 002. Without that second
        // condition a read that gave the same row again or went back to the start would keep the
        // loop running for ever.
        while (PayDetFind(file, 'N', document, after.c_str(), 0, &d, &t) && fieldtext::trimmed(t.term_no) > after) {
            after = fieldtext::trimmed(t.term_no);
            if (!out.empty()) out += " ";
            out += fieldtext::trimmed(t.term_no) + ":" + fieldtext::trimmed(t.terms);
            // Rows of order terms carry no details, so the method is left out for them: "001:30"
            // for an order, "001:30/CAT1" elsewhere.
            if (file != TABLE_OPLTTRM) out += "/" + fieldtext::trimmed(d.method);
        }
        PayDetTableClose(file);
        return out;
    }
    // Runs the screen once. The tests use state 1 for an order of this customer and 2 for an order
    // found for another customer. A nonzero enquiry shows the document without changing it.
    int screen(const char *keys, int file, const char *document, PayDetailsRec *d, int state = 0, int enquiry = 0)
    {
        scr_reset();
        // The log is cleared before each run, so popped() and the log searches see the last run
        // only. A test with several runs has to check each one before it starts the next.
        scr_log_clear();
        scr_script_push(keys);
        return PaymentDetailsScreen(file, document, state, d, &customer, &customer_ext, "10/01/26", enquiry, 0);
    }
    // The search gives a position, and position 0 is a hit, hence the comparison with zero and not
    // a plain truth test.
    static bool popped(const char *id) { return scr_log_find((std::string("POPUP ") + id).c_str(), 0) >= 0; }
};

TEST_P(PayDetScreen, ANewDocumentTakesTheCustomersDetailsAndTheirTerms)
{
    PayDetailsRec d{};
    // Header accepted as the customer's, then the grid saved as generated.
    EXPECT_EQ(screen("F9,F9", TABLE_SOHEADC, "DOC1", &d), 1);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001:30/CAT1");
    EXPECT_EQ(fieldtext::trimmed(d.method), "CAT1");
    EXPECT_EQ(fieldtext::trimmed(d.description), "Thirty days");
    // The minimum and the payment day come from the customer record. The set's rows hold neither,
    // only the days and the description.
    EXPECT_DOUBLE_EQ(d.minimum_amount, 25);
    EXPECT_EQ(fieldtext::trimmed(d.payment_days[0]), "10");
}

TEST_P(PayDetScreen, ABlankMethodRemovesEveryTermAndBlanksTheDetails)
{
    put_term(TABLE_SOHEADC, "DOC1", details("CAT1"), "30");
    put_term(TABLE_SOHEADC, "DOC2", details("CAT1"), "45");
    PayDetailsRec d{};
    // A lone "=" types nothing into the method field and so blanks it. One F9 is enough, because
    // without a method there is no grid to save.
    EXPECT_EQ(screen("=,F9", TABLE_SOHEADC, "DOC1", &d), 1);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "");
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC2"), "001:45/CAT1") << "another document keeps its terms";
    EXPECT_TRUE(fieldtext::blank(d.method));
    EXPECT_TRUE(fieldtext::blank(d.description));
}

TEST_P(PayDetScreen, ACategoryWithoutTermsLeavesOneTermOnlyWhereRowsCarryTheDetails)
{
    put_term(TABLE_SOHEADC, "DOC1", details("CAT1"), "30");
    PayDetailsRec d{};
    EXPECT_EQ(screen("=NONE,F9", TABLE_SOHEADC, "DOC1", &d), 1);
    // The one term left has 1 day, while the set's own row for NONE has 0, so it is not a copy of
    // that row. It exists to carry the details, which this member keeps nowhere but on its term
    // rows.
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001:1/NONE");

    put_term(TABLE_OPLTTRM, "ORD1", details("CAT1"), "30");
    // An order's details have to be passed in, as its term rows cannot supply them. For the other
    // member the caller's record may be blank, and the screen takes the details from the document.
    PayDetailsRec order = details("CAT1");
    EXPECT_EQ(screen("=NONE,F9", TABLE_OPLTTRM, "ORD1", &order, 1), 1);
    EXPECT_EQ(terms_of(TABLE_OPLTTRM, "ORD1"), "") << "a sales order keeps its details in its header";
    EXPECT_EQ(fieldtext::trimmed(order.method), "NONE");
}

TEST_P(PayDetScreen, OnlyAChangeOfTheKeyFieldsBringsTheSetsTerms)
{
    put_term(TABLE_SOHEADC, "DOC1", details("CAT1", "Own"), "45");
    PayDetailsRec d{};
    // The description changed: the grid shows the document's own term.
    EXPECT_EQ(screen("RETURN,RETURN,RETURN,=Changed,F9,F9", TABLE_SOHEADC, "DOC1", &d), 1);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001:45/CAT1");
    EXPECT_EQ(fieldtext::trimmed(d.description), "Changed");

    // Another category: its set's terms and description.
    EXPECT_EQ(screen("=CAT2,F9,F9", TABLE_SOHEADC, "DOC1", &d), 1);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001:90/CAT2");
    EXPECT_EQ(fieldtext::trimmed(d.description), "Ninety days");

    // A sales order found for another customer takes the set's terms too.
    put_term(TABLE_OPLTTRM, "ORD1", details("CAT1"), "45");
    PayDetailsRec order = details("CAT1");
    // No key field changes in either order run; only the state differs. State 2 turns the stored
    // 45 days into the set's 30, while state 1 below leaves 45.
    EXPECT_EQ(screen("F9,F9", TABLE_OPLTTRM, "ORD1", &order, 2), 1);
    EXPECT_EQ(terms_of(TABLE_OPLTTRM, "ORD1"), "001:30");
    put_term(TABLE_OPLTTRM, "ORD2", details("CAT1"), "45");
    order = details("CAT1");
    EXPECT_EQ(screen("F9,F9", TABLE_OPLTTRM, "ORD2", &order, 1), 1);
    EXPECT_EQ(terms_of(TABLE_OPLTTRM, "ORD2"), "001:45") << "this customer's order keeps its own";
}

TEST_P(PayDetScreen, DefaultsTakenWithF6BringTheCustomersTerms)
{
    put_term(TABLE_SOHEADC, "DOC1", details("CAT2"), "45");
    PayDetailsRec d{};
    // F6 replaces the F9 on the header: it takes the customer's CAT1 over the document's CAT2 and
    // goes on to the grid, which the single F9 saves.
    EXPECT_EQ(screen("F6,F9", TABLE_SOHEADC, "DOC1", &d), 1);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001:30/CAT1");

    // A customer without a category: the question first; F1 takes nothing.
    fieldtext::copy(customer_ext.payment_category, "");
    put_term(TABLE_SOHEADC, "DOC2", details("CAT2"), "45");
    // The first F1 declines the question and the second leaves the screen, which then answers 0.
    // The stored 45 days and CAT2 must survive both.
    EXPECT_EQ(screen("F6,F1,F1", TABLE_SOHEADC, "DOC2", &d), 0);
    EXPECT_GE(scr_log_find("confirm_default", 0), 0);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC2"), "001:45/CAT2");
}

TEST_P(PayDetScreen, AnAbandonedGridPutsThePreviousTermsBack)
{
    put_term(TABLE_SOHEADC, "DOC1", details("CAT1", "Own"), "45");
    PayDetailsRec d{};
    // Method changed, grid left with F1, header left with F1.
    EXPECT_EQ(screen("=CAT2,F9,F1,F1", TABLE_SOHEADC, "DOC1", &d), 0);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001:45/CAT1") << "written again with the starting details";
    PayDetailsRec found{};
    // terms_of has closed the table again, so it is opened here for a direct read. The description
    // on the stored row is checked too, as the method alone would not show whether all the
    // starting details came back.
    PayDetTableOpen(TABLE_SOHEADC);
    ASSERT_EQ(DocumentHasTerms(TABLE_SOHEADC, "DOC1", &found), 1);
    PayDetTableClose(TABLE_SOHEADC);
    EXPECT_EQ(fieldtext::trimmed(found.description), "Own");
}

TEST_P(PayDetScreen, TheEnquiryWritesNothingAndGivesTheDetailsBack)
{
    put_term(TABLE_SOHEADC, "DOC1", details("CAT1", "Own"), "45");
    // The caller's record holds values found neither in the document nor in any set, so details
    // left behind by the enquiry could not pass for the caller's own.
    PayDetailsRec d = details("XXXX", "caller's");
    EXPECT_EQ(screen("=CAT2,F9,F1", TABLE_SOHEADC, "DOC1", &d, 0, 1), 0);
    EXPECT_EQ(fieldtext::trimmed(d.method), "XXXX");
    EXPECT_EQ(fieldtext::trimmed(d.description), "caller's");
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001:45/CAT1");
    EXPECT_GE(scr_log_find("45", 0), 0) << "the term is shown";
}

TEST_P(PayDetScreen, UnknownMethodsAndTermsSetsAreRefused)
{
    PayDetailsRec d{};
    // RETURN answers the message and F1 leaves the header. The next run keeps the customer's CAT1,
    // which is on file, and changes only the class, so it gets past the method check and fails on
    // the missing set.
    EXPECT_EQ(screen("=ZZZZ,F9,RETURN,F1", TABLE_SOHEADC, "DOC1", &d), 0);
    EXPECT_TRUE(popped("method_not_on_file"));
    EXPECT_EQ(screen("RETURN,=CL9,F9,RETURN,F1", TABLE_SOHEADC, "DOC1", &d), 0);
    EXPECT_TRUE(popped("terms_not_on_file"));
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "");
}

TEST_P(PayDetScreen, WithoutPaymentDetailsTheChargeIsIOrE)
{
    // Without payment details the method comes from the customer record and not its extension, and
    // the sets from the "sl" tables. Both are filled here, since the rows seeded in SetUp are not
    // the ones read.
    use({});
    testco::set_key("CMCHARGE", "YES");
    testco::seed_rows("[slpaym.m]\nmethod_code,description,number_of_terms\nM1,Method one,1\n"
                      "\n[slpayt.m]\nmethod,pay_class,sales_type,term_number,terms,apportionment,description\n"
                      "M1,CL1,S1,001,30,100,Thirty days\n");
    fieldtext::copy(customer.pay_method, "M1");
    fieldtext::copy(customer.pay_charge, "X");
    PayDetailsRec d{};
    // The customer's charge X is refused on the charge field; I is taken.
    EXPECT_EQ(screen("F9,RETURN,=I,F9,F9", TABLE_SOHEADC, "DOC1", &d), 1);
    EXPECT_TRUE(popped("invalid_charge"));
    EXPECT_EQ(fieldtext::trimmed(d.charge), "I");
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001:30/M1");
    // The checks above do not stop the test when they fail, so this line is reached and the key
    // does not stay set for what runs later.
    testco::drop_key("CMCHARGE");
}

TEST_P(PayDetScreen, DetailsMoveBetweenCustomerHeaderAndDocument)
{
    OpheadRec header{};
    OpheadX header_ext{};
    // The status byte is a marker: it is checked after the copy to show that the payment day did
    // not run over into it. The day itself is read back with its field size, not as a terminated
    // string.
    header.status[0] = '7';
    fieldtext::copy(header.pay_terms_desc, "Old");
    // With the last argument 1 the key fields are taken from the customer. The description is then
    // that of the CAT1 set, "Thirty days", and replaces "Old". Success is -1 here.
    EXPECT_EQ(OpPayDetUpdate(&header, &customer, &header_ext, &customer_ext, 1), -1);
    EXPECT_EQ(fieldtext::trimmed(header_ext.payment_category), "CAT1");
    EXPECT_EQ(fieldtext::trimmed(header.pay_class), "CL1");
    EXPECT_EQ(fieldtext::trimmed(header.pay_terms_desc), "Thirty days");
    EXPECT_DOUBLE_EQ(header.pay_minimum, 25);
    EXPECT_EQ(fieldtext::trimmed(header.pay_day_1, sizeof header.pay_day_1), "10");
    EXPECT_EQ(header.status[0], '7') << "the first payment day keeps to its own bytes";

    PayDetailsRec d{};
    OpHeaderToPayDetails(&d, &header, &header_ext, 1);
    EXPECT_EQ(fieldtext::trimmed(d.method), "CAT1");
    EXPECT_EQ(fieldtext::trimmed(d.payment_days[0]), "10");

    // The order's terms from its header's set.
    PayDetTableOpen(TABLE_OPLTTRM);
    // The order's terms table has to be open for the fill. Category, class and sales type in the
    // header and its extension select the set, so ORD5 gets the 30 days of CAT1.
    EXPECT_EQ(OpPayDetFill(&header, "ORD5", &header_ext), 1);
    PayDetTableClose(TABLE_OPLTTRM);
    EXPECT_EQ(terms_of(TABLE_OPLTTRM, "ORD5"), "001:30");

    // Without the flag the key fields stay the header's.
    fieldtext::copy(customer_ext.payment_category, "CAT2");
    EXPECT_EQ(OpPayDetUpdate(&header, &customer, &header_ext, &customer_ext, 0), -1);
    EXPECT_EQ(fieldtext::trimmed(header_ext.payment_category), "CAT1");
}

// The list holds only the terms; the details are passed separately when they are restored. Both
// restored rows therefore carry the method of the record given, whatever the rows being replaced
// carried.
TEST_P(PayDetScreen, TermsKeptAsideComeBackInPlaceOfTheSets)
{
    const PayDetailsRec d = details("CAT1");
    put_term(TABLE_SOHEADC, "SO1", d, "45");
    PayDetTableOpen(TABLE_SOHEADC);
    PayTermRec second{};
    fieldtext::copy(second.term_no, "002");
    fieldtext::copy(second.terms, "75");
    second.apport = 50;
    ASSERT_EQ(PayDetWrite(TABLE_SOHEADC, "SO1", &d, &second), 1);
    LinkedList kept{};
    CreateTermsList(&kept);
    EXPECT_EQ(SaveTermsToList(TABLE_SOHEADC, "SO1", &kept), 2);
    // The set's terms replace them, then the abandoned grid puts them back.
    const PayDetailsRec other = details("CAT2");
    PayTermRec ninety{};
    fieldtext::copy(ninety.term_no, "001");
    fieldtext::copy(ninety.terms, "90");
    // The old terms go first because the new row has the same number, 001. It also removes 002, so
    // finding 002 after the restore proves that it came from the list.
    DeleteDocumentTerms(TABLE_SOHEADC, "SO1");
    ASSERT_EQ(PayDetWrite(TABLE_SOHEADC, "SO1", &other, &ninety), 1);
    PayDetTableClose(TABLE_SOHEADC);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "SO1"), "001:90/CAT2");
    PayDetTableOpen(TABLE_SOHEADC);
    EXPECT_EQ(RestoreTermsFromList(TABLE_SOHEADC, "SO1", &d, &kept), 1);
    PayDetTableClose(TABLE_SOHEADC);
    ListDestroy(&kept);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "SO1"), "001:45/CAT1 002:75/CAT1");

    // An empty list restores no terms at all.
    LinkedList none{};
    CreateTermsList(&none);
    PayDetTableOpen(TABLE_SOHEADC);
    // Restoring deletes what the document has before it writes the list back, so an empty list
    // removes both terms and still answers 1. That is right for a document which had none when the
    // screen began.
    EXPECT_EQ(RestoreTermsFromList(TABLE_SOHEADC, "SO1", &d, &none), 1);
    PayDetTableClose(TABLE_SOHEADC);
    ListDestroy(&none);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "SO1"), "");
}

TEST_P(PayDetScreen, EachMemberTakesItsApplicationContext)
{
    char saved[APPCTX_SIZE];
    // PayDetSetApp changes the context for the whole program, so it is saved here and put back
    // after the loop. The checks in between do not stop the test, so the restore is reached.
    saveapp(saved);
    // "total_apport" is a message of the payment terms' context only.
    const struct {
        int file;
        int has_terms_messages;
    } cases[] = {{TABLE_OPLTTRM, 0}, {TABLE_SOHEADC, 0}, {TABLE_RBCONP, 1}, {TABLE_SBCSERVP, 1}};
    for (const auto &c : cases) {
        PayDetSetApp(c.file);
        EXPECT_EQ(rt_has_message("total_apport") != 0, c.has_terms_messages != 0) << c.file;
    }
    restapp(saved);
}

TEST_P(PayDetScreen, TheTermCountOfAMethodIsFormattedOnlyWithoutPaymentDetails)
{
    SlPayMethodRec method{};
    method.number_of_terms = 7;
    // The buffer starts as "x" so that an empty result shows it was cleared and not merely left
    // alone. The answer is 1 in both modes and does not tell whether anything was formatted.
    char shown[4] = "x";
    EXPECT_EQ(OpShowTermCount(&method, shown), 1);
    EXPECT_EQ(std::string(shown), "") << "under DA0417 nothing is formatted";
    use({});
    // Counts are padded to three digits, which with the terminator fill the four bytes: 7 gives
    // "007" and 12 gives "012". Zero gives an empty string, not "000".
    const struct {
        int terms;
        const char *shown;
    } cases[] = {{7, "007"}, {12, "012"}, {0, ""}};
    for (const auto &c : cases) {
        method.number_of_terms = c.terms;
        EXPECT_EQ(OpShowTermCount(&method, shown), 1);
        EXPECT_EQ(std::string(shown), c.shown) << c.terms;
    }
}

TEST_P(PayDetScreen, TheOrderHeadersHandleOpensClosesAndIsSet)
{
    EXPECT_LT(OpHeaderHandle(LETTER_HANDLE_GET, 0), 0) << "closed to begin with";
    const int h = OpHeaderHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(OpHeaderHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), h) << "an open handle stays";
    EXPECT_EQ(OpHeaderHandle(LETTER_HANDLE_CLOSE, 0), -1);
    EXPECT_EQ(OpHeaderHandle(LETTER_HANDLE_CLOSE, 0), -1) << "closing a closed handle leaves it";
    // Setting stores the number without opening anything. As 42 is no handle opened here, the next
    // line puts -1 back; otherwise later code would take the table for open.
    EXPECT_EQ(OpHeaderHandle(LETTER_HANDLE_SET, 42), 42);
    OpHeaderHandle(LETTER_HANDLE_SET, -1);
}

// A table of order terms made under name in dir, with one row.
void put_order_terms(const std::string &dir, const char *name, const char *order, const char *days)
{
    const std::string path = dir + "/" + name;
    ASSERT_EQ(dbi_gencreate(path.c_str(), "op_pay_terms", 0, sizeof(OplttrmRec), 0, 0, 0, OPLTTRM_M_KEY1_LEN, 0, 0),
              NOERROR);
    const int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    OplttrmRec row{};
    // The document key goes in with fill and the other texts with copy. order_terms reads the key
    // back by its field size in the same way, without looking for a terminator.
    fieldtext::fill(row.doc_key, order);
    fieldtext::copy(row.term_no, "001");
    fieldtext::copy(row.terms, days);
    row.apport = 100.0;
    ASSERT_EQ(dbi_write(h, &row, sizeof row, 0), NOERROR);
    // The table is closed before the caller renames it, so no handle of this helper is left on the
    // old name.
    dbi_close(h, 0);
}

// The order numbers of a terms table's rows, in key order; "missing" when
// the table does not open.
std::string order_terms(const std::string &path)
{
    const int h = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return "missing";
    std::string seen;
    OplttrmRec row{};
    char key[DBI_KEY_SIZE + 1] = "";
    // Reads the first row, then the next ones until a read answers below zero. Each row adds
    // "order/days" and a space, so the expected strings end in a space, as in "ORD1/30 ".
    for (int mode = DBI_READ_F; dbi_read(h, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N)
        seen += fieldtext::trimmed(std::string(row.doc_key, sizeof row.doc_key).c_str()) + "/" +
                fieldtext::trimmed(row.terms) + " ";
    dbi_close(h, 0);
    return seen;
}

TEST_P(PayDetScreen, ARenamedTermsTableTakesThePlaceOfTheOrderTerms)
{
    const std::string dir = std::filesystem::path(buildpath("OPFILESDD", "oplttrm.m")).parent_path().string();
    testco::seed_rows("[oplttrm.m]\ndoc_key,term_no,terms,apport\nORD1,001,30,100\n");
    ASSERT_EQ(order_terms(dir + "/oplttrm.m"), "ORD1/30 ");
    // An ASSERT inside the helper ends only the helper. This wrapper stops the test as well,
    // before it renames a table that was not made.
    ASSERT_NO_FATAL_FAILURE(put_order_terms(dir, "opterms.t", "ORD2", "60"));
    EXPECT_EQ(OpPayTermsRename(dir.c_str(), "opterms.t"), 1);
    EXPECT_EQ(order_terms(dir + "/oplttrm.m"), "ORD2/60 ") << "the renamed table replaces the one there";
    EXPECT_EQ(order_terms(dir + "/opterms.t"), "missing");
    // A table that is not there renames nothing; the answer is still 1.
    EXPECT_EQ(OpPayTermsRename(dir.c_str(), "opterms.t"), 1);
    EXPECT_EQ(*Geterrcode(), MISSING);
    EXPECT_EQ(order_terms(dir + "/oplttrm.m"), "ORD2/60 ");
}

ORDFEED_ON_BOTH_BACKENDS(PayDetScreen);

} // namespace

// Payment details and terms of documents on both backends: the members'
// keys and reads, the dispatcher, deleting and generating a document's
// terms, and the sales-order member's extension rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmrecs.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "letter_company.h"
#include "paydetails.h"
#include "table_rows.h"
#include "tables.h"

namespace {

// Fixture for the payment-details members. Each test opens the members it needs and leaves them
// open; the static builders give value-initialised records, so a field they do not set, such as
// the balance indicator, is stored blank or zero.
class PayDetails : public LetterCompany {
protected:
    void TearDown() override
    {
        // Closes the four tables before the base class takes the company down. The loop covers
        // them all although a test opens two at most, so closing a table that is not open has to
        // be harmless.
        for (int file : {TABLE_OPLTTRM, TABLE_RBCONP, TABLE_SBCSERVP, TABLE_SOHEADC}) PayDetTableClose(file);
        LetterCompany::TearDown();
    }
    static PayTermRec term(const char *number, const char *days, double apport, double amount = 0,
                           const char *type = "")
    {
        PayTermRec t{};
        fieldtext::copy(t.term_no, number);
        fieldtext::copy(t.terms, days);
        t.apport = apport;
        t.amount = amount;
        fieldtext::copy(t.payment_type, type);
        fieldtext::copy(t.status_ind, "A");
        return t;
    }
    static PayDetailsRec details(const char *method)
    {
        PayDetailsRec d{};
        fieldtext::copy(d.method, method);
        fieldtext::copy(d.pay_class, "CL1");
        fieldtext::copy(d.sales_type, "S1");
        fieldtext::copy(d.description, "Thirds");
        return d;
    }
    // The term numbers of the document, read through the dispatcher.
    static std::string terms_of(int file, const char *document)
    {
        std::string seen;
        PayTermRec t{};
        PayDetailsRec d{};
        // The answer of this read is not used. The loop starts from the same blank term number, so
        // the first 'N' gives the lowest term, and each later 'N' is passed the number just read:
        // blank, 001, 002, 003, then 0.
        PayDetFind(file, 'D', document, "", 0, &d, &t);
        // The walk relies on 'N' answering 0 at the end of the document, not of the table: DOC1
        // must stop after 003 although DOC2 has a row of its own.
        for (int found = PayDetFind(file, 'N', document, "", 0, &d, &t); found;
             found = PayDetFind(file, 'N', document, t.term_no, 0, &d, &t))
            seen.append(seen.empty() ? "" : " ").append(fieldtext::trimmed(t.term_no));
        return seen;
    }
};

TEST_P(PayDetails, TermsOfADocumentByTheDispatcher)
{
    ASSERT_GE(PayDetTableOpen(TABLE_SOHEADC), 0);
    const PayDetailsRec d = details("CAT1");
    for (const char *n : {"001", "002", "003"}) {
        const PayTermRec t = term(n, "30", 33.3);
        ASSERT_EQ(PayDetWrite(TABLE_SOHEADC, "DOC1", &d, &t), 1) << n;
    }
    // DOC2 gets the same term number as DOC1's first, so a read or delete that went by the term
    // number alone would show in the checks below.
    const PayTermRec other = term("001", "10", 100);
    ASSERT_EQ(PayDetWrite(TABLE_SOHEADC, "DOC2", &d, &other), 1);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001 002 003");
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC2"), "001");

    PayDetailsRec found{};
    PayTermRec t{};
    ASSERT_EQ(PayDetFind(TABLE_SOHEADC, 'D', "DOC1", "002", 0, &found, &t), 1);
    EXPECT_EQ(fieldtext::trimmed(found.method), "CAT1");
    EXPECT_EQ(fieldtext::trimmed(found.description), "Thirds");
    EXPECT_EQ(fieldtext::trimmed(t.terms), "30");
    EXPECT_DOUBLE_EQ(t.apport, 33.3);

    // A document without terms leaves the details as they were.
    PayDetailsRec kept = details("KEEP");
    EXPECT_EQ(DocumentHasTerms(TABLE_SOHEADC, "DOC9", &kept), 0);
    EXPECT_EQ(fieldtext::trimmed(kept.method), "KEEP");
    // When a term is found, the details on its row overwrite the caller's, so KEEP becomes CAT1. A
    // caller who needs the old values has to copy them first.
    EXPECT_EQ(DocumentHasTerms(TABLE_SOHEADC, "DOC1", &kept), 1);
    EXPECT_EQ(fieldtext::trimmed(kept.method), "CAT1");

    // Deleting answers 0 when it succeeds, unlike writing and finding, which answer 1.
    EXPECT_EQ(DeleteDocumentTerms(TABLE_SOHEADC, "DOC1"), 0);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "");
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC2"), "001") << "another document's terms stay";

    // A number outside the family selects nothing.
    EXPECT_EQ(PayDetFind(999, 'D', "DOC2", "001", 0, &found, &t), 0);
    EXPECT_EQ(PayDetTableClose(999), 999);
    EXPECT_EQ(HeaderHoldsDetails(TABLE_SOHEADC), 0);
    // A nonzero answer means that the details are kept in the document's header and not on its
    // term rows. That is why order terms can be written further down with a null details pointer.
    EXPECT_EQ(HeaderHoldsDetails(TABLE_OPLTTRM), -1);
}

TEST_P(PayDetails, ALongDocumentKeyIsCutToItsWidth)
{
    ASSERT_GE(RbPayDetHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
    ASSERT_GE(SbPayDetHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE), 0);
    const std::string long_key(60, 'K');
    const PayDetailsRec d = details("CAT1");
    const PayTermRec t = term("001", "30", 100);
    ASSERT_EQ(SbPayDetWrite(long_key.c_str(), &d, &t), 1);
    ASSERT_EQ(RbPayDetWrite(long_key.c_str(), &d, &t), 1);
    const std::vector<SbcservpRec> sb = testco::all_rows<SbcservpRec>(TABLE_SBCSERVP);
    ASSERT_EQ(sb.size(), 1u);
    // The string is built from the size of doc_key, as the key fills its whole field here: of the
    // 60 K's passed in, 30 are kept, and the term number follows. The other member keeps 53 of the
    // same key.
    EXPECT_EQ(std::string(sb[0].doc_key, sizeof sb[0].doc_key) + sb[0].term_no, std::string(30, 'K') + "001");
    const std::vector<RbconpRec> rb = testco::all_rows<RbconpRec>(TABLE_RBCONP);
    ASSERT_EQ(rb.size(), 1u);
    EXPECT_EQ(std::string(rb[0].doc_key, sizeof rb[0].doc_key), std::string(53, 'K'));
    // The cut key finds the row again.
    SbcservpRec row{};
    EXPECT_EQ(SbPayDetNext(long_key.c_str(), 0, &row), 1);
}

// Reading past the last row answers 0 with ENDFILE and puts the table back at its start, so the
// same call then finds the row again. The second half checks that a rewrite touches the table only
// when the row differs.
TEST_P(PayDetails, ReadingPastTheLastRowAndUnchangedRewrites)
{
    const int h = SoPayDetHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    ASSERT_GE(h, 0);
    const PayDetailsRec d = details("CAT1");
    const PayTermRec t = term("001", "30", 100);
    ASSERT_EQ(SoPayDetWrite("DOC1", &d, &t), 1);
    SoheadcRec row{};
    ASSERT_EQ(SoPayDetNext("DOC1", 0, &row), 1);
    EXPECT_EQ(SoPayDetNext("DOC1", 0, &row), 0);
    EXPECT_EQ(*Geterrcode(), ENDFILE);
    SoheadcRec first{};
    ASSERT_EQ(SoPayDetNext("DOC1", 0, &first), 1) << "the table is back at its start";

    // Both rewrites below answer 1, so the answer cannot tell whether anything was written. The
    // table's data version can: it must stay the same for the unchanged row. The changed share is
    // proved by reading back 50.
    const long before = dbi_data_version(h);
    EXPECT_EQ(SoPayDetWriteMode(&first, '2'), 1);
    EXPECT_EQ(dbi_data_version(h), before) << "an unchanged row is not written";
    first.apport = 50;
    EXPECT_EQ(SoPayDetWriteMode(&first, '2'), 1);
    PayTermRec back{};
    PayDetailsRec scratch{};
    ASSERT_EQ(SoPayDetFind('D', "DOC1", "001", 0, &scratch, &back), 1);
    EXPECT_DOUBLE_EQ(back.apport, 50);
}

TEST_P(PayDetails, OrderTermsKeepTheirExtensionOnlyWithPaymentDetails)
{
    ASSERT_GE(PayDetTableOpen(TABLE_OPLTTRM), 0);
    const PayTermRec t = term("001", "30", 40, 125.5, "PT1");
    ASSERT_EQ(PayDetWrite(TABLE_OPLTTRM, "ORD1", nullptr, &t), 1);
    PayTermRec back{};
    ASSERT_EQ(PayDetFindTerm(TABLE_OPLTTRM, 'D', "ORD1", "001", 0, &back), 1);
    EXPECT_DOUBLE_EQ(back.amount, 125.5);
    EXPECT_EQ(fieldtext::trimmed(back.payment_type), "PT1");
    // The table is closed before the keys change and opened again afterwards, so the second
    // reading is made wholly under the new settings.
    PayDetTableClose(TABLE_OPLTTRM);

    use({});
    ASSERT_GE(PayDetTableOpen(TABLE_OPLTTRM), 0);
    // The record still holds 125.5 and PT1 from the first read. The blanks checked below therefore
    // prove that the read clears the extension fields and does not merely skip them.
    ASSERT_EQ(PayDetFindTerm(TABLE_OPLTTRM, 'D', "ORD1", "001", 0, &back), 1);
    EXPECT_DOUBLE_EQ(back.apport, 40);
    EXPECT_DOUBLE_EQ(back.amount, 0) << "without payment details the extension is not read";
    EXPECT_EQ(fieldtext::trimmed(back.payment_type), "");
    EXPECT_EQ(fieldtext::trimmed(back.status_ind), "");
}

TEST_P(PayDetails, OrderTermsAreCopiedWholeAndWalkedAway)
{
    ASSERT_GE(PayDetTableOpen(TABLE_OPLTTRM), 0);
    for (const char *n : {"001", "002"}) {
        const PayTermRec t = term(n, "30", 50, 10, "PT1");
        ASSERT_EQ(OpPayDetWrite("ORD1", &t), 1);
    }
    // A complete copy answers -1 and a refused one 0, so the result can be tested as true or false
    // but not compared with 1.
    EXPECT_EQ(OpCopyPayTerms("ORD1", "ORD2"), -1);
    EXPECT_EQ(terms_of(TABLE_OPLTTRM, "ORD2"), "001 002");
    PayTermRec copied{};
    ASSERT_EQ(OpPayDetFind('D', "ORD2", "002", 0, &copied), 1);
    EXPECT_DOUBLE_EQ(copied.amount, 10);
    // A target that has a term already takes none of the copy.
    const PayTermRec clash = term("002", "10", 100);
    // ORD3 has only 002, while the source has 001 and 002. Term 001 alone would not clash, yet it
    // must not be left behind: after the refusal ORD3 still reads "002".
    ASSERT_EQ(OpPayDetWrite("ORD3", &clash), 1);
    EXPECT_EQ(OpCopyPayTerms("ORD1", "ORD3"), 0);
    EXPECT_EQ(terms_of(TABLE_OPLTTRM, "ORD3"), "002");

    EXPECT_EQ(OpPayTermsWalk("ORD1"), 0);
    EXPECT_EQ(terms_of(TABLE_OPLTTRM, "ORD1"), "");
    EXPECT_EQ(terms_of(TABLE_OPLTTRM, "ORD2"), "001 002");
}

TEST_P(PayDetails, DefaultTermsComeFromTheTermsSet)
{
    // The first row has a share of -5 and an amount of 100, the second a share of 50 and the
    // balance mark. The CAT2 row differs from them in method only and must stay out of a document
    // generated for CAT1.
    testco::seed_rows("[cmpayt.m]\nmethod,pay_class,sales_type,term_number,terms,apportionment,description,amount,"
                      "balance_indicator,payment_type,status\n"
                      "CAT1,CL1,S1,001,30,-5,Two terms,100,,PT1,A\n"
                      "CAT1,CL1,S1,002,60,50,Two terms,0,B,PT2,U\n"
                      "CAT2,CL1,S1,001,90,100,Other,0,,PT1,A\n");
    ASSERT_GE(PayDetTableOpen(TABLE_SOHEADC), 0);
    const PayTermRec old = term("009", "5", 100);
    PayDetailsRec d = details("CAT1");
    ASSERT_EQ(PayDetWrite(TABLE_SOHEADC, "DOC1", &d, &old), 1);
    // The description is blanked so that "Two terms" below can only have come from the set's rows.
    fieldtext::copy(d.description, "");
    ASSERT_EQ(GenerateDefaultTerms(TABLE_SOHEADC, "DOC1", &d, "", "10/01/26", 1), 1);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "001 002") << "the old term replaced";
    EXPECT_EQ(fieldtext::trimmed(d.description), "Two terms");
    PayTermRec t{};
    PayDetailsRec found{};
    ASSERT_EQ(PayDetFind(TABLE_SOHEADC, 'D', "DOC1", "001", 0, &found, &t), 1);
    EXPECT_DOUBLE_EQ(t.apport, 0) << "a negative share is none";
    EXPECT_DOUBLE_EQ(t.amount, 100);
    EXPECT_EQ(fieldtext::trimmed(t.balance_ind), "");
    ASSERT_EQ(PayDetFind(TABLE_SOHEADC, 'D', "DOC1", "002", 0, &found, &t), 1);
    EXPECT_EQ(fieldtext::trimmed(t.balance_ind), "B");
    EXPECT_EQ(fieldtext::trimmed(t.payment_type), "PT2");

    // A set without rows leaves the document without terms.
    PayDetailsRec none = details("CAT9");
    // The answer is 1 even though no term was made, so it does not say that the document has
    // terms. The two terms generated before are removed all the same.
    ASSERT_EQ(GenerateDefaultTerms(TABLE_SOHEADC, "DOC1", &none, "", "10/01/26", 0), 1);
    EXPECT_EQ(terms_of(TABLE_SOHEADC, "DOC1"), "");
}

// A TEST_P body runs only when its fixture is instantiated, so a new fixture needs a line like
// this one too.
ORDFEED_ON_BOTH_BACKENDS(PayDetails);

} // namespace

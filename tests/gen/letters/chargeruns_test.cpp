// The payment terms of contract and service charge documents read forward
// and back under their long document keys, on both backends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chargeruns.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "letter_company.h"

namespace {

// A document key of width characters: the stem, then blanks, then the
// last character at the very end, so two keys may differ only there.
std::string doc_key(const std::string &stem, char last, size_t width)
{
    // The width counts the last character too: "CONTRACT 17/CHARGE" has 18 characters, so a key of
    // 78 gets 59 blanks and its letter at index 77. The stem must be shorter than width, since the
    // subtraction is unsigned and would wrap.
    std::string k = stem + std::string(width - stem.size() - 1, ' ');
    return k + last;
}

const char *const kTermColumns = "doc_key,term_no,pay_category,terms,apport,amount,balance_ind,payment_type,status_ind\n";

// Joins the values in the order of kTermColumns, so the two must change together. Only the key
// goes through seed_value; the other values are written as they come, and the status is A on every
// row.
std::string term_line(const std::string &key, const char *term, const char *category, const char *days,
                      const char *apport, const char *amount, const char *balance, const char *type)
{
    return testco::seed_value(key) + "," + term + "," + category + "," + days + "," + apport + "," + amount + "," +
           balance + "," + type + ",A\n";
}

class ChargeRuns : public LetterCompany {
protected:
    // Both handles are closed before the company itself is taken down, whichever of the two a case
    // opened.
    void TearDown() override
    {
        RbAccChargeHandle(LETTER_HANDLE_CLOSE, 0);
        SbAccChargeHandle(LETTER_HANDLE_CLOSE, 0);
        LetterCompany::TearDown();
    }
    // Contract documents A and B (B's key differs from A's only in its
    // 78th character), three terms of A and one of B, seeded out of order.
    void seed_contract_terms()
    {
        const std::string a = doc_key("CONTRACT 17/CHARGE", 'A', 78), b = doc_key("CONTRACT 17/CHARGE", 'B', 78);
        // A's third term comes first and B's term sits between A's, so a reader that followed the
        // order of insertion instead of the key would fail the cases below.
        testco::seed_rows(std::string("[rbacchp.m]\n") + kTermColumns +
                          term_line(a, "003", "", "90", "0", "0", "B", "LET") +
                          term_line(b, "001", "CAT2", "15", "100", "0", "", "CHQ") +
                          term_line(a, "001", "CAT1", "30", "30", "0", "", "LET") +
                          term_line(a, "002", "", "60", "0", "250.5", "", "LET"));
    }
};

TEST_P(ChargeRuns, ContractTermsAreReadForwardWithinTheirDocument)
{
    seed_contract_terms();
    ASSERT_GE(RbAccChargeHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    const std::string a = doc_key("CONTRACT 17/CHARGE", 'A', 78);
    // One row serves the whole walk: it starts zeroed, and each call fills it with the term after
    // the one it held. A's terms come as 001, 002, 003 although they were seeded as 003, 001, 002.
    RbacchpRec row{};
    struct Want {
        const char *term, *category, *days;
        double apport, amount;
        const char *balance;
    };
    const std::vector<Want> want = {{"001", "CAT1", "30", 30, 0, ""}, {"002", "", "60", 0, 250.5, ""},
                                    {"003", "", "90", 0, 0, "B"}};
    for (const Want &w : want) {
        ASSERT_EQ(RbAccChargeRead(a.c_str(), 0, &row), 1) << w.term;
        EXPECT_EQ(fieldtext::trimmed(row.term_no), w.term);
        EXPECT_EQ(fieldtext::trimmed(row.pay_category), w.category) << w.term;
        EXPECT_EQ(fieldtext::trimmed(row.terms), w.days) << w.term;
        EXPECT_DOUBLE_EQ(row.apport, w.apport) << w.term;
        EXPECT_DOUBLE_EQ(row.amount, w.amount) << w.term;
        EXPECT_EQ(fieldtext::trimmed(row.balance_ind), +w.balance) << w.term;
        EXPECT_EQ(fieldtext::trimmed(row.payment_type), "LET") << w.term;
    }
    // The answer 0 does not leave the row alone: it now holds B's term, which the read met and
    // turned down. A caller must not take the row for one of A's after a 0.
    EXPECT_EQ(RbAccChargeRead(a.c_str(), 0, &row), 0) << "B differs from A only in its last character";
    EXPECT_EQ(std::string(row.doc_key, sizeof row.doc_key), doc_key("CONTRACT 17/CHARGE", 'B', 78));
    // This read goes on from B's term, the last row of the table, and so meets the end. The one
    // after it starts over with A's 001, which is why a loop has to stop at the first 0.
    EXPECT_EQ(RbAccChargeRead(a.c_str(), 0, &row), 0) << "past the last row";
    EXPECT_EQ(*Geterrcode(), ENDFILE);
    ASSERT_EQ(RbAccChargeRead(a.c_str(), 0, &row), 1) << "the table is back at its start";
    EXPECT_EQ(fieldtext::trimmed(row.term_no), "001");
}

TEST_P(ChargeRuns, ContractTermsAreReadBackAndWrapAtTheStart)
{
    seed_contract_terms();
    ASSERT_GE(RbAccChargeHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    const std::string a = doc_key("CONTRACT 17/CHARGE", 'A', 78), b = doc_key("CONTRACT 17/CHARGE", 'B', 78);
    RbacchpRec row{};
    std::vector<std::string> seen;
    while (RbAccChargeReadPrev(a.c_str(), 0, &row)) seen.push_back(fieldtext::trimmed(row.term_no));
    EXPECT_EQ(seen, (std::vector<std::string>{"003", "002", "001"}));
    EXPECT_EQ(*Geterrcode(), ENDFILE) << "A's first term is the file's first row";
    // The row still carries on from the read that met the start of the file, so asking for B now
    // wraps round to the last row, which is B's only term.
    ASSERT_EQ(RbAccChargeReadPrev(b.c_str(), 0, &row), 1) << "from the start the next read back is the last row";
    EXPECT_EQ(std::string(row.doc_key, sizeof row.doc_key), b);
    EXPECT_EQ(fieldtext::trimmed(row.payment_type), "CHQ");
    // A blank row starts at the document's own last term.
    RbacchpRec fresh{};
    ASSERT_EQ(RbAccChargeReadPrev(b.c_str(), 0, &fresh), 1);
    EXPECT_EQ(fieldtext::trimmed(fresh.pay_category), "CAT2");
    // The row before B's 001 is A's 003. Only the 78th character of the key tells them apart, so a
    // comparison of a shorter key would answer 1 here.
    EXPECT_EQ(RbAccChargeReadPrev(b.c_str(), 0, &fresh), 0) << "A's last term is not B's";
}

TEST_P(ChargeRuns, ServiceTermsCompareTheWholeLongKey)
{
    // The two keys share their first 103 characters, nine of stem and 94 blanks, and differ in the
    // 104th. The rows of Y are seeded first and X's terms in reverse, so the order read is that of
    // the key.
    const std::string x = doc_key("SERVICE 9", 'X', 104), y = doc_key("SERVICE 9", 'Y', 104);
    testco::seed_rows(std::string("[sbacchgp.m]\n") + kTermColumns + term_line(y, "001", "", "10", "100", "0", "", "DD") +
                      term_line(x, "002", "", "40", "50", "0", "", "LET") +
                      term_line(x, "001", "CAT3", "20", "50", "0", "", "LET"));
    ASSERT_GE(SbAccChargeHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY), 0);
    SbacchgpRec row{};
    std::vector<std::string> seen;
    while (SbAccChargeRead(x.c_str(), 0, &row))
        seen.push_back(fieldtext::trimmed(row.term_no) + "/" + fieldtext::trimmed(row.terms));
    EXPECT_EQ(seen, (std::vector<std::string>{"001/20", "002/40"}));
    EXPECT_EQ(std::string(row.doc_key, sizeof row.doc_key), y) << "stopped on the next document's term";
    SbacchgpRec other{};
    // A fresh zeroed row finds Y's term, although the walk over X has already stopped on it in the
    // other row.
    ASSERT_EQ(SbAccChargeRead(y.c_str(), 0, &other), 1);
    EXPECT_EQ(fieldtext::trimmed(other.payment_type), "DD");
    EXPECT_DOUBLE_EQ(other.apport, 100.0);
}

ORDFEED_ON_BOTH_BACKENDS(ChargeRuns);

} // namespace

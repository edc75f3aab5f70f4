// The text and the dispute of a posted transaction line, entered headless
// with scripted keys: a new text from the journal's own, deletions that keep
// what the other half holds, a dispute only viewed, a dispute refused without
// a valid reason, and the enquiry opening both on a journal line; on both
// backends.
#include <cstring>
#include <string>

#include "cerecs.h"
#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "nlenquiry.h"
#include "nltext.h"
#include "nominal_company.h"
#include "syskeys_fake.h"

namespace {

using nominal_test::NominalCompany;
using testco::seed_rows;
using testco::set_key;

// The key is blank-padded to fixed widths, 6 + 10 + 30 = 46 characters: "NL001" takes one blank,
// "J1" eight and the sequence twenty.
const std::string kLine = fieldtext::printed("%-6.6s%-10.10s%-30.30s", "NL001", "J1", "0000000001");
// The same first 16 characters as kLine without the sequence, so the journal's text and the line's
// text are separate rows of one table.
const std::string kJournal = fieldtext::printed("%-6.6s%-10.10s", "NL001", "J1");

class TransactionText : public NominalCompany {
protected:
    void SetUp() override
    {
        // The base set-up can skip or fail without throwing, so its outcome has to be looked at
        // before rows are seeded.
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Type 065 is marked for validation and holds the single code WR; the dispute test relies
        // on WR being accepted and XX refused.
        seed_rows("[cenatype.m]\nnarrative_type,validate\n065,Y\n"
                  "[cenacode.m]\nnarrative_type,narrative_code,description\n065,WR,Wrong price\n");
    }
    // The row of the key, read back below the entry (empty when missing).
    static bool row(const std::string &key, CegtextRow &out)
    {
        // Cleared first, so that a missing row leaves empty strings in out and not the values of
        // an earlier read.
        std::memset(&out, 0, sizeof out);
        return testco::row_exists(testco::table_path(TABLE_CEGTEXT), fieldtext::trimmed(key.c_str()).c_str(), &out,
                                  sizeof out);
    }
    static void put(const std::string &key, const char *text1, const char *reason, const char *comment1)
    {
        // The record is zeroed, so the texts, comments and dispute date not set here are empty.
        // Text and dispute share this one row, which is why deleting one half must not disturb the
        // other.
        CegtextRow r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.key_text, sizeof r.key_text, "%s", key.c_str());
        std::snprintf(r.text_1, sizeof r.text_1, "%s", text1);
        std::snprintf(r.dispute_reason, sizeof r.dispute_reason, "%s", reason);
        std::snprintf(r.comment_1, sizeof r.comment_1, "%s", comment1);
        testco::put_row(testco::table_path(TABLE_CEGTEXT), &r, sizeof r, key.c_str());
    }
    static void keys(const char *script)
    {
        // The log is cleared for each script, so a later scr_log_find cannot match something
        // logged by the entry before.
        scr_reset();
        scr_log_clear();
        scr_script_push(script);
    }
};

TEST_P(TransactionText, ANewTextStartsFromTheJournalsOwn)
{
    put(kJournal, "Journal text", "", "");
    // F9 is pressed with nothing typed, so the text saved under the line's key can only have come
    // from the journal's row.
    keys("F9");
    EXPECT_EQ(NlTransactionTextEntry(kLine.c_str(), 1, 1), 1);
    CegtextRow r;
    ASSERT_TRUE(row(kLine, r));
    EXPECT_STREQ(r.text_1, "Journal text");
    keys("=Changed,F9");
    EXPECT_EQ(NlTransactionTextEntry(kLine.c_str(), 1, 1), 1);
    ASSERT_TRUE(row(kLine, r));
    EXPECT_STREQ(r.text_1, "Changed");
    // F1 abandons the entry: the answer is 0 and the row still holds "Changed".
    keys("=Not kept,F1");
    EXPECT_EQ(NlTransactionTextEntry(kLine.c_str(), 1, 1), 0);
    ASSERT_TRUE(row(kLine, r));
    EXPECT_STREQ(r.text_1, "Changed");
    // The same F9 that saved above answers 0 when the last argument is 0.
    keys("F9");
    EXPECT_EQ(NlTransactionTextEntry(kLine.c_str(), 1, 0), 0) << "viewed only";
}

TEST_P(TransactionText, DeletingOneHalfKeepsTheOther)
{
    put(kLine, "Some text", "WR", "Too dear");
    keys("F5,F9");
    EXPECT_EQ(NlTransactionTextEntry(kLine.c_str(), 1, 1), 1);
    CegtextRow r;
    ASSERT_TRUE(row(kLine, r)) << "the dispute keeps the row";
    EXPECT_STREQ(r.text_1, "");
    EXPECT_STREQ(r.dispute_reason, "WR");
    // The first deletion emptied text_1, so the full row is put back before the other half is
    // deleted.
    put(kLine, "Some text", "WR", "Too dear");
    keys("F5,F9");
    EXPECT_EQ(NlDisputeEntry(kLine.c_str(), 1, "nl", "transaction_enquiry", 1), 1);
    ASSERT_TRUE(row(kLine, r)) << "the text keeps the row";
    EXPECT_STREQ(r.text_1, "Some text");
    EXPECT_STREQ(r.dispute_reason, "");
    EXPECT_STREQ(r.comment_1, "");
    // The row now holds text only. The first F5 is called off with F1, the second confirmed with
    // F9; since the dispute half is already empty, this deletion removes the row itself.
    keys("F5,F1,F5,F9");
    EXPECT_EQ(NlTransactionTextEntry(kLine.c_str(), 1, 1), 1) << "F1 on the question goes on editing";
    EXPECT_FALSE(row(kLine, r)) << "nothing left: the row goes";
}

TEST_P(TransactionText, ADisputeNeedsAValidReasonAndViewingSavesNothing)
{
    keys("RETURN");
    EXPECT_EQ(NlDisputeEntry(kLine.c_str(), 1, "nl", "transaction_enquiry", 0), 0);
    CegtextRow r;
    EXPECT_FALSE(row(kLine, r)) << "viewed: nothing saved";
    // Three DOWNs leave the reason blank and reach a comment. F9 is refused and keeps the entry
    // open, so F1 is needed to leave it, with answer 0.
    keys("DOWN,DOWN,DOWN,=Too dear,F9,F1");
    EXPECT_EQ(NlDisputeEntry(kLine.c_str(), 1, "nl", "transaction_enquiry", 1), 0);
    EXPECT_FALSE(row(kLine, r)) << "comments without a reason";
    keys("=XX,F9,F1");
    EXPECT_EQ(NlDisputeEntry(kLine.c_str(), 1, "nl", "transaction_enquiry", 1), 0);
    EXPECT_FALSE(row(kLine, r)) << "not a reason code";
    keys("=WR,F9");
    EXPECT_EQ(NlDisputeEntry(kLine.c_str(), 1, "nl", "transaction_enquiry", 1), 1);
    ASSERT_TRUE(row(kLine, r));
    EXPECT_STREQ(r.dispute_reason, "WR");
    EXPECT_EQ(std::strlen(r.dispute_date), 8u) << "dated when it was started";
}

TEST_P(TransactionText, TheEnquiryOpensTheTextOfAJournalLine)
{
    fakekeys::Projects projects;
    projects.install({"DA0583"});
    put(kLine, "Line note", "", "");
    // The first row is transaction J1, sequence 0000000001, origin NJ, which matches the key of
    // kLine; the second has origin PI and must be refused a text.
    seed_rows("[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,origin,"
              "base_amount\n26,1000,03,G1,0000000001,J1,NJ,5\n26,1000,03,G1,0000000002,P9,PI,-5\n");
    // F8 opens the text of the first line, one F1 leaves the text and the other the enquiry.
    keys("F8,F1,F1");
    NlTransactionGroupEnquiry("G1", -1);
    EXPECT_GE(scr_log_find("FIELD text_entry.text[1]=Line note", 0), 0);
    // DOWN moves to the purchase line, RETURN answers the popup and F1 leaves the enquiry.
    keys("DOWN,F8,RETURN,F1");
    NlTransactionGroupEnquiry("G1", -1);
    EXPECT_GE(scr_log_find("POPUP option_not_available", 0), 0) << "a purchase line has none";
}

ORDFEED_ON_BOTH_BACKENDS(TransactionText);

}  // namespace

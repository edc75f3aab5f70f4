// The documents a posting updates: which linked lines update their
// document, their debits and credits added up per document, the project
// flag, the summarising overrides and the cleared link of a summary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linkedlist.h"
#include "nldoclink.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace {

// Tests which posted lines update a linked document, how their amounts are totalled per document,
// and when a link overrides summarising. System keys and project switches come from fakes, set up
// before each test and put back after it, so no company is opened. The run state is reset after
// the switches are installed, so that nothing kept under earlier switches carries over. A test
// that needs the list creates it itself; TearDown destroys it if it was created, even when an
// assertion ended the test early.
class DocumentTotals : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakekeys::reset_all();
        fakekeys::values()["NL_INSTAL"] = "YES";
        fakekeys::values()["PR_INSTAL"] = "YES";
        projects_.install({"DA1169", "DA1170"});
        ResetRunState();
    }
    void TearDown() override
    {
        if (list_.created == LIST_CREATED) ListDestroy(&list_);
        fakekeys::restore_all();
    }
    // Replaces the installed switches instead of adding to them: naming DA1170 alone turns DA1169
    // off. The reset makes the next call start from the new set.
    void switches(std::initializer_list<const char *> names)
    {
        projects_.install(names);
        ResetRunState();
    }
    std::vector<NlDocLinkTotals> totals()
    {
        std::vector<NlDocLinkTotals> out;
        NlDocLinkTotals t;
        // Mode F reads the first entry and N each one after it, until ListRead returns zero; an
        // empty list gives an empty vector.
        for (int mode = 'F'; ListRead(&list_, mode, 0, nullptr, &t); mode = 'N') out.push_back(t);
        return out;
    }
    fakekeys::Projects projects_;
    LinkedList list_{};
};

TEST_F(DocumentTotals, WhichLinkedLinesUpdateTheirDocument)
{
    // The first two rows are accepted. Rows three to seven each change one value of the first row,
    // so a failure points at the condition that broke.
    struct Case {
        const char *ledger, *document, *suffix, *type, *code;
        int updates;
    } cases[] = {
        {"808", "DOC1", "0001", "INV", "081", 1},
        {"814", "DOC1", "0001", "JRN", "200", 1},
        {"808", "DOC1", "0002", "INV", "081", 0},   // not the document's first line
        {"808", "", "0001", "INV", "081", 0},       // no document
        {"806", "DOC1", "0001", "INV", "081", 0},   // another ledger
        {"808", "DOC1", "0001", "XYZ", "081", 0},   // another type
        {"808", "DOC1", "0001", "INV", "083", 0},
        {"814", "DOC1", "0001", "PMT", "145", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NlIsDocLinkPosting(c.ledger, c.document, c.suffix, c.type, c.code), c.updates)
            << c.ledger << " " << c.document << " " << c.suffix << " " << c.type << " " << c.code;
    // Several companies: every first line of a document updates it.
    fakekeys::values()["NLMULTI"] = "YES";
    // Ledger, type and code would each be refused for a single company; here they no longer
    // matter, but the suffix 0001 still does.
    EXPECT_EQ(NlIsDocLinkPosting("806", "DOC1", "0001", "XYZ", "083"), 1);
    EXPECT_EQ(NlIsDocLinkPosting("806", "DOC1", "0002", "XYZ", "083"), 0);
    // Without the switch nothing updates a document.
    fakekeys::values()["NLMULTI"] = "NO";
    // NLMULTI is off again and the line is one accepted at the start, so the refusal comes from
    // the missing DA1169.
    switches({"DA1170"});
    EXPECT_EQ(NlIsDocLinkPosting("808", "DOC1", "0001", "INV", "081"), 0);
}

TEST_F(DocumentTotals, DebitsAndCreditsAddUpPerDocument)
{
    ASSERT_TRUE(NlDocLinkListCreate(&list_));
    // The sign picks the side. For DOC1 the base debit is 100 and the base credit 40 + 10 = 50; in
    // transaction currency they are 120 and 48 + 12 = 60.
    ASSERT_TRUE(NlDocLinkAccumulate(&list_, "808", "DOC1", "0001", "INV", "081", 100.0, 120.0, 0));
    ASSERT_TRUE(NlDocLinkAccumulate(&list_, "808", "DOC1", "0001", "INV", "081", -40.0, -48.0, 1));
    ASSERT_TRUE(NlDocLinkAccumulate(&list_, "808", "DOC1", "0001", "INV", "081", -10.0, -12.0, 0));
    ASSERT_TRUE(NlDocLinkAccumulate(&list_, "808", "DOC2", "0001", "CRN", "081", -5.0, -6.0, 0));
    // A line that updates no document still returns true, so a caller must not take true to mean
    // that an entry was added.
    ASSERT_TRUE(NlDocLinkAccumulate(&list_, "808", "DOC3", "0002", "INV", "081", 7.0, 7.0, 1));   // passed over
    std::vector<NlDocLinkTotals> t = totals();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_STREQ(t[0].document, "DOC1           ");
    EXPECT_DOUBLE_EQ(t[0].base_debit, 100.0);
    EXPECT_DOUBLE_EQ(t[0].base_credit, 50.0) << "credits held positive";
    EXPECT_DOUBLE_EQ(t[0].transaction_debit, 120.0);
    EXPECT_DOUBLE_EQ(t[0].transaction_credit, 60.0);
    EXPECT_EQ(t[0].project, 1) << "taken from the line that had it, kept after";
    EXPECT_STREQ(t[1].document, "DOC2           ");
    EXPECT_DOUBLE_EQ(t[1].base_debit, 0.0);
    EXPECT_DOUBLE_EQ(t[1].base_credit, 5.0);
    EXPECT_EQ(t[1].project, 0);
}

TEST_F(DocumentTotals, SummarisingOverriddenForLinkedLines)
{
    NltranX x;
    std::memset(&x, 0, sizeof x);
    // The reference the project override looks at; it stays filled until the blank case near the
    // end.
    std::strcpy(x.expense_group, "REF1      ");
    EXPECT_EQ(NlOverrideSummary(1, "DOC1", &x), 0) << "neither override key is on";
    fakekeys::values()["NLOVERSUMM"] = "YES";
    EXPECT_EQ(NlOverrideSummary(1, "DOC1", &x), 1);
    EXPECT_EQ(NlOverrideSummary(0, "DOC1", &x), 0) << "an unlinked batch is summarised as asked";
    EXPECT_EQ(NlOverrideSummary(1, "    ", &x), 0) << "no document, and PROVERSUMM is off";
    fakekeys::values()["PROVERSUMM"] = "YES";
    EXPECT_EQ(NlOverrideSummary(1, "    ", &x), 1) << "the project reference overrides";
    std::strcpy(x.expense_group, "          ");
    EXPECT_EQ(NlOverrideSummary(1, "    ", &x), 0);
    switches({});
    // Both override keys are still on and a document is given, so the switches outrank the keys.
    EXPECT_EQ(NlOverrideSummary(1, "DOC1", &x), 0) << "links not in use";
}

TEST_F(DocumentTotals, ClearedLinkOfASummaryIsBlank)
{
    NltranX x;
    // The z fill shows two things: a cleared field must have had its blanks and terminator
    // written, and a field outside the link must still hold z.
    std::memset(&x, 'z', sizeof x);
    // Set after the fill, which would otherwise leave arbitrary bytes in the rate.
    x.txn_rate1 = 1.5;
    NlClearDocLink(&x);
    EXPECT_STREQ(x.link_key, std::string(27, ' ').c_str());
    EXPECT_STREQ(x.source_ledger, "   ");
    EXPECT_STREQ(x.project_code, std::string(20, ' ').c_str());
    EXPECT_STREQ(x.pr_period, "      ");
    EXPECT_STREQ(x.orig_pr_sequence, std::string(10, ' ').c_str());
    EXPECT_STREQ(x.project_status, std::string(10, ' ').c_str());
    EXPECT_STREQ(x.posting_type, " ");
    EXPECT_DOUBLE_EQ(x.txn_rate1, 1.5) << "the rates are not the link's";
    EXPECT_EQ(x.second_ref[0], 'z');
}

}  // namespace

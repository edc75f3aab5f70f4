// Document links of nominal transactions: the link block filled from a
// transfer file's link line, and completed with a period stamp and
// provisional references before the transaction is written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doclinks.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace {

// Checks how the document link of a nominal transaction is built in two steps: fixed-width link
// and detail lines are cut into the extension record, which is then completed from the
// transaction's own year, period and sequence. SetUp switches the links on, zeroes the extension
// and blank-fills the transaction. Each link() call refills the shared extension, so a sequence
// that a test wants blank is blanked after that call and before the references are asked for. The
// key layout and the header's link group are checked on their own.
class DocLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakekeys::reset_all();
        fakekeys::values()["NL_INSTAL"] = "YES";
        projects_.install({"DA1169"});
        ResetRunState();
        std::memset(&x_, 0, sizeof x_);
        std::memset(&tran_, ' ', sizeof tran_);
        // The 26 that opens these twenty characters and the 03 that closes them are what the
        // expected period stamp 202603 is made from.
        std::memcpy(tran_.tran_year, "261000-100        03", 20);
        std::memcpy(tran_.sequence, "0000000123", 10);
    }
    void TearDown() override { fakekeys::restore_all(); }
    void link(const char *line, const char *detail = "")
    {
        // One character more than the fixed widths of 15 and 4, for the terminator.
        char number[16], suffix[5];
        NlTranFillDocLink(&x_, line, detail, "CO", number, suffix);
        number_ = number;
        suffix_ = suffix;
    }
    fakekeys::Projects projects_;
    NltranX x_;
    NltranRec tran_;
    std::string number_, suffix_;
};

// Each width has an equal precision, so a short value is padded and a long one cut, and the later
// columns never shift: DOC1 is followed by eleven blanks. The whole line is 81 characters.
std::string link_line(const char *number, const char *suffix, const char *sequence = "")
{
    char text[128];
    std::snprintf(text, sizeof text, " LINK%-15.15s%-4.4s%-3.3s%-3.3s%-10.10s%-10.10s%-10.10s%-10.10s%-10.10s%-1.1s",
                  number, suffix, "INV", "081", "EXPGRP", sequence, "PREV", "", "STATUS", "P");
    return text;
}

TEST_F(DocLinks, LineKeyIsCompanyNumberAndLine)
{
    // Company padded to 8, number to 15 and line to 4 make a key of 27 characters.
    char key[NL_DOC_KEY + 1];
    NlDocLineKey("CO", "DOC1", "0001", key);
    EXPECT_STREQ(key, "CO      DOC1           0001");
}

TEST_F(DocLinks, FilledFromTheLinkLineAndTheDetailLine)
{
    // The project starts at offset 207 and is 20 wide: nine characters and eleven blanks put the
    // expense code at offset 227. The line ends inside that second field, yet its expected value
    // is still padded to 20.
    std::string detail(207, ' ');
    detail += "PROJECT-1" + std::string(11, ' ') + "EXPENSE-9";
    // Set before the fill, so the last two checks can tell a field left alone from one that was
    // cleared.
    std::strcpy(x_.source_ledger, "808");
    std::strcpy(x_.pr_trans_status, "Q");
    link(link_line("DOC1", "0002", "SEQ1").c_str(), detail.c_str());
    EXPECT_EQ(number_, "DOC1           ");
    EXPECT_EQ(suffix_, "0002");
    EXPECT_STREQ(x_.link_key, "CO      DOC1           0002");
    EXPECT_STREQ(x_.transaction_type, "INV");
    EXPECT_STREQ(x_.transaction_code, "081");
    EXPECT_STREQ(x_.expense_group, "EXPGRP    ");
    EXPECT_STREQ(x_.pr_sequence_number, "SEQ1      ");
    EXPECT_STREQ(x_.prev_pr_sequence, "PREV      ");
    EXPECT_STREQ(x_.orig_pr_sequence, "          ");
    EXPECT_STREQ(x_.project_status, "STATUS    ");
    EXPECT_STREQ(x_.posting_type, "P");
    EXPECT_STREQ(x_.pr_period, "      ");
    EXPECT_STREQ(x_.project_code, "PROJECT-1           ");
    EXPECT_STREQ(x_.expense_code, "EXPENSE-9           ");
    EXPECT_STREQ(x_.source_ledger, "808") << "left to the posting";
    EXPECT_STREQ(x_.pr_trans_status, "Q");
}

TEST_F(DocLinks, BlankNumberWithAProjectGetsProvisionalReferences)
{
    std::string detail(207, ' ');
    detail += "PROJECT-1";
    link(link_line("", "0001").c_str(), detail.c_str());
    // The link line always carries PREV, so it has to be blanked here to leave the number and all
    // three sequences empty.
    std::strcpy(x_.prev_pr_sequence, "          ");
    ASSERT_EQ(NlTranSetDocRefs(&x_, &tran_), 0) << "no number, no sequences: no link";
    EXPECT_STREQ(x_.pr_period, "      ") << "and no period stamp";
    // One given sequence is enough for a link. The blank number becomes T before all ten digits,
    // T0000000123, while a sequence is only ten wide, so there T takes the place of the first
    // digit: T000000123.
    link(link_line("", "0001", "").c_str(), detail.c_str());   // PREV given
    ASSERT_EQ(NlTranSetDocRefs(&x_, &tran_), 1);
    EXPECT_STREQ(x_.link_key, "CO      T0000000123    0001");
    EXPECT_STREQ(x_.pr_period, "202603");
    EXPECT_STREQ(x_.pr_sequence_number, "T000000123");
    EXPECT_STREQ(x_.prev_pr_sequence, "PREV      ") << "a given sequence stays";
    EXPECT_STREQ(x_.orig_pr_sequence, "T000000123");
    EXPECT_FALSE(IsPrRefAssigned(x_.pr_sequence_number));
    EXPECT_TRUE(IsPrRefAssigned(x_.prev_pr_sequence));
    EXPECT_FALSE(IsPrRefAssigned("          "));
}

TEST_F(DocLinks, NumberOnItsFirstLineStaysWithItsCompany)
{
    link(link_line("DOC1", "0001").c_str());
    // With every sequence blank, the number DOC1 alone is enough for the link.
    std::strcpy(x_.prev_pr_sequence, "          ");
    ASSERT_EQ(NlTranSetDocRefs(&x_, &tran_), 1);
    EXPECT_STREQ(x_.link_key, "CO      DOC1           0001");
    EXPECT_STREQ(x_.pr_period, "      ") << "no project named";
    EXPECT_STREQ(x_.pr_sequence_number, "T000000123");
}

TEST_F(DocLinks, NothingWithoutTheLinksInUse)
{
    fakekeys::values()["NL_INSTAL"] = "NO";
    // SetUp already reset the run state under YES; resetting again keeps anything held from then
    // out of this test.
    ResetRunState();
    link(link_line("DOC1", "0001").c_str());
    EXPECT_EQ(NlTranSetDocRefs(&x_, &tran_), 0);
    EXPECT_STREQ(x_.pr_sequence_number, "          ");
}

// The link group of a transfer file's HEADER: "LINK", the company and the
// ledger; anything else is no links. The position moves on 15 either way.
TEST_F(DocLinks, LinkGroupOfTheHeaderLine)
{
    // Fifty-eight characters put LINK at position 59, counted from one. The group is 4 + 8 + 3
    // characters, so 59 becomes 74 even where the header ends early.
    const std::string lead(58, 'h');
    const struct {
        std::string header;
        int result;
        const char *company, *ledger;
    } cases[] = {
        {lead + "LINKABC     814", 1, "ABC     ", "814"},
        {lead + "LINKABC", 1, "ABC     ", "   "},
        {lead + "    ABC     814", 0, "", ""},
        {lead + "link", 0, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        int position = 59;
        // Starting from x shows that a refused group empties both fields instead of leaving them
        // untouched.
        char company[9] = "x", ledger[4] = "x";
        EXPECT_EQ(DocParseLinkField(c.header.c_str(), company, ledger, &position), c.result);
        EXPECT_STREQ(company, c.company);
        EXPECT_STREQ(ledger, c.ledger);
        EXPECT_EQ(position, 74);
    }
}

TEST_F(DocLinks, ProjectReferenceAssignedOnlyWhenGivenAndNotProvisional)
{
    const struct {
        const char *sequence;
        int assigned;
    } cases[] = {{"0000000042", 1}, {"T000000042", 0}, {"", 0}, {"          ", 0}};
    for (const auto &c : cases) {
        std::strcpy(x_.pr_sequence_number, c.sequence);
        EXPECT_EQ(NlTranHasPrRef(&x_) != 0, c.assigned != 0) << "'" << c.sequence << "'";
    }
}

}  // namespace

// Keys and sequence numbers of project commitments, the list that keeps the
// period of an unchanged commitment, release sums and gross reductions; on
// both backends.
#include <string>

#include "commit_company.h"
#include "linkedlist.h"
#include "prcommit.h"
#include "prvalid.h"
#include "project_rows.h"

namespace {

class PrcoKeys : public CommitCompany {
protected:
    // The line must come as four characters, right-aligned like "   1", because its format pads
    // but does not cut. The period must have six characters, since its last two are taken
    // separately below.
    static PrcoEntry commitment(const char *period, const char *line, int sequence, char type, double value)
    {
        PrcoEntry e;
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.row.prcokey_string, sizeof e.row.prcokey_string, "%-20.20s%-20.20s%-6.6s2%-10.10s%4s%6d",
                      "PROJ1", "LAB-01", period, "ORD1", line, sequence);
        // The other keys are made from the first, so this has to follow it. Null means that no
        // requisition line is named.
        PrBuildCommitmentAltKeys(&e, nullptr);
        e.row.transtype[0] = type;
        fieldtext::copy(e.row.source, "PO");
        fieldtext::copy(e.row.gl_code, "4000-0100");
        // For "202503" this stores "03".
        std::snprintf(e.row.po_period, sizeof e.row.po_period, "%.2s", period + 4);
        e.row.exrate = 1;
        e.row.transvalue = e.row.basevalue = e.row.ostransvalue = e.row.osbasevalue = value;
        e.row.transdate = 9000 + sequence;
        return e;
    }
    static void put(int table, const PrcoEntry &e)
    {
        SelectExtensions(table, -1);
        ASSERT_TRUE(FileWrite(table, 2, &e, 0)) << ErrcodeName(*Geterrcode());
    }
    static bool stored(int table, const PrcoEntry &e, PrcoEntry &out)
    {
        // The read gets a copy of the key, so the entry passed in stays as it was.
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", e.row.prcokey_string);
        std::memset(&out, 0, sizeof out);
        SelectExtensions(table, -1);
        const bool found = FileRead(table, 1, 'D', 1, key, 0, &out, 0) != 0;
        // The unlock follows whether or not the row was found.
        FileUnlock(table, 1);
        return found;
    }
};

TEST_P(PrcoKeys, TheFirstCommitmentOfALineTakesSequenceOneTheNextTwo)
{
    PrcoEntry e;
    std::memset(&e, 0, sizeof e);
    // The last text is the document padded to 10 and the line in 4, together 14 characters as they
    // stand in the key.
    PrBuildCommitmentKey(TABLE_PRCO, 'O', "PROJ1", "LAB-01", "202503", "ORD1         1", &e);
    EXPECT_STREQ(e.row.prcokey_string, fieldtext::printed("%-20s%-20s2025032%-10s   1     1", "PROJ1", "LAB-01",
                                                          "ORD1").c_str());
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCO, commitment("202503", "   1", 1, 'C', 10)));
    // Its sequence of 4 would make the next number 5 if the whole order were counted; the expected
    // 2 shows that numbering runs per line.
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCO, commitment("202503", "   2", 4, 'C', 10)));   // another line
    PrBuildCommitmentKey(TABLE_PRCO, 'O', "PROJ1", "LAB-01", "202503", "ORD1         1", &e);
    // The sequence starts at 61 = 20 + 20 + 6 + 1 + 10 + 4 and is padded with blanks, not zeros.
    EXPECT_EQ(std::string(e.row.prcokey_string + 61), "     2");
    PrBuildCommitmentKey(TABLE_PRCO, 'R', "PROJ1", "LAB-01", "202503", "ORD1         1", &e);
    EXPECT_EQ(std::string(e.row.prcokey_string + 61), "     1") << "a requisition's commitments count apart";
    PrBuildCommitmentKey(TABLE_PRCOG, 'O', "PROJ1", "LAB-01", "202503", "ORD1         1", &e);
    EXPECT_EQ(std::string(e.row.prcokey_string + 61), "     1") << "the gross table counts its own";
}

TEST_P(PrcoKeys, TheOtherKeysComeFromTheFirstAndTheRequisitionLine)
{
    PrcoEntry e = commitment("202503", "   1", 3, 'C', 10);
    // The second key swaps project and expense code. The third keeps only document, line and
    // sequence, and the fourth has 14 blanks where a requisition line would stand.
    EXPECT_STREQ(e.row.prcokey2_string,
                 fieldtext::printed("%-20s%-20s2025032%-10s   1     3", "LAB-01", "PROJ1", "ORD1").c_str());
    EXPECT_STREQ(e.row.prcokey3_string, "ORD1         1     3");
    EXPECT_STREQ(e.row.prcokey4_string, "                   3");
    PrBuildCommitmentAltKeys(&e, "REQ7         2");
    EXPECT_STREQ(e.row.prcokey4_string, "REQ7         2     3");
    // The requisition line is passed again, but with this key set it is ignored and the blanks
    // come back.
    testco::set_key("POCOMMST", "PORDER");
    ResetRunState();
    PrBuildCommitmentAltKeys(&e, "REQ7         2");
    EXPECT_STREQ(e.row.prcokey4_string, "                   3") << "orders committed by themselves name none";
}

TEST_P(PrcoKeys, TheFourthKeyCutsOrPadsTheRequisitionLineToItsWidth)
{
    struct Case {
        const char *line, *key;
    };
    // Whatever is passed, the line takes 14 characters and the sequence 6, so the key is 20 long:
    // "REQ7" gains ten blanks and "REQ0000007  12XYZ" loses its XYZ. Null and empty text give the
    // same blanks.
    const Case cases[] = {
        {nullptr, "                   3"},
        {"", "                   3"},
        {"REQ7", "REQ7               3"},
        {"REQ0000007", "REQ0000007         3"},
        {"REQ0000007  12", "REQ0000007  12     3"},
        {"REQ0000007  12XYZ", "REQ0000007  12     3"},
    };
    PrcoEntry e = commitment("202503", "   1", 3, 'C', 10);
    for (const Case &c : cases) {
        PrCommitmentRequisitionKey(&e, c.line, "     3");
        EXPECT_STREQ(e.row.prcokey4_string, c.key) << (c.line ? c.line : "null");
    }
}

TEST_P(PrcoKeys, TheProjectTypeKeyIsProjectKindAndExpenseCode)
{
    char key[FILE_KEY_LEN + 1];
    PrvtKeyOf(key, "PROJ1", 2, "LAB-01");
    EXPECT_STREQ(key, fieldtext::printed("%-20s2%-20s", "PROJ1", "LAB-01").c_str());
    // The 21st character is dropped so that the kind digit stays in its column, and a null code
    // becomes 20 blanks.
    PrvtKeyOf(key, "P23456789012345678901", 1, nullptr);
    EXPECT_STREQ(key, fieldtext::printed("%-20s1%-20s", "P2345678901234567890", "").c_str()) << "cut to the width";
}

TEST_P(PrcoKeys, ARewrittenLineKeepsThePeriodOfAnUnchangedCommitment)
{
    LinkedList list;
    ASSERT_EQ(testco::create_commitment_list(list), -1);
    const PrcoEntry old = commitment("202501", "   1", 1, 'C', 100);
    // The list holds the commitments as they were before the line is rewritten; the new ones are
    // looked up in it.
    PrListRememberCommitment(&list, &old);

    const PrcoEntry same = commitment("202503", "   1", 1, 'C', 100);
    PrcoEntry found;
    // The entry is found although its period is 202501 and the one asked for is 202503: the period
    // takes no part in the match. Here -1 means yes and 0 no.
    ASSERT_EQ(PrListFindCommitment(&list, &same, &found), -1);
    EXPECT_STREQ(found.row.prcokey_string, old.row.prcokey_string) << "the listed one with its own period";
    EXPECT_EQ(PrCommitmentsEqual(&same, &found), -1);
    PrcoEntry kept = same;
    // The copy moves the old keys, and with them the old period, into the new commitment, so an
    // unchanged one stays in the period it was first booked in.
    PrCopyCommitmentKeys(&kept, &found);
    EXPECT_STREQ(kept.row.prcokey_string, old.row.prcokey_string);
    EXPECT_STREQ(kept.row.prcokey2_string, old.row.prcokey2_string);
    EXPECT_STREQ(kept.row.po_period, "01");
    EXPECT_EQ(+kept.row.transdate, +old.row.transdate);

    const PrcoEntry changed = commitment("202503", "   1", 1, 'C', 120);
    // The lookup still succeeds with 120 against 100, because amounts are not part of the match
    // either. A caller must ask PrCommitmentsEqual too before it keeps the old period.
    ASSERT_EQ(PrListFindCommitment(&list, &changed, &found), -1);
    EXPECT_EQ(PrCommitmentsEqual(&changed, &found), 0) << "a changed amount takes the new period";
    const PrcoEntry other_line = commitment("202503", "   2", 1, 'C', 100);
    EXPECT_EQ(PrListFindCommitment(&list, &other_line, &found), 0);
    ListDestroy(&list);
}

TEST_P(PrcoKeys, ReleasesOfACommitmentAreSummedByKind)
{
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCO, commitment("202503", "   1", 1, 'C', 100)));
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCO, commitment("202503", "   1", 2, 'G', -30)));
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCO, commitment("202503", "   1", 3, 'A', -20)));
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCO, commitment("202503", "   1", 4, 'A', -5)));
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCO, commitment("202503", "   2", 1, 'A', -70)));   // another line
    PrCommitmentParts parts;
    const PrcoEntry raised = commitment("202503", "   1", 1, 'C', 100);
    PrCommitmentSplitKey(&raised, &parts);
    // Starting from 1 shows that the sums replace what was there; adding to it would give -24 and
    // -29.
    double invoiced = 1, received = 1;
    PrSumProjectReleases(&parts, &invoiced, &received);
    EXPECT_DOUBLE_EQ(invoiced, -25);
    EXPECT_DOUBLE_EQ(received, -30);
}

TEST_P(PrcoKeys, AReleaseLowersTheGrossReductionOrDeletesItWhenAsLarge)
{
    const PrcoEntry raised = commitment("202503", "   1", 1, 'C', 100);
    const PrcoEntry reduction = commitment("202503", "   1", 2, 'R', -40);
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCOG, raised));
    ASSERT_NO_FATAL_FAILURE(put(TABLE_PRCOG, reduction));
    PrCommitmentParts parts;
    PrCommitmentSplitKey(&raised, &parts);
    // Releases come as negative amounts, the transaction value first and then the base value. They
    // bring the reduction nearer to zero: -40 + 10 = -30 and -40 + 5 = -35, in the outstanding
    // fields as well.
    PrcogReduceReserved(&parts, -10, -5);
    PrcoEntry r;
    ASSERT_TRUE(stored(TABLE_PRCOG, reduction, r));
    EXPECT_DOUBLE_EQ(r.row.transvalue, -30);
    EXPECT_DOUBLE_EQ(r.row.ostransvalue, -30);
    EXPECT_DOUBLE_EQ(r.row.basevalue, -35);
    EXPECT_DOUBLE_EQ(r.row.osbasevalue, -35);
    // The transaction value reaches zero and the row goes, although the base value would still be
    // -35 + 30 = -5.
    PrcogReduceReserved(&parts, -30, -30);
    EXPECT_FALSE(stored(TABLE_PRCOG, reduction, r));
    // The commitment lies under the same line in the same table, so this checks that only the row
    // of kind 'R' was touched.
    ASSERT_TRUE(stored(TABLE_PRCOG, raised, r));
    EXPECT_DOUBLE_EQ(r.row.transvalue, 100);
}

// The seven pieces as they lie in the first key; a key cut short leaves the
// piece it ends in cut there and the pieces after it empty.
TEST(PrcoKeySplit, PartsOfFullAndShortKeys)
{
    const std::string full = "PROJ1               LAB-01              2025032ORD1         1     7";
    ASSERT_EQ(full.size(), 67u);
    struct Case {
        // The lengths cut inside a piece (64, 43, 23, 3) and exactly between two (61, 47, 20). At
        // 43 three characters of the period are left, "202", and all later pieces are empty.
        size_t length;   // of the full key, kept
        const char *project, *expense, *period, *kind, *document, *line, *sequence;
    } cases[] = {
        {67, "PROJ1               ", "LAB-01              ", "202503", "2", "ORD1      ", "   1", "     7"},
        {64, "PROJ1               ", "LAB-01              ", "202503", "2", "ORD1      ", "   1", "   "},
        {61, "PROJ1               ", "LAB-01              ", "202503", "2", "ORD1      ", "   1", ""},
        {47, "PROJ1               ", "LAB-01              ", "202503", "2", "", "", ""},
        {43, "PROJ1               ", "LAB-01              ", "202", "", "", "", ""},
        {20, "PROJ1               ", "", "", "", "", "", ""},
        {23, "PROJ1               ", "LAB", "", "", "", "", ""},
        {3, "PRO", "", "", "", "", "", ""},
        {0, "", "", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        PrcoEntry e;
        // The bytes behind the key's terminator stay 'x', so a split that read on past the end of
        // a short key would show them.
        std::memset(&e, 'x', sizeof e);
        std::snprintf(e.row.prcokey_string, sizeof e.row.prcokey_string, "%s", full.substr(0, c.length).c_str());
        PrCommitmentParts p;
        // The filler would show in any piece the split left unset; an empty piece has to be
        // written as an empty text.
        std::memset(&p, 'z', sizeof p);
        PrCommitmentSplitKey(&e, &p);
        EXPECT_STREQ(p.project, c.project) << c.length;
        EXPECT_STREQ(p.expense, c.expense) << c.length;
        EXPECT_STREQ(p.period, c.period) << c.length;
        EXPECT_STREQ(p.kind, c.kind) << c.length;
        EXPECT_STREQ(p.document, c.document) << c.length;
        EXPECT_STREQ(p.line, c.line) << c.length;
        EXPECT_STREQ(p.sequence, c.sequence) << c.length;
    }
}

ORDFEED_ON_BOTH_BACKENDS(PrcoKeys);

}  // namespace

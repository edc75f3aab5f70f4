// Interim invoice releases waiting in "nlintcom.m", and the histories a
// document's commitments are opened in by the settings; on both backends.
#include <string>

#include "commit_company.h"
#include "commitrows.h"
#include "nlcohis.h"
#include "nlrecs.h"

namespace {

// release() builds a history entry, NlintcomAddEntry turns it into a waiting row, and key_of()
// rebuilds that row's key so that waiting() can read it back. The key helper is separate from the
// code under test, so a changed key layout shows up as a missing row.
class Interim : public CommitCompany {
protected:
    static NlcohisRec release(const char *document, int sequence, double amount)
    {
        NlcohisRec e;
        std::memset(&e, 0, sizeof e);
        std::snprintf(commitrows::MainKey(e), 44, "%-16.16s2%-14.14s%6d%6d", "4000-0100", document, 1, sequence);
        std::snprintf(e.order_key, sizeof e.order_key, "%-14.14s%-16.16s%6d%6d", document, "4000-0100", 1, sequence);
        std::snprintf(e.commit_type, sizeof e.commit_type, "A");
        std::snprintf(e.entry_source, sizeof e.entry_source, "PO");
        std::snprintf(e.closed, sizeof e.closed, "n");
        std::snprintf(e.period, sizeof e.period, "07");
        std::snprintf(e.year, sizeof e.year, "26");
        std::snprintf(e.doc_reference, sizeof e.doc_reference, "INV1");
        std::snprintf(e.description, sizeof e.description, "Brackets");
        std::snprintf(e.currency, sizeof e.currency, "USD");
        // At rate 2 the base amounts are half the others: -60 gives -30, and 40 outstanding gives
        // 20. A mix-up of the two shows in the tests.
        e.rate = 2;
        e.amount = amount;
        e.base_amount = amount / 2;
        e.outstanding = 40;
        e.base_outstanding = 20;
        return e;
    }
    // Source in 6 characters, invoice line in 22 and the entry's main key in 43, 71 in all.
    // Shorter values are padded, so "PI01" and "INV1    000001" can be given as they are.
    static std::string key_of(const char *source, const char *invoice_line, const NlcohisRec &e)
    {
        return fieldtext::printed("%-6.6s%-22.22s%-43.43s", source, invoice_line, commitrows::MainKey(e));
    }
    static bool waiting(const std::string &key, NlintcomRec &out) { return row(TABLE_NLINTCOM, key, out); }
};

TEST_P(Interim, AReleaseWaitsOnceWithTheEntryOfItsFlavourAndItsProject)
{
    const NlcohisRec current = release("ORD500       1", 3, -60);
    const NlcohisRec gross = release("ORD500       1", 4, -70);
    NlcohisX current_x{}, gross_x{};
    current_x.exrate1 = 1.1;
    std::snprintf(current_x.exop1, sizeof current_x.exop1, "*");
    gross_x.exrate1 = 2.2;
    // The source is read and written by the call, so it needs a buffer of six characters and a
    // terminator, not a literal.
    char source[7] = "";
    // Both flavours are passed and the last argument picks one: "C" takes the current entry with
    // its rates, sequence 3 and 1.1, and "G" further down takes the gross one, sequence 4 and 2.2.
    NlintcomAddEntry(source, "INV1    000001", &current, &current_x, &gross, &gross_x, "PROJ1", "LABOUR", "202607",
                     "REQ500       1", 2, "C");
    EXPECT_STREQ(source, "PIINST") << "an invoice without a posting source";
    NlintcomRec r;
    ASSERT_TRUE(waiting(key_of("PIINST", "INV1    000001", current), r));
    EXPECT_EQ(std::string(r.order_no), "ORD500    ");
    EXPECT_EQ(std::string(r.order_key, 42), std::string(current.order_key, 42));
    EXPECT_STREQ(r.closed, "n");
    EXPECT_STREQ(r.doc_reference, "INV1");
    EXPECT_STREQ(r.project, "PROJ1");
    EXPECT_STREQ(r.expense_code, "LABOUR");
    EXPECT_STREQ(r.project_period, "202607");
    EXPECT_STREQ(r.requisition_line, "REQ500       1");
    EXPECT_DOUBLE_EQ(r.amount, -60);
    EXPECT_DOUBLE_EQ(r.base_amount, -30);
    EXPECT_DOUBLE_EQ(r.outstanding, 40);
    EXPECT_DOUBLE_EQ(r.exrate1, 1.1);
    EXPECT_STREQ(r.exop1, "*");
    EXPECT_EQ(+r.decimals, 2);

    // Only the amount differs, so the key is the same. The call neither replaces nor adds to the
    // waiting row, and the blank project does not wipe PROJ1.
    NlcohisRec changed = current;
    changed.amount = -999;
    NlintcomAddEntry(source, "INV1    000001", &changed, &current_x, &gross, &gross_x, "", "", "", "", 2, "C");
    ASSERT_TRUE(waiting(key_of("PIINST", "INV1    000001", current), r));
    EXPECT_DOUBLE_EQ(r.amount, -60) << "a second row of the same key is not written";
    EXPECT_STREQ(r.project, "PROJ1");

    char own_source[7] = "PI02";
    NlintcomAddEntry(own_source, "INV1    000001", &current, &current_x, &gross, &gross_x, "", "", "", "", 2, "G");
    ASSERT_TRUE(waiting(key_of("PI02", "INV1    000001", gross), r)) << "the gross flavour keys by the gross entry";
    EXPECT_DOUBLE_EQ(r.amount, -70);
    EXPECT_DOUBLE_EQ(r.exrate1, 2.2);
    EXPECT_STREQ(r.project, "");
}

TEST_P(Interim, AnAmountIsAddedToTheWaitingRowOnlyAndTheKeyCanBeLookedForByPrefix)
{
    const NlcohisRec current = release("ORD510       1", 2, -10);
    NlcohisX x{};
    char source[7] = "PI01";
    NlintcomAddEntry(source, "INV2    000001", &current, &x, nullptr, nullptr, "", "", "", "", 2, "C");
    // -10 - 1.004 is rounded to -11.00, and -11.00 - 0.004 again to -11.00. Adding both before
    // rounding would give -11.008 and so -11.01.
    NlintcomAddAmount(source, "INV2    000001", commitrows::MainKey(current), -1.004, 2);
    NlintcomAddAmount(source, "INV2    000001", commitrows::MainKey(current), -0.004, 2);
    NlintcomRec r;
    ASSERT_TRUE(waiting(key_of("PI01", "INV2    000001", current), r));
    EXPECT_DOUBLE_EQ(r.amount, -11) << "rounded at each addition";
    EXPECT_DOUBLE_EQ(r.base_amount, -5) << "the base amount stays";
    NlintcomAddAmount(source, "INV3    000001", commitrows::MainKey(current), 5, 2);
    EXPECT_FALSE(waiting(key_of("PI01", "INV3    000001", current), r)) << "no row: nothing written";

    // -1 means that a row begins with the given number of characters, 0 that none does. "INV3"
    // agrees with the waiting row in nine characters and fails on the tenth, while nine alone are
    // enough to match.
    EXPECT_EQ(NlintcomHasPrefix("PI01  INV2", 10), -1);
    EXPECT_EQ(NlintcomHasPrefix("PI01  INV3", 10), 0);
    EXPECT_EQ(NlintcomHasPrefix("PI01  INV", 9), -1);
    EXPECT_EQ(NlintcomHasPrefix("PI09", 4), 0) << "past the last row";
}

TEST_P(Interim, TheHistoriesOpenedFollowTheSwitchesAndKeys)
{
    struct Case {
        bool extended;
        const char *current, *gross;
        bool c_open, g_open;
    };
    // Without DA0585 the settings are not looked at: the current history opens though its key is
    // blank, and the gross one stays shut in spite of its "YES". With it each history follows its
    // own key.
    const Case cases[] = {{false, "", "YES", true, false},
                          {true, "YES", "", true, false},
                          {true, "", "YES", false, true},
                          {true, "YES", "YES", true, true}};
    for (const Case &c : cases) {
        install(c.extended ? std::initializer_list<const char *>{"DA0585"} : std::initializer_list<const char *>{});
        testco::set_key("NLCOMMCURR", c.current);
        testco::set_key("NLCOMMGRS", c.gross);
        CommitDocument document{};
        document.kind = 'O';
        // 7 is a value that proves the call wrote each handle: a history left shut must come back
        // below zero, not just untouched.
        int current = 7, vote_ledger = 7, gross = 7;
        PoOpenCommitmentFiles(&document, &current, &vote_ledger, &gross);
        EXPECT_EQ(current >= 0, c.c_open) << c.extended << c.current << c.gross;
        EXPECT_EQ(gross >= 0, c.g_open) << c.extended << c.current << c.gross;
        EXPECT_EQ(vote_ledger, -1) << "no vote ledger installed";
        if (c.c_open) {
            EXPECT_EQ(current, FileHandle(TABLE_NLCOHIS, 2));
        }
        if (c.g_open) {
            EXPECT_EQ(gross, FileHandle(TABLE_NLCOHISG, 2));
        }
        PoCloseCommitmentFiles(current, vote_ledger, gross);
    }
    // The settings of the last case still hold. A null document and null handles are accepted, and
    // the one handle asked for is opened.
    int current = 7;
    PoOpenCommitmentFiles(nullptr, &current, nullptr, nullptr);
    EXPECT_GE(current, 0) << "arguments left out are not opened";
}

ORDFEED_ON_BOTH_BACKENDS(Interim);

}  // namespace

// Shares of purchase document lines with their extension columns, and the
// period a line's shares carry.
#include <string>

#include "filex.h"
#include "po_fixture.h"
#include "ponl.h"
#include "ponlcom.h"
#include "porecs.h"
#include "syskeys_fake.h"

namespace {

constexpr int kPonlcode = 27;
constexpr int kPoinvd = 49;
constexpr int kShareExtensionSize = 55;
constexpr int kNonRecovVatAt = 15;

class PoLineSharesTest : public pofix::Company {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        pofix::clear_table(pofix::table_path(kPonlcode));
        pofix::set_key("NL_INSTAL", "NO");
        pofix::set_key("PR_INSTAL", "NO");
        pofix::set_key("JC_INSTAL", "NO");
    }
    void TearDown() override
    {
        install({});
        pofix::Company::TearDown();
    }
    // The new list goes in before the caches are dropped, so whatever is worked out next is worked
    // out from it. TearDown sends an empty list through the same steps.
    void install(std::initializer_list<const char *> names)
    {
        projects.install(names);
        ResetPredicateCells();
        ResetPoReqKeys();
        FileCloseAllSlots();
        FXForgetTable(kPonlcode);   // presence of the groups is worked out again
    }
    static void add_share(const char *line_key, int share, double non_recoverable)
    {
        PonlcodeRec r;
        std::memset(&r, 0, sizeof r);
        // The key is 29 characters: the type letter, the line key blank-padded to 22 and a
        // six-digit share number. Share 1 of a 14-character line key is the letter O, those 14
        // characters, 8 blanks and 000001.
        std::snprintf(r.nl_key, sizeof r.nl_key, "O%-22.22s%06d", line_key, share);
        std::snprintf(r.post_code, sizeof r.post_code, "4000-0001");
        char extension[kShareExtensionSize] = {};
        // The amount fills bytes 15 to 22 of the 55, an offset not aligned for a double, so it is
        // copied as bytes.
        std::memcpy(extension + kNonRecovVatAt, &non_recoverable, sizeof non_recoverable);
        SelectExtensions(kPonlcode, 217);
        ASSERT_TRUE(FileWriteX(kPonlcode, 2, -1, &r, extension, 0, sizeof r, sizeof extension));
    }
    static int shares_of(const char *line_key)
    {
        char key[64];
        std::snprintf(key, sizeof key, "O%-22.22s", line_key);
        int h = dbi_open(pofix::table_path(kPonlcode).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        char k[DBI_KEY_SIZE + 1];
        std::snprintf(k, sizeof k, "%s", key);
        PonlcodeRec r;
        int n = 0;
        // The key given is the 23-character prefix without a share number, and this read only sets
        // the place, so its result is ignored. The loop then counts rows until the prefix changes
        // or a read fails.
        dbi_read(h, DBI_READ_D, k, 1, 0, &r, sizeof r);
        while (dbi_read(h, DBI_READ_N, k, 1, 0, &r, sizeof r) >= 0 && std::strncmp(r.nl_key, key, 23) == 0)
            ++n;
        dbi_close(h, 0);
        return n;
    }
};

TEST_F(PoLineSharesTest, DeletingALineTotalsItsNonRecoverableVat)
{
    install({"DA0370"});
    add_share("000800       1", 0, 1.25);
    add_share("000800       1", 1, 2.5);
    add_share("000800       2", 0, 40);
    double total = -1;
    // The total starts at -1 to show that it is set, not added to: 1.25 + 2.5 gives 3.75, where
    // adding would leave 2.75 and taking in the next line's share 43.75.
    PoNlDeleteLineCodes("000800       1", 'O', 1, &total);
    EXPECT_DOUBLE_EQ(total, 3.75);
    EXPECT_EQ(shares_of("000800       1"), 0);
    EXPECT_EQ(shares_of("000800       2"), 1) << "the next line keeps its share";

    // Without the total asked for, the caller's number is left alone.
    total = 7;
    PoNlDeleteLineCodes("000800       2", 'O', 0, &total);
    EXPECT_DOUBLE_EQ(total, 7);
    EXPECT_EQ(shares_of("000800       2"), 0);
}

TEST_F(PoLineSharesTest, InvoiceLineWithoutItsRowKeepsThePostingPeriod)
{
    // With commitments by period, an invoice line leads to its order through
    // the invoice line row; none on file: the ledger period stands.
    install({"DA0269"});
    pofix::clear_table(pofix::table_path(kPoinvd));
    char period[5] = "";
    PoNlCommitmentPeriod('I', "SUPP0001INV0000000001 ", period);
    char expected[5] = "";
    // The expected period is worked out from the same keys, so the test does not depend on a fixed
    // period. The length check below keeps two empty strings from passing as equal.
    PrPostingPeriod(LoadPoReqKeys(), expected);
    EXPECT_STREQ(period, expected);
    EXPECT_EQ(std::strlen(period), 4u);
}

}  // namespace

// Cash-book helpers on a company of each backend: the walk over one batch,
// transaction headers with the extension files their columns call for, and
// bank codes through their system keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "cbrecs.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "gentables.h"
#include "syskeys_fake.h"
#include "sysrecs.h"
#include "tables.h"
#include "xstructs.h"

namespace {

// Builds keys and records by hand, passes them to the cash-book functions and checks both the
// answers and the rows left on file. The builders feed one another: text parts become a key
// string, and the key becomes the start of a zeroed record. A locked read and the rewrite after it
// must name the same slot. Checks that need extension files run in a child process and report back
// by exit code alone.
std::string path_of(int table) { return std::string(FilePrefix(table)) + FileName(table); }

bool row_there(int table, const std::string &key)
{
    return testco::row_exists(path_of(table), key.c_str());
}

// The parts are cut to their fields and CbbatchKey1Build lays them out right-aligned at fixed
// widths: code B1 comes out as six blanks and B1, number 3 as five blanks and 3. The result is
// copied into a string up to its terminator, so it outlives the local buffer.
std::string batch_key(const char *code, const char *second, const char *third, int number)
{
    CbbatchKey1Parts p = {};
    std::snprintf(p.part1, sizeof p.part1, "%s", code);
    std::snprintf(p.part2, sizeof p.part2, "%s", second);
    std::snprintf(p.part3, sizeof p.part3, "%s", third);
    p.part4 = number;
    char key[CBBATCHKEY1_SIZE];
    CbbatchKey1Build(key, &p);
    return key;
}

std::string header_key(const char *a, const char *b, const char *c, const char *d)
{
    CbtranhKeyParts p = {};
    std::snprintf(p.part1, sizeof p.part1, "%s", a);
    std::snprintf(p.part2, sizeof p.part2, "%s", b);
    std::snprintf(p.part3, sizeof p.part3, "%s", c);
    std::snprintf(p.part4, sizeof p.part4, "%s", d);
    char key[CBTRANHKEY_SIZE];
    CbtranhKeyBuild(key, &p);
    return key;
}

CbtranhRec header(const std::string &key)
{
    CbtranhRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(&r, key.c_str(), key.size() + 1);   // the record begins with its key
    return r;
}

CbtranhX extension(char flag1, char flag2, const char *source_document, const char *stat_document)
{
    CbtranhX x;
    std::memset(&x, 0, sizeof x);
    x.trn_mc_extension[0] = flag1;
    x.stat_mc_extension[0] = flag2;
    std::snprintf(x.trn_currency, sizeof x.trn_currency, "USD");
    x.trn_amount = 12.5;
    std::snprintf(x.source_document, sizeof x.source_document, "%s", source_document);
    std::snprintf(x.stat_document, sizeof x.stat_document, "%s", stat_document);
    return x;
}

class CashBook : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it is
        // tested here before going on without a company.
        if (IsSkipped() || HasFatalFailure()) return;
        scr_script_push("");
    }

    static void put_batch_row(const std::string &key)
    {
        CbbatchRec r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(&r, key.c_str(), key.size() + 1);
        ASSERT_EQ(CbbatchWrite(&r, 2, 0), 1) << key << " " << *Geterrcode();
    }

    // Headers written with their extension files present for the run: the
    // run's answer, 0 when every check held.
    int headers_with_extension_files();
};

TEST_P(CashBook, BatchWalkStopsAtTheNextBatchCode)
{
    put_batch_row(batch_key("B0", "REF", "X", 9));
    for (int n : {1, 2, 3}) put_batch_row(batch_key("B1", "REF", "X", n));
    put_batch_row(batch_key("B2", "REF", "X", 1));

    // With blank second and third parts and number 0 the start key sorts before the first row of
    // B1, so the walk opens on number 1. The start answers -1, the steps 1 for a row and 0 at the
    // end.
    EXPECT_EQ(CbbatchScanStart(batch_key("B1", "", "", 0).c_str(), 0, 1), -1);
    CbbatchRec row;
    for (int n : {1, 2, 3}) {
        ASSERT_EQ(CbbatchScanNext(&row), 1) << n;
        EXPECT_EQ(std::string(row.batch_code, 8), "      B1");
        EXPECT_EQ(std::string(row.batch_number), "     " + std::to_string(n));
    }
    // To see that the batch code has changed the walk has to read the next row, so the buffer
    // holds B2's row although the answer is 0. A caller must not take it for a row of its batch.
    EXPECT_EQ(CbbatchScanNext(&row), 0);   // the first row of B2
    EXPECT_EQ(std::string(row.batch_code, 8), "      B2");

    // A walk from a row's own key goes on after it; the table's end answers 0.
    EXPECT_EQ(CbbatchScanStart(batch_key("B2", "REF", "X", 1).c_str(), 1, 3), -1);
    EXPECT_EQ(CbbatchScanNext(&row), 0);
    // The answer 0 also comes when the batch changes; the error code is what tells the table's
    // end.
    EXPECT_EQ(*Geterrcode(), ENDFILE);

    // A new start replaces the walk before, slot and lock with it.
    EXPECT_EQ(CbbatchScanStart(batch_key("B1", "REF", "X", 1).c_str(), 1, 2), -1);
    ASSERT_EQ(CbbatchScanNext(&row), 1);
    EXPECT_EQ(std::string(row.batch_number), "     2");
    std::memcpy(row.filler_1, "changed", 7);
    EXPECT_EQ(CbbatchRewrite(&row, 2), 1);   // read with lock on the walk's slot
    EXPECT_EQ(CbbatchUnlock(2), 1);
    CbbatchRec back;
    char key[CBBATCHKEY1_SIZE];
    std::snprintf(key, sizeof key, "%s", batch_key("B1", "REF", "X", 2).c_str());
    ASSERT_EQ(CbbatchRead(&back, 0, 1, 'D', 1, key), 1);
    EXPECT_EQ(std::string(back.filler_1, 7), "changed");
}

// A flag counts only as a capital 'Y'. The pair 'y' and blank gives 0 and 0, and a zero byte in
// the first flag does not keep the second from answering 1.
TEST_P(CashBook, ExtensionFlags)
{
    const struct {
        char flag1, flag2;
        int first, second;
    } cases[] = {{'Y', 'N', 1, 0}, {'N', 'Y', 0, 1}, {'y', ' ', 0, 0}, {'\0', 'Y', 0, 1}};
    for (auto &c : cases) {
        const CbtranhX x = extension(c.flag1, c.flag2, "", "");
        EXPECT_EQ(CbtranhExtFlag1(&x), c.first) << c.flag1;
        EXPECT_EQ(CbtranhExtFlag2(&x), c.second) << c.flag2;
    }
}

// Without the projects of its extension files a header moves its base row only.
TEST_P(CashBook, HeaderWithoutItsExtensionFilesIsTheBaseRow)
{
    const std::string key = header_key("AB", "1", "2", "7");
    const CbtranhRec r = header(key);
    const CbtranhX x = extension('Y', 'Y', "DOC", "DOC");
    ASSERT_EQ(CbtranhWriteExt(&r, &x, 2, 0), 1);
    CbtranhRec back;
    CbtranhX xback;
    // The filler shows that the read clears the extension part itself: without that, 'z' would
    // still stand in the flag.
    std::memset(&xback, 'z', sizeof xback);
    char k[CBTRANHKEY_SIZE];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    ASSERT_EQ(CbtranhReadX(&back, &xback, 0, 1, 'D', 1, k), 1);
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(xback.trn_mc_extension[0], '\0');
    EXPECT_FALSE(row_there(TABLE_CBTRNHMC, key));
    EXPECT_FALSE(row_there(TABLE_CBTRNHDC, key));
}

// Failures come back as numbers: 200 or 300 plus the header's last key part for a wrong currency
// or document file, 401 and up for the read and rewrite steps. The first failure ends the run.
int CashBook::headers_with_extension_files()
{
    fakekeys::Projects projects;
    // The projects and keys have to be in place before the first header call, which would
    // otherwise settle the tables as having no extension files.
    projects.install({"DA0659", "DA0813", "DA1169"});
    testco::set_key("NL_INSTAL", "YES");
    testco::set_key("NLDOCCB", "YES");
    // A 'Y' in either flag calls for the currency file, and text in either document for the
    // document file. Header 3 has 'Y' in the second flag and DOC3, so both; header 5 has a
    // document of three blanks, which counts as none.
    const struct {
        const char *last;
        char flag1, flag2;
        const char *source_document, *stat_document;
        bool currency_file, document_file;
    } cases[] = {
        {"1", 'N', ' ', "", "", false, false},   {"2", 'Y', 'N', "", "", true, false},
        {"3", 'N', 'Y', "", "DOC3", true, true}, {"4", ' ', ' ', "DOC4", "", false, true},
        {"5", ' ', ' ', "   ", "", false, false},
    };
    int failed = 0;
    for (auto &c : cases) {
        const std::string key = header_key("AB", "1", "2", c.last);
        const CbtranhRec r = header(key);
        const CbtranhX x = extension(c.flag1, c.flag2, c.source_document, c.stat_document);
        if (CbtranhWriteExt(&r, &x, 2, 0) != 1) return 100 + ++failed;
        if (row_there(TABLE_CBTRNHMC, key) != c.currency_file) return 200 + std::atoi(c.last);
        if (row_there(TABLE_CBTRNHDC, key) != c.document_file) return 300 + std::atoi(c.last);
    }
    // Read and rewrite move every present extension file.
    const std::string key = header_key("AB", "1", "2", "3");
    char k[CBTRANHKEY_SIZE];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    CbtranhRec back;
    CbtranhX xback;
    if (CbtranhReadX(&back, &xback, 1, 2, 'D', 1, k) != 1) return 401;
    if (xback.trn_amount != 12.5 || std::string(xback.stat_document) != "DOC3") return 402;
    xback.trn_amount = 99;
    if (CbtranhRewriteX(&back, &xback, 2) != 1) return 403;
    std::memset(&xback, 0, sizeof xback);
    if (CbtranhReadX(&back, &xback, 0, 1, 'D', 1, k) != 1 || xback.trn_amount != 99) return 404;

    // A header written with neither file gains both on a rewrite.
    const std::string first = header_key("AB", "1", "2", "1");
    std::snprintf(k, sizeof k, "%s", first.c_str());
    if (CbtranhReadX(&back, &xback, 1, 2, 'D', 1, k) != 1) return 405;
    if (CbtranhRewriteX(&back, &xback, 2) != 1) return 406;
    // Neither file had a row to replace, so the rewrite had to add them.
    if (!row_there(TABLE_CBTRNHMC, first) || !row_there(TABLE_CBTRNHDC, first)) return 407;
    return 0;
}

TEST_P(CashBook, HeaderWritesTheExtensionFilesItsColumnsCallFor)
{
    // In this style the child starts the test program anew rather than forking the running one, so
    // it inherits none of the choices settled by earlier tests. std::exit skips the fixture's
    // normal clean-up, hence the TearDown by hand.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Which extension files a table has is settled once a run: a run of its
    // own, which also removes the company it made.
    EXPECT_EXIT(
        {
            const int answer = headers_with_extension_files();
            TearDown();
            std::exit(answer);
        },
        ::testing::ExitedWithCode(0), "");
}

// The lookup goes in two steps: the system key CBBANK plus the code names an account, and the
// account finds the bank row. B2 has a key whose account has no bank row, B3 has no key. Both
// failures answer 0, with different popups; success answers -1.
TEST_P(CashBook, BankCodeFindsItsAccount)
{
    CbbankRec bank;
    std::memset(&bank, 0, sizeof bank);
    std::snprintf(bank.bank_account, sizeof bank.bank_account, "BANKACC1");
    ASSERT_EQ(CbbankWrite(&bank, 2, 0), 1);
    testco::set_key("CBBANKB1", "BANKACC1      ");   // blanks after the account
    testco::set_key("CBBANKB2", "NOSUCHACC");

    const struct {
        const char *code;
        int answer;
        const char *popup;
    } cases[] = {
        {"B1", -1, nullptr},
        {"B2", 0, "cb_acc_not_found"},
        {"B3", 0, "cbbank_not_found"},
        {"B1XXXXXXXXXX", 0, "cbbank_not_found"},   // longer than a key name: not "CBBANKB1XXX"
    };
    for (auto &c : cases) {
        scr_log_clear();
        CbbankRec found;
        std::memset(&found, 0, sizeof found);
        EXPECT_EQ(CbBankLookup(c.code, &found), c.answer) << c.code;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.code;
        } else {
            EXPECT_STREQ(found.bank_account, "BANKACC1");
            EXPECT_STREQ(Getsyrec() + offsetof(SysdirRec, key_value), "BANKACC1");   // trimmed in place
            EXPECT_EQ(scr_log_find("POPUP", 0), -1);
        }
    }
}

TEST(CashBookKeys, BankKeyCopiedWithinItsSize)
{
    const std::string long_key(40, 'K');
    const struct {
        const char *source;
        std::string copied;
    } cases[] = {{"BANK1", "BANK1"}, {"", ""}, {long_key.c_str(), std::string(CBBANK_KEY_SIZE - 1, 'K')}};
    for (auto &c : cases) {
        // Eight spare bytes filled with '#' make an overrun visible. Forty K's are cut to one less
        // than the size, leaving room for the terminator.
        char destination[CBBANK_KEY_SIZE + 8];
        std::memset(destination, '#', sizeof destination);
        CbbankKeyCopy(destination, c.source);
        EXPECT_EQ(std::string(destination), c.copied);
        EXPECT_EQ(destination[CBBANK_KEY_SIZE], '#');   // nothing past the key's size
    }
}

ORDFEED_ON_BOTH_BACKENDS(CashBook);

} // namespace

// Price rows and transaction codes of purchase-order lines, and the nominal
// code shares of purchase document lines.
#include <string>
#include <vector>

#include "cwin.h"
#include "elsewhere.h"
#include "korel.h"
#include "plrecs.h"
#include "po_fixture.h"
#include "ponl.h"
#include "porecs.h"
#include "table_rows.h"

namespace {

using pofix::drop_key;
using pofix::set_key;

constexpr int kPodetc = 739;
constexpr int kPonlcode = 27;

// Both tables are emptied before each test, so share_keys() returns just the rows that the test
// itself caused, and counts of them can be exact.
class PoLinesTest : public pofix::Company {
protected:
    void SetUp() override
    {
        pofix::clear_table(pofix::table_path(kPodetc));
        pofix::clear_table(pofix::table_path(kPonlcode));
        set_key("NL_INSTAL", "NO");
        set_key("PR_INSTAL", "NO");
        set_key("JC_INSTAL", "NO");
    }
    static PodetRec line(const char *order, int number, double price)
    {
        PodetRec l;
        std::memset(&l, 0, sizeof l);
        char key[32];
        std::snprintf(key, sizeof key, "%-10s%4d", order, number);
        std::memcpy(l.order_no, key, 10);
        std::memcpy(l.line_no, key + 10, 4);
        l.unit_qty_decimals[0] = '2';
        l.order_price_ou = price;
        return l;
    }
    static void add_share(char type, const char *line_key, int share, const char *code)
    {
        PonlcodeRec r;
        std::memset(&r, 0, sizeof r);
        // The row key is the type letter, the line key padded to 22 and the share number in six
        // digits. Tests that look a row up directly must build it with the same format.
        std::snprintf(r.nl_key, sizeof r.nl_key, "%c%-22.22s%06d", type, line_key, share);
        std::snprintf(r.post_code, sizeof r.post_code, "%s", code);
        pofix::put_row(pofix::table_path(kPonlcode), &r, sizeof r, r.nl_key);
    }
    static std::vector<std::string> share_keys()
    {
        std::vector<std::string> keys;
        for (const PonlcodeRec &r : testco::stored_rows<PonlcodeRec>(pofix::table_path(kPonlcode)))
            keys.push_back(r.nl_key);
        return keys;
    }
};

TEST_F(PoLinesTest, PriceRowOfAnUnpricedLine)
{
    PodetRec l = line("000500", 1, 4.25);
    std::string dir = GetSysKey("POFILESDD", "00");
    PoRecordLinePrice(dir.c_str(), &l, 2);
    PodetcRec row;
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPodetc), "000500       1", &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.unit_price, 4.25);
    l.order_price_ou = 5.5;
    PoRecordLinePrice(dir.c_str(), &l, 2);
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPodetc), "000500       1", &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.unit_price, 5.5) << "a second call rewrites the row";

    // The price changes together with the quantity, so a row still at 5.5 shows that the call
    // wrote nothing; with the old price a rewrite would go unnoticed.
    l.qty_3 = 1;
    l.order_price_ou = 9;
    PoRecordLinePrice(dir.c_str(), &l, 2);
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPodetc), "000500       1", &row, sizeof row));
    EXPECT_DOUBLE_EQ(row.unit_price, 5.5) << "a line with a quantity leaves the row alone";
}

TEST_F(PoLinesTest, TransactionCodesByMode)
{
    set_key("POTRANCOA", "");
    set_key("POTRANCOB", "D");
    set_key("POTRANCOC", "X");
    PoheadRec h;
    PodetRec l;
    PlsuppRec s;
    std::memset(&h, 0, sizeof h);
    std::memset(&l, 0, sizeof l);
    std::memset(&s, 0, sizeof s);
    std::strcpy(h.trans_code_2, "HEAD2");
    std::strcpy(s.trans_code_1, "SUP1");
    std::strcpy(s.trans_code_2, "SUP2");
    std::strcpy(s.trans_code_3, "SUP3");
    // Without a line the call fills the header alone: the two empty codes take the supplier's,
    // while HEAD2, already set, stays.
    PoApplyTransactionCodes(&h, nullptr, &s);
    EXPECT_STREQ(h.trans_code_1, "SUP1");
    EXPECT_STREQ(h.trans_code_2, "HEAD2");
    EXPECT_STREQ(h.trans_code_3, "SUP3");
    // With a line given, the line's codes are filled from the header left by the first call. Code
    // 2 shows the effect of the D mode: it takes SUP2 although the header holds HEAD2.
    PoApplyTransactionCodes(&h, &l, &s);
    EXPECT_STREQ(l.trans_code_1, "SUP1");   // from the header
    EXPECT_STREQ(l.trans_code_2, "SUP2");   // from the supplier
    EXPECT_STREQ(l.trans_code_3, "SUP3");
}

TEST_F(PoLinesTest, SplitLineIsLeftToItsSharesAndShownAsMany)
{
    add_share('O', "000600       1", 0, "1000-0001");
    add_share('O', "000600       1", 1, "1000-0002");
    PoNlCodesOpen("", 1.0);
    // The same -1 comes back when a share is written, so the result alone cannot tell that a split
    // line was skipped. That is why the first share is read back and must still hold 1000-0001.
    EXPECT_EQ(PoNlWriteLineCode("000600       1", "9999-9999", 10, nullptr, nullptr, 2, 1, 'O', 0,
                                "", "", ""),
              -1);
    PonlcodeRec r;
    char key[40];
    std::snprintf(key, sizeof key, "O%-22.22s%06d", "000600       1", 0);
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPonlcode), key, &r, sizeof r));
    EXPECT_STREQ(r.post_code, "1000-0001");
    char code[40] = "";
    // The expected text is taken from the message file and cut to 16 characters, so a change of
    // wording does not break the test. It must come back both as the result and in the caller's
    // buffer.
    std::string many = std::string(fmsg("many", 0)).substr(0, 16);
    EXPECT_EQ(std::string(PoNlLineCode("000600       1", "ABC", nullptr, nullptr, code, 'O',
                                       nullptr, nullptr)),
              many);
    EXPECT_EQ(std::string(code), many);
    PoNlCodesClose();
}

TEST_F(PoLinesTest, SingleShareWrittenAndReadBack)
{
    // The 2.0 given here does not scale the stored value: 10.005 is kept as 10.01, rounded to two
    // decimals, not doubled.
    PoNlCodesOpen("", 2.0);
    EXPECT_EQ(PoNlWriteLineCode("000601       1", "4000-0100", 10.005, nullptr, nullptr, 2, 1, 'O',
                                0, "", "", ""),
              -1);
    PonlcodeRec r;
    char key[40];
    std::snprintf(key, sizeof key, "O%-22.22s%06d", "000601       1", 0);
    ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPonlcode), key, &r, sizeof r));
    EXPECT_STREQ(r.post_code, "4000-0100");
    EXPECT_DOUBLE_EQ(r.value, 10.01);
    EXPECT_STREQ(PoNlLineCode("000601       1", "", nullptr, nullptr, nullptr, 'O', nullptr, nullptr),
                 "4000-0100");
    PoNlCodesClose();
}

TEST_F(PoLinesTest, BlankCodeNeedsTrustOrProjects)
{
    PoNlCodesOpen("", 1.0);
    // The key press is queued beforehand because the next call puts up the enter_code pop-up and
    // waits for an answer inside itself. A blank code then gives 0 and no row.
    scr_script_push("RETURN");
    EXPECT_EQ(PoNlWriteLineCode("000602       1", "", 1, nullptr, nullptr, 2, 0, 'O', 0, "", "", ""), 0);
    EXPECT_GE(scr_log_find("enter_code", 0), 0);
    EXPECT_TRUE(share_keys().empty());
    // Only the flag before the type letter differs from the call above, 1 instead of 0, and with
    // it the blank code is accepted and a row is stored.
    EXPECT_EQ(PoNlWriteLineCode("000602       1", "", 1, nullptr, nullptr, 2, 1, 'O', 0, "", "", ""), -1);
    EXPECT_EQ(share_keys().size(), 1u);
    PoNlCodesClose();
}

TEST_F(PoLinesTest, DefaultCodeFromCategoryThenPlainKey)
{
    // The category is appended to the plain key name: ABC finds PONLACCABC and gets 5000-0001,
    // while XYZ has no key of its own and falls back to PONLACC and 5000-0000.
    set_key("PONLACCABC", "5000-0001");
    set_key("PONLACC", "5000-0000");
    PoNlCodesOpen("", 1.0);
    char code[40] = "";
    EXPECT_STREQ(PoNlLineCode("000603       1", "ABC", nullptr, nullptr, code, 'O', nullptr, nullptr),
                 "5000-0001");
    // The buffer is emptied so that the second lookup does not start with the first one's answer
    // in it.
    code[0] = '\0';
    EXPECT_STREQ(PoNlLineCode("000603       1", "XYZ", nullptr, nullptr, code, 'O', nullptr, nullptr),
                 "5000-0000");
    PoNlCodesClose();
    drop_key("PONLACCABC");
}

TEST_F(PoLinesTest, CopyAndDeleteShares)
{
    for (int i = 0; i < 3; ++i) add_share('O', "000700       2", i, "6000-0001");
    add_share('R', "REQ000000000001A  1", 0, "7000-0001");
    add_share('R', "REQ000000000001A  2", 0, "7000-0002");
    add_share('R', "REQ000000000002A  1", 0, "7000-0003");
    PoNlCopyLineCodes('O', "000700       2", 'I', "INV0000000000001   1");
    std::vector<std::string> keys = share_keys();
    std::vector<std::string> copies;
    for (auto &k : keys)
        if (k[0] == 'I') copies.push_back(k.substr(23));
    EXPECT_EQ(copies, (std::vector<std::string>{"000000", "000001", "000002"}));

    // The document is named by type D, yet the rows it removes carry the letter R. Both lines of
    // 1A go; 2A, which differs in a single digit, must stay, so the match has to cover the whole
    // 16-character number.
    PoNlDeleteDocumentCodes("REQ000000000001A", 'D');
    int requisition_rows = 0;
    for (auto &k : share_keys())
        if (k[0] == 'R') {
            ++requisition_rows;
            EXPECT_EQ(k.substr(1, 16), "REQ000000000002A");
        }
    EXPECT_EQ(requisition_rows, 1);

    // No total is wanted here, so a null pointer is passed for it along with the 0 flag.
    PoNlDeleteLineCodes("000700       2", 'O', 0, nullptr);
    for (auto &k : share_keys()) EXPECT_NE(k[0], 'O');
}

// A line found without shares is not assumed to stay without: a share that
// appears afterwards, from this process or another, is the one read and
// written next.
TEST_F(PoLinesTest, AShareAddedAfterALineWasFoundWithoutOneIsSeen)
{
    set_key("PONLACC", "5000-0000");
    const char *line = "000610       1";
    char first[40], second[40];
    std::snprintf(first, sizeof first, "O%-22.22s%06d", line, 0);
    std::snprintf(second, sizeof second, "O%-22.22s%06d", line, 1);
    const struct {
        const char *how;
        bool elsewhere;
    } cases[] = {{"this process", false}, {"another process", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        pofix::clear_table(pofix::table_path(kPonlcode));
        PoNlCodesOpen("", 1.0);
        char code[40] = "";
        // This first lookup finds no share and falls back to PONLACC. It has to come before the
        // share is added, as it gives the code a chance to remember the line as having none.
        EXPECT_STREQ(PoNlLineCode(line, "", nullptr, nullptr, code, 'O', nullptr, nullptr), "5000-0000");
        // In the second case the row is first stored under another line's key and then renamed
        // from outside, so this process never writes the key it later looks for. The choice of
        // share number compares pointers, not text, so callers must pass the arrays first and
        // second themselves.
        auto add = [&](const char *key, const char *post_code) {
            if (!c.elsewhere) return add_share('O', line, key == first ? 0 : 1, post_code);
            add_share('O', "000699       9", 0, post_code);
            char parked[40];
            std::snprintf(parked, sizeof parked, "O%-22.22s%06d", "000699       9", 0);
            elsewhere::update(pofix::table_path(kPonlcode).c_str(), "nl_key", key, "nl_key", parked);
        };
        add(first, "8000-0001");
        code[0] = '\0';
        EXPECT_STREQ(PoNlLineCode(line, "", nullptr, nullptr, code, 'O', nullptr, nullptr), "8000-0001");
        EXPECT_EQ(PoNlWriteLineCode(line, "8000-0002", 3, nullptr, nullptr, 2, 1, 'O', 0, "", "", ""), -1);
        PonlcodeRec r;
        ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPonlcode), first, &r, sizeof r));
        EXPECT_STREQ(r.post_code, "8000-0002") << "the share found is rewritten, not written beside";
        // One row in the table shows that the write replaced the added share; a remembered "no
        // share" would have led to an attempt at a second row or a refused write.
        EXPECT_EQ(share_keys().size(), 1u);

        add(second, "8000-0003");
        EXPECT_EQ(PoNlWriteLineCode(line, "9999-9999", 4, nullptr, nullptr, 2, 1, 'O', 0, "", "", ""), -1);
        ASSERT_TRUE(pofix::row_exists(pofix::table_path(kPonlcode), first, &r, sizeof r));
        EXPECT_STREQ(r.post_code, "8000-0002") << "a split line is left to its shares";
        PoNlCodesClose();
    }
}

TEST_F(PoLinesTest, UnknownDocumentTypeEndsTheRun)
{
    // The exit happens in a child process started by EXPECT_EXIT, so the test program itself goes
    // on. Both the exit status and the message on standard error are checked.
    EXPECT_EXIT(PoNlDeleteDocumentCodes("X", 'Q'), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                "Unknown transaction type");
}

}  // namespace

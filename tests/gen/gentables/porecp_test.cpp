// Purchase receipts in the wide table or the older one: the conversions both
// ways (a key too long for the older table refused, naming its field), reads
// and writes on both backends, the run's handle, the status letters and the
// column sums of the invoice cross-reference.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "porecp.h"
#include "row_holder.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// A wide receipt: the two key fields, then every byte of the rest set.
std::vector<char> wide_receipt(const char *first, const char *second)
{
    std::vector<char> rec(PORECP_WIDE_SIZE, '\0');
    std::snprintf(rec.data(), 13, "%s", first);
    std::snprintf(rec.data() + 13, 15, "%s", second);
    for (int b = 28; b < PORECP_WIDE_SIZE; ++b) rec[(size_t)b] = (char)('a' + b % 26);
    return rec;
}

// The refusal's message, naming the field.
bool popped_naming(const char *field)
{
    const int at = scr_log_find("column_value_too_long", 0);
    return at >= 0 && scr_log_find(field, at) >= 0;
}

TEST(ReceiptLayouts, OldAndWideConvertBothWays)
{
    std::vector<char> old(PORECP_OLD_SIZE, '\x7f'), wide(PORECP_WIDE_SIZE, '\x7f');
    std::vector<char> rec = wide_receipt("123456", "ORDER12345");
    ASSERT_EQ(Porecp2ToPorecp(old.data(), rec.data()), 1);
    EXPECT_STREQ(old.data(), "123456");
    EXPECT_EQ(old[7], '\0');
    EXPECT_STREQ(old.data() + 8, "ORDER12345");
    EXPECT_EQ(0, std::memcmp(old.data() + 20, rec.data() + 28, 388));
    PorecpToPorecp2(wide.data(), old.data());
    EXPECT_EQ(wide, rec) << "an older receipt comes back as the wide one it was";
}

TEST(ReceiptLayouts, AKeyTooLongForTheOlderTableIsRefusedNamingItsField)
{
    struct {
        const char *first, *second, *field;
    } cases[] = {
        {"12345678", "R1", "porecp.m first_key"},
        {"123456", "ORDER123456789", "porecp.m second_key"},
        {"12345\xc3\xa9", "R1", "porecp.m first_key"},   // the cut would split a character
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        scr_reset();
        scr_log_clear();
        std::vector<char> old(PORECP_OLD_SIZE, '\x7f');
        const std::vector<char> untouched = old;
        std::vector<char> rec = wide_receipt(c.first, c.second);
        EXPECT_EQ(Porecp2ToPorecp(old.data(), rec.data()), 0);
        EXPECT_GE(scr_log_find("column_value_too_long", 0), 0);
        EXPECT_TRUE(popped_naming(c.field));
        EXPECT_EQ(old, untouched);
    }
    // Blanks after the older width are no loss: an 8-character key of six
    // and two blanks is stored as its six.
    std::vector<char> old(PORECP_OLD_SIZE);
    std::vector<char> rec = wide_receipt("654321  ", "REF       ");
    ASSERT_EQ(Porecp2ToPorecp(old.data(), rec.data()), 1);
    EXPECT_STREQ(old.data(), "654321");
    EXPECT_STREQ(old.data() + 8, "REF       ");
}

TEST(ReceiptLayouts, StatusLetters)
{
    struct {
        const char *at164, *at346, *letter;
    } cases[] = {
        {"99", "", "P"}, {"55", "X", "D"}, {"10", "", "U"}, {"10", "   ", "U"}, {"10", "part", "S"}, {"", "x", "S"},
    };
    for (const auto &c : cases) {
        std::vector<char> rec(PORECP_WIDE_SIZE, '\0');
        std::strcpy(rec.data() + 164, c.at164);
        std::strcpy(rec.data() + 346, c.at346);
        EXPECT_STREQ(PorecpStatusText(rec.data()), c.letter) << c.at164 << "/" << c.at346;
    }
}

TEST(ReceiptLayouts, ANewReceiptsExtensionPartCarriesTheTimeAndDate)
{
    char ext[PORECP_EXT_SIZE];
    std::memset(ext, 'x', sizeof ext);
    Porecp2ExtDefaults(ext);
    double qty;
    std::memcpy(&qty, ext, sizeof qty);
    EXPECT_EQ(qty, 0.0);
    EXPECT_EQ(std::string(ext + 8), std::string(Getsystime()).substr(0, 10));
    EXPECT_EQ(std::string(ext + 19), std::string(Getsysdate()).substr(0, 9));
    EXPECT_EQ(std::strlen(ext + 8), 8u) << "hh:mm:ss";
    EXPECT_EQ(std::string(ext + 29, 21), std::string(21, '\0'));
}

class Receipts : public BackendCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        BackendCompany::SetUp();
        wide(false);
    }
    void wide(bool on)
    {
        projects_.install(on ? std::initializer_list<const char *>{"DA0526"} : std::initializer_list<const char *>{});
        ResetRunState();
    }
};

TEST_P(Receipts, TheOlderTableKeepsShortKeysAndHandsThemBackWide)
{
    const int h = PorecpHandle(1);
    ASSERT_GE(h, 0);
    std::vector<char> a = wide_receipt("100002", "ORD2"), b = wide_receipt("100001  ", "ORD1");
    ASSERT_GE(Porecp2Write(h, a.data(), nullptr, 0), 0);
    ASSERT_GE(Porecp2Write(h, b.data(), nullptr, 0), 0);
    std::vector<char> too_long = wide_receipt("10000399", "ORD3");
    EXPECT_EQ(Porecp2Write(h, too_long.data(), nullptr, 0), ERROR);
    EXPECT_GE(scr_log_find("porecp.m first_key", 0), 0);

    std::vector<char> back(PORECP_WIDE_SIZE, '\x01');
    char key[13] = "100001";
    ASSERT_EQ(Porecp2ReadEqual(h, key, 0, back.data(), nullptr), 1);
    std::vector<char> expected = wide_receipt("100001", "ORD1");
    EXPECT_EQ(back, expected);
    // A key that cannot be on the older table is missing there.
    char long_key[13] = "10000399";
    std::vector<char> kept = back;
    EXPECT_EQ(Porecp2ReadEqual(h, long_key, 0, back.data(), nullptr), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    EXPECT_EQ(back, kept);

    // The walk goes on in key order.
    ASSERT_EQ(Porecp2ReadNext(h, key, 0, back.data(), nullptr, 0), 1);
    EXPECT_STREQ(back.data(), "100002");
    EXPECT_EQ(Porecp2ReadNext(h, key, 0, back.data(), nullptr, 1), 0);

    // A rewrite goes through the same conversion.
    ASSERT_EQ(Porecp2ReadEqual(h, key, 1, back.data(), nullptr), 1);
    back[300] = 'Z';
    ASSERT_GE(Porecp2Rewrite(h, back.data(), nullptr), 0);
    std::vector<char> again(PORECP_WIDE_SIZE);
    ASSERT_EQ(Porecp2ReadEqual(h, key, 0, again.data(), nullptr), 1);
    EXPECT_EQ(again[300], 'Z');
}

TEST_P(Receipts, TheWideTableFindsOnlyTheKeyAskedFor)
{
    wide(true);
    const int h = PorecpHandle(1);
    ASSERT_GE(h, 0);
    std::vector<char> rec = wide_receipt("ABCDEF01", "ORDER1");
    ASSERT_GE(Porecp2Write(h, rec.data(), nullptr, 0), 0);

    // A key sharing its first six characters with a receipt on file is not that receipt.
    for (int lock : {0, 1}) {
        std::vector<char> back(PORECP_WIDE_SIZE, '\x01'), ext(PORECP_EXT_SIZE, '\x01');
        char key[13] = "ABCDEF00";
        EXPECT_EQ(Porecp2ReadEqual(h, key, lock, back.data(), ext.data()), 0);
        EXPECT_EQ(*Geterrcode(), MISSING);
        EXPECT_EQ(back, std::vector<char>(PORECP_WIDE_SIZE, '\x01'));
    }
    // Nor was it locked: another process takes it.
    {
        testco::RowHolder holder;
        EXPECT_TRUE(holder.hold(std::string(FilePrefix(TABLE_PORECP2)) + "porecp2.m", "ABCDEF01", PORECP_WIDE_SIZE,
                                20000));
    }

    // Written without an extension part, the receipt carries the time (the
    // date has a column only while DA0615 is installed).
    std::vector<char> back(PORECP_WIDE_SIZE), ext(PORECP_EXT_SIZE, '\x01');
    char key[13] = "ABCDEF01";
    const int again = PorecpHandle(1);
    ASSERT_EQ(Porecp2ReadEqual(again, key, 0, back.data(), ext.data()), 1);
    EXPECT_EQ(back, rec);
    EXPECT_EQ(std::strlen(ext.data() + 8), 8u);
    EXPECT_EQ(ext[10], ':');
}

TEST_P(Receipts, TheRunsHandleIsOpenedOnceAndAgainForAWriter)
{
    wide(true);
    const int enquiry = PorecpHandle(0);
    ASSERT_GE(enquiry, 0);
    EXPECT_EQ(PorecpHandle(0), enquiry) << "opened once";
    std::vector<char> rec = wide_receipt("R00001", "O1");
    const int writer = PorecpHandle(1);
    ASSERT_GE(writer, 0);
    ASSERT_GE(Porecp2Write(writer, rec.data(), nullptr, 1), 0) << "the handle given to a writer writes";
    EXPECT_EQ(PorecpHandle(0), writer) << "an update handle serves enquiries too";
    EXPECT_EQ(PorecpHandle(1), writer);
}

TEST_P(Receipts, CrossReferenceColumnsSummedOverTheirGroup)
{
    struct Row {
        const char *key;
        double a1, a2;
    } rows[] = {
        {"GROUP-A", 100.004, 1.0},   // the group's own key: part of it
        {"GROUP-A               001", 10.0, 2.0},
        {"GROUP-A               002", 20.0, 4.0},   // excluded below
        {"GROUP-A               003", 0.333, 8.0},
        {"GROUP-AB              001", 1000.0, 1000.0},   // another group
        {"GROUP-                001", 1000.0, 1000.0},
    };
    const int h = FileHandle(TABLE_POINVDCR, 2);
    for (const Row &r : rows) {
        char row[73] = {};
        std::snprintf(row, 49, "%s", r.key);
        std::memcpy(row + 49, &r.a1, 8);
        std::memcpy(row + 57, &r.a2, 8);
        ASSERT_GE(AWrite(h, row, sizeof row, 0), 0) << r.key;
    }
    EXPECT_DOUBLE_EQ(PoinvdcrSumColumn1("GROUP-A", "GROUP-A               002", 2), 110.34);
    EXPECT_DOUBLE_EQ(PoinvdcrSumColumn2("GROUP-A", "GROUP-A               002", 0), 11.0);
    EXPECT_DOUBLE_EQ(PoinvdcrSumColumn1("GROUP-A", "", 1), 130.3);
    EXPECT_DOUBLE_EQ(PoinvdcrSumColumn1("NO-SUCH-GROUP", "", 2), 0.0);
}

ORDFEED_ON_BOTH_BACKENDS(Receipts);

} // namespace

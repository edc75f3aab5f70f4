// The key text of a row against the key text the storage itself hands back
// for the same row: keys whose parts sit together, lie apart or out of order,
// carry terminated texts, or hold numbers and dates.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "temp_dir.h"

namespace {

// Copies the text without its NUL and pads nothing, so the bytes behind it stay as the row had
// them. The text must fit the column.
void put_text(std::vector<char> &row, const TableDescription *desc, const char *column, const char *text)
{
    const ColumnDescription *c = db_findcol(desc, column);
    ASSERT_NE(c, nullptr) << column;
    std::memcpy(row.data() + c->offset, text, std::strlen(text));
}

// A table with number, date and money parts, beside a terminated text that
// fills its whole width.
struct MixedRow {
    // The column is declared 5 wide, so the NUL in byte 5 lies outside it and "ABCDE" goes into
    // the key whole.
    char code[6];      // 0: text of 5 + NUL
    char pad[2];       // 6
    int32_t line;      // 8
    int32_t day;       // 12
    double amount;     // 16
    int16_t small;     // 24
    char tag[4];       // 26: text of 4, no NUL
    char pad2[2];      // 30
};
// The offsets in mixed_layout are written by hand against this struct, and its record length is
// 32; change them together.
static_assert(sizeof(MixedRow) == 32, "layout");

const RtTableLayout *mixed_layout()
{
    // Name, type, width, offset and terminated flag. The offsets must follow MixedRow, because the
    // row is passed on as raw bytes.
    static const RtColumnLayout cols[] = {
        {"code", 1, 5, 0, 1},  {"line", 52, 4, 8, 0},   {"day", 7, 4, 12, 0},
        {"amount", 6, 8, 16, 0}, {"small", 51, 2, 24, 0}, {"tag", 1, 4, 26, 0},
    };
    // The numbers in the inner braces are positions in cols: key 1 is code and line, key 2 is day,
    // amount, small and tag.
    static const RtKeyLayout keys[] = {
        {1, 1, 0, 2, {0, 1}},
        {2, 0, 1, 4, {2, 3, 4, 5}},
    };
    static const RtTableLayout t = {"keytext_mixed", "ktmixed.m", "Mixed keys", 1, 'S', 32, 6, cols, 2, keys};
    // The layout and its arrays are static, so the pointer stays valid after the return.
    return &t;
}

// The description of a layout's key, as a description would carry it.
KeyDescription key_of_layout(const RtTableLayout *t, int number)
{
    // Key numbers start at 1, array positions at 0.
    const RtKeyLayout &k = t->keys[number - 1];
    KeyDescription key{};
    key.number = k.number;
    key.primary = k.primary;
    key.dups = k.dups;
    for (int p = 0; p < k.nparts; ++p) {
        const RtColumnLayout &c = t->cols[k.part[p]];
        ColumnDescription &part = key.parts[key.nparts++];
        std::snprintf(part.name, sizeof part.name, "%s", c.name);
        part.type = c.type;
        part.width = c.width;
        part.offset = c.offset;
        part.terminated = c.terminated;
        // Sums stored widths, not text widths: key 1 gets 5 + 4 = 9, although its text is 16
        // characters long because line is written with 11.
        key.keylen += c.width;
    }
    return key;
}

class KeyText : public ::testing::Test {
protected:
    testco::TempDir dir;
    // Numbers the subfolders, so that two rows stored in one test never share a table.
    int tables_ = 0;
    void SetUp() override { ASSERT_TRUE(dir.make("ordfeed-keytext")); }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the storage is disconnected while
        // dir still exists.
        dbi_disconnect();
        Seterrcode(NOERROR);
    }

    // Stores the row in a fresh table of the layout and answers the key text
    // that a first-row read on that key gives back.
    std::string stored_key(const RtTableLayout *layout, const std::vector<char> &row, int keyno)
    {
        // A database of its own for every row, so each starts from an empty table.
        std::string sub = dir.file(std::to_string(++tables_));
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(mkdir(sub.c_str(), 0700), 0);
        std::string path = sub + "/" + layout->descriptor;
        EXPECT_EQ(dbi_create_layout(path.c_str(), layout), NOERROR);
        int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        EXPECT_GE(h, 0);
        // This text matches no expected key, so the caller's comparison fails too, and the bad
        // handle is not used further.
        if (h < 0) return "<no table>";
        EXPECT_GE(dbi_write(h, row.data(), (int)row.size(), 0), 0);
        // Zero-filled and one byte longer than the largest key, so the text is terminated however
        // full it is.
        char key[DBI_KEY_SIZE + 1] = {};
        std::vector<char> back(row.size());
        // The table holds just this one row, so the first row on any of its keys is the one
        // written above.
        EXPECT_GE(dbi_read(h, DBI_READ_F, key, keyno, 0, back.data(), (int)back.size()), 0);
        dbi_close(h, 0);
        return key;
    }
};

struct DictCase {
    const char *label;
    const char *table;
    int keyno;
    // Columns not named here stay zero in the row.
    std::vector<std::pair<const char *, const char *>> values;   // column, stored bytes
    const char *expected;
};

TEST_F(KeyText, DictionaryKeysMatchTheStorage)
{
    // Parts appear in key order, not row order: one currency row gives "GBP24USD01" on key 1 and
    // "USDGBP2401" on key 2. Short texts are filled with blanks to the column's width, so "EU"
    // becomes "EU ".
    const std::vector<DictCase> cases = {
        {"adjacent parts", "ce_currency", 1,
         {{"first_currency", "GBP"}, {"rate_year", "24"}, {"second_currency", "USD"}, {"currency_type", "01"}},
         "GBP24USD01"},
        {"adjacent parts out of order", "ce_currency", 2,
         {{"first_currency", "GBP"}, {"rate_year", "24"}, {"second_currency", "USD"}, {"currency_type", "01"}},
         "USDGBP2401"},
        {"short currency code", "ce_currency", 1,
         {{"first_currency", "EU"}, {"rate_year", "24"}, {"second_currency", "USD"}, {"currency_type", "01"}},
         "EU 24USD01"},
        {"single terminated part", "po_header", 1, {{"order_no", "000123    "}}, "000123     "},
        {"parts apart, second before first", "po_header", 2,
         {{"order_no", "000123"}, {"supplier", "SUPP1"}}, "SUPP1    000123     "},
        {"terminated parts side by side", "po_req_line", 1,
         {{"req_no", "R42"}, {"line_no", "7"}}, "R42       7   "},
    };
    for (const DictCase &c : cases) {
        SCOPED_TRACE(c.label);
        TableDescription *desc = db_describe(c.table, 0);
        ASSERT_NE(desc, nullptr) << c.table;
        // Zero-filled, so a short text is followed by NULs, which the key text must turn into
        // blanks.
        std::vector<char> row((size_t)desc->reclen, '\0');
        for (const auto &[column, text] : c.values) put_text(row, desc, column, text);

        const KeyDescription *key = &desc->keys[c.keyno - 1];
        char text[DBI_KEY_SIZE + 1];
        int n = KeyTextOfRow(key, row.data(), text, sizeof text);
        EXPECT_STREQ(text, c.expected);
        EXPECT_EQ(n, (int)std::strlen(c.expected));
        EXPECT_EQ(KeyTextLength(key), key->keylen);   // texts only: the key length
        // The decisive check: the text built from the row must equal what the storage returns for
        // it. It needs desc->layout, so it comes before db_undescribe.
        EXPECT_EQ(std::string(text), stored_key(&desc->layout, row, c.keyno));
        // Compares pointers into the same description, so PrimaryKeyText is checked only in the
        // cases that use the primary key.
        if (key == FindPrimaryKey(desc, nullptr)) {
            EXPECT_STREQ(PrimaryKeyText(desc, row.data()), c.expected);
        }
        db_undescribe(desc);
    }
}

// Numbers become zero-filled text of fixed width: 42 in line gives "00000000042", and 7 in small
// gives "000007".
TEST_F(KeyText, NumberDateAndMoneyPartsMatchTheStorage)
{
    const RtTableLayout *layout = mixed_layout();
    struct Case {
        const char *label;
        std::function<void(MixedRow &)> fill;
        const char *key1;
        const char *key2;
    };
    const std::vector<Case> cases = {
        {"plain values",
         [](MixedRow &r) {
             std::memcpy(r.code, "AB", 2);
             r.line = 42;
             // Day 1 is written as 1900-01-01.
             r.day = 1;
             r.amount = 12.5;
             r.small = 7;
             std::memcpy(r.tag, "WXYZ", 4);
         },
         "AB   00000000042", "1900-01-0100000000000000012.500000000007WXYZ"},
        {"blank day, negative numbers, full-width text",
         [](MixedRow &r) {
             std::memcpy(r.code, "ABCDE", 5);
             // The sign takes one of the 11 places, giving "-0000000003", so the width stays the
             // same.
             r.line = -3;
             // Day 0 is a blank date: ten blanks, as wide as a written one.
             r.day = 0;
             r.amount = -1.25;
             r.small = -9;
             // Only one byte is set; the three NULs after it come out as blanks, "T   ".
             std::memcpy(r.tag, "T", 1);
         },
         "ABCDE-0000000003", "          -0000000000000001.250000-00009T   "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        MixedRow r;
        // Clears the padding as well as the fields, since the whole struct is copied as bytes and
        // the fill functions set only part of it.
        std::memset(&r, 0, sizeof r);
        c.fill(r);
        std::vector<char> row((const char *)&r, (const char *)&r + sizeof r);
        for (int keyno : {1, 2}) {
            KeyDescription key = key_of_layout(layout, keyno);
            char text[DBI_KEY_SIZE + 1];
            KeyTextOfRow(&key, row.data(), text, sizeof text);
            EXPECT_STREQ(text, keyno == 1 ? c.key1 : c.key2);
            // With number and date parts the text is longer than keylen, so the length is compared
            // with the text itself.
            EXPECT_EQ(KeyTextLength(&key), (int)std::strlen(text));
            EXPECT_EQ(std::string(text), stored_key(layout, row, keyno)) << "key " << keyno;
        }
    }
}

TEST(KeyTextBuffer, CutToTheBufferAndAlwaysTerminated)
{
    // Zero-initialised, so the offset is 0 and the part starts at the row's first byte.
    ColumnDescription part{};
    std::snprintf(part.name, sizeof part.name, "code");
    part.type = 1;
    part.width = 8;
    KeyDescription key{};
    key.nparts = 1;
    key.parts[0] = part;
    key.keylen = 8;
    // Eight characters with no NUL, so only the part's width and the buffer size can end the copy.
    const char row[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};

    char small[5];
    // Filled with 'x' so that a missing terminator would show.
    std::memset(small, 'x', sizeof small);
    // Five bytes hold four characters and the NUL; the result is the length written, 4, not the
    // full 8.
    EXPECT_EQ(KeyTextOfRow(&key, row, small, sizeof small), 4);
    EXPECT_STREQ(small, "ABCD");

    char none[1] = {'x'};
    EXPECT_EQ(KeyTextOfRow(&key, row, none, 1), 0);
    EXPECT_EQ(none[0], '\0');
    // With size 0 there is no room even for the NUL, and the answer is 0.
    EXPECT_EQ(KeyTextOfRow(&key, row, none, 0), 0);
    // A null key also empties the buffer, which still held "ABCD" from the first call.
    EXPECT_EQ(KeyTextOfRow(nullptr, row, small, sizeof small), 0);
    EXPECT_STREQ(small, "");
}

} // namespace

// Rows of parallel lists through a caller's table: a wide table keeps all
// 31 entries of every list whichever mode the database runs in, a compact
// table keeps 10 and refuses a row that would lose more, a failed next
// read leaves zeros; on both backends.
#include <cstring>
#include <string>
#include <vector>

#include "commit_company.h"
#include "cwin.h"
#include "dbihdr.h"
#include "listrow.h"

namespace {

// The layout of the row as its users know it: wide and compact offsets,
// entry width, entries (0: a list, 31 wide and 10 compact) and kind.
struct Place {
    // Both offsets count bytes from the start of the row. Entry i of a group lies at its offset
    // plus i times width, in either layout.
    int wide_at, compact_at, width, entries;
    char kind;   // 't' text, 'd' double, 'b' bytes
};
// Each group begins where the one before it ends, in both layouts. The list at 100 with 18-byte
// entries ends at 100 + 31 x 18 = 658 in the wide row and at 100 + 10 x 18 = 280 in the compact
// one, which are the next group's offsets. A changed width or count therefore moves every offset
// after it.
const std::vector<Place> kLayout = {
    {0, 0, 100, 1, 'b'},        {100, 100, 18, 0, 't'},    {658, 280, 8, 0, 'd'},     {906, 360, 4, 0, 't'},
    {1030, 400, 8, 0, 'd'},     {1278, 480, 22, 0, 't'},   {1960, 700, 4, 1, 't'},    {1964, 704, 10, 1, 't'},
    {1974, 714, 26, 2, 't'},    {2026, 766, 4, 0, 't'},    {2150, 806, 4, 0, 't'},    {2274, 846, 4, 0, 't'},
    {2398, 886, 2, 0, 't'},     {2460, 906, 2, 0, 't'},    {2522, 926, 2, 0, 't'},    {2584, 946, 2, 0, 't'},
    {2646, 966, 12, 3, 't'},    {2682, 1002, 8, 0, 'd'},   {2930, 1082, 8, 0, 'd'},   {3178, 1162, 8, 0, 'd'},
    {3426, 1242, 2, 1, 't'},    {3428, 1244, 11, 1, 't'},  {3439, 1255, 2, 1, 't'},   {3441, 1257, 4, 1, 'b'},
    {3445, 1261, 22, 0, 't'},   {4127, 1481, 22, 0, 't'},
};

using Row = std::vector<char>;

// Entry i of group g holds a value of its own; lists get entries up to list_entries.
void fill_entry(char *at, const Place &p, size_t g, int i)
{
    if (p.kind == 'd') {
        // The quarter is exact in binary, so the bytes survive a memcmp. Group 2, entry 5 gives
        // 205.25; with i below 100, no two groups share a value.
        const double value = g * 100 + i + 0.25;
        std::memcpy(at, &value, sizeof value);
    } else if (p.kind == 'b') {
        // The entry number plays no part here, which is enough because both byte groups have a
        // single entry.
        for (int b = 0; b < p.width; ++b) at[b] = static_cast<char>('A' + (b + g) % 26);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%c%02d", static_cast<char>('a' + g % 26), i);
        // The width cuts the text and leaves room for its terminator: group 1, entry 3 is "b03" in
        // full, while a list of width 2 keeps only its letter, the same in all its entries.
        std::snprintf(at, p.width, "%s", text);
    }
}

Row filled_row(int list_entries)
{
    // Starting from zeros leaves the bytes after each text's terminator zero, so whole rows can be
    // compared byte for byte.
    Row row(LIST_ROW_WIDE_LEN, 0);
    for (size_t g = 0; g < kLayout.size(); ++g) {
        const Place &p = kLayout[g];
        // Groups with a fixed count are filled completely whatever is asked; only lists follow
        // list_entries, which must not exceed 31 or the fill would run into the next group.
        const int n = p.entries ? p.entries : list_entries;
        for (int i = 0; i < n; ++i) fill_entry(row.data() + p.wide_at + i * p.width, p, g, i);
    }
    return row;
}

class ListRows : public CommitCompany {
protected:
    int handle = -1;

    void TearDown() override
    {
        // A test that has closed its own table sets the handle back to -1, so nothing is closed
        // twice. The mode returns to 0 so that the next test does not inherit it.
        if (handle >= 0) dbi_close(handle, 0);
        dbi_set_ansisql(0);
        CommitCompany::TearDown();
    }
    void open_table(int reclen)
    {
        const std::string path = company_ + "/lrows.m";
        // A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_GE(dbi_create(path.c_str(), 0, reclen, 0, 0, 0, 20, 0, 0), 0) << ErrcodeName(*Geterrcode());
        handle = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(handle, 0) << ErrcodeName(*Geterrcode());
    }
    Row read_back(const Row &written)
    {
        char key[DBI_KEY_SIZE] = "";
        // The key is the first 20 bytes of the row, all within the byte group at offset 0.
        std::memcpy(key, written.data(), 20);
        // The filler shows up in the comparison wherever the read fails to set a byte.
        Row back(LIST_ROW_WIDE_LEN, 'x');
        EXPECT_GE(ListRowRead(handle, key, 0, back.data()), 0) << ErrcodeName(*Geterrcode());
        return back;
    }
};

TEST_P(ListRows, AWideTableKeepsEveryEntryInEitherMode)
{
    for (int ansisql : {0, 1}) {
        SCOPED_TRACE(ansisql);
        dbi_set_ansisql(ansisql);
        ASSERT_NO_FATAL_FAILURE(open_table(LIST_ROW_WIDE_LEN));
        Row row = filled_row(LIST_ROW_WIDE_ENTRIES);
        row[0] = static_cast<char>('0' + ansisql);   // a key of its own
        ASSERT_GE(ListRowWrite(handle, row.data()), 0) << ErrcodeName(*Geterrcode());
        const Row back = read_back(row);
        EXPECT_TRUE(back == row) << "entries past the tenth were lost";
        dbi_close(handle, 0);
        handle = -1;
    }
}

TEST_P(ListRows, ACompactTableKeepsTenEntriesAndRefusesARowThatWouldLoseMore)
{
    ASSERT_NO_FATAL_FAILURE(open_table(LIST_ROW_COMPACT_LEN));
    const Row ten = filled_row(LIST_ROW_COMPACT_ENTRIES);
    ASSERT_GE(ListRowWrite(handle, ten.data()), 0) << ErrcodeName(*Geterrcode());
    EXPECT_TRUE(read_back(ten) == ten);

    Row fifteen = filled_row(15);
    fifteen[0] = 'Z';
    // Emptying the log first means the message found below can only come from this refused write.
    scr_log_clear();
    EXPECT_EQ(ListRowWrite(handle, fifteen.data()), ERROR);
    EXPECT_GE(scr_log_find("List 1 of the row holds entries past the 10", 0), 0);
    char key[DBI_KEY_SIZE] = "";
    std::memcpy(key, fifteen.data(), 20);
    Row back(LIST_ROW_WIDE_LEN, 0);
    EXPECT_LT(ListRowRead(handle, key, 0, back.data()), 0) << "a refused row is not on file";
}

TEST_P(ListRows, ConvertingToCompactAndBackKeepsTheFirstTenEntries)
{
    Row wide = filled_row(15);
    // What follows a text's terminator is not carried.
    std::memcpy(wide.data() + 1964, "ab\0junk", 7);
    Row compact(LIST_ROW_COMPACT_LEN, 'x');
    // The answer is the number of the list that loses entries, yet the compact row is filled all
    // the same, as the loop below checks.
    EXPECT_EQ(ListRowConvert(1, compact.data(), wide.data()), 1) << "list 1 holds entries past the tenth";
    Row back(LIST_ROW_WIDE_LEN, 'x');
    EXPECT_EQ(ListRowConvert(0, compact.data(), back.data()), 0);
    for (size_t g = 0; g < kLayout.size(); ++g) {
        const Place &p = kLayout[g];
        const int n = p.entries ? p.entries : LIST_ROW_WIDE_ENTRIES;
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "group " << g << " entry " << i);
            const char *got = back.data() + p.wide_at + i * p.width;
            if (i < LIST_ROW_COMPACT_ENTRIES) {
                // The compact entry is compared with the row converted back, not with the wide
                // original, whose text may carry bytes after its terminator.
                EXPECT_EQ(std::memcmp(compact.data() + p.compact_at + i * p.width, got, p.width), 0)
                    << "the compact row holds the entry at its own offset";
            }
            if (i >= LIST_ROW_COMPACT_ENTRIES) {
                EXPECT_EQ(std::string(got, p.width), std::string(p.width, '\0')) << "entries past the tenth empty";
            } else if (p.kind != 't') {
                EXPECT_EQ(std::memcmp(got, wide.data() + p.wide_at + i * p.width, p.width), 0);
            } else {
                EXPECT_STREQ(got, wide.data() + p.wide_at + i * p.width);
            }
        }
    }
    // The text "ab" and its terminator take 1964 to 1966; the 7 bytes from 1967 to 1973 are the
    // rest of that 10-byte entry, where "junk" stood.
    EXPECT_EQ(std::string(back.data() + 1967, 7), std::string(7, '\0'));
}

TEST_P(ListRows, AFailedNextReadLeavesARowOfZeros)
{
    ASSERT_NO_FATAL_FAILURE(open_table(LIST_ROW_WIDE_LEN));
    const Row row = filled_row(3);
    ASSERT_GE(ListRowWrite(handle, row.data()), 0);
    char key[DBI_KEY_SIZE] = "";
    std::memcpy(key, row.data(), 20);
    Row back(LIST_ROW_WIDE_LEN, 'x');
    ASSERT_GE(ListRowRead(handle, key, 0, back.data()), 0);
    // The table holds one row, so there is no next one. The buffer still has that row from the
    // read before, which is what must be cleared.
    EXPECT_LT(ListRowReadNext(handle, key, 0, back.data()), 0);
    EXPECT_TRUE(back == Row(LIST_ROW_WIDE_LEN, 0));
}

ORDFEED_ON_BOTH_BACKENDS(ListRows);

}  // namespace

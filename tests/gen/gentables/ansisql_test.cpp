// Wide records and their compact stored rows: the converters both ways, and
// the journal read and written by read letter on both backends, with full
// rows and with compact ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "ansisql.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "gentables.h"
#include "nljrnread.h"
#include "rowlayouts.h"
#include "tables.h"

namespace {

// A record whose every byte of every kept entry is set (texts of their full
// width, numbers of a pattern) and every other byte 0x33, so a dropped,
// shifted or invented byte shows.
std::vector<char> filled_record(const RowLayout &l)
{
    // Bytes between segments keep this value, so the record holds no zeros outside the kept
    // entries and cleared bytes can be told from copied ones.
    std::vector<char> rec((size_t)l.record_size, '\x33');
    for (int i = 0; i < l.segment_count; ++i) {
        const RowSegment &s = l.segments[i];
        for (int k = 0; k < s.entries; ++k) {
            char *at = rec.data() + s.record_offset + k * s.element_size;
            if (s.type == ROW_TEXT) {
                // The letter changes with both segment and entry, so neighbouring texts that were
                // swapped differ. The last byte of the element is kept for the terminator.
                std::memset(at, 'a' + (i + k) % 26, (size_t)s.element_size - 1);
                at[s.element_size - 1] = '\0';
            } else if (s.type == ROW_DOUBLE) {
                // Each entry gets its own value: the third entry of the second segment is 2000.5 +
                // 2 = 2002.5. The value is copied bytewise because an offset in a packed record
                // need not be aligned for a double.
                const double v = 1000.25 * (i + 1) + k;
                std::memcpy(at, &v, sizeof v);
            } else if (s.type == ROW_INT32) {
                const int32_t v = 7919 * (i + 1) + k;
                std::memcpy(at, &v, sizeof v);
            } else {
                // The pattern stays between 1 and 250, so a byte that was cleared instead of
                // copied is noticed.
                for (int b = 0; b < s.element_size; ++b) at[b] = (char)(1 + (i * 31 + b) % 250);
            }
        }
    }
    return rec;
}

// A null convert means the record has no converter of its own in this test and goes through the
// general RowConvert with its layout.
struct LayoutCase {
    const char *name;
    const RowLayout *layout;
    void (*convert)(int, void *, void *);
};

// The order is relied on: CashBytesTheRowDoesNotStoreReadBackZero takes the two cash layouts by
// index 1 and 2.
const LayoutCase kLayouts[] = {
    {"journal", &kNljrnRowLayout, NljrnRowConvert},
    {"sales cash", &kSlcashRowLayout, SlcashRowConvert},
    {"purchase cash", &kPlcashRowLayout, PlcashRowConvert},
    {"project cross-reference", &kPrsxRowLayout, nullptr},
};

// A to_row of 1 packs the record into the row, 0 unpacks the row into the record. The argument
// order stays row first, record second in both directions.
void convert(const LayoutCase &c, int to_row, void *row, void *rec)
{
    if (c.convert) c.convert(to_row, row, rec);
    else RowConvert(c.layout, to_row, row, rec);
}

TEST(RowConvert, KeptEntriesSurviveTheRoundTripAndTheRestComesBackZero)
{
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.name);
        const RowLayout &l = *c.layout;
        std::vector<char> rec = filled_record(l);
        // Both buffers start with letters instead of zeros. The zeros expected in back must then
        // have been written by the converter.
        std::vector<char> row((size_t)l.row_size, 'x'), back((size_t)l.record_size, 'y');
        convert(c, 1, row.data(), rec.data());
        convert(c, 0, row.data(), back.data());
        // Marks each record byte that some segment covers. The loop at the end expects those to
        // match the original and the others to be zero, so no byte of the record goes unchecked.
        std::vector<bool> kept((size_t)l.record_size, false);
        for (int i = 0; i < l.segment_count; ++i) {
            const RowSegment &s = l.segments[i];
            for (int b = 0; b < s.entries * s.element_size; ++b) kept[(size_t)(s.record_offset + b)] = true;
            // The row holds the entry where the table says.
            EXPECT_EQ(0, std::memcmp(row.data() + s.row_offset, rec.data() + s.record_offset,
                                     (size_t)(s.entries * s.element_size)))
                << "segment at row offset " << s.row_offset;
        }
        for (size_t b = 0; b < back.size(); ++b) {
            if (kept[b]) {
                ASSERT_EQ(back[b], rec[b]) << "record byte " << b;
            }
            else ASSERT_EQ(back[b], '\0') << "record byte " << b << " is not stored and must read back zero";
        }
    }
}

TEST(RowConvert, TextsStopAtTheirTerminatorAndNeverPassTheirWidth)
{
    std::vector<char> rec(NLJRN_RECORD_SIZE, '\0'), row(NLJRN_ROW_SIZE, '\0');
    // Line 1's first text (17 characters at 98): "AB", its NUL, then junk
    // that must not travel; line 2's text overfilled with no terminator.
    std::memcpy(rec.data() + 98, "AB\0junk", 7);
    // This fills all 18 bytes of the element, including the place of the terminator. The converter
    // has to cut the text to 17 characters and end it itself.
    std::memset(rec.data() + 98 + 18, 'Z', 18);
    NljrnRowConvert(1, row.data(), rec.data());
    EXPECT_STREQ(row.data() + 98, "AB");
    // Byte 3 held the "j" of the junk in the record. Zero here shows that the copy stopped at the
    // terminator and cleared the rest.
    EXPECT_EQ(row[98 + 3], '\0');
    EXPECT_EQ(std::string(row.data() + 98 + 18, 18), std::string(17, 'Z') + '\0');
}

TEST(RowConvert, CashBytesTheRowDoesNotStoreReadBackZero)
{
    // First and last are record offsets, both inclusive. The bytes just before and just after are
    // checked as well, so a gap that is too wide fails like one that is too narrow.
    struct Gap {
        const LayoutCase *c;
        int first, last;
    } gaps[] = {{&kLayouts[1], 909, 1466}, {&kLayouts[2], 908, 1465}};
    for (const Gap &g : gaps) {
        SCOPED_TRACE(g.c->name);
        std::vector<char> rec((size_t)g.c->layout->record_size, '\x55');
        std::vector<char> row((size_t)g.c->layout->row_size), back(rec.size(), '\x77');
        convert(*g.c, 1, row.data(), rec.data());
        convert(*g.c, 0, row.data(), back.data());
        for (int b = g.first; b <= g.last; ++b) ASSERT_EQ(back[(size_t)b], '\0') << b;
        EXPECT_EQ(back[(size_t)g.first - 1], '\x55');
        EXPECT_EQ(back[(size_t)g.last + 1], '\x55');
    }
}

// The journal key and the lines a page holds.
TEST(JournalKeys, FormatAndSplit)
{
    // The number is right-aligned in ten characters, followed by "/" and the page in three digits.
    // Page 0 leaves the page part out. The longest key is 14 characters, hence the 15-byte
    // buffers.
    struct {
        const char *number;
        int page;
        const char *key;
    } cases[] = {
        {"123", 0, "       123"},
        {"123", 12, "       123/012"},
        {"4711", 1, "      4711/001"},
        {"1234567890", 999, "1234567890/999"},
    };
    for (const auto &c : cases) {
        JournalKeyParts parts{};
        std::snprintf(parts.journal_no, sizeof parts.journal_no, "%s", c.number);
        parts.page = c.page;
        char key[15];
        NljrnKeyFormat(key, &parts);
        EXPECT_STREQ(key, c.key);
        JournalKeyParts back{};
        EXPECT_EQ(NljaudKeySplit(key, &back), c.page) << key;
        EXPECT_EQ(back.page, c.page);
        // Splitting keeps the leading blanks: the number comes back as the first ten characters of
        // the key, not as it was typed.
        EXPECT_EQ(std::string(back.journal_no), std::string(key, 10));
    }
    // A page that would not fit its three digits is refused, not cut.
    JournalKeyParts wide{"123", 1000};
    // The buffer holds text beforehand, so the empty string shows that a refused page clears the
    // key instead of leaving an old one in place.
    char key[15] = "unchanged";
    NljrnKeyFormat(key, &wide);
    EXPECT_STREQ(key, "");
    JournalKeyParts blank_page{};
    // A page part of blanks reads as page 0, the same as a key without one.
    EXPECT_EQ(NljrnKeySplit("       123/   ", &blank_page), 0);
}

TEST(JournalKeys, LinesAPageHoldsFollowTheRowsTheDatabaseKeeps)
{
    // The setting holds for the whole process. The test ends with full rows switched on, which is
    // also what JournalByLetter::TearDown restores.
    dbi_set_ansisql(1);
    EXPECT_EQ(NljrnPageLines(), 10);
    EXPECT_EQ(NljrnLineSlots(), 10);
    EXPECT_EQ(NljrnFullRecord(), 0);
    dbi_set_ansisql(0);
    // With full rows a page takes 30 lines although the record has 31 slots. With compact rows
    // both numbers are 10.
    EXPECT_EQ(NljrnPageLines(), 30);
    EXPECT_EQ(NljrnLineSlots(), 31);
    EXPECT_EQ(NljrnFullRecord(), 1);
}

constexpr int kSlot = 2;   // a slot the table layer opens for update

class JournalByLetter : public BackendCompany {
protected:
    // Full rows are restored even when a failed ASSERT left the test in the compact half of its
    // loop, so the next test does not inherit the setting.
    void TearDown() override
    {
        dbi_set_ansisql(0);
        BackendCompany::TearDown();
    }

    // A journal record with eleven lines of line text (the 11th beyond what
    // compact rows keep) and the last of its 31 amounts set.
    static std::vector<char> journal(const char *key)
    {
        // Offsets used here and in the checks: the key at 0, line texts from 98 in steps of 18,
        // amounts from 656 in steps of 8. Index 30 is the 31st amount.
        std::vector<char> rec(NLJRN_RECORD_SIZE, '\0');
        std::snprintf(rec.data(), 15, "%s", key);
        for (int line = 0; line < 11; ++line) std::snprintf(rec.data() + 98 + line * 18, 18, "line %d", line + 1);
        const double amount = 12.5;
        std::memcpy(rec.data() + 656 + 30 * 8, &amount, sizeof amount);
        return rec;
    }
};

TEST_P(JournalByLetter, FullRowsKeepEveryLineCompactRowsTheFirstTen)
{
    for (int compact : {0, 1}) {
        SCOPED_TRACE(compact ? "compact rows" : "full rows");
        dbi_set_ansisql(compact);
        char key[15];
        // Each pass writes a page of its own, 1 for full and 2 for compact rows, so the second
        // pass cannot read back the row of the first.
        JournalKeyParts parts{"77", compact + 1};
        NljrnKeyFormat(key, &parts);
        std::vector<char> rec = journal(key);
        ASSERT_EQ(NljrnWrite(rec.data(), kSlot), 1) << *Geterrcode();
        // The buffer is filled with ones, so the empty 11th line and zero amount expected from a
        // compact row must come from the read.
        std::vector<char> back(NLJRN_RECORD_SIZE, '\x01');
        char k[15];
        // The read takes the key in a writable buffer, so it gets a copy and the original stays
        // good for the comparison.
        std::memcpy(k, key, sizeof k);
        ASSERT_EQ(NljrnRead(back.data(), 0, kSlot, 'D', 1, k), 1);
        EXPECT_STREQ(back.data(), key);
        EXPECT_STREQ(back.data() + 98 + 9 * 18, "line 10");
        double last = 0;
        std::memcpy(&last, back.data() + 656 + 30 * 8, sizeof last);
        if (compact) {
            EXPECT_STREQ(back.data() + 98 + 10 * 18, "") << "the 11th line is not stored in a compact row";
            EXPECT_EQ(last, 0.0);
        } else {
            EXPECT_STREQ(back.data() + 98 + 10 * 18, "line 11");
            EXPECT_EQ(last, 12.5);
        }
    }
}

TEST_P(JournalByLetter, LettersWalkTheJournalAndABadLetterReadsNothing)
{
    for (const char *number : {"1", "2", "3"}) {
        char key[15];
        JournalKeyParts parts{};
        std::snprintf(parts.journal_no, sizeof parts.journal_no, "%s", number);
        NljrnKeyFormat(key, &parts);
        std::vector<char> rec = journal(key);
        ASSERT_EQ(NljrnWrite(rec.data(), kSlot), 1);
    }
    std::vector<char> rec(NLJRN_RECORD_SIZE);
    char key[15] = "";
    // The letters take the first, next, last and previous row, each step going on from the one
    // before: 1, 2, 3 and back to 2. The order of these reads is therefore part of the test.
    ASSERT_EQ(NljrnRead(rec.data(), 0, kSlot, 'F', 1, key), 1);
    EXPECT_STREQ(rec.data(), "         1");
    ASSERT_EQ(NljrnRead(rec.data(), 0, kSlot, 'N', 1, key), 1);
    EXPECT_STREQ(rec.data(), "         2");
    ASSERT_EQ(NljrnRead(rec.data(), 0, kSlot, 'L', 1, key), 1);
    EXPECT_STREQ(rec.data(), "         3");
    ASSERT_EQ(NljrnRead(rec.data(), 0, kSlot, 'P', 1, key), 1);
    EXPECT_STREQ(rec.data(), "         2");

    // A successful read leaves a good status; a bad letter must not answer from it.
    std::vector<char> before = rec;
    // The log is cleared so that the message found below belongs to the bad letter and not to an
    // earlier read.
    scr_log_clear();
    EXPECT_EQ(NljrnRead(rec.data(), 0, kSlot, 'X', 1, key), 0);
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_GE(scr_log_find("invalid read mode", 0), 0);
    EXPECT_EQ(rec, before);
    EXPECT_EQ(NljrnFindKey(key, kSlot, (char)('D' + 0x100), 1), 1) << "only the letter's low byte counts";

    // The audit table is a table of its own.
    char missing[15] = "         2";
    // Journal 2 was written above, but only to the journal table, so the same key is missing in
    // the audit table.
    EXPECT_EQ(NljaudFindKey(missing, kSlot, 'D', 1), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    EXPECT_GE(NljaudHandle(3, kSlot), 0);
    EXPECT_EQ(NljaudHandle(2, kSlot), -1);
}

ORDFEED_ON_BOTH_BACKENDS(JournalByLetter);

} // namespace

namespace {

// Takes over the journal fixture for its TearDown, which puts the row setting back to full rows.
class ProjectXrefRows : public JournalByLetter {};

// Entry k of array 2 (40 characters at record offset 356) and of the ninth
// array (amounts at 3270).
char *text2(std::vector<char> &rec, int k) { return rec.data() + 356 + k * 41; }
// Offset 3270 is not a multiple of 8, so the amount is copied out instead of being read through a
// double pointer.
double amount9(const std::vector<char> &rec, int k)
{
    double v;
    std::memcpy(&v, rec.data() + 3270 + k * 8, sizeof v);
    return v;
}

TEST_P(ProjectXrefRows, CompactRowsKeepTenEntriesAndAReadLeavesTheRestOfTheBuffer)
{
    for (int compact : {0, 1}) {
        SCOPED_TRACE(compact ? "compact rows" : "full rows");
        dbi_set_ansisql(compact);
        std::vector<char> rec(PRSX_RECORD_SIZE, '\0');
        // The key is exactly 14 characters and differs between the passes, so each pass reads the
        // row it wrote itself.
        std::snprintf(rec.data(), 15, "%-14.14s", compact ? "JRN1      /007" : "JRN2      /001");
        for (int k = 0; k < 31; ++k) {
            // All 40 characters are set; the 41st byte stays zero from the initial fill and ends
            // the text. The letters start again after Z, so entry 30 holds "E" (30 % 26 = 4).
            std::memset(text2(rec, k), 'A' + k % 26, 40);   // full width
            const double v = 100.0 + k;
            std::memcpy(rec.data() + 3270 + k * 8, &v, sizeof v);
        }
        ASSERT_EQ(PrsxWrite(rec.data(), kSlot, 1), 1) << *Geterrcode();
        std::vector<char> back(PRSX_RECORD_SIZE, '\x01');
        char key[15];
        std::memcpy(key, rec.data(), sizeof key);
        ASSERT_EQ(PrsxRead(back.data(), 0, kSlot, 'D', 1, key), 1);
        EXPECT_EQ(std::string(back.data(), 14), std::string(rec.data(), 14));
        // Index 9 is the tenth entry, the last one a compact row keeps, so it must come back in
        // both passes.
        EXPECT_EQ(std::string(text2(back, 9), 40), std::string(40, 'J'));
        EXPECT_EQ(amount9(back, 9), 109.0);
        if (compact) {
            // Unlike NljrnRead, which returns zeros for what a compact row lacks, PrsxRead does
            // not touch those bytes. A caller that reuses a buffer still has its old entries
            // there.
            EXPECT_EQ(back[356 + 10 * 41], '\x01') << "entry 11 of the caller's buffer untouched";
            EXPECT_EQ(back[3270 + 30 * 8], '\x01');
        } else {
            EXPECT_EQ(std::string(text2(back, 30), 40), std::string(40, 'A' + 30 % 26));
            EXPECT_EQ(amount9(back, 30), 130.0);
        }
        // A key search needs no conversion; a missing row leaves the record.
        EXPECT_EQ(PrsxFindKey(key, kSlot, 'D', 1), 1);
        // The whole buffer is compared with this copy, so a failed read that changed even one byte
        // would be noticed.
        std::vector<char> kept = back;
        char missing[15] = "NOSUCH";
        EXPECT_EQ(PrsxRead(back.data(), 0, kSlot, 'D', 1, missing), 0);
        EXPECT_EQ(*Geterrcode(), MISSING);
        EXPECT_EQ(back, kept);
    }
}

// The derived suite needs its own instantiation; the one for JournalByLetter does not run these
// tests.
ORDFEED_ON_BOTH_BACKENDS(ProjectXrefRows);

} // namespace

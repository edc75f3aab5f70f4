// Audit key tables: which one a primary key fits, the key texts the builders
// make and split, and the rows the movers write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fieldtext.h"
#include "audit_services.h"
#include "aurecs.h"
#include "ddict.h"
#include "generic.h"
#include "korel.h"
#include "tables.h"

namespace {

// Builds a primary key made up only of type 1 columns, one for each width, with keylen as the sum
// of the widths: {18, 20, 20, 20, 10} gives five parts and a keylen of 88. The number of widths is
// not checked against the room in parts.
KeyDescription text_key(std::initializer_list<int> widths)
{
    KeyDescription k{};
    k.number = 1;
    k.primary = 1;
    for (int w : widths) {
        // The index is taken before nparts grows and the name after it, so parts[0] is called
        // part1.
        ColumnDescription &c = k.parts[k.nparts++];
        std::snprintf(c.name, sizeof c.name, "part%d", k.nparts);
        c.type = 1;
        c.width = w;
        k.keylen += w;
    }
    return k;
}


// Makes an audit key record from plain texts. Parts not listed stay empty because the record
// starts zeroed. The caller must not list more parts than the record holds, since the index is not
// checked.
AuditKeyRec key_rec(const char *table, std::initializer_list<const char *> parts, const char *ref)
{
    AuditKeyRec r{};
    std::snprintf(r.table_name, sizeof r.table_name, "%s", table);
    int i = 0;
    for (const char *p : parts) std::snprintf(r.parts[i++], AUDIT_PART_LEN + 1, "%s", p);
    std::snprintf(r.reference, sizeof r.reference, "%s", ref);
    return r;
}

TEST(AuditTableNames, RowTableNameAndFile)
{
    // With 0 the letter after the dot becomes a; with 1 trailing blanks go and an a is appended. A
    // long name gives up letters for it: of 20 letters the first 17 stay, which makes 18 with the
    // suffix.
    EXPECT_STREQ(AuditTableName("pohead.m", 0), "pohead.a");
    EXPECT_STREQ(AuditTableName("po_header           ", 1), "po_headera");
    EXPECT_STREQ(AuditTableName("abcdefghijklmnopqrst", 1), "abcdefghijklmnopqa");
}

TEST(AuditKeyFit, PartWidthsAgainstEachKeyTable)
{
    // answer is the return value, -1 for the indicators with a key table and 0 for '9', which has
    // none. fits comes back through the pointer, so a key that does not fit still answers -1.
    struct Case {
        char indicator;
        KeyDescription key;
        int answer, fits;
    } cases[] = {
        {'0', text_key({30}), -1, 1},
        {'0', text_key({31}), -1, 0},
        {'1', text_key({30}), -1, 1},
        {'2', text_key({30}), -1, 0},                    // part count differs
        {'0', text_key({19, 2, 2, 2, 2}), -1, 0},        // first part of '5' is 18
        {'0', text_key({18, 20, 20, 20, 10}), -1, 1},
        {'0', text_key({20, 20, 10, 10, 18, 10, 22, 22}), -1, 1},
        {'9', text_key({1}), 0, 0},
    };
    KeyDescription nine = text_key({1, 1, 1, 1, 1, 1, 1, 1});
    // Only the count is raised; no ninth width is filled in. Unlike an ordinary mismatch of part
    // counts, this answers 0.
    nine.nparts = 9;   // more parts than any key table has
    int nine_fits = -7;
    EXPECT_EQ(AuditKeyTableFits('0', &nine, &nine_fits), 0);
    EXPECT_EQ(nine_fits, 0);
    for (const Case &c : cases) {
        // No call answers -7, so a fits left unwritten would show, also where the return value is
        // 0.
        int fits = -7;
        EXPECT_EQ(AuditKeyTableFits(c.indicator, &c.key, &fits), c.answer) << c.key.nparts;
        EXPECT_EQ(fits, c.fits) << c.key.nparts << " parts, first " << c.key.parts[0].width;
    }
}

TEST(AuditKeyBuilders, KeyTextAndReferenceIndex)
{
    AuditKeyRec r = key_rec("po_header", {"A", "B", "C", "D", "E", "F", "G7", "H8"}, "000000000042");
    char row[200] = {};
    const char *whole = KeysCEAUK8(row, (char *)&r, 'O', 1);
    // The first six parts take 20 + 20 + 10 + 10 + 18 + 10 = 88 places, the table name before them
    // 20 and the reference behind them 12. The reference therefore starts at 108 and the whole key
    // has 120 characters.
    ASSERT_EQ(std::strlen(whole), 120u);
    const char *ref = KeysCEAUK8(row, (char *)&r, 'O', 2);
    EXPECT_EQ(std::string(ref), "000000000042");
    // The answer points into the caller's row and is no copy, so it lasts only as long as the row
    // keeps its contents.
    EXPECT_EQ(ref, row + 108);

    // A part wider than its piece is cut; the split gives the cut text back.
    AuditKeyRec wide = key_rec("po_header", {"123456789012345678901234567890XYZ"}, "1");
    KeysCEAUK1(row, (char *)&wide, 'O', 1);
    AuditKeyRec back{};
    KeysCEAUK1(row, (char *)&back, 'I', 0);
    EXPECT_EQ(fieldtext::trimmed(back.table_name), "po_header");
    EXPECT_EQ(fieldtext::trimmed(back.parts[0]), "123456789012345678901234567890");
    EXPECT_EQ(fieldtext::trimmed(back.reference), "1");
}

// A key part wider than the audit key row's 78 places is cut to them, on a
// character boundary.
TEST(AuditKeyParts, APartWiderThanTheRowsPlacesIsCutOnACharacter)
{
    KeyDescription key = text_key({100, 4});
    TableDescription desc{};
    desc.nkeys = 1;
    desc.keys = &key;
    desc.kind = 1;
    // Appended, not joined with +: GCC 12 misreads the inlined copy (-Wstringop-overflow).
    std::string ascii(100, 'a');
    ascii.append("B2  ");
    AuditKeyRec r{};
    // The second part is read from byte 100 of the source, behind the full width of the first.
    // Cutting the first part to 78 must not move that place.
    AudExtractPrimaryKey(&desc, &r, ascii.c_str());
    EXPECT_EQ(std::string(r.parts[0]), std::string(78, 'a'));
    EXPECT_EQ(std::string(r.parts[1]), "B2  ");

    // 77 letters and a two-byte character across the 78th place.
    std::string wide(77, 'a');
    wide.append("\xc3\xa9").append(21, 'z').append("C3  ");
    // The two-byte character takes places 78 and 79. Keeping its first byte would leave half a
    // character, so the part ends after 77 letters. The record is reused, so the shorter text must
    // also end the older one of 78.
    AudExtractPrimaryKey(&desc, &r, wide.c_str());
    EXPECT_EQ(std::string(r.parts[0]), std::string(77, 'a'));
    EXPECT_EQ(std::string(r.parts[1]), "C3  ");
}

TEST(AuditKeyBuilders, PartsBehindTheKeyMoveWithTheRow)
{
    AuditKeyRec r = key_rec("t", {"1", "2", "3", "4", "5", "6", "seventh", "eighth"}, "9");
    char row[167] = {};
    KeysCEAUK8(row, (char *)&r, 'O', 1);
    // The key builder moves the first six parts and this mover the last two, so both calls are
    // needed in each direction. The key's 120 characters and a terminator put the seventh part at
    // 121; its 22 places and a terminator put the eighth at 144.
    XferCEAUK8(row, (char *)&r, 'O');
    EXPECT_STREQ(row + 121, "seventh");
    EXPECT_STREQ(row + 144, "eighth");
    AuditKeyRec back{};
    KeysCEAUK8(row, (char *)&back, 'I', 0);
    XferCEAUK8(row, (char *)&back, 'I');
    EXPECT_EQ(fieldtext::trimmed(back.parts[5]), "6");
    EXPECT_STREQ(back.parts[6], "seventh");
    EXPECT_STREQ(back.parts[7], "eighth");
}

// The archive passes' key fields: where each lies in the row and which
// place each index answers.
TEST(ArchiveKeyBuilder, FieldsTakeTheirPlacesAndIndexesTheirKeys)
{
    CearcRec r{};
    std::snprintf(r.archive_name, sizeof r.archive_name, "2018");
    std::snprintf(r.text_2, sizeof r.text_2, "AB");
    std::snprintf(r.archive_seq, sizeof r.archive_seq, "000007");
    std::snprintf(r.table_name, sizeof r.table_name, "rb_inv_history");
    r.archive_date = 512;
    std::snprintf(r.super_reference, sizeof r.super_reference, "000000000123");
    std::snprintf(r.archive_file, sizeof r.archive_file, "rbih18r");
    char row[CEARC_M_RECLEN];
    // The filler makes a missing terminator or a write past the key fields visible.
    std::memset(row, 'x', sizeof row);
    struct Place {
        int index;
        int at;
        const char *key;
    } places[] = {
        {0, 14, "000007"}, {1, 14, "000007"}, {2, 0, "2018    AB    000007"},
        {3, 21, "rb_inv_history      000512"}, {4, 48, "000000000123"}, {5, 61, "rbih18r"},
    };
    // Index 2 joins three fields without terminators between them, 8 + 6 + 6 places, so the
    // sequence that indexes 0 and 1 answer starts at 14. The terminator at 20 puts the table name
    // at 21. The date 512 is written as six digits with leading zeros.
    for (const Place &p : places) {
        const char *key = KeysCEAH(row, (char *)&r, 'O', p.index);
        EXPECT_EQ(key, row + p.at) << p.index;
        EXPECT_STREQ(key, p.key) << p.index;
    }
    EXPECT_EQ(row[70], 'x');   // the columns after the key fields are not the builder's

    // A short reference is right-justified; the split gives the fields back.
    std::snprintf(r.super_reference, sizeof r.super_reference, "42");
    KeysCEAH(row, (char *)&r, 'O', 0);
    EXPECT_STREQ(row + 48, "          42");
    CearcRec back{};
    EXPECT_EQ(KeysCEAH(row, (char *)&back, 'I', 2), row);
    EXPECT_STREQ(back.archive_name, "2018");
    EXPECT_STREQ(back.text_2, "AB");
    EXPECT_STREQ(back.archive_seq, "000007");
    EXPECT_STREQ(back.table_name, "rb_inv_history");
    EXPECT_EQ(+back.archive_date, 512);
    EXPECT_STREQ(back.super_reference, "42");
    EXPECT_STREQ(back.archive_file, "rbih18r");

    // A file name of all nine places: its key ends with it, not with the row.
    std::memcpy(r.archive_file, "rbih2018r", sizeof r.archive_file);
    // No terminator fits in the row here, as place 70 belongs to the next column and must keep its
    // x. The key answered therefore cannot be the row's own text, as it is for shorter names.
    EXPECT_STREQ(KeysCEAH(row, (char *)&r, 'O', 5), "rbih2018r");
    EXPECT_EQ(std::string(row + 61, 10), "rbih2018rx");
}

TEST(ArchiveKeyBuilder, AnIndexOutsideZeroToFiveEndsTheRun)
{
    CearcRec r{};
    char row[CEARC_M_RECLEN] = {};
    for (char mode : {'O', 'I'}) {
        // The exit happens in a child process, so the loop goes on to the next index and mode.
        EXPECT_EXIT(KeysCEAH(row, (char *)&r, mode, 6), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                    "Invalid index for KeysCEAH")
            << mode;
        EXPECT_EXIT(KeysCEAH(row, (char *)&r, mode, -1), ::testing::ExitedWithCode(RT_ABORT_STATUS),
                    "Invalid index for KeysCEAH")
            << mode;
    }
}

TEST(AuditValueRows, TypedValuesReadBackTheirType)
{
    AuditValueRec v{};
    v.type = 52;
    int now = 7, before = -3;
    std::memcpy(v.value, &now, 4);
    std::memcpy(v.previous, &before, 4);
    char row[100] = {};
    XferCEAUVC(row, (char *)&v, 'O');
    // The type is stored as text, right-justified in four places, while the two values keep their
    // raw bytes and are compared as such.
    EXPECT_EQ(std::string(row + 33), "  52");
    AuditValueRec back{};
    XferCEAUVC(row, (char *)&back, 'I');
    EXPECT_EQ(back.type, 52);
    EXPECT_EQ(std::memcmp(back.value, &now, 4), 0);
    EXPECT_EQ(std::memcmp(back.previous, &before, 4), 0);

    // A short text row reads as type 1 from the short table whatever it holds.
    char text_row[99] = {};
    AuditValueRec t{};
    std::snprintf(t.value, sizeof t.value, "new");
    std::snprintf(t.previous, sizeof t.previous, "old");
    XferCEAUVF(text_row, (char *)&t, 'O');
    AuditValueRec read{};
    // Set to another type beforehand, so that the 1 read back can only come from the mover.
    read.type = 52;
    XferCEAUVF(text_row, (char *)&read, 'I');
    EXPECT_EQ(read.type, 1);
    EXPECT_EQ(read.text_kind, 'F');
    EXPECT_STREQ(read.value, "new");
    EXPECT_STREQ(read.previous, "old");
}

TEST(AuditValueRows, ValueTableByTypeAndWidth)
{
    struct Case {
        int type, width, table, size;
    } cases[] = {
        {1, 32, TABLE_CEAUVF, 143}, {1, 40, TABLE_CEAUVM, 239}, {1, 81, 0, 0},
        {52, 4, TABLE_CEAUVC, 144},  {53, 10, TABLE_CEAUVC, 144}, {53, 11, 0, 0},
        {51, 2, TABLE_CEAUVO, 164},  {6, 8, 0, 0},
    };
    for (const Case &c : cases) {
        // A type or width without a value table must set the size to 0 as well as answer 0; a size
        // left alone would still be -1.
        int size = -1;
        EXPECT_EQ(AuditValueTableOf(c.type, c.width, &size), c.table) << c.type << "/" << c.width;
        EXPECT_EQ(size, c.size) << c.type << "/" << c.width;
    }
}

} // namespace

// Dictionary rows: the byte positions other code reads directly, and a round
// trip from a compiled layout through its rows back to the same description.
#include "ddict.h"
#include "rwrecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using Desc = std::unique_ptr<TableDescription, decltype(&db_undescribe)>;

// Takes exactly width bytes, with blanks and NULs kept, so that a comparison also covers the
// padding. Expected values that end in a NUL need it added as a character, because a literal
// converted to a string stops before its own.
std::string field(const char *row, int offset, int width) { return std::string(row + offset, width); }

TEST(DictRowsTest, TableRowPutsEachFieldWhereItIsRead)
{
    const RtTableLayout *t = db_layout("po_header");
    ASSERT_NE(t, nullptr);
    char row[DD_TABLE_ROW];
    dd_table_row(t, "POFILESDD", row);
    EXPECT_EQ(field(row, 0, 21), std::string("po_header           ") + '\0');
    // The title is exactly 21 characters long, so this slice is full and shows no padding.
    EXPECT_EQ(field(row, 21, 21), "Purchase order header");
    EXPECT_EQ(row[82], 'Y');
    EXPECT_EQ(row[83], 'S');
    EXPECT_EQ(field(row, 84, 9), "POFILESDD");
    // Key 2 of the tables table: the descriptor without its dot.
    EXPECT_EQ(field(row, 115, 21), std::string("poheadm             ") + '\0');
    EXPECT_EQ(field(row, 136, 5), std::string("1613") + '\0');
    // The generated struct agrees with the positions.
    EXPECT_EQ(offsetof(RwtablesRec, file_name), 115u);
    EXPECT_EQ(offsetof(RwtablesRec, table_type), 83u);
}

TEST(DictRowsTest, ColumnAndKeyRows)
{
    const RtTableLayout *t = db_layout("st_stock");
    char col[DD_COLUMN_ROW];
    dd_column_row(t, 1, col); // product: 20 characters and its NUL
    EXPECT_EQ(field(col, 0, 20), "st_stock            ");
    EXPECT_EQ(field(col, 20, 20), "product             ");
    // The column name is closed by a NUL at byte 40, but the table name before it is not: its 20
    // characters run straight into the column name at byte 20.
    EXPECT_EQ(col[40], '\0');
    EXPECT_EQ(field(col, 41, 4), "   1");
    // The byte offset, right-aligned in four characters: product follows the two bytes of
    // warehouse.
    EXPECT_EQ(field(col, 46, 4), "   2");
    // The length counts the NUL, so a width of 20 is written as 21.
    EXPECT_EQ(field(col, 51, 4), "  21");
    EXPECT_EQ(col[57], 'T');

    char key[DD_KEY_ROW];
    dd_key_row(t, 0, key);
    EXPECT_EQ(field(key, 0, 20), "st_stock            ");
    EXPECT_EQ(key[41], 'I');
    EXPECT_EQ(key[42], 'U');
    EXPECT_EQ(field(key, 43, 4), "   1");
    EXPECT_EQ(field(key, 49, 4), "   2");
    // Part names stand 21 bytes apart, at 54, 75 and 96. This key has two parts, and the third
    // slot is filled with blanks, not NULs.
    EXPECT_EQ(field(key, 54, 20), "warehouse           ");
    EXPECT_EQ(field(key, 75, 20), "product             ");
    EXPECT_EQ(field(key, 96, 20), std::string(20, ' '));
}

TEST(DictRowsTest, RowsDescribeTheSameTableAsTheLayout)
{
    for (const char *name : {"po_detail", "po_load_detail", "st_stock", "rw_keys"}) {
        SCOPED_TRACE(name);
        const RtTableLayout *t = db_layout(name);
        Desc want(db_describe(name, 0), &db_undescribe);
        char trow[DD_TABLE_ROW];
        // The location is not part of the layout, so it has to be handed in, here from the
        // description that the result is compared with.
        dd_table_row(t, want->location, trow);
        std::string cols, keys;
        // Serves for column rows and key rows alike, so DD_KEY_ROW must not become the smaller of
        // the two lengths.
        char row[DD_KEY_ROW];
        for (int c = 0; c < t->ncols; ++c) {
            dd_column_row(t, c, row);
            // Rows hold NULs inside, so they are appended by length. They lie back to back with no
            // separator, and dd_describe_rows() is given only their count.
            cols.append(row, DD_COLUMN_ROW);
        }
        for (int k = 0; k < t->nkeys; ++k) {
            dd_key_row(t, k, row);
            keys.append(row, DD_KEY_ROW);
        }
        Desc got(dd_describe_rows(trow, cols.data(), t->ncols, keys.data(), t->nkeys), &db_undescribe);
        EXPECT_STREQ(got->name, want->name);
        EXPECT_STREQ(got->descriptor, want->descriptor);
        EXPECT_STREQ(got->location, want->location);
        EXPECT_EQ(got->kind, want->kind);
        EXPECT_EQ(got->type, want->type);
        EXPECT_EQ(got->reclen, want->reclen);
        ASSERT_EQ(got->ncols, want->ncols);
        for (int c = 0; c < got->ncols; ++c) {
            EXPECT_STREQ(got->cols[c].name, want->cols[c].name);
            EXPECT_EQ(got->cols[c].type, want->cols[c].type);
            EXPECT_EQ(got->cols[c].width, want->cols[c].width);
            EXPECT_EQ(got->cols[c].offset, want->cols[c].offset);
            EXPECT_EQ(got->cols[c].terminated, want->cols[c].terminated);
        }
        ASSERT_EQ(got->nkeys, want->nkeys);
        for (int k = 0; k < got->nkeys; ++k) {
            EXPECT_EQ(got->keys[k].dups, want->keys[k].dups);
            EXPECT_EQ(got->keys[k].primary, want->keys[k].primary);
            EXPECT_EQ(got->keys[k].keylen, want->keys[k].keylen);
            // A key row names its parts, while the layout holds them as column numbers, so this
            // also shows that the names were resolved to the same columns.
            EXPECT_EQ(got->layout.keys[k].nparts, want->layout.keys[k].nparts);
            for (int p = 0; p < got->keys[k].nparts; ++p)
                EXPECT_EQ(got->layout.keys[k].part[p], want->layout.keys[k].part[p]);
        }
    }
}

TEST(DictRowsTest, AuditStyleRowsWithLengthsIncludingTheNul)
{
    // A column row written by other code: one letter and its NUL in 2 bytes.
    char trow[DD_TABLE_ROW];
    // Starts from a complete row of a real table. The names are then overwritten 20 bytes at a
    // time, which leaves the NUL behind each of them in place.
    dd_table_row(db_layout("system_keys"), "", trow);
    memcpy(trow, "system_keysa        ", 20);
    memcpy(trow + 115, "sysdira             ", 20);
    trow[82] = 'N';
    // Zeroed first, so that the bytes between the fields copied in below are NULs.
    char col[DD_COLUMN_ROW] = {};
    memcpy(col, "system_keysa        audit_type          ", 40);
    memcpy(col + 41, "   1", 4);
    memcpy(col + 46, "  12", 4);
    // Length 2 must be read as one character and its NUL, giving width 1 with terminated set.
    memcpy(col + 51, "   2", 4);
    col[56] = 'B';
    col[57] = 'T';
    // A table without keys may pass a null pointer for the key rows, with a count of 0.
    Desc d(dd_describe_rows(trow, col, 1, nullptr, 0), &db_undescribe);
    // The file name is stored without a dot, and the description puts it back before the last
    // letter: sysdira becomes sysdir.a.
    EXPECT_STREQ(d->descriptor, "sysdir.a");
    EXPECT_EQ(d->kind, 0);
    EXPECT_EQ(d->cols[0].width, 1);
    EXPECT_EQ(d->cols[0].terminated, 1);
    EXPECT_EQ(d->cols[0].offset, 12);
}

} // namespace

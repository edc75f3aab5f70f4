// Tables kept in row-key form whose stored rows the extension listing lays
// out: a record written through the table layer is stored under its key and
// reads back whole, on both backends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backend_company.h"
#include "dbfuncs.h"
#include "filea.h"
#include "filex.h"
#include "fieldtext.h"
#include "fxrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

constexpr int kDoubleType = 5, kIntType = 52;   // dictionary type codes of the generated columns

// The in-memory record of a row-key table, filled so that every column of its
// stored row holds a value of its type that differs between two records.
struct RowKeyRecord {
    const FXTableDef *def;
    std::vector<char> bytes;

    RowKeyRecord(int table, char seed) : def(FXDefinitionOf(table)), bytes((size_t)def->x_size, '\0')
    {
        const TableDescription *desc = FileDbt(table);
        const FXGroupDef &g = def->groups[0];
        for (int c = 0; c < g.ncols; ++c) {
            const FXColumnDef &col = def->cols[g.first_col + c];
            put(column_at(desc, col.roffset), col, c, seed);
        }
        put_key_fields(table, seed);
    }

    static const ColumnDescription *column_at(const TableDescription *desc, int offset)
    {
        for (int i = 0; i < desc->ncols; ++i)
            if (desc->cols[i].offset == offset) return &desc->cols[i];
        return nullptr;
    }

    void put(const ColumnDescription *dc, const FXColumnDef &col, int index, char seed)
    {
        char *at = bytes.data() + col.xoffset;
        if (dc && dc->type == kDoubleType) {
            const double value = index + (seed - 'a') * 100 + 0.25;
            std::memcpy(at, &value, sizeof value);
        } else if (dc && dc->type == kIntType) {
            const std::int32_t value = index + (seed - 'a') * 100 + 1;
            std::memcpy(at, &value, sizeof value);
        } else if (col.width == 1) {
            *at = seed;
        } else {
            std::snprintf(at, (size_t)col.width, "%c%d", seed, index);
        }
    }

    // Key fields that a key builder turns into the stored key text.
    void put_key_fields(int table, char seed)
    {
        char *r = bytes.data();
        switch (table) {
        case 573:   // letter items: 1, 8, 10 and 3 characters
            std::snprintf(r, 2, "%c", seed);
            std::snprintf(r + 2, 9, "SUPP%c", seed);
            std::snprintf(r + 12, 11, "LETTER%c", seed);
            std::snprintf(r + 24, 4, "GB%c", seed);
            break;
        case 157: {   // sales analysis: three texts, a number, a short text
            std::snprintf(r, 9, "CUST%c", seed);
            std::snprintf(r + 10, 3, "W%c", seed);
            std::snprintf(r + 14, 21, "PRODUCT-%c", seed);
            const std::int32_t number = 4000 + seed;
            std::memcpy(r + 36, &number, sizeof number);
            std::snprintf(r + 40, 7, "Z%c", seed);
            break;
        }
        case 1372:   // tax-authority payments: 2, 4 and 2 characters
            std::snprintf(r, 3, "%c", seed);
            std::snprintf(r + 3, 5, "2003");
            std::snprintf(r + 8, 3, "%d", seed % 10);
            break;
        default:
            break;
        }
    }

    // The key a direct read is given: none where a key builder makes it from
    // the record, else the stored key text of the columns that form the key.
    std::string read_key() const
    {
        if (def->keys) return "";
        char key[FILE_KEY_LEN + 1];
        KeyTextOfRow(FindPrimaryKey(FileDbt(def->table), "read_key"), bytes.data(), key, sizeof key);
        return key;
    }
};

class RowKeyTables : public BackendCompany {};

TEST_P(RowKeyTables, RecordsAreStoredUnderTheirKeysAndReadBackWhole)
{
    // Table 596, the projects of the global directory, shares its layout with
    // 339; a company gets the table in the projects directory only.
    const int tables[] = {573, 157, 1372, 339, 335, 340, 354, 387, 385, 982,
                          355, 356, 357, 358, 139, 1079};
    for (int table : tables) {
        SCOPED_TRACE(std::string("table ") + std::to_string(table) + " " + FileName(table));
        const FXTableDef *def = FXDefinitionOf(table);
        ASSERT_NE(def, nullptr);
        ASSERT_TRUE(def->rowkey);
        EXPECT_EQ(FileRecordLength(table), def->base_length) << "the stored row is the disk row";
        const int handle = FileHandle(table, 2);
        ASSERT_GE(handle, 0);
        const RowKeyRecord first(table, 'a'), second(table, 'b');
        for (const RowKeyRecord *r : {&first, &second})
            ASSERT_EQ(FileWriteX(table, -1, handle, nullptr, r->bytes.data(), 0, 0, def->x_size), 1);

        for (const RowKeyRecord *r : {&second, &first}) {
            std::vector<char> back((size_t)def->x_size, '#');
            std::string key = r->read_key();
            // A key builder makes the key from the record's key fields, which lie
            // before its first column.
            if (def->keys) std::memcpy(back.data(), r->bytes.data(), (size_t)def->cols[0].xoffset);
            char k[FILE_KEY_LEN + 1];
            std::snprintf(k, sizeof k, "%s", key.c_str());
            ASSERT_EQ(FileReadX(table, -1, handle, 'D', 1, k, 0, nullptr, back.data(), 0, 0, def->x_size), 1)
                << "key [" << key << "]";
            const FXGroupDef &g = def->groups[0];
            for (int c = 0; c < g.ncols; ++c) {
                const FXColumnDef &col = def->cols[g.first_col + c];
                EXPECT_EQ(std::string(back.data() + col.xoffset, (size_t)col.width),
                          std::string(r->bytes.data() + col.xoffset, (size_t)col.width))
                    << col.name;
            }
        }
        FileCloseAllSlots();
    }
}

// The generated type of a row-key table's stored row is shorter than the
// table's x struct: read and written through the typed calls it gets and gives
// its own bytes only, and a read never runs past it.
TEST_P(RowKeyTables, TheStoredRowsTypeIsReadAndWrittenWithinItsOwnBytes)
{
    static_assert(sizeof(PrerRec) < PRER_X_SIZE, "the extension columns follow the stored row");
    ASSERT_EQ(FileRowLength(TABLE_PRER), PRER_X_SIZE);
    PrerRec expense{};
    fieldtext::fill(expense.prerkey_string, "LAB-01");
    fieldtext::fill(expense.description, "Labour");
    expense.exp_rev_ind[0] = 'E';
    ASSERT_EQ(FileWriteRow(TABLE_PRER, 2, expense), 1);

    struct {
        PrerRec row;
        char after[PRER_X_SIZE];
    } read{};
    std::memset(read.after, '#', sizeof read.after);
    char key[FILE_KEY_LEN + 1];
    PrerRecKey1(key, "LAB-01");
    ASSERT_EQ(FileReadRow(TABLE_PRER, 2, 'D', 1, key, 0, read.row), 1);
    EXPECT_EQ(fieldtext::trimmed(read.row.description, sizeof read.row.description), "Labour");
    EXPECT_EQ(read.row.exp_rev_ind[0], 'E');
    EXPECT_EQ(std::string(read.after, sizeof read.after), std::string(sizeof read.after, '#'));

    fieldtext::fill(read.row.description, "Labour, night");
    ASSERT_EQ(FileRewriteRow(TABLE_PRER, 2, read.row), 1);
    PrerRec again{};
    ASSERT_EQ(FileReadRow(TABLE_PRER, 2, 'D', 1, key, 0, again), 1);
    EXPECT_EQ(fieldtext::trimmed(again.description, sizeof again.description), "Labour, night");
    FileCloseAllSlots();
}

ORDFEED_ON_BOTH_BACKENDS(RowKeyTables);

} // namespace

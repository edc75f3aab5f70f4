// Tables by dictionary name: opening through the catalogue or by path, rows
// read and written by mode letter, columns and keys by name, and tables
// created from a description.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "ddtables.h"
#include "defs.h"
#include "filea.h"
#include "suite_company.h"
#include "temp_company.h"

namespace {

constexpr int kSystemKeys = 0;   // "sysdir.m", catalogued without extension files

// One company serves the whole suite, so records and files written by a test are still there for
// the next one.
testco::TempCompany g_co;

// Pads a key with NULs to the full FILE_KEY_LEN + 1 bytes, because the storage calls take a
// writable buffer without being told its length. Longer texts are cut, and an empty text gives a
// key of NULs only, used for reads that start at the first row.
std::string key_of(const char *text)
{
    char key[FILE_KEY_LEN + 1] = {};
    std::snprintf(key, sizeof key, "%s", text);
    return std::string(key, sizeof key);
}

class DdTables : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-ddtables"));
    }
    static void TearDownTestSuite()
    {
        testco::drop_suite_company(g_co);
    }
    // The catalogue is switched on for every test, since some tests switch it off to open tables
    // outside the shared handles.
    void SetUp() override
    {
        EDBSetCatalogue(1);
        scr_script_push("");
        scr_log_clear();
    }
    // Closes whatever a test left open and clears the error code, so that a DUPLICATE or MISSING
    // from one test is not seen by the next.
    void TearDown() override
    {
        EDBSetCatalogue(1);
        FileCloseAllSlots();
        scr_reset();
        Seterrcode(NOERROR);
    }
};

TEST_F(DdTables, CatalogueHandleIsSharedAndKeptOpen)
{
    // Opened by name, the table uses the handle kept in its catalogue slot, and an unforced
    // EDBClose leaves that handle in place.
    int h = EDBOpen("system_keys", DBI_MODE_UPDATE, 1, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_EQ(h, FileHandle(kSystemKeys, 1));
    EDBClose("system_keys", h, 0, nullptr);
    EXPECT_EQ(FileHandle(kSystemKeys, 1), h);

    // A path goes round the catalogue: the caller gets a handle of its own, and EDBClose really
    // closes it. The failing dbi_close below proves that, as a closed handle gives a negative
    // result.
    int by_path = EDBOpen("system_keys", DBI_MODE_UPDATE, 1, "sysdir.m");
    ASSERT_GE(by_path, 0);
    EXPECT_NE(by_path, h);
    EDBClose("system_keys", by_path, 0, "sysdir.m");
    EXPECT_LT(dbi_close(by_path, 0), 0);   // already closed

    EXPECT_EQ(EDBOpen("nonesuch", DBI_MODE_UPDATE, 0, nullptr), -1);
}

TEST_F(DdTables, CloseWithRowAlwaysCloses)
{
    char *row = nullptr;
    TableDescription *desc = nullptr;
    int h = EDBOpenWithRow("system_keys", &row, &desc, DBI_MODE_UPDATE, 2, nullptr);
    ASSERT_GE(h, 0);
    EXPECT_EQ(h, FileHandle(kSystemKeys, 2));
    ASSERT_NE(desc, nullptr);
    ASSERT_NE(row, nullptr);
    // The row buffer comes back zeroed over the full record length.
    EXPECT_EQ(std::vector<char>(row, row + desc->reclen), std::vector<char>(desc->reclen, '\0'));
    // Unlike EDBClose above, this closes the handle even though it belongs to a catalogue slot.
    EDBCloseWithRow(h, desc, row, nullptr);
    EXPECT_LT(dbi_close(h, 0), 0);

    // Both pointers are non-null before the call, row by this made-up value and desc from the
    // first open, so the checks show that a failed open sets them to null itself.
    row = reinterpret_cast<char *>(1);
    EXPECT_EQ(EDBOpenWithRow("nonesuch", &row, &desc, DBI_MODE_UPDATE, 0, nullptr), -1);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(desc, nullptr);
}

// The handle of a failed open is -1, which the storage takes as "every
// handle": closing it must leave the run's other tables open.
TEST_F(DdTables, ClosingAFailedOpenLeavesOtherTablesOpen)
{
    EDBSetCatalogue(0);
    int other = dbi_open("sysdir.m", DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(other, 0);
    int failed = EDBOpen("nonesuch", DBI_MODE_UPDATE, 0, nullptr);
    ASSERT_EQ(failed, -1);
    // Both force values are tried, as either could pass the -1 on to the storage.
    for (int force : {0, 1}) EDBClose("nonesuch", failed, force, nullptr);
    EDBCloseWithRow(failed, nullptr, nullptr, nullptr);
    std::string key = key_of("");
    char row[96];
    // A successful read and then a successful close show that the other handle survived.
    EXPECT_GE(dbi_read(other, DBI_READ_F, key.data(), 1, 0, row, sizeof row), 0);
    EXPECT_GE(dbi_close(other, 0), 0);
}

TEST_F(DdTables, RowsWrittenReadAndRewrittenByName)
{
    EDBSetCatalogue(0);
    char *row = nullptr;
    TableDescription *desc = nullptr;
    int h = EDBOpenWithRow("po_header", &row, &desc, DBI_MODE_UPDATE, 0, nullptr);
    ASSERT_GE(h, 0);
    // These pointers lead into the row buffer, which every later read and write reuses, so they
    // always show the current row.
    char *order_no = EDBColStart(row, "order_no", desc);
    char *supplier = EDBColStart(row, "supplier", desc);
    ASSERT_NE(order_no, nullptr);
    ASSERT_NE(supplier, nullptr);
    for (const char *order : {"PO0002", "PO0001", "PO0003"}) {
        // The size leaves one byte beyond the column for snprintf's NUL, which is also what lets
        // the column be compared as a C string further down.
        std::snprintf(order_no, EDBTextColWidth(desc, "order_no") + 1, "%-11s", order);
        std::snprintf(supplier, EDBTextColWidth(desc, "supplier") + 1, "%-9s", "S01");
        EXPECT_EQ(EDBWrite(h, row, desc, 0), 1) << order;
    }
    // The row still holds PO0003 from the last turn of the loop.
    EXPECT_EQ(EDBWrite(h, row, desc, 0), 0);   // same key again
    EXPECT_EQ(*Geterrcode(), DUPLICATE);

    std::string key = key_of("");
    // Cleared first, so that the values checked next can only come from the read.
    std::memset(row, 0, desc->reclen);
    // Rows come back in key order, not in the order written: PO0001 was the second one in.
    EXPECT_EQ(EDBRead(h, 'F', 1, key.data(), 0, row, desc), 1);
    EXPECT_STREQ(EDBColStart(row, "order_no", desc), "PO0001     ");
    EXPECT_EQ(EDBRead(h, 'N', 1, key.data(), 0, row, desc), 1);
    EXPECT_STREQ(order_no, "PO0002     ");
    std::vector<char> before(row, row + desc->reclen);
    // An unknown mode letter reports success but leaves the row untouched, so a result of 1 does
    // not prove that a row was read.
    EXPECT_EQ(EDBRead(h, 'X', 1, key.data(), 0, row, desc), 1);   // reads nothing
    EXPECT_EQ(std::vector<char>(row, row + desc->reclen), before);

    key = key_of("PO0003     ");
    // The row is fetched for update before it is changed and rewritten. It is then cleared and
    // read again, which shows that S99 reached the table and not just the buffer.
    ASSERT_EQ(EDBReadForUpdate(h, key.data(), row, desc), 1);
    std::snprintf(supplier, 10, "%-9s", "S99");
    EXPECT_EQ(EDBRewrite(h, row, desc), 1);
    std::memset(row, 0, desc->reclen);
    EXPECT_EQ(EDBRead(h, 'D', 1, key.data(), 0, row, desc), 1);
    EXPECT_STREQ(supplier, "S99      ");
    EXPECT_EQ(scr_log_find("rec_locked_table_key", 0), -1);

    key = key_of("PO0009     ");
    EXPECT_EQ(EDBRead(h, 'D', 1, key.data(), 0, row, desc), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);

    key = key_of("PO0001     ");
    // Positioning takes no row buffer; it only sets the place from which the following 'N' read
    // moves on, to PO0002.
    EXPECT_EQ(EDBPosition(h, 'D', 1, key.data()), 1);
    EXPECT_EQ(EDBRead(h, 'N', 1, key.data(), 0, row, desc), 1);
    EXPECT_STREQ(order_no, "PO0002     ");
    EDBCloseWithRow(h, desc, row, nullptr);
}

TEST_F(DdTables, ColumnsAndKeysByName)
{
    TableDescription *desc = db_describe("po_header", 0);
    ASSERT_NE(desc, nullptr);
    const ColumnDescription *supplier = FindDescColumn(desc, "supplier");
    ASSERT_NE(supplier, nullptr);
    EXPECT_EQ(EDBColOffset(desc, "supplier"), supplier->offset);
    EXPECT_EQ(EDBColOffset(desc, "nonesuch"), -1);
    EXPECT_EQ(FindDescColumn(desc, "nonesuch"), nullptr);
    EXPECT_EQ(EDBTextColWidth(desc, "supplier"), supplier->width);

    // The buffer is one byte longer than the column, zeroed, and owned by the caller, who must
    // free it.
    char *text = EDBColAlloc(desc, "supplier");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::vector<char>(text, text + supplier->width + 1), std::vector<char>(supplier->width + 1, '\0'));
    std::free(text);
    EXPECT_EQ(EDBColAlloc(desc, "nonesuch"), nullptr);
    // Stops at the first column that is not text: such a column exists by name but gets no buffer
    // and a text width of 0.
    for (int i = 0; i < desc->ncols; ++i)
        if (desc->cols[i].type != 1) {
            EXPECT_EQ(EDBColAlloc(desc, desc->cols[i].name), nullptr) << desc->cols[i].name;
            EXPECT_EQ(EDBTextColWidth(desc, desc->cols[i].name), 0);
            break;
        }

    std::vector<char> row(desc->reclen, 'x');
    EXPECT_EQ(EDBColStart(row.data(), "nonesuch", desc), nullptr);
    // An unknown column gives a null pointer and a log entry that names both table and column.
    EXPECT_GE(scr_log_find("EDBColStart passed invalid column po_header.nonesuch", 0), 0);

    std::snprintf(row.data() + supplier->offset, supplier->width + 1, "%-9s", "SUPP1");
    // Written at the start of the row, where order_no lies: eleven characters and the NUL.
    std::snprintf(row.data(), 12, "%-11s", "PO0042");
    EXPECT_EQ(EDBKeyStart(row.data(), 2, desc), row.data() + supplier->offset);
    // Key 2 is the supplier then the order number, each part padded to its width.
    EXPECT_STREQ(EDBKeyText(row.data(), 2, desc), "SUPP1    PO0042     ");
    // The two calls are opposites, and true is -1 in both.
    EXPECT_EQ(EDBKeyIsPrimary(desc, 1), -1);
    EXPECT_EQ(EDBKeyNotPrimary(desc, 1), 0);
    EXPECT_EQ(EDBKeyIsPrimary(desc, 2), 0);
    EXPECT_EQ(EDBKeyNotPrimary(desc, 2), -1);
    EXPECT_EQ(EDBKeyStart(row.data(), 3, desc), nullptr);
    db_undescribe(desc);
}

// A table unknown to the compiled dictionary with eight one-column keys.
struct EightKeyTable {
    ColumnDescription cols[8];
    KeyDescription keys[8];
    TableDescription desc{};
    // Column i lies at offset 4 * i and is the only part of key i + 1. The first key is primary
    // and unique; the others allow duplicates. desc points into this object's own arrays, so the
    // object must outlive its use.
    EightKeyTable()
    {
        for (int i = 0; i < 8; ++i) {
            ColumnDescription &c = cols[i];
            c = ColumnDescription{};
            std::snprintf(c.name, sizeof c.name, "part_%d", i + 1);
            c.type = 1;
            c.width = 4;
            c.offset = 4 * i;
            KeyDescription &k = keys[i];
            k = KeyDescription{};
            k.number = i + 1;
            k.primary = i == 0;
            k.dups = i != 0;
            k.nparts = 1;
            k.keylen = 4;
            k.parts[0] = c;
        }
        std::snprintf(desc.name, sizeof desc.name, "edb_eight_keys");
        desc.reclen = 32;
        desc.ncols = 8;
        desc.cols = cols;
        desc.nkeys = 8;
        desc.keys = keys;
    }
};

TEST_F(DdTables, CreatedTablesHaveEveryKey)
{
    EightKeyTable t;
    std::string path = g_co.company() + "/work/edb8.m";
    ASSERT_EQ(EDBCreate(&t.desc, path.c_str()), 1);
    // Opened by path straight from the storage layer, because no dictionary entry knows this
    // table.
    int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    // Row r holds "<key letter><c, b, a><10 - r>" in each column, so every key
    // but the first sorts the last row written first.
    char row[32];
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 8; ++i) {
            const char cell[4] = {char('a' + i), char('c' - r), char('0' + (10 - r) / 10), char('0' + (10 - r) % 10)};
            // Cells are exactly four bytes with no terminator, so they are copied with memcpy.
            std::memcpy(row + 4 * i, cell, 4);
        }
        ASSERT_GE(dbi_write(h, row, sizeof row, 0), 0);
    }
    for (int index = 7; index <= 8; ++index) {
        SCOPED_TRACE(index);
        std::string key = key_of("");
        char found[32] = {};
        ASSERT_GE(dbi_read(h, DBI_READ_F, key.data(), index, 0, found, sizeof found), 0);
        char want[5];
        // The last row, r = 2, is expected first: its third character from c, b, a is 'a' and 10 -
        // 2 gives "08". For key 7 that makes "ga08", ahead of "gb09" and "gc10".
        std::snprintf(want, sizeof want, "%ca08", 'a' + index - 1);
        EXPECT_EQ(std::string(found + 4 * (index - 1), 4), want);
    }
    dbi_close(h, 0);
}

}  // namespace

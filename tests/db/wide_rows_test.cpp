// Rows at their widest: every byte of the record written and read back,
// whether the server keeps the table's values in the row or beside it.
#include <vector>

#include "db_fixture.h"

namespace {

// A key text of 10, a body text of 100 and, up to reclen, bytes no column
// claims, which the runtime keeps as patches.
struct WideCase {
    const char *name;
    int reclen;
    bool values_in_row;   // on the server: no side table for long values
};

// Room a row can take, worked out for this layout: 40 (header and row
// number) + 19 (key text of 11 bytes) + 109 (body of 101) + 18 (key column
// of 10) + 8 + 9 a patch for each pair of bytes of the record. At most 8000
// keeps the values in the row: (1733 + 1) / 2 = 867 patches make 7997; 1760
// makes 8195.
const WideCase kWideCases[] = {
    {"at_the_bound", 1733, true},
    {"past_the_bound", 1760, false},
    {"far_past", 6000, false},
};

const RtTableLayout *wide_layout(int reclen)
{
    static const RtColumnLayout cols[] = {{"code", 1, 10, 0, 1}, {"body", 1, 100, 11, 1}};
    static const RtKeyLayout keys[] = {{1, 1, 0, 1, {0}}};
    static RtTableLayout t;
    t = {"wide_rows", "wide.m", "Wide rows", 0, 'S', reclen, 2, cols, 1, keys};
    return &t;
}

// The widest record: both texts full, and the bytes no column claims
// alternately set and clear, each set byte a patch of its own.
std::vector<char> widest_record(int reclen)
{
    std::vector<char> rec((size_t)reclen, 0);
    memcpy(rec.data(), "K000000001", 10);
    memset(rec.data() + 11, 'b', 100);
    for (int i = 112; i < reclen; i += 2) rec[(size_t)i] = char('a' + i % 26);
    return rec;
}

class WideRows : public DbTest {};

TEST_P(WideRows, TheWidestRecordIsKeptWholeWhereverTheServerKeepsIt)
{
    for (const WideCase &c : kWideCases) {
        SCOPED_TRACE(c.name);
        const std::string p = path((std::string("ce/") + c.name + ".m").c_str());
        ASSERT_EQ(dbi_create_layout(p.c_str(), wide_layout(c.reclen)), NOERROR);
        int h = dbi_open(p.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0);
        const std::vector<char> rec = widest_record(c.reclen);
        ASSERT_EQ(dbi_write(h, rec.data(), c.reclen, 0), NOERROR);
        std::vector<char> back((size_t)c.reclen, 'z');
        char key[DBI_KEY_SIZE] = "K000000001";
        ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, back.data(), c.reclen), NOERROR);
        EXPECT_EQ(back, rec);
        dbi_close(h, 0);
        if (!pg()) continue;
        char db[1024], table[128];
        ASSERT_EQ(dbi_physical_name(p.c_str(), db, sizeof db, table, sizeof table), 0);
        const std::string side = "(SELECT reltoastrelid <> 0 FROM pg_class WHERE oid = '" + std::string(table) +
                                 "'::regclass)";
        EXPECT_EQ(plain_sql("DO $$BEGIN IF " + side + " = " + (c.values_in_row ? "true" : "false") +
                            " THEN RAISE EXCEPTION 'side table: %', " + side + "; END IF; END$$"),
                  "");
    }
}

ORDFEED_ON_BOTH_BACKENDS(WideRows);

}  // namespace

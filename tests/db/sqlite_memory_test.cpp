// SQLite's memory as the runtime hands it out (kept blocks of a few sizes):
// every block holds what was asked for, keeps its bytes when resized, and
// never shares bytes with another block alive at the same time.
#include <random>
#include <vector>

#include "db_fixture.h"

namespace {

struct Block {
    unsigned char *p = nullptr;
    int size = 0;
    unsigned char mark = 0;
};

void fill(const Block &b)
{
    for (int i = 0; i < b.size; i++) b.p[i] = (unsigned char)(b.mark + i * 7);
}

bool intact(const Block &b, int upto)
{
    for (int i = 0; i < upto; i++)
        if (b.p[i] != (unsigned char)(b.mark + i * 7)) return false;
    return true;
}

class SqliteMemory : public ::testing::Test {
protected:
    testco::TempDir tmp;
    void SetUp() override
    {
        ASSERT_TRUE(tmp.make("ordfeed-mem"));
        snprintf(Get_wdname(), 256, "%s", tmp.path().c_str());
        // The runtime's first table sets SQLite up.
        ASSERT_EQ(dbi_create_layout((tmp.path() + "/po/pohead.m").c_str(), order_layout()), NOERROR);
    }
    void TearDown() override
    {
        dbi_disconnect();
        tmp.remove();
        Get_wdname()[0] = 0;
    }
};

// Sizes on both sides of every boundary the kept sizes could have, and
// beyond the largest kept one.
std::vector<int> edge_sizes()
{
    std::vector<int> sizes = {1, 7, 8, 9};
    for (int base = 16; base <= 256 * 1024; base *= 2)
        for (int at : {base, base + base / 4, base + base / 2, base + 3 * base / 4})
            for (int d : {-1, 0, 1}) sizes.push_back(at + d);
    return sizes;
}

TEST_F(SqliteMemory, BlocksHoldTheirSizeAndKeepTheirBytesWhenResized)
{
    for (int size : edge_sizes()) {
        Block b{static_cast<unsigned char *>(sqlite3_malloc(size)), size, (unsigned char)size};
        ASSERT_NE(b.p, nullptr) << size;
        EXPECT_GE(sqlite3_msize(b.p), (sqlite3_uint64)size) << size;
        fill(b);
        for (int to : {size * 3 + 5, size / 2 + 1, size}) {
            b.p = static_cast<unsigned char *>(sqlite3_realloc(b.p, to));
            ASSERT_NE(b.p, nullptr) << size << " -> " << to;
            EXPECT_GE(sqlite3_msize(b.p), (sqlite3_uint64)to);
            int kept = to < b.size ? to : b.size;
            EXPECT_TRUE(intact(b, kept)) << size << " -> " << to;
            b.size = kept;
            fill(b);
            b.size = to;
            fill(b);
        }
        sqlite3_free(b.p);
    }
}

TEST_F(SqliteMemory, BlocksAliveTogetherNeverOverlap)
{
    std::mt19937 random(12345);
    const std::vector<int> sizes = edge_sizes();
    std::vector<Block> live;
    for (int round = 0; round < 20000; round++) {
        const unsigned pick = random();
        if (!live.empty() && pick % 3 == 0) {
            // Free one, checking it first: a block handed out twice shows here.
            size_t at = pick / 3 % live.size();
            ASSERT_TRUE(intact(live[at], live[at].size)) << "block of " << live[at].size;
            sqlite3_free(live[at].p);
            live[at] = live.back();
            live.pop_back();
            continue;
        }
        if (!live.empty() && pick % 3 == 1) {
            Block &b = live[pick / 3 % live.size()];
            ASSERT_TRUE(intact(b, b.size));
            int to = sizes[random() % sizes.size()];
            b.p = static_cast<unsigned char *>(sqlite3_realloc(b.p, to));
            ASSERT_NE(b.p, nullptr);
            ASSERT_TRUE(intact(b, to < b.size ? to : b.size));
            b.size = to;
            fill(b);
            continue;
        }
        Block b{nullptr, sizes[random() % sizes.size()], (unsigned char)round};
        b.p = static_cast<unsigned char *>(sqlite3_malloc(b.size));
        ASSERT_NE(b.p, nullptr);
        fill(b);
        live.push_back(b);
    }
    for (Block &b : live) {
        EXPECT_TRUE(intact(b, b.size));
        sqlite3_free(b.p);
    }
}

TEST_F(SqliteMemory, RowsOfEverySizeGoInAndComeBackWhole)
{
    // Values SQLite builds and copies through its memory: a key text, a
    // record blob, each around the kept sizes' boundaries.
    ASSERT_EQ(dbi_create((tmp.path() + "/blobs.m").c_str(), 0, 80000, 0, 0, 0, 12, 0, 0), NOERROR);
    int h = dbi_open((tmp.path() + "/blobs.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    std::vector<char> rec(80000), back(80000);
    int n = 0;
    for (int size : edge_sizes()) {
        if (size + 12 > (int)rec.size()) break;
        std::fill(rec.begin(), rec.end(), 0);
        snprintf(rec.data(), 13, "%012d", n++);
        for (int i = 0; i < size; i++) rec[12 + (size_t)i] = (char)('a' + (size + i) % 26);
        ASSERT_EQ(dbi_write(h, rec.data(), (int)rec.size(), 0), NOERROR) << size;
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%012d", n - 1);
        ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, back.data(), (int)back.size()), NOERROR) << size;
        EXPECT_EQ(rec, back) << size;
    }
}

}  // namespace

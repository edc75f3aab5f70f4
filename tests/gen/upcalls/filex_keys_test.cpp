// The keys of extension rows: a base key of several parts keeps its rows
// apart, a file shared by two base tables keeps each table's rows apart, and
// an erase finds rows stored under a key function's key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "dbfuncs.h"
#include "filea.h"
#include "filex.h"
#include "syskeys.h"

namespace {

constexpr int kStock = 8, kAstock = 652, kReserve = 1153, kNonStocked = 1380;

TEST(FxSharedFiles, TheSecondStockTableTagsItsRowsInTheTwoSharedFiles)
{
    for (int shared : {kReserve, kNonStocked}) {
        for (int table : {kStock, kAstock}) {
            const FXTableDef *def = FXDefinitionOf(table);
            const FXGroupDef *group = nullptr;
            for (int g = 0; g < def->ngroups; ++g)
                if (def->groups[g].table == shared) group = &def->groups[g];
            ASSERT_NE(group, nullptr) << table << "/" << shared;
            EXPECT_EQ(group->key_tag, table == kAstock ? 'A' : 0) << table << "/" << shared;
        }
        // The shared file's key holds the padded stock key and the tag.
        int offset = -1, length = 0, parts = 0;
        PrimaryKeyProperties(FileDbt(shared), &offset, &length, &parts);
        EXPECT_EQ(length, 23) << shared;
    }
    // No other file of the second stock table is tagged: its own files keep plain keys.
    const FXTableDef *astock = FXDefinitionOf(kAstock);
    for (int g = 0; g < astock->ngroups; ++g) {
        const FXGroupDef &gd = astock->groups[g];
        if (gd.table != kReserve && gd.table != kNonStocked) {
            EXPECT_EQ(gd.key_tag, 0) << gd.table;
        }
    }
}

TEST(FxSharedFiles, ATaggedGroupWritesThePaddedKeyAndItsTag)
{
    FXContext fx = {};
    fx.key_length = 22;
    FXGroup plain = {}, tagged = {};
    tagged.key_tag = 'A';
    char key[FILE_KEY_LEN + 1];
    FXGroupKey(&fx, &plain, "01BOLT", key, sizeof key);
    EXPECT_STREQ(key, "01BOLT");
    FXGroupKey(&fx, &tagged, "01BOLT", key, sizeof key);
    EXPECT_EQ(std::string(key), "01BOLT" + std::string(16, ' ') + "A");
    // A full-length key keeps every character before the tag.
    const std::string full(22, 'K');
    FXGroupKey(&fx, &tagged, full.c_str(), key, sizeof key);
    EXPECT_EQ(std::string(key), full + "A");

    // Moving the group out writes that key at the row's start.
    char base[1734] = {};
    std::memcpy(base, "01BOLT", 6);
    char row[38];
    std::memset(row, '#', sizeof row);
    FXMoveGroup(&fx, &tagged, 'O', base, nullptr, row);
    EXPECT_EQ(std::string(row, 23), "01BOLT" + std::string(16, ' ') + "A");
    std::memset(row, '#', sizeof row);
    FXMoveGroup(&fx, &plain, 'O', base, nullptr, row);
    EXPECT_EQ(std::string(row, 22), "01BOLT" + std::string(16, '\0')) << "the first table's rows keep their plain key";
}

// The extension rows of real tables, on both backends.
class FxRowKeys : public BackendCompany {
protected:
    std::string projects(const char *lines) { return root_.write("projects.conf", lines); }

    template <typename Row>
    bool stored(int table, const std::string &key, Row *row)
    {
        int h = FileHandle(table, 3);
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        return h >= 0 && FileReadDisk(table, h, 'D', 1, k, 0, row, FileRecordLength(table), 0, 0) != 0;
    }
};

// Requisition lines are keyed by the requisition and the line; the requisition
// number is a terminated text, so its NUL must not end the extension key.
TEST_P(FxRowKeys, LinesOfOneRequisitionKeepTheirOwnExtensionRows)
{
    setenv("ORDFEED_PROJECTS", projects("DA0512\n").c_str(), 1);
    ResetRunState();
    constexpr int kLines = 256, kGroups = 501, kXSize = 296, kGroupA = 224;
    const int h = FileHandle(kLines, 2);
    ASSERT_GE(h, 0);
    std::vector<std::string> keys;
    for (const char *line : {"0001", "0002"}) {
        std::vector<char> base(316, '\0'), x(kXSize, '\0');
        std::snprintf(base.data(), 11, "R77");
        std::memcpy(base.data() + 11, line, 4);
        std::snprintf(x.data() + kGroupA, 11, "GA%s", line);
        SelectExtensions(kLines, kGroups);
        ASSERT_EQ(FileWriteX(kLines, -1, h, base.data(), x.data(), 0, 0, kXSize), 1) << line;
        keys.push_back(PrimaryKeyText(FileDbt(kLines), base.data()));
    }
    EXPECT_EQ(keys[0], "R77       0001");
    for (size_t i = 0; i < keys.size(); ++i) {
        std::vector<char> base(316, '\0'), x(kXSize, '#');
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", keys[i].c_str());
        ASSERT_EQ(FileReadX(kLines, -1, h, 'D', 1, key, 0, base.data(), x.data(), 1, 0, kXSize), 1);
        EXPECT_EQ(std::string(x.data() + kGroupA), i == 0 ? "GA0001" : "GA0002");
        std::vector<char> row(81, '\0');
        ASSERT_TRUE(stored(kGroups, keys[i], row.data())) << keys[i];
        EXPECT_EQ(std::string(row.data()), keys[i]) << "stored under the line's own key";
    }
    unsetenv("ORDFEED_PROJECTS");
}

// The stock audit tables keep their transaction time under a tagged key; an
// erase given the plain audit key still takes that row with the base row, so
// the key can be used again.
TEST_P(FxRowKeys, EraseTakesTheRowsStoredUnderAKeyFunctionsKey)
{
    setenv("ORDFEED_PROJECTS", projects("DA0526\n").c_str(), 1);
    ResetRunState();
    constexpr int kAudit = 64, kTime = 518, kXSize = 401;
    const int h = FileHandle(kAudit, 2);
    ASSERT_GE(h, 0);
    std::vector<char> base(2914, '\0'), x(kXSize, '\0');
    std::snprintf(base.data(), 12, "AUD00000001");
    std::snprintf(x.data(), 11, "10:11:12");
    SelectExtensions(kAudit, kTime);
    ASSERT_EQ(FileWriteX(kAudit, -1, h, base.data(), x.data(), 0, 0, kXSize), 1);
    std::vector<char> time_row(24, '\0');
    ASSERT_TRUE(stored(kTime, "AAUD00000001", time_row.data()));
    EXPECT_STREQ(time_row.data() + 13, "10:11:12");

    char key[FILE_KEY_LEN + 1] = "AUD00000001";
    std::vector<char> read_back(2914, '\0');
    ASSERT_EQ(FileReadX(kAudit, -1, h, 'D', 1, key, 1, read_back.data(), x.data(), 1, 0, kXSize), 1);
    ASSERT_EQ(FileEraseX(kAudit, -1, h, "AUD00000001", 1), 1);
    EXPECT_FALSE(stored(kTime, "AAUD00000001", time_row.data())) << "no transaction time outlives its audit row";

    std::snprintf(x.data(), 11, "13:14:15");
    SelectExtensions(kAudit, kTime);
    EXPECT_EQ(FileWriteX(kAudit, -1, h, base.data(), x.data(), 0, 0, kXSize), 1) << "the key is free again";
    ASSERT_TRUE(stored(kTime, "AAUD00000001", time_row.data()));
    EXPECT_STREQ(time_row.data() + 13, "13:14:15");
    unsetenv("ORDFEED_PROJECTS");
}

ORDFEED_ON_BOTH_BACKENDS(FxRowKeys);

} // namespace

// The runtime holds no table of the application: it knows the tables of the
// schema registered with it, and only those.
#include "ddict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const RtColumnLayout kTinyCols[] = {{"tiny_code", 1, 6, 0, 1}, {"tiny_text", 1, 20, 7, 1}};
const RtKeyLayout kTinyKeys[] = {{1, 1, 0, 1, {0}}};
const RtTableLayout kTiny[] = {{"tiny", "tiny.m", "Tiny table", 0, 'S', 28, 2, kTinyCols, 1, kTinyKeys}};
const char *const kTinyDirs[] = {"POFILESDD"};

// Puts the schema linked into this binary back when the test ends, with its
// directory keys and master tables. The copies outlive the test: the runtime
// keeps pointing at them for the tests that follow.
class RegisteredSchema {
public:
    RegisteredSchema()
    {
        for (int i = 0; i < db_layout_count(); ++i) {
            dirs().push_back(db_layout_dirkey(i));
            in_master().push_back(static_cast<unsigned char>(db_layout_in_master(i)));
        }
        tables_ = db_layout_at(0);
    }
    ~RegisteredSchema()
    {
        dd_register_schema(tables_, dirs().data(), static_cast<int>(dirs().size()));
        dd_register_master_tables(in_master().data());
    }

private:
    static std::vector<const char *> &dirs()
    {
        static auto *kept = new std::vector<const char *>;
        return *kept;
    }
    static std::vector<unsigned char> &in_master()
    {
        static auto *kept = new std::vector<unsigned char>;
        return *kept;
    }
    const RtTableLayout *tables_ = nullptr;
};

TEST(SchemaHook, TheRuntimeKnowsTheRegisteredTablesOnly)
{
    ASSERT_NE(db_layout("po_header"), nullptr) << "the application's schema registers itself";
    {
        RegisteredSchema keep;
        dd_register_schema(kTiny, kTinyDirs, 1);
        EXPECT_EQ(db_layout_count(), 1);
        EXPECT_EQ(db_layout("tiny"), &kTiny[0]);
        EXPECT_EQ(db_layout_for("tiny.m"), &kTiny[0]);
        EXPECT_STREQ(db_layout_dirkey(0), "POFILESDD");
        EXPECT_EQ(db_layout("po_header"), nullptr);
        TableDescription *d = db_describe("tiny", 0);
        ASSERT_NE(d, nullptr);
        EXPECT_NE(db_findcol(d, "tiny_text"), nullptr);
        db_undescribe(d);

        dd_register_schema(nullptr, nullptr, 5);
        EXPECT_EQ(db_layout_count(), 0);
        EXPECT_EQ(db_layout_at(0), nullptr);
        EXPECT_EQ(db_describe("tiny", 0), nullptr);
    }
    EXPECT_NE(db_layout("po_header"), nullptr);
}

} // namespace

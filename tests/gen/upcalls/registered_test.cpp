// Every binary that links the registrars gets every call core makes upward:
// a table left short (a registrar missing an entry) would end a run half way.
#include <gtest/gtest.h>

#include <cstddef>

#include "ddict.h"

#include "coreupcalls.h"

namespace {

// The table as a row of function pointers: each entry must be filled.
template <class T>
void expect_all_filled(const T &calls, const char *library)
{
    static_assert(sizeof(T) % sizeof(void (*)()) == 0, "a table holds function pointers only");
    const auto *entry = reinterpret_cast<void (*const *)()>(&calls);
    for (std::size_t i = 0; i < sizeof(T) / sizeof(void (*)()); ++i)
        EXPECT_NE(entry[i], nullptr) << library << " entry " << i;
}

TEST(CoreUpcalls, EveryLibraryAboveCoreRegisteredEveryCall)
{
    expect_all_filled(core_up::audit(), "audit");
    expect_all_filled(core_up::tax(), "tax");
    expect_all_filled(core_up::currency(), "currency");
    expect_all_filled(core_up::gentables(), "gentables");
    expect_all_filled(core_up::stock(), "stock");
    expect_all_filled(core_up::posting(), "posting");
    expect_all_filled(core_up::rsl(), "rsl");
    expect_all_filled(core_up::sorders(), "sorders");
}

TEST(CoreUpcalls, ATextReachesItsColumnThroughTheRegisteredWriter)
{
    ColumnDescription text{};
    text.type = 1;
    text.width = 6;
    text.offset = 2;
    ColumnDescription date = text;
    date.type = 7;
    date.width = 4;
    struct Case {
        const char *name;
        const ColumnDescription *column;
        const char *value;
        int status;
        const char *row;
    } cases[] = {
        {"text, blank-padded to its width", &text, "ABC", 0, "xxABC   x"},
        {"no such day: refused, the row untouched", &date, "31/02/18", -1, "xxxxxxxxx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char record[10] = "xxxxxxxxx";
        int kind = core_up::rsl_column_kind(c.column->type);
        EXPECT_EQ(core_up::ColumnWriteText(c.column, record, c.value, kind), c.status);
        EXPECT_STREQ(record, c.row);
    }
}

}  // namespace

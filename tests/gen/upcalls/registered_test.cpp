// Every binary that links the registrars gets every call core makes upward:
// a table left short (a registrar missing an entry) would end a run half way.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "ddict.h"

#include "commitupcalls.h"
#include "coreupcalls.h"
#include "nominalupcalls.h"
#include "postingupcalls.h"
#include "purchaseupcalls.h"
#include "sordersupcalls.h"
#include "taxupcalls.h"

namespace {

// The table as a row of function pointers: each entry must be filled.
template <class T>
void expect_all_filled(const T &calls, const char *library)
{
    // The loop below gets its entry count by dividing the table's size by a pointer's size, so a
    // remainder would leave bytes at the end of the table unchecked.
    static_assert(sizeof(T) % sizeof(void (*)()) == 0, "a table holds function pointers only");
    // The table is read as a plain array, so a failure can name an entry only by its index,
    // counted from 0.
    const auto *entry = reinterpret_cast<void (*const *)()>(&calls);
    // EXPECT rather than ASSERT keeps the loop going, so one run reports every empty entry of a
    // table.
    for (std::size_t i = 0; i < sizeof(T) / sizeof(void (*)()); ++i)
        EXPECT_NE(entry[i], nullptr) << library << " entry " << i;
}

TEST(CoreUpcalls, EveryLibraryAboveCoreRegisteredEveryCall)
{
    // Nothing in the test registers anything: the tables must already be filled when the body
    // starts.
    expect_all_filled(core_up::audit(), "audit");
    expect_all_filled(core_up::tax(), "tax");
    expect_all_filled(core_up::currency(), "currency");
    expect_all_filled(core_up::gentables(), "gentables");
    expect_all_filled(core_up::stock(), "stock");
    expect_all_filled(core_up::posting(), "posting");
    expect_all_filled(core_up::rsl(), "rsl");
    expect_all_filled(core_up::sorders(), "sorders");
}

TEST(CallTables, EveryLibraryAboveACallerRegisteredEveryCall)
{
    // The label gives the calling library first and then the library that has to answer.
    expect_all_filled(tax_up::sorders(), "tax: sorders");
    expect_all_filled(tax_up::nominal(), "tax: nominal");
    expect_all_filled(tax_up::posting(), "tax: posting");
    expect_all_filled(tax_up::letters(), "tax: letters");
    expect_all_filled(tax_up::browse(), "tax: browse");
    expect_all_filled(purchase_up::commit(), "purchase: commit");
    expect_all_filled(purchase_up::sorders(), "purchase: sorders");
    expect_all_filled(purchase_up::nominal(), "purchase: nominal");
    expect_all_filled(purchase_up::browse(), "purchase: browse");
    expect_all_filled(commit_up::nominal(), "commit: nominal");
    expect_all_filled(sorders_up::stock(), "sorders: stock");
    expect_all_filled(nominal_up::browse(), "nominal: browse");
    expect_all_filled(nominal_up::posting(), "nominal: posting");
    expect_all_filled(posting_up::letters(), "posting: letters");
}

// The forwarders reach the upper library's own function: its answer comes
// back unchanged.
TEST(CallTables, ACallReachesTheRegisteredFunction)
{
    LetterRec letter{};
    // Three bytes are copied without a terminator; the zeroed record supplies what follows. The H
    // in third place is the answer expected through both tables.
    std::memcpy(letter.status, "  H", 3);
    EXPECT_EQ(tax_up::LetterState(&letter), 'H');
    EXPECT_EQ(posting_up::LetterState(&letter), 'H');
    EXPECT_EQ(tax_up::IsEmuLine(" EMU  1.0"), 1);
    EXPECT_EQ(tax_up::IsEmuLine("HEADER"), 0);
    EXPECT_EQ(tax_up::IsLinkLine(" LINK DOC"), 1);
    // The x's show whether the result is terminated: without a terminator the comparison would see
    // "abcxxxxx".
    char out[9] = "xxxxxxxx";
    posting_up::EveryOtherChar(out, "aAbBcC");
    EXPECT_STREQ(out, "abc");
}

TEST(CoreUpcalls, ATextReachesItsColumnThroughTheRegisteredWriter)
{
    ColumnDescription text{};
    text.type = 1;
    text.width = 6;
    text.offset = 2;
    // The copy keeps offset 2 and changes only type and width.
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
        // A fresh row for each case. The text column covers bytes 2 to 7, so the x's at 0, 1 and 8
        // show a write outside it.
        char record[10] = "xxxxxxxxx";
        // The kind comes from one registered call and is handed to the next, so both have to work.
        int kind = core_up::rsl_column_kind(c.column->type);
        EXPECT_EQ(core_up::ColumnWriteText(c.column, record, c.value, kind), c.status);
        EXPECT_STREQ(record, c.row);
    }
}

}  // namespace

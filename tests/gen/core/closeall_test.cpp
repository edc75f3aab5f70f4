// Closing all tables: every registered callback runs once, then no table
// handle given out before is open.
#include <gtest/gtest.h>

#include <vector>

#include "closeall.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "filea.h"
#include "tables.h"

namespace {

std::vector<int> g_calls;

template <int N>
void note() { g_calls.push_back(N); }

class CloseAllTest : public testco::CompanyTest {};

TEST_F(CloseAllTest, EachCallbackRunsOnceAndEveryTableCloses)
{
    g_calls.clear();
    CloseAllCallback callbacks[CLOSEALL_SLOTS] = {note<0>, note<1>, note<2>,  note<3>,  note<4>,  note<5>,
                                                  note<6>, note<7>, note<8>,  note<9>,  note<10>, note<11>,
                                                  note<12>, note<13>, note<14>, note<15>};
    for (int i = 0; i < CLOSEALL_SLOTS; ++i) ASSERT_EQ(CloseAllAdd(callbacks[i]), i);
    EXPECT_EQ(CloseAllAdd(note<99>), -1);   // a seventeenth has no slot

    int handle = FileHandle(TABLE_SYSDIR, 1);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(CloseAll(), NOERROR);
    std::vector<int> expected;
    for (int i = 0; i < CLOSEALL_SLOTS; ++i) expected.push_back(i);
    EXPECT_EQ(g_calls, expected);   // the sixteenth slot included, in slot order
    EXPECT_EQ(filedef[TABLE_SYSDIR].rt.handles[1], -1);
    char key[DBI_KEY_SIZE] = "";
    EXPECT_LT(dbi_read(handle, DBI_READ_F, key, 1, 0, nullptr, 0), 0);

    g_calls.clear();
    EXPECT_EQ(CloseAll(), NOERROR);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(CloseAllAdd(note<7>), 0);   // the slots are free again
    CloseAll();
}

// A callback that itself ends in CloseAll must not run twice.
void closes_again()
{
    g_calls.push_back(42);
    CloseAll();
}

TEST_F(CloseAllTest, ACallbackCallingCloseAllRunsOnce)
{
    g_calls.clear();
    CloseAllAdd(closes_again);
    CloseAll();
    EXPECT_EQ(g_calls, std::vector<int>{42});
}

}  // namespace

// The lock wait notice, the registry of in-memory transfer files, the keyed
// list helper and the two kept list pointers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "filelock.h"
#include "linkedlist.h"
#include "listreg.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// Counts the hits by starting each search one place after the last; without the + 1 the same hit
// would be found forever. A negative result ends the loop.
int log_count(const char *text)
{
    int n = 0;
    for (int at = scr_log_find(text, 0); at >= 0; at = scr_log_find(text, at + 1)) ++n;
    return n;
}

class ListRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        setenv("SLEEP", "1", 1);
        fakekeys::values().clear();
        // Lists are kept only while this key says YES. It is set before ResetRunState, the same
        // order the test with NO uses after changing it.
        fakekeys::values()["CONLINKEDL"] = "YES";
        SetSysKeyReader(fakekeys::reader);
        ResetRunState();
        scr_reset();
        scr_log_clear();
    }
    void TearDown() override
    {
        // Covers the lists a test left created; those the registry has already destroyed no longer
        // carry the mark and are skipped.
        for (LinkedList &l : lists_)
            if (l.created == LIST_CREATED) ListDestroy(&l);
        fakekeys::restore_all();
        scr_reset();
    }
    // One list more than the registry has slots, so that a test can fill it and still have one to
    // be refused.
    LinkedList lists_[LISTREG_SLOTS + 1] = {};
};

TEST_F(ListRegistry, NothingIsKeptUnlessTheSystemKeySaysYes)
{
    fakekeys::values()["CONLINKEDL"] = "NO";
    ResetRunState();
    // Starts at a value other than 0, so the 0 checked below must have been written by the call.
    int active = -1;
    EXPECT_EQ(ConLinkedListCache(LISTREG_REGISTER, 1, 7, &lists_[0], "nl001", &active), nullptr);
    EXPECT_EQ(active, 0);
    EXPECT_NE(lists_[0].created, LIST_CREATED);
    EXPECT_EQ(ConLinkedListCache(LISTREG_FIND, 1, 7, nullptr, "nl001", &active), nullptr);
    EXPECT_EQ(active, 0);
}

TEST_F(ListRegistry, AListFoundByNameTakesTheNewTag)
{
    int active = 0;
    // The second argument selects the search: with 1 the name counts, with 0 the tag. The list is
    // registered under tag 7, and finding it by name with 9 replaces that tag.
    LinkedList *kept = ConLinkedListCache(LISTREG_REGISTER, 1, 7, &lists_[0], "nl001", &active);
    ASSERT_EQ(kept, &lists_[0]);
    EXPECT_EQ(active, 1);
    // The caller passed an empty struct, so registering also sets the data size and creates the
    // list.
    EXPECT_EQ(lists_[0].datasize, LISTREG_LINE);
    EXPECT_EQ(ConLinkedListCache(LISTREG_FIND, 1, 9, nullptr, "nl001   ", &active), kept);   // trailing blanks ignored
    EXPECT_EQ(ConLinkedListCache(LISTREG_FIND, 0, 9, nullptr, nullptr, &active), kept);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(ConLinkedListCache(LISTREG_FIND, 0, 7, nullptr, nullptr, &active), nullptr);
    EXPECT_EQ(active, 0) << "the old tag no longer finds it";
    // Registering the same name again answers the list already kept.
    EXPECT_EQ(ConLinkedListCache(LISTREG_REGISTER, 1, 11, &lists_[1], "nl001", &active), kept);
    // The second list is left untouched, so a caller has to go on with the returned pointer and
    // not with the list it passed in.
    EXPECT_NE(lists_[1].created, LIST_CREATED);
}

TEST_F(ListRegistry, ForgettingFreesTheSlotAndDestroysTheList)
{
    int active = 0;
    ASSERT_NE(ConLinkedListCache(LISTREG_REGISTER, 1, 3, &lists_[0], "sl001", &active), nullptr);
    ConLinkedListCache(LISTREG_FORGET, 1, 3, &lists_[0], "sl001", &active);
    EXPECT_NE(lists_[0].created, LIST_CREATED);
    EXPECT_EQ(ConLinkedListCache(LISTREG_FIND, 1, 3, nullptr, "sl001", &active), nullptr);
    // A list never registered is still destroyed.
    lists_[1].datasize = 10;
    ASSERT_TRUE(ListCreate(&lists_[1]));
    // The name is unknown to the registry, but the list passed along is destroyed all the same.
    ConLinkedListCache(LISTREG_FORGET, 1, 4, &lists_[1], "other", &active);
    EXPECT_NE(lists_[1].created, LIST_CREATED);
}

TEST_F(ListRegistry, ALongNameOrAFullRegistryKeepsNothing)
{
    int active = 0;
    // The name has 20 characters, one more than the limit, and is refused instead of being cut.
    EXPECT_EQ(ConLinkedListCache(LISTREG_REGISTER, 1, 1, &lists_[0], "a-name-of-twenty-chr", &active), nullptr);
    EXPECT_EQ(active, 0);
    EXPECT_GE(scr_log_find("at most 19 characters", 0), 0);
    for (int i = 0; i < LISTREG_SLOTS; ++i) {
        const std::string name = "list" + std::to_string(i);
        // Distinct names and tags make each registration take a slot of its own, so the next one
        // finds the registry full.
        ASSERT_EQ(ConLinkedListCache(LISTREG_REGISTER, 1, i + 1, &lists_[i], name.c_str(), &active), &lists_[i]);
    }
    EXPECT_EQ(ConLinkedListCache(LISTREG_REGISTER, 1, 99, &lists_[LISTREG_SLOTS], "one-more", &active), nullptr);
    EXPECT_EQ(active, 0);
    EXPECT_NE(lists_[LISTREG_SLOTS].created, LIST_CREATED);
    EXPECT_GE(scr_log_find("no room to keep another list", 0), 0);
}

// Global because the replacement for the sleep is a plain function, with no object of its own to
// collect the seconds in.
std::vector<int> g_waits;
void record_wait(int seconds) { g_waits.push_back(seconds); }

TEST_F(ListRegistry, LockNoticeShowsOnceWaitsBetweenTriesAndTellsWhenTheRowIsFree)
{
    const struct {
        bool sleep_set;
        std::vector<int> waits;
    } cases[] = {
        {false, {3, 3, 3}},
        {true, {}},   // SLEEP: retries at once
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sleep_set ? "SLEEP set" : "SLEEP unset");
        if (c.sleep_set) setenv("SLEEP", "1", 1);
        else unsetenv("SLEEP");
        scr_log_clear();
        g_waits.clear();
        // The earlier sleep function is kept and put back after the calls, so later tests do not
        // record into this vector.
        FileLockSleepFn before = FileLockSetSleep(record_wait);
        for (int attempt = 0; attempt < 3; ++attempt) {
            // LockWaitNotice goes by the error code left by the last file operation, so it is set
            // before each call. Three locked tries give one notice and three waits of 3 seconds;
            // the first success reports the row free and the second says nothing.
            Seterrcode(LOCKED);
            LockWaitNotice(TABLE_STOCK, "01WIDGET");
        }
        Seterrcode(NOERROR);
        LockWaitNotice(TABLE_STOCK, "01WIDGET");
        Seterrcode(NOERROR);
        LockWaitNotice(TABLE_STOCK, "01WIDGET");
        FileLockSetSleep(before);
        EXPECT_EQ(log_count("01WIDGET is in use by another user: waiting for it"), 1);
        EXPECT_EQ(log_count("free again"), 1);
        EXPECT_EQ(g_waits, c.waits);
    }
}

TEST(ListHelpers, FindOrClearStartsANewRecordWithItsKey)
{
    LinkedList list = {};
    list.datasize = LIST_FIND_RECORD;
    list.keycount = 1;
    // One byte for the letter plus four for the text: 'A' and "1234" make the key "A1234".
    list.keylength[0] = 5;
    list.kind = 'U';
    ASSERT_TRUE(ListCreate(&list));
    char record[LIST_FIND_RECORD];
    // Filled with 'x' so that the zeros checked behind the key must come from the call.
    std::memset(record, 'x', sizeof record);
    // The result is 1 when no record was found and a new one was started, 0 when an existing one
    // was read.
    EXPECT_EQ(ListFindOrClear('A', "1234", record, &list), 1);
    EXPECT_EQ(std::string(record, 5), "A1234");
    EXPECT_EQ(record[5], '\0');
    EXPECT_EQ(record[LIST_FIND_RECORD - 1], '\0');
    record[100] = 'k';
    ASSERT_TRUE(ListWrite(&list, record));
    // Wiped first, so the 'k' at byte 100 can come back only from the list.
    std::memset(record, 0, sizeof record);
    EXPECT_EQ(ListFindOrClear('A', "1234", record, &list), 0);
    EXPECT_EQ(record[100], 'k');
    ListDestroy(&list);
}

TEST(ListHelpers, TwoKeptPointersApart)
{
    int first = 1, second = 2;
    // The number picks the action: 0 stores the first pointer and 1 returns it, 3 stores the
    // second and 4 returns it. Another number, such as 7, hands back the pointer it was given.
    EXPECT_EQ(KeepListPointer(&first, 0), &first);
    EXPECT_EQ(KeepListPointer(nullptr, 1), &first);
    EXPECT_EQ(KeepListPointer(nullptr, 4), nullptr);
    KeepListPointer(&second, 3);
    EXPECT_EQ(KeepListPointer(nullptr, 4), &second);
    EXPECT_EQ(KeepListPointer(nullptr, 1), &first);
    EXPECT_EQ(KeepListPointer(&second, 7), &second);
    EXPECT_EQ(PassSecondArg(1, 42, 3, 4), 42);
    ResetRunState();
    // The kept pointers are part of the run state, so a reset forgets them.
    EXPECT_EQ(KeepListPointer(nullptr, 1), nullptr);
}

} // namespace

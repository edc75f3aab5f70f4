// Companion records of fiscal documents: the switch that turns them off, the
// four operations by kind, and the faults of blank-key deletes and of
// replaces that leave a lock behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "legalpap.h"
#include "vat_fixture.h"

namespace {

// Drives the write, read, delete and unlock calls for companion records against real files, and
// judges them by their result (-1 for done, 0 for refused or failed), the status behind Geterrcode
// and the row that vatfix::read_row finds. SetUp turns the feature on through LEGALPAPER, and a
// change of that key is followed by ResetPredicateCells before the next call. Rows come from
// nl_row and are looked up by key29, so the two must pad alike. The lock tests fork a second
// process, so that a row is tried from outside the process that may hold it.
constexpr int kNlFiscal = 99;   // "ponlcol.m"

struct NlFiscalRow {
    char key[30];
    char flag[2];
    double amount;
};
// 30 + 2 + 8 = 40: the character arrays end at offset 32, a multiple of 8, so no padding comes
// before the double. A wider key or flag would move amount within the raw bytes handed over as the
// row.
static_assert(sizeof(NlFiscalRow) == 40, "ponlcol.m row");

NlFiscalRow nl_row(const char *key, double amount)
{
    NlFiscalRow r;
    std::memset(&r, 0, sizeof r);
    // Pads or cuts to exactly 29 characters: "P00001" is followed by 23 blanks.
    std::snprintf(r.key, sizeof r.key, "%-29.29s", key);
    std::snprintf(r.flag, sizeof r.flag, "n");
    r.amount = amount;
    return r;
}

std::string key29(const char *key)
{
    char k[30];
    std::snprintf(k, sizeof k, "%-29.29s", key);
    return k;
}

class LegalPaper : public ::testing::Test {
protected:
    void SetUp() override
    {
        vatfix::fresh_run();
        vatfix::put_key("LEGALPAPER", "INVOICE");
        ResetPredicateCells();
    }
    // Closes the slots a test left open, then takes the switch away, so that the next test starts
    // from its own SetUp alone.
    void TearDown() override
    {
        FileCloseAllSlots();
        vatfix::drop_key("LEGALPAPER");
        ResetPredicateCells();
    }
};

TEST_F(LegalPaper, OffMeansNothingIsTouchedAndTheStatusStays)
{
    // Off in two ways: no key at all, and a value other than INVOICE.
    for (const char *value : {"", "INDIA"}) {
        if (value[0]) vatfix::put_key("LEGALPAPER", value);
        else vatfix::drop_key("LEGALPAPER");
        ResetPredicateCells();
        NlFiscalRow r = nl_row("POFF", 5);
        char key[FILE_KEY_LEN + 1] = "POFF";
        // Plants a known status. The calls below must leave it standing, which shows that they
        // return before any file is touched.
        Seterrcode(ENDFILE);
        EXPECT_EQ(LpWriteRec(LP_INSERT, 1, &r, LP_PO_NL_CODE), 0) << value;
        EXPECT_EQ(*Geterrcode(), ENDFILE);
        EXPECT_EQ(LpReadRec(1, 0, key, 0, &r, LP_PO_NL_CODE), 0);
        EXPECT_EQ(*Geterrcode(), ENDFILE);
        EXPECT_EQ(LpDeleteRec(1, key, LP_PO_NL_CODE), 0);
        EXPECT_EQ(*Geterrcode(), ENDFILE);
        EXPECT_EQ(LpUnlockRec(1, LP_PO_NL_CODE), 0);
        EXPECT_EQ(*Geterrcode(), ENDFILE);
        // Kind 18 draws a message while the feature is on, but none here: the switch counts before
        // the kind.
        EXPECT_EQ(LpWriteRec(LP_INSERT, 1, &r, 18), 0);
        EXPECT_FALSE(fakekeys::popped("unknown_rec_type"));
        EXPECT_FALSE(vatfix::read_row(kNlFiscal, key29("POFF").c_str()));
    }
}

TEST_F(LegalPaper, InsertReadReplaceAndDelete)
{
    NlFiscalRow r = nl_row("P00001", 12.5);
    EXPECT_EQ(LpWriteRec(LP_INSERT, 1, &r, LP_PO_NL_CODE), -1);
    EXPECT_EQ(LpUnlockRec(1, LP_PO_NL_CODE), -1);
    NlFiscalRow back;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key29("P00001").c_str());
    EXPECT_EQ(LpReadRec(1, 0, key, 0, &back, LP_PO_NL_CODE), -1);
    EXPECT_DOUBLE_EQ(back.amount, 12.5);

    r.amount = 20;
    EXPECT_EQ(LpWriteRec(LP_REPLACE, 1, &r, LP_PO_NL_CODE), -1);
    ASSERT_TRUE(vatfix::read_row(kNlFiscal, key, &back, sizeof back));
    EXPECT_DOUBLE_EQ(back.amount, 20);

    // A replace does not turn into an insert: the absent key gives 0 and MISSING, and no row
    // appears.
    NlFiscalRow stranger = nl_row("NOTONFILE", 1);
    EXPECT_EQ(LpWriteRec(LP_REPLACE, 1, &stranger, LP_PO_NL_CODE), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    EXPECT_FALSE(vatfix::read_row(kNlFiscal, key29("NOTONFILE").c_str()));

    EXPECT_EQ(LpReadRec(4, 0, key, 0, &back, LP_PO_NL_CODE), -1);   // reads nothing: status as left

    EXPECT_EQ(LpDeleteRec(1, key, LP_PO_NL_CODE), -1);
    EXPECT_FALSE(vatfix::read_row(kNlFiscal, key));
}

TEST_F(LegalPaper, WorkFlagsAreNeverStored)
{
    OpheadlRec head;
    std::memset(&head, 0, sizeof head);
    std::snprintf(head.order_no, sizeof head.order_no, "SO1");
    head.gross_flags = 3;
    EXPECT_EQ(LpWriteRec(LP_INSERT, 1, &head, LP_OP_HEADER), -1);
    // The caller's own record is cleared too, so code that needs the flags after a write must keep
    // a copy. The unary plus hands EXPECT_EQ a promoted copy instead of a reference to the field.
    EXPECT_EQ(+head.gross_flags, 0);
    OpheadlRec stored;
    ASSERT_TRUE(vatfix::read_row(90, "SO1", &stored, sizeof stored));
    EXPECT_EQ(+stored.gross_flags, 0);

    OpdetlRec line;
    std::memset(&line, 0, sizeof line);
    std::snprintf(line.line_key, sizeof line.line_key, "SO1       0001");
    line.work_flags = 7;
    LpWriteRec(99, 1, &line, LP_OP_LINE);   // no such op: nothing written, flags cleared all the same
    EXPECT_EQ(+line.work_flags, 0);
    EXPECT_FALSE(vatfix::read_row(89, "SO1       0001"));
}

TEST_F(LegalPaper, UnknownKindsShowTheirMessage)
{
    NlFiscalRow r = nl_row("K", 1);
    char key[FILE_KEY_LEN + 1] = "K";
    for (int kind : {0, 18}) {
        // Cleared for each kind, so that the count is one message for each of the four calls and
        // takes in none from the turn before.
        scr_log_clear();
        LpWriteRec(LP_INSERT, 1, &r, kind);
        LpReadRec(1, 0, key, 0, &r, kind);
        LpDeleteRec(1, key, kind);
        LpUnlockRec(1, kind);
        EXPECT_EQ(fakekeys::pop_count("unknown_rec_type"), 4) << kind;
    }
}

// A blank key would erase whatever row the slot touched last.
TEST_F(LegalPaper, DeleteRefusesABlankKey)
{
    NlFiscalRow r = nl_row("KEEPME", 3);
    EXPECT_EQ(LpWriteRec(LP_INSERT, 1, &r, LP_PO_NL_CODE), -1);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key29("KEEPME").c_str());
    EXPECT_EQ(LpReadRec(1, 1, key, 0, &r, LP_PO_NL_CODE), -1);   // slot 2 now stands on it
    EXPECT_EQ(LpDeleteRec(1, "", LP_PO_NL_CODE), 0);
    EXPECT_EQ(LpDeleteRec(1, "     ", LP_PO_NL_CODE), 0);
    EXPECT_TRUE(vatfix::read_row(kNlFiscal, key));
    LpDeleteRec(1, key, LP_PO_NL_CODE);
}

TEST_F(LegalPaper, DeleteOfAStockRecordClosesItsSlot)
{
    StocklRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.rec_key, sizeof r.rec_key, "%-2.2s%-20.20s", "01", "WIDGET");
    EXPECT_EQ(LpWriteRec(LP_INSERT, 1, &r, LP_STOCK), -1);
    // Selector 1 works on handle 2 here: open (0 or more) after the insert, negative once the
    // delete has closed it.
    EXPECT_GE(filedef[88].rt.handles[2], 0);
    EXPECT_EQ(LpDeleteRec(1, r.rec_key, LP_STOCK), -1);
    EXPECT_LT(filedef[88].rt.handles[2], 0);
    EXPECT_FALSE(vatfix::read_row(88, r.rec_key));
}

// Whether another process can lock the row now.
int other_process_lock_status(int file, const char *key)
{
    const std::string path = vatfix::company() + "/" + vatfix::path(file);
    pid_t pid = fork();
    if (pid == 0) {
        // The child starts as a copy of the parent, database state included. It drops that and
        // opens the file itself, so the lock is asked for as a separate process would.
        dbi_disconnect();
        int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
        char k[DBI_KEY_SIZE + 1];
        std::snprintf(k, sizeof k, "%s", key);
        int status = h >= 0 ? dbi_read(h, DBI_READ_D, k, 1, 1, nullptr, 0) : -1;
        dbi_disconnect();
        // The exit code carries the outcome: a failed open gives 200 + h with h negative (-3 gives
        // 197), LOCKED gives 1, another negative status s gives 100 - s (-5 gives 105), and 0
        // means the lock was had. _Exit skips the exit handlers and buffers inherited from the
        // parent.
        if (h < 0) std::_Exit(200 + h);
        std::_Exit(status == LOCKED ? 1 : status < 0 ? 100 - status : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, so it cannot pass for a lock obtained.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool other_process_can_lock(int file, const char *key)
{
    return other_process_lock_status(file, key) == 0;
}

// The replace locks the row through the caller's selector and must release
// it there, not through selector 1. Selector 0's slot is opened for enquiry:
// the rewrite fails, and the lock of its read must still go.
TEST_F(LegalPaper, ReplaceReleasesTheLockOfItsOwnSelector)
{
    NlFiscalRow r = nl_row("LOCKED1", 1);
    EXPECT_EQ(LpWriteRec(LP_INSERT, 1, &r, LP_PO_NL_CODE), -1);
    EXPECT_EQ(LpUnlockRec(1, LP_PO_NL_CODE), -1);
    const std::string key = key29("LOCKED1");
    // The starting point: the row must be free before the replaces, or a lock found later would
    // prove nothing about them.
    ASSERT_EQ(other_process_lock_status(kNlFiscal, key.c_str()), 0);

    r.amount = 10;
    EXPECT_EQ(LpWriteRec(LP_REPLACE, 0, &r, LP_PO_NL_CODE), 0);
    EXPECT_TRUE(other_process_can_lock(kNlFiscal, key.c_str())) << "lock left by selector 0";

    // A new amount, so that 11 on file can come only from the rewrite through selector 1.
    r.amount = 11;
    EXPECT_EQ(LpWriteRec(LP_REPLACE, 1, &r, LP_PO_NL_CODE), -1);
    EXPECT_TRUE(other_process_can_lock(kNlFiscal, key.c_str())) << "lock left by selector 1";
    NlFiscalRow back;
    ASSERT_TRUE(vatfix::read_row(kNlFiscal, key.c_str(), &back, sizeof back));
    EXPECT_DOUBLE_EQ(back.amount, 11);
}

} // namespace

// Stock audit rows in both layouts, and the conversion to the split layout.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "korel.h"
#include "company_rows.h"
#include "stkaudit.h"
#include "tables.h"

namespace {

using Row = std::vector<char>;

// A whole row whose every byte after the key tells where it lies.
Row audit_row(const char *key, char salt)
{
    // Byte i is 'A' + (i * 7 + salt) % 26, so with salt 1 byte 12 is 85 % 26 = 7, an 'H'.
    // Neighbouring bytes differ, which exposes a shifted copy, and two small salts give different
    // letters at the same place, which exposes a mixed-up row.
    Row row(STAUDIT_ROW_SIZE);
    for (int i = 0; i < STAUDIT_ROW_SIZE; ++i) row[i] = (char)('A' + (i * 7 + salt) % 26);
    // The key field is zeroed before the key goes in, or filler letters would follow a short key
    // and become part of it. The key has to fit in STAUDIT_SUPP_KEY bytes.
    std::memset(row.data(), 0, STAUDIT_SUPP_KEY);
    std::memcpy(row.data(), key, std::strlen(key));
    return row;
}

std::string stock_dir() { return FilePrefix(TABLE_STKAUDH); }

// Fixture that owns one open handle and switches the company between the whole layout, with one
// table, and the split layout, with a header and a supplement table. Tests set the layout, call
// open and then go through io.
class StockAudit : public testco::CompanyTest {
protected:
    static void SetUpTestSuite()
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 0);
        testco::CompanyTest::SetUpTestSuite();
    }
    void SetUp() override { use_layout(false); }
    void TearDown() override
    {
        // The handle is closed before the tables are cleared, and -1 marks it as closed for tests
        // that have already closed it themselves.
        if (handle_ >= 0) dbi_close(handle_, 0);
        handle_ = -1;
        for (int file : {TABLE_STKAUD, TABLE_STKAUDH, TABLE_STKAUDS})
            testco::clear_table(testco::table_path(file));
        testco::drop_key("STAUDITNT");
        // The layout is remembered once asked for, so dropping the key alone would leave the next
        // test with the old answer.
        ResetStAuditConverted();
        testco::CompanyTest::TearDown();
    }
    // Changes the key first, then forgets the remembered answer and closes the file slots. A
    // handle already open is not moved to the other table, so open must be called after this.
    void use_layout(bool split)
    {
        if (split) testco::set_key("STAUDITNT", "CONVERTED");
        else testco::drop_key("STAUDITNT");
        ResetStAuditConverted();
        FileCloseAllSlots();
    }
    int open()
    {
        handle_ = StAuditOpen(stock_dir().c_str(), DBI_MODE_UPDATE);
        EXPECT_GE(handle_, 0);
        return handle_;
    }
    // Runs one operation and returns the error code it left: negative for a failure, MISSING and
    // DUPLICATE among the values tested. The key is copied into a buffer because StAuditIO also
    // writes to it, and last_key_ keeps what came back.
    int io(int type, const char *key, Row &row, char *ext = nullptr, int lock = 0)
    {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key);
        StAuditIO(type, handle_, k, lock, row.data(), ext);
        last_key_ = k;
        return *Geterrcode();
    }
    int handle_ = -1;
    std::string last_key_;
};

TEST(StockAuditRows, SupplementHoldsTheKeyZeroFilledAndTheTail)
{
    Row row = audit_row("ABC", 3);
    // The supplement starts full of 'x', so zeros found after the key were put there by the split
    // and were not there before.
    std::vector<char> header(STAUDIT_HEAD_SIZE), supplement(STAUDIT_SUPP_SIZE, 'x');
    StAuditSplitRow(row.data(), header.data(), supplement.data());
    EXPECT_EQ(std::string(supplement.data(), 3), "ABC");
    EXPECT_EQ(std::string(supplement.data() + 3, 9), std::string(9, '\0'));
    EXPECT_EQ(0, std::memcmp(header.data(), row.data(), STAUDIT_HEAD_SIZE));
    EXPECT_EQ(0, std::memcmp(supplement.data() + STAUDIT_SUPP_KEY, row.data() + STAUDIT_HEAD_SIZE,
                             STAUDIT_ROW_SIZE - STAUDIT_HEAD_SIZE));
    Row joined(STAUDIT_ROW_SIZE, 'x');
    StAuditJoinRow(header.data(), supplement.data(), joined.data());
    EXPECT_EQ(joined, row);
}

// The longest key: 11 characters and one zero byte make exactly the 12 bytes of the field, so no
// filling is left to do.
TEST(StockAuditRows, AnElevenCharacterKeyFillsTheKeyField)
{
    Row row = audit_row("ABCDEFGHIJK", 1);
    std::vector<char> header(STAUDIT_HEAD_SIZE), supplement(STAUDIT_SUPP_SIZE);
    StAuditSplitRow(row.data(), header.data(), supplement.data());
    EXPECT_EQ(std::string(supplement.data(), 12), std::string("ABCDEFGHIJK") + '\0');
}

// The layout is looked up when the table is opened. W1 is written before the switch and W2 after
// it, and each row must appear in one of the two tables and be absent from the other.
TEST_F(StockAudit, OpenChoosesTheTableOfTheLayout)
{
    open();
    Row a = audit_row("W1", 1), b = audit_row("W2", 2);
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    dbi_close(handle_, 0);
    use_layout(true);
    open();
    ASSERT_GE(io(STAUDIT_WRITE, "", b), 0);
    EXPECT_TRUE(testco::row_exists(testco::table_path(TABLE_STKAUD), "W1"));
    EXPECT_FALSE(testco::row_exists(testco::table_path(TABLE_STKAUDH), "W1"));
    EXPECT_TRUE(testco::row_exists(testco::table_path(TABLE_STKAUDH), "W2"));
    EXPECT_FALSE(testco::row_exists(testco::table_path(TABLE_STKAUD), "W2"));
}

// Each layout: a row written by one operation reads back whole by the others.
class StockAuditLayouts : public StockAudit, public ::testing::WithParamInterface<bool> {};

TEST_P(StockAuditLayouts, RowsWrittenReadBackWhole)
{
    use_layout(GetParam());
    open();
    Row a = audit_row("A1", 1), b = audit_row("B2", 2), c = audit_row("C3", 3);
    char ext[STAUDIT_EXT_SIZE] = {};
    // The plain and the _X writes are mixed on purpose, as both must produce the same kind of row.
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    ASSERT_GE(io(STAUDIT_WRITE_X, "", b, ext), 0);
    ASSERT_GE(io(STAUDIT_WRITE, "", c), 0);

    Row got(STAUDIT_ROW_SIZE);
    ASSERT_GE(io(STAUDIT_READ, "B2", got), 0);
    EXPECT_EQ(got, b);
    // Reading A1 by key also sets the position for the steps below: next gives B2, next again C3,
    // and previous goes back to B2. Plain and _X reads share that position.
    ASSERT_GE(io(STAUDIT_READ_X, "A1", got, ext), 0);
    EXPECT_EQ(got, a);
    ASSERT_GE(io(STAUDIT_NEXT, "", got), 0);
    EXPECT_EQ(got, b);
    EXPECT_EQ(last_key_.substr(0, 2), "B2") << "read next hands back the key read";
    ASSERT_GE(io(STAUDIT_NEXT_X, "", got, ext), 0);
    EXPECT_EQ(got, c);
    ASSERT_GE(io(STAUDIT_PREV_X, "", got, ext), 0);
    EXPECT_EQ(got, b);
    EXPECT_EQ(io(STAUDIT_READ, "ZZ", got), MISSING);
    EXPECT_EQ(got, b) << "a miss leaves the row";
}

// K1 is rewritten by both rewrite operations with new salts, 9 and then 5, so stale bytes from
// either half would show in the comparison. K2 is there to prove that a neighbour stays untouched.
TEST_P(StockAuditLayouts, RewriteAndEraseTouchTheWholeRow)
{
    use_layout(GetParam());
    open();
    Row a = audit_row("K1", 1), b = audit_row("K2", 2);
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    ASSERT_GE(io(STAUDIT_WRITE, "", b), 0);

    Row got(STAUDIT_ROW_SIZE);
    // The final 1 asks for a lock, taken on the row before it is rewritten.
    ASSERT_GE(io(STAUDIT_READ, "K1", got, nullptr, 1), 0);
    Row changed = audit_row("K1", 9);
    ASSERT_GE(io(STAUDIT_REWRITE, "K1", changed), 0);
    ASSERT_GE(io(STAUDIT_READ_X, "K1", got, nullptr, 1), 0);
    EXPECT_EQ(got, changed);
    Row again = audit_row("K1", 5);
    char ext[STAUDIT_EXT_SIZE] = {};
    ASSERT_GE(io(STAUDIT_REWRITE_X, "K1", again, ext), 0);
    ASSERT_GE(io(STAUDIT_READ, "K1", got, nullptr, 1), 0);
    EXPECT_EQ(got, again);

    ASSERT_GE(io(STAUDIT_ERASE_X, "K1", got), 0);
    EXPECT_EQ(io(STAUDIT_READ, "K1", got), MISSING);
    EXPECT_FALSE(testco::row_exists(testco::table_path(TABLE_STKAUDS), "K1"))
        << "no supplement outlives its header";
    ASSERT_GE(io(STAUDIT_READ, "K2", got), 0);
    EXPECT_EQ(got, b);
}

// False runs the tests on the whole layout and true on the split one, so both must give the same
// results to a caller.
INSTANTIATE_TEST_SUITE_P(WholeAndSplit, StockAuditLayouts, ::testing::Values(false, true));

TEST_F(StockAudit, SplitRowsLandInBothTables)
{
    use_layout(true);
    open();
    Row a = audit_row("ABC", 4);
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    std::vector<char> supplement(STAUDIT_SUPP_SIZE);
    ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_STKAUDS), "ABC", supplement.data(),
                                  STAUDIT_SUPP_SIZE));
    EXPECT_EQ(std::string(supplement.data(), 12), std::string("ABC") + std::string(9, '\0'));
    EXPECT_FALSE(testco::row_exists(testco::table_path(TABLE_STKAUD), "ABC"));
}

// With half of the row gone the read must fail without a partial result. The 'm' and 'e' fillings
// show that neither the row nor the extension was written before both halves had been found.
TEST_F(StockAudit, HeaderWithoutSupplementLeavesTheCallersRow)
{
    use_layout(true);
    open();
    Row a = audit_row("H1", 4);
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    // Erased directly in the table, since an erase through StAuditIO would take the header as
    // well.
    testco::erase_row(testco::table_path(TABLE_STKAUDS), "H1");
    Row mine(STAUDIT_ROW_SIZE, 'm');
    char ext[STAUDIT_EXT_SIZE];
    std::memset(ext, 'e', sizeof ext);
    EXPECT_LT(io(STAUDIT_READ, "H1", mine), 0);
    EXPECT_EQ(mine, Row(STAUDIT_ROW_SIZE, 'm'));
    EXPECT_LT(io(STAUDIT_READ_X, "H1", mine, ext), 0);
    EXPECT_EQ(mine, Row(STAUDIT_ROW_SIZE, 'm'));
    EXPECT_EQ(ext[0], 'e');
}

// A split write is two inserts. When the second is refused the first must be undone, and the
// caller must still be told DUPLICATE.
TEST_F(StockAudit, SecondWriteOfAKeyKeepsNoHalfRow)
{
    use_layout(true);
    open();
    Row a = audit_row("D1", 1);
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    // A stray supplement under a new key makes the pair's second write fail.
    Row b = audit_row("D2", 2);
    std::vector<char> header(STAUDIT_HEAD_SIZE), supplement(STAUDIT_SUPP_SIZE);
    StAuditSplitRow(b.data(), header.data(), supplement.data());
    testco::put_row(testco::table_path(TABLE_STKAUDS), supplement.data(), STAUDIT_SUPP_SIZE, "D2");
    EXPECT_EQ(io(STAUDIT_WRITE, "", b), DUPLICATE);
    EXPECT_FALSE(testco::row_exists(testco::table_path(TABLE_STKAUDH), "D2"))
        << "the header is not kept without its supplement";
}

// The refused write of U1 may undo its own work but not the transaction around it. U2, written
// before the refusal, and U3, written after it, must both be there once the caller commits.
TEST_F(StockAudit, RefusedSplitWriteLeavesTheCallersTransactionUsable)
{
    use_layout(true);
    open();
    Row a = audit_row("U1", 1), b = audit_row("U2", 2), c = audit_row("U3", 3);
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    ASSERT_GE(dbi_beginx(), 0);
    EXPECT_GE(io(STAUDIT_WRITE, "", b), 0);
    EXPECT_EQ(io(STAUDIT_WRITE, "", a), DUPLICATE) << "the key is taken";
    EXPECT_GE(io(STAUDIT_WRITE, "", c), 0) << "the caller goes on with the next key";
    EXPECT_GE(dbi_commitx(), 0);
    Row got(STAUDIT_ROW_SIZE);
    ASSERT_GE(io(STAUDIT_READ, "U2", got), 0);
    EXPECT_EQ(got, b);
    ASSERT_GE(io(STAUDIT_READ, "U3", got), 0);
    EXPECT_EQ(got, c);
}

TEST_F(StockAudit, UnknownOperationEndsTheRun)
{
    open();
    Row row(STAUDIT_ROW_SIZE);
    char key[FILE_KEY_LEN + 1] = "";
    // EXPECT_EXIT runs the statement in a child process, so ending the run there does not end the
    // tests. Both the exit status and the message on standard error are checked.
    EXPECT_EXIT(StAuditIO(11, handle_, key, 0, row.data(), nullptr),
                ::testing::ExitedWithCode(RT_ABORT_STATUS), "Invalid stock audit operation type");
}

TEST_F(StockAudit, ConversionMovesEveryRowAndRecordsTheLayout)
{
    open();
    Row a = audit_row("R1", 1), b = audit_row("R2", 2);
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    ASSERT_GE(io(STAUDIT_WRITE, "", b), 0);
    // The conversion replaces tables, so this process first lets go of its own handle and of the
    // file slots.
    dbi_close(handle_, 0);
    handle_ = -1;
    FileCloseAllSlots();

    ASSERT_EQ(StAuditConvertTables(stock_dir().c_str()), 1);
    // Compares the 9 letters of the word and ignores whatever follows them in the stored value.
    EXPECT_EQ(testco::key_value("STAUDITNT").substr(0, 9), "CONVERTED");
    EXPECT_EQ(IsStAuditConverted(), 1);

    open();
    Row got(STAUDIT_ROW_SIZE);
    ASSERT_GE(io(STAUDIT_READ, "R1", got), 0);
    EXPECT_EQ(got, a);
    ASSERT_GE(io(STAUDIT_READ, "R2", got), 0);
    EXPECT_EQ(got, b);
    dbi_close(handle_, 0);
    handle_ = -1;

    // Asked again, a converted company keeps its rows.
    FileCloseAllSlots();
    ASSERT_EQ(StAuditConvertTables(stock_dir().c_str()), 1);
    open();
    ASSERT_GE(io(STAUDIT_READ, "R2", got), 0);
    EXPECT_EQ(got, b);
}

// A conversion is all or nothing: when one table cannot be replaced, the tables already dropped
// come back, the key keeps its value and the rows stay readable in the old layout.
TEST_F(StockAudit, ConversionThatCannotReplaceATableChangesNothing)
{
    open();
    Row a = audit_row("F1", 1);
    ASSERT_GE(io(STAUDIT_WRITE, "", a), 0);
    dbi_close(handle_, 0);
    handle_ = -1;
    FileCloseAllSlots();
    // Gives the key a known value, so that the check at the end can tell an unchanged key from a
    // missing one.
    testco::set_key("STAUDITNT", "NO");

    // Another process holds the old supplement table open: it cannot be dropped.
    int ready[2], done[2];
    // One pipe for each direction: the child reports on ready that it holds the table, and the
    // parent uses done to let it go.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    // Disconnected before the fork, so that parent and child do not share one database connection.
    // Each connects again for itself.
    dbi_disconnect();
    pid_t pid = fork();
    if (pid == 0) {
        int h = dbi_open(testco::table_path(TABLE_STKAUDS).c_str(), DBI_MODE_EXCLUSIVE, 0, 1);
        char c = h >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        // Leaves without running the exit handlers and test clean-up that the child copied from
        // its parent.
        _exit(0);
    }
    char c = 0;
    // Waits until the child has the table open. Without this the conversion could run first and
    // succeed.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    EXPECT_EQ(StAuditConvertTables(stock_dir().c_str()), 0);
    EXPECT_LT(*Geterrcode(), 0);
    (void)!write(done[1], "x", 1);
    // The child must have ended before the checks below, so that its hold on the supplement table
    // is gone when the tables are opened again.
    waitpid(pid, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

    EXPECT_EQ(testco::key_value("STAUDITNT").substr(0, 2), "NO");
    // Forces the layout to be read from the key again, so the answer 0 reflects what is stored and
    // not what was remembered.
    ResetStAuditConverted();
    EXPECT_EQ(IsStAuditConverted(), 0);
    open();
    Row got(STAUDIT_ROW_SIZE);
    ASSERT_GE(io(STAUDIT_READ, "F1", got), 0);
    EXPECT_EQ(got, a);
    EXPECT_FALSE(testco::row_exists(testco::table_path(TABLE_STKAUDH), "F1"))
        << "the failed conversion copied nothing";
    int kept = dbi_open(testco::table_path(TABLE_STKAUDH).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    EXPECT_GE(kept, 0) << "the header table dropped before the failure is back";
    if (kept >= 0) dbi_close(kept, 0);
}

}  // namespace

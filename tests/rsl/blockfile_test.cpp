// Report sources in a block table, on each backend: block boundaries, every
// byte value, replacing a text, scrambling, a text held by another process,
// and the rsl command compiling a report read from the table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "backends.h"
#include "dbihdr.h"
#include "defs.h"
#include "rsl_run.h"
#include "rslblock.h"
#include "temp_company.h"
#include "temp_dir.h"

namespace {

// Stores texts through the block_ functions and reads them back, once for each database backend.
// Each test gets its own copy of a company, and its block table is addressed by path; opening with
// 0 as the third argument writes, with 1 reads. The helpers write or read a whole text, while
// blocks_of goes beneath them and counts the stored records directly. Tests that involve a second
// process drop the database connection first, so that each process opens its own.
class BlockFiles : public ::testing::TestWithParam<std::string> {
protected:
    testco::TempDir root_;
    std::string database_, company_, table_;

    void SetUp() override
    {
        const bool server = GetParam() == "postgresql";
        // The skip comes before anything is created, so TearDown then finds database_ empty and
        // drops nothing.
        if (server && testco::pg_dsn().empty()) GTEST_SKIP() << "SKIPPED: ORDFEED_TEST_PG_DSN names no PostgreSQL server";
        ASSERT_TRUE(root_.make("rsl-blocks"));
        ASSERT_EQ(testco::copy_company(root_.path(), "company", server, &database_), "");
        company_ = root_.file("company");
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        table_ = company_ + "/rwblocks.m";
    }
    void TearDown() override
    {
        // Disconnecting has to come first, since PostgreSQL refuses to drop a database that still
        // has sessions.
        dbi_disconnect();
        if (!database_.empty()) {
            EXPECT_EQ(testco::drop_database(database_), "");
        }
        root_.remove();
    }

    // A failed ASSERT leaves only this helper; the calling test goes on.
    void write_text(const std::string &name, const std::string &text, int scrambled = 0)
    {
        BlockFile *f = block_open(table_.c_str(), name.c_str(), 0, scrambled);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(block_write(text.data(), 1, text.size(), f), text.size());
        ASSERT_EQ(block_close(f), 0);
    }
    std::string read_text(const std::string &name, int scrambled = 0)
    {
        BlockFile *f = block_open(table_.c_str(), name.c_str(), 1, scrambled);
        if (!f) return "<none>";
        std::string out;
        // block_getc returns an int, so byte 255 stays distinct from the negative value that marks
        // the end.
        for (int c; (c = block_getc(f)) >= 0;) out.push_back((char)c);
        block_close(f);
        return out;
    }
    // Scans the whole table in key order and counts the records of one name. Only the name part of
    // the key is compared, so the block number built into k0 does not matter.
    int blocks_of(const std::string &name)
    {
        const int h = dbi_genopen(table_.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, 0);
        BlockRecord r{};
        char key[DBI_KEY_SIZE] = "";
        int n = 0;
        for (int st = dbi_read(h, DBI_READ_F, key, 1, 0, &r, BLOCK_RECLEN); st >= 0;
             st = dbi_read(h, DBI_READ_N, key, 1, 0, &r, BLOCK_RECLEN)) {
            char k0[BLOCK_KEY_LEN + 1];
            block_key(k0, name.c_str(), 0);
            // The explicit length compares the padded name field in full without relying on a
            // terminating zero.
            if (std::string(r.name, BLOCK_NAME_LEN) == std::string(k0, BLOCK_NAME_LEN)) n++;
        }
        dbi_close(h, 0);
        return n;
    }
};

TEST(BlockKeys, NameAndNumberAsTheTableKeysThem)
{
    char key[BLOCK_KEY_LEN + 1];
    block_key(key, "sales", 7);
    EXPECT_STREQ(key, "sales                  7");
    block_key(key, "sales", -1);
    // A number of -1 leaves the number part blank.
    EXPECT_STREQ(key, "sales                   ");
    // Scrambling depends on a byte's position as well as its value, so both calls must be given
    // the same position.
    for (int b = 0; b < 256; b++) EXPECT_EQ(block_unscramble(block_scramble((unsigned char)b, b), b), b);
}

TEST_P(BlockFiles, AFullBlockIsFollowedByAZeroBlockAndReadsBackWhole)
{
    const std::string text(512, 'x');
    write_text("full", text);
    EXPECT_EQ(blocks_of("full"), 2) << "block 0 full, block 1 all zero";
    BlockFile *f = block_open(table_.c_str(), "full", 1, 0);
    ASSERT_NE(f, nullptr);
    char buffer[600];
    // The buffer has room for 88 bytes more, yet reading must stop at 512: the zero block marks
    // the end and is not text.
    EXPECT_EQ(block_read(buffer, 1, sizeof buffer, f), 512u);
    EXPECT_EQ(block_getc(f), -1);
    block_close(f);
}

TEST_P(BlockFiles, EveryByteValueAndALastSingleByteRoundTrip)
{
    std::string text;
    // Two rounds of the values 1 to 255 give 510 bytes, and the three added below make 513.
    for (int i = 0; i < 2; i++)
        for (int b = 1; b < 256; b++) text.push_back((char)b);
    text += "\xff\xff\xff";   // 513 bytes: the last block holds one byte, 255
    ASSERT_EQ(text.size(), 513u);
    for (int scrambled = 0; scrambled < 2; scrambled++) {
        write_text("bytes", text, scrambled);
        EXPECT_EQ(read_text("bytes", scrambled), text) << "scrambled " << scrambled;
    }
    // The last pass of the loop left the scrambled form in the table.
    EXPECT_NE(read_text("bytes", 0), text) << "a scrambled text read plainly gives other bytes";
}

TEST_P(BlockFiles, AShorterTextRemovesTheLaterBlocksAndMissingTextsAreNone)
{
    // 1500 bytes take blocks of 512, 512 and 476. Writing "short" must then remove blocks 1 and 2,
    // or the old tail would remain stored.
    write_text("report", std::string(1500, 'a'));
    EXPECT_EQ(blocks_of("report"), 3);
    write_text("report", "short");
    EXPECT_EQ(blocks_of("report"), 1);
    EXPECT_EQ(read_text("report"), "short");
    EXPECT_EQ(read_text("nothing"), "<none>");
    EXPECT_EQ(block_remove(table_.c_str(), "report"), 0);
    EXPECT_EQ(read_text("report"), "<none>");
    EXPECT_LT(block_remove(table_.c_str(), "report"), 0);
}

TEST_P(BlockFiles, ATextOpenInAnotherProcessIsRefusedUntilClosed)
{
    write_text("held", "program print 1 end program");
    // A connection inherited across fork would be shared by both processes; without one, each
    // opens its own.
    dbi_disconnect();
    // The child reports on ready whether its open worked, then keeps the text open until the
    // parent writes to go.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        BlockFile *f = block_open(table_.c_str(), "held", 1, 0);
        char c = f ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        if (read(go[0], &c, 1) != 1) _exit(2);
        block_close(f);
        dbi_disconnect();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // Even a second reader is refused, so an open for reading holds the text exclusively.
    EXPECT_EQ(block_open(table_.c_str(), "held", 1, 0), nullptr) << "block 0 is held";
    EXPECT_EQ(block_failure(), LOCKED);
    EXPECT_EQ(block_open(table_.c_str(), "held", 0, 0), nullptr) << "no writer while it is read";
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int st = 0;
    // Waiting for the child's exit ensures that it has closed the text before the next read.
    waitpid(pid, &st, 0);
    EXPECT_EQ(read_text("held"), "program print 1 end program");
}

TEST_P(BlockFiles, TheCommandCompilesAReportReadFromTheTable)
{
    // The text is stored scrambled, so the expected output appears only if the command restores it
    // before compiling.
    write_text("hello", "program print \"from a block\" end program", 1);
    dbi_disconnect();
    rsltest::Run r = rsltest::run_rsl({"-x", "-i", table_, "hello"}, "", company_, {"ORDFEED_COMPANY=" + company_});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "\"from a block\"\n");
    r = rsltest::run_rsl({"-i", table_, "absent"}, "", company_, {"ORDFEED_COMPANY=" + company_});
    EXPECT_EQ(r.status, 1);
    // The message names the report as the table path and the text's name joined by a dash.
    EXPECT_NE(r.output.find("cannot open report block file \"" + table_ + "-absent\" (no such report)"), std::string::npos)
        << r.output;
}

TEST_P(BlockFiles, AWriterKilledHalfWayLeavesTheTextItReplaced)
{
    write_text("kept", "program print \"old\" end program");
    dbi_disconnect();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        BlockFile *f = block_open(table_.c_str(), "kept", 0, 0);
        const std::string text(2000, 'n');   // three blocks stored, the fourth collecting
        const char c = f && block_write(text.data(), 1, text.size(), f) == text.size() ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        // The child stays here with the writer open, so the kill arrives after 1536 of the 2000
        // bytes were stored in blocks and before any close.
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // SIGKILL cannot be caught, so the child gets no chance to close or undo anything.
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(read_text("kept"), "program print \"old\" end program");
    // None of the three new blocks may be visible beside the old one.
    EXPECT_EQ(blocks_of("kept"), 1);
    // A new writer must get in, which shows that the dead process left no lock behind.
    write_text("kept", "again");
    EXPECT_EQ(read_text("kept"), "again");
}

// Without this the TEST_P tests would have no parameter to run with; the fixture compares that
// parameter with "postgresql".
ORDFEED_ON_BOTH_BACKENDS(BlockFiles);

} // namespace

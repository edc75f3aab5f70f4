// The lines of a transfer file kept in memory by its writer: read back in
// the order written, cut as the file's reader cuts them, and dumped to
// "workll.tmp" unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linkedlist.h"
#include "nlpostfile.h"
#include "postsupport.h"
#include "runstate.h"
#include "scratch_dir.h"
#include "syskeys_fake.h"

namespace {

// Puts lines into a linked list as fixed-size records and reads them back through two readers or
// dumps them to a file. The fixture makes a fresh list for each test; add() writes a record, and
// read_all() drives either reader from the first line until it answers 0. The readers differ in
// what they hand back: the work list reader keeps the newline, while the posting reader drops it
// and may shorten the line.
class CachedLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        list_.datasize = 265;
        list_.kind = 'D';
        ASSERT_TRUE(ListCreate(&list_));
    }
    void TearDown() override
    {
        if (list_.created == LIST_CREATED) ListDestroy(&list_);
    }
    void add(const std::string &text)
    {
        // The record starts as zeros, so a short text is followed by nulls; a text of the full 265
        // characters leaves no null in the record.
        std::vector<char> record((size_t)list_.datasize, '\0');
        std::memcpy(record.data(), text.data(), std::min(text.size(), record.size()));
        ASSERT_TRUE(ListWrite(&list_, record.data()));
    }
    std::vector<std::string> read_all(int (*read)(LinkedList *, int *, char *))
    {
        std::vector<std::string> out;
        char line[NL_POSTING_LINE + 1];
        int first = 1;
        while (read(&list_, &first, line)) out.push_back(line);
        return out;
    }
    LinkedList list_{};
};

// Fits NlWorkListReadLine to read_all(): the mode is passed by value there, so the flag is cleared
// here, or read_all() would ask for the first line for ever.
int work_list_line(LinkedList *list, int *first, char *line)
{
    const int got = NlWorkListReadLine(*first, line, list);
    *first = 0;
    return got;
}

TEST_F(CachedLines, FirstThenNextUntilTheEnd)
{
    add("HEADER line\n");
    add("detail one\n");
    add("detail two\n");
    EXPECT_EQ(read_all(work_list_line), (std::vector<std::string>{"HEADER line\n", "detail one\n", "detail two\n"}));
    // Filled beforehand to show that a read past the end empties the buffer.
    char line[NL_POSTING_LINE + 1] = "left over";
    EXPECT_EQ(NlWorkListReadLine(0, line, &list_), 0) << "past the end";
    EXPECT_STREQ(line, "");
    EXPECT_EQ(NlWorkListReadLine(1, line, &list_), 1) << "first again";
    EXPECT_STREQ(line, "HEADER line\n");
    EXPECT_EQ(NlWorkListReadLine(2, line, &list_), 0) << "another mode";
    EXPECT_EQ(NlWorkListReadLine(1, line, nullptr), 0) << "no list";
}

TEST_F(CachedLines, ARecordFilledToItsEndKeepsItsCharacters)
{
    add(std::string(265, 'x'));
    char line[NL_POSTING_LINE + 1];
    ASSERT_EQ(NlWorkListReadLine(1, line, &list_), 1);
    EXPECT_EQ(std::string(line), std::string(265, 'x'));
}

TEST_F(CachedLines, ThePostingReaderCutsAtTheNewlineAndAtTheKindsWidth)
{
    fakekeys::Projects projects;
    projects.install({"DA0659"});
    ResetRunState();
    const std::string emu = " EMU" + std::string(85, '1') + "tail";   // 93 characters
    add("detail\nnot part of it");
    add(emu + "\n");
    add("plain" + std::string(250, '2') + "\n");
    std::vector<std::string> got = read_all(NlReadPostingListLine);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "detail");
    EXPECT_EQ(got[1], emu.substr(0, 89)) << "an EMU line ends at column 89";
    EXPECT_EQ(got[2], "plain" + std::string(250, '2'));
    // Without dual currencies an EMU-looking line is an ordinary line.
    projects.install({});
    ResetRunState();
    // read_all() starts again with first = 1, so the same records are read; all 93 characters now
    // come back, "tail" included.
    EXPECT_EQ(read_all(NlReadPostingListLine)[1], emu);
}

TEST_F(CachedLines, TheDumpHoldsEveryLineUnchanged)
{
    ScratchDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The dump goes to a relative name, so the test works inside the scratch directory until the
    // file has been read, then goes back before the results are checked.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    add("HEADER line\n");
    add("detail one\n");
    const int result = NlWorkListDump(&list_);
    std::stringstream text;
    text << std::ifstream("workll.tmp").rdbuf();
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text.str(), "HEADER line\ndetail one\n");
}

}  // namespace

// The generated files are committed; regenerating them from dict/ must give
// the same bytes, and the generator must refuse layouts that cannot work.
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file_text.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool have_python()
{
    return std::system("python3 -c pass >/dev/null 2>&1") == 0;
}

class GendictTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_python()) GTEST_SKIP() << "python3 not available";
        ASSERT_TRUE(tmp_.make("gendict"));
        dir_ = tmp_.path();
    }
    // Runs the generator; the exit status, with stderr in err_.
    int run(const std::string &args)
    {
        std::string cmd = "python3 " + std::string(ORDFEED_SOURCE_DIR) + "/tools/gendict.py --out " +
                          dir_.string() + " " + args + " 2>" + (dir_ / "stderr").string();
        int rc = std::system(cmd.c_str());
        err_ = testco::file_text(dir_ / "stderr");
        return rc;
    }
    std::string write_dict(const std::string &text)
    {
        fs::path p = dir_ / "t.dict";
        std::ofstream(p) << text;
        return p.string();
    }
    testco::TempDir tmp_;
    fs::path dir_;
    std::string err_;
};

TEST_F(GendictTest, CommittedOutputIsUpToDate)
{
    const fs::path src = ORDFEED_SOURCE_DIR;
    // Every dictionary file, with the fx.dict genext makes, by file name as
    // tools/regenerate.sh passes them.
    std::vector<fs::path> dicts{src / "src/generated/dict/fx.dict"};
    for (const auto &e : fs::directory_iterator(src / "dict"))
        if (e.path().extension() == ".dict") dicts.push_back(e.path());
    std::sort(dicts.begin(), dicts.end(),
              [](const fs::path &a, const fs::path &b) { return a.filename() < b.filename(); });
    std::string args;
    for (const auto &d : dicts) args += d.string() + " ";
    ASSERT_EQ(run(args), 0) << err_;
    // Every generated file must match what is committed.
    size_t compared = 0;
    for (const auto &e : fs::recursive_directory_iterator(dir_)) {
        if (!e.is_regular_file() || e.path().filename() == "stderr") continue;
        const fs::path rel = fs::relative(e.path(), dir_);
        EXPECT_EQ(testco::file_text(e.path()), testco::file_text(src / rel)) << rel << " is stale: run tools/regenerate.sh";
        ++compared;
    }
    // A module's record header comes from all of its files together, so
    // the generator writes one header a module besides the shared files.
    std::set<std::string> modules;
    for (const auto &d : dicts) {
        std::istringstream lines(testco::file_text(d));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("module ", 0) == 0) modules.insert(line.substr(7));
    }
    EXPECT_GE(compared, modules.size());
}

const char *const kGood =
    "table t_one one.m\n  reclen 20\n  col a text 9 0 T\n  col b double 8 10 U\n  key 1 primary unique a\nend\n";

TEST_F(GendictTest, RefusesBrokenLayouts)
{
    struct Case {
        const char *what;
        std::string text;
        const char *message;
    } cases[] = {
        {"overlap", "table t_one one.m\n  reclen 20\n  col a text 9 0 T\n  col b double 8 9 U\n"
                    "  key 1 unique a\nend\n", "overlaps"},
        {"past the end", "table t_one one.m\n  reclen 12\n  col a text 9 0 T\n  col b double 8 10 U\n"
                         "  key 1 unique a\nend\n", "runs past"},
        {"bad key part", "table t_one one.m\n  reclen 20\n  col a text 9 0 T\n  key 1 unique zz\nend\n",
         "not a column"},
        {"long name", "table t_one one.m\n  reclen 40\n  col a_name_of_twenty_one_ text 9 0 T\n"
                      "  key 1 unique a_name_of_twenty_one_\nend\n", "up to 20"},
        {"double width", "table t_one one.m\n  reclen 20\n  col a text 9 0 T\n  col b double 4 10 U\n"
                         "  key 1 unique a\nend\n", "8 bytes"},
        {"type letter", "table t_one one.m\n  type X\n  reclen 20\n  col a text 9 0 T\n  key 1 unique a\nend\n",
         "type letter"},
        {"no end", "table t_one one.m\n  reclen 20\n  col a text 9 0 T\n  key 1 unique a\n", "not closed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(run(write_dict(c.text)), 0);
        EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    }
}

TEST_F(GendictTest, FillerCoversUncoveredBytes)
{
    ASSERT_EQ(run(write_dict(kGood)), 0) << err_;
    std::string h = testco::file_text(dir_ / "src/generated/include/trecs.h");
    EXPECT_NE(h.find("char a[10];"), std::string::npos);
    EXPECT_NE(h.find("double b;"), std::string::npos);
    // a ends where b starts: the only filler is the tail after b.
    EXPECT_NE(h.find("char filler_1[2];"), std::string::npos) << h;
    EXPECT_EQ(h.find("filler_2"), std::string::npos) << h;
    EXPECT_NE(h.find("static_assert(sizeof(OneRec) == 20"), std::string::npos) << h;
}

} // namespace

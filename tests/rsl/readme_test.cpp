// The README's example report, run as written with the build's rsl first on
// the search path: it prints what the README says it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The first block of a kind ("sh", "text") after the heading.
std::string readme_block(const std::string &heading, const std::string &kind)
{
    std::ifstream in(fs::path(ORDFEED_SOURCE_DIR) / "README.md");
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const size_t at = text.find("\n## " + heading + "\n");
    if (at == std::string::npos) return "";
    const size_t open = text.find("```" + kind + "\n", at);
    const size_t close = open == std::string::npos ? open : text.find("\n```", open);
    if (close == std::string::npos) return "";
    const size_t start = open + 4 + kind.size();
    return text.substr(start, close - start + 1);
}

TEST(RslReadme, TheExampleReportPrintsWhatTheReadmeShows)
{
    const std::string block = readme_block("Report language interpreter", "sh");
    const std::string expected = readme_block("Report language interpreter", "text");
    ASSERT_NE(block.find("rsl "), std::string::npos) << block;
    ASSERT_FALSE(expected.empty());
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("rsl-readme"));
    dir.write("block.sh", block);
    const std::string command = "cd '" + dir.path() + "' && env PATH='" + fs::path(RSL_BIN).parent_path().string() +
                                "':\"$PATH\" ORDFEED_HOME='" ORDFEED_SOURCE_DIR "' bash -e block.sh 2>&1";
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out, expected);
}

} // namespace

// The command rsl against its golden files: tests/rsl/golden/<group>.rsl
// holds cases ("=== name", then "args:" with @ standing for the program text
// as one argument, optional "stdin:" (backslash-n for a line end) and "env:"
// lines, then the program text), and <group>.out what each case writes
// (standard output and error together)
// and its exit status. RSL_GOLDEN_UPDATE=1 writes the .out files afresh,
// to be read over before they are committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "rsl_run.h"

namespace {

namespace fs = std::filesystem;

// Turns each golden source into a list of cases, runs the command once per case and compares the
// results by case name. Running a case yields a block of text that starts with its "=== " line,
// and the expected file is split back into blocks of the same form, so the two compare as plain
// strings. In update mode the blocks are written out in source order instead, and nothing is
// compared.
struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> env;
    std::string program;
};

const fs::path kDir = fs::path(ORDFEED_SOURCE_DIR) / "tests" / "rsl";

// A file that cannot be opened reads as empty text, so a missing .out file shows up as cases
// without golden output.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at white space and knows no quoting, so a single argument or setting cannot contain a
// blank.
std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Header lines count only while the program text is still empty. After the first other line, even
// a blank one, a line starting with "args:" belongs to the program.
std::vector<Case> read_cases(const fs::path &file)
{
    std::vector<Case> cases;
    std::istringstream in(read_file(file));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("=== ", 0) == 0) {
            cases.push_back(Case{line.substr(4), {}, "", {}, ""});
        } else if (cases.empty()) {
            continue;   // the file's own comments
        } else if (line.rfind("args:", 0) == 0 && cases.back().program.empty()) {
            cases.back().args = words(line.substr(5));
        } else if (line.rfind("env:", 0) == 0 && cases.back().program.empty()) {
            cases.back().env = words(line.substr(4));
        } else if (line.rfind("stdin:", 0) == 0 && cases.back().program.empty()) {
            std::string v = line.substr(6);
            // Only one blank after the colon is dropped; further ones are part of the input.
            if (!v.empty() && v[0] == ' ') v.erase(0, 1);
            // Each backslash followed by n, two characters, becomes one line end.
            for (size_t at; (at = v.find("\\n")) != std::string::npos;) v.replace(at, 2, 1, '\n');
            cases.back().input = v;
        } else {
            cases.back().program += line + "\n";
        }
    }
    // Line ends at the end of a program are removed, so blank lines separating two cases do not
    // reach the command.
    for (Case &c : cases)
        while (!c.program.empty() && c.program.back() == '\n') c.program.pop_back();
    return cases;
}

// What a case shows, as its .out file holds it.
std::string outcome(const Case &c)
{
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(a == "@" ? c.program : a);
    // The command runs in tests/rsl, so relative paths in a case start from there.
    const rsltest::Run r = rsltest::run_rsl(args, c.input, kDir.string(), c.env);
    std::string text = "=== " + c.name + "\nstatus: " + std::to_string(r.status) + "\n" + r.output;
    // Output without a final line end gets one, so that the next case's "=== " starts a line of
    // its own.
    if (!r.output.empty() && r.output.back() != '\n') text += "\n";
    return text;
}

// The "=== " line stays in the stored text, as outcome writes it; lines before the first one are
// dropped.
std::map<std::string, std::string> split_out(const std::string &text)
{
    std::map<std::string, std::string> out;
    std::string name;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("=== ", 0) == 0) name = line.substr(4);
        if (!name.empty()) out[name] += line + "\n";
    }
    return out;
}

std::vector<std::string> groups()
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(kDir / "golden"))
        if (e.path().extension() == ".rsl") names.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting keeps the order of the tests stable.
    std::sort(names.begin(), names.end());
    return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, EveryCaseWritesWhatItsGoldenFileHolds)
{
    const fs::path source = kDir / "golden" / (GetParam() + ".rsl");
    const fs::path expected_file = kDir / "golden" / (GetParam() + ".out");
    const std::vector<Case> cases = read_cases(source);
    ASSERT_FALSE(cases.empty()) << source;
    std::string all;
    std::map<std::string, std::string> actual;
    for (const Case &c : cases) {
        // A repeated name would overwrite the earlier result in the map and hide that case.
        ASSERT_EQ(actual.count(c.name), 0u) << "two cases named " << c.name;
        actual[c.name] = outcome(c);
        all += actual[c.name];
    }
    // Being set is enough: an empty value, or 0, also rewrites the file.
    if (std::getenv("RSL_GOLDEN_UPDATE")) {
        std::ofstream(expected_file) << all;
        return;
    }
    const std::map<std::string, std::string> expected = split_out(read_file(expected_file));
    // The loop below starts from the cases that ran, so only this count reveals golden entries
    // whose case is gone.
    EXPECT_EQ(expected.size(), actual.size()) << expected_file;
    for (const auto &[name, text] : actual) {
        auto it = expected.find(name);
        if (it == expected.end()) {
            ADD_FAILURE() << "no golden output for " << name;
            continue;
        }
        EXPECT_EQ(it->second, text) << GetParam() << ": " << name;
    }
}

// The group's file name becomes part of the test name, so it may hold only letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Rsl, Golden, ::testing::ValuesIn(groups()),
                         [](const ::testing::TestParamInfo<std::string> &i) { return i.param; });

} // namespace

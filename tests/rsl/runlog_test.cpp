// The run log: a run writes its start and end rows to the company's system
// log; -l and a syntax check write none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "rsl_run.h"
#include "temp_dir.h"

namespace {

// If the log can't be opened the stream yields nothing and the result is empty text, so the cases
// expecting no rows also pass when no log was created.
std::string system_log(const std::string &company)
{
    std::ifstream in(company + "/log/system.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(RslRunLog, ARunWritesItsStartAndEndRowsUnlessLoggingIsOffOrOnlyChecked)
{
    // The last number is the exact count expected of both the start and the end row, so a row
    // written twice fails as surely as a lost one.
    struct { std::vector<std::string> options; int rows; } cases[] = {
        {{}, 1}, {{"-l"}, 0}, {{"-c"}, 0},
    };
    for (const auto &c : cases) {
        // A new directory for each case keeps one run's rows out of the next count.
        testco::TempDir company;
        ASSERT_TRUE(company.make("rsl-log"));
        company.write("logged.rpt", "program print 1 end program\n");
        std::vector<std::string> args = c.options;
        args.push_back("logged.rpt");
        const rsltest::Run r = rsltest::run_rsl(args, "", company.path(), {"ORDFEED_COMPANY=" + company.path()});
        // Checked first, because a run that failed early could also leave zero rows.
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string log = system_log(company.path());
        EXPECT_EQ(count(log, "RSL start"), c.rows) << log;
        EXPECT_EQ(count(log, "RSL end"), c.rows) << log;
        if (c.rows) {
            EXPECT_NE(log.find("logged.rpt"), std::string::npos) << log;
        }
    }
}

} // namespace

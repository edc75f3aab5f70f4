// The debug dumps of a compiled report: its inputs with their queries, its
// outputs with their layouts, the program tree, and the type names.
#include <gtest/gtest.h>

#include <string>

#include "rslio.h"
#include "rslrun.h"

namespace {

TEST(RslDump, AnOutputsLayoutAndTheProgramTreeAreDumped)
{
    const char *source =
        "output o record k integer end record to file \"/dev/null\" order by k on every row print k end output\n"
        "program print 1 end program\n";
    inc_openstring(source, "<dump>");
    heap_init();
    ASSERT_EQ(rsl_compile(), 1);
    RslProgram program{};
    cm_result(&program);
    testing::internal::CaptureStdout();
    dump_io(&program);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("----- Input:\n\n----- Output:\n\noutput var o print\nfile \"/dev/null\"\n\ttop margin = -1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("orderby ...\n\t`k'  -\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Event: row\n-action:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("----- Program:\n\n2,13: O_PRINT\n\t2,15: O_ROWCOL\n\t\t-\n"), std::string::npos) << out;
    testing::internal::CaptureStderr();
    RslType *t = ty_string(4);
    prtype(t);
    prtype(ty_basic(VK_MONEY));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "T_STR T_CASH ");
}

} // namespace

// The set-up program makes a company only with the master data directory the
// program will use for it, so that the master's tables are found.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_company.h"
#include "temp_dir.h"

namespace {

TEST(CompanySetUp, AMasterDirectoryTheProgramWouldNotUseIsRefused)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-setup"));
    const std::string elsewhere = dir.file("elsewhere"), company = dir.file("co");
    const std::string create = e2e::company_bin() + " create " + e2e::quote(elsewhere) + " " + e2e::quote(company);

    const struct Case {
        const char *env;   // the program's master data path, when set
        int status;
    } cases[] = {
        {"env -u ORDFEED_MASTER", 1},
        {"env ORDFEED_MASTER=/nonexistent/master", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env);
        int status = -1;
        const std::string out = e2e::shell(std::string(c.env) + " " + create + " 2>&1", &status);
        EXPECT_EQ(status, c.status);
        EXPECT_NE(out.find(elsewhere + ": not the master data path of " + company), std::string::npos) << out;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << out;   // one line
        EXPECT_FALSE(std::filesystem::exists(company + "/ordfeed.db"));
    }

    int status = -1;
    const std::string out = e2e::shell("env ORDFEED_MASTER=" + e2e::quote(elsewhere) + " " + create + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/ordfeed.db"));
    EXPECT_TRUE(std::filesystem::exists(company + "/ordfeed.db"));
}

} // namespace

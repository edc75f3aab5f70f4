// A company's database and the files beside it hold every business row and
// the users' password hashes: the owner's, the group's as far as the company
// directory lets it, never others', whatever the umask.
#include "db_fixture.h"
#include "file_modes.h"

#include <algorithm>
#include <filesystem>

#include "korel.h"
#include "rtfiles.h"

namespace {

class FileModes : public DbTest {};

TEST_P(FileModes, CompanyFilesTakeTheirModeFromTheCompanyNotTheUmask)
{
    testco::UmaskFor open_mask(0);
    ASSERT_EQ(chmod(dir.c_str(), 0750), 0);
    int h = make_orders();
    OrderRec r = order("A1", "S1", 1, 1);
    ASSERT_EQ(dbi_write(h, &r, sizeof r, 1), NOERROR);   // locked: the row lock files are made too
    printlog("written");
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        if (name == DBI_SETTINGS_FILE) continue;   // the test's own
        EXPECT_EQ(testco::mode_of(e.path().string()), e.is_directory() ? 0750 : 0640) << name;
        files.push_back(name);
    }
    EXPECT_NE(std::find(files.begin(), files.end(), "log/run.log"), files.end());
    if (!pg()) {
        for (const char *name : {DBI_DATABASE_FILE, DBI_DATABASE_FILE "-wal", DBI_LOCK_FILE, DBI_ROW_LOCK_DIR})
            EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    }
}

ORDFEED_ON_BOTH_BACKENDS(FileModes);

}  // namespace

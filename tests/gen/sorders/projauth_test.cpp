// Project authorisation bits on each backend: the user's rows up the
// project's parents, a 0 that stops the walk, the project's own rows, the
// user's groups last, and the parent look-up; the expense browse preset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "acting_user.h"
#include "company_rows.h"
#include "fxrecs.h"
#include "projauth.h"
#include "project_rows.h"
#include "prvalid.h"
#include "syskeys_fake.h"

namespace {

// Runs the authorisation calls against a small seeded company. The rows that one user can reach
// carry different powers of two, so the OR read back shows exactly which rows were counted. A
// changed or added row must keep its bit distinct, or a wrong walk could still give the expected
// number.
class ProjectAuth : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested again
        // here before seeding.
        if (IsSkipped()) return;
        // Read before the reset, because the same directory is put back into the fake keys after
        // it.
        const std::string project_dir = testco::key_value("PRFILESDD");
        fakekeys::reset_all();
        fakekeys::values()["PRFILESDD"] = project_dir;
        fakekeys::values()["PR_AUTH"] = "YES";
        testco::seed_project_tree();
        // LONE has neither a parent nor rows of its own, which lets a case fall through to the
        // groups.
        testco::seed_project("LONE", "");
        // For U3 the 0 on CHILD ends the climb but part B of the same level still counts: 32, not
        // 32 | 2 with PARENT's row.
        testco::seed_rows("[pruspa.m]\nuser_name,project,auth_part,authority\n"
                          "U1,PARENT,1,4\n"
                          "U2,CHILD,1,1\nU2,PARENT,1,2\nU2,GRAND,1,8\n"
                          "U3,CHILD,A,0\nU3,CHILD,B,32\nU3,PARENT,1,2\n");
        testco::seed_rows("[prpja.m]\nproject,auth_part,authority\nCHILD,P1,16\nCHILD,P2,64\nPARENT,P1,4096\n");
        testco::seed_rows("[prusg.m]\nuser_name,group_code\nU3,G1\nU4,G1\nU5,G1\nU5,G2\nU6,G0Z\nU6,G2\n");
        // G0Z's 0 keeps G2 out for U6: 128 from its second part, without G2's 512.
        testco::seed_rows("[prgpa.m]\ngroup_code,auth_part,authority\nG1,1,256\nG2,1,512\nG0Z,1,0\nG0Z,2,128\n");
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_USER");
        fakekeys::restore_all();
        BackendCompany::TearDown();
    }
};

TEST_P(ProjectAuth, BitsByUserProjectAndGroups)
{
    const struct {
        const char *what, *user, *project;
        int bits;
    } cases[] = {
        {"rows on the parent only", "U1", "CHILD", 4},
        {"rows on every level ORed", "U2", "CHILD", 1 | 2 | 8},
        {"the walk starts at the project given", "U2", "PARENT", 2 | 8},
        {"a 0 stops the walk; its level is still read whole", "U3", "CHILD", 32},
        {"no user rows: the project's own rows, not the groups", "U4", "CHILD", 16 | 64},
        {"no rows of the project either: the groups", "U5", "LONE", 256 | 512},
        {"the parent's own rows do not count for the child", "U5", "GRAND", 256 | 512},
        {"a group's 0 ends the search after that group", "U6", "LONE", 128},
        {"a blank project goes straight to the groups", "U5", "", 256 | 512},
        {"a blank project without groups", "U2", "", 0},
        {"another user's rows are not the user's", "U1", "GRAND", 0},
        {"a project not on file", "U5", "NOSUCH", 256 | 512},
    };
    for (const auto &c : cases) {
        testco::act_as(c.user);
        // The load takes only the project and the bits are read back without arguments, so the
        // user must be set first and each case must load afresh.
        PrLoadProjectAuth(c.project);
        EXPECT_EQ(PrProjectAuthBits(), c.bits) << c.what << ": " << c.user << " on \"" << c.project << '"';
    }
}

TEST_P(ProjectAuth, WithoutProjectAuthorisationEveryBitIsSet)
{
    fakekeys::values()["PR_AUTH"] = "NO";
    testco::act_as("U3");
    PrLoadProjectAuth("CHILD");
    // The largest 32-bit int: all 31 value bits set, the sign bit clear.
    EXPECT_EQ(PrProjectAuthBits(), 2147483647);
    EXPECT_NE(PrProjectAuthBits() & PR_AUTH_TAKE_RESERVED, 0);
    fakekeys::values()["PR_AUTH"] = "YES";
    // Loaded again because the bits read back are those of the last load; U3 on CHILD now has just
    // 32.
    PrLoadProjectAuth("CHILD");
    EXPECT_EQ(PrProjectAuthBits() & PR_AUTH_TAKE_RESERVED, 0);
}

TEST_P(ProjectAuth, TheParentOfAProject)
{
    const struct {
        const char *project;
        int answer;
        const char *after;
    } cases[] = {
        {"CHILD", 1, "PARENT              "},
        {"PARENT", 1, "GRAND               "},
        {"GRAND", 0, "                    "},   // on file without a parent: blank
        {"NOSUCH", 0, "NOSUCH"},                 // not on file: left alone
    };
    for (const auto &c : cases) {
        // The parent is written over the project passed in, blank-padded to 20 characters, hence a
        // writable buffer of 21.
        char project[21];
        std::snprintf(project, sizeof project, "%s", c.project);
        // 0 is the answer both for a project without a parent and for one not on file; only the
        // buffer tells them apart.
        EXPECT_EQ(PrProjectParent(project), c.answer) << c.project;
        EXPECT_STREQ(project, c.after) << c.project;
    }
}

TEST_P(ProjectAuth, ExpenseBrowsePresetTakesExpenseTypesOnly)
{
    // Starts from a type other than E, so the E read back below must come from the preset.
    PrExpRevTypeFilter(1, 'B');
    PrExpRevLevelFilter(1, 0);
    EXPECT_EQ(PrExpenseBrowsePreset(), 1);
    EXPECT_EQ(PrExpRevTypeFilter(0, 0), 'E');
    const struct {
        const char *code;
        char kind;
        // LAB-01 is of type E and still refused, so the type alone does not let a code pass.
        int passes;
    } cases[] = {{"LAB", 'E', 1}, {"LAB-01", 'E', 0}, {"SALES", 'R', 0}};
    for (const auto &c : cases) {
        PrerRec record;
        std::memset(&record, 0, sizeof record);
        std::snprintf(record.prerkey_string, sizeof record.prerkey_string, "%s", c.code);
        record.exp_rev_ind[0] = c.kind;
        EXPECT_EQ(PrExpRevSelect(&record), c.passes) << c.code;
    }
}

ORDFEED_ON_BOTH_BACKENDS(ProjectAuth);

}  // namespace

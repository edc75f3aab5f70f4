// The entry of a missing unit conversion on its own form, on both backends:
// what is stored in both directions, what the form refuses, and a process
// killed between the two directions stores neither.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "convunit.h"
#include "cwin.h"
#include "korel.h"
#include "scopes.h"
#include "tables.h"
#include "unit_rows.h"
#include "unitrecs.h"

namespace {

const char *kSeed = R"(
[sysdir.m]
key_name,key_value
STQTYDEC,2
STCHECKDEC,N

[stunitd.m]
unit_code,description,long_description,no_of_decs
CRATE,Crate,Crate of packs,0
PACK,Pack,Pack,0
)";

const auto unit = &testco::unit_named;

// The stored conversion from one unit to another, method blank when none.
StunitcRow stored(const char *from, const char *to)
{
    StunitcRow r;
    std::memset(&r, 0, sizeof r);
    char key[STUNITC_M_KEY1_LEN + 1];
    StunitcRowKey1(key, from, to, " ");
    if (!testco::row_exists(testco::table_path(TABLE_STUNITC), key, &r, sizeof r)) std::memset(&r, 0, sizeof r);
    return r;
}

// Converts a crate into packs, the conversion entered by the keys.
int enter_crate_to_pack(const char *keys, double *result)
{
    StunitdRec crate = unit("CRATE"), pack = unit("PACK");
    StunitcRow conv;
    scr_script_push(keys);
    return StConvertUnitQty(&crate, &pack, "", "", " ", 2, &conv, "01ITEM", 'a', result, 0);
}

class UnitEntry : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
        unsetenv("ORDFEED_AUTO");
    }
};

TEST_P(UnitEntry, EnteredConversionIsStoredInBothDirections)
{
    double result = 0;
    ASSERT_EQ(enter_crate_to_pack("=12,=M,F9", &result), -1);
    EXPECT_EQ(result, 24);
    EXPECT_GE(scr_log_find("SOURCE GET pc/convunit:710", 0), 0);
    const StunitcRow forward = stored("CRATE", "PACK"), reverse = stored("PACK", "CRATE");
    EXPECT_STREQ(forward.method, "*");
    EXPECT_EQ(+forward.factor, 12);
    EXPECT_STREQ(reverse.method, "/");
    EXPECT_EQ(+reverse.factor, 12);

    // Entered again over the stored pair: both replaced, each named first.
    scr_log_clear();
    StunitdRec crate = unit("CRATE"), pack = unit("PACK");
    StunitcRow conv;
    std::memset(&conv, 0, sizeof conv);
    std::memcpy(conv.from_unit, "CRATE ", sizeof conv.from_unit);
    std::memcpy(conv.to_unit, "PACK  ", sizeof conv.to_unit);
    conv.qualifier[0] = ' ';
    scr_script_push("=6,=D,F9,RETURN,RETURN");
    {
        AppContextScope context("st", "st_unit_conv");
        ASSERT_EQ(StAskUnitConv(&crate, &pack, &conv, 3, &result, 'N', "01ITEM", " ", 'a'), -1);
    }
    EXPECT_EQ(result, 0.5);
    EXPECT_GE(scr_log_find("POPUP record_exists", 0), 0);
    EXPECT_STREQ(stored("CRATE", "PACK").method, "/");
    EXPECT_STREQ(stored("PACK", "CRATE").method, "*");
    EXPECT_EQ(+stored("PACK", "CRATE").factor, 6);
}

TEST_P(UnitEntry, RefusedValuesPutTheCursorBackOnTheirField)
{
    const struct {
        const char *keys;
        const char *message;
    } cases[] = {
        {"=,=M,F9,RETURN,F1", "blank_factor"},
        {"=0,=M,F9,RETURN,F1", "le_zero_factor"},
        {"=2,=X,F9,RETURN,F1", "invalid_method"},
        {"=2,=M,=-1,F9,RETURN,F1", "invalid_ftot_break"},
        {"=2,=M,=,=-1,F9,RETURN,F1", "invalid_ttof_break"},
        {"=2,=M,=,=,=Q,F9,RETURN,F1", "invalid_write"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        scr_log_clear();
        double result = -1;
        EXPECT_EQ(enter_crate_to_pack(c.keys, &result), 0);   // abandoned after the refusal
        EXPECT_EQ(result, -1);
        EXPECT_GE(scr_log_find((std::string("POPUP ") + c.message).c_str(), 0), 0);
        EXPECT_EQ(stored("CRATE", "PACK").method[0], '\0');
    }
    // After the refusal of a negative to-unit minimum the cursor is on that
    // field: one value more and the conversion goes through.
    double result = -1;
    ASSERT_EQ(enter_crate_to_pack("=12,=M,=,=-1,F9,RETURN,=2,F9", &result), -1);
    EXPECT_EQ(result, 24);
    EXPECT_EQ(+stored("CRATE", "PACK").to_to_from_break, 2);
    EXPECT_EQ(+stored("PACK", "CRATE").to_to_from_break, 2);
}

TEST_P(UnitEntry, KilledBetweenTheDirectionsStoresNeitherAndARerunStoresBoth)
{
    FileCloseAllSlots();
    dbi_disconnect();
    const pid_t pid = fork();
    if (pid == 0) {
        ResetRunState();
        setenv("ORDFEED_TEST_KILL_UNIT_CONV", "reverse", 1);
        double result = 0;
        enter_crate_to_pack("=12,=M,F9", &result);
        std::_Exit(3);   // the hook did not fire
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ResetRunState();
    EXPECT_EQ(stored("CRATE", "PACK").method[0], '\0');
    EXPECT_EQ(stored("PACK", "CRATE").method[0], '\0');

    double result = 0;
    ASSERT_EQ(enter_crate_to_pack("=12,=M,F9", &result), -1);
    EXPECT_STREQ(stored("CRATE", "PACK").method, "*");
    EXPECT_STREQ(stored("PACK", "CRATE").method, "/");
}

ORDFEED_ON_BOTH_BACKENDS(UnitEntry);

}  // namespace

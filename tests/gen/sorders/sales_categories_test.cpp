// The sales-category choosers, driven headless by scripted keys: the
// categories of the cost-of-sales codes and their list categories.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "korel.h"
#include "opgen.h"
#include "oprecs.h"
#include "syskeys.h"
#include "tables.h"

namespace {

class SalesCategories : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {"AAA001X", "AAA002Y", "BBB001Z", "CCC003W"}) put(code);
    }
    static void put(const char *code)
    {
        OpcosRec r;
        std::memset(&r, 0, sizeof r);
        const std::string key = fieldtext::printed("%-42.42s", code);
        std::memcpy(r.sales_cat, key.c_str(), 3);
        std::memcpy(r.list_cat, key.c_str() + 3, 3);
        fieldtext::copy(r.cos_code, key.c_str() + 6);
        testco::put_row(testco::table_path(TABLE_OPCOS), &r, sizeof r, key.c_str());
    }
};

struct Choice {
    const char *given, *keys;
    int result;
    const char *chosen;
};

// Each choice made through browse from its given category with its keys.
template <size_t N>
void expect_choices(int (*browse)(char *), const Choice (&cases)[N])
{
    for (const Choice &c : cases) {
        char category[8];
        std::snprintf(category, sizeof category, "%s", c.given);
        scr_script_push(c.keys);
        EXPECT_EQ(browse(category), c.result) << c.given << " " << c.keys;
        EXPECT_STREQ(category, c.chosen) << c.given << " " << c.keys;
    }
}

TEST_P(SalesCategories, EachCategoryOnce)
{
    const Choice cases[] = {
        {"", "F9", 1, "AAA"},
        {"", "DOWN,F9", 1, "BBB"},            // AAA shown once
        {"", "DOWN,DOWN,DOWN,F9", 1, "CCC"},  // the last stays
        {"BBB0", "F9", 1, "BBB"},
        {"AAA", "F1", 0, "AAA"},
    };
    expect_choices(OpSalesCatBrowse, cases);
    EXPECT_GE(scr_log_find("BROWSE", 0), 0);
}

TEST_P(SalesCategories, ListCategoriesThroughAWorkTable)
{
    const Choice cases[] = {
        {"", "F9", 1, "001"},
        {"", "DOWN,F9", 1, "002"},
        {"", "DOWN,DOWN,F9", 1, "003"},
        {"", "DOWN,DOWN,DOWN,F9", 1, "003"},   // 001 once, though two codes have it
        {"002", "F9", 1, "002"},
        {"001", "F1", 0, "001"},
    };
    expect_choices(OpSalesCatListBrowse, cases);
    // The work table is dropped after each choice.
    const std::string work = std::string(Get_wdname()) + "/" + fieldtext::trimmed(GetSysKey("WORKDD", "00")) +
                             fieldtext::printed("slc%d.t", uniqueno());
    EXPECT_LT(dbi_open(work.c_str(), DBI_MODE_ENQUIRY, 0, 1), 0) << work;
}

ORDFEED_ON_BOTH_BACKENDS(SalesCategories);

} // namespace

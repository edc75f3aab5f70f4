// A company per test, copied from the binary's template, on each storage
// backend: the embedded SQLite file, or a database of the PostgreSQL test
// server (those cases say SKIPPED without ORDFEED_TEST_PG_DSN).
#ifndef TESTS_GEN_CORE_BACKEND_COMPANY_H
#define TESTS_GEN_CORE_BACKEND_COMPANY_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "runstate.h"
#include "temp_company.h"
#include "temp_dir.h"

class BackendCompany : public ::testing::TestWithParam<std::string> {
protected:
    testco::TempDir root_;
    std::string company_, saved_wdname_, saved_mdpath_;
    std::string database_;   // PostgreSQL: the company's own copy of the template's

    bool pg() const { return GetParam() == "postgresql"; }

    void SetUp() override
    {
        ORDFEED_SKIP_WITHOUT_SERVER(GetParam());
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        ASSERT_TRUE(root_.make("ordfeed-bc"));
        company_ = root_.file("company");
        saved_wdname_ = Get_wdname();
        saved_mdpath_ = Get_mdpath();
        ASSERT_EQ(testco::copy_company(root_.path(), "company", pg(), &database_), "");
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        ResetRunState();
        scr_reset();
        scr_log_clear();
    }

    void TearDown() override
    {
        if (company_.empty()) return;
        FileCloseAllSlots();
        dbi_disconnect();
        ResetRunState();
        scr_reset();
        if (pg()) {
            EXPECT_EQ(testco::drop_database(database_), "");
        }
        std::snprintf(Get_wdname(), 512, "%s", saved_wdname_.c_str());
        std::snprintf(Get_mdpath(), 512, "%s", saved_mdpath_.c_str());
        root_.remove();
        Seterrcode(NOERROR);
    }
};

#endif

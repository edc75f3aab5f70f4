// A fresh company per test on each storage backend: the embedded SQLite file,
// or a schema of the PostgreSQL test server (those cases say SKIPPED without
// ORDFEED_TEST_PG_DSN).
#ifndef TESTS_GEN_CORE_BACKEND_COMPANY_H
#define TESTS_GEN_CORE_BACKEND_COMPANY_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "runstate.h"
#include "temp_dir.h"

class BackendCompany : public ::testing::TestWithParam<std::string> {
protected:
    testco::TempDir root_;
    std::string company_, schema_, saved_wdname_, saved_mdpath_;

    bool pg() const { return GetParam() == "postgresql"; }

    void SetUp() override
    {
        ORDFEED_SKIP_WITHOUT_SERVER(GetParam());
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        ASSERT_TRUE(root_.make("ordfeed-bc"));
        company_ = root_.file("company");
        saved_wdname_ = Get_wdname();
        saved_mdpath_ = Get_mdpath();
        char err[256] = "";
        if (pg()) {
            ASSERT_EQ(std::system(("mkdir -p '" + company_ + "'").c_str()), 0);
            schema_ = testco::unique_schema("gc");
            ASSERT_EQ(dbi_use_server(company_.c_str(), testco::pg_dsn().c_str(), schema_.c_str(), err, sizeof err), 0)
                << err;
        }
        ASSERT_EQ(dd_create_company(root_.path().c_str(), company_.c_str(), err, sizeof err), 0) << err;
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
            std::string drop = "psql -X -q -d '" + testco::pg_dsn() + "' -c 'SET client_min_messages = warning; DROP SCHEMA " + schema_ + " CASCADE' >/dev/null";
            EXPECT_EQ(std::system(drop.c_str()), 0);
        }
        std::snprintf(Get_wdname(), 512, "%s", saved_wdname_.c_str());
        std::snprintf(Get_mdpath(), 512, "%s", saved_mdpath_.c_str());
        root_.remove();
        Seterrcode(NOERROR);
    }
};

#endif

// A company of the case's backend trading in the EC: its switches set, and
// each run started afresh must find EC trade in use.
#ifndef TESTS_GEN_TAX_EC_TRADE_COMPANY_H
#define TESTS_GEN_TAX_EC_TRADE_COMPANY_H

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "ectrade.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vatrecs.h"

class EcTradeCompany : public BackendCompany {
protected:
    fakekeys::Projects projects;

    using Keys = std::initializer_list<std::pair<const char *, const char *>>;
    void start_trading(std::initializer_list<const char *> switches, Keys keys)
    {
        projects.install(switches);
        for (const auto &k : keys) testco::set_key(k.first, k.second);
        new_run();
    }
    void new_run()
    {
        ResetRunState();
        ASSERT_EQ(IsEcTradeInUse(), -1);
    }
    // The screens' log emptied and the keys they are to read.
    static void keys(const char *script)
    {
        scr_reset();
        scr_log_clear();
        scr_script_push(script);
    }
    static void put_warehouse(const char *wh, const char *state)
    {
        EcWarehouseExtRec w;
        std::memset(&w, 0, sizeof w);
        std::snprintf(w.warehouse, sizeof w.warehouse, "%s", wh);
        std::snprintf(w.ec_our_ssd_state, sizeof w.ec_our_ssd_state, "%s", state);
        testco::put_row(testco::table_path(TABLE_STKWHE), &w, sizeof w, wh);
    }
};

#endif

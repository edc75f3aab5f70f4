// A company per test on each backend with the VAT register tables: three
// registers (normal, pending, contra) and their protocol counters, and
// helpers to put VAT codes, rounding rules and counters in below the layer
// under test.
#ifndef VAT_REGISTER_COMPANY_H
#define VAT_REGISTER_COMPANY_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "filex.h"
#include "korel.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace vatreg_test {

inline std::string path(int file) { return testco::table_path(file); }

inline void put_register(const char *code, char type, const char *normal)
{
    CeregsRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.reg_code, sizeof r.reg_code, "%s", code);
    std::snprintf(r.description, sizeof r.description, "register %s", code);
    r.type[0] = type;
    std::snprintf(r.normal_reg, sizeof r.normal_reg, "%s", normal);
    testco::put_row(path(TABLE_CEREGS), &r, sizeof r, code);
}

inline void put_counter(const char *code, const char *number, const char *date)
{
    CevprotRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.reg_code, sizeof r.reg_code, "%s", code);
    std::snprintf(r.last_number, sizeof r.last_number, "%s", number);
    r.last_date = *date ? datchk(date) : 0;
    testco::put_row(path(TABLE_CEVPROT), &r, sizeof r, code);
}

inline CevprotRec counter(const char *code)
{
    CevprotRec r;
    std::memset(&r, 0, sizeof r);
    testco::row_exists(path(TABLE_CEVPROT), code, &r, sizeof r);
    return r;
}

inline void put_vat_code(const char *code, double rate)
{
    CevatRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.code, sizeof r.code, "%s", code);
    r.rate = rate;
    std::snprintf(r.vat_account, sizeof r.vat_account, "VAT%s", code);
    testco::put_row(path(TABLE_CEVAT), &r, sizeof r, code);
}

// The ledger extension row of a code ("cevatg.m"): rule number, pending and
// contra accounts.
inline void put_vat_ledger(const char *code, int rule, const char *pending, const char *contra)
{
    char row[55] = {};
    std::snprintf(row, 4, "%s", code);
    std::memcpy(row + 4, &rule, sizeof rule);
    std::snprintf(row + 13, 17, "%s", pending);
    std::snprintf(row + 30, 17, "%s", contra);
    testco::put_row(path(TABLE_CEVATG), row, sizeof row, code);
}

inline void put_rule(const char *code, char method, double unit, char from_decimals = ' ')
{
    CerruleRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.round_rule, sizeof r.round_rule, "%s", code);
    std::snprintf(r.description, sizeof r.description, "rule %s", code);
    r.round_method[0] = method;
    r.unit_from_decimals[0] = from_decimals;
    r.smallest_unit = unit;
    testco::put_row(path(TABLE_CERRULE), &r, sizeof r, code);
}

class VatRegFixture : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
        setenv("ORDFEED_DATE", "10/02/26", 1);
        install({"DA0370"});
        put_register("VA1", 'N', "");
        put_register("VP1", 'P', "VA1");
        put_register("VC1", 'C', "VA1");
        put_counter("VA1", "0000000005", "01/02/26");
        put_counter("VP1", "0000000007", "01/02/26");
        put_counter("VC1", "0000000001", "01/02/26");
    }
    void TearDown() override
    {
        unsetenv("SLEEP");
        unsetenv("ORDFEED_DATE");
        BackendCompany::TearDown();
    }
    // A death test's child must not share the parent's database connections.
    static void disconnect()
    {
        FileCloseAllSlots();
        dbi_disconnect();
    }
    // Switches on for the rest of the test; tables whose extension files
    // depend on them are defined afresh.
    void install(std::initializer_list<const char *> names)
    {
        projects.install(names);
        ResetRunState();
        FileCloseAllSlots();
        filedef[TABLE_CEVAT].rt.fx = nullptr;
        filedef[TABLE_CEVATRG].rt.fx = nullptr;
    }
};

} // namespace vatreg_test

#endif

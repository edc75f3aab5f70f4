// Other-company checks and the rebate VAT tables: the tables are made sure
// of once per run, the first time the VAT store is asked about.
#include "hiergen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "sorders.h"
#include "syskeys.h"

namespace {

int g_actual_charge_done = -1;
int g_inv_vat_done = -1;

struct RebateTable {
    const char *dicttable;
    const char *file;
    int reclen;
    int keylen;
};

void ensure_table(int &done, const RebateTable &t)
{
    if (done >= 0) return;
    done = 1;
    if (!ValidateTableName(t.dicttable, "", 0, 0)) aborterr(fmsg("table_missing", t.dicttable));
    std::string dir = GetSysKey("RBFILESDD", "11");
    while (!dir.empty() && dir.back() == ' ') dir.pop_back();
    std::string path = dir + t.file;
    int handle = -1;
    AOpen(path.c_str(), nullptr, 0, 1, &handle, 0, 0);
    if (*Geterrcode() >= 0 && handle >= 0) {
        Seterrcode(dbi_close(handle, 0));
        return;
    }
    Seterrcode(dbi_gencreate(path.c_str(), t.dicttable, 0, t.reclen, 0, 1, 0, t.keylen, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0));
}

}  // namespace

extern "C" {

int IsMultiCompanyTransferCost(int report)
{
    if (IsSysKeyYes("STMULTCOMP", "10") && IsSysKeyYes("OPTRCOST", "10") &&
        !IsSysKeyYes("OPAMENDCST", "10"))
        return 1;
    if (report == -1) fpopmsg("invalid_combination", (const char *)nullptr);
    return 0;
}

void RbEnsureActualChargeTable(void)
{
    ensure_table(g_actual_charge_done, {"rb_actual_chg_vt", "rbagvt.m", 103, 78});
}

void RbEnsureInvVatTable(void)
{
    ensure_table(g_inv_vat_done, {"rb_inv_vat_enh", "rbivate.m", 66, 23});
}

void ResetRebateTableFlags(void)
{
    g_actual_charge_done = g_inv_vat_done = -1;
}

}  // extern "C"

namespace {
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetRebateTableFlags);
}

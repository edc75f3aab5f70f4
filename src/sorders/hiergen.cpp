// Other-company checks and the rebate VAT tables: the tables are made sure
// of once per run, the first time the VAT store is asked about.
#include "hiergen.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "company.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "sorders.h"
#include "syskeys.h"

namespace {

// -1 means not yet looked at in this run and 1 means done; ensure_table moves a flag on and
// ResetRebateTableFlags moves it back.
int g_actual_charge_done = -1;
int g_inv_vat_done = -1;

struct RebateTable {
    const char *dicttable;
    const char *file;
    int reclen;
    int keylen;
};

// Opening the file is the test for its presence: a table that opens is closed again unchanged,
// otherwise it is created from its dictionary entry with the lengths in t.
void ensure_table(int &done, const RebateTable &t)
{
    if (done >= 0) return;
    // The flag goes up before the work, so a creation that fails is not tried again until the
    // flags are reset.
    done = 1;
    if (!ValidateTableName(t.dicttable, "", 0, 0)) aborterr(fmsg("table_missing", t.dicttable));
    std::string dir = GetSysKey("RBFILESDD", "11");
    while (!dir.empty() && dir.back() == ' ') dir.pop_back();
    // The file name is joined on directly, so RBFILESDD has to end with its own separator.
    std::string path = dir + t.file;
    int handle = -1;
    AOpen(path.c_str(), nullptr, 0, 1, &handle, 0, 0);
    if (*Geterrcode() >= 0 && handle >= 0) {
        Seterrcode(dbi_close(handle, 0));
        return;
    }
    // The result of the creation goes into the error code, where a caller has to look for it, as
    // nothing is returned.
    Seterrcode(dbi_gencreate(path.c_str(), t.dicttable, 0, t.reclen, 0, 1, 0, t.keylen, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0));
}

int g_last_op_handle = -1;
int g_last_sl_handle = -1;

bool has_module_code(const CompanyRecord *record, const char *module)
{
    const char code[2] = {char(std::tolower(static_cast<unsigned char>(module[0]))),
                          char(std::tolower(static_cast<unsigned char>(module[1])))};
    const char *pairs = GetModules(record);
    // Codes are two letters each without separators, so the step is 2: in "opsl" the letters "ps"
    // are not a match.
    for (size_t i = 0; pairs[i] && pairs[i + 1]; i += 2)
        if (pairs[i] == code[0] && pairs[i + 1] == code[1]) return true;
    return false;
}

// The record's directory must be the one the runtime gives its company: a
// record handed in from elsewhere must not send the open to another path.
bool own_directory(const CompanyRecord *record)
{
    CompanyRecord own{};
    if (CompanyDetails(record->name, &own) && std::strcmp(own.root, record->root) == 0) return true;
    fpopmsg("company_field_refused", "root");
    return false;
}

bool module_installed(const CompanyRecord *record, const char *module)
{
    int handle = -1;
    if (!OpenCompanySysdir(record->root, &handle, 0)) return false;
    const std::string name = std::string(1, char(std::toupper(static_cast<unsigned char>(module[0])))) +
                             char(std::toupper(static_cast<unsigned char>(module[1]))) + "_INSTAL";
    const char *value = SysdirRowValue(handle, name.c_str());
    // The value is judged before the close, because it is a pointer to storage not owned here.
    const bool yes = value && fieldtext::trimmed(value) == "YES";
    dbi_close(handle, 0);
    return yes;
}

// Gives the open handle, which the caller then has to close, or -1 after a refusal or a failed
// open. Messages appear only when report is -1.
int open_company_table(const char *company, const char *descriptor, int report, const char *module,
                       const char *refusal, int &last)
{
    CompanyRecord record{};
    const std::string who = fieldtext::trimmed(company);
    last = -1;
    if (!ReadComp(who.c_str(), &record) || !CompanyHasModule(&record, module)) {
        if (report == -1) fpopmsg(refusal, who.c_str());
        return -1;
    }
    AOpenCompany(who.c_str(), nullptr, descriptor, 0, &last, 0, 0);
    if (*Geterrcode() < 0 || last < 0) {
        if (report == -1) fpopmsg("file_missing_from_co", who.c_str(), descriptor);
        last = -1;
    }
    return last;
}

}  // namespace

extern "C" {

// A module counts when the record lists it and the company's sysdir says YES to it. The order
// matters: the length test protects the two-letter reads in the helpers, and own_directory must
// pass before module_installed opens the record's root.
int CompanyHasModule(const CompanyRecord *record, const char *module)
{
    if (!record || !module || std::strlen(module) < 2 || record->modules_flag != 'Y') return 0;
    if (!has_module_code(record, module) || !own_directory(record)) return 0;
    return module_installed(record, module) ? 1 : 0;
}

int CompanyHasOp(const CompanyRecord *record) { return CompanyHasModule(record, "op"); }
int CompanyHasSl(const CompanyRecord *record) { return CompanyHasModule(record, "sl"); }
int CompanyHasSt(const CompanyRecord *record) { return CompanyHasModule(record, "st"); }

int OpenCompanyTableOp(const char *company, const char *descriptor, int report)
{
    return open_company_table(company, descriptor, report, "op", "invalid_company_sop", g_last_op_handle);
}

int OpenCompanyTable(const char *company, const char *descriptor, int report)
{
    return open_company_table(company, descriptor, report, "sl", "invalid_company_sl", g_last_sl_handle);
}

// Needs STMULTCOMP and OPTRCOST on with OPAMENDCST off; another combination gives 0, with a
// message when report is -1.
int IsMultiCompanyTransferCost(int report)
{
    if (IsSysKeyYes("STMULTCOMP", "10") && IsSysKeyYes("OPTRCOST", "10") &&
        !IsSysKeyYes("OPAMENDCST", "10"))
        return 1;
    if (report == -1) fpopmsg("invalid_combination");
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
// The initialiser does the work: it registers the reset while the program's statics are set up,
// and the value is not read afterwards.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetRebateTableFlags);
}

// Option predicates that need more than one system key or switch: small
// numeric answers, environment switches, tables created the first time their
// option is asked, and the last-number checks of sales-order invoices.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cerecs.h"
#include "coreupcalls.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

using fieldtext::blank;

constexpr int kValueSize = 32;

// Each answer's cell starts at the marker its function reads as "not asked yet";
// a reset puts them all back.
struct OptionCells {
    // Each marker lies outside the answers its function can give: the budget check answers -1 or 0
    // and so starts at 1, the cheque layout answers 0 to 2 and starts at -2, and legal paper, also
    // 0 to 2, starts at 3.
    int cell_budget_check = 1, cell_cheque_layout = -2, cell_legal_paper = 3, cell_max_batch = -1;
    int bc_audit_first = -1, cell_bc_audit = 0;
    // The totals and document-key answers keep the kind they were asked for.
    int cell_nl_doc = 1, cell_supp_total = -1, cell_fact_total = -1;
    // The kinds are kept beside the answers because an answer holds only for the kind it was
    // worked out for.
    char kept_nl_doc[3] = "", kept_supp_total[2] = "", kept_fact_total[2] = "";
    int cell_order_hold = -1, cell_bill_perform = -1, cell_inv_lock_new = -1;
    int cell_gen_form = 99;
    // Per ledger: purchase, sales, cash book.
    int flag_pl_supp_cn = -1, flag_sl_cust_cn = -1, flag_cb_batch_cn = -1;
    int cell_pl_cheque_name = -1, cell_sl_cheque_name = -1, cell_cb_cheque_name = -1;
    int cell_vat_amend = 1, cell_rb_vat_store = 1, cell_number_sequence = -1, cell_inv_lock_x = -1;
} g_cells;

bool yes(const char *key) { return IsSysKeyYes(key, "00") != 0; }

bool same(const char *a, const char *b) { return _scomp(a, b) == 0; }

// An unset variable matches no value, so a test against "NO" leaves an option on by default and a
// test against "YES" leaves it off.
bool env_is(const char *variable, const char *value)
{
    const char *set = std::getenv(variable);
    return set && same(set, value);
}

// A directory key's value joined with a file name.
const char *dir_file(const char *dirkey_value, const char *file)
{
    char dir[kValueSize];
    s_rspace(dir, dirkey_value, sizeof dir);
    return evalpath(dir, file);
}

// Opens the table at path or, when it does not open, creates it. A table
// that cannot be created would fail every later write of the option, so the
// run stops here with the reason instead.
template <typename... Numbers>
void open_or_create(const char *path, const char *dicttable, Numbers... numbers)
{
    int handle = -1;
    // The open is only a probe for existence; the handle is closed again at once and the caller
    // opens the table itself when it needs it.
    AOpen(path, nullptr, 1, 0, &handle, 0, 0);
    if (handle >= 0) {
        dbi_close(handle, 0);
        return;
    }
    if (dbi_gencreate(path, dicttable, numbers...) < 0) {
        // Logged before aborterr, because the run ends there.
        printlog("table_create_failed", path, dicttable);
        aborterr(fmsg("table_create_failed", path, dicttable, 0));
    }
}

// A table the cheque-name option needs, made sure of once per run.
void ensure_cheque_name_table(int &flag, const char *dicttable, const char *dirkey, const char *file, int reclen,
                              int keylen)
{
    if (flag != -1) return;
    // Set before the work, so later calls return at once until the cells are reset.
    flag = 1;
    TableDescription *desc = db_describe(dicttable, 0);
    const bool described = desc && db_type_letter(desc->type) == 'S';
    // Only the type letter is needed, so the description is released before the check that may
    // stop the run.
    if (desc) db_undescribe(desc);
    if (!described) aborterr(fmsg("table_missing", dicttable, 0));
    char path[512];
    // The joined path is copied into a local buffer before the open and create calls use it.
    std::snprintf(path, sizeof path, "%s", dir_file(GetSysKey(dirkey, "00"), file));
    open_or_create(path, dicttable, 0, reclen, 0, 1, 0, keylen, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Answers 1 or 0, not the number of lines: a value of 3 gives 1 and makes sure of the table, 0 or
// blank gives 0, and 81 shows the message and gives 0.
int cheque_name_lines(int &cell, const char *key, void (*ensure)(void))
{
    if (cell >= 0) return cell;
    // The answer is stored as 0 before the checks, so an invalid key is reported once and not on
    // every call.
    cell = 0;
    char value[kValueSize];
    std::snprintf(value, sizeof value, "%s", GetSysKey(key, "00"));
    if (blank(value)) return 0;
    double lines = 0;
    if (numchk(value, &lines, 0) != 0 || lines < 0 || lines > 80) {
        fpopmsg("invalid_syskey", key);
        return 0;
    }
    if (lines > 0) {
        cell = 1;
        ensure();
    }
    return cell;
}

// Value of a key of "sysdirm" read directly into the runtime's system record;
// false when the row cannot be read.
bool read_sysdir_value(const char *name, char *value, int size)
{
    int handle = -1;
    // This is the runtime's own shared record, so whatever it held before the call is lost.
    SysdirRec &rec = *reinterpret_cast<SysdirRec *>(Getsyrec());
    std::memset(&rec, 0, sizeof rec);
    std::snprintf(rec.key_name, sizeof rec.key_name, "%s", name);
    char file[16];
    DottedFileName(file, "sysdirm");   // the undotted name is not a path the runtime opens
    AOpen(file, nullptr, 0, 0, &handle, 1, 0);
    char key[FILE_KEY_LEN + 1] = {};
    SysdirRecKey1(key, name);
    const bool found = handle >= 0 && AReadRow(handle, 1, key, 1, 0, rec) >= 0;
    // value is written only when the row was read; on failure the caller's buffer keeps what it
    // had.
    if (found) s_rspace(value, rec.key_value, size);
    if (handle >= 0) dbi_close(handle, 0);
    return found;
}

// Remembers one answer together with the first letter of its kind, and works it out again when
// another kind is asked. A null kind counts as empty.
int total_on(int &cell, char *kept, const char *kind, int start, const char *key_format)
{
    KeepStatus keep;
    // The lookups below may change the function key and the got-key flag, so both are saved here
    // and put back before returning.
    const int fnkey = *Getfnkey(), gotkey = *Getgotkey();
    const char *k = kind ? kind : "";
    if (cell < 0 || k[0] != kept[0]) {
        cell = start;
        std::snprintf(kept, 2, "%-1.1s", k);
        // Without the project the answer is the caller's start value. With it only kind "M" can be
        // on, and then its key decides, for example PLSUPPTOTM.
        if (IsDa1174Installed()) {
            cell = 0;
            if (same(k, "M")) {
                char key[16];
                std::snprintf(key, sizeof key, key_format, k);
                cell = yes(key) ? 1 : 0;
            }
        }
    }
    *Getfnkey() = fnkey;
    *Getgotkey() = gotkey;
    return cell;
}

} // namespace

extern "C" {

int IsPoBudgetCheckInUse(void)
{
    // Answers -1 for yes and 0 for no. With the project on, POUSERBUDG alone is enough; otherwise
    // NL_INSTAL must be yes and both POCOMMST and POBUDGEXCD filled.
    if (g_cells.cell_budget_check > 0) {
        g_cells.cell_budget_check = IsDaSwitchOn("DA0246", 0);
        if (g_cells.cell_budget_check)
            g_cells.cell_budget_check = yes("POUSERBUDG") || (yes("NL_INSTAL") && !SysKeyIsBlank("POCOMMST", "00") &&
                                                      !SysKeyIsBlank("POBUDGEXCD", "00"))
                                    ? -1
                                    : 0;
    }
    return g_cells.cell_budget_check;
}

int ChequeLayoutMode(void)
{
    KeepStatus keep;
    // 1 means the row could not be read, 2 that it says YES, and 0 any other value.
    if (g_cells.cell_cheque_layout == -2) {
        char value[kValueSize] = "";
        g_cells.cell_cheque_layout = !read_sysdir_value("CHEQLAYOUT", value, sizeof value) ? 1
                             : same(value, "YES")                                  ? 2
                                                                                   : 0;
    }
    return g_cells.cell_cheque_layout;
}

// A row that cannot be read gives mode 1 and therefore counts as not yes.
int IsChequeLayoutYes(void) { return ChequeLayoutMode() == 2 ? 1 : 0; }

int LegalPaperMode(void)
{
    KeepStatus keep;
    // Unlike ChequeLayoutMode, an unreadable row and an unknown value share the answer 0.
    if (g_cells.cell_legal_paper == 3) {
        char value[kValueSize] = "";
        g_cells.cell_legal_paper = !read_sysdir_value("LEGALPAPER", value, sizeof value) ? 0
                           : same(value, "INVOICE")                             ? 1
                           : same(value, "COMMERCIAL")                          ? 2
                                                                                 : 0;
    }
    return g_cells.cell_legal_paper;
}

int StockMaxBatch(void)
{
    KeepStatus keep;
    // Both the default and the ceiling: a missing key, 500 and -5 all give 230, while 0 is kept as
    // 0.
    constexpr int kMaxBatch = 230;
    if (g_cells.cell_max_batch < 0) {
        char value[kValueSize];
        if (!ReadSysKey("STMAXBATCH", value)) {
            g_cells.cell_max_batch = kMaxBatch;
        } else {
            g_cells.cell_max_batch = std::atoi(value);
            if (g_cells.cell_max_batch < 0 || g_cells.cell_max_batch > kMaxBatch) g_cells.cell_max_batch = kMaxBatch;
        }
    }
    return g_cells.cell_max_batch;
}

int IsBcAuditNarrative(void)
{
    // The answer itself is -1 or 0, so a separate cell marks whether the question has been asked.
    // It is set before the tests so that the early returns are remembered too.
    if (g_cells.bc_audit_first != -1) return g_cells.cell_bc_audit;
    g_cells.bc_audit_first = 0;
    g_cells.cell_bc_audit = 0;
    // A yes here settles the answer without opening the narrative code file.
    if (yes("BCAUDDIS")) return g_cells.cell_bc_audit = -1;
    char dir[kValueSize];
    std::snprintf(dir, sizeof dir, "%s", GetSysKey("CEFILESDD", "00"));
    if (!IsNarrativeType("079", 0)) return 0;
    int handle = -1;
    AOpen(dir_file(dir, "cenacode.m"), nullptr, 0, 0, &handle, 0, 0);
    if (handle >= 0) {
        char key[FILE_KEY_LEN + 1] = "079";
        NarrativeCodeRec row;
        ARead(handle, 1, key, 1, 0, nullptr, 0);
        // A successful read is not taken as a match by itself; the row must also begin with 079.
        if (ARead(handle, 2, key, 1, 0, &row, sizeof row) >= 0 && std::strncmp(row.key, "079", 3) == 0)
            g_cells.cell_bc_audit = -1;
        dbi_close(handle, 0);
    }
    return g_cells.cell_bc_audit;
}

int IsNlDocumentKeyOn(const char *kind)
{
    char wanted[3];
    std::snprintf(wanted, sizeof wanted, "%-2.2s", kind ? kind : "");
    // Only the last kind is remembered, so callers that alternate between kinds make the keys be
    // read again each time. The kind is cut or padded to two characters first, and a null one
    // becomes two blanks.
    if (g_cells.cell_nl_doc > 0 || std::strcmp(wanted, g_cells.kept_nl_doc) != 0) {
        char name[16];
        std::snprintf(name, sizeof name, "NLDOC%-2.2s", wanted);
        g_cells.cell_nl_doc = IsNlDa1169InUse() && yes(name) ? -1 : 0;
        std::memcpy(g_cells.kept_nl_doc, wanted, sizeof g_cells.kept_nl_doc);
    }
    return g_cells.cell_nl_doc;
}

int IsPlSupplierTotalOn(const char *kind)
{
    // Supplier totals start from 1 and factor totals from 0, so without project 1174 the first are
    // on and the second off.
    return total_on(g_cells.cell_supp_total, g_cells.kept_supp_total, kind, 1, "PLSUPPTOT%-1.1s");
}

int IsPlFactorTotalOn(const char *kind)
{
    return total_on(g_cells.cell_fact_total, g_cells.kept_fact_total, kind, 0, "PLFACTTOT%-1.1s");
}

int IsGmMpsSetOnFile(void)
{
    // Nothing is remembered here: each call that gets this far reads the key and opens the file
    // again, and any step that fails answers 0.
    if (!IsGmModuleOn()) return 0;
    char set[kValueSize];
    std::snprintf(set, sizeof set, "%.31s", GetSysKey("GMMPSSET", "00"));
    if (blank(set)) return 0;
    int handle = -1;
    AOpen(dir_file(GetSysKey("MRFILESDD", "00"), "mrgrph.m"), nullptr, 0, 0, &handle, 0, 0);
    if (handle < 0) return 0;
    char key[FILE_KEY_LEN + 1] = {};
    std::snprintf(key, sizeof key, "%s", set);
    // No record is asked for, since only the presence of the set matters.
    const bool found = ARead(handle, 1, key, 1, 0, nullptr, 0) >= 0;
    dbi_close(handle, 0);
    return found ? 1 : 0;
}

int IsOpOrderHoldOn(void)
{
    KeepStatus keep;
    // On unless the variable says NO, so also on when it is unset. The answer is remembered, and a
    // later change of the environment shows only after a reset.
    if (g_cells.cell_order_hold < 0) g_cells.cell_order_hold = env_is("OPORDHOLD", "NO") ? 0 : 1;
    return g_cells.cell_order_hold;
}

int IsSbBillPerformOn(void)
{
    if (g_cells.cell_bill_perform < 0) g_cells.cell_bill_perform = env_is("SBBILLPERFORM", "YES") ? 1 : 0;
    return g_cells.cell_bill_perform;
}

int IsSlInvLockNewOn(void)
{
    if (g_cells.cell_inv_lock_new < 0) g_cells.cell_inv_lock_new = env_is("SLINVLOCKNEW", "YES") ? 1 : 0;
    return g_cells.cell_inv_lock_new;
}

int IsSlGenFormOn(void)
{
    if (g_cells.cell_gen_form == 99) {
        g_cells.cell_gen_form = IsSysKeyYes("SLGENFORM", "00");
        // Either of these access settings overrides the system key. The 0 stored below is
        // remembered, so the message appears once.
        if (g_cells.cell_gen_form && (env_is("FORMACCESS", "ISAMONLY") || env_is("FORMACCESS", "ISAMPRIORITY"))) {
            fpopmsg("1243_formaccess", std::getenv("FORMACCESS"));
            g_cells.cell_gen_form = 0;
        }
    }
    return g_cells.cell_gen_form;
}

void EnsurePlSuppCnTable(void)
{
    ensure_cheque_name_table(g_cells.flag_pl_supp_cn, "purchase_supp_cn", "PLFILESDD", "plsuppcn.m", 172, 8);
}

void EnsureSlCustCnTable(void)
{
    ensure_cheque_name_table(g_cells.flag_sl_cust_cn, "sales_customer_cn", "SLFILESDD", "slcustcn.m", 172, 8);
}

void EnsureCbBatchCnTable(void)
{
    // The cash-book table differs from the other two in both sizes: 196 and 32 instead of 172 and
    // 8.
    ensure_cheque_name_table(g_cells.flag_cb_batch_cn, "cash_batch_cn", "CBFILESDD", "cbbatchcn.m", 196, 32);
}

int PlChequeNameLines(void) { return cheque_name_lines(g_cells.cell_pl_cheque_name, "PLCHEQNAME", EnsurePlSuppCnTable); }
int SlChequeNameLines(void) { return cheque_name_lines(g_cells.cell_sl_cheque_name, "SLCHEQNAME", EnsureSlCustCnTable); }
int CbChequeNameLines(void) { return cheque_name_lines(g_cells.cell_cb_cheque_name, "CBCHEQNAME", EnsureCbBatchCnTable); }

int OpVatAmendTable(void)
{
    // The marker and a yes are both 1, so a yes is tested again on each call while a no is kept.
    if (g_cells.cell_vat_amend > 0)
        g_cells.cell_vat_amend = yes("OPDISCVDIF") && yes("OPVATAMEND") && yes("OPORDDISC") && !yes("OPSPLITVAT") &&
                                 !IsDa0263Installed()
                             ? 1
                             : 0;
    if (g_cells.cell_vat_amend == 1) {
        int sysdir = -1;
        // The table's directory is read from a handle opened here, which stays open until the
        // table has been made sure of.
        AOpen("sysdir.m", nullptr, 0, 0, &sysdir, 1, 0);
        char dir[kValueSize] = "";
        if (sysdir >= 0) t_rdsys(sysdir, "OPFILESDD", dir, 0, 1);
        char path[512];
        std::snprintf(path, sizeof path, "%s", dir_file(dir, "opheadvt.m"));
        open_or_create(path, "sop_order_heade_vt", 0, 20, 0, 1, 0, 10, 0, 0);
        if (sysdir >= 0) dbi_close(sysdir, 0);
    }
    return g_cells.cell_vat_amend;
}

int IsRbVatStore(void)
{
    if (g_cells.cell_rb_vat_store > 0) g_cells.cell_rb_vat_store = IsSysKeyYes("RBVATSTORE", "00");
    // The tables are made sure of on every call that answers yes, not just the first.
    if (g_cells.cell_rb_vat_store) {
        RbEnsureActualChargeTable();
        RbEnsureInvVatTable();
    }
    return g_cells.cell_rb_vat_store;
}

int IsOpNumberSequenceType(void)
{
    KeepStatus keep;
    if (g_cells.cell_number_sequence >= 0) return g_cells.cell_number_sequence;
    // Stored before the project test, so that a run without the project does not ask again.
    g_cells.cell_number_sequence = 0;
    if (!IsDa0687Installed()) return 0;
    // One of the two keys is enough to answer 1; the loop stops at the first that names a row of
    // the table.
    for (const char *name : {"OPLASTCRN", "OPLASTINV"}) {
        char text[11];
        // Padded to ten characters because the comparison with range_code below covers all ten.
        std::snprintf(text, sizeof text, "%-10.10s", GetSysKey(name, "00"));
        // For the credit-note key the word INVOICE is not looked up as a range code; the loop goes
        // on to the invoice key.
        if (std::strcmp(name, "OPLASTCRN") == 0 && same(text, "INVOICE")) continue;
        int handle = FileHandle(TABLE_CESTYPE, 1);
        if (handle < 0) continue;
        char key[FILE_KEY_LEN + 1] = {};
        CestypeRecKey1(key, text, "");
        CestypeRec row;
        ARead(handle, 1, key, 1, 0, nullptr, 0);
        if (AReadRow(handle, 2, key, 1, 0, row) >= 0 && std::strncmp(row.range_code, text, 10) == 0) {
            g_cells.cell_number_sequence = 1;
            break;
        }
    }
    return g_cells.cell_number_sequence;
}

int IsOpInvLockXNo(void)
{
    KeepStatus keep;
    if (g_cells.cell_inv_lock_x >= 0) return g_cells.cell_inv_lock_x;
    g_cells.cell_inv_lock_x = 0;
    // Only the value NO can turn this on, and number sequences overrule it: the user is told and
    // the answer stays 0.
    if (SysKeyIs("OPINVLOCKX", "00", "NO")) {
        if (IsOpNumberSequenceType()) fpopmsg("opinvlockx_DA0687");
        else g_cells.cell_inv_lock_x = 1;
    }
    return g_cells.cell_inv_lock_x;
}

int IsOpInvLockOrHold(void)
{
    KeepStatus keep;
    // The order hold is asked only when the lock answer is not 1.
    return IsOpInvLockXNo() == 1 || IsOpOrderHoldOn() ? 1 : 0;
}

int IsMasterDatabase(void) { return ismasterdb(); }

void ResetOptionPredicateCells(void)
{
    // A fresh set brings back the markers, the kept kinds and the table flags together, so the
    // cheque-name tables are checked again as well.
    g_cells = OptionCells{};
}

} // extern "C"

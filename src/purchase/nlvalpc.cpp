// Checks of nominal posting codes for purchases, against the code structure
// and the tables of the nominal ledger.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "codestruct.h"
#include "purchaseupcalls.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "nlrecs.h"
#include "nlcodeslots.h"
#include "ponl.h"
#include "predicates.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Checks a nominal posting code and returns zero when it is accepted or a numbered reason when it
// is refused. NlValOpen or NlValOpenCompany first fills the context with table handles and code
// structures, and NlValClose closes the tables again. NlValidateCode then tries the code as a
// short code if allowed, otherwise as a posting code with its parts, and goes on to user security,
// project rule and group check until something refuses. Refusals pass through NlValNotify, which
// leaves the message in the context. The group check mode is shared by all contexts.
bool same_padded10(const char *a, const char *b) { return fieldtext::same_padded(a, b, 10); }

using fieldtext::blank;

using nlcodeslots::kSlots;

// At 0 group accounts are not looked for; 2 warns but accepts the code, and other values refuse
// it.
int g_group_check = 0;

// Indexed by the reason number, so the order must follow the NLVAL constants. A new reason needs
// its message id at the matching position; entry zero stands for acceptance and is never shown.
const char *const kReasonIds[] = {
    "",                    "invalid_code_struct", "post_code_missing",   "cannot_create",
    "acc_not_direct_post", "cost_code_missing",   "account_not_found",   "cost_centre_susp",
    "account_code_susp",   "posting_code_susp",   "post_code_group",     "access_denied",
    "access_error",        "account_req_project", "account_inv_project", "short_code_group",
    "post_code_group_warn",
};


// Reads by the first key into a row of the caller's type. The result is that of dbi_read, and
// callers take a negative one as no row.
template <class Rec>
int read_by(int handle, const char *key_text, Rec &row)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, key_text);
    return dbi_read(handle, DBI_READ_D, key, 1, 0, &row, sizeof row);
}

// The first row of a short code: its sequence number right-aligned in the key
// as the rows hold it.
const char *first_code_key(char *key, const char *code) { return NlcodeRecKey1(key, code, "   1"); }



// Leaves either a usable handle or -2 with failed set. It never clears failed, so one flag can
// collect the outcome of several opens.
void open_one(NlValCtx *ctx, const char *company, const char *name, int *handle, int abort_flag,
              bool *failed)
{
    char path[402];
    s_joinstr(path, sizeof path, ctx->dir, name);
    // Another company without a ledger directory fails the open: its codes
    // must not be checked against this company's tables.
    bool located = true;
    if (company) {
        char root[512];
        located = CompanyModulePath(company, "NLFILESDD", root) != 0;
        if (located) {
            AppendSlash(root);
            s_joinstr(path, sizeof path, root, name);
        }
    }
    *handle = -1;
    if (located) AOpen(path, nullptr, DBI_MODE_ENQUIRY, 0, handle, 1, 0);
    if (*handle >= 0) return;
    // With abort_flag at 1 a table that cannot be opened goes to aborterr; other values let the
    // caller carry on with the table marked as absent.
    if (abort_flag == 1) aborterr(fmsg("file_not_available", path, 0));
    *handle = -2;
    *failed = true;
}

int open_context(const char *company, int sysdir, NlValCtx *ctx, int abort_flag)
{
    // This clears the caller's options too, such as short_codes, no_create and popups, so they
    // have to be set after opening.
    std::memset(ctx, 0, sizeof *ctx);
    char code_str[32] = "";
    char cc_str[32] = "";
    char ac_str[32] = "";
    t_rdsys_kept(sysdir, "NLFILESDD", ctx->dir);
    t_rdsys_kept(sysdir, "NLCODESTR", code_str);
    t_rdsys_kept(sysdir, "NLCCSTR", cc_str);
    t_rdsys_kept(sysdir, "NLACSTR", ac_str);
    // Without a cost centre structure the two part tables are not opened and both widths stay 0.
    // The later checks read a zero cc_width as codes that have no parts.
    bool cost_centres = !blank(cc_str);
    bool failed = false;
    // Zero would pass as an open handle in the later tests, so tables that may stay unopened are
    // marked negative first.
    ctx->h_nlcost = ctx->h_nlacc = -2;
    open_one(ctx, company, "nlmast.m", &ctx->h_nlmast, abort_flag, &failed);
    open_one(ctx, company, "nlcode.m", &ctx->h_nlcode, abort_flag, &failed);
    if (cost_centres) {
        open_one(ctx, company, "nlacc.m", &ctx->h_nlacc, abort_flag, &failed);
        open_one(ctx, company, "nlcost.m", &ctx->h_nlcost, abort_flag, &failed);
    }
    Seterrcode(ParseCodeStructure(code_str, ctx->code_segments));
    if (cost_centres) {
        Seterrcode(ParseCodeStructure(cc_str, ctx->cc_segments));
        Seterrcode(ParseCodeStructure(ac_str, ctx->ac_segments));
        ctx->cc_width = CodeStructureWidth(ctx->cc_segments, 4);
        ctx->ac_width = CodeStructureWidth(ctx->ac_segments, 4);
    }
    // Tables that did open remain open when -2 is returned, so the context still needs closing.
    return failed ? -2 : 0;
}

// A reason with its message; the group warning leaves the code accepted.
int refuse(const char *argument, NlValCtx *ctx, int reason)
{
    NlValNotify(argument, ctx, reason);
    return reason;
}

// A result of 0 can mean a valid short code or no short code at all; is_short tells them apart.
// From the row found, just the description is passed on.
int check_short_code(const char *code, NlValCtx *ctx, NlmastRec *row, bool *is_short)
{
    NlcodeRec sc;
    char key[FILE_KEY_LEN + 1];
    first_code_key(key, code);
    if (ctx->h_nlcode < 0 || read_by(ctx->h_nlcode, key, sc) < 0) return 0;
    if (!same_padded10(sc.short_code, code)) return 0;
    *is_short = true;
    if (SecAccessCode(TABLE_NLCODE, 0) == 0) return refuse(code, ctx, NLVAL_ACCESS_ERROR);
    std::snprintf(row->description, sizeof row->description, "%.*s", (int)sizeof sc.description,
                  sc.description);
    return 0;
}

int check_posting_code(char *code, NlValCtx *ctx, NlmastRec *row)
{
    // The key is built after this call, since the call receives the code as writable text.
    if (FormatCodeByStructure(code, ctx->code_segments) != 0)
        return refuse(code, ctx, NLVAL_STRUCTURE);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code);
    bool on_file = ctx->h_nlmast >= 0 && read_by(ctx->h_nlmast, key, *row) >= 0;
    if (on_file && SecAccessCode(TABLE_NLMAST, 0) == 0) return refuse(code, ctx, NLVAL_ACCESS_ERROR);
    bool compose = false;
    if (!on_file) {
        std::memset(row, 0, sizeof *row);
        // A code not on file can pass only if creation is allowed and the code has parts to build
        // an account from.
        if (ctx->no_create || ctx->cc_width == 0) return refuse(code, ctx, NLVAL_MISSING);
        NlcostRec cost;
        NlaccRec account;
        if (purchase_up::NlCanAutoCreateAccount(code, ctx->cc_width, ctx->ac_width, &cost, &account) != 0)
            return refuse(code, ctx, NLVAL_CANNOT_CREATE);
        // The account is put together in the caller's row by NlValidateParts; no ledger row is
        // written here.
        compose = true;
    }
    // The parts are checked for codes on file as well, so a suspended cost centre stops a posting
    // code whose own row is not suspended.
    if (ctx->cc_width != 0) {
        int reason = NlValidateParts(code, ctx, row, compose ? 1 : 0);
        if (reason) return reason;
    }
    // These two tests come after the parts because a composed row takes its type and suspension
    // from the account there.
    if (ctx->direct_post_check && row->post_type[0] == 'N')
        return refuse(code, ctx, NLVAL_NOT_DIRECT);
    if (row->suspended[0] == 'Y') return refuse(code, ctx, NLVAL_SUSPENDED);
    return 0;
}

int check_project_rule(const char *code, NlValCtx *ctx, const char *project)
{
    NlprxRec rule;
    std::memset(&rule, 0, sizeof rule);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code);
    // A code without a rule row accepts a project or none.
    if (!FileReadRow(TABLE_NLPRX, 1, 'D', 1, key, 0, rule)) return 0;
    // Rule P refuses a blank project and rule D refuses a filled one; other values leave both
    // open.
    if (rule.project_rule[0] == 'P' && blank(project)) return refuse(code, ctx, NLVAL_NEEDS_PROJECT);
    if (rule.project_rule[0] == 'D' && !blank(project))
        return refuse(code, ctx, NLVAL_NO_PROJECT_ALLOWED);
    return 0;
}

using nlcodeslots::kAccounts;
using nlcodeslots::kExpenses;
using nlcodeslots::kProjects;

}  // namespace

extern "C" {

int NlValOpen(int sysdir_handle, NlValCtx *ctx, int abort_flag)
{
    return open_context(nullptr, sysdir_handle, ctx, abort_flag);
}

int NlValOpenCompany(const char *company, int sysdir_handle, NlValCtx *ctx, int abort_flag)
{
    return open_context(company, sysdir_handle, ctx, abort_flag);
}

void NlValClose(NlValCtx *ctx)
{
    int *handles[] = {&ctx->h_nlmast, &ctx->h_nlcode, &ctx->h_nlacc, &ctx->h_nlcost};
    // The cost and account tables are in use only when the codes have parts.
    int count = ctx->cc_width != 0 ? 4 : 2;
    for (int i = 0; i < count; ++i) {
        if (*handles[i] >= 0) dbi_close(*handles[i], 0);
        *handles[i] = -1;
    }
}

void NlValNotify(const char *code, NlValCtx *ctx, int reason)
{
    // Zero and numbers past the last reason are ignored, which keeps the table lookup below within
    // bounds.
    if (reason < 1 || reason > NLVAL_GROUP_WARNING) return;
    char app[APPCTX_SIZE];
    saveapp(app);
    // The message ids are looked up under this application, and the caller's is restored at the
    // end.
    setapp("nl", "system", 0);
    const char *id = kReasonIds[reason];
    // The pop-up shows the same arguments as the stored text.
    if (reason == NLVAL_ACCESS_ERROR) {
        std::snprintf(ctx->message, sizeof ctx->message, "%s",
                      fmsg(id, ch_getuser(), Get_ugroup(), code, 0));
        if (ctx->popups) fpopmsg(id, ch_getuser(), Get_ugroup(), code);
    } else {
        std::snprintf(ctx->message, sizeof ctx->message, "%s", fmsg(id, code, 0));
        if (ctx->popups) fpopmsg(id, code);
    }
    restapp(app);
}

// Copies the settings that a posting code takes from its account, leaving code and description
// alone. Lengths come from the target fields, so the account's fields must be at least as long.
void NlCopyAccountFields(const NlaccRec *a, NlmastRec *m)
{
    std::memcpy(m->flag_1, a->flag_1, sizeof m->flag_1);
    std::memcpy(m->post_type, a->post_type, sizeof m->post_type);
    std::memcpy(m->flag_3, a->flag_3, sizeof m->flag_3);
    std::memcpy(m->flag_4, a->flag_4, sizeof m->flag_4);
    std::memcpy(m->text_12, a->text_12, sizeof m->text_12);
    std::memcpy(m->text_32, a->text_32, sizeof m->text_32);
    std::memcpy(m->suspended, a->suspended, sizeof m->suspended);
    std::memcpy(m->security, a->security, sizeof m->security);
}

// Clears the whole row before copying, so a code or description has to be filled in afterwards. It
// also takes flag_5, which the plain copy leaves out.
void NlFillFromAccount(const NlaccRec *a, NlmastRec *m)
{
    std::memset(m, 0, sizeof *m);
    NlCopyAccountFields(a, m);
    std::memcpy(m->flag_5, a->flag_5, sizeof m->flag_5);
}

int NlValidateParts(const char *code, NlValCtx *ctx, NlmastRec *row, int compose)
{
    char cc[17];
    char ac[17];
    s_cpsubstr(cc, code, 1, ctx->cc_width, sizeof cc);
    // The extra 2 steps over the separator to a position counted from 1. With widths 3 and 4,
    // "100-2000" gives cost centre 100 and, from position 5, account 2000.
    s_cpsubstr(ac, code, ctx->cc_width + 2, ctx->ac_width, sizeof ac);
    NlcostRec cost;
    // Refusals here name the cost centre or account at fault, not the whole posting code.
    if (ctx->h_nlcost < 0 || read_by(ctx->h_nlcost, cc, cost) < 0)
        return refuse(cc, ctx, NLVAL_NO_COST_CENTRE);
    if (cost.suspended[0] == 'Y') return refuse(cc, ctx, NLVAL_CC_SUSPENDED);
    NlaccRec account;
    if (ctx->h_nlacc < 0 || read_by(ctx->h_nlacc, ac, account) < 0)
        return refuse(ac, ctx, NLVAL_NO_ACCOUNT);
    if (account.suspended[0] == 'Y') return refuse(ac, ctx, NLVAL_AC_SUSPENDED);
    if (compose) {
        NlmastRec *m = row;
        // This has to come before code and description are set, because it clears the row.
        NlFillFromAccount(&account, m);
        std::snprintf(m->post_code, sizeof m->post_code, "%s", code);
        std::string cname(cost.name);
        std::string aname(account.name);
        s_joinstr(m->description, sizeof m->description, cname.c_str(), aname.c_str());
        std::memcpy(m->cc_text, cost.currency, sizeof m->cc_text);
    }
    return 0;
}

int NlValidateCode(char *code, NlmastRec *m, NlValCtx *ctx, const char *project)
{
    std::memset(m, 0, sizeof *m);
    bool is_short = false;
    int reason = 0;
    if (ctx->short_codes) reason = check_short_code(code, ctx, m, &is_short);
    // A recognised short code skips the posting code checks, even when it was refused; its reason
    // is kept.
    if (!is_short) reason = check_posting_code(code, ctx, m);
    if (!reason) {
        int level = purchase_up::NlUserSecurityLevel(m->security);
        // Security levels 0 and 2 both deny the code.
        if (level == 0 || level == 2) reason = refuse(code, ctx, NLVAL_DENIED);
    }
    // A null project skips this rule, whereas an empty one is checked and can be refused as
    // missing.
    if (!reason && project && IsDa0567Installed()) reason = check_project_rule(code, ctx, project);
    if (!reason && g_group_check != 0) {
        int g = NlIsGroupAccount(code);
        // The warning is sent without changing reason, so the code is still accepted in mode 2.
        if (g != 0 && g_group_check == 2) NlValNotify(code, ctx, NLVAL_GROUP_WARNING);
        else if (g == 1) reason = refuse(code, ctx, NLVAL_GROUP);
        else if (g == 2) reason = refuse(code, ctx, NLVAL_SHORT_GROUP);
    }
    return reason;
}

void NlValSetGroupCheck(int mode) { g_group_check = mode; }

int NlValGroupCheck(void) { return g_group_check; }

// Returns 1 for a posting code of group type, 2 for a short code with a group account in at least
// one slot, and otherwise 0.
int NlIsGroupAccount(const char *code)
{
    NlmastRec m;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code);
    // A row in the posting code table settles the answer, so a short code of the same text is then
    // not looked at.
    if (FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, m)) return m.post_type[0] == 'G' ? 1 : 0;
    NlcodeRec sc;
    first_code_key(key, code);
    if (!FileReadRow(TABLE_NLCODE, 1, 'D', 1, key, 0, sc)) return 0;
    do {
        if (!same_padded10(sc.short_code, code)) break;
        for (int i = 0; i < kSlots; ++i) {
            char account[FILE_KEY_LEN + 1];
            std::snprintf(account, sizeof account, "%s",
                          sc.*kAccounts[i]);
            if (blank(account)) continue;
            if (FileReadRow(TABLE_NLMAST, 1, 'D', 1, account, 0, m) && m.post_type[0] == 'G') return 2;
        }
    } while (FileReadRow(TABLE_NLCODE, 1, 'N', 1, key, 0, sc));
    return 0;
}

// Returns -1 when the code has a row and 0 when it has none.
int NlShortCodeExists(const char *code)
{
    char key[FILE_KEY_LEN + 1];
    nlcodeslots::CodeRowsKey(key, code);
    FileFindKey(TABLE_NLCODE, 1, 'D', 1, key);
    NlcodeRec sc;
    return FileReadRow(TABLE_NLCODE, 1, 'N', 1, key, 0, sc) && same_padded10(sc.short_code, code) ? -1 : 0;
}

// Splits value over the short code's slots and adds the shares that fall on group accounts to
// group_total. Returns -1 if there was such a share, else 0. The total is added to and never
// reset, so the caller sets its starting value.
int NlShortCodeGroupShare(const char *code, const char *pass_on, const char *expense_stem,
                          const char *ledger_text, const char *currency, double value,
                          double *group_total)
{
    double share_total = 0;
    double allocated = 0;
    int decimals = CurrDecimals(currency ? currency : "");
    bool projects = IsPrDa1171InUse() != 0;
    char prefix[64] = "";
    if (projects) {
        const char *lt = ledger_text ? ledger_text : "";
        // Text longer than two characters gives its third and fourth, so "AB01" becomes "01";
        // shorter text is used whole.
        if (std::strlen(lt) > 2) std::snprintf(prefix, sizeof prefix, "%.2s", lt + 2);
        else std::snprintf(prefix, sizeof prefix, "%s", lt);
        s_stradd(prefix, expense_stem ? expense_stem : "", sizeof prefix);
    }
    int result = 0;
    char key[FILE_KEY_LEN + 1];
    nlcodeslots::CodeRowsKey(key, code);
    FileFindKey(TABLE_NLCODE, 1, 'D', 1, key);
    NlcodeRec sc;
    while (FileReadRow(TABLE_NLCODE, 1, 'N', 1, key, 0, sc) && same_padded10(sc.short_code, code)) {
        NlcodeprRec pr;
        // Zeroed for each row, so a missing project row leaves the projects blank and the project
        // check is passed over.
        std::memset(&pr, 0, sizeof pr);
        char prkey[FILE_KEY_LEN + 1];
        NlcodeprRecKey1(prkey, sc.short_code, sc.seq_no);
        FileReadRow(TABLE_NLCODEPR, 1, 'D', 1, prkey, 0, pr);
        for (int i = 0; i < kSlots; ++i) {
            const double pct = nlcodeslots::SlotPercent(sc, i);
            if (pct == 0) continue;
            share_total += pct;
            // The slot that brings the percentages to 100 takes the remainder, so rounding loses
            // nothing. At two decimals, 10.05 split 25, 25 and 50 gives 2.51, 2.51 and 5.03.
            double share = share_total == 100 ? value - allocated : voskround(pct / 100 * value, decimals);
            // Counted before the slot can be skipped, since the remainder must allow for shares
            // that are not on group accounts too.
            allocated += share;
            char account[64];
            std::snprintf(account, sizeof account, "%s",
                          sc.*kAccounts[i]);
            const char *project = pr.*kProjects[i];
            if (projects && !blank(project)) {
                const char *expense = pr.*kExpenses[i];
                // A slot whose project and expense do not validate is left out of the group total.
                if (purchase_up::PrValidateProjectExpense(project, expense, account, 0, 0, prefix, pass_on) < 1)
                    continue;
            }
            if (NlIsGroupAccount(account) != 0) {
                *group_total += share;
                result = -1;
            }
        }
    }
    return result;
}

void NlLogGroupPosting(const char *code, const char *source, char type)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("nl", "group_accounts", 0);
    int channel = sysopen();
    gettime();
    // A type letter other than the four below is logged with a blank type.
    const char *type_text = "";
    if (type == 'C') type_text = fmsg("contract", 0);
    else if (type == 'I') type_text = fmsg("invoice", 0);
    else if (type == 'P') type_text = fmsg("purchase_order", 0);
    else if (type == 'R') type_text = fmsg("requisition", 0);
    char type_copy[64];
    // A local copy keeps the text independent of the message calls and printing that follow.
    std::snprintf(type_copy, sizeof type_copy, "%s", type_text);
    useprint("syslog_form", channel);
    printfld("details", "sysdate", Getsysdate(), "systime", Getsystime(), "source", source,
             "type", type_copy, "posting_code", code);
    endprint("syslog_form");
    sysclose();
    restapp(app);
}

}  // extern "C"

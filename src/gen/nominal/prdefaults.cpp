// The "pr_defaults" screen of a journal: who is to authorise it (offered the
// user, or the first above him who may authorise its value), the withdrawal
// of an authorisation by someone who may give it, and the posting-code
// default of its lines; the project defaults need the projects of the
// ledger.
#include "prdefaults.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "nlrecs.h"
#include "nluactfns.h"
#include "nlutils.h"
#include "predicates.h"
#include "screenitems.h"
#include "syskeys.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// Runs the "pr_defaults" form over a journal's extension record. PrDefaultsScreen offers an
// authoriser, then loops: show the fields, declare the ones that can be typed in, read a key, and
// pass it to the browse, the withdrawal or the check. DA0594 brings in the authoriser and DA0582
// the line defaults, so either half may be absent. The record is changed directly, and g_items
// ties its fields to the screen between the steps.
const char *const nul = nullptr;
const char kForm[] = "pr_defaults";

// Rebuilt by declare_items in each round of the screen. Its entries point into the journal's
// extension record, which must outlive their use.
NlScreenItems g_items;

bool authorising() { return IsDa0594Installed() != 0; }
bool extended() { return IsDa0582Installed() != 0; }
bool projects() { return IsSysKeyYes("PR_INSTAL", "00") != 0; }

void put(const char *field, const char *text) { putfield(kForm, field, text ? text : "", nul); }

// Shows the message, puts the cursor on the field and empties the value. A null value leaves the
// typed text in place for correction.
void refuse(const char *field, char *value, const char *id, const char *argument)
{
    fpopmsg(id, argument, nul);
    g_items.move_to(field);
    if (value) value[0] = '\0';
}

// The row is cleared first, so it holds no stale data when the answer is false. A negative handle
// counts as not found.
bool account_on_file(NlValCtx *ctx, const char *code, NlmastRec *row)
{
    std::memset(row, 0, sizeof *row);
    if (ctx->h_nlmast < 0) return false;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-16.16s", code);
    return ARead(ctx->h_nlmast, 1, key, 1, 0, row, sizeof *row) >= 0;
}

void declare_items(NljrnX &x)
{
    g_items.clear();
    if (authorising()) g_items.declare("authoriser", x.authoriser, "S8");
    if (!extended()) return;
    if (projects()) {
        g_items.declare("def_project", x.def_project, "S20");
        g_items.declare("def_expense", x.def_expense, "S20");
    }
    g_items.declare("def_post_code", x.def_post_code, "S16");
    // The target project can be typed only with projects on, a target company filled in and the
    // status starting with 'S'.
    if (projects() && !blank(x.orig_target_co) && x.ie_status[0] == 'S')
        g_items.declare("def_target_project", x.def_target_project, "S20");
}

// The sizes include the terminator: 21 for a field declared as "S20", 17 for "S16".
void take_initial_values(NljrnX &x)
{
    const struct {
        const char *field;
        char *value;
        int size;
    } fields[] = {{"def_project", x.def_project, 21},
                  {"def_expense", x.def_expense, 21},
                  {"def_post_code", x.def_post_code, 17},
                  {"def_target_project", x.def_target_project, 21}};
    for (const auto &f : fields) getinitval(kForm, f.field, f.value, f.size);
}

// Leaves a journal alone that already has an authoriser or an authorisation. Otherwise the user is
// offered if allowed to authorise this value, and if not, whoever NlDefaultAuthoriser finds.
void offer_authoriser(NljrnX &x, const char *user, double value)
{
    if (!blank(x.authoriser) || !blank(x.authorised_by)) return;
    const std::string chosen = NlUserCanAuthoriseValue(user, value) ? trimmed(user) : NlDefaultAuthoriser(user, value);
    fieldtext::copy(x.authoriser, chosen.c_str());
    fieldtext::copy(x.authoriser_name, NlUserName(chosen.c_str()));
}

// F8: the authorisation withdrawn by someone who may give it.
void withdraw(NljrnX &x, const char *user, double value)
{
    if (!NlUserMayAuthorise(user, x.authoriser, value)) {
        fpopmsg("cannot_deauth", nul);
        return;
    }
    // Emptying authorised_by is what opens the screen for input again: the loop tests this field
    // at the start of each round.
    std::memset(x.authorised_by, 0, sizeof x.authorised_by);
    std::memset(x.authorised_name, 0, sizeof x.authorised_name);
    std::memset(x.auth_date, 0, sizeof x.auth_date);
    fieldtext::copy(x.modifier, trimmed(user).c_str());
    fieldtext::copy(x.modifier_name, NlUserName(user));
    gettime();
    fieldtext::copy(x.modify_date, Getsysdate());
}

}  // namespace

extern "C" {

// The larger side counts, so an unbalanced journal with debit 100 and credit 120 is judged at 120.
double PrDefaultsJournalValue(const NlJournalPage *page)
{
    return page->head.credit_total > page->head.debit_total ? page->head.credit_total : page->head.debit_total;
}

void PrDefaultsShow(const NljrnX *x, NlValCtx *ctx)
{
    if (authorising()) {
        put("authoriser_txt", fmsg("authoriser", nul));
        put("authoriser", x->authoriser);
    }
    if (!extended()) return;
    // A single filled project default is enough to reach the pending call, before the posting code
    // is looked up.
    if (!blank(x->def_project) || !blank(x->def_expense) || !blank(x->def_target_project))
        PrDefaultsProjectsPending("the descriptions of the project defaults");
    NlmastRec account;
    const bool found = !blank(x->def_post_code) && account_on_file(ctx, x->def_post_code, &account);
    put("post_code_txt", fmsg("posting_code", nul));
    put("project_txt", fmsg("project", nul));
    put("expense_txt", fmsg("expense", nul));
    put("def_post_code", x->def_post_code);
    put("def_post_code_desc", found ? account.description : "");
    put("def_project", x->def_project);
    put("def_project_desc", "");
    put("def_expense", x->def_expense);
    put("def_expense_desc", "");
    if (!IsSysKeyYes("IE_INSTAL", "00")) return;
    put("target_txt", fmsg("target_proj", nul));
    put("def_target_project", x->def_target_project);
    put("def_target_desc", "");
}

// Returns 1 when the entries stand and 0 at the first refusal. The posting code is looked at
// before the authoriser, so only one message appears at a time.
int PrDefaultsCheck(const NlJournalPage *page, NljrnX *x, NlValCtx *ctx)
{
    if (extended()) {
        if (!blank(x->def_project) || !blank(x->def_expense) || !blank(x->def_target_project))
            PrDefaultsProjectsPending("the checks of the project defaults");
        NlmastRec account;
        if (!blank(x->def_post_code) && !account_on_file(ctx, x->def_post_code, &account)) {
            const std::string code = trimmed(x->def_post_code);
            refuse("def_post_code", x->def_post_code, "account_not_found", code.c_str());
            return 0;
        }
    }
    if (authorising() && !NlUserCanAuthoriseValue(x->authoriser, PrDefaultsJournalValue(page))) {
        // The null keeps the refused name on the screen, whereas an unknown posting code is
        // emptied.
        refuse("authoriser", nullptr, "invalid_auth", trimmed(x->authoriser).c_str());
        return 0;
    }
    return 1;
}

void PrDefaultsBrowse(NljrnX *x, NlValCtx *ctx, const char *user, double value)
{
    const std::string field = g_items.under_cursor();
    if (field == "authoriser") {
        char chosen[16];
        std::snprintf(chosen, sizeof chosen, "%s", x->authoriser);
        // The browse works on a copy, so leaving it with anything but 9 keeps the authoriser as it
        // was.
        if (NlBrowseAuthorisers(chosen, value) == 9) fieldtext::copy(x->authoriser, trimmed(chosen).c_str());
    } else if (field == "def_post_code") {
        char code[17];
        std::snprintf(code, sizeof code, "%s", x->def_post_code);
        if (NlValBrowsePostCode(code, ctx)) fieldtext::copy(x->def_post_code, trimmed(code).c_str());
    } else if (field == "def_project" || field == "def_expense" || field == "def_target_project") {
        PrDefaultsProjectsPending("the browses of the project defaults");
    } else {
        fpopmsg("no_browse", nul);
    }
}

// Returns 0 when left with key 1 and 1 when the entries were accepted. Changes go straight into
// ext, so key 1 does not undo a withdrawal or a browse choice already made.
int PrDefaultsScreen(const char *calling_form, const NlJournalPage *page, NljrnX *ext, NlValCtx *ctx,
                     const char *user, int take_defaults)
{
    NlJournalMessages messages("ie_details");
    const double value = PrDefaultsJournalValue(page);
    if (authorising()) offer_authoriser(*ext, user, value);
    openform(kForm);
    useform(kForm);
    // Only exactly -1 asks for the initial values; other non-zero values do not.
    if (take_defaults == -1) take_initial_values(*ext);
    *Getfieldnum() = 1;
    int key = 0;
    for (;;) {
        // Worked out anew in each round, because a withdrawal changes which keys are allowed.
        const bool authorised = authorising() && !blank(ext->authorised_by);
        if (authorised) {
            allowkey(1, 8, 0);
            fkeys(FnKeyLegend("1", "f8_deauth", nul), "");
        } else {
            allowkey(1, 2, 9, 0);
            fkeys(FnKeyLegend("1", "2", "9", nul), "");
        }
        PrDefaultsShow(ext, ctx);
        declare_items(*ext);
        WRecordSourceLocation("NEWGET", "nliefunc", 2595);
        key = newget();
        if (key == 1) break;
        if (key == 2 && !authorised) PrDefaultsBrowse(ext, ctx, user, value);
        if (key == 8 && authorised) withdraw(*ext, user, value);
        // An authorised journal cannot be accepted from here: it is left with key 1, or the
        // authorisation is withdrawn first with key 8.
        if (key != 9 || authorised) continue;
        const bool valid = PrDefaultsCheck(page, ext, ctx) != 0;
        // The name is refreshed even after a refusal, so it follows the authoriser now in the
        // field.
        if (authorising()) fieldtext::copy(ext->authoriser_name, NlUserName(ext->authoriser));
        if (valid) break;
    }
    fkeys("", "");
    allowkey(0);
    closform(kForm);
    useform(calling_form);
    return key == 1 ? 0 : 1;
}

}  // extern "C"

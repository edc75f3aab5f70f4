// The "pr_defaults" screen of a journal: who is to authorise it (offered the
// user, or the first above him who may authorise its value), the withdrawal
// of an authorisation by someone who may give it, and the posting-code
// default of its lines, and the project, expense and target-project
// defaults (the last from the group-wide projects).
#include "prdefaults.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "general.h"
#include "iedetails.h"
#include "korel.h"
#include "nlrecs.h"
#include "nluactfns.h"
#include "nlutils.h"
#include "ponlcom.h"
#include "predicates.h"
#include "prjournal.h"
#include "prrecs.h"
#include "screenitems.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

const char *const nul = nullptr;
const char kForm[] = "pr_defaults";

// Rebuilt by declare_items on each pass of the screen loop; refuse moves the cursor through it and
// PrDefaultsBrowse asks it for the current field.
NlScreenItems g_items;

bool authorising() { return IsDa0594Installed() != 0; }
bool extended() { return IsDa0582Installed() != 0; }
bool projects() { return IsSysKeyYes("PR_INSTAL", "00") != 0; }

void put(const char *field, const char *text) { putfield(kForm, field, text ? text : "", nul); }

// Shows the message, moves the cursor to the field and empties the value. Callers pass a null
// value where the entry should stay for the user to correct.
void refuse(const char *field, char *value, const char *id, const char *argument)
{
    fpopmsg(id, argument, nul);
    g_items.move_to(field);
    if (value) value[0] = '\0';
}

// The row is zeroed first, so a miss does not leave an earlier account in it. A negative handle
// means there is no file to read and counts as not found.
bool account_on_file(NlValCtx *ctx, const char *code, NlmastRec *row)
{
    std::memset(row, 0, sizeof *row);
    if (ctx->h_nlmast < 0) return false;
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, code);
    return AReadRow(ctx->h_nlmast, 1, key, 1, 0, *row) >= 0;
}

// A group-wide project ("prpj.m" of GLOBALDD) with its owning company.
struct GlobalProject {
    PrpjRec row;
    std::string owner;
};

constexpr int kGlobalSlot = 1;

// Project and owner are cleared before anything can fail, so on false the caller holds a zeroed
// row and an empty owner. PrShowGlobalProjectDesc relies on this when it copies the row out
// regardless of the result.
bool read_global_project(const char *code, GlobalProject *project)
{
    std::memset(&project->row, 0, sizeof project->row);
    project->owner.clear();
    if (blank(code)) return false;
    char key[FILE_KEY_LEN + 1];
    PrpjRecKey1(key, code);
    // The row comes back with its extension columns after the base record.
    PrpjX read;
    std::memset(&read, 0, sizeof read);
    SelectExtensions(TABLE_PRPJ_596, -1);
    if (!FileRead(TABLE_PRPJ_596, kGlobalSlot, 'D', 1, key, 0, &read, 0)) return false;
    static_assert(sizeof read >= sizeof project->row, "the stored row leads the in-memory record");
    // Only the leading base record is copied; the owner has to be taken from the wider row, as
    // PrpjX carries the owning company among its extension columns.
    std::memcpy(&project->row, &read, sizeof project->row);
    project->owner = trimmed(read.owning_company, 3);
    return true;
}

// Only a result of 1 yields text; a blank code or any other result shows as an empty description.
std::string project_description(const char *code)
{
    PrpjRec row;
    return !blank(code) && PrShowProjectDesc(&row, code, 0, 0) == 1 ? trimmed(row.description) : "";
}

std::string expense_description(const char *code)
{
    PrerRec row;
    return !blank(code) && PrShowExpenseDesc(&row, code, 0, 0) == 1 ? trimmed(row.description) : "";
}

// A project that exists but may not be accessed comes back as -1 and so shows no description.
std::string global_description(const char *code)
{
    PrpjRec row;
    return !blank(code) && PrShowGlobalProjectDesc(&row, code, 0, 0) == 1 ? trimmed(row.description) : "";
}

// Looser than project_description: any non-zero result counts as on file, so a project can pass
// the check while its description stays empty.
bool project_on_file(const char *code)
{
    PrpjRec row;
    return PrShowProjectDesc(&row, code, 0, 0) != 0;
}

bool expense_on_file(const char *code)
{
    PrerRec row;
    return PrShowExpenseDesc(&row, code, 0, 0) != 0;
}

// The project, expense and posting-code defaults (1 valid), each on file,
// and a posting code not given together with a project or an expense.
int codes_valid(NljrnX *x, NlValCtx *ctx)
{
    // The checks stop at the first refusal, so the user sees one message at a time and only that
    // field is emptied.
    if (!blank(x->def_project) && !project_on_file(x->def_project)) {
        refuse("def_project", x->def_project, "project_not_on_file", trimmed(x->def_project).c_str());
        return 0;
    }
    if (!blank(x->def_expense) && !expense_on_file(x->def_expense)) {
        refuse("def_expense", x->def_expense, "exp_not_on_file", trimmed(x->def_expense).c_str());
        return 0;
    }
    NlmastRec account;
    if (!blank(x->def_post_code) && !account_on_file(ctx, x->def_post_code, &account)) {
        refuse("def_post_code", x->def_post_code, "account_not_found", trimmed(x->def_post_code).c_str());
        return 0;
    }
    // Comes after the lookups, so it compares codes known to be on file. With both a project and a
    // posting code entered, the posting code is the one emptied and the project stays.
    if (!blank(x->def_post_code) && (!blank(x->def_project) || !blank(x->def_expense))) {
        refuse("def_post_code", x->def_post_code, "error_proj_exp", nul);
        return 0;
    }
    return 1;
}

// The target project (1 valid): when the transaction's settings allow one,
// a group-wide project owned by the target company, if it names an owner.
int target_project_valid(NljrnX *x)
{
    // Where the settings allow no target project, a value already held is neither checked nor
    // cleared.
    if (blank(x->def_target_project) || !IeTargetProjectAllowed(x)) return 1;
    GlobalProject project;
    const std::string code = trimmed(x->def_target_project);
    if (!read_global_project(x->def_target_project, &project)) {
        refuse("def_target_project", x->def_target_project, "project_not_on_file", code.c_str());
        return 0;
    }
    const std::string target = trimmed(x->orig_target_co);
    // The owner is compared only when both sides are known: a project without an owner, or a
    // journal without a target company, passes. The code is left in the field, unlike one that is
    // not on file.
    if (!project.owner.empty() && !target.empty() && project.owner != target) {
        refuse("def_target_project", nullptr, "not_owning_company", project.owner.c_str());
        return 0;
    }
    return 1;
}

// Declares just the fields that may be entered under the installed options. The list is rebuilt
// because the target project also depends on the journal itself: it needs a target company and a
// status starting with 'S'.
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
    if (projects() && !blank(x.orig_target_co) && x.ie_status[0] == 'S')
        g_items.declare("def_target_project", x.def_target_project, "S20");
}

// The sizes include the terminator, so 21 bytes here match the "S20" declared for the same field.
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

// Leaves an authoriser already entered, or an authorisation already given, as it is. Otherwise the
// user is offered if he may authorise the value, and failing that the one NlDefaultAuthoriser
// finds.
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
    // The right is tested before anything is touched, so a refused withdrawal leaves the journal
    // unchanged.
    if (!NlUserMayAuthorise(user, x.authoriser, value)) {
        fpopmsg("cannot_deauth", nul);
        return;
    }
    // Clearing this field is what returns the screen to entry mode on the next pass. The chosen
    // authoriser is kept; only the record of the authorisation goes, and the user is entered as
    // modifier.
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

// Returns 0 when not found, -1 when found but access is refused, and 1 with the description shown
// on the forms asked for. The record must have room for a PrpjRec, as it is written in all three
// cases, zeroed for 0.
int PrShowGlobalProjectDesc(void *record, const char *code, int on_lindet, int on_prexploded)
{
    GlobalProject project;
    const bool found = read_global_project(code, &project);
    std::memcpy(record, &project.row, sizeof project.row);
    if (!found) return 0;
    if (SecAccessCode(0, 0) == 0) return -1;
    const std::string text = trimmed(project.row.description, sizeof project.row.description);
    if (on_lindet) putfield("lindet", "proj_desc", text.c_str(), nul);
    if (on_prexploded) putfield("prexploded", "proj_desc", text.c_str(), nul);
    return 1;
}

// The larger side is taken, so a journal that does not balance is judged by its higher total:
// debit 500 and credit 480 give 500.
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
    NlmastRec account;
    // The account is filled only by a lookup, so it may be read only when found is true.
    const bool found = !blank(x->def_post_code) && account_on_file(ctx, x->def_post_code, &account);
    put("post_code_txt", fmsg("posting_code", nul));
    put("project_txt", fmsg("project", nul));
    put("expense_txt", fmsg("expense", nul));
    put("def_post_code", x->def_post_code);
    put("def_post_code_desc", found ? account.description : "");
    put("def_project", x->def_project);
    put("def_project_desc", project_description(x->def_project).c_str());
    put("def_expense", x->def_expense);
    put("def_expense_desc", expense_description(x->def_expense).c_str());
    if (!IsSysKeyYes("IE_INSTAL", "00")) return;
    put("target_txt", fmsg("target_proj", nul));
    put("def_target_project", x->def_target_project);
    put("def_target_desc", global_description(x->def_target_project).c_str());
}

// Returns 1 when the screen may be accepted, 0 after a message. The codes are checked before the
// authoriser, and a refusal can empty a field of x, so the caller must redraw afterwards.
int PrDefaultsCheck(const NlJournalPage *page, NljrnX *x, NlValCtx *ctx)
{
    if (extended() && (!codes_valid(x, ctx) || !target_project_valid(x))) return 0;
    // The value is worked out afresh from the page, and the authoriser must be entitled to that
    // value even if he was offered by the screen itself.
    if (authorising() && !NlUserCanAuthoriseValue(x->authoriser, PrDefaultsJournalValue(page))) {
        refuse("authoriser", nullptr, "invalid_auth", trimmed(x->authoriser).c_str());
        return 0;
    }
    return 1;
}

// Each browse works on a local copy, so the field changes only when a row is actually chosen.
void PrDefaultsBrowse(NljrnX *x, NlValCtx *ctx, const char *user, double value)
{
    const std::string field = g_items.under_cursor();
    if (field == "authoriser") {
        char chosen[16];
        std::snprintf(chosen, sizeof chosen, "%s", x->authoriser);
        if (NlBrowseAuthorisers(chosen, value) == 9) fieldtext::copy(x->authoriser, trimmed(chosen).c_str());
    } else if (field == "def_post_code") {
        char code[17];
        std::snprintf(code, sizeof code, "%s", x->def_post_code);
        if (NlValBrowsePostCode(code, ctx)) fieldtext::copy(x->def_post_code, trimmed(code).c_str());
    } else if (field == "def_project") {
        char code[21];
        std::snprintf(code, sizeof code, "%s", x->def_project);
        if (PrBrowseProjects(code, "POpo")) fieldtext::copy(x->def_project, trimmed(code).c_str());
    } else if (field == "def_expense") {
        char code[21];
        std::snprintf(code, sizeof code, "%s", x->def_expense);
        // Both filters must be set before PrBrowseExpRev is called, since it takes no filter
        // arguments of its own.
        PrExpRevTypeFilter(1, 'B');
        PrExpRevLevelFilter(1, 2);
        if (PrBrowseExpRev(code)) fieldtext::copy(x->def_expense, trimmed(code).c_str());
    } else {
        fpopmsg("no_browse", nul);
    }
}

// Returns 1 when the entries were accepted with key 9 and 0 when the user left with key 1. Leaving
// restores nothing: a browse choice or a withdrawal already made stays in ext.
int PrDefaultsScreen(const char *calling_form, const NlJournalPage *page, NljrnX *ext, NlValCtx *ctx,
                     const char *user, int take_defaults)
{
    NlJournalMessages messages("ie_details");
    const double value = PrDefaultsJournalValue(page);
    if (authorising()) offer_authoriser(*ext, user, value);
    openform(kForm);
    useform(kForm);
    if (take_defaults == -1) take_initial_values(*ext);
    *Getfieldnum() = 1;
    int key = 0;
    for (;;) {
        // Worked out on each pass because withdraw changes it. An authorised journal offers only
        // leaving and withdrawal; entry, browsing and acceptance return once the authorisation is
        // gone.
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
        if (key != 9 || authorised) continue;
        const bool valid = PrDefaultsCheck(page, ext, ctx) != 0;
        // Done before the result is acted on, so the name matches the authoriser code whether the
        // check passed or the screen is shown again.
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

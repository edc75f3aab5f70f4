// The small shared services of the credit-control module: controller
// look-ups, the "all" team, hold and release event names, field checks with
// their pop-ups, the nested-run flag and the registered hooks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "coreupcalls.h"
#include "credit.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "narrative.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr int kControllerSlot = 3;

// Held in one struct so that forget resets the cached answers, the nested-run flag and the hooks
// by a single assignment; a field added here is cleared with them. Hooks must therefore be
// registered again after a reset.
struct LookupState {
    char all[11] = "";
    bool all_read = false;
    int nested = 0;
    CkHook1 hook_a = nullptr, hook_c = nullptr;
    CkHook2 hook_b = nullptr;
    char own_customer[9] = "";
    int own_answer = 0;
    bool own_known = false;
};
LookupState g_state;

void forget() { g_state = LookupState{}; }
// Initialising this constant is what registers forget, before any of the services below depends on
// it.
const int registered = RegisterRunState(forget);

// Index 2 looks the controller up by login, another index by controller code. The record is zeroed
// first, and a null code searches as an empty one.
bool read_controller(int index, const char *code, CkccontRec &rec)
{
    std::memset(&rec, 0, sizeof rec);
    char k[FILE_KEY_LEN + 1];
    if (index == 2)
        CkccontRecKey2(k, code ? code : "");
    else
        CkccontRecKey1(k, code ? code : "");
    KeepStatus keep;
    return FileReadRow(TABLE_CKCCONT, kControllerSlot, 'D', index, k, 0, rec) != 0;
}

// A field of the controller read by the index, or empty; one result buffer
// per field, as the callers keep the pointer.
template <auto Field>
const char *controller_field(int index, const char *code)
{
    // The static belongs to one field's instantiation: a name and a team can be held side by side,
    // but a second call for the same field overwrites the first result.
    static char buffer[sizeof(CkccontRec{}.*Field)];
    CkccontRec rec;
    fieldtext::copy(buffer, read_controller(index, code, rec) ? trimmed(rec.*Field).c_str() : "");
    return buffer;
}

bool narrative_valid(const char *type, const char *code, int optional)
{
    return CheckNarrativeCode(type, code ? code : "", -1, optional) != 0;
}

// A hook given is registered (1); with none, the registered one answers, or
// 1 when there is none.
template <class Hook, class... Args>
int hook_call(Hook &registered, Hook given, Args... args)
{
    if (given) {
        registered = given;
        return 1;
    }
    return registered ? registered(args...) : 1;
}

}  // namespace

extern "C" {

const char *CkAllText(void)
{
    // The message is read once and then served from the state until forget clears it. The flag is
    // separate from the text, so an empty message is not read again and again.
    if (!g_state.all_read) {
        AppContextScope app("ck", "system");
        fieldtext::copy(g_state.all, fmsg("all", 0), 10);
        g_state.all_read = true;
    }
    return g_state.all;
}

int CkIsAll(const char *text) { return trimmed(text ? text : "") == trimmed(CkAllText()) ? 1 : 0; }

const char *CkControllerOfUser(const char *login) { return controller_field<&CkccontRec::controller>(2, login); }
const char *CkControllerName(const char *controller) { return controller_field<&CkccontRec::name>(1, controller); }
const char *CkControllerLogin(const char *controller) { return controller_field<&CkccontRec::login_id>(1, controller); }
const char *CkControllerTeam(const char *controller) { return controller_field<&CkccontRec::team>(1, controller); }

// A login without a controller sees nothing extra (0); otherwise the controller's team must be the
// "all" team.
int CkUserSeesAll(const char *login)
{
    const std::string controller = CkControllerOfUser(login);
    if (controller.empty()) return 0;
    return CkIsAll(CkControllerTeam(controller.c_str()));
}

// Events run from 0 to 6, so 3 gives the text of ev_release_status; a number outside gives an
// empty string. The one buffer is overwritten by the next call.
const char *CkEventName(int event)
{
    static const char *const ids[] = {"ev_hold_credit",    "ev_hold_stopped",    "ev_hold_operator", "ev_release_status",
                                      "ev_release_overrid", "ev_release_credit", "ev_release_stop"};
    static char buffer[32];
    buffer[0] = '\0';
    if (event < 0 || event >= 7) return buffer;
    AppContextScope app("ck", "system");
    fieldtext::copy(buffer, fmsg(ids[event], 0));
    return buffer;
}

// Mode 1 sets the flag, mode 2 clears it, and another value only reads it, which is how
// CkNestedRunFlag uses it. It is a flag and not a counter: one clear ends it however often it was
// set.
int CkNestedRun(int mode)
{
    if (mode == 1) g_state.nested = 1;
    if (mode == 2) g_state.nested = 0;
    return g_state.nested;
}

int CkNestedRunFlag(void) { return CkNestedRun(0); }

int CkHookA(int value, CkHook1 hook) { return hook_call(g_state.hook_a, hook, value); }
int CkHookB(int first, int second, CkHook2 hook) { return hook_call(g_state.hook_b, hook, first, second); }
int CkHookC(int value, CkHook1 hook) { return hook_call(g_state.hook_c, hook, value); }

// Returns 1 when the customer has no statement account or names itself, and 0 when another account
// is named.
int CkIsOwnStatementAccount(const char *customer)
{
    const std::string code = trimmed(customer ? customer : "");
    // Only the last customer asked is remembered. The separate known flag keeps an empty code from
    // matching the empty initial state.
    if (g_state.own_known && code == g_state.own_customer) return g_state.own_answer;
    SlcustRec rec;
    SlcustX ext;
    int answer = 1;
    {
        KeepStatus keep;
        if (credit::read_customer(code.c_str(), rec, ext, false)) {
            const std::string statement = trimmed(rec.statement_account);
            answer = statement.empty() || statement == code ? 1 : 0;
        } else {
            // Not on file: nothing names another account for it.
            answer = 1;
        }
    }
    fieldtext::copy(g_state.own_customer, code.c_str());
    g_state.own_answer = answer;
    g_state.own_known = true;
    return answer;
}

// An empty category passes, and with DA0417 installed so does any other. Otherwise a system key
// must exist for it: category "A" needs SLCREDCATA.
int CkCreditCategoryValid(const char *category)
{
    const std::string code = trimmed(category ? category : "");
    if (IsDa0417Installed() || code.empty()) return 1;
    KeepStatus keep;
    if (SysKeyExists(("SLCREDCAT" + code).c_str())) return 1;
    fpopmsg("invalid_crcat", code.c_str());
    return 0;
}

int CkControllerValid(const char *controller)
{
    AppContextScope app("ck", "system");
    CkccontRec rec;
    if (read_controller(1, controller, rec)) return 1;
    fpopmsg("invalid_controller", trimmed(controller ? controller : "").c_str());
    return 0;
}

int CkNarrative009Valid(const char *code) { return narrative_valid("009", code, -1) ? 1 : 0; }
int CkNarrative089Valid(const char *code) { return narrative_valid("089", code, 0) ? 1 : 0; }
// "All" is accepted before the narrative is looked up, as it is a choice of the screen and need
// not be on file.
int CkNarrative088Valid(const char *code) { return CkIsAll(code) || narrative_valid("088", code, 0) ? 1 : 0; }

// An open end passes, and equal dates are a valid range.
int CkDateRangeValid(const char *from, const char *to)
{
    const std::string a = trimmed(from ? from : ""), b = trimmed(to ? to : "");
    if (a.empty() || b.empty()) return 1;
    return datchk(b.c_str()) >= datchk(a.c_str()) ? 1 : 0;
}

// Compared as numbers, not text, so 9 to 10 is valid. Text that atof cannot read counts as 0.
int CkNumberRangeValid(const char *from, const char *to)
{
    const std::string a = trimmed(from ? from : ""), b = trimmed(to ? to : "");
    if (a.empty() || b.empty()) return 1;
    return std::atof(a.c_str()) <= std::atof(b.c_str()) ? 1 : 0;
}

// Returns 0 for a template that is missing or belongs to someone else, 2 for one accepted as a
// team template and 1 for the other accepted ones. Pop-ups appear only when messages is set; the
// result is the same without them.
int CkTemplateValid(const char *template_code, const char *controller, const char *team, int messages)
{
    const std::string code = trimmed(template_code ? template_code : "");
    const std::string who = trimmed(controller ? controller : ""), group = trimmed(team ? team : "");
    CkdeftRec rec;
    char k[FILE_KEY_LEN + 1];
    CkdeftRecKey1(k, code.c_str());
    bool found;
    {
        KeepStatus keep;
        found = FileReadRow(TABLE_CKDEFT, 1, 'D', 1, k, 0, rec) != 0;
    }
    if (!found) {
        if (messages) fpopmsg("no_such_template", code.c_str());
        return 0;
    }
    const char type = rec.for_type[0];
    // The "all" team may use any template, so the ownership checks are skipped and only the type
    // decides between 2 and 1.
    if (CkIsAll(group.c_str())) return type == 'T' ? 2 : 1;
    const std::string owner = trimmed(rec.controller);
    if (!who.empty() && type == 'C' && owner != who) {
        if (messages) fpopmsg("template_wrong_cont", code.c_str(), who.c_str(), owner.c_str());
        return 0;
    }
    // A team template is checked only when a team was given; with an empty team it falls through
    // and returns 1, not 2.
    if (!group.empty() && type == 'T') {
        const std::string owner_team = trimmed(rec.team);
        if (owner_team != group) {
            if (messages) fpopmsg("template_wrong_team", code.c_str(), group.c_str(), owner_team.c_str());
            return 0;
        }
        return 2;
    }
    return 1;
}

double CreditRiskAmount(const SlitemRec *item, char risk_mode)
{
    // The called routine takes the mode as a string, so the single character gets a terminator.
    const char mode[2] = {risk_mode, '\0'};
    return core_up::SlItemRiskAmount(item, mode);
}

}  // extern "C"

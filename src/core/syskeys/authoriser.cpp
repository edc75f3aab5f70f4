// Whether an operator's code may authorise a purchase invoice of an amount,
// by the purchase-order users table.
#include "general.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "generic.h"
#include "korel.h"
#include "porecs.h"
#include "syskeys.h"
#include "tables.h"

namespace {

// Decides whether a user may authorise an invoice amount, and lets an operator enter or pick the
// authoriser until the check passes or the form is left. CheckAuthoriser holds the rules and
// ValidateAuthoriser runs the form around it, with the browse supplying a code on request. Checks
// answer -1 for accepted and 0 for refused, so callers test for non-zero. The user reads and the
// browse go through the same table slot. A separate function at the end erases an invoice's hold
// row.
constexpr int kUsersSlot = 3;

// Answers 0 so that a check can return it directly; quiet suppresses the message, not the refusal.
int refuse(const char *id, const char *code, int quiet)
{
    if (!quiet) fpopmsg(id, code);
    return 0;
}

} // namespace

extern "C" {

// The -1 covers both conditions, as || binds tighter than ?: here; the system key is read only
// when the ledger is not "po".
int IsPoAuthLedger(const char *ledger)
{
    return fieldtext::trimmed(ledger) == "po" || IsSysKeyYes("PO_INSTAL", "00") ? -1 : 0;
}

// Accepts without reading the user when the ledger is outside the scheme or validation is off.
// Otherwise the user must exist, hold the invoice flag and have a sufficient limit, tested in that
// order, so the message names the first failure.
int CheckAuthoriser(const char *ledger, const char *code, double amount, int validation_on, int quiet)
{
    if (!IsPoAuthLedger(ledger) || !validation_on) return -1;
    PouserRec user;
    std::memset(&user, 0, sizeof user);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", fieldtext::trimmed(code).c_str());
    if (!FileRead(TABLE_POUSER, kUsersSlot, 'D', 1, key, 0, &user, 0)) return refuse("auth_not_on_file", code, quiet);
    const char invoices = user.auth_flag_5[0];
    if (invoices != 'Y' && invoices != 'y') return refuse("not_allowed_invs", code, quiet);
    // Both sides get the same rounding before they are compared, and an amount equal to the limit
    // is accepted.
    if (voskround(user.inv_auth_limit, 9) >= voskround(amount, 9)) return -1;
    return refuse("inv_limit_exceeded", code, quiet);
}

} // extern "C"

namespace {

// Kept at file level because the browse callback receives only the row. A browse with mask 0
// leaves it unchanged.
int g_browse_mask = 63;

// A user is offered when one of the flags the mask selects holds 'Y'.
int passes_mask(const char *row)
{
    const auto *user = reinterpret_cast<const PouserRec *>(row);
    // Relies on the six flags lying in consecutive bytes from auth_flag_1. Mask 5, for instance,
    // tests flags[0] and flags[2], and either one is enough.
    const char *flags = user->auth_flag_1;
    for (int bit = 0; bit < 6; ++bit)
        if ((g_browse_mask & (1 << bit)) && (flags[bit] == 'Y' || flags[bit] == 'y')) return 1;
    return 0;
}

} // namespace

extern "C" {

int BrowseAuthorisers(char *code, int mask)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("sy", "browse_pop_users", 0);
    PouserRec row;
    std::memset(&row, 0, sizeof row);
    char start[16];
    std::snprintf(start, sizeof start, "%-8.8s", code ? code : "");
    BrTitle(fmsg("pop_users", 0));
    BrFormat(1, ColumnCaption("user_id"), 'S', 8, 0, row.user_code, 0);
    BrFormat(2, ColumnCaption("users_name"), 'S', 20, 0, row.user_name, 0);
    BrFormat(3, ColumnCaption("manager"), 'S', 8, 0, row.manager, 0);
    BrFormat(4, ColumnCaption("budget_manager"), 'S', 8, 0, row.budget_manager, 0);
    BrFormat(5, ColumnCaption("final_authoriser"), 'S', 8, 0, row.final_auth, 0);
    BrFormat(6, ColumnCaption("department"), 'S', 10, 0, row.department, 0);
    BrFormat(7, ColumnCaption("phone_number"), 'S', 20, 0, row.phone, 0);
    // With mask 0 no filter is set, so users without any flag are listed too.
    if (mask) {
        g_browse_mask = mask;
        BrSelrec(passes_mask, 0);
    }
    browse(7, FileHandle(TABLE_POUSER, kUsersSlot), start, 8, 1, reinterpret_cast<char *>(&row), sizeof row);
    const bool chosen = *Getfnkey() == 9;
    // Writes up to nine bytes, so the caller's buffer must hold eight characters and the NUL. A
    // null code still gets the answer whether a choice was made.
    if (chosen && code) std::snprintf(code, 9, "%.8s", row.user_code);
    restapp(app);
    return chosen ? 1 : 0;
}

// 63 sets all six bits, so a user still needs at least one flag to be listed.
int BrowseAllAuthorisers(char *code) { return BrowseAuthorisers(code, 63); }

} // extern "C"

namespace {

constexpr int kCodeSize = 11;   // authoriser code: 10 characters
constexpr int kDateSize = 9;

void show_user_name(const char *code)
{
    PouserRec user;
    std::memset(&user, 0, sizeof user);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", fieldtext::trimmed(code).c_str());
    const bool found = FileRead(TABLE_POUSER, kUsersSlot, 'D', 1, key, 0, &user, 0) != 0;
    putfield("authoriser_details", "auth_name", found ? user.user_name : "");
}

// F2: a chosen user replaces the entered code.
void browse_for_code(char *code, int mask, bool masked)
{
    // The browse works on a copy, so leaving it without a choice keeps the entered code.
    char chosen[16];
    fieldtext::copy(chosen, code);
    if (masked ? BrowseAuthorisers(chosen, mask) : BrowseAllAuthorisers(chosen))
        fieldtext::copy(code, kCodeSize, chosen);
}

} // namespace

extern "C" {

// Mode 0 goes straight to the form, mode 2 checks without ever showing it, and other modes check
// first and show it only on refusal. The code buffer must hold 11 bytes and the date buffer 9.
int ValidateAuthoriser(const char *ledger, char *code, char *date_sent, double amount, int quiet, int mode,
                       int mask)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("sy", "validate_authoriser", 0);
    const int validation = IsSysKeyYes("POPLAUTVAL", "00") ? 1 : 0;
    const bool po = IsPoAuthLedger(ledger) != 0;
    // Saved before the form can fill in a default date, so leaving with key 1 undoes that as well.
    char kept_code[kCodeSize], kept_date[kDateSize];
    fieldtext::copy(kept_code, code);
    fieldtext::copy(kept_date, date_sent);
    int result = mode != 0 ? CheckAuthoriser(ledger, code, amount, validation, quiet) : 0;
    bool opened = false;
    int key = 0;
    while (mode != 2 && !result) {
        if (!opened) {
            openform("authoriser_details");
            if (fieldtext::blank(date_sent)) getinitval("authoriser_details", "date_sent", date_sent, kDateSize);
            opened = true;
        }
        useform("authoriser_details");
        *Getfieldnum() = 1;   // each pass starts at the code: a refused code is entered again
        if (po && validation) show_user_name(code);
        fkeys(FnKeyLegend("1", po ? "2" : "", "9", (const char *)nullptr), "");
        allowkey(1, 9, po ? 2 : 0, 0);
        AccessClear();
        AccessScreen(1, "auth_code", 0, code, "S10");
        AccessScreen(2, "date_sent", 0, date_sent, "D8");
        WRecordSourceLocation("VALIDGET", "authoriser", __LINE__);
        key = enewget();
        if (key == 1) break;
        // Choosing from the list leaves result at 0, so the loop shows the form again with the new
        // code; only key 9 runs the check. Without a mask or with validation off, the list uses
        // mask 63.
        if (key == 2 && po) browse_for_code(code, mask, mask != 0 && validation);
        else if (key == 9) result = CheckAuthoriser(ledger, code, amount, validation, quiet);
    }
    if (opened) {
        fkeys("", "");
        allowkey(0);
        closform("authoriser_details");
    }
    if (key == 1) {
        std::snprintf(code, kCodeSize, "%s", kept_code);
        // The date comes back blank-padded to eight characters, so an empty one returns as eight
        // blanks.
        std::snprintf(date_sent, kDateSize, "%-8.8s", kept_date);
    }
    restapp(app);
    return result;
}

int ValidateAuthoriserAll(const char *ledger, char *code, char *date_sent, double amount, int quiet, int mode)
{
    return ValidateAuthoriser(ledger, code, date_sent, amount, quiet, mode, 63);
}

} // extern "C"

extern "C" {

int ErasePoInvoiceHold(const char *key)
{
    constexpr int kHoldSlot = 4;
    PoinvhaRec row;
    std::memset(&row, 0, sizeof row);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, sizeof k, key);
    // FileErase is given no key, so the read before it must have found the row. A missing row is
    // no error: the answer is 1 either way.
    if (FileRead(TABLE_POINVHA, kHoldSlot, 'D', 1, k, 1, &row, 0)) FileErase(TABLE_POINVHA, kHoldSlot);
    return 1;
}

} // extern "C"

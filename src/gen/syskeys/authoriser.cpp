// Whether an operator's code may authorise a purchase invoice of an amount,
// by the purchase-order users table.
#include "general.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "porecs.h"
#include "syskeys.h"
#include "tables.h"

namespace {

constexpr int kUsersSlot = 3;

// Always returns 0, so a check can refuse and explain in a single return.
int refuse(const char *id, const char *code, int quiet)
{
    if (!quiet) fpopmsg(id, code, (const char *)nullptr);
    return 0;
}

} // namespace

extern "C" {

// With PO_INSTAL on, any ledger counts, not just "po".
int IsPoAuthLedger(const char *ledger)
{
    return fieldtext::trimmed(ledger) == "po" || IsSysKeyYes("PO_INSTAL", "00") ? -1 : 0;
}

// Returns -1 when the invoice may be authorised. That includes the case where no check applies,
// because the ledger is outside purchase orders or validation is off.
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
    // Both sides are rounded to 9 decimals so that binary noise can't refuse an amount equal to
    // the limit, which is allowed.
    if (voskround(user.inv_auth_limit, 9) >= voskround(amount, 9)) return -1;
    return refuse("inv_limit_exceeded", code, quiet);
}

} // extern "C"

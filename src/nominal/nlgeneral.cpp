// Nominal code checks that order entry and the ledger's own posting ask:
// automatic account creation, projects of short codes, security levels.
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "numbered.h"
#include "nlgeneral.h"
#include "nlrecs.h"
#include "ponl.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

// Both row types number their slot columns from 0, so valid slot indexes run from 0 to 9.
constexpr int kSlots = 10;

char upper(char c) { return (char)std::toupper((unsigned char)c); }

const char *project_slot(const NlcodeprRec &row, int i)
{
    return numbered::text(row, &NlcodeprRec::project_0, i);
}

const char *account_slot(const NlcodeRec &row, int i)
{
    return numbered::text(row, &NlcodeRec::account_0, i);
}

// Gives 0 for neither right, 2 for enquiry alone and 3 for posting alone. The tests match
// lower-case letters exactly, and every other pair, such as 'y' with 'y' or two blanks, gives 1.
int level_of(char enquiry, char posting)
{
    if (enquiry == 'n' && posting == 'n') return 0;
    if (enquiry == 'y' && posting == 'n') return 2;
    if (enquiry == 'n' && posting == 'y') return 3;
    return 1;
}

bool same_code(const char *row_code, const char *code) { return fieldtext::same_padded(row_code, code, 10); }

}  // namespace

extern "C" {

// Returns 0 when both parts of the code allow creation, -1 when the feature is off or there is no
// cost centre width, -2 when either part's row cannot be read, and -3 when either is not flagged
// for it. A zero access code gives -5 after the cost centre and -4 after the account. Each row is
// copied out before its flag is tested, so a caller may hold filled rows beside a negative result.
int NlCanAutoCreateAccount(const char *code, int cc_width, int ac_width, NlcostRec *cost_row_out,
                           NlaccRec *account_row_out)
{
    if (!IsSysKeyYes("NLAUTO", "00") || cc_width == 0) return -1;
    char cc_key[17];
    char ac_key[17];
    s_cpsubstr(cc_key, code, 1, cc_width, sizeof cc_key);
    // One separator stands between the parts: with a cost centre width of 3 it is character 4, and
    // the account part starts at character 5.
    s_cpsubstr(ac_key, code, cc_width + 2, ac_width, sizeof ac_key);

    NlcostRec cost;
    std::memset(&cost, 0, sizeof cost);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", cc_key);
    if (!FileReadRow(TABLE_NLCOST, 1, 'D', 1, key, 0, cost)) return -2;
    if (cost_row_out) *cost_row_out = cost;
    if (upper(cost.auto_create[0]) != 'Y') return -3;
    if (SecAccessCode(0, 0) == 0) return -5;

    NlaccRec account;
    std::memset(&account, 0, sizeof account);
    std::snprintf(key, sizeof key, "%s", ac_key);
    if (!FileReadRow(TABLE_NLACC, 1, 'D', 1, key, 0, account)) return -2;
    if (account_row_out) *account_row_out = account;
    if (upper(account.auto_create[0]) != 'Y') return -3;
    if (SecAccessCode(0, 0) == 0) return -4;
    return 0;
}

char *NlCodeLineKey(char *key, const char *code, int line)
{
    char number[12];
    std::snprintf(number, sizeof number, "%4d", line);
    return NlcodeRecKey1(key, code, number);
}

// Returns -1 when some row of the code has a project in a slot, otherwise 0.
int NlCodeHasProjects(const char *code)
{
    char key[FILE_KEY_LEN + 1];
    NlcodeprRecKey1(key, code, "");
    // The blank line number places the search ahead of the code's numbered lines; the reads below
    // decide whether there are any.
    FileFindKey(TABLE_NLCODEPR, 1, 'D', 1, key);
    int result = 0;
    NlcodeprRec row;
    while (FileReadRow(TABLE_NLCODEPR, 1, 'N', 1, key, 0, row) && same_code(row.short_code, code)) {
        for (int i = 0; i < kSlots; ++i) {
            if (!blank(project_slot(row, i), 20)) {
                result = -1;
                break;
            }
        }
    }
    return result;
}

// Levels are those of level_of: 1 and 3 allow posting, 0 and 2 do not. With the security key off
// everyone gets 1.
int NlUserSecurityLevel(const char *security_code)
{
    if (!IsSysKeyYes("SECURITY", "00")) return 1;
    char key[FILE_KEY_LEN + 1];
    CesecRecKey1(key, Get_ugroup(), security_code);
    CesecRec row;
    std::memset(&row, 0, sizeof row);
    // Only a group without a row for the code has every right; a matrix
    // that cannot be opened or read grants none.
    if (FileOpenSlot(TABLE_CESEC, 2, 0) < 0) return 0;
    if (!FileReadRow(TABLE_CESEC, 2, 'D', 1, key, 0, row)) return *Geterrcode() == MISSING ? 1 : 0;
    return level_of(row.enquiry[0], row.posting[0]);
}

// Returns 0 when access is granted, otherwise the refused slot counted from 1, or 1 when the
// code's first line cannot be read. With single_row only the caller's row is checked; without it,
// row is overwritten as the lines are read.
int NlShortCodeAccess(NlValCtx *ctx, NlcodeRec *row, int single_row, int popups)
{
    (void)ctx;   // the table layer's own handles serve the same tables
    if (!IsSysKeyYes("SECURITY", "00")) return 0;
    // Copied out because the reads below overwrite the row that holds it.
    char code[11];
    std::snprintf(code, sizeof code, "%.10s", row->short_code);
    char first_key[FILE_KEY_LEN + 1];
    NlCodeLineKey(first_key, code, 1);
    char key[FILE_KEY_LEN + 1];
    if (!single_row) {
        std::snprintf(key, sizeof key, "%s", first_key);
        if (!FileReadRow(TABLE_NLCODE, 1, 'D', 1, key, 0, *row)) {
            fpopmsg("short_code_gone", code);
            return 1;
        }
    }
    for (;;) {
        for (int i = 0; i < kSlots; ++i) {
            const char *account = account_slot(*row, i);
            if (blank(account, 17)) continue;
            NlmastRec master;
            std::snprintf(key, sizeof key, "%s", account);
            if (!FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, master)) continue;
            int level = NlUserSecurityLevel(master.security);
            if (level == 0 || level == 2) {
                if (popups) fpopmsg("access_denied", account, code);
                // Counted from 1 so that a refusal in slot 0 differs from the 0 of success;
                // account_3 refused gives 4.
                return i + 1;
            }
        }
        if (single_row) return 0;
        if (!FileReadRow(TABLE_NLCODE, 1, 'N', 1, key, 0, *row) || !same_code(row->short_code, code)) break;
    }
    // The walk has moved row past the first line, so that line is read again for the caller.
    std::snprintf(key, sizeof key, "%s", first_key);
    if (!FileReadRow(TABLE_NLCODE, 1, 'D', 1, key, 0, *row)) {
        fpopmsg("short_code_gone", code);
        return 1;
    }
    return 0;
}

// Looks the account up in the given directory and, when it is not found there, tries to create it,
// so asking for a currency can add an account. currency_out needs room for four characters.
int NlAccountCurrency(const char *code, int cc_width, int ac_width, const int *segments,
                      const char *nl_dir, char *currency_out)
{
    char path[402];
    s_joinstr(path, sizeof path, nl_dir, "nlmast.m");
    int h = dbi_open(path, DBI_MODE_ENQUIRY, 0, 1);
    NlmastRec master;
    std::memset(&master, 0, sizeof master);
    char key[DBI_KEY_SIZE + 1];
    NlmastRecKey1(key, code);
    bool found = h >= 0 && dbi_read(h, DBI_READ_D, key, 1, 0, &master, sizeof master) >= 0;
    if (h >= 0) dbi_close(h, 0);
    if (found) {
        std::snprintf(currency_out, 4, "%.3s", master.currency);
        Seterrcode(NOERROR);
        return 0;
    }
    if (cc_width == 0) return -1;
    NlcostRec cost;
    NlaccRec account;
    std::memset(&cost, 0, sizeof cost);
    std::memset(&account, 0, sizeof account);
    int can = NlCanAutoCreateAccount(code, cc_width, ac_width, &cost, &account);
    // The reason for a refusal reaches the caller through the status word, for instance -3 for a
    // part not flagged, since the return value is -1 for each of them.
    Seterrcode(can);
    if (can != 0) return -1;
    // Under the vote ledger an account whose posting did not map is created
    // suspended, so nothing is posted to it until someone has looked at it.
    if (IsDa0304Installed() && NlLastSuspenseAnswer() == 2) account.suspended[0] = 'Y';
    NlGenerateAccount(code, nl_dir, &cost, &account, cc_width, ac_width, segments);
    // A newly created account reports its cost centre's currency.
    std::snprintf(currency_out, 4, "%.3s", cost.currency);
    return 0;
}

}  // extern "C"

// The control accounts of a ledger by its control method, with the ledger's
// default row behind every combination of codes.
#include "controlaccounts.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "postingfiles.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"

namespace {

constexpr int kSlot = 1;

const char *method_key(char ledger)
{
    switch (ledger) {
    case 'R': return "SLCONTMETH";
    case 'P': return "PLCONTMETH";
    default: return "IECONTMETH";
    }
}

// Which of the three codes take part in the key, by method 0..6.
constexpr bool kUsed[7][3] = {{false, false, false}, {true, true, true},   {true, true, false},
                              {true, false, false},  {true, false, true},  {false, true, true},
                              {false, false, true}};

// A code's part of the key text: right-justified in three places as the rows
// were written, blank where the method leaves the code out.
std::string code_part(const char *code, bool used)
{
    if (!used || !code) return "   ";
    char part[4];
    std::snprintf(part, sizeof part, "%3.3s", fieldtext::trimmed(code).c_str());
    return part;
}

// The extension is read whenever the bills of exchange are in use, as their
// accounts live there, even for a caller that takes no extension back.
bool read_row(int handle, char *key, bool extension_wanted, CecontRec *base, CecontX *x)
{
    if (extension_wanted || IsDa0417Installed()) SelectExtensions(TABLE_CECONT, -1);
    return FileReadX(TABLE_CECONT, kSlot, handle, 'D', 1, key, 0, base, x, 1, sizeof *base, sizeof *x) != 0;
}

bool blank(const char *account) { return fieldtext::blank(account); }

// The exchange-difference accounts that mode 'C' asks for: false (and a log
// line per missing pair) when one is blank.
bool exchange_accounts_present(bool extension_wanted, const CecontRec &base, const CecontX &x, char ledger,
                               const char *code1, const char *code2, const char *code3)
{
    if (!extension_wanted) {
        if (!blank(base.exch_diff_account)) return true;
        LogNoExchangeDifferenceAccount(ledger, code1, code2, code3);
        return false;
    }
    bool present = true;
    if (!IsDa1245Installed2() && (blank(x.unrealised_gains) || blank(x.unrealised_losses))) {
        LogNoExchangeDifferenceAccount(ledger, code1, code2, code3);
        present = false;
    }
    if (blank(x.ex_diff_gains_bs) || blank(x.ex_diff_losses_bs)) {
        LogNoExchangeDifferenceAccount(ledger, code1, code2, code3);
        present = false;
    }
    return present;
}

// The account a code names in the row, or null for a code the row does not
// hand out (the bills' accounts only while they are in use).
const char *account_of(const CecontRec &base, const CecontX &x, const char *code)
{
    const struct {
        const char *code;
        const char *account;
        bool bills;
    } accounts[] = {{"CA", base.control_account, false}, {"ASD", base.asd_account, false},
                    {"USD", base.usd_account, false},     {"ED", base.exch_diff_account, false},
                    {"IC", base.ic_account, false},       {"JA", base.ja_account, false},
                    {"UC", x.unacc_comm_pap, true},       {"AC", x.acc_comm_pap, true},
                    {"DC", x.spare_acc3, true}};
    for (const auto &a : accounts)
        if (_scomp(code, a.code) == 0) return a.bills && !IsDa0417Installed() ? nullptr : a.account;
    return nullptr;
}

}  // namespace

extern "C" {

void ControlAccountKey(char ledger, const char *code1, const char *code2, const char *code3, char *key)
{
    int method = GetSysKeyInt(method_key(ledger), "00");
    if (method < 0 || method > 6) method = 0;
    const bool *used = kUsed[method];
    const std::string text =
        std::string(1, ledger) + code_part(code1, used[0]) + code_part(code2, used[1]) + code_part(code3, used[2]);
    CecontRecKey1(key, text.c_str());
}

void LogNoExchangeDifferenceAccount(char ledger, const char *code1, const char *code2, const char *code3)
{
    const char letter[2] = {ledger, '\0'};
    printlog(fmsg("no_exch_diff_account", letter, code1 ? code1 : "", code2 ? code2 : "", code3 ? code3 : "", 0));
}

int ReadControlAccountRow(char ledger, const char *code1, const char *code2, const char *code3, CecontRec *base,
                          CecontX *extension, int handle, const char *mode)
{
    const bool extension_wanted = extension && IsDa0331InstalledForVl();
    std::memset(base, 0, sizeof *base);
    CecontX x;
    std::memset(&x, 0, sizeof x);
    char key[FILE_KEY_LEN + 1];
    ControlAccountKey(ledger, code1, code2, code3, key);
    bool found = read_row(handle, key, extension_wanted, base, &x);
    if (!found && *Geterrcode() == MISSING) {
        const char ledger_only[2] = {ledger, '\0'};
        CecontRecKey1(key, ledger_only);
        found = read_row(handle, key, extension_wanted, base, &x) || *Geterrcode() != MISSING;
    } else {
        found = true;   // only a missing row counts as none
    }
    if (found && mode && mode[0] == 'C' &&
        !exchange_accounts_present(extension_wanted, *base, x, ledger, code1, code2, code3))
        found = false;
    if (found && extension) std::memcpy(extension, &x, sizeof x);
    return found ? -1 : 0;
}

int ReadControlAccounts(char ledger, const char *code1, const char *code2, const char *code3, CecontRec *base,
                        CecontX *extension)
{
    return ReadControlAccountRow(ledger, code1, code2, code3, base, extension, -1, "");
}

int ReadControlAccountsWithHandle(char ledger, const char *code1, const char *code2, const char *code3,
                                  CecontRec *base, int handle)
{
    return ReadControlAccountRow(ledger, code1, code2, code3, base, nullptr, handle, "");
}

int ControlAccountByCode(char ledger, const char *code1, const char *code2, const char *code3, const char *code,
                         char *account)
{
    CecontRec base;
    CecontX x;
    std::memset(&x, 0, sizeof x);
    if (!ReadControlAccounts(ledger, code1, code2, code3, &base, &x)) return 0;
    if (const char *found = account_of(base, x, code)) fieldtext::copy(account, CONTROL_ACCOUNT_SIZE, found);
    return -1;
}

const char *ExchangeDifferenceAccount(const char *ledger, const CecontRec *base, const CecontX *extension,
                                      double amount)
{
    static char account[CONTROL_ACCOUNT_SIZE];
    const char *chosen = base->exch_diff_account;
    if (IsDa0331InstalledForVl()) {
        const bool purchase = _scomp(ledger, "pl") == 0;
        const bool below_zero = amount < 0;
        chosen = purchase == below_zero ? extension->ex_diff_losses_bs : extension->ex_diff_gains_bs;
    }
    fieldtext::copy(account, chosen, CONTROL_ACCOUNT_SIZE - 1);
    return account;
}

int CheckControlAccountsInCompany(CecontRec *base, CecontX *extension, const char *multi_company, int nl_handle,
                                  const char *company)
{
    if (_scomp(multi_company, "YES") != 0) return -1;
    const auto check = [&](char *account) {
        return CheckAccountInCompany(nl_handle, "YES", account, company, multi_company) != 0;
    };
    bool all = check(base->control_account);
    all = check(base->usd_account) && all;
    all = check(base->asd_account) && all;
    if (!IsDa0331InstalledForVl()) {
        all = check(base->exch_diff_account) && all;
    } else {
        all = check(extension->ex_diff_gains_bs) && all;
        all = check(extension->ex_diff_losses_bs) && all;
    }
    return all ? -1 : 0;
}

}  // extern "C"

// The vote ledger's company settings: bank votes, VAT methods, the VAT
// control vote and the bank of a bank account.
#include "vlsettings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "postchecks.h"
#include "scopes.h"
#include "runstate.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vlrecs.h"

namespace {

using fieldtext::trimmed;

// The bank lookups hand out pointers into g_bank, so the next successful lookup overwrites the
// text a caller still holds. Both buffers take 16 characters and a terminator.
char g_bank[17];
char g_control[17];

// The VAT methods: the company's default letters, read once a run, and the
// row of the code asked for last.
struct VatMethods {
    bool read = false;
    char defaults[3] = "";
    bool have_row = false;
    VlVatRec row{};
};
VatMethods g_vat;

// A key of this company's system directory, or "" with false when missing.
bool own_key(const std::string &name, std::string &value)
{
    char buffer[40] = "";
    // value is left as it was when the key is missing; vat_row counts on that to end up with no
    // default letters.
    if (!ReadSysKey(name.c_str(), buffer)) return false;
    value = trimmed(buffer, 31);
    return true;
}

const char *bank_key(const char *prefix, const char *bank_code)
{
    if (!bank_code || !*bank_code) return nullptr;
    std::string value;
    // The code is cut or padded to two places, so "7" asks for "VLBANK7 " with a blank at the end.
    if (!own_key(fieldtext::printed("%s%-2.2s", prefix, bank_code), value)) return nullptr;
    fieldtext::copy(g_bank, value.c_str(), 16);
    return g_bank;
}

const VlVatRec &vat_row(const char *vat_code)
{
    if (!g_vat.read) {
        std::string methods;
        own_key("VLVATMETH", methods);
        fieldtext::copy(g_vat.defaults, methods.c_str(), 2);
        // Set whether or not the key was there, so a missing VLVATMETH is not asked for again
        // before VlResetSettings.
        g_vat.read = true;
    }
    // Null, "" and blanks all become three blanks, the same form the kept row's code is compared
    // in.
    const std::string code = fieldtext::printed("%-3.3s", vat_code ? vat_code : "");
    if (g_vat.have_row && code == fieldtext::printed("%-3.3s", g_vat.row.vat_code)) return g_vat.row;
    KeepStatus keep;
    VlVatRec row{};
    char key[FILE_KEY_LEN + 1];
    VlVatRecKey1(key, code.c_str());
    const bool found = FileReadRow(TABLE_VLVAT, 1, 'D', 1, key, 0, row) && *Geterrcode() >= 0;
    if (!found) {
        std::memset(&row, 0, sizeof row);
        // With defaults "12" an unknown code gets payment method '1' and other method '2'. With
        // none, both stay '\0', which method_number turns into 0.
        row.payment_method[0] = g_vat.defaults[0];
        row.other_method[0] = g_vat.defaults[0] ? g_vat.defaults[1] : '\0';
    }
    // The row is kept under the code asked for even when none was found, so a repeated unknown
    // code is answered from memory too.
    std::snprintf(row.vat_code, sizeof row.vat_code, "%s", code.c_str());
    g_vat.row = row;
    g_vat.have_row = true;
    return g_vat.row;
}

int method_number(char letter) { return letter >= '0' && letter <= '9' ? letter - '0' : 0; }

}  // namespace

extern "C" {

const char *VlBankAccount(const char *bank_code) { return bank_key("VLBANK", bank_code); }

const char *VlCashBankAccount(const char *bank_code, int payment_side)
{
    // Only a missing side key falls back to VLBANK: a key found with a blank value gives "", not
    // null, and that is returned.
    const char *side = bank_key(payment_side ? "VLSPBANK" : "VLSRBANK", bank_code);
    return side ? side : VlBankAccount(bank_code);
}

char VlVatMethod(int which, const char *vat_code)
{
    const VlVatRec &row = vat_row(vat_code);
    return which == 0 ? row.payment_method[0] : row.other_method[0];
}

int VlPaymentVatMethod(const char *vat_code) { return method_number(VlVatMethod(0, vat_code)); }
int VlOtherVatMethod(const char *vat_code) { return method_number(VlVatMethod(1, vat_code)); }

int VlSysDirOpen(int mode)
{
    char company[9];
    return NlVoteLedgerSysDir(mode, company);
}

const char *VlVatControlAccount(const char *code)
{
    g_control[0] = '\0';
    const int handle = VlSysDirOpen(DBI_MODE_ENQUIRY);
    if (handle < 0) return g_control;
    KeepStatus keep;
    char value[40] = "";
    // Code "1" tries VLVATCONT1 first, then the plain VLVATCONT; with neither the answer is "".
    const std::string own = fieldtext::printed("VLVATCONT%c", code && *code ? code[0] : ' ');
    if (SysdirRowValue(handle, own.c_str())) SysdirKeyText(handle, own.c_str(), value, sizeof value);
    else if (SysdirRowValue(handle, "VLVATCONT")) SysdirKeyText(handle, "VLVATCONT", value, sizeof value);
    dbi_close(handle, 0);
    fieldtext::copy(g_control, trimmed(value).c_str(), 16);
    return g_control;
}

int CbBankCodeForAccount(const char *account, char *bank_out)
{
    const int handle = dbi_open("sysdir.m", DBI_MODE_ENQUIRY, 0, 1);
    if (handle < 0) return 0;
    KeepStatus keep;
    const std::string wanted = trimmed(account ? account : "", 16);
    char key[DBI_KEY_SIZE] = {};
    SysdirRecKey1(key, "CBBANK");
    dbi_read(handle, DBI_READ_D, key, 1, 0, nullptr, 0);
    int found = 0;
    SysdirRec row{};
    while (!found && AReadRow(handle, DBI_READ_N, key, 1, 0, row) >= 0 && *Geterrcode() >= 0 &&
           std::strncmp(row.key_name, "CBBANK", 6) == 0) {
        // A blank account must match nothing, or it would pair with the first CBBANK key whose
        // value is blank.
        if (trimmed(row.key_value, 31) == wanted && !wanted.empty()) {
            const std::string name = trimmed(row.key_name, 11);
            // Key CBBANK01 gives "01". bank_out needs three bytes and is not written when no
            // account matches.
            std::snprintf(bank_out, 3, "%-2.2s", name.substr(6).c_str());
            found = 1;
        }
    }
    dbi_close(handle, 0);
    return found;
}

void VlResetSettings(void)
{
    g_vat = VatMethods();
    g_bank[0] = g_control[0] = '\0';
}

}  // extern "C"

namespace {
// The value is not read; initialising it is what registers VlResetSettings.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(VlResetSettings);
}

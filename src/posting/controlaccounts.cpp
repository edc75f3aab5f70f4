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
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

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

bool read_row(char *key, CecontRec *base, CecontX *extension)
{
    const bool with_extension = extension && (IsDa0331InstalledForVl() || IsDa0417Installed());
    if (with_extension) {
        SelectExtensions(TABLE_CECONT, -1);
        CecontX x;
        std::memset(&x, 0, sizeof x);
        if (!FileReadX(TABLE_CECONT, kSlot, -1, 'D', 1, key, 0, base, &x, 1, sizeof *base, sizeof x)) return false;
        std::memcpy(extension, &x, sizeof x);
        return true;
    }
    return FileReadRow(TABLE_CECONT, kSlot, 'D', 1, key, 0, *base) != 0;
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

int ReadControlAccounts(char ledger, const char *code1, const char *code2, const char *code3, CecontRec *base,
                        CecontX *extension)
{
    std::memset(base, 0, sizeof *base);
    char key[FILE_KEY_LEN + 1];
    ControlAccountKey(ledger, code1, code2, code3, key);
    if (read_row(key, base, extension)) return -1;
    const char ledger_only[2] = {ledger, '\0'};
    CecontRecKey1(key, ledger_only);
    return read_row(key, base, extension) ? -1 : 0;
}

}  // extern "C"

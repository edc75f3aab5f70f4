// Bank details: the check method of a country, the check of bank, branch,
// account and control digits, and their messages.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bankcheck.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "predicates.h"
#include "sysrecs.h"
#include "syskeys.h"
#include "typedrow.h"

namespace {

// Decides which bank check applies to a country, checks and reformats the entered fields by it,
// and shows the message for a failure. CmBankCheckMethod reads the method from the system keys;
// CmCheckBankDetails takes that number, pads the fields to the method's lengths and tests the
// control digits; CmBankErrorPopup turns its result into a message. All lengths come from one
// table indexed by method, so the check and the message must be given the same method.
struct MethodLengths {
    int bank, branch, account;
};

// Method 0 accepts nothing: every filled field is too long for it.
constexpr MethodLengths kMethods[] = {{0, 0, 0}, {4, 4, 10}, {5, 5, 11}};

// A method other than 1 or 2 falls back to entry 0, so the index never leaves the table.
const MethodLengths &lengths_of(int method)
{
    return kMethods[method >= 1 && method <= 2 ? method : 0];
}

// True for an empty string, so callers test for empty first.
bool all_digits(const std::string &s)
{
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

int method_of_value(const char *value) { return std::atoi(value); }

bool is_no(const char *value) { return fieldtext::trimmed(value) == "NO"; }

// The sysdir row after name, while it is still one of the per-country
// keys; 1 read.
int next_country_key(int handle, char *name, SysdirRec *row)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, name);
    *row = SysdirRec{};
    if (ARead(handle, DBI_READ_N, key, 1, 0, row, sizeof *row) < 0) return 0;
    // The key just read becomes the start of the next call, which is how the caller's loop
    // advances.
    fieldtext::copy(name, sizeof row->key_name, row->key_name);
    return std::strncmp(row->key_name, "CMVALBACO", 9) == 0 ? 1 : 0;
}

} // namespace

extern "C" {

// Right-justifies text in width and turns leading blanks into zeros: "123" at width 5 gives
// "00123". Longer text keeps its leftmost characters, and null gives all zeros. out needs width +
// 1 bytes and must not overlap text.
char *ZeroPadField(int width, const char *text, char *out)
{
    if (width < 0) width = 0;
    std::snprintf(out, (size_t)width + 1, "%*.*s", width, width, text ? text : "");
    for (int i = 0; i < width && out[i] == ' '; ++i) out[i] = '0';
    return out;
}

// Weighted sum from the rightmost digit, modulo 11. For "12345" it is 5x6 + 4x3 + 3x7 + 2x9 + 1x10
// = 91, remainder 3, so the digit is 8. Results 11 and 10 fold to 0 and 1, keeping one digit. Only
// the last ten places count; a non-digit holds its place but adds nothing.
int BankCheckDigit(const char *digits)
{
    static const int weights[] = {6, 3, 7, 9, 10, 5, 8, 4, 2, 1};
    const int n = digits ? (int)std::strlen(digits) : 0;
    int sum = 0;
    for (int place = 0; place < n && place < 10; ++place) {
        const char c = digits[n - 1 - place];
        if (std::isdigit(static_cast<unsigned char>(c))) sum += (c - '0') * weights[place];
    }
    const int c = 11 - sum % 11;
    return c == 11 ? 0 : c == 10 ? 1 : c;
}

// Works in place, so a 0 answer (a character that is neither a digit nor a capital) can leave the
// text partly converted.
int AccountLettersToDigits(char *text)
{
    for (char *p = text; p && *p; ++p) {
        const char c = *p;
        if (std::isdigit(static_cast<unsigned char>(c))) continue;
        if (c < 'A' || c > 'Z') return 0;
        // A and J give 1, S gives 2: the alphabet folded by nines, S one
        // place on.
        int digit = (c - 'A' + 1 + (c >= 'S' ? 1 : 0)) % 9;
        *p = (char)('0' + (digit == 0 ? 9 : digit));
    }
    return 1;
}

// Answers -1 when a check applies, 0 when none does. Go by the answer and not by method, which can
// still hold the general setting's number when the answer is 0.
int CmBankCheckMethod(const char *country, int *method)
{
    *method = 0;
    char value[40] = "";
    int result = 0;
    if (ReadSysKey("CMVALBANK", value) && !is_no(value)) {
        *method = method_of_value(value);
        result = -1;
    }
    if (!IsDa0417Installed()) return result;
    const std::string wanted = fieldtext::trimmed(country ? country : "");
    if (ReadSysKey("CMVALBACO", value)) {
        const std::string own = fieldtext::trimmed(value);
        // The general setting is for the company's own country; another country is unchecked
        // unless a country key below says otherwise.
        if (!wanted.empty() && !own.empty() && own != wanted) result = 0;
    }
    // A table that was already open is left open; only one opened here is closed again.
    const bool was_open = SysDirTable(3, 0) >= 0;
    const int handle = was_open ? SysDirTable(3, 0) : SysDirTable(1, 0);
    if (handle < 0) return result;
    char name[FILE_KEY_LEN + 1] = "CMVALBACO";
    SysdirRec row{};
    // Only positions the table, so that the loop starts with the key after "CMVALBACO".
    ARead(handle, DBI_READ_D, name, 1, 0, nullptr, 0);
    bool found = false;
    while (next_country_key(handle, name, &row)) {
        if (!wanted.empty() && fieldtext::trimmed(row.key_value, sizeof row.key_value) == wanted) {
            found = true;
            break;
        }
    }
    if (!was_open) SysDirTable(2, 0);
    if (!found) return result;
    char bank_key[16];
    // The tenth character pairs the two keys: a country found under "CMVALBACO2" takes its method
    // from "CMVALBANK2".
    std::snprintf(bank_key, sizeof bank_key, "CMVALBANK%c", row.key_name[9]);
    if (!ReadSysKey(bank_key, value)) return result;
    if (is_no(value)) return 0;
    *method = method_of_value(value);
    return -1;
}

// Fields are checked in the order account, bank, branch, control digits, and the first failure is
// returned. Bank and branch are rewritten as soon as each passes, so a later failure leaves them
// already padded. The buffers must have the BANK_..._SIZE lengths.
int CmCheckBankDetails(char *bank, char *branch, char *account, const char *control, int method)
{
    if (method == 0) method = GetSysKeyInt("CMVALBANK", "10");
    const MethodLengths &len = lengths_of(method);
    const bool cm = IsDa0417Installed() != 0;
    std::string b = fieldtext::trimmed(bank), br = fieldtext::trimmed(branch), acc = fieldtext::trimmed(account);
    const std::string ctl = fieldtext::stripped(control ? control : "");
    // Keeps the letters as typed: the converted digits serve the check only, while the account
    // field gets this text back, padded.
    const std::string entered = acc;

    if (acc.empty() || (int)acc.size() > len.account) return BANK_BAD_ACCOUNT;
    if (cm && method == 2) {
        if (!AccountLettersToDigits(acc.data())) return BANK_NOT_ALPHANUMERIC;
    } else if (!cm && !all_digits(acc)) {
        return BANK_BAD_ACCOUNT;
    }
    char pad[32];
    if (b.empty() || (int)b.size() > len.bank || !all_digits(b)) return BANK_BAD_BANK_CODE;
    b = ZeroPadField(len.bank, b.c_str(), pad);
    std::snprintf(bank, BANK_CODE_SIZE, cm ? "%-10.10s" : "%-8.8s", b.c_str());
    if (br.empty() || (int)br.size() > len.branch || !all_digits(br)) return BANK_BAD_BRANCH;
    br = ZeroPadField(len.branch, br.c_str(), pad);
    std::snprintf(branch, BANK_BRANCH_SIZE, "%-8.8s", br.c_str());
    if (ctl.size() < 2 || !std::isdigit(static_cast<unsigned char>(ctl[0])) ||
        !std::isdigit(static_cast<unsigned char>(ctl[1])))
        return BANK_BAD_CONTROL;
    if (cm && method == 2) {
        const std::string shown = ZeroPadField(len.account, entered.c_str(), pad);
        acc = ZeroPadField(len.account, acc.c_str(), pad);
        std::snprintf(account, BANK_ACCOUNT_SIZE, "%-20.20s", shown.c_str());
    } else if (!cm) {
        acc = ZeroPadField(len.account, acc.c_str(), pad);
        std::snprintf(account, BANK_ACCOUNT_SIZE, "%-20.20s", acc.c_str());
    }
    if (method == 1) {
        // The first control digit covers bank and branch together, the second the account; 0 and 5
        // must print as "05" to match the entered text.
        const int d1 = BankCheckDigit((b + br).c_str()), d2 = BankCheckDigit(acc.c_str());
        char digits[8];
        std::snprintf(digits, sizeof digits, "%2.2d", d1 * 10 + d2);
        if (ctl.compare(0, 2, digits) != 0) return BANK_CHECK_FAILED;
    } else if (method == 2) {
        char text[40];
        std::snprintf(text, sizeof text, "%5s%5s%11s%2s", b.c_str(), br.c_str(), acc.c_str(), ctl.substr(0, 2).c_str());
        int remainder = 0;
        // Bank, branch, account and control digits form one 23-digit number that must divide by
        // 97. Taking the remainder digit by digit keeps the value below 970, where the whole
        // number would overflow an integer.
        for (const char *p = text; *p; ++p)
            if (std::isdigit(static_cast<unsigned char>(*p))) remainder = (remainder * 10 + (*p - '0')) % 97;
        if (remainder != 0) return BANK_CHECK_FAILED;
    }
    return BANK_OK;
}

void CmBankErrorPopup(int result, int method)
{
    const MethodLengths &len = lengths_of(method);
    char n[12];
    switch (result) {
    case BANK_BAD_BANK_CODE:
        std::snprintf(n, sizeof n, "%d", len.bank);
        fpopmsg("invalid_bank_code", n);
        break;
    case BANK_BAD_BRANCH:
        std::snprintf(n, sizeof n, "%d", len.branch);
        fpopmsg("invalid_branch_code", n);
        break;
    case BANK_BAD_ACCOUNT:
        std::snprintf(n, sizeof n, "%d", len.account);
        fpopmsg("invalid_acc_number", n);
        break;
    case BANK_BAD_CONTROL: fpopmsg("invalid_control_digi"); break;
    case BANK_CHECK_FAILED: fpopmsg("invalid_bank_details"); break;
    case BANK_NOT_ALPHANUMERIC:
        // The letter conversion that gives this result runs only with this module installed.
        if (IsDa0417Installed()) {
            std::snprintf(n, sizeof n, "%d", len.account);
            fpopmsg("alpha_numeric_acc", n);
        }
        break;
    default: break;
    }
}

} // extern "C"

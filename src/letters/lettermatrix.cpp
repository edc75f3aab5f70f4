// The letter matrix: the accounts of a letter's change of state, its account
// words, the defaults per state and the accounts and currency of a bank.
#include <cstdio>
#include <cstring>
#include <string>

#include "cbrecs.h"
#include "controlaccounts.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "lettermatrix.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// The account words in the order they are tried; the text of each is its
// message in the user's language.
const char *const kWords[LETTER_ACCOUNT_WORDS] = {
    "pt_control",     "pt_ctrl_unaccept", "pt_ctrl_accept", "pt_ctrl_dishonour",   "pt_bnk_present",     "pt_bnk_honour",
    "pt_bnk_loan",    "pt_bnk_discount",  "pt_bnk_dishonour", "pt_bnk_rec_suspense", "pt_bnk_pay_suspense",
};

// A null payment type is looked up as an empty one. The callers declare their row uninitialised,
// so a field of it may be read only after this has answered true.
bool read_matrix(const char *pay_type, char state, LetterMatrixRec &row)
{
    char key[FILE_KEY_LEN + 1];
    const char state_text[2] = {state, '\0'};
    LetterMatrixRecKey1(key, pay_type ? pay_type : "", state_text);
    return FileReadRow(TABLE_CMMATRIX, 1, 'D', 1, key, 0, row) != 0;
}

// Only the terminator is written. An empty buffer is how the functions below say that no account
// was found.
void blank_account(char *account) { account[0] = '\0'; }

bool suspense_on() { return IsSysKeyYes("CBSUSPENSE", "00") != 0; }

void control_account(char ledger, const char *holder_code1, const char *letter_code, const char *holder_code2,
                     const char *kind, char *account)
{
    ControlAccountByCode(ledger, holder_code1, letter_code, holder_code2, kind, account);
}

// The result of the lookup is dropped here, so whoever calls this must test the buffer for blank.
void bank_account(const char *bank_code, char letter, char *account)
{
    if (!CmBankAccount(bank_code, letter, account)) blank_account(account);
}

// The honoured letters' bank account: with suspense posting the bank's
// suspense account of the ledger's side.
char honour_letter(char ledger) { return suspense_on() ? (ledger == 'P' ? 'Y' : 'X') : 'H'; }

// A cell resolved: every word it equals is resolved in turn, the last one
// kept; 0 when a word matched but gave no account.
bool resolve_cell(const char *cell, char ledger, const char *holder_code1, const char *letter_code,
                  const char *holder_code2, const char *bank_code, char *account)
{
    // A cell holds either an account word or a literal account. Words are compared as message
    // text, so rewording a message changes which cells count as words.
    const std::string text = fieldtext::trimmed(cell);
    int matched = 0;
    for (int word = 1; word <= LETTER_ACCOUNT_WORDS; ++word) {
        if (fieldtext::trimmed(fmsg(kWords[word - 1], 0)) != text) continue;
        matched = word;
        // There is no break: if words 2 and 3 had the same text, "UC" would be looked up first,
        // then blanked and replaced by the "AC" account. An empty result from the later word also
        // wipes the earlier one.
        CmMatrixWordAccount(word, ledger, holder_code1, letter_code, holder_code2, bank_code, account);
    }
    // This test relies on the caller having blanked the buffer, since nothing has written to it
    // when no word matched.
    if (fieldtext::blank(account) && matched) {
        // A word is no account: posting it would put the amount nowhere.
        blank_account(account);
        printlog(fmsg("matrix_word_unresolved", text.c_str(), fmsg(kWords[matched - 1], 0), 0));
        return false;
    }
    // No word matched, so the cell's own text is the account.
    if (fieldtext::blank(account)) fieldtext::copy(account, LETTER_ACCOUNT_SIZE, text.c_str());
    return true;
}

// Answers -1 when the matrix or the defaults apply and 0 when there is nothing to post to. A
// matrix row overrides the defaults, which are used only when the row is absent.
int matrix_cell(bool dishonour, const char *pay_type, char state, char ledger, const char *holder_code1,
                const char *letter_code, const char *holder_code2, const char *bank_code, char *account)
{
    blank_account(account);
    LetterMatrixRec row;
    if (!read_matrix(pay_type, state, row)) {
        if (!dishonour) {
            // The -1 that follows does not promise an account: an unlisted state or an empty bank
            // field leaves the buffer blank. CmPostLetterItems therefore tests the buffer and
            // falls back to the call's default account.
            CmDefaultStateAccount(state, ledger, holder_code1, letter_code, holder_code2, bank_code, account);
            return -1;
        }
        // Without a matrix row only accepted and honoured letters can be dishonoured, the same
        // rule as in CmMatrixCanDishonour; the two must change together.
        if (state != 'A' && state != 'H') return 0;
        CmDefaultStateAccount('D', ledger, holder_code1, letter_code, holder_code2, bank_code, account);
        return -1;
    }
    const char *cell = dishonour ? row.dishonour_account : row.posting_account;
    // A row with an empty cell means no account, and the state's default is not tried. The error
    // code stays untouched, unlike for an unresolved word below, so a caller can tell the two
    // zeros apart.
    if (fieldtext::blank(cell)) return 0;
    if (!resolve_cell(cell, ledger, holder_code1, letter_code, holder_code2, bank_code, account)) {
        Seterrcode(ERROR);
        return 0;
    }
    return -1;
}

// The bank record of a bank code: the key's value names the bank of
// "cbbank.m"; a missing key or bank is said once, in a pop-up.
bool bank_key(const char *bank_code, std::string &bank)
{
    // Bank code "01", for example, reads the key "CBBANK01", and that key's value is the bank to
    // look for.
    const std::string name = "CBBANK" + fieldtext::trimmed(bank_code);
    char value[32];
    if (!ReadSysKey(name.c_str(), value)) {
        fpopmsg("syskey_not_found", name.c_str());
        return false;
    }
    bank = fieldtext::trimmed(value);
    return true;
}

} // namespace

extern "C" {

int CmMatrixAccounts(const char *pay_type, char state, char ledger, const char *holder_code1, const char *letter_code,
                     const char *holder_code2, const char *bank_code, char *account)
{
    return matrix_cell(false, pay_type, state, ledger, holder_code1, letter_code, holder_code2, bank_code, account);
}

int CmMatrixDishonourAccount(const char *pay_type, char state, char ledger, const char *holder_code1,
                             const char *letter_code, const char *holder_code2, const char *bank_code, char *account)
{
    return matrix_cell(true, pay_type, state, ledger, holder_code1, letter_code, holder_code2, bank_code, account);
}

// "COP" needs a row whose dishonour item starts with 'C'; a missing row gives "INV".
const char *CmMatrixDishonourItemKind(const char *pay_type, char state)
{
    LetterMatrixRec row;
    return read_matrix(pay_type, state, row) && row.dishonour_item[0] == 'C' ? "COP" : "INV";
}

// Answers 0 only for a row flagged with a lower-case 'n'. A missing row or another flag gives -1.
int CmMatrixFlagOff(const char *pay_type, char state)
{
    LetterMatrixRec row;
    return read_matrix(pay_type, state, row) && row.post_flag[0] == 'n' ? 0 : -1;
}

// Looks only at whether the cell is filled. The word in it is not resolved, so
// CmMatrixDishonourAccount can still fail after a -1 here.
int CmMatrixCanDishonour(const char *pay_type, char state)
{
    LetterMatrixRec row;
    if (!read_matrix(pay_type, state, row)) return state == 'A' || state == 'H' ? -1 : 0;
    return fieldtext::blank(row.dishonour_account) ? 0 : -1;
}

// The numbers are positions in kWords counted from 1, so the list and this switch must keep the
// same order. A number outside 1 to 11 leaves the account as it was.
void CmMatrixWordAccount(int word, char ledger, const char *holder_code1, const char *letter_code,
                         const char *holder_code2, const char *bank_code, char *account)
{
    const auto control = [&](const char *kind) {
        blank_account(account);
        control_account(ledger, holder_code1, letter_code, holder_code2, kind, account);
    };
    switch (word) {
    case 1: control("CA"); break;
    case 2: control("UC"); break;
    case 3: control("AC"); break;
    case 4: control("DC"); break;
    case 5: bank_account(bank_code, 'P', account); break;
    case 6: bank_account(bank_code, honour_letter(ledger), account); break;
    case 7: bank_account(bank_code, 'L', account); break;
    case 8: bank_account(bank_code, 'd', account); break;
    case 9: bank_account(bank_code, 'D', account); break;
    case 10: bank_account(bank_code, 'X', account); break;
    case 11: bank_account(bank_code, 'Y', account); break;
    default: break;
    }
}

// Case matters: 'd' takes the bank's discount account, 'D' its dishonour account. An unlisted
// state leaves the account blank.
void CmDefaultStateAccount(char state, char ledger, const char *holder_code1, const char *letter_code,
                           const char *holder_code2, const char *bank_code, char *account)
{
    blank_account(account);
    switch (state) {
    case 'A': control_account(ledger, holder_code1, letter_code, holder_code2, "AC", account); break;
    case 'U': control_account(ledger, holder_code1, letter_code, holder_code2, "UC", account); break;
    case 'P': bank_account(bank_code, 'P', account); break;
    case 'H': bank_account(bank_code, honour_letter(ledger), account); break;
    case 'L': bank_account(bank_code, 'L', account); break;
    case 'd': bank_account(bank_code, 'd', account); break;
    case 'D': bank_account(bank_code, 'D', account); break;
    default: break;
    }
}

// Answers 1 when an account was found, not the -1 of the matrix functions, and 0 with a blank
// account otherwise.
int CmBankAccount(const char *bank_code, char account_letter, char *account)
{
    blank_account(account);
    std::string bank;
    if (!bank_key(bank_code, bank)) return 0;
    int handle = -1;
    const std::string path = evalpath(fieldtext::trimmed(GetSysKey("CBFILESDD", "01")).c_str(), "cbbank.m");
    AOpen(path.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 1, 0);
    if (handle < 0) return 0;
    // Declared after the handle check, so it closes only a file that was opened, on every return
    // from here on.
    struct Close {
        int handle;
        ~Close() { dbi_close(handle, 0); }
    } close{handle};
    CbbankRec row{};
    CbbankX ext{};
    char key[FILE_KEY_LEN + 1];
    CbbankRecKey1(key, bank.c_str());
    // The presented, dishonour, loan and discount accounts are read from the extension record, so
    // the extensions are selected before the read.
    SelectExtensions(TABLE_CBBANK, TABLE_CBBANKE);
    SelectExtensions(TABLE_CBBANK, TABLE_CBBANKC);
    if (!FileReadX(TABLE_CBBANK, 0, handle, 'D', 1, key, 0, &row, &ext, 0, sizeof row, sizeof ext)) {
        fpopmsg("cannot_find_bank", bank.c_str());
        return 0;
    }
    const char *chosen = "";
    switch (account_letter) {
    case 'P': chosen = ext.presented_acc; break;
    case 'D': chosen = ext.dishon_code; break;
    case 'L': chosen = ext.loan_code; break;
    case 'd': chosen = ext.discount_code; break;
    case 'H':
        // honour_letter asks for 'H' only while suspense is off, so the suspense branch serves
        // direct callers. Unlike 'X' and 'Y', this letter falls back to the nominal account when
        // the suspense field is empty.
        chosen = suspense_on() && !fieldtext::blank(row.receipts_suspense) ? row.receipts_suspense : row.nominal_account;
        break;
    case 'X': chosen = row.receipts_suspense; break;
    case 'Y': chosen = row.payments_suspense; break;
    default: break;
    }
    fieldtext::copy(account, LETTER_ACCOUNT_SIZE, fieldtext::trimmed(chosen).c_str());
    return fieldtext::blank(account) ? 0 : 1;
}

// Answers -1 when the bank is on file and 0 otherwise; a currency is supplied either way.
int CmBankCurrency(const char *bank_code, char *currency)
{
    static char s_currency[4];
    std::string bank;
    bool found = false;
    s_currency[0] = '\0';
    if (bank_key(bank_code, bank)) {
        CbbankRec row{};
        char key[FILE_KEY_LEN + 1];
        CbbankRecKey1(key, bank.c_str());
        found = FileReadRow(TABLE_CBBANK, 1, 'D', 1, key, 0, row) != 0;
        if (!found) fpopmsg("cannot_find_bank", bank.c_str());
        else fieldtext::copy(s_currency, fieldtext::trimmed(row.currency).c_str());
    }
    // Covers a missing bank as well as one with no currency of its own. The base currency is
    // padded to three characters, whereas the bank's own is trimmed.
    if (fieldtext::blank(s_currency)) std::snprintf(s_currency, sizeof s_currency, "%-3.3s", BaseCurrency());
    // Four bytes are copied whatever the text's length, so the caller's buffer must hold at least
    // four; null skips the copy.
    if (currency) std::memcpy(currency, s_currency, sizeof s_currency);
    return found ? -1 : 0;
}

} // extern "C"

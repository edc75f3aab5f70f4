// VAT codes: the one place that says whether a code exists, may be used in a
// ledger, and what its rate, accounts and substitute code are.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "predicates.h"
#include "tables.h"
#include "vat.h"


namespace {

// Answers questions about VAT codes from TABLE_CEVAT, with CeValidateVatCode as the common path.
// It tests for a blank code, reads the row through read_code, checks the ledger through
// CeVatLedgerAllowed where that applies, and hands a failure to report, where the mode decides
// between silence, a pop-up and an abort. The rate, account and substitute functions clear their
// records, call it, and use the fields only when it answers nonzero. Validation answers -1 or 0,
// while the ledger and substitute tests answer 1 or 0.
constexpr int kLedgerGroup = 202;     // "cevatg.m"
constexpr int kPurchaseGroup = 473;   // "cevatrx.m"

using fieldtext::blank;

void key_of(char *key, const char *code)
{
    // The precision cuts the key at three characters, so "ABCD" looks up "ABC", and a
    // three-character field without a terminator can be passed.
    std::snprintf(key, FILE_KEY_LEN + 1, "%.3s", code);
}

enum Failure { kBlank, kMissing, kLedger };

// Message of a failure under a mode; the default-code mode knows no
// ledger failure of its own.
const char *failure_message(int mode, Failure failure)
{
    // In this mode every failure except a blank code, a ledger failure included, is reported as a
    // missing default code.
    if (mode == VAT_ABORT_DEFAULT) return failure == kBlank ? "vat_code_def_blank" : "vat_code_def_missing";
    switch (failure) {
    case kBlank: return "vat_code_blank";
    case kLedger: return "invalid_vat_ledger";
    default: return "vat_code_missing";
    }
}

void report(int mode, Failure failure, const char *code)
{
    // A mode other than these three gives no message, and the caller has only the 0 to go by.
    if (mode != VAT_ABORT && mode != VAT_ABORT_DEFAULT && mode != VAT_POPUP) return;
    const char *id = failure_message(mode, failure);
    char shown[VAT_CODE_LEN + 1];
    std::snprintf(shown, sizeof shown, "%s", code ? code : "");
    const char *argument = failure == kBlank ? nullptr : shown;
    if (mode == VAT_POPUP) {
        fpopmsg(id, argument);
        return;
    }
    aborterr(fmsg(id, argument, (const char *)nullptr));
}

// Reads the code into what the caller gave: base and extension part, the
// base alone, or nothing (a key test). True when found.
bool read_code(const char *code, CevatRec *record, CevatX *x)
{
    char key[FILE_KEY_LEN + 1];
    key_of(key, code);
    if (x) {
        // FileReadX is given the size of the base row even when the caller wants just the
        // extension part, so the base needs somewhere to go.
        CevatRec scratch;
        SelectExtensions(TABLE_CEVAT, kLedgerGroup);
        SelectExtensions(TABLE_CEVAT, kPurchaseGroup);
        FileReadX(TABLE_CEVAT, CEVAT_SLOT, -1, 'D', 1, key, 0, record ? record : &scratch, x, 0,
                  sizeof(CevatRec), sizeof(CevatX));
    } else {
        int handle = FileHandle(TABLE_CEVAT, CEVAT_SLOT);
        if (handle < 0) return false;
        // A null record goes with length 0, which makes the read a mere key test. The outcome of
        // both branches is then taken from the error code, so nothing may change that code in
        // between.
        ARead(handle, 1, key, 1, 0, record, record ? (int)sizeof(CevatRec) : 0);
    }
    return *Geterrcode() >= 0;
}

} // namespace

extern "C" {

// A blank code allowed by blank_ok answers -1 without a read and leaves record and x as they were,
// so callers clear them first. After a ledger failure the record is already filled, so its fields
// may be used only when the answer is nonzero.
int CeValidateVatCode(const char *code, CevatRec *record, int mode, int blank_ok,
                      const char *ledgers, CevatX *x)
{
    if (blank(code)) {
        if (blank_ok) return -1;
        report(mode, kBlank, code);
        return 0;
    }
    if (!read_code(code, record, x)) {
        report(mode, kMissing, code);
        return 0;
    }
    // Without this option the ledgers list has no effect and an existing code is valid.
    if (!IsDa0370Installed()) return -1;
    if (CeVatLedgerAllowed(code, ledgers, FileHandle(TABLE_CEVAT, CEVAT_SLOT)) == 1) return -1;
    report(mode, kLedger, code);
    return 0;
}

int CeVatLedgerAllowed(const char *code, const char *ledgers, int handle)
{
    // A null or empty list means no restriction and is answered before the row is read, even for a
    // code not on file.
    if (!ledgers || !ledgers[0]) return 1;
    CevatRec record;
    CevatX x;
    std::memset(&record, 0, sizeof record);
    std::memset(&x, 0, sizeof x);
    char key[FILE_KEY_LEN + 1];
    key_of(key, code);
    SelectExtensions(TABLE_CEVAT, kLedgerGroup);
    if (!FileReadX(TABLE_CEVAT, CEVAT_SLOT, handle, 'D', 1, key, 0, &record, &x, 0, sizeof record,
                   sizeof x))
        return 0;
    // strchr also finds the terminator of the list, so an empty ledger letter would match every
    // list. As a space it matches only a list that contains a space.
    const char ledger = x.ledger[0] ? x.ledger[0] : ' ';
    return std::strchr(ledgers, ledger) ? 1 : 0;
}

int CeVatCodeRate(const char *code, double *rate, int mode)
{
    CevatRec record;
    std::memset(&record, 0, sizeof record);
    const int valid = CeValidateVatCode(code, &record, mode, 0, "", nullptr);
    *rate = valid ? record.rate : 0.0;
    return valid;
}

int CeVatNonRecoverableRate(const char *code, double *rate, int mode, const char *ledgers)
{
    CevatRec record;
    CevatX x;
    std::memset(&record, 0, sizeof record);
    std::memset(&x, 0, sizeof x);
    // Passing x makes read_code fetch the extension part, which holds the non-recoverable rate.
    const int valid = CeValidateVatCode(code, &record, mode, 0, ledgers, &x);
    *rate = valid ? x.non_recov_rate : 0.0;
    return valid;
}

int CeVatAccount(const char *code, char *account, int mode)
{
    CevatRec record;
    std::memset(&record, 0, sizeof record);
    const int valid = CeValidateVatCode(code, &record, mode, 0, "", nullptr);
    // The account is written in either case, so a failed call leaves empty text rather than an
    // earlier account. The buffer must have VAT_ACCOUNT_SIZE bytes.
    std::snprintf(account, VAT_ACCOUNT_SIZE, "%s", valid ? record.vat_account : "");
    return valid;
}

int CeVatAccountForLedger(const char *code, char *account, int mode, const char *ledger,
                          const char *fallback)
{
    CevatRec record;
    CevatX x;
    std::memset(&record, 0, sizeof record);
    std::memset(&x, 0, sizeof x);
    const int valid = CeValidateVatCode(code, &record, mode, 0, "", &x);
    const char *chosen = "";
    if (valid) {
        chosen = record.vat_account;
        // For a ledger beginning with 'P' the pending account comes first, then the caller's
        // fallback, and the code's own account last. Other ledgers go straight to the code's own
        // account.
        if (ledger && ledger[0] == 'P') {
            if (!blank(x.pending_account)) chosen = x.pending_account;
            else if (!blank(fallback)) chosen = fallback;
        }
    }
    // chosen may point into the local record or x, so the text has to be copied out before the
    // return.
    std::snprintf(account, VAT_ACCOUNT_SIZE, "%s", chosen);
    return valid;
}

int CeVatSubstituteCode(char *code, char *replaced, const char *ledgers)
{
    if (blank(code)) {
        code[0] = '\0';
        replaced[0] = '\0';
        return 0;
    }
    CevatRec record;
    std::memset(&record, 0, sizeof record);
    const char *allowed = IsDa0370Installed() && ledgers ? ledgers : "";
    // One step only: the substitute is neither validated nor replaced by a substitute of its own.
    // The silent mode turns a missing code into a plain 0.
    if (CeValidateVatCode(code, &record, VAT_SILENT, 1, allowed, nullptr) && !blank(record.substitute_code)) {
        // The old code must be saved before the next line overwrites it. Both buffers need
        // VAT_CODE_LEN + 1 bytes.
        std::snprintf(replaced, VAT_CODE_LEN + 1, "%s", code);
        std::snprintf(code, VAT_CODE_LEN + 1, "%s", record.substitute_code);
        return 1;
    }
    replaced[0] = '\0';
    return 0;
}

int CeVatHasSubstitute(const char *code)
{
    char copy[VAT_CODE_LEN + 1];
    char replaced[VAT_CODE_LEN + 1];
    // The substitution overwrites its argument, so the test works on a copy and leaves the
    // caller's code alone.
    std::snprintf(copy, sizeof copy, "%s", code ? code : "");
    return CeVatSubstituteCode(copy, replaced, "");
}

}

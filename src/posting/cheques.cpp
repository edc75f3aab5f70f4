// Cheque numbers of a bank's register: their text, the duplicate question and
// the numbers reserved or taken for payments.
#include "cheques.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "plrecs.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Slot 2 is opened for update: the register is read with lock and written.
constexpr int kRegisterSlot = 2;
constexpr int kItemSlot = 1;
constexpr char kTaken = 'R';

// The register keeps ten digits of a number.
constexpr double kLargestCheque = 9999999999.0;

// One list for the whole process: note_skipped adds to it while numbers are being reserved, and
// callers get it through CbSkippedChequeList. It keeps its records until operation 1 or 2 empties
// it.
LinkedList g_skipped;

// Drops the sign, then cuts digits from the right until at most six are left, so the result fits
// an int: 1234567890 gives 123456, and 42 stays 42.
int leading_six(long long n)
{
    if (n < 0) n = -n;
    while (n >= 1000000) n /= 10;
    return static_cast<int>(n);
}

// The key holds the number as formatted text, so for a kind starting with 'P' the check digit is
// part of the key.
std::string register_key(const char *bank, double number, const char *kind)
{
    char key[CBCHQ_M_KEY1_LEN + 1];
    return CbchqRecKey1(key, bank, FormatChequeNumber(number, kind));
}

int lock_policy()
{
    return FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_ASK;
}

// The register's row of key, read with lock (waited for while another
// process holds it) and let go at once: the status word of the read.
int read_register(const std::string &key, CbchqRec &row)
{
    const LockWait wait = {TABLE_CBCHQ, key.c_str(), lock_policy(), nullptr, nullptr, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        // Each attempt gets a fresh copy of the key, so nothing a read does to its buffer reaches
        // the next attempt.
        char k[CBCHQ_M_KEY1_LEN + 1];
        fieldtext::copy(k, key.c_str());
        FileReadRow(TABLE_CBCHQ, kRegisterSlot, 'D', 1, k, 1, row);
        return *Geterrcode();
    });
    if (status >= 0) FileUnlock(TABLE_CBCHQ, kRegisterSlot);
    // The unlock may change the status word, so the status of the read is put back for callers
    // that look there.
    Seterrcode(status);
    return status;
}

// FREE means the register has no row for the number; DUPLICATE_USED means a row exists and its
// number is to be used again, so there is nothing to write.
enum Reserved { NOT_RESERVED, FREE, DUPLICATE_USED };

// Answers given earlier for the whole run come before the setting, and "allow all" wins over "skip
// all". A null flag counts as not set.
int decide(int *allow_all, int *skip_all, const char *cheque)
{
    if (allow_all && *allow_all) return CHEQUE_ALLOWED;
    if (skip_all && *skip_all) return CHEQUE_SKIP_ALL;
    return CbDuplicateChequeAction(cheque);
}

void note_skipped(const std::string &key)
{
    char record[CBCHQ_M_KEY1_LEN + 1] = {};
    fieldtext::copy(record, key.c_str());
    ListTryWrite(CbSkippedChequeList(3), record);
}

// Walks upward from *number, changing it in place, until a number is free, accepted as a duplicate
// or refused. If 101 is taken, 102 has a row of another status and is skipped, and 103 has no row,
// the result is FREE with *number at 103 and only 102 in the skipped list.
Reserved reserve(double *number, const char *bank, const char *kind, int *allow_all, int *skip_all)
{
    for (;;) {
        const std::string key = register_key(bank, *number, kind);
        CbchqRec row{};
        const int status = read_register(key, row);
        if (status == MISSING) return FREE;
        if (status < 0) return NOT_RESERVED;
        // Taken numbers are passed over without a question and without an entry in the skipped
        // list.
        if (row.status[0] == kTaken) {
            *number += 1;
            continue;
        }
        switch (decide(allow_all, skip_all, FormatChequeNumber(*number, kind))) {
        case CHEQUE_USE:
            return DUPLICATE_USED;
        case CHEQUE_ALLOWED:
            // Remembered in the caller's variable, so later duplicates pass through decide without
            // consulting the setting again.
            if (allow_all) *allow_all = 1;
            return DUPLICATE_USED;
        case CHEQUE_SKIP_ALL:
            if (skip_all) *skip_all = 1;
            [[fallthrough]];
        case CHEQUE_SKIP:
            note_skipped(key);
            *number += 1;
            break;
        case CHEQUE_REFUSED:
            return NOT_RESERVED;
        // The number is unchanged, so the loop reads its row afresh before asking again.
        default:
            break;   // asked again
        }
    }
}

// Writes the taken row of key: the status of the write (DUPLICATE when
// another process wrote the number first).
int write_taken(const std::string &key, const char *bank, const char *cheque)
{
    CbchqRec row{};
    fieldtext::fill(row.bank, bank);
    fieldtext::copy(row.cheque_no, cheque);
    row.status[0] = kTaken;
    fieldtext::copy(row.cheque_date, Getsysdate());
    // The wait is bounded here even with an operator present, unlike that of the read.
    const LockWait wait = {TABLE_CBCHQ, key.c_str(), LOCK_WAIT_BOUNDED, nullptr, nullptr, nullptr};
    return FileWaitForRow(wait, [&] {
        FileWriteRow(TABLE_CBCHQ, kRegisterSlot, row);
        return *Geterrcode();
    });
}

// The currency counts only when currency_check is -1 and the bank has a currency; otherwise any
// currency passes. Both sides are trimmed, so padding makes no difference.
bool item_payable(const PlitemRec &item, const CbbankRec *bank, int currency_check)
{
    if (item.status[0] == 'C') return false;
    if (item.open_flag[0] == 'R' || item.open_flag[0] == 'H') return false;
    if (currency_check == -1 && bank && !fieldtext::blank(bank->currency))
        return fieldtext::trimmed(item.currency) == fieldtext::trimmed(bank->currency);
    return true;
}

bool read_item(const CbChequeRunRow &row, PlitemRec &item)
{
    char key[PLITEM_M_KEY1_LEN + 1];
    PlitemRecKey1(key, fieldtext::trimmed(row.supplier, sizeof row.supplier).c_str(), row.item_ref);
    // A missing row and a failed read both give false, and the run then passes over the row.
    return FileReadRow(TABLE_PLITEM, kItemSlot, 'D', 1, key, 0, item) == 1;
}

} // namespace

extern "C" {

// The text lives in one static buffer that the next call overwrites, so a caller that keeps it
// must copy it. The length setting is a minimum: with six digits 1234 becomes "001234", while a
// longer number is not cut.
const char *FormatChequeNumber(double number, const char *kind)
{
    static char text[32];
    // Ten digits pass an int: the number is kept whole, and the check digit
    // weighs the first six digits as the six-digit text of the number would.
    const long long n = static_cast<long long>(std::trunc(std::fmax(-kLargestCheque, std::fmin(number, kLargestCheque))));
    const int digits = ChequeNumberLength();
    if (kind && kind[0] == 'P')
        fieldtext::copy(text, fieldtext::printed("%.*lld%1d", digits, n, CheckDigit731(leading_six(n))).c_str());
    else
        fieldtext::copy(text, fieldtext::printed("%.*lld", digits, n).c_str());
    return text;
}

int ValidateChequeNumber(const char *text, double *number)
{
    double value = 0;
    // The null test must come first, and numchk must fill value before the range is tested. Both 0
    // and 9999999999 pass; on refusal *number stays untouched.
    if (!text || fieldtext::blank(text) || numchk(text, &value, 0) < 0 || value < 0 || value > kLargestCheque) {
        fpopmsg("invalid_cheque_no");
        return 0;
    }
    if (number) *number = value;
    return -1;
}

int CbDuplicateChequeAction(const char *cheque)
{
    const std::string setting = fieldtext::trimmed(GetSysKey("CBDUPCHEQ", "00"));
    if (setting == "YES") return CHEQUE_ALLOWED;
    if (setting == "WARN") {
        allowkey(9, 1, 0);
        // Copied into a string because the second fmsg call could otherwise overwrite the text.
        const std::string question = fmsg("duplicate_cheque", cheque, nullptr);
        const int key = poplist(question.c_str(), fmsg("F9_use_cheque_F1_not", nullptr));
        allowkey(0);
        return key == 9 ? CHEQUE_USE : key == 1 ? CHEQUE_REFUSED : CHEQUE_ASK_AGAIN;
    }
    if (setting == "NO") {
        fpopmsg("duplicate_cheque", cheque);
        return CHEQUE_REFUSED;
    }
    fpopmsg("invalid_cbdupcheq");
    GetSysKey("CBDUPCHEQ", "11");
    return CHEQUE_REFUSED;
}

// Unlike reserve, this puts the duplicate question for a row marked taken as well. A read that
// fails for a reason other than a missing row makes the number unusable.
int CbChequeNumberUsable(const char *cheque, const char *bank)
{
    char key[CBCHQ_M_KEY1_LEN + 1];
    CbchqRecKey1(key, bank, cheque);
    CbchqRec row{};
    const int status = read_register(key, row);
    if (status == MISSING) return -1;
    if (status < 0) return 0;
    return CbDuplicateChequeAction(cheque) == CHEQUE_REFUSED ? 0 : -1;
}

// Nothing is written, so another process can still take the number afterwards; CbTakeChequeNumber
// is the call that records it.
int CbReserveChequeNumber(double *number, const char *bank, const char *kind, int *allow_all, int *skip_all)
{
    return reserve(number, bank, kind, allow_all, skip_all) == NOT_RESERVED ? 0 : -1;
}

int CbTakeChequeNumber(double *number, const char *bank, const char *kind, int *allow_all, int *skip_all)
{
    for (;;) {
        const Reserved got = reserve(number, bank, kind, allow_all, skip_all);
        if (got != FREE) return got == NOT_RESERVED ? 0 : -1;
        const std::string cheque = FormatChequeNumber(*number, kind);
        const int status = write_taken(register_key(bank, *number, kind), bank, cheque.c_str());
        if (status >= 0) return -1;
        // The register row is not locked between reserve and the write, so another process can get
        // in first. Only that case moves on to the next number; any other failure ends the call.
        if (status != DUPLICATE) return 0;
        *number += 1;
    }
}

// Operation 2 empties the list and leaves it uncreated, 1 empties it and starts a new one, and
// other values return it as it is, creating it if needed. The returned pointer is the same each
// time, but emptying discards the records behind it.
LinkedList *CbSkippedChequeList(int operation)
{
    const bool created = g_skipped.created == LIST_CREATED;
    if (operation == 2 || (operation == 1 && created)) {
        if (created) ListDestroy(&g_skipped);
        g_skipped = LinkedList{};
        if (operation == 2) return &g_skipped;
    }
    if (g_skipped.created != LIST_CREATED) ListCreateUnique(&g_skipped, CBCHQ_M_KEY1_LEN + 1, CBCHQ_M_KEY1_LEN);
    return &g_skipped;
}

int CbReserveRunChequeNumbers(double next, const char *bank, int run_handle, double, const char *run_kind,
                              const CbbankRec *bank_record, int currency_check)
{
    double number = next;
    std::string previous;
    for (;;) {
        CbChequeRunRow row{};
        char key[FILE_KEY_LEN + 1] = "";
        if (AReadRow(run_handle, 2, key, 1, 0, row) < 0 || *Geterrcode() < 0) return 1;
        PlitemRec item{};
        if (!read_item(row, item) || !item_payable(item, bank_record, currency_check)) continue;
        if (run_kind && fieldtext::trimmed(run_kind) == "B") continue;
        const std::string supplier = fieldtext::trimmed(row.supplier, sizeof row.supplier);
        // Only the last supplier given a number is compared, so rows share a number when they are
        // adjacent: A, A, B uses two numbers, but A, B, A uses three.
        if (supplier == previous) continue;
        if (!CbReserveChequeNumber(&number, bank, "REC", nullptr, nullptr)) return 0;
        // The reservation leaves no row behind, so without this step the next supplier would be
        // given the same number.
        number += 1;
        previous = supplier;
    }
}

} // extern "C"

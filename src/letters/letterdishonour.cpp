// The dishonour of a sales letter and what it moves: the letter's item, the
// letter itself, the posting of the change, and the items (and a charge
// letter) that carry the reopened debt on. A dishonour is one unit: every
// row it writes is kept together or none is, and a row another process holds
// is waited for outside the transaction, never inside it.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar.h"
#include "controlaccounts.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "docheader.h"
#include "docledger.h"
#include "counters.h"
#include "currency_services.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "letterdishonour.h"
#include "lettergen.h"
#include "letterio.h"
#include "letteritems.h"
#include "lettermatrix.h"
#include "letterpost.h"
#include "lettertables.h"
#include "paycats.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "vatreg.h"

namespace {

constexpr const char *kEnd = nullptr;
constexpr int kSlot = 2;

std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

std::string today()
{
    gettime();
    return Getsysdate();
}

// The account (8) and reference (10) of an item key.
std::string key_account(const std::string &key) { return key.substr(0, std::min<size_t>(8, key.size())); }
std::string key_reference(const std::string &key) { return key.size() > 8 ? key.substr(8, 10) : std::string(); }

bool all_currency_switches()
{
    return IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed() && IsDa0814Installed() &&
           IsDa0918Installed();
}

// Reads a ledger item for update under the ledger's pop-up: LOCKED at once
// inside a transaction that holds the write lock (for the caller to fail and
// wait outside it).
bool read_item_for_update(int file, const std::string &item_key, void *row, void *ext, const char *locked_message)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, fieldtext::printed("%-8.8s%-10.10s", key_account(item_key).c_str(),
                                            key_reference(item_key).c_str()).c_str());
    if (ext) SelectExtensions(file, -1);
    const LockWait wait = {file, key, FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED, locked_message, key, nullptr};
    FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        std::memcpy(k, key, sizeof k);
        FileReadX(file, kSlot, -1, 'D', 1, k, 1, row, ext, 0, 0, 0);
        return *Geterrcode();
    });
    return *Geterrcode() >= 0;
}

bool rewrite_item(int file, void *row, void *ext, size_t row_size, size_t ext_size)
{
    if (ext) SelectExtensions(file, -1);
    const bool ok = FileRewriteX(file, kSlot, -1, row, ext, nullptr, (int)row_size, (int)ext_size) != 0 &&
                    *Geterrcode() >= 0;
    {
        KeepStatus keep;
        FileUnlock(file, kSlot);
    }
    return ok;
}

// The message of an action's batch log line; null for none.
const char *log_message(char action)
{
    switch (action) {
    case 'A': return "accept_letter";
    case 'D': return "dishonour_letter";
    case 'H': return "honour_letter";
    case 'I': return "disconv_letter";
    case 'L': return "loan_letter";
    case 'P': return "present_letter";
    case 'd': return "discount_letter";
    default: return nullptr;
    }
}

// Moves the pending-VAT rows of one VAT reference to another, each keeping
// its five-character sequence.
bool move_vat_rows(const std::string &from, const std::string &to)
{
    // A blank reference would take every row of the table.
    if (text(from.c_str()).empty()) return true;
    const std::string prefix = fieldtext::printed("%-10.10s", from.c_str());
    for (;;) {
        CecpvatRow row{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, prefix.c_str());
        if (!FileReadRow(TABLE_CECPVAT, kSlot, 'N', 1, key, 1, row) || *Geterrcode() < 0 ||
            std::strncmp(row.key_text, prefix.c_str(), 10) != 0) {
            KeepStatus keep;
            FileUnlock(TABLE_CECPVAT, kSlot);
            break;
        }
        CecpvatRow moved = row;
        const std::string sequence(row.key_text + 10, strnlen(row.key_text + 10, 5));
        fieldtext::copy(moved.key_text, fieldtext::printed("%-10.10s%-5.5s", to.c_str(), sequence.c_str()).c_str());
        if (!FileErase(TABLE_CECPVAT, kSlot) || *Geterrcode() < 0) return false;
        if (!FileWriteRow(TABLE_CECPVAT, kSlot, moved) || *Geterrcode() < 0) return false;
    }
    Seterrcode(NOERROR);
    return true;
}

// A test's crash (test-only, ORDFEED_TEST_KILL_DISHONOUR): the process ends
// without a word at the named point of the open transaction.
void test_kill_point(const char *point)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_DISHONOUR");
    if (at && std::strcmp(at, point) == 0) raise(SIGKILL);
}

struct Dishonour {
    LetterRec *letter = nullptr;
    const CmlettsX *ext = nullptr;
    std::string item_key, batch, group_given;
    const SlcustRec *customer = nullptr;
    LinkedList *list = nullptr;
    std::string account;                  // the dishonour account
    char previous = ' ', action = 'D';
    std::string item_kind;
    // Outcome, for the pop-ups after the commit.
    std::string invoice_key, charge_key;
    LetterRec charge_letter{};
    bool held = false;
    bool changed = false;     // the letter's state moved under the caller
    int result = DISHONOUR_FAILED;
};

bool dishonour(Dishonour &d)
{
    LetterRec &letter = *d.letter;
    d.held = false;
    d.invoice_key.clear();
    d.charge_key.clear();
    const bool protocols = IsDa0370Installed() != 0;
    if (dbi_write_lock(FileHandle(TABLE_SYSDIR, kSlot)) < 0) {
        d.held = true;
        return false;
    }
    // The letter as it is now: another process may have changed it since the
    // caller read it, and a change is made from the state it is in.
    {
        LetterRec now{};
        CmlettsX now_ext{};
        char k[FILE_KEY_LEN + 1];
        LetterRecKey1(k, text(letter.letter_no).c_str());
        // Read under its lock, held to the transaction's end: a dishonour
        // of the same letter in another process is waited for, then seen.
        const int found = FindLetter(k, 1, 1, &now, &now_ext);
        if (!found && *Geterrcode() != MISSING) {
            d.held = true;
            return false;
        }
        if (!found || LetterState(&now) != d.previous) {
            d.changed = true;
            Seterrcode(ERROR);
            return false;
        }
        Seterrcode(NOERROR);
    }
    // The posting group: the batch's, or a group of its own.
    if (!d.batch.empty()) fieldtext::copy(letter.posting_group, d.group_given.c_str());
    else fieldtext::copy(letter.posting_group, text(LedgerPostingGroup("")).c_str());

    char number[16] = "";
    if (!CmNextLetterNumber(number)) {
        d.held = *Geterrcode() == LOCKED;
        return false;
    }
    const std::string new_key = fieldtext::printed("%-8.8sCP%-8.8s", key_account(d.item_key).c_str(), number);

    LetterItemChange before{};
    const int changed = CmLetterItemStateChange(
        d.action, d.item_key.c_str(), letter.vat_date, protocols ? letter.vat_year : "",
        protocols ? letter.vat_period : "", d.account.c_str(), letter.posting_group, 0, 0, &before);
    if (changed != 0) {
        d.held = *Geterrcode() == LOCKED;
        return false;
    }

    // The letter is dishonoured, in the period of its VAT date.
    letter.status[2] = 'D';
    char period[8] = "", year[8] = "";
    CalendarPeriodOfDate(letter.vat_date, period, year);
    fieldtext::copy(letter.vat_period, text(period).c_str());
    fieldtext::copy(letter.vat_year, fieldtext::printed("%04d", FourDigitYear(std::atoi(text(year).c_str()))).c_str());
    if (!WriteLetter(&letter, d.ext, '2')) {
        d.held = *Geterrcode() == LOCKED;
        return false;
    }
    test_kill_point("letter");

    char document[32] = "", line[8] = "", type[8] = "", form[8] = "";
    if (IsNlDocumentKeyOn("SL") && SlItemDocNextLine(d.item_key.c_str(), document, line, letter.vat_date))
        DocTypeForKind("814", 'D', type, form);
    Seterrcode(NOERROR);

    char state[2] = {d.action, '\0'};
    const char previous[2] = {d.previous, '\0'};
    if (!CmPostLetterChange(state, &letter, before.old_account, d.account.c_str(), -letter.base_value,
                            letter.base_value, d.ext, d.list, d.batch.c_str(), document, line, type, form, previous)) {
        d.held = *Geterrcode() == LOCKED;
        return false;
    }

    if (CmItemHasCrossReference(d.item_key.c_str())) {
        DishonourItemCall call{};
        call.kind = "INV";
        call.item_key = d.item_key.c_str();
        call.letter = &letter;
        call.ext = d.ext;
        call.customer = d.customer;
        call.dishonour_account = d.account.c_str();
        call.batch_reference = d.batch.c_str();
        call.posting_group = letter.posting_group;
        call.list = d.list;
        call.before = &before;
        char invoice_key[32];
        fieldtext::copy(invoice_key, new_key.c_str());
        if (!CmLetterDishonourItem(&call, nullptr, nullptr, invoice_key)) return false;
        const double amount =
            all_currency_switches() ? std::fabs(letter.currency_value) : letter.letter_value;
        if (!SlLetterXref(&letter, new_key.c_str(), "INV", amount)) return false;
        d.invoice_key = new_key;
        if (d.item_kind == "COP") {
            call.kind = "COP";
            CmlettsX charge_ext{};
            char charge_key[32] = "";
            if (!CmLetterDishonourItem(&call, &d.charge_letter, &charge_ext, charge_key)) return false;
            d.charge_key = charge_key;
            if (protocols && !move_vat_rows(before.vat_reference, key_reference(d.charge_key))) return false;
            if (!CmCloseSlItem(new_key.c_str())) return false;
            if (!SlLetterXref(&d.charge_letter, new_key.c_str(), "COP", amount)) return false;
        }
    }
    Seterrcode(NOERROR);
    return true;
}

} // namespace

extern "C" {

void CmLogLetterAction(char action, const LetterRec *letter)
{
    const char *id = log_message(action);
    if (!id) return;
    const AppContextScope context("cm", "batch_update");
    const std::string line = text(fmsg(id, text(letter->letter_no).c_str(), text(letter->customer_inv, 8).c_str(),
                                       text(letter->customer_inv + 8, 10).c_str(), kEnd));
    if (sysopen() < 0) return;
    useprint("sys_form", 0);
    printfld("sys_log_details", "message", line.c_str(), 0);
    endprint("sys_form");
    sysclose();
}

int CmCloseSlItem(const char *item_key)
{
    SlitemRec item{};
    SlitemX x{};
    const std::string key = text(item_key);
    if (!read_item_for_update(TABLE_SLITEM, key, &item, &x, "sl_record_locked")) {
        const int status = *Geterrcode();
        Seterrcode(status);
        return 0;
    }
    item.value = item.outstanding = 0;
    x.trn_uamount = 0;
    fieldtext::copy(item.status, "C");
    return rewrite_item(TABLE_SLITEM, &item, &x, sizeof item, sizeof x) ? 1 : 0;
}

int CmClosePlItem(const char *item_key)
{
    PlitemRec item{};
    const std::string key = text(item_key);
    if (!read_item_for_update(TABLE_PLITEM, key, &item, nullptr, "pl_record_locked")) return 0;
    item.base_outstanding = item.outstanding = 0;
    fieldtext::copy(item.status, "C");
    return rewrite_item(TABLE_PLITEM, &item, nullptr, sizeof item, 0) ? 1 : 0;
}

int CmItemHasCrossReference(const char *item_key)
{
    const std::string key = text(item_key);
    const std::string account = key_account(key), reference = text(key_reference(key).c_str());
    KeepStatus keep;
    if (IsDa0167Installed()) {
        SlxrefrRec row{};
        char k[FILE_KEY_LEN + 1];
        SlxrefrRecKey1(k, account.c_str(), reference.c_str(), "");
        return FileReadRow(TABLE_SLXREFR, kSlot, 'N', 1, k, 0, row) && *Geterrcode() >= 0 &&
                       fieldtext::same_padded(row.customer, account.c_str(), 8) &&
                       fieldtext::same_padded(row.batch_item_no, reference.c_str(), 10)
                   ? -1
                   : 0;
    }
    SlxrefRec row{};
    char k[FILE_KEY_LEN + 1];
    SlxrefRecKey1(k, account.c_str(), reference.c_str());
    return FileReadRow(TABLE_SLXREF, kSlot, 'D', 1, k, 0, row) && *Geterrcode() >= 0 ? -1 : 0;
}

int CmNextLetterNumber(char *number)
{
    const int handle = FileHandle(TABLE_SYSDIR, kSlot);
    if (handle < 0) return 0;
    SysdirRec row{};
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, "CMLASTLETT");
    const LockWait wait = {TABLE_SYSDIR, "CMLASTLETT", FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED,
                           "CMLASTLETT_locked", "CMLASTLETT", nullptr};
    FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        std::memcpy(k, key, sizeof k);
        return AReadRow(handle, DBI_READ_D, k, 1, 1, row);
    });
    const int status = *Geterrcode();
    if (status < 0 && status != MISSING) return 0;
    const bool missing = status == MISSING;
    char next[16];
    NextFreeLetterNumber(missing ? 0 : std::atol(text(row.key_value).c_str()), next);
    const int written = StoreLastLetterNumber(&row, missing, next);
    // Another process created the missing key first: held, to be tried again.
    if (written == DUPLICATE && missing) Seterrcode(LOCKED);
    if (written < 0) return 0;
    std::memcpy(number, next, 11);
    return 1;
}

int CmWriteNewLetter(const char *number, const char *posting_group, char state, LetterRec *letter, CmlettsX *ext)
{
    fieldtext::copy(letter->letter_no, text(number).c_str());
    fieldtext::copy(letter->status, fieldtext::printed("CP%c", state).c_str());
    fieldtext::copy(letter->posting_group, text(posting_group).c_str());
    return WriteLetter(letter, ext, '1');
}

int CmLetterItemStateChange(char state, const char *item_key, const char *date, const char *year,
                            const char *period, const char *new_account, const char *posting_group,
                            double discount_currency, double discount_base, LetterItemChange *out)
{
    const std::string key = text(item_key);
    const bool protocols = IsDa0370Installed() != 0;
    const bool details = IsDa0417Installed() != 0;
    SlitemRec item{};
    SlitemX x{};
    if (!read_item_for_update(TABLE_SLITEM, key, &item, &x, "sl_record_locked")) {
        if (*Geterrcode() == LOCKED) return -2;
        KeepStatus keep;
        fpopmsg("sl_record_missing", key.c_str(), kEnd);
        return -1;
    }
    LetterItemChange before{};
    if (state == 'D' || state == 'I') {
        item.cop_status[0] = 'D';
        fieldtext::copy(before.vat_mark, text(x.vat_type).c_str());
        fieldtext::copy(before.vat_register, text(x.vat_register).c_str());
        fieldtext::copy(before.protocol, text(x.vat_protocol).c_str());
    } else {
        item.cop_status[0] = state;
    }
    item.cop_status[1] = '\0';
    fieldtext::copy(before.old_account, text(item.control_account).c_str());
    if (details) {
        if (!text(new_account).empty()) fieldtext::copy(item.control_account, text(new_account).c_str());
        if (!text(posting_group).empty()) fieldtext::copy(item.transaction_group, text(posting_group).c_str());
    }
    if (protocols) fieldtext::copy(before.vat_reference, key_reference(key).c_str());

    if (state == 'H' || state == 'D' || state == 'I') {
        if (item.value >= 0 || ((state == 'D' || state == 'I') && !CmItemHasCrossReference(key.c_str()))) {
            item.value = item.outstanding = 0;
            fieldtext::copy(item.status, "C");
            if (IsDa0814Installed() && x.mc_extension[0] == 'Y') x.trn_uamount = 0;
            if (IsDa0167Installed()) fieldtext::copy(x.date_closed, text(date).c_str());
        }
        const char mark = x.vat_type[0];
        if (protocols && (mark == 'P' || (mark == 'N' && state == 'I'))) CmLetterPendingVatPending();
    }
    if (details && state == 'd') {
        char value[32] = "";
        if (ReadSysKey("CMDISCITEM", value) && text(value) == "YES") {
            item.outstanding = discount_currency;
            item.value = discount_base;
            if (IsDa0814Installed() && x.mc_extension[0] == 'Y') {
                x.trn_uamount = item.doc_value == 0 || discount_currency == 0
                                    ? 0
                                    : voskround(x.trn_amount * discount_currency / item.doc_value,
                                                CurrDecimals(text(x.trn_currency).c_str()));
            }
        }
        Seterrcode(NOERROR);
    }
    if (!rewrite_item(TABLE_SLITEM, &item, &x, sizeof item, sizeof x)) return -2;
    if (out) *out = before;
    return 0;
}

int CmLetterDishonourItem(const DishonourItemCall *call, LetterRec *new_letter, CmlettsX *new_ext,
                          char *new_item_key)
{
    const DishonourItemCall &c = *call;
    const std::string kind = text(c.kind);
    const bool charge = kind == "COP";
    if (IsNlDocumentKeyOn("SL") && IsDa0417Installed()) CmDishonourItemDocumentPending();
    if (all_currency_switches()) CmDishonourItemAccountCurrencyPending();
    char value[32] = "";
    const bool date_order = ReadSysKey("VATPROTSEQ", value) && text(value) == "YES";
    LetterRec letter = *c.letter;
    CmlettsX ext = c.ext ? *c.ext : CmlettsX{};
    const std::string code1 = c.customer ? text(c.customer->control_code) : "";
    const std::string code2 = c.customer ? text(c.customer->currency, 3) : "";

    char account[LETTER_ACCOUNT_SIZE + 8] = "";
    fieldtext::copy(account, sizeof account, text(c.dishonour_account).c_str());
    if (text(account).empty())
        ControlAccountByCode('R', code1.c_str(), letter.source_code, code2.c_str(), "CA", account);

    std::string group = text(letter.posting_group);
    char state = ' ';
    bool keep_sign = false;
    char number[16] = "";
    if (charge) {
        if (!CmNextLetterNumber(number)) return 0;
        CmPayTypeRec type{};
        state = 'U';
        {
            const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
            if (ReadPaymentType(ext.pay_type, 0, &type)) {
                state = type.acceptance[0] == 'A' ? 'A' : 'U';
                keep_sign = type.debit_credit[0] == 'D';
            }
        }
        char charge_account[LETTER_ACCOUNT_SIZE + 8] = "";
        const int found = CmMatrixAccounts(ext.pay_type, state, 'R', code1.c_str(), letter.source_code, code2.c_str(),
                                           letter.bank_code, charge_account);
        fieldtext::copy(account, sizeof account, text(charge_account).c_str());
        if (found == -1) group = text(c.batch_reference).empty() ? text(LedgerPostingGroup("")) : text(c.posting_group);
        else group.clear();
        Seterrcode(NOERROR);
        if (!CmWriteNewLetter(number, group.c_str(), state, &letter, &ext)) return 0;
        if (new_letter) *new_letter = letter;
        if (new_ext) *new_ext = ext;
    }

    // The new item starts as a copy of the dishonoured letter's own item.
    SlitemRec item{};
    SlitemX x{};
    {
        char k[FILE_KEY_LEN + 1];
        const std::string key = text(c.item_key);
        SlitemRecKey1(k, key_account(key).c_str(), text(key_reference(key).c_str()).c_str());
        SelectExtensions(TABLE_SLITEM, -1);
        if (!FileReadX(TABLE_SLITEM, kSlot, -1, 'D', 1, k, 0, &item, &x, 0, sizeof item, sizeof x) ||
            *Geterrcode() < 0) {
            KeepStatus keep;
            fpopmsg("sl_record_missing", key.c_str(), kEnd);
            return 0;
        }
    }
    if (c.before) {
        fieldtext::copy(x.vat_type, c.before->vat_mark);
        fieldtext::copy(x.vat_register, c.before->vat_register);
        fieldtext::copy(x.vat_protocol, c.before->protocol);
    }
    std::string key = text(new_item_key);
    if (charge) {
        key = fieldtext::printed("%-8.8sCP%-8.8s", text(item.account, 8).c_str(), number);
        if (x.vat_type[0] == 'P') {
            char protocol[16] = "";
            if (!CeNextProtocolNumber(protocol, x.vat_register, letter.vat_date, date_order)) {
                KeepStatus keep;
                fpopmsg("cant_get_protocol", text(x.vat_register).c_str(), kEnd);
                printlog(fmsg("cant_get_protocol", text(x.vat_register).c_str(), kEnd), kEnd);
                return 0;
            }
            fieldtext::copy(x.vat_protocol, text(protocol).c_str());
        }
        fieldtext::copy(new_item_key, 19, key.c_str());
    }
    fieldtext::copy(item.account, sizeof item.account, key_account(key).c_str());
    fieldtext::copy(item.item_ref, text(key_reference(key).c_str()).c_str());
    fieldtext::copy(item.doc_type, kind.c_str());
    fieldtext::copy(item.user_name, ch_getuser());
    fieldtext::copy(item.user_date, today().c_str());
    fieldtext::copy(item.status, "O");
    fieldtext::copy(item.control_account, text(account).c_str());
    fieldtext::copy(item.transaction_group, group.c_str());
    fieldtext::copy(item.short_name, text(letter.source_code).c_str());
    fieldtext::copy(item.effective_date, text(letter.vat_date).c_str());
    fieldtext::copy(item.origin_period, text(letter.vat_period).c_str());
    fieldtext::copy(item.origin_year,
                    fieldtext::printed("%4d", FourDigitYear(std::atoi(text(letter.vat_year).c_str()))).c_str());
    std::snprintf(item.transaction_day, sizeof item.transaction_day, "%8d", datchk(item.item_date));
    item.base_value = item.value = std::fabs(letter.base_value);
    item.doc_value = item.outstanding = std::fabs(letter.letter_value);
    if (charge) {
        item.cop_status[0] = state;
        item.cop_status[1] = '\0';
        if (!keep_sign) {
            item.base_value = -item.base_value;
            item.doc_value = -item.doc_value;
            item.value = item.outstanding = 0;
        }
    } else {
        std::memset(item.cop_status, 0, sizeof item.cop_status);
    }
    SelectExtensions(TABLE_SLITEM, -1);
    if (!FileWriteX(TABLE_SLITEM, kSlot, -1, &item, &x, 1, sizeof item, sizeof x) || *Geterrcode() < 0) {
        KeepStatus keep;
        printlog(fmsg("dishonour_item_not_written", key.c_str(), kind.c_str(), kEnd), kEnd);
        return 0;
    }
    {
        KeepStatus keep;
        FileUnlock(TABLE_SLITEM, kSlot);
    }
    if (charge) {
        char posted_state[2] = {state, '\0'};
        if (!CmPostLetterChange(posted_state, &letter, text(c.dishonour_account).c_str(), text(account).c_str(),
                                -letter.base_value, letter.base_value, &ext, c.list, text(c.batch_reference).c_str(),
                                "", "", "", "", "D"))
            return 0;
    }
    return 1;
}

int CmDishonourLetter(LetterRec *letter, const CmlettsX *ext, const char *item_key, int interactive,
                      const SlcustRec *customer, const char *batch_reference, const char *posting_group,
                      LinkedList *list)
{
    Dishonour d;
    d.letter = letter;
    d.ext = ext;
    d.item_key = fieldtext::printed("%-18.18s", text(item_key).c_str());
    d.customer = customer;
    d.batch = text(batch_reference);
    d.group_given = text(posting_group);
    d.list = list;
    d.previous = LetterState(letter);
    const std::string code1 = customer ? text(customer->control_code) : "";
    const std::string code2 = customer ? text(customer->currency, 3) : "";
    char account[LETTER_ACCOUNT_SIZE + 8] = "";
    if (!CmMatrixDishonourAccount(ext ? ext->pay_type : "", d.previous, 'R', code1.c_str(), letter->source_code,
                                  code2.c_str(), letter->bank_code, account)) {
        return DISHONOUR_NO_ACCOUNT;
    }
    d.account = text(account);
    d.action = d.previous == 'H' ? 'I' : 'D';
    d.item_kind = CmMatrixDishonourItemKind(ext ? ext->pay_type : "", d.previous);

    const LetterRec before = *letter;
    int waits = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            *letter = before;
            return dishonour(d);
        },
        [&] {
            if (!d.held) return false;
            if (waits == 0)
                printlog(fmsg("letter_posting_busy", text(letter->letter_no).c_str(), kEnd), kEnd);
            if (++waits > FileLockWaitLimit()) return false;
            FileLockPause(1);
            return true;
        });
    if (!kept) {
        const int status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
        *letter = before;
        {
            KeepStatus keep;
            printlog(fmsg(d.changed ? "letter_changed_meanwhile" : "dishonour_not_written",
                          text(before.letter_no).c_str(), kEnd),
                     kEnd);
        }
        Seterrcode(status);
        return DISHONOUR_FAILED;
    }
    if (interactive) {
        if (!d.invoice_key.empty()) fpopmsg("dish_inv", text(letter->letter_no).c_str(), d.invoice_key.c_str(), kEnd);
        if (!d.charge_key.empty())
            fpopmsg("dish_cop", text(d.charge_letter.letter_no).c_str(), d.charge_key.c_str(), kEnd);
    } else {
        CmLogLetterAction('D', letter);
    }
    Seterrcode(NOERROR);
    return DISHONOUR_DONE;
}

} // extern "C"

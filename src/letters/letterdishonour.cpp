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
#include "keyformats.h"
#include "korel.h"
#include "korprint.h"
#include "letterdishonour.h"
#include "lettergen.h"
#include "letterio.h"
#include "letteritems.h"
#include "lettermatrix.h"
#include "letternl.h"
#include "letterpost.h"
#include "lettertables.h"
#include "paycats.h"
#include "plletters.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "vatletters.h"
#include "vatmove.h"
#include "vatreg.h"

namespace {

// Closes the argument lists of fmsg, fpopmsg and printlog.
constexpr const char *kEnd = nullptr;
// A rewrite, erase or unlock names the table and this slot but no key, so it must follow the read
// of the row it means, with no other read of that table through the slot in between.
constexpr int kSlot = 2;

// Turns null into empty text, so optional arguments can be passed straight in. width bounds the
// read of a field that may fill its whole length.
std::string text(const char *s, size_t width = std::string::npos)
{
    return s ? fieldtext::trimmed(s, width) : std::string();
}

// A letter's item is keyed by the account, "CP" and the letter's number.
std::string letter_number_of(const std::string &item_key)
{
    // For ACC00001CP00000123 the third part is 00000123.
    LetterItemKeyParts parts{};
    LetterItemKeySplit(item_key.c_str(), &parts);
    return text(parts.part3);
}

std::string today()
{
    gettime();
    return Getsysdate();
}

// The account (8) and reference (10) of an item key.
std::string key_account(const std::string &key)
{
    char account[9], reference[11];
    SplitLedgerItemKey(key.c_str(), account, reference);
    return account;
}
std::string key_reference(const std::string &key)
{
    char account[9], reference[11];
    SplitLedgerItemKey(key.c_str(), account, reference);
    return reference;
}

// All the switches must be on together. They decide the cross-reference amount in dishonour and,
// in CmLetterDishonourItem, which currency the raised item's own amounts are in.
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
    // Callers pass trimmed keys, so both halves are padded again to 8 and 10 characters.
    fieldtext::copy(key, fieldtext::printed("%-8.8s%-10.10s", key_account(item_key).c_str(),
                                            key_reference(item_key).c_str()).c_str());
    if (ext) SelectExtensions(file, -1);
    // Asks the user when someone can be asked, and otherwise waits for a limited time.
    const LockWait wait = {file, key, FileLockCanAsk() ? LOCK_ASK : LOCK_WAIT_BOUNDED, locked_message, key, nullptr};
    FileWaitForRow(wait, [&] {
        // Each try gets a fresh copy of the key, as the read is handed a buffer it may write to.
        char k[FILE_KEY_LEN + 1];
        std::memcpy(k, key, sizeof k);
        FileReadX(file, kSlot, -1, 'D', 1, k, 1, row, ext, 0, 0, 0);
        return *Geterrcode();
    });
    // The status is left in place: callers test it for LOCKED to tell a held row from a missing
    // one.
    return *Geterrcode() >= 0;
}

// Needs the row to have been read under lock by read_item_for_update. The outcome is fixed before
// the unlock, and the row is unlocked whether or not the rewrite worked.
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
    // Case matters: D is a dishonour, d a discount.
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
    // Each pass looks up the bare prefix again; the row moved before is gone from it, so the next
    // one comes up. The two references must differ, or the loop would keep finding the rows it has
    // just written.
    for (;;) {
        CecpvatRow row{};
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, prefix.c_str());
        // The read may return a row beyond the prefix, so the end shows either as no row or as a
        // row of another reference. The read asked for a lock, which is let go here.
        if (!FileReadRow(TABLE_CECPVAT, kSlot, 'N', 1, key, 1, row) || *Geterrcode() < 0 ||
            std::strncmp(row.key_text, prefix.c_str(), 10) != 0) {
            KeepStatus keep;
            FileUnlock(TABLE_CECPVAT, kSlot);
            break;
        }
        CecpvatRow moved = row;
        // Only the reference part of the key changes, so the sequence and the rest of the row go
        // over as they are.
        CecpvatKeyParts parts{};
        CecpvatKeySplit(row.key_text, &parts);
        fieldtext::copy(parts.part1, to.c_str());
        CecpvatKeyBuild(moved.key_text, &parts);
        // The erase acts on the row just read, so it comes before the write through the same slot.
        // A failure between the two is left to the caller's transaction, which keeps both or
        // neither.
        if (!FileErase(TABLE_CECPVAT, kSlot) || *Geterrcode() < 0) return false;
        if (!FileWriteRow(TABLE_CECPVAT, kSlot, moved) || *Geterrcode() < 0) return false;
    }
    // The loop ends on a read that may have found nothing, and its status must not look like a
    // failure to the caller.
    Seterrcode(NOERROR);
    return true;
}

// A test's crash (test-only, ORDFEED_TEST_KILL_DISHONOUR): the process ends
// without a word at the named point of the open transaction.
void test_kill_point(const char *point)
{
    const char *at = std::getenv("ORDFEED_TEST_KILL_DISHONOUR");
    // SIGKILL cannot be caught, so no destructor or rollback code of this process runs and the
    // transaction is left open as a real crash would leave it.
    if (at && std::strcmp(at, point) == 0) raise(SIGKILL);
}

// The pending VAT of a letter's item at its change of state: what the VAT
// register moves for the event and, unless the letter is dishonoured before
// it was honoured, the transfer of it out of (or, for 'I', back into)
// pending. The item's VAT fields take what the register gives them, unless
// keep_fields. False when the register refused the move or the transfer was
// not posted: the change is then not made.
struct ItemVat {
    // Selects the ledger code and which of the two transfer routines is called.
    bool sales;
    char state;
    std::string key;                  // the item's key
    // Borrowed from the caller's arguments, so the struct must not outlive them.
    const char *date, *year, *period;
    std::string currency, posting_group, invoice_date, closing_date;
    // Set at honour under DA0417: the register still moves, but the item's mark, register and
    // protocol stay as they were.
    bool keep_fields;
};

// reg and protocol go in as the item holds them and come back, with mark, as the register leaves
// them. They may have changed even when false is returned, so the caller must then drop its copy
// of the item and not rewrite it.
bool item_pending_vat(const ItemVat &c, char *mark, char *reg, char *protocol)
{
    char value[64] = "";
    // Two decimals apply when LOCALDEC is missing or blank.
    const int decimals = ReadSysKey("LOCALDEC", value) && !text(value).empty() ? std::atoi(value) : 2;
    const bool date_order = ReadSysKey("VATPROTSEQ", value) && text(value) == "YES";
    const std::string pending = ReadSysKey("CEPENDVAT", value) ? text(value) : "";
    Seterrcode(NOERROR);
    // Named locals and not temporaries, because the event holds plain pointers into them until the
    // register call is done.
    const std::string reference = key_reference(c.key), account = key_account(c.key);
    VatLetterEvent e{};
    e.event_ref = reference.c_str();
    e.letter_ref = reference.c_str();
    e.mode = "ALL";
    e.account = account.c_str();
    e.currency = c.currency.c_str();
    e.ledger = c.sales ? "SL" : "PL";
    e.decimals = decimals;
    e.date_order = date_order;
    e.key3_year = c.year;
    e.key3_period = c.period;
    e.pending_account = pending.c_str();
    e.event = c.state;
    e.protocol_date = c.closing_date.c_str();
    e.year = c.year;
    e.period = c.period;
    fieldtext::copy(e.reg_code, text(reg).c_str());
    fieldtext::copy(e.protno, text(protocol).c_str());
    LinkedList list{};
    CmCreatePendingVatList(&list);
    int result = VAT_MOVE_DONE;
    const bool moved = VatRegisterCmLine(&e, &result, &list) != 0;
    // A letter that pays no document with pending VAT moves nothing.
    bool ok = moved || result == VAT_MOVE_DONE;
    if (moved && !c.keep_fields) {
        fieldtext::copy(mark, 2, e.line_kind);
        fieldtext::copy(reg, 4, e.reg_code);
        fieldtext::copy(protocol, 11, e.protno);
    }
    // With an empty list there is nothing to transfer, and the change goes ahead.
    if (ok && c.state != 'D' && list.count > 0) {
        const char transfer_state = c.state == 'I' ? 'D' : c.state;
        const std::string letter_no = letter_number_of(c.key);
        ok = (c.sales ? CmPendingVatTransfer : CmPlPendingVatTransfer)(
                 transfer_state, &list, c.period, c.date, c.posting_group.c_str(), letter_no.c_str(),
                 c.invoice_date.c_str(), c.key.c_str()) != 0;
    }
    // Freed before the outcome is looked at, so success and failure both release it.
    ListDestroy(&list);
    if (!ok) {
        KeepStatus keep;
        printlog(fmsg("letter_vat_not_moved", c.key.c_str(), std::to_string(result).c_str(), kEnd), kEnd);
    }
    return ok;
}

// The invoice date of a sales letter, found by the number its item's key
// carries after the account and "CP".
std::string sales_letter_invoice_date(const std::string &item_key)
{
    LetterRec letter{};
    CmlettsX ext{};
    char k[FILE_KEY_LEN + 1];
    LetterRecKey1(k, letter_number_of(item_key).c_str());
    KeepStatus keep;
    // A letter that is not found gives an empty date, and the VAT move goes on without one.
    return FindLetter(k, 1, 0, &letter, &ext) ? text(letter.invoice_date) : "";
}

// One dishonour's inputs and outcome, shared by the repeated attempts under RunWholeOrWait.
// CmDishonourLetter sets the inputs once; dishonour clears the keys and held at the start of each
// attempt, so an undone try leaves no keys to be shown.
struct Dishonour {
    LetterRec *letter = nullptr;
    const CmlettsX *ext = nullptr;
    // group_given counts only when batch is filled; without a batch the group comes from
    // LedgerPostingGroup.
    std::string item_key, batch, group_given;
    const SlcustRec *customer = nullptr;
    LinkedList *list = nullptr;
    std::string account;                  // the dishonour account
    char previous = ' ', action = 'D';
    // COP asks for a charge letter on top of the reopened invoice item.
    std::string item_kind;
    // Outcome, for the pop-ups after the commit.
    std::string invoice_key, charge_key;
    LetterRec charge_letter{};
    // Set when a lock stood in the way; while it is false a failed attempt is not repeated.
    bool held = false;
    bool changed = false;     // the letter's state moved under the caller
    int result = DISHONOUR_FAILED;
};

// The body of the transaction: true keeps everything, false gives it up. The order follows what
// each step needs: the state check, a number for the new item, the old item's change (which
// supplies the old account and VAT marks), the letter, its posting, and last the raised items.
bool dishonour(Dishonour &d)
{
    LetterRec &letter = *d.letter;
    d.held = false;
    d.invoice_key.clear();
    d.charge_key.clear();
    const bool protocols = IsDa0370Installed() != 0;
    // Failing here costs nothing: no row has been written yet, and held sends the attempt round
    // again after a pause.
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
        // A failure other than a missing row is taken as a row held elsewhere and is tried again.
        if (!found && *Geterrcode() != MISSING) {
            d.held = true;
            return false;
        }
        // This is a real change and not a lock, so it is not retried: the account, the action and
        // the item kind were chosen for the earlier state and might no longer fit.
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
    // The counter is written in this transaction as well, so an undone attempt does not use up a
    // number.
    if (!CmNextLetterNumber(number)) {
        d.held = *Geterrcode() == LOCKED;
        return false;
    }
    // Eight characters of account, CP and eight of the number make the 18-character key: ACC00001
    // and 00000124 give ACC00001CP00000124.
    const std::string new_key = fieldtext::printed("%-8.8sCP%-8.8s", key_account(d.item_key).c_str(), number);

    LetterItemChange before{};
    // The letter's VAT year and period go in as they stand; they are replaced only further down.
    // before returns the item's account and VAT marks from ahead of the change, which the posting
    // and the raised items need.
    const int changed = CmLetterItemStateChange(
        d.action, d.item_key.c_str(), letter.vat_date, protocols ? letter.vat_year : "",
        protocols ? letter.vat_period : "", d.account.c_str(), letter.posting_group, 0, 0, &before);
    if (changed != 0) {
        // A missing item ends the attempt for good, while a held row lets it be tried again.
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
    // Without nominal documents, or when no next line is found for the item, type and form stay
    // empty and the posting is still made.
    if (IsNlDocumentKeyOn("SL") && SlItemDocNextLine(d.item_key.c_str(), document, line, letter.vat_date))
        DocTypeForKind("814", 'D', type, form);
    Seterrcode(NOERROR);

    char state[2] = {d.action, '\0'};
    const char previous[2] = {d.previous, '\0'};
    // The base value leaves the account the item had and goes to the dishonour account: for a
    // letter of 100, -100 and then 100. The purchase side passes the signs the other way round.
    if (!CmPostLetterChange(state, &letter, before.old_account, d.account.c_str(), -letter.base_value,
                            letter.base_value, d.ext, d.list, d.batch.c_str(), document, line, type, form, previous)) {
        d.held = *Geterrcode() == LOCKED;
        return false;
    }

    // CmLetterItemStateChange makes the same test and closes an item without a cross-reference at
    // zero, so there is no debt to raise again.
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
        // A writable copy, because the same parameter is an input for INV and an output for COP.
        char invoice_key[32];
        fieldtext::copy(invoice_key, new_key.c_str());
        if (!CmLetterDishonourItem(&call, nullptr, nullptr, invoice_key)) return false;
        // The cross-reference amount has to follow the currency switches, as the raised item's
        // amounts do.
        const double amount =
            all_currency_switches() ? std::fabs(letter.currency_value) : letter.letter_value;
        if (!SlLetterXref(&letter, new_key.c_str(), "INV", amount)) return false;
        d.invoice_key = new_key;
        // With COP the debt moves once more, from the invoice item just raised to a new charge
        // letter. The invoice item is still needed, because the charge letter's cross-reference
        // names it, but it is closed so that the debt stands open only once.
        if (d.item_kind == "COP") {
            call.kind = "COP";
            CmlettsX charge_ext{};
            char charge_key[32] = "";
            if (!CmLetterDishonourItem(&call, &d.charge_letter, &charge_ext, charge_key)) return false;
            d.charge_key = charge_key;
            // The pending VAT follows the debt: its rows go from the dishonoured item's reference
            // to that of the charge letter's item.
            if (protocols && !move_vat_rows(before.vat_reference, key_reference(d.charge_key))) return false;
            if (!CmCloseSlItem(new_key.c_str())) return false;
            if (!SlLetterXref(&d.charge_letter, new_key.c_str(), "COP", amount)) return false;
        }
    }
    Seterrcode(NOERROR);
    return true;
}


// Whether the purchase item (supplier 8, reference 10) has a cross-reference
// row under its own key.
bool pl_item_has_cross_reference(const std::string &item_key)
{
    const std::string account = key_account(item_key), reference = key_reference(item_key);
    PlxrefRec row{};
    char k[FILE_KEY_LEN + 1];
    PlxrefRecKey1(k, account.c_str(), reference.c_str());
    KeepStatus keep;
    // The read may return a row after the key, so supplier and reference are compared before the
    // row counts as the item's own.
    return FileReadRow(TABLE_PLXREF, kSlot, 'N', 1, k, 0, row) && *Geterrcode() >= 0 &&
           fieldtext::same_padded(row.customer, account.c_str(), 8) &&
           fieldtext::same_padded(row.batch_item_no, reference.c_str(), 10);
}

// The purchase letter's VAT date, period and year: its analysis codes 2 to 4.
const char *pl_vat_date(const PlLetterRec &l) { return l.analysis_2; }

// The supplier's codes for the matrix and the control accounts: its account
// type first, the letter's currency second.
std::string pl_holder_code(const PlsuppRec *supplier) { return supplier ? text(supplier->account_type) : ""; }

// The purchase twin of Dishonour, filled by CmDishonourPlLetter and worked on by pl_dishonour.
struct PlDishonour {
    PlLetterRec *letter = nullptr;
    // Used both for the posting and as the extension a charge letter starts from.
    const CmplletX *rates = nullptr;
    std::string item_key, batch, group_given;
    const PlsuppRec *supplier = nullptr;
    LinkedList *list = nullptr;
    std::string account;
    char previous = ' ', action = 'D';
    std::string item_kind;
    std::string invoice_key, charge_key;
    PlLetterRec charge_letter{};
    bool held = false;
    bool changed = false;
};

// Must be called straight after the failing step, since it reads the status that step left. It
// returns false so that the caller can return it directly.
bool failed_held(bool &held)
{
    held = *Geterrcode() == LOCKED;
    return false;
}

// Rewrites the purchase letter as it now stands, its extension kept, after
// reading it under lock.
bool rewrite_pl_letter(const PlLetterRec &letter)
{
    PlLetterRec stored{};
    CmplletX stored_ext{};
    char k[FILE_KEY_LEN + 1];
    PlLetterRecKey1(k, text(letter.letter_no).c_str());
    SelectExtensions(TABLE_CMPLLET, -1);
    if (!FileReadX(TABLE_CMPLLET, kSlot, -1, 'D', 1, k, 1, &stored, &stored_ext, 0, sizeof stored, sizeof stored_ext) ||
        *Geterrcode() < 0)
        return false;
    SelectExtensions(TABLE_CMPLLET, -1);
    // The caller's letter goes over the stored one, while the extension written is the one just
    // read. The outcome is taken before the unlock can change the status.
    const bool ok = FileRewriteX(TABLE_CMPLLET, kSlot, -1, &letter, &stored_ext, nullptr, sizeof letter,
                                 sizeof stored_ext) != 0 &&
                    *Geterrcode() >= 0;
    KeepStatus keep;
    FileUnlock(TABLE_CMPLLET, kSlot);
    return ok;
}

// Follows the order of steps in dishonour, except that an invoice item is raised whether or not
// the old item has a cross-reference.
bool pl_dishonour(PlDishonour &d)
{
    PlLetterRec &letter = *d.letter;
    d.held = false;
    d.invoice_key.clear();
    d.charge_key.clear();
    const bool protocols = IsDa0370Installed() != 0;
    if (dbi_write_lock(FileHandle(TABLE_SYSDIR, kSlot)) < 0) {
        d.held = true;
        return false;
    }
    // The letter as it is now, held to the transaction's end: a change is
    // made from the state it is in.
    {
        PlLetterRec now{};
        CmplletX now_ext{};
        char k[FILE_KEY_LEN + 1];
        PlLetterRecKey1(k, text(letter.letter_no).c_str());
        SelectExtensions(TABLE_CMPLLET, -1);
        const int found =
            FileReadX(TABLE_CMPLLET, kSlot, -1, 'D', 1, k, 1, &now, &now_ext, 0, sizeof now, sizeof now_ext) &&
            *Geterrcode() >= 0;
        if (!found && *Geterrcode() != MISSING) return failed_held(d.held);
        if (!found || now.state[0] != d.previous) {
            d.changed = true;
            Seterrcode(ERROR);
            return false;
        }
        Seterrcode(NOERROR);
    }
    if (!d.batch.empty()) fieldtext::copy(letter.posting_group, d.group_given.c_str());
    else fieldtext::copy(letter.posting_group, text(LedgerPostingGroup("")).c_str());

    char number[16] = "";
    if (!CmNextPlLetterNumber(number)) return failed_held(d.held);
    const std::string new_key = fieldtext::printed("%-8.8sCP%-8.8s", key_account(d.item_key).c_str(), number);

    LetterItemChange before{};
    // The year is in analysis_4 and the period in analysis_3, hence the order of the arguments.
    // Both are still the old values here; the period of the VAT date replaces them afterwards.
    if (CmPlLetterItemStateChange(&letter, d.action, d.item_key.c_str(), pl_vat_date(letter),
                                  protocols ? letter.analysis_4 : "", protocols ? letter.analysis_3 : "",
                                  d.account.c_str(), &before) != 0)
        return failed_held(d.held);

    // The letter is dishonoured, in the period of its VAT date.
    letter.state[0] = 'D';
    letter.state[1] = '\0';
    char period[8] = "", year[8] = "";
    CalendarPeriodOfDate(pl_vat_date(letter), period, year);
    fieldtext::copy(letter.analysis_3, text(period).c_str());
    fieldtext::copy(letter.analysis_4,
                    fieldtext::printed("%04d", FourDigitYear(std::atoi(text(year).c_str()))).c_str());
    if (!rewrite_pl_letter(letter)) return failed_held(d.held);
    test_kill_point("pl_letter");

    char document[32] = "", line[8] = "", type[8] = "", form[8] = "";
    if (IsNlDocumentKeyOn("PL") && PlItemDocNextLine(d.item_key.c_str(), document, line, pl_vat_date(letter)))
        DocTypeForKind("808", 'D', type, form);
    Seterrcode(NOERROR);

    // A purchase letter's posting always takes 'D'; the previous state 'H'
    // tells it the money goes back through the cash book.
    char state[2] = "D";
    const char previous[2] = {d.previous, '\0'};
    // Mirror image of the sales posting: a letter of 100 passes 100 for the old account and -100
    // for the dishonour account.
    if (!CmPostPlLetterChange(state, &letter, d.rates, before.old_account, d.account.c_str(), letter.base_value,
                              -letter.base_value, d.list, d.batch.c_str(), document, line, type, form, previous))
        return failed_held(d.held);

    PlDishonourItemCall call{};
    call.kind = "INV";
    call.item_key = d.item_key.c_str();
    call.letter = &letter;
    call.ext = d.rates;
    call.supplier = d.supplier;
    call.dishonour_account = d.account.c_str();
    call.batch_reference = d.batch.c_str();
    call.posting_group = letter.posting_group;
    call.list = d.list;
    call.before = &before;
    char invoice_key[32];
    fieldtext::copy(invoice_key, new_key.c_str());
    if (!CmPlLetterDishonourItem(&call, nullptr, nullptr, invoice_key)) return false;
    if (!PlLetterXref(&letter, new_key.c_str(), "INV", letter.letter_value)) return false;
    d.invoice_key = new_key;
    // As for a sales letter, the charge letter takes over the debt and the VAT rows, and the
    // invoice item is closed but kept because the cross-reference names it.
    if (d.item_kind == "COP") {
        call.kind = "COP";
        CmplletX charge_ext{};
        char charge_key[32] = "";
        if (!CmPlLetterDishonourItem(&call, &d.charge_letter, &charge_ext, charge_key)) return false;
        d.charge_key = charge_key;
        if (protocols && !move_vat_rows(before.vat_reference, key_reference(d.charge_key))) return false;
        if (!CmClosePlItem(new_key.c_str())) return false;
        if (!PlLetterXref(&d.charge_letter, new_key.c_str(), "COP", letter.letter_value)) return false;
    }
    Seterrcode(NOERROR);
    return true;
}

// One line on the system log for the action on a letter of the account's
// invoice.
void log_letter_action(char action, const char *letter_no, const char *holder_invoice)
{
    const char *id = log_message(action);
    // An action with no message returns before the log is opened.
    if (!id) return;
    char holder[9], invoice[11];
    SplitLedgerItemKey(holder_invoice, holder, invoice);
    const AppContextScope context("cm", "batch_update");
    const std::string line = text(fmsg(id, text(letter_no).c_str(), holder, invoice, kEnd));
    // A log that cannot be opened costs the line and nothing else; the function has no result to
    // report it with. sysclose is reached only after a successful open.
    if (sysopen() < 0) return;
    useprint("sys_form", 0);
    printfld("sys_log_details", "message", line.c_str());
    endprint("sys_form");
    sysclose();
}

// A charge's letter starts accepted ('A') or unaccepted ('U') as its payment
// type says, and keeps its sign for a debit type.
void charge_state(const char *pay_type, char &state, bool &keep_sign)
{
    CmPayTypeRec type{};
    // Stands when the payment type cannot be read. keep_sign is then left alone, so the caller
    // must have set it to false beforehand.
    state = 'U';
    const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
    if (ReadPaymentType(pay_type, 0, &type)) {
        state = type.acceptance[0] == 'A' ? 'A' : 'U';
        keep_sign = type.debit_credit[0] == 'D';
    }
}

// The item a dishonour raises, written with its extension and numbered first
// under its ledger's nominal documents (document: the number taken, blank
// without one). False after the log line when it is not stored.
template <class Item, class X>
bool write_raised_item(int table, bool documents, Item &item, X &x, char *document, const std::string &key,
                       const std::string &kind)
{
    document[0] = '\0';
    // The item started as a copy of the dishonoured one and would carry that item's document
    // number, so the field is cleared when no new number is taken. Callers look at it afterwards
    // to decide whether to create a document.
    if (documents && NlDocNextNumber("", document)) fieldtext::copy(x.document_number, text(document).c_str());
    else std::memset(x.document_number, 0, sizeof x.document_number);
    Seterrcode(NOERROR);
    SelectExtensions(table, -1);
    if (!FileWriteX(table, kSlot, -1, &item, &x, 1, sizeof item, sizeof x) || *Geterrcode() < 0) {
        KeepStatus keep;
        printlog(fmsg("dishonour_item_not_written", key.c_str(), kind.c_str(), kEnd), kEnd);
        return false;
    }
    KeepStatus keep;
    FileUnlock(table, kSlot);
    return true;
}

} // namespace

extern "C" {

void CmLogLetterAction(char action, const LetterRec *letter)
{
    log_letter_action(action, letter->letter_no, letter->customer_inv);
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
    // Closing clears what is still open; base_value and doc_value keep the original amounts.
    item.value = item.outstanding = 0;
    x.trn_uamount = 0;
    fieldtext::copy(item.status, "C");
    return rewrite_item(TABLE_SLITEM, &item, &x, sizeof item, sizeof x) ? 1 : 0;
}

int CmClosePlItem(const char *item_key)
{
    PlitemRec item{};
    const std::string key = text(item_key);
    // The null extension keeps it out of both the read and the rewrite.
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
        // This table has a third key part. It is left empty to reach the first row at or after the
        // item's key, and the row is then compared, since it may belong to another item.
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
    // The key is complete here, so finding a row is enough and nothing has to be compared.
    return FileReadRow(TABLE_SLXREF, kSlot, 'D', 1, k, 0, row) && *Geterrcode() >= 0 ? -1 : 0;
}

// Draws the next number from the counter CMLASTLETT, read under lock so that two processes do not
// take the same one. On 0 the status tells the caller whether a lock was the cause. number must
// hold at least 11 bytes.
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
    // A missing counter is not an error: numbering starts from 0 and the row is created.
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

// Fills the letter in place before writing it, so it is changed even when the write fails. State
// U, for example, gives the status CPU.
int CmWriteNewLetter(const char *number, const char *posting_group, char state, LetterRec *letter, CmlettsX *ext)
{
    fieldtext::copy(letter->letter_no, text(number).c_str());
    fieldtext::copy(letter->status, fieldtext::printed("CP%c", state).c_str());
    fieldtext::copy(letter->posting_group, text(posting_group).c_str());
    return WriteLetter(letter, ext, '1');
}

// Changes the letter's item to the new state in one locked read and rewrite. Returns 0 when
// stored, -1 when the item is missing, and -2 when it was held, its VAT move failed or the rewrite
// failed. out is filled only on 0.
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
        // A held item raises no pop-up here, because dishonour waits and tries again.
        if (*Geterrcode() == LOCKED) return -2;
        KeepStatus keep;
        fpopmsg("sl_record_missing", key.c_str(), kEnd);
        return -1;
    }
    if (IsDa1244Installed() && state == 'H') fieldtext::copy(item.additional_date_1, text(date).c_str());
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
    // Saved before the next lines can replace it; the posting has to take the amount off the
    // account it was on.
    fieldtext::copy(before.old_account, text(item.control_account).c_str());
    if (details) {
        // A blank account or group keeps what the item has.
        if (!text(new_account).empty()) fieldtext::copy(item.control_account, text(new_account).c_str());
        if (!text(posting_group).empty()) fieldtext::copy(item.transaction_group, text(posting_group).c_str());
    }
    if (protocols) fieldtext::copy(before.vat_reference, key_reference(key).c_str());

    if (state == 'H' || state == 'D' || state == 'I') {
        // An item of zero or more is closed by each of these events. A negative one is closed only
        // when dishonoured without a cross-reference: 250 honoured goes to 0, while -250 honoured
        // keeps its amounts.
        if (item.value >= 0 || ((state == 'D' || state == 'I') && !CmItemHasCrossReference(key.c_str()))) {
            item.value = item.outstanding = 0;
            fieldtext::copy(item.status, "C");
            if (IsDa0814Installed() && x.mc_extension[0] == 'Y') x.trn_uamount = 0;
            if (IsDa0167Installed()) fieldtext::copy(x.date_closed, text(date).c_str());
        }
        const char mark = x.vat_type[0];
        if (protocols && (mark == 'P' || (mark == 'N' && state == 'I'))) {
            // The group passed is the one the item has now, after a possible replacement above, so
            // the VAT is posted under the group of this change.
            const ItemVat vat = {true, state, key, date, year, period, text(item.currency, sizeof item.currency),
                                 text(item.transaction_group), sales_letter_invoice_date(key),
                                 IsDa0167Installed() ? text(date) : "", details && state == 'H'};
            if (!item_pending_vat(vat, x.vat_type, x.vat_register, x.vat_protocol)) {
                KeepStatus keep;
                // Nothing has been written to the item yet, so it is unlocked and left as stored.
                FileUnlock(TABLE_SLITEM, kSlot);
                return -2;
            }
        }
    }
    if (details && state == 'd') {
        char value[32] = "";
        // Only with CMDISCITEM set to YES does a discount change the item's open amounts.
        if (ReadSysKey("CMDISCITEM", value) && text(value) == "YES") {
            item.outstanding = discount_currency;
            item.value = discount_base;
            if (IsDa0814Installed() && x.mc_extension[0] == 'Y') {
                // The open part in the transaction currency follows the same share: with
                // trn_amount 300, doc_value 200 and a discount value of 50 it becomes 300 * 50 /
                // 200 = 75. The test for zero also keeps the division from failing.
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

// Raises one new item from the dishonoured letter's own. For INV the caller supplies the key in
// new_item_key; for COP a new letter is made first and the key is returned there. It runs inside
// the caller's transaction, so on 0 the undoing is left to that.
int CmLetterDishonourItem(const DishonourItemCall *call, LetterRec *new_letter, CmlettsX *new_ext,
                          char *new_item_key)
{
    const DishonourItemCall &c = *call;
    const std::string kind = text(c.kind);
    const bool charge = kind == "COP";
    char value[32] = "";
    const bool date_order = ReadSysKey("VATPROTSEQ", value) && text(value) == "YES";
    // Worked on as a copy: CmWriteNewLetter renumbers it for a charge, and the dishonoured letter
    // must keep its own number.
    LetterRec letter = *c.letter;
    CmlettsX ext = c.ext ? *c.ext : CmlettsX{};
    const std::string code1 = c.customer ? text(c.customer->control_code) : "";
    const std::string code2 = c.customer ? text(c.customer->currency, 3) : "";

    char account[LETTER_ACCOUNT_SIZE + 8] = "";
    fieldtext::copy(account, sizeof account, text(c.dishonour_account).c_str());
    // Without a dishonour account the control account under the code CA is looked up instead.
    if (text(account).empty())
        ControlAccountByCode('R', code1.c_str(), letter.source_code, code2.c_str(), "CA", account);

    std::string group = text(letter.posting_group);
    char state = ' ';
    bool keep_sign = false;
    char number[16] = "";
    if (charge) {
        if (!CmNextLetterNumber(number)) return 0;
        charge_state(ext.pay_type, state, keep_sign);
        char charge_account[LETTER_ACCOUNT_SIZE + 8] = "";
        const int found = CmMatrixAccounts(ext.pay_type, state, 'R', code1.c_str(), letter.source_code, code2.c_str(),
                                           letter.bank_code, charge_account);
        // A charge stands on its own matrix account, which replaces the dishonour account chosen
        // above.
        fieldtext::copy(account, sizeof account, text(charge_account).c_str());
        // Only an answer of -1 gives the charge a posting group: one from LedgerPostingGroup
        // without a batch, else the group handed in. Any other answer leaves it without one.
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
        // Read without a lock, since this row serves as a pattern and is not rewritten here.
        if (!FileReadX(TABLE_SLITEM, kSlot, -1, 'D', 1, k, 0, &item, &x, 0, sizeof item, sizeof x) ||
            *Geterrcode() < 0) {
            KeepStatus keep;
            fpopmsg("sl_record_missing", key.c_str(), kEnd);
            return 0;
        }
    }
    // The stored item has already been through the state change, which may have altered its VAT
    // fields, so the earlier ones are put back.
    if (c.before) {
        fieldtext::copy(x.vat_type, c.before->vat_mark);
        fieldtext::copy(x.vat_register, c.before->vat_register);
        fieldtext::copy(x.vat_protocol, c.before->protocol);
    }
    std::string key = text(new_item_key);
    if (charge) {
        key = fieldtext::printed("%-8.8sCP%-8.8s", text(item.account, 8).c_str(), number);
        // A charge with mark P needs a protocol number of its own; failing to get one stops the
        // whole dishonour.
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
        // Eighteen characters and the terminator: the caller's buffer needs at least 19 bytes.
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
    // item_date is not set anew, so this is the day of the old item's date, while effective_date
    // follows the letter's VAT date.
    std::snprintf(item.transaction_day, sizeof item.transaction_day, "%8d", datchk(item.item_date));
    const bool account_currency = all_currency_switches();
    // Kept aside before doc_value is overwritten, for the account-currency case.
    const double old_currency_value = item.doc_value;
    // Signs are dropped here; a charge that is not of a debit type gets its minus further down.
    item.base_value = item.value = std::fabs(letter.base_value);
    item.doc_value = item.outstanding = std::fabs(letter.letter_value);
    if (account_currency) {
        // The account's own amount stays the old item's; the letter's
        // currency becomes the item's dual currency.
        item.doc_value = item.outstanding = std::fabs(old_currency_value);
        // An item that already has a dual currency keeps that currency; only the amounts are
        // renewed.
        if (x.mc_extension[0] != 'Y') {
            fieldtext::copy(x.mc_extension, "Y");
            fieldtext::copy(x.trn_currency, text(letter.currency).c_str());
        }
        x.trn_amount = x.trn_uamount = std::fabs(letter.letter_value);
    }
    if (charge) {
        item.cop_status[0] = state;
        item.cop_status[1] = '\0';
        // A charge that is not of a debit type is stored with negative original amounts and
        // nothing open: 100 becomes base_value -100 with value and outstanding 0.
        if (!keep_sign) {
            item.base_value = -item.base_value;
            item.doc_value = -item.doc_value;
            item.value = item.outstanding = 0;
            if (account_currency) {
                x.trn_amount = -x.trn_amount;
                x.trn_uamount = 0;
            }
        }
    } else {
        // The copied item still carries the D of the dishonoured letter, which the reopened
        // invoice item must not show.
        std::memset(item.cop_status, 0, sizeof item.cop_status);
    }
    // The new item's nominal document: numbered before the item is written,
    // so that the item carries its number.
    char document[32];
    // Sales documents need DA0417 as well as the ledger's key; the purchase side asks for the key
    // alone.
    const bool documents = IsNlDocumentKeyOn("SL") && IsDa0417Installed();
    if (!write_raised_item(TABLE_SLITEM, documents, item, x, document, key, kind)) return 0;
    char line[8] = "", type[8] = "", form[8] = "";
    // Filled by write_raised_item only when a number was taken, so a document is created just for
    // an item that carries one.
    if (!fieldtext::blank(x.document_number)) {
        if (!SlDocCreateForItem("801", document, charge ? "022" : "146", "", &item, &x)) return 0;
        fieldtext::copy(line, "0001");
        DocTypeForKind("814", charge ? state : 'N', type, form);
    }
    if (charge) {
        char posted_state[2] = {state, '\0'};
        // Takes the amount on from the dishonour account to the charge's account: for 100,
        // dishonour put 100 on the dishonour account and this posting passes -100 for it, so the
        // two cancel there. The last argument gives D as the previous state.
        if (!CmPostLetterChange(posted_state, &letter, text(c.dishonour_account).c_str(), text(account).c_str(),
                                -letter.base_value, letter.base_value, &ext, c.list, text(c.batch_reference).c_str(),
                                text(x.document_number).c_str(), line, type, form, "D"))
            return 0;
    }
    return 1;
}

// Dishonours a sales letter, repeating the attempt while another process holds a row. The matrix
// must first yield an account; without one nothing is started and DISHONOUR_NO_ACCOUNT comes back.
// On failure the letter is restored to what the caller passed.
int CmDishonourLetter(LetterRec *letter, const CmlettsX *ext, const char *item_key, int interactive,
                      const SlcustRec *customer, const char *batch_reference, const char *posting_group,
                      LinkedList *list)
{
    Dishonour d;
    d.letter = letter;
    d.ext = ext;
    // Padded back to 18 characters, since account and reference sit at fixed positions in the key.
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

    // dishonour writes the posting group, state and VAT period into the letter, so each attempt
    // has to start from this copy, and a failure has to put it back.
    const LetterRec before = *letter;
    int waits = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            *letter = before;
            return dishonour(d);
        },
        [&] {
            // Only a held row is worth waiting for; a changed letter gives up at once.
            if (!d.held) return false;
            if (waits == 0)
                printlog(fmsg("letter_posting_busy", text(letter->letter_no).c_str(), kEnd), kEnd);
            // With a limit of 3, three waits are made and the fourth is refused, which fails the
            // dishonour.
            if (++waits > FileLockWaitLimit()) return false;
            FileLockPause(1);
            return true;
        });
    if (!kept) {
        // Read before the log line can change it. A failure that left no negative status is
        // reported as ERROR.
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
    // Messages wait until the unit is kept, so the user is not told of items that were then
    // undone, and no pop-up holds the transaction open.
    if (interactive) {
        if (!d.invoice_key.empty()) fpopmsg("dish_inv", text(letter->letter_no).c_str(), d.invoice_key.c_str(), kEnd);
        if (!d.charge_key.empty())
            fpopmsg("dish_cop", text(d.charge_letter.letter_no).c_str(), d.charge_key.c_str(), kEnd);
    } else {
        // Logs D even for a letter that had been honoured, so the line speaks of a dishonour in
        // both cases.
        CmLogLetterAction('D', letter);
    }
    Seterrcode(NOERROR);
    return DISHONOUR_DONE;
}

// The purchase form of CmLetterItemStateChange, with the same return values. It replaces the
// control account whether or not DA0417 is on, and takes the posting group from the letter, which
// may be null.
int CmPlLetterItemStateChange(const PlLetterRec *letter, char state, const char *item_key, const char *date,
                              const char *year, const char *period, const char *new_account, LetterItemChange *out)
{
    const std::string key = text(item_key);
    const bool protocols = IsDa0370Installed() != 0;
    PlitemRec item{};
    PlitemX x{};
    if (!read_item_for_update(TABLE_PLITEM, key, &item, &x, "pl_record_locked")) {
        if (*Geterrcode() == LOCKED) return -2;
        KeepStatus keep;
        fpopmsg("pl_record_missing", key.c_str(), kEnd);
        return -1;
    }
    if (IsDa1244Installed() && state == 'H') fieldtext::copy(item.additional_date_1, text(date).c_str());
    LetterItemChange before{};
    const bool dishonour = state == 'D' || state == 'I';
    if (dishonour) {
        // Saved before the VAT move below can change them, for the item that
        // CmPlLetterDishonourItem raises.
        fieldtext::copy(before.vat_mark, text(x.vat_type).c_str());
        fieldtext::copy(before.vat_register, text(x.vat_register).c_str());
        fieldtext::copy(before.protocol, text(x.vat_protocol).c_str());
    }
    // The item's one-letter letter state.
    item.origin_letter[0] = dishonour ? 'D' : state;
    fieldtext::copy(before.old_account, text(item.control).c_str());
    if (!text(new_account).empty()) fieldtext::copy(item.control, text(new_account).c_str());
    if (letter && !fieldtext::blank(letter->posting_group))
        fieldtext::copy(item.transaction_group, text(letter->posting_group).c_str());
    if (protocols) fieldtext::copy(before.vat_reference, key_reference(key).c_str());

    if (state == 'H' || dishonour) {
        // The sign is tested on base_outstanding, where the sales item uses value. As there, a
        // negative item is closed only when dishonoured without a cross-reference.
        if (item.base_outstanding >= 0 || (dishonour && !pl_item_has_cross_reference(key))) {
            item.base_outstanding = item.outstanding = 0;
            fieldtext::copy(item.status, "C");
            if (IsDa0813Installed() && x.mc_extension[0] == 'Y') x.trn_uamount = 0;
        }
        const char mark = x.vat_type[0];
        if (protocols && (mark == 'P' || (mark == 'N' && state == 'I'))) {
            // The invoice date comes straight from the letter, with no lookup by number as on the
            // sales side, and the closing date is empty.
            const ItemVat vat = {false, state, key, date, year, period, text(item.currency, sizeof item.currency),
                                 text(item.transaction_group), letter ? text(letter->invoice_date) : "", "",
                                 IsDa0417Installed() && state == 'H'};
            if (!item_pending_vat(vat, x.vat_type, x.vat_register, x.vat_protocol)) {
                KeepStatus keep;
                // The changed copy is dropped and the stored item stays as it was.
                FileUnlock(TABLE_PLITEM, kSlot);
                return -2;
            }
        }
    }
    if (!rewrite_item(TABLE_PLITEM, &item, &x, sizeof item, sizeof x)) return -2;
    if (out) *out = before;
    return 0;
}

// The purchase form of CmLetterDishonourItem, with the same rule for new_item_key: given for INV,
// returned for COP. The payment type comes from the letter itself, where the sales side has it in
// the extension.
int CmPlLetterDishonourItem(const PlDishonourItemCall *call, PlLetterRec *new_letter, CmplletX *new_ext,
                            char *new_item_key)
{
    const PlDishonourItemCall &c = *call;
    const std::string kind = text(c.kind);
    const bool charge = kind == "COP";
    char value[32] = "";
    const bool date_order = ReadSysKey("VATPROTSEQ", value) && text(value) == "YES";
    PlLetterRec letter = *c.letter;
    CmplletX ext = c.ext ? *c.ext : CmplletX{};
    const std::string code1 = pl_holder_code(c.supplier);
    const std::string currency = text(letter.currency);

    char account[LETTER_ACCOUNT_SIZE + 8] = "";
    fieldtext::copy(account, sizeof account, text(c.dishonour_account).c_str());
    if (text(account).empty())
        ControlAccountByCode('P', code1.c_str(), letter.analysis_1, currency.c_str(), "CA", account);

    std::string group = text(letter.posting_group);
    char state = ' ';
    bool keep_sign = false;
    char number[16] = "";
    if (charge) {
        if (!CmNextPlLetterNumber(number)) return 0;
        charge_state(letter.payment_type, state, keep_sign);
        char charge_account[LETTER_ACCOUNT_SIZE + 8] = "";
        const int found = CmMatrixAccounts(letter.payment_type, state, 'P', code1.c_str(), letter.analysis_1,
                                           currency.c_str(), letter.pres_bank, charge_account);
        fieldtext::copy(account, sizeof account, text(charge_account).c_str());
        if (found == -1) group = text(c.batch_reference).empty() ? text(LedgerPostingGroup("")) : text(c.posting_group);
        else group.clear();
        Seterrcode(NOERROR);
        if (!CmWriteNewPlLetter(number, group.c_str(), state, &letter, &ext)) return 0;
        // The local copy has now become the charge letter. The caller needs it for the charge's
        // cross-reference and for the closing message.
        if (new_letter) *new_letter = letter;
        if (new_ext) *new_ext = ext;
    }

    // The new item starts as a copy of the dishonoured letter's own item.
    PlitemRec item{};
    PlitemX x{};
    {
        char k[FILE_KEY_LEN + 1];
        const std::string key = text(c.item_key);
        PlitemRecKey1(k, key_account(key).c_str(), key_reference(key).c_str());
        SelectExtensions(TABLE_PLITEM, -1);
        if (!FileReadX(TABLE_PLITEM, kSlot, -1, 'D', 1, k, 0, &item, &x, 0, sizeof item, sizeof x) ||
            *Geterrcode() < 0) {
            KeepStatus keep;
            fpopmsg("pl_record_missing", key.c_str(), kEnd);
            return 0;
        }
    }
    // Puts back the VAT fields from before the state change, so that the mark tested below is the
    // original one.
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
            if (!CeNextProtocolNumber(protocol, x.vat_register, pl_vat_date(letter), date_order)) {
                KeepStatus keep;
                fpopmsg("cant_get_protocol", text(x.vat_register).c_str(), kEnd);
                printlog(fmsg("cant_get_protocol", text(x.vat_register).c_str(), kEnd), kEnd);
                return 0;
            }
            fieldtext::copy(x.vat_protocol, text(protocol).c_str());
        }
        fieldtext::copy(new_item_key, 19, key.c_str());
    }
    fieldtext::fill(item.account, key_account(key).c_str());
    fieldtext::copy(item.item_ref, key_reference(key).c_str());
    fieldtext::copy(item.doc_type, kind.c_str());
    fieldtext::copy(item.user_name, ch_getuser());
    fieldtext::copy(item.user_date, today().c_str());
    fieldtext::copy(item.status, "O");
    fieldtext::copy(item.control, text(account).c_str());
    fieldtext::copy(item.transaction_group, group.c_str());
    fieldtext::copy(item.short_name, text(letter.analysis_1).c_str());
    fieldtext::copy(item.effective_date, text(letter.analysis_2).c_str());
    fieldtext::copy(item.origin_period, text(letter.analysis_3).c_str());
    fieldtext::copy(item.origin_year,
                    fieldtext::printed("%4d", FourDigitYear(std::atoi(text(letter.analysis_4).c_str()))).c_str());
    std::snprintf(item.transaction_day, sizeof item.transaction_day, "%8d", datchk(item.item_date));
    // With OURREF the reference is the item's own: the last ten characters of the key, so
    // ACC00001CP00000123 gives CP00000123. A key of ten characters or fewer is taken whole.
    if (ReadSysKey("PLNLREF", value) && text(value) == "OURREF")
        fieldtext::copy(item.our_reference, key.substr(key.size() > 10 ? key.size() - 10 : 0).c_str());
    Seterrcode(NOERROR);
    item.base_value = item.base_outstanding = std::fabs(letter.base_value);
    item.doc_value = item.outstanding = std::fabs(letter.letter_value);
    // An invoice item and a debit-type charge keep the full amount open; any other charge is
    // stored with nothing open.
    if (charge && !keep_sign) {
        item.base_value = -item.base_value;
        item.base_outstanding = item.outstanding = 0;
    }
    char document[32];
    if (!write_raised_item(TABLE_PLITEM, IsNlDocumentKeyOn("PL") != 0, item, x, document, key, kind))
        return 0;
    char line[8] = "", type[8] = "", form[8] = "";
    // An item without a number gets no document, and a charge is then posted with empty line, type
    // and form.
    if (!fieldtext::blank(x.document_number)) {
        if (!PlDocCreateForItem("801", document, charge ? "022" : "084", "", &item, &x)) return 0;
        fieldtext::copy(line, "0001");
        DocTypeForKind("808", charge ? state : 'N', type, form);
    }
    if (charge) {
        char posted_state[2] = {state, '\0'};
        // Takes the amount off the dishonour account again, with the signs of the purchase side:
        // for 100, it passes 100 for the dishonour account and -100 for the charge's.
        if (!CmPostPlLetterChange(posted_state, &letter, &ext, text(c.dishonour_account).c_str(), text(account).c_str(),
                                  letter.base_value, -letter.base_value, c.list, text(c.batch_reference).c_str(),
                                  text(x.document_number).c_str(), line, type, form, "D"))
            return 0;
    }
    return 1;
}

// Purchase counterpart of CmDishonourLetter, with the same results and the same retry rule.
int CmDishonourPlLetter(PlLetterRec *letter, const CmplletX *rates, const char *item_key, int interactive,
                        const PlsuppRec *supplier, const char *batch_reference, const char *posting_group,
                        LinkedList *list)
{
    PlDishonour d;
    d.letter = letter;
    d.rates = rates;
    d.item_key = fieldtext::printed("%-18.18s", text(item_key).c_str());
    d.supplier = supplier;
    d.batch = text(batch_reference);
    d.group_given = text(posting_group);
    d.list = list;
    // Compared again under lock in pl_dishonour, so a letter whose state has moved on since the
    // caller read it is refused.
    d.previous = letter->state[0];
    const std::string code1 = pl_holder_code(supplier);
    char account[LETTER_ACCOUNT_SIZE + 8] = "";
    if (!CmMatrixDishonourAccount(letter->payment_type, d.previous, 'P', code1.c_str(), letter->analysis_1,
                                  text(letter->currency).c_str(), letter->pres_bank, account))
        return DISHONOUR_NO_ACCOUNT;
    d.account = text(account);
    d.action = d.previous == 'H' ? 'I' : 'D';
    d.item_kind = CmMatrixDishonourItemKind(letter->payment_type, d.previous);

    // Restored at the start of each attempt, because pl_dishonour changes the letter as it goes.
    const PlLetterRec before = *letter;
    int waits = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            *letter = before;
            return pl_dishonour(d);
        },
        [&] {
            if (!d.held) return false;
            // Logged on the first wait only, so a long wait leaves one line.
            if (waits == 0) printlog(fmsg("letter_posting_busy", text(letter->letter_no).c_str(), kEnd), kEnd);
            if (++waits > FileLockWaitLimit()) return false;
            FileLockPause(1);
            return true;
        });
    if (!kept) {
        // Saved ahead of the log line and set again after it, so the caller sees the cause of the
        // failure.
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
        // The charge letter's number is taken from d, because the caller's letter is the
        // dishonoured one.
        if (!d.charge_key.empty())
            fpopmsg("dish_cop", text(d.charge_letter.letter_no).c_str(), d.charge_key.c_str(), kEnd);
    } else {
        log_letter_action('D', letter->letter_no, letter->supplier_inv);
    }
    Seterrcode(NOERROR);
    return DISHONOUR_DONE;
}


} // extern "C"

// Factors of a supplier, advance items, the hold reason of an invoice, the
// disputes menu and a caller's kept totals.
#include "plfactors.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "fxrecs.h"
#include "general.h"
#include "korel.h"
#include "narrative.h"
#include "predicates.h"
#include "scopes.h"
#include "plrecs.h"
#include "slrefrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Indexed by the result of PlFactorCheck, so the order must follow the values of the FACTOR_
// constants, and a new code needs its message id added here.
const char *const kFactorMessages[] = {"", "factor_missing", "factor_invalid", "factor_diff_currency",
                                       "factor_not_current"};

// Reads without a lock. A read that fails for whatever reason comes back false just like a missing
// supplier, so PlFactorCheck reports both as a missing factor.
bool read_supplier(const char *account, int slot, PlsuppRec &row)
{
    char key[FILE_KEY_LEN + 1];
    PlsuppRecKey1(key, fieldtext::trimmed(account, sizeof row.supplier - 1).c_str());
    return FileReadRow(TABLE_PLSUPP, slot, 'D', 1, key, 0, row) != 0;
}

// A blank currency is the base currency.
std::string currency_of(const PlsuppRec &row)
{
    return fieldtext::trimmed(CurrencyOrBase(fieldtext::trimmed(row.currency, sizeof row.currency).c_str()));
}

// "dd/mm/yy" as a day number; 0 for a blank or unreadable date (no limit).
int day_of(const char *text)
{
    if (fieldtext::blank(text)) return 0;
    const int day = datchk(fieldtext::stripped(text).c_str());
    return day > 0 ? day : 0;
}

// The two outlets are independent: the message pops up when report is exactly -1, and goes to the
// log when log is not zero. With an empty second text the popup's argument list ends one place
// earlier.
void tell(const char *id, int report, int log, const std::string &first, const std::string &second = "")
{
    const char *none = nullptr;
    if (report == -1) {
        if (second.empty()) fpopmsg(id, first.c_str(), none);
        else fpopmsg(id, first.c_str(), second.c_str(), none);
    }
    if (log) printlog(fmsg(id, first.c_str(), second.c_str(), none), none);
}

// ---- the hold record ----

constexpr const char *kHoldForm = "reason_code";
constexpr const char *kReasonType = "008";
constexpr int kCommentLines = 5;
// Each comment line is its text and a terminator, one after the other.
constexpr size_t kCommentLine = sizeof(PlinvpsRec::comment) / kCommentLines;

// Lays the key out in fixed columns: batch right-aligned in 6, supplier in 8, reference in 10,
// then "/001", 28 characters in all. Batch "123", supplier "ABC" and reference "INV1" give "
// 123ABC     INV1      /001". Longer parts are cut, so they cannot push the following ones out of
// their columns.
std::string hold_key(const char *batch, const char *supplier, const char *reference)
{
    return fieldtext::printed("%6.6s%-8.8s%-10.10s/001", fieldtext::stripped(batch).c_str(),
                              fieldtext::trimmed(supplier).c_str(), fieldtext::trimmed(reference).c_str());
}

// The editable fields of the form, one buffer each as the picture wants.
struct HoldFields {
    char reason[11] = "";
    char date[9] = "";
    char time[9] = "";
    char hold[2] = "";
    char comment[kCommentLines][31] = {};

    // Texts are trimmed on the way in, so that two records differing just in padding give equal
    // buffers; same_record relies on this.
    void from(const PlinvpsRec &r)
    {
        fieldtext::copy(reason, fieldtext::trimmed(r.reason_code).c_str());
        fieldtext::copy(date, fieldtext::trimmed(r.date).c_str());
        fieldtext::copy(time, fieldtext::trimmed(r.time).c_str());
        fieldtext::copy(hold, fieldtext::trimmed(r.pay_indicator).c_str());
        for (int i = 0; i < kCommentLines; ++i)
            fieldtext::copy(comment[i], fieldtext::trimmed(&r.comment[i * kCommentLine], kCommentLine - 1).c_str());
    }
    void into(PlinvpsRec &r) const
    {
        fieldtext::copy(r.reason_code, reason);
        fieldtext::copy(r.date, date);
        fieldtext::copy(r.time, time);
        fieldtext::copy(r.pay_indicator, hold);
        // Cleared first, so that nothing of a longer earlier comment stays behind the terminator
        // of a shorter one.
        std::memset(r.comment, 0, sizeof r.comment);
        for (int i = 0; i < kCommentLines; ++i)
            fieldtext::copy(&r.comment[i * kCommentLine], kCommentLine, comment[i]);
    }
};

// Compares through the form's buffers, so just the fields the operator can edit count. A change to
// another column of the row is not seen as a conflict; store_hold keeps such a change by writing
// onto the row it has just read.
bool same_record(const PlinvpsRec &a, const PlinvpsRec &b)
{
    HoldFields x, y;
    x.from(a);
    y.from(b);
    if (std::strcmp(x.reason, y.reason) || std::strcmp(x.date, y.date) || std::strcmp(x.time, y.time) ||
        std::strcmp(x.hold, y.hold))
        return false;
    for (int i = 0; i < kCommentLines; ++i)
        if (std::strcmp(x.comment[i], y.comment[i])) return false;
    return true;
}

// A blank code clears the description without a lookup, and a code with no description shows as
// blank, so the text of an earlier code never stays on the form.
void show_reason(const char *reason)
{
    const char *description = fieldtext::blank(reason) ? "" : NarrativeCodeDescription(kReasonType, reason);
    putfield(kHoldForm, "reason_desc", description ? description : "");
}

// The description follows the code as the operator leaves the field.
int reason_left(int, char *buffer)
{
    show_reason(buffer);
    return 1;
}

// Ties the form's items to the buffers of f, which must therefore live as long as the entry goes
// on. The item numbers are also what first_wrong_field returns: 1 reason, 2 date, 4 indicator.
// Renumbering here means changing them there; the comment lines take 5 to 9.
void declare_fields(HoldFields &f)
{
    AccessClear();
    AccessScreen(1, "reason_code", 0, f.reason, "U10");
    AccessValidator(1, reason_left);
    AccessScreen(2, "date", 0, f.date, "S8");
    AccessScreen(3, "time", 0, f.time, "S8");
    AccessScreen(4, fieldenq(kHoldForm, "pay_indicator") ? "pay_indicator" : "hold", 0, f.hold, "S1");
    for (int i = 0; i < kCommentLines; ++i)
        AccessScreen(5 + i, ("comment[" + std::to_string(i + 1) + "]").c_str(), 0, f.comment[i], "S30");
    newput();
    show_reason(f.reason);
}

// The item to go back to, 0 when the fields are valid; a valid date is put
// in the standard form and the indicator upper-cased.
int first_wrong_field(HoldFields &f)
{
    if (CheckNarrativeCode(kReasonType, f.reason, 1, 0) == 0) return 1;
    if (!fieldtext::blank(f.date)) {
        const int day = valdat(fieldtext::stripped(f.date).c_str());
        if (day <= 0) {
            fpopmsg("Inv_reason_date", f.date);
            return 2;
        }
        datconv(f.date, day);
    }
    // The cast matters: toupper is undefined for a negative char, which an accented letter can be.
    f.hold[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(f.hold[0])));
    // strchr also finds the string's own terminator, so an empty indicator passes just as a blank
    // one does.
    if (!std::strchr("HPB ", f.hold[0])) {
        fpopmsg("inv_hold_ind", f.hold);
        return 4;
    }
    return 0;
}

// F5 asks first; confirmed, everything but the indicator is cleared.
void confirm_clear(HoldFields &f)
{
    // Works on the buffers alone: the stored record stays as it is until F9 writes it. A key other
    // than F5 leaves the fields untouched. The date and time stay empty after a clear, as their
    // defaults are filled in just once, when the screen opens.
    fkeys(fmsg("reason_delmsg", (const char *)nullptr), "");
    allowkey(1, 5, 0);
    WRecordSourceLocation("GETKEY", __FILE__, __LINE__);
    const int key = getkey(0);
    allowkey(0);
    if (key != 5) return;
    f.reason[0] = f.date[0] = f.time[0] = '\0';
    for (auto &line : f.comment) line[0] = '\0';
}

// Kept means written and the transaction ended well; Held, another process has the row locked;
// Changed, the row was edited, created or removed since it was read; Failed, the write or the end
// of the transaction did not succeed.
enum class Stored { Kept, Held, Changed, Failed };

// Writes the edited record in a transaction of its own: the stored row
// must still be the one the operator started from.
Stored store_hold(const std::string &key_text, const PlinvpsRec &started, bool existed, const HoldFields &f)
{
    char key[FILE_KEY_LEN + 1];
    PlinvpsRecKey1(key, key_text.c_str());
    TransactionScope tx;
    tx.begin();
    PlinvpsRec now{};
    const bool found = FileReadRow(TABLE_PLINVPS, 2, 'D', 1, key, 1, now) != 0;
    // Must come before the comparison: a locked row also reads as not found, and would otherwise
    // be taken for a removed record, or for a free key when the operator started without one.
    if (*Geterrcode() == LOCKED || *Geterrcode() == FLOCKED) return Stored::Held;
    // The first test catches a record that appeared or vanished meanwhile. With existed false and
    // found true, another process has created it, and writing now would overwrite its text.
    if (found != existed || (found && !same_record(now, started))) {
        if (found) FileUnlock(TABLE_PLINVPS, 2);
        return Stored::Changed;
    }
    // An existing row is edited as it stands now, so the columns the form does not show keep their
    // current values. A new one starts from the cleared record that carries the key text.
    PlinvpsRec out = found ? now : started;
    f.into(out);
    const bool written = found ? FileRewriteRow(TABLE_PLINVPS, 2, out) != 0 : FileWriteRow(TABLE_PLINVPS, 2, out) != 0;
    if (found) FileUnlock(TABLE_PLINVPS, 2);
    return tx.end(written) ? Stored::Kept : Stored::Failed;
}

// One block for the whole process, zero until the first save; each save replaces the one before.
PlTotalsBlock g_kept_totals{};

} // namespace

extern "C" {

// The name lives in a static buffer that the next call overwrites, so a caller needing two names
// must copy the first. A supplier that cannot be read gives an empty text, not null.
const char *PlSupplierName(const char *account, int slot)
{
    static char name[sizeof(PlsuppRec::name)];
    PlsuppRec row{};
    fieldtext::copy(name, read_supplier(account, slot, row) ? row.name : "");
    return name;
}

// The first failing test decides the code, in the order missing, not linked, other currency, out
// of date. A blank factor, or the supplier itself, passes without reading anything.
int PlFactorCheck(const char *supplier, const char *factor, const char *payment_date, int slot, int report,
                  char *message_out, int check_factor_table)
{
    const std::string own = fieldtext::trimmed(supplier), payee = fieldtext::trimmed(factor);
    int code = FACTOR_OK;
    if (!payee.empty() && payee != own) {
        PlsuppRec factor_row{}, supplier_row{};
        PlsupfctRec link{};
        bool linked = false;
        if (!read_supplier(payee.c_str(), slot, factor_row)) {
            code = FACTOR_MISSING;
        } else {
            char key[FILE_KEY_LEN + 1];
            PlsupfctRecKey1(key, own.c_str(), payee.c_str());
            // The link row is read just when its existence or its dates matter. Without
            // check_factor_table a missing link is accepted and the date test is skipped.
            if (check_factor_table || !fieldtext::blank(payment_date))
                linked = FileReadRow(TABLE_PLSUPFCT, 1, 'D', 1, key, 0, link) != 0;
            if (check_factor_table && !linked) code = FACTOR_INVALID;
            else if (read_supplier(own.c_str(), slot, supplier_row) && currency_of(factor_row) != currency_of(supplier_row))
                code = FACTOR_DIFF_CURRENCY;
            else if (linked && !fieldtext::blank(payment_date)) {
                // Both limits are inclusive and 0 leaves that side open. With from 100 and to 0,
                // payment day 99 is not current while 100 passes. An unreadable payment date gives
                // 0 and skips the test.
                const int paid = day_of(payment_date), from = day_of(link.valid_from), to = day_of(link.valid_to);
                if (paid > 0 && ((from > 0 && from > paid) || (to > 0 && to < paid))) code = FACTOR_NOT_CURRENT;
            }
        }
    }
    // The caller's buffer needs at least 21 characters: the longest id, "factor_diff_currency",
    // has 20 and its terminator. A passed check copies an empty text.
    if (message_out) std::strcpy(message_out, kFactorMessages[code]);
    if (code != FACTOR_OK && report == -1) fpopmsg(kFactorMessages[code], payee.c_str(), own.c_str());
    return code;
}

// A factor outside its dates gives 0 here: PlFactorCheck reports it, but it does not block.
int FactorCheckBlocks(int code)
{
    return code == FACTOR_MISSING || code == FACTOR_INVALID || code == FACTOR_DIFF_CURRENCY;
}

// Returns 1 when the item exists, is not closed and belongs to the same payee; otherwise 0, after
// telling why through the outlets asked for.
int PlAdvanceItemCheck(const char *supplier, const char *factor, const char *reference, int report, int log)
{
    const std::string own = fieldtext::trimmed(supplier), ref = fieldtext::trimmed(reference);
    const std::string payee = fieldtext::blank(factor) ? own : fieldtext::trimmed(factor);
    char key[FILE_KEY_LEN + 1];
    // Copied at once, because LedgerItemKey returns a static buffer that its next call overwrites.
    fieldtext::copy(key, LedgerItemKey(own.c_str(), ref.c_str()));
    PlitemRec item{};
    PlitemX ext{};
    SelectExtensions(TABLE_PLITEM, TABLE_PLITEMF);
    if (!FileReadX(TABLE_PLITEM, 1, -1, 'D', 1, key, 0, &item, &ext, 0, sizeof item, sizeof ext)) {
        tell("adv_item_missing", report, log, ref);
        return 0;
    }
    if (item.status[0] == 'C') {
        tell("adv_item_closed", report, log, ref);
        return 0;
    }
    const std::string item_factor = fieldtext::trimmed(ext.factor);
    // An item without a factor belongs to the supplier itself, and so does a blank factor
    // argument. For supplier S1, an item with no factor matches a blank factor or "S1", but not
    // "F1".
    if ((item_factor.empty() ? own : item_factor) == payee) return 1;
    if (item_factor.empty()) tell("adv_mixed_factor2", report, log, ref);
    else tell("adv_mixed_factor1", report, log, ref, item_factor);
    return 0;
}

// Returns -1 when the screen ends normally, which includes leaving by F1 with nothing stored, and
// 0 when the feature is not installed or the record could not be stored.
int PlInvoiceHoldScreen(const char *batch, const char *supplier, const char *reference, const char *reason_code,
                        const char *hold_indicator)
{
    if (!IsDa1173Installed()) return 0;
    const std::string key_text = hold_key(batch, supplier, reference);
    char key[FILE_KEY_LEN + 1];
    PlinvpsRecKey1(key, key_text.c_str());
    PlinvpsRec started{};
    // Read without a lock, so that nobody is kept waiting while the operator types. store_hold
    // reads it again under a lock and compares it with this copy.
    bool existed = FileReadRow(TABLE_PLINVPS, 1, 'D', 1, key, 0, started) != 0;
    if (!existed) {
        std::memset(&started, 0, sizeof started);
        fieldtext::copy(started.key_text, key_text.c_str());
    }
    HoldFields f;
    f.from(started);
    // The caller's indicator and reason replace the stored ones even when blank; the date, time
    // and comments come from the record.
    fieldtext::copy(f.hold, fieldtext::trimmed(hold_indicator).c_str());
    fieldtext::copy(f.reason, fieldtext::trimmed(reason_code).c_str());
    gettime();
    if (fieldtext::blank(f.date)) fieldtext::copy(f.date, Getsysdate());
    if (fieldtext::blank(f.time)) fieldtext::copy(f.time, Getsystime());

    AppContextScope context("pl", "invoice_hold");
    openform(kHoldForm);
    useform(kHoldForm);
    declare_fields(f);
    int answer = -1;
    *Getfieldnum() = 1;
    for (;;) {
        fkeys(fmsg("reasonkey_msg", (const char *)nullptr), "");
        allowkey(1, 2, 5, 9, 0);
        WRecordSourceLocation("GET", __FILE__, __LINE__);
        const int key_pressed = enewget();
        allowkey(0);
        show_reason(f.reason);
        if (key_pressed == 1) break;
        if (key_pressed == 2) {
            char description[64] = "";
            if (NarrativeCodeLookup(kReasonType, f.reason, description)) newput();
            show_reason(f.reason);
            continue;
        }
        if (key_pressed == 5) {
            confirm_clear(f);
            newput();
            show_reason(f.reason);
            continue;
        }
        if (key_pressed != 9) continue;
        // The fields are drawn again before going back, since the checks may have rewritten the
        // date or the indicator.
        if (const int wrong = first_wrong_field(f)) {
            newput();
            *Getfieldnum() = wrong;
            continue;
        }
        newput();
        const Stored stored = store_hold(key_text, started, existed, f);
        if (stored == Stored::Kept) break;
        if (stored == Stored::Failed) {
            fpopmsg("inv_hold_not_stored", key_text.c_str());
            answer = 0;
            break;
        }
        // Another process holds or changed the record: the operator decides
        // again on what is stored now.
        fpopmsg(stored == Stored::Held ? "inv_hold_in_use" : "inv_hold_changed", key_text.c_str());
        // After Held the operator's entries stay and F9 can be tried again. After Changed they
        // give way to the stored row, which also becomes the new starting point; without that,
        // each further F9 would meet the same difference.
        if (stored == Stored::Changed) {
            existed = FileReadRow(TABLE_PLINVPS, 1, 'D', 1, key, 0, started) != 0;
            if (!existed) {
                std::memset(&started, 0, sizeof started);
                fieldtext::copy(started.key_text, key_text.c_str());
            }
            f.from(started);
            newput();
            show_reason(f.reason);
        }
    }
    closform(kHoldForm);
    return answer;
}

int PlDisputesMenu(void)
{
    AppContextScope context("pl", "disputes");
    openform("f12_more");
    useform("f12_more");
    putfield("f12_more", "fkey_text", fmsg("exit_conf", (const char *)nullptr));
    char option[21];
    fieldtext::copy(option, fmsg("disputes", (const char *)nullptr));
    AccessClear();
    AccessScreen(1, "menu_option", SA_CAPTION, option, "S20");
    setkeys(1, 9, 0);
    WRecordSourceLocation("MENU", __FILE__, __LINE__);
    const int chosen = menu(1, 1, 0);
    allowkey(0);
    closform("f12_more");
    // F1 counts as no choice, whatever the menu itself returned.
    return *Getfnkey() == 1 ? 0 : chosen;
}

// The block is copied whole in either direction, so the caller's own may go away after a save.
// Fetching does not clear the kept totals, and they can be fetched again.
void PlKeepTotals(int save, PlTotalsBlock *block)
{
    if (save) g_kept_totals = *block;
    else *block = g_kept_totals;
}

} // extern "C"

// Prepayments: the VAT code check, the calculation of a cash line's VAT and
// net amounts, the sign of the postings, the removal of an item's rows and
// the work tables that keep removed rows.
#include <cmath>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "prepay.h"
#include "currency.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vat.h"
#include "vatreg.h"


namespace {

using prepay::get;
using prepay::put;

// The read, lock, erase and unlock calls in remove_rows all name this slot, so they work on the
// same open table.
constexpr int kSlot = 4;
// The size counts the terminator: an account is 16 characters, padded with spaces when blank.
constexpr int kAccountSize = 17;

std::string rate_text(double value, int decimals) { return fieldtext::printed("%20.*f", decimals, value); }

// The two ledgers' prepayment tables share one layout.
static_assert(sizeof(SlitempreRec) == sizeof(PlitempreRec), "one prepayment row");

// One ledger's state, shared by work_table, which sets work_handle, and remove_rows, which writes
// to it. A work_handle of -1 means that no work table is open.
struct LedgerTables {
    int table;
    const char *work_name;
    int work_handle;
};
LedgerTables sales{TABLE_SLITEMPRE, "sales_item_pre", -1};
LedgerTables purchase{TABLE_PLITEMPRE, "purchase_item_pre", -1};

// Opens, creates, closes, sets or just reports the ledger's work table handle, by mode. An unknown
// mode only answers the current handle.
int work_table(LedgerTables &t, const char *path, int mode, int value, int report)
{
    // Without this option every mode, PREPAY_WORK_SET included, leaves the handle as it is, so it
    // stays at its initial -1 and remove_rows copies nothing.
    if (!IsDa1236Installed()) return t.work_handle;
    const char *dictionary = t.table == TABLE_SLITEMPRE ? "sl_item_prepayment" : "pl_item_prepayment";
    switch (mode) {
    case PREPAY_WORK_OPEN:
    case PREPAY_WORK_CREATE: {
        int handle = t.work_handle;
        AOpen(path, dictionary, DBI_MODE_UPDATE, 0, &handle, 0, 1);
        // Creation is tried only after the plain open has failed, so an existing work table keeps
        // its rows.
        if (*Geterrcode() < 0 && mode == PREPAY_WORK_CREATE) {
            handle = -1;
            const int made = dbi_gencreate(path, dictionary, 0, (int)sizeof(SlitempreRec), 0, 0, 0,
                                           SLITEMPRE_M_KEY1_LEN, 0, 0);
            // The test below reads the status word. A failed creation skips the second open, so
            // its own status has to be put there for the failure to be seen.
            Seterrcode(made);
            if (made >= 0) AOpen(path, dictionary, DBI_MODE_UPDATE, 0, &handle, 0, 1);
        }
        if (*Geterrcode() < 0) {
            // Only a report of -1 shows the message; with other values the caller learns of the
            // failure from the returned -1 alone.
            if (report == -1) fpopmsg("cannot_open", path);
            handle = -1;
        }
        t.work_handle = handle;
        return handle;
    }
    case PREPAY_WORK_CLOSE:
        if (t.work_handle >= 0) dbi_close(t.work_handle, 0);
        // Resetting the handle stops a later remove_rows from writing to the closed table, and
        // makes a second close harmless.
        t.work_handle = -1;
        return -1;
    case PREPAY_WORK_SET:
        // The given handle is installed as it is; nothing is opened or closed here.
        t.work_handle = value;
        return value;
    default:
        return t.work_handle;
    }
}

// Erases the item's rows one by one: each is read again under its lock,
// waited for while another process holds it (never while this transaction
// holds the write lock), copied when asked, then erased.
template <class Row>
int remove_rows(LedgerTables &t, const char *item_key, int copy)
{
    AppContextScope context(t.table == TABLE_SLITEMPRE ? "sl" : "pl", "prepayment");
    // Account (8) and item reference (10) padded or cut to exactly 18 characters, the width of the
    // row key compared below.
    const std::string item = fieldtext::printed("%-18.18s", item_key);
    int erased = 0;
    for (;;) {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, item.c_str());
        Row row{};
        // The search starts from the bare item on each pass, because the row found last time is
        // gone. 'D' tries the key itself, and 'N' moves on to the next row when there is none.
        if (!FileReadRow(t.table, kSlot, 'D', 1, key, 0, row) &&
            !FileReadRow(t.table, kSlot, 'N', 1, key, 0, row))
            break;
        // Reads account and item_ref as one run of 18 characters, which relies on the two fields
        // lying next to each other in the row. A row of another item ends the loop.
        const std::string row_key(row.account, sizeof row.account + sizeof row.item_ref);
        if (row_key != item) break;
        char exact[FILE_KEY_LEN + 1];
        // Taken after the read, when key stands on the row found, so that the locked read returns
        // to that row and not to the bare item key.
        fieldtext::copy(exact, key);
        struct Context {
            int table;
            char *key;
            Row *row;
        } context{t.table, exact, &row};
        LockWait wait{t.table, exact, LOCK_WAIT_BOUNDED, "file_row_locked", exact, FileName(t.table)};
        const int status = FileWaitForRow(
            &wait,
            [](void *c) {
                auto *ctx = static_cast<Context *>(c);
                // Reads into the same row object as the search did, so the copy and the erase
                // below work with the contents as they are under the lock.
                FileReadRow(ctx->table, kSlot, 'D', 1, ctx->key, 1, *ctx->row);
                return *Geterrcode();
            },
            &context);
        // Rows erased in earlier passes are not put back here, and -1 does not tell how many there
        // were; undoing them is left to the caller.
        if (status < 0) return -1;
        // The copy comes before the erase: if it cannot be written, the row is still in the
        // ledger's table, and its lock is released before giving up.
        if (copy && t.work_handle >= 0 && AWriteRow(t.work_handle, row, 1) < 0) {
            FileUnlock(t.table, kSlot);
            return -1;
        }
        if (!FileErase(t.table, kSlot)) return -1;
        FileUnlock(t.table, kSlot);
        ++erased;
    }
    // Zero is a normal answer and means that the item had no rows.
    return erased;
}

void link_common(PrepaymentLink *link, const char *ledgers, const char *currency)
{
    // Clears the whole link first, so it must run before link_fields sets the pointers; the other
    // order would wipe them.
    std::memset(link, 0, sizeof *link);
    fieldtext::copy(link->ledgers, ledgers);
    const std::string code = fieldtext::trimmed(currency, 3);
    // A line with a blank currency is taken to be in the company's own, BASECURR.
    fieldtext::copy(link->currency, code.empty() ? fieldtext::trimmed(GetSysKey("BASECURR", "00")).c_str()
                                                  : code.c_str());
}

// Where a cash line's prepayment fields lie: the record's own currency and
// amount, or the extension's second-currency columns in euro mode.
template <class View, class Line, class Ext>
void link_fields(PrepaymentLink *link, const char *ledgers, Line *line, Ext *ext, bool euro)
{
    // The link holds pointers into the caller's line and extension, not copies. What
    // PrepaymentCalculate stores through it lands directly in those records, and they must outlive
    // the link.
    auto *bytes = reinterpret_cast<char *>(line);
    char currency[4];
    fieldtext::copy(currency, euro ? ext->trn_currency : bytes + offsetof(View, currency));
    link_common(link, ledgers, currency);
    link->vat_code = ext->vat_code;
    link->control_account = ext->prepayment_control;
    link->vat_account = ext->vat_payable;
    link->prepayment_account = ext->prepayment_account;
    link->vat_tran = reinterpret_cast<char *>(&ext->vattrans);
    link->vat_base = reinterpret_cast<char *>(&ext->vatbase);
    // Currency and gross amount must come from the same place, as the amount is converted and
    // rounded in that currency; hence both depend on euro.
    link->gross_tran = euro ? reinterpret_cast<char *>(&ext->trn_amount) : bytes + offsetof(View, currency_amount);
    link->exchange_rate = bytes + offsetof(View, exchange_rate);
    link->rate1 = reinterpret_cast<char *>(&ext->exrate1);
    link->op1 = ext->exop1;
    link->rate2 = reinterpret_cast<char *>(&ext->exrate2);
    link->op2 = ext->exop2;
    link->rate_date = bytes + offsetof(View, rate_date);
}

// Recalculation without questions: both records as they were when the code
// is refused.
template <class Line, class Ext>
int recalc(Line *line, Ext *ext, char ledger, void (*link_of)(PrepaymentLink *, Line *, Ext *))
{
    AppContextScope context(ledger == 'P' ? "pl" : "sl", "prepayment");
    const Line kept_line = *line;
    const Ext kept_ext = *ext;
    PrepaymentLink link;
    link_of(&link, line, ext);
    // A zero or negative amount carries no prepayment. Since link.vat_code points into ext,
    // clearing the code here sends PrepaymentCalculate down its blank-code path, which blanks the
    // accounts, zeroes the VAT and succeeds.
    if (get(link.gross_tran) <= 0.0) fieldtext::copy(ext->vat_code, "");
    const char led[2] = {ledger, '\0'};
    if (PrepaymentCalculate(nullptr, &link, led)) return 1;
    *line = kept_line;
    *ext = kept_ext;
    return 0;
}

} // namespace

extern "C" {

// Answers 1 when the code can be used for prepayments in one of the given ledgers; otherwise shows
// one pop-up and answers 0. ledgers is a set of accepted letters, not a single ledger.
int PrepaymentCheckVatCode(const char *code, const char *ledgers, CevatRec *record, CevatX *x)
{
    AppContextScope context(ledgers && std::strchr(ledgers, 'P') ? "pl" : "sl", "prepayment");
    CevatRec r{};
    CevatX e{};
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, fieldtext::trimmed(code, 3).c_str());
    SelectExtensions(TABLE_CEVAT, -1);
    const bool found = FileReadX(TABLE_CEVAT, CEVAT_SLOT, -1, 'D', 1, key, 0, &r, &e, 1, sizeof r, sizeof e) != 0;
    // Handed over before the checks, so a caller such as the enquiry still gets the description
    // and rate of a code that is then refused.
    if (record) *record = r;
    if (x) *x = e;
    const std::string shown = fieldtext::trimmed(code, 3);
    // The tests run as a chain, so only the first reason is shown even when several accounts are
    // missing.
    const char *refusal = nullptr;
    if (!found) refusal = "invalid_VAT_code";
    else if (fieldtext::blank(e.prepayment_control, sizeof e.prepayment_control)) refusal = "no_prepay_control";
    else if (fieldtext::blank(r.vat_account, sizeof r.vat_account)) refusal = "no_control_acct";
    else if (fieldtext::blank(e.prepayment_account, sizeof e.prepayment_account)) refusal = "no_prepay_account";
    if (refusal) {
        fpopmsg(refusal, shown.c_str());
        return 0;
    }
    if (!fieldtext::blank(r.substitute_code, sizeof r.substitute_code)) {
        fpopmsg("prepay_supvat_err", shown.c_str());
        return 0;
    }
    if (IsDa1233WithDa0370()) {
        // An empty ledger letter becomes a space, because strchr would find a '\0' in every
        // string. With " P" a code without a letter therefore passes for purchases, while "R"
        // refuses it for sales.
        const char letter[2] = {e.ledger[0] ? e.ledger[0] : ' ', '\0'};
        if (!std::strchr(ledgers ? ledgers : "", letter[0])) {
            fpopmsg("pre_wrong_ledger", shown.c_str(), ledgers ? ledgers : "", letter);
            return 0;
        }
    }
    return 1;
}

// Splits the line's gross amount into VAT, prepayment and control amounts in both currencies, and
// stores accounts and VAT through link. result may be null when only those stored values are
// wanted.
int PrepaymentCalculate(PrepaymentCalc *result, PrepaymentLink *link, const char *ledger)
{
    PrepaymentCalc own{};
    PrepaymentCalc &out = result ? *result : own;
    const char led = ledger && ledger[0] == 'P' ? 'P' : 'R';
    const int base_decimals = std::atoi(fieldtext::trimmed(GetSysKey("LOCALDEC", "00")).c_str());
    const int tran_decimals = CurrDecimals(link->currency);
    auto blank_accounts = [&] {
        std::memset(link->control_account, ' ', kAccountSize - 1);
        link->control_account[kAccountSize - 1] = '\0';
        std::memset(link->vat_account, ' ', kAccountSize - 1);
        link->vat_account[kAccountSize - 1] = '\0';
        std::memset(link->prepayment_account, ' ', kAccountSize - 1);
        link->prepayment_account[kAccountSize - 1] = '\0';
    };
    // A blank code is a valid answer, not an error: the line has no prepayment VAT, so accounts
    // and amounts are cleared and 1 is returned.
    if (fieldtext::blank(link->vat_code, 3)) {
        std::memset(&out, 0, sizeof out);
        blank_accounts();
        put(link->vat_tran, 0.0);
        put(link->vat_base, 0.0);
        return 1;
    }
    CevatRec code{};
    CevatX x{};
    // A refusal returns before link or result has been changed.
    if (!PrepaymentCheckVatCode(link->vat_code, link->ledgers, &code, &x)) return 0;
    fieldtext::copy(link->control_account, kAccountSize, x.prepayment_control, kAccountSize - 1);
    fieldtext::copy(link->vat_account, kAccountSize, code.vat_account, kAccountSize - 1);
    fieldtext::copy(link->prepayment_account, kAccountSize, x.prepayment_account, kAccountSize - 1);
    std::memset(&out, 0, sizeof out);
    out.rate = code.rate;
    fieldtext::copy(out.description, code.description);
    fieldtext::copy(out.percentage, rate_text(code.rate, 2).c_str());

    const std::string base_currency = fieldtext::trimmed(GetSysKey("BASECURR", "00"));
    char rate_date[9];
    fieldtext::copy(rate_date, link->rate_date);
    // CurrConvert below works from the shared conversion, so this line's own rates and date have
    // to be set up first.
    CurrPrepareWithRates(base_currency.c_str(), link->currency, get(link->rate1), link->op1, get(link->rate2),
                         link->op2, rate_date, "", 0, 0);
    // The sign is turned here. A receipt of 121 at 21% gives gross -121, VAT -21 * -121 / 121 = 21
    // and prepayment -(21 - 121) = 100.
    const double gross_tran = -get(link->gross_tran);
    const double gross_base = CurrConvert(gross_tran, CurrSharedConversion(), 0);
    double vat_base = 0, vat_tran = 0;
    // A rate of -100 would make the divisor zero; the VAT then stays at 0.
    if (code.rate != -100.0) {
        vat_base = -code.rate * gross_base / (100.0 + code.rate);
        vat_tran = -code.rate * gross_tran / (100.0 + code.rate);
    }
    // For purchases the non-recoverable share leaves the VAT and ends up in the prepayment amount.
    // With 50% of a VAT of 21, VAT becomes 10.5 and the prepayment 110.5 of a gross 121.
    if (led == 'P' && x.non_recov_rate != 0.0) {
        vat_base -= vat_base * x.non_recov_rate / 100.0;
        vat_tran -= vat_tran * x.non_recov_rate / 100.0;
    }
    CerruleRec rule{};
    if (VatCodeRoundRule(link->vat_code, &rule, 1))
        VatApplyRoundRule(&vat_tran, &vat_base, rule.round_rule, get(link->exchange_rate), base_decimals,
                          tran_decimals, VatRoundingMode(), link->currency);
    // Rounding comes before the prepayment is derived, so that VAT, prepayment and control amounts
    // still add up to zero: 21 + 100 - 121.
    vat_base = voskround(vat_base, base_decimals);
    vat_tran = voskround(vat_tran, tran_decimals);
    out.vat_base = vat_base;
    out.vat_tran = vat_tran;
    out.prepayment_base = -(vat_base + gross_base);
    out.prepayment_tran = -(vat_tran + gross_tran);
    out.control_base = gross_base;
    out.control_tran = gross_tran;
    fieldtext::copy(out.vat_base_text, rate_text(out.vat_base, base_decimals).c_str());
    fieldtext::copy(out.vat_tran_text, rate_text(out.vat_tran, tran_decimals).c_str());
    fieldtext::copy(out.prepayment_base_text, rate_text(out.prepayment_base, base_decimals).c_str());
    fieldtext::copy(out.prepayment_tran_text, rate_text(out.prepayment_tran, tran_decimals).c_str());
    fieldtext::copy(out.control_base_text, rate_text(out.control_base, base_decimals).c_str());
    fieldtext::copy(out.control_tran_text, rate_text(out.control_tran, tran_decimals).c_str());
    put(link->vat_tran, vat_tran);
    put(link->vat_base, vat_base);
    return 1;
}

int PrepaymentSign(const char *ledger)
{
    // Asked per ledger: a run that posts both ledgers must not carry the
    // sales ledger's answer over to the purchase ledger's lines.
    KeepStatus keep;
    const char led = ledger && ledger[0] == 'P' ? 'P' : 'R';
    const std::string value = fieldtext::trimmed(GetSysKey(led == 'R' ? "SLPREPAYCT" : "PLPREPAYCT", "00"));
    // The two ledgers test for opposite words. A missing or unknown setting gives 1 in both; only
    // DEBIT for sales or CREDIT for purchases turns the sign.
    if (led == 'R') return value == "DEBIT" ? -1 : 1;
    return value == "CREDIT" ? -1 : 1;
}

// An empty string means the option is not installed, which differs from "NONE", the answer for a
// missing or unknown setting. The results are string literals, so the caller frees nothing.
const char *VatRoundingMode(void)
{
    if (!IsDa0370Installed()) return "";
    char value[96] = "";
    if (!ReadSysKey("CEVATROUND", value)) return "NONE";
    const std::string v = fieldtext::trimmed(value);
    if (v == "BASE") return "BASE";
    if (v == "TRANSACTION") return "TRANSACTION";
    return "NONE";
}

void SlPrepaymentLink(PrepaymentLink *link, SlcashRec *line, SlcashX *ext)
{
    link_fields<SlCashLine>(link, "R", line, ext, IsDa0814Installed() != 0);
}

void PlPrepaymentLink(PrepaymentLink *link, PlcashRec *line, PlcashX *ext)
{
    // The space in " P" lets codes without a ledger letter be used for purchases.
    link_fields<PlCashLine>(link, " P", line, ext, IsDa0813Installed() != 0);
}

// Answers 0 when the VAT code is refused; line and ext are then unchanged.
int SlPrepaymentRecalc(SlcashRec *line, SlcashX *ext) { return recalc(line, ext, 'R', SlPrepaymentLink); }

int PlPrepaymentRecalc(PlcashRec *line, PlcashX *ext) { return recalc(line, ext, 'P', PlPrepaymentLink); }

int SlPrepaymentRemove(const char *item_key, int copy) { return remove_rows<SlitempreRec>(sales, item_key, copy); }
int PlPrepaymentRemove(const char *item_key, int copy)
{
    return remove_rows<PlitempreRec>(purchase, item_key, copy);
}

int SlPrepayWorkTable(const char *path, int mode, int value, int report)
{
    return work_table(sales, path, mode, value, report);
}

int PlPrepayWorkTable(const char *path, int mode, int value, int report)
{
    return work_table(purchase, path, mode, value, report);
}

} // extern "C"

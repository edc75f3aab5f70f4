// The checks of the sales-ledger cash posting: an allocated item, the
// allocation total of a transaction and of a whole batch, the nominal lines
// of the posting, and the status that ends a run whose settings are
// incomplete.
#include <cstdio>
#include <cstring>
#include <string>

#include "calendar.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "keyformats.h"
#include "korel.h"
#include "nlpostfile.h"
#include "korprint.h"
#include "periods.h"
#include "predicates.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "slsettings.h"
#include "syskeys.h"
#include "slcashpost.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// The view is handed back by value, so changing it leaves the row as it was.
SlCashPostView view_of(const SlcashRec *row) { return typedrow::record_of<SlCashPostView>(row); }

// The automatic run ends with the text; at a terminal it is shown.
void refuse_text(const std::string &text)
{
    if (korel_clauto_enabled()) aborterr(text.c_str());
    fpopmsg(text.c_str());
}

}  // namespace

extern "C" {

// Gives 0, or -1 when the formatter refuses the header. Only kind 'N' is passed on; another letter
// becomes a blank, so the posting's 'T' header carries ' '.
int SlCashNlHeaderLine(char *out, size_t size, const char *batch, const char *today, char kind,
                       const char *narrative, const char *group, const char *link_company)
{
    char cut[15];   // the narrative's first fourteen bytes, cut between characters
    fieldtext::copy(cut, narrative);
    NlTransferHeader h{};
    h.batch_reference = batch;
    h.posting_date = today;
    h.batch_text = cut;
    h.summarise = 'N';
    h.kind = kind == 'N' ? 'N' : ' ';
    h.error_journal = 'Y';
    h.early_period = ' ';
    h.group = group;
    // The two link flags are always opposites: a null link company, which the posting passes when
    // it keeps no ledger documents, clears linked and sets without_link_group.
    h.linked = link_company != nullptr;
    h.link_company = link_company;
    h.link_ledger = "814";
    h.without_link_group = !h.linked;
    char field[32];
    return NlFormatHeaderLine(&h, out, size, field) == 0 ? 0 : -1;
}

// Fills a transfer detail from one nominal line and gives 0, or -1 when the formatter refuses it.
// With per_item set the narrative names the customer and the line takes the long form; otherwise
// the narrative is the message alone.
int SlCashNlDetailLine(char *out, size_t size, const SlCashNlLine *l, const char *batch_date, const char *nl_period,
                       const char *currency_type, int refund, int per_item)
{
    // The message is cut to twenty bytes, or to eight after the customer,
    // always between characters.
    char post[21], post_short[9], customer[9];
    fieldtext::copy(post, fmsg("cash_post", 0));
    fieldtext::copy(post_short, post);
    fieldtext::copy(customer, l->customer);
    // Customer and message are each cut to eight bytes beforehand and padded to eight here, so the
    // per-item narrative is always 8 + 3 + 8 = 19 bytes.
    const std::string narrative = per_item ? fieldtext::printed("%-8s : %-8s", customer, post_short) : post;
    NlTransferDetail d{};
    d.code = l->account;
    d.reference = l->reference;
    d.date = batch_date;
    d.description = narrative.c_str();
    d.base = l->home_amount;
    d.direct = "N";
    d.ledger = refund ? "SR" : "SC";
    d.period = l->period;
    d.from_period = nl_period;
    d.transaction = l->currency_amount;
    d.reporting = l->second_amount;
    // A run that posts by batch totals its lines without a date, so those lines arrive blank and
    // take the batch date.
    d.journal_date = fieldtext::blank(l->date) ? batch_date : l->date;
    d.currency = l->currency;
    d.currency_type = currency_type;
    d.rate = l->rate;
    d.revalue_status = "O";
    d.rate_operator = l->rate_operator;
    d.vat_code = l->vat_code;
    d.long_form = per_item;
    d.analysis1 = l->analysis[0];
    d.analysis2 = l->analysis[1];
    d.analysis3 = l->analysis[2];
    char field[32];
    return NlFormatDetailLine(&d, out, size, field) == 0 ? 0 : -1;
}

// The result reads backwards from most checks: -1 means the item may be settled, 0 that it was
// refused and the refusal printed. On -1 the item and its extension stay filled for the caller,
// which compares the outstanding amount with what the slots take.
int SlCashCheckItem(int item_handle, const char *item_key, int lock, SlitemRec *item, SlitemX *item_ext, int slot,
                    const char *account, const char *reference, const char *kind, const SlcashRec *row,
                    const SlcashX *row_ext)
{
    (void)kind;
    (void)row_ext;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, item_key);
    *item = SlitemRec{};
    *item_ext = SlitemX{};
    // All extension groups are asked for, because the caller decides from the second-currency
    // fields in item_ext which currency the item is checked in.
    SelectExtensions(TABLE_SLITEM, -1);
    const int found = FileReadX(TABLE_SLITEM, 2, item_handle, 'D', 1, key, lock, item, item_ext, 0, sizeof *item,
                                sizeof *item_ext);
    // The code is saved straight after the read it belongs to. LOCKED gets its own reason; every
    // other failed read is reported as a missing item.
    const int status = *Geterrcode();
    const char *reason = nullptr;
    if (!found && status == LOCKED)
        reason = "item_locked";
    else if (!found)
        reason = "item_missing";
    else if (item->status[0] == 'C')
        reason = "item_closed";
    if (!reason) return -1;
    // Slots count from 1, so slot 3 starts two slot sizes into the array. The row serves only to
    // name the refused item in the printout.
    const SlCashSlot s = typedrow::record_of<SlCashSlot>(view_of(row).alloc_slots + (slot - 1) * sizeof(SlCashSlot));
    const std::string ref = fieldtext::trimmed(s.item_ref, sizeof s.item_ref);
    const std::string not_posted = fmsg("item_not_posted", reference, account, 0);
    const std::string why = fmsg(reason, 0);
    KeepStatus keep;
    useprint("sys_form1", 0);
    printfld("no_open_item", "customer_no_open", account, "item_no_open", ref.c_str(), "item_status", why.c_str(),
             "item_not_posted", not_posted.c_str());
    return 0;
}

// The precision is written into the format first: 2 decimals give "%-20.2f", so 3.5 prints as
// "3.50" padded on the right to 20. Holding decimals between 0 and 9 keeps the precision to the
// single digit the format has room for.
void SlCashAllocationFigure(char *out, size_t size, double value, int decimals)
{
    char format[16];
    std::snprintf(format, sizeof format, "%%-20.%1df", decimals < 0 ? 0 : decimals > 9 ? 9 : decimals);
    std::snprintf(out, size, format, value);
}

// Gives 1 when the slots add up to what the transaction settled, 0 after telling the operator.
// Cash of 100 with a discount of 5 and 10 left unallocated must have 95 in its slots when no tax
// was withheld. A null row_ext counts as no tax.
int SlCashCheckAllocationTotal(double allocated, int used_slots, int decimals, const SlcashRec *row,
                               const SlcashX *row_ext)
{
    const SlCashPostView v = view_of(row);
    // The tax withheld (DA0460) was settled as well: the slots take it too.
    double withheld = 0;
    if (row_ext && IsDa0460Installed())
        for (int line = 0; line < 3; ++line)
            if (row_ext->wtax_amount[line] > 0)
                withheld += IsDa0525Installed() ? row_ext->wtax_exch[line] : row_ext->wtax_amount[line];
    const double expected = v.amount + v.discount + withheld - v.unallocated;
    // Both sides are rounded to the currency's decimals, so the tiny remainders of adding doubles
    // do not refuse a matching transaction.
    if (voskround(allocated, decimals) == voskround(expected, decimals)) return 1;
    if (used_slots == 0) {
        refuse_text(fmsg("open_cash_invalid_c", 0));
        return 0;
    }
    char first[64], second[64];
    SlCashAllocationFigure(first, sizeof first,
                           allocated + v.unallocated - (IsDa0525Installed() ? withheld : 0.0), decimals);
    SlCashAllocationFigure(second, sizeof second, expected, decimals);
    SlCashBatchKeyParts key{};
    // The key is copied by its field width, which gives the splitter a terminated string.
    SlCashBatchKeySplit(std::string(v.batch_key, sizeof v.batch_key).c_str(), &key);
    const std::string batch = key.part1, account = key.part2, reference = key.part3;
    printlog(fmsg("alloct_amount_totalS", first, second, account.c_str(), reference.c_str(), batch.c_str(), 0));
    refuse_text(fmsg("alloct_amount_total", first, second, account.c_str(), reference.c_str(), 0));
    return 0;
}

// Walks the batch in key order and gathers the slots of all pages sharing one 24-character
// transaction key. A transaction is checked when the next one begins, and the last one after the
// loop. Gives 0 at the first refusal, otherwise 1.
int SlCashCheckBatchAllocations(int refund, int handle, const char *batch)
{
    const std::string b = fieldtext::printed("%-6.6s", batch);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, b.c_str());
    std::string current;
    SlcashRec row{}, head{};
    SlcashX ext{}, head_ext{};
    double total = 0;
    int used = 0, decimals = 2;
    bool have = false;
    for (;;) {
        SlcashSqlReadNext(handle, key, 0, &row, &ext, refund);
        // The read runs on past the end of the batch, so the six-character prefix has to be
        // compared to stop at the first row of another batch.
        if (*Geterrcode() < 0 || std::strncmp(row.batch_key, b.c_str(), 6) != 0) break;
        // The key of the row just read, transaction plus page, becomes the starting point of the
        // next read; without this step the walk would not advance.
        fieldtext::copy(key, (std::string(row.batch_key, 24) + std::string(row.page, 4)).c_str());
        const std::string transaction(row.batch_key, 24);
        if (transaction != current) {
            if (have) {
                if (!SlCashCheckAllocationTotal(total, used, decimals, &head, &head_ext)) return 0;
                // A transaction without cash or items can pass the total check as 0 against 0.
                // Leaving here, before total and used are reset, lets the same test after the loop
                // refuse it.
                if (view_of(&head).amount == 0 && used == 0) break;
            }
            current = transaction;
            total = 0;
            used = 0;
        }
        const SlCashPostView v = view_of(&row);
        for (int slot = 1; slot <= SLCASH_SLOTS; ++slot) {
            const SlCashSlot s = typedrow::record_of<SlCashSlot>(v.alloc_slots + (slot - 1) * sizeof(SlCashSlot));
            // Blank slots are skipped rather than ending the scan, so a gap between used slots
            // does no harm.
            if (fieldtext::blank(s.item_ref, sizeof s.item_ref)) continue;
            ++used;
            total += s.amount;
        }
        // Amount, discount and currency are taken from page "/001"; the other pages only add
        // slots. The page is copied because the next read overwrites row.
        if (std::strncmp(v.page, "/001", 4) == 0) {
            head = row;
            head_ext = ext;
            have = true;
            const std::string currency = fieldtext::trimmed(v.currency);
            KeepStatus keep;
            const int d = currency.empty() ? -1 : CeCurrencyDecimals(FileHandle(TABLE_CENCUR, 1), currency.c_str());
            // A blank currency, or one whose decimals cannot be found, is checked at 2 decimals.
            decimals = d >= 0 ? d : 2;
        }
    }
    // No first page was met, as in an empty batch, so there is nothing to refuse.
    if (!have) return 1;
    if (view_of(&head).amount == 0 && used == 0) {
        refuse_text(fmsg("no_items_input", 0));
        return 0;
    }
    // No later transaction follows to trigger the check of the last one, so it is made here.
    return SlCashCheckAllocationTotal(total, used, decimals, &head, &head_ext);
}

// Turns the status of the settings check into its message. Status 11 is no failure: it is the
// pause after a kept run, left out of an automatic run. A status outside 1 to 12 does nothing.
void SlCashSettingsAlert(int status, const char *argument)
{
    // The order is the numbering: status 4 takes the fourth entry, "bank_code_nl". A new message
    // goes at the end, and the range test below has to grow with it.
    static const char *const ids[] = {"nlfile_not_available", "syskey_not_found", "control_account",
                                      "bank_code_nl",         "discount_not_on_nl", "exch_diff_not_nl",
                                      "claw_ac_not_nl",       "cbfile_not_found", "cbbank_not_found",
                                      "cb_acc_not_found",     "press_return",     "bank_curr_changed"};
    if (status < 1 || status > 12) return;
    if (status == 11) {
        if (!korel_clauto_enabled()) fpopmsg("press_return");
        return;
    }
    // Only the messages of statuses 2 to 7 are given the argument, such as the key or account that
    // failed; the others get an empty text.
    const bool with_argument = status >= 2 && status <= 7;
    const std::string text = fmsg(ids[status - 1], with_argument && argument ? argument : "", 0);
    // Logged before anything else, since an automatic run ends at the next step.
    printlog(text.c_str());
    if (korel_clauto_enabled()) aborterr(text.c_str());
    poplist(text.c_str());
}

// Gives 1 with date, period and year replaced, or 0 with all three untouched. The caller's buffers
// must hold at least 9, 3 and 5 bytes.
int SlCashConfirmEffectiveDate(char *date, char *period, char *year)
{
    AppContextScope app("sl", "cash_posting");
    const bool nl_installed = IsSysKeyYes("NL_INSTAL", "00") != 0;
    char sl_period[8];
    SlPeriodKey("SLPERIOD", sl_period, sizeof sl_period);
    const std::string sl_year = fieldtext::trimmed(GetSysKey("SLYEAR", "00"));
    char group[32] = "";
    UserGroup(group);
    const std::string range = fieldtext::trimmed(GetSysKey(("SLPERS" + std::string(group)).c_str(), "00"));
    // The operator edits this copy, so a date that is refused or never accepted does not reach the
    // caller.
    char buffer[16];
    fieldtext::copy(buffer, date);
    char shown_period[8] = "", shown_year[8] = "";
    int accepted = 0;
    openform("confirm_eff_date");
    for (;;) {
        putfield("confirm_eff_date", "period", shown_period);
        putfield("confirm_eff_date", "year", shown_year);
        putfield("confirm_eff_date", "keys", fmsg("f8_check", 0));
        // Nobody to answer: the question is not asked, the date stays.
        if (korel_clauto_enabled() || (scr_headless() && scr_script_left() == 0)) break;
        allowkey(8, 9, 0);
        WRecordSourceLocation("VALIDGET", "slcashchecks", __LINE__);
        const int key = getfield("eff_date", "D8", buffer);
        if (key != 8 && key != 9) continue;
        char p[8] = "", y[8] = "";
        // A date the calendar has no period for is reported and asked again.
        if (!CalendarPeriodOfDate(buffer, p, y)) {
            fpopmsg("cal_date_error", buffer);
            continue;
        }
        fieldtext::copy(shown_period, fieldtext::trimmed(p).c_str());
        fieldtext::copy(shown_year, fieldtext::trimmed(y).c_str());
        // F8 only looks the period up: the next pass of the loop shows it, and the question stays
        // open. F9 goes on to the period check, and a refusal there asks again.
        if (key == 8) continue;
        if (!CheckPostingPeriod(nl_installed, range.c_str(), sl_period, sl_year.c_str(), shown_period, shown_year,
                                0))
            continue;
        fieldtext::copy(date, 9, buffer);
        fieldtext::copy(period, 3, shown_period);
        fieldtext::copy(year, 5, shown_year);
        accepted = 1;
        break;
    }
    // Both ways out of the loop come through here, so the allowed keys are reset and the form
    // closed whether or not a date was accepted.
    allowkey(0);
    closform("confirm_eff_date");
    return accepted;
}

}  // extern "C"

// The cash side of the ledger sources: a purchase or sales cash or refund
// batch, its allocations apportioned over the votes of the invoices they
// settle, what cannot be matched and what is unallocated on the control
// account, and the batch's cash on the bank's vote.
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "families.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "keyformats.h"
#include "korel.h"
#include "numbered.h"
#include "plrecs.h"
#include "prepayrecs.h"
#include "rowlayouts.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vlapportion.h"
#include "vlledgersrc.h"
#include "vlrecs.h"
#include "vlsettings.h"

namespace {

using fieldtext::trimmed;

constexpr int kCashSlot = 3;
// One cash line holds up to thirty allocations; the slot amounts, their flags and the discounts
// are matched by the same index.
constexpr int kSlots = 30;

// For these two sources the posting routines below turn the sign of what they write.
bool is_receipt_or_return(const std::string &source) { return source == "PR" || source == "SR"; }

// A cash line of either ledger, as the wide record the ledger holds.
struct CashLine {
    VlCashView view{};
    std::string key;   // the 24-character entry key and its line ("/001")
    double discount[kSlots] = {};
    bool emu = false;  // under EMU: converted by its extension's rates
    CurrConversion conversion{};
};

// Under EMU the line's conversion from the rates of its extension row (the
// sales reader's extension record; "plcashe.m" on the purchase side, keyed
// by the line's key); a line without one keeps its single rate.
template <class Ext>
void take_emu_rates(CashLine &line, const Ext &ext)
{
    line.emu = VlEmuConversion(trimmed(line.view.currency, sizeof line.view.currency), ext.exrate1, ext.exop1,
                               ext.exrate2, ext.exop2, trimmed(line.view.tran_date, sizeof line.view.tran_date).c_str(),
                               line.conversion);
}

void read_purchase_emu_rates(CashLine &line)
{
    if (FileHandle(TABLE_PLCASHE, kCashSlot) < 0) FileOpenSlot(TABLE_PLCASHE, kCashSlot, 0);
    KeepStatus keep;
    char k[FILE_KEY_LEN + 1];
    PlcashRecKey1(k, std::string(line.view.batch_key, 24).c_str(), std::string(line.view.page, 4).c_str());
    PlcasheRec ext{};
    // When the row is not found the line keeps emu as false, which next_cash_line has set before
    // calling.
    if (FileReadRow(TABLE_PLCASHE, kCashSlot, 'D', 1, k, 0, ext) && *Geterrcode() >= 0) take_emu_rates(line, ext);
}

// Sales refunds (source SP) have a table of their own, read with the same record layout as sales
// cash. Purchase sources share one table.
int cash_table(const VlLedgerRun &run)
{
    if (!run.sales) return TABLE_PLCASH;
    return run.source == "SP" ? TABLE_SLREFD : TABLE_SLCASH;
}

// The next cash line after key: the first read (key the batch alone)
// positions at the batch's first line. False at the end of the table or on
// a read that failed (status word).
bool next_cash_line(const VlLedgerRun &run, std::string &key, CashLine &line, bool first)
{
    char k[FILE_KEY_LEN + 1];
    const int table = cash_table(run);
    if (FileHandle(table, kCashSlot) < 0) FileOpenSlot(table, kCashSlot, 0);
    const int refund = run.source == "SP";
    const bool emu = IsDa0659Installed();
    SlcashX sales_ext{};
    // Reset for each line, or a line without rates would be converted by those of the line before
    // it.
    line.emu = false;
    // Each mode in turn: an exact read, then (when missing or after the
    // first) the next line.
    for (const char mode : {first ? 'D' : 'N', 'N'}) {
        // The key is copied afresh for each mode, so the second read starts from the caller's key
        // and not from what the first left in the buffer.
        fieldtext::copy(k, key.c_str());
        if (run.sales) {
            SlcashRec row{};
            SlcashX *ext = emu ? &sales_ext : nullptr;
            if (mode == 'D') SlcashSqlReadEqual(FileHandle(table, kCashSlot), k, 0, &row, ext, refund);
            else SlcashSqlReadNext(FileHandle(table, kCashSlot), k, 0, &row, ext, refund);
            if (*Geterrcode() >= 0) line.view = typedrow::record_of<VlCashView>(&row);
        } else {
            PlcashRec row{};
            PlcashRead(&row, 0, kCashSlot, mode, 1, k);
            if (*Geterrcode() >= 0) line.view = typedrow::record_of<VlCashView>(&row);
        }
        if (*Geterrcode() >= 0) break;
        // Only a missing row on the exact read leads on to the next-row read; any other failure
        // ends the search at once, with its status still set for the caller.
        if (mode == 'N' || *Geterrcode() != MISSING) return false;
    }
    if (*Geterrcode() < 0) return false;
    line.key = std::string(line.view.batch_key, 24) + std::string(line.view.page, 4);
    key = line.key;
    if (emu && run.sales) take_emu_rates(line, sales_ext);
    else if (emu) read_purchase_emu_rates(line);
    return true;
}

// The slot discounts of a cash line: all zero when it has none.
template <class Rec>
void read_discounts_as(int table, CashLine &line)
{
    if (FileHandle(table, 1) < 0) FileOpenSlot(table, 1, 0);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, line.key.c_str());
    Rec row{};
    if (FileReadRow(table, 1, 'D', 1, k, 0, row) && *Geterrcode() >= 0)
        for (int i = 0; i < kSlots; ++i) line.discount[i] = numbered::number(row, &Rec::discount_0, i);
}

void read_discounts(const VlLedgerRun &run, CashLine &line)
{
    if (run.sales) read_discounts_as<SlCashdRec>(TABLE_SLCASHD, line);
    else read_discounts_as<PlCashdRec>(TABLE_PLCASHD, line);
}

// Looks the line up by its entry key alone, without the page, so the continuation pages of a
// listed entry are accepted with it. The lookup changes the status word.
bool listed(int list, const std::string &cash_key)
{
    char k[DBI_KEY_SIZE] = {};
    fieldtext::copy(k, cash_key.substr(0, 24).c_str());
    VlAllocRow row{};
    return AReadRow(list, DBI_READ_D, k, 1, 0, row) >= 0 && *Geterrcode() >= 0;
}

// The slots lie end to end in one character block, so slot i starts at i times the size of a slot.
// The index must stay below kSlots.
SlCashSlot slot_of(const VlCashView &v, int i)
{
    return typedrow::record_of<SlCashSlot>(v.alloc_slots + static_cast<size_t>(i) * sizeof(SlCashSlot));
}

// Two flag characters belong to each slot and the first is the discount flag: slot 3 is read at
// position 6.
bool slot_discounted(const VlCashView &v, int i) { return v.slot_flags[2 * i] == 'y'; }

SlCashBatchKeyParts batch_parts(const VlCashView &v)
{
    SlCashBatchKeyParts parts{};
    SlCashBatchKeySplit(std::string(v.batch_key, sizeof v.batch_key).c_str(), &parts);
    return parts;
}

std::string account_of(const VlCashView &v) { return batch_parts(v).part2; }
std::string reference_of(const VlCashView &v) { return trimmed(batch_parts(v).part3, 10); }

// A currency amount of the line in base: by its EMU conversion, else
// divided by the line's rate. False (a message in the run log) when the
// line has a currency and no rate.
bool to_base(const VlLedgerRun &run, const CashLine &line, double amount, double &out)
{
    const VlCashView &v = line.view;
    if (fieldtext::blank(trimmed(v.currency, sizeof v.currency).c_str())) {
        out = amount;
        return true;
    }
    if (line.emu) {
        out = VlLineToBase(amount, true, 0, &line.conversion, run.local_decimals);
        return true;
    }
    if (v.exchange_rate == 0) {
        printlog("vote ledger: cash line", std::string(v.batch_key, 24).c_str(),
                 "has a currency and a rate of zero; the batch is not posted");
        return false;
    }
    out = voskround(amount / v.exchange_rate, run.local_decimals);
    return true;
}

// The sums of one entry of the batch, added to the batch's at its end.
struct EntrySums {
    double goods = 0, vat = 0, discount = 0, third = 0;
    CashLine first;
    bool open = false;
};

}  // namespace

// The first of two passes over the batch. It writes nothing: it works out the goods total and the
// discount remainder that VlApportionInvoice draws on in the second pass, so it has to finish
// before that starts. Posted here only means that the totals are good.
VlSourceOutcome VlCashBatchTotals(VlLedgerRun &run, int allocation_list, VlCashTotals &totals)
{
    double goods_total = 0, vat_total = 0, discount_total = 0, entry_total = 0;
    EntrySums entry;
    // Closes the entry in hand: converts its sums, adds them to the batch and empties it. With no
    // entry open it does nothing and succeeds, so it can run before the first entry.
    auto flush = [&]() {
        if (!entry.open) return true;
        double g = 0, v = 0, d = 0, t = 0;
        if (!to_base(run, entry.first, entry.goods, g) || !to_base(run, entry.first, entry.vat, v) ||
            !to_base(run, entry.first, entry.discount, d) || !to_base(run, entry.first, entry.third, t))
            return false;
        goods_total += g;
        vat_total += v;
        discount_total += d;
        entry_total += t;
        entry = EntrySums{};
        return true;
    };
    std::string key = fieldtext::printed("%-6.6s", run.batch.c_str());
    CashLine line;
    for (bool first = true; next_cash_line(run, key, line, first); first = false) {
        if (std::strncmp(line.view.batch_key, fieldtext::printed("%-6.6s", run.batch.c_str()).c_str(), 6) != 0)
            break;
        if (!listed(allocation_list, line.key)) continue;
        read_discounts(run, line);
        // The page number after its first character is 001 on an entry's first line, which closes
        // the entry before it. The entry's discount is taken from this line only, as continuation
        // pages belong to the same entry.
        if (std::strncmp(line.view.page + 1, "001", 3) == 0) {
            if (!flush()) return VlSourceOutcome::Refused;
            entry.first = line;
            entry.open = true;
            entry.third = line.view.discount;
        }
        for (int i = 0; i < kSlots; ++i) {
            const SlCashSlot s = slot_of(line.view, i);
            const std::string reference = trimmed(s.item_ref, sizeof s.item_ref);
            if (reference.empty()) continue;
            // Set to zero for each slot because VlFindMatchedInvoice adds to what it is given.
            double goods = 0, vat = 0;
            // A slot with no invoice adds nothing here; the second pass posts it to the control
            // account.
            if (!VlFindMatchedInvoice(run, account_of(line.view).c_str(), reference.c_str(), &goods, &vat, 1))
                continue;
            if (slot_discounted(line.view, i)) entry.discount += line.discount[i];
            // Scaled to the part the slot pays; goods and VAT share the
            // denominator, which is positive whenever it is used.
            const double whole = goods + vat;
            // A slot paying 60 of an invoice with goods of 100 and VAT of 20 counts as goods of 50
            // and VAT of 10. An invoice not larger than the slot counts in full.
            if (whole > s.amount && whole != 0) {
                goods = goods * s.amount / whole;
                vat = vat * s.amount / whole;
            }
            entry.goods += goods;
            entry.vat += vat;
        }
    }
    // The loop also ends on a failed read, so the status tells the cases apart: the end of the
    // table and a missing row are normal, other errors mean the totals are incomplete.
    if (*Geterrcode() < 0 && *Geterrcode() != ENDFILE && *Geterrcode() != MISSING) return VlSourceOutcome::Failed;
    // The last entry has no later first line to close it, so it is closed here.
    if (!flush()) return VlSourceOutcome::Refused;
    // A batch that settles VAT only has no goods to share by, so the VAT total takes the place of
    // the goods total and the flag tells the apportionment so.
    totals.no_goods = goods_total == 0;
    totals.goods_total = totals.no_goods ? vat_total : goods_total;
    // Entry discounts of 10.00 with 8.00 found on the slots leave 2.00 to be spread over the
    // invoices.
    totals.remainder = entry_total - discount_total;
    return VlSourceOutcome::Posted;
}

// Expects an amount already in base currency and turns its sign for the PR and SR sources.
void VlPostUnmatchedAllocation(VlLedgerRun &run, double amount, const char *reference, const char *account,
                               const char *control_code, const char *posting_date, const char *tran_date)
{
    const double value = is_receipt_or_return(run.source) ? -amount : amount;
    VlWriteLedgerLine(run, VlControlVote(run, account, control_code).c_str(), run.batch.c_str(), posting_date, reference, value, value, "", "",
                      tran_date);
}

// Reads just the first line of the batch, whose bank stands for the batch. The result is empty
// when the batch has no lines.
std::string VlCashBatchBank(const VlLedgerRun &run)
{
    const std::string batch6 = fieldtext::printed("%-6.6s", run.batch.c_str());
    std::string key = batch6;
    CashLine line;
    if (!next_cash_line(run, key, line, true) || std::strncmp(line.view.batch_key, batch6.c_str(), 6) != 0) return "";
    return trimmed(line.view.bank_code, sizeof line.view.bank_code);
}

// Runs the totals pass, then reads the batch again from its start and writes the lines, and last
// posts the unallocated sum and the cash as one line each. Entries that are not in the allocation
// list are passed over in both passes, so the two cover the same lines.
VlSourceOutcome VlPostCashBatch(VlLedgerRun &run, const char *bank_code)
{
    // The name is joined on without a separator, so work_dir has to end in one.
    const std::string list_path = run.work_dir + trimmed(run.batch.c_str(), 6) + "V";
    const int list = dbi_open(list_path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (list < 0) {
        // The posting still goes on: the file holds its HEADER alone.
        fpopmsg("file_not_found", list_path.c_str());
        printlog("vote ledger: no allocation list", list_path.c_str());
        return VlSourceOutcome::Posted;
    }
    // Closes the list on each way out, as the function returns from several places below.
    struct Closer {
        int handle;
        ~Closer() { dbi_close(handle, 0); }
    } closer{list};

    VlCashTotals totals;
    VlSourceOutcome outcome = VlCashBatchTotals(run, list, totals);
    // Nothing has been written up to here, so a refusal or failure of the totals leaves no lines
    // behind.
    if (outcome != VlSourceOutcome::Posted) return outcome;

    double cash_total = 0, unallocated_total = 0;
    std::string previous_account, previous_reference, posting_date, tran_date;
    const std::string batch6 = fieldtext::printed("%-6.6s", run.batch.c_str());
    std::string key = batch6;
    CashLine line;
    for (bool first = true; next_cash_line(run, key, line, first); first = false) {
        if (std::strncmp(line.view.batch_key, batch6.c_str(), 6) != 0) break;
        if (!listed(list, line.key)) continue;
        read_discounts(run, line);
        const VlCashView &v = line.view;
        const std::string account = account_of(v), reference = reference_of(v);
        // An entry's cash and unallocated amounts are added once, when its account or reference
        // first differs from the line before. An entry of three pages would otherwise count three
        // times. The dates are kept from that first page too.
        if (account != previous_account || reference != previous_reference) {
            double cash = 0, unallocated = 0;
            if (!to_base(run, line, v.amount, cash) || !to_base(run, line, v.unallocated, unallocated))
                return VlSourceOutcome::Refused;
            cash_total += cash;
            unallocated_total += unallocated;
            previous_account = account;
            previous_reference = reference;
            posting_date = trimmed(v.tran_date, sizeof v.tran_date);
            tran_date = trimmed(v.effective_date, sizeof v.effective_date);
        }
        const std::string currency = trimmed(v.currency, sizeof v.currency);
        for (int i = 0; i < kSlots; ++i) {
            const SlCashSlot s = slot_of(v, i);
            const std::string invoice = trimmed(s.item_ref, sizeof s.item_ref);
            if (invoice.empty()) continue;
            // Only asks whether the invoice exists; with the sum switched off the two null
            // pointers are not used.
            if (VlFindMatchedInvoice(run, account.c_str(), invoice.c_str(), nullptr, nullptr, 0)) {
                const double discount = slot_discounted(v, i) ? line.discount[i] : 0;
                // The slot amount goes in unconverted, in the line's own currency, together with
                // its rate or EMU conversion. The totals are handed from invoice to invoice, as
                // each call updates them.
                outcome = VlApportionInvoice(run, invoice.c_str(), s.amount, discount, account.c_str(),
                                             posting_date.c_str(), totals, tran_date.c_str(), currency.c_str(),
                                             v.exchange_rate, line.emu ? &line.conversion : nullptr);
                if (outcome != VlSourceOutcome::Posted) return outcome;
            } else {
                double base = 0;
                if (!to_base(run, line, s.amount, base)) return VlSourceOutcome::Refused;
                // Written under the cash entry's reference, not under the invoice number that
                // found no match.
                VlPostUnmatchedAllocation(run, base, reference.c_str(), account.c_str(), "", posting_date.c_str(),
                                          tran_date.c_str());
            }
        }
    }
    // Taken before the control and bank lines are looked up and written, because those calls may
    // set the status word again.
    const int status = *Geterrcode();
    if (status < 0 && status != ENDFILE && status != MISSING) return VlSourceOutcome::Failed;

    const bool back = is_receipt_or_return(run.source);
    // One line serves the whole batch, so its account and dates are those of the last entry read.
    const double unallocated = voskround(back ? -unallocated_total : unallocated_total, run.local_decimals);
    if (unallocated != 0)
        VlWriteLedgerLine(run, VlControlVote(run, previous_account.c_str(), "").c_str(), run.batch.c_str(),
                          posting_date.c_str(),
                          run.sales ? "A/R Unallcated Cash" : "A/P Unallocated Cash", unallocated, unallocated, "",
                          "", tran_date.c_str());
    // Cash has the opposite sign to the unallocated sum: for PR and SR cash is positive and
    // unallocated negative, for the other sources the reverse. An amount that rounds to zero gets
    // no line.
    const double cash = voskround(back ? cash_total : -cash_total, run.local_decimals);
    if (cash != 0) {
        // The second argument asks for the payment side of the bank, which holds for purchase
        // sources and for sales refunds.
        const char *bank_vote = VlCashBankAccount(bank_code, !run.sales || run.source == "SP");
        VlWriteLedgerLine(run, trimmed(bank_vote ? bank_vote : "").c_str(), run.batch.c_str(), posting_date.c_str(),
                          run.sales ? "A/R Cash Batch" : "A/P Cash Batch", cash, cash, "", "", tran_date.c_str());
    }
    return VlSourceOutcome::Posted;
}

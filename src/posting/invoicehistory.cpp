// The history copy of an invoice's header, written, rebuilt or erased as the
// invoice is posted or taken back.
#include "invoicehistory.h"

#include <cstring>
#include <string>

#include "defs.h"
#include "filea.h"
#include "filelock.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kHistorySlot = 2;

// A field of the page into the history's field of the same name; a history
// field may be wider (it keeps a terminator the page's key parts lack).
template <size_t D, size_t S>
void put(char (&to)[D], const char (&from)[S])
{
    // The copy goes by array size and not by terminator, so a narrower target would overflow; this
    // stops such a pair at compile time. Eight bytes put into a field of nine leave one zero at
    // the end.
    static_assert(D >= S, "a history field holds the page's");
    std::memcpy(to, from, S);
    std::memset(to + S, 0, D - S);
}

// The ten VAT types of the goods, which sales and purchase invoices and their
// histories all carry under the same names.
template <typename History, typename Invoice>
void put_vat_types(History &h, const Invoice &p)
{
    // The two lists are paired by position, so they must keep the same order.
    char(*const types[])[2] = {&h.goods_vat_0, &h.goods_vat_1, &h.goods_vat_2, &h.goods_vat_3, &h.goods_vat_4,
                                &h.goods_vat_5, &h.goods_vat_6, &h.goods_vat_7, &h.goods_vat_8, &h.goods_vat_9};
    const char(*const from[])[2] = {&p.goods_vat_0, &p.goods_vat_1, &p.goods_vat_2, &p.goods_vat_3, &p.goods_vat_4,
                                    &p.goods_vat_5, &p.goods_vat_6, &p.goods_vat_7, &p.goods_vat_8, &p.goods_vat_9};
    for (size_t i = 0; i < sizeof types / sizeof *types; ++i) put(*types[i], *from[i]);
}

// The history row starts as zeros, and a rewrite stores it whole. A field added to the history
// therefore needs its own line here, or each rebuild sets it to zero.
SlinvhRec sales_history(const SlinvRec &p)
{
    SlinvhRec h{};
    put(h.batch_no, p.batch_no);
    put(h.customer, p.customer);
    put(h.invoice_no, p.invoice_no);
    put(h.reference, p.reference);
    put(h.invoice_date, p.invoice_date);
    put(h.due_date, p.due_date);
    put(h.cust_name, p.cust_name);
    put(h.currency, p.currency);
    h.exchange_rate = p.exchange_rate;
    h.foreign_amount = p.foreign_amount;
    h.amount = p.amount;
    h.vat_total = p.vat_total;
    put(h.letter_ref, p.letter_ref);
    put(h.source, p.source);
    put(h.credit_marker, p.credit_marker);
    h.discount = p.discount;
    put(h.sett_disc_date, p.sett_disc_date);
    put(h.posting_ind, p.posting_ind);
    put(h.analysis_1, p.analysis_1);
    put(h.analysis_2, p.analysis_2);
    put(h.analysis_3, p.analysis_3);
    put(h.pay_category, p.pay_category);
    put(h.pay_terms, p.pay_terms);
    put(h.control_code, p.control_code);
    put(h.eff_date, p.eff_date);
    put(h.period, p.period);
    put(h.year, p.year);
    h.further_amount_1 = p.further_amount_1;
    h.further_amount_2 = p.further_amount_2;
    h.further_amount_3 = p.further_amount_3;
    put(h.further_text_1, p.further_text_1);
    put(h.further_text_2, p.further_text_2);
    put(h.further_text_3, p.further_text_3);
    put(h.control_account, p.control_account);
    put_vat_types(h, p);
    return h;
}

// Carries far less than the sales copy: the keys, date, currency, rate and VAT types, but no
// amounts.
PlinvhRec purchase_history(const PlinvRec &p)
{
    PlinvhRec h{};
    put(h.batch_no, p.batch_no);
    put(h.supplier, p.supplier);
    put(h.invoice_no, p.invoice_no);
    put(h.invoice_date, p.invoice_date);
    put(h.currency, p.currency);
    h.exchange_rate = p.exchange_rate;
    put_vat_types(h, p);
    return h;
}

// Reads the row with lock first, then lets its presence and the mode decide. A row that exists is
// rewritten even in write mode, so writing the same invoice twice leaves one history row. A
// missing row is created only in write mode; otherwise MISSING goes back to the caller.
template <typename History>
int update(int file, char *key, const History &built, int mode)
{
    History row{};
    const LockWait wait = {file, key, FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_ASK, nullptr, nullptr,
                           nullptr};
    const int status = FileWaitForRow(wait, [&] {
        // The lock taken here is kept for the erase or rewrite below. What is read into row is not
        // used, since built replaces it whole.
        FileReadRow(file, kHistorySlot, 'D', 1, key, 1, row);
        return *Geterrcode();
    });
    if (status == MISSING && mode == INVOICE_HISTORY_WRITE) {
        FileWriteRow(file, kHistorySlot, built);
    } else if (status < 0) {
        Seterrcode(status);
    } else if (mode == INVOICE_HISTORY_ERASE) {
        // No key is passed: the erase acts on the row just read in this slot.
        FileErase(file, kHistorySlot);
    } else {
        FileRewriteRow(file, kHistorySlot, built);
        // Saved before the unlock, which may change the status word that this function returns.
        const int rewritten = *Geterrcode();
        FileUnlock(file, kHistorySlot);
        Seterrcode(rewritten);
    }
    return *Geterrcode();
}

} // namespace

extern "C" {

int SlInvoiceHistoryUpdate(const SlinvRec *page, int mode)
{
    char key[SLINVH_M_KEY1_LEN + 1];
    // Batch, customer and invoice number together find the row, so the page must still carry the
    // values it was written with, or a rebuild or erase will miss it.
    SlinvhRecKey1(key, page->batch_no, page->customer, page->invoice_no);
    return update(TABLE_SLINVH, key, sales_history(*page), mode);
}

int PlInvoiceHistoryUpdate(const PlinvRec *page, int mode)
{
    char key[PLINVH_M_KEY1_LEN + 1];
    PlinvhRecKey1(key, page->batch_no, page->supplier, page->invoice_no);
    return update(TABLE_PLINVH, key, purchase_history(*page), mode);
}

} // extern "C"

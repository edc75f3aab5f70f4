// Sales-ledger cash lines, items and VAT codes for the cash posting's record
// services, built through their typed records and written through the table
// layer (both backends).
#ifndef TESTS_SUPPORT_CASH_LINE_ROWS_H
#define TESTS_SUPPORT_CASH_LINE_ROWS_H

#include <cstring>
#include <string>
#include <vector>

#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "prepayrecs.h"
#include "rowlayouts.h"
#include "slrecs.h"
#include "tables.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace cashrows {

struct Allocation {
    const char *item_ref;
    double amount;
};

// A line of batch (6), account and reference, page n, in currency with the
// amount, allocated as given (slot 1 on).
struct Line {
    SlcashRec rec{};
    SlcashX ext{};
    SlCashLine view() const
    {
        SlCashLine l;
        std::memcpy(&l, &rec, sizeof l);
        return l;
    }
    void set(const SlCashLine &l) { std::memcpy(&rec, &l, sizeof rec); }
};

inline std::string batch_key(const char *batch, const char *account, const char *reference)
{
    return fieldtext::printed("%-6.6s%-8.8s%-10.10s", batch, account, reference);
}

inline Line line(const char *batch, const char *account, const char *reference, int page, const char *currency,
                 double amount, std::vector<Allocation> slots = {})
{
    Line out;
    SlCashLine l{};
    std::memcpy(l.batch_key, batch_key(batch, account, reference).data(), sizeof l.batch_key);
    fieldtext::copy(l.page, fieldtext::printed("/%03d", page).c_str());
    fieldtext::copy(l.tran_date, "10/03/26");
    fieldtext::copy(l.rate_date, "10/03/26");
    fieldtext::copy(l.effective_date, "10/03/26");
    fieldtext::copy(l.currency, currency);
    fieldtext::copy(l.second_ref, "SECOND");
    l.amount = amount;
    l.currency_amount = amount;
    l.exchange_rate = 1.0;
    for (size_t s = 0; s < slots.size(); ++s) {
        SlCashSlot slot{};
        fieldtext::copy(slot.item_ref, slots[s].item_ref);
        slot.amount = slots[s].amount;
        std::memcpy(l.alloc_slots + s * sizeof slot, &slot, sizeof slot);
    }
    out.set(l);
    return out;
}

// Writes the line into the cash table (refund: the refunds table) with its
// extension; true when stored.
inline bool put_line(const Line &l, int refund = 0)
{
    const int handle = FileHandle(refund ? TABLE_SLREFD : TABLE_SLCASH, 2);
    return handle >= 0 && SlcashSqlWrite(handle, &l.rec, &l.ext, refund) >= 0 && *Geterrcode() >= 0;
}

// A sales item with its home and currency values and type.
inline bool put_item(const char *account, const char *reference, const char *type, double base_value,
                     double doc_value, const char *currency = "GBP", const SlitemX *ext = nullptr)
{
    SlitemRec item{};
    fieldtext::copy(item.account, account);
    fieldtext::copy(item.item_ref, reference);
    fieldtext::copy(item.doc_type, type);
    fieldtext::copy(item.currency, currency);
    fieldtext::copy(item.item_date, "01/03/26");
    item.base_value = base_value;
    item.doc_value = doc_value;
    item.value = base_value;
    item.outstanding = doc_value;
    SlitemX x{};
    if (ext) x = *ext;
    SelectExtensions(TABLE_SLITEM, -1);
    return FileWriteX(TABLE_SLITEM, 2, -1, &item, &x, 0, sizeof item, sizeof x) != 0;
}

// A VAT code with its ledger letter, prepayment accounts and non-recoverable
// rate (groups "cevatg.m" and "cevatpre.m", present under DA0370 and DA1236).
struct VatCode {
    const char *code;
    double rate;
    char ledger = 'R';
    const char *control = "PPCTRL";
    const char *vat_account = "VATPAY";
    const char *prepayment = "PPACC";
    double non_recoverable = 0;
    const char *supplementary = "";
    char direction = ' ';   // "I" input, "O" output
};

inline bool put_vat_code(const VatCode &v)
{
    CevatRec r{};
    CevatX x{};
    fieldtext::copy(r.code, v.code);
    fieldtext::copy(r.description, (std::string("Code ") + v.code).c_str());
    r.rate = v.rate;
    r.direction[0] = v.direction;
    fieldtext::copy(r.vat_account, v.vat_account);
    fieldtext::copy(r.substitute_code, v.supplementary);
    x.ledger[0] = v.ledger;
    x.non_recov_rate = v.non_recoverable;
    fieldtext::copy(x.prepayment_control, v.control);
    fieldtext::copy(x.prepayment_account, v.prepayment);
    SelectExtensions(TABLE_CEVAT, -1);
    return FileWriteX(TABLE_CEVAT, 2, -1, &r, &x, 0, sizeof r, sizeof x) != 0;
}

// A withholding-tax code of "cewtax.m" whose withheld tax is posted to the
// nominal account given.
inline void put_withholding_code(const char *code, const char *nl_account)
{
    CewtaxRec r{};
    fieldtext::copy(r.wtax_code, code);
    fieldtext::copy(r.document_text, (std::string("Tax ") + code).c_str());
    fieldtext::copy(r.nl_account, nl_account);
    char key[CEWTAX_M_KEY1_LEN + 1];
    CewtaxRecKey1(key, code);
    testco::put_row(testco::table_path(TABLE_CEWTAX), &r, sizeof r, key);
}

} // namespace cashrows
#endif

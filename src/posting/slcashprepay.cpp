// The prepayment phases of a receipts batch: the lines of a new prepayment,
// and the reversal of a prepaid item's VAT as allocations match it. The
// prepayment row is read with its lock before it is rewritten, so two
// processes matching one prepaid item never reverse the same VAT twice; a
// row held elsewhere is not waited for inside the run's transaction.
#include <cstring>
#include <string>

#include "cerecords.h"
#include "currency_services.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "prepay.h"
#include "scopes.h"
#include "slcashprepay.h"
#include "tables.h"
#include "typedrow.h"
#include "vatreg.h"

namespace {

constexpr int kSlot = 2;   // the update slot

int decimals_of(const char *currency, int home)
{
    if (fieldtext::blank(currency)) return home;
    KeepStatus keep;
    const int d = CeCurrencyDecimals(FileHandle(TABLE_CENCUR, 1), fieldtext::trimmed(currency).c_str());
    return d >= 0 ? d : home;
}

const char *text_or_blank(const char *text) { return text ? text : ""; }

// The entry's key texts; the VAT code rides in the fourth key text, where
// the nominal transfer reads it back.
PrepaymentPostingEntry entry_of(const SlCashPrepayKeys *keys, const char *vat_code, const char *currency, double rate)
{
    PrepaymentPostingEntry e{};
    e.currency = currency;
    e.exchange_rate = rate;
    e.posting_date = keys->date;
    e.reference = keys->reference;
    e.last_text = "";
    e.texts = SumCurrTexts{keys->year, keys->period, keys->customer, vat_code, "",
                           {keys->analysis[0], keys->analysis[1], keys->analysis[2]},
                           text_or_blank(keys->document), text_or_blank(keys->document_line),
                           text_or_blank(keys->document_type), text_or_blank(keys->document_code), ""};
    return e;
}

}  // namespace

extern "C" {

void SlCashPrepaymentRegister(const char *customer, char *out)
{
    KeepStatus keep;
    std::memset(out, 0, 4);
    SlcustRec cust{};
    SlcustX x{};
    char key[FILE_KEY_LEN + 1];
    SlcustRecKey1(key, customer);
    SelectExtensions(TABLE_SLCUST, -1);
    if (!FileReadX(TABLE_SLCUST, 1, -1, 'D', 1, key, 0, &cust, &x, 0, sizeof cust, sizeof x)) return;
    const std::string own = fieldtext::trimmed(x.vat_register, sizeof x.vat_register);
    fieldtext::copy(out, 4, own.c_str());
    CeregsRec reg{};
    if (!own.empty() && CeVatRegisterExists(own.c_str(), &reg) && reg.type[0] != 'N' &&
        !fieldtext::blank(reg.normal_reg, sizeof reg.normal_reg))
        fieldtext::copy(out, 4, fieldtext::trimmed(reg.normal_reg, sizeof reg.normal_reg).c_str());
}

void PrepaymentPostings(LinkedList *totals, const SlitemRec *cash_item, const SlitempreRec *row,
                              const char *currency, double rate, const SlCashPrepayKeys *keys)
{
    const std::string code = fieldtext::trimmed(row->vat_code, sizeof row->vat_code);
    const std::string control = fieldtext::trimmed(row->prepayment_control, sizeof row->prepayment_control),
                      vat = fieldtext::trimmed(row->vat_payable, sizeof row->vat_payable),
                      prepaid = fieldtext::trimmed(row->prepayment_account, sizeof row->prepayment_account);
    PrepaymentPostingEntry e = entry_of(keys, code.c_str(), currency, rate);
    e.accounts[0] = control.c_str();
    e.accounts[1] = vat.c_str();
    e.accounts[2] = prepaid.c_str();
    e.base[0] = -cash_item->base_value;
    e.tran[0] = -cash_item->doc_value;
    e.base[1] = row->vat_base;
    e.tran[1] = row->vat_tran;
    e.base[2] = cash_item->base_value - row->vat_base;
    e.tran[2] = cash_item->doc_value - row->vat_tran;
    PrepaymentPostingLines("R", totals, &e);
}

int PrepaymentReversals(LinkedList *totals, const SlcashRec *line, const SlitemRec *before,
                             const SlitemX *before_ext, const SlitemRec *after, const SlitemX *after_ext,
                             const SlCashPrepayKeys *keys, int home_decimals)
{
    // Held until it is rewritten: the open VAT read here is the one lowered.
    SlitempreRec row{};
    char key[FILE_KEY_LEN + 1];
    SlitempreRecKey1(key, fieldtext::trimmed(after->account, sizeof after->account).c_str(),
                     fieldtext::trimmed(after->item_ref, sizeof after->item_ref).c_str(), "");
    if (!FileReadRow(TABLE_SLITEMPRE, kSlot, 'D', 1, key, 1, row)) {
        if (*Geterrcode() == LOCKED) return -1;
        Seterrcode(NOERROR);
        return 0;
    }
    auto release = [] {
        KeepStatus keep;
        FileUnlock(TABLE_SLITEMPRE, kSlot);
    };
    if (fieldtext::blank(row.vat_code, sizeof row.vat_code)) {
        release();
        return 0;
    }
    const int hd = home_decimals;
    const int cd = decimals_of(row.currency, hd);
    const double rate = after->base_value != 0 ? after->doc_value / after->base_value : 1.0;
    // The VAT still open on what is left of the item; what it falls by is
    // reversed now, so a second match reverses only the rest.
    double share_base = row.vat_base, share_tran = row.vat_tran;
    if (row.gross_base != 0) {
        share_base = voskround(row.vat_base * after->value / row.gross_base, hd);
        share_tran = row.gross_tran != 0 ? voskround(row.vat_tran * after->outstanding / row.gross_tran, cd)
                                         : voskround(row.vat_tran * after->value / row.gross_base, cd);
    }
    const double vat_base = voskround(share_base - row.open_vat_base, hd);
    const double vat_tran = voskround(share_tran - row.open_vat_tran, cd);
    const double gross_base = voskround(before->value - after->value, hd);
    const double gross_tran = voskround(before->outstanding - after->outstanding, cd);
    if (vat_base == 0 && vat_tran == 0 && gross_base == 0 && gross_tran == 0) {
        release();
        return 0;
    }
    if (!SlReversalWrite(line, after, after_ext, before, before_ext, &row, vat_base, vat_tran, -gross_base,
                         -gross_tran)) {
        const int status = *Geterrcode();
        release();
        // No protocol number, and the operator is asked once the caller
        // has rolled back.
        if (PrepaymentProtocolQuestionWaiting()) return -1;
        if (status == LOCKED || status == REFUSED) {
            Seterrcode(status);
            return -1;
        }
        Seterrcode(NOERROR);
        return 0;
    }
    // The reversal row was written through the same slot: the held row is
    // read again (this process holds it) before it is rewritten.
    SlitempreRec held{};
    row.open_vat_base = share_base;
    row.open_vat_tran = share_tran;
    if (!FileReadRow(TABLE_SLITEMPRE, kSlot, 'D', 1, key, 1, held) || !FileRewriteRow(TABLE_SLITEMPRE, kSlot, row)) {
        if (*Geterrcode() >= 0) Seterrcode(ERROR);
        return -1;
    }
    release();
    const std::string code = fieldtext::trimmed(row.vat_code, sizeof row.vat_code),
                      currency = fieldtext::trimmed(after->currency, sizeof after->currency);
    const std::string control = fieldtext::trimmed(row.prepayment_control, sizeof row.prepayment_control),
                      vat = fieldtext::trimmed(row.vat_payable, sizeof row.vat_payable),
                      prepaid = fieldtext::trimmed(row.prepayment_account, sizeof row.prepayment_account);
    PrepaymentPostingEntry e = entry_of(keys, code.c_str(), currency.c_str(), rate);
    e.accounts[0] = control.c_str();
    e.accounts[1] = vat.c_str();
    e.accounts[2] = prepaid.c_str();
    e.base[0] = gross_base;
    e.tran[0] = gross_tran;
    e.base[1] = vat_base;
    e.tran[1] = vat_tran;
    e.base[2] = -(gross_base + vat_base);
    e.tran[2] = -(gross_tran + vat_tran);
    PrepaymentPostingLines("R", totals, &e);
    return 1;
}

}  // extern "C"

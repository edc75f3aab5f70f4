// Prepayment postings: the prepayment row of a posted receipt or payment and
// the reversal rows of its matching, each with its VAT-register line and
// protocol number, and the three nominal lines of each.
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "predicates.h"
#include "prepay.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vat.h"
#include "vatreg.h"

namespace {

using prepay::get;

constexpr int kUpdateSlot = 2;

enum class Ledger { Sales, Purchase };

// What the register line takes from the item (for a reversal: the item as
// it was before the allocation) and from the cash or journal line.
struct RegisterSource {
    Ledger ledger;
    bool reversal;
    const char *account;          // the item's first 8 characters
    const char *item_date;
    const char *vat_date;         // the protocol date
    const char *period, *year;    // the item's VAT period
    const char *currency;
    double tran_amount, base_amount;
    const char *vat_register;
    const char *vat_type;
    double rate1, rate2;
    const char *op1, *op2;
    const char *batch;            // the line's first 6 characters
    const char *matching_ref;     // reversals
};

// No protocol number: the operator says whether the row is written without
// one (F9), skipped (F8 or any other key) or the run ends (F1). The choice
// goes to the run log.
enum class NoProtocol { Continue, Skip };
struct ProtocolQuestion {
    std::string ledger, title, info, log_kind, register_code, vat_date, reference, matching, account;
};
ProtocolQuestion question_of(const RegisterSource &s, const std::string &item_ref)
{
    ProtocolQuestion q;
    q.ledger = s.ledger == Ledger::Sales ? "sl" : "pl";
    AppContextScope context(q.ledger.c_str(), "prepayment");
    q.log_kind = fieldtext::printed("%-20.20s", fmsg(s.reversal ? "reversal" : "prepayment", (const char *)nullptr));
    q.matching = s.reversal ? fmsg("pre_matching", s.matching_ref, (const char *)nullptr) : "";
    q.account = fieldtext::trimmed(s.account, 8);
    q.reference = fieldtext::trimmed(item_ref.c_str(), 10);
    q.register_code = s.vat_register;
    q.vat_date = s.vat_date;
    q.title = fmsg("pre_vatreg_error", q.log_kind.c_str(), s.vat_register, (const char *)nullptr);
    q.info = fmsg("pre_vatreg_info", s.vat_date, q.reference.c_str(), q.matching.c_str(), q.account.c_str(),
                  (const char *)nullptr);
    return q;
}

NoProtocol ask_without_protocol(const ProtocolQuestion &q)
{
    AppContextScope context(q.ledger.c_str(), "prepayment");
    allowkey(1, 8, 9, 0);
    const int key = epoplist(q.title.c_str(), q.info.c_str(), fmsg("pre_f1_stop", (const char *)nullptr),
                             fmsg("pre_f8_skip", (const char *)nullptr), fmsg("pre_f9_continue", (const char *)nullptr));
    allowkey(0);
    const std::string id = fieldtext::printed("pre_fnkey%d_logmsg", key);
    printlog(fmsg(id.c_str(), q.log_kind.c_str(), q.register_code.c_str(), q.vat_date.c_str(), q.reference.c_str(),
                  q.matching.c_str(), q.account.c_str(), (const char *)nullptr));
    if (key == 1)
        aborterr(fmsg("pre_vatreg_stopped", q.reference.c_str(), q.account.c_str(), (const char *)nullptr));
    return key == 9 ? NoProtocol::Continue : NoProtocol::Skip;
}

// An operator is never kept at the question with the run's transaction
// open (every other process would wait on the answer): inside one, the
// question waits for the caller to roll back and ask it, and the answer
// holds when the caller tries again. Answers are known by the question's
// texts, which name the register, item, matching and account.
struct ProtocolAnswers {
    std::map<std::string, NoProtocol> answers;
    std::optional<ProtocolQuestion> waiting;
};
ProtocolAnswers &protocol_answers()
{
    static ProtocolAnswers a;
    return a;
}
std::string answer_key(const ProtocolQuestion &q) { return q.title + "\n" + q.info; }

// The row's VAT-register line, its protocol number into protocol (11 bytes):
// true when the row may be written.
template <class Row>
bool register_line(const RegisterSource &s, Row &row)
{
    const std::string item_ref(row.item_ref, sizeof row.item_ref);
    char protocol[VAT_PROTNO_LEN + 1] = "";
    const bool date_order = fieldtext::trimmed(GetSysKey("VATPROTSEQ", "00")) == "YES";
    if (!CeNextProtocolNumber(protocol, s.vat_register, s.vat_date, date_order ? 1 : 0)) {
        // A counter another process holds is no missing number: the caller's
        // transaction rolls back and tries again later (the status word says
        // LOCKED), rather than posting the row without its number.
        if (*Geterrcode() == LOCKED) return false;
        // Without a number the row goes on without a register line, or not at all.
        const ProtocolQuestion q = question_of(s, item_ref);
        ProtocolAnswers &known = protocol_answers();
        if (auto it = known.answers.find(answer_key(q)); it != known.answers.end())
            return it->second == NoProtocol::Continue;
        if (dbi_in_transaction() > 0 && FileLockCanAsk()) {
            known.waiting = q;
            Seterrcode(NOERROR);
            return false;
        }
        return ask_without_protocol(q) == NoProtocol::Continue;
    }
    fieldtext::copy(row.vat_protocol, protocol);

    CevatrgRec line{};
    fieldtext::copy(line.year, s.year, 2);
    fieldtext::copy(line.period, s.period);
    const bool sales = s.ledger == Ledger::Sales;
    fieldtext::copy(line.source, sales ? "SL" : "PL");
    fieldtext::copy(line.trantype, sales ? "REC" : "PMT");
    fieldtext::copy(line.tranno, item_ref.c_str());
    fieldtext::copy(line.corscode, s.account, 8);
    fieldtext::copy(line.defer, "N");
    fieldtext::copy(line.trandate_s, s.item_date);
    char date[9];
    fieldtext::copy(date, s.item_date);
    line.trandate = datchk(date);
    fieldtext::copy(line.batno, s.batch, 6);
    fieldtext::copy(line.vatcode, row.vat_code);
    fieldtext::copy(line.tcurrcode, s.currency, 3);
    fieldtext::copy(line.vattype, "N");
    fieldtext::copy(line.regdate_s, s.vat_date);
    fieldtext::copy(date, s.vat_date);
    line.regdate = datchk(date);
    line.exrate = s.base_amount != 0.0 ? s.tran_amount / s.base_amount : 0.0;
    fieldtext::copy(line.reg_code, s.vat_register, 3);
    fieldtext::copy(line.reg_protno, protocol);
    if (IsDa0659Installed()) {
        line.exrate1 = s.rate1;
        line.exrate2 = s.rate2;
        fieldtext::copy(line.exop1, s.op1, 1);
        fieldtext::copy(line.exop2, s.op2, 1);
    }
    const double sign = sales ? 1.0 : -1.0;
    line.netbase = sign * (row.gross_base - row.vat_base);
    line.vatbase = sign * row.vat_base;
    line.nettran = sign * (row.gross_tran - row.vat_tran);
    line.vattran = sign * row.vat_tran;
    if (!sales) {
        CevatRec code{};
        CevatX x{};
        if (PrepaymentCheckVatCode(row.vat_code, " P", &code, &x) && x.non_recov_rate != 0.0 && code.rate != -100.0) {
            const double p = x.non_recov_rate, r = code.rate;
            line.netbase -= p * (-r * row.gross_base / (100.0 + r)) / 100.0;
            line.nettran -= p * (-r * row.gross_tran / (100.0 + r)) / 100.0;
        }
    }
    const bool multi = fieldtext::trimmed(GetSysKey(sales ? "SLMULTCOMP" : "PLMULTCOMP", "00")) == "YES";
    VatRegisterBegin(&line, multi ? 1 : 0);
    VatRegisterAddLine(&line, s.account, "");
    return VatRegisterFlush() != 0;
}

// The account and reference of a cash or journal line's batch key (batch 6,
// account 8, reference 10).
constexpr size_t kBatchWidth = 6, kAccountWidth = 8, kReferenceWidth = 10;
std::string line_account(const char *batch_key)
{
    return std::string(batch_key, kBatchWidth + kAccountWidth + kReferenceWidth).substr(kBatchWidth, kAccountWidth);
}
std::string line_reference(const char *batch_key)
{
    return std::string(batch_key, kBatchWidth + kAccountWidth + kReferenceWidth)
        .substr(kBatchWidth + kAccountWidth, kReferenceWidth);
}

template <class Row>
void fill_key(Row &row, const char *account, const char *item_ref, const char *matching)
{
    fieldtext::fill(row.account, fieldtext::trimmed(account, 8).c_str());
    fieldtext::fill(row.item_ref, fieldtext::trimmed(item_ref, 10).c_str());
    fieldtext::copy(row.matching_ref, fieldtext::trimmed(matching, 10).c_str());
}

// Writes the row: 1 when it is stored. A write the table refuses (a
// duplicate key, a read-only or failing database) answers 0 with the status
// word; the caller's transaction decides the rest.
template <class Row>
int write_row(int table, const Row &row)
{
    return FileWriteRow(table, kUpdateSlot, row, 1) ? 1 : 0;
}


// What the register line takes of the item (dates, period, values: the
// matched item after the allocation for a reversal) and of the item as it was
// (account, currency, register and rates).
template <class Item, class ItemX>
RegisterSource source_of(Ledger ledger, bool reversal, const Item *item, const Item *before, const ItemX *before_ext,
                         const char *vat_date, const char *batch, const char *matching)
{
    return RegisterSource{ledger, reversal, before->account, item->item_date, vat_date, item->origin_period,
                          item->origin_year, before->currency, item->doc_value, item->base_value,
                          before_ext->vat_register, before_ext->vat_type, before_ext->exrate1, before_ext->exrate2,
                          before_ext->exop1, before_ext->exop2, batch, matching};
}

template <class Row, class LineX>
void accounts_from(Row &row, const LineX *source)
{
    fieldtext::copy(row.vat_code, source->vat_code);
    fieldtext::copy(row.prepayment_control, source->prepayment_control);
    fieldtext::copy(row.vat_payable, source->vat_payable);
    fieldtext::copy(row.prepayment_account, source->prepayment_account);
}

// The prepayment row of a posted item, sign applied to the line's VAT.
template <class Row, class CashView, class Item, class ItemX, class LineX>
int prepayment_write(Ledger ledger, int table, Row *out, const Item *item, const ItemX *item_ext, const void *line,
                     const LineX *line_ext, bool euro, double sign, double gross_base, double gross_tran)
{
    const CashView cash = typedrow::record_of<CashView>(line);
    Row row{};
    fill_key(row, item->account, item->item_ref, "");
    accounts_from(row, line_ext);
    fieldtext::copy(row.currency, euro ? line_ext->trn_currency : cash.currency);
    fieldtext::copy(row.kind, "P");
    row.vat_base = row.open_vat_base = sign * line_ext->vatbase;
    row.vat_tran = row.open_vat_tran = sign * line_ext->vattrans;
    row.gross_base = gross_base;
    row.gross_tran = gross_tran;
    if (!register_line(source_of(ledger, false, item, item, item_ext, item->item_date, cash.batch_key, ""), row))
        return 0;
    if (!write_row(table, row)) return 0;
    if (out) *out = row;
    return 1;
}

// A reversal row against the matched item, with the caller's amounts.
template <class Row, class CashView, class Item, class ItemX>
int reversal_write(Ledger ledger, int table, const void *line, const Item *after, const Item *before,
                   const ItemX *before_ext, const Row *prepayment, double vat_base, double vat_tran,
                   double gross_base, double gross_tran)
{
    const CashView cash = typedrow::record_of<CashView>(line);
    Row row{};
    fill_key(row, line_account(cash.batch_key).c_str(), line_reference(cash.batch_key).c_str(), after->item_ref);
    accounts_from(row, prepayment);
    fieldtext::copy(row.currency, prepayment->currency);
    fieldtext::copy(row.kind, "R");
    row.vat_base = vat_base;
    row.vat_tran = vat_tran;
    row.gross_base = gross_base;
    row.gross_tran = gross_tran;
    if (!register_line(source_of(ledger, true, after, before, before_ext, cash.rate_date, cash.batch_key,
                                 after->item_ref),
                       row))
        return 0;
    return write_row(table, row);
}

} // namespace

extern "C" {

int PrepaymentProtocolQuestionWaiting(void) { return protocol_answers().waiting ? 1 : 0; }

int PrepaymentProtocolAskWaiting(void)
{
    ProtocolAnswers &known = protocol_answers();
    if (!known.waiting) return 0;
    const ProtocolQuestion q = *known.waiting;
    known.waiting.reset();
    const std::string key = answer_key(q);
    if (known.answers.count(key) != 0) return 0;
    known.answers[key] = ask_without_protocol(q);
    return 1;
}

void PrepaymentProtocolAnswersForget(void)
{
    protocol_answers().answers.clear();
    protocol_answers().waiting.reset();
}


int SlPrepaymentWrite(SlitempreRec *out, const SlitemRec *item, const SlitemX *item_ext, const SlcashRec *line,
                      const SlcashX *line_ext, int refund)
{
    const bool euro = IsDa0814Installed() != 0;
    return prepayment_write<SlitempreRec, SlCashLine>(Ledger::Sales, TABLE_SLITEMPRE, out, item, item_ext, line,
                                                      line_ext, euro, refund ? 1.0 : -1.0, item->value,
                                                      euro ? item_ext->trn_uamount : item->outstanding);
}

int PlPrepaymentWrite(PlitempreRec *out, const PlitemRec *item, const PlitemX *item_ext, const PlcashRec *line,
                      const PlcashX *line_ext)
{
    const bool euro = IsDa0813Installed() != 0;
    return prepayment_write<PlitempreRec, PlCashLine>(Ledger::Purchase, TABLE_PLITEMPRE, out, item, item_ext, line,
                                                      line_ext, euro, 1.0, item->base_outstanding,
                                                      euro ? item_ext->trn_uamount : item->outstanding);
}

int SlReversalWrite(const SlcashRec *line, const SlitemRec *after, const SlitemX *after_ext,
                    const SlitemRec *before, const SlitemX *before_ext, const SlitempreRec *prepayment,
                    double vat_base, double vat_tran, double gross_base, double gross_tran)
{
    (void)after_ext;
    return reversal_write<SlitempreRec, SlCashLine>(Ledger::Sales, TABLE_SLITEMPRE, line, after, before, before_ext,
                                                    prepayment, vat_base, vat_tran, gross_base, gross_tran);
}

int PlReversalWrite(const PlcashRec *line, const PlitemRec *after, const PlitemX *after_ext,
                    const PlitemRec *before, const PlitemX *before_ext, const PlitempreRec *prepayment,
                    double vat_base, double vat_tran, double gross_base, double gross_tran)
{
    (void)after_ext;
    return reversal_write<PlitempreRec, PlCashLine>(Ledger::Purchase, TABLE_PLITEMPRE, line, after, before,
                                                    before_ext, prepayment, vat_base, vat_tran, gross_base,
                                                    gross_tran);
}

void PrepaymentPostingLines(const char *ledger, LinkedList *totals, const PrepaymentPostingEntry *entry)
{
    const double sign = PrepaymentSign(ledger);
    static const char *const kinds[3] = {"C", "V", "P"};
    for (int k = 0; k < 3; ++k) {
        SumCurrTexts texts = entry->texts;
        texts.text6 = k == 0 ? nullptr : entry->last_text;
        SumCurrAddEx(totals, kinds[k], entry->currency, sign * entry->base[k], sign * entry->tran[k],
                     entry->exchange_rate, "", entry->posting_date, entry->accounts[k], entry->reference, &texts);
    }
}

} // extern "C"

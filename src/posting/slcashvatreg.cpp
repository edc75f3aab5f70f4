// The VAT register lines of a cash or refund allocation under VAT protocols:
// what the slot pays of an item's pending VAT moves into the normal register
// (all of a movement's lines or none), and the VAT moved waits in the run's
// VAT-protocol list as nominal lines. Register rows another process holds are
// not waited for here, inside the caller's transaction: the caller rolls
// back and runs again once they are free.
#include <cstring>
#include <string>

#include "defs.h"
#include "fieldtext.h"
#include "keyformats.h"
#include "korel.h"
#include "linkedlist.h"
#include "postingrun.h"
#include "scopes.h"
#include "slcashpgrecs.h"
#include "slcashvatreg.h"
#include "syskeys.h"
#include "typedrow.h"
#include "vatmove.h"

namespace {

std::string key_value(const char *name) { return fieldtext::trimmed(GetSysKey(name, "00")); }

}  // namespace

extern "C" {

// Reads the settings once for use over many slots. A mode or rounding value outside those listed
// becomes "NONE", so later code never meets an unknown one, and date order is on only for an exact
// "YES".
void SlCashVatParamsRead(SlCashVatParams *p)
{
    KeepStatus keep;
    *p = SlCashVatParams{};
    const std::string mode = key_value("VATREGPART"), round = key_value("CEVATROUND");
    fieldtext::copy(p->mode, mode == "ALL" || mode == "PART" || mode == "END" ? mode.c_str() : "NONE");
    fieldtext::copy(p->round, round == "BASE" || round == "TRANSACTION" ? round.c_str() : "NONE");
    p->date_order = key_value("VATPROTSEQ") == "YES";
    fieldtext::copy(p->pending, key_value("CEPENDVAT").c_str());
}

// Prints the message for a failed movement and decides whether the run goes on. Only a missing
// protocol number answers 0, raises the error count and sets failure to -1. Other types answer 1,
// and a type without a message prints nothing.
int SlCashVatProtocolError(int type, int *errors, int *failure, const char *account, const char *reference,
                           const char *item)
{
    const char *id = type == VAT_MOVE_NO_NUMBER ? "bad_vat_protocol"
                     : type == VAT_MOVE_BAD_CODE ? "invalid_vat_codes"
                     : type == VAT_MOVE_NO_PENDING ? "invalid_pending"
                                                   : nullptr;
    if (id) slrun::PrintLine("vat_protocol", "error_message", fmsg(id, account, reference, item, 0));
    if (type != VAT_MOVE_NO_NUMBER) return 1;
    if (errors) ++*errors;
    if (failure) *failure = -1;
    return 0;
}

// Answers -1 when the lines are done or none are due. An answer of 0 has two causes, told apart by
// status: -1 means the register rows were held, and otherwise it is the movement's own result.
int SlCashVatRegisterLines(const SlCashVatSlot *s, const SlCashVatParams *params, int *status, int *errors,
                           int *failure, LinkedList *transfers)
{
    if (status) *status = VAT_MOVE_DONE;
    if (!IsDa0370Installed() || s->item_ext->vat_type[0] != 'P') return -1;
    const SlCashPostView row = typedrow::record_of<SlCashPostView>(s->row);
    SlCashBatchKeyParts batch_key{};
    SlCashBatchKeySplit(std::string(row.batch_key, sizeof row.batch_key).c_str(), &batch_key);
    // The default payment reference is 16 characters, each part set to the right of its width:
    // "AB1234" and "REF1" give "AB1234", six blanks and "REF1".
    const std::string payment =
        s->payment_ref ? s->payment_ref : fieldtext::printed("%6.6s%10.10s", batch_key.part1, batch_key.part3);
    // These strings stay in named locals because the movement and the posting below hold only
    // pointers into them.
    const std::string account = fieldtext::trimmed(batch_key.part2);
    const std::string reference = fieldtext::trimmed(batch_key.part3);
    const std::string currency = fieldtext::trimmed(row.currency), year = fieldtext::trimmed(row.year),
                      period = fieldtext::trimmed(row.period),
                      date = s->protocol_date ? fieldtext::trimmed(s->protocol_date)
                                              : fieldtext::trimmed(row.effective_date);
    const std::string reg = fieldtext::trimmed(s->item_ext->vat_register, sizeof s->item_ext->vat_register),
                      reg_type = fieldtext::trimmed(s->item_ext->vat_type, sizeof s->item_ext->vat_type),
                      protno = fieldtext::trimmed(s->item_ext->vat_protocol, sizeof s->item_ext->vat_protocol);
    VatMovement m{};
    m.item = s->item;
    // A refund goes through the same calls as a receipt, with the amount's sign turned.
    m.amount = s->refund ? -s->amount : s->amount;
    m.document = s->document;
    // A mode given with the slot overrides the one from the settings.
    m.mode = s->mode ? s->mode : params->mode;
    m.account = account.c_str();
    m.currency = currency.c_str();
    m.ledger = "SL";
    m.base_decimals = s->base_decimals;
    m.tran_decimals = s->tran_decimals;
    m.date_order = params->date_order;
    m.protocol_date = date.c_str();
    m.period = period.c_str();
    m.year = year.c_str();
    m.pending_account = params->pending;
    m.round_method = params->round;
    m.reg_code = reg.c_str();
    m.reg_type = reg_type.c_str();
    m.reg_protno = protno.c_str();
    m.payment_ref = payment.c_str();

    LinkedList moves{};
    VatMoveListInit(&moves);
    int result = VAT_MOVE_DONE;
    // Cleared first, so that a LOCKED found after the call comes from this movement and not from
    // earlier work.
    Seterrcode(NOERROR);
    const int moved =
        s->allocation ? VatRegisterAllocLine(&m, &result, &moves) : VatRegisterCashLine(&m, &result, &moves);
    if (!moved && result == VAT_MOVE_DONE && *Geterrcode() == LOCKED) {
        ListDestroy(&moves);
        if (status) *status = -1;
        // Set again after the list is destroyed, because the caller reads this code to know that
        // it may try again.
        Seterrcode(LOCKED);
        return 0;
    }
    if (status) *status = result;
    // On a failed movement the list is dropped before anything reaches transfers, so no nominal
    // lines wait for VAT that did not move.
    if (result != VAT_MOVE_DONE) {
        ListDestroy(&moves);
        return SlCashVatProtocolError(result, errors, failure, account.c_str(), reference.c_str(), s->document);
    }
    VatTransferPosting posting{};
    posting.year = year.c_str();
    posting.period = period.c_str();
    posting.text = date.c_str();
    posting.oper = "/";
    const double rate = s->rate != 0 ? s->rate : row.exchange_rate;
    // The slot's rate comes first, then the row's. One that is zero at nine decimals, such as
    // 0.0000000001, becomes 1, since the operator is "/".
    posting.rate = voskround(rate, 9) == 0 ? 1.0 : rate;
    posting.reference = s->posting_reference;
    posting.account_code = s->account_code;
    posting.codes = s->codes;
    // The moves are turned into nominal lines before their list is destroyed.
    VatRegLinesFromAnalysisPN(transfers, &moves, &posting);
    ListDestroy(&moves);
    return -1;
}

}  // extern "C"

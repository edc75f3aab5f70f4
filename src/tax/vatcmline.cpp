// Pending VAT moved by the events of a payment letter.
//
// A letter (a bill of exchange) that pays documents moves their pending VAT
// as it goes: its issue moves each document's deferred VAT onto the letter,
// still pending; its honour declares the letter's share of it in the normal
// register; its dishonour gives the share back to the pending register. One
// event is one transaction: every row of every document the letter pays,
// the new lines, the letter's share rows and the protocol counter change
// together or not at all, so an event that fails half way can be run again.
// A row or counter another run holds rolls the event back; it is waited for
// outside the transaction and the event runs again.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
#include "tables.h"
#include "vat.h"
#include "vatletters.h"
#include "vatmove.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

constexpr int kRowSlot = 2;
constexpr int kIndexGroup = 475;    // "cevatrgi.m"
constexpr int kDualGroup = 910;     // "cevatrge.m"

std::string text(const char *s) { return s ? s : ""; }
void set(char *field, size_t size, const std::string &value) { fieldtext::copy(field, size, value.c_str()); }
std::string short_year(const std::string &year) { return year.size() > 2 ? year.substr(year.size() - 2) : year; }

std::string share_key(const std::string &letter, const std::string &code, const std::string &ledger)
{
    return fieldtext::printed("%-10.10s%-3.3s%-2.2s", letter.c_str(), code.c_str(), ledger.c_str());
}

struct MoveAdd {
    std::string code, first, second, currency;
    double base, amount;
};

// The event's work, document by document and row by row.
struct EventMover {
    VatLetterEvent &e;
    const std::string ledger, account, letter;
    const bool sales, letter_path, dual;
    const char event;
    std::string company;
    std::string number;
    bool numbered = false;
    int result = VAT_MOVE_DONE;
    std::vector<MoveAdd> adds;

    explicit EventMover(VatLetterEvent &ev)
        : e(ev), ledger(text(ev.ledger)), account(fieldtext::trimmed(text(ev.account).c_str())),
          letter(fieldtext::trimmed(text(ev.letter_ref).c_str())), sales(ledger == "SL"),
          letter_path(IsDa0370Installed() && (ledger == "SL" || ledger == "PL")), dual(IsDa0659Installed() != 0),
          event(ev.event)
    {
    }

    std::string key3(const VatLetterDocument &d, const std::string &reg, const std::string &protno) const
    {
        const std::string currency = blank(d.currency) ? text(e.currency) : d.currency;
        return fieldtext::printed("%-2.2s%-2.2s%-8.8s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s%-10.10s",
                                  short_year(d.origin_year).c_str(), d.origin_period, company.c_str(), ledger.c_str(),
                                  d.trantype, d.document, account.c_str(), currency.c_str(), reg.c_str(),
                                  protno.c_str());
    }

    // The register rows of a document the event moves; an issue needs the
    // document's own lines and then moves those of the register it names.
    bool document_rows(const VatLetterDocument &d, std::vector<std::string> &keys) const
    {
        std::string k = key3(d, d.reg_code, d.protno);
        std::vector<VatStoredRow> rows = VatRowsUnderKey3(k, dual);
        if (event == 'I') {
            if (rows.empty()) return false;
            if (!blank(e.reg_code)) rows = VatRowsUnderKey3(key3(d, e.reg_code, e.protno), dual);
        }
        for (const VatStoredRow &r : rows) keys.emplace_back(r.row.key_text);
        return true;
    }

    // One protocol number serves the whole event: of the row's register for
    // a dishonour, of its pair register otherwise.
    bool take_number(const CevatrgRec &row)
    {
        if (numbered) return true;
        const char *reg = event == 'D' ? row.reg_code : row.pair_register;
        char out[VAT_PROTNO_LEN + 1] = "";
        if (!CeNextProtocolNumber(out, reg, text(e.protocol_date).c_str(), e.date_order)) {
            if (*Geterrcode() == LOCKED) VatNoteHeld(TABLE_CEVPROT, fieldtext::printed("%-3.3s", reg).c_str());
            else result = VAT_MOVE_NO_NUMBER;
            return false;
        }
        number = out;
        numbered = true;
        return true;
    }

    // The new line's register fields, and what the caller is told of them.
    void register_fields(CevatrgRec &n, const CevatrgRec &row, CevatrgRow &stored, const VatLetterDocument &d)
    {
        const bool pending = event == 'I' || event == 'D';
        set(n.line_kind, sizeof n.line_kind, pending ? "P" : "N");
        set(n.reg_protno, sizeof n.reg_protno, number);
        if (pending) {
            set(n.tranno, sizeof n.tranno, text(e.event_ref));
            set(n.k3_tranno, sizeof n.k3_tranno, text(e.event_ref));
            set(n.origin_year, sizeof n.origin_year, short_year(text(e.key3_year)));
            set(n.origin_period, sizeof n.origin_period, text(e.key3_period));
        } else {
            set(n.origin_year, sizeof n.origin_year, short_year(d.origin_year));
            set(n.origin_period, sizeof n.origin_period, d.origin_period);
            set(stored.pair_protno, sizeof stored.pair_protno, number);
        }
        if (event != 'D') {
            set(n.reg_code, sizeof n.reg_code, row.pair_register);
            set(n.pair_register, sizeof n.pair_register, row.reg_code);
            set(n.pair_protno, sizeof n.pair_protno, row.reg_protno);
        }
        // A pending line stays deferred; a declared one is not.
        set(n.defer, sizeof n.defer, pending ? "Y" : "N");
        set(n.protdate, sizeof n.protdate, text(e.protocol_date));
        set(n.year, sizeof n.year, short_year(text(e.year)));
        set(n.period, sizeof n.period, text(e.period));
        set(e.line_kind, sizeof e.line_kind, n.line_kind);
        set(e.reg_code, sizeof e.reg_code, event == 'D' ? row.reg_code : row.pair_register);
        set(e.protno, sizeof e.protno, number);
    }

    // The VAT the event takes from the row: all that is left, or (a letter's
    // honour or dishonour) the letter's share of the full VAT, never more
    // than is left.
    void amounts(CevatrgRec &n, CevatrgRow &stored, const CevatrgRec &row, double share) const
    {
        double base = row.vatbase, tran = row.vattran;
        if (letter_path && event != 'I') {
            base = voskround(share * row.fullvatbase, e.decimals);
            tran = voskround(share * row.fullvattran, e.decimals);
            if (std::fabs(base) > std::fabs(row.vatbase)) base = row.vatbase;
            if (std::fabs(tran) > std::fabs(row.vattran)) tran = row.vattran;
        }
        n.vatbase = base;
        n.vattran = tran;
        stored.vatbase = voskround(row.vatbase - base, e.decimals);
        stored.vattran = voskround(row.vattran - tran, e.decimals);
        if (!letter_path) return;
        if (event == 'H' || event == 'D') {
            n.netbase = voskround(share * row.netbase, e.decimals);
            n.nettran = voskround(share * row.nettran, e.decimals);
        }
        if (event == 'D') {
            n.fullvatbase = voskround(share * row.fullvatbase, e.decimals);
            n.fullvattran = voskround(share * row.fullvattran, e.decimals);
        } else if (event != 'I' && event != 'H') {
            n.fullvatbase = base;
            n.fullvattran = tran;
        }
    }

    // An issued or dishonoured credit note stands as a negative invoice.
    static void as_invoice(CevatrgRec &n)
    {
        if (std::strncmp(n.trantype, "CRN", 3) != 0) return;
        set(n.trantype, sizeof n.trantype, "INV");
        // By name: the row is packed, its amounts misaligned for a pointer.
        n.netbase = -n.netbase;
        n.nettran = -n.nettran;
        n.vatbase = -n.vatbase;
        n.vattran = -n.vattran;
        n.fullvatbase = -n.fullvatbase;
        n.fullvattran = -n.fullvattran;
    }

    // The letter's share row of the code, read for its change.
    bool read_share(const std::string &code, CecpvatRow &share) const
    {
        const std::string key = share_key(letter, code, ledger);
        std::memset(&share, 0, sizeof share);
        if (FileReadForUpdate(TABLE_CECPVAT, kRowSlot, key.c_str(), &share, nullptr, LOCK_WAIT_BOUNDED, 0)) return true;
        VatNoteHeld(TABLE_CECPVAT, key.c_str());
        return false;
    }

    // After an issue or dishonour the event's own reference carries what is
    // still to move of the letter's share.
    bool carry_share(const CecpvatRow &read, const std::string &code) const
    {
        CecpvatRow row = read;
        set(row.key_text, sizeof row.key_text, share_key(text(e.event_ref), code, ledger));
        set(row.document, sizeof row.document, text(e.event_ref));
        row.vat_base = row.left_base;
        row.vat_tran = row.left_tran;
        CecpvatRow old{};
        if (FileReadForUpdate(TABLE_CECPVAT, kRowSlot, row.key_text, &old, nullptr, LOCK_WAIT_BOUNDED, 0))
            return FileRewrite(TABLE_CECPVAT, kRowSlot, &row) != 0;
        if (*Geterrcode() == LOCKED) {
            VatNoteHeld(TABLE_CECPVAT, row.key_text);
            return false;
        }
        return FileWrite(TABLE_CECPVAT, kRowSlot, &row, 0) != 0;
    }

    // One deferred row; false when the event must stop (and roll back).
    bool move_row(const std::string &key1, const VatLetterDocument &d, LinkedList *moves)
    {
        CevatrgRow stored;
        CevatrgX x;
        if (!VatReadRowForChange(key1.c_str(), &stored, &x)) return *Geterrcode() != LOCKED;
        CevatrgRec row;
        CevatrgRowToLine(&row, &stored, &x);
        const bool ok = move_read_row(row, stored, x, d, moves);
        KeepStatus keep;
        FileUnlock(TABLE_CEVATRG, kRowSlot);
        FileUnlock(TABLE_CECPVAT, kRowSlot);
        return ok;
    }

    bool move_read_row(const CevatrgRec &row, CevatrgRow &stored, CevatrgX &x, const VatLetterDocument &d,
                       LinkedList *moves)
    {
        const std::string code = fieldtext::trimmed(row.vatcode, 3);
        CevatRec vat{};
        CevatX vx{};
        if (!CeValidateVatCode(row.vatcode, &vat, VAT_SILENT, 0, sales ? "R " : "P ", &vx)) {
            result = VAT_MOVE_BAD_CODE;
            return true;
        }
        MoveAdd add{code, fieldtext::trimmed(vat.vat_account), "", fieldtext::trimmed(row.tcurrcode, 3), 0.0, 0.0};
        if (moves) {
            add.second = blank(vx.pending_account) ? text(e.pending_account) : fieldtext::trimmed(vx.pending_account);
            if (blank(add.second.c_str())) {
                result = VAT_MOVE_NO_PENDING;
                return true;
            }
        }
        CecpvatRow share_row{};
        if (letter_path && !read_share(code, share_row)) return *Geterrcode() != LOCKED;
        CevatrgRec n = row;
        amounts(n, stored, row, d.share);
        if (event == 'H') VatLetterLastSweep(&n, &stored, sales, account, letter, d.item_ref);
        // A number is taken only for VAT that moves: a register has no gaps.
        if (n.vatbase == 0.0 && n.vattran == 0.0) return true;
        if (!take_number(row)) return false;
        const double base = n.vatbase, tran = n.vattran;
        register_fields(n, row, stored, d);
        if (event == 'I' || event == 'D') as_invoice(n);
        SelectExtensions(TABLE_CEVATRG, kIndexGroup);
        SelectExtensions(TABLE_CEVATRG, kDualGroup);
        if (!FileRewriteX(TABLE_CEVATRG, kRowSlot, -1, &stored, &x, nullptr, sizeof stored, sizeof x)) return false;
        if (VatRegisterMergeLine(&n) != -1) return false;
        if (letter_path && (event == 'I' || event == 'D') && !carry_share(share_row, code)) return false;
        if (moves) {
            double factor = sales ? 1.0 : -1.0;
            if (std::strncmp(row.trantype, "CRN", 3) == 0) factor = -factor;
            add.base = factor * base;
            add.amount = factor * tran;
            adds.push_back(add);
        }
        return true;
    }

    bool run(const std::vector<VatLetterDocument> &docs, LinkedList *moves)
    {
        numbered = false;
        adds.clear();
        result = VAT_MOVE_DONE;
        const VatLetterEvent given = e;
        for (const VatLetterDocument &d : docs) {
            std::vector<std::string> keys;
            if (!document_rows(d, keys)) return false;
            for (const std::string &k : keys)
                if (!move_row(k, d, moves)) {
                    e = given;
                    return false;
                }
        }
        return true;
    }
};

} // namespace

extern "C" {

int VatRegisterCmLine(VatLetterEvent *event, int *result, LinkedList *moves)
{
    if (result) *result = VAT_MOVE_DONE;
    if (text(event->mode) == "NONE") return 0;
    EventMover mover(*event);
    if (mover.letter_path) {
        std::string document;
        if (!VatLetterShareDocument(mover.letter, mover.ledger, document)) return 0;
    }
    char company[9] = "";
    if (!VatWorkingCompany(company)) {
        fpopmsg("column_value_too_long", "wdname", Get_wdname(), "8");
        return 0;
    }
    mover.company = company;
    std::vector<VatLetterDocument> docs;
    VatLetterDocument d;
    while (VatLetterDocumentNext(mover.account.c_str(), mover.letter.c_str(), mover.ledger.c_str(), &d))
        docs.push_back(d);
    const VatLetterEvent given = *event;
    const bool done = RunWholeOrWait([&] { return mover.run(docs, moves); }, [] { return VatWaitForHeld() != 0; });
    if (result) *result = mover.result;
    if (!done) {
        *event = given;
        return 0;
    }
    for (const MoveAdd &a : mover.adds)
        VatMoveListAdd(moves, a.code.c_str(), a.base, a.amount, a.first.c_str(), a.second.c_str(), a.currency.c_str());
    return 1;
}

} // extern "C"

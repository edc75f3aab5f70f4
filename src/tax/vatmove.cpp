// Pending VAT moved by payments and allocations.
//
// A document in a pending register leaves deferred lines whose VAT waits
// for payment. Each payment moves its share of that VAT into new lines of
// the normal register under one new protocol number; an allocation's
// reversal moves it back. One movement is one transaction: the deferred
// rows, the new lines and the protocol counter change together or not at
// all, so a movement that fails half way can simply be run again. A row or
// counter that another run holds rolls the movement back; it is waited for
// outside the transaction and the movement runs again.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "keyformats.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vat.h"
#include "vatmove.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

constexpr int kScanSlot = 1;        // the walk over a document's deferred rows
constexpr int kRowSlot = 2;         // each row read for its change
constexpr int kKey3Index = 3;
constexpr size_t kDocumentPart = 35;  // key 3 up to the account: the document
constexpr size_t kKey3Length = 51;
constexpr size_t kVatCodeChars = 3;  // a moves list is keyed by the VAT code
constexpr int kIndexGroup = 475;    // "cevatrgi.m"
constexpr int kDualGroup = 910;     // "cevatrge.m"

std::string text(const char *s) { return s ? s : ""; }

// ---- lists ----

bool next_entry(bool first, LinkedList *list, void *entry) { return ListReadRec(list, first ? 'F' : 'N', entry) != 0; }

bool analysis_in_use() { return IsNlInstalled() && IsNlDa1169InUse(); }

// ---- the item ----

struct Item {
    std::string type, currency, origin_year, origin_period;
    double value = 0.0, outstanding = 0.0;
};

template <typename Layout>
Item item_of(const void *record)
{
    Layout l;
    std::memcpy(&l, record, sizeof l);
    Item item;
    item.type = fieldtext::trimmed(l.item_type, 3);
    item.value = l.doc_value;
    item.outstanding = l.outstanding;
    item.origin_period = fieldtext::trimmed(l.origin_period, 2);
    item.origin_year = fieldtext::trimmed(l.origin_year, 4);
    return item;
}

Item read_item(const void *record, bool sales)
{
    if (!sales) return item_of<VatPlItem>(record);
    Item item = item_of<VatSlItem>(record);
    VatSlItem l;
    std::memcpy(&l, record, sizeof l);
    item.currency = fieldtext::trimmed(l.currency, 3);
    return item;
}

// The register keeps the last two digits of a year.
std::string short_year(const std::string &year) { return year.size() > 2 ? year.substr(year.size() - 2) : year; }

// ---- the deferred rows of a document ----

using StoredRow = VatStoredRow;

void select_groups()
{
    SelectExtensions(TABLE_CEVATRG, kIndexGroup);
    SelectExtensions(TABLE_CEVATRG, kDualGroup);
}

// The rows whose key 3 is wanted: the document part exactly, then register
// and number; the currency too, except with dual currency, where a document
// keeps its lines in more than one.
bool key3_matches(const char *key3, const std::string &wanted, bool any_currency)
{
    if (std::strncmp(key3, wanted.c_str(), kDocumentPart) != 0) return false;
    const size_t currency_end = kDocumentPart + 3;
    if (!any_currency && std::strncmp(key3 + kDocumentPart, wanted.c_str() + kDocumentPart, 3) != 0) return false;
    return std::strncmp(key3 + currency_end, wanted.c_str() + currency_end, kKey3Length - currency_end) == 0;
}

std::string document_key3(const VatMovement &m, const Item &item, const std::string &company,
                          const std::string &type, const std::string &document)
{
    return fieldtext::printed("%-2.2s%-2.2s%-8.8s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s%-10.10s",
                              short_year(item.origin_year).c_str(), item.origin_period.c_str(), company.c_str(),
                              text(m.ledger).c_str(), type.c_str(), document.c_str(), text(m.account).c_str(),
                              text(m.currency).c_str(), text(m.reg_code).c_str(), text(m.reg_protno).c_str());
}

// ---- payment letters ----

constexpr int kLetterIndexSlot = 1;

std::string letter_key(const std::string &letter, const std::string &code, const std::string &ledger)
{
    CecpvatKeyParts parts{};
    fieldtext::copy(parts.part1, letter.c_str());
    fieldtext::copy(parts.part2, code.c_str());
    fieldtext::copy(parts.part3, ledger.c_str());
    char key[CECPVATKEY_SIZE];
    CecpvatKeyBuild(key, &parts);
    return key;
}

} // namespace

// The document a payment letter pays in the ledger: its first share row.
bool VatLetterShareDocument(const std::string &letter, const std::string &ledger, std::string &document)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", letter_key(letter, "", ledger).c_str());
    FileFindKey(TABLE_CECPVAT, kLetterIndexSlot, 'D', 1, key);
    const std::string wanted = fieldtext::printed("%-10.10s", letter.c_str());
    CecpvatRow row;
    while (FileRead(TABLE_CECPVAT, kLetterIndexSlot, 'N', 1, key, 0, &row, 0)) {
        if (std::strncmp(row.key_text, wanted.c_str(), 10) != 0) return false;
        CecpvatKeyParts parts{};
        CecpvatKeySplit(row.key_text, &parts);
        if (std::strncmp(parts.part3, ledger.c_str(), 2) != 0) continue;
        document = fieldtext::trimmed(row.document, 10);
        return true;
    }
    return false;
}

namespace {

// ---- rows and counters held by another run ----

struct Held {
    int table = -1;
    std::string key;
};
Held g_held;   // the row that rolled the last work back, to be waited for

void release_row()
{
    KeepStatus keep;
    FileUnlock(TABLE_CEVATRG, kRowSlot);
}

// ---- one movement ----

struct Share {
    double base = 0.0, tran = 0.0;
    bool any() const { return base != 0.0 || tran != 0.0; }
};

struct PendingAdd {
    std::string code, first, second, currency;
    double base, amount;
};

// What a movement works with, row by row.
struct Mover {
    const VatMovement &m;
    bool reversal;
    Item item;
    bool sales;
    bool dual;
    double sign;
    std::string ledgers;
    std::string number;                 // the protocol number of this movement
    bool numbered = false;
    int result = VAT_MOVE_DONE;
    bool moved = false;
    std::vector<PendingAdd> adds;

    // A payment-letter item (registers kept) moves the letter's share of
    // the document it pays, kept per code in "cecpvat.m".
    bool letter = false;
    std::string document, type;

    Mover(const VatMovement &movement, bool reverse)
        : m(movement), reversal(reverse), sales(text(movement.ledger) == "SL"), dual(IsDa0659Installed())
    {
        item = read_item(m.item, sales);
        sign = sales ? 1.0 : -1.0;
        ledgers = sales ? "R " : "P ";
        letter = IsDa0370Installed() && item.type == "COP";
        document = text(m.document);
        type = item.type;
    }

    // The document of the letter; false when the letter pays none.
    bool find_letter_document()
    {
        if (!letter) return true;
        type = "INV";
        return VatLetterShareDocument(text(m.document), text(m.ledger), document);
    }

    int decimals_of(const CevatrgRec &line) const
    {
        if (!dual) return m.tran_decimals;
        return blank(line.tcurrcode) ? m.base_decimals : CurrDecimals(fieldtext::trimmed(line.tcurrcode, 3).c_str());
    }

    double round_base(double v) const { return voskround(v, m.base_decimals); }
    bool paid_off() const
    {
        if (round_base(item.outstanding - m.amount) != 0.0) return false;
        if (letter) return true;
        return sales ? VatItemLettersSettledSl(static_cast<const VatSlItem *>(m.item)) != 0
                     : VatItemLettersSettledPl(static_cast<const VatPlItem *>(m.item)) != 0;
    }
    double paid_fraction() const { return voskround(item.value, 6) == 0.0 ? 0.0 : m.amount / item.value; }

    // The paid share of the full VAT, by the code's rounding rule and the
    // decimals of each currency.
    Share part_share(const CevatrgRec &line, const Share &full, int decimals) const
    {
        Share s;
        const double f = paid_fraction();
        s.base = std::fabs(full.base * f);
        s.tran = std::fabs(full.tran * f);
        CerruleRec rule;
        if (f != 0.0 && VatCodeRoundRule(line.vatcode, &rule, 0)) {
            const double rate = voskround(line.exrate, 6) == 0.0 ? 1.0 : line.exrate;
            VatApplyRoundRule(&s.tran, &s.base, rule.round_rule, rate, m.base_decimals, decimals,
                              text(m.round_method).c_str(), line.tcurrcode);
        }
        s.tran = voskround(s.tran, decimals);
        s.base = round_base(s.base);
        return s;
    }

    // A share no larger than what is left, with its sign.
    static double capped(double share, double left)
    {
        const double most = std::fabs(left);
        return std::copysign(std::fmin(std::fabs(share), most), left);
    }

    // The VAT this movement takes from the deferred row (negative when a
    // reversal gives it back).
    Share cash_share(const CevatrgRec &row, const Share &remaining, const Share &full, int decimals) const
    {
        const std::string mode = text(m.mode);
        if (mode == "PART") {
            if (paid_off()) return remaining;
            const Share s = part_share(row, full, decimals);
            return Share{capped(s.base, remaining.base), capped(s.tran, remaining.tran)};
        }
        if (mode == "ALL") return m.amount != 0.0 ? remaining : Share{};
        if (mode == "END") return round_base(item.outstanding - m.amount) == 0.0 ? remaining : Share{};
        return Share{};
    }

    Share return_share(const CevatrgRec &row, const Share &remaining, const Share &full, int decimals) const
    {
        const Share moved{full.base - remaining.base, full.tran - remaining.tran};
        const Share all{-moved.base, -moved.tran};
        const std::string mode = text(m.mode);
        if (mode == "PART") {
            if (paid_off()) return all;
            const Share s = part_share(row, full, decimals);
            return Share{-capped(s.base, moved.base), -capped(s.tran, moved.tran)};
        }
        const bool all_returned = voskround(item.value - item.outstanding, 2) + m.amount == 0.0;
        if (mode == "ALL") return all_returned ? all : Share{};
        if (mode == "END") return all_returned && item.outstanding == 0.0 ? all : Share{};
        return Share{};
    }

    // The accounts of the move list; false (with the result code) when the
    // code has no pending account.
    bool accounts(const CevatRec &vat, const CevatX &x, LinkedList *moves, PendingAdd &add)
    {
        if (!moves) return true;
        add.second = blank(x.pending_account) ? text(m.pending_account) : fieldtext::trimmed(x.pending_account);
        if (blank(add.second.c_str())) {
            result = VAT_MOVE_NO_PENDING;
            return false;
        }
        add.first = fieldtext::trimmed(vat.vat_account);
        return true;
    }

    // One protocol number of the normal register serves the whole movement.
    bool take_number(const CevatrgRec &row)
    {
        if (numbered) return true;
        char out[VAT_PROTNO_LEN + 1] = "";
        if (!CeNextProtocolNumber(out, row.pair_register, text(m.protocol_date).c_str(), m.date_order)) {
            if (*Geterrcode() == LOCKED) VatNoteHeld(TABLE_CEVPROT, fieldtext::printed("%-3.3s", row.pair_register).c_str());
            else result = VAT_MOVE_NO_NUMBER;
            return false;
        }
        number = out;
        numbered = true;
        return true;
    }

    // The new line of the normal register, from the deferred row.
    CevatrgRec new_line(const CevatrgRec &row) const
    {
        CevatrgRec n = row;
        fieldtext::copy(n.reg_code, sizeof n.reg_code, row.pair_register);
        fieldtext::copy(n.pair_register, sizeof n.pair_register, row.reg_code);
        fieldtext::copy(n.reg_protno, sizeof n.reg_protno, number.c_str());
        fieldtext::copy(n.pair_protno, sizeof n.pair_protno, row.reg_protno);
        fieldtext::copy(n.line_kind, sizeof n.line_kind, "N");
        // The moved VAT is declared: the new line is no deferred one.
        fieldtext::copy(n.defer, sizeof n.defer, "N");
        fieldtext::copy(n.protdate, sizeof n.protdate, m.protocol_date);
        fieldtext::copy(n.period, sizeof n.period, m.period);
        fieldtext::copy(n.year, sizeof n.year, short_year(text(m.year)).c_str());
        const std::string pay = text(m.payment_ref);
        fieldtext::copy(n.batno, sizeof n.batno, pay.substr(0, 6).c_str());
        fieldtext::copy(n.payment_ref, sizeof n.payment_ref, pay.size() > 6 ? pay.substr(6, 10).c_str() : "");
        fieldtext::copy(n.document_ref, sizeof n.document_ref, letter ? text(m.document).c_str() : "");
        if (reversal) fieldtext::copy(n.trantype, sizeof n.trantype, std::strncmp(row.trantype, "CRN", 3) == 0 ? "RC0" : "RI0");
        return n;
    }

    void set_net(CevatrgRec &n, const CevatrgRec &row, double row_net, int decimals) const
    {
        const double net = std::fabs(paid_fraction() * row_net);
        n.nettran = voskround(net, decimals);
        if (blank(row.tcurrcode)) n.netbase = round_base(n.nettran);
        else if (dual) n.netbase = std::fabs(CurrConvert(n.nettran, CurrSharedConversion(), m.base_decimals));
        else n.netbase = round_base(std::fabs(n.nettran / (row.exrate == 0.0 ? 1.0 : row.exrate)));
        if (reversal) {
            n.nettran = -n.nettran;
            n.netbase = -n.netbase;
        }
    }

    // The line the payment moved, for a reversal that gives back exactly it.
    bool moved_line(const CevatrgRec &row, CevatrgRec &line) const
    {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%-2.2s%-2.2s%-8.8s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s", row.origin_year,
                      row.origin_period, row.company, row.source, row.trantype,
                      blank(row.k3_tranno) ? row.tranno : row.k3_tranno, row.corscode, row.tcurrcode,
                      row.pair_register);
        const std::string pay = text(m.payment_ref);
        const std::string doc = letter ? text(m.document) : "";
        return VatRegFindMovedLine(key, pay.size() > 6 ? pay.substr(6, 10).c_str() : "", doc.c_str(), &line) != 0;
    }

    // One deferred row; false when the movement must stop (and roll back).
    bool move_row(const std::string &key1, LinkedList *moves)
    {
        StoredRow s;
        if (!VatReadRowForChange(key1.c_str(), &s.row, &s.x)) return *Geterrcode() != LOCKED;
        CevatrgRec row;
        CevatrgRowToLine(&row, &s.row, &s.x);
        const bool ok = move_read_row(s, row, moves);
        release_row();
        return ok;
    }

    // The letter's share of the code, read for its change; false when the
    // letter has none (or another run holds it: noted).
    bool read_letter_share(const CevatrgRec &row, CecpvatRow &share) const
    {
        const std::string key = letter_key(text(m.document), fieldtext::trimmed(row.vatcode, 3), text(m.ledger));
        std::memset(&share, 0, sizeof share);
        if (FileReadForUpdate(TABLE_CECPVAT, kRowSlot, key.c_str(), &share, nullptr, LOCK_WAIT_BOUNDED, 0)) return true;
        VatNoteHeld(TABLE_CECPVAT, key.c_str());
        return false;
    }

    bool move_read_row(StoredRow &s, const CevatrgRec &row, LinkedList *moves)
    {
        CecpvatRow share_row{};
        if (!letter) return move_share(s, row, nullptr, moves);
        if (!read_letter_share(row, share_row)) return *Geterrcode() != LOCKED;
        const bool ok = move_share(s, row, &share_row, moves);
        KeepStatus keep;
        FileUnlock(TABLE_CECPVAT, kRowSlot);
        return ok;
    }

    // The row's VAT (or, for a letter, the letter's share of it) moved.
    bool move_share(StoredRow &s, const CevatrgRec &row, CecpvatRow *letter_row, LinkedList *moves)
    {
        const int decimals = decimals_of(row);
        if (reversal && row.vattran == row.fullvattran) return true;   // nothing moved yet
        CevatRec vat{};
        CevatX x{};
        if (!CeValidateVatCode(row.vatcode, &vat, VAT_SILENT, 0, ledgers.c_str(), &x)) {
            result = VAT_MOVE_BAD_CODE;
            return true;
        }
        PendingAdd add{fieldtext::trimmed(row.vatcode, 3), "", "", fieldtext::trimmed(row.tcurrcode, 3), 0.0, 0.0};
        if (!accounts(vat, x, moves, add)) return true;
        const Share remaining = letter_row ? Share{letter_row->left_base, letter_row->left_tran}
                                           : Share{row.vatbase, row.vattran};
        const Share full = letter_row ? Share{letter_row->vat_base, letter_row->vat_tran}
                                      : Share{row.fullvatbase, row.fullvattran};
        CevatrgRec line{};
        Share share;
        if (reversal && text(m.mode) == "PART" && moved_line(row, line)) share = Share{-line.vatbase, -line.vattran};
        else share = reversal ? return_share(row, remaining, full, decimals) : cash_share(row, remaining, full, decimals);
        // A number is taken only for VAT that moves: a register has no gaps.
        if (!share.any()) return true;
        if (!take_number(row)) return false;
        CevatrgRec n = new_line(row);
        if (line.trantype[0]) {
            n.netbase = -line.netbase;
            n.nettran = -line.nettran;
        } else {
            // Each passed on its own: one conditional of the two would bind a packed field.
            if (letter_row) set_net(n, row, letter_row->net_tran, decimals);
            else set_net(n, row, row.nettran, decimals);
        }
        n.vatbase = share.base;
        n.vattran = share.tran;
        s.row.vatbase = round_base(s.row.vatbase - share.base);
        s.row.vattran = voskround(s.row.vattran - share.tran, decimals);
        select_groups();
        if (!FileRewriteX(TABLE_CEVATRG, kRowSlot, -1, &s.row, &s.x, nullptr, sizeof s.row, sizeof s.x)) return false;
        if (VatRegisterWriteLine(&n) != -1) return false;
        if (letter_row) {
            letter_row->left_base = round_base(letter_row->left_base - share.base);
            letter_row->left_tran = voskround(letter_row->left_tran - share.tran, decimals);
            if (!FileRewrite(TABLE_CECPVAT, kRowSlot, letter_row)) return false;
        }
        moved = true;
        if (moves) {
            const double factor = std::strncmp(row.trantype, "CRN", 3) == 0 ? -sign : sign;
            add.base = factor * share.base;
            add.amount = factor * share.tran;
            adds.push_back(add);
        }
        return true;
    }

    bool run(const std::vector<std::string> &keys, LinkedList *moves)
    {
        g_held = Held{};
        numbered = false;
        moved = false;
        adds.clear();
        result = VAT_MOVE_DONE;
        for (const std::string &k : keys)
            if (!move_row(k, moves)) return false;
        return true;
    }
};

// The conversion context a movement may change, put back on the way out.
struct KeepConversion {
    bool active = IsDa0659Installed();
    CurrConversion saved{};
    KeepConversion()
    {
        if (active) saved = *CurrSharedConversion();
    }
    ~KeepConversion()
    {
        if (active) *CurrSharedConversion() = saved;
    }
};

int move(const VatMovement *movement, int *result, LinkedList *moves, bool reversal)
{
    if (result) *result = VAT_MOVE_DONE;
    const VatMovement &m = *movement;
    const std::string ledger = text(m.ledger);
    if (text(m.mode) == "NONE" || (ledger != "SL" && ledger != "PL")) return 0;
    KeepConversion keep;
    Mover mover(m, reversal);
    if (!mover.find_letter_document()) return 0;
    char company[9] = "";
    if (!VatWorkingCompany(company)) {
        fpopmsg("column_value_too_long", "wdname", Get_wdname(), "8");
        return 0;
    }
    const std::string key3 = document_key3(m, mover.item, company, mover.type, mover.document);
    std::vector<std::string> keys;
    for (const VatStoredRow &r : VatRowsUnderKey3(key3, mover.dual)) keys.emplace_back(r.row.key_text);
    if (keys.empty()) return 0;
    const bool done = RunWholeOrWait([&] { return mover.run(keys, moves); }, [] { return VatWaitForHeld() != 0; });
    if (result) *result = mover.result;
    if (!done) return 0;
    for (const PendingAdd &a : mover.adds)
        VatMoveListAdd(moves, a.code.c_str(), a.base, a.amount, a.first.c_str(), a.second.c_str(), a.currency.c_str());
    return mover.moved ? 1 : 0;
}

// ---- the transfer list ----

// The analysis codes travel only while the nominal ledger analyses by them.
void copy_codes(VatTransferEntry &e, const VatAnalysisCodes &codes)
{
    static const size_t widths[VAT_ANALYSIS_CODES] = {15, 4, 3, 3, 3};
    const bool used = analysis_in_use();
    for (int i = 0; i < VAT_ANALYSIS_CODES; ++i)
        fieldtext::copy(e.analysis[i], widths[i] + 1, used && codes.code[i] ? codes.code[i] : "");
}

void add_transfer(LinkedList *transfers, const VatTransferPosting &p, char kind, const VatMoveEntry &move,
                  const char *account, double factor)
{
    const std::string key = fieldtext::printed(
        "%c%-3.3s%-16.16s%-4.4s%-2.2s%-10.10s%-8.8s", kind, move.currency, account, text(p.year).c_str(),
        text(p.period).c_str(), text(p.reference).c_str(), text(p.account_code).c_str());
    char k[LIST_MAX_KEYLEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    VatTransferEntry e{};
    if (ListRead(transfers, 'D', 0, k, &e) == -1) {
        e.base += factor * move.base;
        e.amount += factor * move.amount;
        fieldtext::copy(e.text, sizeof e.text, p.text);
        ListRewrite(transfers, &e);
        return;
    }
    std::memset(&e, 0, sizeof e);
    fieldtext::copy(e.key, sizeof e.key, key.c_str());
    fieldtext::copy(e.text, sizeof e.text, p.text);
    if (IsDa0659Installed()) {
        std::memcpy(e.currency_block, move.currency_block, sizeof e.currency_block);
    } else {
        fieldtext::copy(e.oper, sizeof e.oper, p.oper);
        e.rate = p.rate;
    }
    e.base = factor * move.base;
    e.amount = factor * move.amount;
    copy_codes(e, p.codes);
    ListWrite(transfers, &e);
}

// The rows whose key 3 begins with prefix, in key order, until visit
// answers false.
template <typename Visit>
void scan_key3(const std::string &prefix, Visit &&visit)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    FileFindKey(TABLE_CEVATRG, kScanSlot, 'D', kKey3Index, key);
    for (;;) {
        VatStoredRow s{};
        select_groups();
        if (!FileReadX(TABLE_CEVATRG, kScanSlot, -1, 'N', kKey3Index, key, 0, &s.row, &s.x, 0, sizeof s.row,
                       sizeof s.x))
            return;
        if (std::strncmp(s.row.key3_text, prefix.c_str(), prefix.size()) != 0 || !visit(s)) return;
    }
}

} // namespace

std::vector<VatStoredRow> VatRowsUnderKey3(const std::string &key3, bool any_currency)
{
    std::vector<VatStoredRow> rows;
    scan_key3(key3.substr(0, kDocumentPart), [&](const VatStoredRow &s) {
        if (key3_matches(s.row.key3_text, key3, any_currency)) rows.push_back(s);
        return true;
    });
    return rows;
}

extern "C" {

void VatNoteHeld(int table, const char *key)
{
    if (*Geterrcode() != LOCKED) return;
    g_held.table = table;
    g_held.key = key ? key : "";
}

int VatWaitForHeld(void)
{
    const Held held = g_held;
    g_held = Held{};
    if (held.table < 0) return 0;
    std::vector<char> record(static_cast<size_t>(FileRecordLength(held.table)) + 64, 0);
    const bool free = FileReadForUpdate(held.table, kRowSlot, held.key.c_str(), record.data(), nullptr,
                                        LOCK_WAIT_BOUNDED, 0) != 0;
    KeepStatus keep;
    FileUnlock(held.table, kRowSlot);
    return free ? 1 : 0;
}

int VatReadRowForChange(const char *key1, CevatrgRow *row, CevatrgX *x)
{
    std::memset(row, 0, sizeof *row);
    std::memset(x, 0, sizeof *x);
    select_groups();
    if (FileReadForUpdate(TABLE_CEVATRG, kRowSlot, key1, row, x, LOCK_WAIT_BOUNDED, 0)) return 1;
    VatNoteHeld(TABLE_CEVATRG, key1);
    return 0;
}

void VatMoveListInit(LinkedList *moves) { ListCreateUnique(moves, sizeof(VatMoveEntry), VAT_MOVE_KEY); }

void VatTransferListInit(LinkedList *transfers)
{
    ListCreateUnique(transfers, sizeof(VatTransferEntry), VAT_TRANSFER_KEY);
}

int VatRegisterCashLine(const VatMovement *movement, int *result, LinkedList *moves)
{
    return move(movement, result, moves, false);
}

int VatRegisterAllocLine(const VatMovement *movement, int *result, LinkedList *moves)
{
    return move(movement, result, moves, true);
}

void VatMoveListAdd(LinkedList *moves, const char *vatcode, double base, double amount, const char *first_account,
                    const char *second_account, const char *currency)
{
    if (!moves) return;
    char key[LIST_MAX_KEYLEN + 1];
    fieldtext::pad(key, vatcode, kVatCodeChars);
    VatMoveEntry e{};
    if (ListRead(moves, 'D', 0, key, &e) == -1) {
        e.base += base;
        e.amount += amount;
        ListRewrite(moves, &e);
        return;
    }
    std::memset(&e, 0, sizeof e);
    fieldtext::copy(e.vatcode, sizeof e.vatcode, key);
    fieldtext::copy(e.first_account, sizeof e.first_account, first_account);
    fieldtext::copy(e.second_account, sizeof e.second_account, second_account);
    e.base = base;
    e.amount = amount;
    fieldtext::copy(e.currency, sizeof e.currency, currency);
    if (IsDa0659Installed()) std::memcpy(e.currency_block, CurrSharedConversion(), sizeof e.currency_block);
    ListWrite(moves, &e);
}

void VatRegLinesFromAnalysisPN(LinkedList *transfers, LinkedList *moves, const VatTransferPosting *posting)
{
    VatMoveEntry e;
    for (bool first = true; next_entry(first, moves, &e); first = false) {
        add_transfer(transfers, *posting, 'P', e, e.first_account, -1.0);
        add_transfer(transfers, *posting, 'N', e, e.second_account, 1.0);
    }
    ListClear(moves);
}

void VatRegLinesFromAnalysis(LinkedList *transfers, LinkedList *moves, const VatTransferPosting *posting)
{
    VatMoveEntry e;
    for (bool first = true; next_entry(first, moves, &e); first = false)
        add_transfer(transfers, *posting, ' ', e, blank(e.second_account) ? e.first_account : e.second_account, 1.0);
    ListClear(moves);
}

int VatRegFindMovedLine(char *key, const char *payment_ref, const char *document_ref, CevatrgRec *line)
{
    const std::string pay = fieldtext::trimmed(payment_ref ? payment_ref : "", 10);
    const std::string doc = fieldtext::trimmed(document_ref ? document_ref : "", 10);
    int found = 0;
    scan_key3(key, [&](const VatStoredRow &s) {
        if (fieldtext::trimmed(s.row.payment_ref, 10) != pay || fieldtext::trimmed(s.row.document_ref, 10) != doc)
            return true;
        std::snprintf(key, kKey3Length + 1, "%s", s.row.key3_text);
        if (line) CevatrgRowToLine(line, &s.row, &s.x);
        found = -1;
        return false;
    });
    return found;
}

} // extern "C"

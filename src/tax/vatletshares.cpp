// The pending VAT of a purchase document spread over its payment letters.
//
// When a purchase document is paid by payment letters, each letter later
// moves its own part of the document's pending VAT (its issue, honour or
// dishonour). The part of each letter is fixed when the document's VAT is
// registered: every group of the register batch is shared out in proportion
// to the letters' amounts, and the last letter takes what the rounding of the
// others left, so the shares add up to the group exactly. The shares of a
// document are written together or not at all.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "taxupcalls.h"
#include "scopes.h"
#include "tables.h"
#include "vatmove.h"
#include "vatreg.h"

namespace {

constexpr int kShareSlot = 2;
constexpr size_t kCodeAt = 9;   // the VAT code in a batch group's key

struct Letter {
    std::string number;
    double amount;
};

// The letters of the supplier's document, read on index 2.
std::vector<Letter> letters_of(const char *supplier, const char *document)
{
    std::vector<Letter> letters;
    const std::string key = fieldtext::printed("%-8.8s%-10.10s", supplier ? supplier : "", document ? document : "");
    PlLetterRec row{};
    for (int found = tax_up::CmPlLetterFind(key.c_str(), 2, 0, &row); found; found = tax_up::CmPlLetterRead(0, 2, &row)) {
        if (fieldtext::printed("%-18.18s", row.supplier_inv) != key) break;
        letters.push_back(Letter{fieldtext::trimmed(row.letter_no), row.letter_value});
    }
    return letters;
}

struct Amounts {
    double netbase = 0.0, vatbase = 0.0, nettran = 0.0, vattran = 0.0;
};

// A share no larger than what is left of the group.
double bounded(double share, double left) { return std::fabs(share) > std::fabs(left) ? left : share; }

// One letter's part of a group, the remainders reduced by it.
Amounts letter_part(const VatRegPendingLine &group, const CerruleRec *rule, double q, double total, bool last,
                    Amounts &left, int base_decimals, int tran_decimals)
{
    Amounts s;
    const double f = total == 0.0 ? 0.0 : q / total;
    s.netbase = voskround(group.netbase * f, base_decimals);
    s.vatbase = voskround(group.vatbase * f, base_decimals);
    s.nettran = voskround(group.nettran * f, tran_decimals);
    s.vattran = voskround(group.vattran * f, tran_decimals);
    if (rule && s.vatbase != 0.0)
        VatApplyRoundRule(&s.vattran, &s.vatbase, rule->round_rule, 1.0, base_decimals, tran_decimals, "TRANSACTION",
                          "");
    if (last) {
        s = left;
    } else {
        s.netbase = bounded(s.netbase, left.netbase);
        s.vatbase = bounded(s.vatbase, left.vatbase);
        s.nettran = bounded(s.nettran, left.nettran);
        s.vattran = bounded(s.vattran, left.vattran);
    }
    left.netbase = voskround(left.netbase - s.netbase, base_decimals);
    left.vatbase = voskround(left.vatbase - s.vatbase, base_decimals);
    left.nettran = voskround(left.nettran - s.nettran, tran_decimals);
    left.vattran = voskround(left.vattran - s.vattran, tran_decimals);
    return s;
}

CecpvatRow share_row(const std::string &letter, const std::string &code, const char *document, const Amounts &s)
{
    CecpvatRow row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.key_text, fieldtext::printed("CP%-8.8s%-3.3sPL", letter.c_str(), code.c_str()).c_str());
    fieldtext::copy(row.document, document ? document : "");
    fieldtext::copy(row.trantype, "INV");
    row.net_base = s.netbase;
    row.net_tran = s.nettran;
    row.vat_base = row.left_base = s.vatbase;
    row.vat_tran = row.left_tran = s.vattran;
    return row;
}

// Every share of the document, for the letters in order.
std::vector<CecpvatRow> shares_of(const std::vector<Letter> &letters, const char *document, int base_decimals,
                                  int tran_decimals)
{
    double total = 0.0;
    for (const Letter &l : letters) total += l.amount;
    std::vector<CecpvatRow> rows;
    for (const VatRegPendingLine &group : VatRegisterPendingLines()) {
        const std::string code = fieldtext::printed("%-18.18s", group.key).substr(kCodeAt, 3);
        CerruleRec rule{};
        const bool rounded = VatCodeRoundRule(fieldtext::trimmed(code.c_str()).c_str(), &rule, 0) != 0;
        Amounts left{group.netbase, group.vatbase, group.nettran, group.vattran};
        for (size_t j = 0; j < letters.size(); ++j) {
            const Amounts s = letter_part(group, rounded ? &rule : nullptr, letters[j].amount, total,
                                          j + 1 == letters.size(), left, base_decimals, tran_decimals);
            rows.push_back(share_row(letters[j].number, fieldtext::trimmed(code.c_str()), document, s));
        }
    }
    return rows;
}

// A share kept: written, or rewritten over the one on file.
bool keep_share(const CecpvatRow &row)
{
    CecpvatRow old{};
    if (FileReadForUpdate(TABLE_CECPVAT, kShareSlot, row.key_text, &old, nullptr, LOCK_WAIT_BOUNDED, 0)) {
        const bool ok = FileRewrite(TABLE_CECPVAT, kShareSlot, &row) != 0;
        KeepStatus keep;
        FileUnlock(TABLE_CECPVAT, kShareSlot);
        return ok;
    }
    if (*Geterrcode() == LOCKED) {
        VatNoteHeld(TABLE_CECPVAT, row.key_text);
        return false;
    }
    return FileWrite(TABLE_CECPVAT, kShareSlot, &row, 0) != 0;
}

} // namespace

extern "C" {

int VatRegisterLetterShares(const char *supplier, const char *document, int base_decimals, int tran_decimals)
{
    const bool opened = tax_up::CmPlLetterHandle(LETTER_HANDLE_GET, 0) < 0;
    if (opened) tax_up::CmPlLetterHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    const std::vector<Letter> letters = letters_of(supplier, document);
    if (opened) tax_up::CmPlLetterHandle(LETTER_HANDLE_CLOSE, 0);
    bool kept = true;
    if (!letters.empty()) {
        const std::vector<CecpvatRow> rows = shares_of(letters, document, base_decimals, tran_decimals);
        kept = RunWholeOrWait(
            [&] {
                for (const CecpvatRow &r : rows)
                    if (!keep_share(r)) return false;
                return true;
            },
            [] { return VatWaitForHeld() != 0; });
    }
    const int flushed = VatRegisterFlush();
    return kept && flushed == -1 ? -1 : 0;
}

} // extern "C"

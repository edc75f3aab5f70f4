// Payment letters and the pending VAT of the documents they pay.
//
// A document paid by payment letters (bills of exchange) is settled only
// when every letter is honoured or dishonoured; its items name their letters
// through the ledger's cross-references ("CP" and the letter number as the
// other item's reference). The rows are read by key through the table layer,
// never through SQL text made from a record's values.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "posting_services.h"
#include "letters_services.h"
#include "predicates.h"
#include "vatletters.h"
#include "vatmove.h"

namespace {

constexpr int kXrefSlot = 3;
constexpr size_t kLetterAt = 2, kLetterWidth = 8;   // "CP" then the letter number

// The letter number a cross-reference names.
std::string letter_of(const char *other_ref)
{
    const std::string ref = fieldtext::printed("%-10.10s", other_ref);
    return ref.substr(kLetterAt, kLetterWidth);
}

bool settled_state(char state) { return state == LETTER_HONOURED || state == LETTER_DISHONOURED; }

// A handle function's file kept open for one look, closed again unless the
// caller had it open.
struct OpenForLook {
    int (*handle)(int, int);
    bool opened = false;
    explicit OpenForLook(int (*h)(int, int)) : handle(h)
    {
        if (handle(LETTER_HANDLE_GET, 0) < 0) {
            opened = true;
            handle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
        }
    }
    ~OpenForLook()
    {
        if (opened) handle(LETTER_HANDLE_CLOSE, 0);
    }
    bool ok() const { return handle(LETTER_HANDLE_GET, 0) >= 0; }
};

// -1 a letter is open, 0 none found, 1 found and settled.
int sales_letter_settled(const std::string &letter)
{
    LetterRec row{};
    if (!FindLetter(letter.c_str(), 1, 0, &row, nullptr)) return 0;
    return settled_state(LetterState(&row)) ? 1 : -1;
}

int purchase_letter_settled(const std::string &letter)
{
    CmPlLetterRec row{};
    if (!CmPlLetterFind(letter.c_str(), 1, 0, &row)) return 0;
    return settled_state(row.state[0]) ? 1 : -1;
}

} // namespace

bool VatLettersOfItemSettled(bool sales, const std::string &account, const std::string &document,
                             const std::string &except_letter)
{
    const std::string key = LedgerItemKey(account.c_str(), document.c_str());
    OpenForLook open(sales ? LetterFileHandle : CmPlLetterHandle);
    if (!open.ok()) {
        // The letters cannot be looked at: the item is not known to be settled.
        fpopmsg("letters_not_open", sales ? "cmletts.m" : "cmpllet.m", static_cast<const char *>(nullptr));
        return false;
    }
    int first = 1;
    for (;;) {
        std::string type, other;
        if (sales) {
            SlxrefrRec r{};
            if (!SlXrefNext(&first, kXrefSlot, key.c_str(), &r)) break;
            type = fieldtext::trimmed(r.item_type, 3);
            other = r.other_ref;
        } else {
            PlxrefRec r{};
            if (!PlXrefNext(&first, kXrefSlot, key.c_str(), &r)) break;
            type = fieldtext::trimmed(r.item_type, 3);
            other = r.other_ref;
        }
        if (type != (sales ? "COP" : "INV")) continue;
        const std::string letter = letter_of(other.c_str());
        if (!except_letter.empty() && fieldtext::trimmed(letter.c_str()) == fieldtext::trimmed(except_letter.c_str())) continue;
        if ((sales ? sales_letter_settled(letter) : purchase_letter_settled(letter)) < 0) return false;
    }
    return true;
}

extern "C" {

int VatItemLettersSettledSl(const VatSlItem *item)
{
    if (!IsDa0417Installed()) return 1;
    return VatLettersOfItemSettled(true, fieldtext::trimmed(item->account, 8), fieldtext::trimmed(item->item_ref, 10), "")
               ? 1
               : 0;
}

int VatItemLettersSettledPl(const VatPlItem *item)
{
    if (!IsDa0417Installed()) return 1;
    return VatLettersOfItemSettled(false, fieldtext::trimmed(item->account, 8), fieldtext::trimmed(item->item_ref, 10),
                                   "")
               ? 1
               : 0;
}

} // extern "C"

// Payment letters and the pending VAT of the documents they pay.
//
// A document paid by payment letters (bills of exchange) is settled only
// when every letter is honoured or dishonoured; its items name their letters
// through the ledger's cross-references ("CP" and the letter number as the
// other item's reference). The rows are read by key through the table layer,
// never through SQL text made from a record's values.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "taxupcalls.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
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
    if (!tax_up::FindLetter(letter.c_str(), 1, 0, &row, nullptr)) return 0;
    return settled_state(tax_up::LetterState(&row)) ? 1 : -1;
}

int purchase_letter_settled(const std::string &letter)
{
    PlLetterRec row{};
    if (!tax_up::CmPlLetterFind(letter.c_str(), 1, 0, &row)) return 0;
    return settled_state(row.state[0]) ? 1 : -1;
}

// ---- the documents a letter pays ----

constexpr int kItemSlot = 3;
constexpr int kDocumentXrefSlot = 4;
constexpr int kSlRegisterGroup = 220;   // "slitemg.m"
constexpr int kPlRegisterGroup = 211;   // "plitemg.m"

// What the walk over a letter's documents keeps between calls.
struct DocumentCursor {
    std::string account, letter, ledger;
    int first = 1;
    bool walking = false;
};
DocumentCursor g_cursor;

void set(char *field, size_t size, const std::string &value) { fieldtext::copy(field, size, value.c_str()); }

double share_of(double letter, double document) { return document == 0.0 ? 0.0 : std::fabs(letter / document); }

// The fields of a ledger item (sales or purchase, with its register
// extension) that find its deferred lines.
template <typename Item, typename Ext>
void fill_document(VatLetterDocument &out, const std::string &document, const Item &item, const Ext &ext,
                   double letter_amount)
{
    set(out.document, sizeof out.document, document.substr(0, 10));
    set(out.reg_code, sizeof out.reg_code, fieldtext::trimmed(ext.vat_register));
    set(out.protno, sizeof out.protno, fieldtext::trimmed(ext.vat_protocol));
    set(out.origin_year, sizeof out.origin_year, fieldtext::trimmed(item.origin_year));
    set(out.origin_period, sizeof out.origin_period, fieldtext::trimmed(item.origin_period));
    set(out.currency, sizeof out.currency, fieldtext::trimmed(item.currency));
    set(out.trantype, sizeof out.trantype, fieldtext::trimmed(item.doc_type));
    out.share = share_of(letter_amount, item.doc_value);
    set(out.item_ref, sizeof out.item_ref, fieldtext::trimmed(item.item_ref));
}

// The ledger's item of the cross-reference's other document, with its
// register extension group.
template <typename Item, typename Ext>
bool read_item(int table, int group, const std::string &account, const char *reference, Item &item, Ext &ext)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", tax_up::LedgerItemKey(account.c_str(), fieldtext::trimmed(reference).c_str()));
    SelectExtensions(table, group);
    return FileReadX(table, kItemSlot, -1, 'D', 1, key, 0, &item, &ext, 0, sizeof item, sizeof ext) != 0;
}

bool sales_document(const SlxrefrRec &x, const std::string &account, VatLetterDocument &out)
{
    SlitemRec item{};
    SlitemX ext{};
    if (!read_item(TABLE_SLITEM, kSlRegisterGroup, account, x.other_ref, item, ext)) return false;
    fill_document(out, fieldtext::trimmed(x.other_ref), item, ext, x.amount);
    return true;
}

// The document is the purchase item's own reference while the ledger posts
// by it (PLNLREF "OURREF").
bool purchase_document(const PlxrefRec &x, const std::string &account, VatLetterDocument &out)
{
    PlitemRec item{};
    PlitemX ext{};
    if (!read_item(TABLE_PLITEM, kPlRegisterGroup, account, x.other_ref, item, ext)) return false;
    const bool own_reference = fieldtext::trimmed(GetSysKey("PLNLREF", "00")) == "OURREF";
    fill_document(out, fieldtext::trimmed(own_reference ? item.our_reference : x.other_ref), item, ext, x.amount);
    return true;
}

// The next cross-reference of the letter's item that names a document found
// in the ledger (rows whose item is missing are passed over).
bool next_document(VatLetterDocument &out)
{
    const std::string key = tax_up::LedgerItemKey(g_cursor.account.c_str(), g_cursor.letter.c_str());
    for (;;) {
        if (g_cursor.ledger == "SL") {
            SlxrefrRec x{};
            if (!tax_up::SlXrefNext(&g_cursor.first, kDocumentXrefSlot, key.c_str(), &x)) return false;
            if (fieldtext::trimmed(x.item_type, 3) == "COP" && sales_document(x, g_cursor.account, out)) return true;
        } else {
            PlxrefRec x{};
            if (!tax_up::PlXrefNext(&g_cursor.first, kDocumentXrefSlot, key.c_str(), &x)) return false;
            if (fieldtext::trimmed(x.item_type, 3) == "COP" && purchase_document(x, g_cursor.account, out)) return true;
        }
    }
}

} // namespace

bool VatItemClosed(bool sales, const std::string &account, const std::string &document)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", tax_up::LedgerItemKey(account.c_str(), document.c_str()));
    if (sales) {
        SlitemRec item{};
        return FileRead(TABLE_SLITEM, kItemSlot, 'D', 1, key, 0, &item, 0) && item.status[0] == LETTER_CLOSED;
    }
    PlitemRec item{};
    return FileRead(TABLE_PLITEM, kItemSlot, 'D', 1, key, 0, &item, 0) && item.status[0] == LETTER_CLOSED;
}

int VatLetterLastSweep(CevatrgRec *line, CevatrgRow *deferred, bool sales, const std::string &account,
                       const std::string &letter_ref, const std::string &document)
{
    if (deferred->vatbase == 0.0 && deferred->vattran == 0.0) return 0;
    if (!VatItemClosed(sales, account, document)) return 0;
    const std::string letter = letter_of(letter_ref.c_str());
    if (!VatLettersOfItemSettled(sales, account, document, letter)) return 0;
    line->vatbase += deferred->vatbase;
    line->vattran += deferred->vattran;
    deferred->vatbase = 0.0;
    deferred->vattran = 0.0;
    return 1;
}

bool VatLettersOfItemSettled(bool sales, const std::string &account, const std::string &document,
                             const std::string &except_letter)
{
    const std::string key = tax_up::LedgerItemKey(account.c_str(), document.c_str());
    OpenForLook open(sales ? tax_up::LetterFileHandle : tax_up::CmPlLetterHandle);
    if (!open.ok()) {
        // The letters cannot be looked at: the item is not known to be settled.
        fpopmsg("letters_not_open", sales ? "cmletts.m" : "cmpllet.m");
        return false;
    }
    int first = 1;
    for (;;) {
        std::string type, other;
        if (sales) {
            SlxrefrRec r{};
            if (!tax_up::SlXrefNext(&first, kXrefSlot, key.c_str(), &r)) break;
            type = fieldtext::trimmed(r.item_type, 3);
            other = r.other_ref;
        } else {
            PlxrefRec r{};
            if (!tax_up::PlXrefNext(&first, kXrefSlot, key.c_str(), &r)) break;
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

int VatLetterDocumentNext(const char *account, const char *letter_ref, const char *ledger, VatLetterDocument *out)
{
    const std::string a = fieldtext::trimmed(account ? account : ""), l = fieldtext::trimmed(letter_ref ? letter_ref : ""),
                      g = fieldtext::trimmed(ledger ? ledger : "");
    if (!g_cursor.walking || a != g_cursor.account || l != g_cursor.letter || g != g_cursor.ledger)
        g_cursor = DocumentCursor{a, l, g, 1, true};
    std::memset(out, 0, sizeof *out);
    if (next_document(*out)) return 1;
    g_cursor = DocumentCursor{};
    return 0;
}

} // extern "C"

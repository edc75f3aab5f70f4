// EAN numbers of stock items and services: one "ceean.m" row per owner and
// kind, edited through a field record that remembers the number as read, so
// an unchanged number is neither checked again nor rewritten.
#include "ean.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "porecs.h"
#include "predicates.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Handle slot of the EAN table for reads and writes of one field.
constexpr int kSlot = 2;
// Digits without the check digit, which is kept in a field of its own; a full number therefore has
// up to 14.
constexpr int kNumber = 13;
const char *const kNone = nullptr;

// While this is off, EanValidate accepts everything, and preparing, reading, saving, deleting and
// declaring leave the field and the table alone.
bool switched_on() { return IsDa0658Installed() != 0; }

bool is_blank(const char *text) { return fieldtext::blank(text); }

// At most width bytes of text, blank-padded to width.
std::string padded(const char *text, size_t width)
{
    std::string s(text ? text : "", text ? strnlen(text, width) : 0);
    s.resize(width, ' ');
    return s;
}

// The thirteen characters right-justified with leading zeros.
std::string zero_padded(const std::string &digits)
{
    return digits.size() >= kNumber ? digits.substr(digits.size() - kNumber) : std::string(kNumber - digits.size(), '0') + digits;
}

// The owner of a row taken apart for comparing. The warehouse keeps its two padded characters,
// while the code is trimmed.
struct KeyParts {
    int kind = 0;
    std::string warehouse, code;
};

KeyParts split(const CeeanRec &row)
{
    KeyParts p;
    // A kind that is not a digit becomes 0, which matches none of the named kinds.
    p.kind = std::isdigit(static_cast<unsigned char>(row.kind[0])) ? row.kind[0] - '0' : 0;
    p.warehouse.assign(row.warehouse, 2);
    p.code = fieldtext::trimmed(row.product, 20);
    return p;
}

// Another owner's row with the same full number, when there is one: rows of
// the field's own item (its own kind, or any kind once a warehouse is
// named) and, under STPRODEAN, of its product in any warehouse, do not count.
bool duplicate_of(const EanField &f, const std::string &full, KeyParts &other)
{
    char key[FILE_KEY_LEN + 1];
    // Key 2 is ordered by number, so all rows with the same number follow one another. The walk
    // uses slot 3 and so stays apart from kSlot.
    CeeanRecKey2(key, full.c_str());
    CeeanRec row;
    const bool by_product = IsSysKeyYes("STPRODEAN", "00") != 0;
    // Padded because split() keeps the blanks of the row's warehouse; an unpadded code would not
    // compare equal.
    const std::string warehouse = padded(f.warehouse, 2);
    for (int read = FileReadRow(TABLE_CEEAN, 3, 'D', 2, key, 0, row); read;
         read = FileReadRow(TABLE_CEEAN, 3, 'N', 2, key, 0, row)) {
        // The first different number ends the run of duplicates.
        if (fieldtext::trimmed(row.ean, 14) != full) break;
        const KeyParts p = split(row);
        const bool same_item = p.warehouse == warehouse && p.code == fieldtext::trimmed(f.code, 20);
        // With a warehouse in the field, the item's receipt and stock numbers may be equal; with a
        // blank one, only the row of the same kind is passed over.
        if (same_item && (p.kind == f.kind || !fieldtext::blank(f.warehouse, 2))) continue;
        if (by_product && p.code == fieldtext::trimmed(f.code, 20)) continue;
        other = p;
        return true;
    }
    return false;
}

// EanGroupLoad and EanShowOne give the screen calls addresses inside these two, so they are
// globals and stay valid after the return.
EanFieldGroup g_group;
EanField g_single;
// Room for 13 digits, the check digit and the terminator.
char g_full[kNumber + 2];
std::string g_item_text, g_item_unit;

}  // namespace

extern "C" {

const char *EanKindName(int kind)
{
    // In the order of the kinds 1 to 6, hence names[kind - 1]; any other kind gives a single
    // blank.
    static const char *const names[] = {"receipt", "stock", "despatch", "consumer", "po_service", "op_service"};
    return kind >= 1 && kind <= 6 ? names[kind - 1] : " ";
}

const char *EanFieldName(int kind)
{
    // Both service kinds share the name "ean", so the name alone does not identify the kind.
    static const char *const names[] = {"receipt_ean", "stock_ean", "despatch_ean", "consumer_ean", "ean", "ean"};
    return kind >= 1 && kind <= 6 ? names[kind - 1] : "undefined";
}

// Padding to 13 places fixes the weights from the right, so one rule serves all lengths: the last
// digit always weighs 3. For 9638507 the sum is 3 * (9 + 3 + 5 + 7) + 6 + 8 + 0 = 86, and the
// check digit is 4.
int EanCheckDigit(const char *digits)
{
    const std::string form = zero_padded(fieldtext::stripped(digits));
    int sum = 0;
    for (int i = 0; i < kNumber; ++i) {
        const int d = std::isdigit(static_cast<unsigned char>(form[i])) ? form[i] - '0' : 0;
        sum += (i % 2 == 0 ? 3 : 1) * d;
    }
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10;
}

char *EanKey(char *out, int kind, const char *warehouse, const char *code)
{
    // Only a single digit fits the key, so a kind outside 0 to 9 is stored as 0.
    char digit[2] = {static_cast<char>('0' + (kind >= 0 && kind <= 9 ? kind : 0)), 0};
    return CeeanRecKey1(out, digit, warehouse, code);
}

char *EanKeyFromField(char *out, const EanField *field)
{
    return EanKey(out, field->kind, field->warehouse, field->code);
}

// Each output may be null. Otherwise warehouse needs 3 bytes and code 21, since the code comes
// back blank-padded to 20.
void EanSplitKey(const CeeanRec *row, int *kind, char *warehouse, char *code)
{
    const KeyParts p = split(*row);
    if (kind) *kind = p.kind;
    if (warehouse) fieldtext::copy(warehouse, 3, p.warehouse.c_str());
    if (code) fieldtext::copy(code, 21, fieldtext::printed("%-20.20s", p.code.c_str()).c_str());
}

// Must come before EanRead, which builds its key from the kind, warehouse and code set here.
// Attribute, entry mode and last_field are not touched.
void EanPrepare(int kind, const char *warehouse, const char *code, EanField *field)
{
    if (!switched_on()) return;
    std::memset(field->number, ' ', kNumber);
    field->number[kNumber] = 0;
    fieldtext::copy(field->check_digit, " ");
    // Number and remembered start out equal, so an untouched field counts as unchanged.
    std::memcpy(field->remembered, field->number, sizeof field->remembered);
    fieldtext::copy(field->warehouse, padded(warehouse, 2).c_str());
    fieldtext::copy(field->code, padded(code, 20).c_str());
    field->found = 0;
    field->kind = kind;
}

// Returns -1 when a row was found and 0 otherwise; found records the same, and decides later
// whether EanSave rewrites or adds.
int EanRead(int lock, EanField *field)
{
    if (!switched_on()) return 0;
    char key[FILE_KEY_LEN + 1];
    EanKeyFromField(key, field);
    CeeanRec row;
    if (FileReadRow(TABLE_CEEAN, kSlot, 'D', 1, key, lock, row)) {
        const std::string full = fieldtext::trimmed(row.ean, 14);
        // The last character is the check digit: "96385074" splits into "9638507" and "4".
        const std::string number = full.empty() ? "" : full.substr(0, full.size() - 1);
        fieldtext::copy(field->number, fieldtext::printed("%-13.13s", number.c_str()).c_str());
        fieldtext::copy(field->check_digit, full.empty() ? " " : full.substr(full.size() - 1).c_str());
        std::memcpy(field->remembered, field->number, sizeof field->remembered);
        field->found = -1;
        return -1;
    }
    // Blanked on a miss, so the number of an earlier read cannot be saved under this key.
    std::memset(field->number, ' ', kNumber);
    field->number[kNumber] = 0;
    std::memcpy(field->remembered, field->number, sizeof field->remembered);
    fieldtext::copy(field->check_digit, " ");
    field->found = 0;
    return 0;
}

void EanSetCheckDigit(EanField *field)
{
    if (!switched_on()) return;
    // A blank number gets a blank check digit; computing one would give 0.
    if (is_blank(field->number)) {
        fieldtext::copy(field->check_digit, " ");
        return;
    }
    fieldtext::copy(field->check_digit, fieldtext::printed("%1.1d", EanCheckDigit(field->number)).c_str());
}

// Number and check digit joined without leading blanks. It also trims field->number in place, and
// it returns a shared buffer that the next call overwrites.
const char *EanFullText(EanField *field)
{
    const std::string number = fieldtext::trimmed(field->number, kNumber);
    fieldtext::copy(field->number, number.c_str());
    const size_t lead = number.find_first_not_of(' ');
    const std::string digits = lead == std::string::npos ? "" : number.substr(lead);
    fieldtext::copy(g_full, fieldtext::printed("%-s%1.1s", digits.c_str(), field->check_digit).c_str());
    return g_full;
}

// Returns -1 to accept and 0 to refuse, after telling the user why. Blank and unchanged numbers
// pass at once. A changed one also gets its check digit here, so this belongs before EanSave.
int EanValidate(EanField *field)
{
    if (!switched_on()) return -1;
    if (is_blank(field->number) ||
        fieldtext::trimmed(field->number, kNumber) == fieldtext::trimmed(field->remembered, kNumber))
        return -1;
    const std::string digits = fieldtext::stripped(field->number, kNumber);
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            fpopmsg("invalid_ean", digits.c_str(), kNone);
            return 0;
        }
    // Lengths are counted without the check digit, so the full numbers have 8, 13 or 14 digits.
    if (digits.size() != 7 && digits.size() != 12 && digits.size() != 13) {
        fpopmsg("ean_bad_length", digits.c_str(), kNone);
        return 0;
    }
    fieldtext::copy(field->number, fieldtext::printed("%-13.13s", digits.c_str()).c_str());
    // Must precede the duplicate search, which looks for the full number including this digit.
    EanSetCheckDigit(field);
    const std::string dup = fieldtext::trimmed(GetSysKey("CEDUPEAN", "00"));
    // ALLOW skips the search, WARN leaves it to the user, and any other setting, blank included,
    // refuses a duplicate.
    if (dup == "ALLOW") return -1;
    KeyParts other;
    if (!duplicate_of(*field, EanFullText(field), other)) return -1;
    if (dup == "WARN") {
        allowkey(9, 1, 0);
        const int key = poplist(fmsg("duplicate_ean", other.warehouse.c_str(), other.code.c_str(), kNone),
                                fmsg("F9_F1_ean", kNone), kNone);
        allowkey(0);
        // Key 1 goes back to the field; any other key returned accepts the duplicate.
        return key == 1 ? 0 : -1;
    }
    fpopmsg("duplicate_ean", other.warehouse.c_str(), other.code.c_str(), kNone);
    return 0;
}

int EanDelete(EanField *field)
{
    if (!switched_on() || !field->found) return 0;
    char key[FILE_KEY_LEN + 1];
    EanKeyFromField(key, field);
    CeeanRec row;
    // FileErase takes no key, so the row must first be read through the same slot.
    if (!FileReadRow(TABLE_CEEAN, kSlot, 'D', 1, key, 0, row)) return 0;
    return FileErase(TABLE_CEEAN, kSlot) ? -1 : 0;
}

// Removes a row whose number was blanked, rewrites a changed one, adds a new one and otherwise
// writes nothing. It returns -1 in all these cases, so the result does not show whether anything
// was stored. The check digit is taken as it stands in the field.
int EanSave(EanField *field)
{
    if (!switched_on()) return 0;
    const bool empty = is_blank(field->number);
    if (field->found && empty) {
        EanDelete(field);
        return -1;
    }
    const bool changed =
        fieldtext::trimmed(field->number, kNumber) != fieldtext::trimmed(field->remembered, kNumber);
    CeeanRec row;
    std::memset(&row, 0, sizeof row);
    char key[FILE_KEY_LEN + 1];
    EanKeyFromField(key, field);
    if (field->found && changed) {
        // The row is read again so that the rewrite changes only the number and keeps its other
        // columns. If it has gone, nothing is written.
        if (!FileReadRow(TABLE_CEEAN, kSlot, 'D', 1, key, 0, row)) return -1;
        fieldtext::copy(row.ean, EanFullText(field));
        FileRewriteRow(TABLE_CEEAN, kSlot, row);
    } else if (!field->found && !empty) {
        char kind[2], warehouse[3], product[21];
        // Takes the columns from the built key, so the stored row has the same form of kind,
        // warehouse and code that EanRead will look up.
        CeeanRecSplitKey1(key, kind, warehouse, product);
        row.kind[0] = kind[0];
        std::memcpy(row.warehouse, warehouse, sizeof row.warehouse);
        fieldtext::copy(row.product, product);
        fieldtext::copy(row.ean, EanFullText(field));
        FileWriteRow(TABLE_CEEAN, kSlot, row);
    }
    return -1;
}

void EanSetAttribute(EanField *field, int attribute) { field->attribute = attribute; }
void EanSetEntryMode(EanField *field, int mode) { field->entry_mode = mode; }

// Uses up two field numbers, the number and then its check digit, and leaves counter on the
// second. From 4 they become 5 and 6, and last_field is 6.
int EanDeclareFields(int *counter, EanField *field)
{
    if (!switched_on()) return 0;
    const std::string name = EanFieldName(field->kind);
    const std::string check = fieldtext::printed("%-s_chk", name.c_str());
    ++*counter;
    // Entry mode chooses the screen call, and only that call gets the attribute.
    if (field->entry_mode) AccessScreen(*counter, name.c_str(), field->attribute, field->number, "S13");
    else usefield(*counter, name.c_str(), 0, field->number, "S13");
    ++*counter;
    if (field->entry_mode) AccessScreen(*counter, check.c_str(), field->attribute, field->check_digit, "S1");
    else usefield(*counter, check.c_str(), 0, field->check_digit, "S1");
    field->last_field = *counter;
    return -1;
}

void EanGroupPrepare(const char *warehouse, const char *product, EanFieldGroup *group)
{
    EanPrepare(EAN_RECEIPT, warehouse, product, &group->receipt);
    EanPrepare(EAN_DESPATCH, warehouse, product, &group->despatch);
    EanPrepare(EAN_STOCK, warehouse, product, &group->stock);
    EanPrepare(EAN_CONSUMER, warehouse, product, &group->consumer);
    for (EanField *f : {&group->receipt, &group->stock, &group->despatch, &group->consumer}) {
        // Set here because EanPrepare leaves both alone and would keep values from an earlier use.
        f->attribute = 0;
        f->entry_mode = 0;
    }
}

void EanGroupSetAttribute(EanFieldGroup *group, int attribute)
{
    for (EanField *f : {&group->receipt, &group->despatch, &group->stock, &group->consumer}) EanSetAttribute(f, attribute);
}

void EanGroupSetEntryMode(EanFieldGroup *group, int mode)
{
    for (EanField *f : {&group->receipt, &group->despatch, &group->stock, &group->consumer}) EanSetEntryMode(f, mode);
}

// Returns -1 whatever was found; each field's own found flag tells which numbers exist.
int EanGroupRead(int lock, EanFieldGroup *group)
{
    for (EanField *f : {&group->receipt, &group->despatch, &group->stock, &group->consumer}) EanRead(lock, f);
    return -1;
}

// Saves each field by itself and ignores the single results. It does not validate, so the numbers
// must have been checked before.
int EanGroupSave(EanFieldGroup *group)
{
    for (EanField *f : {&group->receipt, &group->despatch, &group->stock, &group->consumer}) EanSave(f);
    return -1;
}

int EanGroupDelete(EanFieldGroup *group)
{
    for (EanField *f : {&group->receipt, &group->despatch, &group->stock, &group->consumer}) EanDelete(f);
    return -1;
}

int EanGroupDeclareFields(int *counter, EanFieldGroup *group)
{
    // This order fixes the screen numbers. From 0, receipt takes 1 and 2, despatch 3 and 4, stock
    // 5 and 6, consumer 7 and 8.
    for (EanField *f : {&group->receipt, &group->despatch, &group->stock, &group->consumer})
        EanDeclareFields(counter, f);
    return -1;
}

// Gives the number of the check digit field, the second of the pair, and is meaningful only once
// the group was declared. Service kinds are not in the group and give 0.
int EanGroupFieldNumber(const EanFieldGroup *group, int kind)
{
    switch (kind) {
    case EAN_RECEIPT: return group->receipt.last_field;
    case EAN_STOCK: return group->stock.last_field;
    case EAN_DESPATCH: return group->despatch.last_field;
    case EAN_CONSUMER: return group->consumer.last_field;
    default: return 0;
    }
}

// The steps depend on each other: prepare sets the keys, read fills the numbers, and declare puts
// them on the screen. Nothing is locked.
int EanGroupLoad(int *counter, const char *warehouse, const char *product)
{
    EanGroupPrepare(warehouse, product, &g_group);
    EanGroupRead(0, &g_group);
    EanGroupDeclareFields(counter, &g_group);
    return -1;
}

void EanShowOne(int *counter, int kind, const char *warehouse, const char *code)
{
    if (!switched_on()) return;
    EanPrepare(kind, warehouse, code, &g_single);
    // Without a stored number no field is declared and counter stays as it was.
    if (EanRead(0, &g_single)) EanDeclareFields(counter, &g_single);
}

// Finds the description and unit behind an EAN row and leaves them for EanItemText and
// EanItemUnitText. The kind chooses the table: stock, purchase service or order service. A kind
// outside these leaves the texts of the previous lookup in place.
void EanItemLookup(const CeeanRec *row)
{
    const KeyParts p = split(*row);
    char key[FILE_KEY_LEN + 1];
    if (p.kind >= EAN_RECEIPT && p.kind <= EAN_CONSUMER) {
        StockRecKey1(key, p.warehouse.c_str(), p.code.c_str());
        StockRec stock;
        StockX x;
        // Zeroed because the read results are not tested: a missing record then gives empty texts.
        std::memset(&stock, 0, sizeof stock);
        std::memset(&x, 0, sizeof x);
        // The consumer unit is in the stock extension, so only this kind needs the extended read.
        if (p.kind == EAN_CONSUMER) {
            SelectExtensions(TABLE_STOCK, TABLE_STOCKXPG);
            FileReadX(TABLE_STOCK, 3, -1, 'D', 1, key, 0, &stock, &x, 0, sizeof stock, sizeof x);
        } else {
            FileReadRow(TABLE_STOCK, 3, 'D', 1, key, 0, stock);
        }
        g_item_text = fieldtext::trimmed(stock.description, sizeof stock.description);
        // One stock record carries a unit for each use, and the kind of the number picks the one
        // it belongs to.
        const char *unit = p.kind == EAN_RECEIPT ? stock.supplier_unit
                         : p.kind == EAN_STOCK   ? stock.stock_unit
                         : p.kind == EAN_DESPATCH ? stock.despatch_unit
                                                  : x.consumer_unit;
        g_item_unit = fieldtext::trimmed(unit);
    } else if (p.kind == EAN_PO_SERVICE) {
        PoservRec service;
        std::memset(&service, 0, sizeof service);
        PoservRecKey1(key, p.code.c_str());
        FileReadRow(TABLE_POSERV, 3, 'D', 1, key, 0, service);
        g_item_text = fieldtext::trimmed(service.desc_1, sizeof service.desc_1);
        g_item_unit = fieldtext::trimmed(service.unit, sizeof service.unit);
    } else if (p.kind == EAN_OP_SERVICE) {
        OpservRec service;
        std::memset(&service, 0, sizeof service);
        OpservRecKey1(key, p.code.c_str());
        FileReadRow(TABLE_OPSERV, 3, 'D', 1, key, 0, service);
        g_item_text = fieldtext::trimmed(service.description, sizeof service.description);
        g_item_unit = fieldtext::trimmed(service.unit, sizeof service.unit);
    }
}

// Points into the global string, so copy the text if it must survive the next EanItemLookup.
const char *EanItemText(void) { return g_item_text.c_str(); }
const char *EanItemUnitText(void) { return g_item_unit.c_str(); }

}

// Payment categories, payment-terms sets and payment types: handles, readers
// and choose lists.
#include <cstdio>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "letterio.h"
#include "lettertables.h"
#include "paycats.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// Looks up payment codes and terms, walks the rows of a terms set and offers choose lists, all
// through three tables whose handles are kept here and shared by every caller. The first two
// tables exist in a cm and an sl form, and the handle functions settle which one applies while the
// table is closed. The readers fetch the current handle with LETTER_HANDLE_GET, so a caller opens
// the table first, reads, then closes. Find and next calls work as a pair: the row filled by one
// is the starting point of the next.
LetterTable g_categories{"CMFILESDD", "cmpaycat.m", 0}, g_terms{"CMFILESDD", "cmpayt.m", 0},
    g_types{"CMFILESDD", "cmpaytyp.m", 0};

bool cm_variant() { return IsDa0417Installed() != 0; }
// Zero and positive codes both count as success. The code is global, so it has to be tested before
// another file call can replace it.
bool good() { return *Geterrcode() >= 0; }

// The terms key of a set: method, class and sales type at their widths.
constexpr size_t kCmTermsKey = 14, kSlTermsKey = 12;

// A null code is looked up as an empty key. The result comes from the global error code, not from
// what AReadRow returns.
template <typename Rec>
int read_code(int handle, const char *code, int lock, Rec *row)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, code ? code : "");
    AReadRow(handle, DBI_READ_D, key, 1, lock, *row);
    return good() ? 1 : 0;
}

// The first row of a set: positioned at the key, the next row read with the
// caller's lock; 1 when it belongs to the set (trailing blanks not counting).
template <typename Rec>
int terms_find(int handle, const char *set_key, size_t width, int lock, Rec *row)
{
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, set_key ? set_key : "");
    HandleFileFindKey(cm_variant() ? TABLE_CMPAYT : TABLE_SLPAYT, handle, 'D', 1, key);
    // Both calls take the same writable buffer, so the key is set afresh before the read.
    fieldtext::copy(key, set_key ? set_key : "");
    AReadRow(handle, DBI_READ_N, key, 1, lock, *row);
    if (!good()) return 0;
    // The comparison takes the first bytes of the record as the set key, so method, class and
    // sales type must stay at the front of the record, in that order and without gaps.
    return fieldtext::same_padded(reinterpret_cast<const char *>(row), set_key, width) ? 1 : 0;
}

// The row is input as well as output: its present contents give the key to continue from, so pass
// the row last read, unchanged. When the set ends because another set's row follows, the result is
// 0 but the row already holds that other row.
template <typename Rec, typename Key>
int terms_next(int handle, const char *set_key, size_t width, int lock, Rec *row, Key &&row_key)
{
    char key[FILE_KEY_LEN + 1];
    row_key(key, *row);
    if (!LetterNextRow(handle, key, 1, lock, row)) return 0;
    return fieldtext::same_padded(reinterpret_cast<const char *>(row), set_key, width) ? 1 : 0;
}

void show_cm_terms(char *target, const char *row)
{
    // The precision stops the copy after 14 characters, as the key fields run on into the rest of
    // the record. The target needs 15 bytes.
    std::snprintf(target, kCmTermsKey + 1, "%.14s", row);
}

void show_sl_terms(char *target, const char *row)
{
    std::snprintf(target, kSlTermsKey + 1, "%.12s", row);
}

// The argument is read as a whole payment type record, not as one field. The column therefore
// shows what PayTypeLedger makes of the code, whatever field BrFormat was given.
void show_ledger(char *target, const char *row)
{
    PayTypeLedger(target, typedrow::record_of<CmPayTypeRec>(row).pay_type_code);
}

void show_group(char *target, const char *row)
{
    PayTypeGroup(target, typedrow::record_of<CmPayTypeRec>(row).pay_type_code);
}

// The terms list of either variant: on F9 method, class and sales type are
// cut from the chosen row's key.
template <typename Rec>
int choose_terms(int handle, const char *start, size_t shown, int key_length, BrFieldFn show, char *method,
                 char *pay_class, char *sales_type)
{
    // The columns are described by addresses inside this row, so the same row must be handed to
    // browse. Any exit other than 9 leaves the caller's three fields as they were.
    Rec row{};
    BrFormat(1, fmsg("pay_term", 0), 'S', (int)shown, 0, row.method, 0);
    brfmtfld(1, show);
    BrFormat(2, fmsg("description", 0), 'S', 20, 0, row.description, 0);
    if (browse(2, handle, start, key_length, 1, reinterpret_cast<char *>(&row), sizeof row) != 9) return 0;
    // The record fields are taken by their size and need no terminator. Each output buffer must
    // hold one byte more than its field.
    fieldtext::copy(method, sizeof row.method + 1, std::string(row.method, sizeof row.method).c_str());
    fieldtext::copy(pay_class, sizeof row.pay_class + 1, std::string(row.pay_class, sizeof row.pay_class).c_str());
    fieldtext::copy(sales_type, sizeof row.sales_type + 1, std::string(row.sales_type, sizeof row.sales_type).c_str());
    return 1;
}

} // namespace

extern "C" {

int PayCategoryHandle(int operation, int value)
{
    // The table is picked only while the handle is negative, so an open handle keeps the table it
    // was opened on.
    if (g_categories.handle < 0) {
        g_categories.dir_key = cm_variant() ? "CMFILESDD" : "SLFILESDD";
        g_categories.descriptor = cm_variant() ? "cmpaycat.m" : "slpaym.m";
    }
    // Noted before the call, because the close may change the handle being tested.
    const int closing = operation == LETTER_HANDLE_CLOSE && g_categories.handle >= 0;
    const int handle = LetterTableHandle(g_categories, operation, value);
    // Closing an open table leaves NOERROR behind, whatever the close itself set. A close with
    // nothing open leaves the error code alone.
    if (closing) Seterrcode(NOERROR);
    return handle;
}

int PayTermsTableHandle(int operation, int value)
{
    if (g_terms.handle < 0) {
        g_terms.dir_key = cm_variant() ? "CMFILESDD" : "SLFILESDD";
        g_terms.descriptor = cm_variant() ? "cmpayt.m" : "slpayt.m";
    }
    return LetterTableHandle(g_terms, operation, value);
}

int PaymentTypeHandle(int operation, int value) { return LetterTableHandle(g_types, operation, value); }

int ReadPayCategory(const char *code, int lock, CmPayCategoryRec *row)
{
    return read_code(PayCategoryHandle(LETTER_HANDLE_GET, 0), code, lock, row);
}

// Reads through the same handle as ReadPayCategory but into the sl layout. The caller must pick
// the reader that matches the variant, as nothing here checks it.
int ReadPayCategoryRow(const char *code, int lock, SlPayMethodRec *row)
{
    return read_code(PayCategoryHandle(LETTER_HANDLE_GET, 0), code, lock, row);
}

int PayTermsFind(const char *key, int lock, CmPayTermsRec *row)
{
    return terms_find(PayTermsTableHandle(LETTER_HANDLE_GET, 0), key, kCmTermsKey, lock, row);
}

int SlPayTermsFind(const char *key, int lock, SlPayTermsRec *row)
{
    return terms_find(PayTermsTableHandle(LETTER_HANDLE_GET, 0), key, kSlTermsKey, lock, row);
}

int PayTermsNext(const char *key, int lock, CmPayTermsRec *row)
{
    // The term number is part of the key, so reading goes on after the current instalment instead
    // of starting the set again.
    return terms_next(PayTermsTableHandle(LETTER_HANDLE_GET, 0), key, kCmTermsKey, lock, row,
                      [](char *k, const CmPayTermsRec &r) {
                          CmPayTermsRecKey1(k, r.method, r.pay_class, r.sales_type, r.term_number);
                      });
}

int SlPayTermsNext(const char *key, int lock, SlPayTermsRec *row)
{
    return terms_next(PayTermsTableHandle(LETTER_HANDLE_GET, 0), key, kSlTermsKey, lock, row,
                      [](char *k, const SlPayTermsRec &r) {
                          SlPayTermsRecKey1(k, r.method, r.pay_class, r.sales_type, r.term_number);
                      });
}

int ReadPaymentType(const char *code, int lock, CmPayTypeRec *row)
{
    return read_code(PaymentTypeHandle(LETTER_HANDLE_GET, 0), code, lock, row);
}

// The result has the opposite sense to terms_next: 1 means a row was read whose code differs from
// the one given, 0 means no further row or the same code. The search continues from the code in
// the row.
int PaymentTypeNext(const char *code, int lock, CmPayTypeRec *row)
{
    const int handle = PaymentTypeHandle(LETTER_HANDLE_GET, 0);
    char key[FILE_KEY_LEN + 1];
    CmPayTypeRecKey1(key, row->pay_type_code);
    if (!LetterNextRow(handle, key, 1, lock, row)) return 0;
    return fieldtext::same_padded(row->pay_type_code, code, sizeof row->pay_type_code - 1) ? 0 : 1;
}

int PaymentTypeInfo(const char *code, PayTypeInfo *info)
{
    const bool was_open = PaymentTypeHandle(LETTER_HANDLE_GET, 0) >= 0;
    PaymentTypeHandle(LETTER_HANDLE_OPEN, DBI_MODE_ENQUIRY);
    CmPayTypeRec row{};
    const int found = ReadPaymentType(code, 0, &row);
    PayTypeInfo out{};
    // An unknown type still gives a filled result: debit_credit is "D" and the rest stays empty or
    // zero. The caller tells the cases apart by the return value.
    fieldtext::copy(out.debit_credit, "D");
    if (found) {
        fieldtext::copy(out.x_text, row.x_text);
        fieldtext::copy(out.acceptance, row.acceptance);
        fieldtext::copy(out.r_flag, row.r_flag);
        fieldtext::copy(out.y_flag, row.y_flag);
        out.max_amount = row.max_amount;
        fieldtext::copy(out.debit_credit, row.debit_credit);
    }
    if (info) *info = out;
    // A handle the caller held open stays open for the caller.
    if (!was_open) PaymentTypeHandle(LETTER_HANDLE_CLOSE, 0);
    return found;
}

// Returns -1 for acceptable and 0 for a mismatch, so it can be tested as a truth value. A type
// that can't be read or has a blank ledger is accepted: with "A" stored, "B" gives 0, while a
// blank gives -1 for either.
int PaymentTypeLedgerOk(const char *code, const char *ledger)
{
    CmPayTypeRec row{};
    CmpaytypX ext{};
    char key[FILE_KEY_LEN + 1];
    CmPayTypeRecKey1(key, code);
    SelectExtensions(TABLE_CMPAYTYP, TABLE_CMPTYPEX);
    if (!FileReadX(TABLE_CMPAYTYP, 1, -1, 'D', 1, key, 0, &row, &ext, 0, sizeof row, sizeof ext)) return -1;
    if (fieldtext::blank(ext.ledger)) return -1;
    return fieldtext::same_padded(ext.ledger, ledger, 1) ? -1 : 0;
}

// Returns -1 when no mismatch is found, and 0 after a message at the first one. With terms 3, at
// most three rows are read; fewer rows end the loop early, and zero terms pass unchecked.
int CheckTermsLedger(const char *ledger, const char *method, const char *pay_class, const char *sales_type, int terms)
{
    char key[FILE_KEY_LEN + 1];
    CmPayTermsRecKey1(key, method, pay_class, sales_type, "");
    FileFindKey(TABLE_CMPAYT, 1, 'D', 1, key);
    // The rows are counted from the set's key as the terms say; their keys
    // are not compared.
    for (int i = 0; i < terms; ++i) {
        CmPayTermsRec row;
        if (!FileReadRow(TABLE_CMPAYT, 1, 'N', 1, key, 0, row)) break;
        if (!fieldtext::blank(row.payment_type) && !PaymentTypeLedgerOk(row.payment_type, ledger)) {
            fpopmsg("invalid_term_ledger", fieldtext::trimmed(ledger, 1).c_str());
            return 0;
        }
    }
    return -1;
}

// The method is both the starting point and the result. It may be null: the list then starts from
// an empty key, and a choice still returns 1. The record layout follows the variant, so the handle
// must be open on the matching table.
int ChoosePaymentMethod(int handle, char *method)
{
    char start[FILE_KEY_LEN + 1];
    fieldtext::copy(start, method ? method : "");
    BrTitle(fmsg("choose_paymeth", 0));
    if (cm_variant()) {
        CmPayCategoryRec row{};
        BrFormat(1, fmsg("paycat", 0), 'S', 4, 0, row.category_code, 0);
        BrFormat(2, fmsg("description", 0), 'S', 20, 0, row.description, 0);
        if (browse(2, handle, start, CMPAYCAT_M_KEY1_LEN + 1, 1, reinterpret_cast<char *>(&row), sizeof row) != 9)
            return 0;
        if (method) fieldtext::copy(method, sizeof row.category_code, row.category_code);
    } else {
        SlPayMethodRec row{};
        BrFormat(1, fmsg("paymeth_code", 0), 'S', 2, 0, row.method_code, 0);
        BrFormat(2, fmsg("description", 0), 'S', 21, 0, row.description, 0);
        if (browse(2, handle, start, SLPAYM_M_KEY1_LEN + 1, 1, reinterpret_cast<char *>(&row), sizeof row) != 9)
            return 0;
        if (method) fieldtext::copy(method, sizeof row.method_code, row.method_code);
    }
    return 1;
}

// The three fields give the starting key and receive the choice, so all must be real buffers, even
// when empty.
int ChoosePaymentTerms(int handle, char *method, char *pay_class, char *sales_type)
{
    char start[FILE_KEY_LEN + 1];
    BrTitle(fmsg("choose_payterm", 0));
    BrSelrec(FirstTermOnly, 0);
    if (cm_variant()) {
        CmPayTermsRecKey1(start, method, pay_class, sales_type, "");
        return choose_terms<CmPayTermsRec>(handle, start, kCmTermsKey, CMPAYT_M_KEY1_LEN + 1, show_cm_terms, method,
                                           pay_class, sales_type);
    }
    SlPayTermsRecKey1(start, method, pay_class, sales_type, "");
    return choose_terms<SlPayTermsRec>(handle, start, kSlTermsKey, SLPAYT_M_KEY1_LEN + 1, show_sl_terms, method,
                                       pay_class, sales_type);
}

int ChoosePaymentType(int handle, char *pay_type, char *description)
{
    CmPayTypeRec row{};
    char start[FILE_KEY_LEN + 1];
    CmPayTypeRecKey1(start, pay_type);
    BrTitle(fmsg("choose_paytype", 0));
    BrFormat(1, fmsg("pay_type", 0), 'S', 4, 0, row.pay_type_code, 0);
    BrFormat(2, fmsg("description", 0), 'S', 20, 0, row.description, 0);
    // The ledger and group columns are added only with the DA0995 switch, and browse must be told
    // the matching count, 2 or 4.
    int columns = 2;
    if (IsDa0995Installed()) {
        BrFormat(3, fmsg("ledger", 0), 'S', 1, 0, row.r_flag, 0);
        brfmtfld(3, show_ledger);
        BrFormat(4, fmsg("payment_group", 0), 'S', 1, 0, row.y_flag, 0);
        brfmtfld(4, show_group);
        columns = 4;
    }
    if (browse(columns, handle, start, CMPAYTYP_M_KEY1_LEN + 1, 1, reinterpret_cast<char *>(&row), sizeof row) != 9)
        return 0;
    // The code goes back padded to 4 characters, unlike the category code, which is copied as it
    // stands.
    fieldtext::pad(pay_type, row.pay_type_code, 4);
    // Needs 21 bytes. Short texts are set to the right: "Cash" comes back behind 16 blanks.
    if (description) std::snprintf(description, 21, "%20.20s", row.description);
    return 1;
}

} // extern "C"

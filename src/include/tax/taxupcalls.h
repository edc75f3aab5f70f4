/* What tax calls in the libraries above it. Tax links none of them: each
 * fills its table as the program starts (its registrar in src/upcalls/) and
 * tax's sources call the forwarders below, in namespace tax_up. A call that
 * no library registered ends the run naming the library and the function. */
#ifndef TAXUPCALLS_H
#define TAXUPCALLS_H

#include "coreupcalls.h" /* core_up::need */

#include <stdio.h>

#include "amountlines.h"
#include "cmrecs.h"
#include "lettercodes.h"
#include "plrecs.h"
#include "postinglinefields.h"
#include "slrecs.h"
#include "vatrecs.h"
#include "xstructs.h"

/* calls into letters */
struct TaxLettersCalls {
    // The key lookup takes index before lock, while CmPlLetterRead takes lock before index. Both
    // are plain ints, so a swapped pair compiles without a word.
    int (*CmPlLetterFind)(const char *key, int index, int lock, PlLetterRec *row);
    // Same type as LetterFileHandle below. A table filled by position with the two exchanged would
    // still compile, and neither pointer would be null, so the check in the forwarders would not
    // catch it.
    int (*CmPlLetterHandle)(int operation, int value);
    int (*CmPlLetterRead)(int lock, int index, PlLetterRec *row);
    int (*FindLetter)(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext);
    int (*LetterFileHandle)(int operation, int value);
    char (*LetterState)(const LetterRec *row);
};
// Has to run before the first letters forwarder is called, since the forwarders look in the table
// at the time of the call and do not wait or retry.
void tax_register_letters_calls(const TaxLettersCalls *calls);

namespace tax_up {
// Not inline, unlike the forwarders, so that the sources that include this header share one
// definition. The const reference lets them read the table while changes go through the register
// function.
const TaxLettersCalls &letters();
// Works in two steps: need receives the table's pointer with the two names for its message, and
// what it returns is then called with the caller's arguments. The member has the forwarder's name,
// but the access through letters() picks the table field, so this does not call itself. When a
// forwarder is copied, the field and the quoted name must change together, or the message names
// the wrong function.
inline int CmPlLetterFind(const char *key, int index, int lock, PlLetterRec *row) {
    return core_up::need(tax_up::letters().CmPlLetterFind, "letters", "CmPlLetterFind")(key, index, lock, row);
}
inline int CmPlLetterHandle(int operation, int value) {
    return core_up::need(tax_up::letters().CmPlLetterHandle, "letters", "CmPlLetterHandle")(operation, value);
}
inline int CmPlLetterRead(int lock, int index, PlLetterRec *row) {
    return core_up::need(tax_up::letters().CmPlLetterRead, "letters", "CmPlLetterRead")(lock, index, row);
}
inline int FindLetter(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext) {
    return core_up::need(tax_up::letters().FindLetter, "letters", "FindLetter")(key, index, lock, row, ext);
}
inline int LetterFileHandle(int operation, int value) {
    return core_up::need(tax_up::letters().LetterFileHandle, "letters", "LetterFileHandle")(operation, value);
}
// Answers a char where the other letters calls answer an int, and takes the row as const, so it
// works from a row already read.
inline char LetterState(const LetterRec *row) {
    return core_up::need(tax_up::letters().LetterState, "letters", "LetterState")(row);
}
} // namespace tax_up

/* calls into posting */
struct TaxPostingCalls {
    // direction, zero_rate and ledgers are three strings of one type in a row; only their order
    // tells them apart.
    int (*BrowseVatCode)(int handle, CevatRec *row, const char *direction, const char *zero_rate, const char *ledgers);
    // TEXT_LINE_SIZE is part of the pointer's type, so the library and its callers must be built
    // with the same value. The number of lines is not passed, so the caller's array must be large
    // enough for what is written from first_line on. amount is not const and may be changed.
    int (*LangAmountInWords)(char lines[][TEXT_LINE_SIZE], const char *language, char *amount, const char *form,
                             int first_line);
    // The forwarder hands back the library's own pointer without copying the text.
    const char *(*LedgerItemKey)(const char *account, const char *reference);
    // first is passed by address, so the library can change it between calls; a caller walking the
    // rows keeps one variable for the whole walk. The sales twin differs in its row type alone,
    // which makes the compiler refuse a mix-up of the two.
    int (*PlXrefNext)(int *first, int slot, const char *item_key, PlxrefRec *row);
    int (*SlXrefNext)(int *first, int slot, const char *item_key, SlxrefrRec *row);
};
void tax_register_posting_calls(const TaxPostingCalls *calls);

namespace tax_up {
const TaxPostingCalls &posting();
inline int BrowseVatCode(int handle, CevatRec *row, const char *direction, const char *zero_rate, const char *ledgers) {
    return core_up::need(tax_up::posting().BrowseVatCode, "posting", "BrowseVatCode")(handle, row, direction, zero_rate,
                                                                                      ledgers);
}
inline int LangAmountInWords(char lines[][TEXT_LINE_SIZE], const char *language, char *amount, const char *form,
                             int first_line) {
    return core_up::need(tax_up::posting().LangAmountInWords, "posting", "LangAmountInWords")(lines, language, amount,
                                                                                              form, first_line);
}
inline const char *LedgerItemKey(const char *account, const char *reference) {
    return core_up::need(tax_up::posting().LedgerItemKey, "posting", "LedgerItemKey")(account, reference);
}
inline int PlXrefNext(int *first, int slot, const char *item_key, PlxrefRec *row) {
    return core_up::need(tax_up::posting().PlXrefNext, "posting", "PlXrefNext")(first, slot, item_key, row);
}
inline int SlXrefNext(int *first, int slot, const char *item_key, SlxrefrRec *row) {
    return core_up::need(tax_up::posting().SlXrefNext, "posting", "SlXrefNext")(first, slot, item_key, row);
}
} // namespace tax_up

/* calls into sorders */
struct TaxSordersCalls {
    // The row is untyped, so the compiler cannot tell whether it suits the slot or mark given with
    // it; the caller has to keep them in step. slot and mark convert to each other silently, so
    // their order matters too.
    void (*OpAuditAmend)(int slot, char mark, const void *row);
    void (*OpAuditCreate)(char mark, const void *row);
    void (*OpAuditDelete)(int slot, char mark);
    void (*OpAuditSaveImage)(int slot, char mark, const void *row);
};
void tax_register_sorders_calls(const TaxSordersCalls *calls);

namespace tax_up {
const TaxSordersCalls &sorders();
// The audit calls return nothing, so a caller learns of no failure through them. The arguments are
// already evaluated when the pointer is checked, so their side effects happen even if the run then
// ends.
inline void OpAuditAmend(int slot, char mark, const void *row) {
    core_up::need(tax_up::sorders().OpAuditAmend, "sorders", "OpAuditAmend")(slot, mark, row);
}
inline void OpAuditCreate(char mark, const void *row) {
    core_up::need(tax_up::sorders().OpAuditCreate, "sorders", "OpAuditCreate")(mark, row);
}
inline void OpAuditDelete(int slot, char mark) {
    core_up::need(tax_up::sorders().OpAuditDelete, "sorders", "OpAuditDelete")(slot, mark);
}
inline void OpAuditSaveImage(int slot, char mark, const void *row) {
    core_up::need(tax_up::sorders().OpAuditSaveImage, "sorders", "OpAuditSaveImage")(slot, mark, row);
}
} // namespace tax_up

/* calls into nominal */
struct TaxNominalCalls {
    // IsEmuLine and IsLinkLine have the same type. Exchanged in a table filled by position, they
    // would compile and give each other's answers.
    int (*IsEmuLine)(const char *line);
    int (*IsLinkLine)(const char *line);
    // field_out comes without a size, so the caller must provide room for whatever the library
    // writes there.
    int (*NlReadDetailLine)(const char *line, NlTransferFields *out, char *field_out);
    // Gets the open file but no buffer length, so line must be able to hold the longest line the
    // library reads.
    int (*NlReadPostingLine)(FILE *file, char *line);
    int (*VatProtSampleCounter)(int operation);
    // Stands last in the table although its forwarder comes third. A table filled by position
    // follows the order here, not that of the forwarders.
    int (*NlReadEmuLine)(const char *line, NlEmuFields *out);
};
void tax_register_nominal_calls(const TaxNominalCalls *calls);

namespace tax_up {
const TaxNominalCalls &nominal();
inline int IsEmuLine(const char *line) {
    return core_up::need(tax_up::nominal().IsEmuLine, "nominal", "IsEmuLine")(line);
}
inline int IsLinkLine(const char *line) {
    return core_up::need(tax_up::nominal().IsLinkLine, "nominal", "IsLinkLine")(line);
}
inline int NlReadEmuLine(const char *line, NlEmuFields *out) {
    return core_up::need(tax_up::nominal().NlReadEmuLine, "nominal", "NlReadEmuLine")(line, out);
}
inline int NlReadDetailLine(const char *line, NlTransferFields *out, char *field_out) {
    return core_up::need(tax_up::nominal().NlReadDetailLine, "nominal", "NlReadDetailLine")(line, out, field_out);
}
inline int NlReadPostingLine(FILE *file, char *line) {
    return core_up::need(tax_up::nominal().NlReadPostingLine, "nominal", "NlReadPostingLine")(file, line);
}
inline int VatProtSampleCounter(int operation) {
    return core_up::need(tax_up::nominal().VatProtSampleCounter, "nominal", "VatProtSampleCounter")(operation);
}
} // namespace tax_up

/* calls into browse */
struct TaxBrowseCalls {
    const char *(*CeAddressCountryCode)(int kind, const char *address_code);
    // address is untyped and code has no length; the caller must pass the record and buffer size
    // the library works with.
    int (*ShipPickAddress)(char *code, void *address);
    // order and mode, and then other_company, ec and multi_select, are neighbouring ints that can
    // be swapped unnoticed. code and row are both writable and carry no size.
    int (*SlCustomerBrowse)(int handle, char *code, const char *title, int order, int mode, const char *company,
                            int other_company, int ec, int multi_select, char *row);
};
void tax_register_browse_calls(const TaxBrowseCalls *calls);

namespace tax_up {
const TaxBrowseCalls &browse();
inline const char *CeAddressCountryCode(int kind, const char *address_code) {
    return core_up::need(tax_up::browse().CeAddressCountryCode, "browse", "CeAddressCountryCode")(kind, address_code);
}
inline int ShipPickAddress(char *code, void *address) {
    return core_up::need(tax_up::browse().ShipPickAddress, "browse", "ShipPickAddress")(code, address);
}
// Passes its ten arguments on in the order received; a new parameter has to be added to the
// table's pointer type, here and in the call below alike.
inline int SlCustomerBrowse(int handle, char *code, const char *title, int order, int mode, const char *company,
                            int other_company, int ec, int multi_select, char *row) {
    return core_up::need(tax_up::browse().SlCustomerBrowse, "browse", "SlCustomerBrowse")(
        handle, code, title, order, mode, company, other_company, ec, multi_select, row);
}
} // namespace tax_up

#endif

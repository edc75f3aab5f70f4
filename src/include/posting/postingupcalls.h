/* What posting calls in the libraries above it. Posting links none of them:
 * each fills its table as the program starts (its registrar in src/upcalls/)
 * and posting's sources call the forwarders below, in namespace posting_up.
 * A call that no library registered ends the run naming the library and the
 * function. */
#ifndef POSTINGUPCALLS_H
#define POSTINGUPCALLS_H

#include "coreupcalls.h" /* core_up::need */

#include "cmrecs.h"
#include "lettercodes.h"
#include "letterruns.h"
#include "oprecs.h"
#include "slrecs.h"
#include "xstructs.h"

/* calls into letters */
struct PostingLettersCalls {
    // Callers pass numbers by position, and C++ converts between double and int silently: with
    // amount 250.75 and decimals 2 exchanged, the call still compiles and arrives as amount 2.0
    // and decimals 250.
    int (*CmAllocateItemLetters)(const char *item_key, double amount, int decimals, const char *journal,
                                 double base_amount, const char *currency, double second_amount);
    int (*CmItemHasLetters)(const char *item_key, const char *ledger);
    int (*CmLettersFromInvoices)(const LetterRunCall *call, LetterRunResult *result);
    int (*CmLockLetterPosting)();
    int (*CmMatrixAccounts)(const char *pay_type, char state, char ledger, const char *holder_code1,
                            const char *letter_code, const char *holder_code2, const char *bank_code, char *account);
    int (*CmMatrixFlagOff)(const char *pay_type, char state);
    int (*CmPostLetterItems)(const LetterItemsCall *call, SlitemRec *item, SlitemX *ext);
    int (*CmSplitAmountByTerms)(const SplitByTermsCall *call, ItemLetterRec *rows_out, int max_rows, int *count_out);
    void (*EveryOtherChar)(char *out, const char *field);
    int (*FindLetter)(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext);
    // OpPayTermsHandle and PayCategoryHandle below have this same signature, so a table filled by
    // position with two of them exchanged still compiles and sends calls to the wrong function.
    // Keep the member order and the order of any such initialiser in step.
    int (*LetterFileHandle)(int operation, int value);
    char (*LetterState)(const LetterRec *row);
    int (*OpPayDetFill)(const OpheadRec *header, const char *order, const OpheadX *header_ext);
    int (*OpPayDetUpdate)(OpheadRec *header, const SlcustRec *customer, OpheadX *header_ext,
                          const SlcustX *customer_ext, int all);
    int (*OpPayTermsHandle)(int operation, int value);
    int (*OpPayTermsWalk)(const char *order);
    int (*PayCategoryHandle)(int operation, int value);
    int (*ReadLetter)(const char *key, int lock, LetterRec *row, CmlettsX *ext, int first);
    int (*ReadPayCategory)(const char *code, int lock, CmPayCategoryRec *row);
    int (*ReadPayCategoryRow)(const char *code, int lock, SlPayMethodRec *row);
};
// Has to run before the first forwarder is called. The forwarders test one member at a time, so a
// table with a null member still serves its other functions, and the run ends when the missing one
// is called.
void posting_register_letters_calls(const PostingLettersCalls *calls);

namespace posting_up {
// Gives the forwarders a read-only view of the table. They fetch the member again at each call and
// keep no copy of the pointer.
const PostingLettersCalls &letters();
// The pattern of the forwarders: the member and its two names go to need, which hands back the
// pointer to call, and the arguments and result then pass through unchanged. The names are plain
// strings the compiler can't check against the member, so a renamed function needs its text
// changed too. Being inline, the definition can be included by several sources without clashing at
// link time.
inline int CmAllocateItemLetters(const char *item_key, double amount, int decimals, const char *journal,
                                 double base_amount, const char *currency, double second_amount) {
    return core_up::need(posting_up::letters().CmAllocateItemLetters, "letters", "CmAllocateItemLetters")(
        item_key, amount, decimals, journal, base_amount, currency, second_amount);
}
inline int CmItemHasLetters(const char *item_key, const char *ledger) {
    return core_up::need(posting_up::letters().CmItemHasLetters, "letters", "CmItemHasLetters")(item_key, ledger);
}
inline int CmLettersFromInvoices(const LetterRunCall *call, LetterRunResult *result) {
    return core_up::need(posting_up::letters().CmLettersFromInvoices, "letters", "CmLettersFromInvoices")(call, result);
}
// The answer is passed back uninterpreted, so acting on it is left to the caller.
inline int CmLockLetterPosting() {
    return core_up::need(posting_up::letters().CmLockLetterPosting, "letters", "CmLockLetterPosting")();
}
// No size travels with account, the one writable argument, so the caller must supply a buffer
// large enough for the account text.
inline int CmMatrixAccounts(const char *pay_type, char state, char ledger, const char *holder_code1,
                            const char *letter_code, const char *holder_code2, const char *bank_code, char *account) {
    return core_up::need(posting_up::letters().CmMatrixAccounts, "letters", "CmMatrixAccounts")(
        pay_type, state, ledger, holder_code1, letter_code, holder_code2, bank_code, account);
}
inline int CmMatrixFlagOff(const char *pay_type, char state) {
    return core_up::need(posting_up::letters().CmMatrixFlagOff, "letters", "CmMatrixFlagOff")(pay_type, state);
}
inline int CmPostLetterItems(const LetterItemsCall *call, SlitemRec *item, SlitemX *ext) {
    return core_up::need(posting_up::letters().CmPostLetterItems, "letters", "CmPostLetterItems")(call, item, ext);
}
// max_rows is the one bound given for rows_out, so it must not exceed the rows the caller's array
// really holds.
inline int CmSplitAmountByTerms(const SplitByTermsCall *call, ItemLetterRec *rows_out, int max_rows, int *count_out) {
    return core_up::need(posting_up::letters().CmSplitAmountByTerms, "letters",
                         "CmSplitAmountByTerms")(call, rows_out, max_rows, count_out);
}
// Nothing is returned and no size is passed for out: the caller gets no failure answer and must
// provide the room.
inline void EveryOtherChar(char *out, const char *field) {
    core_up::need(posting_up::letters().EveryOtherChar, "letters", "EveryOtherChar")(out, field);
}
// The second argument is the index and the third the lock, whereas ReadLetter takes its lock
// second. Both are int, so a call copied from one to the other compiles with the values misplaced.
inline int FindLetter(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext) {
    return core_up::need(posting_up::letters().FindLetter, "letters", "FindLetter")(key, index, lock, row, ext);
}
inline int LetterFileHandle(int operation, int value) {
    return core_up::need(posting_up::letters().LetterFileHandle, "letters", "LetterFileHandle")(operation, value);
}
inline char LetterState(const LetterRec *row) {
    return core_up::need(posting_up::letters().LetterState, "letters", "LetterState")(row);
}
inline int OpPayDetFill(const OpheadRec *header, const char *order, const OpheadX *header_ext) {
    return core_up::need(posting_up::letters().OpPayDetFill, "letters", "OpPayDetFill")(header, order, header_ext);
}
// Unlike OpPayDetFill, this takes the header and its extension as writable, so the caller's copies
// may differ afterwards; the customer records stay const.
inline int OpPayDetUpdate(OpheadRec *header, const SlcustRec *customer, OpheadX *header_ext,
                          const SlcustX *customer_ext, int all) {
    return core_up::need(posting_up::letters().OpPayDetUpdate, "letters",
                         "OpPayDetUpdate")(header, customer, header_ext, customer_ext, all);
}
inline int OpPayTermsHandle(int operation, int value) {
    return core_up::need(posting_up::letters().OpPayTermsHandle, "letters", "OpPayTermsHandle")(operation, value);
}
inline int OpPayTermsWalk(const char *order) {
    return core_up::need(posting_up::letters().OpPayTermsWalk, "letters", "OpPayTermsWalk")(order);
}
inline int PayCategoryHandle(int operation, int value) {
    return core_up::need(posting_up::letters().PayCategoryHandle, "letters", "PayCategoryHandle")(operation, value);
}
inline int ReadLetter(const char *key, int lock, LetterRec *row, CmlettsX *ext, int first) {
    return core_up::need(posting_up::letters().ReadLetter, "letters", "ReadLetter")(key, lock, row, ext, first);
}
inline int ReadPayCategory(const char *code, int lock, CmPayCategoryRec *row) {
    return core_up::need(posting_up::letters().ReadPayCategory, "letters", "ReadPayCategory")(code, lock, row);
}
// Takes the same code and lock as ReadPayCategory but a different record type, so the two are not
// interchangeable.
inline int ReadPayCategoryRow(const char *code, int lock, SlPayMethodRec *row) {
    return core_up::need(posting_up::letters().ReadPayCategoryRow, "letters", "ReadPayCategoryRow")(code, lock, row);
}
} // namespace posting_up

#endif

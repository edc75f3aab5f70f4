// What posting calls in letters, registered with posting as the program starts.
#include "postingupcalls.h"
#include "letters_services.h"

namespace {

// Gives posting its way into letters: a static object's constructor passes on the address of one
// constant table. The initialisers match PostingLettersCalls by position, so an entry moved there
// has to move here too.
const PostingLettersCalls calls = {CmAllocateItemLetters, CmItemHasLetters, CmLettersFromInvoices, CmLockLetterPosting,
                                   CmMatrixAccounts,      CmMatrixFlagOff,  CmPostLetterItems,     CmSplitAmountByTerms,
                                   EveryOtherChar,        FindLetter,       LetterFileHandle,      LetterState,
                                   OpPayDetFill,          OpPayDetUpdate,   OpPayTermsHandle,      OpPayTermsWalk,
                                   PayCategoryHandle,     ReadLetter,       ReadPayCategory,       ReadPayCategoryRow};

// Defined after calls, so the table is initialised first.
const struct Register {
    Register() {
        posting_register_letters_calls(&calls);
    }
} register_posting_letters;

} // namespace

// What tax calls in letters, registered with tax as the program starts.
#include "taxupcalls.h"
#include "letters_services.h"

namespace {

const TaxLettersCalls calls = {CmPlLetterFind, CmPlLetterHandle, CmPlLetterRead,
                               FindLetter,     LetterFileHandle, LetterState};

const struct Register {
    Register() {
        tax_register_letters_calls(&calls);
    }
} register_tax_letters;

} // namespace

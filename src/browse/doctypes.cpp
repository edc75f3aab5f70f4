// What a document's kind and its item's origin say of its type and ledger:
// the transaction type and code of a payment letter's document, and the
// actual ledger of a sales or purchase item.
#include <cstring>

#include "docheader.h"
#include "fieldtext.h"

namespace {

struct KindType {
    char kind;
    const char *type, *code;
};

// 'N' is the one kind whose code depends on the ledger.
constexpr KindType kKindTypes[] = {
    {'A', "ACP", "010"}, {'D', "DSH", "020"}, {'I', "DSH", "020"}, {'H', "HON", "015"}, {'L', "LOA", "024"},
    {'P', "PRE", "023"}, {'c', "CMB", "021"}, {'d', "DSC", "012"},
};
constexpr KindType kOtherKind = {'\0', "COP", "022"};

struct ActualLedger {
    const char *source;
    char letter;
    const char *actual;
};

constexpr ActualLedger kActualLedgers[] = {
    {"814", 'b', "817"}, {"814", 'c', "801"}, {"814", 'o', "807"}, {"814", 'r', "812"},
    {"814", 't', "818"}, {"808", 'o', "809"}, {"808", 'c', "801"},
};

bool is_ledger(const char *ledger, const char *code) { return fieldtext::trimmed(ledger, 3) == code; }

}  // namespace

extern "C" {

void DocTypeForKind(const char *ledger, char kind, char *type_out, char *code_out)
{
    type_out[0] = code_out[0] = '\0';
    if (kind == 'N') {
        std::strcpy(type_out, "INV");
        std::strcpy(code_out, is_ledger(ledger, "814") ? "146" : "084");
        return;
    }
    const KindType *found = &kOtherKind;
    for (const KindType &k : kKindTypes)
        if (k.kind == kind) found = &k;
    std::strcpy(type_out, found->type);
    std::strcpy(code_out, found->code);
}

const char *DocTransactionType(const char *ledger, char letter)
{
    static char actual[4];
    for (const ActualLedger &a : kActualLedgers)
        if (a.letter == letter && is_ledger(ledger, a.source)) return std::strcpy(actual, a.actual);
    fieldtext::copy(actual, ledger, 3);
    return actual;
}

}  // extern "C"

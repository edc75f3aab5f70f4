/* Payment letters and the pending VAT of the documents they pay. */
#ifndef VATLETTERS_H
#define VATLETTERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* A document a payment letter pays, as its letter item's cross-references
 * name it, with what its deferred register lines are found by. */
typedef struct VatLetterDocument {
    char document[11];
    char reg_code[4];          /* the document's register and its number there */
    char protno[11];
    char origin_year[5];
    char origin_period[3];
    char currency[4];
    char trantype[4];
    double share;              /* |letter amount / document amount| */
} VatLetterDocument;

/* The first (for a new account, letter reference and ledger) or next
 * document the payment letter pays: 1 with it in out, 0 at the end, when
 * the walk starts again. letter_ref is the letter item's reference ("CP"
 * and the letter number). */
int VatLetterDocumentNext(const char *account, const char *letter_ref, const char *ledger, VatLetterDocument *out);

#ifdef __cplusplus
}

#include <string>

/* True when every payment letter the item's cross-references name (other
 * than except_letter, when given) is honoured or dishonoured; a letter not
 * on file does not count. Sales items name their letters by "COP" rows,
 * purchase items by "INV" rows. */
bool VatLettersOfItemSettled(bool sales, const std::string &account, const std::string &document,
                             const std::string &except_letter);
/* True when the ledger's item of the document is closed. */
bool VatItemClosed(bool sales, const std::string &account, const std::string &document);
#endif
#endif

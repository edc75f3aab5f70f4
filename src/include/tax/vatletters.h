/* Payment letters and the pending VAT of the documents they pay. */
#ifndef VATLETTERS_H
#define VATLETTERS_H

#include "linkedlist.h"
#include "vatrecs.h"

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
    char item_ref[11];         /* the ledger item's own key reference: the document
                                  unless the purchase ledger posts by our reference */
} VatLetterDocument;

/* The first (for a new account, letter reference and ledger) or next
 * document the payment letter pays: 1 with it in out, 0 at the end, when
 * the walk starts again. letter_ref is the letter item's reference ("CP"
 * and the letter number). */
int VatLetterDocumentNext(const char *account, const char *letter_ref, const char *ledger, VatLetterDocument *out);

/* One event of a payment letter: its issue ('I'), honour ('H'), dishonour
 * ('D') or another. */
typedef struct VatLetterEvent {
    const char *event_ref;      /* the event's reference */
    const char *letter_ref;     /* the letter item's reference: "CP" and the letter number */
    const char *mode;           /* "NONE" moves nothing */
    const char *account;
    const char *currency;       /* for a document without one */
    const char *ledger;         /* "SL" or "PL" */
    int decimals;
    int date_order;             /* protocol dates may not go back in a register */
    const char *key3_year;      /* origin of the new lines of an issue or dishonour */
    const char *key3_period;
    const char *pending_account;/* for codes that name none */
    char event;
    const char *protocol_date;
    const char *year;           /* four digits; the register keeps the last two */
    const char *period;
    char line_kind[2];          /* out: the new lines' kind */
    char reg_code[4];           /* in: the register an issue moves from; out: the new lines' register */
    char protno[11];            /* in: its number; out: the new lines' number */
} VatLetterEvent;

/* Moves the pending VAT of the documents the letter pays, as the event
 * asks, all or nothing: 1 done, 0 when a document of an issue has no
 * deferred line or a protocol number is refused (nothing is then moved),
 * with the result code (as the movers of payments) in *result. moves may
 * be null. */
int VatRegisterCmLine(VatLetterEvent *event, int *result, LinkedList *moves);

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
/* When this honoured letter is the last open one of its closed document,
 * whatever VAT the rounding of the letters left on the deferred row goes to
 * the new line too: 1 swept, else 0. document is the ledger item's key
 * reference (VatLetterDocument.item_ref), which differs from the register's
 * document while PLNLREF is "OURREF". */
int VatLetterLastSweep(CevatrgRec *line, CevatrgRow *deferred, bool sales, const std::string &account,
                       const std::string &letter_ref, const std::string &document);
#endif
#endif

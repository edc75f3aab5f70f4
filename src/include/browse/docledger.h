/* The documents of ledger postings: the creators of a sales or purchase
 * item's document, of summaries, sales discounts, cash-book documents and
 * journal documents, and the next line of an item's document. A creator
 * returns 1 when the header was filed, with the number used in number
 * (NL_DOC_NUMBER + 1 bytes; a number given there is used, a blank one
 * takes the next from NLLASTDOC), else 0 with number blank. */
#ifndef BROWSE_DOCLEDGER_H
#define BROWSE_DOCLEDGER_H

#include "plrecs.h"
#include "slrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An item's document: its account and number, its reference, its amounts
 * on both sides (made positive for a credit; in the transaction currency
 * when every multi-currency switch is on, else the account's), type "INV"
 * for the ledger's invoice code ("146" sales, "084" purchase), else "COP". */
int SlDocCreateForItem(const char *actual, char *number, const char *code, const char *batch, const SlitemRec *item,
                       const SlitemX *x);
int PlDocCreateForItem(const char *actual, char *number, const char *code, const char *batch, const PlitemRec *item,
                       const PlitemX *x);
/* A summary document ("SUM") of ledger, dated today, without totals. */
int DocCreateSummary(const char *ledger, const char *actual, char *number, const char *code, const char *reference);
int SlDocCreateSummary(const char *actual, char *number, const char *code, const char *reference);
int PlDocCreateSummary(const char *actual, char *number, const char *code, const char *reference);
/* A sales discount ("DSC"): both base totals the discount made positive. */
int SlDocCreateDiscount(const char *actual, char *number, const char *code, const char *reference, double amount,
                        const char *effective_date);
/* A cash-book document (ledger "800"), always numbered from NLLASTDOC. A
 * blank currency is the base one except on a transfer ("TFR"), whose
 * receiving account goes to text 1; a statement ("STA") keeps its opening
 * and closing balances (texts read at the currency's decimals). */
int CbDocCreate(char *number, const char *type, const char *code, const char *account, const char *item,
                const char *opening, const char *closing, const char *currency, const char *effective_date,
                const char *to_account);
/* A journal's document (ledger "806"): base totals rounded to the local
 * decimals, the reference as second item (the text when it is blank), the
 * text as first reference. */
int NlJrnDocCreate(const char *journal, char *number, const char *type, const char *code, double debit,
                   double credit, int project, const char *effective_date, const char *text, const char *reference);
/* The next line of the document of the item of item_key (read with its
 * document extension alone): 1 with the number (NL_DOC_NUMBER + 1 bytes)
 * and the line (5 bytes); 0 when the item is missing, has no document, or
 * no line could be taken. */
int SlItemDocNextLine(const char *item_key, char *number_out, char *line_out, const char *date);
int PlItemDocNextLine(const char *item_key, char *number_out, char *line_out, const char *date);

#ifdef __cplusplus
}
#endif
#endif

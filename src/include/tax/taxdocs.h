/* Tax documents: the S-tax lines of an invoice and the withholding taxes of
 * a ledger document, each written as a document of its own ("cestaxa.m",
 * "cewtaxa.m") under a company-wide number from the system keys CELASTSTAX
 * and CELASTWTAX ("%010ld"). The counter is read with its lock, the numbers
 * are drawn and the documents written in one transaction with the counter's
 * rewrite, and only then is the lock let go: two runs never give the same
 * number, and a document is never kept without its number being stored. */
#ifndef TAXDOCS_H
#define TAXDOCS_H

#ifdef __cplusplus
extern "C" {
#endif

#define TAX_DOC_NO_LEN 10

/* Numbers already on file are passed over; after this many in a row the
 * call gives up ("tax_doc_numbers_taken") rather than search on. */
#define TAX_DOC_SKIP_LIMIT 1000

/* Offsets of a ledger document and its withholding record (sales, "AR";
 * purchases otherwise). */
#define WTAX_SL_DOC_SIZE 1483
#define WTAX_PL_DOC_SIZE 1482
#define WTAX_SL_RECORD_SIZE 169
#define WTAX_PL_RECORD_SIZE 96

/* One S-tax document per S-tax slot of the invoice's rows ("slinv.m" for
 * ledger "AR", else "plinv.m"; invoice: the 24-character invoice key).
 * Answers the status word: 0 or more done (nothing to write included);
 * LOCKED when the counter stayed held by another run, or this run's
 * transaction holds the database's write lock and it is held elsewhere
 * (roll back and try again); ERROR when a document could not be written or
 * numbers ran out. Nothing is kept of a call that failed. A missing
 * CELASTSTAX ends the run ("no_system_key"). */
int CeNextStaxNumbers(const char *invoice, const char *ledger);

/* One withholding document per withholding slot with a positive amount,
 * from the sales pair for ledger "AR", else from the purchase pair (the
 * other pair may be null). Answers as CeNextStaxNumbers. */
int CeNextWtaxNumbers(const void *sales_document, const void *sales_wtax, const void *purchase_document,
                      const void *purchase_wtax, const char *ledger);

#ifdef __cplusplus
}
#endif
#endif

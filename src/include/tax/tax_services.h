/* Services of the tax library: what the libraries below it call. The VAT
 * held in an inclusive amount, the EC trade switch and the EC rows of order
 * lines, the companion records of fiscal documents.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef TAX_SERVICES_H
#define TAX_SERVICES_H

#include "recordkinds.h"
#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- VAT codes (vat.h) ---- */
/* The VAT held in a gross amount under an inclusive code, else 0. Unrounded. */
double VatFromGross(double gross, const char *code);

/* ---- EC trade statistics (ectrade.h) ---- */
/* The run-wide switch: no EC row is read or written before it has been
 * asked once in the run (until then the row functions answer 0). -1 in use. */
int  IsEcTradeInUse(void);
/* EC extension rows: -1 found or done, 0 missing or refused. */
int  EcReadLineExt(const char *key, EcLineExtRec *buffer, int kind, int handle, int handle_given);
void EcDeleteExtRecord(const char *key, int kind, int handle, int handle_given,
                       const char *company);
/* The EC row of one purchase-order line: line type 'P' stock, 'S' service,
 * any other type loses the line's row. */
void EcWritePoLineExt(const char *line_key, const char *warehouse, const char *code,
                      const char *line_type, double weight);
/* EcWritePoLineExt in two steps, for a line built before it has its key:
 * the row made from the line's item (read now), and then written under the
 * key. 1 a row to write, -1 the line's row goes, 0 nothing to do. */
int  EcPreparePoLineExt(const char *warehouse, const char *code, const char *line_type, double weight,
                        PodeteRec *row);
void EcWritePreparedPoLineExt(const char *line_key, int prepared, PodeteRec *row);

/* ---- companion records of fiscal documents (legalpap.h) ---- */
/* Answers -1 when the status word is exactly 0 afterwards, else 0; with
 * fiscal documents off (system key LEGALPAPER) nothing is done. Selector: 0
 * uses slot 1 of the kind's table, 1 slot 2, 2 slot 0; any other number is
 * the slot itself. LpDeleteRec erases the record of the key; a blank key is
 * refused. */
int LpDeleteRec(int selector, const char *key, int kind);

#ifdef __cplusplus
}
#endif
#endif

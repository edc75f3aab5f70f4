/* Document links of nominal transactions: the block of the transaction's
 * extension that names the ledger document line it belongs to, filled from
 * a transfer file's link line and completed before the transaction is
 * written. */
#ifndef BROWSE_DOCLINKS_H
#define BROWSE_DOCLINKS_H

#include "browse_services.h"
#include "nlrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The company under which the header of document number is filed when it is
 * not under company (a blank company is the working one): 1 with
 * company_out (9 bytes), 0 when it is filed under company or nowhere. */
int NlDocHeaderCompany(const char *company, const char *number, char *company_out);

/* The link group of a transfer file's HEADER line at *position (from 1):
 * 1 when it reads "LINK", with the company (9 bytes) and the source ledger
 * (4 bytes) after it; 0 with both empty. *position moves on 15 either way. */
int DocParseLinkField(const char *text, char *company_out, char *ledger_out, int *position);
/* true when the link names an assigned project sequence. */
int NlTranHasPrRef(const NltranX *x);
/* The fourteen link columns of a link row into a transaction's extension. */
void NlTranLinkCopy(NltranX *x, const NltranlkRec *link);
/* The link row of tran read through link_handle (lock as the runtime's):
 * 1 found. */
int NlTranLinkReadByTran(int link_handle, const NltranRec *tran, int lock, NltranlkRec *row_out);
/* The transaction a link row belongs to, with its extension: 1 found. */
int NlTranLinkFindTran(int tran_handle, const NltranlkRec *row, NltranRec *tran_out, NltranX *x_out);
/* Reads a link row through link_handle by mode ('D' the key given, 'F'
 * first, 'L' last, 'N' next, 'P' previous) on index, then its transaction:
 * 1 with the transaction, its extension carrying the link, and (but for
 * 'D') the key read back into key; 0 for another mode, a failed read (the
 * status word the read's) or a link whose transaction is missing. */
int NlTranLinkRead(int tran_handle, int link_handle, char mode, int index, char *key, NltranRec *tran_out,
                   NltranX *x_out);

#ifdef __cplusplus
}
#endif
#endif

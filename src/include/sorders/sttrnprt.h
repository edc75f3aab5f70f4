/* The lines of a stock transfer printed with the bins and batches their
 * stock movements touched: blocks "transfer_detail" and "movement_detail"
 * of the form its caller selected. Quantities print in the item's decimals. */
#ifndef SORDERS_STTRNPRT_H
#define SORDERS_STTRNPRT_H

#include "sorders_extrarecs.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every line of the transfer (rows of "atsttrn.m" under transfer_key); with
 * a reference, only lines whose movements carry it. */
void StPrintTransferDetail(int channel, const char *transfer_key, const char *warehouse, const char *reference);
/* 1 when a stock history row exists under the history reference and, when
 * reference is given, one of them carries it. */
int  StHistoryHasReference(const char *history_reference, const char *reference);
/* The bins and batches of one transfer line, quantities in the decimals of
 * the item's stock record. */
void StPrintMovementDetail(const AtsttrnRec *row, const StockRec *stock);

#ifdef __cplusplus
}
#endif
#endif

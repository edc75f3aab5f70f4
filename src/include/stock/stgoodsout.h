/* Goods out of stock: the one road of every quantity that leaves stock. It
 * checks the movement, chooses the layers (automatically, or by the
 * operator on "batch_select"), lowers them and posts the movement, all in
 * one transaction: an issue is kept with its postings or not at all. */
#ifndef STGOODSOUT_H
#define STGOODSOUT_H

#include "stengine.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ST_BIN_LOT_CLAUSE_SIZE 128   /* StBinLotFilterClause's buffer */

/* Goods out: the request's context is the module context (null: the
 * module), its issue_batch the batch of an "ei" 'B' issue. The quantity
 * issued; 0 with abandoned set when the operator abandoned a return. */
double StGoodsOut(StIssueRequest *request);
/* StGoodsOut with the module as context and no batch to issue. */
double StIssueStock(StIssueRequest *request);
/* StGoodsOut with an explicit context and no batch to issue. */
double StIssueStockCtx(StIssueRequest *request, const char *context);
/* The operator's choice of layers on "batch_select" and their issue: the
 * quantity issued. */
double StSelectBatches(StIssueRequest *request);

/* The bin-and-lot filter of layer selections: mode 1 sets it (on when bin
 * or lot is given), 2 clears it, 3 answers whether it is on, 4 answers that
 * and writes its where-clause (values escaped) into buffer
 * (ST_BIN_LOT_CLAUSE_SIZE bytes; empty when neither is set). Other modes
 * answer 1. */
int  StBinLotFilter(int mode, const char *bin, const char *lot, char *buffer);
int  StBinLotFilterSet(const char *bin, const char *lot);
int  StBinLotFilterReset(void);
int  StBinLotFilterIsSet(void);
int  StBinLotFilterClause(char *buffer);
/* The filter's clause over the layer table's own columns ("" when off). */
int  StBinLotLayerClause(char *buffer);

/* Sets the project-issue bin ("" none): for 'J' under projects only layers
 * in it are issued. */
void StSetProjectIssueBin(const char *bin);
/* The item's works text (stock key: warehouse 2 + product 20): how its
 * issues to works orders are made, from its "stockwo.m" row, as
 * "%-2.2s%-2.2s%-10.10s%-10.10s" of the backflush rule, the pick control,
 * the backflush bin and the works receipt bin, trailing blanks dropped; ""
 * when the item or its row is missing. Kept in a static buffer. */
const char *StItemWorksText(const char *stock_key);

#ifdef __cplusplus
}
#endif
#endif

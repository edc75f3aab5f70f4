/* What the EC row of a document line starts from: the item's EC row and
 * state, the party's codes, the weight and units of one unit, and the check of
 * goods sent for processing. Kinds: items 4 stock, 3 sales service, 2
 * purchase service; lines 11 sales order, 12 sales invoice, 13 purchase
 * invoice. Answers: -1 found or valid, 0 not. */
#ifndef ECLINE_H
#define ECLINE_H

#include "ectrade.h"

#ifdef __cplusplus
extern "C" {
#endif

int  IsStockInstalled(void);
/* The item's EC row (cleared when missing) and our state: a stock item's
 * from its warehouse's EC row (the key's first two characters), a service's
 * its own. */
int  EcItemDefaults(EcItemExtRec *item, char *our_state, const char *item_key, int item_kind);
void EcItemState(char *our_state, const char *item_key, int item_kind);
/* Weight and units of one unit of the line's quantity. */
void EcLineWeight(double *weight, double *units, double weight_given, const EcItemExtRec *item, int item_found,
                  int line_kind, const char *po_line_key);
void EcLineFromDefaults(EcLineExtRec *line, const EcItemExtRec *item, const EcPartyExtRec *party,
                        const char *our_state, double weight, double units, int line_kind);
void EcLineFromItem(EcLineExtRec *line, const EcItemExtRec *item, const char *our_state, double weight,
                    double units, int line_kind);
/* The goods for processing must be on file: the stock item with a warehouse
 * (when stock is installed), else the sales service (kind 11) or the purchase
 * service. weight: the record's weight under STECWEIGHT, else 0. */
int  EcCheckGoodsForProcessing(const char *warehouse, const char *item, int line_kind, double *weight,
                               int blank_allowed);
int  EcGoodsForProcessingWeight(const char *warehouse, const char *item, int line_kind, double *weight);

#ifdef __cplusplus
}
#endif
#endif

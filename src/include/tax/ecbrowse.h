/* Browse windows of stock items and services showing, beside the base
 * record's columns, the item's EC data: commodity code, despatch or arrival
 * state, weight, supplementary units and country of origin. Each answers -1
 * when the operator chose a row with key 9 (warehouse and product, or a
 * blank warehouse and the service code, handed back), else 0. kind is the
 * EC line kind the browse serves (EC_OP_LINE: despatch state caption unless
 * purchase). */
#ifndef ECBROWSE_H
#define ECBROWSE_H

#include "ectrade.h"

#ifdef __cplusplus
extern "C" {
#endif

/* warehouse 3 bytes, product 21 bytes, service 22 bytes. */
int EcBrowseStockByProduct(char *warehouse, char *product, int kind, int purchase);
int EcBrowseStockByAlpha(char *warehouse, char *product, int kind, int purchase);
int EcBrowseSalesServices(char *warehouse, char *service, int purchase);
int EcBrowsePurchaseServices(char *warehouse, char *service);
/* The EC row of the item of a base row of the browse last opened, read when
 * it is another item's than the one kept: -1 when the item has one. */
int EcBrowseItemRow(const char *row);

#ifdef __cplusplus
}
#endif
#endif

/* The warehouses a customer's orders are supplied from (up to ten, on the
 * customer's extension row), the walk over them, the warehouse filter and
 * browse by customer and product, and an order quantity split across them
 * by their free stock in the order's pack rules. */
#ifndef SORDERS_CUSTWH_H
#define SORDERS_CUSTWH_H

#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OP_CUST_WH_BLOCK 32     /* ten codes of 3 bytes, the setting and its NUL */

/* mode 1 reads the customer's list always; otherwise only for another or a
 * blank customer. The list held goes to block (when given). 1 found / 0. */
int OpCustWarehouseLoad(int mode, char *block, const char *customer);
enum { OP_CUST_WH_START = 1, OP_CUST_WH_MEMBER = 4, OP_CUST_WH_CURRENT = 5, OP_CUST_WH_NEXT = 6 };
/* START: read the list and place the walk on warehouse (blank: the first
 * entry; 1 when it is listed); MEMBER: 1 when warehouse is listed (a blank
 * customer 0); CURRENT: the list held to block; NEXT: the next listed
 * warehouse into warehouse (3 bytes), 0 at the end. */
int OpCustWarehouseList(int operation, char *block, const char *customer, char *warehouse);
/* The first listed warehouse, or blank (static). */
const char *OpCustFirstWarehouse(const char *customer);

/* The filter of warehouse rows ("stkwh.m"): blank customer or product set
 * no filter. OpWarehouseFilter answers 1 show / 0 hide. */
void OpSetWarehouseFilter(const char *customer, const char *product);
int  OpWarehouseFilter(const char *warehouse_row);
/* The customer's warehouses of "stkwh.m" in key order joined by ",", at
 * most ten (static). */
const char *OpCustWarehouseText(const char *customer);
/* A browse over "stkwh.m" filtered by product and (under DA1282) customer;
 * F9 copies the chosen code to warehouse and answers 1, else 0. */
int OpWarehouseBrowse(char *warehouse, const char *customer, const char *product);

typedef void (*OpSplitWarningFn)(const char *text);
/* 1 installs fn and switches on, 0 off, 5 hands text to it when on;
 * answers the on flag. */
int OpSplitWarningHook(int operation, const char *text, OpSplitWarningFn fn);

typedef struct OpSplitRoundingValues {
    int    order_decimals;
    int    stock_decimals;
    double factor;              /* stock unit to order unit */
    char   oper[2];
    double multiple;            /* round to whole multiples of it when above 0 */
    double pack;                /* 0: no pack rule */
} OpSplitRoundingValues;
/* 1 stores the values and switches on; 5 copies them out when on; any other
 * operation switches off. Answers the on flag. */
int OpSplitRounding(int operation, OpSplitRoundingValues *values);

/* 1 when the warehouse holds the product in a stock record that may join a
 * split: index 0 makes it the reference; later ones are refused (warning
 * "sc_bundle_warning", "sc_different_units" or "sc_diff_sell_units") when
 * a bundle or in other units than the reference. */
int OpSplitCheckWarehouse(const char *warehouse, const char *product, StockRec *stock_out, int index);
/* 1 when the stock record of the 22-character key exists and is stocked. */
int StItemIsStocked(const char *stock_key);
/* The free quantity of the stock record in order units. */
double OpSplitFreeQty(const StockRec *stock);
/* A generator: each call answers 1 with one warehouse and its share of
 * quantity, until 0 ends the split. */
int OpSplitQtyByWarehouse(const char *customer, char *warehouse, const char *product, double *quantity);

#ifdef __cplusplus
}
#endif
#endif

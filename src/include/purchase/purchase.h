/* Purchase orders raised for sales orders: the back-to-back link table, the
 * order cross-references, MRP text deletion and the stock diagnostics. */
#ifndef PURCHASE_H
#define PURCHASE_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- back-to-back links "optopo.m": index 1 by sales line, index 2 by
 *      purchase-order line; keys "%-14.14s" (order number 10, line 4) ---- */
/* Value of the "/nn" suffix of a sales order number, 0 when there is none. */
int  B2bSoKeySuffix(const char *so_key);
/* 1 while a sales order's links are browsed, 2 a purchase order's. */
int  B2bBrowseMode(void);
/* -1 found (row copied when row_out is given), 0 not. */
int  B2bLinkReadRow(const char *key, int index, OptopoRec *row_out);
/* Index 1: the purchase-order line key of the sales line; other index: the
 * newest sales line of the purchase-order line. Null when none (static). */
const char *B2bLinkRead(const char *key, int index);
const char *B2bLinkLatestSoLine(const char *po_line_key);
/* -1 when a row beginning with key on the index names its other side. */
int  B2bLinkExists(const char *key, int index);
/* A null argument leaves the field as it is. */
void B2bLinkWrite(const char *key, int index, const char *so_key, const char *po_key,
                  const char *required_date, const char *ship_date, const char *received);
void B2bLinkDelete(const char *key, int index);
/* -1 done, 0 failed. */
int  B2bSetShipDate(const char *po_line_key, const char *ship_date, int update_sales_order,
                    int update_po_line);
/* mode 1 a sales order's links, 2 a purchase order's; 0 when left with F1. */
int  B2bLinkBrowse(const char *order_number, int mode, int despatch_keys);
/* STSUPPSEL's supplier of a stock record (eight characters, static). */
const char *PoSupplierFromStock(const StockRec *stock);


/* ---- cross-references "opxref.m" in directory (OPFILESDD) ---- */
/* The other side of the row (static, up to 14 characters), null when none. */
const char *OpXrefFind(const char *directory, int index, const char *key);
void OpXrefWrite(const char *directory, const OpdetRec *sales_line, const char *po_number);
void OpXrefDelete(const char *directory, const char *key, int index);
int  OpXrefExists(const char *directory, int index, const char *key);
void OpXrefBrowse(const char *order_number);
/* A purchase-order line's column in the link and cross-reference browses. */
enum {
    PO_COLUMN_WH_PRODUCT,      /* the stock key */
    PO_COLUMN_REQUIRED_QTY,
    PO_COLUMN_RECEIVED_QTY,
    PO_COLUMN_RECEIVED_FLAG,   /* "Y" once any is received */
    PO_COLUMN_DUE_DATE,
    PO_COLUMN_SHIP_DATE
};
void PoLineBrowseColumn(char *target, const PodetRec *line, int column);

/* ---- MRP texts: kind beginning with 'P' the purchase texts, else works ---- */
void MrpTextDelete(const char *directory, const char *key, const char *kind);

/* ---- stock diagnostics: ALLOC_DIAG / ONO_DIAG "YES", asked once a run ---- */
int  IsAllocDiagOn(void);
int  IsOnoDiagOn(void);
/* set_flag non-zero: the change sets the quantity ("Ass"), else adds ("Mod"). */
void AllocDiagWrite(const char *stock_text, const char *program, const char *application,
                    int counter, int set_flag, double before, double change);
void OnoDiagWrite(const char *stock_text, const char *order_text, const char *program,
                  const char *application, int counter, int set_flag, double before,
                  double change);
/* Entries of the unit that have nothing to do: they answer 0. */
int  AllocDiagEnd(void);
int  OnoDiagEnd(void);
/* Forget the kept switch answers (test harnesses). */
void ResetDiagSwitches(void);

#ifdef __cplusplus
}

/* A browse column (a brfmtfld function) of the purchase-order line that
 * Shown finds for the shown row; empty when its Has flag is not set. */
template <typename Row, const Row &(*Shown)(const char *), bool Row::*Has, PodetRec Row::*Line,
          int Column>
void PoLineColumnOfRow(char *target, const char *row)
{
    const Row &shown = Shown(row);
    if (shown.*Has) PoLineBrowseColumn(target, &(shown.*Line), Column);
}
#endif
#endif

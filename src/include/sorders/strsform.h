/* The reservation quantity form of a project's stock: for the whole item
 * ("res_quantity") or one layer ("res_btch_qty"), asking for what its
 * caller left blank, and taking the increase from other projects'
 * reservations where free stock is short (the take dialogue). The browses
 * of items, layers and projects it offers. */
#ifndef SORDERS_STRSFORM_H
#define SORDERS_STRSFORM_H

#include "sorders_services.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The change made to the project's reservation (0 when none or after F1).
 * project (21 bytes), stock_key (23), sequence (7) and batch (11) are
 * filled in when blank; qty_format prints the item's quantities. */
double StrsEnterQuantity(const char *form, char *project, char *stock_key, char *sequence, char *batch,
                         const char *qty_format);

/* A row of the take dialogue's work table (wk_create(80, 50, 0)), keyed by
 * its first text: in layer mode the reservation key (layer 28 + project
 * 20), in item mode the stock key 22, six '-' and the project 20. */
#pragma pack(push, 1)
typedef struct StrsTakeRow {
    char key[49];
    char unused;
    double holds;        /* what the project holds (on the layer or the item) */
    double take;         /* to take from it */
    char sequence[10];   /* of the first of the project's layers met */
    int layers;          /* the project's layers summed into the row */
} StrsTakeRow;
#pragma pack(pop)
/* The take page from row first (from 1) on form's arrays "project_code",
 * "p_res" and "steal": the rows of the work table. */
int StrsFillTakePage(const char *form, int table, int first, const char *qty_format);
/* The page's take texts into their work rows (a text that is not a number
 * stores nothing and answers 0; else 1). */
int StrsSaveTakePage(int table);

/* Browses answering with F9 in *Getgotkey(); the chosen row copied back. */
void StrsStockBrowse(StockRec *stock);
void StrsLayerBrowse(StqueRec *layer, int decimals);
/* project: 21 bytes; description (41) may be null. */
void StrsProjectBrowse(char *project, char *description);

/* The item's stock row (stock key 22): 1 read, 0 not (the row zeroed). */
int StrsReadStock(const char *stock_key, StockRec *stock);
/* 1 when the project is on file, its description (41 bytes, may be null)
 * filled in; else 0. */
int StrsReadProject(const char *project, char *description);

/* The item's free quantity as the reservation screens show it: in stock,
 * less what is allocated and reserved on its layers. */
double StrsItemFree(const StockRec *stock);

#ifdef __cplusplus
}
#endif
#endif

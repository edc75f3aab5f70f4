/* Choosing layers by hand: which layers a selection offers (the filters),
 * the in-memory selection list, and the paged "batch_select" array form on
 * which the operator enters the quantity to take from each layer. */
#ifndef STSELECT_H
#define STSELECT_H

#include "linkedlist.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ST_SELECT_MAX_ROWS 19

/* One entry of the selection list (126 bytes; the entry number is the key). */
#pragma pack(push, 1)
typedef struct SelectListEntry {
    char number[11];             /* "%10d", 1, 2, 3 ... in display order */
    char layer_key[31];          /* stock key 22 + sequence 6 */
    char text[44];
    double selected;
    double second;
    double proposed;
    double unit_cost;
    double reserved;             /* part of selected taken from the project's reservation */
} SelectListEntry;
#pragma pack(pop)

/* What the filters and the page entry read: set by the selection's caller. */
typedef struct StSelectState {
    int  decimals;               /* quantity decimals of the item */
    char project[21];
    char movement;
    char chosen_batch[11];       /* 'B': only this batch */
    char allocation_ref[16];     /* letter + order 10 + line 4, or blank */
    char current_key[31];        /* the layer last offered */
    int  pallet_restricted;
    char pallet_lot[11];
    char pallet_number[21];
    char project_bin[11];        /* 'J' under projects: only this bin */
    int (*active_filter)(StqueRec *layer);   /* the running browse's filter */
} StSelectState;
StSelectState *StSelectStateGet(void);

/* ---- layer browses ---- */
/* Column texts of a layer row (StqueRec) of a browse. */
void PcBrowseBatchColumn(char *out, const char *row);
void PcBrowseSerialColumn(char *out, const char *row);
/* The date of the expiry, sell-by or best-before order: blank for day 0. */
void PcBrowseExpiryColumn(char *out, const char *row);
void PcBrowseSellByColumn(char *out, const char *row);
void PcBrowseBestBeforeColumn(char *out, const char *row);
/* F4 in a layer browse: ends it on the current row and asks the caller to
 * browse again in the next order (PcBrowseOrderNext answers and clears). */
int  PcBrowseNextOrder(char *row);
int  PcBrowseOrderNext(void);
/* Searches in a layer browse (browse_row: the StqueRec under the cursor,
 * replaced by the layer found). By code: asks on form ("browse_search") for
 * a batch (kind 'B') or serial number and looks forward from the current
 * layer through the item's layers, round to the first, for one the active
 * filter offers: 0. By lot and pallet ("pallet_search"): the layers found
 * (0, 1, or 2 for more, which restricts the issuable layers to that lot
 * and pallet). Serial and batch searches offer the pallet search under
 * pallet information (DA0405). */
int  PcSearchLayerByCode(const char *form, char kind, char *browse_row);
int  PcSearchPallet(char *browse_row, char *found_row);
int  PcSearchSerial(char *browse_row, char *found_row);
int  PcSearchBatch(char *browse_row, char *found_row);
/* The layer's pallet number (pallet information on; 21 bytes) and its
 * status texts (StPalletInfoTexts). */
void PcLayerPalletStatus(char *pallet_number, const char *layer_key);
/* The layer's receipt time (11 bytes), blank when it has none. */
void PcLayerTime(char *time, const char *layer_key);

/* The quantity of the layer allocated to the selection's order line. */
double PcLayerAllocatedToLine(const char *layer_key);

/* Filters: 1 offers the layer (its total_quantity then shows what is
 * allocated to the line, its second extra amount the project's
 * reservation), 0 hides it. */
int  IsLayerSelectable(StqueRec *layer);
int  IsBatchLayerSelectable(StqueRec *layer);
int  IsLayerIssuable(StqueRec *layer);

/* ---- the selection list ---- */
int  PcCreateSelectList(LinkedList *list);
int  PcDeleteList(LinkedList *list);
int  PcClearList(LinkedList *list);
/* Adds an entry numbered after the last. */
int  PcAddSelectEntry(LinkedList *list, const char *layer_key, double selected, double unit_cost, double reserved);
void PcSumSelectList(double *quantity, double *value, LinkedList *list);

/* ---- the "batch_select" array form ---- */
void PcBlankQueueRow(const char *form, int row);
void PcPutQueueRow(const char *form, const StqueRec *layer, int row, const char *qty_format, const char *cost_format,
                   const char *issue_date, char expiry_flag, const char *pallet_number);
void PcShowSelectionTotals(const char *form, double quantity, double value, const char *qty_format,
                           const char *value_format);
void PcShowPageCount(const char *form, int page, int pages);
void PcShowSelectPage(LinkedList *list, int rows_less_one, const char *form, const char *issue_date, int queue,
                      const char *qty_format, const char *cost_format, int page, const StockRec *stock);
/* The quantity entry of one page: 0; the key it ended on in *Getfnkey(). */
int  PcAmendPageQuantities(int queue, int rows, char keys[][31], double *quantities, double *reserved,
                           double required, int decimals, const char *project, int restricted, double total_so_far);
void PcAmendSelectPage(int queue, double total_quantity, double total_value, double required, int decimals,
                       const char *project, LinkedList *list, int page, int rows_less_one, int restricted,
                       const char *form, const char *issue_date, const char *cost_format, const StockRec *stock);
/* The page loop of "batch_select": 0; F1 or F9 in *Getfnkey(). */
int  PcSelectByPages(int queue, double *total_quantity, double *total_value, double required, int decimals,
                     const char *project, LinkedList *list, int pages, int rows_less_one, int restricted,
                     const char *form, const char *issue_date, const char *cost_format, const StockRec *stock);
/* target holds size bytes. */
void PcCopyIfNotBlank(const char *source, char *target, int size);

#ifdef __cplusplus
}
#endif
#endif

/* Stock by bin: an item's layers gathered into one entry per bin, shown as
 * an enquiry of free and physical quantities or offered for a choice of bins
 * and quantities that covers a required quantity; the inspection bin last
 * entered on a goods receipt. */
#ifndef SORDERS_STBINSEL_H
#define SORDERS_STBINSEL_H

#include "linkbrow.h"
#include "linkedlist.h"
#include "sorders_services.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One bin of the item: a record of an in-memory list (87 bytes), keyed by
 * its sort key (zone with bin zones, priority, bin) and by its bin. */
#pragma pack(push, 1)
typedef struct BinListEntry {
    char sort_key[21];
    char bin[11];
    char description[21];
    char zone[7];
    char priority[5];
    char unused[6];
    double free_qty;
    double second_qty;   /* enquiry: physical quantity; selection: chosen */
} BinListEntry;
#pragma pack(pop)

/* The window over the bins prepared and shown: the enquiry's (physical
 * quantities) or the selection's (chosen quantities, with required and
 * selected in its heading). entry: the row buffer the window reads. */
void StBinWindowSetup(int enquiry, LinkBrowState *window, BinListEntry *entry, LinkedList *bins,
                      const StockRec *stock, double required, double selected);

/* A caller's own test of the layers it may move (1 offered, 0 not); null
 * offers what StBinLayerQualifies lets through. */
typedef int (*StBinLayerFilter)(const StqueRec *layer, void *data);

/* The enquiry of the item's stock by bin (F1 leaves); close_form closes the
 * window's form at the end. queue_handle: "stque.m", or -1. */
void StBinEnquiry(int queue_handle, const StockRec *stock, int close_form, int precision);

/* The choice of bins and quantities for required of the item: 1 done, 0
 * abandoned. movement 'S' only warns where others ask. Interactive or not,
 * what the choice leaves open is filled from the bins in list order. bins: a
 * control block of the caller's, which destroys the list after taking the
 * chosen bins; the first chosen bin (blank: none) and its quantity come back
 * in bin_out (11 bytes) and qty_out, the rest from StAllocListNextPositive. */
int StSelectBatchesForMove(char movement, StBinLayerFilter filter, void *filter_data, int queue_handle,
                           const StockRec *stock, double required, int precision, LinkedList *bins,
                           int interactive, char *bin_out, double *qty_out);
/* The next chosen bin after the last handed out: 1, or 0 when none is left. */
int StAllocListNextPositive(LinkedList *bins, char *bin_out, double *qty_out);

int StBinListCreate(LinkedList *bins);
/* Adds the layer to its bin's entry (with_physical: its quantity to the
 * second quantity too). */
int StBinListAdd(int with_physical, const StqueRec *layer, BinListEntry *entry, LinkedList *bins);
/* The standard test: free and quantity above 0, not an uninspected layer
 * under FORBIDDEN inspection, not held under DA0545. 1 / 0. */
int StBinLayerQualifies(const StqueRec *layer);
/* Column texts of the window: the bin, "(no data)" for a blank one, cut to
 * width; a quantity 12 wide with the window's decimals. */
const char *StBinKeyText(const void *field, int width);
const char *StBinQtyText(const void *field);

#ifdef __cplusplus
}
#endif
#endif

/* Updates gathered in keyed lists during a run and applied in one pass, and
 * a few small helpers the ledger and stock programs share. */
#ifndef CORE_BATCHED_H
#define CORE_BATCHED_H

#ifdef __cplusplus
extern "C" {
#endif

struct LinkedList;

/* An entry of the supplier totals list (created by the caller: record size
 * sizeof(PlSupplierTotal), unique key 0 = supplier, 12 bytes at 0). */
typedef struct PlSupplierTotal {
    char supplier[12];
    double amount;
    char date[10];
    char our_ref[12];
    char invoice[14];
} PlSupplierTotal;

int  PlSupplierTotalAdd(const char *supplier, double amount, const char *date, const char *our_ref,
                        const char *invoice, struct LinkedList *list);
/* Adds each entry to its supplier's row; answers how many could not be. */
int  PlSupplierTotalsApply(struct LinkedList *list, int supplier_handle);
/* The run's stock-update list applied to "stock.m": 0, or -108 when there is
 * no list or an entry failed (reported on the system print form). */
int  ApplyStockUpdateList(void);
/* Adds a posting record to the list and clears its first four bytes. */
void ListAppendReset(struct LinkedList *list, char *record);
/* mode 0 keeps a copy of text and answers text; 1 answers the copy ("" before
 * any); other modes answer null. */
const char *StashText(const char *text, int mode);
/* The slot (0-44) whose id (by_name 0) or name (by_name 1) matches; else -1,
 * or with mode 1 the first free slot + 1000 (999 when none is free). */
int  FindOrFreeSlot(int mode, int by_name, const int *ids, const char (*names)[20], const char *name, int id);
int  UseDiscreteUpdates(void);
/* Shows a nominal-ledger list row's amounts and its four movement tables in
 * five pop-ups headed by title (a diagnostic; nothing where nobody answers). */
void NlListCheckPopups(const char *record, const char *title);

#ifdef __cplusplus
}
#endif
#endif

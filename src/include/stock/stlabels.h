/* Labels of a receipt: one a box and one a pallet received, printed on a
 * spool of the receipt's own or on one shared between receipts. */
#ifndef STLABELS_H
#define STLABELS_H

#include "strecs.h"
#include "porecs.h"
#include "plrecs.h"
#include "stsettings.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ST_LABEL_SPOOL_NAME 20

/* The label options: each argument that is not blank is stored, each blank
 * one (a buffer of at least 2 bytes, 21 for the spool name) filled with the
 * stored option. print_labels 'y' offers labels; own_spool 'y' opens and
 * closes a spool a receipt, 'n' shares one under spool_name. */
void StLabelOptions(char *print_labels, char *own_spool, char *third, char *spool_name);
/* 1 opens a spool, 2 closes the open one, 3 only asks: the name of the open
 * spool ("" when none). */
const char *StLabelSpool(int operation);
/* The spool id of the open label spool, 0 when none. */
int StLabelSpoolId(void);
/* Asks for the number of box labels ("print_labels") and prints them, and
 * one a pallet of the receipt's pallet work table. stock_item non-zero:
 * item_key is the stock key; else the service key. */
void StGoodsInLabels(const char *module, char movement, int stock_item, const char *item_key, double quantity,
                     const StqueRec *layer, const StReceiptExt *ext);
/* The section "main" of one label. */
void StReceiptDetailPrint(int stock_item, const char *product, double quantity, const StqueRec *layer,
                          const StReceiptExt *ext, const StockRec *item, const void *item_ext,
                          const PoservRec *service, const void *service_ext, const PlsuppRec *supplier);

#ifdef __cplusplus
}
#endif
#endif

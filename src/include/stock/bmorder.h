/* Works orders: the blank header and line records with their project
 * extensions, and the project expense codes of an item and of an order's
 * lines. */
#ifndef BMORDER_H
#define BMORDER_H

#include "worksrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Every field of the record to its default: texts blanks to their width,
 * single characters a blank, numbers zero. Answer 0. */
int  BmOrderHeaderBlank(BmwohRec *record);
int  BmOrderLineBlank(BmwodRec *record);
/* The blank record and a cleared project extension (either may be null). */
void BmOrderHeaderInit(BmwohRec *header, BmwohX *extension);
void BmOrderLineInit(BmwodRec *line, BmwodX *extension);

/* The four project expense codes (22 bytes each) of an item of type 'P'
 * (stock item) or 'S' (sub-assembly); blank for any other type, and only
 * the material code under BMPRMATBRK "TOTAL". With fill set and a blank
 * material code, the blank codes take the company's expense defaults. */
void StItemProjectAccounts(int fill, const char *item_type, const char *stock_key, char *material,
                           char *overhead, char *labour, char *subcontract);
/* Rewrites the project codes of every 'P' or 'S' line of the works order:
 * mode "A" blanks them, any other mode fills them as StItemProjectAccounts
 * does. All lines or none: 1 kept, 0 not (the status word says why). */
int  WsOrderLinesProjectAccounts(const char *order, const char *mode);

#ifdef __cplusplus
}
#endif
#endif

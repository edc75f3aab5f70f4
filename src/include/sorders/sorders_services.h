/* Services of the sorders library: what the libraries below it call.
 * Code structures; the sales-order audit, despatch hold and another
 * company's system keys; the registry of in-memory transfer files and the
 * process-wide list pointers.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef SORDERS_SERVICES_H
#define SORDERS_SERVICES_H

#include "linkedlist.h"
#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- code structures (codestruct.h) ---- */
/* Up to five segment lengths from the first 31 characters of text; entries
 * without a segment are 0. Answers the number of segments read. */
int ParseCodeStructure(const char *text, int *segments_out);
/* Printed width of the first count segments with one '-' between them; 0
 * when none is set. */
int CodeStructureWidth(const int *segments, int count);
/* Rewrites code (at most 16 characters of letters, digits and '-') with one
 * '-' between segments: 0 when it fills every segment, the number of segments
 * covered when it stops at an inner boundary, -1 (code unchanged) otherwise. */
int FormatCodeByStructure(char *code, const int *segments);

/* ---- sales orders (sorders.h) ---- */
/* Sales-order audit of the header's EC extension row (mark '%'). */
void OpAuditSaveImage(int slot, char mark, const void *row);
void OpAuditCreate(char mark, const void *row);
void OpAuditAmend(int slot, char mark, const void *row);
void OpAuditDelete(int slot, char mark);

/* A system key of another company (blank: the working one), its value
 * trimmed into value (32 bytes): -1 read, 0 not; with report -1 the cause
 * pops up ("company_key_missing" or "file_missing_from_co"). */
int  ReadCompanySysKey(const char *company, const char *name, char *value, int report);

/* -- despatch hold of a sales order's customer and of the customer it is
 * invoiced through. Open a context (-1, or 0 when the customer table cannot
 * be opened; without the sales ledger it stays closed and every check
 * answers 0), check orders, close it. show pops findings up, print puts
 * them on the print form "despatch_held_error". sysdir: an open
 * "sysdir.m" handle, or -1 to have one opened for the look-up. */
typedef struct DespHoldContext {
    int handle;
    int opened;         /* -1 open */
    int show;
    int print;
} DespHoldContext;
enum { DESP_HOLD_NONE = 0, DESP_HOLD_CUSTOMER = 1, DESP_HOLD_INVOICE = 2, DESP_HOLD_CUSTOMER_UNREAD = 3,
       DESP_HOLD_INVOICE_UNREAD = 4 };
int  DespHoldOpen(DespHoldContext *context, int show, int print, int sysdir);
/* One of DESP_HOLD_*; clear empties the customers kept from the last checks. */
int  DespHoldCheck(const char *order_no, const char *customer, DespHoldContext *context, int clear);
void DespHoldClose(DespHoldContext *context);

/* ---- branches, free stock and purchasing users (branches.h, freestock.h,
 * opgen.h, hiergen.h): what the stock and warehouse browses filter by ---- */
int  StUserMayUseWarehouse(const char *warehouse);    /* 1 / 0 */
/* The warehouse's branch, or two blanks; static, overwritten by the next call. */
const char *StWarehouseBranch(const char *warehouse);
/* 1, or 0 after "no_branches" with the abandon key set. */
int  StUserHasBranches(void);
/* Browse formatters: the branch of a stock key's / a warehouse row's warehouse. */
void StBranchOfKey(char *target, const char *key);
void StBranchOfKeyB(char *target, const char *key);
/* 1 when the current user may use the warehouse (its first 2 characters). */
int  StWarehouseFilter(const char *warehouse);
/* The free quantity of a stock row as text, with its unit's decimals. */
void OpFreeStockText(char *text, const StockRec *stock);
/* The line's conv_* amounts from its prices by its unit factor. */
void OpLineConvertPrices(OpdetRec *line, int decimals);
/* 1 when the purchasing user may use one of the groups or is unrestricted. */
int  PoUserGroupsAllow(const char *group1, const char *group2, const char *group3);  /* 1 / 0 */
/* A table of another company that uses the sales ledger: its handle, or -1;
 * with report -1 the cause pops up. */
int  OpenCompanyTable(const char *company, const char *descriptor, int report);

/* ---- transfer-file registry and list pointers (listreg.h) ---- */
#define LISTREG_NAME 20          /* a name of up to 19 characters */
#define LISTREG_LINE 265         /* a transfer-file line and its terminator */
enum { LISTREG_FIND = 1, LISTREG_REGISTER = 2, LISTREG_FORGET = 3 };
/* Caching is on for the run when CONLINKEDL is "YES" and updates run as
 * discrete transactions. type LISTREG_FIND: the list by tag (by_name 0) or
 * name (1; a found slot takes the given tag); LISTREG_REGISTER: finds, else
 * creates the caller's list (265-byte lines, unkeyed) in the first free slot;
 * LISTREG_FORGET: frees its slot and destroys the list. *active is 1 while
 * caching is on (0 for a find that found nothing), and only then is the
 * answer a list. A name longer than 19 characters, or a full registry, is
 * refused with a pop-up and registers nothing (*active 0). */
LinkedList *ConLinkedListCache(int type, int by_name, int tag, LinkedList *list, const char *name, int *active);

/* 0 keeps pointer in the first slot, 1 answers it; 3 keeps it in the
 * second slot, 4 answers that; otherwise the pointer given. */
void *KeepListPointer(void *pointer, int type);

#ifdef __cplusplus
}
#endif
#endif

/* Branch restrictions: which warehouses the current user (ch_getuser) may
 * use, through the branches of "stkubr.m" and the warehouses' branches of
 * "stkwbr.m". A user row whose branch is HighChar(2) allows every branch. */
#ifndef SORDERS_BRANCHES_H
#define SORDERS_BRANCHES_H

#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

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

int  StUserMayUseBranch(const char *branch);          /* 1 / 0 */
/* -1 when the user may use the warehouses of the item's replacement and of
 * its nine alternatives (or the item is missing), else 0 after showing
 * "restricted_sup" or "restricted_alt" when show is set. */
int  StReplacementBranchCheck(const char *stock_key, int show);
/* -1 when every line of the order but comments and services lies in a
 * warehouse the user may use; module "OP" (sales) or "PO" (purchase). The
 * status word is left as it was found. */
int  OrderLinesBranchCheck(const char *order_no, const char *module);
int  UserBranchKind(const char *user);                /* 0 none, 1 branches, 2 all */

/* Browse formatters (the branch of a warehouse) and filters (1 shows). */
void StBranchOfKeyC(char *target, const char *key);
void StBranchOfFirstWarehouse(char *target, const char *row);
void StBranchOfSecondWarehouse(char *target, const char *row);
void StBranchOfRowWarehouse(char *target, const char *row);
int  StWarehouseFilterB(const char *warehouse);
int  StWarehouseFilterC(const char *warehouse);
int  StTwoWarehouseFilter(const char *row);
int  StRowWarehouseFilter(const char *row);

#ifdef __cplusplus
}
#endif
#endif

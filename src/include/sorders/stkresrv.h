/* Project reservations of stock layers ("stresrv.m"), the items' reserved
 * totals ("stockrv.m") and their audit ("strsvaud.m"); the trimming of a
 * project's committed budget lines to what it still holds reserved. Layer
 * keys are 28 characters (stock key 22, sequence 6), project codes 20. */
#ifndef SORDERS_STKRESRV_H
#define SORDERS_STKRESRV_H

#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What every reservation operation answers. */
enum ReservationResultCode {
    STRS_OK = 0,
    STRS_STOCK_FILE_READ = 1,
    STRS_BAD_PROJECT = 2,
    STRS_BAD_STOCK_ITEM = 3,
    STRS_INVALID_QTY = 4,
    STRS_NO_BATCH_TRACK = 5,
    STRS_NO_ITEM_TRACK = 6,
    STRS_USER_CANCEL = 7,
    STRS_BAD_KEYPRESS = 8,
    STRS_UNUSED = 9,
    STRS_NO_LIFO_FIFO = 10,
    STRS_NOT_ENOUGH_FREE = 11,
    STRS_DELETE_NO_RESERVATION = 12,
    STRS_NOT_ENOUGH_GOOD = 13,
    STRS_NO_INSPECT = 14,
    STRS_INSUFFICIENT_FREE = 100,
    STRS_STOCK_FILE_BUSY = 101,
    STRS_BATCH_NOT_FOUND = 102,
    STRS_RESERVATION_FILE_BUSY = 103,
    STRS_PROJECT_NOT_AUTHORISED = 104,
    STRS_PROJECT_NOT_INSTALLED = 105
};

/* Sets the project's reservation of the layer to quantity (0 releases it),
 * keeping the layer's free quantity, the reserved total of the item and the
 * audit in step, all or nothing. layer_handle: the caller's open handle of
 * "stque.m" (left open, the layer unlocked), or -1. */
int StrsReserveStock(int layer_handle, const char *layer_key, const char *project, double quantity);
int StrsReleaseReservation(int layer_handle, const char *layer_key, const char *project);

/* Called after each write of a change with the table just written
 * ("stresrv.m", "stque.m", "stockrv.m", "strsvaud.m"), before the commit;
 * null (the default) calls nothing. For tests that stop a change half way. */
typedef void (*StrsWriteHook)(const char *table);
void StrsSetWriteHook(StrsWriteHook hook);

/* Sums of reservation rows; *status is set to 0. */
double StrsReservedForProject(const char *project, const char *layer_key, int *status);
double StrsSumReserved(const char *stock_key, const char *project, int *status);
double StrsSumReservedOnLayer(const char *layer_key, int *status);
double StrsSumReservedOnItem(const char *stock_key, int *status);

/* The code's message as a pop-up; code 9 and unknown codes "No message!!!". */
void StrsShowMessage(int code);
/* The message id of a code, or null for one without a message. */
const char *StrsMessageId(int code);

/* Lowers the project's committed lines ('C') of the item, in index order,
 * until their total is no more than quantity. Answers 0. */
int    PbTrimCommittedLines(const char *project, const char *item, double quantity);
double PbCommittedTotal(const char *item, const char *project);
/* The first committed line of the item above 0 loses excess (not below 0):
 * its quantity before, or 0 when no line was reduced. */
double PbReduceOneLine(const char *item, const char *project, double excess);

#ifdef __cplusplus
}
#endif
#endif

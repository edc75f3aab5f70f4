/* The stock record of an item against the sum of its queue layers, checked
 * after a movement when the environment names a report file (STTRANVAL). */
#ifndef SORDERS_STKCHECK_H
#define SORDERS_STKCHECK_H

#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ST_TRANVAL_PATH 512

typedef struct StIntegrityRecord {
    char program[31];
    char transaction[26];
    char date[11];
    char time[11];
    char user[11];
    char stock_key[31];
    int layers_found;          /* -1 when the item has a layer */
    double queue_free;         /* not computed: 0 */
    double stock_free;         /* not computed: 0 */
    double queue_quantity;
    double stock_quantity;
} StIntegrityRecord;

/* Compares the item's stock quantity with its layers' and reports a
 * difference (pop-up and report entry); changes no stock data. */
void StIntegrityCheck(const char *stock_key, char transaction);
/* -1 with the report path copied out (ST_TRANVAL_PATH bytes) when STTRANVAL
 * is set and not "OFF", else 0. */
int StTranValFile(char *path);
/* Mode 1: the system key's value (one "sysdir.m" handle kept for the reads);
 * mode 0 closes that handle and answers "". */
const char *StSysdirKey(const char *name, int mode);
/* Sum of the quantities of the item's layers; *found -1 when there was one. */
double StQueueTotal(const char *stock_key, int queue_handle, int *found);
const char *StTransactionName(char letter);

#ifdef __cplusplus
}
#endif
#endif

/* Stock status codes ("062") and held-reason codes ("063") of layers: the
 * item's total per code ("ststcode.m") with an audit row of each change, the
 * held quantity, the totals browse and the texts layer browses show. */
#ifndef STSTATUS_H
#define STSTATUS_H

#include "stock_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the layer carried before the change. */
typedef struct StStatusOld {
    char held_flag;             /* 'y' held */
    const char *status_code;
    const char *held_reason;
    double quantity;
} StStatusOld;

/* Moves the layer's quantity between the item's code totals and writes the
 * audit rows, all in one transaction: 1 kept, 0 nothing changed (a table
 * that cannot be opened or written, or a row held elsewhere for too long).
 * stock_key: warehouse 2 + product 20; layer_key: 28 characters. Totals are
 * rounded to the item's quantity decimals. */
int  StStatusCodeUpdate(const char *stock_key, char held_flag, double quantity, const char *layer_key,
                        const char *lotno, const char *status_code, const char *held_reason,
                        const StStatusOld *old, int separate_row, int new_layer, int audit);
/* StStatusCodeUpdate of an existing layer, as goods out and issue selection
 * change it. */
int  StStatusCodeChange(const char *stock_key, char held_flag, double quantity, const char *layer_key,
                        const char *lotno, const char *status_code, const char *held_reason,
                        const StStatusOld *old);
/* Browses the item's totals of one code type ("062" status, "063" held):
 * the key the browse ended with. */
int  StStatusCodeBrowse(const char *stock_key, const char *code_type);
/* The item's total under one code (type "062" or "063"); 0 when none. */
double StStatusCodeTotal(const char *stock_key, const char *code_type, const char *code);
/* The last StStatusCodeQty answer. */
double StStatusCodeLastQty(void);

/* Browse-field texts of a layer (the 28-character key at the row's start):
 * the held flag, the held-reason code and the status code. */
void StLayerHeldFlagText(char *out, const char *layer_row);
void StLayerHeldCodeText(char *out, const char *layer_row);
void StLayerStatusCodeText(char *out, const char *layer_row);

typedef struct StStatusDisplay {
    char status_code[11];
    char status_desc[31];
    char held_flag[2];
    char held_reason[11];
    char held_desc[31];
} StStatusDisplay;
const StStatusDisplay *StStatusDisplayBlock(void);

#ifdef __cplusplus
}
#endif
#endif

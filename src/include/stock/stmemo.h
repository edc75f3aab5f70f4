/* Issue memos: the record of each take from a layer, in the memo table of
 * the issuing module; and the history writer's currency values, printed
 * error line and end-of-run notice. */
#ifndef STMEMO_H
#define STMEMO_H

#include "stock_services.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One take from a layer. */
typedef struct StIssueMemo {
    const char *module;          /* "bm", "op", else stock */
    const StqueRec *layer;
    double quantity;
    const char *transaction_date;
    const char *account_ref;
    const char *reference;       /* order 10 + line 4 for serial rows */
    const char *required_batch;
    const char *further_ref;
    const char *serial_number;
    const char *lot;
    const char *second_reference;
    const char *transaction_time;
    char movement;
    const char *context;         /* null: the module */
} StIssueMemo;

/* The memo table of the module, opened once and kept: its handle, < 0 when
 * it could not be opened. */
int  PcOpenMemoTable(const char *module);
/* The next memo sequence of the layer: 999999 for its first memo, else one
 * below its lowest (negative when none is left). */
long PcNextMemoSequence(int handle, const char *layer_key);
/* Writes the memo with its extension row through handle into the memo
 * table and its extension table; a key taken meanwhile takes the layer's
 * next sequence: 0 written, 13 when the layer has none left. */
int  PcWriteMemo(int handle, int memo_table, int extension_table, StmemRec *rec, StmemX *ext, const char *layer_key);
/* Writes one memo: 0 written; -1 refused or failed (reported as the context
 * asks). */
int  PcWriteIssueMemo(const StIssueMemo *memo);
/* PcWriteIssueMemo with the module as the context. */
int  PcWriteIssueMemoForModule(const StIssueMemo *memo);
/* One memo of 1 for each serial row of the order line (erased as used),
 * then one without a serial number for what is left: 0, or -1 as above. */
int  PcWriteSerialMemos(const StIssueMemo *memo);
/* PcWriteSerialMemos with the module as the context. */
int  PcWriteSerialMemosForModule(const StIssueMemo *memo);

/* The sales side's cost of sales for each history row. */
typedef struct StCostOfSales {
    char company[9];
    char base_currency[4];
    char order_currency[4];
    double rate;
    int  has_cost;
    double cost;                 /* in the order currency */
    double order_cost;           /* given order-currency cost, 0 none */
    double percent;
} StCostOfSales;
StCostOfSales *StCostOfSalesContext(void);
typedef struct StkhstX StkhstX;
/* The currency-values group of a history row of quantity and unit_cost. */
void PcHistoryCurrencyValues(double quantity, double unit_cost, const StockRec *stock, StkhstX *values);
/* The history writer's error line on the system print form. */
void PcPrintHistoryError(const char *stock_key, int open_failed);
/* The end-of-run notice of a run whose history rows were not all written. */
void PcFinishNotice(void);

#ifdef __cplusplus
}
#endif
#endif

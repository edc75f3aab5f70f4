/* Stock-queue layers: the sequence keys of new layers (numeric or
 * date-coded), the layer writer of goods in, and the failures goods in
 * reports by code. */
#ifndef STQUEUE_H
#define STQUEUE_H

#include "stock_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STQ_SEQ_LEN 6
#define STQ_LAYER_KEY_LEN 28
#define STQ_STOCK_KEY_LEN 22

/* Codes of StGoodsInError. */
enum {
    STQ_BAD_QUANTITY = 1,
    STQ_NO_MORE_QUEUE = 2,
    STQ_SERIAL_USED = 3,
    STQ_HISTORY_WRITE = 9,
    STQ_NO_MORE_HISTORY = 10,
    STQ_MEMO_OPEN = 11,
    STQ_MEMO_QUANTITY = 12,
    STQ_NO_MORE_MEMO = 13
};

/* The sequence of a new layer of the stock key (22 characters) in a static
 * buffer, or null when none is free. handle: an open "stque.m", or -1. */
const char *StQueueNextSeq(int handle, const char *stock_key, const char *date, const char *time);
/* The first free sequence at or after start (date-coded), else as
 * StQueueNextSeq without date and time; null when none is free. */
const char *StQueueSeqAfter(int handle, const char *stock_key, const char *start);
/* A date-coded sequence of the day and the receipt time (blank: now) into
 * out (7 bytes): 0; -1 when the second's 93 layers are used and the time
 * cannot move on; -2 when the moment cannot be encoded. */
int  StQueueDateSeq(char *out, const char *stock_key, int day, int fifo, const char *time);
/* Six characters for moment (day * 86400 + seconds): 0; -1 when the
 * counter of that stock key and moment is used up; -2 beyond five digits. */
int  StQueueDateSeqEncode(char *out, const char *stock_key, long moment, int fifo);
/* The next date-coded sequence after seq, in place: 0, or -2 past the first
 * position. */
int  StQueueSeqStep(char *seq, int fifo);
/* 1 when the company's layers are date-coded; asked once a run. */
int  StQueueIsDateCoded(void);
void StQueueDateCodedReset(void);

/* Writes a new layer of the stock item with its pallet, held-stock and
 * project rows, all or none: non-zero when written, 0 when refused
 * (reported by StGoodsInError). A write that fails otherwise than on a taken
 * key ends the run ("queue_write_fail"). Test hook, for tests only: a
 * non-empty ORDFEED_TEST_KILL_IN_LAYER kills the process once the rows are
 * written and before they are kept. */
int  StQueueWriteLayer(const char *module, char movement, int handle, const StockRec *stock,
                       StqueRec *layer, const char *date, const char *time, int qty_decimals,
                       const char *project, const char *context, int aq_return);

/* Reports a failure of goods in: a pop-up, or the code kept in the "ai"
 * context's list. */
void StGoodsInError(const char *context, int code, const StockRec *stock, const char *serial);
/* The "ai" context's recorded codes (ST_AI_ERRORS). */
const int *AiErrorList(void);
/* Appends the layer key to the "ai" caller's batch file when it asks for one:
 * 1 done or not asked for, 0 the line not stored (logged with the file's
 * name and the cause). */
int StAmbatchRecord(const char *layer_key, const char *context);

/* Serial numbers of a serial-tracked item's new layer (stserial.h): may it
 * be booked in (non-zero yes), and the allocation lock (take 1, release 0). */
int  StSerialMayBookIn(const StockRec *stock, const char *serial, char movement, const char *context);
int  StSerialLock(int take, const StockRec *stock, const char *serial);
/* Issue selection's list of the layers a date-coded 'N' transfer made: mode
 * 0 starts it, 1 adds, 2 answers -1 when the key is in it, 3 ends it; modes
 * 1 to 3 do nothing while none is started. */
int  PcUsedLayerList(int mode, const char *layer_key);

#ifdef __cplusplus
}
#endif
#endif

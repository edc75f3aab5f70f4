/* Serial numbers: the company's serial-number counter (STSNFORMAT, STSNNEXT)
 * taken one at a time or in blocks, the serial-number lock (STSNLOCK) held
 * across a goods-in entry, whether a known serial number may be booked in
 * again, and the list work of the serial-number entry. */
#ifndef STSERIAL_H
#define STSERIAL_H

#include "stqueue.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ST_SERIAL_LEN 20
#define ST_SERIAL_SLOTS 300
typedef char StSerialSlot[22];

/* One number (classes: letter and digit markers of the picture; outputs of
 * 21 bytes): 0 given and stored; 1 a key missing or the result blank; 2 the
 * stored number does not fit the picture (nothing changed). */
int  StNextSerialNumber(char *picture, const char *classes, char *last, char *serial);
/* The run's list of reserved numbers (records of 21 bytes, unique, keyed on
 * the number): 1 creates it anew, 2 answers it (null when none), 3 destroys
 * it; any other operation ends the run ("internal_list_error"). */
struct LinkedList *StSerialList(int operation);
/* Reserves count numbers into the run's list: 1 when all were reserved. */
int  StSerialBlockFill(int count, const char *classes);
void StSerialBlockClear(void);
/* The next reserved number (21 bytes; first: from the start), refilling the
 * list with count more when it is used up: 0, or 1 when none can be had. */
int  StSerialFromBlock(int first, char *serial, const char *classes, int count);
/* The numbers reserved now, in order. */
int  StSerialBlockCount(void);

/* The lock over a goods-in entry of serial numbers. take 1: taken (1) or not
 * (0, after a message naming the holder); take 0 releases it. Taken again by
 * the same run it nests; released when the outer taker releases. The release
 * is registered for the end of the run. */
int  StSerialLock(int take, const StockRec *stock, const char *serial);
/* This run's holder text ("%-5.5s %-8.8s%-12.12s" of id, user, device). */
const char *StSerialLockHolder(void);
/* How long an unattended run waits for another holder (seconds); answers the
 * previous one, 0 or less restores the default. */
int  StSerialLockSetWait(int seconds);

/* 0 when the serial number may be booked in by the movement, -1 when not.
 * asked: 0 from the layer writer (no question); else the operator is asked
 * to confirm a reuse. */
int  StSerialMayBookInAsk(char movement, int handle, const char *product, const char *serial, const char *context,
                          int asked);
/* The layer writer's check: non-zero when it may be booked in. */
int  StSerialMayBookIn(const StockRec *stock, const char *serial, char movement, const char *context);

/* The non-blank entries sorted ascending at the front; *count their number. */
void StSerialSort(StSerialSlot *list, int *count);
/* A range into the free entries of list (size slots): from start while the
 * end is blank or not reached, at most count (0: units) and units numbers:
 * how many were put in, 0 after "serial_page_full" or a step failure. */
int  StSerialRangeFill(StSerialSlot *list, int size, int units, const char *picture, const char *classes,
                       const char *start, const char *end, int count);
/* Checks the typed list: duplicates get "serial_error" in errors, numbers
 * that may not be booked in "serial_file_error". The first entry in error,
 * or -1 when none; *filled the non-blank count. */
int  StSerialValidate(StSerialSlot *list, StSerialSlot *errors, int size, char movement, int handle,
                      const char *product, const char *context, int *filled);

/* ---- at goods in ---- */

/* The serial layers of a receipt: layer arrives prepared, its total the
 * units to receive. Each number becomes a layer of 1 with its history row;
 * unattended 1 numbers them from the counter without asking, -1 as 1 but
 * keeping a serial number given (organisational units), 0 asks (numbered,
 * typed or abandoned). In the context "ai" the given number comes first,
 * then numbers from the counter. The number of layers written. */
int  StSerialGoodsIn(const char *module, char movement, StockRec *stock, StqueRec *layer, const char *date,
                     const char *batch, const char *type, const char *description, int unattended, const char *time,
                     int qty_decimals, const char *project, const char *context);
/* The paged "serial_numbers" screen for quantity numbers into list
 * (ST_SERIAL_SLOTS): the count entered, 0 when left with key 1 (the key in
 * *Getfnkey()); *sort_answer -1 when the operator asked for sorting. The
 * range memory (picture, start, end: 21 bytes each) is kept across calls. */
int  StSerialEntryScreen(char movement, int handle, const StqueRec *layer, StSerialSlot *list, int quantity,
                         char *picture, char *start, char *end, const char *context, int *sort_answer);
/* The "serial_number_range" form over the free entries of list (size
 * slots), at most units numbers: how many were put in (key in *Getfnkey()). */
int  StSerialRangeEntry(int size, int units, StSerialSlot *list, char *picture, char *start, char *end);
/* The pallet countdown over the run's pallet work table: restart positions
 * it (-1 when it has rows); otherwise one unit of the pallet in hand, its
 * number into pallet_number (21 bytes): -1, or 0 when no pallet is left. */
int  StSerialPalletNext(char *pallet_number, int restart);

#ifdef __cplusplus
}
#endif
#endif

/* Pallets of a receipt: the layer's companion row ("stquea.m"), pallet
 * numbers under the company's picture mask, the run's pallet work table, and
 * the even spread of a receipt over a number of pallets. */
#ifndef STPALLET_H
#define STPALLET_H

#include "strecs.h"
#include "fxrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ST_PALLET_LEN 20

/* The layer's companion row (key: 28 characters): 1 found, else 0. slot 1 or 2. */
int    StqueaRead(const char *layer_key, StqueaRec *row, int first_slot);
/* 1 when a layer of the lot (not blank) already carries the pallet number. */
int    StPalletExists(const char *lot, const char *pallet_number);
/* Writes value, stripped and right-justified (a longer one cut to its first
 * characters), into the run of field_char of mask in number: the width, 0
 * when the mask has no such run, -1 when it has two. */
int    StPalletFillField(const char *mask, char field_char, int zero_fill, const char *value, char *number);
/* The next free pallet number of the lot (current: in and out, 21 bytes;
 * next_number out, 21 bytes): -1, or 0 after a message (blank when every
 * number of the mask is used). */
int    StPalletNextNumber(const char *lot, const char *order_no, const char *order_line, char *current,
                          char *next_number);
/* The run's pallet work table: 0 opens, 1 closes, 2 empties, 3 drops; the
 * open handle, or -1. */
int    StPalletWorkFile(int operation, int lock);
/* The spread of quantity over count pallets at decimals: every pallet but
 * the last holds *each, the last *last, none empty. 0 when count is outside
 * 1 .. the quantity in units of the last decimal. */
int    StPalletSplit(double quantity, int decimals, int count, double *each, double *last);
/* Writes count pallets of the spread into the work table, numbered from
 * next_number (in/out), all or none: the quantity placed. */
double StPalletGenerateCount(const StockRec *stock, const char *lot, const char *order_no, const char *order_line,
                             char *next_number, double quantity, int decimals, int count);
/* Asks for the number of pallets ("number_of_pallets"): the number, -1 abandoned. */
int    StPalletCountForm(const StockRec *stock, double quantity, int decimals);
/* StPalletCountForm, then StPalletGenerateCount. */
double StPalletGenerate(const StockRec *stock, const char *lot, const char *order_no, const char *order_line,
                        char *next_number, double quantity, int decimals);
/* The order number and line (each may be null: blank) that F6 numbers the
 * pallets of the receipt in hand after; goods in's caller sets them. */
void   StPalletSetOrderLine(const char *order_no, const char *order_line);
/* The pallet browse of a receipt: pallets entered, amended, deleted or
 * generated in the work table until F1; the total quantity on pallets. */
double StPalletBrowse(double to_receive, const char *lot, const StockRec *stock, int decimals, int skip_lot_check);
/* Enters a new pallet (is_new) or amends row ("pallet_quantity"): the change
 * of the total, generated pallets included. next_number: in/out, 21 bytes. */
double StPalletQuantityForm(PalletWorkRow *row, double to_receive, const char *lot, char *next_number,
                            const StockRec *stock, int decimals, double total, int is_new);
/* Checks the pallet in the form and stores it in the work table: -1 valid
 * and stored; 0 after a message, with the field to go back to in field
 * (at least 16 bytes). */
int    StPalletValidateRow(PalletWorkRow *row, double to_receive, double total, double previous, double entered,
                           double generated, char *field, const char *lot, int is_new);
/* Deletes row's pallet from the work table: its quantity, 0 when it was not
 * deleted (locked or gone). */
double StPalletDeleteRow(const PalletWorkRow *row);
/* The pallet browse's empty-table action: the browse ends with F3. */
int    StPalletEmptyAction(void);

/* The layer's pallet number into pallet_number (21 bytes), and with held
 * stock the pallet information texts (StPalletInfoTexts). */
void   StPalletInfo(char *pallet_number, const char *layer_key);

typedef struct StPalletInfoBlock {
    char status_code[11];
    char status_desc[31];
    char held_flag[2];
    char held_reason[11];
    char held_desc[31];
} StPalletInfoBlock;
const StPalletInfoBlock *StPalletInfoTexts(void);

#ifdef __cplusplus
}
#endif
#endif

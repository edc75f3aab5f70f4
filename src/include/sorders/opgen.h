/* Small services of sales-order processing: the document currency, empty
 * lines, converted line prices, the value of an order's lines, purchasing
 * users' restrictions, credit-check questions, a few settings and kept values. */
#ifndef SORDERS_OPGEN_H
#define SORDERS_OPGEN_H

#include "currency_services.h"
#include "sorders_services.h"

typedef struct OpheadX OpheadX;
typedef struct OpdetX OpdetX;

#ifdef __cplusplus
extern "C" {
#endif

/* The line's conv_* amounts from its prices by its unit factor. */
void OpLineConvertPrices(OpdetRec *line, int decimals);
/* 1 when the purchasing user may use one of the groups or is unrestricted. */
int  PoUserGroupsAllow(const char *group1, const char *group2, const char *group3);  /* 1 / 0 */

/* The currency of a document and how its amounts are shown and entered. */
typedef struct OpCurrencyContext {
    int default_decimals;
    int decimals;               /* in use */
    char display_format[16];    /* "%20.<d>f" */
    char entry_format[16];      /* "N20.<d>" */
    char currency[4];
    CurrConversion conversion;  /* with DA0659: the prepared conversion */
} OpCurrencyContext;

/* Sets the context's currency and decimals; without a rate the run ends with
 * "rate_missing" when OPWARNCURR is "FORBIDDEN" in order or invoice entry,
 * otherwise (without DA0659) "rate_missing" is shown and the code blanked. */
void OpSetDocCurrency(OpCurrencyContext *context, const char *currency);
/* The next line of an order with its extension columns and its fiscal line
 * record: in the order of the line-order table (handle, rows of 56 bytes led
 * by the line key, index 2) under DA0514 or DA0619 when one is given, else of
 * the line table. *first set positions on the order and is cleared. 1, or 0
 * past the order's last line. */
int  OpNextOrderLine(int line_handle, int order_handle, const char *order_no, OpdetRec *line, OpdetX *ext,
                     OpdetlRec *fiscal, int *first);
/* Erases, with their extension rows, the stock lines of the order whose
 * ordered quantity is 0: all of them or, when one fails, none. The number
 * erased, or -1. */
int  OpDeleteZeroLines(const char *order_no);
/* The value of the order's lines apart from comments, bundle components and
 * lines marked 'B' (one SQL sum; 0 without rows). line_handle: a handle of
 * the line table, or -1 for "opdet.m". */
void OpBundleValue(const char *order_no, int line_handle, double *value);
/* -1 allowed / 0: locations and product groups of the purchasing user. */
int  PoUserLocationAllows(const char *location);
/* Volume of a stock item: the product of its three measures; without a
 * record it is read by warehouse and product (0 when missing). */
double StItemVolume(const StockRec *stock, int stock_handle, const char *warehouse, const char *product);
int  OpCreditCheckWanted(char answer, char selection, char status);   /* 1 / 0 */
int  OpCreditCheckAnswerValid(char answer, char selection);           /* 1 / 0 */
/* Clears the eight bytes at 1132, blanks the text at 1140 and puts the
 * current user into the text at 1152 of an order header's extension. */
void OpStampUser(OpheadX *extension);
/* 1 when AI_INSTAL is "YES", STCOSTTYPE "STANDARD" and ATSTKTRAN "ASK" or
 * "YES" (asked once a run); the ATSTKTRAN text into text when given. */
int  OpAiStockTransferMode(char *text);
enum { OP_KEEP_GET = 0, OP_KEEP_SET = 1, OP_KEEP_CLEAR = 2 };
/* The layer text allocation compares with: OP_KEEP_SET stores, OP_KEEP_CLEAR
 * clears, OP_KEEP_GET copies it out (text of 41 bytes). */
void OpAllocLayerFilter(int operation, char *text);
/* Deletes the rows of the order from "sosdetx.m" when SO_INSTAL is "YES",
 * in one transaction; 0 when the table could not be opened. */
int  SoDeleteOrderDetailExt(const char *order_no);
/* The account a document of the type is folioed to (9 bytes). */
void OpFolioAccount(char *account, char type, const OpheadRec *header);
/* Asks for the movement date ("dd/mm/yy", 9 bytes) until F9. */
void OpAskMovementDate(char *date);
/* The despatch movement date: today under OPSTDELDAT "DELDATE", else the
 * date given; asked for when OPSTDELDAT is set. */
void OpDespatchMovementDate(char *date_out, const char *date);
/* Keeps an integer and two texts (up to 23 characters, 24 bytes out):
 * 2 stores, 1 copies out. */
void OpKeepPickContext(int operation, int *number, char *text1, char *text2);
/* Browses the sales categories of "opcos.m" from category (4 bytes in/out):
 * the first three characters of the rows, or (list) characters 4 to 6,
 * through a work table. F9 takes the category: 1, else 0. */
int  OpSalesCatBrowse(char *category);
int  OpSalesCatListBrowse(char *category);

#ifdef __cplusplus
}
#endif
#endif

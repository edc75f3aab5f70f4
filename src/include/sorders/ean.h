/* EAN bar-code numbers of stock items (one per kind of pack) and of
 * purchase and sales services ("ceean.m"): the field record a screen or
 * print form keeps per kind, its check digit, validation, save and delete. */
#ifndef SORDERS_EAN_H
#define SORDERS_EAN_H

#include "sorders_extrarecs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { EAN_RECEIPT = 1, EAN_STOCK = 2, EAN_DESPATCH = 3, EAN_CONSUMER = 4, EAN_PO_SERVICE = 5,
       EAN_OP_SERVICE = 6 };

typedef struct EanField {
    char number[14];        /* as edited, without its check digit */
    char check_digit[2];
    char remembered[14];    /* as last read: an unchanged number is neither checked nor rewritten */
    int  found;             /* -1 when the owner has a row of this kind */
    int  last_field;        /* the last field number declared for it */
    int  attribute;
    int  entry_mode;        /* non-zero: entry-screen fields; 0: form or print fields */
    char warehouse[3];
    char code[21];
    int  kind;
} EanField;

/* The four kinds of a stock item. */
typedef struct EanFieldGroup {
    EanField receipt;
    EanField stock;
    EanField despatch;
    EanField consumer;
} EanFieldGroup;

const char *EanKindName(int kind);   /* blank for an unknown kind */
const char *EanFieldName(int kind);  /* "undefined" for an unknown kind */

/* Without DA0658 the field operations do nothing (0 where they answer),
 * EanValidate accepts and the group operations answer -1. */
void EanPrepare(int kind, const char *warehouse, const char *code, EanField *field);
int  EanRead(int lock, EanField *field);           /* -1 found / 0 */
int  EanValidate(EanField *field);                 /* -1 accepted / 0 rejected (after a pop-up) */
int  EanSave(EanField *field);                     /* -1; the outcome in the status word */
int  EanDelete(EanField *field);                   /* -1 deleted / 0 */
int  EanDeclareFields(int *counter, EanField *field);
void EanSetAttribute(EanField *field, int attribute);
void EanSetEntryMode(EanField *field, int mode);
void EanSetCheckDigit(EanField *field);
/* The number without leading blanks and its check digit (static). */
const char *EanFullText(EanField *field);
/* The GS1 check digit of a text of up to 13 digits. */
int  EanCheckDigit(const char *digits);
char *EanKeyFromField(char *out, const EanField *field);
char *EanKey(char *out, int kind, const char *warehouse, const char *code);
void EanSplitKey(const CeeanRec *row, int *kind, char *warehouse, char *code);

void EanGroupPrepare(const char *warehouse, const char *product, EanFieldGroup *group);
void EanGroupSetAttribute(EanFieldGroup *group, int attribute);
void EanGroupSetEntryMode(EanFieldGroup *group, int mode);
int  EanGroupRead(int lock, EanFieldGroup *group);
int  EanGroupSave(EanFieldGroup *group);
int  EanGroupDelete(EanFieldGroup *group);
int  EanGroupDeclareFields(int *counter, EanFieldGroup *group);
int  EanGroupFieldNumber(const EanFieldGroup *group, int kind);
int  EanGroupLoad(int *counter, const char *warehouse, const char *product);
void EanShowOne(int *counter, int kind, const char *warehouse, const char *code);

/* The owner of a row: its description and the unit of the row's kind. */
void EanItemLookup(const CeeanRec *row);
const char *EanItemText(void);
const char *EanItemUnitText(void);

#ifdef __cplusplus
}
#endif
#endif

/* Services of the report-language library as the libraries below reach it:
 * report values read from and written into the columns of a record buffer.
 * A library below this one calls it only through this header. */
#ifndef RSL_SERVICES_H
#define RSL_SERVICES_H

#include <stdint.h>

#include "ddict.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum ValueKind {
    VK_STRING = 0, VK_DATE = 1, VK_FLOAT = 2, VK_INTEGER = 3, VK_MONEY = 4,
    VK_TIME = 5, VK_DURATION = 6, VK_UNIT = 7, VK_RECORD = 8, VK_VOID = 9
} ValueKind;

typedef struct MoneyVal {
    double amount;
    const char *currency;       /* interned code, or null */
    const char *currency_type;  /* interned type, or null */
} MoneyVal;

typedef struct UnitVal {
    double quantity;
    int16_t decimals;           /* -1: the unit's own */
    const char *unit;           /* interned code, or null */
} UnitVal;

typedef union Rval {
    char *text;                 /* string: a buffer of its length plus one */
    int32_t number;             /* date (day), integer, time (seconds), duration */
    double real;                /* float */
    MoneyVal *money;
    UnitVal *unit;
    union Rval **fields;        /* record: its field cells, closed by a null */
} Rval;

/* The report kind a column of a dictionary type code is read into; -1 for a
 * code no report value maps to. */
int rsl_column_kind(int type_code);

/* The plain column at address (the column's place in its record) gets the
 * cell's value: 0, or -1 when refused. */
int _col_write(const ColumnDescription *column, char *address, const Rval *cell);
/* The column of record into the cell. A text column (string kind) is
 * copied as stored, to its NUL or its width, into the buffer the cell points
 * to, which holds the column's width plus one bytes. */
void col_read(const ColumnDescription *column, const char *record, Rval *cell);
/* A text turned into a cell of the kind (a string cell points to text
 * itself): 0, or -1 when the text is no value of the kind. */
int strtorslval(const char *text, int kind, Rval *cell);

#ifdef __cplusplus
}
#endif
#endif

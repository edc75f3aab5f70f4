/* Report values: the kinds a report value may have and the 8-byte cell that
 * holds one (a text, money and unit value through a pointer to its payload). */
#ifndef RSLVALUE_H
#define RSLVALUE_H

#include <stdint.h>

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
} Rval;

/* The report kind a column of a dictionary type code is read into; -1 for a
 * code no report value maps to. */
int rsl_column_kind(int type_code);

#ifdef __cplusplus
}
#endif
#endif

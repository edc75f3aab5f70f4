/* The records core hands to the libraries above it through its upcalls
 * (coreupcalls.h): audit keys, values and notes, a line's excise and state-tax
 * values, the results of applying the stock list. Those libraries take them
 * from here, so both sides see one layout. */
#ifndef COREUPRECS_H
#define COREUPRECS_H

#ifdef __cplusplus
extern "C" {
#endif

#define AUDIT_KEY_PARTS 8
#define AUDIT_PART_LEN 78
#define AUDIT_REF_LEN 12

/* Which row of which table an audit event concerns. */
typedef struct AuditKeyRec {
    char table_name[21];
    char parts[AUDIT_KEY_PARTS][AUDIT_PART_LEN + 1];
    char dates[AUDIT_KEY_PARTS][9];      /* display forms, filled by screens */
    char reference[AUDIT_REF_LEN + 1];
} AuditKeyRec;

/* One saved column value: new (or added, deleted) value and, for a change,
 * the value before it. */
typedef struct AuditValueRec {
    char reference[AUDIT_REF_LEN + 1];
    char column[21];
    int type;          /* dictionary type of the column */
    int text_kind;     /* 'F' short, 'M' long text table, else 0 */
    char value[81];
    char previous[81];
} AuditValueRec;

typedef struct AuditNoteRec {
    char reference[AUDIT_REF_LEN + 1];
    char column[21];   /* "ALL" for the whole event */
    char notes_type[4];
    char notes_code[11];
    char text1[61];
    char text2[61];
} AuditNoteRec;

/* Bytes before the row image in an audit row: reference, event letter, pad. */
#define AUDIT_ROW_HEADER 16

/* The excise fields a line carries: code, 'Y' when its value includes the
 * excise, 'Y' when it bears none, the amount, the rate, the value the
 * amount was taken on and the number in a pack (text, as the line keeps it). */
typedef struct LineExcise {
    char code[4];
    char included[2];
    char exempt[2];
    double amount;
    double rate;
    double base_value;
    char number_in_pack[4];
} LineExcise;

/* The last values a line's state-tax calculation left, so that a second
 * calculation of the same line does not take the second amount twice. */
typedef struct LpLastValues {
    double *net_value;
    char *warehouse;   /* 3 bytes */
    char *product;     /* 21 bytes */
    double *quantity;
} LpLastValues;

/* Results of the stock list's apply operations (stocklist.h). */
enum { STOCK_APPLIED = 0, STOCK_ROW_LOCKED = -1, STOCK_OVER_FREE = -2, STOCK_APPLY_FAILED = -108 };

#ifdef __cplusplus
}
#endif
#endif

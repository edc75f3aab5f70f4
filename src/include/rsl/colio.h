/* Report values into the columns of a record buffer, converted by the
 * column's dictionary type. A value that does not fit its column is refused
 * (the record is left as it was) with a pop-up naming the column. */
#ifndef COLIO_H
#define COLIO_H

#include "ddict.h"
#include "rslvalue.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The column of record gets the cell's value: 0, or -1 when refused. Money
 * and unit columns take their amount or quantity (their companion columns
 * are not described by this dictionary). */
int col_write(const ColumnDescription *column, char *record, const Rval *cell);
/* The plain column at address (the column's place in its record). */
int _col_write(const ColumnDescription *column, char *address, const Rval *cell);
/* The column of record into the cell. A text column (string kind) is
 * copied as stored, to its NUL or its width, into the buffer the cell points
 * to, which holds the column's width plus one bytes. */
void col_read(const ColumnDescription *column, const char *record, Rval *cell);
/* The readers of the other kinds: numbers, dates, times and durations; money
 * with its currency; units with their decimals. */
void col_read_value(const ColumnDescription *column, const char *record, Rval *cell);
void moneycol_read(const ColumnDescription *column, const char *record, MoneyVal *money);
void unitcol_read(const ColumnDescription *column, const char *record, UnitVal *unit);
/* A text turned into a cell of the kind (a string cell points to text
 * itself): 0, or -1 when the text is no value of the kind. */
int strtorslval(const char *text, int kind, Rval *cell);

#ifdef __cplusplus
}
#endif
#endif

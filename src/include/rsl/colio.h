/* Report values into the columns of a record buffer, converted by the
 * column's dictionary type. A value that does not fit its column is refused
 * (the record is left as it was) with a pop-up naming the column. */
#ifndef COLIO_H
#define COLIO_H

#include "ddict.h"
#include "rsl_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The column of record gets the cell's value: 0, or -1 when refused. Money
 * and unit columns take their amount or quantity (their companion columns
 * are not described by this dictionary). */
int col_write(const ColumnDescription *column, char *record, const Rval *cell);
/* _col_write, col_read and strtorslval: rsl_services.h. */
/* The readers of the other kinds: numbers, dates, times and durations; money
 * with its currency; units with their decimals. */
void col_read_value(const ColumnDescription *column, const char *record, Rval *cell);
void moneycol_read(const ColumnDescription *column, const char *record, MoneyVal *money);
void unitcol_read(const ColumnDescription *column, const char *record, UnitVal *unit);

#ifdef __cplusplus
}
#endif
#endif

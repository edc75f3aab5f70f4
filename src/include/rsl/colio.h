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
/* A text turned into a cell of the kind (a string cell points to text
 * itself): 0, or -1 when the text is no value of the kind. */
int strtorslval(const char *text, int kind, Rval *cell);

#ifdef __cplusplus
}
#endif
#endif

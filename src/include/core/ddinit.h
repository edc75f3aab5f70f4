/* The initial values of a new record, from the initial values its form
 * gives the fields named like the table's columns. */
#ifndef DDINIT_H
#define DDINIT_H

#ifdef __cplusplus
extern "C" {
#endif

/* From first_column on, every column whose field has an initial value (every
 * one with always set; a date column only with a value) is written into
 * record. "?" in a text column is today's date, "=" the time now. The form is
 * opened and left open. 1, or 0 for an unknown table. */
int DdInitRecord(const char *table, const char *form, char *record, int first_column, int always);
/* Size of the text buffer for the initial values: the widest column from
 * first_column on, at least 10, plus one. */
int DdInitBufferSize(const struct TableDescription *desc, int first_column);

#ifdef __cplusplus
}
#endif
#endif

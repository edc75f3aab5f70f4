/* The report interpreter's own reads of dictionary tables (units, currencies):
 * a table described by name, opened for each lookup, read by its first key.
 * Everything is the calling thread's. */
#ifndef RSLDICT_H
#define RSLDICT_H

#include <string>

#include "dbihdr.h"
#include "ddict.h"

struct RslDictTable {
    TableDescription *desc = nullptr;
    char *row = nullptr;
    int handle = -1;
    char key[DBI_KEY_SIZE] = "";   /* the key read last: a scan goes on from it */
};

/* Describe the table; ends the run with "Missing dictionary table: what"
 * when the dictionary does not know it. */
void rsldict_describe(RslDictTable *t, const char *name, const char *what);
/* Open for reading; ends the run naming the table and its path when the
 * company has no such table. */
bool rsldict_open(RslDictTable *t);
void rsldict_close(RslDictTable *t);
/* The column, ending the run when the table has none of that name. */
const ColumnDescription *rsldict_col(RslDictTable *t, const char *name);
/* Exact read by the first key's leading parts (the others blank). */
int rsldict_read(RslDictTable *t, const char *const *parts, int count);
/* The first row whose key begins with the parts (each padded to its width),
 * then the following rows; a negative status at the end. */
int rsldict_start(RslDictTable *t, const char *const *parts, int count);
int rsldict_next(RslDictTable *t);
int rsldict_prev(RslDictTable *t);
/* The first key's text of the parts, each padded to its width. */
std::string rsldict_key(const RslDictTable *t, const char *const *parts, int count);
/* Column values of the row read: text without trailing blanks, text as
 * stored, a number. */
std::string rsldict_text(const RslDictTable *t, const ColumnDescription *c);
std::string rsldict_rawtext(const RslDictTable *t, const ColumnDescription *c);
double rsldict_real(const RslDictTable *t, const ColumnDescription *c);

#endif

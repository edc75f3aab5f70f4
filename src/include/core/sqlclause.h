/* Building the text of an SQL select piece by piece: the where clause and its
 * " and " joints, text and date range conditions, having, order by, group by
 * and joins (ANSI words, or "(+)" marks for a driver that wants them).
 *
 * Every append names the size of the caller's buffer; a text that would not
 * fit ends the run naming the function, since a statement cut short would
 * select other rows than the caller meant. Values reach the text only through
 * the runtime's renderings (DBStringToSQL, DBDateToSQL); column and table
 * names must be the dictionary's (a column may carry an alias, "a.column"),
 * any other name ends the run naming it. */
#ifndef SQLCLAUSE_H
#define SQLCLAUSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The statement's flags: code 0 asks (1 set, 0 clear), 1 sets, 2 clears;
 * setting and clearing answer 0. They live for the run: a caller starting a
 * statement clears those it uses. */
int SqlAndPending(int code);
int SqlWhereWritten(int code);
int SqlOrderByWritten(int code);
int SqlGroupByWritten(int code);
int SqlJoinStarted(int code);

/* 1 when the database driver writes outer joins with "(+)" marks: asked of
 * the driver once per run. SqlSetPlusJoins fixes the answer for the run, for
 * a driver that cannot tell (1 plus style, 0 ANSI, -1 ask again). */
int SqlPlusJoins(void);
void SqlSetPlusJoins(int plus);

void SqlWhere(char *statement, int size);
void SqlAnd(char *statement, int size);
void SqlAddCondition(char *statement, int size, const char *condition);
void SqlHaving(char *statement, int size);
/* The to text (width + 1 bytes) becomes the highest text of the width when
 * the from text is given and the to text is blank. */
void SqlFillHigh(const char *from, char *to, int width);
/* "(column BETWEEN 'from' and 'to')" on texts of width characters; 0 when
 * both are blank (nothing written), else 1. to: width + 1 bytes. */
int  SqlStringRange(const char *column, const char *from, char *to, char *statement, int size,
                    int width);
/* Day numbers; 0 (or a day the runtime cannot render) is no limit. */
void SqlDateRange(const char *column, long from, long to, char *statement, int size);
void SqlOrderBy(char *order, int size, const char *column);
void SqlGroupBy(char *group, int size, const char *column);
/* Join types: 1 left outer, 2 right outer, 3 inner. Each output holds 8 bytes
 * (the marks) or 16 (the word). */
void SqlJoinStyle(int type, char *left_mark, char *right_mark, char *word);
/* Column pairs (joined so far, new table), ending with a null. */
void SqlJoin(char *from, int from_size, char *join, int join_size, const char *table,
             const char *alias, int type, ...);

#ifdef __cplusplus
}
#endif
#endif

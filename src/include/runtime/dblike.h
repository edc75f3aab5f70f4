/* Values in SQL texts: a text searched for as itself inside a LIKE pattern,
 * and a filter whose values are bound rather than written. C-style calls of
 * rt_db. */
#ifndef DBLIKE_H
#define DBLIKE_H

#ifdef __cplusplus
extern "C" {
#endif

/* length characters of text (<= 0: all) safe inside quotes of a LIKE
 * pattern, its '%', '_', '[' and '\' escaped by '\', which escapes in LIKE
 * patterns on both backends; adds no quotes. Ring of static buffers, as
 * DBStringToSQL. */
const char *DBLikeToSQL(const char *text, int length);
/* The same for a value bound to a LIKE pattern's parameter ("like '%' || ?
 * || '%' escape '\'"): '%', '_' and '\' escaped by '\', quotes as they are. */
const char *DBLikeValue(const char *text, int length);

/* As DBFilter, with count texts bound in order to the clause's '?' marks
 * (outside its literals), so that no value is written into its text; ERROR
 * when the marks and the values differ in number (DBFilter takes none). */
int DBFilterValues(int handle, const char *where, int count, const char *const *values);

#ifdef __cplusplus
}
#endif

#endif

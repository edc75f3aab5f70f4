/* A text searched for as itself inside a LIKE pattern. C-style call of rt_db. */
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

#ifdef __cplusplus
}
#endif

#endif

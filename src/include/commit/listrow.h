/* A row of seventeen parallel lists of up to 31 entries (with a head block
 * and a few single fields), held by programs in its wide layout and kept
 * in a caller's table either wide or, in tables laid out for the compact
 * form, with the first 10 entries of each list. */
#ifndef LISTROW_H
#define LISTROW_H

#ifdef __cplusplus
extern "C" {
#endif

#define LIST_ROW_WIDE_LEN 4809
#define LIST_ROW_COMPACT_LEN 1701
#define LIST_ROW_WIDE_ENTRIES 31
#define LIST_ROW_COMPACT_ENTRIES 10

/* direction nonzero: the wide row into the compact one (cleared first),
 * else the compact row into the wide one (cleared first; entries 11 to 31
 * empty). Answers 0, or the number of the first list whose entries past
 * the 10th are not empty (those are not carried into a compact row). */
int ListRowConvert(int direction, char *compact_row, char *wide_row);

/* Reads through the caller's handle the row with exactly key on index 1
 * (ListRowReadNext: the next row) into the wide layout, whichever layout
 * the table keeps; a failed next read leaves a row of zeros. Answers the
 * status word of the read. */
int ListRowRead(int handle, char *key, int lock, char *wide_row);
int ListRowReadNext(int handle, char *key, int lock, char *wide_row);
/* Writes the wide row in the table's own layout. A compact table refuses a
 * row whose lists hold entries past the 10th (nothing written, status
 * ERROR, message "list_row_entries_lost" naming the list). Answers the
 * status word. */
int ListRowWrite(int handle, const char *wide_row);

#ifdef __cplusplus
}
#endif
#endif

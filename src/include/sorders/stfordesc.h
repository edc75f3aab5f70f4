/* Short and long descriptions of a stock item by language ("stfdesc.m",
 * or "afdesc.m" with a non-zero table flag). */
#ifndef SORDERS_STFORDESC_H
#define SORDERS_STFORDESC_H

#include "sorders.h"

#ifdef __cplusplus
extern "C" {
#endif

/* mode 0 looks the language up: -1 found, with short_desc (21 bytes) and
 * long_desc (41 bytes) copied out when given; 0 not, both blank. Modes 1
 * (maintain) and 2 (view) run the form "language_maint" from the language
 * given until the language is left with F1: -1, the last language chosen
 * copied back (11 bytes). */
int StForDescEntry(const char *warehouse, const char *product, char *language, char *short_desc, char *long_desc,
                   int mode, int table_flag);

/* The form's steps; row: the 96-byte row of either table.
 * The language asked for (F2 browses): -1 chosen with F9 and its row ready
 * (found 1 when it exists), 0 left with F1. */
int StForDescSelectLanguage(const char *warehouse, const char *product, char *language, int view, void *row,
                            int *found, int table_flag);
/* The row of the language read (locked unless viewing), or a new one made
 * ready (written when saved): -1 ready, 0 not (viewing a language without
 * a row, or the row held elsewhere). */
int StForDescFetch(int view, const char *warehouse, const char *product, const char *language, void *row,
                   int *found, int table_flag);
/* The descriptions edited: F9 saves, F5 erases (confirmed), F1 leaves
 * (asking when something changed); viewing waits for a key. */
void StForDescEdit(void *row, int view, int found, int table_flag);
/* A language chosen from the language codes or the item's descriptions:
 * the language replaced and *Getgotkey() 9 when one was. */
void StForDescBrowse(const char *warehouse, const char *product, char *language, int view, int table_flag);
/* The row erased under its lock: -1, or 0. */
int StForDescDeleteRow(void *row, int table_flag);
/* -1 when the operator confirms leaving without saving. */
int StForDescConfirmQuit(void);

#ifdef __cplusplus
}
#endif
#endif

/* Browse windows of the screen runtime. Set-up calls apply to the next
 * browse only; browse may be called again from inside its own callbacks. */
#ifndef CBBROWSE_H
#define CBBROWSE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*BrFieldFn)(char *target, const char *row);
typedef int  (*BrRowFn)(char *row);
typedef int  (*BrFilterFn)(const char *row);
typedef int  (*BrEmptyFn)(void);
typedef void (*BrReposFn)(char *text);

/* Columns 1..n. Types: 'S' text, 'N' number (a double in the row), 'D' digit
 * date text, 'J' day number (an int in the row, BrFmtJdate). */
void BrFormat(int column, const char *heading, int type, int width, int decimals, void *field, ...);
void brformat(int column, const char *type, void *field, int width, const char *heading, ...);
void brfmtfld(int column, BrFieldFn fill);
void BrFmtJdate(int column, const char *heading, void *field);
void BrTitle(const char *text);
void brmsg(int line, const char *text);          /* help lines 1..3 */
void BrSelrec(BrFilterFn keep, ...);              /* rows it answers 0 for are not shown */
void BrNodupl(int n);                             /* skip rows whose first n key characters repeat */
void brrange(const char *low, const char *high);  /* keys outside are not shown */
void BrSelect(int flag, int maximum, int a, int b); /* multi-select up to maximum rows */
const char *brselkey(int n);                      /* n-th selected key from 1; "" after the last */
void BrEmpres(BrEmptyFn fn);                      /* called when no row qualifies */
void brfunc(int key, BrRowFn fn);                 /* key runs fn on the row under the cursor */
int  brhold(char *row);                           /* as a brfunc function: ends the window with the key */
void brexit(int key);                             /* same as brfunc(key, brhold) */
int  BrHbrowse(int flag);                         /* id of the next browse window */
void WBrRepos(int id, BrReposFn fn);              /* typed jump text -> full key */
void BrEnsue(int flag);                           /* ends the running window */

/* Runs the window. The row buffer holds the row under the cursor on return;
 * the exit key (9 accepted, 1 abandoned, or a held key) is returned and left
 * in *Getfnkey() and *Getgotkey(). */
int  browse(int columns, int handle, const char *start, int keylen, int index, char *row, int rowlen);

/* Where browse windows read rows. Modes: 1 first row with key >= key,
 * 2 next, 3 previous, 4 first, 5 last. key is a 120-byte buffer; after a
 * successful read it holds the row's key on the index. Answers a status
 * (0 or negative). The default source is the database (dbi_read). */
typedef struct ScrRowSource {
    void *ctx;
    int (*read)(void *ctx, int handle, int mode, char *key, int index, char *row, int rowlen);
} ScrRowSource;
void scr_browse_source(const ScrRowSource *source); /* null: back to the database */

#ifdef __cplusplus
}
#endif
#endif

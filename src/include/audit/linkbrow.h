/* The paged list window: a caller's keyed list shown a page at a time on a
 * form, one record per line of the form's array fields, with keys dispatched
 * through a table of handler slots the caller may change.
 *
 * The caller owns the list and the row buffer; every read of the list lands
 * in the row buffer, and after a page is drawn the list stands on the last
 * row shown. Slot 0 reads a key and answers a slot number; slots 1..44 act on
 * the key of that number (33 left, 34 right, 35 up, 36 down, 31 Return). */
#ifndef LINKBROW_H
#define LINKBROW_H

#include "linkedlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LINKBROW_SLOTS 45
#define LINKBROW_KEY_LEN 200

struct LinkBrowState;
typedef int (*LinkBrowHandler)(struct LinkBrowState *state);
/* Zero rejects the row. */
typedef int (*LinkBrowSelectFn)(struct LinkBrowState *state, void *row, void *data);
/* value: the column's value, or the row buffer when the column has none. */
typedef const char *(*LinkBrowFormatFn)(const void *value, void *data);

typedef struct LinkBrowColumn {
    char field[21];          /* key of the column list */
    const char *name;        /* array field as the caller named it */
    const void *value;       /* text shown, or the formatter's argument */
    LinkBrowFormatFn format;
    void *format_data;
} LinkBrowColumn;

typedef struct LinkBrowState {
    LinkedList *list;
    int keyno;
    char direction;          /* 'A' or 'D' */
    void *row;
    char form[21];           /* base form name */
    char key_column[21];
    int highlight;
    int paging;              /* non-zero: page numbers shown */
    LinkedList columns;
    LinkBrowHandler handlers[LINKBROW_SLOTS];
    void *handler_data[LINKBROW_SLOTS];
    LinkBrowSelectFn select;
    void *select_data;
    int last_slot;
    int rows_per_page;
    int form_count;
    char first_key[LINKBROW_KEY_LEN + 1];
    int page;
    int rows_shown;
    int current_line;
    int form_index;
    char current_form[21];   /* base name, or "<base>_02" and on */
} LinkBrowState;

int  LinkBrowInit(LinkBrowState *s, LinkedList *list, void *row, const char *form, const char *key_column);
void LinkBrowSetForm(LinkBrowState *s, const char *form, const char *key_column, int highlight);
void LinkBrowSetMode(LinkBrowState *s, int keyno, char direction);
int  LinkBrowAdd(LinkBrowState *s, const void *value, const char *field);
int  LinkBrowAddColumn(LinkBrowState *s, const void *value, const char *field, LinkBrowFormatFn format,
                       void *format_data);
int  LinkBrowSetKey(LinkBrowState *s, int slot, LinkBrowHandler handler, void *data);
int  LinkBrowClearKey(LinkBrowState *s, int slot);
void LinkBrowSetSelect(LinkBrowState *s, LinkBrowSelectFn select, void *data);
void LinkBrowSetPaging(LinkBrowState *s);
void LinkBrowShowFrom(LinkBrowState *s, const char *key, int line);
void LinkBrowRedraw(LinkBrowState *s);
int  LinkBrowDispatchKey(LinkBrowState *s);
int  LinkBrowRun(LinkBrowState *s);
void LinkBrowClose(LinkBrowState *s);
/* Moves the list: 'F', 'L', 'N', 'P' or 'D' (direct, by key) in the window's
 * key, direction and selection. Non-zero when a row was reached. */
int  LinkBrowStep(LinkBrowState *s, char mode, const char *key);
/* Page count of the list as the window counts it. */
int  LinkBrowPageCount(const LinkBrowState *s);

/* Default handlers. */
int LinkBrowReadKey(LinkBrowState *s);
int LinkBrowNoAction(LinkBrowState *s);
int LinkBrowSearch(LinkBrowState *s);
int LinkBrowFirstPage(LinkBrowState *s);
int LinkBrowNextPage(LinkBrowState *s);
int LinkBrowPrevPage(LinkBrowState *s);
int LinkBrowAccept(LinkBrowState *s);
int LinkBrowPrintKey(LinkBrowState *s);
int LinkBrowPrevForm(LinkBrowState *s);
int LinkBrowNextForm(LinkBrowState *s);
int LinkBrowRowUp(LinkBrowState *s);
int LinkBrowRowDown(LinkBrowState *s);

#ifdef __cplusplus
}
#endif
#endif

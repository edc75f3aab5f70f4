/* Generic table maintenance: any dictionary table kept or looked into through
 * a screen form, without code of its own per table. The operator enters a key
 * (or takes one from a browse, or the next number of a sequence), the record
 * is read or found new, its fields are entered, and it can be copied from
 * another record, erased, printed, or all records printed as a list.
 *
 * A run: GenMntInit, the caller's fields and callbacks, GenMntOpenScreen,
 * GenMntDescribeTable (stop on 0), then GenMntLoop (or the caller's own loop
 * of GenMntKeyEntry and GenMntRecordEntry), finally GenMntClose. Forms are
 * read under the application context (application, table name): "main" for
 * the screen, "print" and "list" for printing. One table at a time. */
#ifndef GENMNT_H
#define GENMNT_H

#include "ddinit.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GENMNT_NAME 21
#define GENMNT_KEY_COLS_MAX 5

typedef int (*GenMntKeyBrowseFn)(int handle, char *record, void *arg);     /* function key */
typedef int (*GenMntFilterFn)(const char *record, int flag);               /* non-zero keeps */
typedef int (*GenMntRecordFn)(char *record, void *arg);                    /* key check, erase check, key display */
typedef int (*GenMntRecordF2Fn)(char *record, void *arg, int field, char *ext);
typedef int (*GenMntRecordCheckFn)(char *record, void *arg, char *ext);    /* field to resume at, 0 accepts */
typedef int (*GenMntRecordDisplayFn)(char *record, void *arg, int print, char *ext); /* fields put */
typedef int (*GenMntPrintFn)(int handle, char *record, void *arg, int list, const char *form, char *ext);
typedef int (*GenMntKeyExtraFn)(int handle, char *record, void *arg);
typedef int (*GenMntRecordExtraFn)(char *record, void *arg, int field);

typedef struct GenMntContext {
    char application[3];            /* "rw" when none is given */
    char table[GENMNT_NAME + 1];
    char header[GENMNT_NAME + 1];
    char main_form[GENMNT_NAME + 1], print_form[GENMNT_NAME + 1], list_form[GENMNT_NAME + 1];
    int enquiry;                    /* the option text began with '2': read only */
    int no_header;
    int all_columns;                /* the browse shows every column */
    int key_given;                  /* one given record: key shown, not entered */
    int reserve;                    /* for the calling loop: a new record is written at once */
    GenMntKeyBrowseFn key_browse;
    GenMntFilterFn record_filter;
    GenMntRecordFn key_check;
    GenMntRecordFn key_display;
    GenMntRecordFn erase_check;
    GenMntRecordF2Fn record_f2;
    GenMntRecordCheckFn record_check;
    GenMntRecordDisplayFn record_display;
    GenMntPrintFn print;
    int key_extra_key;
    char key_extra_legend[GENMNT_NAME + 1];
    GenMntKeyExtraFn key_extra;
    int record_extra_key;
    char record_extra_legend[GENMNT_NAME + 1];
    GenMntRecordExtraFn record_extra;
    int handle;                     /* catalogue number, or the handle of a table opened by name */
    int slot;                       /* 3 enquiry, 4 maintenance, 0 opened by name */
    int numbering;
    char counter_key[11], mask_key[11], class_key[11];
    int numbering_column;
    int key_columns;                /* 0: the first key's part count; at most 5 */
    int new_record;
    int current_field;
    int ext_size;                   /* above 0: extension records beside the base record */
} GenMntContext;

/* Clears and fills the context; a null table name ends the run. */
void GenMntInit(GenMntContext *ctx, const char *application, const char *table, const char *header,
                const char *option);
void GenMntOpenScreen(GenMntContext *ctx);
int  GenMntDescribeTable(GenMntContext *ctx);          /* 1, or 0 after a pop-up */
int  GenMntKeyEntry(GenMntContext *ctx, void *arg, int retry);   /* 1 leave, 6 or 9 a key taken */
int  GenMntRecordEntry(GenMntContext *ctx, void *arg);         /* 1 leave, 5 erased, 9 write */
int  GenMntWriteNewRecord(void *arg, GenMntContext *ctx);      /* 1 written, 0 the operator left */
void GenMntClose(GenMntContext *ctx);
int  GenMntReadRecord(GenMntContext *ctx);             /* 1 when the record screen may follow */
int  GenMntShowFields(int first_column, int print);    /* items put */
int  GenMntBrowse(GenMntContext *ctx);                 /* last function key */
void GenMntCopy(GenMntContext *ctx, void *arg);
void GenMntPrint(GenMntContext *ctx, void *arg, int list);
void GenMntKeyLegends(GenMntContext *ctx);
void GenMntRetryKeyLegends(GenMntContext *ctx);
void GenMntRecordLegends(GenMntContext *ctx);
/* The standard calling loop: key entry and record entry until the operator
 * leaves, writing a new record (asking for another key while its key is
 * used) or rewriting the one read. */
void GenMntLoop(GenMntContext *ctx, void *arg);

/* The working record and extension buffer of the table being maintained. */
char *GenMntRecord(void);
char *GenMntExtension(void);

#ifdef __cplusplus
}
#endif
#endif

/* Physical layout of a table as the storage engine needs it: named, typed
 * columns at byte offsets of the fixed-size record, and keys made of columns.
 * The dictionary (generated from dict/) hands these to the database runtime to
 * create tables; the runtime keeps its own copy inside each database so that
 * an open never depends on the dictionary being loaded. */
#ifndef DBLAYOUT_H
#define DBLAYOUT_H

#ifdef __cplusplus
extern "C" {
#endif

#define RT_NAME_LEN 20      /* table and column names: up to 20 characters */
#define RT_MAX_KEY_PARTS 8

typedef struct RtColumnLayout {
    const char *name;       /* column name */
    int type;               /* dictionary type code 1..60 */
    int width;              /* stored width in bytes (text: characters, without the NUL) */
    int offset;             /* byte offset in the record */
    int terminated;         /* 1: text carries a NUL, occupying width+1 bytes */
} RtColumnLayout;

typedef struct RtKeyLayout {
    int number;             /* 1.. */
    int primary;            /* 1 for the primary key */
    int dups;               /* 1 when equal keys are allowed */
    int nparts;
    int part[RT_MAX_KEY_PARTS]; /* column indexes into the table's columns */
} RtKeyLayout;

typedef struct RtTableLayout {
    const char *name;       /* dictionary name, e.g. "pohead" */
    const char *descriptor; /* descriptor file, e.g. "pohead.m" */
    const char *title;
    int kind;               /* kind flag */
    char type_letter;       /* 'S', 'U', 'T', 'G', 'A' */
    int reclen;             /* record length in bytes */
    int ncols;
    const RtColumnLayout *cols;
    int nkeys;
    const RtKeyLayout *keys;
} RtTableLayout;

/* Day numbers: day 1 is 01/01/1900 (0 means blank). */
#define RT_DAY_EPOCH_YEAR 1900

#ifdef __cplusplus
}
#endif
#endif

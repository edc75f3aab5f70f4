/* The data dictionary: table descriptions, the dictionary's own tables and the
 * system keys of a company. Layouts come from the dictionary source (dict/),
 * compiled in; tables added at run time (audit row tables) are described from
 * the dictionary rows stored in the company's RWDICTDD directory. */
#ifndef DDICT_H
#define DDICT_H

#include "dblayout.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ColumnDescription {
    int width;                      /* characters (text) or bytes of the stored value */
    char name[RT_NAME_LEN + 1];
    int type;                       /* dictionary type code 1..60 */
    int offset;                     /* where the value starts in the row */
    int terminated;                 /* 1: the text carries its NUL (width + 1 bytes) */
} ColumnDescription;

typedef struct KeyDescription {
    int number;                     /* 1.. */
    int primary;
    int dups;
    int nparts;
    int keylen;                     /* bytes of the key text: sum of the part widths */
    ColumnDescription parts[RT_MAX_KEY_PARTS];
} KeyDescription;

typedef struct TableDescription {
    char name[RT_NAME_LEN + 1];     /* dictionary name, "po_header" */
    char title[61];
    char descriptor[RT_NAME_LEN + 1]; /* "pohead.m" */
    int kind;                       /* kind flag: 1 = primary key is the first unique key */
    int type;                       /* 0..4 for the type letters S U T G A */
    char location[32];              /* system key of the table's directory, "" for the company root */
    int reclen;                     /* bytes in a row */
    int ncols;
    int nkeys;
    ColumnDescription *cols;
    KeyDescription *keys;
    RtTableLayout layout;           /* the same description as the storage takes it */
} TableDescription;

/* Describe a table by dictionary name (trailing blanks ignored); NULL when
 * neither the compiled dictionary nor the company's stored one knows it.
 * Release with db_undescribe. */
TableDescription *db_describe(const char *table_name, int flags);
void db_undescribe(TableDescription *desc);
/* The column of that name (trailing blanks ignored), or NULL. */
ColumnDescription *db_findcol(const TableDescription *desc, const char *column_name);
/* A zero-filled row buffer of the table's length; release with free(). */
char *db_recfor(const TableDescription *desc);

/* The application's schema: its table layouts, each with the system key of
 * its directory. The application registers it as the program starts; until
 * then the runtime knows none of its tables. The arrays must outlive the run. */
void dd_register_schema(const RtTableLayout *tables, const char *const *dirkeys, int count);
/* Which of the registered tables are kept in the master data path rather than
 * in the company: one flag per table (registering a schema clears them). */
void dd_register_master_tables(const unsigned char *in_master);

/* Layouts of the registered schema. */
int db_layout_count(void);
const RtTableLayout *db_layout_at(int index);
const char *db_layout_dirkey(int index);          /* "POFILESDD", "" for the company root */
int db_layout_in_master(int index);                /* 1: kept in the master data path */
const RtTableLayout *db_layout(const char *table_name);
const RtTableLayout *db_layout_for(const char *descriptor); /* "pohead.m" or "poheadm" */
char db_type_letter(int type_code);                /* 0..4 -> 'S'..'A', else ' ' */
int db_type_code(char letter);                     /* 'S'..'A' -> 0..4, else -1 */

/* Names of the dictionary's own tables, files under the RWDICTDD directory. */
extern const char dbtablename[];
extern const char dbcolumnname[];
extern const char dbkeyname[];
extern const char dbjoinname[];

/* Dictionary row sizes. */
#define DD_TABLE_ROW 209
#define DD_COLUMN_ROW 98
#define DD_KEY_ROW 262
#define DD_JOIN_ROW 417

/* Dictionary rows of a compiled table: one tables row, one columns row per
 * column, one keys row per key. The rows buffers take at least ncols and
 * nkeys rows. */
void dd_table_row(const RtTableLayout *t, const char *dirkey, char *row);
void dd_column_row(const RtTableLayout *t, int column, char *row);
void dd_key_row(const RtTableLayout *t, int key, char *row);
/* A description from stored dictionary rows (the inverse of the above). */
TableDescription *dd_describe_rows(const char *table_row, const char *column_rows, int ncols,
                                   const char *key_rows, int nkeys);

/* Open the dictionary tables of the working company (directory of system key
 * RWDICTDD): tables, columns, keys, joins, and a second handle on the tables
 * table for lookups by file name (key 2) beside a scan on key 1. Any pointer
 * may be NULL. mode as for dbi_open. Returns 0, or the failing status with
 * every handle closed and set to -1. */
int OpenDictionary(int *tables, int *columns, int *keys, int *joins, int *tables_by_file, int mode);
void CloseDictionary(int *tables, int *columns, int *keys, int *joins, int *tables_by_file);
/* The path of a dictionary table (1 tables, 2 columns, 3 keys, 4 joins) of the
 * working company, in a static buffer; NULL when RWDICTDD is not set. */
const char *dd_table_path(int which);

/* Hands the storage the compiled layouts (dbi_set_layout_provider) and the
 * system-key reader (dbi_set_syskey_reader). Done when the library is linked
 * in; calling it again is harmless. */
void rt_dict_init(void);

/* System keys of the working company (Get_wdname()/sysdir.m).
 * flags: 1 read, +4 a missing key is no failure ("" and *status non-zero),
 * +16 the value as stored now. Every read goes to the table, so 16 and a
 * plain read see the same (current) value. Without 4, a missing key also
 * answers "" and a non-zero status. The text lives in a ring of static
 * buffers: copy it to keep it. */
char *syskey(const char *name, int flags, int section, int *status);
/* Read one key from an open "sysdir.m": the value (up to 31 characters) into
 * value; the status (0 found, MISSING, ...) is answered and left in the status
 * word; on failure value becomes "". */
int t_rdsys(int handle, const char *key, char *value, int lock, int index);
/* t_rdsys without a lock on index 1, its answers (a missing key's too) kept
 * per handle while the table's data version stays: every committed change
 * still shows. Not for counters, which are read and rewritten under their
 * row lock. */
int t_rdsys_kept(int handle, const char *key, char *value);
/* The reads of the table t_rdsys_kept made in this process (keys read back
 * together count once): what its kept answers spared shows in tests. */
unsigned long t_rdsys_kept_reads(void);

/* ---- company set-up ----
 * A company is a directory: "sysdir.m" and the load tables in its root, each
 * module's tables in a subdirectory named by its directory key (POFILESDD
 * "po/", ..., RWDICTDD "rw/"), the key values relative to the root. Both calls
 * make Get_wdname() the company for their duration and put it back; they
 * answer 0, or -1 with the reason in err (errsize bytes). */
/* Create (or complete) the master data directory and the company: its
 * directories, "sysdir.m" with the directory keys, the dictionary tables with
 * a row set for every compiled table, and every compiled table. Existing
 * tables and rows are kept. */
int dd_create_company(const char *master_dir, const char *company_dir, char *err, int errsize);
/* Load a seed file into the company's tables. Format: "[descriptor]" starts
 * a table, the next line names its columns, then one comma-separated row per
 * line ("..." quotes a value, "" is a quote inside it; '#' lines are
 * comments). A row whose unique primary key exists replaces it. All in one
 * transaction: on error nothing is loaded. *rows (optional) counts rows. */
int dd_seed_company(const char *company_dir, const char *seed_file, int *rows, char *err, int errsize);
/* Check a seed file as dd_seed_company would load it (its tables, columns
 * and values) without a company and without writing: 0, or -1 with the
 * reason in err. */
int dd_check_seed(const char *seed_file, char *err, int errsize);
/* Directory keys of a company and their values ("po/"); NULL name ends. */
typedef struct DdDirKey { const char *name; const char *value; } DdDirKey;
const DdDirKey *dd_dir_keys(void);

#ifdef __cplusplus
}
#endif
#endif

/* The database interface of the runtime: opening tables by path, keyed
 * record reads and writes with row locks, transactions, table creation and
 * removal, clear-down, filters and SQL statements.
 *
 * Every call leaves its outcome in the status word (*Geterrcode()):
 * >= 0 success, MISSING -2, DUPLICATE -3, ENDFILE -4, FLOCKED -6, LOCKED -8,
 * REFUSED -9 (a commit failed by a write refused late: see defs.h), any other
 * negative value an error. Storage layout and locking rules are in
 * docs/storage.md. */
#ifndef DBIHDR_H
#define DBIHDR_H

#include "defs.h"
#include "dblayout.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- read modes, open modes, sizes ---- */
enum { DBI_READ_D = 1, DBI_READ_N = 2, DBI_READ_P = 3, DBI_READ_F = 4, DBI_READ_L = 5 };
enum { DBI_MODE_ENQUIRY = 0, DBI_MODE_UPDATE = 1, DBI_MODE_EXCLUSIVE = 2 };
#define DBI_KEY_SIZE 120        /* key buffers handed to dbi_read */
#define DBI_MAX_HANDLES 1024
#define DBI_DATABASE_FILE "ordfeed.db"
#define DBI_LOCK_FILE "ordfeed.lck"
/* Beside the lock file: the files the row locks are spread over. */
#define DBI_ROW_LOCK_DIR "ordfeed.locks"
/* A directory holding this file keeps its tables on a PostgreSQL server:
 * lines "dsn=<libpq connection string>" and "schema=<name>". */
#define DBI_SETTINGS_FILE "ordfeed.pg"

/* Keep the tables of dir (and of the directories below it that have no
 * database of their own) in a schema of a PostgreSQL server: writes dir's
 * settings file (readable by its owner only) unless it has one, and checks
 * that the server can be used. schema NULL or "": dir's name, lower case.
 * 0, or ERROR with the reason (never the password) in err. */
int dbi_use_server(const char *dir, const char *dsn, const char *schema, char *err, int errsize);

/* ---- opening and closing ---- */
/* Returns the handle (>= 0) or a negative status; mode 0 enquiry (no writes),
 * 1 update, 2 exclusive (other processes' opens get FLOCKED while held).
 * dvariant and locking are accepted for the callers' sake; rows are always
 * lockable. */
int dbi_open(const char *path, int mode, int dvariant, int locking);
/* A file that holds dictionary table dicttable under another file name. */
int dbi_genopen(const char *path, const char *dicttable, int mode, int dvariant, int locking);
/* Bound opens: store the handle (or the negative status) in *handle_var and
 * set it back to -1 whenever that handle is closed, by anyone. Return the
 * status word. The "r" forms are the non-locking variants. */
int copen(const char *path, int mode, int *handle_var);
int copenr(const char *path, int mode, int *handle_var);
int cdopen(const char *path, int mode, int *handle_var);
int cdopenr(const char *path, int mode, int *handle_var);
int cgopen(const char *path, const char *dicttable, int mode, int *handle_var);
int cgopenr(const char *path, const char *dicttable, int mode, int *handle_var);
int cgdopen(const char *path, const char *dicttable, int mode, int *handle_var);
int cgdopenr(const char *path, const char *dicttable, int mode, int *handle_var);
/* Close one handle, or every handle with -1. flag is unused (0). */
int dbi_close(int handle, int flag);

typedef void (*DbiCloseHook)(int handle);
/* Bind *handle_var (which holds an open handle) so it is set to -1 when that
 * handle is closed. 0 on success, -1 when it holds no open handle. */
int onclose(int *handle_var);
/* Call hook(handle) when the handle is closed. flag 1 adds, 0 removes.
 * 0 on success, -1 for a handle that is not open. */
int onclose_file(DbiCloseHook hook, int handle, int flag);

/* ---- paths ---- */
/* The path the runtime resolves for a file name (relative names lie in the
 * company directory Get_wdname()); a static buffer. */
const char *rmc(const char *path);
/* directory + '/' + name (no slash doubled); a static buffer. */
const char *evalpath(const char *directory, const char *name);
/* The directory named by a system key, + name; a static buffer. Needs the
 * system-key reader (dbi_set_syskey_reader). */
const char *buildpath(const char *syskey, const char *name);
typedef int (*DbiSysKeyReader)(const char *key, char *value, int size);
void dbi_set_syskey_reader(DbiSysKeyReader reader);

/* ---- records ---- */
/* key: a DBI_KEY_SIZE buffer; index: key number (1 primary); lock 0/1;
 * record NULL positions only. After a successful read in any mode but D the
 * found row's key text is written into key. */
int dbi_read(int handle, int mode, char *key, int index, int lock, void *record, int length);
int dbi_write(int handle, const void *record, int length, int lock);
/* Rewrite the handle's current row; lock 0 also releases its row lock. Only
 * the columns whose field bytes differ from the row as read are stored (every
 * column when the row was not read whole): the others stay as they are. */
int dbi_rewrt(int handle, const void *record, int length, int lock);
int dbi_erase(int handle, int flag);
int dbi_unlock(int handle, int flag);
/* Writes (and rewrites of rows the process holds locked to the transaction's
 * end) through the handle inside a transaction may be answered late (on 1 /
 * off 0): on a server they go without waiting for the answer, which comes
 * with the connection's next statement that is waited for, at the latest the
 * commit. Such a write returns 0 at once; its duplicate or other failure,
 * when it comes, is written to the run log naming the table and the key, and
 * the transaction fails: every later call in it fails and its commit rolls
 * back, answering REFUSED (or LOCKED where the failure may pass). For rows whose keys are new by construction, whose caller would only
 * give up the transaction on a failure. */
int dbi_defer_writes(int handle, int on);
/* Inside a transaction: locks the rows of the handle's table under the n
 * primary keys given (a DBI_KEY_SIZE text each) that are there and that no
 * other process holds, to the transaction's end, reads them whole and keeps
 * them, so that the locked D reads of those rows that follow cost no trip to
 * the database (a server takes them all in one round trip). A key held
 * elsewhere or without a row is left to its own read (-8 or -2 then). Leaves
 * the handle's position undefined; outside a transaction does nothing.
 * NOERROR, or the status of the failure. */
int dbi_lock_rows_ahead(int handle, const char *const *keys, int n);
/* Reads the rows of the handle's table under the n primary keys given (a
 * DBI_KEY_SIZE text each) without locking them, handing each row found to
 * found with its key as stored and its record; keys without a row are left
 * out. A server sends them all in one round trip. Leaves the handle without
 * a current row. NOERROR, or the status of the failure. */
typedef void (*DbiRowFound)(void *context, const char *key, const void *record, int length);
int dbi_read_rows(int handle, const char *const *keys, int n, DbiRowFound found, void *context);
/* Inside a transaction its database has joined (by a write, or
 * dbi_write_lock): the D read without a lock of the key given (a
 * DBI_KEY_SIZE text) on the index given, that the caller makes next on the
 * handle, goes to the server with the connection's next round trip (a lock
 * and read of another table, say) instead of one of its own. That read then
 * costs no trip; one of another key or index, a write to the table in
 * between, or the transaction's end leaves it to be read as usual. Leaves
 * the handle's position undefined; elsewhere (SQLite) and outside such a
 * transaction does nothing. NOERROR, or ERROR on a bad handle or index. */
int dbi_read_along(int handle, const char *key, int index);
/* Inside a transaction its database has joined: the dbi_read_rows of the
 * same keys that the caller
 * makes next on the handle goes to the server with the connection's next
 * round trip, as dbi_read_along does for a D read. */
int dbi_read_rows_along(int handle, const char *const *keys, int n);
/* Outside a transaction: waits until no other process holds the row of the
 * handle's table under the primary key given, at most the busy wait (on a
 * server, woken by the holder's release; no wait under SLEEP). Takes no lock.
 * NOERROR free, LOCKED still held, ERROR inside a transaction, on a bad
 * handle or a table without a primary key. */
int dbi_wait_row_free(int handle, const char *key);
/* A value of the row last read through the handle that does not fit its
 * field is never cut: the field reads as a NULL would (no text, 0). This call
 * returns 1 when the row holds more than n such values (n from 0), with the
 * n-th one's column name and the bytes its field holds (a terminated text:
 * without its NUL); 0 otherwise. */
int dbi_overflow(int handle, int n, const char **column, int *room);
/* Scrolling hint for browses (on 1 / off 0); reads are unaffected. */
int dbi_scroll(int handle, int on);
/* Bind (1) or release (-1) the handle's key on an index for a scan. */
int dbi_bindkey(int handle, int index, int flag);
/* Read filters on the key of an index, combined with AND. op is a set of
 * DBI_FLT_* bits; LT/LE/GE/GT compare the row's key with value (LE and EQ on
 * the length of value). */
enum { DBI_FLT_LT = 1, DBI_FLT_LE = 2, DBI_FLT_EQ = 4, DBI_FLT_GT = 8, DBI_FLT_GE = 16 };
int dbi_deffltr(int handle, int index, int op, const char *value);
int dbi_clrfltr(int handle);

/* ---- transactions (one per process, spanning its databases) ---- */
int dbi_beginx(void);
/* NOERROR; LOCKED when trying the transaction again may pass (busy, a
 * server's serialization failure or deadlock); REFUSED when a write of it
 * was refused, found at the commit (a write sent ahead, a check the server
 * defers to the commit); ERROR otherwise. Nothing is kept when it fails. */
int dbi_commitx(void);
int dbi_abortx(void);
/* Takes the write lock of the handle's database for the open transaction
 * now rather than at its first write, so that a database busy beyond the busy
 * wait is found before anything is written: NOERROR, LOCKED (busy) or ERROR
 * (no transaction open, or it was aborted). */
int dbi_write_lock(int handle);
/* Short counter updates; inside an open transaction they join it. */
int dbi_discrete_beginx(void);
int dbi_discrete_commitx(void);
int dbi_in_transaction(void);   /* current nesting depth, 0 outside */
/* 1 while the open transaction has begun on a database (its first write, or
 * dbi_write_lock): another process cannot commit there until it ends. */
int dbi_holds_write_lock(void);
/* NOERROR, or what the open transaction's commit would answer now that a
 * write of it answered late has failed: REFUSED, or LOCKED (ERROR) when
 * trying the transaction again may pass. Not a status-word call. */
int dbi_txn_failure(void);
/* 1 when an abort inside the open transaction has undone it: every later
 * write in it fails and its commit rolls back. */
int dbi_txn_doomed(void);
/* Close every handle and database connection, rolling back an open
 * transaction (before fork, or at the end of a run). */
int dbi_disconnect(void);
/* 1 when the company directory's database can be opened (its server
 * reached); else 0 with the reason (size bytes) in why. */
int dbi_reachable(const char *dir, char *why, int size);
/* What every open database committed made durable (SQLite: its log
 * checkpointed and synced); a storage that refuses ends the run (exit 5).
 * Called before a run reports that it ended well. */
int dbi_sync(void);
/* A number that changes whenever the rows of the handle's table may have
 * changed since it was last given: another process committed anything in its
 * database, this process wrote to the table (or ran SQL that may have), or
 * rolled back. Caches of table contents compare it to stay exact; a backend
 * that cannot tell gives a new number each time. 0 for a handle that is not
 * open. */
unsigned long long dbi_data_version(int handle);
/* When the only changes to the handle's table since dbi_data_version gave
 * since are this process's rewrites or removals of single rows: each such
 * row's primary key (blank-padded, a row rewritten twice named twice) handed
 * to each, and their count. -1 when anything else may have changed it
 * (another's commit, an insert, SQL, a rollback, a key rewritten): a cache
 * of the table's rows by key then keeps the rows not named, and drops all
 * on -1. Ask right after dbi_data_version. */
typedef void (*DbiRowNamed)(void *context, const char *key);
int dbi_own_rewrites_since(int handle, unsigned long long since, DbiRowNamed each, void *context);
/* The statements every SQLite connection of the runtime runs when it opens
 * (journal, sync and checkpoint settings), for tools that compare raw SQLite
 * with the runtime like for like. */
const char *dbi_sqlite_settings(void);
/* The VFS the runtime's SQLite connections open their files through (it
 * gathers a transaction's log writes into one), or NULL: SQLite's own. */
const char *dbi_sqlite_vfs(void);

/* ---- tables ---- */
/* dbi_create (path, duplicates flag, row length, reserved, reserved,
 *             offset, length, offset, length, ..., 0, 0)
 * Each (offset, length) pair is one key of the record bytes (key 1 first,
 * unique unless the duplicates flag is set; later keys allow duplicates);
 * the list ends with a zero length. */
int dbi_create(const char *path, int dups, int reclen, int reserved1, int reserved2, ...);
/* dbi_gencreate (path, dictionary table, open variant, row length, reserved,
 *                reserved, offset, length, ..., 0, 0)
 * With the dictionary table known to the layout provider the table gets its
 * columns and keys; otherwise it is created from the key pairs as above. */
int dbi_gencreate(const char *path, const char *dicttable, int dvariant, int reclen,
                  int reserved1, int reserved2, ...);
int dbi_create_layout(const char *path, const RtTableLayout *layout);
/* Supplies layouts by dictionary table name (set by the dictionary). */
typedef const RtTableLayout *(*DbiLayoutProvider)(const char *dicttable);
void dbi_set_layout_provider(DbiLayoutProvider provider);
/* The layout of an open table as kept in its database (valid while open). */
int dbi_layout_of(int handle, const RtTableLayout **out);
/* Physical names of a table path: database file and SQL table name. 0 when
 * the table exists, MISSING when not (names still filled). */
int dbi_physical_name(const char *path, char *dbfile, int dbsize, char *table, int tsize);
/* flag 0 removes the table; -1 leaves it empty and openable. */
int dbi_drop(const char *path, int flag, int reserved);
int dbi_rename(const char *from, const char *to, int flag);
/* Work table in the work directory keyed by its first keylen bytes (0: the
 * whole first text, up to 120); returns an open handle (update mode). */
int wk_create(int reclen, int rows, int keylen);
int wk_remove(int handle);

/* ---- clear-down: read through the returned handle, keep rows, end ---- */
int dbi_genbeginclrdwn(const char *path, const char *dicttable, const char *workpath,
                       int dvariant, int flag);
int dbi_keepclrdwn(int handle, int flag);
int dbi_endclrdwn(int handle, int flag);

/* ---- SQL ---- */
typedef int DBStmt;
typedef struct DBDate { int year, month, day; } DBDate;
enum { DBI_DRIVER_SQLITE = 5, DBI_DRIVER_POSTGRESQL = 6 };
enum { DBI_BIND_RECORD = 6 };   /* fetched column in its record form */

int DBAllocStmt(DBStmt *stmt);
/* SQL text naming dictionary tables (mapped to the physical tables of the
 * company database); '?' marks parameters. flag unused. */
int DBPrepare(DBStmt stmt, const char *text, int flag);
/* Parameter number (from 1) of dictionary type (1 text, 3/52 int, 5 double,
 * 7 day number) at buffer; text of length bytes (trailing blanks kept). */
int DBBindParam(DBStmt stmt, int number, int type, const void *buffer, int length);
/* Result column (from 1) converted into buffer by the column description
 * (type, width, terminated; offset ignored); *indicator -1 for NULL, else the
 * value's length. A value too long for the buffer is not cut: the buffer is
 * left empty, as for NULL, and the indicator exceeds the width. */
int DBBindCol(DBStmt stmt, int column, int bindtype, const RtColumnLayout *col,
              void *buffer, int *indicator);
int DBExecute(DBStmt stmt);
int DBFetchResults(DBStmt stmt);          /* 0 a row, 1 the end, else error */
int DBFreeResults(DBStmt stmt);           /* releases the statement */
int DBDriverType(DBStmt stmt);

/* where-clause kept on the handle for later reads ("" or blanks clear);
 * MISSING for a clause the database rejects. */
int DBFilter(int handle, const char *where);
int DBUpdate(int handle, int flag, const char *setlist, const char *condition);
int DBDelete(int handle, const char *condition);
/* Rows the last DBUpdate or DBDelete changed (0 after a failed one). */
long DBRowsChanged(void);
long DBCountRows(int handle, const char *condition);
int DBSumCol(int handle, const char *column, const char *condition, int decimals, double *sum);
const char *DBTableNamefd(int handle);     /* SQL table name or NULL */
int DBIsTablefd(int handle);               /* 1 for an SQL table */
int Ansisql(void);                          /* 0: full record layouts kept */
/* Nonzero: the database keeps the compact rows of the wide tables that have
 * them (their access functions convert); set before those tables are opened.
 * Both backends keep full records by default. */
void dbi_set_ansisql(int on);
/* length characters of text (<= 0: all) safe inside quotes; adds none. */
const char *DBStringToSQL(const char *text, int length);
const char *DBDateToSQL(const DBDate *date); /* 'YYYY-MM-DD' with quotes */
int DBDateFromLong(long day, DBDate *date);  /* 0, or -1 for a blank/bad day */
int DBDateFromDMY(const char *dmy, DBDate *date); /* "dd/mm/yy[yy]" */
/* Built-in expression: 7 = the first arg characters of column. */
const char *DBBuiltInFD(int function, const char *column, int arg);

#ifdef __cplusplus
}
#endif
#endif

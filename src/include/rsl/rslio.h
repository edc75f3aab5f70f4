/* Table input and print output of the report interpreter: the compiler's
 * table dictionary, the where-clause conditions, the query plan with its
 * access paths and join order, the join engine, the temporary record files
 * with their sort, and the output streams with their events and pages.
 * Everything is the calling thread's. */
#ifndef RSLIO_H
#define RSLIO_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "ddict.h"
#include "rslcomp.h"

/* An internal error: a case a routine does not handle (the run ends). */
[[noreturn]] void rsl_badcase(const char *routine);

/* ---- the table dictionary ---- */
/* The table symbol (kind V_TABLE) of a table name, made on first use; null
 * when the dictionary knows no such table. */
RslSymbol *db_tablesym(const char *name);
/* The report type of a column of a dictionary type code and length. */
RslType *dbtorsltype(int type_code, int length);
/* The table a selected field's column belongs to (null for other fields). */
RslSymbol *field_table(const RslSymbol *field);
/* Where table descriptions and record counts come from: the dictionary and
 * the company's tables unless a caller (a test) puts others in place. */
void tdict_set_describer(TableDescription *(*describe)(const char *name));
void plan_set_counter(long (*count)(const TableDescription *table));

/* ---- where-clause conditions ---- */
enum { WC_OUTER = 1, WC_OUTERDONE = 2, WC_COLUMN = 4, WC_REPORTED = 8, WC_PLACED = 16 };
struct WhereCond {
    int flags;
    int table_bit;               /* column condition: the bit of its table */
    RslSymbol *table;
    RslSymbol *column;           /* column condition: the field on the left */
    uint32_t other;              /* tables the other side (or the whole conjunct) needs */
    Rtree *expr;
    WhereCond *twin;             /* the next of its ring */
};

/* ---- the plan ---- */
struct ColumnCopy {
    const ColumnDescription *column;
    RslType *type;
    Rval *current;
    Rval *previous;
};
struct KeyBound {
    Rtree *lower;                /* null: the part has only upper bounds */
    const ColumnDescription *column;
    std::vector<WhereCond *> upper;
};
struct PlanStep {
    RslSymbol *table = nullptr;
    const TableDescription *desc = nullptr;
    int index = 0;               /* position among the table's keys */
    int bound = 0;               /* k */
    int mode = 4;                /* 1 equal, 2 from the prefix, 3 after it, 4 whole index */
    long cost = 0;               /* the access path's own cost */
    std::vector<KeyBound> bounds;
    std::vector<WhereCond *> filters;
    std::vector<ColumnCopy> copies;
    char *current = nullptr, *previous = nullptr, *held = nullptr;
    uint32_t group_mask = 0;
    int group = 0;
    int flags = 0;               /* 2 first of its level, 4 last of its level */
    int handle = -1;             /* the open table while a scan runs */
    bool scanning = false;
    std::string prefix;          /* the bound key text of the running scan */
};
struct JoinState;
struct QueryPlan {
    std::vector<WhereCond *> constants;
    std::vector<PlanStep> steps;
    std::vector<int> step_of_table;   /* by query table number */
    JoinState *state = nullptr;
    Rval *saved = nullptr;
    int sort = 0;
    uint32_t cost = 0;                /* the chosen order's cost (out-of-order bit included) */
    bool sql_tried = false;           /* SQL mode was tried at the first read */
    bool staged = false;              /* the rows come from the staged file */
};

/* The cheapest access path of a table under the available tables. */
struct AccessPath {
    int bound = 0;
    long cost = 0;
    int index = -1;
    bool range = false;
    WhereCond *lower[RT_MAX_KEY_PARTS] = {};
};
/* Whether the storage's key text of a column is built here (texts, whole
 * numbers, day numbers); the planner binds no key part of another kind. */
bool keyable(const ColumnDescription &column);
/* Plans one select input (called by checkouter for each). */
void plan_select(InputDecl *input);
/* The conditions of a where clause in source order (twins after their
 * first), against the query bits of the current select. */
void chopwhere(Rtree *where, std::vector<WhereCond *> &conditions);
int revrelop(int op);
/* The cost of n records read through an index of p parts, unique or not,
 * with k parts bound by equalities. */
long index_cost(long n, int k, int parts, int unique, int range);
uint32_t cost_extend(uint32_t p, uint32_t q);
int cost_better(uint32_t a, uint32_t b);
#define COST_OUT_OF_ORDER 0x80000000u

/* ---- temporary record files ---- */
struct RecFile {
    FILE *file;
    RslType *type;
    long size;
    long written;
    long read;
    char *path;
    int flags;                   /* 1: the data is in the second half */
    RecFile *next;
};
RecFile *rf_open(RslType *type);
void rf_write(RecFile *file, const Rval *cell);
void rf_read(RecFile *file, Rval *cell);
void rf_rewind(RecFile *file);
void rf_seekstart(RecFile *file);
int rf_eof(RecFile *file);
void rf_close(RecFile *file);
/* Sorts by the order list; answers the number of merge passes made. */
int rf_sort(RecFile *file, OrderItem **keys);
int s_offset(const RslType *type, const RslSymbol *field, long *offset);
void rf_cleanup(void);
/* The records a sort run holds (32 KB of them, at least one). */
long rf_runsize(long record_size);

/* ---- print forms of output events ---- */
struct FormField {
    std::string name;
    int line = 1;                /* from the section's first line, 1.. */
    int column = 1;
    int width = 1;
    bool right = false;          /* right-aligned */
    std::vector<std::pair<std::string, std::string>> translations;
};
struct Subform {
    std::string name;
    int height = 0;
    std::vector<std::string> text;    /* the fixed text of each line */
    std::vector<FormField> fields;    /* a name may occur more than once */
};
/* The block of a print form file (forms/<module>/<application>/<form>.prt,
 * then forms/<module>/, then forms/sys/), or null when the form has no such
 * block; a form file that cannot be read ends the run. */
const Subform *find_subform(const char *form, const char *subform);
/* A value as a field shows it: its translation, cut or padded to the width. */
std::string form_value(const FormField &field, const std::string &value);

/* ---- SQL mode ---- */
struct SqlParam {
    int type = 1;                /* bound as text */
    std::string text;
};
struct SqlColumn {
    int step;                    /* the plan step whose table it reads */
    const ColumnDescription *column;
    Rval *target;                /* the input record's cell */
    RslType *type;
    bool marker;                 /* the key text telling an outer row missing */
};
struct SqlQuery {
    std::string text;
    std::vector<SqlParam> params;
    std::vector<SqlColumn> columns;
};
/* System key RWSQL begins with ENABLE and NORWSQL is not set (asked once). */
int sql_mode_on(void);
void sql_mode_reset(void);
/* The alias of the n-th table of a statement: a..z, ba, bb, ... */
std::string sql_alias(int n);
/* The statement of a planned select in the dialect of driver (1 ANSI joins,
 * 4 joins marked (+), 5 and 6 this runtime's SQLite and PostgreSQL); false
 * with the reason when the select cannot be written. */
bool sql_build(InputDecl *input, QueryPlan *plan, int driver, SqlQuery *query, std::string *why);
/* Where the database names of tables come from (a test's names). */
void sql_set_namer(std::string (*namer)(const TableDescription *table));
/* The rows of a select read by one statement into a record file, in the
 * select's order; null when the engine is to read it (a warning said why). */
RecFile *sql_stage(RslSymbol *stream, InputDecl *input, QueryPlan *plan);

/* ---- transfer outputs ---- */
/* The columns a transfer table of the record gets (a money field f adds
 * f_c and f_t, a unit field f_n and f_d); ends the run on a repeated name. */
std::vector<std::string> transfer_columns(const RslType *record, const char *table);
/* Closes every transfer table of the run. */
void tr_closeall(void);

/* ---- outputs (besides rslstages.h) ---- */
/* Lines of the page of a paper type's counts (66 when they give none). */
int page_length_of(int first, int second);
/* Where printer outputs go: a file opened for the paper type and title,
 * with the page length it sets. Without one a printer output ends the run
 * naming the spooler as not available in this build. */
void ou_set_printer_opener(FILE *(*open)(const char *paper, const char *title, int *page_length));

/* ---- debug dumps (for a diagnosis build; the driver does not call them) ---- */
void dump_symbols(void);
void dump_io(const RslProgram *program);
void dump_tree(FILE *out, const Rtree *tree, int depth);
void dump_program(const Rtree *tree);
void prtype(const RslType *type);

#endif

/* The report compiler: the source reader and lexer, the parse tree with its
 * opcodes and built-in table, the symbols and types, the program sections
 * and the compiled program. All its state is the calling thread's. */
#ifndef RSLCOMP_H
#define RSLCOMP_H

#include <stdint.h>
#include <stdio.h>

#include "rslmsg.h"
#include "rslopcodes.h"
#include "rslvalue.h"

/* ---- opcodes (one row each in rslopcodes.h) ---- */
#define RSL_OPCODE_ENUM_ROW(opcode, number, ...) opcode = number,
enum RslOpcode { RSL_OPCODES(RSL_OPCODE_ENUM_ROW) };
#undef RSL_OPCODE_ENUM_ROW

/* What the opcode table says of one opcode. */
struct RslOpInfo {
    const char *name;           /* the dump's name, or null */
    const char *word;           /* a type message's word, or null */
    const char *call;           /* a built-in's name in report source, or null */
    int least, most;            /* a built-in's argument counts */
    int kind;                   /* a built-in's kind: 0 function, 1 procedure */
    const char *effect;         /* what it changes outside its value, or null */
};
/* The row of an opcode; null for a number no opcode has. */
const RslOpInfo *rsl_op_info(int op);

/* ---- tokens (the lexer's codes) ---- */
enum RslToken {
    T_EOF = -1, T_ERROR = 256, T_IDENT = 343, T_STRING = 344, T_INTEGER = 345, T_FLOATC = 346,
    T_BECOMES = 347, T_LE = 348, T_GE = 349, T_NE = 350
};

/* ---- symbols ---- */
enum RslSymbolKind { V_UNK = 0, V_VAR = 1, V_FIELD = 2, V_PROGPAR = 3, V_TABLE = 4 };
enum RslSymbolFlag {
    SF_INITIAL = 1, SF_DECLARED = 2, SF_CONSTANT = 16, SF_INPUT = 32, SF_OUTPUT = 64,
    SF_FIELDPARAM = 128, SF_FIXEDUNIT = 256
};

/* How deep the parser may recurse and a tree may grow: every recursive walk
 * of a tree (the checks, the planner, the evaluator, the executor) then
 * fits the stack of a thread, sanitizers included. */
enum { RSL_MOST_NESTING = 2400 };

struct Rtree {
    int op;
    int depth;                  /* levels of nodes from this one down, itself included */
    RslType *type;
    RslPos pos;
    union {
        struct { Rtree *left, *right; } kids;
        int32_t number;
        double real;
        const char *text;
        struct RslSymbol *symbol;
        RslType *typenode;
        MoneyVal *money;
        UnitVal *unit;
    } u;
};

struct RslSymbol {
    int kind;
    const char *name;           /* pooled */
    RslType *type;
    void *owner;                /* field: its record type; stream record: its declaration */
    int flags;
    int16_t field;
    RslPos pos;
    Rval value;                 /* the initial value */
    Rval *current;              /* the executor's cells */
    Rval *old;
    const void *column;         /* a table column's description */
    Rtree *path;                /* a bound field parameter's field path */
    RslSymbol *next;
};

RslType *rsl_symbol_type(const RslSymbol *s);

/* ---- source reader and lexer ---- */
void inc_openfile(FILE *stream, const char *name);
void inc_openstring(const char *text, const char *name);
int inc_getc(void);
void inc_ungetc(int c);
int inc_pop(void);
RslPos inc_position(void);
const char *inc_filename(int file);
void inc_adddir(const char *directory);
int yylex(void);
int rw_lookup(const char *word);
/* The value of the last token: the integer of an integer constant, else the
 * pooled text. */
int32_t lex_number(void);
const char *lex_text(void);
FILE *tf_open(const char *path, const char *mode);
void tf_close(FILE *stream);

/* ---- tree ---- */
Rtree *mknode(int op, Rtree *left, Rtree *right);
/* A node's depth past RSL_MOST_NESTING has been reported since the last
 * reset: the parser then gives up. */
int tree_too_deep(void);
void tree_depth_reset(void);
Rtree *mkint(int32_t n);
Rtree *mkvar(RslSymbol *s);
Rtree *mkstr(const char *text);
Rtree *mktype(RslType *t);
Rtree *mkleaf(int op);
Rtree *mkcall(const char *name, Rtree *args, int kind);
int listcount(const Rtree *list);
int listflat(Rtree **array, Rtree *list, int index);
int isconst(const Rtree *node);
Rtree *cvstatic(Rtree *node, RslType *target);
Rtree *negate_const(Rtree *node);
const char *str_intern(const char *text);
const char *opname(int op);
/* The built-in whose opcode it is: its name, or null. */
const char *builtin_name(int op);
void *mem_alloc(size_t size, const char *label);

/* ---- symbols and types ---- */
RslSymbol *sym_lookup(const char *name, const RslType *record);
RslSymbol *sym_declare(const char *name, int kind);
RslSymbol *sym_field(const char *name, RslType *record, int index);
void sym_walk(void (*action)(RslSymbol *), const RslType *record);
void sym_walkfields(void (*action)(RslSymbol *), const RslType *record);
RslType *ty_new(int kind);
RslType *ty_string(int length);
RslType *ty_record(int fields);
void ty_init(void);
RslType *ty_like(Rtree *variable, int record_wanted);
RslType *mklikegroup(Rtree *variables);
void dclvars(Rtree *declarations, int kind);
RslType *dclrecord(Rtree *declarations);
void sym_settype(RslSymbol *s, RslType *type, Rtree *initialiser);
void sym_init(RslSymbol *s, Rtree *initialiser);
RslSymbol *undot(Rtree *expression);
Rtree *resolve_name(const char *name, int global);
void where_check(Rtree *tree);
void scope_push(Rtree *variables);
void scope_pop(Rtree *variables);
void loop_push(const char *label);
void loop_pop(void);
int loop_depth(const char *label, const char *word);
int varcount(Rtree *declarations);
int extvardec(Rtree **array, Rtree *declarations, int index);

/* ---- compiler context (flags the grammar sets) ---- */
struct RslContext {
    int parameter_section;
    int program_section;
    int where_clause;
    int output_events;
    int event_kind;
    RslSymbol *record;          /* the input or output record being declared */
    RslSymbol *ordering;        /* the record an order list names */
    void *from;                 /* the tables of the select being read */
};
RslContext *rsl_context(void);

/* ---- sections and the compiled program ---- */
struct OrderItem {
    int direction;              /* 0 increasing, 1 decreasing, 2 not given */
    RslSymbol *column;
};
struct FromItem {
    int kind;                   /* 0 table, 1 outer group */
    RslSymbol *table;
    const char *index;
    FromItem *group;
    FromItem *next;
};
struct SelectSpec {
    Rtree *where;
    OrderItem **order;
    FromItem *from;
};
struct InputDecl {
    int kind;                   /* 0 select, 1 transfer, 2 interface */
    RslSymbol *record;
    SelectSpec *select;
    RslSymbol *table;
    const char *file;
    void *plan;
    InputDecl *next;
};
struct EventEntry {
    EventEntry *next;
    Rtree *group;
    Rtree *action;
    const char *form;
    const char *subform;
    void *loaded;
    int16_t print_rows, header_rows, trailer_rows;
};
struct PrintLayout {
    int destination;            /* 0 file, 1 printer */
    const char *name;
    const char *title;
    int margins[4];             /* top, bottom, left, right; -1 not given */
    OrderItem **order;
    EventEntry *events[7];
    int is_flag, sort_flag;
};
struct OutputDecl {
    int kind;                   /* 0 print, 1 transfer */
    RslSymbol *record;
    PrintLayout *layout;
    const char *file;
    OutputDecl *next;
};
struct RslProgram {
    InputDecl *inputs;
    OutputDecl *outputs;
    Rtree *program;
};

void io_addinput(InputDecl *declaration);
void io_addoutput(OutputDecl *declaration);
void io_program(Rtree *statements);
OrderItem **io_order(Rtree *list);
void io_route(EventEntry **list, const EventEntry *event, int kind, OrderItem **order);
void chk_filename(const char *name);
void chk_transname(const char *name);
int cm_result(RslProgram *program);

/* ---- the compiler ---- */
int rsl_compile(void);
int yyparse(void);

#endif

/* Report values: the kinds a report value may have and the 8-byte cell that
 * holds one (a text, money and unit value through a pointer to its payload),
 * the type node that goes with a cell, the statement-scoped value heap, and
 * the value operations of the interpreter. The kinds and the cell are part of
 * the library's services (rsl_services.h). */
#ifndef RSLVALUE_H
#define RSLVALUE_H

#include <stddef.h>
#include <stdio.h>

#include "rsl_services.h"

struct RslSymbol;

/* The null of the 32-bit kinds (date, integer, time, duration) and of the
 * double kinds (float, money amount, unit quantity). */
#define RSL_NULL_NUMBER 2147483647
#define RSL_NULL_REAL 1e37
/* A string cell is null when its first byte is this one. */
#define RSL_NULL_CHAR '\001'

struct RslType {
    int kind;                   /* ValueKind */
    int length;                 /* string: declared length */
    RslSymbol **fields;         /* record: field symbols, closed by a null */
};

struct RslValue {
    RslType *type;
    Rval cell;
};

struct HeapBlock;
struct HeapMark;
struct ValueHeap {
    HeapBlock *first;
    HeapBlock *current;
    size_t block_size;
    char *next;
    char *last;
    HeapMark *mark;
};

/* ---- heap ---- */
ValueHeap *heap_new(size_t size);
void heap_init(void);
ValueHeap *heap_current(void);
void heap_set_current(ValueHeap *heap);
void heap_free(ValueHeap *heap);
void *heap_alloc(ValueHeap *heap, size_t n);
void *heap_calloc(ValueHeap *heap, size_t count, size_t size);
char *heap_strdup(ValueHeap *heap, const char *s);
HeapMark *heap_mark(ValueHeap *heap);
void heap_release(ValueHeap *heap, HeapMark *mark);
void heap_pop(ValueHeap *heap);
/* Bytes held by the heap's blocks (for the tests of statement release). */
size_t heap_size(const ValueHeap *heap);

/* ---- basic types ---- */
RslType *ty_basic(int kind);           /* the thread's node of a kind; string: length 100 */
RslType *ty_heapnew(int kind, ValueHeap *heap);
RslType *ty_heapstring(int length, ValueHeap *heap);
const char *rsl_typename(int kind);

/* ---- cells ---- */
Rval *rsl_rval_new(const RslType *type, ValueHeap *heap);   /* heap null: dynamic memory */
Rval *rval_new(const RslType *type);
void rval_free(Rval *cell, const RslType *type);              /* a cell of dynamic memory */
Rval *rval_copy(Rval *dst, const Rval *src, const RslType *type);
Rval *rval_dup(const Rval *src, const RslType *type);
int rval_isnull(const Rval *cell, const RslType *type);
void rval_tonull(Rval *cell, const RslType *type);
MoneyVal *moneyval_new(ValueHeap *heap);
UnitVal *unitval_new(ValueHeap *heap);

/* ---- typed values ---- */
RslValue val_copy(RslValue v);
RslValue val_void(void);
RslValue val_today(void);
RslValue val_now(void);
int val_isnull(RslValue v);
RslValue val_cast(RslValue v, RslType *type);
int val_iszero(RslValue v);
int32_t val_toint(RslValue v);
int val_istrue(RslValue v);
double val_round(double x, double unit, int method);
double val_snap(double x);
/* The text form of a value (the string cast of an unlimited string). */
const char *val_text(RslValue v);

/* ---- interning and the string-overflow switch ---- */
const char *rsl_intern(const char *s);
void rsl_set_overflow_warnings(int on);

/* ---- date, time and duration texts ---- */
/* -1 when the text is no date / time / duration. */
int rsl_parse_date(const char *text);
int rsl_parse_time(const char *text);
int rsl_parse_duration(const char *text, int32_t *seconds);

/* The value printer of print statements outside output events and of the
 * debug dumps. */
void prval(FILE *stream, const Rval *cell, const RslType *type);

#endif

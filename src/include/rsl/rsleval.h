/* The operators and built-ins of the report language with their kind
 * checks, the picture formatters of `using', and the money and unit layers
 * the operators, the assignment and the value casts reach. */
#ifndef RSLEVAL_H
#define RSLEVAL_H

#include <stdint.h>

#include "rslcomp.h"

/* Operators (their own operand checks included). */
RslValue ev_addsub(int op, RslValue left, RslValue right);
RslValue ev_muldiv(int op, RslValue left, RslValue right);
RslValue ev_idiv(int op, RslValue left, RslValue right);
RslValue ev_rem(RslValue left, RslValue right);
RslValue ev_neg(RslValue operand);
RslValue ev_cat(const RslValue *items, size_t count);   /* the texts joined in one pass */
RslValue ev_slice(RslValue text, RslValue from, RslValue to);
RslValue ev_cmp(int op, RslValue left, RslValue right);
RslValue ev_andor(int op, RslValue left, RslValue right);
RslValue ev_not(RslValue operand);
RslValue ev_isnull(RslValue operand);
RslValue ev_clip(RslValue operand);
RslValue ev_space(RslValue operand);
RslValue ev_using(RslValue value, RslValue picture);
RslValue ev_trunc(RslValue operand);
RslValue ev_round(Rtree *arguments);
RslValue ev_tolower(RslValue operand);
/* The built-ins with their argument tree (units, money, names, system; the
 * procedures too, which give void). */
RslValue ev_builtin(int op, Rtree *arguments);
/* Whether ev_builtin works out this opcode as a function. */
int ev_builtin_function(int op);
/* A message of the given application and module into result (room for
 * RSL_MESSAGE_ROOM bytes); the caller's application context is kept.
 * Negative when the message is not there. */
enum { RSL_MESSAGE_ROOM = 200 };
int app_getmsg(char *result, const char *application, const char *module, const char *id);
/* The statement built-ins. */
void ev_background(void);
void ev_putenv(RslValue name, RslValue value);
void ev_writelog(RslValue text);
void ev_progress(RslValue text);

/* Money and units as the assignment and the value casts reach them. */
const char *money_base(void);
const char *money_deftype(void);
int money_precision(const char *currency);
void money_round(MoneyVal *money);
int unit_places(const UnitVal *unit);
RslValue unit_assign(Rval *target, RslValue value, int fixed_unit);

/* ---- kind checks ---- */
/* The result kind of op on the operands' kinds (right null for a one-operand
 * operator); ends the run when the operator may not take them. */
int ty_op(int op, const RslType *left, const RslType *right);
[[noreturn]] void ty_error(int op, const RslType *left, const RslType *right);
const char *ty_opname(int op);

/* ---- comparison helpers ---- */
/* 1 when exactly one is null or both are non-null and differ, else 0. */
int ev_differ(RslValue a, RslValue b);
/* 2 null, 0 true, 1 false. */
int ev_truth3(RslValue v);

/* ---- results ---- */
RslValue val_string(const char *text, size_t length);
RslValue val_int(int32_t n);
RslValue val_float(double x);
RslValue val_money(double amount, const char *currency, const char *currency_type);
RslValue val_unit(double quantity, const char *unit, int decimals);
/* The text of a value for the string operators: a string as it is, any
 * other kind through `clipped'; void when null. */
RslValue ev_textof(RslValue v);

/* ---- pictures ---- */
/* Each writes at most strlen(picture) characters and a NUL into out. */
int fmt_numeric(char *out, const char *picture, double value, int decimals);
/* The format override of number pictures (system key RWOVERRIDE "YES"):
 * pictures written with "." and ",", results in the national characters. */
void fmt_set_override(int on);
int fmt_date(char *out, const char *picture, int32_t day);
int fmt_time(char *out, const char *picture, int32_t seconds);
int fmt_duration(char *out, const char *picture, int32_t seconds);

/* ---- money ---- */
struct CurrencyRec;
const struct CurrencyRec *money_currency(const char *code);
int money_currency_known(const char *code);
const char *money_currency_description(const char *code);
double money_smallest_unit(const char *code);
/* The description of a currency type, or null when it is not defined. */
const char *money_curtype_description(const char *type);
/* The default currency type of a module and transaction type (null: none). */
const char *money_deftype_for(const char *module, const char *transaction_type);
/* In place into the target currency and type; null on failure. */
void money_ipconvert(MoneyVal *money, const char *target, const char *currency_type);
RslValue val_tomoney(RslValue v, const char *currency, const char *currency_type);
RslValue money_tobase(RslValue v);

/* ---- units ---- */
struct UnitRec;
const struct UnitRec *unit_lookup(const char *code);
/* The unit's code (which 1), description (2) or long description (3). */
const char *unit_text(const char *code, int which);
int unit_decimals(const char *code);
void un_convert(UnitVal *value, const char *target, char alternative);
RslValue val_tounit(RslValue v, const char *target, char alternative);
const char *unit_common(const char *a, const char *b);

#endif

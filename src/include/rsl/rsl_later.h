/* What the interpreter reaches of its later parts: the operators and
 * built-ins, money and units, table input, planning, output and transfer,
 * the screens. Each is defined in rsl_pending.cpp until it is built, and ends
 * the run naming itself. */
#ifndef RSL_LATER_H
#define RSL_LATER_H

#include "rslcomp.h"

struct ParamPrompt;

/* Operators (their own operand checks included). */
RslValue ev_addsub(int op, RslValue left, RslValue right);
RslValue ev_muldiv(int op, RslValue left, RslValue right);
RslValue ev_idiv(int op, RslValue left, RslValue right);
RslValue ev_rem(RslValue left, RslValue right);
RslValue ev_neg(RslValue operand);
RslValue ev_cat(RslValue left, RslValue right);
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
/* The built-ins with their argument tree (units, money, names, system). */
RslValue ev_builtin(int op, Rtree *arguments);
/* The statement built-ins. */
void ev_background(void);
void ev_putenv(RslValue name, RslValue value);
void ev_writelog(RslValue text);
void ev_progress(RslValue text);

/* Money and units. */
const char *money_base(void);
const char *money_deftype(void);
int money_precision(const char *currency);
void money_round(MoneyVal *money);
int unit_places(const UnitVal *unit);
RslValue unit_assign(Rval *target, RslValue value, int fixed_unit);

/* Tables: the compiler's dictionary, input rows, planning, transfer set-up. */
Rtree *rsl_findtable(const char *name, void *from);
RslSymbol *tdict_lookup(const char *name, int transfer);
RslType *mkinputrec(Rtree *columns, FromItem *from);
RslValue in_read(RslSymbol *stream);
RslValue var_dblvalue(Rtree *node, int old);
void checkouter(RslProgram *program);
void tr_newtrans(RslProgram *program);

/* Outputs. */
void ou_init(RslProgram *program);
void ou_end(void);
/* A print inside an output event (the program body prints itself). */
void ou_print_item(Rtree *statement, RslValue value, int event);
void ou_headtrail(int op, RslValue value);
void ou_retain(RslValue value);
void ou_need(RslValue value);
void ou_newpage(void);
void ou_write(RslSymbol *stream, Rtree *target);

/* Screens: messages in pop-ups, the parameter entry screen, block files. */
void rsl_popup(const char *title, const char *place, const char *text);
int param_screen(const char *form, int count, ParamPrompt *prompts);
void rsl_screen_startup(void);
void inc_openblock(const char *blockfile, const char *report, int encrypted);

#endif

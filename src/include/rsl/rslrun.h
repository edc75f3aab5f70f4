/* Running a compiled report: the statement executor with assignment, the
 * expression evaluator, and the driver (the command "rsl"). */
#ifndef RSLRUN_H
#define RSLRUN_H

#include "rslcomp.h"

/* ---- executor and assignment ---- */
void ex_stmt(Rtree *node, int event);
RslValue ev_assign(Rtree *target, RslValue value);
/* The type and value cell a variable or record.field denotes; which 0 the
 * current value, 1 the old one; context the record a field path is read in. */
Rval *var_lvalue(Rtree *node, int which, Rval *context, RslType **type);
RslSymbol *treetovar(Rtree *node);
int var_iscolumn(const Rtree *node);
void var_init(RslSymbol *symbol);
void var_initrecord(Rval *record, const RslType *type);
/* Assignment's type check: ends the run when T may not take a V. */
void ty_assign(const RslType *target, const RslType *value, int line);

/* ---- evaluator ---- */
RslValue ev_expr(Rtree *node);
RslValue ev_varvalue(Rtree *node);
RslValue ev_oldvalue(Rtree *node);

/* ---- driver ---- */
int rsl_main(int argc, char **argv);
void rsl_usage(void);
void prog_report(const char *title, const char *text);
void debug_flags(const char *letters);
int rsl_progress_on(void);
int rsl_overflow_on(void);
const char *rsl_report_name(void);
/* The module and application of the run (options -m and -a). */
const char *rsl_module_name(void);
const char *rsl_application_name(void);
/* On while the program runs: what reaches outside the report (a command)
 * is refused before, while the report compiles. */
void rsl_set_running(int on);

#endif

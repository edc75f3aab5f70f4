/* What the interpreter's compiler and driver reach of its other stages: table
 * input, planning, output and transfer, the screens and block sources. */
#ifndef RSL_STAGES_H
#define RSL_STAGES_H

#include "rslcomp.h"

struct ParamPrompt;

/* Tables: the compiler's dictionary, input rows, planning, transfer set-up. */
Rtree *rsl_findtable(const char *name, void *from);
RslSymbol *tdict_lookup(const char *name, int transfer);
RslType *mkinputrec(Rtree *columns, FromItem *from);
RslValue in_read(RslSymbol *stream);
RslValue var_dblvalue(Rtree *node, int old);
void checkouter(RslProgram *program);
void tr_newtrans(RslProgram *program);
/* One row of a transfer output into its table. */
void tr_write(RslSymbol *output);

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
/* The spool job of a printer output: the file its lines go to, with the
 * page length of the paper type. */
FILE *ou_openspool(const char *paper, const char *title, int *page_length);

/* Screens: messages in pop-ups, the parameter entry screen, block files. */
void rsl_popup(const char *title, const char *place, const char *text);
int param_screen(const char *form, int count, ParamPrompt *prompts);
void rsl_screen_startup(void);
void inc_openblock(const char *blockfile, const char *report, int encrypted);

#endif

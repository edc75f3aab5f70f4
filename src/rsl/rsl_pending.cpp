// The interpreter's later parts: table input and planning, outputs and
// transfers, screens and block files. A report that reaches one ends with a
// fatal error naming it.
#include "rsl_later.h"
#include "rslparam.h"

namespace {
[[noreturn]] void later(const char *what) { rsl_fatal(1, "%s is not available in this build", what); }
} // namespace

Rtree *rsl_findtable(const char *, void *) { later("rsl_findtable (table columns in a select)"); }
RslSymbol *tdict_lookup(const char *, int) { later("tdict_lookup (the table dictionary of select and transfer inputs)"); }
RslType *mkinputrec(Rtree *, FromItem *) { later("mkinputrec (the record of a select input)"); }
RslValue in_read(RslSymbol *) { later("in_read (reading an input)"); }
RslValue var_dblvalue(Rtree *, int) { later("var_dblvalue (table columns)"); }
void checkouter(RslProgram *) { later("checkouter (planning inputs)"); }
void tr_newtrans(RslProgram *) { later("tr_newtrans (transfer set-up)"); }
void ou_init(RslProgram *) { later("ou_init (output sections)"); }
void ou_end() { later("ou_end (output sections)"); }
void ou_print_item(Rtree *, RslValue, int) { later("ou_print_item (print in an output event)"); }
void ou_headtrail(int, RslValue) { later("ou_headtrail (header of, trailer of)"); }
void ou_retain(RslValue) { later("ou_retain (retain)"); }
void ou_need(RslValue) { later("ou_need (need)"); }
void ou_newpage() { later("ou_newpage (newpage)"); }
void ou_write(RslSymbol *, Rtree *) { later("ou_write (write)"); }
void rsl_popup(const char *, const char *, const char *) { later("rsl_popup (screen mode)"); }
int param_screen(const char *, int, ParamPrompt *) { later("param_screen (parameter entry screens)"); }
void rsl_screen_startup() { later("rsl_screen_startup (screen handling, -s)"); }
void inc_openblock(const char *, const char *, int) { later("inc_openblock (report block files, -i)"); }

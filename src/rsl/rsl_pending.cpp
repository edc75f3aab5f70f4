// The report values of columns other than texts are not built yet: the
// enquiry engine reads text columns only, and a report reaching another kind
// ends the run naming the reader.
#include <cstdlib>

#include "colio.h"
#include "korel.h"

extern "C" {

void col_read_value(const ColumnDescription *, const char *, Rval *)
{
    aborterr("col_read_value (number, date and time columns of reports) is not available in this build");
    std::abort();
}

void moneycol_read(const ColumnDescription *, const char *, MoneyVal *)
{
    aborterr("moneycol_read (money columns of reports) is not available in this build");
    std::abort();
}

void unitcol_read(const ColumnDescription *, const char *, UnitVal *)
{
    aborterr("unitcol_read (unit columns of reports) is not available in this build");
    std::abort();
}

}

// The interpreter's later parts: operators and built-ins, money and units,
// table input and planning, outputs and transfers, screens and block files.
// A report that reaches one ends with a fatal error naming it.
#include "rsl_later.h"
#include "rslparam.h"

namespace {
[[noreturn]] void later(const char *what) { rsl_fatal(1, "%s is not available in this build", what); }
} // namespace

RslValue ev_addsub(int, RslValue, RslValue) { later("ev_addsub (addition and subtraction)"); }
RslValue ev_muldiv(int, RslValue, RslValue) { later("ev_muldiv (multiplication and division)"); }
RslValue ev_idiv(int, RslValue, RslValue) { later("ev_idiv (div and mod)"); }
RslValue ev_rem(RslValue, RslValue) { later("ev_rem (remainder)"); }
RslValue ev_neg(RslValue) { later("ev_neg (negation)"); }
RslValue ev_cat(RslValue, RslValue) { later("ev_cat (concatenation)"); }
RslValue ev_slice(RslValue, RslValue, RslValue) { later("ev_slice (slicing)"); }
RslValue ev_cmp(int, RslValue, RslValue) { later("ev_cmp (comparison)"); }
RslValue ev_andor(int, RslValue, RslValue) { later("ev_andor (and, or)"); }
RslValue ev_not(RslValue) { later("ev_not (not)"); }
RslValue ev_isnull(RslValue) { later("ev_isnull (is null)"); }
RslValue ev_clip(RslValue) { later("ev_clip (clipped)"); }
RslValue ev_space(RslValue) { later("ev_space (spaces)"); }
RslValue ev_using(RslValue, RslValue) { later("ev_using (using pictures)"); }
RslValue ev_trunc(RslValue) { later("ev_trunc (trunc)"); }
RslValue ev_round(Rtree *) { later("ev_round (round)"); }
RslValue ev_tolower(RslValue) { later("ev_tolower (tolower)"); }
RslValue ev_builtin(int, Rtree *) { later("ev_builtin (the system, money and unit built-ins)"); }
void ev_background() { later("ev_background (background)"); }
void ev_putenv(RslValue, RslValue) { later("ev_putenv (putenv)"); }
void ev_writelog(RslValue) { later("ev_writelog (writelog)"); }
void ev_progress(RslValue) { later("ev_progress (progress)"); }
const char *money_base() { later("money_base (money values)"); }
const char *money_deftype() { later("money_deftype (money values)"); }
int money_precision(const char *) { later("money_precision (money values)"); }
void money_round(MoneyVal *) { later("money_round (money values)"); }
int unit_places(const UnitVal *) { later("unit_places (unit values)"); }
RslValue unit_assign(Rval *, RslValue, int) { later("unit_assign (unit values)"); }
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

// The statement executor and assignment: control flow with exit and continue
// across loops, the variables' value cells, old values, and the one-time
// initialisation before the program runs.
#include <cstdio>

#include "rslrun.h"
#include "rslstages.h"
#include "rsleval.h"

namespace {

// Runs statement trees. A list is walked in order, and each other statement runs under its own
// mark on the value heap, so its temporaries go when it ends and only what was copied into cells
// lives on. Assignment resolves its target tree to a cell, keeps the former value in the matching
// old cell, then converts and stores the new one. Start-up makes the cells of variables and
// program parameters; a name without cells gets them when it is first resolved.
thread_local int t_pending_exit = 0;
// Both counters hold the number of loops still to be dealt with; zero means normal running. While
// one is nonzero ex_stmt does nothing, which is how the rest of a loop body is skipped.
thread_local int t_pending_continue = 0;

Rtree *left(const Rtree *n) { return n->u.kids.left; }
Rtree *right(const Rtree *n) { return n->u.kids.right; }

int stream_class(const RslSymbol *s) { return s->flags & (SF_INPUT | SF_OUTPUT); }

// Assignment and comparison share one table: row the target, column the value.
bool assignable(int target, int value)
{
    static const char *const table[] = {
        "11111111", "11000000", "10111011", "10111011", "10111001", "10000100", "10110011", "10111011",
    };
    // Row 1, for example, takes only value kinds 0 and 1. Both kinds must lie in 0 to 7, the size
    // of the table.
    return table[target][value] == '1';
}

void run_while(Rtree *node, int event)
{
    ValueHeap *heap = heap_current();
    for (;;) {
        // The condition needs a mark of its own: the one ex_stmt set for the whole loop is
        // released only after the last round, so temporaries would pile up.
        HeapMark *mark = heap_mark(heap);
        const bool go = val_istrue(ev_expr(left(node)));
        heap_release(heap, mark);
        if (!go) return;
        ex_stmt(right(node), event);
        if (t_pending_continue) {
            // A count of 2 drops to 1 and leaves this loop; the loop around it then drops it to 0
            // and starts its next round.
            if (--t_pending_continue) return;
        } else if (t_pending_exit) {
            t_pending_exit--;
            return;
        }
    }
}

// The program body's print: the value on standard output; inside an output
// event, the print layer places it.
void run_print(Rtree *node, int event)
{
    RslValue v = ev_expr(right(node));
    if (event != -1) {
        ou_print_item(node, v, event);
        return;
    }
    prval(stdout, &v.cell, v.type);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void dispatch(Rtree *node, int event)
{
    switch (node->op) {
    case O_IF:
        if (val_istrue(ev_expr(left(node)))) ex_stmt(left(right(node)), event);
        else ex_stmt(right(right(node)), event);
        return;
    case O_WHILE: run_while(node, event); return;
    // The number under the node counts the loops beyond the innermost: 0 stores 1 and leaves one
    // loop, 1 stores 2 and leaves two.
    case O_EXIT: t_pending_exit = left(node)->u.number + 1; return;
    case O_CONTINUE: t_pending_continue = left(node)->u.number + 1; return;
    case O_PRINT: run_print(node, event); return;
    case O_HEADER: case O_TRAILER: ou_headtrail(node->op, ev_expr(left(node))); return;
    case O_RETAIN: ou_retain(ev_expr(left(node))); return;
    case O_NEED: ou_need(ev_expr(left(node))); return;
    case O_NEWPAGE: ou_newpage(); return;
    case O_ASSIGN: {
        RslValue v = ev_expr(right(node));
        ev_assign(left(node), v);
        return;
    }
    case O_WRITE: {
        Rtree *stream = left(node);
        if (stream->op != O_VAR || !(stream->u.symbol->flags & SF_OUTPUT))
            rsl_runerror(node->pos.line, "can only `write' to an output stream");
        ou_write(stream->u.symbol, right(node));
        return;
    }
    default:
        if (const RslOpInfo *info = rsl_op_info(node->op); info && info->kind == 1) {
            ev_builtin(node->op, left(node));
            return;
        }
        rsl_runerror(node->pos.line, "illegal statement");
    }
}

// Cells for a name the start of the run left without them (a table name of
// "dbdefine"): made for the rest of the run, outside every statement's heap.
void give_cells(RslSymbol *s)
{
    RslType *type = rsl_symbol_type(s);
    s->current = rsl_rval_new(type, nullptr);
    s->old = rsl_rval_new(type, nullptr);
    if ((s->flags & SF_INITIAL) && type->kind != VK_RECORD) rval_copy(s->current, &s->value, type);
}

} // namespace

// The pending test comes first so that the right half of a list is skipped once the left half has
// met an exit or continue.
void ex_stmt(Rtree *node, int event)
{
    if (!node || t_pending_exit || t_pending_continue) return;
    if (node->op == O_LIST) {
        ex_stmt(left(node), event);
        ex_stmt(right(node), event);
        return;
    }
    ValueHeap *heap = heap_current();
    HeapMark *mark = heap_mark(heap);
    rsl_set_line(node->pos.line);
    dispatch(node, event);
    heap_release(heap, mark);
}

// Types are compared by address first, so a record can be assigned only to its own type, even
// where another has the same fields. A void value passes for any target but a record.
void ty_assign(const RslType *target, const RslType *value, int line)
{
    if (target == value) return;
    if (target->kind == VK_RECORD || value->kind == VK_RECORD)
        rsl_runerror(line, "assignment between different record types");
    if (value->kind == VK_VOID) return;
    if (!assignable(target->kind, value->kind))
        rsl_runerror(line, "assignment from type `%s' to type `%s'", rsl_typename(value->kind), rsl_typename(target->kind));
}

int var_iscolumn(const Rtree *node)
{
    return node->op == O_DOT && left(node)->op == O_VAR && left(node)->u.symbol->kind == V_TABLE;
}

RslSymbol *treetovar(Rtree *node)
{
    while (node->op == O_DOT) node = left(node);
    return node->op == O_VAR ? node->u.symbol : nullptr;
}

// A nonzero which asks for the old cell. With a context record, a plain name means a field of that
// record and not a variable.
Rval *var_lvalue(Rtree *node, int which, Rval *context, RslType **type)
{
    if (node->op == O_VAR) {
        RslSymbol *s = node->u.symbol;
        *type = rsl_symbol_type(s);
        if (context) return context->fields[s->field];
        if (!s->current) give_cells(s);
        return which ? s->old : s->current;
    }
    if (node->op == O_DOT) {
        RslType *record_type = nullptr;
        Rval *record = var_lvalue(left(node), which, context, &record_type);
        RslSymbol *f = right(node)->u.symbol;
        // Such a field stands for a path, which is resolved again with the record just found as
        // context, so its names pick fields inside that record.
        if ((f->flags & SF_FIELDPARAM) && f->path) return var_lvalue(f->path, which, record, type);
        *type = rsl_symbol_type(f);
        return record->fields[f->field];
    }
    rsl_runerror(node->pos.line, "internal error: var_lvalue");
}

RslValue ev_assign(Rtree *target, RslValue value)
{
    const int line = target->pos.line;
    if (var_iscolumn(target)) rsl_runerror(line, "assignment to a database column");
    RslSymbol *v = treetovar(target);
    if (!v) rsl_runerror(line, "internal error: var_lvalue");
    if (v->flags & SF_CONSTANT) rsl_runerror(line, "assignment to a constant");
    RslType *type = nullptr;
    Rval *cell = var_lvalue(target, 0, nullptr, &type);
    if (!stream_class(v)) {
        RslType *old_type = nullptr;
        Rval *old = var_lvalue(target, 1, nullptr, &old_type);
        // With 3 in the cell and 5 assigned, old becomes 3. This has to come before the cell is
        // written.
        rval_copy(old, cell, type);
    }
    if (type->kind == VK_UNIT) value = unit_assign(cell, value, (v->flags & SF_FIXEDUNIT) != 0);
    RslValue converted = value;
    if (value.type != type) {
        ty_assign(type, value.type, line);
        converted = val_cast(value, type);
    }
    if (type->kind == VK_MONEY && !val_isnull(converted)) money_round(converted.cell.money);
    rval_copy(cell, &converted.cell, type);
    // The result is the value before the cast and the money rounding, so it can differ from what
    // the cell now holds.
    return value;
}

void var_initrecord(Rval *record, const RslType *type)
{
    for (int i = 0; type->fields && type->fields[i]; i++) {
        RslSymbol *f = type->fields[i];
        // A nested record takes its initial values from its own fields; an initial flag on the
        // record field itself is not looked at.
        if (f->type && f->type->kind == VK_RECORD) var_initrecord(record->fields[i], f->type);
        else if (f->flags & SF_INITIAL) rval_copy(record->fields[i], &f->value, f->type);
    }
}

void var_init(RslSymbol *s)
{
    if (s->kind != V_VAR && s->kind != V_PROGPAR) return;
    RslType *type = rsl_symbol_type(s);
    if (type->kind == VK_VOID) return;
    if (type->kind == VK_RECORD) {
        s->current = rval_new(type);
        s->old = rval_new(type);
        var_initrecord(s->current, type);
        return;
    }
    s->current = (s->flags & SF_INITIAL) ? rval_dup(&s->value, type) : rval_new(type);
    s->old = rval_new(type);
}

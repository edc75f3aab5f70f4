// Dumps of a compiled report for its writer's diagnosis: the symbols, the
// input and output sections with their queries and layouts, and the
// program tree. Symbol lines and type names go to standard error, the rest
// to standard output.
#include <cstdio>

#include "rslio.h"
#include "rslrun.h"

namespace {

// Renders compiled structures as text through recursive walkers that share one tree printer,
// dump_tree. Where clauses, the actions of layout events and the main program pass through it, and
// nesting shows as leading tabs. dump_symbols hands dump_global to sym_walk, and dump_symbol then
// descends into record fields. dump_io follows the linked lists of inputs and outputs before it
// prints the program tree. Two streams are in use, so dump_symbols must flush its heading before
// the symbol lines go out on the other one.
void tabs(FILE *out, int depth)
{
    for (int i = 0; i < depth; i++) std::fputc('\t', out);
}

// Symbols and record types are shown by address, so that lines about the same object can be
// matched. A record's fields are left to the recursion below, not to prtype, which would list them
// a second time.
void dump_symbol(RslSymbol *s, int depth)
{
    tabs(stderr, depth);
    std::fprintf(stderr, "`%s' (%lx) kind:%d ", s->name, (unsigned long)(uintptr_t)s, s->kind);
    const RslType *type = rsl_symbol_type(s);
    if (type->kind == VK_RECORD) std::fprintf(stderr, "type:%lx ", (unsigned long)(uintptr_t)type);
    else prtype(type);
    if (s->kind == V_FIELD) std::fprintf(stderr, "owner:%lx ", (unsigned long)(uintptr_t)s->owner);
    // The current cell is null until the run gives the variable storage, and the value is then
    // left out.
    if ((s->kind == V_VAR || s->kind == V_PROGPAR) && type->kind != VK_RECORD && s->current) prval(stderr, s->current, type);
    std::fputc('\n', stderr);
    // The field array ends with a null pointer and may itself be absent. Tables are record-typed
    // too, but their columns are not listed.
    if (type->kind == VK_RECORD && s->kind != V_TABLE)
        for (int i = 0; type->fields && type->fields[i]; i++) dump_symbol(type->fields[i], depth + 1);
}

void dump_global(RslSymbol *s) { dump_symbol(s, 0); }

void dump_order(OrderItem **order)
{
    for (int i = 0; order && order[i]; i++)
        std::printf("\t`%s' %s\n", order[i]->column ? order[i]->column->name : "?",
                    order[i]->direction == 0 ? "increasing" : order[i]->direction == 1 ? "decreasing" : " -");
}

// Kind 1 holds a nested list, printed by recursion: a table a followed by a group of b and c gives
// "a, outer (b, c)".
void dump_from(const FromItem *from)
{
    for (const FromItem *i = from; i; i = i->next) {
        if (i != from) std::fputs(", ", stdout);
        if (i->kind == 1) {
            std::fputs("outer (", stdout);
            dump_from(i->group);
            std::fputs(")", stdout);
            continue;
        }
        std::fputs(i->table ? i->table->name : "?", stdout);
        if (i->index) std::printf(" index %s", i->index);
    }
}

void dump_query(const SelectSpec *q)
{
    std::fputs("from:\n\t", stdout);
    if (q && q->from) dump_from(q->from);
    else std::fputs("no query tree", stdout);
    std::fputc('\n', stdout);
    if (q && q->where) {
        std::fputs("where:\n", stdout);
        dump_tree(stdout, q->where, 0);
        std::fputc('\n', stdout);
    }
    // The dots say only that an order exists; dump_order then lists its columns, and prints
    // nothing for a null array.
    std::printf("orderby %s\n", q && q->order ? "..." : "-none-");
    if (q) dump_order(q->order);
}

// Indexed by the event number in dump_layout, so the order must match the layout's events array
// and the length its loop bound of 7.
const char *const kEvents[] = {"before first row", "header", "before", "row", "after", "after last row", "trailer"};

void dump_layout(const PrintLayout *l)
{
    std::printf("%s \"%s\"\n", l->destination ? "paper type" : "file", l->name ? l->name : "");
    const char *const sides[] = {"top", "bottom", "left", "right"};
    for (int i = 0; i < 4; i++) std::printf("\t%s margin = %d\n", sides[i], l->margins[i]);
    std::printf("order%s %s\n", l->is_flag ? "is" : "by", l->order ? "..." : "-none-");
    dump_order(l->order);
    for (int e = 0; e < 7; e++) {
        const EventEntry *entry = l->events[e];
        if (!entry) continue;
        std::printf("Event: %s", kEvents[e]);
        if (entry->group) {
            // For a dotted reference just the right-hand name is printed; a group that does not
            // end in a variable adds nothing to the line.
            const Rtree *g = entry->group->op == O_DOT ? entry->group->u.kids.right : entry->group;
            if (g && g->op == O_VAR) std::printf(" `%s'", g->u.symbol->name);
        }
        if (entry->form) std::printf(" form:`%s'", entry->form);
        if (entry->subform) std::printf(" subform:`%s'", entry->subform);
        std::fputs("\n-action:\n", stdout);
        dump_tree(stdout, entry->action, 0);
    }
}

} // namespace

void prtype(const RslType *type)
{
    const char *const names[] = {"T_STR", "T_DATE", "T_FLOAT", "T_INT", "T_CASH", "T_TIME", "T_DUR", "T_UNIT", "T_REC", "T_VOID"};
    // The kind subscripts the names array, so the range test must come before the lookup.
    if (type->kind < 0 || type->kind > VK_VOID) rsl_badcase("prtype");
    std::fprintf(stderr, "%s ", names[type->kind]);
    if (type->kind != VK_RECORD) return;
    std::fputs("( ", stderr);
    for (int i = 0; type->fields && type->fields[i]; i++) std::fprintf(stderr, "%s ", type->fields[i]->name);
    std::fputs(") ", stderr);
}

void dump_symbols(void)
{
    std::fputs("\n----- Symbols:\n\n", stdout);
    // Without this flush the heading could stay in the buffer and appear after the symbols, which
    // go to standard error.
    std::fflush(stdout);
    sym_walk(dump_global, nullptr);
}

void dump_tree(FILE *out, const Rtree *t, int depth)
{
    // List nodes print no line of their own. Their left sides are printed at the same depth while
    // the loop follows the right links, so a long statement list does not deepen the recursion.
    while (t && t->op == O_LIST) {
        dump_tree(out, t->u.kids.left, depth);
        t = t->u.kids.right;
        // A list that ends in null stops here; a null reached any other way is shown as "-".
        if (!t) return;
    }
    tabs(out, depth);
    if (!t) {
        std::fputs("-\n", out);
        return;
    }
    std::fprintf(out, "%d,%d: %s", t->pos.line, t->pos.column, opname(t->op));
    // Opcodes above O_LEAFSTART keep a payload in the union where other nodes keep their children,
    // so this branch must return before the child links are read.
    if (t->op > O_LEAFSTART) {
        switch (t->op) {
        case O_TYPE: std::fprintf(out, " %ld", (long)(t->u.typenode ? t->u.typenode->kind : -1)); break;
        case O_ID: case O_STR: std::fprintf(out, " %s", t->u.text ? t->u.text : ""); break;
        case O_VAR:
            if (t->u.symbol) std::fprintf(out, " %s %d", t->u.symbol->name, t->u.symbol->kind);
            else std::fputs(" ???", out);
            break;
        case O_INT: std::fprintf(out, " %ld", (long)t->u.number); break;
        case O_FLOAT: std::fprintf(out, " %g", t->u.real); break;
        case O_MONEYVAL:
            if (t->u.money) std::fprintf(out, " %g(%s)", t->u.money->amount, t->u.money->currency ? t->u.money->currency : "(null)");
            break;
        case O_UNITVAL:
            if (t->u.unit) std::fprintf(out, " %g(%s)", t->u.unit->quantity, t->u.unit->unit ? t->u.unit->unit : "(null)");
            break;
        default: break;
        }
        std::fputc('\n', out);
        return;
    }
    std::fputc('\n', out);
    // A missing operand still prints "-", so a node with a left child alone cannot be mistaken for
    // one with a right child alone.
    dump_tree(out, t->u.kids.left, depth + 1);
    dump_tree(out, t->u.kids.right, depth + 1);
}

void dump_program(const Rtree *tree) { dump_tree(stdout, tree, 0); }

void dump_io(const RslProgram *program)
{
    std::fputs("----- Input:\n\n", stdout);
    for (const InputDecl *i = program->inputs; i; i = i->next) {
        std::printf("input var %s ", i->record ? i->record->name : "?");
        if (i->kind == 0) {
            std::fputs("select\n", stdout);
            dump_query(i->select);
        } else {
            std::printf("%s %s\n", i->kind == 1 ? "transfer" : "interface",
                        i->kind == 1 ? (i->table ? i->table->name : "?") : (i->file ? i->file : "?"));
        }
        std::fputc('\n', stdout);
    }
    std::fputs("----- Output:\n\n", stdout);
    for (const OutputDecl *o = program->outputs; o; o = o->next) {
        std::printf("output var %s ", o->record ? o->record->name : "?");
        if (o->kind == 0) {
            std::fputs("print\n", stdout);
            dump_layout(o->layout);
        } else {
            std::printf("transfer %s\n", o->file ? o->file : "?");
        }
        std::fputc('\n', stdout);
    }
    std::fputs("----- Program:\n\n", stdout);
    dump_program(program->program);
    std::fflush(stdout);
}

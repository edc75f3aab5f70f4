// The input, output and program sections the grammar collects into the
// compiled program, the order of print events, and the file-name checks.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "rslcomp.h"

namespace {

thread_local InputDecl *t_inputs = nullptr;
thread_local OutputDecl *t_outputs = nullptr;
thread_local Rtree *t_program = nullptr;
thread_local bool t_have_program = false;

template <typename T> void append(T **list, T *item)
{
    while (*list) list = &(*list)->next;
    *list = item;
}

// The 1-based place in the order list of the column the group expression
// names; 0 when none.
int key_position(const EventEntry *event, OrderItem **order)
{
    if (!event->group || !order) return 0;
    const Rtree *g = event->group;
    const RslSymbol *s = g->op == O_DOT ? (g->u.kids.right->op == O_VAR ? g->u.kids.right->u.symbol : nullptr)
                         : g->op == O_VAR ? g->u.symbol : nullptr;
    for (int i = 0; order[i]; i++)
        if (order[i]->column == s) return i + 1;
    return 0;
}

EventEntry *copy_event(const EventEntry *e)
{
    EventEntry *c = static_cast<EventEntry *>(mem_alloc(sizeof(EventEntry), "Routevent"));
    *c = *e;
    c->next = nullptr;
    return c;
}

} // namespace

void io_addinput(InputDecl *declaration)
{
    InputDecl *c = static_cast<InputDecl *>(mem_alloc(sizeof(InputDecl), "input structure"));
    *c = *declaration;
    c->next = nullptr;
    if (c->record) c->record->owner = c;
    append(&t_inputs, c);
}

void io_addoutput(OutputDecl *declaration)
{
    OutputDecl *c = static_cast<OutputDecl *>(mem_alloc(sizeof(OutputDecl), "output structure"));
    *c = *declaration;
    c->next = nullptr;
    if (c->record) c->record->owner = c;
    append(&t_outputs, c);
}

void io_program(Rtree *statements)
{
    if (t_have_program) compile_error("can have at most one program section");
    t_have_program = true;
    t_program = statements;
}

OrderItem **io_order(Rtree *list)
{
    const int n = listcount(list);
    if (!n) return nullptr;
    Rtree **items = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(n + 1), "order structure"));
    listflat(items, list, 0);
    OrderItem **order = static_cast<OrderItem **>(mem_alloc(sizeof(OrderItem *) * (size_t)(n + 1), "order structure"));
    for (int i = 0; i < n; i++) {
        Rtree *item = items[i];
        order[i] = static_cast<OrderItem *>(mem_alloc(sizeof(OrderItem), "order"));
        order[i]->direction = item->op == O_ORDERUP ? 0 : item->op == O_ORDERDOWN ? 1 : 2;
        Rtree *column = item->op == O_ORDERUP || item->op == O_ORDERDOWN ? item->u.kids.left : item;
        order[i]->column = undot(column);
    }
    std::free(items);
    return order;
}

void io_route(EventEntry **list, const EventEntry *event, int kind, OrderItem **order)
{
    const int position = key_position(event, order);
    EventEntry **at = list;
    if (position)
        for (; *at; at = &(*at)->next) {
            const int p = key_position(*at, order);
            if (p && ((kind == 2 && position <= p) || (kind == 4 && p <= position))) break;
        }
    else
        while (*at) at = &(*at)->next;
    if (!*at || !position || key_position(*at, order) != position) {
        EventEntry *c = copy_event(event);
        c->next = *at;
        *at = c;
        return;
    }
    EventEntry *found = *at;
    if (!found->action) {
        EventEntry *next = found->next;
        *found = *event;
        found->next = next;
        return;
    }
    EventEntry *c = copy_event(event);
    if (kind == 2) {
        c->next = found->next;
        found->next = c;
    } else {
        c->next = found;
        *at = c;
    }
}

// A name is an output file of the output directory, or an absolute path
// (kept as the report gives it); a relative name is one file name, and
// never ".." (which would name the directory above).
void chk_filename(const char *name)
{
    if (std::strcmp(name, "/dev/null") == 0) return;
    const bool absolute = name[0] == '/';
    for (const char *p = name; *p; p++) {
        if (!std::isgraph((unsigned char)*p)) compile_error("bad filename `%s'", name);
        else if (*p == '/' && !absolute) compile_error("bad filename `%s' (pathnames not allowed)", name);
    }
    if (!absolute && std::strcmp(name, "..") == 0) compile_error("bad filename `%s' (`..' not allowed)", name);
}

void chk_transname(const char *name)
{
    // A transfer file is a table of the transfer directory: never a path.
    if (name[0] == '/') compile_error("bad filename `%s' (pathnames not allowed)", name);
    chk_filename(name);
    for (const char *p = name; *p; p++)
        if (*p == '.') compile_error("bad filename `%s' (no dots allowed in transfer filenames)", name);
}

int cm_result(RslProgram *program)
{
    program->inputs = t_inputs;
    program->outputs = t_outputs;
    program->program = t_program;
    t_inputs = nullptr;
    t_outputs = nullptr;
    t_program = nullptr;
    t_have_program = false;   // the program is handed over: a later compile starts afresh
    return compile_error_count();
}

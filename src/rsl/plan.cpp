// Planning the select inputs once the report has compiled: the where clause
// cut into conditions, a cost per table and index, a best-first search over
// join orders per level (outer groups after the tables around them), and
// the steps the join engine runs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "rslstages.h"
#include "rslio.h"

namespace {

constexpr uint32_t kCostBits = 0x7FFFFFFFu;

// Numbers start at 1 and outlive a select, while t_bitmap gives a number its bit in the current
// select alone and is reset to -1 by plan_select.
thread_local std::unordered_map<const RslSymbol *, int> t_numbers;   // for the whole program
thread_local int t_next_number = 1;
thread_local int t_bitmap[100];
thread_local uint32_t t_outer_bits = 0;      // tables inside outer groups (this select)
thread_local long (*t_counter)(const TableDescription *) = nullptr;

// One table item of a level, with its query bit.
struct Item {
    FromItem *from;
    int bit;
};

int table_number(const RslSymbol *table)
{
    auto it = t_numbers.find(table);
    return it == t_numbers.end() ? 0 : it->second;
}

int table_bit(const RslSymbol *table)
{
    const int n = table_number(table);
    if (n < 1 || n > 99 || t_bitmap[n] < 0) rsl_fatal(1, "tried to map illegal table number");
    return t_bitmap[n];
}

// The table and column of a column reference (a chain of dots whose
// leftmost operand names a table), else false.
bool column_ref(Rtree *n, RslSymbol **table, RslSymbol **column)
{
    // In a chain such as t.a.b the leftmost name gives the table and the right operand of the
    // outermost dot gives the column. The outputs are set only when the answer is true.
    if (!n || n->op != O_DOT) return false;
    Rtree *left = n;
    while (left->op == O_DOT) {
        left = left->u.kids.left;
        if (!left) cm_badtree("chopwhere");
    }
    if (left->op != O_VAR) cm_badtree("chopwhere");
    if (left->u.symbol->kind != V_TABLE) return false;
    Rtree *right = n->u.kids.right;
    if (!right || right->op != O_VAR) return false;
    *table = left->u.symbol;
    *column = right->u.symbol;
    return true;
}

bool usable(int op) { return op == O_EQ || op == O_LT || op == O_LE || op == O_GE || op == O_GT; }
bool lower_op(int op) { return op == O_EQ || op == O_GT || op == O_GE; }
bool upper_op(int op) { return op == O_EQ || op == O_LT || op == O_LE; }

uint32_t table_mask(const Rtree *n)
{
    if (!n) return 0;
    if (n->op == O_VAR) {
        const RslSymbol *s = n->u.symbol;
        return s && s->kind == V_TABLE && table_number(s) > 0 ? 1u << table_bit(s) : 0;
    }
    if (n->op >= O_LEAFSTART) return 0;
    return table_mask(n->u.kids.left) | table_mask(n->u.kids.right);
}

// 0 no column of a from-list table, 1 a main-level table's, 2 one inside an outer group.
int node_table_class(Rtree *n)
{
    while (n && (n->op == O_DOT || n->op == O_SLICE)) n = n->u.kids.left;
    if (!n || n->op != O_VAR || n->u.symbol->kind != V_TABLE || !table_number(n->u.symbol)) return 0;
    return (t_outer_bits >> table_bit(n->u.symbol)) & 1 ? 2 : 1;
}

// Looks at equalities alone. A column condition gets WC_OUTER when its left side lies inside an
// outer group and its right side is a table column too. Of a condition and its twin at most one is
// marked, since the second sees the flag on the first.
void outer_relation(WhereCond *c)
{
    if (c->flags & WC_OUTERDONE) return;
    c->flags |= WC_OUTERDONE;
    Rtree *n = c->expr;
    while (n && n->op < O_LEAFSTART && n->op != O_EQ) n = n->u.kids.left;
    if (!n || n->op != O_EQ) return;
    const int l = node_table_class(n->u.kids.left), r = node_table_class(n->u.kids.right);
    if (c->flags & WC_COLUMN) {
        if (l == 2 && (r == 1 || r == 2) && !(c->twin != c && (c->twin->flags & WC_OUTER))) c->flags |= WC_OUTER;
    } else if (l == 2) {
        std::swap(n->u.kids.left, n->u.kids.right);
    }
}

WhereCond *new_cond(Rtree *expr)
{
    WhereCond *c = static_cast<WhereCond *>(mem_alloc(sizeof(WhereCond), "where condition"));
    c->expr = expr;
    c->twin = c;
    return c;
}

uint32_t needs(const WhereCond *c) { return c->other | ((c->flags & WC_COLUMN) ? 1u << c->table_bit : 0); }

// Takes the conditions that can be evaluated with the available tables and have no place yet.
// plan_select calls it with no tables and plan_level after each table, so a condition lands at the
// earliest step where its tables are read.
std::vector<WhereCond *> mkfilter(std::vector<WhereCond *> &conds, uint32_t available)
{
    std::vector<WhereCond *> out;
    for (WhereCond *c : conds) {
        if (c->flags & WC_PLACED) continue;
        if ((needs(c) & ~available) != 0) continue;
        out.push_back(c);
        WhereCond *r = c;
        // A twin states the same comparison with its sides exchanged, so the whole ring is marked
        // and the test is not made twice.
        do {
            r->flags |= WC_PLACED;
            r = r->twin;
        } while (r != c);
    }
    return out;
}

WhereCond *choosewhere(const RslSymbol *table, const RslSymbol *column, uint32_t available,
                       const std::vector<WhereCond *> &conds, bool lower)
{
    WhereCond *taken = nullptr;
    for (WhereCond *c : conds) {
        if (!(c->flags & WC_COLUMN) || c->table != table || c->column != column) continue;
        // The column's own table need not be available, as it is the one about to be read; only
        // the other side must be computable.
        if ((c->other & ~available) != 0) continue;
        const int op = c->expr->op;
        if (lower ? !lower_op(op) : !upper_op(op)) continue;
        if (!taken) taken = c;
        else if (op == O_EQ && taken->expr->op != O_EQ) taken = c;
    }
    return taken;
}

// Collects every upper bound of the column, not just one. needs() includes the column's own table,
// so that table must be in the available set, and mkfilter must not have placed the conditions
// yet.
std::vector<WhereCond *> upper_bounds(const RslSymbol *table, const RslSymbol *column, const std::vector<WhereCond *> &conds,
                                      uint32_t available)
{
    std::vector<WhereCond *> out;
    for (WhereCond *c : conds)
        if (!(c->flags & WC_PLACED) && (c->flags & WC_COLUMN) && c->table == table && c->column == column &&
            (needs(c) & ~available) == 0 && upper_op(c->expr->op))
            out.push_back(c);
    return out;
}

// Runs for each best_access call, also within the search, and without a counter it opens the table
// and counts its rows each time. A table that can't be opened or counted is fatal.
long nrecords(const TableDescription *d)
{
    if (t_counter) return t_counter(d);
    const std::string path = buildpath(d->location, d->descriptor);
    const int h = dbi_genopen(path.c_str(), d->name, DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) rsl_fatal(1, "cannot open table %s (%s): %s", d->name, path.c_str(), ErrcodeName(h));
    const long n = DBCountRows(h, nullptr);
    dbi_close(h, 0);
    if (n < 0) rsl_fatal(1, "cannot count the rows of table %s (%s)", d->name, path.c_str());
    return n;
}

bool index_named(const TableDescription *d, int k, const char *name)
{
    if (!name) return true;
    const KeyDescription &key = d->keys[k];
    const std::string n = name;
    return n == "key" + std::to_string(key.number) || (key.nparts > 0 && n == key.parts[0].name);
}

const RslSymbol *part_field(const RslSymbol *table, const ColumnDescription &part)
{
    return sym_lookup(str_intern(part.name), table->type);
}

// Whether the storage's key text of a column can be built here (texts,
// whole numbers, day numbers); other key parts are left unbound.
} // namespace

bool keyable(const ColumnDescription &c)
{
    switch (c.type) {
    case 1: case 61: return c.width > 0;
    case 3: case 51: case 52: return c.width == 1 || c.width == 2 || c.width == 4 || c.width == 8;
    case 7: return c.width == 4;
    default: return false;
    }
}

namespace {

// Prices the indexes of a table and returns the cheapest; on equal cost the earlier index wins. A
// forced position overrides the required name. Without a description or a fitting index the path
// comes back as constructed.
AccessPath best_access(const RslSymbol *table, uint32_t available, const std::vector<WhereCond *> &conds,
                       const char *required, int forced)
{
    const TableDescription *d = static_cast<const TableDescription *>(table->column);
    AccessPath best;
    if (!d) return best;
    long n = nrecords(d);
    if (n < 1) n = 1;
    for (int i = 0; i < d->nkeys; i++) {
        const KeyDescription &key = d->keys[i];
        if (key.nparts < 1) continue;
        if (forced >= 0 ? i != forced : !index_named(d, i, required)) continue;
        AccessPath p;
        p.index = i;
        // A key is bound from its first part on, so the first part without a usable condition ends
        // the loop. With key (a, b, c) and a = 1, b > 5, two parts are bound and the path is a
        // range.
        for (int j = 0; j < key.nparts && j < RT_MAX_KEY_PARTS; j++) {
            if (!keyable(key.parts[j])) break;
            const RslSymbol *col = part_field(table, key.parts[j]);
            if (!col) break;
            WhereCond *c = choosewhere(table, col, available, conds, true);
            if (!c) {
                c = choosewhere(table, col, available, conds, false);
                if (!c) break;
                p.lower[j] = nullptr;
            } else {
                p.lower[j] = c;
            }
            p.bound++;
            if (c->expr->op != O_EQ) p.range = true;
        }
        p.cost = index_cost(n, p.bound, key.nparts, !key.dups, p.range);
        if (best.index < 0 || p.cost < best.cost) best = p;
    }
    return best;
}

// The leading join order and indexes taken from the order clause: position d should read the table
// with bits[d] through index[d]. sort is set when the chosen plan departs from it.
struct OrderSpec {
    int m = 0;
    int bits[32];
    int index[32];
    bool sort = false;
};

// One set of joined tables with the best way found to reach it; following parent back yields the
// join order. set and last count positions in the level's items, not query bits.
struct State {
    uint32_t set = 0;
    uint32_t cost = 0;
    int depth = 0;
    int last = -1;
    bool closed = false;
    bool open = false;
    int index = -1;              // a full position: tables may have more than eight indexes
    State *parent = nullptr;
};

// Adds 4 for each table still to join, the price index_cost gives a unique key with all parts
// bound.
uint32_t estimate(const State *s, int t) { return ((s->cost & kCostBits) + 4u * (uint32_t)(t - s->depth)) | (s->cost & COST_OUT_OF_ORDER); }

// The chosen order of one level, first table first.
std::vector<State> astar_search(const std::vector<Item> &items, const std::vector<WhereCond *> &conds, const OrderSpec *spec,
                                uint32_t available)
{
    const int t = (int)items.size();
    // A map keeps its elements in place as it grows. The open list and the parent pointers hold
    // addresses into it, so a container that moves its elements would break them.
    std::map<uint32_t, State> states;
    std::list<State *> open;
    State *start = &states[0];
    start->open = true;
    open.push_back(start);
    for (;;) {
        if (open.empty()) rsl_badcase("A*2");
        State *s = open.front();
        // The open list is sorted by cost, so the first complete set to reach the front ends the
        // search. The states are copied, as the map dies with this call.
        if (s->depth == t) {
            std::vector<State> order;
            for (State *p = s; p && p->depth > 0; p = p->parent) order.push_back(*p);
            std::reverse(order.begin(), order.end());
            return order;
        }
        open.pop_front();
        s->open = false;
        s->closed = true;
        for (int i = 0; i < t; i++) {
            if (s->set & (1u << i)) continue;
            const uint32_t nset = s->set | (1u << i);
            auto found = states.find(nset);
            if (found != states.end() && found->second.closed) continue;
            uint32_t avail = available;
            for (int j = 0; j < t; j++)
                if (s->set & (1u << j)) avail |= 1u << items[(size_t)j].bit;
            const RslSymbol *table = items[(size_t)i].from->table;
            AccessPath path = best_access(table, avail, conds, items[(size_t)i].from->index, -1);
            uint32_t cost = cost_extend(s->cost, (uint32_t)path.cost);
            const int d = s->depth;
            // Leaving the requested order at a position it covers marks the cost, and cost_extend
            // carries the mark on to later states.
            if (!(cost & COST_OUT_OF_ORDER) && spec && d < spec->m &&
                (items[(size_t)i].bit != spec->bits[d] || path.index != spec->index[d]))
                cost |= COST_OUT_OF_ORDER;
            // The right table came with another index, so the requested index is priced too. Since
            // a marked cost weighs five times, an unmarked 400 beats a marked 100.
            if (!(s->cost & COST_OUT_OF_ORDER) && (cost & COST_OUT_OF_ORDER) && spec && d < spec->m &&
                items[(size_t)i].bit == spec->bits[d]) {
                AccessPath forced = best_access(table, avail, conds, nullptr, spec->index[d]);
                const uint32_t c2 = cost_extend(s->cost, (uint32_t)forced.cost);
                if (cost_better(c2, cost)) {
                    path = forced;
                    cost = c2;
                }
            }
            State candidate;
            candidate.set = nset;
            candidate.cost = cost;
            candidate.parent = s;
            candidate.depth = d + 1;
            candidate.last = i;
            candidate.index = path.index;
            State *n = nullptr;
            if (found == states.end()) {
                n = &states[nset];
                *n = candidate;
            } else {
                n = &found->second;
                // Both cover the same tables, so the estimates differ by cost alone. A tie goes to
                // the newcomer; the old entry must leave the list before it is overwritten and
                // inserted again at its new rank.
                if (n->open && cost_better(estimate(n, t), estimate(&candidate, t))) continue;
                if (n->open) open.remove(n);
                *n = candidate;
            }
            auto at = open.begin();
            while (at != open.end() && !cost_better(n->cost, (*at)->cost)) ++at;
            open.insert(at, n);
            n->open = true;
        }
    }
}

bool order_match(const OrderItem *o, const RslSymbol *table, const ColumnDescription &part)
{
    return o->direction != 1 && field_table(o->column) == table && o->column->column &&
           std::strcmp(static_cast<const ColumnDescription *>(o->column->column)->name, part.name) == 0;
}

// Matches the order clause with indexes, table after table: each round takes the index whose
// leading parts cover the longest run of items. Ordering by a.x, a.y, b.z with indexes a(x, y) and
// b(z) gives two entries. The answer is true only when the whole clause is covered; otherwise
// plan_select ignores the spec.
bool order_indexes(FromItem *from, OrderItem **order, OrderSpec *spec)
{
    int at = 0;
    uint32_t used = 0;
    while (order[at] && order[at]->direction != 1) {
        const RslSymbol *table = field_table(order[at]->column);
        if (!table || !table_number(table)) break;
        const int bit = table_bit(table);
        if (used & (1u << bit)) break;
        FromItem *item = nullptr;
        for (FromItem *i = from; i; i = i->next)
            if (i->kind == 0 && i->table == table) item = i;
        if (!item) break;
        const TableDescription *d = static_cast<const TableDescription *>(table->column);
        int best = -1, best_count = 0;
        for (int k = 0; d && k < d->nkeys; k++) {
            if (d->keys[k].nparts < 1 || !index_named(d, k, item->index)) continue;
            int count = 0;
            while (count < d->keys[k].nparts && order[at + count] && order_match(order[at + count], table, d->keys[k].parts[count]))
                count++;
            if (count > best_count) {
                best_count = count;
                best = k;
            }
        }
        if (!best_count || spec->m >= 32) break;
        used |= 1u << bit;
        spec->bits[spec->m] = bit;
        spec->index[spec->m] = best;
        spec->m++;
        at += best_count;
    }
    return !order[at];
}

struct Planner {
    InputDecl *input;
    QueryPlan *plan;
    std::vector<WhereCond *> conds;
    int group_counter = 0;
};

void set_access(PlanStep &step, const AccessPath &path, const RslSymbol *table, const std::vector<WhereCond *> &conds,
                uint32_t available)
{
    const TableDescription *d = static_cast<const TableDescription *>(table->column);
    step.index = path.index;
    step.bound = path.bound;
    step.cost = path.cost;
    bool all_eq = true, all_gt = true;
    for (int j = 0; j < path.bound; j++) {
        KeyBound b;
        const ColumnDescription &part = d->keys[path.index].parts[j];
        b.column = &part;
        b.lower = path.lower[j] ? path.lower[j]->expr->u.kids.right : nullptr;
        b.upper = upper_bounds(table, part_field(table, part), conds, available);
        const int op = path.lower[j] ? path.lower[j]->expr->op : -1;
        if (op != O_EQ) all_eq = false;
        if (op != O_GT) all_gt = false;
        step.bounds.push_back(b);
    }
    // Mode 4 has no bound, 1 has equalities alone, 3 strictly greater bounds alone, and 2 is any
    // other mix: a = 1 with b > 5 gives 2.
    step.mode = path.bound == 0 ? 4 : all_eq ? 1 : all_gt ? 3 : 2;
}

// Pairs the columns of the step's table with their places in the stream's current and old records,
// going one nested record deep. The field lists run in parallel, so one index serves the type and
// both records.
void mkcolseq(PlanStep &step, RslSymbol *stream)
{
    RslType *type = stream->type;
    if (!type || type->kind != VK_RECORD) cm_fatal("mkcolseq1");
    if (!stream->current || !stream->old) cm_fatal("mkcolseq2");
    for (int i = 0; type->fields[i]; i++) {
        RslSymbol *f = type->fields[i];
        if (field_table(f) != step.table) continue;
        if (f->type && f->type->kind == VK_RECORD) {
            for (int j = 0; f->type->fields[j]; j++) {
                RslSymbol *sub = f->type->fields[j];
                if (!sub->column) continue;
                step.copies.push_back(ColumnCopy{static_cast<const ColumnDescription *>(sub->column), rsl_symbol_type(sub),
                                                 stream->current->fields[i]->fields[j], stream->old->fields[i]->fields[j]});
            }
            continue;
        }
        if (!f->column) continue;
        step.copies.push_back(ColumnCopy{static_cast<const ColumnDescription *>(f->column), rsl_symbol_type(f),
                                         stream->current->fields[i], stream->old->fields[i]});
    }
}

// Plans the tables of one level, then its outer groups. available is passed by value, so a group
// sees the tables around it but not those of a sibling group. The order spec goes no deeper than
// the main level.
void plan_level(Planner &pl, FromItem *level, uint32_t available, uint32_t enclosing, const OrderSpec *spec, OrderSpec *mutable_spec)
{
    std::vector<Item> items;
    for (FromItem *i = level; i; i = i->next)
        if (i->kind == 0) items.push_back(Item{i, table_bit(i->table)});
    if (items.size() > 31) rsl_fatal(1, "too many tables in one level of a select (%d, at most 31)", (int)items.size());
    // Taken before the recursion moves the counter. group_mask adds this level's bit to those
    // around it, so group 2 inside group 1 inside group 0 gets 1 + 2 + 4 = 7.
    const int g = pl.group_counter;
    if (!items.empty()) {
        std::vector<State> order = astar_search(items, pl.conds, spec, available);
        if (!order.empty()) pl.plan->cost = order.back().cost;
        for (size_t k = 0; k < order.size(); k++) {
            const State &s = order[k];
            const Item &item = items[(size_t)s.last];
            PlanStep step;
            step.table = item.from->table;
            step.desc = static_cast<const TableDescription *>(step.table->column);
            // The search kept just the index, so the path is computed again with that index forced
            // and the same tables available.
            const AccessPath path = best_access(step.table, available, pl.conds, nullptr, s.index);
            // Added after the path, which can't take values from the table it is about to read,
            // and before set_access and mkfilter, whose conditions name that table.
            available |= 1u << item.bit;
            set_access(step, path, step.table, pl.conds, available);
            if (spec && (s.cost & COST_OUT_OF_ORDER) && mutable_spec) mutable_spec->sort = true;
            mkcolseq(step, pl.input->record);
            step.group_mask = enclosing | (1u << g);
            step.group = g;
            if (k == 0) step.flags |= 2;
            if (k + 1 == order.size()) step.flags |= 4;
            // Must follow set_access, because upper_bounds passes over conditions already placed.
            step.filters = mkfilter(pl.conds, available);
            const int number = table_number(step.table);
            pl.plan->step_of_table[(size_t)number] = (int)pl.plan->steps.size();
            pl.plan->steps.push_back(std::move(step));
        }
    }
    pl.group_counter++;
    for (FromItem *i = level; i; i = i->next)
        if (i->kind == 1) plan_level(pl, i->group, available, enclosing | (1u << g), nullptr, nullptr);
}

uint32_t direct_bits(const FromItem *level)
{
    uint32_t m = 0;
    for (const FromItem *i = level; i; i = i->next)
        if (i->kind == 0) m |= 1u << table_bit(i->table);
    return m;
}

// The outer-join rules of a level; answers the direct tables of its groups.
uint32_t check_outer(const FromItem *level, std::vector<WhereCond *> &conds)
{
    const uint32_t l = direct_bits(level);
    uint32_t result = 0;
    for (const FromItem *g = level; g; g = g->next) {
        if (g->kind != 1) continue;
        const uint32_t d = check_outer(g->group, conds);
        const uint32_t t = direct_bits(g->group);
        bool joined = false, illegal = false;
        for (WhereCond *c : conds) {
            const uint32_t tables = needs(c);
            if (!(tables & t)) continue;
            // A group may be tied to the level right around it, its own tables and the direct
            // tables of its nested groups. A table further out or in a sibling group is an error,
            // reported once per condition.
            if (tables & ~(l | t | d)) {
                if (!(c->flags & WC_REPORTED)) {
                    pushpos(c->expr);
                    compile_error("illegal outer join relation");
                    pospop();
                    c->flags |= WC_REPORTED;
                }
                illegal = true;
                break;
            }
            if (!(tables & ~(l | t)) && (tables & l)) joined = true;
        }
        if (!joined && !illegal) compile_error("cartesian product in outer join");
        result |= t;
    }
    return result;
}

void number_tables(FromItem *level, int &next_bit, int &highest)
{
    for (FromItem *i = level; i; i = i->next) {
        if (i->kind != 0) continue;
        int &n = t_numbers[i->table];
        if (!n) {
            if (t_next_number > 99) rsl_fatal(1, "a report may read at most 99 tables in its selects");
            n = t_next_number++;
        }
        if (next_bit > 31) rsl_fatal(1, "a select may read at most 32 tables");
        t_bitmap[n] = next_bit++;
        highest = std::max(highest, n);
        const TableDescription *d = static_cast<const TableDescription *>(i->table->column);
        if (i->index && d) {
            bool found = false;
            for (int k = 0; k < d->nkeys; k++) found = found || index_named(d, k, i->index);
            if (!found) compile_error("%s is not an index of table %s", i->index, i->table->name);
        }
    }
    // A second pass, so the level's own tables take lower bits than those of its groups.
    for (FromItem *i = level; i; i = i->next)
        if (i->kind == 1) number_tables(i->group, next_bit, highest);
}

uint32_t outer_bits(const FromItem *level, bool inside)
{
    uint32_t m = 0;
    for (const FromItem *i = level; i; i = i->next) {
        if (i->kind == 0 && inside) m |= 1u << table_bit(i->table);
        if (i->kind == 1) m |= outer_bits(i->group, true);
    }
    return m;
}

bool all_tables(const FromItem *level)
{
    for (const FromItem *i = level; i; i = i->next) {
        if (i->kind == 0 && (!i->table || i->table->kind != V_TABLE || !i->table->column)) return false;
        if (i->kind == 1 && !all_tables(i->group)) return false;
    }
    return true;
}

} // namespace

// A null puts nrecords back to counting the real table.
void plan_set_counter(long (*count)(const TableDescription *)) { t_counter = count; }

// Reading all n rows costs 4 * n, so 4 stands for one row; a range costs a fifth of the full read.
// With k of the parts bound by equalities the cost falls geometrically towards 4 (unique) or 8: n
// = 100 and one of two parts of a unique key gives about 40.
long index_cost(long n, int k, int parts, int unique, int range)
{
    if (n < 1) n = 1;
    if (k == 0) return 4 * n;
    if (range) return 4 * n / 5;
    const double e = unique ? 4 : 8;
    if (k < parts) return (long)((double)n * std::exp(std::log(e / (4.0 * (double)n)) / parts * k) * 4.0);
    return (long)e;
}

// The cost so far also tells how often the next table is read: 40 (10 rows) extended by 8 (2 rows
// each) gives 40 + 40 * 8 / 4 = 120. The first table's cost is taken as it is; after that the
// order mark of p is kept.
uint32_t cost_extend(uint32_t p, uint32_t q)
{
    const uint32_t base = p & kCostBits;
    if (!base) return q;
    const uint32_t product = (uint32_t)(base * q) >> 2;
    return ((base + product) & kCostBits) | (p & COST_OUT_OF_ORDER);
}

// An out-of-order cost weighs five times. The weights are 64 bits wide so that this factor can't
// overflow. Equal weights are not better.
int cost_better(uint32_t a, uint32_t b)
{
    const uint64_t wa = (uint64_t)(a & kCostBits) * ((a & COST_OUT_OF_ORDER) ? 5 : 1);
    const uint64_t wb = (uint64_t)(b & kCostBits) * ((b & COST_OUT_OF_ORDER) ? 5 : 1);
    return wa < wb;
}

// For exchanged operands, not for negation: a < b becomes b > a.
int revrelop(int op)
{
    switch (op) {
    case O_LT: return O_GT;
    case O_GT: return O_LT;
    case O_LE: return O_GE;
    case O_GE: return O_LE;
    case O_EQ: return O_EQ;
    default: rsl_badcase("revrelop");
    }
}

// Cuts at AND alone, so an OR remains one condition. A column comparison is turned until the
// column stands on the left; if the other side is a column too, a twin is added, so that whichever
// table is read second can use the comparison as a key bound.
void chopwhere(Rtree *where, std::vector<WhereCond *> &conds)
{
    if (!where) return;
    if (where->op == O_AND) {
        chopwhere(where->u.kids.left, conds);
        chopwhere(where->u.kids.right, conds);
        return;
    }
    WhereCond *c = new_cond(where);
    RslSymbol *table = nullptr, *column = nullptr;
    if (usable(where->op) && column_ref(where->u.kids.left, &table, &column)) {
        c->flags |= WC_COLUMN;
        c->other = table_mask(where->u.kids.right);
    } else if (usable(where->op) && column_ref(where->u.kids.right, &table, &column)) {
        c->flags |= WC_COLUMN;
        c->other = table_mask(where->u.kids.left);
        std::swap(where->u.kids.left, where->u.kids.right);
        where->op = revrelop(where->op);
    } else {
        c->other = table_mask(where);
    }
    if (c->flags & WC_COLUMN) {
        c->table = table;
        c->column = column;
        c->table_bit = table_bit(table);
    }
    outer_relation(c);
    conds.push_back(c);
    if (!(c->flags & WC_COLUMN)) return;
    Rtree *right = where->u.kids.right;
    Rtree *through = right && right->op == O_SLICE ? right->u.kids.left : right;
    RslSymbol *t2 = nullptr, *c2 = nullptr;
    if (!column_ref(through, &t2, &c2)) return;
    // a.x < b.y gets the twin b.y > a.x. Only the top node is new; the operands are shared with
    // the original.
    Rtree *twin_expr = mknode(revrelop(where->op), right, where->u.kids.left);
    twin_expr->pos = where->pos;
    WhereCond *twin = new_cond(twin_expr);
    twin->flags = WC_COLUMN;
    twin->table = t2;
    twin->column = c2;
    twin->table_bit = table_bit(t2);
    twin->other = 1u << c->table_bit;
    // c's old link must be copied before it is replaced, to keep the ring closed. Linking comes
    // before outer_relation, which looks at the partner's flags.
    twin->twin = c->twin;
    c->twin = twin;
    outer_relation(twin);
    conds.push_back(twin);
}

void plan_select(InputDecl *input)
{
    SelectSpec *select = input->select;
    QueryPlan *plan = new QueryPlan();
    // Attached before the first return, so an input whose tables failed to compile still has a
    // plan, though an empty one.
    input->plan = plan;
    if (!select || !all_tables(select->from)) return;   // the compile errors were counted
    std::fill(std::begin(t_bitmap), std::end(t_bitmap), -1);
    if (select->where) pushpos(select->where);
    int next_bit = 0, highest = 0;
    // The order counts: table_bit needs the numbers given here, and chopwhere needs t_outer_bits
    // through outer_relation.
    number_tables(select->from, next_bit, highest);
    t_outer_bits = outer_bits(select->from, false);
    Planner pl{input, plan, {}, 0};
    chopwhere(select->where, pl.conds);
    check_outer(select->from, pl.conds);
    plan->constants = mkfilter(pl.conds, 0);
    // Indexed by table number, not by bit; -1 means that this select has no step for the table.
    plan->step_of_table.assign((size_t)highest + 1, -1);
    plan->saved = rsl_rval_new(input->record->type, nullptr);
    OrderSpec spec;
    bool have_spec = false;
    if (select->order) have_spec = order_indexes(select->from, select->order, &spec);
    plan_level(pl, select->from, 0, 0, have_spec ? &spec : nullptr, have_spec ? &spec : nullptr);
    // An order clause that the indexes don't cover is sorted; with a spec, the sort is asked for
    // only if the search left the requested order.
    plan->sort = have_spec ? spec.sort : select->order != nullptr;
    if (select->where) pospop();
}

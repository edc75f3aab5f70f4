// Symbols, type nodes and declarations: the hashed symbol table, variables,
// constants and records with their initial values, and the resolution of a
// name written in the program (with scopes, output records, the where rule).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "korel.h"
#include "rslcomp.h"
#include "rslstages.h"
#include "rsleval.h"

namespace {

// Variables, tables and record fields all hang in these 64 chains, one set per thread, newest
// first. A field is told apart by its kind V_FIELD and its owner, so one name can be a variable
// and a field of several records at once.
thread_local RslSymbol *t_chains[64];
// Tells resolve_name and sym_init which part of the program is being compiled; rsl_context hands
// out its address, through which the settings are changed.
thread_local RslContext t_context;

// One entry per expression opened by a with scope, innermost on top. type is null when the
// expression is neither a variable nor a dotted name: no field is found in it, but the entry still
// counts, so that scope_pop takes off as many as scope_push put on.
struct WithScope {
    Rtree *expression;
    RslType *type;
    WithScope *below;
};
thread_local WithScope *t_with = nullptr;

// One enclosing loop. depth is 1 for the outermost, label may be null, and labels are compared by
// address.
struct LoopEntry {
    const char *label;
    int depth;
    LoopEntry *below;
};
thread_local LoopEntry *t_loops = nullptr;

// Hashes the address of the name, not its letters, so names must be interned: equal text at
// another address is another name here. The low six bits choose the chain, so address 0x1050 goes
// to chain 16.
int chain_of(const char *name) { return (int)(reinterpret_cast<uintptr_t>(name) & 63); }

// The test for a record comes first because sym_lookup reads a null record as a search for
// anything but fields.
RslSymbol *field_of(const RslType *record, const char *name)
{
    if (!record || record->kind != VK_RECORD) return nullptr;
    return sym_lookup(name, record);
}

bool is_record(const RslSymbol *s) { return s && s->type && s->type->kind == VK_RECORD; }

// Stops on a tree of the wrong shape before the callers reach through its children unchecked.
// Lists of several names have to be split by extvardec first.
Rtree *declared_node(Rtree *entry, const char *what)
{
    if (!entry || (entry->op != O_VARDEC && entry->op != O_CONDEC) || !entry->u.kids.left ||
        entry->u.kids.left->op != O_NEWVAR || !entry->u.kids.right || entry->u.kids.right->op != O_TYPE)
        cm_badtree(what);
    return entry;
}

// The left child of O_NEWVAR holds the name; the right child is the initialiser, or null if there
// is none.
const char *newvar_name(const Rtree *newvar) { return newvar->u.kids.left->u.text; }

// Today or now as the text an initialiser takes, from the local clock.
const char *clock_text(int op)
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (t == (std::time_t)-1 || !localtime_r(&t, &tm)) cm_fatal("can't get current date/time");
    char text[32];
    // A day above zero from rt_today replaces the date only; the time still comes from the clock.
    // The 5th of March 2024 gives 05/03/2024, and five past nine gives 09:05:00.
    if (op == O_TODAY) {
        const int day = rt_today();
        int d = tm.tm_mday, m = tm.tm_mon + 1, y = tm.tm_year + 1900;
        if (day > 0) rt_day_to_dmy(day, &d, &m, &y);   // ORDFEED_DATE fixes the day
        std::snprintf(text, sizeof text, "%.2d/%.2d/%.4d", d, m, y);
    } else {
        std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    return str_intern(text);
}

} // namespace

RslContext *rsl_context(void) { return &t_context; }

// A missing symbol or type counts as integer, so callers can switch on the kind without a null
// test, also after an error.
RslType *rsl_symbol_type(const RslSymbol *s) { return s && s->type ? s->type : ty_basic(VK_INTEGER); }

// ---- the table ----

RslSymbol *sym_lookup(const char *name, const RslType *record)
{
    for (RslSymbol *s = t_chains[chain_of(name)]; s; s = s->next) {
        if (s->name != name) continue;
        // Without a record only symbols that are not fields match; with one, only fields owned by
        // that very type node. Two records of equal layout do not share fields.
        if (!record && s->kind != V_FIELD) return s;
        if (record && s->kind == V_FIELD && s->owner == record) return s;
    }
    return nullptr;
}

// Does not look for duplicates; sym_declare and sym_field do that first. The name is kept as a
// pointer, so it must be interned and outlive the symbol, and pos supplies the line quoted when it
// is declared again.
RslSymbol *sym_new(const char *name)
{
    RslSymbol *s = static_cast<RslSymbol *>(mem_alloc(sizeof(RslSymbol), "symbol table entry"));
    s->name = name;
    s->pos = compile_position();
    s->next = t_chains[chain_of(name)];
    t_chains[chain_of(name)] = s;
    return s;
}

// A redeclaration is reported but still made. The new symbol goes to the front of its chain and
// hides the old one from later lookups.
RslSymbol *sym_declare(const char *name, int kind)
{
    if (RslSymbol *old = sym_lookup(name, nullptr))
        compile_error("%s redeclared; last declared on line %d", name, old->pos.line);
    RslSymbol *s = sym_new(name);
    s->kind = kind;
    return s;
}

// Sets the field's place in the record but does not store it in record->fields; the caller does
// that. The index is kept in 16 bits.
RslSymbol *sym_field(const char *name, RslType *record, int index)
{
    if (RslSymbol *old = sym_lookup(name, record))
        compile_error("%s declared twice in this record; last declared on line %d", name, old->pos.line);
    RslSymbol *s = sym_new(name);
    s->kind = V_FIELD;
    s->owner = record;
    s->field = (int16_t)index;
    return s;
}

// Symbols come in chain order, which depends on addresses, not in the order of declaration. Code
// that needs fields in order must go through record->fields.
void sym_walk(void (*action)(RslSymbol *), const RslType *record)
{
    if (record) {
        sym_walkfields(action, record);
        return;
    }
    for (RslSymbol *chain : t_chains)
        for (RslSymbol *s = chain; s; s = s->next)
            if (s->kind != V_FIELD) action(s);
}

// A null record means the fields of every record.
void sym_walkfields(void (*action)(RslSymbol *), const RslType *record)
{
    for (RslSymbol *chain : t_chains)
        for (RslSymbol *s = chain; s; s = s->next)
            if (s->kind == V_FIELD && (!record || s->owner == record)) action(s);
}

// ---- types ----

RslType *ty_new(int kind)
{
    RslType *t = static_cast<RslType *>(mem_alloc(sizeof(RslType), "type node"));
    t->kind = kind;
    return t;
}

// Makes a new node for each call, unlike ty_basic, whose result undot compares by address. A
// string type with a length is therefore not equal to the basic string type there.
RslType *ty_string(int length)
{
    RslType *t = ty_new(VK_STRING);
    t->length = length;
    return t;
}

// The extra slot is for the null entry at which loops over the fields stop.
RslType *ty_record(int fields)
{
    RslType *t = ty_new(VK_RECORD);
    t->fields = static_cast<RslSymbol **>(mem_alloc(sizeof(RslSymbol *) * (size_t)(fields + 1), "record type"));
    return t;
}

void ty_init(void) { ty_basic(VK_VOID); }

// record_wanted says whether the record form of like was written. Either mismatch is reported, yet
// the variable's own type is still returned so that compiling goes on.
RslType *ty_like(Rtree *variable, int record_wanted)
{
    RslSymbol *s = undot(variable);
    if (!s) return ty_basic(VK_STRING);
    if (is_record(s) && !record_wanted) compile_error("need `like record' if record type desired");
    if (!is_record(s) && record_wanted) compile_error("%srecord type required", "");
    return rsl_symbol_type(s);
}

// Builds a record with one field per listed variable, in list order, under the variable's name.
// The fields share the variables' type nodes instead of copying them.
RslType *mklikegroup(Rtree *variables)
{
    const int n = listcount(variables);
    Rtree **items = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(n + 1), "variable list"));
    listflat(items, variables, 0);
    RslType *record = ty_record(n);
    for (int i = 0; i < n; i++) {
        RslSymbol *f = nullptr;
        if (items[i]->op == O_DOT) {
            compile_error("cannot use record field in `record like group'");
            f = sym_field(str_intern("$fake"), record, i);
            f->type = ty_basic(VK_INTEGER);
        } else if (items[i]->op == O_VAR) {
            RslSymbol *v = items[i]->u.symbol;
            f = sym_field(v->name, record, i);
            f->type = rsl_symbol_type(v);
        } else {
            cm_badtree("mklikegroup");
        }
        record->fields[i] = f;
    }
    return record;
}

// ---- declarations ----

int varcount(Rtree *declarations)
{
    const int n = listcount(declarations);
    Rtree **items = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(n + 1), "variable list"));
    listflat(items, declarations, 0);
    // Counts names, not declarations: one declaration of a and b and another of c give 3. dclvars
    // and dclrecord size their arrays by this, so it must agree with what extvardec writes.
    int count = 0;
    for (int i = 0; i < n; i++) {
        if (items[i]->op == O_DOT) { count++; continue; }
        if (items[i]->op != O_VARDEC && items[i]->op != O_CONDEC) cm_badtree(i ? "varcount" : "varcount0");
        count += listcount(items[i]->u.kids.left);
    }
    std::free(items);
    return count;
}

// Flattens declarations into array from index on and returns the next free index. A declaration of
// several names becomes one node per name, and these nodes share a single O_TYPE node.
int extvardec(Rtree **array, Rtree *declarations, int index)
{
    const int n = listcount(declarations);
    Rtree **items = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(n + 1), "variable list"));
    listflat(items, declarations, 0);
    for (int i = 0; i < n; i++) {
        Rtree *d = items[i];
        if (d->op == O_DOT) { array[index++] = d; continue; }
        if (d->op != O_VARDEC && d->op != O_CONDEC) cm_badtree("extvardec");
        Rtree *type = d->u.kids.right;
        if (!type || type->op != O_TYPE) cm_badtree("extvardec-2");
        // Mended before the names are split, so a missing type is reported once per declaration
        // and each of its names becomes an integer.
        if (!type->u.typenode) {
            compile_error("must give type in variable declaration");
            type->u.typenode = ty_basic(VK_INTEGER);
        }
        if (listcount(d->u.kids.left) == 1) { array[index++] = d; continue; }
        const int names = listcount(d->u.kids.left);
        Rtree **each = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(names + 1), "variable list"));
        listflat(each, d->u.kids.left, 0);
        for (int k = 0; k < names; k++) array[index++] = mknode(d->op, each[k], type);
        std::free(each);
    }
    std::free(items);
    return index;
}

// Money and unit values are allocated before the initialiser is applied, because sym_init copies
// through those pointers. In the parameter section the initialiser is not applied here.
void sym_settype(RslSymbol *s, RslType *type, Rtree *initialiser)
{
    s->type = type;
    if (type->kind == VK_MONEY) s->value.money = moneyval_new(nullptr);
    if (type->kind == VK_UNIT) s->value.unit = unitval_new(nullptr);
    if (initialiser && !t_context.parameter_section) sym_init(s, initialiser);
}

void sym_init(RslSymbol *s, Rtree *initialiser)
{
    // Leaves SF_INITIAL unset, so where_check refuses a constant whose value is null.
    if (initialiser->op == O_NULL) return;
    // Today and now become text first and then take the same path as a string written in the
    // program.
    if (initialiser->op == O_TODAY || initialiser->op == O_NOW) initialiser = mkstr(clock_text(initialiser->op));
    const int parameter = t_context.parameter_section;
    t_context.parameter_section = 0;   // a parameter's value is converted as any initialiser
    Rtree *c = cvstatic(initialiser, rsl_symbol_type(s));
    t_context.parameter_section = parameter;
    switch (rsl_symbol_type(s)->kind) {
    case VK_STRING: s->value.text = const_cast<char *>(c->u.text); break;
    case VK_INTEGER: s->value.number = c->op == O_INT ? c->u.number : 0; break;
    // Conversion leaves a date as text, which is parsed here. Anything but a string counts as -1,
    // so both failures give the same error and store the null number.
    case VK_DATE: {
        const int day = c->op == O_STR ? rsl_parse_date(c->u.text) : -1;
        if (day < 0) compile_error("invalid date initialiser for %s", s->name);
        s->value.number = day < 0 ? RSL_NULL_NUMBER : day;
        break;
    }
    case VK_FLOAT: s->value.real = c->op == O_FLOAT ? c->u.real : 0; break;
    case VK_MONEY:
        if (c->op == O_MONEYVAL) *s->value.money = *c->u.money;
        break;
    case VK_TIME: {
        const int t = c->op == O_STR ? rsl_parse_time(c->u.text) : -1;
        if (t < 0) compile_error("invalid time initialiser for %s", s->name);
        s->value.number = t < 0 ? RSL_NULL_NUMBER : t;
        break;
    }
    // The minus sign is taken off before parsing and applied to the result. The null number must
    // not be negated, or it would no longer be sure to mean null.
    case VK_DURATION: {
        int32_t d = 0;
        const char *text = c->op == O_STR ? c->u.text : "";
        const bool negative = *text == '-';
        if (rsl_parse_duration(text + (negative ? 1 : 0), &d) < 0) {
            compile_error("invalid duration initialiser for %s", s->name);
            d = RSL_NULL_NUMBER;
        }
        s->value.number = negative && d != RSL_NULL_NUMBER ? -d : d;
        break;
    }
    case VK_UNIT:
        if (c->op == O_UNITVAL) {
            *s->value.unit = *c->u.unit;
            // The flag is set only when the initialiser really gave a unit value.
            s->flags |= SF_FIXEDUNIT;
        }
        break;
    // Returns before the flags are set, so a symbol of another kind, such as a record, does not
    // count as initialised.
    default:
        compile_error("illegal initialiser for %s", s->name);
        return;
    }
    s->flags |= SF_INITIAL | SF_DECLARED;
}

void dclvars(Rtree *declarations, int kind)
{
    const int n = varcount(declarations);
    Rtree **items = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(n + 1), "variable list"));
    // Splits the lists first, so the loop sees one name per node, as declared_node requires.
    extvardec(items, declarations, 0);
    for (int i = 0; i < n; i++) {
        Rtree *d = items[i];
        if (d->op == O_DOT) continue;   // a field parameter, declared by the grammar
        declared_node(d, "dclvars");
        Rtree *newvar = d->u.kids.left;
        RslSymbol *s = sym_declare(newvar_name(newvar), kind);
        RslType *type = d->u.kids.right->u.typenode;
        sym_settype(s, type, newvar->u.kids.right);
        if (d->op == O_CONDEC) {
            // The symbol still becomes a constant, but without SF_INITIAL, so a where clause will
            // not accept it.
            if (!newvar->u.kids.right) compile_error("constant declared without value");
            s->flags |= SF_CONSTANT;
        }
        if (t_context.parameter_section && type->kind == VK_RECORD) compile_error("parameters cannot have record type");
    }
    std::free(items);
}

RslType *dclrecord(Rtree *declarations)
{
    const int n = varcount(declarations);
    Rtree **items = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(n + 1), "field list"));
    // The record has exactly n fields, so a different count would leave empty slots or run past
    // the array.
    if (extvardec(items, declarations, 0) != n) cm_fatal("list count in dclrecord");
    RslType *record = ty_record(n);
    for (int i = 0; i < n; i++) {
        Rtree *d = items[i];
        if (d->op == O_DOT) cm_badtree("dclrecord");
        declared_node(d, "dclrecord");
        if (d->op == O_CONDEC) compile_error("record fields cannot be `constant'");
        Rtree *newvar = d->u.kids.left;
        RslSymbol *f = sym_field(newvar_name(newvar), record, i);
        sym_settype(f, d->u.kids.right->u.typenode, newvar->u.kids.right);
        record->fields[i] = f;
    }
    std::free(items);
    return record;
}

// ---- names ----

RslSymbol *undot(Rtree *e)
{
    if (e->op == O_VAR) return e->u.symbol;
    if (e->op != O_DOT) cm_fatal("undot expected O_VAR");
    // An O_VAR on the right means the name is already resolved. A string is a bare name that still
    // has to be found in the record on the left.
    Rtree *right = e->u.kids.right;
    if (right->op == O_VAR) return right->u.symbol;
    if (right->op != O_STR) cm_badtree("undot");
    // The left side is resolved first: in a.b.c, a.b yields field b, and c is then looked up in
    // the record type of b.
    RslSymbol *left = undot(e->u.kids.left);
    RslSymbol *found = nullptr;
    if (is_record(left)) {
        found = field_of(left->type, right->u.text);
        if (!found) {
            compile_error("%s is not a component of given record or table", right->u.text);
            // Adding the unknown name as a string field lets its next use resolve without a second
            // error. It is not entered in the record's fields array.
            found = sym_field(right->u.text, left->type, 0);
            found->type = ty_basic(VK_STRING);
        }
    } else {
        if (left->type != ty_basic(VK_STRING)) compile_error("component can only be selected from record or table");
        // After the error the left symbol becomes a basic string, which the test above lets pass,
        // so each symbol is reported once.
        left->type = ty_basic(VK_STRING);
        found = left;
    }
    // The node is rewritten in place, so a second call on it returns at once through the O_VAR
    // branch.
    e->u.kids.right = mkvar(found);
    e->type = rsl_symbol_type(found);
    return found;
}

namespace {

// Reports the name, then returns a usable variable. An existing symbol is reused, because
// declaring it again would add a redeclaration error; otherwise a string variable is declared,
// which later global lookups find.
Rtree *undeclared(const char *name, const char *message)
{
    compile_error(message, name);
    RslSymbol *s = sym_lookup(name, nullptr);
    if (!s) {
        s = sym_declare(name, V_VAR);
        s->type = ty_basic(VK_STRING);
    }
    return mkvar(s);
}

// A table name is accepted only inside a where clause; elsewhere it is reported as undeclared.
Rtree *global_name(const char *name)
{
    RslSymbol *s = sym_lookup(name, nullptr);
    if (s && (s->kind != V_TABLE || t_context.where_clause)) return mkvar(s);
    return undeclared(name, "`%s' not previously declared");
}

// Each use of a with expression gets its own tree, because undot changes nodes in place.
Rtree *copy_tree(const Rtree *t)
{
    Rtree *c = static_cast<Rtree *>(mem_alloc(sizeof(Rtree), "tree copy"));
    *c = *t;
    // Only operators below O_LEAFSTART have children; in a leaf the same union holds a value,
    // which must not be followed as a pointer.
    if (t->op < O_LEAFSTART) {
        if (t->u.kids.left) c->u.kids.left = copy_tree(t->u.kids.left);
        if (t->u.kids.right) c->u.kids.right = copy_tree(t->u.kids.right);
    }
    return c;
}

} // namespace

Rtree *resolve_name(const char *name, int global)
{
    if (global) return global_name(name);
    // In an ordering only the fields of its record count; there is no fallback to variables of the
    // same name.
    if (t_context.ordering) {
        if (RslSymbol *f = field_of(t_context.ordering->type, name))
            return mknode(O_DOT, mkvar(t_context.ordering), mkvar(f));
        return undeclared(name, "ordering field `%s' has not been selected");
    }
    if (!t_context.from) {
        // Outside a select the order of search is the output record, the with scopes from the
        // innermost outwards, then global names. The first match hides the rest.
        if (t_context.output_events && t_context.record)
            if (RslSymbol *f = field_of(t_context.record->type, name))
                return mknode(O_DOT, mkvar(t_context.record), mkvar(f));
        for (WithScope *w = t_with; w; w = w->below)
            if (RslSymbol *f = field_of(w->type, name)) return mknode(O_DOT, copy_tree(w->expression), mkvar(f));
        return global_name(name);
    }
    // In a select a declared symbol wins over a column of the same name. Columns are searched only
    // if no symbol is found.
    if (RslSymbol *s = sym_lookup(name, nullptr)) return mkvar(s);
    if (Rtree *column = rsl_findtable(name, t_context.from)) return column;
    return undeclared(name, "`%s' not in any table selected");
}

// Accepts columns reached through a table, program parameters and constants with an initial value.
// Trees that are neither a variable nor a dotted name pass without a test.
void where_check(Rtree *tree)
{
    Rtree *v = tree->op == O_DOT ? tree->u.kids.left : tree;
    if (v->op != O_VAR) return;
    RslSymbol *s = v->u.symbol;
    if (s->kind == V_TABLE || s->kind == V_PROGPAR) return;
    if ((s->flags & SF_CONSTANT) && (s->flags & SF_INITIAL)) return;
    compile_error("`where' clause must refer only to columns selected or to constants (%s)", s->name);
}

// ---- scopes and loops ----

void scope_push(Rtree *variables)
{
    const int n = listcount(variables);
    Rtree **items = static_cast<Rtree **>(mem_alloc(sizeof(Rtree *) * (size_t)(n + 1), "with scope"));
    listflat(items, variables, 0);
    // The last variable listed ends on top, so its fields hide equal names in those listed before
    // it.
    for (int i = 0; i < n; i++) {
        WithScope *w = static_cast<WithScope *>(mem_alloc(sizeof(WithScope), "with scope"));
        w->expression = items[i];
        const bool variable = items[i]->op == O_VAR || items[i]->op == O_DOT;
        w->type = variable ? rsl_symbol_type(undot(items[i])) : nullptr;
        w->below = t_with;
        t_with = w;
    }
    std::free(items);
}

// Must get the list that was pushed: only its length is used, and one entry is taken off for each
// item.
void scope_pop(Rtree *variables)
{
    for (int i = listcount(variables); i > 0; i--) {
        if (!t_with) cm_fatal("popscope");
        t_with = t_with->below;
    }
}

// A label may not repeat that of an enclosing loop, since loop_depth could then reach only the
// inner one. Loops one after the other may share a label.
void loop_push(const char *label)
{
    if (label)
        for (LoopEntry *l = t_loops; l; l = l->below)
            if (l->label == label) compile_error("duplicate loop label name `%s'", label);
    LoopEntry *l = static_cast<LoopEntry *>(mem_alloc(sizeof(LoopEntry), "loop stack entry"));
    l->label = label;
    l->depth = t_loops ? t_loops->depth + 1 : 1;
    l->below = t_loops;
    t_loops = l;
}

void loop_pop(void)
{
    if (t_loops) t_loops = t_loops->below;
}

// Returns how many loops lie between the innermost one and the one named: from depth 3 to a label
// at depth 1 gives 2. No label means the innermost loop, 0, which is also the result after an
// error.
int loop_depth(const char *label, const char *word)
{
    if (!t_loops) {
        compile_error("`%s' cannot be used outside a loop", word);
        return 0;
    }
    if (!label) return 0;
    for (LoopEntry *l = t_loops; l; l = l->below)
        if (l->label == label) return t_loops->depth - l->depth;
    compile_error("not within loop `%s'", label);
    return 0;
}

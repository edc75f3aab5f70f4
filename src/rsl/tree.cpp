// The parse tree: node constructors, the built-in table, the compile-time
// conversion of initialisers, the name pool and the compiler's allocation.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korel.h"
#include "rslcomp.h"

namespace {

// The opcode names, by number; the built-ins without a name of their own
// (44 to 47, 61 to 65) and the numbers no opcode has are "?".
const char *const kOpNames[] = {
    "O_VARDEC", "O_CONDEC", "O_IF", "O_THENELSE", "O_WHILE", "O_EXIT", "O_CONTINUE", "O_PRINT", "O_HEADER",
    "O_TRAILER", "O_RETAIN", "O_NEED", "O_NEWPAGE", "O_ASSIGN", "O_ADD", "O_SUB", "O_MUL", "O_DIV", "O_MDIV",
    "O_REM", "O_MOD", "O_NEG", "O_CAT", "O_SLICE", "O_LT", "O_LE", "O_EQ", "O_NE", "O_GE", "O_GT", "O_AND",
    "O_OR", "O_NOT", "O_READ", "O_WRITE", "O_ISNULL", "O_DOT", "O_CLIP", "O_SPACE", "O_USING", "O_OLD",
    "O_TRUNC", "O_ROUND", "O_PROMPT", "?", "?", "?", "?", "O_NAMEOF", "O_STRLEN", "O_STRPOS", "O_GETENV",
    "O_PUTENV", "O_GETSYSKEY", "O_GETMSG", "O_USERNAME", "O_COMPANY", "O_WRITELOG", "O_PROGRESS", "O_SYSTEM",
    "?", "?", "?", "?", "?", "?", "O_HIGHCHAR", "O_LIST", "O_ORDERUP", "O_ORDERDOWN", "O_PASTE", "O_NEWVAR",
    "O_ROWCOL", "O_FIELD", "O_FORMAT", "O_PAPER", "O_PLASTIC", "O_LEAFSTART", "O_TYPE", "O_ID", "O_VAR",
    "O_INT", "O_FLOAT", "O_STR", "O_UNITVAL", "O_MONEYVAL", "O_TODAY", "O_NOW", "O_NULL",
};
static_assert(sizeof kOpNames / sizeof kOpNames[0] == O_NULL + 1, "one name per opcode");

struct Builtin {
    const char *name;
    int op;
    int min, max;
    int kind;                   // 0 function, 1 procedure
};
// Searched in this order.
const Builtin kBuiltins[] = {
    {"trunc", O_TRUNC, 1, 1, 0},       {"round", O_ROUND, 1, 3, 0},         {"prompt", O_PROMPT, 2, 2, 0},
    {"mod", O_MOD, 2, 2, 0},           {"div", O_MDIV, 2, 2, 0},            {"tolower", O_TOLOWER, 1, 1, 0},
    {"background", O_BACKGROUND, 0, 0, 1}, {"unitname", O_UNITNAME, 1, 2, 0}, {"unitvalue", O_UNITVALUE, 2, 3, 0},
    {"nameof", O_NAMEOF, 1, 1, 0},     {"strlen", O_STRLEN, 1, 1, 0},       {"strpos", O_STRPOS, 2, 2, 0},
    {"getenv", O_GETENV, 1, 1, 0},     {"putenv", O_PUTENV, 2, 2, 1},       {"getsyskey", O_GETSYSKEY, 1, 1, 0},
    {"getmsg", O_GETMSG, 1, 1, 0},     {"username", O_USERNAME, 0, 0, 0},   {"company", O_COMPANY, 0, 0, 0},
    {"writelog", O_WRITELOG, 1, 1, 1}, {"progress", O_PROGRESS, 1, 1, 1},   {"system", O_SYSTEM, 1, 1, 0},
    {"moneyname", O_MONEYNAME, 1, 2, 0}, {"moneybase", O_MONEYBASE, 0, 1, 0}, {"moneytype", O_MONEYTYPE, 1, 2, 0},
    {"moneyunit", O_MONEYUNIT, 0, 1, 0}, {"moneyvalue", O_MONEYVALUE, 2, 3, 0}, {"highchar", O_HIGHCHAR, 1, 1, 0},
};

const char *kind_word(int kind) { return kind ? "procedure" : "function"; }

struct PoolEntry {
    const char *text;
    int hash;
    PoolEntry *next;
};
thread_local PoolEntry *t_pool[64];

Rtree *new_node(int op)
{
    Rtree *t = static_cast<Rtree *>(mem_alloc(sizeof(Rtree), "Rtree node"));
    t->op = op;
    t->type = ty_basic(VK_VOID);
    t->pos = inc_position();
    t->depth = 1;
    return t;
}

thread_local bool t_too_deep = false;

Rtree *str_node(const std::string &text) { return mkstr(str_intern(text.c_str())); }

Rtree *float_node(double x)
{
    Rtree *t = new_node(O_FLOAT);
    t->type = ty_basic(VK_FLOAT);
    t->u.real = x;
    return t;
}

bool is_call(const Rtree *n, int op) { return n && n->op == op; }

// The argument of a call at a place (0 first); null when absent.
Rtree *argument(Rtree *args, int place)
{
    Rtree *items[3] = {nullptr, nullptr, nullptr};
    if (listcount(args) > 3) return nullptr;
    listflat(items, args, 0);
    return items[place];
}

// A float text read whole by strtod: 0 ok, -1 illegal, -2 out of range.
int read_double(const char *text, double *out)
{
    char *end = nullptr;
    errno = 0;
    *out = std::strtod(text, &end);
    if (end == text || *end) return -1;
    if (errno == ERANGE) return -2;
    return 0;
}

void read_amount(Rtree *node, double *amount, const char *what)
{
    if (!node || node->op == O_NULL) return;
    if (node->op == O_INT) { *amount = node->u.number; return; }
    if (node->op == O_FLOAT) { *amount = node->u.real; return; }
    if (node->op != O_STR) return;
    const int r = read_double(node->u.text, amount);
    if (r == -1) compile_error("illegal %s value", what);
    if (r == -2) compile_error("%s value out of range", what);
}

const char *code_of(Rtree *node)
{
    if (!node || node->op == O_NULL) return nullptr;
    if (node->op == O_STR) return rsl_intern(node->u.text);
    if (node->op == O_INT) return rsl_intern(std::to_string(node->u.number).c_str());
    return nullptr;
}

} // namespace

// The compiled program lives as long as the run and is never freed node by
// node; nodes a conversion leaves behind (a declaration's initialiser) are
// kept listed here, so that the run's memory stays accounted for.
static std::vector<void *> &compile_memory()
{
    static auto *kept = new std::vector<void *>;
    return *kept;
}

void *mem_alloc(size_t size, const char *label)
{
    void *p = std::calloc(1, size);
    if (!p) {
        compile_error("no memory for %s; processing abandoned", label);
        rsl_exit(1);
    }
    compile_memory().push_back(p);
    return p;
}

const char *str_intern(const char *text)
{
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();   // the runtime's strip
    int sum = 0;
    for (size_t i = 0; i < s.size() && i < 20; i++) sum += (unsigned char)s[i];
    const int hash = (8 * sum) & 0x7FFF;
    for (PoolEntry *e = t_pool[hash % 64]; e; e = e->next)
        if (e->hash == hash && s == e->text) return e->text;
    PoolEntry *e = static_cast<PoolEntry *>(mem_alloc(sizeof(PoolEntry), "string entry"));
    e->text = strdup(s.c_str());
    e->hash = hash;
    e->next = t_pool[hash % 64];
    t_pool[hash % 64] = e;
    return e->text;
}

const char *opname(int op) { return op >= 0 && op <= O_NULL ? kOpNames[op] : "?"; }

const char *builtin_name(int op)
{
    for (const Builtin &b : kBuiltins)
        if (b.op == op) return b.name;
    return nullptr;
}

Rtree *mknode(int op, Rtree *left, Rtree *right)
{
    Rtree *t = new_node(op);
    t->u.kids.left = left;
    t->u.kids.right = right;
    const int below = std::max(left ? left->depth : 0, right ? right->depth : 0);
    t->depth = below + 1;
    if (t->depth > RSL_MOST_NESTING && !t_too_deep) {
        compile_error("nesting too deep (more than %d levels)", (int)RSL_MOST_NESTING);
        t_too_deep = true;
    }
    return t;
}

int tree_too_deep(void) { return t_too_deep; }
void tree_depth_reset(void) { t_too_deep = false; }

Rtree *mkleaf(int op) { return new_node(op); }

Rtree *mkint(int32_t n)
{
    Rtree *t = new_node(O_INT);
    t->type = ty_basic(VK_INTEGER);
    t->u.number = n;
    return t;
}

Rtree *mkvar(RslSymbol *s)
{
    Rtree *t = new_node(O_VAR);
    t->type = rsl_symbol_type(s);
    t->u.symbol = s;
    return t;
}

Rtree *mkstr(const char *text)
{
    Rtree *t = new_node(O_STR);
    t->type = ty_string((int)std::strlen(text));
    t->u.text = text;
    return t;
}

Rtree *mktype(RslType *type)
{
    Rtree *t = new_node(O_TYPE);
    t->u.typenode = type;
    return t;
}

int listcount(const Rtree *list)
{
    if (!list) return 0;
    if (list->op != O_LIST) return 1;
    return listcount(list->u.kids.left) + listcount(list->u.kids.right);
}

int listflat(Rtree **array, Rtree *list, int index)
{
    if (!list) return index;
    if (list->op != O_LIST) {
        array[index] = list;
        return index + 1;
    }
    index = listflat(array, list->u.kids.left, index);
    return listflat(array, list->u.kids.right, index);
}

int isconst(const Rtree *node) { return node && (node->op == O_INT || node->op == O_STR || node->op == O_FLOAT); }

Rtree *mkcall(const char *name, Rtree *args, int kind)
{
    const int count = listcount(args);
    const Builtin *found = nullptr;
    for (const Builtin &b : kBuiltins)
        if (std::strcmp(b.name, name) == 0) { found = &b; break; }
    if (!found) {
        compile_error("unknown %s `%s'", kind_word(kind), name);
        return args;
    }
    if (found->kind != kind) compile_error("`%s' is a %s", name, kind_word(found->kind));
    if (found->min == found->max && count != found->min)
        compile_error("%s `%s' takes %d parameter%s", kind_word(found->kind), name, found->min, found->min == 1 ? "" : "s");
    else if (count < found->min || count > found->max)
        compile_error("%s `%s' takes %d %s %d parameters", kind_word(found->kind), name, found->min,
                      found->max == found->min + 1 ? "or" : "to", found->max);
    return mknode(found->op, args, nullptr);
}

Rtree *negate_const(Rtree *node)
{
    if (node->op == O_INT) {
        node->u.number = -node->u.number;
        return node;
    }
    if (node->op == O_STR) {
        double x = 0;
        if (read_double(node->u.text, &x) == 0) {
            if (std::strlen(node->u.text) >= 100) {
                compile_error("constant too long");
                return node;
            }
            return str_node(std::string("-") + node->u.text);
        }
    }
    compile_error("only integer, float or money constants can be negated");
    return node;
}

Rtree *cvstatic(Rtree *node, RslType *target)
{
    if (rsl_context()->parameter_section) cm_fatal("cvstatic");
    const int kind = target->kind;
    const bool unit_call = is_call(node, O_UNITVALUE), money_call = is_call(node, O_MONEYVALUE);
    if (!isconst(node) && !(kind == VK_UNIT && unit_call) && !(kind == VK_MONEY && money_call)) {
        if (unit_call) compile_error("only unit variables can be initialised with unitvalue()");
        else if (money_call) compile_error("only money variables can be initialised with moneyvalue()");
        else compile_error("initialiser must be constant");
        return mkint(0);
    }
    char text[64];
    switch (kind) {
    case VK_STRING:
        if (node->op == O_FLOAT) {
            std::snprintf(text, sizeof text, "%.12f", node->u.real);
            return str_node(text);
        }
        if (node->op == O_INT) return str_node(std::to_string(node->u.number));
        return node;
    case VK_DATE:
        if (node->op != O_STR) {
            compile_error("bad date");
            return str_node("1/1/1900");
        }
        if (rsl_parse_date(node->u.text) < 0) compile_error("bad date: %s", node->u.text);
        return node;
    case VK_FLOAT: {
        if (node->op == O_INT) return float_node(node->u.number);
        if (node->op == O_FLOAT) return node;
        double x = 0;
        const int r = read_double(node->u.text, &x);
        if (r == -1) compile_error("illegal %s value", "floating-point");
        if (r == -2) compile_error("%s value out of range", "floating-point");
        return float_node(x);
    }
    case VK_INTEGER: {
        if (node->op == O_INT) return node;
        if (node->op == O_FLOAT) {
            compile_error("cannot initialise integer with floating-point");
            return mkint(0);
        }
        const char *t = node->u.text;
        const char *p = *t == '-' ? t + 1 : t;
        bool digits = *p != '\0';
        for (const char *q = p; *q; q++) digits = digits && *q >= '0' && *q <= '9';
        if (!digits) {
            compile_error("`%s' is not an integer", t);
            return mkint(0);
        }
        return mkint((int32_t)std::atol(t));
    }
    case VK_MONEY: {
        Rtree *t = new_node(O_MONEYVAL);
        t->type = target;
        t->u.money = moneyval_new(nullptr);
        if (money_call) {
            Rtree *args = node->u.kids.left;
            read_amount(argument(args, 0), &t->u.money->amount, "floating-point");
            if (const char *c = code_of(argument(args, 1))) t->u.money->currency = c;
            if (const char *c = code_of(argument(args, 2))) t->u.money->currency_type = c;
        } else {
            read_amount(node, &t->u.money->amount, "money");
        }
        return t;
    }
    case VK_TIME:
        if (node->op != O_STR) {
            compile_error("bad time");
            return str_node("0:0:0");
        }
        if (rsl_parse_time(node->u.text) < 0) compile_error("bad time: %s", node->u.text);
        return node;
    case VK_DURATION: {
        if (node->op != O_STR) {
            compile_error("bad duration");
            return str_node("0d 0h 0m 0s");
        }
        int32_t s = 0;
        const char *t = node->u.text;
        if (rsl_parse_duration(*t == '-' ? t + 1 : t, &s) < 0) compile_error("bad duration: %s", t);
        return node;
    }
    case VK_UNIT: {
        Rtree *t = new_node(O_UNITVAL);
        t->type = target;
        t->u.unit = unitval_new(nullptr);
        if (unit_call) {
            Rtree *args = node->u.kids.left;
            read_amount(argument(args, 0), &t->u.unit->quantity, "floating-point");
            t->u.unit->unit = code_of(argument(args, 1));
        } else {
            read_amount(node, &t->u.unit->quantity, "unit");
        }
        return t;
    }
    default:
        compile_error("illegal type of initialiser");
        return node;
    }
}

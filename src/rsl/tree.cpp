// The parse tree: node constructors, the built-in table, the compile-time
// conversion of initialisers, the name pool and the compiler's allocation.
#include <algorithm>
#include <array>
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

// Builds the parse tree of a report program and checks built-in calls and initialisers as their
// nodes are made. The opcode list is expanded at compile time into a table indexed by opcode
// number, which name lookup, call checking and opname read. Nodes come zeroed from mem_alloc
// through new_node as void leaves of depth 1; mknode then hangs children on them and tracks the
// nesting. cvstatic turns a constant, or a unitvalue or moneyvalue call, into a node fit for the
// declared type. After reporting an error, the checks still return a value for the caller to go on
// with.
constexpr int kOpcodeCount = O_NULL + 1;

// The table's rows by number; a number no opcode has keeps an empty row.
struct OpSlot {
    bool present;
    RslOpInfo info;
};
constexpr std::array<OpSlot, kOpcodeCount> op_slots()
{
    std::array<OpSlot, kOpcodeCount> slots{};
// A row whose dumped column is false gets a null name, which opname shows as a question mark. A
// number outside the array fails the constant evaluation, and so the build.
#define RSL_OP_INFO_ROW(opcode, number, dumped, word, binary, unary, call, least, most, kind, handler, effect) \
    slots[number] = OpSlot{true, RslOpInfo{(dumped) ? #opcode : nullptr, word, call, least, most, kind, effect}};
    RSL_OPCODES(RSL_OP_INFO_ROW)
#undef RSL_OP_INFO_ROW
    return slots;
}
constexpr std::array<OpSlot, kOpcodeCount> kOpSlots = op_slots();

constexpr int table_rows()
{
    int rows = 0;
#define RSL_OP_COUNT_ROW(...) rows++;
    RSL_OPCODES(RSL_OP_COUNT_ROW)
#undef RSL_OP_COUNT_ROW
    return rows;
}
constexpr int present_slots()
{
    int present = 0;
    // Two rows with one number fill the same slot, so this count then falls short of table_rows()
    // and the assertion below stops the build: 80 rows with one shared number leave 79 slots.
    for (const OpSlot &slot : kOpSlots) present += slot.present;
    return present;
}
static_assert(table_rows() == present_slots(), "every opcode has a number of its own");

// The opcode of the built-in of that name, or -1.
int builtin_named(const char *name)
{
    for (int op = 0; op < kOpcodeCount; op++) {
        const OpSlot &slot = kOpSlots[op];
        if (slot.present && slot.info.call && std::strcmp(slot.info.call, name) == 0) return op;
    }
    return -1;
}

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
    // listflat writes without a bound, so a longer list must be refused first; mkcall builds the
    // node even after reporting a wrong count.
    if (listcount(args) > 3) return nullptr;
    listflat(items, args, 0);
    return items[place];
}

// A float text read whole by strtod: 0 ok, -1 illegal, -2 out of range.
int read_double(const char *text, double *out)
{
    char *end = nullptr;
    // strtod sets errno only on failure, so an ERANGE left by an earlier call would otherwise be
    // taken for this one's.
    errno = 0;
    *out = std::strtod(text, &end);
    // Trailing text makes the whole illegal: "12x" stops at the x and gives -1, as does an empty
    // text.
    if (end == text || *end) return -1;
    if (errno == ERANGE) return -2;
    return 0;
}

// Leaves the amount as it was when the node is absent, null or of another kind, so the null set by
// moneyval_new or unitval_new stands.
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

// Uses rsl_intern, not str_intern, because the unit tables are keyed by the pointers of that pool.
// An integer is taken as a code too: 12 becomes the text "12".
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

// Returns zeroed memory, so a new node needs just its non-zero fields set. Callers do not test for
// null, as a failed allocation ends the run here.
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

// Equal texts give the same pointer within a thread. Trailing blanks do not count, so a text of
// blanks alone shares the entry of the empty text.
const char *str_intern(const char *text)
{
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();   // the runtime's strip
    int sum = 0;
    for (size_t i = 0; i < s.size() && i < 20; i++) sum += (unsigned char)s[i];
    // For "AB" the sum is 65 + 66 = 131, the hash 1048 and the chain 1048 % 64 = 24. Texts alike
    // in their first twenty characters share a chain and are told apart by the full comparison.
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

const RslOpInfo *rsl_op_info(int op)
{
    return op >= 0 && op < kOpcodeCount && kOpSlots[op].present ? &kOpSlots[op].info : nullptr;
}

const char *opname(int op)
{
    const RslOpInfo *info = rsl_op_info(op);
    return info && info->name ? info->name : "?";
}

const char *builtin_name(int op)
{
    const RslOpInfo *info = rsl_op_info(op);
    return info ? info->call : nullptr;
}

Rtree *mknode(int op, Rtree *left, Rtree *right)
{
    Rtree *t = new_node(op);
    t->u.kids.left = left;
    t->u.kids.right = right;
    // A missing child counts as 0, so a node over children of depth 3 and 1 gets depth 4.
    const int below = std::max(left ? left->depth : 0, right ? right->depth : 0);
    t->depth = below + 1;
    // Each ancestor of a node over the limit is over it too; the flag keeps this to one message
    // until tree_depth_reset(). The node is still returned, and tree_too_deep() tells the caller.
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

// Keeps the pointer, so the text must live as long as the node. The type's length is that of the
// text in bytes.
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

// Lists may nest on both sides, and a node that is not a list counts as one element: a list of (a,
// b) and c has three.
int listcount(const Rtree *list)
{
    if (!list) return 0;
    if (list->op != O_LIST) return 1;
    return listcount(list->u.kids.left) + listcount(list->u.kids.right);
}

// Goes left before right, which keeps the source order, and returns the next free index. The array
// must have room for listcount() entries from index on.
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

// Reports a wrong kind and a wrong count separately, so one call can draw two messages, and still
// builds the node.
Rtree *mkcall(const char *name, Rtree *args, int kind)
{
    const int count = listcount(args);
    const int op = builtin_named(name);
    if (op < 0) {
        compile_error("unknown %s `%s'", kind_word(kind), name);
        return args;
    }
    const RslOpInfo &found = *rsl_op_info(op);
    if (found.kind != kind) compile_error("`%s' is a %s", name, kind_word(found.kind));
    if (found.least == found.most && count != found.least)
        compile_error("%s `%s' takes %d parameter%s", kind_word(found.kind), name, found.least,
                      found.least == 1 ? "" : "s");
    else if (count < found.least || count > found.most)
        compile_error("%s `%s' takes %d %s %d parameters", kind_word(found.kind), name, found.least,
                      found.most == found.least + 1 ? "or" : "to", found.most);
    return mknode(op, args, nullptr);
}

Rtree *negate_const(Rtree *node)
{
    if (node->op == O_INT) {
        node->u.number = -node->u.number;
        return node;
    }
    if (node->op == O_STR) {
        double x = 0;
        // The sign is put before the text rather than computed through the double, so "12.50"
        // becomes "-12.50" with its digits unchanged.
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
            // Twelve decimals, so 0.5 becomes "0.500000000000"; a cast at run time prints the same
            // float with six.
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
        // Checked by hand because atol would accept "12abc" as 12. A lone minus sign leaves no
        // digits and is refused too.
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
        // Taken from calloc rather than from a value heap, so no heap_pop can take the constant
        // away.
        t->u.money = moneyval_new(nullptr);
        if (money_call) {
            Rtree *args = node->u.kids.left;
            read_amount(argument(args, 0), &t->u.money->amount, "floating-point");
            // An absent code leaves the base currency, and below it the default type, that
            // moneyval_new filled in.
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
        // rsl_parse_duration takes no sign, so "-1d" is checked as "1d"; the node keeps the sign
        // for a later cast.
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

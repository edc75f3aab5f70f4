// The expression evaluation core: dispatch by opcode to the operator and
// built-in routines, and the leaves (constants, variables, today, now, null).
#include <array>
#include <cstring>
#include <vector>

#include "rslrun.h"
#include "rslstages.h"
#include "rsleval.h"

namespace {

Rtree *left(const Rtree *n) { return n->u.kids.left; }
Rtree *right(const Rtree *n) { return n->u.kids.right; }

RslValue constant_string(const Rtree *node)
{
    RslValue v{node->type, Rval{}};
    const size_t n = std::strlen(node->u.text);
    v.cell.text = static_cast<char *>(heap_alloc(heap_current(), n + 1));
    std::memcpy(v.cell.text, node->u.text, n + 1);
    return v;
}

// A variable before the run has begun (a parameter's default is worked out
// while the report compiles): its declared value, else its null.
RslValue declared_value(RslSymbol *s)
{
    RslType *type = rsl_symbol_type(s);
    if (type->kind == VK_RECORD || !(s->flags & SF_INITIAL)) return RslValue{type, *rval_new(type)};
    return RslValue{type, *rval_dup(&s->value, type)};
}

// The operators' evaluators as the opcode table names them; the two that do
// not look at the opcode take it all the same, so every row has one shape.
using BinaryFn = RslValue (*)(int op, RslValue left, RslValue right);
using UnaryFn = RslValue (*)(RslValue operand);

RslValue remainder_of(int, RslValue l, RslValue r) { return ev_rem(l, r); }
RslValue using_of(int, RslValue l, RslValue r) { return ev_using(l, r); }

constexpr int kOpcodeCount = O_NULL + 1;

constexpr std::array<BinaryFn, kOpcodeCount> binary_table()
{
    std::array<BinaryFn, kOpcodeCount> table{};
#define RSL_BINARY_ROW(opcode, number, dumped, word, binary, ...) table[number] = binary;
    RSL_OPCODES(RSL_BINARY_ROW)
#undef RSL_BINARY_ROW
    return table;
}
constexpr std::array<UnaryFn, kOpcodeCount> unary_table()
{
    std::array<UnaryFn, kOpcodeCount> table{};
#define RSL_UNARY_ROW(opcode, number, dumped, word, binary, unary, ...) table[number] = unary;
    RSL_OPCODES(RSL_UNARY_ROW)
#undef RSL_UNARY_ROW
    return table;
}
constexpr std::array<BinaryFn, kOpcodeCount> kBinary = binary_table();
constexpr std::array<UnaryFn, kOpcodeCount> kUnary = unary_table();

// The right operand is worked out before the left, as every operator does.
RslValue binary(BinaryFn fn, int op, Rtree *node)
{
    RslValue r = ev_expr(right(node));
    RslValue l = ev_expr(left(node));
    return fn(op, l, r);
}

// A run of concatenations is one join of all its texts, whatever the shape of
// its tree: the items are worked out last first, as the operators do, and
// copied once.
RslValue concatenation(Rtree *node)
{
    std::vector<Rtree *> pending{node}, items;
    while (!pending.empty()) {
        Rtree *n = pending.back();
        pending.pop_back();
        if (n->op == O_CAT) {
            pending.push_back(left(n));
            pending.push_back(right(n));
        } else {
            items.push_back(n);
        }
    }
    std::vector<RslValue> values(items.size());
    for (size_t i = 0; i < items.size(); i++) values[items.size() - 1 - i] = ev_expr(items[i]);
    return ev_cat(values.data(), values.size());
}

// The operators and built-ins the opcode table gives an evaluator.
RslValue by_table(int op, Rtree *node)
{
    if (op >= 0 && op < kOpcodeCount) {
        if (BinaryFn fn = kBinary[op]) return binary(fn, op, node);
        if (UnaryFn fn = kUnary[op]) return fn(ev_expr(left(node)));
        if (ev_builtin_function(op)) return ev_builtin(op, left(node));
    }
    rsl_runerror(node->pos.line, "illegal operation (%d)", op);
}

} // namespace

RslValue ev_varvalue(Rtree *node)
{
    if (var_iscolumn(node)) return var_dblvalue(node, 0);
    RslSymbol *root = treetovar(node);
    if (root && !root->current && node->op == O_VAR) return declared_value(root);
    RslType *type = nullptr;
    Rval *cell = var_lvalue(node, 0, nullptr, &type);
    return val_copy(RslValue{type, *cell});
}

RslValue ev_oldvalue(Rtree *node)
{
    if (var_iscolumn(node)) return var_dblvalue(node, 1);
    RslType *type = nullptr;
    Rval *cell = var_lvalue(node, 1, nullptr, &type);
    return val_copy(RslValue{type, *cell});
}

RslValue ev_expr(Rtree *node)
{
    if (!node) return val_void();
    const int op = node->op;
    switch (op) {
    case O_ASSIGN: return ev_assign(left(node), ev_expr(right(node)));
    case O_CAT: return concatenation(node);
    case O_MDIV: case O_MOD: {
        Rtree *args = left(node);
        if (!args || args->op != O_LIST) rsl_runerror(node->pos.line, "illegal operation (%d)", op);
        RslValue r = ev_expr(right(args));
        RslValue l = ev_expr(left(args));
        return ev_idiv(op, l, r);
    }
    case O_SLICE: {
        Rtree *paste = right(node);
        RslValue to = ev_expr(right(paste));
        RslValue from = ev_expr(left(paste));
        return ev_slice(ev_expr(left(node)), from, to);
    }
    case O_READ: {
        Rtree *stream = left(node);
        if (!stream || stream->op != O_VAR || !(stream->u.symbol->flags & SF_INPUT))
            rsl_runerror(node->pos.line, "Can only `read' from an input stream");
        return in_read(stream->u.symbol);
    }
    case O_DOT: case O_VAR: return ev_varvalue(node);
    case O_OLD: return ev_oldvalue(left(node));
    case O_ROUND: return ev_round(left(node));
    case O_ID: rsl_runerror(node->pos.line, "internal error: ev_expr(O_ID)");
    case O_INT: {
        RslValue v{node->type, Rval{}};
        v.cell.number = node->u.number;
        return v;
    }
    case O_FLOAT: {
        RslValue v{node->type, Rval{}};
        v.cell.real = node->u.real;
        return v;
    }
    case O_STR: return constant_string(node);
    case O_TODAY: return val_today();
    case O_NOW: return val_now();
    case O_NULL: return val_void();
    default: return by_table(op, node);
    }
}

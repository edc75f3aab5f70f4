// The grammar's precedence table, read off the trees the parser builds: one
// program assigns each expression of the table in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rslrun.h"

namespace {

std::string shape(const Rtree *t)
{
    if (!t) return "-";
    switch (t->op) {
    case O_VAR: return t->u.symbol->name;
    case O_INT: return std::to_string(t->u.number);
    case O_STR: return std::string("'") + t->u.text + "'";
    case O_NULL: return "null";
    default: break;
    }
    const char *name = builtin_name(t->op);
    std::string s = std::string(name ? name : opname(t->op)) + "(" + shape(t->u.kids.left);
    if (t->u.kids.right) s += "," + shape(t->u.kids.right);
    return s + ")";
}

void statements(const Rtree *t, std::vector<const Rtree *> &out)
{
    if (!t) return;
    if (t->op == O_LIST) {
        statements(t->u.kids.left, out);
        statements(t->u.kids.right, out);
        return;
    }
    out.push_back(t);
}

struct Case {
    const char *expression;
    const char *tree;
};

const Case kCases[] = {
    {"not a = b", "O_EQ(O_NOT(a),b)"},
    {"a + b * c", "O_ADD(a,O_MUL(b,c))"},
    {"a - b - c", "O_SUB(O_SUB(a,b),c)"},
    {"a or b and c", "O_OR(a,O_AND(b,c))"},
    {"a = b and b = c", "O_AND(O_EQ(a,b),O_EQ(b,c))"},
    {"- a * b", "O_MUL(O_NEG(a),b)"},
    {"s, s clipped", "O_CAT(s,O_CLIP(s))"},
    {"s, a + b", "O_CAT(s,O_ADD(a,b))"},
    {"a is not null", "O_NOT(O_ISNULL(a))"},
    {"a using s, s", "O_USING(a,O_CAT(s,s))"},
    {"a := b := c", "O_ASSIGN(a,O_ASSIGN(b,c))"},
    {"a + b := c", "O_ADD(a,O_ASSIGN(b,c))"},
    {"s[1:2]", "O_SLICE(s,O_PASTE(1,2))"},
    {"s[a, b] spaces", "O_SPACE(O_SLICE(s,O_PASTE(a,b)))"},
    {"strpos(s, s)", "strpos(O_LIST(s,s))"},
    {"strlen((s, s))", "strlen(O_CAT(s,s))"},
    {"round(a, 2, 1)", "round(O_LIST(O_LIST(a,2),1))"},
    {"mod(a, b)", "mod(O_LIST(a,b))"},
    {"(a < b) = c", "O_EQ(O_LT(a,b),c)"},
    {"old a", "O_OLD(a)"},
    {"r.f", "O_DOT(r,f)"},
    {"::a", "a"},
};

TEST(RslParser, ExpressionsGroupByThePrecedenceTable)
{
    std::string source = "define a b c integer, x integer, s char(5), r record f integer end record\nprogram\n";
    for (const Case &c : kCases) source += std::string("x := ") + c.expression + "\n";
    source += "end program\n";
    const int errors_before = compile_error_count();
    inc_openstring(source.c_str(), "<precedence>");
    heap_init();
    ASSERT_EQ(rsl_compile(), 1);
    RslProgram program{};
    ASSERT_EQ(cm_result(&program), errors_before);
    std::vector<const Rtree *> assigned;
    statements(program.program, assigned);
    ASSERT_EQ(assigned.size(), sizeof kCases / sizeof kCases[0]);
    for (size_t i = 0; i < assigned.size(); i++) {
        ASSERT_EQ(assigned[i]->op, O_ASSIGN) << kCases[i].expression;
        EXPECT_EQ(shape(assigned[i]->u.kids.right), kCases[i].tree) << kCases[i].expression;
    }
}

TEST(RslParser, OpcodeNames)
{
    EXPECT_STREQ(opname(O_ASSIGN), "O_ASSIGN");
    EXPECT_STREQ(opname(O_HIGHCHAR), "O_HIGHCHAR");
    EXPECT_STREQ(opname(O_TOLOWER), "?");
    EXPECT_STREQ(opname(99), "?");
    EXPECT_STREQ(opname(-1), "?");
}

} // namespace

// The grammar's precedence table, read off the trees the parser builds: one
// program assigns each expression of the table in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsleval.h"
#include "rslrun.h"

namespace {

// Turns compiled expression trees into short text and compares it with a table of expected
// groupings. One program holds an assignment for each table row; after it compiles, its statement
// list is flattened and the right side of each assignment is rendered and matched by position. Two
// further tests pin the opcode numbers and the three name lookups that go with them. The parser
// and its error count are process-wide state, so errors are judged against the count taken before
// compiling.
std::string shape(const Rtree *t)
{
    if (!t) return "-";
    // Leaves keep a symbol, a number or a text in u, so they must return before u.kids is read
    // below.
    switch (t->op) {
    case O_VAR: return t->u.symbol->name;
    case O_INT: return std::to_string(t->u.number);
    case O_STR: return std::string("'") + t->u.text + "'";
    case O_NULL: return "null";
    default: break;
    }
    // The built-in's call name is preferred, which gives strpos(...) where operators print their
    // O_ name. For some built-ins opname would give only a question mark.
    const char *name = builtin_name(t->op);
    std::string s = std::string(name ? name : opname(t->op)) + "(" + shape(t->u.kids.left);
    // A missing right child is left out, so unary operators print one operand: - a * b becomes
    // O_MUL(O_NEG(a),b).
    if (t->u.kids.right) s.append(",").append(shape(t->u.kids.right));
    return s + ")";
}

// Flattens the tree of O_LIST nodes into source order by taking the left side before the right. It
// stops at the first node that isn't a list, so an O_LIST holding call arguments inside a
// statement isn't split up.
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

// The same comma builds different nodes by place: between call arguments it makes O_LIST,
// elsewhere O_CAT, and an extra pair of parentheses turns strlen's argument into one
// concatenation. Note also that not binds tighter than =, and that := takes only the operand
// directly to its left, so a + b := c adds a to the result of assigning b.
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
    // Names used in the table must be declared here, or the one shared program fails to compile
    // and no row is checked. The program is only compiled, never run, so x can be an integer even
    // where the expression is text.
    std::string source = "define a b c integer, x integer, s char(5), r record f integer end record\nprogram\n";
    // One statement per row, in table order; the loop at the end relies on this to pair trees with
    // rows.
    for (const Case &c : kCases) source += std::string("x := ") + c.expression + "\n";
    source += "end program\n";
    const int errors_before = compile_error_count();
    inc_openstring(source.c_str(), "<precedence>");
    heap_init();
    ASSERT_EQ(rsl_compile(), 1);
    RslProgram program{};
    // The result equals the earlier count only if this compilation added no errors of its own.
    ASSERT_EQ(cm_result(&program), errors_before);
    std::vector<const Rtree *> assigned;
    statements(program.program, assigned);
    // Must hold before the loop, which indexes kCases by the position of the statement.
    ASSERT_EQ(assigned.size(), sizeof kCases / sizeof kCases[0]);
    for (size_t i = 0; i < assigned.size(); i++) {
        // Fatal, because the next line reads the right child, which means the assigned expression
        // only on an O_ASSIGN node.
        ASSERT_EQ(assigned[i]->op, O_ASSIGN) << kCases[i].expression;
        EXPECT_EQ(shape(assigned[i]->u.kids.right), kCases[i].tree) << kCases[i].expression;
    }
}

TEST(RslParser, OpcodeNames)
{
    EXPECT_STREQ(opname(O_ASSIGN), "O_ASSIGN");
    EXPECT_STREQ(opname(O_HIGHCHAR), "O_HIGHCHAR");
    // A real opcode without a dump name gives the same answer as the numbers 99 and -1, so a
    // question mark doesn't prove that a number is invalid.
    EXPECT_STREQ(opname(O_TOLOWER), "?");
    EXPECT_STREQ(opname(99), "?");
    EXPECT_STREQ(opname(-1), "?");
}

// Compiled trees keep opcode numbers, so each must stay where the table puts
// it; the dump names some, the others and the unused 60 print as "?".
TEST(RslParser, OpcodeNumbersNamesAndWords)
{
    // For each opcode: its fixed number, its name from opname, its word from ty_opname and its
    // call name from builtin_name, null when there is none. The three lookups are independent:
    // O_MDIV has all three, while O_TOLOWER has a word and a call name but no dump name. This
    // table hides the file-level kCases inside the test.
    const struct {
        int op, number;
        const char *name, *word, *call;
    } kCases[] = {
        {O_VARDEC, 0, "O_VARDEC", "unknown", nullptr},
        {O_ADD, 14, "O_ADD", "+", nullptr},
        {O_MDIV, 18, "O_MDIV", "div", "div"},
        {O_REM, 19, "O_REM", "%", nullptr},
        {O_MOD, 20, "O_MOD", "mod", "mod"},
        {O_NEG, 21, "O_NEG", "unary -", nullptr},
        {O_SLICE, 23, "O_SLICE", "slicing", nullptr},
        {O_NE, 27, "O_NE", "!=", nullptr},
        {O_AND, 30, "O_AND", "unknown", nullptr},
        {O_ISNULL, 35, "O_ISNULL", "is null", nullptr},
        {O_USING, 39, "O_USING", "using", nullptr},
        {O_PROMPT, 43, "O_PROMPT", "unknown", "prompt"},
        {O_TOLOWER, 44, "?", "tolower", "tolower"},
        {O_UNITVALUE, 47, "?", "unknown", "unitvalue"},
        {O_NAMEOF, 48, "O_NAMEOF", "unknown", "nameof"},
        {O_SYSTEM, 59, "O_SYSTEM", "unknown", "system"},
        {O_MONEYNAME, 61, "?", "unknown", "moneyname"},
        {O_MONEYVALUE, 65, "?", "unknown", "moneyvalue"},
        {O_HIGHCHAR, 66, "O_HIGHCHAR", "unknown", "highchar"},
        {O_LEAFSTART, 77, "O_LEAFSTART", "unknown", nullptr},
        {O_NULL, 88, "O_NULL", "unknown", nullptr},
    };
    for (const auto &c : kCases) {
        // The constant is compared with a literal number, so inserting an opcode in the middle of
        // the enumeration fails here; the lookups below then go by the number alone.
        EXPECT_EQ(c.op, c.number) << c.name;
        EXPECT_STREQ(opname(c.number), c.name) << c.number;
        EXPECT_STREQ(ty_opname(c.number), c.word) << c.number;
        if (c.call) EXPECT_STREQ(builtin_name(c.number), c.call) << c.number;
        else EXPECT_EQ(builtin_name(c.number), nullptr) << c.number;
    }
    EXPECT_STREQ(opname(60), "?");
    EXPECT_EQ(rsl_op_info(60), nullptr);
    EXPECT_STREQ(ty_opname(60), "unknown");
}

} // namespace

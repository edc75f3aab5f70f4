// The report language grammar: a hand-written recursive-descent parser that
// keeps the precedence table and the error recovery of the language (a
// syntax error is reported once, then up to three tokens are taken quietly
// while the parser resynchronises on the next statement or section). The
// productions build the tree, declare the symbols and collect the sections
// as they are recognised; there is no separate semantic pass.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rslcomp.h"
#include "rslparam.h"
#include "rslstages.h"

namespace {

// Reserved words by their lexer codes.
enum Word {
    // These numbers must agree with what yylex returns. They lie above 256 and leave the character
    // codes to tokens such as '('.
    W_AFTER = 257, W_ELSE = 258, W_HEADER = 259, W_MARGIN = 260, W_OUTPUT = 261, W_SUBFORM = 262, W_AND = 263,
    W_ELSIF = 264, W_IF = 265, W_MONEY = 266, W_PAGE = 267, W_TITLE = 268, W_BEFORE = 269, W_END = 270,
    W_INDEX = 271, W_NEED = 272, W_PRINT = 273, W_TODAY = 274, W_BOTTOM = 275, W_INPUT = 276, W_NEWPAGE = 277,
    W_RECORD = 278, W_TOP = 279, W_BY = 280, W_EVERY = 281, W_INTEGER = 282, W_NOT = 283, W_RETAIN = 284,
    W_TRAILER = 285, W_CHAR = 286, W_EXIT = 287, W_INTERFACE = 288, W_NULL = 289, W_RIGHT = 290,
    W_TRANSFER = 291, W_CLIPPED = 292, W_FILE = 293, W_IS = 294, W_OF = 295, W_ROW = 296, W_USING = 297,
    W_COLUMN = 298, W_FIRST = 299, W_LAST = 300, W_OLD = 301, W_WHERE = 303, W_CONTINUE = 304, W_FLOAT = 305,
    W_LEFT = 306, W_ON = 307, W_SELECT = 308, W_NOW = 309, W_DATE = 310, W_FROM = 311, W_OR = 313,
    W_DEFINE = 315, W_GROUP = 316, W_LIKE = 317, W_ORDER = 318, W_SPACE = 319, W_SORT = 320, W_WHILE = 321,
    W_TO = 322, W_PROGRAM = 323, W_INCREASING = 324, W_DECREASING = 325, W_PRINTER = 326, W_PARAMETER = 327,
    W_DBDEFINE = 328, W_CONSTANT = 329, W_READ = 330, W_WRITE = 331, W_WITH = 332, W_REPEAT = 333,
    W_LOOP = 334, W_FORM = 335, W_OUTER = 336, W_FIELD = 337, W_CALL = 339, W_TIME = 340, W_DURATION = 341,
    W_UNIT = 342
};

// number is set for T_INTEGER and text for names, strings and float constants; otherwise they are
// 0 and null. text is the lexer's pointer, not a copy.
struct Token {
    int code;
    int32_t number;
    const char *text;
    RslPos pos;                 // where the token ends
};

// A SyntaxError is caught by the nearest production that can resynchronise. GiveUp passes those
// handlers and ends the whole parse in yyparse.
struct SyntaxError {};
struct GiveUp {};

// The lookahead window: t_count tokens are read but not yet taken, and there is room up to index
// 3. parse_statement_at looks furthest, to index 2.
thread_local Token t_la[4];
thread_local int t_count = 0;
// While this is above 0, syntax errors are not reported; each token taken lowers it by one.
thread_local int t_countdown = 0;
thread_local int t_depth = 0;
thread_local EventEntry *t_event = nullptr;   // the output event whose statements are read
thread_local bool t_header_seen = false, t_trailer_seen = false;

// The parser's depth limit, process-wide as the language has it.
int g_stack_size = 150;
// A negative value doubles the size on growth, 0 forbids growth, and a positive number is added.
int g_stack_inc = -1;

Token &peek(int i = 0)
{
    // The lexer is asked for just as many tokens as needed. Number, text and position are fetched
    // right after yylex, before another token is read.
    while (t_count <= i) {
        Token &t = t_la[t_count++];
        t.code = yylex();
        t.number = t.code == T_INTEGER ? lex_number() : 0;
        t.text = t.code == T_IDENT || t.code == T_STRING || t.code == T_FLOATC ? lex_text() : nullptr;
        t.pos = inc_position();
    }
    return t_la[i];
}

int tok() { return peek().code; }

Token advance()
{
    // The tree depth is tested on every token taken, so the productions need not test it after
    // each node they build.
    if (tree_too_deep()) throw GiveUp{};
    Token t = peek();
    for (int i = 1; i < t_count; i++) t_la[i - 1] = t_la[i];
    t_count--;
    if (t_countdown > 0) t_countdown--;
    return t;
}

[[noreturn]] void syntax_error()
{
    // The count goes back to 3 after a silent error too, so three tokens must be taken without
    // trouble before another message appears.
    if (t_countdown == 0) compile_error("Syntax error");
    t_countdown = 3;
    throw SyntaxError{};
}

void expect(int code)
{
    if (tok() != code) syntax_error();
    advance();
}

bool accept(int code)
{
    if (tok() != code) return false;
    advance();
    return true;
}

// The stacks grow as the language has it, but never past the depth the
// process stack holds: deeper is refused as a growth that failed.
struct Depth {
    // An object of this type in a production counts one nesting level while it runs. If the
    // constructor throws, the destructor does not run and t_depth stays raised, which yyparse puts
    // right from its saved value.
    Depth()
    {
        if (++t_depth > RSL_MOST_NESTING) {
            compile_error("Not enough space for parser stacks");
            throw GiveUp{};
        }
        if (t_depth <= g_stack_size) return;
        if (g_stack_inc == 0) {
            compile_error("Parser stack overflow");
            throw GiveUp{};
        }
        // Doubling takes 150 to 300, capped at RSL_MOST_NESTING. The new size stays for later
        // parses unless YYSTACKSIZE sets it again.
        const int grown = g_stack_inc < 0 ? g_stack_size * 2 : g_stack_size + g_stack_inc;
        if (grown < g_stack_size || grown > 1000000) {
            compile_error("Not enough space for parser stacks");
            throw GiveUp{};
        }
        g_stack_size = std::min(grown, (int)RSL_MOST_NESTING);
    }
    ~Depth() { t_depth--; }
};

// A long run of items (statements, concatenated texts) joined as a balanced
// tree rather than a chain, so that its depth grows with the log of their
// number; walked left before right, the items keep their order.
Rtree *join_balanced(int op, const std::vector<Rtree *> &items, size_t from, size_t to)
{
    // The range goes up to but does not include "to", and it must not be empty. With an odd number
    // the left half gets the extra item: 5 items split into 3 and 2.
    if (to - from == 1) return items[from];
    const size_t middle = from + (to - from + 1) / 2;
    return mknode(op, join_balanced(op, items, from, middle), join_balanced(op, items, middle, to));
}

Rtree *join_balanced(int op, const std::vector<Rtree *> &items)
{
    return items.empty() ? nullptr : join_balanced(op, items, 0, items.size());
}

Rtree *list_append(Rtree *list, Rtree *item)
{
    if (!item) return list;
    return list ? mknode(O_LIST, list, item) : item;
}

// T_EOF belongs here so that the loops that skip to a section stop at the end of the text.
bool is_section_start(int code)
{
    return code == W_DEFINE || code == W_DBDEFINE || code == W_PARAMETER || code == W_INPUT || code == W_OUTPUT ||
           code == W_PROGRAM || code == T_EOF;
}

bool is_statement_start(int code)
{
    switch (code) {
    case T_IDENT: case ':': case W_PRINT: case W_IF: case W_WHILE: case W_REPEAT: case W_EXIT: case W_CONTINUE:
    case W_WITH: case W_WRITE: case W_HEADER: case W_TRAILER: case W_NEED: case W_RETAIN: case W_NEWPAGE:
    case W_CALL:
        return true;
    default:
        return false;
    }
}

bool is_event_start(int code) { return code == W_BEFORE || code == W_PAGE || code == W_ON || code == W_AFTER; }

// events is true for the statement list directly inside an output event. In nested bodies it is
// false, so "page" or "on" does not end them.
bool ends_statements(int code, bool events)
{
    return code == W_END || code == W_ELSE || code == W_ELSIF || code == T_EOF || (events && is_event_start(code));
}

void skip_to_section()
{
    while (!is_section_start(tok())) advance();
}

// ---- expressions ----

Rtree *parse_expr(bool comma);
Rtree *parse_variable();

Rtree *parse_constant_token()
{
    switch (tok()) {
    case W_NULL: advance(); return mkleaf(O_NULL);
    case W_NOW: advance(); return mkleaf(O_NOW);
    case W_TODAY: advance(); return mkleaf(O_TODAY);
    case T_STRING: return mkstr(advance().text);
    case T_FLOATC: return mkstr(advance().text);
    case T_INTEGER: return mkint(advance().number);
    default: syntax_error();
    }
}

bool is_constant_start(int code)
{
    return code == W_NULL || code == W_NOW || code == W_TODAY || code == T_STRING || code == T_FLOATC ||
           code == T_INTEGER;
}

Rtree *parse_arguments()
{
    Rtree *args = nullptr;
    // The closing parenthesis is left for the caller. Arguments are read with comma false, so a
    // comma separates them instead of joining texts.
    if (tok() == ')') return nullptr;
    args = parse_expr(false);
    while (accept(',')) args = mknode(O_LIST, args, parse_expr(false));
    return args;
}

Rtree *parse_name_path()
{
    Rtree *v = nullptr;
    if (tok() == ':') {
        advance();
        // "::" arrives as two ':' tokens; such a name passes 1 to resolve_name where a plain name
        // passes 0.
        expect(':');
        if (tok() != T_IDENT) syntax_error();
        v = resolve_name(advance().text, 1);
    } else {
        if (tok() != T_IDENT) syntax_error();
        v = resolve_name(advance().text, 0);
    }
    if (rsl_context()->where_clause) where_check(v);
    bool dotted = false;
    while (tok() == '.') {
        advance();
        if (tok() != T_IDENT) syntax_error();
        // The path grows to the left: a.b.c becomes O_DOT(O_DOT(a, "b"), "c"). undot is given the
        // finished path once, after the last part.
        v = mknode(O_DOT, v, mkstr(advance().text));
        dotted = true;
    }
    if (dotted) undot(v);
    return v;
}

Rtree *parse_variable() { return parse_name_path(); }

Rtree *parse_primary(bool comma)
{
    Depth depth;
    const int code = tok();
    if (code == '(') {
        advance();
        // Parentheses switch the comma operator on again: f((a, b), c) has two arguments, the
        // first being a and b joined.
        Rtree *e = parse_expr(true);
        expect(')');
        return e;
    }
    if (is_constant_start(code)) return parse_constant_token();
    if (code == W_READ) {
        const RslPos at = advance().pos;
        RslContext *c = rsl_context();
        if (!c->program_section) {
            compile_error("`read' and `write' can only appear in the program section");
            // Setting the flag after the message keeps a following read or write from being
            // reported again.
            c->program_section = 1;
        }
        Rtree *node = mknode(O_READ, parse_variable(), nullptr);
        node->pos = at;
        return node;
    }
    if (code == W_OLD) {
        advance();
        return mknode(O_OLD, parse_variable(), nullptr);
    }
    // A name is a call when '(' follows, which takes a second token of lookahead; otherwise it is
    // left for parse_variable.
    if (code == T_IDENT && peek(1).code == '(') {
        const char *name = advance().text;
        advance();
        Rtree *args = parse_arguments();
        expect(')');
        return mkcall(name, args, 0);
    }
    if (code == T_IDENT || code == ':') {
        Rtree *v = parse_variable();
        // An assignment takes the whole expression after it as its right side: a := b := 1 nests
        // to the right, and 1 + a := 2 + 3 is read as 1 + (a := (2 + 3)).
        if (tok() == T_BECOMES) {
            advance();
            return mknode(O_ASSIGN, v, parse_expr(comma));
        }
        return v;
    }
    syntax_error();
}

Rtree *parse_postfix(bool comma)
{
    Rtree *e = parse_primary(comma);
    while (tok() == '[') {
        advance();
        // The bounds are read with comma false, because ',' may separate them as well as ':'.
        // Slices repeat: s[2:5][1:2] slices the first result.
        Rtree *from = parse_expr(false);
        if (tok() != ':' && tok() != ',') syntax_error();
        advance();
        Rtree *to = parse_expr(false);
        expect(']');
        e = mknode(O_SLICE, e, mknode(O_PASTE, from, to));
    }
    return e;
}

Rtree *parse_unary(bool comma)
{
    Depth depth;
    // Both bind tighter than the binary operators: -a * b is (-a) * b, and "not a = b" is (not a)
    // = b.
    if (accept('-')) return mknode(O_NEG, parse_unary(comma), nullptr);
    if (accept(W_NOT)) return mknode(O_NOT, parse_unary(comma), nullptr);
    return parse_postfix(comma);
}

Rtree *parse_mul(bool comma)
{
    Rtree *e = parse_unary(comma);
    for (;;) {
        // Any other token gives -1 and ends the run. Equal rank groups to the left: 12 / 3 * 2 is
        // (12 / 3) * 2.
        const int op = tok() == '*' ? O_MUL : tok() == '/' ? O_DIV : tok() == '%' ? O_REM : -1;
        if (op < 0) return e;
        advance();
        e = mknode(op, e, parse_unary(comma));
    }
}

Rtree *parse_add(bool comma)
{
    Rtree *e = parse_mul(comma);
    for (;;) {
        if (tok() == '+' || tok() == '-') {
            const int op = advance().code == '+' ? O_ADD : O_SUB;
            e = mknode(op, e, parse_mul(comma));
        } else if (accept(W_CLIPPED)) {
            // "clipped" and "space" follow their operand at the rank of + and -, so "a + b
            // clipped" applies to the sum.
            e = mknode(O_CLIP, e, nullptr);
        } else if (accept(W_SPACE)) {
            e = mknode(O_SPACE, e, nullptr);
        } else {
            return e;
        }
    }
}

Rtree *parse_cat(bool comma)
{
    // With comma false this is parse_add alone, and the comma is left to the caller as a
    // separator.
    std::vector<Rtree *> items{parse_add(comma)};
    while (comma && accept(',')) items.push_back(parse_add(comma));
    return join_balanced(O_CAT, items);
}

Rtree *parse_using(bool comma)
{
    Rtree *e = parse_cat(comma);
    for (;;) {
        if (accept(W_USING)) {
            // "using" binds looser than the comma: "a, b using f" applies to a and b joined, and
            // commas after "using" go to its right side.
            e = mknode(O_USING, e, parse_cat(comma));
        } else if (accept(W_IS)) {
            const bool negated = accept(W_NOT);
            expect(W_NULL);
            e = mknode(O_ISNULL, e, nullptr);
            if (negated) e = mknode(O_NOT, e, nullptr);
        } else {
            return e;
        }
    }
}

int comparison_op(int code)
{
    switch (code) {
    case '<': return O_LT;
    case T_LE: return O_LE;
    case '=': return O_EQ;
    case T_NE: return O_NE;
    case T_GE: return O_GE;
    case '>': return O_GT;
    default: return -1;
    }
}

// Comparisons do not chain: a < b < c is a syntax error.
Rtree *parse_cmp(bool comma)
{
    Rtree *e = parse_using(comma);
    const int op = comparison_op(tok());
    if (op < 0) return e;
    advance();
    e = mknode(op, e, parse_using(comma));
    if (comparison_op(tok()) >= 0) syntax_error();
    return e;
}

Rtree *parse_and(bool comma)
{
    Rtree *e = parse_cmp(comma);
    while (accept(W_AND)) e = mknode(O_AND, e, parse_cmp(comma));
    return e;
}

Rtree *parse_or(bool comma)
{
    // "and" binds tighter than "or": a or b and c is O_OR(a, O_AND(b, c)).
    Rtree *e = parse_and(comma);
    while (accept(W_OR)) e = mknode(O_OR, e, parse_and(comma));
    return e;
}

Rtree *parse_expr(bool comma)
{
    // Depth is counted here and again in parse_unary and parse_primary, so one level of
    // parentheses uses three levels of it.
    Depth depth;
    return parse_or(comma);
}

// ---- declarations ----

Rtree *parse_declaration_list(bool record_fields);

bool is_type_start(int code)
{
    switch (code) {
    case W_CHAR: case W_INTEGER: case W_FLOAT: case W_DATE: case W_MONEY: case W_TIME: case W_DURATION:
    case W_UNIT: case W_LIKE: case W_RECORD:
        return true;
    default:
        return false;
    }
}

RslType *parse_char_type()
{
    // After an error a usable string type is still returned, so the rest of the declaration can be
    // read.
    if (!accept('(')) {
        compile_error("must specify size of string");
        return ty_string(100);
    }
    Rtree *c = parse_constant_token();
    // The ')' is taken before the value is tested, so a bad value leaves the parser in step with
    // the text.
    expect(')');
    if (c->op != O_INT) {
        compile_error("constant required");
        return ty_string(100);
    }
    if (c->u.number < 1) {
        compile_error("constant value must be >= %d", 1);
        return ty_string(1);
    }
    if (c->u.number >= 30001) {
        compile_error("string length must be less than %d characters", 30001);
        return ty_string(100);
    }
    return ty_string(c->u.number);
}

Rtree *parse_variable_list()
{
    Rtree *list = parse_variable();
    while (accept(',')) list = mknode(O_LIST, list, parse_variable());
    return list;
}

RslType *parse_type()
{
    Depth depth;
    // The type word is taken before it is known to be one, so callers for whom the type is
    // optional test is_type_start beforehand.
    switch (advance().code) {
    case W_CHAR: return parse_char_type();
    case W_INTEGER: return ty_new(VK_INTEGER);
    case W_FLOAT: return ty_new(VK_FLOAT);
    case W_DATE: return ty_new(VK_DATE);
    case W_MONEY: return ty_new(VK_MONEY);
    case W_TIME: return ty_new(VK_TIME);
    case W_DURATION: return ty_new(VK_DURATION);
    case W_UNIT: return ty_new(VK_UNIT);
    case W_LIKE: return ty_like(parse_variable(), 0);
    case W_RECORD:
        if (accept(W_LIKE)) {
            if (accept(W_GROUP)) {
                expect('(');
                Rtree *vars = parse_variable_list();
                expect(')');
                return mklikegroup(vars);
            }
            return ty_like(parse_variable(), 1);
        } else {
            Rtree *fields = parse_declaration_list(true);
            // parse_declaration_list leaves a comma before "end" untouched and it is taken here,
            // so the last field may be followed by one.
            accept(',');
            expect(W_END);
            expect(W_RECORD);
            return dclrecord(fields);
        }
    default:
        syntax_error();
    }
}

Rtree *parse_initialiser()
{
    // An initialiser is a constant, perhaps with a minus, or a function call; other expressions
    // are syntax errors.
    if (!accept(T_BECOMES)) return nullptr;
    if (tok() == T_IDENT && peek(1).code == '(') {
        const char *name = advance().text;
        advance();
        Rtree *args = parse_arguments();
        expect(')');
        return mkcall(name, args, 0);
    }
    const bool negative = accept('-');
    Rtree *c = parse_constant_token();
    return negative ? negate_const(c) : c;
}

// One name with its initialiser; in the parameter section it is also
// registered with its prompt.
Rtree *parse_name_entry(const char *name)
{
    Rtree *init = parse_initialiser();
    if (rsl_context()->parameter_section) add_param_init(name, init);
    return mknode(O_NEWVAR, mkstr(name), init);
}

// Names stand side by side without commas and share what follows: "a := 1 b integer" declares both
// as integer. The type may be left out, and mktype then gets null.
Rtree *finish_declaration(Rtree *names)
{
    while (tok() == T_IDENT) names = mknode(O_LIST, names, parse_name_entry(advance().text));
    const bool constant = accept(W_CONSTANT);
    RslType *type = is_type_start(tok()) ? parse_type() : nullptr;
    return mknode(constant ? O_CONDEC : O_VARDEC, names, mktype(type));
}

Rtree *parse_declaration()
{
    if (tok() != T_IDENT) syntax_error();
    return finish_declaration(parse_name_entry(advance().text));
}

Rtree *parse_declaration_list(bool record_fields)
{
    Rtree *list = parse_declaration();
    while (tok() == ',' && !(record_fields && peek(1).code == W_END)) {
        advance();
        list = mknode(O_LIST, list, parse_declaration());
    }
    return list;
}

// A field parameter: name [:= prompt(...)] field of record-variable.
Rtree *parse_field_parameter(const char *name, Rtree *init)
{
    add_param_init(name, init);
    expect(W_FIELD);
    expect(W_OF);
    Rtree *record = parse_variable();
    if (!rsl_context()->parameter_section) compile_error("`field of' allowed only in `parameter' section");
    RslSymbol *r = undot(record);
    if (!r->type || r->type->kind != VK_RECORD) {
        compile_error("`field of' requires record variable");
        return mknode(O_DOT, record, mkvar(r));
    }
    RslSymbol *f = sym_field(name, r->type, -1);
    f->type = ty_basic(VK_VOID);
    f->flags |= SF_FIELDPARAM;
    return mknode(O_DOT, record, mkvar(f));
}

Rtree *parse_parameter_entry()
{
    if (tok() != T_IDENT) syntax_error();
    const char *name = advance().text;
    // "field" may come straight after the name or after the initialiser. Either way the entry
    // names a field of a record, and dclvars is not called for it.
    if (tok() == W_FIELD) return parse_field_parameter(name, nullptr);
    Rtree *init = parse_initialiser();
    if (tok() == W_FIELD) return parse_field_parameter(name, init);
    // The first name is registered here, since it does not pass through parse_name_entry; names
    // after it do, in finish_declaration.
    add_param_init(name, init);
    Rtree *entry = mknode(O_NEWVAR, mkstr(name), init);
    Rtree *declaration = finish_declaration(entry);
    dclvars(declaration, V_PROGPAR);
    return declaration;
}

// ---- statements ----

Rtree *parse_statements(bool events);

int row_word()
{
    expect(W_ROW);
    return 0;
}

Rtree *parse_position_value()
{
    // Without parentheses a position is a single constant or variable, so that the value to print
    // can follow directly, as in "print row 3 x".
    if (is_constant_start(tok())) return parse_constant_token();
    return parse_variable();
}

// Inside an output event the row counts of the fixed events are known when
// the report compiles; a page trailer keeps its highest print row and its
// header and trailer counts.
bool in_event(int kind)
{
    RslContext *c = rsl_context();
    // t_event is null outside an event's statements, so the row counts are not touched there. kind
    // uses the numbers that event_kind returns.
    return t_event && c->output_events && !c->program_section && c->event_kind == kind;
}

void note_trailer_print(const Rtree *row)
{
    if (!in_event(6)) return;
    if (row && row->op != O_INT) {
        compile_error("the print row must be given by an integer constant in a trailer event");
        return;
    }
    // A print without a row counts as row 1. print_rows keeps the largest, so rows 3, 7 and 2 give
    // 7.
    const int line = row ? row->u.number : 1;
    if (line > t_event->print_rows) t_event->print_rows = (int16_t)line;
}

void note_rows(int op, const Rtree *count)
{
    const char *word = op == O_HEADER ? "header" : "trailer";
    // Kind 6, the page trailer, stores its counts. Kinds 0 and 1, before the first row and the
    // page header, need a constant but store nothing here. Other kinds take any expression.
    if (in_event(6)) {
        int16_t &rows = op == O_HEADER ? t_event->header_rows : t_event->trailer_rows;
        bool &seen = op == O_HEADER ? t_header_seen : t_trailer_seen;
        if (seen) compile_error("only one %s statement is allowed in a trailer event", word);
        seen = true;
        if (count->op != O_INT) compile_error("the %s row count must be given by an integer constant in a trailer event", word);
        else rows = (int16_t)count->u.number;
    } else if ((in_event(0) || in_event(1)) && count->op != O_INT) {
        compile_error("number of rows must be given by an integer constant here");
    }
}

Rtree *parse_print()
{
    Rtree *position = nullptr;
    if (accept(W_FIELD)) {
        if (tok() != T_IDENT && tok() != T_STRING) syntax_error();
        position = mknode(O_FIELD, mkstr(advance().text), nullptr);
    } else {
        Rtree *row = nullptr, *column = nullptr;
        if (accept(W_ROW)) {
            if (accept('(')) {
                row = parse_expr(true);
                expect(')');
            } else {
                row = parse_position_value();
            }
        }
        if (accept(W_COLUMN)) {
            if (accept('(')) {
                column = parse_expr(true);
                expect(')');
            } else {
                column = parse_position_value();
            }
        }
        // Parts that were not given stay null. A print to a named field does not come this way and
        // leaves the trailer's rows alone.
        position = mknode(O_ROWCOL, row, column);
        note_trailer_print(row);
    }
    return mknode(O_PRINT, position, parse_expr(true));
}

Rtree *parse_else()
{
    if (accept(W_ELSE)) return parse_statements(false);
    if (accept(W_ELSIF)) {
        Rtree *condition = parse_expr(true);
        Rtree *then = parse_statements(false);
        Rtree *otherwise = parse_else();
        // "elsif" becomes an O_IF in the else branch, however many there are; the single "end if"
        // is taken by parse_statement_at.
        return mknode(O_IF, condition, mknode(O_THENELSE, then, otherwise));
    }
    return nullptr;
}

Rtree *parse_loop(const char *label)
{
    // The loop is pushed before its body is read, since parse_loop_exit asks loop_depth about it.
    // It is popped on errors too, or later exits would be counted against a loop that is gone.
    loop_push(label);
    Rtree *node = nullptr;
    try {
        if (accept(W_WHILE)) {
            Rtree *condition = parse_expr(true);
            Rtree *body = parse_statements(false);
            expect(W_END);
            expect(W_WHILE);
            node = mknode(O_WHILE, condition, body);
        } else {
            expect(W_REPEAT);
            Rtree *body = parse_statements(false);
            expect(W_END);
            expect(W_REPEAT);
            // "repeat" is a "while" whose condition is the constant 1, so the condition never ends
            // it.
            node = mknode(O_WHILE, mkint(1), body);
        }
    } catch (...) {
        loop_pop();
        throw;
    }
    loop_pop();
    return node;
}

Rtree *parse_loop_exit(int op, const char *word)
{
    const char *label = nullptr;
    if (!accept(W_LOOP)) {
        if (tok() != T_IDENT) syntax_error();
        label = advance().text;
    }
    // The target loop is settled while compiling: the node carries the number from loop_depth, not
    // the label. "exit loop" passes a null label.
    return mknode(op, mkint(loop_depth(label, word)), nullptr);
}

Rtree *parse_paper()
{
    if (!accept(W_TO)) return mknode(O_PAPER, nullptr, nullptr);
    if (accept(W_FILE)) {
        if (tok() != T_STRING && tok() != T_IDENT) syntax_error();
        const char *name = advance().text;
        chk_filename(name);
        return mknode(O_PAPER, mkstr(name), nullptr);
    }
    expect(W_PRINTER);
    Rtree *name = tok() == T_STRING ? mkstr(advance().text) : nullptr;
    Rtree *title = nullptr;
    if (accept(W_TITLE)) {
        if (tok() != T_STRING) syntax_error();
        title = mkstr(advance().text);
    }
    return mknode(O_PAPER, name, title);
}

Rtree *output_statement(int op, bool rows)
{
    RslContext *c = rsl_context();
    if (c->program_section) {
        compile_error("output statements cannot appear in the program section");
        // Clearing the flag keeps a following output statement from being reported again, the
        // reverse of what "read" and "write" do.
        c->program_section = 0;
    }
    if (op == O_NEWPAGE) return mknode(op, nullptr, nullptr);
    Rtree *count = parse_expr(true);
    if (rows) row_word();
    if (op == O_HEADER || op == O_TRAILER) note_rows(op, count);
    return mknode(op, count, nullptr);
}

Rtree *parse_statement_at();

// A statement carries the line it begins on, which its run-time errors name.
Rtree *parse_statement()
{
    const RslPos start = peek().pos;
    Rtree *node = parse_statement_at();
    // A list comes from a "with" body, whose statements already have their own positions.
    if (node && node->op != O_LIST) node->pos = start;
    return node;
}

Rtree *parse_statement_at()
{
    Depth depth;
    switch (tok()) {
    case W_PRINT: advance(); return parse_print();
    case W_IF: {
        advance();
        Rtree *condition = parse_expr(true);
        Rtree *then = parse_statements(false);
        Rtree *otherwise = parse_else();
        expect(W_END);
        expect(W_IF);
        return mknode(O_IF, condition, mknode(O_THENELSE, then, otherwise));
    }
    case W_WHILE: case W_REPEAT: return parse_loop(nullptr);
    case W_EXIT: advance(); return parse_loop_exit(O_EXIT, "exit");
    case W_CONTINUE: advance(); return parse_loop_exit(O_CONTINUE, "continue");
    case W_WITH: {
        advance();
        Rtree *vars = parse_variable_list();
        // "with" leaves no node of its own: the variables are in scope while the body is read and
        // its names resolved, and the body is returned. The scope is popped on errors too, to keep
        // pushes and pops paired.
        scope_push(vars);
        Rtree *body = nullptr;
        try {
            body = parse_statements(false);
            expect(W_END);
            expect(W_WITH);
        } catch (...) {
            scope_pop(vars);
            throw;
        }
        scope_pop(vars);
        return body;
    }
    case W_WRITE: {
        advance();
        RslContext *c = rsl_context();
        if (!c->program_section) {
            compile_error("`read' and `write' can only appear in the program section");
            c->program_section = 1;
        }
        Rtree *stream = parse_variable();
        return mknode(O_WRITE, stream, parse_paper());
    }
    case W_HEADER: advance(); expect(W_OF); return output_statement(O_HEADER, true);
    case W_TRAILER: advance(); expect(W_OF); return output_statement(O_TRAILER, true);
    case W_NEED: advance(); return output_statement(O_NEED, true);
    case W_RETAIN: advance(); return output_statement(O_RETAIN, true);
    case W_NEWPAGE: advance(); return output_statement(O_NEWPAGE, false);
    case W_CALL: {
        advance();
        if (tok() != T_IDENT) syntax_error();
        const char *name = advance().text;
        expect('(');
        Rtree *args = parse_arguments();
        expect(')');
        return mkcall(name, args, 1);
    }
    case T_IDENT:
        // A label is a name and a single ':'; the third token is looked at to tell it from "::".
        if (peek(1).code == ':' && peek(2).code != ':') {
            const char *label = advance().text;
            advance();
            if (tok() != W_WHILE && tok() != W_REPEAT) syntax_error();
            return parse_loop(label);
        }
        [[fallthrough]];
    case ':': {
        Rtree *target = parse_variable();
        expect(T_BECOMES);
        return mknode(O_ASSIGN, target, parse_expr(true));
    }
    default:
        syntax_error();
    }
}

// A statement that cannot be parsed becomes a placeholder; the tokens up to
// the next statement (or the end of the enclosing list) are passed over.
Rtree *recover_statement(bool events)
{
    while (!is_statement_start(tok()) && !ends_statements(tok(), events) && !is_section_start(tok())) advance();
    return mkleaf(O_PLASTIC);
}

Rtree *parse_statements(bool events)
{
    Depth depth;
    std::vector<Rtree *> list;
    for (;;) {
        const int code = tok();
        // The ending word is left for the caller, which checks for its own "end if", "end while"
        // and so on.
        if (ends_statements(code, events)) return join_balanced(O_LIST, list);
        Rtree *s = nullptr;
        try {
            // A token that cannot start a statement is taken before the error is raised, so the
            // loop moves on. A section word is left in place, since parse_sections needs it.
            if (!is_statement_start(code)) {
                if (is_section_start(code)) syntax_error();
                advance();
                syntax_error();
            }
            s = parse_statement();
        } catch (const SyntaxError &) {
            s = recover_statement(events);
            // A section word here means that the "end" is missing, so the list is closed with what
            // it has and the caller deals with the word.
            if (is_section_start(tok())) {
                list.push_back(s);
                return join_balanced(O_LIST, list);
            }
        }
        if (s) list.push_back(s);
    }
}

// ---- sections ----

const char *parse_file_name()
{
    if (tok() != T_STRING && tok() != T_IDENT) syntax_error();
    return advance().text;
}

Rtree *parse_order_list()
{
    Rtree *list = nullptr;
    for (;;) {
        Rtree *v = parse_variable();
        if (accept(W_INCREASING)) v = mknode(O_ORDERUP, v, nullptr);
        else if (accept(W_DECREASING)) v = mknode(O_ORDERDOWN, v, nullptr);
        list = list ? mknode(O_LIST, list, v) : v;
        // A comma before "end" ends the list and is taken after the loop. A comma before a token
        // that cannot begin a variable has been taken already and ends it too.
        if (tok() != ',' || peek(1).code == W_END) break;
        advance();
        if (tok() != T_IDENT && tok() != ':') break;
    }
    accept(',');
    return list;
}

// layout is null for the order of a select, which has no flags to keep.
OrderItem **parse_order_part(RslSymbol *record, PrintLayout *layout)
{
    if (!accept(W_ORDER)) return nullptr;
    RslContext *c = rsl_context();
    if (accept(W_SORT)) { if (layout) layout->sort_flag = 1; }
    else if (accept(W_IS)) { if (layout) layout->is_flag = 1; }
    else if (accept(W_BY)) { if (layout) layout->sort_flag = layout->is_flag = 0; }
    else compile_error("`by' or `is' required");
    // ordering is set while the list is read and io_order runs, then cleared together with from,
    // on errors too, so neither outlives this part.
    c->ordering = record;
    OrderItem **order = nullptr;
    try {
        order = io_order(parse_order_list());
    } catch (...) {
        c->ordering = nullptr;
        c->from = nullptr;
        throw;
    }
    c->ordering = nullptr;
    c->from = nullptr;
    return order;
}

FromItem *parse_from_table()
{
    if (tok() != T_IDENT) syntax_error();
    FromItem *item = static_cast<FromItem *>(mem_alloc(sizeof(FromItem), "table description"));
    item->table = tdict_lookup(advance().text, 0);
    if (accept(W_INDEX)) {
        if (tok() != T_IDENT) syntax_error();
        item->index = advance().text;
    }
    return item;
}

// from-list: table {"," from-item}; from-item: table | "outer" (table | "(" from-list ")").
FromItem *parse_from_list(bool first_plain)
{
    FromItem *from = nullptr;
    // Points to the link to fill next, so the items keep the order in which they were written.
    FromItem **at = &from;
    bool first = true;
    do {
        FromItem *item = nullptr;
        // With first_plain the first entry must be a plain table; an "outer" there falls to
        // parse_from_table and is a syntax error.
        if (!(first && first_plain) && accept(W_OUTER)) {
            item = static_cast<FromItem *>(mem_alloc(sizeof(FromItem), "outer tree"));
            item->kind = 1;
            if (accept('(')) {
                item->group = parse_from_list(true);
                expect(')');
            } else {
                item->group = parse_from_table();
            }
        } else {
            item = parse_from_table();
        }
        first = false;
        *at = item;
        at = &item->next;
    } while (accept(','));
    return from;
}

void parse_input()
{
    if (tok() != T_IDENT) syntax_error();
    const char *name = advance().text;
    RslType *type = is_type_start(tok()) ? parse_type() : nullptr;
    RslSymbol *record = sym_declare(name, V_VAR);
    record->type = type;
    record->flags |= SF_INPUT;
    InputDecl input{};
    input.record = record;
    // An interface file needs a type of its own; a transfer file takes it from its table, and a
    // select from its columns.
    if (accept(W_INTERFACE)) {
        expect(W_FILE);
        const char *file = parse_file_name();
        chk_filename(file);
        if (!type) compile_error("type specifier required for interface file");
        input.kind = 2;
        input.file = file;
    } else if (accept(W_TRANSFER)) {
        expect(W_FILE);
        const char *file = parse_file_name();
        if (type) compile_error("cannot give type specifier for select/transfer");
        input.kind = 1;
        input.table = tdict_lookup(file, 1);
        record->type = rsl_symbol_type(input.table);
    } else {
        expect(W_SELECT);
        if (type) compile_error("cannot give type specifier for select/transfer");
        // Columns are kept as plain strings, since their tables are not known until the from list
        // is read; mkinputrec then gets both together.
        Rtree *columns = nullptr;
        do {
            if (tok() != T_IDENT) syntax_error();
            Rtree *column = mkstr(advance().text);
            while (accept('.')) {
                if (tok() != T_IDENT) syntax_error();
                column = mknode(O_DOT, column, mkstr(advance().text));
            }
            columns = list_append(columns, column);
        } while (accept(','));
        expect(W_FROM);
        FromItem *from = parse_from_list(true);
        SelectSpec *select = static_cast<SelectSpec *>(mem_alloc(sizeof(SelectSpec), "Rselect"));
        select->from = from;
        record->type = mkinputrec(columns, from);
        rsl_context()->from = from;
        if (accept(W_WHERE)) {
            // An error in the where clause is dealt with here by skipping to "order", "end" or the
            // end of the text, so the order part can still be read and the input added.
            rsl_context()->where_clause = 1;
            try {
                select->where = parse_expr(true);
            } catch (const SyntaxError &) {
                while (tok() != W_ORDER && tok() != W_END && tok() != T_EOF) advance();
            }
            rsl_context()->where_clause = 0;
        }
        select->order = parse_order_part(record, nullptr);
        rsl_context()->from = nullptr;
        input.select = select;
    }
    io_addinput(&input);
}

// The number is the index into layout.events: 0 before first row, 1 page header, 2 before group, 3
// on every row, 4 after group, 5 after last row, 6 page trailer.
int event_kind()
{
    if (accept(W_BEFORE)) {
        if (accept(W_FIRST)) { row_word(); return 0; }
        expect(W_GROUP); expect(W_OF);
        return 2;
    }
    if (accept(W_PAGE)) {
        if (accept(W_HEADER)) return 1;
        expect(W_TRAILER);
        return 6;
    }
    if (accept(W_ON)) { expect(W_EVERY); row_word(); return 3; }
    expect(W_AFTER);
    if (accept(W_LAST)) { row_word(); return 5; }
    expect(W_GROUP); expect(W_OF);
    return 4;
}

int margin_value()
{
    Rtree *c = parse_constant_token();
    if (c->op != O_INT) {
        compile_error("constant required");
        return 0;
    }
    if (c->u.number < 0) {
        compile_error("constant value must be >= %d", 0);
        return 0;
    }
    return c->u.number;
}

void parse_output()
{
    PrintLayout layout{};
    // -1 marks a margin that was not given, since 0 is a valid margin.
    for (int &m : layout.margins) m = -1;
    OutputDecl output{};
    if (tok() != T_IDENT) syntax_error();
    const char *name = advance().text;
    if (!is_type_start(tok())) syntax_error();
    RslType *type = parse_type();
    RslSymbol *record = sym_declare(name, V_VAR);
    record->type = type;
    record->flags |= SF_OUTPUT;
    output.record = record;
    RslContext *c = rsl_context();
    if (accept(W_TRANSFER)) {
        expect(W_FILE);
        const char *file = parse_file_name();
        chk_transname(file);
        output.kind = 1;
        output.file = file;
        // A transfer output has no margins, order or events, so it ends here without a layout.
        io_addoutput(&output);
        return;
    }
    expect(W_TO);
    if (accept(W_FILE)) {
        layout.name = parse_file_name();
        chk_filename(layout.name);
    } else {
        expect(W_PRINTER);
        layout.destination = 1;
        if (tok() == T_STRING) layout.name = advance().text;
        if (accept(W_TITLE)) {
            if (tok() != T_STRING) syntax_error();
            layout.title = advance().text;
        }
    }
    for (;;) {
        // The sides may come in any order; when one is repeated, the last value stays.
        const int side = tok() == W_TOP ? 0 : tok() == W_BOTTOM ? 1 : tok() == W_LEFT ? 2 : tok() == W_RIGHT ? 3 : -1;
        if (side < 0) break;
        advance();
        expect(W_MARGIN);
        layout.margins[side] = margin_value();
    }
    layout.order = parse_order_part(record, &layout);
    // Each order column first gets an empty event before and after its group, in the order of the
    // columns; the written events are routed into the same lists later.
    for (int i = 0; layout.order && layout.order[i]; i++) {
        EventEntry placeholder{};
        placeholder.group = mkvar(layout.order[i]->column);
        io_route(&layout.events[2], &placeholder, 2, layout.order);
        io_route(&layout.events[4], &placeholder, 4, layout.order);
    }
    c->record = record;
    // in_event tests this flag, so it must be set before the event statements are read. It is
    // cleared on errors too, or later sections would seem to be inside an output.
    c->output_events = 1;
    try {
        while (is_event_start(tok())) {
            EventEntry event{};
            const int kind = event_kind();
            c->event_kind = kind;
            if (kind == 2 || kind == 4) event.group = parse_variable();
            if (accept(W_FORM)) {
                if (tok() != T_STRING) syntax_error();
                event.form = advance().text;
                expect(W_SUBFORM);
                if (tok() != T_STRING) syntax_error();
                event.subform = advance().text;
            }
            // event is a local, so t_event is cleared before it goes out of scope, on the error
            // path as well.
            t_event = &event;
            t_header_seen = t_trailer_seen = false;
            event.action = parse_statements(true);
            t_event = nullptr;
            io_route(&layout.events[kind], &event, kind, layout.order);
        }
    } catch (...) {
        t_event = nullptr;
        c->record = nullptr;
        c->output_events = 0;
        throw;
    }
    c->record = nullptr;
    c->output_events = 0;
    // layout is a local, so the output gets an allocated copy that outlives this call.
    PrintLayout *copy = static_cast<PrintLayout *>(mem_alloc(sizeof(PrintLayout), "Rprint"));
    *copy = layout;
    output.layout = copy;
    io_addoutput(&output);
}

// A section whose own recovery form passes over to its "end" word.
void recover_to_end(int word)
{
    while (tok() != T_EOF && !(tok() == W_END && peek(1).code == word)) advance();
    // The loop above compared two tokens, so an inner "end if" was passed over. When the text ran
    // out first, nothing is left to take here.
    if (tok() == W_END) {
        advance();
        advance();
    }
    t_countdown = 0;
}

void parse_define(int kind)
{
    try {
        dclvars(parse_declaration_list(false), kind);
    } catch (const SyntaxError &) {
        // A define section has no "end" word, so it is given up as far as the next section word.
        skip_to_section();
        t_countdown = 0;
    }
}

void parse_parameter()
{
    RslContext *c = rsl_context();
    const char *form = nullptr;
    if (accept(W_FORM)) {
        if (tok() != T_IDENT && tok() != T_STRING) syntax_error();
        form = advance().text;
    }
    // The flag makes parse_name_entry register prompts and allows "field of". buildform is called
    // before it is cleared.
    c->parameter_section = 1;
    Rtree *list = nullptr;
    try {
        list = parse_parameter_entry();
        while (accept(',')) list = mknode(O_LIST, list, parse_parameter_entry());
    } catch (...) {
        c->parameter_section = 0;
        throw;
    }
    buildform(form, list);
    c->parameter_section = 0;
}

void parse_program()
{
    RslContext *c = rsl_context();
    c->program_section = 1;
    try {
        Rtree *statements = parse_statements(false);
        expect(W_END);
        expect(W_PROGRAM);
        // Reached once "end program" has been read; statements that failed inside are placeholders
        // by then and do not prevent it.
        io_program(statements);
    } catch (const SyntaxError &) {
        recover_to_end(W_PROGRAM);
    }
    c->program_section = 0;
}

void parse_sections()
{
    while (tok() != T_EOF) {
        try {
            const int code = tok();
            if (!is_section_start(code)) syntax_error();
            advance();
            switch (code) {
            case W_DEFINE: parse_define(V_VAR); break;
            case W_DBDEFINE: parse_define(V_TABLE); break;
            case W_PARAMETER: parse_parameter(); break;
            case W_INPUT:
                // Input and output sections recover here to their own end words. An error in the
                // parameter section goes to the outer handler, which skips to the next section.
                try {
                    parse_input();
                    expect(W_END);
                    expect(W_INPUT);
                } catch (const SyntaxError &) {
                    recover_to_end(W_INPUT);
                }
                break;
            case W_OUTPUT:
                try {
                    parse_output();
                    expect(W_END);
                    expect(W_OUTPUT);
                } catch (const SyntaxError &) {
                    recover_to_end(W_OUTPUT);
                }
                break;
            case W_PROGRAM: parse_program(); break;
            default: break;
            }
        } catch (const SyntaxError &) {
            // The failing token is passed over unless it begins a section, which would otherwise
            // be lost.
            if (!is_section_start(tok())) advance();
            skip_to_section();
        }
    }
}

} // namespace

int yyparse(void)
{
    // The parser state belongs to the thread, so it is saved and put back: a parse started while
    // another is under way leaves the outer one's lookahead as it was.
    const int saved_count = t_count, saved_countdown = t_countdown, saved_depth = t_depth;
    Token saved[4];
    for (int i = 0; i < 4; i++) saved[i] = t_la[i];
    t_count = 0;
    t_countdown = 0;
    t_depth = 0;
    tree_depth_reset();
    if (const char *size = std::getenv("YYSTACKSIZE")) {
        // A text that is no number gives 0 and falls back to 150. For YYSTACKINC below, the same 0
        // forbids growth.
        g_stack_size = std::atoi(size);
        if (g_stack_size < 1) g_stack_size = 150;
    }
    if (const char *inc = std::getenv("YYSTACKINC")) g_stack_inc = std::atoi(inc);
    int result = 0;
    try {
        parse_sections();
    } catch (const GiveUp &) {
        // Syntax errors that were recovered leave the result at 0; 1 means that the parse was
        // given up because of depth.
        result = 1;
    }
    t_count = saved_count;
    t_countdown = saved_countdown;
    t_depth = saved_depth;
    for (int i = 0; i < 4; i++) t_la[i] = saved[i];
    return result;
}

// 1 means that the parser reached the end of the text, not that it found no errors; those have
// gone to compile_error.
int rsl_compile(void)
{
    ty_init();
    if (yyparse() != 0) {
        compile_error("syntax error");
        return 0;
    }
    return 1;
}

// SQL mode: a select input answered by one SQL statement instead of the join
// engine. The select becomes SQL text in the dialect of the database's
// driver, the rows are staged in a record file and delivered from there.
// Whatever cannot be expressed or fails gives up with a warning, and the
// engine reads the input instead: SQL mode never ends a run.
//
// Values of variables and parameters are bound as statement parameters, never
// pasted into the text. Texts are stored blank-padded, and the engine compares
// them with trailing blanks not counting, so on this runtime's own drivers a
// text column is compared trimmed (and in byte order on the server).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "korel.h"
#include "rslstages.h"
#include "rsleval.h"
#include "rslio.h"
#include "rslrun.h"

namespace {

// sql_build gives up when a plan has this many steps or more, so 15 tables is the largest
// statement. The limit also keeps every step number small enough for the 32-bit step sets made
// with 1u << step.
constexpr int kMaxTables = 16;
constexpr int kMaxColumns = 255;
constexpr size_t kMaxStatement = 16384;
constexpr int kMaxAliasBytes = 2;

// Answer of sql_mode_on, kept for each thread: -1 not asked yet, 0 off, 1 on.
thread_local int t_mode = -1;
// While this is set, database_name takes the table's name from it and opens no table.
thread_local std::string (*t_namer)(const TableDescription *) = nullptr;

// Thrown by the helpers below for anything that cannot become SQL. sql_build catches it and hands
// the text to its caller as the reason, so a helper may throw from any depth of the condition tree
// but must first release what it holds.
struct Failed {
    std::string why;
};

// Chooses between two ways of writing the statement. For these drivers texts are compared trimmed,
// main tables are cross joined, and each outer table adds a marker column.
bool own_driver(int driver) { return driver == DBI_DRIVER_SQLITE || driver == DBI_DRIVER_POSTGRESQL; }

const char *driver_name(int driver)
{
    switch (driver) {
    case 1: return "Microsoft SQL Server";
    case 2: return "Watcom SQL";
    case 4: return "Oracle";
    case DBI_DRIVER_SQLITE: return "SQLite";
    case DBI_DRIVER_POSTGRESQL: return "PostgreSQL";
    default: return "Unknown";
    }
}

// The result is cut at 511 characters. A format with a single %s simply leaves b unused.
std::string format(const char *fmt, const char *a, const char *b = "")
{
    char out[512];
    std::snprintf(out, sizeof out, fmt, a, b);
    return out;
}

// Turns condition trees into SQL text for one plan. aliases runs parallel to plan->steps, so a
// step number found by step_of indexes both. Texts of variables met on the way are appended to
// query->params, so building a condition also changes the query.
struct Builder {
    QueryPlan *plan;
    int driver;
    SqlQuery *query;
    std::vector<std::string> aliases;

    // Tables are matched by the identity of their symbol, not by name. The result -1 means the
    // table is not part of this plan, and callers must test it before using it as an index.
    int step_of(const RslSymbol *table) const
    {
        for (size_t i = 0; i < plan->steps.size(); i++)
            if (plan->steps[i].table == table) return (int)i;
        return -1;
    }
    bool outer(int step) const { return step >= 0 && plan->steps[(size_t)step].group != 0; }

    // The table and column of a column reference, else false.
    static bool column_ref(const Rtree *n, const RslSymbol **table, const RslSymbol **field)
    {
        if (!n || n->op != O_DOT) return false;
        // Dots nest to the left, so a reference through a record, (t . r) . c, has its table at
        // the bottom of the left side. The column is the right side of the topmost dot.
        const Rtree *left = n;
        while (left && left->op == O_DOT) left = left->u.kids.left;
        if (!left || left->op != O_VAR || left->u.symbol->kind != V_TABLE) return false;
        const Rtree *right = n->u.kids.right;
        if (!right || right->op != O_VAR || !right->u.symbol->column) return false;
        *table = left->u.symbol;
        *field = right->u.symbol;
        return true;
    }

    // 0 not a table column, 1 a main-level table's, 2 one inside an outer group.
    int table_class(const Rtree *n) const
    {
        const RslSymbol *t = nullptr, *f = nullptr;
        if (!column_ref(n, &t, &f)) return 0;
        const int s = step_of(t);
        // A table outside the plan counts as no column at all, so such a condition gets neither a
        // join mark nor a (+).
        if (s < 0) return 0;
        return outer(s) ? 2 : 1;
    }

    bool is_date(const Rtree *n) const { return n && n->type && n->type->kind == VK_DATE; }

    // Writes a column for use in a condition. On PostgreSQL a text column x of the first table
    // becomes rtrim(a.x) COLLATE "C", a number column just a.x. The select list and the order
    // clause write the plain column instead.
    void column_text(const Rtree *n, std::string &out) const
    {
        const RslSymbol *t = nullptr, *f = nullptr;
        if (!column_ref(n, &t, &f)) throw Failed{"build_where: column without its table"};
        const int s = step_of(t);
        if (s < 0) throw Failed{format("build_where: V_TABLE %s not found", t->name)};
        const ColumnDescription *c = static_cast<const ColumnDescription *>(f->column);
        const std::string plain = aliases[(size_t)s] + "." + c->name;
        if (own_driver(driver) && rsl_column_kind(c->type) == VK_STRING) {
            out += "rtrim(" + plain + ")";
            if (driver == DBI_DRIVER_POSTGRESQL) out += " COLLATE \"C\"";
        } else {
            out += plain;
        }
    }

    // A slice [i, j] of a column with constant bounds: j - i + 1 bytes from
    // the (i + 1)th, compared as the engine compares the slice's text.
    void slice_text(const Rtree *n, std::string &out) const
    {
        // The right side of a slice node is a pair holding the two bounds. Both must be integer
        // constants, since start and length are written into the statement as numbers.
        const Rtree *paste = n->u.kids.right;
        const Rtree *from = paste ? paste->u.kids.left : nullptr, *to = paste ? paste->u.kids.right : nullptr;
        const RslSymbol *t = nullptr, *f = nullptr;
        if (!column_ref(n->u.kids.left, &t, &f) || !from || !to || from->op != O_INT || to->op != O_INT)
            throw Failed{"build_where: O_SLICE: CheckNode... failed"};
        // Bounds count from 0 and include both ends, while SQL counts from 1: the slice [2, 4]
        // becomes start 3 and length 3.
        const int i = from->u.number, j = to->u.number;
        const int step = step_of(t);
        const ColumnDescription *c = static_cast<const ColumnDescription *>(f->column);
        if (i < 0 || j < i || step < 0 || rsl_column_kind(c->type) != VK_STRING)
            throw Failed{format("build_where: cannot construct substr(%s,%s)", f->name, (std::to_string(i) + "," + std::to_string(j)).c_str())};
        const std::string column = aliases[(size_t)step] + "." + c->name;
        const std::string start = std::to_string(i + 1), length = std::to_string(j - i + 1);
        // SQLite's substr counts characters in a text but bytes in a blob, hence the cast to BLOB.
        // The cast back to TEXT is needed because SQLite does not treat a blob and a text as
        // equal.
        if (driver == DBI_DRIVER_SQLITE)
            out += "rtrim(CAST(substr(CAST(" + column + " AS BLOB)," + start + "," + length + ") AS TEXT))";
        else if (driver == DBI_DRIVER_POSTGRESQL)
            out += "rtrim(substr(" + column + "," + start + "," + length + ")) COLLATE \"C\"";
        else if (driver == 1)
            out += "substring(" + column + "," + start + "," + length + ")";
        else
            out += "substr(" + column + "," + start + "," + length + ")";
    }

    void string_literal(const char *text, std::string &out) const
    {
        std::string t = text ? text : "";
        // Must trim the same way as the rtrim in column_text: 'NY  ' is written as 'NY', otherwise
        // it would not equal the trimmed column.
        if (own_driver(driver)) {
            while (!t.empty() && t.back() == ' ') t.pop_back();
        } else if (t.empty()) {
            // The other dialects get one blank for an empty text. Oracle, for one, takes '' as
            // null, and a comparison with null is not true for any row.
            out += "' ' ";
            return;
        }
        // Appended: GCC 12 at -O3 misreads a literal joined with + as overlapping.
        out += '\'';
        out += DBStringToSQL(t.c_str(), 0);
        out += "' ";
    }

    // Writes a day number as a date in SQL. The name serves only the message when the day cannot
    // be converted or the conversion gives no text.
    void date_literal(int day, const char *name, std::string &out) const
    {
        DBDate d{};
        if (DBDateFromLong(day, &d) != 0) throw Failed{format("build_where: object(%s) type T_DATE: bad conversion", name)};
        const char *sql = DBDateToSQL(&d);
        if (!sql || !*sql) throw Failed{format("build_where: object(%s) type T_DATE: failed to convert to SQL", name)};
        out += sql;
    }

    void bind_text(const std::string &text, std::string &out) const
    {
        SqlParam p;
        p.type = 1;
        p.text = text;
        // The bound text meets a column wrapped in rtrim, so its own trailing blanks must go too.
        // A text of blanks alone is bound as an empty text.
        if (own_driver(driver))
            while (!p.text.empty() && p.text.back() == ' ') p.text.pop_back();
        query->params.push_back(p);
        out += "? ";
    }

    // Evaluates a variable or parameter while the statement is being built, so the text holds the
    // value of that moment. Only a string becomes a parameter; dates and numbers are written out
    // as literals.
    void value_text(const Rtree *n, std::string &out) const
    {
        RslSymbol *s = n->u.symbol;
        ValueHeap *heap = heap_current();
        // Evaluating may leave values on the heap. The mark lets them be dropped again, but only
        // after the value has been copied into the statement or its parameters.
        HeapMark *mark = heap_mark(heap);
        const RslValue v = ev_expr(const_cast<Rtree *>(n));
        const int kind = v.type ? v.type->kind : VK_VOID;
        char number[64];
        try {
            // In SQL a comparison with null is neither true nor false, so a null value is not
            // written and the whole select falls back to the engine.
            if (val_isnull(v)) throw Failed{format("build_where: object(%s): null value", s->name)};
            switch (kind) {
            case VK_STRING: bind_text(val_text(v), out); break;
            case VK_DATE: date_literal(v.cell.number, s->name, out); break;
            case VK_FLOAT:
                std::snprintf(number, sizeof number, "%f", v.cell.real);
                out += number;
                break;
            // A time and a duration are held as whole numbers in the same cell as an integer, so
            // all three are written alike.
            case VK_INTEGER: case VK_TIME: case VK_DURATION:
                std::snprintf(number, sizeof number, "%ld", (long)v.cell.number);
                out += number;
                break;
            default:
                throw Failed{format("build_where: object(%s): unexpected kind %s", s->name, std::to_string(kind).c_str())};
            }
        } catch (...) {
            // A failed conversion leaves by exception and would skip the release below, so the
            // heap is released here before the exception travels on to sql_build.
            heap_release(heap, mark);
            throw;
        }
        heap_release(heap, mark);
    }

    // The parameter other is the opposite side of the operator. It matters for a string constant
    // only: next to a date column '...' is meant as a date, anywhere else it stays a text.
    void constant_text(const Rtree *n, const Rtree *other, std::string &out) const
    {
        char number[64];
        switch (n->op) {
        case O_INT:
            std::snprintf(number, sizeof number, "%ld", (long)n->u.number);
            out += number;
            return;
        case O_FLOAT:
            std::snprintf(number, sizeof number, "%f", n->u.real);
            out += number;
            return;
        case O_STR:
            if (is_date(other)) {
                const char *text = n->u.text ? n->u.text : "";
                if (!own_driver(driver)) {
                    // The other dialects receive the text unparsed inside a DBDATE(...) call, and
                    // an empty text as DBDATE(NULL).
                    out += *text ? "DBDATE('" + std::string(DBStringToSQL(text, 0)) + "')" : "DBDATE(NULL)";
                    return;
                }
                const int day = rsl_parse_date(text);
                // Here the constant is parsed before the statement is sent. A result of 0 or less
                // counts as no date, which includes an empty constant if the parser gives no day
                // for it.
                if (day <= 0) throw Failed{format("build_where: date constant '%s': bad conversion", text)};
                date_literal(day, text, out);
                return;
            }
            string_literal(n->u.text, out);
            return;
        default: break;
        }
        throw Failed{format("build_where: unexpected p->op type - %s: not added to xreferences", opname(n->op))};
    }

    // A null result makes operand give up, so an operator becomes usable in SQL mode only with an
    // entry here or a branch of its own in operand. The words and and or carry their own blanks,
    // as operands may end in a letter.
    const char *operator_text(int op) const
    {
        switch (op) {
        case O_ADD: return "+";
        case O_SUB: return "-";
        case O_MUL: return "*";
        case O_DIV: return "/";
        case O_CAT: return driver == 1 ? "+" : "||";
        case O_LT: return "<";
        case O_LE: return "<=";
        case O_EQ: return "=";
        case O_NE: return "!=";
        case O_GE: return ">=";
        case O_GT: return ">";
        case O_AND: return " and ";
        case O_OR: return " or ";
        default: return nullptr;
        }
    }

    // Writes one node and, by calling itself, all below it. Every operator with two sides is put
    // in parentheses, so the grouping of the tree survives without regard to SQL's precedence: a
    // join with a filter becomes ((a.x=b.x) and (a.n>5)).
    void operand(const Rtree *n, const Rtree *other, std::string &out) const
    {
        if (!n) throw Failed{"build_where: missing operand"};
        if (n->op == O_DOT) {
            column_text(n, out);
            return;
        }
        if (n->op == O_VAR) {
            const RslSymbol *s = n->u.symbol;
            // A table named without a column is written as its alias alone.
            if (s->kind == V_TABLE) {
                const int step = step_of(s);
                if (step < 0) throw Failed{format("CheckNodeIsTable: V_TABLE %s not found", s->name)};
                out += aliases[(size_t)step];
                return;
            }
            // These are the only symbols whose value is known before the rows are read. Any other
            // kind gives up below.
            if (s->kind == V_VAR || s->kind == V_PROGPAR) {
                value_text(n, out);
                return;
            }
            throw Failed{format("build_where: object(%s): not a value", s->name)};
        }
        if (n->op == O_INT || n->op == O_FLOAT || n->op == O_STR) {
            constant_text(n, other, out);
            return;
        }
        if (n->op == O_SLICE) {
            slice_text(n, out);
            return;
        }
        if (n->op == O_NOT) {
            out += " not ";
            operand(n->u.kids.left, nullptr, out);
            return;
        }
        // The operand may come out as rtrim(a.x). That does not disturb the test, because rtrim of
        // a null is null and rtrim of a blank text is an empty text, which both of the trimming
        // databases keep apart from null.
        if (n->op == O_ISNULL) {
            out += "(";
            operand(n->u.kids.left, nullptr, out);
            out += " is null)";
            return;
        }
        if (n->op == O_TOLOWER) {
            if (driver == 3) throw Failed{"build_where: tolower found"};
            out += "lower(";
            operand(n->u.kids.left, nullptr, out);
            out += ")";
            return;
        }
        if (n->op == O_LIST) {
            operand(n->u.kids.left, nullptr, out);
            operand(n->u.kids.right, nullptr, out);
            return;
        }
        const char *op = operator_text(n->op);
        if (!op) throw Failed{format("build_where: unexpected p->op type - %s: not added to xreferences", opname(n->op))};
        out += "(";
        operand(n->u.kids.left, n->u.kids.right, out);
        // Oracle's old outer join notation marks the side that may have no row: with b in an outer
        // group the result is (a.x=b.x(+)). Only an equality with the column itself as operand is
        // marked, not a column inside a larger expression.
        if (n->op == O_EQ && driver == 4 && table_class(n->u.kids.left) == 2) out += "(+)";
        out += op;
        operand(n->u.kids.right, n->u.kids.left, out);
        if (n->op == O_EQ && driver == 4 && table_class(n->u.kids.right) == 2) out += "(+)";
        out += ")";
    }

    // The steps whose tables a condition names.
    uint32_t steps_of(const Rtree *n) const
    {
        // The result is a bit set with bit s standing for step s: a condition on the first and
        // third table gives 1 + 4 = 5. A condition without tables gives 0.
        if (!n) return 0;
        if (n->op == O_VAR) {
            const int s = n->u.symbol && n->u.symbol->kind == V_TABLE ? step_of(n->u.symbol) : -1;
            return s >= 0 ? 1u << s : 0;
        }
        // Nodes from O_LEAFSTART on are not searched for children. Their union may hold a number
        // or a text, which must not be followed as pointers.
        if (n->op >= O_LEAFSTART) return 0;
        return steps_of(n->u.kids.left) | steps_of(n->u.kids.right);
    }
};

// One condition ready to be placed in the statement. It goes either into the on clause of a join
// or into the where clause, and steps decides which join is early enough to take it.
struct Piece {
    std::string text;
    uint32_t steps;
    char mark;                   // 'l', 'r', 'n' join marks; 0 a where condition
    // Set by on_clause. The where clause takes just the pieces still unset, so no condition
    // appears twice.
    bool written = false;
};

// Every condition of the plan once: of a join's pair, the side that is not
// the outer-join relation.
std::vector<WhereCond *> conditions(const QueryPlan *plan)
{
    std::vector<WhereCond *> all(plan->constants.begin(), plan->constants.end());
    for (const PlanStep &s : plan->steps) all.insert(all.end(), s.filters.begin(), s.filters.end());
    std::vector<WhereCond *> out;
    for (WhereCond *c : all) {
        // The twins form a ring: the walk starts behind c and ends on coming back to it. A
        // condition flagged WC_OUTER therefore needs a twin link that leads back to itself. When
        // all members carry the flag, c is kept.
        WhereCond *pick = c;
        for (WhereCond *r = c->twin; (pick->flags & WC_OUTER) && r != c; r = r->twin)
            if (!(r->flags & WC_OUTER)) pick = r;
        out.push_back(pick);
    }
    return out;
}

// Finds the name the table has in the database, which may differ from the one in the dictionary.
// Without a namer the table is opened for enquiry just to ask, so a table that cannot be opened
// ends the attempt.
std::string database_name(const TableDescription *d)
{
    if (t_namer) return t_namer(d);
    const std::string path = buildpath(d->location, d->descriptor);
    const int h = dbi_genopen(path.c_str(), d->name, DBI_MODE_ENQUIRY, 0, 0);
    if (h < 0) throw Failed{format("constructFrom: cannot OPEN '%s'", d->name)};
    const char *name = DBTableNamefd(h);
    // Copied before the table is closed, so the result does not depend on how long the returned
    // pointer stays valid. The test for an empty name waits until after the close, so throwing
    // leaves no table open.
    std::string result = name ? name : "";
    dbi_close(h, 0);
    if (result.empty()) throw Failed{format("constructFrom: '%s' not a SQL table", d->name)};
    return result;
}

// Outer groups hold one table each: a nested outer join is not written.
void check_groups(const FromItem *from, int driver)
{
    // Items of kind 1 are the outer groups. Each must hold exactly one item, and that item must be
    // of kind 0; an empty group, two tables, or a group within the group gives up.
    for (const FromItem *i = from; i; i = i->next) {
        if (i->kind != 1) continue;
        if (!i->group || i->group->next || i->group->kind != 0)
            throw Failed{format("constructFrom: Database: %s: Nested outer join required but not supported", driver_name(driver))};
    }
}

// Extends the select list and q->columns together. Their positions must stay equal, because
// sql_stage binds column i of the list to entry i of q->columns.
void add_column(SqlQuery *q, Builder &b, int step, const ColumnDescription *c, Rval *target, RslType *type,
                std::vector<std::string> &select)
{
    // A field without a column description adds nothing to the statement, and reading the rows
    // does not touch it.
    if (!c) return;
    if (type && (type->kind == VK_MONEY || type->kind == VK_UNIT))
        throw Failed{format("process_columns: unsupported column KIND %s", std::to_string(type->kind).c_str())};
    if ((int)q->columns.size() >= kMaxColumns)
        throw Failed{"process_columns: Too many columns defined - using Report Writer Engine"};
    // No rtrim here: the rows should deliver the column as stored, and only comparisons need the
    // trimmed form.
    select.push_back(b.aliases[(size_t)step] + "." + c->name);
    q->columns.push_back(SqlColumn{step, c, target, type, false});
}

} // namespace

// Counts in base 26 with a as zero: 0 gives a, 25 gives z, 26 gives ba, 675 gives zz. The number
// must not be negative.
std::string sql_alias(int n)
{
    std::string out;
    int v = n;
    do {
        out.insert(out.begin(), (char)('a' + v % 26));
        v /= 26;
    } while (v > 0);
    // 676 would be the first with three letters, baa. Unlike Failed this is a fatal error, but
    // sql_build stays far below it: its 15 tables end at o.
    if ((int)out.size() > kMaxAliasBytes) rsl_fatal(1, "get_alias_name(): MAX_SQL_ALIAS_BYTES exceeded");
    return out;
}

// A null namer brings back the lookup that opens the table.
void sql_set_namer(std::string (*namer)(const TableDescription *table)) { t_namer = namer; }

void sql_mode_reset(void) { t_mode = -1; }

// Reads the setting once per thread and keeps the answer until sql_mode_reset, so a change of the
// key or the environment in between has no effect and the warning is not repeated.
int sql_mode_on(void)
{
    if (t_mode >= 0) return t_mode;
    int status = 0;
    const char *value = syskey("RWSQL", 1 | 4, 0, &status);
    // Only the first six characters are compared, so ENABLED switches the mode on as well.
    const bool enabled = status >= 0 && value && std::strncmp(value, "ENABLE", 6) == 0;
    t_mode = 0;
    // The mere presence of the variable counts, even with an empty value. It is looked at only
    // when the key has enabled the mode.
    if (enabled && std::getenv("NORWSQL")) rsl_warning(nullptr, "NORWSQL is SET in environment: RWSQL functionality DISABLED");
    else if (enabled) t_mode = 1;
    return t_mode;
}

// Fills q for the plan, or returns false with the reason in why. The columns and parameters are
// appended, so q must start out empty. After a failure the text is cleared but columns and
// parameters may be left from the attempt, so the caller should drop q.
bool sql_build(InputDecl *input, QueryPlan *plan, int driver, SqlQuery *q, std::string *why)
{
    try {
        if (!(driver == 1 || driver == 4 || own_driver(driver)))
            throw Failed{format("constructFrom: Database: %s: statement dialect not supported", driver_name(driver))};
        if ((int)plan->steps.size() >= kMaxTables) throw Failed{"get_sort_info: Too many tables defined"};
        if (!input->select) throw Failed{"get_sort_info: not a select"};
        check_groups(input->select->from, driver);
        Builder b{plan, driver, q, {}};
        std::vector<std::string> names;
        for (size_t i = 0; i < plan->steps.size(); i++) {
            b.aliases.push_back(sql_alias((int)i));
            names.push_back(database_name(plan->steps[i].desc));
        }
        // The select list, in the record's field order.
        std::vector<std::string> select;
        RslSymbol *stream = input->record;
        RslType *type = stream->type;
        for (int i = 0; type && type->kind == VK_RECORD && type->fields[i]; i++) {
            RslSymbol *f = type->fields[i];
            const RslSymbol *table = field_table(f);
            const int step = table ? b.step_of(table) : -1;
            // Fields that belong to no table of this plan are left out of the statement.
            if (step < 0) continue;
            // A field that is itself a record contributes each of its members, one level down. The
            // target is the cell inside stream->current, so reading a row fills the record in
            // place.
            if (f->type && f->type->kind == VK_RECORD) {
                for (int j = 0; f->type->fields[j]; j++) {
                    RslSymbol *sub = f->type->fields[j];
                    add_column(q, b, step, static_cast<const ColumnDescription *>(sub->column),
                               stream->current->fields[i]->fields[j], rsl_symbol_type(sub), select);
                }
                continue;
            }
            add_column(q, b, step, static_cast<const ColumnDescription *>(f->column), stream->current->fields[i],
                       rsl_symbol_type(f), select);
        }
        // A row of an outer table is missing when its key text is null.
        if (own_driver(driver))
            for (size_t s = 0; s < plan->steps.size(); s++)
                if (b.outer((int)s)) {
                    // An outer join without a match returns null for all columns of the table,
                    // which looks the same as a row whose columns are null. The key tells them
                    // apart. The entry has no column and no target, so users of q->columns must
                    // test marker first.
                    select.push_back(b.aliases[s] + "._k1");
                    q->columns.push_back(SqlColumn{(int)s, nullptr, nullptr, nullptr, true});
                }
        // The conditions.
        std::vector<Piece> pieces;
        for (WhereCond *c : conditions(plan)) {
            Piece p;
            p.steps = b.steps_of(c->expr);
            p.mark = 0;
            const Rtree *e = c->expr;
            const int l = e->op == O_EQ ? b.table_class(e->u.kids.left) : 0;
            const int r = e->op == O_EQ ? b.table_class(e->u.kids.right) : 0;
            // Only driver 1 marks its pieces, and only equalities between two columns. Its joins
            // take just the marked ones into their on clause; everything else goes to the where
            // clause.
            if (driver == 1 && l && r) p.mark = l == 1 && r == 2 ? 'l' : l == 2 ? 'r' : 'n';
            b.operand(e, nullptr, p.text);
            pieces.push_back(p);
        }
        // The from clause.
        std::string from;
        uint32_t done = 0;
        // Collects the conditions for the on clause of one join and marks them written. With all
        // false, only pieces with a join mark are taken.
        auto on_clause = [&](int step, bool all) {
            std::string on;
            for (Piece &p : pieces) {
                if (p.written || !(p.steps & (1u << step))) continue;
                // A condition must wait until all its tables are in the from clause. One on steps
                // 1 and 2 has the set 6: at step 1, with done = 1, bit 4 is left over and it
                // waits; at step 2, with done = 3, nothing is left and it is taken.
                if (p.steps & ~(done | (1u << step))) continue;
                if (!all && !p.mark) continue;
                on += (on.empty() ? "" : " and ") + p.text;
                p.written = true;
            }
            return on;
        };
        for (size_t s = 0; s < plan->steps.size(); s++) {
            const std::string table = names[s] + " " + b.aliases[s];
            if (s == 0) {
                from += table;
            } else if (driver == 4) {
                // The Oracle form lists the tables with commas. Its join conditions stay in the
                // where clause, where the (+) marks say which join is an outer one.
                from += "," + table;
            } else if (!b.outer((int)s)) {
                if (own_driver(driver)) {
                    // The join conditions of main tables go to the where clause, which gives the
                    // same rows for an inner join. In SQLite a cross join also keeps the tables in
                    // the order written, here the order of the plan.
                    from += " cross join " + table;
                } else {
                    const std::string on = on_clause((int)s, false);
                    from += " join " + table + (on.empty() ? "" : " on " + on);
                }
            } else {
                char mark = 'l';
                for (const Piece &p : pieces)
                    if (!p.written && (p.steps & (1u << s)) && p.mark == 'r') mark = 'r';
                if (own_driver(driver) && mark == 'r')
                    throw Failed{"constructFrom: right outer join not supported - using Report Writer Engine"};
                // On this runtime's own drivers every condition on the outer table that can be
                // placed goes here, filters included. In the where clause b.n>5 would be unknown
                // for a missing row of b and would drop the row of a that should be kept.
                const std::string on = on_clause((int)s, own_driver(driver));
                // PostgreSQL does not accept a left join without a condition.
                if (own_driver(driver) && on.empty())
                    throw Failed{"constructFrom: outer join without a join condition - using Report Writer Engine"};
                from += (mark == 'r' ? " right outer join " : " left outer join ") + table + (on.empty() ? "" : " on " + on);
            }
            done |= 1u << s;
        }
        std::string where;
        for (const Piece &p : pieces) {
            if (p.written) continue;
            // What is left over for an outer table also names a table joined later. As a where
            // condition it would discard the rows with a missing partner, so the select goes to
            // the engine. Conditions without any table have steps 0 and may stay.
            if (own_driver(driver) && p.steps) {
                bool touches_outer = false;
                for (size_t s = 0; s < plan->steps.size(); s++)
                    if ((p.steps & (1u << s)) && b.outer((int)s)) touches_outer = true;
                if (touches_outer) throw Failed{"build_where: condition across outer groups - using Report Writer Engine"};
            }
            where += (where.empty() ? "" : " and ") + p.text;
        }
        // The order.
        std::vector<std::string> order;
        for (int i = 0; input->select->order && input->select->order[i]; i++) {
            const OrderItem *o = input->select->order[i];
            const RslSymbol *table = o->column ? field_table(o->column) : nullptr;
            const int step = table ? b.step_of(table) : -1;
            // Only a column of a table in the plan can be sorted by. Dropping the item instead
            // would deliver the rows in another order without notice.
            if (step < 0 || !o->column->column) throw Failed{"SQL: \"order by\" column not found - using Report Writer Engine"};
            order.push_back(b.aliases[(size_t)step] + "." +
                            static_cast<const ColumnDescription *>(o->column->column)->name + " " +
                            (o->direction == 1 ? "desc" : "asc"));
        }
        std::string text = "select ";
        for (size_t i = 0; i < select.size(); i++) text += (i ? ", " : "") + select[i];
        text += " from " + from;
        if (!where.empty()) text += " where " + where;
        if (!order.empty()) {
            text += " order by ";
            for (size_t i = 0; i < order.size(); i++) text += (i ? ", " : "") + order[i];
        }
        if (select.empty()) throw Failed{"process_columns: no column selected - using Report Writer Engine"};
        if (text.size() >= kMaxStatement) throw Failed{"SQL query is too large for the database - using Report Writer Engine."};
        // Set after the last check, so a non-empty text always belongs to a complete statement.
        q->text = text;
        return true;
    } catch (const Failed &f) {
        if (why) *why = f.why;
        q->text.clear();
        return false;
    }
}

namespace {

// Every table of the plan lies in the company's database, where the
// statement runs.
bool all_sql_tables(const QueryPlan *plan)
{
    char company_db[1024] = "", table[256] = "";
    // Only the database part of the answer is used, to compare with each table below. The table
    // part is overwritten on every call and not read.
    dbi_physical_name("ordfeed_sql_probe", company_db, sizeof company_db, table, sizeof table);
    for (const PlanStep &s : plan->steps) {
        const std::string path = buildpath(s.desc->location, s.desc->descriptor);
        const int h = dbi_genopen(path.c_str(), s.desc->name, DBI_MODE_ENQUIRY, 0, 0);
        // A table that cannot be opened counts as no SQL table. The handle is closed before the
        // decision, so no path out of the loop leaves it open.
        const bool sql = h >= 0 && DBIsTablefd(h);
        if (h >= 0) dbi_close(h, 0);
        char db[1024] = "";
        dbi_physical_name(path.c_str(), db, sizeof db, table, sizeof table);
        // The same warning covers both causes: the table is no SQL table, or it lies in another
        // database than the one where the statement runs.
        if (!sql || std::strcmp(db, company_db) != 0) {
            rsl_warning(nullptr, "CheckAllSQLTables: %s is not a SQL table", s.desc->name);
            return false;
        }
    }
    return true;
}

} // namespace

// Returns the staged rows, set to the start or sorted, in a file the caller has to close, or null
// when the engine must read the input itself. The tests in the first line run from cheap to
// costly: tables are opened only when the mode is on and the input is a select.
RecFile *sql_stage(RslSymbol *stream, InputDecl *decl, QueryPlan *plan)
{
    if (!sql_mode_on() || decl->kind != 0 || plan->steps.empty() || !all_sql_tables(plan)) return nullptr;
    DBStmt st = -1;
    if (DBAllocStmt(&st) < 0) {
        rsl_warning(nullptr, "rslsqlsort: DBAllocStmt failed (%d)", *Geterrcode());
        return nullptr;
    }
    SqlQuery q;
    std::string why;
    // The dialect is known only from the statement handle, so the handle is allocated before the
    // text is built and must be freed when building fails.
    if (!sql_build(decl, plan, DBDriverType(st), &q, &why)) {
        rsl_warning(nullptr, "%s", why.c_str());
        DBFreeResults(st);
        return nullptr;
    }
    // Every failure from here on must leave through this, as it closes the file, if there is one,
    // and frees the statement.
    auto give_up = [&](RecFile *f, const char *what, int status) -> RecFile * {
        rsl_warning(nullptr, "rslsqlsort: %s(%s) failed(%d)", what, q.text.c_str(), status);
        if (f) rf_close(f);
        DBFreeResults(st);
        return nullptr;
    };
    int status = DBPrepare(st, q.text.c_str(), 1);
    if (status < 0) return give_up(nullptr, "SQPrepare", status);
    // Parameters are numbered from 1. The texts stay in q, which is not changed again before the
    // rows are fetched.
    for (size_t i = 0; i < q.params.size(); i++)
        DBBindParam(st, (int)i + 1, 1, q.params[i].text.c_str(), (int)q.params[i].text.size());
    status = DBExecute(st);
    if (status < 0) return give_up(nullptr, "SQExecute", status);
    // One buffer for each step, laid out like the table's own record: each column is bound at its
    // offset, so col_read can take it from there. The driver holds these addresses, so neither
    // rows nor its buffers may grow after binding.
    std::vector<std::vector<char>> rows;
    for (const PlanStep &s : plan->steps) rows.emplace_back((size_t)s.desc->reclen + 1, '\0');
    // All outer tables share this buffer. Its content is not read; only the indicator of each
    // marker column matters.
    std::vector<char> marker(DBI_KEY_SIZE + 1);
    // Sized before the loop, since the address of each element is handed to the driver and a later
    // resize would move them.
    std::vector<int> indicators(q.columns.size(), 0);
    for (size_t i = 0; i < q.columns.size(); i++) {
        const SqlColumn &c = q.columns[i];
        RtColumnLayout layout{};
        char *buffer;
        if (c.marker) {
            layout = RtColumnLayout{"_k1", 1, DBI_KEY_SIZE, 0, 1};
            buffer = marker.data();
        } else {
            layout = RtColumnLayout{c.column->name, c.column->type, c.column->width, 0, c.column->terminated};
            buffer = rows[(size_t)c.step].data() + c.column->offset;
        }
        status = DBBindCol(st, (int)i + 1, DBI_BIND_RECORD, &layout, buffer, &indicators[i]);
        if (status < 0) return give_up(nullptr, "DBBindCol", status);
    }
    RecFile *f = rf_open(stream->type);
    for (;;) {
        status = DBFetchResults(st);
        if (status == 1) break;
        // Rows staged so far are thrown away with the file, so the engine starts from nothing and
        // no row is delivered twice.
        if (status != 0) return give_up(f, "DBFetchResults", status);
        std::vector<bool> missing(plan->steps.size(), false);
        // This needs a pass of its own: the markers stand behind the ordinary columns, so a
        // table's state must be known before the next loop reads its columns.
        for (size_t i = 0; i < q.columns.size(); i++)
            if (q.columns[i].marker && indicators[i] < 0) missing[(size_t)q.columns[i].step] = true;
        for (const SqlColumn &c : q.columns) {
            if (c.marker) continue;
            // The buffer of a missing row is not looked at; the cells are set to null directly,
            // replacing what the previous row left in the record.
            if (missing[(size_t)c.step]) rval_tonull(c.target, c.type);
            else col_read(c.column, rows[(size_t)c.step].data(), c.target);
        }
        // Each row must be written before the next fetch, which fills the same buffers and the
        // same record again.
        rf_write(f, stream->current);
    }
    DBFreeResults(st);
    // The engine's order of texts (trailing blanks not counting, bytes
    // unsigned) whatever the database's collation.
    if (decl->select->order) rf_sort(f, decl->select->order);
    else rf_seekstart(f);
    return f;
}

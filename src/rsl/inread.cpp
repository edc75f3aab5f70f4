// Reading the input streams: the join engine runs a plan as nested keyed
// scans with outer groups, rows wanted in an order no index gives are staged
// in a record file and sorted first, and table.column reads the running
// join's row buffers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "korel.h"
#include "rslstages.h"
#include "rsleval.h"
#include "rslio.h"
#include "rslrun.h"

// Delivers the rows of input streams one at a time. A plan is made for each input before reading,
// and in_read then serves the next row from a staged record file or from join_next, which runs the
// plan's steps as nested scans and keeps its place in JoinState between calls. Each step has its
// own row buffers, from which the wanted columns are copied into cells. The plan last run on the
// thread is remembered so that table.column can read those buffers.
struct JoinState {
    // The step being worked on. It equals the number of steps when a full row stands, and the next
    // call then backs up to look for another.
    int level = 0;
    std::vector<char> found;      // per outer group: a row was found
    bool finished = false;
    RecFile *staged = nullptr;
};

namespace {

thread_local QueryPlan *t_running = nullptr;
thread_local long t_reads = 0;

[[noreturn]] void table_failure(const PlanStep &s, const char *what, int status)
{
    rsl_fatal(1, "cannot %s table %s (%s): %s", what, s.desc->name, buildpath(s.desc->location, s.desc->descriptor),
              ErrcodeName(status));
}

bool truth(Rtree *expr)
{
    ValueHeap *heap = heap_current();
    HeapMark *mark = heap_mark(heap);
    const bool t = val_istrue(ev_expr(expr));
    heap_release(heap, mark);
    return t;
}

// The storage's key text of a value for a key part (see keyable).
std::string part_text(const ColumnDescription &c, RslValue v)
{
    const int kind = rsl_column_kind(c.type);
    if (kind == VK_STRING) {
        RslValue s = val_cast(v, ty_string(c.width));
        std::string t = val_isnull(s) ? "" : s.cell.text;
        // Pads with blanks or cuts to the column width: with width 4, "AB" gets two blanks.
        t.resize((size_t)c.width, ' ');
        return t;
    }
    if (kind == VK_DATE) {
        RslValue d = val_cast(v, ty_basic(VK_DATE));
        if (val_isnull(d) || d.cell.number <= 0) return std::string(10, ' ');
        int dd = 0, mm = 0, yy = 0;
        rt_day_to_dmy(d.cell.number, &dd, &mm, &yy);
        char out[16];
        std::snprintf(out, sizeof out, "%04d-%02d-%02d", yy % 10000, mm % 100, dd % 100);
        return out;
    }
    RslValue n = val_cast(v, ty_basic(VK_INTEGER));
    const long long x = val_isnull(n) ? 0 : n.cell.number;
    char out[32];
    // The width takes in the sign: for a column of width 2, 42 gives 000042 and -42 gives -00042.
    std::snprintf(out, sizeof out, "%0*lld", c.width <= 2 ? 6 : c.width == 4 ? 11 : 20, x);
    return out;
}

// The key prefix of the bound parts that have a lower bound, in order.
std::string build_key(PlanStep &s)
{
    ValueHeap *heap = heap_current();
    HeapMark *mark = heap_mark(heap);
    std::string key;
    for (const KeyBound &b : s.bounds) {
        // A gap ends the prefix, for a later part can narrow the scan only when those before it
        // are given.
        if (!b.lower) break;
        key += part_text(*b.column, ev_expr(b.lower));
    }
    heap_release(heap, mark);
    return key;
}

int read_row(PlanStep &s, int mode, char *key)
{
    const int status = dbi_read(s.handle, mode, key, s.desc->keys[s.index].number, 0, s.current, s.desc->reclen);
    if (status < 0 && status != MISSING && status != ENDFILE) table_failure(s, "read", status);
    return status;
}

void copy_columns(PlanStep &s)
{
    for (ColumnCopy &c : s.copies) {
        // Every row that gets this far shifts the cells, also one that is then rejected, so
        // join_next sets the stream's old row from its saved copy at the end.
        rval_copy(c.previous, c.current, c.type);
        col_read(c.column, s.current, c.current);
    }
}

// Whether the row read lies past the scan's key range: a bound prefix of
// equalities no longer matches, or an upper bound of the first part that
// is not fixed fails on a key part whose stored order is the value order.
bool past_upper_bounds(PlanStep &s, const char *key)
{
    if (s.bound == 0) return false;
    if (s.mode == 1) return std::strncmp(key, s.prefix.data(), s.prefix.size()) != 0;
    // Later parts are ordered only within equal earlier ones; numbers with
    // a sign do not keep their order in the stored key text.
    const KeyBound &first = s.bounds.front();
    const int kind = rsl_column_kind(first.column->type);
    // As text -00002 sorts after -00001 though it is the smaller number, so a range on numbers
    // cannot stop the scan early and the filters have to decide.
    if (kind != VK_STRING && kind != VK_DATE) return false;
    for (WhereCond *c : first.upper)
        if (!truth(c->expr)) return true;
    return false;
}

bool level_next(PlanStep &s, JoinState &st)
{
    // The buffer in use is set aside and reading goes on in a fresh one, so old column values stay
    // available while rows are tried.
    if (!s.held) {
        s.held = s.current;
        s.current = db_recfor(s.desc);
    }
    char key[DBI_KEY_SIZE] = "";
    int status;
    if (s.scanning) {
        status = read_row(s, DBI_READ_N, key);
    } else {
        if (s.handle < 0) {
            const std::string path = buildpath(s.desc->location, s.desc->descriptor);
            s.handle = dbi_genopen(path.c_str(), s.desc->name, DBI_MODE_ENQUIRY, 0, 1);
            if (s.handle < 0) {
                const int failed = s.handle;
                s.handle = -1;
                table_failure(s, "open", failed);
            }
        }
        s.scanning = true;
        // A new scan at the start of an outer group forgets whether a row was found for the
        // previous row around it.
        if ((s.flags & 2) && s.group) st.found[(size_t)s.group] = 0;
        if (s.bound > 0) {
            s.prefix = build_key(s);
            std::snprintf(key, sizeof key, "%s", s.prefix.c_str());
            status = read_row(s, DBI_READ_D, key);
            // When the prefix itself is not found, the scan starts with the next record instead.
            if (status == MISSING) status = read_row(s, DBI_READ_N, key);
        } else {
            s.prefix.clear();
            status = read_row(s, DBI_READ_F, key);
        }
    }
    for (;;) {
        if (status == ENDFILE || status == MISSING) break;
        if (++t_reads % 10 == 0 && rsl_progress_on()) {
            char text[32];
            std::snprintf(text, sizeof text, "%5ld", t_reads);
            prog_report("Records read   ", text);
        }
        // Mode 3 starts beyond the prefix: with prefix 000005, records whose key begins so are
        // passed over and one with 000006 can be the first tried.
        const bool after_prefix = s.mode == 3 && std::strncmp(key, s.prefix.data(), s.prefix.size()) == 0;
        if (!after_prefix) {
            // The columns have to be in their cells before the bounds and filters are tested,
            // because those conditions may refer to them.
            copy_columns(s);
            if (past_upper_bounds(s, key)) break;
            bool ok = true;
            for (WhereCond *c : s.filters)
                if (!truth(c->expr)) {
                    ok = false;
                    break;
                }
            if (ok) return true;
        }
        status = read_row(s, DBI_READ_N, key);
    }
    s.scanning = false;
    return false;
}

void null_step(PlanStep &s)
{
    for (ColumnCopy &c : s.copies) {
        rval_copy(c.previous, c.current, c.type);
        rval_tonull(c.current, c.type);
    }
    // With scanning off, back_up passes over this step, so the null row is given once for the rows
    // around it.
    s.scanning = false;
}

void close_tables(QueryPlan *plan)
{
    for (PlanStep &s : plan->steps) {
        if (s.handle >= 0) dbi_close(s.handle, 0);
        s.handle = -1;
        s.scanning = false;
    }
}

// Each step's held buffer (its last complete row) takes the role given:
// the current row again when the data ends, the previous row when a new
// row is complete; the buffer it replaces is freed.
void settle_held(QueryPlan *plan, char *PlanStep::*role)
{
    for (PlanStep &s : plan->steps)
        if (s.held) {
            std::free(s.*role);
            s.*role = s.held;
            s.held = nullptr;
        }
}

int join_next(RslSymbol *stream, QueryPlan *plan)
{
    const int n = (int)plan->steps.size();
    RslType *type = stream->type;
    if (!plan->state) {
        plan->state = new JoinState();
        int groups = 1;
        for (const PlanStep &s : plan->steps) groups = std::max(groups, s.group + 1);
        plan->state->found.assign((size_t)groups, 0);
        // These conditions are tested once, at the first call; a false one ends the input before
        // any table is opened.
        for (WhereCond *c : plan->constants)
            if (!truth(c->expr)) {
                plan->state->finished = true;
                return 0;
            }
    }
    JoinState &st = *plan->state;
    if (st.finished) return 0;
    t_running = plan;
    rval_copy(plan->saved, stream->current, type);
    auto exhausted = [&]() {
        // The rows tried have overwritten the current cells, so the last row delivered is put back
        // and stays readable after the end.
        rval_copy(stream->current, plan->saved, type);
        settle_held(plan, &PlanStep::current);
        st.finished = true;
        close_tables(plan);
        return 0;
    };
    // Finds the nearest earlier step that can still give rows; finished and null-filled steps are
    // skipped.
    auto back_up = [&]() {
        st.level--;
        while (st.level >= 0 && !plan->steps[(size_t)st.level].scanning) st.level--;
        return st.level >= 0;
    };
    if (st.level > 0 && !back_up()) return exhausted();
    if (n == 0) {
        // A select of no table: the constant conditions decide one row.
        if (st.level == 0 && !st.found.empty() && !st.found[0]) {
            // With no steps, entry 0 serves as the mark that the one row has been given.
            st.found[0] = 1;
            return 1;
        }
        return exhausted();
    }
    // Moves one step in for each row found and back out when a step runs dry. Say A1 matches B1
    // and B2, and A2 matches nothing. The calls give A1 B1, then A1 B2, then, if B is an outer
    // group, A2 with nulls; the next call skips B and goes on with A. Without the outer group A2
    // gives no row.
    while (st.level < n) {
        PlanStep &s = plan->steps[(size_t)st.level];
        if (level_next(s, st)) {
            // Reaching a row at a step with flag 4 counts as a match for its group, which rules
            // out the null row later.
            if (s.flags & 4) st.found[(size_t)s.group] = 1;
            st.level++;
            continue;
        }
        if (!(s.flags & 2) || s.group == 0 || st.found[(size_t)s.group]) {
            if (!back_up()) return exhausted();
            continue;
        }
        // The outer group has no row for the rows around it: its fields
        // (and those of the groups inside it) are null for this one row.
        int j = st.level;
        while (j < n && (plan->steps[(size_t)j].group_mask & s.group_mask) == s.group_mask) null_step(plan->steps[(size_t)j++]);
        st.level = j;
    }
    rval_copy(stream->old, plan->saved, type);
    settle_held(plan, &PlanStep::previous);
    return 1;
}

InputDecl *decl_of(RslSymbol *stream) { return static_cast<InputDecl *>(stream->owner); }

RslValue int_value(int n)
{
    RslValue v{ty_basic(VK_INTEGER), Rval{}};
    v.cell.number = n;
    return v;
}

void plan_transfer(InputDecl *input)
{
    QueryPlan *plan = new QueryPlan();
    input->plan = plan;
    RslSymbol *table = input->table;
    if (!table || table->kind != V_TABLE || !table->column) return;
    PlanStep step;
    step.table = table;
    step.desc = static_cast<const TableDescription *>(table->column);
    step.index = 0;
    step.mode = 4;
    step.flags = 0;
    RslType *type = input->record->type;
    // Fields that have a column are tied straight to the stream's current and old cells, so those
    // cells must exist before the plan is made.
    for (int i = 0; type && type->kind == VK_RECORD && type->fields[i]; i++)
        if (type->fields[i]->column)
            step.copies.push_back(ColumnCopy{static_cast<const ColumnDescription *>(type->fields[i]->column),
                                             rsl_symbol_type(type->fields[i]), input->record->current->fields[i],
                                             input->record->old->fields[i]});
    plan->saved = rsl_rval_new(type, nullptr);
    plan->steps.push_back(std::move(step));
}

} // namespace

// Has to run before the first read, since in_read refuses an input without a plan.
void checkouter(RslProgram *program)
{
    for (InputDecl *i = program->inputs; i; i = i->next) {
        if (i->kind == 0) plan_select(i);
        else if (i->kind == 1) plan_transfer(i);
        else rsl_badcase("checkouter");
    }
}

RslValue in_read(RslSymbol *stream)
{
    if (!(stream->flags & SF_INPUT) || !stream->owner) rsl_badcase("in_read");
    InputDecl *decl = decl_of(stream);
    QueryPlan *plan = static_cast<QueryPlan *>(decl->plan);
    if (!plan) rsl_badcase("in_read");
    if (decl->kind == 2) rsl_fatal(1, "interface inputs are not available in this build");
    RslType *type = stream->type;
    // The SQL way is tried once, before any join has started. If it gives a file, the join is
    // marked finished and every read comes from that file.
    if (!plan->sql_tried && !plan->state) {
        plan->sql_tried = true;
        if (RecFile *rows = sql_stage(stream, decl, plan)) {
            plan->state = new JoinState();
            plan->state->staged = rows;
            plan->state->finished = true;
            plan->staged = true;
            rval_tonull(stream->current, type);
            rval_tonull(stream->old, type);
        }
    }
    // The first read runs the whole join into the file and sorts it; the test on the state keeps
    // later reads from doing so again.
    if (plan->sort && !plan->state) {
        RecFile *staged = rf_open(type);
        while (join_next(stream, plan)) rf_write(staged, stream->current);
        rf_sort(staged, decl->select->order);
        plan->state->staged = staged;
        // Filling the file left its last row in the stream. It is cleared so that the first row
        // served has a null old row.
        rval_tonull(stream->current, type);
        rval_tonull(stream->old, type);
    }
    if (plan->sort || plan->staged) {
        RecFile *f = plan->state->staged;
        if (!f || rf_eof(f)) return int_value(0);
        rval_copy(stream->old, stream->current, type);
        rf_read(f, stream->current);
        return int_value(1);
    }
    return int_value(join_next(stream, plan));
}

RslValue var_dblvalue(Rtree *node, int old)
{
    if (!t_running) rsl_badcase("var_dblvalue");
    RslSymbol *table = node->u.kids.left->u.symbol;
    RslSymbol *field = node->u.kids.right->u.symbol;
    RslType *type = rsl_symbol_type(field);
    RslValue v{type, *rval_new(type)};
    const ColumnDescription *column = static_cast<const ColumnDescription *>(field->column);
    const PlanStep *step = nullptr;
    // If a table occurs in more than one step, the last of them is used.
    for (const PlanStep &s : t_running->steps)
        if (s.table == table) step = &s;
    if (!step || !column) return v;
    // While rows are being tried, the row before is still in held; once a new row is complete it
    // has moved to previous.
    const char *buffer = old ? (step->held ? step->held : step->previous) : step->current;
    if (buffer) col_read(column, buffer, &v.cell);
    return v;
}

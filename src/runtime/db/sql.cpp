// SQL statements and set operations on a handle's table. Texts name
// dictionary tables; they are mapped to the physical tables of the database.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "db_internal.h"
#include "dblike.h"

namespace rtdb {

namespace {

struct Param {
    int type = 1;
    const void *buffer = nullptr;
    int length = 0;
};

struct ColBind {
    ColDef col;
    void *buffer = nullptr;
    int *indicator = nullptr;
};

struct SqlStmt {
    Connection *c = nullptr;
    std::unique_ptr<Query> st;
    std::map<int, Param> params;
    std::map<int, ColBind> cols;
    bool query = false;
    bool done = false;
};

std::vector<std::unique_ptr<SqlStmt>> &stmts()
{
    static std::vector<std::unique_ptr<SqlStmt>> v;
    return v;
}

SqlStmt *stmt_of(DBStmt id)
{
    if (id < 0 || id >= (int)stmts().size()) return nullptr;
    return stmts()[(size_t)id].get();
}

std::string trim(const char *s)
{
    std::string r = s ? s : "";
    size_t a = r.find_first_not_of(" \t\n");
    if (a == std::string::npos) return "";
    size_t b = r.find_last_not_of(" \t\n");
    return r.substr(a, b - a + 1);
}

// The words PostgreSQL spells differently from the library's SQL texts,
// which are written for SQLite: LIKE ignores the case of ASCII letters there.
const std::map<std::string, std::string> &postgres_words()
{
    static const std::map<std::string, std::string> words = {
        {"like", "ILIKE"}, {"ifnull", "coalesce"}, {"instr", "strpos"},
    };
    return words;
}

// A word ending before `end` is a function called: "(" follows, blanks allowed.
bool called(const std::string &sql, size_t end)
{
    while (end < sql.size() && isspace((unsigned char)sql[end])) end++;
    return end < sql.size() && sql[end] == '(';
}

// The end of the literal starting at `at` (its closing quote), or npos.
size_t literal_end(const std::string &sql, size_t at)
{
    size_t end = at + 1;
    while (end < sql.size() && !(sql[end] == '\'' && (end + 1 >= sql.size() || sql[end + 1] != '\'')))
        end += sql[end] == '\'' ? 2 : 1;
    return end < sql.size() ? end : std::string::npos;
}

// The word starting at `at` after blanks, in lower case.
std::string next_word(const std::string &sql, size_t at)
{
    while (at < sql.size() && isspace((unsigned char)sql[at])) at++;
    std::string word;
    while (at < sql.size() && isalpha((unsigned char)sql[at])) word += (char)tolower((unsigned char)sql[at++]);
    return word;
}

// Where the character class opening at `at` closes (its ']'), or npos: a
// '[' without a ']' after at least one character is a character itself.
size_t class_end(const std::string &p, size_t at)
{
    return p.find(']', at + 2);
}

bool has_class(const std::string &p)
{
    for (size_t i = 0; i < p.size(); i++) {
        if (p[i] == '\\') i++;
        else if (p[i] == '[' && class_end(p, i) != std::string::npos) return true;
    }
    return false;
}

char other_case(char ch)
{
    return isupper((unsigned char)ch) ? (char)tolower((unsigned char)ch) : (char)toupper((unsigned char)ch);
}

// A class of a LIKE pattern, case-blind as LIKE is: letters and letter
// ranges gain their other case.
std::string blind_class(const std::string &body)
{
    std::string out, extra;
    size_t i = 0;
    if (i < body.size() && (body[i] == '^' || body[i] == '!')) {
        out += '^';
        i++;
    }
    for (; i < body.size(); i++) {
        char ch = body[i];
        bool range = i + 2 < body.size() && body[i + 1] == '-';
        if (range && isalpha((unsigned char)ch) && isalpha((unsigned char)body[i + 2]) &&
            !!isupper((unsigned char)ch) == !!isupper((unsigned char)body[i + 2])) {
            out.append(body, i, 3);
            extra += {other_case(ch), '-', other_case(body[i + 2])};
            i += 2;
        } else if (range) {
            out.append(body, i, 3);
            i += 2;
        } else {
            out += ch;
            if (isalpha((unsigned char)ch)) extra += other_case(ch);
        }
    }
    return out + extra;
}

// One character meant as itself in a GLOB or SIMILAR TO pattern, either case.
std::string literal_char(char ch, bool pg)
{
    if (isalpha((unsigned char)ch)) return std::string{'[', ch, other_case(ch), ']'};
    if (ch == '\'') return "''";
    const char *special = pg ? "|*+?{}()[]%_\\^$." : "*?[";
    if (!strchr(special, ch)) return std::string(1, ch);
    return pg ? std::string{'\\', ch} : std::string{'[', ch, ']'};
}

// The text of a LIKE pattern with a character class ('[RST]%') as SQLite's
// GLOB or PostgreSQL's SIMILAR TO pattern with the same meaning: wildcards
// translated, '\' escaping the next character, case ignored.
std::string class_pattern(const std::string &p, bool pg)
{
    std::string out;
    for (size_t i = 0; i < p.size(); i++) {
        char ch = p[i];
        if (ch == '\'') {   // a quote, doubled in the literal
            out += "''";
            i++;
        } else if (ch == '\\' && i + 1 < p.size()) {
            out += literal_char(p[++i], pg);
            if (p[i] == '\'') i++;
        } else if (ch == '%') {
            out += pg ? "%" : "*";
        } else if (ch == '_') {
            out += pg ? "_" : "?";
        } else if (size_t end = ch == '[' ? class_end(p, i) : std::string::npos; end != std::string::npos) {
            out += '[' + blind_class(p.substr(i + 1, end - i - 1)) + ']';
            i = end;
        } else {
            out += literal_char(ch, pg);
        }
    }
    return out;
}

// A LIKE whose pattern is a literal, made to mean the same on both
// backends: '\' escapes the next character (PostgreSQL's own rule, given to
// SQLite by an ESCAPE clause), and a pattern with a character class becomes
// GLOB or SIMILAR TO, neither backend's LIKE knowing classes. `from` is just
// past the word; answers the index past what was written to `out`, or npos
// when the LIKE is left as it is (no literal, no '\' nor class, or an
// ESCAPE clause of the caller's).
size_t rewrite_like(const std::string &sql, size_t from, bool pg, std::string &out)
{
    size_t at = from;
    while (at < sql.size() && isspace((unsigned char)sql[at])) at++;
    if (at >= sql.size() || sql[at] != '\'') return std::string::npos;
    size_t end = literal_end(sql, at);
    if (end == std::string::npos || next_word(sql, end + 1) == "escape") return std::string::npos;
    const std::string pattern = sql.substr(at + 1, end - at - 1);
    if (has_class(pattern)) {
        out += pg ? "SIMILAR TO" : "GLOB";
        out.append(sql, from, at - from);
        out += '\'';
        out += class_pattern(pattern, pg);
        out += '\'';
        return end + 1;
    }
    if (pattern.find('\\') == std::string::npos) return std::string::npos;
    out += pg ? "ILIKE" : "LIKE";
    out.append(sql, from, end + 1 - from);
    out += " ESCAPE '\\'";
    return end + 1;
}

// Replace dictionary table names by the physical names and, on PostgreSQL,
// '?' parameters by numbered ones (unless the caller numbers them) and the
// words above; literals and quoted identifiers pass unchanged, but for the
// LIKE patterns above. This is the one place the dialects meet.
std::string map_names(Connection *c, const std::string &sql, bool number_marks = true)
{
    std::map<std::string, std::string> names;
    if (auto q = query(c, "SELECT lower(dictname), sqlname FROM ordfeed_tables WHERE dictname <> ''"
                          " ORDER BY sqlname")) {
        while (q->step() == Query::kRow) names.emplace(q->text_of(0), q->text_of(1));
    }
    const bool pg = c->dialect.postgres;
    int param = 0;
    std::string out;
    for (size_t i = 0; i < sql.size();) {
        char ch = sql[i];
        if (ch == '\'' || ch == '"') {
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == ch) {
                    if (j + 1 < sql.size() && sql[j + 1] == ch) { j += 2; continue; }
                    break;
                }
                j++;
            }
            out.append(sql, i, j + 1 - i);
            i = j + 1;
        } else if (isalpha((unsigned char)ch) || ch == '_') {
            size_t j = i;
            while (j < sql.size() && (isalnum((unsigned char)sql[j]) || sql[j] == '_')) j++;
            std::string word = sql.substr(i, j - i), lower;
            for (char w : word) lower += (char)tolower((unsigned char)w);
            bool qualified = i > 0 && sql[i - 1] == '.';
            if (lower == "like" && !qualified) {
                size_t past = rewrite_like(sql, j, pg, out);
                if (past != std::string::npos) {
                    i = past;
                    continue;
                }
            }
            auto it = qualified ? names.end() : names.find(lower);
            auto alt = pg && !qualified ? postgres_words().find(lower) : postgres_words().end();
            if (it != names.end()) out += quote_ident(it->second);
            else if (alt != postgres_words().end() && (alt->first == "like" || called(sql, j))) out += alt->second;
            else out += word;
            i = j;
        } else if (ch == '?' && pg && number_marks) {
            out += c->dialect.param(++param);
            i++;
        } else {
            out += ch;
            i++;
        }
    }
    return out;
}

// The '?' marks of text outside its literals and quoted names, in order.
std::vector<size_t> marks_of(const std::string &text)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < text.size(); i++) {
        char ch = text[i];
        if (ch == '\'' || ch == '"') {
            size_t j = i + 1;
            while (j < text.size() && !(text[j] == ch && (j + 1 >= text.size() || text[j + 1] != ch)))
                j += text[j] == ch ? 2 : 1;
            i = j;
        } else if (ch == '?') {
            at.push_back(i);
        }
    }
    return at;
}

Connection *company_connection()
{
    std::string abs = absolute_path("ordfeed.sql");
    return connection_for_path(abs, true, nullptr);
}

// Syntax errors report MISSING; so does a text of more than one statement.
int prepare(Connection *c, const std::string &sql, std::unique_ptr<Query> *st)
{
    int status = NOERROR;
    *st = c->be->prepare(sql, true, &status);
    return status;
}

// A caller's clause must stay one expression inside the statement we build
// around it: no statement separator, no comment swallowing the rest, no
// parenthesis closing ours. Literals and quoted names are skipped.
bool is_one_fragment(const std::string &text)
{
    int depth = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char ch = text[i];
        if (ch == '\'' || ch == '"' || ch == '`' || ch == '[') {
            char close = ch == '[' ? ']' : ch;
            size_t j = i + 1;
            while (j < text.size() && text[j] != close) j++;
            if (j == text.size()) return false;
            i = j;
            continue;
        }
        if (ch == ';') return false;
        if (ch == '-' && i + 1 < text.size() && text[i + 1] == '-') return false;
        if (ch == '/' && i + 1 < text.size() && text[i + 1] == '*') return false;
        if (ch == '(') depth++;
        if (ch == ')' && --depth < 0) return false;
    }
    return depth == 0;
}

std::string where_of(Handle *h, const char *condition)
{
    std::string cond = trim(condition);
    return cond.empty() ? "" : " WHERE " + map_names(h->conn, cond);
}

}  // namespace

std::string numbered_marks(const std::string &text, int first, const Dialect &dl)
{
    std::string out;
    size_t from = 0;
    for (size_t at : marks_of(text)) {
        out.append(text, from, at - from);
        out += dl.param(first++);
        if (dl.postgres) out += "::text";
        from = at + 1;
    }
    return out.append(text, from, std::string::npos);
}

namespace {

// MISSING (the syntax-error answer) for a fragment that is not one clause.
int check_fragments(std::initializer_list<const char *> texts)
{
    for (const char *t : texts)
        if (t && !is_one_fragment(t)) return MISSING;
    return NOERROR;
}

// Rows another process holds locked refuse set updates and deletions.
int check_row_locks(Handle *h, const std::string &where)
{
    const KeyDef *pk = h->def->primary();
    if (!pk) return NOERROR;
    std::string sql = "SELECT " + quote_ident(pk->column) + " FROM " + quote_ident(h->def->sqlname) + where;
    std::unique_ptr<Query> st;
    int s = prepare(h->conn, sql, &st);
    if (s != NOERROR) return s;
    int rc;
    while (s == NOERROR && (rc = st->step()) == Query::kRow)
        if (h->conn->locks->row_locked_elsewhere(h->def->sqlname, st->text_of(0))) s = LOCKED;
    return s == NOERROR && rc != Query::kDone ? rc : s;
}

long g_rows_changed = 0;

int run_change(Handle *h, const std::string &sql, const std::string &where)
{
    g_rows_changed = 0;
    std::unique_ptr<Query> st;
    int s = prepare(h->conn, sql, &st);
    if (s != NOERROR) return s;
    s = check_row_locks(h, where);
    if (s == NOERROR) s = before_write(h->conn, &h->def->sqlname);
    if (s == NOERROR) s = st->run();
    if (s == NOERROR) g_rows_changed = (long)st->changes();
    return s;
}

const char *ring(const std::string &s)
{
    static std::string bufs[8];
    static int next = 0;
    std::string &b = bufs[next++ & 7];
    b = s;
    return b.c_str();
}

// text with each of `escaped` preceded by '\', and quotes doubled when the
// text goes inside a literal.
const char *like_text(const char *text, int length, const char *escaped, bool in_literal)
{
    std::string out;
    if (text) {
        size_t n = length > 0 ? strnlen(text, (size_t)length) : strlen(text);
        for (size_t i = 0; i < n; i++) {
            if (strchr(escaped, text[i])) out += '\\';
            if (in_literal && text[i] == '\'') out += '\'';
            out += text[i];
        }
    }
    return ring(out);
}

}  // namespace

}  // namespace rtdb

using namespace rtdb;

extern "C" {

int DBAllocStmt(DBStmt *stmt)
{
    Connection *c = company_connection();
    if (!c || !stmt) return set_status(ERROR);
    auto s = std::make_unique<SqlStmt>();
    s->c = c;
    auto &v = stmts();
    size_t i = 0;
    while (i < v.size() && v[i]) i++;
    if (i == v.size()) v.emplace_back();
    v[i] = std::move(s);
    *stmt = (DBStmt)i;
    return set_status(NOERROR);
}

int DBPrepare(DBStmt stmt, const char *text, int flag)
{
    (void)flag;
    SqlStmt *s = stmt_of(stmt);
    if (!s || !text) return set_status(ERROR);
    s->st.reset();
    int st = prepare(s->c, map_names(s->c, text), &s->st);
    if (st == NOERROR) s->query = s->st->returns_rows();
    return set_status(st);
}

int DBBindParam(DBStmt stmt, int number, int type, const void *buffer, int length)
{
    SqlStmt *s = stmt_of(stmt);
    if (!s || number < 1 || !buffer) return set_status(ERROR);
    s->params[number] = Param{type, buffer, length};
    return set_status(NOERROR);
}

int DBBindCol(DBStmt stmt, int column, int bindtype, const RtColumnLayout *col, void *buffer, int *indicator)
{
    SqlStmt *s = stmt_of(stmt);
    if (!s || column < 1 || !buffer) return set_status(ERROR);
    RtColumnLayout lc{};
    if (col) {
        lc = *col;
    } else if (bindtype == 5) {
        lc = {"", 5, 8, 0, 0};
    } else if (bindtype == 3 || bindtype == 52) {
        lc = {"", 52, 4, 0, 0};
    } else {
        return set_status(ERROR);  // text needs a description for its width
    }
    ColBind b;
    b.col = make_coldef(lc);
    b.col.offset = 0;
    b.buffer = buffer;
    b.indicator = indicator;
    s->cols[column] = b;
    return set_status(NOERROR);
}

int DBExecute(DBStmt stmt)
{
    SqlStmt *s = stmt_of(stmt);
    if (!s || !s->st) return set_status(ERROR);
    Query &q = *s->st;
    q.reset();
    q.clear_bindings();
    for (auto &kv : s->params) {
        const Param &p = kv.second;
        int n = kv.first;
        switch (p.type) {
        case 3: case 52: { int v; memcpy(&v, p.buffer, 4); q.bind_int(n, v); break; }
        case 51: { short v; memcpy(&v, p.buffer, 2); q.bind_int(n, v); break; }
        case 5: { double v; memcpy(&v, p.buffer, 8); q.bind_real(n, v); break; }
        case 7: {
            int v;
            memcpy(&v, p.buffer, 4);
            std::string d = day_to_sql(v);
            if (d.empty()) q.bind_null(n);
            else q.bind_string(n, d);
            break;
        }
        default: {
            const char *t = (const char *)p.buffer;
            int len = p.length > 0 ? (int)strnlen(t, (size_t)p.length) : (int)strlen(t);
            q.bind_text(n, t, len);
        }
        }
    }
    s->done = false;
    if (s->query) return set_status(NOERROR);
    int st = before_write(s->c);
    if (st == NOERROR) st = q.run();
    q.reset();
    s->done = true;
    return set_status(st);
}

int DBFetchResults(DBStmt stmt)
{
    SqlStmt *s = stmt_of(stmt);
    if (!s || !s->st) return set_status(ERROR);
    if (s->done || !s->query) return set_status(1);
    Query &q = *s->st;
    int rc = q.step();
    if (rc == Query::kDone) {
        s->done = true;
        q.reset();
        return set_status(1);
    }
    if (rc != Query::kRow) return set_status(rc);
    for (auto &kv : s->cols) {
        ColBind &b = kv.second;
        int i = kv.first - 1;
        memset(b.buffer, 0, (size_t)b.col.span);
        bool null = i >= q.columns() || q.is_null(i);
        int len = 0;
        if (!null) q.text(i, &len);
        if (b.indicator) *b.indicator = null ? -1 : len;
        if (!null) column_to_bytes(q, i, b.col, (unsigned char *)b.buffer);
    }
    return set_status(NOERROR);
}

int DBFreeResults(DBStmt stmt)
{
    if (!stmt_of(stmt)) return set_status(ERROR);
    stmts()[(size_t)stmt].reset();
    return set_status(NOERROR);
}

int DBDriverType(DBStmt stmt)
{
    SqlStmt *s = stmt_of(stmt);
    Connection *c = s ? s->c : company_connection();
    return c && c->dialect.postgres ? DBI_DRIVER_POSTGRESQL : DBI_DRIVER_SQLITE;
}

int DBFilter(int handle, const char *where) { return DBFilterValues(handle, where, 0, nullptr); }

int DBFilterValues(int handle, const char *where, int count, const char *const *values)
{
    Handle *h = handle_of(handle);
    if (!h || count < 0 || (count > 0 && !values)) return set_status(ERROR);
    std::string w = trim(where);
    if (check_fragments({where}) != NOERROR) return set_status(MISSING);
    std::vector<std::string> bound;
    for (int i = 0; i < count; i++) bound.emplace_back(values[i] ? values[i] : "");
    if (!w.empty()) {
        w = map_names(h->conn, w, false);
        if (marks_of(w).size() != bound.size()) return set_status(ERROR);   // a mark without its value
        std::unique_ptr<Query> st;
        const std::string test = numbered_marks(w, 1, h->conn->dialect);
        int s = prepare(h->conn, "SELECT 1 FROM " + quote_ident(h->def->sqlname) + " WHERE (" + test + ")", &st);
        if (s != NOERROR) return set_status(s);
    } else if (count > 0) {
        return set_status(ERROR);
    }
    h->where = w;
    h->where_values = std::move(bound);
    invalidate_statements(h);
    return set_status(NOERROR);
}

int DBUpdate(int handle, int flag, const char *setlist, const char *condition)
{
    (void)flag;
    Handle *h = handle_of(handle);
    if (!h || trim(setlist).empty() || h->mode == DBI_MODE_ENQUIRY) return set_status(ERROR);
    if (check_fragments({setlist, condition}) != NOERROR) return set_status(MISSING);
    std::string where = where_of(h, condition);
    std::string sql = "UPDATE " + quote_ident(h->def->sqlname) + " SET " + map_names(h->conn, trim(setlist)) + where;
    return set_status(run_change(h, sql, where));
}

int DBDelete(int handle, const char *condition)
{
    Handle *h = handle_of(handle);
    if (!h || h->mode == DBI_MODE_ENQUIRY) return set_status(ERROR);
    if (check_fragments({condition}) != NOERROR) return set_status(MISSING);
    std::string where = where_of(h, condition);
    return set_status(run_change(h, "DELETE FROM " + quote_ident(h->def->sqlname) + where, where));
}

long DBRowsChanged(void) { return g_rows_changed; }

long DBCountRows(int handle, const char *condition)
{
    Handle *h = handle_of(handle);
    if (!h) return set_status(ERROR);
    if (check_fragments({condition}) != NOERROR) return set_status(MISSING);
    std::unique_ptr<Query> st;
    int s = prepare(h->conn, "SELECT count(*) FROM " + quote_ident(h->def->sqlname) + where_of(h, condition), &st);
    if (s != NOERROR) return set_status(s);
    long n = st->step() == Query::kRow ? (long)st->int64(0) : -1;
    if (n < 0) return set_status(ERROR);
    set_status(NOERROR);
    return n;
}

int DBSumCol(int handle, const char *column, const char *condition, int decimals, double *sum)
{
    Handle *h = handle_of(handle);
    if (!h || !sum || trim(column).empty()) return set_status(ERROR);
    if (check_fragments({column, condition}) != NOERROR) return set_status(MISSING);
    std::unique_ptr<Query> st;
    std::string total = h->conn->dialect.postgres ? "coalesce(sum(" + trim(column) + "),0)::float8"
                                                : "total(" + trim(column) + ")";
    int s = prepare(h->conn, "SELECT " + total + " FROM " + quote_ident(h->def->sqlname) + where_of(h, condition), &st);
    if (s != NOERROR) return set_status(s);
    if (st->step() == Query::kRow) {
        double v = st->real(0);
        double f = pow(10.0, decimals < 0 ? 0 : decimals);
        *sum = round(v * f) / f;
    } else {
        s = ERROR;
    }
    return set_status(s);
}

const char *DBTableNamefd(int handle)
{
    Handle *h = handle_of(handle);
    set_status(h ? NOERROR : ERROR);
    return h ? h->def->sqlname.c_str() : nullptr;
}

int DBIsTablefd(int handle) { return handle_of(handle) ? 1 : 0; }

namespace {
int g_compact_rows = 0;
}

int Ansisql(void) { return g_compact_rows; }

void dbi_set_ansisql(int on) { g_compact_rows = on ? 1 : 0; }

const char *DBStringToSQL(const char *text, int length)
{
    std::string out;
    if (text) {
        size_t n = length > 0 ? strnlen(text, (size_t)length) : strlen(text);
        for (size_t i = 0; i < n; i++) {
            if (text[i] == '\'') out += '\'';
            out += text[i];
        }
    }
    return ring(out);
}

const char *DBLikeToSQL(const char *text, int length) { return like_text(text, length, "%_[\\", true); }

const char *DBLikeValue(const char *text, int length) { return like_text(text, length, "%_\\", false); }

int DBDateFromLong(long day, DBDate *date)
{
    std::string s = day_to_sql(day);
    if (s.empty() || !date) return -1;
    sscanf(s.c_str(), "%d-%d-%d", &date->year, &date->month, &date->day);
    return 0;
}

int DBDateFromDMY(const char *dmy, DBDate *date)
{
    int d = 0, m = 0, y = 0;
    if (!dmy || !date || sscanf(dmy, "%d/%d/%d", &d, &m, &y) != 3) return -1;
    if (y < 100) y += y < 50 ? 2000 : 1900;
    char buf[48];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    if (sql_to_day(buf, (int)strlen(buf)) <= 0) return -1;
    *date = DBDate{y, m, d};
    return 0;
}

const char *DBDateToSQL(const DBDate *date)
{
    if (!date) return ring("NULL");
    char buf[48];
    snprintf(buf, sizeof buf, "'%04d-%02d-%02d'", date->year, date->month, date->day);
    return ring(buf);
}

const char *DBBuiltInFD(int function, const char *column, int arg)
{
    std::string col = trim(column);
    if (function != 7 || col.empty() || arg <= 0) {
        set_status(ERROR);
        return nullptr;
    }
    set_status(NOERROR);
    return ring("substr(" + col + ",1," + std::to_string(arg) + ")");
}

}  // extern "C"

// Table definitions: columns and keys from a layout or from key byte ranges,
// the SQL that creates them, and key texts computed from a record.
#include <cstdio>
#include <cstring>

#include "db_internal.h"

namespace rtdb {

const KeyDef *TableDef::key(int number) const
{
    for (auto &k : keys)
        if (k.number == number) return &k;
    return nullptr;
}

const KeyDef *TableDef::primary() const
{
    for (auto &k : keys)
        if (k.primary) return &k;
    return keys.empty() ? nullptr : &keys.front();
}

void TableDef::build_view()
{
    view_cols.clear();
    view_keys.clear();
    for (auto &c : cols) view_cols.push_back({c.name.c_str(), c.type, c.width, c.offset, c.terminated});
    for (auto &k : keys) {
        RtKeyLayout v{};
        v.number = k.number;
        v.primary = k.primary;
        v.dups = k.dups;
        v.nparts = 0;
        for (auto &p : k.parts)
            if (p.col >= 0 && v.nparts < RT_MAX_KEY_PARTS) v.part[v.nparts++] = p.col;
        view_keys.push_back(v);
    }
    view = RtTableLayout{};
    view.name = dictname.c_str();
    view.descriptor = descriptor.c_str();
    view.title = "";
    view.reclen = reclen;
    view.ncols = (int)view_cols.size();
    view.cols = view_cols.data();
    view.nkeys = (int)view_keys.size();
    view.keys = view_keys.data();
}

namespace {

Storage storage_of(int type, int width)
{
    switch (type) {
    case 5: case 6: case 12: case 60:
        if (width == 8) return Storage::Real;
        break;
    case 7:
        if (width == 4) return Storage::Date;
        break;
    case 3: case 9: case 11: case 51: case 52: case 58: case 59:
        if (width == 1 || width == 2 || width == 4 || width == 8) return Storage::Int;
        break;
    default:
        return Storage::Text;
    }
    return Storage::Blob;
}

// Width of a key part's text for a column.
int part_length(const ColDef &c)
{
    switch (c.storage) {
    case Storage::Text: return c.width > 0 ? c.width : c.span;
    case Storage::Int: return c.width <= 2 ? 6 : (c.width == 4 ? 11 : 20);
    case Storage::Date: return 10;
    case Storage::Real: return 24;
    case Storage::Blob: return c.span * 2;
    }
    return c.span;
}

std::string blanks(int n) { return std::string((size_t)n, ' '); }

// SQL expression of one key part, mirrored by append_part_text below.
std::string part_expr(const ColDef &c, int len)
{
    std::string q = quote_ident(c.name);
    switch (c.storage) {
    case Storage::Text:
    case Storage::Date:
        // Cut by bytes, not by UTF-8 characters: texts of any bytes keep
        // the width the runtime gives them.
        return "CAST(substr(CAST(coalesce(" + q + ",'')||'" + blanks(len) + "' AS BLOB),1," + std::to_string(len) +
               ") AS TEXT)";
    case Storage::Int:
        return "printf('%0" + std::to_string(len) + "d',coalesce(" + q + ",0))";
    case Storage::Real:
        return "printf('%0" + std::to_string(len) + ".6f',coalesce(" + q + ",0.0))";
    case Storage::Blob:
        return "substr(hex(" + q + ")||'" + blanks(len) + "',1," + std::to_string(len) + ")";
    }
    return "''";
}

// The same texts in PostgreSQL, whose generated columns take immutable
// expressions only (no to_char, no date-to-text cast).
// lpad truncates a longer text to its width as the runtime's key text does.
std::string signed_digits(const std::string &v, bool real, int len)
{
    auto abs_text = [&](const std::string &x) {
        return real ? "round((" + x + ")::numeric,6)::text" : "(" + x + ")::text";
    };
    return "CASE WHEN " + v + "<0 THEN '-'||lpad(" + abs_text("-" + v) + "," + std::to_string(len - 1) +
           ",'0') ELSE lpad(" + abs_text(v) + "," + std::to_string(len) + ",'0') END";
}

std::string pg_part_expr(const ColDef &c, int len)
{
    std::string q = quote_ident(c.name);
    std::string n = std::to_string(len);
    switch (c.storage) {
    case Storage::Text:
        return "rpad(coalesce(" + q + ",''),"  + n + ",' ')";
    case Storage::Date:
        return "rpad(coalesce(lpad(extract(year from " + q + ")::int::text,4,'0')||'-'||lpad(extract(month from " + q +
               ")::int::text,2,'0')||'-'||lpad(extract(day from " + q + ")::int::text,2,'0'),''),"  + n + ",' ')";
    case Storage::Int:
        return signed_digits("coalesce(" + q + ",0)", false, len);
    case Storage::Real:
        return signed_digits("coalesce(" + q + ",0)", true, len);
    case Storage::Blob:
        return "rpad(upper(encode(coalesce(" + q + ",''::bytea),'hex'))," + n + ",' ')";
    }
    return "''";
}

void finish_key(KeyDef &k)
{
    k.length = 0;
    for (auto &p : k.parts) k.length += p.length;
    k.column = "_k" + std::to_string(k.number);
}

}  // namespace

ColDef make_coldef(const RtColumnLayout &lc)
{
    ColDef c;
    c.name = lc.name ? lc.name : "";
    c.type = lc.type;
    c.width = lc.width;
    c.offset = lc.offset;
    c.terminated = lc.terminated;
    c.storage = storage_of(lc.type, lc.width);
    c.span = c.storage == Storage::Text ? lc.width + (lc.terminated ? 1 : 0) : lc.width;
    return c;
}

std::shared_ptr<TableDef> def_from_layout(const RtTableLayout *layout, const std::string &sqlname)
{
    auto d = std::make_shared<TableDef>();
    d->sqlname = sqlname;
    d->dictname = layout->name ? layout->name : "";
    d->descriptor = layout->descriptor ? layout->descriptor : "";
    d->reclen = layout->reclen;
    d->generated_keys = true;
    for (int i = 0; i < layout->ncols; i++) {
        ColDef c = make_coldef(layout->cols[i]);
        if (c.name.empty() || c.name[0] == '_') return nullptr;
        if (c.offset < 0 || c.span < 0 || c.offset + c.span > d->reclen) return nullptr;
        d->cols.push_back(c);
    }
    for (int i = 0; i < layout->nkeys; i++) {
        const RtKeyLayout &lk = layout->keys[i];
        KeyDef k;
        k.number = lk.number;
        k.primary = lk.primary != 0;
        k.dups = lk.dups != 0;
        for (int p = 0; p < lk.nparts && p < RT_MAX_KEY_PARTS; p++) {
            int ci = lk.part[p];
            if (ci < 0 || ci >= (int)d->cols.size()) return nullptr;
            KeyPart kp;
            kp.col = ci;
            kp.offset = d->cols[ci].offset;
            kp.length = part_length(d->cols[ci]);
            k.parts.push_back(kp);
        }
        finish_key(k);
        d->keys.push_back(k);
    }
    if (!d->keys.empty() && !d->primary()->primary) d->keys.front().primary = true;
    d->build_view();
    return d;
}

std::shared_ptr<TableDef> def_from_pairs(const std::string &sqlname, const char *dictname,
                                         int reclen, bool dups,
                                         const std::vector<std::pair<int, int>> &pairs)
{
    auto d = std::make_shared<TableDef>();
    d->sqlname = sqlname;
    d->dictname = dictname ? dictname : "";
    d->reclen = reclen;
    d->generated_keys = false;
    ColDef rec;
    rec.name = "_rec";
    rec.type = 0;
    rec.width = reclen;
    rec.span = reclen;
    rec.storage = Storage::Blob;
    d->cols.push_back(rec);
    int number = 1;
    for (auto &pr : pairs) {
        KeyDef k;
        k.number = number;
        k.primary = number == 1;
        k.dups = number == 1 ? dups : true;
        KeyPart p;
        // Length 0 keys the leading text of the record (up to its NUL).
        p.col = pr.second > 0 ? -1 : -2;
        p.offset = pr.second > 0 ? pr.first : 0;
        p.length = pr.second > 0 ? pr.second : (reclen < DBI_KEY_SIZE ? reclen : DBI_KEY_SIZE);
        if (p.offset < 0 || p.offset + p.length > reclen) return nullptr;
        k.parts.push_back(p);
        finish_key(k);
        d->keys.push_back(k);
        number++;
    }
    d->build_view();
    return d;
}

namespace {

const char *sql_type(const Dialect &d, Storage storage)
{
    switch (storage) {
    case Storage::Int: return d.postgres ? "BIGINT" : "INTEGER";
    case Storage::Real: return d.postgres ? "DOUBLE PRECISION" : "REAL";
    case Storage::Blob: return d.postgres ? "BYTEA" : "BLOB";
    case Storage::Date: return d.postgres ? "DATE" : "TEXT";
    case Storage::Text: break;
    }
    return "TEXT";
}

std::string key_column_ddl(const Dialect &d, const TableDef &def, const KeyDef &k)
{
    // Keys compare byte by byte on both backends.
    std::string ddl = quote_ident(k.column) + (d.postgres ? " TEXT COLLATE \"C\"" : " TEXT");
    if (!def.generated_keys) return ddl;
    std::string expr;
    for (auto &p : k.parts) {
        const ColDef &c = def.cols[p.col];
        expr += (expr.empty() ? "" : "||") + (d.postgres ? pg_part_expr(c, p.length) : part_expr(c, p.length));
    }
    if (expr.empty()) expr = "''";
    return ddl + " GENERATED ALWAYS AS (" + expr + (d.postgres ? ") STORED" : ") VIRTUAL");
}

}  // namespace

std::string index_ddl(const Connection *c, const std::string &table, const KeyDef &k)
{
    // Equal keys of a duplicates index come in insertion order.
    std::string cols = quote_ident(k.column);
    if (c->dialect.postgres && k.dups) cols += "," + quote_ident(c->dialect.rowid);
    return std::string("CREATE ") + (k.dups ? "" : "UNIQUE ") + "INDEX " + quote_ident(table + "__" + k.column) +
           " ON " + quote_ident(table) + "(" + cols + ")";
}

namespace {

// Room a row of the table can take at most on the server: each column at
// its widest, "_rest" as patches of one byte between unchanged ones (8
// bytes of place and length each), the keys, each with header and padding.
long widest_row(const TableDef &def)
{
    long n = 40 + (long)def.cols.size() / 8;
    for (auto &col : def.cols) n += col.span + 8;
    n += (def.reclen + 1L) / 2 * 9 + 8;
    for (auto &k : def.keys) n += k.length + 8;
    return n;
}

// Below a page's room for a row (8160 bytes) with some to spare.
constexpr long kRowFitsPage = 8000;

// The columns of a server table. A table whose rows always fit a page keeps
// its values in the row: the table is made with the row number alone, its
// columns then added with their storage set in one statement, before the
// server decides whether the table needs a side table for long values (a
// side table costs a disk sync for its index).
std::string pg_table_ddl(const Connection *c, const TableDef &def)
{
    const Dialect &d = c->dialect;
    const std::string t = quote_ident(def.sqlname);
    const bool inline_rows = widest_row(def) <= kRowFitsPage;
    std::string ddl = "CREATE TABLE " + t + " (" + quote_ident(d.rowid) + " BIGINT NOT NULL DEFAULT nextval('" +
                      kRowNumbers + "'::regclass)";
    std::vector<std::string> cols;
    for (auto &col : def.cols) cols.push_back(quote_ident(col.name) + " " + sql_type(d, col.storage));
    cols.push_back("\"_rest\" " + std::string(sql_type(d, Storage::Blob)));
    for (auto &k : def.keys) cols.push_back(key_column_ddl(d, def, k));
    if (!inline_rows) {
        for (auto &col : cols) ddl += ", " + col;
        return ddl + ")";
    }
    ddl += "); ALTER TABLE " + t;
    for (size_t i = 0; i < cols.size(); i++) ddl += (i ? ", ADD COLUMN " : " ADD COLUMN ") + cols[i];
    for (auto &col : def.cols) ddl += ", ALTER COLUMN " + quote_ident(col.name) + " SET STORAGE PLAIN";
    ddl += ", ALTER COLUMN \"_rest\" SET STORAGE PLAIN";
    for (auto &k : def.keys) ddl += ", ALTER COLUMN " + quote_ident(k.column) + " SET STORAGE PLAIN";
    return ddl;
}

}  // namespace

std::string rowid_index_name(const std::string &table, const Connection *c)
{
    return table + "__" + c->dialect.rowid;
}

int create_table(Connection *c, const TableDef &def)
{
    const Dialect &d = c->dialect;
    std::string t = quote_ident(def.sqlname);
    Savepoint sp(c, "dbi_create");
    if (sp.status() != NOERROR) return ERROR;
    int st = NOERROR;
    if (d.postgres) {
        // The table, its trigger and its indexes in one round trip: a
        // company makes hundreds of tables. Others' changes to the table
        // are counted for the caches above (see postgres.cpp). The server
        // syncs each new btree to its disk at once, a hash index not: the
        // row number, found by equality only and given by one sequence of
        // the schema, has a hash index.
        std::string ddl = pg_table_ddl(c, def);
        ddl += "; CREATE TRIGGER ordfeed_changes AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON " + t +
               " FOR EACH STATEMENT EXECUTE FUNCTION ordfeed_note_change()";
        ddl += "; CREATE INDEX " + quote_ident(rowid_index_name(def.sqlname, c)) + " ON " + t + " USING hash (" +
               quote_ident(d.rowid) + ")";
        for (auto &k : def.keys) ddl += "; " + index_ddl(c, def.sqlname, k);
        st = exec_sql(c, ddl);
    } else {
        std::string ddl = "CREATE TABLE " + t + " (";
        for (auto &col : def.cols) ddl += quote_ident(col.name) + " " + sql_type(d, col.storage) + ", ";
        ddl += "\"_rest\" " + std::string(sql_type(d, Storage::Blob));
        for (auto &k : def.keys) ddl += ", " + key_column_ddl(d, def, k);
        ddl += ")";
        st = exec_sql(c, ddl);
        for (auto &k : def.keys) {
            if (st != NOERROR) break;
            st = exec_sql(c, index_ddl(c, def.sqlname, k));
        }
    }
    if (st == NOERROR) st = store_table_def(c, def);
    st = sp.end(st);
    c->tables.erase(def.sqlname);
    return st == DUPLICATE ? ERROR : st;
}

int drop_table(Connection *c, const std::string &sqlname)
{
    Savepoint sp(c, "dbi_drop");
    if (sp.status() != NOERROR) return ERROR;
    int st = exec_sql(c, "DROP TABLE IF EXISTS " + quote_ident(sqlname));
    if (st == NOERROR) st = forget_table_def(c, sqlname);
    st = sp.end(st);
    c->tables.erase(sqlname);
    return st;
}

namespace {

void append_part_text(std::string &out, const TableDef &def, const KeyPart &p, const unsigned char *rec)
{
    size_t start = out.size();
    if (p.col < 0) {
        // Raw bytes; a NUL and everything after it in a leading text reads as blanks.
        for (int i = 0; i < p.length; i++) {
            unsigned char b = rec[p.offset + i];
            if (p.col == -2 && b == 0) break;
            out += b == 0 ? ' ' : (char)b;
        }
    } else {
        const ColDef &c = def.cols[p.col];
        const unsigned char *v = rec + c.offset;
        char buf[64];
        switch (c.storage) {
        case Storage::Text:
            out.append((const char *)v, strnlen((const char *)v, (size_t)c.span));
            break;
        case Storage::Int:
            snprintf(buf, sizeof buf, "%0*ld", p.length, read_int(v, c.width));
            out += buf;
            break;
        case Storage::Real: {
            double x;
            memcpy(&x, v, 8);
            snprintf(buf, sizeof buf, "%0*.6f", p.length, x != x ? 0.0 : x);
            out += buf;
            break;
        }
        case Storage::Date:
            out += day_to_sql(read_int(v, 4));
            break;
        case Storage::Blob:
            for (int i = 0; i < c.span; i++) {
                snprintf(buf, sizeof buf, "%02X", v[i]);
                out += buf;
            }
            break;
        }
    }
    size_t used = out.size() - start;
    if (used > (size_t)p.length) out.resize(start + p.length);
    else out.append((size_t)p.length - used, ' ');
}

}  // namespace

std::string key_from_record(const TableDef &def, const KeyDef &key, const unsigned char *rec)
{
    std::string out;
    out.reserve(key.length);
    for (auto &p : key.parts) append_part_text(out, def, p, rec);
    return out;
}

std::string pad_key(const std::string &key, int length, bool *overflow)
{
    // NUL and blank are equivalent at the end; shorter keys are blank-padded.
    std::string k = key;
    *overflow = false;
    if ((int)k.size() > length) {
        for (size_t i = (size_t)length; i < k.size(); i++)
            if (k[i] != ' ') *overflow = true;
        k.resize((size_t)length);
    }
    k.append((size_t)length - k.size(), ' ');
    return k;
}

}  // namespace rtdb

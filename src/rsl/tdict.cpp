// The compiler's table dictionary: a table named in a report becomes a
// table symbol whose record has one field per column (and per alias of the
// site's alias file), and the input record of a select is built from it.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "rslstages.h"
#include "rslio.h"

namespace {

// One line of the alias file: a second name for each column called column, in whatever table it
// occurs.
struct Alias {
    std::string alias, column;
};
thread_local std::vector<Alias> t_aliases;        // the last line read first
// Set even if the file cannot be opened, so a missing alias file is tried once per thread and then
// means no aliases.
thread_local bool t_aliases_read = false;
// Takes the place of db_describe when set, so that tables can be described from another source.
thread_local TableDescription *(*t_describe)(const char *) = nullptr;
// Remembers which table each field of a select's input record came from. mkinputrec fills it and
// field_table reads it.
thread_local std::unordered_map<const RslSymbol *, RslSymbol *> t_field_tables;

TableDescription *describe(const char *name)
{
    return t_describe ? t_describe(name) : db_describe(name, 0);
}

void load_ansi_list()
{
    t_aliases_read = true;
    const std::string path = std::string(rmc(Get_mdpath())) + "/rw/rwlrwl.txt";
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return;
    char line[258];
    while (std::fgets(line, sizeof line, f)) {
        // Comment lines, empty lines and lines that begin with a blank or tab are skipped.
        if (line[0] == '#' || line[0] == ' ' || line[0] == '\t' || line[0] == '\n') continue;
        char alias[64] = "", column[64] = "";
        // Names longer than a column name cannot stand for one: such lines are left out.
        if (std::sscanf(line, "%63s %63s", alias, column) != 2) continue;
        if (std::strlen(alias) > RT_NAME_LEN || std::strlen(column) > RT_NAME_LEN) continue;
        // Inserting at the front makes the last line of the file the first match, so a later alias
        // for a column overrides an earlier one.
        t_aliases.insert(t_aliases.begin(), Alias{alias, column});
    }
    std::fclose(f);
}

// The name is interned because symbols are compared by address. column stays a plain pointer, so
// the description behind it must live as long as the field.
RslSymbol *record_field(RslType *record, int index, const char *name, RslType *type, const void *column)
{
    RslSymbol *f = sym_field(str_intern(name), record, index);
    f->type = type;
    f->column = column;
    record->fields[index] = f;
    return f;
}

// An item of kind 0 is a table and one of kind 1 a nested group, which is searched to its full
// depth.
bool in_from(const RslSymbol *table, const FromItem *from)
{
    for (const FromItem *i = from; i; i = i->next) {
        if (i->kind == 0 && i->table == table) return true;
        if (i->kind == 1 && in_from(table, i->group)) return true;
    }
    return false;
}

// The field of a table's record named name, or null.
RslSymbol *table_column(const RslSymbol *table, const char *name)
{
    if (!table || table->kind != V_TABLE || !table->type || table->type->kind != VK_RECORD) return nullptr;
    return sym_lookup(name, table->type);
}

// table and column must point to nulls on the first call, as the result is carried through the
// nested groups. If a second table has the name too, an error is given and the first match stays.
// The same table listed twice is not ambiguous.
void find_in(const FromItem *from, const char *name, RslSymbol **table, RslSymbol **column)
{
    for (const FromItem *i = from; i; i = i->next) {
        if (i->kind == 1) {
            find_in(i->group, name, table, column);
            continue;
        }
        RslSymbol *c = table_column(i->table, name);
        if (!c) continue;
        if (*table && *table != i->table) {
            compile_error("ambiguous reference to `%s' (appears in `%s' and `%s')", name, (*table)->name, i->table->name);
            continue;
        }
        if (!*table) {
            *table = i->table;
            *column = c;
        }
    }
}

} // namespace

void rsl_badcase(const char *routine) { rsl_runerror(0, "internal error: bad case in %s", routine); }

void tdict_set_describer(TableDescription *(*d)(const char *)) { t_describe = d; }

// Null for a field that no select built, and for one entered only to carry on after an error.
RslSymbol *field_table(const RslSymbol *field)
{
    auto it = t_field_tables.find(field);
    return it == t_field_tables.end() ? nullptr : it->second;
}

// Strings get a type node with the column's width as length; other kinds use the basic nodes.
RslType *dbtorsltype(int type_code, int length)
{
    const int kind = rsl_column_kind(type_code);
    if (kind < 0) rsl_badcase("dbtorsltype");
    if (kind == VK_STRING) return ty_string(length);
    return ty_basic(kind);
}

RslSymbol *db_tablesym(const char *name)
{
    // Any symbol of that name is returned, even one that is not a table; tdict_lookup checks the
    // kind. A table already known is not described again.
    if (RslSymbol *s = sym_lookup(name, nullptr)) return s;
    TableDescription *desc = describe(name);
    if (!desc) return nullptr;
    if (!t_aliases_read) load_ansi_list();
    // Holds at most one alias per column. The pointers lead into t_aliases, so the file must be
    // read before this and the list left unchanged until the fields are made.
    std::vector<std::pair<int, const Alias *>> noted;
    for (int c = 0; c < desc->ncols; c++)
        for (const Alias &a : t_aliases)
            if (a.column == desc->cols[c].name) {
                noted.insert(noted.begin(), {c, &a});   // the most recent first
                break;
            }
    // Columns come first in table order, then the aliases from the last column back. With three
    // columns and aliases for the first and third, field 3 is the alias of the third and field 4
    // that of the first.
    RslType *record = ty_record(desc->ncols + (int)noted.size());
    int at = 0;
    for (int c = 0; c < desc->ncols; c++, at++)
        record_field(record, at, desc->cols[c].name, dbtorsltype(desc->cols[c].type, desc->cols[c].width), &desc->cols[c]);
    for (const auto &n : noted) {
        // An alias needs its own description because only the name differs; type, width and the
        // rest stay those of the real column.
        ColumnDescription *copy = static_cast<ColumnDescription *>(mem_alloc(sizeof(ColumnDescription), "COLUMN DETAILS"));
        *copy = desc->cols[n.first];
        std::snprintf(copy->name, sizeof copy->name, "%s", n.second->alias.c_str());
        record_field(record, at++, copy->name, dbtorsltype(copy->type, copy->width), copy);
    }
    RslSymbol *table = sym_declare(name, V_TABLE);
    table->type = record;
    // The description is kept, not released: the fields point into its column array.
    table->column = desc;
    return table;
}

RslSymbol *tdict_lookup(const char *name, int transfer)
{
    RslSymbol *s = db_tablesym(name);
    // Without a company no table is known: one line says why, not an error
    // for every table the report names.
    if (!s && !transfer && !*Get_wdname())
        rsl_fatal(1, "no company: the report reads table `%s'; set ORDFEED_COMPANY to the company's directory", name);
    if (!s) {
        compile_error(transfer ? "unknown transfer file `%s'" : "unknown database table `%s'", name);
        // The unknown name is declared as a table, so it is reported once. Its type is not a
        // record, so table_column finds no columns in it.
        s = sym_declare(name, V_TABLE);
        s->type = ty_basic(VK_INTEGER);
        return s;
    }
    if (s->kind != V_TABLE) compile_error(transfer ? "`%s' is not a transfer file" : "`%s' is not a database table", name);
    return s;
}

// Returns null without an error if no table has the column; resolve_name then gives the message.
Rtree *rsl_findtable(const char *name, void *from)
{
    RslSymbol *table = nullptr, *column = nullptr;
    find_in(static_cast<const FromItem *>(from), name, &table, &column);
    if (!table) return nullptr;
    return mknode(O_DOT, mkvar(table), mkvar(column));
}

// Builds the record a select reads into. Columns written with a table name are gathered in one
// sub-record per table, and these come before the plain columns: selecting x.a, b, x.c gives a
// sub-record x with a and c, then b.
RslType *mkinputrec(Rtree *columns, FromItem *from)
{
    const int n = listcount(columns);
    std::vector<Rtree *> items((size_t)n + 1);
    listflat(items.data(), columns, 0);
    struct Pair {
        RslSymbol *table;
        std::vector<const char *> names;
    };
    std::vector<Pair> pairs;
    std::vector<const char *> plain;
    for (int i = 0; i < n; i++) {
        Rtree *item = items[(size_t)i];
        if (item->op == O_STR) {
            plain.push_back(item->u.text);
            continue;
        }
        if (item->op != O_DOT || item->u.kids.left->op != O_STR || item->u.kids.right->op != O_STR) {
            compile_error("select requires column name or table.column");
            continue;
        }
        const char *tname = item->u.kids.left->u.text;
        RslSymbol *t = sym_lookup(tname, nullptr);
        if (!t || t->kind != V_TABLE) {
            compile_error("`%s' is not a table name", tname);
            continue;
        }
        if (!in_from(t, from)) {
            compile_error("`%s' does not appear in `from' clause", tname);
            continue;
        }
        // Looked up afresh for each item, since adding to pairs may move its elements and leave an
        // older pointer dangling.
        Pair *p = nullptr;
        for (Pair &q : pairs)
            if (q.table == t) p = &q;
        if (!p) {
            pairs.push_back(Pair{t, {}});
            p = &pairs.back();
        }
        p->names.push_back(item->u.kids.right->u.text);
    }
    RslType *record = ty_record((int)(pairs.size() + plain.size()));
    int at = 0;
    for (const Pair &p : pairs) {
        RslType *sub = ty_record((int)p.names.size());
        for (size_t j = 0; j < p.names.size(); j++) {
            RslSymbol *c = table_column(p.table, p.names[j]);
            if (!c) {
                compile_error("`%s' is not a column of table `%s'", p.names[j], p.table->name);
                // A wrong column still gets a field, so that no slot of the sub-record stays null
                // and later fields keep their places.
                record_field(sub, (int)j, p.names[j], ty_basic(VK_INTEGER), nullptr);
                continue;
            }
            t_field_tables[record_field(sub, (int)j, p.names[j], c->type, c->column)] = p.table;
        }
        // The sub-record's own field is noted with its table as well, not only the columns inside
        // it.
        t_field_tables[record_field(record, at++, p.table->name, sub, nullptr)] = p.table;
    }
    for (const char *name : plain) {
        RslSymbol *table = nullptr, *column = nullptr;
        find_in(from, name, &table, &column);
        if (!table) {
            compile_error("selected field `%s' is not in any table listed", name);
            record_field(record, at++, name, ty_string(100), nullptr);
            continue;
        }
        t_field_tables[record_field(record, at++, name, column->type, column->column)] = table;
    }
    if (!compile_error_count() && at != (int)(pairs.size() + plain.size())) cm_fatal("mkinputrec");
    return record;
}

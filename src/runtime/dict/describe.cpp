// Table descriptions built from the compiled layouts, and the dictionary rows
// that store the same layouts in a company's dictionary tables.
#include "ddict.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
// Descriptors of the dictionary's own tables; write_dictionary opens the first three under the
// RWDICTDD directory and fills them with the rows built below.
const char dbtablename[] = "rwtables.m";
const char dbcolumnname[] = "rwcolumns.m";
const char dbkeyname[] = "rwkeys.m";
const char dbjoinname[] = "rwjoins.m";
}

namespace {

// A letter's position is its type code: S is 0, A is 4. Both conversions index this string, so
// reordering it changes the codes put in descriptions.
constexpr char kTypeLetters[] = "SUTGA";

// The result is a view into the caller's buffer, valid only as long as that is. A null text gives
// an empty view, and max keeps the scan inside fixed-width fields that may lack a NUL.
std::string_view trimmed(const char *text, size_t max = std::string_view::npos)
{
    std::string_view s(text, text ? strnlen(text, max) : 0);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// Cuts a name that is too long and terminates it in every case; size must be at least 1, since
// size - 1 is unsigned.
void copy_name(char *out, size_t size, std::string_view text)
{
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Descriptors are stored and compared in this form: "rwtables.m" becomes "rwtablesm".
std::string dotless(std::string_view descriptor)
{
    std::string out;
    for (char c : descriptor)
        if (c != '.') out += c;
    return out;
}

// Text field of a dictionary row: blank-padded to its width, then its NUL.
void put_text(char *row, int offset, int width, std::string_view text)
{
    memset(row + offset, ' ', width);
    // Text longer than the field is cut to its width. The field takes width + 1 bytes in all, so a
    // 20-wide text at 0 puts its NUL at byte 20.
    memcpy(row + offset, text.data(), text.size() < size_t(width) ? text.size() : width);
    row[offset + width] = '\0';
}

void put_letter(char *row, int offset, char letter) { row[offset] = letter; }

// Number field: right-aligned decimal text of its width, then its NUL.
void put_number(char *row, int offset, int width, long value)
{
    // The value must fit its width, since just the first width characters are copied: 7 at width 4
    // is stored as three blanks and "7".
    char buf[32];
    snprintf(buf, sizeof buf, "%*ld", width, value);
    memcpy(row + offset, buf, width);
    row[offset + width] = '\0';
}

std::string_view get_text(const char *row, int offset, int width)
{
    return trimmed(row + offset, width);
}

// atoi skips the blanks put_number pads with, and a blank field reads as 0.
int get_number(const char *row, int offset, int width)
{
    std::string text(row + offset, strnlen(row + offset, width));
    return atoi(text.c_str());
}

int occupied(const RtColumnLayout &c) { return c.width + (c.terminated ? 1 : 0); }

// Everything is zeroed, and a count of zero still allocates one element, so that cols and keys
// don't depend on what calloc returns for no elements. db_undescribe frees the lot.
TableDescription *new_description(int ncols, int nkeys)
{
    auto *d = static_cast<TableDescription *>(calloc(1, sizeof(TableDescription)));
    d->ncols = ncols;
    d->nkeys = nkeys;
    d->cols = static_cast<ColumnDescription *>(calloc(ncols > 0 ? ncols : 1, sizeof(ColumnDescription)));
    d->keys = static_cast<KeyDescription *>(calloc(nkeys > 0 ? nkeys : 1, sizeof(KeyDescription)));
    return d;
}

// Fill the storage view of a description from its own columns and keys; the
// layout's names point into the description.
void build_layout(TableDescription *d)
{
    // Call this once, after columns and keys are final: the arrays are copies that later changes
    // don't reach. Because the names are pointers into d, a byte copy of the description would
    // still refer to the original.
    auto *cols = static_cast<RtColumnLayout *>(calloc(d->ncols > 0 ? d->ncols : 1, sizeof(RtColumnLayout)));
    auto *keys = static_cast<RtKeyLayout *>(calloc(d->nkeys > 0 ? d->nkeys : 1, sizeof(RtKeyLayout)));
    for (int i = 0; i < d->ncols; ++i) {
        const ColumnDescription &c = d->cols[i];
        cols[i] = {c.name, c.type, c.width, c.offset, c.terminated};
    }
    for (int k = 0; k < d->nkeys; ++k) {
        const KeyDescription &key = d->keys[k];
        keys[k].number = key.number;
        keys[k].primary = key.primary;
        keys[k].dups = key.dups;
        keys[k].nparts = key.nparts;
        for (int p = 0; p < key.nparts; ++p) {
            // Key parts are held as column copies, so the index is found again by name; -1 remains
            // when no column has that name.
            keys[k].part[p] = -1;
            for (int i = 0; i < d->ncols; ++i)
                if (strcmp(d->cols[i].name, key.parts[p].name) == 0) { keys[k].part[p] = i; break; }
        }
    }
    // A type code outside 0 to 4 comes back as a blank and is stored in the layout as 'S'.
    char letter = db_type_letter(d->type);
    d->layout = {d->name, d->descriptor, d->title, d->kind, letter == ' ' ? 'S' : letter,
                 d->reclen, d->ncols, cols, d->nkeys, keys};
}

void finish_key(KeyDescription &key)
{
    // The sum of the part widths, without terminating NULs, as dd_key_row counts it too.
    key.keylen = 0;
    for (int p = 0; p < key.nparts; ++p) key.keylen += key.parts[p].width;
}

TableDescription *describe_layout(const RtTableLayout *t, const char *dirkey)
{
    TableDescription *d = new_description(t->ncols, t->nkeys);
    copy_name(d->name, sizeof d->name, t->name);
    copy_name(d->title, sizeof d->title, t->title ? t->title : "");
    copy_name(d->descriptor, sizeof d->descriptor, t->descriptor);
    copy_name(d->location, sizeof d->location, dirkey ? dirkey : "");
    d->kind = t->kind;
    d->type = db_type_code(t->type_letter);
    d->reclen = t->reclen;
    for (int i = 0; i < t->ncols; ++i) {
        const RtColumnLayout &c = t->cols[i];
        ColumnDescription &out = d->cols[i];
        copy_name(out.name, sizeof out.name, c.name);
        out.width = c.width;
        out.type = c.type;
        out.offset = c.offset;
        out.terminated = c.terminated;
    }
    for (int k = 0; k < t->nkeys; ++k) {
        const RtKeyLayout &key = t->keys[k];
        KeyDescription &out = d->keys[k];
        out.number = key.number;
        out.primary = key.primary;
        out.dups = key.dups;
        out.nparts = key.nparts;
        // Copies the finished column description, so the columns must be filled before the keys.
        for (int p = 0; p < key.nparts; ++p) out.parts[p] = d->cols[key.part[p]];
        finish_key(out);
    }
    build_layout(d);
    return d;
}

// The application's schema, as registered (constant-initialized, so that a
// registration from a static constructor can never be undone by our own).
const RtTableLayout *g_schema_tables = nullptr;
// Runs parallel to g_schema_tables: entry i is the directory key of table i.
const char *const *g_schema_dirs = nullptr;
const unsigned char *g_schema_master = nullptr;   // null: every table in the company
// Zero until a schema is registered; the accessors check against it, so before that they return
// null instead of reaching the null arrays.
int g_schema_count = 0;

// Compares addresses, not names, so it finds only pointers into the registered array. For others
// the -1 makes db_layout_dirkey return null.
int layout_index(const RtTableLayout *t)
{
    for (int i = 0; i < db_layout_count(); ++i)
        if (db_layout_at(i) == t) return i;
    return -1;
}

} // namespace

// Stored-dictionary lookup of tables added at run time (dictionary.cpp).
TableDescription *dd_describe_stored(const char *table_name);

extern "C" {

char db_type_letter(int type_code)
{
    return type_code >= 0 && type_code <= 4 ? kTypeLetters[type_code] : ' ';
}

int db_type_code(char letter)
{
    // strchr also matches the string's own NUL, so a zero letter is kept out first; it would
    // otherwise yield code 5.
    const char *p = letter ? strchr(kTypeLetters, letter) : nullptr;
    return p ? int(p - kTypeLetters) : -1;
}

// Keeps the pointers without copying, so the arrays must outlive their use here. If either is null
// the schema counts as empty.
void dd_register_schema(const RtTableLayout *tables, const char *const *dirkeys, int count)
{
    g_schema_tables = tables;
    g_schema_dirs = dirkeys;
    g_schema_count = tables && dirkeys && count > 0 ? count : 0;
    // Flags of an earlier schema don't fit the new one, so dd_register_master_tables has to be
    // called after this function.
    g_schema_master = nullptr;
}

// The array needs one flag for each registered table, in the same order; it has no count of its
// own.
void dd_register_master_tables(const unsigned char *in_master) { g_schema_master = in_master; }

int db_layout_count(void) { return g_schema_count; }

const RtTableLayout *db_layout_at(int i)
{
    return i >= 0 && i < g_schema_count ? &g_schema_tables[i] : nullptr;
}

const char *db_layout_dirkey(int i)
{
    return i >= 0 && i < g_schema_count ? g_schema_dirs[i] : nullptr;
}

int db_layout_in_master(int i)
{
    return g_schema_master && i >= 0 && i < g_schema_count ? g_schema_master[i] : 0;
}

// Trailing blanks in the argument are ignored, so a blank-padded field can be passed as it is; the
// match is otherwise exact, including case.
const RtTableLayout *db_layout(const char *table_name)
{
    std::string_view name = trimmed(table_name);
    for (int i = 0; i < db_layout_count(); ++i)
        if (name == db_layout_at(i)->name) return db_layout_at(i);
    return nullptr;
}

const RtTableLayout *db_layout_for(const char *descriptor)
{
    // Dots are dropped on both sides, so "sysdir.m" and the stored form "sysdirm" find the same
    // table.
    std::string want = dotless(trimmed(descriptor));
    for (int i = 0; i < db_layout_count(); ++i)
        if (want == dotless(db_layout_at(i)->descriptor)) return db_layout_at(i);
    return nullptr;
}

TableDescription *db_describe(const char *table_name, int flags)
{
    if (!table_name) return nullptr;
    // The compiled schema is asked first, so a stored table of the same name is not reached.
    if (const RtTableLayout *t = db_layout(table_name))
        return describe_layout(t, db_layout_dirkey(layout_index(t)));
    return dd_describe_stored(table_name);
}

void db_undescribe(TableDescription *desc)
{
    if (!desc) return;
    // The layout's arrays are separate allocations from build_layout, const only in the layout's
    // type. Its names lie inside desc and need no free of their own.
    free(const_cast<RtColumnLayout *>(desc->layout.cols));
    free(const_cast<RtKeyLayout *>(desc->layout.keys));
    free(desc->cols);
    free(desc->keys);
    free(desc);
}

// The result points into desc and ends with it.
ColumnDescription *db_findcol(const TableDescription *desc, const char *column_name)
{
    if (!desc || !column_name) return nullptr;
    std::string_view name = trimmed(column_name);
    for (int i = 0; i < desc->ncols; ++i)
        if (name == desc->cols[i].name) return &desc->cols[i];
    return nullptr;
}

// The record is zeroed and belongs to the caller, who releases it with free.
char *db_recfor(const TableDescription *desc)
{
    if (!desc || desc->reclen <= 0) return nullptr;
    return static_cast<char *>(calloc(1, desc->reclen));
}

// row must hold DD_TABLE_ROW bytes. The offsets here are repeated in dd_describe_rows, and both
// must change together; bytes no field covers stay zero.
void dd_table_row(const RtTableLayout *t, const char *dirkey, char *row)
{
    memset(row, 0, DD_TABLE_ROW);
    put_text(row, 0, 20, t->name);
    put_text(row, 21, 60, t->title ? t->title : "");
    put_letter(row, 82, t->kind ? 'Y' : 'N');
    put_letter(row, 83, t->type_letter);
    put_text(row, 84, 30, dirkey ? dirkey : "");
    put_text(row, 115, 20, dotless(t->descriptor));
    put_number(row, 136, 4, t->reclen);
    put_number(row, 141, 4, t->ncols);
    put_number(row, 146, 4, t->nkeys);
    put_number(row, 151, 8, 0);
    put_number(row, 160, 8, 0);
    put_number(row, 174, 4, 0);
}

void dd_column_row(const RtTableLayout *t, int column, char *row)
{
    const RtColumnLayout &c = t->cols[column];
    memset(row, 0, DD_COLUMN_ROW);
    put_text(row, 0, 20, t->name);
    // This name starts at byte 20, where the table name's NUL was just written, so the order of
    // the two calls matters: reversed, the NUL would wipe the first letter of the column name.
    put_text(row, 20, 20, c.name);
    put_number(row, 41, 4, c.type);
    put_number(row, 46, 4, c.offset);
    // The stored length is the bytes the value occupies, its NUL included.
    put_number(row, 51, 4, occupied(c));
    put_letter(row, 56, 'B');
    put_letter(row, 57, c.terminated ? 'T' : 'U');
    // Counted from 1: the column at index 0 is stored as 1.
    put_number(row, 58, 4, column + 1); // column order; rows come back by name

}

void dd_key_row(const RtTableLayout *t, int key, char *row)
{
    const RtKeyLayout &k = t->keys[key];
    memset(row, 0, DD_KEY_ROW);
    char name[32];
    snprintf(name, sizeof name, "k%d", k.number);
    put_text(row, 0, 20, t->name);
    // As in the column row, this overwrites the table name's NUL at byte 20 and must come after
    // it.
    put_text(row, 20, 20, name);
    put_letter(row, 41, k.primary ? 'I' : 'A');
    put_letter(row, 42, k.dups ? 'D' : 'U');
    put_number(row, 43, 4, k.number);
    put_letter(row, 48, 'A');
    put_number(row, 49, 4, k.nparts);
    int keylen = 0;
    // Unused slots are written too, as blanks. Slot p starts at 54 + 21 * p, so slot 2 is at 96,
    // and the space before the key length at 222 holds (222 - 54) / 21 = 8 slots.
    for (int p = 0; p < RT_MAX_KEY_PARTS; ++p) {
        const char *part = p < k.nparts ? t->cols[k.part[p]].name : "";
        if (p < k.nparts) keylen += t->cols[k.part[p]].width;
        put_text(row, 54 + 21 * p, 20, part);
    }
    put_number(row, 222, 4, keylen);
    put_text(row, 227, 34, "");
}

// Both row arrays are contiguous, at DD_COLUMN_ROW and DD_KEY_ROW bytes a row. Columns keep the
// order they are passed in, as the stored column order is not read here.
TableDescription *dd_describe_rows(const char *table_row, const char *column_rows, int ncols,
                                   const char *key_rows, int nkeys)
{
    TableDescription *d = new_description(ncols, nkeys);
    copy_name(d->name, sizeof d->name, get_text(table_row, 0, 20));
    copy_name(d->title, sizeof d->title, get_text(table_row, 21, 60));
    copy_name(d->location, sizeof d->location, get_text(table_row, 84, 30));
    std::string file(get_text(table_row, 115, 20));
    // Puts back the dot dotless removed, taking the last character as the extension: "rwtablesm"
    // becomes "rwtables.m". A name with its dot already there is left alone.
    if (file.size() >= 2 && file[file.size() - 2] != '.')
        file = file.substr(0, file.size() - 1) + '.' + file.back();
    copy_name(d->descriptor, sizeof d->descriptor, file);
    d->kind = table_row[82] == 'Y' ? 1 : 0;
    d->type = db_type_code(table_row[83]);
    d->reclen = get_number(table_row, 136, 4);
    for (int i = 0; i < ncols; ++i) {
        const char *row = column_rows + size_t(i) * DD_COLUMN_ROW;
        ColumnDescription &c = d->cols[i];
        copy_name(c.name, sizeof c.name, get_text(row, 20, 20));
        c.type = get_number(row, 41, 4);
        c.offset = get_number(row, 46, 4);
        c.terminated = row[57] == 'T';
        // Undoes occupied: a stored length of 21 with 'T' is a width of 20.
        c.width = get_number(row, 51, 4) - (c.terminated ? 1 : 0);
    }
    for (int k = 0; k < nkeys; ++k) {
        const char *row = key_rows + size_t(k) * DD_KEY_ROW;
        KeyDescription &key = d->keys[k];
        key.number = get_number(row, 43, 4);
        key.primary = row[41] == 'I';
        key.dups = row[42] == 'D';
        int nparts = get_number(row, 49, 4);
        // Counts only the parts whose column is found, so an unknown name is skipped and the later
        // parts move up.
        key.nparts = 0;
        for (int p = 0; p < nparts && p < RT_MAX_KEY_PARTS; ++p) {
            std::string_view part = get_text(row, 54 + 21 * p, 20);
            for (int i = 0; i < ncols; ++i)
                if (part == d->cols[i].name) { key.parts[key.nparts++] = d->cols[i]; break; }
        }
        finish_key(key);
    }
    // Comes last, since it copies the columns and looks up the key parts filled above.
    build_layout(d);
    return d;
}

} // extern "C"

// Transfer outputs: a report's rows written into a table of the transfer
// directory, made on the output's first row with one column per field (a
// money or unit field with its two companion columns) and described in the
// company's dictionary, so that a later report reads it back with a
// transfer input. Only tables made this way are dropped again.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colio.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "korel.h"
#include "rslstages.h"
#include "rslio.h"
#include "rslrun.h"

namespace {

// The dictionary title that marks a table this interpreter made.
constexpr const char *kTransferTitle = "Report transfer file";
// A locked table is tried again for about a minute before the run ends.
constexpr int kLockedTries = 300;
// 300 tries with a pause of 200 milliseconds make 60 seconds.
constexpr int kLockedPauseMillis = 200;

// A transfer table open for writing. layout points into name, descriptor, cols and key, and cols
// points into names, so the object must not be copied or moved once layout_of has run.
struct TransferTable {
    std::string name;
    std::string descriptor;                    // the table's file: name.m
    std::vector<std::string> names;            // the column names, kept for the layout
    std::vector<RtColumnLayout> cols;
    RtKeyLayout key{};
    RtTableLayout layout{};
    TableDescription *desc = nullptr;
    char *record = nullptr;
    int handle = -1;
    long rows = 0;
};
// Held by pointer so that each table keeps its address while the list grows; tr_table hands out
// references and layout points into the object.
thread_local std::vector<std::unique_ptr<TransferTable>> t_tables;

std::string path_of(const std::string &name) { return rmc(buildpath("RWTRANSDD", (name + ".m").c_str())); }

// Places a column at offset and moves offset past it, including one byte for a terminator where
// there is one: a string of width 10 at offset 0 puts the next column at 11. The name pointer
// stays null, because the strings in names may still move as the vector grows.
void add_column(TransferTable &t, const std::string &name, int type, int width, int terminated, int &offset)
{
    for (const std::string &n : t.names)
        if (n == name) rsl_fatal(1, "Duplicate column name `%s' in transfer file `%s'", name.c_str(), t.name.c_str());
    if (name.size() > RT_NAME_LEN) rsl_fatal(1, "db_addcolumn failed (%s.%s)", t.name.c_str(), name.c_str());
    t.names.push_back(name);
    t.cols.push_back(RtColumnLayout{nullptr, type, width, offset, terminated});
    offset += width + terminated;
}

// Cuts the field name so that a suffix of two characters still fits. Long names that differ only
// in the part cut off give the same companion, which add_column then refuses as a duplicate.
std::string companion(const char *field, const char *suffix)
{
    std::string n = field;
    if (n.size() + 2 > RT_NAME_LEN) n.resize(RT_NAME_LEN - 2);
    return n + suffix;
}

// Nested records are flattened into the same row. valtobuf walks the fields the same way and
// counts columns, so the order and number of columns per kind must stay alike in both.
void addcols(TransferTable &t, const RslType *record, int &offset)
{
    for (int i = 0; record->fields && record->fields[i]; i++) {
        const RslSymbol *f = record->fields[i];
        const RslType *type = rsl_symbol_type(f);
        switch (type->kind) {
        case VK_RECORD: addcols(t, type, offset); break;
        // A string without a length still gets a width of one character.
        case VK_STRING: add_column(t, f->name, 1, type->length < 1 ? 1 : type->length, 1, offset); break;
        case VK_DATE: add_column(t, f->name, 7, 4, 0, offset); break;
        case VK_FLOAT: add_column(t, f->name, 5, 8, 0, offset); break;
        case VK_INTEGER: add_column(t, f->name, 3, 4, 0, offset); break;
        case VK_TIME: add_column(t, f->name, 9, 4, 0, offset); break;
        case VK_DURATION: add_column(t, f->name, 11, 4, 0, offset); break;
        // Money takes three columns and 16 bytes: 8 for the amount and 3 plus a terminator for
        // each of the two texts.
        case VK_MONEY:
            add_column(t, f->name, 6, 8, 0, offset);
            add_column(t, companion(f->name, "_c"), 1, 3, 1, offset);
            add_column(t, companion(f->name, "_t"), 1, 3, 1, offset);
            break;
        // A unit takes three columns and 19 bytes: 8 for the number, 6 plus a terminator for the
        // name and 4 for the decimals.
        case VK_UNIT:
            add_column(t, f->name, 12, 8, 0, offset);
            add_column(t, companion(f->name, "_n"), 1, 6, 1, offset);
            add_column(t, companion(f->name, "_d"), 3, 4, 0, offset);
            break;
        default: rsl_badcase("addcols");
        }
    }
}

// The columns of an output's record (companions included), in table order.
void layout_of(TransferTable &t, const RslType *record)
{
    int offset = 0;
    addcols(t, record, offset);
    if (t.cols.empty()) rsl_badcase("addcols");
    // Done only when all columns are in place, since the name strings no longer move from here on.
    for (size_t i = 0; i < t.cols.size(); i++) t.cols[i].name = t.names[i].c_str();
    t.key = RtKeyLayout{1, 1, 1, 1, {0}};
    t.descriptor = t.name + ".m";
    // offset has by now grown to the length of the whole row.
    t.layout = RtTableLayout{t.name.c_str(), t.descriptor.c_str(), kTransferTitle, 1, 'S', offset, (int)t.cols.size(),
                             t.cols.data(), 1, &t.key};
}

// The title in the dictionary is the only mark that tells a transfer table from another table; a
// missing description counts as not made here.
bool made_here(const TableDescription *d) { return d && std::strcmp(d->title, kTransferTitle) == 0; }

// On success the handles are for table, column and key rows, in that order.
int open_dictionary(int h[3])
{
    return OpenDictionary(&h[0], &h[1], &h[2], nullptr, nullptr, DBI_MODE_UPDATE);
}

// The dictionary rows of the table, written or taken away in one
// transaction: a table is described whole or not at all.
bool write_dictionary(const RtTableLayout &t)
{
    int h[3] = {-1, -1, -1};
    if (open_dictionary(h) != 0) return false;
    // Each write runs only if the steps before it succeeded, so the first failure leads straight
    // to the abort and its status decides the result.
    int status = dbi_beginx();
    char row[DD_KEY_ROW];
    dd_table_row(&t, "RWTRANSDD", row);
    if (status >= 0) status = dbi_write(h[0], row, DD_TABLE_ROW, 0);
    for (int c = 0; c < t.ncols && status >= 0; c++) {
        dd_column_row(&t, c, row);
        status = dbi_write(h[1], row, DD_COLUMN_ROW, 0);
    }
    dd_key_row(&t, 0, row);
    if (status >= 0) status = dbi_write(h[2], row, DD_KEY_ROW, 0);
    if (status >= 0) status = dbi_commitx();
    else dbi_abortx();
    CloseDictionary(&h[0], &h[1], &h[2], nullptr, nullptr);
    return status >= 0;
}

// Erases the rows whose key starts with prefix and returns 0, also if there were none; only a real
// error comes back as a negative status. The caller supplies the transaction.
int erase_prefix(int handle, const std::string &prefix, int length)
{
    char key[DBI_KEY_SIZE] = "";
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    std::vector<char> rec((size_t)length);
    int status = dbi_read(handle, DBI_READ_D, key, 1, 1, rec.data(), length);
    // The bare prefix need not be a complete key, so if no row matches it directly, the scan
    // starts at the next one.
    if (status == MISSING) status = dbi_read(handle, DBI_READ_N, key, 1, 1, rec.data(), length);
    while (status >= 0 && std::strncmp(key, prefix.c_str(), prefix.size()) == 0) {
        status = dbi_erase(handle, 0);
        if (status < 0) return status;
        status = dbi_read(handle, DBI_READ_N, key, 1, 1, rec.data(), length);
    }
    // Reaching the end of the table or a row of another table is the normal way out.
    return status == ENDFILE || status == MISSING || status >= 0 ? 0 : status;
}

bool drop_dictionary(const std::string &name)
{
    int h[3] = {-1, -1, -1};
    if (open_dictionary(h) != 0) return false;
    std::string padded = name;
    // Padding with blanks to the full name length keeps the prefix from matching longer names:
    // without it, dropping SALE would also erase the rows of SALES.
    padded.resize(RT_NAME_LEN, ' ');
    int status = dbi_beginx();
    if (status >= 0) status = erase_prefix(h[0], padded, DD_TABLE_ROW);
    if (status >= 0) status = erase_prefix(h[1], padded, DD_COLUMN_ROW);
    if (status >= 0) status = erase_prefix(h[2], padded, DD_KEY_ROW);
    if (status >= 0) status = dbi_commitx();
    else dbi_abortx();
    CloseDictionary(&h[0], &h[1], &h[2], nullptr, nullptr);
    return status >= 0;
}

// Returns the open table for this output, making it on the first call. The order is file,
// dictionary rows, description, handle; the table joins the list only after all of them have
// succeeded.
TransferTable &tr_table(const OutputDecl *out)
{
    for (auto &t : t_tables)
        if (t->name == out->file) return *t;
    auto t = std::make_unique<TransferTable>();
    t->name = out->file;
    layout_of(*t, out->record->type);
    const char *name = t->name.c_str();
    if (TableDescription *old = db_describe(name, 0)) {
        // Tested before the description is released, since the title belongs to it.
        const bool ours = made_here(old);
        db_undescribe(old);
        if (ours) rsl_runerror(0, "transfer file `%s' - creation failed (already in use)", name);
        rsl_runerror(0, "transfer file `%s' - creation failed (system table with same name)", name);
    }
    const std::string path = path_of(t->name);
    if (dbi_create_layout(path.c_str(), &t->layout) < 0) rsl_runerror(0, "transfer file `%s' - creation failed", name);
    if (!write_dictionary(t->layout)) {
        // Without its dictionary rows the file could not be found by name, so it is taken away
        // again.
        dbi_drop(path.c_str(), 0, 0);
        rsl_runerror(0, "transfer file `%s' - creation failed (cannot access dictionary)", name);
    }
    // Read back from the dictionary, so rows are written by the same description a later report
    // will use.
    t->desc = db_describe(name, 0);
    if (!t->desc) rsl_fatal(1, "db_new failed");
    t->record = db_recfor(t->desc);
    t->handle = dbi_genopen(path.c_str(), name, DBI_MODE_UPDATE, 0, 1);
    if (t->handle < 0) rsl_runerror(0, "transfer file `%s' - creation failed (%s)", name, ErrcodeName(t->handle));
    t_tables.push_back(std::move(t));
    return *t_tables.back();
}

// A null text is written as an empty one.
void put_text(const TransferTable &t, int column, const char *text)
{
    const ColumnDescription &c = t.desc->cols[column];
    std::string v = text ? text : "";
    if ((int)v.size() > c.width) {
        // Cut whole characters only: never half of a UTF-8 sequence.
        size_t n = (size_t)c.width;
        while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80) n--;
        v.resize(n);
    }
    Rval cell{};
    std::vector<char> buf(v.begin(), v.end());
    buf.push_back('\0');
    cell.text = buf.data();
    col_write(&c, t.record, &cell);
}

// column runs on through nested records by reference and must match the order laid down by
// addcols. Nulls are stored as zero or empty text, so a null integer is written like a 0.
void valtobuf(TransferTable &t, const Rval *value, const RslType *type, int &column)
{
    for (int i = 0; type->fields && type->fields[i]; i++) {
        const RslType *ft = rsl_symbol_type(type->fields[i]);
        const Rval *cell = value->fields[i];
        if (ft->kind == VK_RECORD) {
            valtobuf(t, cell, ft, column);
            continue;
        }
        const ColumnDescription &c = t.desc->cols[column];
        const bool null = rval_isnull(cell, ft);
        switch (ft->kind) {
        case VK_STRING: put_text(t, column, null ? "" : cell->text); break;
        case VK_DATE: case VK_INTEGER: case VK_TIME: case VK_DURATION: {
            Rval v{};
            v.number = null ? 0 : cell->number;
            col_write(&c, t.record, &v);
            break;
        }
        case VK_FLOAT: {
            Rval v{};
            v.real = null ? 0.0 : cell->real;
            col_write(&c, t.record, &v);
            break;
        }
        case VK_MONEY: {
            // Works on a copy, so that putting zero in place of a null does not change the
            // report's own value.
            MoneyVal m = *cell->money;
            if (null) m = MoneyVal{0.0, nullptr, nullptr};
            Rval v{};
            v.money = &m;
            col_write(&c, t.record, &v);
            put_text(t, column + 1, m.currency);
            put_text(t, column + 2, m.currency_type);
            break;
        }
        case VK_UNIT: {
            UnitVal u = *cell->unit;
            // A null unit is written as 0 with -1 decimals and an empty name.
            if (null) u = UnitVal{0.0, -1, nullptr};
            Rval v{};
            v.unit = &u;
            col_write(&c, t.record, &v);
            put_text(t, column + 1, u.unit);
            Rval d{};
            d.number = u.decimals;
            col_write(&t.desc->cols[column + 2], t.record, &d);
            break;
        }
        default: rsl_badcase("nulltonil");
        }
        // Money and units have filled their two companion columns as well, hence the step of
        // three.
        column += ft->kind == VK_MONEY || ft->kind == VK_UNIT ? 3 : 1;
    }
}

} // namespace

// Works out the column names on a temporary table without touching the database. A duplicate or
// overlong name ends the run here just as it would on the first row.
std::vector<std::string> transfer_columns(const RslType *record, const char *table)
{
    TransferTable t;
    t.name = table;
    layout_of(t, record);
    return t.names;
}

void tr_write(RslSymbol *output)
{
    const OutputDecl *out = static_cast<const OutputDecl *>(output->owner);
    TransferTable &t = tr_table(out);
    // Progress is shown at every tenth row; the row is counted before it is written.
    if (++t.rows % 10 == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%5ld", t.rows);
        prog_report("Records written", text);
    }
    // Clears what the previous row left, so that no old bytes remain behind shorter texts.
    std::memset(t.record, 0, (size_t)t.desc->reclen);
    int column = 0;
    valtobuf(t, output->current, output->type, column);
    // A table another process is writing is waited for (it holds the
    // database only for its own short transactions), a bounded while.
    int status = dbi_write(t.handle, t.record, t.desc->reclen, 0);
    // Only a locked table is tried again, up to 300 times after the first attempt, and the wait is
    // logged once. Other errors end the loop at once.
    for (int tries = 1; status == LOCKED && tries <= kLockedTries; tries++) {
        if (tries == 1) printlog("rsl: transfer file", t.name.c_str(), "is locked; waiting");
        rt_pause_millis(kLockedPauseMillis);
        status = dbi_write(t.handle, t.record, t.desc->reclen, 0);
    }
    if (status < 0) rsl_runerror(0, "transfer file `%s' - write failed (%s)", t.name.c_str(), ErrcodeName(status));
}

// Releases the handles, row buffers and descriptions. A later write to the same output would try
// to create its table again and fail, because the dictionary already lists it.
void tr_closeall(void)
{
    for (auto &t : t_tables) {
        if (t->handle >= 0) dbi_close(t->handle, 0);
        std::free(t->record);
        db_undescribe(t->desc);
    }
    t_tables.clear();
}

// Has to run before the first row is written: tr_table refuses a name that is still in the
// dictionary, even one left by an earlier run of the same report.
void tr_newtrans(RslProgram *program)
{
    for (const OutputDecl *o = program->outputs; o; o = o->next) {
        // Outputs of another kind, or without a file name, have no transfer table to drop.
        if (o->kind != 1 || !o->file) continue;
        TableDescription *d = db_describe(o->file, 0);
        if (!d) continue;
        const bool ours = made_here(d);
        db_undescribe(d);
        // Only a table an earlier transfer made is dropped: a table of the
        // suite that happens to have the name stays, and the write fails.
        if (!ours) continue;
        const std::string path = path_of(o->file);
        // The rows go first: if they cannot be erased the run ends with the file still there, so
        // the dictionary does not describe a table that is gone.
        if (!drop_dictionary(o->file)) rsl_fatal(1, "transfer file `%s' - cannot drop its dictionary rows", o->file);
        dbi_drop(path.c_str(), 0, 0);
    }
}

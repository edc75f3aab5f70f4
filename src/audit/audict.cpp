// The audit row table of an audited table: a dictionary definition made from
// the table's own (three leading audit columns, then the table's columns 16
// bytes on), one key on reference and event letter, joins to the event and
// to the table, and its file. The definition is written in one transaction:
// a failure leaves no partial definition that would later count as complete.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audit_services.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddtables.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "generic.h"
#include "korel.h"
#include "rwrecs.h"
#include "syskeys.h"
#include "typedrow.h"

namespace {

constexpr int kName = 20;

// A number column of a dictionary row: right-justified to its width.
template <size_t N>
void put_number(char (&field)[N], long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*ld", static_cast<int>(N - 1), value);
    std::memcpy(field, buf, N - 1);
    field[N - 1] = '\0';
}

template <size_t N>
long get_number(const char (&field)[N])
{
    return std::atol(std::string(field, N - 1).c_str());
}

// The first row whose key begins with key: a direct read, else the next.
template <class Rec>
int read_first(int handle, char *key, Rec &row)
{
    int st = AReadRow(handle, 1, key, 1, 0, row);
    return st >= 0 ? st : AReadRow(handle, 2, key, 1, 0, row);
}

char expected_type() { return ismasterdb() ? 'A' : 'S'; }

// A stored definition whose type or file name is not an audit row table's.
bool consistent(const RwtablesRec &row)
{
    std::string file = fieldtext::trimmed(row.file_name, kName);
    return row.table_type[0] == expected_type() && !file.empty() && file.back() == 'a';
}

bool read_table_row(int handle, const std::string &name, RwtablesRec &row)
{
    char key[FILE_KEY_LEN + 1];
    RwtablesRecKey1(key, name.c_str());
    return AReadRow(handle, 1, key, 1, 0, row) >= 0;
}

bool definition_exists(const std::string &audit_name)
{
    int h = OpenDictTable(1, 0);
    if (h < 0) return false;
    RwtablesRec row;
    bool found = read_table_row(h, audit_name, row);
    dbi_close(h, 0);
    if (found && !consistent(row)) popup("audit_row_bad_def", audit_name.c_str());
    return found;
}

int row_type_indicator(const RwtablesRec &base_row)
{
    int keep = *Geterrcode();
    std::string value = GetSysKey("AUROWITYPE", "00");
    Seterrcode(keep);
    if (value[0] == '1') return 1;
    if (value[0] == 'M') return (int)get_number(base_row.row_type);
    return ismasterdb() ? 1 : 0;
}

bool write_table_row(const std::string &base, const std::string &audit_name)
{
    int h = OpenDictTable(1, 1);
    if (h < 0) return false;
    RwtablesRec row;
    bool ok = read_table_row(h, base, row);
    if (ok) {
        std::string description = fieldtext::trimmed(row.description, 60);
        description.resize(fieldtext::fitting_bytes(description.c_str(), 49));
        char text[64];
        std::snprintf(text, sizeof text, "%s %-10.10s", description.c_str(), fmsg("audit_dd_desc", 0));
        fieldtext::pad(row.table_name, audit_name.c_str());
        fieldtext::pad(row.description, text);
        row.flag[0] = 'N';
        row.table_type[0] = expected_type();
        std::string file = fieldtext::trimmed(row.file_name, kName);
        if (!file.empty()) file.back() = 'a';
        fieldtext::pad(row.file_name, file.c_str());
        put_number(row.record_length, get_number(row.record_length) + AUDIT_ROW_HEADER);
        put_number(row.column_count, get_number(row.column_count) + 3);
        put_number(row.key_count, 1);
        put_number(row.number_1, 0);
        put_number(row.number_2, 0);
        int indicator = row_type_indicator(row);
        put_number(row.row_type, indicator);
        ok = AWriteRow(h, row) >= 0;
        // Rows of type 1 live in the database itself: worth a word to whoever
        // set up a company database to keep its audit rows apart.
        if (ok && !ismasterdb() && indicator % 10 == 1 && SqlAvailable())
            popup("audit_row_db", audit_name.c_str());
    }
    dbi_close(h, 0);
    return ok;
}

void column_row(RwcolumnsRec &row, const std::string &table, const char *column, int offset, int length,
                char terminated)
{
    std::memset(&row, 0, sizeof row);
    fieldtext::fill(row.table_name, table.c_str());
    fieldtext::pad(row.column_name, column);
    put_number(row.column_type, 1);
    put_number(row.column_offset, offset);
    put_number(row.column_length, length);
    row.attribute_1[0] = 'B';
    row.attribute_2[0] = terminated;
    put_number(row.number_1, 0);
}

bool write_column_rows(const std::string &base, const std::string &audit_name)
{
    int reader = OpenDictTable(2, 0), writer = OpenDictTable(2, 1);
    bool ok = reader >= 0 && writer >= 0;
    RwcolumnsRec row;
    struct Leading {
        const char *name;
        int offset, length;
        char terminated;
    };
    static const Leading leading[] = {{"audit_reference", 0, 12, 'U'}, {"audit_type", 12, 2, 'T'},
                                      {"audit_pad", 14, 2, 'U'}};
    for (const Leading &c : leading) {
        if (!ok) break;
        column_row(row, audit_name, c.name, c.offset, c.length, c.terminated);
        ok = AWriteRow(writer, row) >= 0;
    }
    char key[FILE_KEY_LEN + 1];
    RwcolumnsRecKey1(key, base.c_str(), "");
    // Position on the table's first column, then read on while rows are its.
    for (int st = ok ? read_first(reader, key, row) : -1;
         ok && st >= 0 && fieldtext::trimmed(row.table_name, kName) == base;
         st = AReadRow(reader, 2, key, 1, 0, row)) {
        std::string column = fieldtext::trimmed(row.column_name, kName);
        fieldtext::fill(row.table_name, audit_name.c_str());
        fieldtext::pad(row.column_name, column.c_str());
        put_number(row.column_offset, get_number(row.column_offset) + AUDIT_ROW_HEADER);
        ok = AWriteRow(writer, row) >= 0;
    }
    if (reader >= 0) dbi_close(reader, 0);
    if (writer >= 0) dbi_close(writer, 0);
    return ok;
}

// The part columns of a keys row, in order.
char *key_part(RwkeysRec &row, int p)
{
    char *parts[8] = {row.part_1, row.part_2, row.part_3, row.part_4,
                      row.part_5, row.part_6, row.part_7, row.part_8};
    return parts[p];
}

bool write_key_row(const std::string &audit_name)
{
    int h = OpenDictTable(3, 1);
    if (h < 0) return false;
    RwkeysRec row = {};
    fieldtext::fill(row.table_name, audit_name.c_str());
    fieldtext::pad(row.key_name, "i_audit_reference");
    row.key_kind[0] = 'I';
    row.key_unique[0] = 'U';
    put_number(row.key_number, 1);
    row.key_order[0] = 'A';
    put_number(row.part_count, 2);
    const char *parts[8] = {"audit_reference", "audit_type", "", "", "", "", "", ""};
    for (int p = 0; p < 8; ++p) fieldtext::pad(key_part(row, p), parts[p], kName);
    put_number(row.key_length, 4);
    fieldtext::pad(row.key_text, "");
    bool ok = AWriteRow(h, row) >= 0;
    dbi_close(h, 0);
    return ok;
}

void join_row(RwjoinsRec &row, const std::string &audit_name, const std::string &join,
              const char *const *columns)
{
    std::memset(&row, 0, sizeof row);
    fieldtext::fill(row.table_name, audit_name.c_str());
    fieldtext::pad(row.join_name, join.c_str());
    fieldtext::pad(row.join_kind, "MO");
    fieldtext::pad(row.related_table, join.c_str());
    char *from[8] = {row.from_1, row.from_2, row.from_3, row.from_4, row.from_5, row.from_6, row.from_7, row.from_8};
    char *to[8] = {row.to_1, row.to_2, row.to_3, row.to_4, row.to_5, row.to_6, row.to_7, row.to_8};
    for (int p = 0; p < 8; ++p) {
        fieldtext::pad(from[p], columns[p], kName);
        fieldtext::pad(to[p], columns[p], kName);
    }
}

// Key 1 of the table, its part columns; false when it has none.
bool base_key_one(const std::string &base, std::string parts[8])
{
    int h = OpenDictTable(3, 0);
    if (h < 0) return false;
    char key[FILE_KEY_LEN + 1];
    RwkeysRec row;
    RwkeysRecKey1(key, base.c_str(), "");
    bool found = false;
    for (int st = read_first(h, key, row); st >= 0 && fieldtext::trimmed(row.table_name, kName) == base;
         st = AReadRow(h, 2, key, 1, 0, row)) {
        if (get_number(row.key_number) != 1) continue;
        for (int p = 0; p < 8; ++p) parts[p] = fieldtext::trimmed(key_part(row, p), kName);
        found = true;
        break;
    }
    dbi_close(h, 0);
    return found;
}

bool write_join_rows(const std::string &base, const std::string &audit_name)
{
    int h = OpenDictTable(4, 1);
    if (h < 0) return false;
    RwjoinsRec row;
    const char *event[8] = {"audit_reference", "", "", "", "", "", "", ""};
    join_row(row, audit_name, "ce_audit_event", event);
    bool ok = AWriteRow(h, row) >= 0;
    std::string parts[8];
    ok = ok && base_key_one(base, parts);
    if (ok) {
        const char *columns[8];
        for (int p = 0; p < 8; ++p) columns[p] = parts[p].c_str();
        join_row(row, audit_name, base, columns);
        ok = AWriteRow(h, row) >= 0;
    }
    dbi_close(h, 0);
    return ok;
}

// The steps run in a transaction, nested in the caller's when one is open: a
// failure half way rolls back every row written, and dooms the caller's
// transaction rather than let its commit keep a partial definition. A table
// row that could not be written leaves nothing to undo (another process may
// have written it first), so the caller's transaction goes on.
bool define(const std::string &base, const std::string &audit_name, bool *table_row_written)
{
    if (dbi_beginx() < 0) return false;
    *table_row_written = write_table_row(base, audit_name);
    if (!*table_row_written) {
        dbi_commitx();
        return false;
    }
    bool ok = write_column_rows(base, audit_name) && write_key_row(audit_name) &&
              write_join_rows(base, audit_name);
    if (ok) ok = dbi_commitx() >= 0;
    else dbi_abortx();
    return ok;
}

} // namespace

extern "C" {

int CreateAuditDictionary(const char *table_name)
{
    std::string base = fieldtext::trimmed(table_name, kName);
    std::string audit_name = AuditTableName(base.c_str(), 1);
    int keep = *Geterrcode();
    bool ok = definition_exists(audit_name);
    if (!ok) {
        bool table_row_written = false;
        ok = define(base, audit_name, &table_row_written);
        // Another process may have made it between the look and the write.
        if (!ok && !table_row_written) ok = definition_exists(audit_name);
        if (!ok) popup("audit_create_failed", audit_name.c_str());
    }
    Seterrcode(keep);
    return ok ? 1 : 0;
}

int CreateAuditRowTable(const char *table_name)
{
    std::string audit_name = AuditTableName(fieldtext::trimmed(table_name, kName).c_str(), 1);
    int keep = *Geterrcode();
    int h = OpenDictTable(1, 1);
    RwtablesRec row;
    bool ok = h >= 0 && read_table_row(h, audit_name, row) && consistent(row);
    if (h >= 0) dbi_close(h, 0);
    if (!ok) {
        popup("audit_row_bad_def", audit_name.c_str());
        Seterrcode(keep);
        return 0;
    }
    std::string dir = fieldtext::trimmed(row.qualifier, 30), file = fieldtext::trimmed(row.file_name, kName);
    char dotted[kName + 2];
    DottedFileName(dotted, file.c_str());   // the dictionary keeps "poheada" for "pohead.a"
    std::string path = buildpath(dir.c_str(), dotted);
    int handle = -1;
    int st = AOpen(path.c_str(), audit_name.c_str(), 0, 0, &handle, 0, 0);
    if (st < 0 && st != FLOCKED) {
        TableDescription *desc = db_describe(audit_name.c_str(), 0);
        st = desc ? EDBCreate(desc, path.c_str()) : ERROR;
        if (desc) db_undescribe(desc);
        if (st >= 0) st = AOpen(path.c_str(), audit_name.c_str(), 1, 0, &handle, 0, 0);
        if (st < 0 && st != FLOCKED) popup("audit_row_failed", audit_name.c_str());
    }
    if (handle >= 0) dbi_close(handle, 0);
    Seterrcode(keep);
    return st >= 0 || st == FLOCKED ? 1 : 0;
}

}

extern "C" int AuditRowImageVisible(int file, const char *image)
{
    if (!image || !FileNumberValid(file)) return 0;
    // An audit row table holds whole rows of its table: whoever may not read
    // the table itself sees none of them. The table is opened on its own
    // handle, never a slot another reader of the table holds positioned.
    int keep = *Geterrcode();
    std::string path = std::string(FilePrefix(file)) + FileName(file);
    int handle = dbi_open(path.c_str(), 0, 0, 1);
    bool visible = handle >= 0 && SecAccessCode(file, 0) != 0;
    if (handle >= 0) dbi_close(handle, 0);
    Seterrcode(keep);
    return visible ? 1 : 0;
}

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
#include "syskeys.h"

namespace {

constexpr int kName = 20;
constexpr int kTablesFile = 115, kTablesType = 83;

std::string trimmed(const char *text, int width)
{
    std::string s(text, strnlen(text, (size_t)width));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void put_text(char *row, int at, int width, const std::string &text)
{
    std::snprintf(row + at, (size_t)width + 1, "%-*.*s", width, width, text.c_str());
}

void put_number(char *row, int at, int width, long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*ld", width, value);
    std::memcpy(row + at, buf, (size_t)width);
    row[at + width] = '\0';
}

long get_number(const char *row, int at, int width)
{
    return std::atol(std::string(row + at, (size_t)width).c_str());
}

void name_key(char *key, const std::string &name)
{
    std::snprintf(key, FILE_KEY_LEN + 1, "%-*.*s", kName, kName, name.c_str());
}

// The first row whose key begins with key: a direct read, else the next.
int read_first(int handle, char *key, char *row, int length)
{
    int st = dbi_read(handle, 1, key, 1, 0, row, length);
    return st >= 0 ? st : dbi_read(handle, 2, key, 1, 0, row, length);
}

char expected_type() { return ismasterdb() ? 'A' : 'S'; }

// A stored definition whose type or file name is not an audit row table's.
bool consistent(const char *row)
{
    std::string file = trimmed(row + kTablesFile, kName);
    return row[kTablesType] == expected_type() && !file.empty() && file.back() == 'a';
}

bool definition_exists(const std::string &audit_name)
{
    int h = OpenDictTable(1, 0);
    if (h < 0) return false;
    char key[FILE_KEY_LEN + 1], row[DD_TABLE_ROW];
    name_key(key, audit_name);
    bool found = dbi_read(h, 1, key, 1, 0, row, DD_TABLE_ROW) >= 0;
    dbi_close(h, 0);
    if (found && !consistent(row)) popup("audit_row_bad_def", audit_name.c_str());
    return found;
}

int row_type_indicator(const char *base_row)
{
    int keep = *Geterrcode();
    std::string value = GetSysKey("AUROWITYPE", "00");
    Seterrcode(keep);
    if (value[0] == '1') return 1;
    if (value[0] == 'M') return (int)get_number(base_row, 174, 4);
    return ismasterdb() ? 1 : 0;
}

bool write_table_row(const std::string &base, const std::string &audit_name)
{
    int h = OpenDictTable(1, 1);
    if (h < 0) return false;
    char key[FILE_KEY_LEN + 1], row[DD_TABLE_ROW];
    name_key(key, base);
    bool ok = dbi_read(h, 1, key, 1, 0, row, DD_TABLE_ROW) >= 0;
    if (ok) {
        std::string description = trimmed(row + 21, 60);
        description.resize(fieldtext::fitting_bytes(description.c_str(), 49));
        char text[64];
        std::snprintf(text, sizeof text, "%s %-10.10s", description.c_str(), fmsg("audit_dd_desc", 0));
        put_text(row, 0, kName, audit_name);
        put_text(row, 21, 60, text);
        row[82] = 'N';
        row[kTablesType] = expected_type();
        std::string file = trimmed(row + kTablesFile, kName);
        if (!file.empty()) file.back() = 'a';
        put_text(row, kTablesFile, kName, file);
        put_number(row, 136, 4, get_number(row, 136, 4) + AUDIT_ROW_HEADER);
        put_number(row, 141, 4, get_number(row, 141, 4) + 3);
        put_number(row, 146, 4, 1);
        put_number(row, 151, 8, 0);
        put_number(row, 160, 8, 0);
        int indicator = row_type_indicator(row);
        put_number(row, 174, 4, indicator);
        ok = dbi_write(h, row, DD_TABLE_ROW, 0) >= 0;
        // Rows of type 1 live in the database itself: worth a word to whoever
        // set up a company database to keep its audit rows apart.
        if (ok && !ismasterdb() && indicator % 10 == 1 && SqlAvailable())
            popup("audit_row_db", audit_name.c_str());
    }
    dbi_close(h, 0);
    return ok;
}

void column_row(char *row, const std::string &table, const char *column, int offset, int length,
                char terminated)
{
    std::memset(row, 0, DD_COLUMN_ROW);
    put_text(row, 0, kName, table);
    put_text(row, kName, kName, column);
    put_number(row, 41, 4, 1);
    put_number(row, 46, 4, offset);
    put_number(row, 51, 4, length);
    row[56] = 'B';
    row[57] = terminated;
    put_number(row, 58, 4, 0);
}

bool write_column_rows(const std::string &base, const std::string &audit_name)
{
    int reader = OpenDictTable(2, 0), writer = OpenDictTable(2, 1);
    bool ok = reader >= 0 && writer >= 0;
    char row[DD_COLUMN_ROW];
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
        ok = dbi_write(writer, row, DD_COLUMN_ROW, 0) >= 0;
    }
    char key[FILE_KEY_LEN + 1];
    name_key(key, base);
    // Position on the table's first column, then read on while rows are its.
    for (int st = ok ? read_first(reader, key, row, DD_COLUMN_ROW) : -1;
         ok && st >= 0 && trimmed(row, kName) == base;
         st = dbi_read(reader, 2, key, 1, 0, row, DD_COLUMN_ROW)) {
        std::string column = trimmed(row + kName, kName);
        put_text(row, 0, kName, audit_name);
        put_text(row, kName, kName, column);
        put_number(row, 46, 4, get_number(row, 46, 4) + AUDIT_ROW_HEADER);
        ok = dbi_write(writer, row, DD_COLUMN_ROW, 0) >= 0;
    }
    if (reader >= 0) dbi_close(reader, 0);
    if (writer >= 0) dbi_close(writer, 0);
    return ok;
}

bool write_key_row(const std::string &audit_name)
{
    int h = OpenDictTable(3, 1);
    if (h < 0) return false;
    char row[DD_KEY_ROW] = {};
    put_text(row, 0, kName, audit_name);
    put_text(row, kName, kName, "i_audit_reference");
    row[41] = 'I';
    row[42] = 'U';
    put_number(row, 43, 4, 1);
    row[48] = 'A';
    put_number(row, 49, 4, 2);
    const char *parts[8] = {"audit_reference", "audit_type", "", "", "", "", "", ""};
    for (int p = 0; p < 8; ++p) put_text(row, 54 + 21 * p, kName, parts[p]);
    put_number(row, 222, 4, 4);
    put_text(row, 227, 34, "");
    bool ok = dbi_write(h, row, DD_KEY_ROW, 0) >= 0;
    dbi_close(h, 0);
    return ok;
}

void join_row(char *row, const std::string &audit_name, const std::string &join,
              const char *const *columns)
{
    std::memset(row, 0, DD_JOIN_ROW);
    put_text(row, 0, kName, audit_name);
    put_text(row, kName, kName, join);
    put_text(row, 41, 2, "MO");
    put_text(row, 44, kName, join);
    for (int p = 0; p < 8; ++p) {
        put_text(row, 65 + 21 * p, kName, columns[p]);
        put_text(row, 233 + 21 * p, kName, columns[p]);
    }
}

// Key 1 of the table, its part columns; false when it has none.
bool base_key_one(const std::string &base, std::string parts[8])
{
    int h = OpenDictTable(3, 0);
    if (h < 0) return false;
    char key[FILE_KEY_LEN + 1], row[DD_KEY_ROW];
    name_key(key, base);
    bool found = false;
    for (int st = read_first(h, key, row, DD_KEY_ROW); st >= 0 && trimmed(row, kName) == base;
         st = dbi_read(h, 2, key, 1, 0, row, DD_KEY_ROW)) {
        if (get_number(row, 43, 4) != 1) continue;
        for (int p = 0; p < 8; ++p) parts[p] = trimmed(row + 54 + 21 * p, kName);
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
    char row[DD_JOIN_ROW];
    const char *event[8] = {"audit_reference", "", "", "", "", "", "", ""};
    join_row(row, audit_name, "ce_audit_event", event);
    bool ok = dbi_write(h, row, DD_JOIN_ROW, 0) >= 0;
    std::string parts[8];
    ok = ok && base_key_one(base, parts);
    if (ok) {
        const char *columns[8];
        for (int p = 0; p < 8; ++p) columns[p] = parts[p].c_str();
        join_row(row, audit_name, base, columns);
        ok = dbi_write(h, row, DD_JOIN_ROW, 0) >= 0;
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
    std::string base = trimmed(table_name, kName);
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
    std::string audit_name = AuditTableName(trimmed(table_name, kName).c_str(), 1);
    int keep = *Geterrcode();
    int h = OpenDictTable(1, 1);
    char key[FILE_KEY_LEN + 1], row[DD_TABLE_ROW];
    name_key(key, audit_name);
    bool ok = h >= 0 && dbi_read(h, 1, key, 1, 0, row, DD_TABLE_ROW) >= 0 && consistent(row);
    if (h >= 0) dbi_close(h, 0);
    if (!ok) {
        popup("audit_row_bad_def", audit_name.c_str());
        Seterrcode(keep);
        return 0;
    }
    std::string dir = trimmed(row + 84, 30), file = trimmed(row + kTablesFile, kName);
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

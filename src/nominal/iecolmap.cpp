// The staging tables of the inter-company transfer by their codes: a
// transaction header names the kind of transaction by the code of the
// staging table its journal went to.
#include "iecolmap.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "linkedlist.h"
#include "nlrecs.h"
#include "predicates.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr int kOwnSlot = 4;

// Both halves are padded to their full width of 20 and 3, because the list's keys cover the whole
// field without its terminator.
struct Entry {
    char name[21];
    char code[4];
};

LinkedList g_list;
bool g_loaded = false;

// The list has two keys, 0 for the name and 1 for the code, so one entry is found from either
// side. Clearing g_list forgets the nodes it held, so a loaded list must be destroyed before this
// is called.
void create_list()
{
    std::memset(&g_list, 0, sizeof g_list);
    g_list.datasize = sizeof(Entry);
    g_list.kind = 'U';
    g_list.keycount = 2;
    g_list.keyoffset[0] = offsetof(Entry, name);
    g_list.keylength[0] = sizeof(Entry::name) - 1;
    g_list.keyoffset[1] = offsetof(Entry, code);
    g_list.keylength[1] = sizeof(Entry::code) - 1;
    ListCreate(&g_list);
    g_loaded = true;
}

// A null or blank name returns false without a read, and the row is then all zeros.
bool read_by_name(const char *table_name, IecmtabRec *row)
{
    std::memset(row, 0, sizeof *row);
    std::string name = trimmed(table_name ? table_name : "");
    if (name.empty()) return false;
    char key[FILE_KEY_LEN + 1];
    IecmtabRecKey2(key, name.c_str());
    return FileReadRow(TABLE_IECMTAB, kOwnSlot, 'D', 2, key, 0, *row) != 0;
}

// The other half of the entry whose key keyno is the text.
int find(int keyno, const char *text, size_t width, Entry *entry)
{
    std::memset(entry, 0, sizeof *entry);
    if (!g_loaded) return 0;
    // Sized for the longer of the two keys, so it holds either width.
    char key[sizeof(Entry::name)];
    fieldtext::pad(key, trimmed(text).c_str(), width);
    // Found is -1. A miss and a map that is not loaded both give 0 and a zeroed entry, which the
    // callers print as empty text.
    if (ListRead(&g_list, 'D', keyno, key, entry) != 0) return -1;
    std::memset(entry, 0, sizeof *entry);
    return 0;
}

}  // namespace

extern "C" {

void IeColumnMapLoad(void)
{
    if (g_loaded) ListDestroy(&g_list);
    create_list();
    const char *names[] = {"ie_glj_header", IsDa0582Installed() ? "ie_glp_header" : nullptr};
    for (const char *name : names) {
        if (!name) continue;
        IecmtabRec row;
        if (!read_by_name(name, &row)) {
            // The half-filled map is dropped before the abort, so lookups find no map at all.
            IeColumnMapDestroy();
            setapp("ie", "system", 0);
            aborterr(fmsg("ie_col_map_err", name, (const char *)nullptr));
            return;
        }
        Entry entry;
        std::memset(&entry, 0, sizeof entry);
        fieldtext::pad(entry.name, name);
        fieldtext::pad(entry.code, row.table_code);
        ListTryWrite(&g_list, &entry);
    }
}

// code_out needs four bytes, and an unknown name leaves it empty.
int IeColumnMapCode(const char *table_name, char *code_out)
{
    Entry entry;
    int found = find(0, table_name, sizeof(Entry::name) - 1, &entry);
    std::snprintf(code_out, sizeof entry.code, "%s", trimmed(entry.code).c_str());
    return found;
}

int IeColumnMapName(const char *code, char *name_out)
{
    Entry entry;
    int found = find(1, code, sizeof(Entry::code) - 1, &entry);
    std::snprintf(name_out, sizeof entry.name, "%s", trimmed(entry.name).c_str());
    return found;
}

void IeColumnMapDestroy(void)
{
    if (g_loaded) ListDestroy(&g_list);
    g_loaded = false;
}

// Reads the table itself, so it works without IeColumnMapLoad. Found is 1 here, not -1 as in the
// map lookups.
int IeTransactionTypeCode(const char *table_name, char *code_out)
{
    IecmtabRec row;
    bool found = read_by_name(table_name, &row);
    std::snprintf(code_out, 4, "%.3s", found ? row.table_code : "");
    return found ? 1 : 0;
}

}  // extern "C"

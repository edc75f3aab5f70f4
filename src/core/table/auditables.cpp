// Which tables may be audited, and what auditing changes about how rows may
// be written: one SQL statement over many rows passes the audit hooks by, a
// batch deletion must go row by row when it is audited, and a discrete
// transaction must not find audit tables held open.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "filex.h"
#include "linkedlist.h"
#include "rwrecs.h"
#include "tables.h"

namespace {

// One listed table, keyed on the first 17 and on all 20 characters of its name.
struct AuditableRec {
    char name[21];
    char description[61];
    char marked;        // its dictionary row asks for duplicate-key auditing
    char pad;
    int32_t table;
};
static_assert(sizeof(AuditableRec) == 88, "auditable table record");

LinkedList g_auditables;

void list_table(int file, const RwtablesRec &dict_row)
{
    const RtTableLayout *layout = db_layout_for(filedef[file].descriptor);
    if (!layout || NeverAuditedTable(file)) return;
    bool marked = dict_row.flag[0] == 'Y';
    if (marked && !AuditSwitchDup()) return;
    AuditableRec r{};
    std::snprintf(r.name, sizeof r.name, "%s", layout->name);
    char key[21];
    std::snprintf(key, sizeof key, "%s", r.name);
    AuditableRec seen;
    if (ListRead(&g_auditables, 'D', 1, key, &seen)) return;   // the first entry of a name wins
    std::snprintf(r.description, sizeof r.description, "%s",
                  fieldtext::trimmed(dict_row.description, sizeof dict_row.description - 1).c_str());
    r.marked = marked ? 'Y' : 'N';
    r.table = file;
    ListWrite(&g_auditables, &r);
}

bool audited_batch(int file, bool with_special)
{
    int count = 0;
    LoadAuditControl(file);
    const AuditControlRow *rows = LoadedAuditControl(file, &count);
    for (int i = 0; i < count; ++i) {
        char code = rows[i].codes[3][0];
        if (std::strchr("CER", code) || (with_special && code == 'S')) return true;
    }
    return false;
}

// The handle's rows may be changed by one SQL statement: an SQL table none
// of whose changes is audited.
bool sql_changeable(int handle)
{
    if (!DBIsTablefd(handle)) return false;
    int file = HandleFile(handle);
    return file < 0 || !FileAuditWanted(file, handle);
}

void close_audit_tables()
{
    for (int file = 0; file < FILEDEF_COUNT; ++file)
        if (filedef[file].rt.audit_row_handle >= 0) CloseAuditRowHandle(file);
    const int single[] = {TABLE_CEAUCTL, TABLE_CEAUCTS, 1, 2, 0};
    for (int file : single)
        for (int slot = 0; slot < FILE_SLOTS; ++slot) FileCloseSlot(file, slot);
    for (int file = TABLE_CEAUEVE; file <= TABLE_CEAUNOT; ++file)
        for (int slot = 0; slot < FILE_SLOTS; ++slot) FileCloseSlot(file, slot);
}

} // namespace

extern "C" {

LinkedList *AuditableTables(void)
{
    if (g_auditables.created == LIST_CREATED) return &g_auditables;
    g_auditables = LinkedList{};
    g_auditables.datasize = sizeof(AuditableRec);
    g_auditables.kind = 'D';
    g_auditables.keycount = 2;
    g_auditables.keylength[0] = 17;
    g_auditables.keylength[1] = 20;
    ListCreate(&g_auditables);
    int keep = *Geterrcode();
    RwtablesRec row;
    for (int file = 0; file < FILEDEF_COUNT; ++file)
        if (filedef[file].audit_ind &&
            FindTableDefinition(DbtHandle(), filedef[file].descriptor, nullptr, reinterpret_cast<char *>(&row)))
            list_table(file, row);
    Seterrcode(keep);
    return &g_auditables;
}

void ForgetAuditableTables(void)
{
    if (g_auditables.created == LIST_CREATED) ListDestroy(&g_auditables);
    g_auditables = LinkedList{};
}

int AuditableTableOf(const char *name, int include_marked)
{
    char key[21];
    std::snprintf(key, sizeof key, "%s", fieldtext::trimmed(name, 20).c_str());
    AuditableRec r;
    if (!ListRead(AuditableTables(), 'D', 1, key, &r)) return -1;
    return include_marked || r.marked != 'Y' ? r.table : -1;
}

int IsSqlUpdatable(int handle) { return sql_changeable(handle) ? 1 : 0; }
int IsSqlDeletable(int handle) { return sql_changeable(handle) ? 1 : 0; }
int IsSqlInsertable(int handle) { return sql_changeable(handle) ? 1 : 0; }

int BatchDeleteAudited(int file, int with_special)
{
    if (!AuditOn() || FileOtherCompanyOpen() || !FileNumberValid(file)) return 0;
    if (audited_batch(file, with_special)) return 1;
    const FXTableDef *def = FXDefinitionOf(file);
    for (int g = 0; def && g < def->ngroups; ++g) {
        const FXGroupDef &group = def->groups[g];
        if (group.table == file || (group.present && !group.present())) continue;
        if (audited_batch(group.table, with_special)) return 1;
    }
    return 0;
}

int DiscreteBegin(void)
{
    if (AuditOn()) close_audit_tables();
    return dbi_discrete_beginx();
}

int DiscreteCommit(void)
{
    if (AuditOn()) close_audit_tables();
    return dbi_discrete_commitx();
}

}

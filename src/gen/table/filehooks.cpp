// The table layer's hooks into auditing: the current-row image and the
// decision that auditing is off. Where it is switched on, the run ends naming
// the missing function rather than silently skipping it. Extension records
// are in filex.cpp, the file-operation trace in filetrace.cpp.
#include <cstdlib>
#include <cstring>
#include <string>

#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "syskeys.h"

namespace {

[[noreturn]] void not_available(const char *function, const char *what)
{
    std::string text = std::string(function) + " : " + what + " is not available in this build";
    aborterr(text.c_str());
    std::abort();
}

int g_audit_on = -1;   // -1 not read yet

bool env_is(const char *name, const char *value)
{
    const char *v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

bool switch_on(const char *name)
{
    int keep = *Geterrcode();
    bool on = IsSysKeyYes(name, "00") || env_is(name, "Y");
    Seterrcode(keep);
    return on;
}

void refresh_current_row(int file, int handle, const void *record)
{
    char *row = handle >= 0 && record ? CurrentRow(handle, nullptr) : nullptr;
    if (!row) return;
    int length = FileRecordLength(HandleFile(handle));
    std::memcpy(row, record, (size_t)length);
}

} // namespace

extern "C" {

/* ---- audit ---- */

int AuditOn(void)
{
    if (g_audit_on < 0) {
        int keep = *Geterrcode();
        g_audit_on = IsSysKeyYes("AU_ON", "00") ? 1 : 0;
        Seterrcode(keep);
    }
    return g_audit_on;
}

int AuditOnCachedOnly(void)
{
    if (g_audit_on < 0) g_audit_on = 0;
    return g_audit_on;
}

int AuditSwitchAll(void)
{
    static int cached = -1;
    if (cached < 0) cached = switch_on("AUALL");
    return cached;
}

int AuditSwitchDup(void)
{
    static int cached = -1;
    if (cached < 0) cached = switch_on("AUDUP");
    return cached || AuditSwitchAll();
}

int LoadAuditControl(int file)
{
    not_available("LoadAuditControl", "auditing (AU_ON is YES)");
}

void SetDupAuditKeyTables(void)
{
    not_available("SetDupAuditKeyTables", "auditing all tables (AUALL/AUDUP)");
}

void WriteTableEvent(const char *name, char letter, int file)
{
    not_available("WriteTableEvent", "writing table audit events");
}

int FileAudit(const char *event, char letter, int batch, int file, int handle, const void *record)
{
    int keep = *Geterrcode();
    int fnkey = *Getfnkey();
    int gotkey = *Getgotkey();
    bool row_op = std::strchr("RACD", letter) != nullptr;
    if (!row_op || keep >= 0) {
        bool other = handle >= 0 ? HandleOtherCompany(handle) : FileOtherCompanyOpen();
        if (letter != 'R' && AuditOn() && !other) not_available("DoFileAudit", "auditing (AU_ON is YES)");
        // The image is the runtime's current row, which a write does not
        // move: a rewrite or erase after a write still reaches the row read
        // before it, and its extension rows must be that row's.
        if (letter == 'R' || letter == 'C') refresh_current_row(file, handle, record);
    }
    *Getfnkey() = fnkey;
    *Getgotkey() = gotkey;
    Seterrcode(keep);
    return 0;
}

}

// Project authorisation bits: the rights of the current user on a project,
// from the user's rows up the project's parents, else the project's own rows,
// else the user's groups.
#include "projauth.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commit_services.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "prrecs.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kSlot = 4;
constexpr size_t kProject = 20;
constexpr size_t kUser = 8;
constexpr size_t kGroup = 10;
// Walking up the parents ends here even if the records name each other.
constexpr int kMaxLevels = 64;
constexpr size_t kProjectRoom = 2048;

int g_bits = 0;
char g_project[kProject + 1] = "";

void reset_run()
{
    g_bits = 0;
    g_project[0] = '\0';
}
const int registered = RegisterRunState(reset_run);

// Every row of file from key on (read on index 1 without locks) for which
// same(row) holds, in key order; each(row) answers false to stop.
template <class Rec, class Same, class Each>
void scan_rows(int file, const char *start, Same same, Each each)
{
    KeepStatus keep;
    // Reads after the first give back the row's whole key.
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, start);
    Rec row;
    std::memset(&row, 0, sizeof row);
    bool found = FileReadRow(file, kSlot, 'D', 1, key, 0, row) != 0;
    if (!found && *Geterrcode() == MISSING) found = FileReadRow(file, kSlot, 'N', 1, key, 0, row) != 0;
    while (found && same(row)) {
        if (!each(row)) return;
        found = FileReadRow(file, kSlot, 'N', 1, key, 0, row) != 0;
    }
}

int authority(const char *text) { return (int)std::strtol(text, nullptr, 10); }

bool same(const char *field, const char *part, size_t width) { return fieldtext::same_padded(field, part, width); }

// The user's rows on one project: found when there was one, stopped when a
// row's value is 0.
void user_rows(const char *user, const char *project, int &bits, bool &found, bool &stopped)
{
    char key[FILE_KEY_LEN + 1];
    PruspaRecKey1(key, user, project, "");
    scan_rows<PruspaRec>(TABLE_PRUSPA, key,
                         [&](const PruspaRec &r) { return same(r.user_name, user, kUser) && same(r.project, project, kProject); },
                         [&](const PruspaRec &r) {
                             const int value = authority(r.authority);
                             bits |= value;
                             found = true;
                             if (value == 0) stopped = true;
                             return true;
                         });
}

bool project_rows(const char *project, int &bits)
{
    bool found = false;
    char key[FILE_KEY_LEN + 1];
    PrpjaRecKey1(key, project, "");
    scan_rows<PrpjaRec>(TABLE_PRPJA, key, [&](const PrpjaRec &r) { return same(r.project, project, kProject); },
                        [&](const PrpjaRec &r) {
                            bits |= authority(r.authority);
                            found = true;
                            return true;
                        });
    return found;
}

// A group's rows; false when one of them holds 0.
bool group_rows(const char *group, int &bits)
{
    bool go_on = true;
    char key[FILE_KEY_LEN + 1];
    PrgpaRecKey1(key, group, "");
    scan_rows<PrgpaRec>(TABLE_PRGPA, key, [&](const PrgpaRec &r) { return same(r.group_code, group, kGroup); },
                        [&](const PrgpaRec &r) {
                            const int value = authority(r.authority);
                            bits |= value;
                            if (value == 0) go_on = false;
                            return true;
                        });
    return go_on;
}

void groups(const char *user, int &bits)
{
    char key[FILE_KEY_LEN + 1];
    PrusgRecKey1(key, user, "");
    scan_rows<PrusgRec>(TABLE_PRUSG, key, [&](const PrusgRec &r) { return same(r.user_name, user, kUser); },
                        [&](const PrusgRec &r) {
                            const std::string group = fieldtext::trimmed(r.group_code, kGroup);
                            return group_rows(group.c_str(), bits);
                        });
}

// Up the project's parents while nothing stops the walk: true when the
// user's rows decided.
bool walk_user_rows(const char *user, const char *project, int &bits)
{
    char level[kProject + 1];
    fieldtext::pad(level, project, kProject);
    bool found = false, stopped = false;
    for (int depth = 0; depth < kMaxLevels; ++depth) {
        user_rows(user, level, bits, found, stopped);
        if (stopped || !PrProjectParent(level)) break;
    }
    return found || stopped;
}

}  // namespace

extern "C" {

void PrLoadProjectAuth(const char *project)
{
    fieldtext::pad(g_project, project ? project : "", kProject);
    if (!IsSysKeyYes("PR_AUTH", "00")) {
        g_bits = PR_AUTH_ALL;
        return;
    }
    int bits = 0;
    char user[kUser + 1];
    fieldtext::copy(user, ch_getuser());
    if (!fieldtext::blank(g_project)) {
        if (walk_user_rows(user, g_project, bits) || project_rows(g_project, bits)) {
            g_bits = bits;
            return;
        }
    }
    groups(user, bits);
    g_bits = bits;
}

int PrProjectAuthBits(void) { return g_bits; }

int PrExpenseBrowsePreset(void)
{
    PrExpRevTypeFilter(1, 'E');
    return PrExpRevLevelFilter(1, 1);
}

int PrProjectParent(char *project)
{
    char key[FILE_KEY_LEN + 1];
    PrpjRecKey1(key, project);
    // A project row may come with the extension columns selected for it,
    // beyond its base row.
    std::vector<char> buffer(kProjectRoom, '\0');
    KeepStatus keep;
    if (!FileRead(TABLE_PRPJ_339, kSlot, 'D', 1, key, 0, buffer.data(), 0)) return 0;
    PrpjRec row;
    std::memcpy(&row, buffer.data(), sizeof row);
    const std::string parent = fieldtext::trimmed(row.prpjkey2_string, kProject);
    fieldtext::pad(project, parent.c_str(), kProject);
    return parent.empty() ? 0 : 1;
}

}  // extern "C"
